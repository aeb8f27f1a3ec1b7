/*
 * Exercises the saving of scores to a log file and their replay, from the text format up to whole
 * program runs under "/LOAD". Small helpers turn an ErrorStop into a number or message, so that a
 * case can be a row in a table of names and expected messages. Tests work in a scratch directory
 * of their own and afterwards compare the listing as well as the contents, which shows up a
 * temporary file left behind. Whatever would alter the test process itself, such as its user,
 * limits or mounts, happens in a forked child that reports through its exit code. The last groups
 * run the built program under strace, and then the run driver on a simulated device.
 */
#include "run/score_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <vector>
#include <sstream>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bank/scale_labels.h"
#include "bank_source.h"
#include "console/cp866.h"
#include "console/errors.h"
#include "console/numbers.h"
#include "terminal/posix_device.h"
#include "run/run_driver.h"
#include "support/test_device.h"
#include "support/helpers.h"

namespace dalven {
namespace {

namespace fs = std::filesystem;

// A scratch directory, removed with everything in it.
struct ScratchDir {
    // Absolute, since the pattern starts at /tmp; names built from it stay valid when a test
    // changes its working directory.
    fs::path path;
    ScratchDir() {
        // mkdtemp overwrites the six X's in place, so the pattern has to be a writable array and
        // not a pointer to a literal. The directory it makes has mode 0700, which is why tests
        // that switch to another user open it up with chmod first.
        char pattern[] = "/tmp/dalven-log-XXXXXX";
        path = mkdtemp(pattern);
    }
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    ~ScratchDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    // Gives a std::string rather than a path, so that a typed name can be written as dir / "a" +
    // "\r": the slash binds tighter than the plus, and Enter is appended to the finished name. An
    // absolute name would replace the directory instead of being joined to it.
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    // What the directory holds, hidden files (a temporary one left behind) included.
    std::set<std::string> entries() const {
        // One level deep, and symbolic links are listed under their own names without being
        // followed. Tests with subdirectories that matter walk them recursively on their own.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(path)) names.insert(entry.path().filename().string());
        return names;
    }
};

using dalven::testing::readFile;

// Truncates an existing file and writes into the same inode, so mode, owner and hard links stay as
// they were. The temporary stream is closed at the end of the statement, so the bytes are in the
// file when the function returns.
void writeFile(const std::string& path, std::string_view text) {
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The message an action stops with; empty when it returns.
std::string messageOf(const std::function<void()>& action) {
    // Other exceptions pass through, so an unexpected one fails the test instead of looking like a
    // message.
    try {
        action();
        return "";
    } catch (const ErrorStop& stop) {
        return errorMessage(stop.number);
    }
}

// Zero stands for success. Unlike a message, the number fits in an exit code, which is how a
// result gets out of inChild.
int numberOf(const std::function<void()>& action) {
    try {
        action();
        return 0;
    } catch (const ErrorStop& stop) {
        return stop.number;
    }
}

// Values chosen to show the number format at its edges: negatives, a seven-digit whole number,
// quarters, and a fraction below one. The scores count from 1, so races[1] is 7 - 40 = -33 and
// professions[11] is 11 / 4 = 2.75. The two assignments after the loops replace the -2.0-free
// regular values of those slots, -5 and 0.75.
ScoreSheet sampleSheet() {
    ScoreSheet s;
    for (int i = 1; i <= kRaceCount; ++i) s.races[i] = static_cast<float>(i * 7 - 40);
    for (int i = 1; i <= kProfessionCount; ++i) s.professions[i] = static_cast<float>(i) / 4;
    s.races[5] = 1234567;
    s.professions[3] = 0.001f;
    return s;
}

// Lines " 1 " to " 32 ", as the program writes them.
std::string countingLog(int lines) {
    std::string text;
    for (int i = 1; i <= lines; ++i) text += formatListForm(static_cast<float>(i)) + "\r\n";
    return text;
}

// What a replay leaves behind, kept also when it stops with an error: the scores then hold what
// was read before the stop, and number is nonzero.
struct Replay {
    int number = 0;
    std::string message;
    ScoreSheet scores;
    BankCursor cursor;
};

// A replay of the log typed as `name` at the prompt.
Replay replay(const std::string& name) {
    // Goes through the prompt, so the name is typed in code page 866 and ended by Enter. Device
    // and console are new for each call, while the scores and the bank cursor are returned for the
    // caller to look at.
    testing::TestDevice device;
    device.type(name + "\r");
    Console console(device);
    console.openConsole();
    Replay r;
    r.number = numberOf([&] { replayFromLog(console, r.cursor, r.scores); });
    r.message = r.number ? errorMessage(r.number) : "";
    return r;
}

// Calls writeLogFile directly, past the prompt that saveToLog shows. An empty result means the
// save succeeded.
std::string save(const std::string& name, std::string_view text = countingLog(32)) {
    return messageOf([&] { writeLogFile(name, text); });
}

// Runs `body` in a child process and gives its exit code, so that it may change what the process
// is (its user, its mounts, its limits) without touching the tests.
constexpr int kCannotSetUp = 200;
// The exit code carries 8 bits, so bodies return small numbers. A gtest expectation inside the
// body would be recorded in the child and lost with it; checks there have to be turned into codes
// instead.
int inChild(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0) {
        // Stays 199 if the body throws. The exception must not leave this block: it would unwind
        // into the test in the child, whose ScratchDir destructor would delete the directory the
        // parent still uses.
        int code = 199;
        try {
            code = body();
        } catch (...) {
        }
        // Leaves without running exit handlers or flushing stdio buffers copied from the parent,
        // which would otherwise be written twice.
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal is reported as 128 plus its number, as a shell does, so SIGKILL gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// ---------------------------------------------------------------------------------------------
// Writing and reading back

TEST(ScoreLogText, EveryScoreInListFormWithCrLf) {
    std::string text = logText(sampleSheet());
    // Two lines of six characters: "-33 " and "-26 " with CR LF each, from 1 * 7 - 40 and 2 * 7 -
    // 40. A negative number has its minus sign where a positive one has a blank.
    EXPECT_EQ(text.substr(0, 12), "-33 \r\n-26 \r\n");
    EXPECT_NE(text.find("\r\n 1234567 \r\n"), std::string::npos);
    // A fraction below one is written without the zero before its point.
    EXPECT_NE(text.find("\r\n .001 \r\n"), std::string::npos);
    // The last ten characters are the end of the line before, then " 2.75 " with its own CR LF, so
    // nothing follows the last profession.
    EXPECT_EQ(text.substr(text.size() - 10), "\r\n 2.75 \r\n");
    // 21 races and 11 professions, one line each.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 32);
}

// Runs the save and the replay one after the other through the same prompt code a user meets, then
// checks the side effect a replay has besides the scores: where it leaves the bank cursor.
TEST(ScoreLogReplay, SaveThenReplayGivesTheSame32NumbersAndLeavesTheCursorAtTheLabels) {
    ScratchDir dir;
    testing::TestDevice device;
    device.type(dir / "run.log" + "\r");
    Console console(device);
    console.openConsole();
    saveToLog(console, sampleSheet());
    EXPECT_EQ(readFile(dir / "run.log"), logText(sampleSheet()));

    Replay r = replay(dir / "run.log");
    ASSERT_EQ(r.message, "");
    // Exact comparison of floats is meant here: the written decimal form must be enough to get the
    // same float back, .001 included.
    EXPECT_EQ(r.scores.races, sampleSheet().races);
    EXPECT_EQ(r.scores.professions, sampleSheet().professions);

    // The bank cursor stands where a questionnaire leaves it: on the first race label.
    std::ifstream source(std::string(DALVEN_SOURCE_DIR) + "/src/bank/bank.txt", std::ios::binary);
    std::ostringstream text;
    text << source.rdbuf();
    // The bank's source text is parsed separately to have something to compare with. Its lists
    // count from 0, the scales from 1, hence races[1] against bank.races[0].
    banksource::Bank bank = banksource::parse(text.str());
    RaceScale races;
    ProfessionScale professions;
    // Reads from the cursor the replay returned. If the replay had left it elsewhere, the first
    // race and the last profession would come out as other texts.
    readScaleLabels(r.cursor, races, professions);
    EXPECT_EQ(races[1], utf8ToCp866(bank.races[0]));
    EXPECT_EQ(professions[kProfessionCount], utf8ToCp866(bank.professions.back()));
}

// Covers the boundary on both sides: 32 numbers suffice, whatever follows is not looked at, and 31
// stop with an error. Line ends are not what separates items; commas and blanks do as well.
TEST(ScoreLogReplay, ReadsTheFirst32NumbersAsTheyStand) {
    ScratchDir dir;
    struct Case {
        const char* what;
        std::string log;
        std::string message;
    } cases[] = {
        {"exactly 32", countingLog(32), ""},
        {"more than 32: the rest is ignored", countingLog(40) + "junk\r\n", ""},
        {"all on one line, commas and blanks", [] {
             std::string line;
             // An odd number is followed by a comma and a blank, an even one by two blanks: "1, 2
             // 3, 4  ". The line has no CR LF at its end, so the last item is ended by its blanks.
             for (int i = 1; i <= 32; ++i) line += std::to_string(i) + (i % 2 ? ", " : "  ");
             return line;
         }(),
         ""},
        {"31 numbers", countingLog(31), "Input past end of file"},
        {"an empty file", "", "Input past end of file"},
    };
    for (const Case& c : cases) {
        writeFile(dir / "log", c.log);
        Replay r = replay(dir / "log");
        EXPECT_EQ(r.message, c.message) << c.what;
        if (c.message.empty()) {
            // The three values are the first race, the last race and the last profession, so both
            // ends and the seam between the two arrays are covered.
            EXPECT_EQ(r.scores.races[1], 1) << c.what;
            EXPECT_EQ(r.scores.races[21], 21) << c.what;
            EXPECT_EQ(r.scores.professions[11], 32) << c.what;
        }
    }
}

TEST(ScoreLogReplay, NegativeAndFractionalScoresAreNotClamped) {
    ScratchDir dir;
    // Two numbers and then 1 to 30 make 32 in all, so the last profession gets 30. The varied
    // blanks and the missing blank before one CR LF must not matter.
    std::string log = "-5 \r\n -0.25\r\n" + countingLog(30);
    writeFile(dir / "log", log);
    Replay r = replay(dir / "log");
    ASSERT_EQ(r.message, "");
    EXPECT_EQ(r.scores.races[1], -5);
    EXPECT_EQ(r.scores.races[2], -0.25f);
    EXPECT_EQ(r.scores.professions[11], 30);
}

// ---------------------------------------------------------------------------------------------
// Failures, each with the message of its cause

TEST(ScoreLogReplayFailure, EachCauseHasItsMessage) {
    // The causes come from different stages: the check of the name, the opening of the file, and
    // the reading of its numbers.
    ScratchDir dir;
    writeFile(dir / "file", countingLog(32));
    fs::create_directory(dir / "sub");
    // Left without a writer on purpose. An ordinary blocking open for reading would wait here for
    // ever, so the test also shows that the replay opens a pipe without blocking.
    mkfifo((dir / "fifo").c_str(), 0600);
    // dir / "" ends in a slash, so the padding of n's brings the whole name to 130 characters, one
    // over the limit. Cut to 129 it passes the name check and fails later, because no such file
    // exists.
    std::string tooLong = dir / std::string(130 - (dir / "").size(), 'n');
    ASSERT_EQ(tooLong.size(), 130u);
    struct Case {
        std::string name;
        const char* message;
    } cases[] = {
        {"", "Bad file name or number"},
        {"   ", "Bad file name or number"},
        {dir / "missing", "File not found"},
        {dir / "nodir/log", "Path not found"},
        {dir / "file/log", "Path not found"},
        {dir / "sub", "Path/File access error"},
        {dir / "a;b", "Bad file name"},
        {dir / "a.b.c", "Bad file name"},
        {tooLong, "Bad file name"},
        {tooLong.substr(0, 129), "File not found"},
        // Nobody writes into the pipe: it reads as an empty file, at once.
        {dir / "fifo", "Input past end of file"},
    };
    for (const Case& c : cases) EXPECT_EQ(replay(c.name).message, c.message) << "name: " << c.name;
}

TEST(ScoreLogSaveFailure, EachCauseHasItsMessageAndTheOldFileStays) {
    ScratchDir dir;
    writeFile(dir / "old", "old\r\n");
    writeFile(dir / "readonly", "kept\r\n");
    chmod((dir / "readonly").c_str(), 0444);
    fs::create_directory(dir / "sub");
    // Each link names the other, so following either of them never reaches a file and the kernel
    // gives up with an error.
    symlink("loop2", (dir / "loop1").c_str());
    symlink("loop1", (dir / "loop2").c_str());
    struct Case {
        std::string name;
        const char* message;
    } cases[] = {
        // Even for root, whom the permission bits do not stop.
        {dir / "readonly", "Path/File access error"},
        {dir / "sub", "Path/File access error"},
        {dir / "loop1", "Path/File access error"},
        {dir / "nodir/log", "Path not found"},
        {dir / "old/log", "Path not found"},
        {"/dev/full", "Disk full"},
    };
    // /dev/full can be opened and then fails writes with "no space left", so its message comes
    // from the writing stage, while the other rows are refused before any data is written.
    for (const Case& c : cases) EXPECT_EQ(save(c.name), c.message) << "name: " << c.name;
    EXPECT_EQ(readFile(dir / "readonly"), "kept\r\n");
    EXPECT_EQ(readFile(dir / "old"), "old\r\n");
    // The exact listing proves that no failed save left a temporary file in the directory.
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"old", "readonly", "sub", "loop1", "loop2"}));
}

// Types the names at the prompt of saveToLog instead of calling writeLogFile, so the check is seen
// working on what the user entered, with the directory in front.
TEST(ScoreLogSaveFailure, TheNameRuleAppliesToTheNameAsTyped) {
    ScratchDir dir;
    for (const char* bad : {"a*b", "a?b", "x+y", "p|q", "a\x01", "two.dots.log", "<in>"}) {
        testing::TestDevice device;
        device.type(dir / bad + "\r");
        Console console(device);
        console.openConsole();
        EXPECT_EQ(messageOf([&] { saveToLog(console, sampleSheet()); }), "Bad file name") << bad;
    }
    // The refusal has to come before any file is made, even though several of these names would be
    // valid on Linux.
    EXPECT_TRUE(dir.entries().empty());
}

// Needs a log longer than the limit: countingLog(32) has 9 lines of 5 characters and 23 of 6,
// which is 183 bytes, so the write breaks off part way.
TEST(ScoreLogSaveFailure, AnInterruptedWriteLeavesTheOldFileWholeAndNoTemporaryFile) {
    // Writes past 64 bytes fail as on a full disk; the log is longer. The limit's signal is left
    // at its default, which would end the process.
    struct Case {
        const char* what;
        bool secondLink;  // written in place, where the old content is put back
    } cases[] = {{"one's own file, replaced by rename", false}, {"a file with a second link, written in place", true}};
    for (const Case& c : cases) {
        ScratchDir dir;
        writeFile(dir / "log", "old\r\n");
        // Replacing by rename would leave the second name on the old content, so such a file is
        // written in place. Its old content is 5 bytes long and can therefore be put back under
        // the limit of 64.
        if (c.secondLink) fs::create_hard_link(dir / "log", dir / "other");
        // The limit is set in a child because lowering the hard limit cannot be undone without
        // privilege, and it would also hit the test's own files.
        int number = inChild([&] {
            // The default action of SIGXFSZ ends the process. Set explicitly in case the test
            // runner inherited it ignored; writeLogFile has to cope with the signal itself to get
            // as far as an error number.
            signal(SIGXFSZ, SIG_DFL);
            rlimit limit{64, 64};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return kCannotSetUp;
            return numberOf([&] { writeLogFile(dir / "log", countingLog(32)); });
        });
        EXPECT_EQ(errorMessage(number), "Disk full") << c.what;
        // Old content whole, not cut short and not mixed with the beginning of the new log.
        EXPECT_EQ(readFile(dir / "log"), "old\r\n") << c.what;
        std::set<std::string> names = {"log"};
        if (c.secondLink) names.insert("other");
        EXPECT_EQ(dir.entries(), names) << c.what;
    }
}

TEST(ScoreLogSaveFailure, AFileInUseByARunningProgramIsNotReplaced) {
    ScratchDir dir;
    std::string program = dir / "busy";
    // A private copy, so the attempt to overwrite a running program touches nothing of the
    // system's.
    fs::copy_file("/bin/sleep", program);
    // The write end is closed by a successful exec, so the pipe tells the parent when the program
    // is really running. Saving earlier would meet a file not yet in use.
    int ready[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    pid_t pid = fork();
    if (pid == 0) {
        // The 30 seconds are an upper bound; the child is killed as soon as the check is done.
        execl(program.c_str(), program.c_str(), "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent's own copy of the write end has to go first, or the read below would never see
    // the end of the pipe.
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 0);  // the end comes with the exec
    close(ready[0]);
    // Asks the kernel whether it protects a running program's file. Opened without O_TRUNC, so the
    // probe leaves the content alone where the open succeeds.
    int probe = open(program.c_str(), O_WRONLY);
    bool busy = probe < 0 && errno == ETXTBSY;
    if (probe >= 0) close(probe);
    if (busy) {
        EXPECT_EQ(save(program), "Permission denied");
    }
    // Comes before the skip below, which returns from the test at once and would otherwise leave
    // the child running.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (!busy) GTEST_SKIP() << "this system lets a running program's file be written";
    EXPECT_EQ(dir.entries(), std::set<std::string>{"busy"});
}

// Faults of the file system itself, on a small file system of the test's own, mounted in a
// private mount namespace of a child process, so that nothing outside sees it.
TEST(ScoreLogSaveFailure, FaultsOfTheFileSystem) {
    // Each case prepares files, provokes one fault and checks the aftermath within a single child,
    // because the mounted file system disappears together with the child's namespace. The parent
    // sees nothing but a code.
    ScratchDir dir;
    const std::string root = dir.path.string();
    auto onOwnFileSystem = [&](const char* options, const std::function<int()>& body) {
        return inChild([&] {
            // Order matters: first a mount namespace of the child's own, then "/" made private so
            // that mounts do not spread back to the parent, and then the tmpfs over the scratch
            // directory. Without the needed privilege one of these steps fails, and the case is
            // skipped rather than failed.
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", root.c_str(), "tmpfs", 0, options) != 0)
                return kCannotSetUp;
            return body();
        });
    };
    // Codes of the checks after the failure.
    constexpr int kOldFileChanged = 150, kTemporaryFileLeft = 151;
    // Passes the error number on if the old file is intact and the listing matches; otherwise
    // gives one of the two codes above. Those match no expected message, so a damaged file fails
    // the case even when the error number was right.
    auto afterFailure = [&](int number, const std::string& old, const std::set<std::string>& names) {
        if (readFile(old) != "old\r\n") return kOldFileChanged;
        std::set<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path))
            found.insert(entry.path().lexically_relative(dir.path).string());
        return found == names ? number : kTemporaryFileLeft;
    };
    // Reads the present flags first and adds the immutable one, so the others are kept. Returns
    // false where the file system has no such flags, which turns into a skipped case. The kernel
    // holds root to this flag too, unlike to the permission bits.
    auto setImmutable = [](const std::string& path) {
        int fd = open(path.c_str(), O_RDONLY);
        int flags = 0;
        bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                    (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        if (fd >= 0) close(fd);
        return done;
    };

    struct Case {
        const char* what;
        const char* options;
        std::function<int()> body;
        const char* message;
    } cases[] = {
        {"a full disk", "size=16k",
         [&] {
             writeFile(dir / "log", "old\r\n");
             // Fills what is left of the 16 KiB. Each block is flushed at once so that the stream
             // notices the full disk and ends the loop; 64 blocks would be 256 KiB, far more than
             // fits.
             std::ofstream filler(dir / "filler", std::ios::binary);
             std::string block(4096, 'x');
             for (int i = 0; i < 64 && filler.write(block.data(), 4096); ++i) filler.flush();
             return afterFailure(numberOf([&] { writeLogFile(dir / "log", countingLog(32)); }), dir / "log",
                                 {"log", "filler"});
         },
         "Disk full"},
        {"a read-only file system, old file", "size=64k",
         [&] {
             writeFile(dir / "log", "old\r\n");
             // The file is written and closed before the remount, since the kernel refuses to make
             // a file system read-only while a file on it is open for writing.
             if (mount(nullptr, root.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return kCannotSetUp;
             return afterFailure(numberOf([&] { writeLogFile(dir / "log", countingLog(32)); }), dir / "log", {"log"});
         },
         "Permission denied"},
        {"a read-only file system, new file", "size=64k",
         [&] {
             writeFile(dir / "log", "old\r\n");
             if (mount(nullptr, root.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return kCannotSetUp;
             // The save goes to a name that does not exist; the old log beside it serves only to
             // show that the neighbours were left alone.
             return afterFailure(numberOf([&] { writeLogFile(dir / "new", countingLog(32)); }), dir / "log", {"log"});
         },
         "Permission denied"},
        {"a directory that refuses a new file", "size=64k",
         [&] {
             fs::create_directory(dir / "imm");
             writeFile(dir / "imm/log", "old\r\n");
             writeFile(dir / "imm/kept", "old\r\n");
             // An immutable directory takes no new, renamed or removed entries, but files already
             // in it can still be written. That rules out replacement by rename and leaves writing
             // in place.
             if (!setImmutable(dir / "imm")) return kCannotSetUp;
             // Kept until the end, because the successful save to the existing log must be checked
             // too before the result for the new name is handed back.
             int number = numberOf([&] { writeLogFile(dir / "imm/new", countingLog(32)); });
             // The file already there is written over where it stands, as a redirect would.
             if (numberOf([&] { writeLogFile(dir / "imm/log", countingLog(32)); }) != 0) return 152;
             if (readFile(dir / "imm/log") != countingLog(32)) return 153;
             // imm/log now has new content, so imm/kept is the file that has to be unchanged. The
             // listing is recursive and therefore names the directory as well.
             return afterFailure(number, dir / "imm/kept", {"imm", "imm/log", "imm/kept"});
         },
         "Path/File access error"},
        {"an immutable file", "size=64k",
         [&] {
             writeFile(dir / "log", "old\r\n");
             // Here the directory is writable but the file is not: it can neither be opened for
             // writing nor be replaced by a rename.
             if (!setImmutable(dir / "log")) return kCannotSetUp;
             return afterFailure(numberOf([&] { writeLogFile(dir / "log", countingLog(32)); }), dir / "log", {"log"});
         },
         "Path/File access error"},
    };
    for (const Case& c : cases) {
        int code = onOwnFileSystem(c.options, c.body);
        // Skips this one case and goes on, since the cases need different things: a mount for all,
        // the immutable flag for two of them.
        if (code == kCannotSetUp) {
            std::cout << "[  SKIPPED ] " << c.what << ": no private file system can be mounted here\n";
            continue;
        }
        // The bare code is printed as well, because codes such as 150 to 153 or 199 come from the
        // test's own checks and tell which one failed.
        EXPECT_EQ(errorMessage(code), c.message) << c.what << " (code " << code << ")";
    }
    // Seen from the parent the scratch directory is still empty, so the mounts did stay private to
    // the children.
    EXPECT_TRUE(dir.entries().empty());
}

// As a user whom the permission bits stop.
TEST(ScoreLogSaveFailure, AccessRefusedToAnOrdinaryUser) {
    ScratchDir dir;
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    // mkdtemp made it accessible to its owner alone. Without this the other user would fail on the
    // directory, and the cases would not reach the permissions of the files.
    chmod(dir.path.c_str(), 0755);
    writeFile(dir / "private", countingLog(32));
    chmod((dir / "private").c_str(), 0600);
    writeFile(dir / "theirs", "old\r\n");
    chmod((dir / "theirs").c_str(), 0644);
    fs::create_directory(dir / "mine");
    writeFile(dir / "mine/readonly", "old\r\n");
    // This user owns the directory and could replace the file by rename in spite of its mode. The
    // save must honour the missing write permission on its own account.
    chmod((dir / "mine/readonly").c_str(), 0444);
    chown((dir / "mine").c_str(), 65534, 65534);
    chown((dir / "mine/readonly").c_str(), 65534, 65534);

    struct Case {
        const char* what;
        std::function<int()> action;
    } cases[] = {
        {"reading a file of another user", [&] { return replay(dir / "private").number; }},
        {"replacing a file of another user", [&] { return numberOf([&] { writeLogFile(dir / "theirs", countingLog(32)); }); }},
        {"a new file in a directory of another user", [&] { return numberOf([&] { writeLogFile(dir / "new", countingLog(32)); }); }},
        {"replacing one's own read-only file", [&] { return numberOf([&] { writeLogFile(dir / "mine/readonly", countingLog(32)); }); }},
    };
    for (const Case& c : cases) {
        int number = inChild([&] {
            // Group before user: once the user id has been given up, the process no longer has the
            // right to change its group.
            if (setgid(65534) != 0 || setuid(65534) != 0) return kCannotSetUp;
            return c.action();
        });
        EXPECT_EQ(errorMessage(number), "Path/File access error") << c.what;
    }
    // Checked from the parent, which is still root and can read all of the files.
    EXPECT_EQ(readFile(dir / "theirs"), "old\r\n");
    EXPECT_EQ(readFile(dir / "mine/readonly"), "old\r\n");
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"private", "theirs", "mine"}));
}

// ---------------------------------------------------------------------------------------------
// What a save replaces

// Each kind of file a name may lead to, saved over by its owner or by another user: what the file
// holds afterwards, its owner and mode, and what the directory holds.
TEST(ScoreLogSave, EachKindOfFileKeepsWhatItsUserExpects) {
    // Each row names who saves, what is typed, and what must be true afterwards. The rows differ
    // in whether the file may be replaced by rename or has to be written in place to keep its
    // owner, its links or its directory rules.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to set up files of other users";
    constexpr uid_t kRoot = 0, kOther = 65534;
    // umask can be read only by setting it, so it is set to 0 and put back at once. The value
    // gives the mode expected of a new file: with a umask of 022, 0666 & ~022 is 0644.
    mode_t mask = umask(0);
    umask(mask);
    const std::string old = "old\r\n", written = countingLog(32);
    // 3 + 121 = 124 characters of two UTF-8 bytes each. With "/tmp/" in front the typed name has
    // 129 characters, just the limit, while the file name takes 248 of the 255 bytes Linux allows,
    // leaving little room for anything longer beside it.
    const std::string cyrillic = utf8ToCp866("лог") + std::string(121, '\xE0');  // 248 bytes in UTF-8

    struct Case {
        const char* what;
        std::function<void(ScratchDir&)> setUp;  // in a directory of root's, mode 0755
        std::string name;                        // as typed, inside the directory (or absolute)
        uid_t saver;
        const char* message;
        // Not necessarily the saved name: the row with the hard link saves "log" and looks at
        // "other", where a replacement by rename would have left the old content.
        std::string file;  // the file looked at afterwards
        std::string content;
        uid_t owner;
        mode_t mode;
        std::set<std::string> entries;  // of the directory, recursively
    } cases[] = {
        {"a new file takes the umask", [](ScratchDir&) {}, "log", kRoot, "", "log", written, kRoot,
         0666 & ~mask, {"log"}},
        {"one's own file is replaced and keeps its mode",
         [&](ScratchDir& d) { writeFile(d / "log", old), chmod((d / "log").c_str(), 0640); }, "log", kRoot, "",
         "log", written, kRoot, 0640, {"log"}},
        {"a read-only file stays as it is, even for root",
         [&](ScratchDir& d) { writeFile(d / "log", old), chmod((d / "log").c_str(), 0444); }, "log", kRoot,
         "Path/File access error", "log", old, kRoot, 0444, {"log"}},
        {"one's own file in a directory one may not write to is written over",
         [&](ScratchDir& d) {
             // The saver owns the file, but the directory is root's with mode 0755, so no
             // temporary file can be made there and writing over the file is what remains.
             writeFile(d / "log", old);
             chmod((d / "log").c_str(), 0644);
             chown((d / "log").c_str(), kOther, kOther);
         },
         "log", kOther, "", "log", written, kOther, 0644, {"log"}},
        {"another user's log in a sticky directory keeps its owner",
         [&](ScratchDir& d) {
             // In a sticky directory a user may not rename over another user's file. With mode
             // 0666 the file can still be written, and it stays root's.
             fs::create_directory(d / "t");
             chmod((d / "t").c_str(), 01777);
             writeFile(d / "t/log", old);
             chmod((d / "t/log").c_str(), 0666);
         },
         "t/log", kOther, "", "t/log", written, kRoot, 0666, {"t", "t/log"}},
        {"another owner's log that one may write keeps its owner",
         [&](ScratchDir& d) {
             // No sticky bit here, so a rename would be permitted and would quietly make the saver
             // the owner. The expected owner is root, which demands writing in place.
             chmod(d.path.c_str(), 0777);
             writeFile(d / "log", old);
             chmod((d / "log").c_str(), 0666);
         },
         "log", kOther, "", "log", written, kRoot, 0666, {"log"}},
        {"a file with a second hard link: both names see the new log",
         [&](ScratchDir& d) {
             writeFile(d / "log", old);
             chmod((d / "log").c_str(), 0600);
             fs::create_hard_link(d / "log", d / "other");
         },
         "log", kRoot, "", "other", written, kRoot, 0600, {"log", "other"}},
        {"a Cyrillic name of 129 characters with its folder",
         [](ScratchDir&) {}, "/tmp/" + cyrillic, kRoot, "",
         "/tmp/" + cp866ToUtf8(cyrillic), written, kRoot, 0666 & ~mask, {}},
    };
    ASSERT_EQ(("/tmp/" + cyrillic).size(), 129u);
    for (const Case& c : cases) {
        ScratchDir dir;
        chmod(dir.path.c_str(), 0755);
        c.setUp(dir);
        // Every row but the last gives names relative to its scratch directory. The last one is
        // absolute to reach the length limit exactly, whatever the length of the scratch path.
        std::string typed = c.name.front() == '/' ? c.name : dir / c.name;
        std::string file = c.file.front() == '/' ? c.file : dir / c.file;
        // A child is used for root's own rows too, so that all rows take the same route. Only the
        // rows of the other user give up their rights there.
        int number = inChild([&] {
            if (c.saver != kRoot && (setgid(c.saver) != 0 || setuid(c.saver) != 0)) return kCannotSetUp;
            return numberOf([&] { writeLogFile(typed, written); });
        });
        EXPECT_EQ(number ? errorMessage(number) : "", c.message) << c.what;
        struct stat st {};
        EXPECT_EQ(stat(file.c_str(), &st), 0) << c.what;
        EXPECT_EQ(readFile(file), c.content) << c.what;
        EXPECT_EQ(st.st_uid, c.owner) << c.what;
        // Masks off the file type and keeps the permission, set-id and sticky bits.
        EXPECT_EQ(st.st_mode & 07777, c.mode) << c.what;
        std::set<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path))
            found.insert(entry.path().lexically_relative(dir.path).string());
        EXPECT_EQ(found, c.entries) << c.what;
        // This file lies outside the scratch directory, whose destructor will not remove it.
        if (c.file.front() == '/') fs::remove(file);
    }
}

// Covers an absolute link, a relative one, a chain of two and one whose target does not exist yet.
// In every case the link must survive as a link and the new log must land where it leads.
TEST(ScoreLogSave, ASymbolicLinkIsFollowedAndTheFileItNamesIsReplaced) {
    ScratchDir dir;
    fs::create_directory(dir / "sub");
    writeFile(dir / "target", "old\r\n");
    fs::create_symlink(dir / "target", dir / "absolute");
    // Relative targets count from the directory of the link: sub/../target is the file in the
    // scratch directory. Resolving it from the working directory would miss it.
    fs::create_symlink("../target", dir / "sub/relative");
    fs::create_symlink("sub/relative", dir / "chain");
    fs::create_symlink("made", dir / "dangling");
    for (const char* link : {"absolute", "sub/relative", "chain"}) {
        // Written afresh for each link, so the log saved through the previous link cannot make
        // this check pass.
        writeFile(dir / "target", "old\r\n");
        ASSERT_EQ(save(dir / link), "") << link;
        EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
        EXPECT_EQ(readFile(dir / "target"), countingLog(32)) << link;
    }
    // The link names "made", which does not exist. The save creates it next to the link and leaves
    // the link pointing there.
    ASSERT_EQ(save(dir / "dangling"), "");
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
    EXPECT_EQ(readFile(dir / "made"), countingLog(32));
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"sub", "target", "absolute", "chain", "dangling", "made"}));
    EXPECT_EQ(fs::read_symlink(dir / "sub/relative"), "../target");
}

