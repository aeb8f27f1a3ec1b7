/*
 * One whole /NOW run on the test device with both streams not a terminal, checked by status,
 * restore, line ends and race scores.
 */
#include <gtest/gtest.h>

#include "run/run_driver.h"
#include "support/test_device.h"

namespace dalven {
namespace {

TEST(WholeRun, StreamsWithNowAnswerEveryQuestionAndEndAtTheSavePrompt) {
    testing::TestDevice device;
    device.terminalInput = false;
    device.terminalOutput = false;
    std::string keys = " ";
    // The /NOW guard discards the x, so the 1 is the answer.
    for (int q = 0; q < 52; ++q) keys += "x1";
    keys += "12345\r";
    device.type(keys);
    RunDriver driver(device);
    EXPECT_EQ(driver.run("/NOW"), 0);
    EXPECT_TRUE(device.restored);
    EXPECT_NE(device.written.find("\r\n"), std::string::npos);
    float sum = 0;
    for (int i = 1; i <= 21; ++i) sum += driver.scores().races[i];
    EXPECT_GT(sum, 0);
}

}  // namespace
}  // namespace dalven
