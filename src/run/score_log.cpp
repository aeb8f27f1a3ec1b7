#include "run/score_log.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bank/scale_labels.h"
#include "console/cp866.h"
#include "console/errors.h"
#include "console/numbers.h"

namespace dalven {

namespace {

// The error number of a failure of the file system, as the program reports it. Opening for
// reading and writing differ only where a full disk can arise.
int errorOfSystem(int error) {
    switch (error) {
    case ENOTDIR: return kPathNotFound;
    case EACCES: case EPERM: case EISDIR: return kPathFileAccessError;
    case ENAMETOOLONG: return kBadFileName;
    case EMFILE: case ENFILE: case EMLINK: return kTooManyFiles;
    case EROFS: case ETXTBSY: case EBUSY: case EWOULDBLOCK: return kPermissionDenied;
    case ENOSPC: case EDQUOT: case EFBIG: return kDiskFull;
    case ENXIO: case ENODEV: return kDeviceUnavailable;
    default: return kDeviceIoError;
    }
}

// A file that could not be written or created: ENOENT there means a directory on its way is
// missing; a loop of links leads to no file that could be written.
int errorOfWriting(int error) {
    if (error == ENOENT) return kPathNotFound;
    if (error == ELOOP) return kPathFileAccessError;
    return errorOfSystem(error);
}

// A file that could not be opened for reading: a missing file, or a missing directory on its way?
int errorOfReading(int error, const std::string& path) {
    if (error == ELOOP) return kFileNotFound;  // a loop of links leads to no file
    if (error != ENOENT) return errorOfSystem(error);
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return kFileNotFound;
    struct stat st {};
    std::string dir = path.substr(0, slash);
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;
    return kFileNotFound;
}

// An input that can go on for ever (a device such as /dev/zero, a pipe) is read as if it ended
// here; no log the program writes comes near it. A plain file is read to its end.
constexpr std::size_t kEndlessReadLimit = 64u << 20;

// The log file as a stream of bytes, read in blocks. An input that is not a plain file may keep
// the program waiting: a silence as long as `silenceMs` fails the read.
class FileByteStream : public ByteStream {
public:
    FileByteStream(int fd, bool plainFile, int silenceMs)
        : fd_(fd), limit_(plainFile ? SIZE_MAX : kEndlessReadLimit), silenceMs_(silenceMs), buffer_(65536) {}
    int peek() override {
        if (pos_ == size_ && !fill()) return -1;
        return static_cast<unsigned char>(buffer_[pos_]);
    }
    void advance() override {
        if (pos_ < size_) ++pos_;
    }

private:
    bool fill() {
        if (total_ >= limit_) return false;
        for (;;) {
            ssize_t n = ::read(fd_, buffer_.data(), std::min(buffer_.size(), limit_ - total_));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) {
                pollfd p{fd_, POLLIN, 0};
                int ready = poll(&p, 1, silenceMs_);
                if (ready == 0) throw ErrorStop{kDeviceIoError};
                continue;
            }
            if (n < 0) throw ErrorStop{errno == EISDIR ? kPathFileAccessError : kDeviceIoError};
            if (n == 0) {
                total_ = limit_;  // the end stays the end
                return false;
            }
            size_ = static_cast<std::size_t>(n);
            pos_ = 0;
            total_ += size_;
            return true;
        }
    }
    int fd_;
    std::size_t limit_;
    int silenceMs_;
    std::vector<char> buffer_;
    std::size_t size_ = 0, pos_ = 0, total_ = 0;
};

// Closes the file on every way out.
struct FileCloser {
    int fd;
    ~FileCloser() {
        if (fd >= 0) ::close(fd);
    }
};

bool writeAllTo(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// While a log is written, a file-size limit or a pipe closed by its reader makes the write fail
// (as a full disk, or an I/O error) instead of ending the process behind the program's back, and
// the signals that ask the program to end wait until the log is whole or its old content is back:
// then they end it as they would have. So no half-written file is ever left by them.
class SaveSignals {
public:
    SaveSignals() {
        sigset_t held;
        sigemptyset(&held);
        for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&held, sig);
        sigprocmask(SIG_BLOCK, &held, &mask_);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &fileSize_);
        sigaction(SIGPIPE, &ignore, &pipe_);
    }
    ~SaveSignals() {
        sigaction(SIGXFSZ, &fileSize_, nullptr);
        sigaction(SIGPIPE, &pipe_, nullptr);
        sigprocmask(SIG_SETMASK, &mask_, nullptr);
    }
    SaveSignals(const SaveSignals&) = delete;
    SaveSignals& operator=(const SaveSignals&) = delete;

private:
    struct sigaction fileSize_ {}, pipe_ {};
    sigset_t mask_{};
};

// The permission bits do not stop root, so for root a file without its owner's write bit is the
// read-only file that the program must not replace. Anyone else is stopped by the open itself.
bool readOnlyForRoot(const struct stat& st) { return geteuid() == 0 && (st.st_mode & S_IWUSR) == 0; }