TEST(ScoreLogSave, APipeOrADeviceIsWrittenInPlace) {
    ScratchDir dir;
    EXPECT_EQ(save("/dev/null"), "");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    // Nobody reads the pipe: the save fails at once instead of waiting.
    EXPECT_EQ(save(dir / "fifo"), "Device unavailable");
    // Opened without blocking, as no writer exists yet. With this reader in place the same save
    // that failed above goes through.
    int reader = open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(save(dir / "fifo"), "");
    std::string got(4096, '\0');
    // One read is enough: the log's 183 bytes fit in the pipe's buffer, where they wait after the
    // writer has closed its end.
    ssize_t n = read(reader, got.data(), got.size());
    close(reader);
    // A failed read gives -1, which must not become a huge length; it counts as nothing received.
    EXPECT_EQ(got.substr(0, n > 0 ? static_cast<std::size_t>(n) : 0), countingLog(32));
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_EQ(dir.entries(), std::set<std::string>{"fifo"});

    // Standard output, a pipe here: the link /dev/stdout leads to it.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    int number = inChild([&] {
        // Standard output is redirected in the child alone, so the test's own output is not
        // disturbed.
        dup2(ends[1], STDOUT_FILENO);
        return numberOf([&] { writeLogFile("/dev/stdout", countingLog(32)); });
    });
    // With the parent's write end closed, a save that wrote nothing would show as the end of the
    // pipe instead of a read that waits for ever.
    close(ends[1]);
    EXPECT_EQ(number, 0) << errorMessage(number);
    std::string piped(4096, '\0');
    n = read(ends[0], piped.data(), piped.size());
    close(ends[0]);
    EXPECT_EQ(piped.substr(0, n > 0 ? static_cast<std::size_t>(n) : 0), countingLog(32));
}

