#include "run/score_log.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bank/scale_labels.h"
#include "console/cp866.h"
#include "console/errors.h"
#include "console/numbers.h"
#include "run/pending_file.h"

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

// A file that could not be written or created: ENOENT there means a directory on its way is missing.
int errorOfWriting(int error) { return error == ENOENT ? kPathNotFound : errorOfSystem(error); }

// A file that could not be opened for reading: a missing file, or a missing directory on its way?
int errorOfReading(int error, const std::string& path) {
    if (error != ENOENT) return errorOfSystem(error);
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return kFileNotFound;
    struct stat st {};
    std::string dir = path.substr(0, slash);
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;
    return kFileNotFound;
}

// No log the program writes comes near this; a device or a pipe that never ends, or a huge
// file without separators, is read as if it ended here.
constexpr std::size_t kReadLimit = 64u << 20;

// The log file as a stream of bytes, read in blocks.
class FileByteStream : public ByteStream {
public:
    explicit FileByteStream(int fd) : fd_(fd), buffer_(65536) {}
    int peek() override {
        if (pos_ == size_ && !fill()) return -1;
        return static_cast<unsigned char>(buffer_[pos_]);
    }
    void advance() override {
        if (pos_ < size_) ++pos_;
    }

private:
    bool fill() {
        if (total_ >= kReadLimit) return false;
        for (;;) {
            ssize_t n = ::read(fd_, buffer_.data(), std::min(buffer_.size(), kReadLimit - total_));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw ErrorStop{errno == EISDIR ? kPathFileAccessError : kDeviceIoError};
            if (n == 0) {
                total_ = kReadLimit;  // the end stays the end
                return false;
            }
            size_ = static_cast<std::size_t>(n);
            pos_ = 0;
            total_ += size_;
            return true;
        }
    }
    int fd_;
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
// (as a full disk, or an I/O error) instead of ending the process behind the program's back.
class WriteSignalsIgnored {
public:
    WriteSignalsIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &fileSize_);
        sigaction(SIGPIPE, &ignore, &pipe_);
    }
    ~WriteSignalsIgnored() {
        sigaction(SIGXFSZ, &fileSize_, nullptr);
        sigaction(SIGPIPE, &pipe_, nullptr);
    }
    WriteSignalsIgnored(const WriteSignalsIgnored&) = delete;
    WriteSignalsIgnored& operator=(const WriteSignalsIgnored&) = delete;

private:
    struct sigaction fileSize_ {}, pipe_ {};
};

// Follows symbolic links to the file they name, so that the file is replaced and not the link.
std::string followLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::vector<char> target(PATH_MAX + 1);
        ssize_t n = readlink(path.c_str(), target.data(), PATH_MAX);
        if (n <= 0) throw ErrorStop{kPathFileAccessError};
        std::string link(target.data(), static_cast<std::size_t>(n));
        if (link.front() == '/') {
            path = link;
        } else {
            std::size_t slash = path.find_last_of('/');
            path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + link;
        }
    }
    throw ErrorStop{kPathFileAccessError};  // a loop of links: there is no file to replace
}

// The permission bits do not stop root, so for root a file without its owner's write bit is the
// read-only file that the program must not replace. Anyone else is stopped by the open itself.
bool readOnlyForRoot(const struct stat& st) { return geteuid() == 0 && (st.st_mode & S_IWUSR) == 0; }

bool isUtf8Codeset(std::string_view codeset) {
    return codeset.empty() || codeset == "UTF-8" || codeset == "utf8" || codeset == "ANSI_X3.4-1968" ||
           codeset == "ASCII";
}

}  // namespace

std::string hostFileName(std::string_view typed, const char* codeset) {
    if (!codeset) codeset = nl_langinfo(CODESET);
    std::string utf8;
    for (unsigned char c : typed) appendUtf8(utf8, c < 128 ? static_cast<char32_t>(c) : cp866ToUnicode(c));
    if (!codeset || isUtf8Codeset(codeset)) return utf8;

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
    std::string path = followLinks(hostFileName(typed));
    WriteSignalsIgnored signalsIgnored;
    struct stat st {};
    bool exists = stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) throw ErrorStop{kPathFileAccessError};
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe is written in place; a pipe that nobody reads fails at once.
        int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) throw ErrorStop{errorOfWriting(errno)};
        FileCloser closer{fd};
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        if (!writeAllTo(fd, text)) throw ErrorStop{errorOfWriting(errno)};
        return;
    }
    if (exists) {
        // A read-only file or one in use stays as it is.
        if (readOnlyForRoot(st)) throw ErrorStop{kPathFileAccessError};
        int probe = ::open(path.c_str(), O_WRONLY | O_NOCTTY);
        if (probe < 0) throw ErrorStop{errorOfWriting(errno)};
        ::close(probe);
    }

    // Write a new file beside the old one, then put it in its place in one step.
    std::size_t slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + "." + base + ".XXXXXX";
    std::vector<char> tempName(temp.begin(), temp.end());
    tempName.push_back('\0');
    int fd = mkstemp(tempName.data());
    if (fd < 0) throw ErrorStop{errorOfWriting(errno)};
    TempFileGuard guard(tempName.data());
    {
        FileCloser closer{fd};
        mode_t mode;
        if (exists) {
            mode = st.st_mode & 07777;
            if (fchown(fd, st.st_uid, st.st_gid) != 0) {
                // Not ours to give away: the new file keeps its maker as owner.
            }
        } else {
            mode_t mask = umask(0);
            umask(mask);
            mode = 0666 & ~mask;
        }
        if (fchmod(fd, mode) != 0) throw ErrorStop{errorOfWriting(errno)};
        if (!writeAllTo(fd, text) || fsync(fd) != 0) throw ErrorStop{errorOfWriting(errno)};
        closer.fd = -1;
        if (::close(fd) != 0) throw ErrorStop{errorOfWriting(errno)};
    }
    if (rename(tempName.data(), path.c_str()) != 0) throw ErrorStop{errorOfWriting(errno)};
    guard.release();
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        fsync(dirFd);
        ::close(dirFd);
    }
}

void saveToLog(Console& console, const ScoreSheet& scores) {
    console.clearScreen();
    std::string name = console.inputLine(utf8ToCp866("Записать log в файл? (Если не хотите писать - нажмите Enter) "));
    if (name.empty()) return;
    if (int error = checkFileName(name)) throw ErrorStop{error};
    writeLogFile(name, logText(scores));
}

void replayFromLog(Console& console, BankCursor& cursor, ScoreSheet& scores) {
    std::string name = console.inputLine(utf8ToCp866("Имя файла лога "));
    if (name.empty()) throw ErrorStop{kBadFileNameOrNumber};
    if (int error = checkFileName(name)) throw ErrorStop{error};
    std::string path = hostFileName(name);
    // Opened without waiting, so that a pipe with nobody behind it reads as an empty file.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) throw ErrorStop{errorOfReading(errno, path)};
    FileCloser closer{fd};
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) throw ErrorStop{kPathFileAccessError};

    FileByteStream in(fd);
    for (int i = 1; i <= kRaceCount; ++i) scores.races[i] = readNumberItem(in);
    for (int i = 1; i <= kProfessionCount; ++i) scores.professions[i] = readNumberItem(in);

    for (int q = 1; q <= kQuestionCount; ++q) {
        cursor.readText();
        cursor.readText();
        int answers = static_cast<int>(cursor.readNumber());
        cursor.skipItems((1 + kRaceCount + kProfessionCount) * answers);
    }
}

}  // namespace dalven