// Old content up to this size is kept while a file is rewritten in place, to be put back if the
// new one cannot be written.
constexpr off_t kKeepLimit = 1 << 20;

// Writes over the file the name leads to, as a shell redirect does: the kernel follows the links
// and applies its protections, and the file keeps its owner, its mode and its other links.
void writeInPlace(const std::string& path, std::string_view text) {
    // Opened without waiting, so that a pipe that nobody reads fails at once.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) throw ErrorStop{errorOfWriting(errno)};
    FileCloser closer{fd};
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    struct stat st {};
    if (fstat(fd, &st) != 0) throw ErrorStop{errorOfWriting(errno)};
    bool regular = S_ISREG(st.st_mode);
    if (regular && readOnlyForRoot(st)) throw ErrorStop{kPathFileAccessError};

    std::string old;
    bool kept = false;
    if (regular && st.st_size <= kKeepLimit) {
        // The same file opened again for reading, whatever name led to it.
        std::string self = "/proc/self/fd/" + std::to_string(fd);
        FileCloser reader{::open(self.c_str(), O_RDONLY | O_CLOEXEC)};
        old.resize(static_cast<std::size_t>(st.st_size));
        kept = reader.fd >= 0 && ::pread(reader.fd, old.data(), old.size(), 0) == st.st_size;
    }
    if (regular && ftruncate(fd, 0) != 0) throw ErrorStop{errorOfWriting(errno)};
    if (!writeAllTo(fd, text) || (regular && fsync(fd) != 0)) {
        int error = errno;
        if (kept && ftruncate(fd, 0) == 0 && ::pwrite(fd, old.data(), old.size(), 0) == st.st_size) fsync(fd);
        throw ErrorStop{errorOfWriting(error)};
    }
}

// The directory a path names its file in.
std::string directoryOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// A name for the new file beside the old one, of fixed length whatever the log is called.
std::string temporaryName(int attempt) {
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    unsigned long seed = static_cast<unsigned long>(getpid()) * 2654435761u ^
                         static_cast<unsigned long>(time(nullptr)) ^ (static_cast<unsigned long>(attempt) << 20);
    std::string name = ".dalven-";
    for (int i = 0; i < 6; ++i, seed /= 36) name += kDigits[seed % 36];
    return name;
}

// Writes a new file in the directory and puts it in the old one's place in one step, so that a
// failure at any point leaves the old file whole. The new file has no name until it is complete,
// where the file system allows that; where it does not, the name is a short one of our own.
void replaceByRename(const std::string& path, std::string_view text, const struct stat* old) {
    std::size_t slash = path.find_last_of('/');
    std::string dir = directoryOf(path);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    FileCloser dirFd{::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
    if (dirFd.fd < 0) throw ErrorStop{errorOfWriting(errno)};

    std::string temp;
    // An unnamed file is linked in through /proc; where that is missing, the file is named at once.
    bool canLink = access("/proc/self/fd", X_OK) == 0;
    int fd = canLink ? ::openat(dirFd.fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666) : -1;
    if (!canLink) errno = EOPNOTSUPP;
    bool unnamed = fd >= 0;
    if (!unnamed && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
            temp = temporaryName(attempt);
            fd = ::openat(dirFd.fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST) break;
        }
    }
    if (fd < 0) throw ErrorStop{errorOfWriting(errno)};
    auto fail = [&](int error) {
        if (!temp.empty()) unlinkat(dirFd.fd, temp.c_str(), 0);
        throw ErrorStop{errorOfWriting(error)};
    };
    {
        FileCloser closer{fd};
        if (old) {
            if (fchown(fd, static_cast<uid_t>(-1), old->st_gid) != 0) {
                // The group is not ours to give: the new file takes the directory's.
            }
            if (fchmod(fd, old->st_mode & 07777) != 0) fail(errno);
        }
        if (!writeAllTo(fd, text) || fsync(fd) != 0) fail(errno);
        if (unnamed) {
            std::string self = "/proc/self/fd/" + std::to_string(fd);
            for (int attempt = 0; temp.empty() && attempt < 100; ++attempt) {
                std::string name = temporaryName(attempt);
                if (linkat(AT_FDCWD, self.c_str(), dirFd.fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) temp = name;
                else if (errno != EEXIST) fail(errno);
            }
            if (temp.empty()) fail(EEXIST);
        }
        // Renamed at once, so that the new file's name of its own lasts no longer than a call.
        if (renameat(dirFd.fd, temp.c_str(), dirFd.fd, base.c_str()) != 0) fail(errno);
        temp.clear();
        closer.fd = -1;
        if (::close(fd) != 0) fail(errno);
    }
    FileCloser syncDir{::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (syncDir.fd >= 0) fsync(syncDir.fd);
}

}  // namespace

std::string hostFileName(std::string_view typed, const char* codeset) {
    if (!codeset) codeset = nl_langinfo(CODESET);
    std::string utf8;
    for (unsigned char c : typed) appendUtf8(utf8, c < 128 ? static_cast<char32_t>(c) : cp866ToUnicode(c));
    if (!codeset || writesUtf8(codeset)) return utf8;

    iconv_t cd = iconv_open(codeset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
    std::string out(utf8.size() * 4 + 16, '\0');
    char* src = utf8.data();
    std::size_t srcLeft = utf8.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    // A character the locale cannot spell gives no name on this file system.
    if (r == static_cast<std::size_t>(-1) || srcLeft != 0) throw ErrorStop{kBadFileName};
    out.resize(out.size() - dstLeft);
    return out;
}

int checkFileName(std::string_view name) {
    static const std::string_view kForbidden = "\"+,:;<=>[]|*?";
    for (unsigned char c : name)
        if (c < 32 || kForbidden.find(static_cast<char>(c)) != std::string_view::npos) return kBadFileName;
    // A second dot in one part of the path, the parts "." and ".." aside.
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view part = name.substr(start, end - start);
        if (part != "." && part != ".." && std::count(part.begin(), part.end(), '.') > 1) return kBadFileName;
        start = end + 1;
    }
    std::size_t length = name.size();
    if (name.empty() || (name.front() != '/')) {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd)) length += utf8ToCp866(cwd).size() + 1;
        else if (errno == ENAMETOOLONG || errno == ERANGE) return kBadFileName;  // deeper than any name allows
    }
    if (length > 129) return kBadFileName;
    return 0;
}