// 129 characters with the working directory in front, also where the directory is too deep for
// its name to be known.
TEST(ScoreLogName, TheLengthLimitCountsTheWorkingDirectory) {
    // Results are collected first and checked at the end, so that a failed expectation is reported
    // from the original directory.
    ScratchDir dir;
    std::string deep = dir.path.string();
    std::string part(200, 'd');
    // Kept as a descriptor to return to, so that going back does not depend on the directory's
    // name.
    int here = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(here, 0);
    ASSERT_EQ(chdir(deep.c_str()), 0);
    // 25 levels of 200 characters and a slash come to 5025 characters, beyond the 4096 of
    // PATH_MAX, so the working directory's name cannot be asked for in the usual way. Such a place
    // has to count as too long even for the short name "log".
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(mkdir(part.c_str(), 0700), 0);
        ASSERT_EQ(chdir(part.c_str()), 0);
    }
    int deepDir = checkFileName("log");
    ASSERT_EQ(chdir("/"), 0);
    // From "/" the count is the directory, a separating slash and the name: 1 + 1 + 127 = 129
    // fits, and 128 letters make 130. Typed as an absolute name, a slash and 128 letters are 129
    // again, and the working directory does not count.
    int fits = checkFileName(std::string(127, 'a'));
    int over = checkFileName(std::string(128, 'a'));
    int absolute = checkFileName("/" + std::string(128, 'a'));
    // Has to happen before the scratch directory is removed and before later tests use relative
    // names.
    ASSERT_EQ(fchdir(here), 0);
    close(here);
    EXPECT_EQ(deepDir, kBadFileName);
    EXPECT_EQ(fits, 0);
    EXPECT_EQ(over, kBadFileName);
    EXPECT_EQ(absolute, 0);
}

