// Whole runs over standard streams that are not the terminal: the bytes written, compared with
// the expected transcripts in transcripts/ (code page 866, CR LF), on the test device and from
// the real program through pipes.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bank_source.h"
#include "console/cp866.h"
#include "run/run_driver.h"
#include "run/score_log.h"
#include "support/test_device.h"
#include "support/helpers.h"

namespace dalven {
namespace {

std::string cp(const std::string& utf8) { return utf8ToCp866(utf8); }

using dalven::testing::readFile;

const std::string kTranscripts = DALVEN_SOURCE_DIR "/tests/run/transcripts/";

// The keys of the run: the space bar for the title; for each question a byte that the "/NOW"
// guard throws away and the digit of the answer; a key for each of the five tables; Enter at
// the save prompt.
std::string keysOfRun() {
    std::string keys = " ";
    for (int q = 1; q <= 52; ++q) {
        keys += 'x';
        keys += static_cast<char>('1' + (q * 3) % banksource::kAnswerCounts[q - 1]);
    }
    return keys + "abcde\r";
}

// The animation writes its line once a frame, as many times as two seconds allow: each run of
// them becomes one line, and the count of lines is kept.
std::string collapseFrames(const std::string& transcript, int& frames) {
    const std::string line = cp("Отбрасывание несущественных значений") + "\r\n";
    std::string out;
    frames = 0;
    std::size_t at = 0;
    while (at < transcript.size()) {
        if (transcript.compare(at, line.size(), line) == 0) {
            ++frames;
            if (out.size() < line.size() || out.compare(out.size() - line.size(), line.size(), line) != 0) out += line;
            at += line.size();
        } else {
            out += transcript[at++];
        }
    }
    return out;
}

// Where two texts part, as readable lines around the place.
std::string difference(const std::string& expected, const std::string& actual) {
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    auto around = [&](const std::string& t) {
        std::size_t from = at < 160 ? 0 : at - 160;
        return cp866ToUtf8(t.substr(from, 320));
    };
    return "first difference at byte " + std::to_string(at) + "\n--- expected:\n" + around(expected) + "\n--- actual:\n" +
           around(actual) + "\n";
}

// Compares with an expected transcript; on a difference, leaves the actual bytes for a look.
// With DALVEN_WRITE_TRANSCRIPTS set (`make transcripts`), writes the actual bytes as the new
// expected transcript instead, for a change of the bank or the reports; read the diff before committing.
void expectTranscript(const std::string& name, const std::string& actual) {
    if (std::getenv("DALVEN_WRITE_TRANSCRIPTS")) {
        std::ofstream(kTranscripts + name, std::ios::binary) << actual;
        return;
    }
    std::string expected = readFile(kTranscripts + name);
    if (!expected.empty() && expected == actual) return;
    std::string kept = ::testing::TempDir() + name;
    std::ofstream(kept, std::ios::binary) << actual;
    if (expected.empty()) {
        ADD_FAILURE() << "no transcript " << kTranscripts << name << " (actual bytes in " << kept << ")";
    } else {
        ADD_FAILURE() << name << " differs (actual bytes in " << kept << ")\n" << difference(expected, actual);
    }
}

struct StreamRun {
    testing::TestDevice device;
    int status = -1;

    explicit StreamRun(const std::string& keys, std::string_view commandLine = "/NOW") {
        device.terminalInput = false;
        device.terminalOutput = false;
        device.type(keys);
        RunDriver driver(device);
        status = driver.run(commandLine);
    }
    const std::string& transcript() const { return device.written; }
};

const std::string& deviceTranscript() {
    static const StreamRun run(keysOfRun());
    return run.transcript();
}

TEST(StreamTranscript, NowRunWritesTheExpectedFirstAndLastQuestionsAndReports) {
    StreamRun run(keysOfRun());
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.device.script.empty());
    const std::string& t = run.transcript();

    // Every line ends in CR LF, and nothing else is a control code but the one bell.
    for (std::size_t i = 0; i < t.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(t[i]);
        if (c == '\r') {
            ASSERT_TRUE(i + 1 < t.size() && t[i + 1] == '\n') << "CR without LF at " << i;
        } else if (c == '\n') {
            ASSERT_TRUE(i > 0 && t[i - 1] == '\r') << "LF without CR at " << i;
        } else if (c < 32) {
            ASSERT_EQ(c, 7) << "control code at " << i;
        }
    }

    // The head: the title, the bell, the start word and question 1 up to its prompt.
    const std::string prompt = cp("Ваш выбор ");
    std::size_t firstPrompt = t.find(prompt);
    ASSERT_NE(firstPrompt, std::string::npos);
    expectTranscript("now_run_head.txt", t.substr(0, firstPrompt + prompt.size()));

    // Questions 2 to 51, each header on the row of the prompt before it (the clear writes nothing).
    std::size_t at = firstPrompt;
    for (int q = 2; q <= 52; ++q) {
        std::string header = prompt + std::string(31, ' ') + cp("Вопрос  " + std::to_string(q) + "  из  52 ") + "\r\n";
        std::size_t next = t.find(header, at);
        ASSERT_NE(next, std::string::npos) << "question " << q;
        at = next + prompt.size();
    }