std::string logText(const ScoreSheet& scores) {
    std::string text;
    for (int i = 1; i <= kRaceCount; ++i) text += formatListForm(scores.races[i]) + "\r\n";
    for (int i = 1; i <= kProfessionCount; ++i) text += formatListForm(scores.professions[i]) + "\r\n";
    return text;
}

void writeLogFile(std::string_view typed, std::string_view text) {
    std::string path = hostFileName(typed);
    SaveSignals signals;
    // Replaced by rename only where that keeps all the user expects of the file: a plain file of
    // the user's own, with no other name, in a directory the user may write to; or a new file.
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) throw ErrorStop{errorOfWriting(errno)};
        replaceByRename(path, text, nullptr);
        return;
    }
    if (S_ISDIR(st.st_mode)) throw ErrorStop{kPathFileAccessError};
    std::string dir = directoryOf(path);
    bool ownPlainFile = S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == geteuid() &&
                        faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    if (!ownPlainFile) {
        writeInPlace(path, text);
        return;
    }
    // A read-only file or one in use stays as it is.
    if (readOnlyForRoot(st)) throw ErrorStop{kPathFileAccessError};
    FileCloser probe{::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC)};
    if (probe.fd < 0) throw ErrorStop{errorOfWriting(errno)};
    replaceByRename(path, text, &st);
}

void saveToLog(Console& console, const ScoreSheet& scores) {
    console.clearScreen();
    std::string name = console.inputLine(utf8ToCp866("Записать log в файл? (Если не хотите писать - нажмите Enter) "));
    if (name.empty()) return;
    if (int error = checkFileName(name)) throw ErrorStop{error};
    writeLogFile(name, logText(scores));
}

void readLogScores(std::string_view typed, ScoreSheet& scores, int silenceMs) {
    std::string path = hostFileName(typed);
    // Opened without waiting, so that a pipe with nobody behind it reads as an empty file; an
    // input that is not a plain file stays so, for the wait on its next byte to be bounded.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw ErrorStop{errorOfReading(errno, path)};
    FileCloser closer{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0) throw ErrorStop{kDeviceIoError};
    if (S_ISDIR(st.st_mode)) throw ErrorStop{kPathFileAccessError};
    bool plainFile = S_ISREG(st.st_mode);
    if (plainFile) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    FileByteStream in(fd, plainFile, silenceMs);
    for (int i = 1; i <= kRaceCount; ++i) scores.races[i] = readNumberItem(in);
    for (int i = 1; i <= kProfessionCount; ++i) scores.professions[i] = readNumberItem(in);
}

void replayFromLog(Console& console, BankCursor& cursor, ScoreSheet& scores) {
    std::string name = console.inputLine(utf8ToCp866("Имя файла лога "));
    if (name.empty()) throw ErrorStop{kBadFileNameOrNumber};
    if (int error = checkFileName(name)) throw ErrorStop{error};
    readLogScores(name, scores);

    for (int q = 1; q <= kQuestionCount; ++q) {
        cursor.readText();
        cursor.readText();
        int answers = static_cast<int>(cursor.readNumber());
        cursor.skipItems((1 + kRaceCount + kProfessionCount) * answers);
    }
}

}  // namespace dalven