TEST(ScoreLogName, TheTypedCodePage866NameIsSpelledInTheLocalesEncoding) {
    std::string typed = utf8ToCp866("лог.txt");
    EXPECT_EQ(hostFileName(typed, "UTF-8"), "лог.txt");
    EXPECT_EQ(hostFileName(typed, "ANSI_X3.4-1968"), "лог.txt");  // the C locale: UTF-8
    // The same three letters in KOI8-R, one byte each, so the conversion really goes by the
    // encoding it is given.
    EXPECT_EQ(hostFileName(typed, "KOI8-R"), "\xCC\xCF\xC7.txt");
    EXPECT_EQ(hostFileName(typed, "CP866"), typed);
    // ISO-8859-1 has no such box-drawing character. The name is refused rather than altered, since
    // a substitute could lead to another file.
    EXPECT_EQ(numberOf([&] { hostFileName(utf8ToCp866("╬"), "ISO-8859-1"); }), kBadFileName);

    ScratchDir dir;
    // The same through a real save and replay: typed in code page 866, found on disk under its
    // UTF-8 name. This last part depends on the locale the tests run in, which must be UTF-8 or C.
    ASSERT_EQ(save(dir / utf8ToCp866("счёт")), "");
    EXPECT_EQ(readFile(dir / "счёт"), countingLog(32));
    EXPECT_EQ(replay(dir / utf8ToCp866("счёт")).message, "");
}

