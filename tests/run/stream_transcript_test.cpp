// Whole runs over standard streams that are not the terminal: the bytes written, compared with
// the expected transcripts in transcripts/ (code page 866, CR LF), on the test device and from
// the real program through pipes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "bank_source.h"
#include "console/cp866.h"
#include "run/run_driver.h"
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
void expectTranscript(const std::string& name, const std::string& actual) {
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

    explicit StreamRun(const std::string& keys) {
        device.terminalInput = false;
        device.terminalOutput = false;
        device.type(keys);
        RunDriver driver(device);
        status = driver.run("/NOW");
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

// The real program with `keys` as its standard input: what it writes to standard output.
std::string runProgram(const std::string& arguments, const std::string& keys) {
    std::string input = ::testing::TempDir() + "dalven_stream_keys.bin";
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

}  // namespace
}  // namespace dalven
