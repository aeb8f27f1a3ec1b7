// Whole runs whose screens the web edition must draw cell for cell: each screen the model held
// when a key was taken, with the keys, written for the browser tests to replay in the page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bank/bank_cursor.h"
#include "bank/scale_labels.h"
#include "console/cp866.h"
#include "run/run_driver.h"
#include "run/score_log.h"
#include "support/test_device.h"

namespace dalven {
namespace {

// The answer counts of the 52 questions, as the bank holds them.
std::vector<int> answerCounts() {
    BankCursor cursor;
    std::vector<int> counts;
    for (int q = 1; q <= kQuestionCount; ++q) {
        cursor.readText();
        cursor.readText();
        int answers = static_cast<int>(cursor.readNumber());
        cursor.skipItems((1 + kRaceCount + kProfessionCount) * answers);
        counts.push_back(answers);
    }
    return counts;
}

std::string jsonString(std::string_view utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 32) {
            const char* hex = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Rows as the page shows them: every cell's glyph, untouched cells blank in colour 7.
std::string jsonScreen(const Screen& screen) {
    std::string rows, colors;
    for (int r = 1; r <= Screen::kRows; ++r) {
        std::string text, hues;
        for (int c = 1; c <= Screen::kColumns; ++c) {
            Cell cell = screen.cell(r, c);
            if (cell.asFound) cell = Cell{};
            appendUtf8(text, cp866ToUnicode(cell.code));
            hues += "0123456789abcdef"[cell.color & 15];
        }
        rows += (r > 1 ? ",\n    " : "") + jsonString(text);
        colors += (r > 1 ? ",\n    " : "") + jsonString(hues);
    }
    return "{\"rows\": [\n    " + rows + "],\n  \"colors\": [\n    " + colors + "]}";
}

// The keys of a run: the space bar, an answer to every question, a key for every report table,
// and Enter at the save prompt (no log saved).
std::string runKeys() {
    std::vector<int> counts = answerCounts();
    std::string keys = " ";
    for (int q = 1; q <= kQuestionCount; ++q) keys += static_cast<char>('0' + (q * 5) % counts[q - 1] + 1);
    return keys + "xxxxx\r";  // two tables of the full report, one grouped, two significant
}

// Runs the program on the keys, five seconds apart so that none falls into a key guard, and
// writes what the page must show to web-screens/NAME.json. The reports begin with the key at
// `reportsFrom`. Gives the run's log.
std::string exportRun(const std::string& name, const std::string& switches, const std::string& keys,
                      std::size_t reportsFrom) {
    testing::TestDevice device;
    long at = 100;
    for (char k : keys) {
        device.pressAt(at, Key::character(static_cast<unsigned char>(k)));
        at += 500;
    }
    RunDriver driver(device);
    driver.run(switches);

    // Every key was taken, the last one at the save prompt.
    std::string takenKeys, screens;
    for (std::size_t i = 0; i < device.taken.size(); ++i) {
        takenKeys += static_cast<char>(device.taken[i].key.code);
        screens += (i ? ",\n  " : "") + jsonScreen(device.taken[i].screen);
    }
    EXPECT_EQ(takenKeys, keys);
    EXPECT_NE(device.taken.back().screen.rowText(1).find("log"), std::string_view::npos);

    std::string log = logText(driver.scores());
    std::filesystem::path dir = std::filesystem::path(DALVEN_BINARY).parent_path() / "web-screens";
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / (name + ".json"), std::ios::binary);
    out << "{\"switches\": " << jsonString(switches) << ",\n \"keys\": " << jsonString(takenKeys)
        << ",\n \"reportsFrom\": " << reportsFrom << ",\n \"log\": " << jsonString(log)
        << ",\n \"final\": " << jsonScreen(device.shown) << ",\n \"screens\": [\n  " << screens << "]}\n";
    EXPECT_TRUE(out.good());
    return log;
}

TEST(WebScreens, RunsByKeysUnderNowAndFromTheLog) {
    std::string keys = runKeys();
    std::string log = exportRun("keys", "", keys, 1 + kQuestionCount);
    EXPECT_EQ(exportRun("now", "/NOW", keys, 1 + kQuestionCount), log);

    // The same scores replayed from their log: the reports differ from the run's only in the
    // colour the blank cells take from the line editor's prompt.
    std::filesystem::path file = std::filesystem::temp_directory_path() / "dalven-web-screens.log";
    std::ofstream(file, std::ios::binary) << log;
    std::string typed = file.string() + "\r";
    EXPECT_EQ(exportRun("load", "/LOAD", typed + "xxxxx\r", typed.size()), log);
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace dalven