    // The tail: question 52, the reports with the animation, the save prompt and the empty line.
    int frames = 0;
    std::string tail = collapseFrames(t.substr(at), frames);
    EXPECT_GE(frames, 1);
    expectTranscript("now_run_tail.txt", tail);
}

// The profile screen of a transcript: from its heading to the save prompt.
std::size_t profileScreenAt(const std::string& t) { return t.find(cp("Ваш аналог в Средиземье")); }
std::size_t savePromptAt(const std::string& t) { return t.find(cp("Записать log в файл?")); }

TEST(StreamTranscript, InfoRunAddsTheProfileScreenBeforeTheSavePromptAndNothingElse) {
    std::string keys = keysOfRun();
    keys.insert(keys.size() - 1, "f");  // the key that leaves the profile screen
    StreamRun run(keys, "/NOW /INFO");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.device.script.empty());
    const std::string& t = run.transcript();

    std::size_t profile = profileScreenAt(t), prompt = savePromptAt(t);
    ASSERT_NE(profile, std::string::npos);
    ASSERT_NE(prompt, std::string::npos);
    ASSERT_LT(profile, prompt);
    // Without its profile screen the run is the run without the switch, byte for byte.
    int frames = 0, plainFrames = 0;
    EXPECT_EQ(collapseFrames(t.substr(0, profile) + t.substr(prompt), frames), collapseFrames(deviceTranscript(), plainFrames));
    expectTranscript("info_run_profile.txt", t.substr(profile, prompt - profile));
}

// A replay with /LOAD of a log whose largest race score is race 20's, left out by /SER, and
// whose next largest two are equal; in a fresh folder, so that the typed name is always the same.
TEST(StreamTranscript, InfoReplayOfALogShowsTheProfileScreenToo) {
    char pattern[] = "/tmp/dalven-info-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(pattern);
    ScoreSheet scores;
    for (int i = 1; i <= 21; ++i) scores.races[i] = static_cast<float>(i % 5);
    scores.races[20] = 90;
    scores.races[13] = 12;
    scores.races[3] = 12;
    for (int i = 1; i <= 11; ++i) scores.professions[i] = static_cast<float>(i) / 4;
    scores.professions[7] = 9.5f;
    writeLogFile("replay.log", logText(scores));

    StreamRun run("replay.log\rabcdef\r", "/load /info /ser");
    std::filesystem::current_path(before);
    std::filesystem::remove_all(pattern);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.device.script.empty());
    int frames = 0;
    std::string t = collapseFrames(run.transcript(), frames);
    EXPECT_GE(frames, 1);
    expectTranscript("info_replay_run.txt", t);
}

// The real program with `keys` as its standard input: what it writes to standard output.
std::string runProgram(const std::string& arguments, const std::string& keys) {
    // One file per test process: ctest runs the tests that call this side by side.
    std::string input = ::testing::TempDir() + "dalven_stream_keys_" + std::to_string(::getpid()) + ".bin";
    std::ofstream(input, std::ios::binary) << keys;
    std::string command = std::string("'") + DALVEN_BINARY + "' " + arguments + " < '" + input + "' 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    EXPECT_NE(out, nullptr);
    if (!out) return {};
    std::string bytes;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, out)) > 0;) bytes.append(buffer, n);
    int status = pclose(out);
    std::remove(input.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return bytes;
}

TEST(StreamTranscript, RealProgramThroughPipesWritesTheSameTranscript) {
    std::string bytes = runProgram("/NOW", keysOfRun());

    int realFrames = 0, deviceFrames = 0;
    std::string real = collapseFrames(bytes, realFrames);
    std::string device = collapseFrames(deviceTranscript(), deviceFrames);
    EXPECT_GE(realFrames, 2);
    EXPECT_LE(realFrames, 2 * 60 + 2);
    EXPECT_TRUE(real == device) << difference(device, real);
}

TEST(StreamTranscript, RealProgramEndsOnEscapeAtTheTitle) {
    std::string head = readFile(kTranscripts + "now_run_head.txt");
    std::string title = head.substr(0, head.find('\a'));
    EXPECT_EQ(runProgram("", "\x1b" + keysOfRun()), title + cp("Внеплановое прерывание программы") + "\r\n");
}

// A pipeline whose reader has gone ends the program by SIGPIPE, as pipelines expect.
TEST(StreamTranscript, AClosedPipeOnStandardOutputEndsTheProgramBySigpipe) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    pid_t pid = fork();
    if (pid == 0) {
        int keys = open("/dev/zero", O_RDONLY);
        dup2(keys, STDIN_FILENO);
        dup2(ends[1], STDOUT_FILENO);
        signal(SIGPIPE, SIG_DFL);
        execl(DALVEN_BINARY, DALVEN_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
}

}  // namespace
}  // namespace dalven
