// A questionnaire run saved to a score log, that log replayed with "/LOAD" and saved again, all
// over plain streams: the two logs are the same bytes and both runs show the same reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <string>

#include "bank_source.h"
#include "console/cp866.h"
#include "run/run_driver.h"
#include "support/test_device.h"
#include "support/helpers.h"

namespace dalven {
namespace {

using dalven::testing::readFile;

// What a run over plain streams writes, for the given keys.
std::string streamRun(const std::string& commandLine, const std::string& keys) {
    testing::TestDevice device;
    device.terminalInput = false;
    device.terminalOutput = false;
    device.type(keys);
    RunDriver driver(device);
    EXPECT_EQ(driver.run(commandLine), 0);
    return device.written;
}

// The reports of a transcript: from the first table's heading to the save prompt.
std::string reportsOf(const std::string& transcript) {
    std::size_t from = transcript.find(utf8ToCp866("Ваша национальная структура"));
    std::size_t to = transcript.find(utf8ToCp866("Записать log в файл?"));
    if (from == std::string::npos || to == std::string::npos || to < from) return {};
    return transcript.substr(from, to - from);
}

TEST(ScoreLogRoundTrip, SavedReplayedAndSavedAgainOverPlainStreamsGivesTheSameBytes) {
    char pattern[] = "/tmp/dalven-roundtrip-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string first = dir + "/first.log", second = dir + "/second.log";

    std::string answers = " ";
    for (int q = 1; q <= 52; ++q) {
        answers += 'x';  // thrown away by the "/NOW" guard
        answers += static_cast<char>('1' + (q * 5) % banksource::kAnswerCounts[q - 1]);
    }
    const std::string tables = "abcde";
    std::string asked = streamRun("/NOW", answers + tables + first + "\r");
    std::string replayed = streamRun("/LOAD", first + "\r" + tables + second + "\r");

    std::string firstLog = readFile(first), secondLog = readFile(second);
    EXPECT_EQ(std::count(firstLog.begin(), firstLog.end(), '\n'), 32);
    EXPECT_EQ(firstLog, secondLog);
    EXPECT_FALSE(reportsOf(asked).empty());
    EXPECT_EQ(reportsOf(asked), reportsOf(replayed));
    // The replay starts with its prompt: no title screen, no question.
    EXPECT_EQ(replayed.rfind(utf8ToCp866("Имя файла лога "), 0), 0u);
    EXPECT_EQ(replayed.find(utf8ToCp866("Вопрос")), std::string::npos);

    std::remove(first.c_str());
    std::remove(second.c_str());
    rmdir(dir.c_str());
}

}  // namespace
}  // namespace dalven