// ---------------------------------------------------------------------------------------------
// Hostile logs: a clear error or the defined reading, in bounded time and memory

long peakResidentKb() {
    // A high-water mark in KiB on Linux. It does not fall when memory is freed, so a difference of
    // two calls shows how far the peak was pushed up between them.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(ScoreLogHostile, AFiftyMegabyteLineOfDigitsIsReadInBoundedMemory) {
    ScratchDir dir;
    {
        std::ofstream out(dir / "huge", std::ios::binary);
        // Written in blocks of 1 MiB, so that making the file does not itself raise the peak the
        // test is about to measure.
        std::string block(1 << 20, '7');
        for (int i = 0; i < 50; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    long before = peakResidentKb();
    EXPECT_EQ(replay(dir / "huge").message, "Overflow");
    // The allowance is 16 MiB for a line of 50 MiB, so a reader that collects the whole item in
    // memory exceeds it.
    EXPECT_LT(peakResidentKb() - before, 16 * 1024);
}

TEST(ScoreLogHostile, BinaryJunkReadsAsTheItemReaderReadsIt) {
    ScratchDir dir;
    std::string junk;
    // A fixed seed and a simple generator give the same bytes on each run, so a failure can be
    // repeated. The top byte of the state is taken because the low bits of such a generator are
    // poor.
    std::uint32_t state = 12345;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1103515245u + 12345u;
        junk += static_cast<char>(state >> 24);
    }
    // The same bytes through the item reader, straight from memory.
    auto expected = [](std::string_view bytes) {
        StringByteStream in(bytes);
        std::vector<float> values;
        int number = numberOf([&] {
            for (int i = 0; i < 32; ++i) values.push_back(readNumberItem(in));
        });
        return std::pair{number, values};
    };
    // An item across the file's first 64 KiB, where a reader in blocks must join it.
    std::string straddling = std::string(65534, ' ') + "1234" + "\r\n" + countingLog(31);
    for (const std::string& bytes : {junk, junk.substr(0, 300), straddling, std::string("\x1a") + countingLog(32)}) {
        writeFile(dir / "junk", bytes);
        Replay r = replay(dir / "junk");
        auto [number, values] = expected(bytes);
        EXPECT_EQ(r.message, number ? errorMessage(number) : "");
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Item i counts from 0, the arrays from 1: item 20 is races[21], and item 21 is
            // professions[22 - 21], the first profession.
            float got = i < kRaceCount ? r.scores.races[i + 1] : r.scores.professions[i + 1 - kRaceCount];
            EXPECT_EQ(got, values[i]) << "item " << i + 1;
        }
    }
    // Compared with a plain number this time, since above both sides pass through the same item
    // reader and could agree on a wrong value.
    writeFile(dir / "junk", straddling);
    EXPECT_EQ(replay(dir / "junk").scores.races[1], 1234);
}

// A plain file is read to its true end however long; an input that can go on for ever is read as
// if it ended after a bound, and one that keeps silent fails after a bounded wait.
TEST(ScoreLogHostile, LongFilesEndlessDevicesAndSilentPipes) {
    // readLogScores is called directly here, without the prompt, and each case starts from an
    // empty sheet.
    ScratchDir dir;
    {
        std::ofstream blanks(dir / "blanks", std::ios::binary);
        std::string block(1 << 20, ' ');
        for (int i = 0; i < 65; ++i) blanks.write(block.data(), static_cast<std::streamsize>(block.size()));
        blanks << countingLog(32);
    }
    {
        // "1", 70 MB of NUL bytes (a hole, which reads as them), then "2": one item, 12.
        int fd = open((dir / "nuls").c_str(), O_WRONLY | O_CREAT, 0600);
        // The 2 after the hole completes the first item, and 31 more numbers make 32, so the last
        // profession is 31 and not 32.
        std::string tail = "2\r\n" + countingLog(31);
        ASSERT_EQ(write(fd, "1", 1), 1);
        // Writing far past the end leaves a hole, so the 70 MB take practically no disk space and
        // no time to write.
        ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), 1 + 70'000'000), static_cast<ssize_t>(tail.size()));
        close(fd);
    }
    ASSERT_EQ(mkfifo((dir / "silent").c_str(), 0600), 0);
    // On Linux a pipe opened for both directions does not wait for a partner. As long as it is
    // open the reader sees neither data nor an end, which is different from the pipe without a
    // writer that reads as empty.
    int writer = open((dir / "silent").c_str(), O_RDWR);  // holds the pipe open and never writes
    ASSERT_GE(writer, 0);
    symlink("loop2", (dir / "loop1").c_str());
    symlink("loop1", (dir / "loop2").c_str());

    struct Case {
        std::string name;
        const char* message;
        float first, last;
    } cases[] = {
        {dir / "blanks", "", 1, 32},
        {dir / "nuls", "", 12, 31},
        {"/dev/zero", "Input past end of file", 0, 0},
        {"/dev/null", "Input past end of file", 0, 0},
        {dir / "silent", "Device I/O error", 0, 0},
        {dir / "loop1", "File not found", 0, 0},
    };
    for (const Case& c : cases) {
        ScoreSheet scores;
        // The loop of links is reported as a missing file here, whereas a save to such a link
        // gives an access error.
        EXPECT_EQ(messageOf([&] { readLogScores(c.name, scores, 50); }), c.message) << c.name;
        EXPECT_EQ(scores.races[1], c.first) << c.name;
        EXPECT_EQ(scores.professions[11], c.last) << c.name;
    }
    // Kept open until all cases are done; closing it earlier would turn the silent pipe into an
    // empty one.
    close(writer);
}

// The real program over plain streams under strace: "/LOAD" replays `log`, then the reports, then
// the save under `saveAs`.
struct TracedRun {
    // Stays -1 until the traced process has been waited for; afterwards an exit code, or 128 plus
    // the signal's number.
    int status = -1;
    std::string trace, output;
};

// Traces a trivial command, which fails both when strace is missing and when tracing is not
// permitted, for example in a container.
bool straceWorks() {
    return std::system("strace -o /dev/null true >/dev/null 2>&1") == 0;
}

TracedRun tracedSave(const ScratchDir& work, const std::string& log, const std::string& saveAs,
                     const std::vector<std::string>& options) {
    // The whole input is laid down in advance: the log's name and Enter, five keys for the waits
    // of the reports, then the name to save under. If the reports took a different number of keys,
    // letters would slip into that name.
    writeFile(work / "keys", log + "\r" + "abcde" + saveAs + "\r");
    // The trace goes to a file of its own, apart from the program's output. The caller's options
    // must stand before the program, because strace takes what follows it as the program's
    // arguments.
    std::vector<std::string> args = {"strace", "-o", work / "trace"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {DALVEN_BINARY, "/LOAD"});
    pid_t pid = fork();
    if (pid == 0) {
        int in = open((work / "keys").c_str(), O_RDONLY);
        int out = open((work / "output").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // the leak checker cannot run under a tracer
        // The pointers lead into the strings of args, which must therefore stay unchanged until
        // exec replaces the process.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("strace", argv.data());
        _exit(127);
    }
    TracedRun run;
    int status = 0;
    waitpid(pid, &status, 0);
    // When the traced program dies of a signal, strace ends itself with the same one, so the
    // status seen here is that of the program.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.trace = readFile(work / "trace");
    run.output = readFile(work / "output");
    return run;
}

// A link that someone else planted in a sticky directory: the save leaves the link to the kernel,
// which refuses it or follows it as the machine's setting says; the program never reads it itself.
TEST(ScoreLogSaveTrace, APlantedLinkIsOpenedAsNamedAndNeverFollowedByHand) {
    if (!straceWorks()) GTEST_SKIP() << "strace cannot trace here (not installed, or ptrace refused)";
    if (geteuid() != 0) GTEST_SKIP() << "needs root to plant a link of another user";
    // Keys, trace and output go to one directory and the files under test to another, so that
    // listings and path searches in the second are not muddled by the first.
    ScratchDir work, dir;
    writeFile(work / "source", countingLog(32));
    chmod(dir.path.c_str(), 0755);
    fs::create_directory(dir / "t");
    chmod((dir / "t").c_str(), 01777);
    writeFile(dir / "victim", "old\r\n");
    symlink((dir / "victim").c_str(), (dir / "t/log").c_str());
    // lchown changes the link itself; chown would follow it and hand the victim to the other user.
    // The link's owner is what the kernel's rule for sticky directories looks at.
    lchown((dir / "t/log").c_str(), 65534, 65534);

    // Limits the trace to calls that take a file name and to the reading of links.
    TracedRun run = tracedSave(work, work / "source", dir / "t/log", {"-e", "trace=%file,readlink,readlinkat"});
    EXPECT_EQ(run.status, 0);
    // No link on the way to the log is read by the program (a sanitizer's runtime reads its own).
    for (std::size_t at = 0; (at = run.trace.find("readlink", at)) != std::string::npos; ++at)
        EXPECT_EQ(run.trace.substr(at, run.trace.find('\n', at) - at).find(dir.path.string()), std::string::npos)
            << run.trace.substr(at, 200);
    // The open must carry the link's own path, which shows that the decision about following it
    // was left to the kernel.
    EXPECT_NE(run.trace.find("openat(AT_FDCWD, \"" + dir / "t/log" + "\", O_WRONLY"), std::string::npos) << run.trace;
    // With the setting on, the kernel refuses to follow a link in a sticky, world-writable
    // directory if the link belongs neither to the user following it nor to the directory's owner.
    // Both outcomes are accepted, provided that file and message agree.
    bool protectedLinks = readFile("/proc/sys/fs/protected_symlinks").starts_with("1");
    EXPECT_EQ(readFile(dir / "victim"), protectedLinks ? "old\r\n" : countingLog(32));
    EXPECT_EQ(run.output.find("Path/File access error") != std::string::npos, protectedLinks);
    EXPECT_TRUE(fs::is_symlink(dir / "t/log"));
}

// A signal that arrives in the middle of a save: the ones that ask the program to end wait until
// the new log is in place, then end it; SIGKILL cannot wait, and leaves the old log and nothing else.
TEST(ScoreLogSaveTrace, ASignalDuringTheSaveLeavesOneWholeLogAndNothingElse) {
    if (!straceWorks()) GTEST_SKIP() << "strace cannot trace here (not installed, or ptrace refused)";
    struct Case {
        // The system call at which strace delivers the signal. The rename is listed in its three
        // forms, since which one is made depends on the C library and the platform.
        const char* call;
        const char* signal;
        int status;
        bool replaced;
    } cases[] = {
        {"fchown", "TERM", 128 + SIGTERM, true},  // just after the new file is made
        {"fsync", "TERM", 128 + SIGTERM, true},
        {"fsync", "HUP", 128 + SIGHUP, true},
        {"rename,renameat,renameat2", "INT", 128 + SIGINT, true},
        {"fsync", "KILL", 128 + SIGKILL, false},
    };
    for (const Case& c : cases) {
        ScratchDir work, dir;
        writeFile(work / "source", countingLog(32));
        writeFile(dir / "log", "old\r\n");
        std::string what = std::string(c.call) + " " + c.signal;
        std::string inject = "inject=" + std::string(c.call) + ":signal=" + c.signal;
        TracedRun run = tracedSave(work, work / "source", dir / "log", {"-e", inject});
        EXPECT_EQ(run.status, c.status) << what << "\n" << run.output;
        EXPECT_EQ(readFile(dir / "log"), c.replaced ? countingLog(32) : "old\r\n") << what;
        // SIGKILL gives the program no chance to clean up, so for the last row the unfinished log
        // must not have a name in the directory at the time of the fsync.
        EXPECT_EQ(dir.entries(), std::set<std::string>{"log"}) << what;
    }
}

// ---------------------------------------------------------------------------------------------
// Whole runs under "/LOAD"

// Keeps the screen the program showed at each key it waited for.
struct RecordingDevice : testing::TestDevice {
    // One screen for each call of readKey, copied before the key is taken: entry 0 is the prompt
    // before the first letter, entry n the screen after n keys.
    std::vector<Screen> atKey;
    std::optional<Key> readKey(int timeoutMs) override {
        atKey.push_back(shown);
        return TestDevice::readKey(timeoutMs);
    }
};

std::string rowText(const Screen& screen, int row) {
    std::string_view text = screen.rowText(row);
    // On a blank row nothing is found, and npos + 1 wraps round to 0, which gives the empty
    // string.
    return std::string(text.substr(0, text.find_last_not_of(' ') + 1));
}

TEST(ScoreLogRun, LoadPromptsOnTheScreenAsFoundAndGoesStraightToTheFirstReport) {
    ScratchDir dir;
    writeFile(dir / "log", countingLog(32));
    RecordingDevice device;
    // A cursor in the middle of the screen, so that a prompt that cleared the screen or moved to
    // the corner would be noticed.
    device.start = {10, 5};
    std::string name = dir / "log";
    device.type(name + "\r");
    for (int i = 0; i < 20; ++i) device.type(" ");  // any key for each table
    device.type("\r");                               // nothing saved
    RunDriver driver(device);
    EXPECT_EQ(driver.run("/LOAD"), 0);

    // Guards the index used below for the first screen after the name.
    ASSERT_GT(device.atKey.size(), name.size() + 1);
    const Screen& prompt = device.atKey[0];
    // Columns count from 1 and substr from 0, so offset 4 is column 5, where the cursor was found.
    // The prompt has 15 characters with its blank.
    EXPECT_EQ(std::string(prompt.rowText(10).substr(4, 15)), utf8ToCp866("Имя файла лога "));
    for (int row = 1; row <= 9; ++row) EXPECT_TRUE(prompt.cell(row, 1).asFound) << row;
    // Column 1 lies to the left of the prompt on its own row and must also be untouched.
    EXPECT_TRUE(prompt.cell(10, 1).asFound);

    // The name's letters and Enter are name.size() + 1 keys, so this entry is the first wait after
    // the prompt, with the first report on the screen.
    const Screen& first = device.atKey[name.size() + 1];
    EXPECT_EQ(rowText(first, 1), utf8ToCp866("Ваша национальная структура"));
    EXPECT_EQ(rowText(first, 3).substr(0, 3), " 1 ");
    // No screen at any wait may show a question, since under "/LOAD" the log takes the place of
    // the questionnaire.
    for (const Screen& screen : device.atKey)
        for (int row = 1; row <= 25; ++row)
            EXPECT_EQ(std::string(screen.rowText(row)).find(utf8ToCp866("Вопрос")), std::string::npos);
    EXPECT_EQ(driver.scores().professions[11], 32);
    EXPECT_EQ(dir.entries(), std::set<std::string>{"log"});
    EXPECT_EQ(device.written.find("Hit any key"), std::string::npos);
}

TEST(ScoreLogRun, AReplayedLogSavedAgainHoldsTheSameNumbersAndSerZeroesRaces20And21) {
    ScratchDir dir;
    std::string log = logText(sampleSheet());
    writeFile(dir / "a", log);
    struct Case {
        const char* switches;
        std::string expected;
    } cases[] = {
        {"/load /sim/gr/noc", log},
        {"/LOAD /SER /SIM /GR /NOC", [&] {
             ScoreSheet s = sampleSheet();
             // Races 20 and 21 stand at 100 and 107 in the sample, so the zeros can come from
             // nothing but the switch.
             s.races[20] = s.races[21] = 0;
             return logText(s);
         }()},
    };
    for (const Case& c : cases) {
        std::error_code ignored;
        // Removed before each run, so that a run that saves nothing cannot pass on the file of the
        // one before.
        fs::remove(dir / "b", ignored);
        testing::TestDevice device;
        // Just two names and no keys between them: the three switches turn off the reports, which
        // would otherwise wait for keys and swallow the second name.
        device.type(dir / "a" + "\r" + dir / "b" + "\r");
        RunDriver driver(device);
        driver.run(c.switches);
        EXPECT_EQ(readFile(dir / "b"), c.expected) << c.switches;
        EXPECT_EQ(driver.scores().races[1], -33) << c.switches;  // not clamped
    }
    // The file is the one left by the last case, the run with "/SER". getline strips the LF and
    // keeps the CR, hence the "\r" in the expected line.
    std::istringstream lines(readFile(dir / "b"));
    std::string line;
    for (int i = 1; std::getline(lines, line); ++i)
        if (i == 20 || i == 21) {
            EXPECT_EQ(line, " 0 \r") << "line " << i;
        }
}

TEST(ScoreLogRun, AFailureOfTheLogEndsTheRunWithItsMessage) {
    ScratchDir dir;
    fs::create_directory(dir / "sub");
    struct Case {
        std::string typed;
        const char* message;
    } cases[] = {
        {"", "Bad file name or number"},
        {dir / "missing", "File not found"},
        {dir / "sub", "Path/File access error"},
    };
    for (const Case& c : cases) {
        testing::TestDevice device;
        device.type(c.typed + "\r");
        // Comes long after the name, so the message must still be on the screen and the program
        // still waiting when it arrives.
        device.pressAt(100000, Key::character(' '));  // the key that ends the program
        RunDriver driver(device);
        // The run returns 0 even after a failure; the error is told on the screen and not by the
        // exit code.
        EXPECT_EQ(driver.run("/LOAD"), 0);
        EXPECT_EQ(testing::trimmedRow(device.shown, 3), c.message) << c.typed;
        EXPECT_EQ(testing::trimmedRow(device.shown, 5), "Hit any key to return to system") << c.typed;
        EXPECT_EQ(device.written, "") << c.typed;
        // The late key was consumed as well, so the program did wait for it before ending.
        EXPECT_TRUE(device.script.empty());
    }
}

}  // namespace
}  // namespace dalven
