// The three reports: headings, colours, the rows each table shows, the race groups, the cut-off
// of the significant values with its fallback, and the two-second animation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp866.h"
#include "results/reports.h"
#include "run/run_driver.h"
#include "support/scale_labels.h"
#include "support/test_device.h"

namespace dalven {
namespace {

using testing::kProfessionLabels;
using testing::kRaceLabels;

std::string cp(const std::string& utf8) { return utf8ToCp866(utf8); }

// Keeps every screen shown; stops a wait on the clock that would never end.
class RecordingDevice : public testing::TestDevice {
public:
    std::vector<Screen> screens;
    long clockReads = 0;

    void show(const Screen& screen, CursorShape cursor) override {
        TestDevice::show(screen, cursor);
        screens.push_back(screen);
    }
    long clockHundredths() override {
        if (++clockReads > 5'000'000 || now > 1'000'000) throw std::runtime_error("a wait on the clock never ended");
        return TestDevice::clockHundredths();
    }
};

struct ReportRun {
    RecordingDevice device;
    Console console{device};
    RankedTable table;
    ScoreSheet scores;
    RaceScale races;
    ProfessionScale professions;

    ReportRun() {
        testing::fillScales(races, professions);
        console.openConsole();
        device.type("abcdefgh");  // a key for every table
    }
    ReportInputs inputs(int raceCount) { return {console, table, scores, races, professions, raceCount}; }
};

std::string trimmed(std::string_view row) {
    std::string text(row);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The printed row: rank, a blank, the label field of 23, four blanks, the percentage.
std::string rankedRow(int rank, const char* labelUtf8, const char* percentage) {
    std::string label = cp(labelUtf8);
    return (rank < 10 ? " " : "") + std::to_string(rank) + " " + label + std::string(23 - label.size(), ' ') + "    " + percentage;
}

int rowColor(const Screen& screen, int row) {
    int c = screen.cell(row, 1).color;
    for (int column = 2; column <= static_cast<int>(trimmed(screen.rowText(row)).size()); ++column)
        if (screen.cell(row, column).color != c) return -1;
    return c;
}

struct ExpectedRow {
    const char* label;
    const char* percentage;
    int color;
};

// A table screen: the heading in its colour, an empty row, the rows, nothing below them.
void expectTable(const Screen& screen, const char* heading, int headingColor, const std::vector<ExpectedRow>& rows) {
    SCOPED_TRACE(heading);
    EXPECT_EQ(trimmed(screen.rowText(1)), cp(heading));
    EXPECT_EQ(rowColor(screen, 1), headingColor);
    EXPECT_EQ(trimmed(screen.rowText(2)), "");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        int r = static_cast<int>(i) + 3;
        EXPECT_EQ(trimmed(screen.rowText(r)), rankedRow(static_cast<int>(i) + 1, rows[i].label, rows[i].percentage)) << "row " << r;
        EXPECT_EQ(rowColor(screen, r), rows[i].color) << "row " << r;
    }
    for (int r = static_cast<int>(rows.size()) + 3; r <= 25; ++r) EXPECT_EQ(trimmed(screen.rowText(r)), "") << "row " << r;
}

TEST(FullReport, RanksEveryRaceThenEveryProfession) {
    ReportRun run;
    run.scores.races[1] = 50;
    for (int i = 2; i <= 21; ++i) run.scores.races[i] = static_cast<float>(i);  // total 280
    for (int i = 1; i <= 11; ++i) run.scores.professions[i] = static_cast<float>(12 - i);  // total 66
    ReportInputs in = run.inputs(21);
    FullReport{in}.show();

    ASSERT_EQ(run.device.taken.size(), 2u);
    expectTable(run.device.taken[0].screen, "Ваша национальная структура", 3,
                {{"Майа", "17.86", 13}, {"Вормандский хоббит", " 7.50", 7}, {"Эллери Ахе", " 7.14", 7},
                 {"Полуорк", " 6.79", 7}, {"Орк", " 6.43", 7}, {"Тролль", " 6.07", 7}, {"Хоббит", " 5.71", 7},
                 {"Хуорн", " 5.36", 7}, {"Энт", " 5.00", 7}, {"Гном", " 4.64", 7}, {"Дунландец", " 4.29", 7},
                 {"Роханец", " 3.93", 7}, {"Харадрим", " 3.57", 7}, {"Вастак", " 3.21", 7}, {"Лоссох", " 2.86", 7},
                 {"Гондорец", " 2.50", 7}, {"Арнорец", " 2.14", 7}, {"Лайквенди", " 1.79", 7}, {"Телери", " 1.43", 7},
                 {"Нолдор", " 1.07", 7}, {"Ваниар", " 0.71", 7}});
    expectTable(run.device.taken[1].screen, "Ваша профессиональная структура", 3,
                {{"Крестьянин", "16.67", 13}, {"Охотник", "15.15", 13}, {"Кузнец", "13.64", 13},
                 {"Воин", "12.12", 13}, {"Купец", "10.61", 13}, {"Разбойник", " 9.09", 7},
                 {"Чародей", " 7.58", 7}, {"Целитель", " 6.06", 7}, {"Книжник", " 4.55", 7},
                 {"Чиновник", " 3.03", 7}, {"Владыка", " 1.52", 7}});
}

TEST(FullReport, WithRacesTwentyAndTwentyOneExcludedShowsNineteenRows) {
    ReportRun run;
    for (int i = 1; i <= 21; ++i) run.scores.races[i] = 1;
    run.scores.races[20] = 500;  // beyond the race count: takes no part
    run.scores.races[21] = 500;
    ReportInputs in = run.inputs(19);
    FullReport{in}.show();
    const Screen& races = run.device.taken.at(0).screen;
    EXPECT_EQ(trimmed(races.rowText(3)), rankedRow(1, "Майа", " 5.26"));
    EXPECT_EQ(trimmed(races.rowText(21)), rankedRow(19, "Полуорк", " 5.26"));
    EXPECT_EQ(trimmed(races.rowText(22)), "");
    for (int r = 1; r <= 25; ++r) {
        std::string row(races.rowText(r));
        EXPECT_EQ(row.find(cp("Эллери")), std::string::npos);
        EXPECT_EQ(row.find(cp("Вормандский")), std::string::npos);
    }
}

TEST(GroupedReport, FoldsTheRacesIntoSevenGroups) {
    ScoreSheet scores;
    RaceScale races;
    for (int i = 1; i <= 21; ++i) races[i] = cp(kRaceLabels[i - 1]);
    for (int i = 1; i <= 21; ++i) scores.races[i] = static_cast<float>(i);
    RankedTable table;
    GroupedReport::fillGroups(table, scores, races);
    const std::vector<std::pair<const char*, float>> groups = {
        {"Майа", 1}, {"Эльф", 2 + 3 + 4 + 5}, {"Человек", 6 + 7 + 8 + 9 + 10 + 11 + 12}, {"Гном", 13},
        {"Энт", (15 * 0.2f + 14) / 1.5f}, {"Хоббит", 16}, {"Орк", 17 * 0.2f + 18 + 19},
    };
    for (int i = 1; i <= 7; ++i) {
        EXPECT_EQ(table.label[i], cp(groups[i - 1].first)) << "group " << i;
        EXPECT_FLOAT_EQ(table.value[i], groups[i - 1].second) << "group " << i;
    }
}

TEST(GroupedReport, ShowsEachGroupsShareOfTheSevenGroupValues) {
    ReportRun run;
    run.scores.races[14] = 10;
    run.scores.races[15] = 5;
    run.scores.races[17] = 3;
    run.scores.races[18] = 4;
    run.scores.races[19] = 2;
    run.scores.races[20] = 100;  // in no group, so not in the total
    ReportInputs in = run.inputs(21);
    GroupedReport{in}.show();

    EXPECT_NEAR(run.table.value[1], 7.3333f, 1e-4);
    EXPECT_NEAR(run.table.value[2], 6.6f, 1e-5);
    // 7.3333 and 6.6 of 13.9333; the zero groups stand in the order the exchange sort leaves them.
    expectTable(run.device.taken.at(0).screen, "Укрупненная статистика по расе", 12,
                {{"Энт", "52.63", 13}, {"Орк", "47.37", 13}, {"Человек", " 0.00", 7}, {"Гном", " 0.00", 7},
                 {"Майа", " 0.00", 7}, {"Хоббит", " 0.00", 7}, {"Эльф", " 0.00", 7}});
}

// Fills `scores` from index 1 and checks that single precision sums them to `total`.
template <std::size_t N>
void fillScores(std::array<float, N>& scores, const std::vector<float>& values, float total) {
    float sum = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        scores[i + 1] = values[i];
        sum += values[i];
    }
    ASSERT_EQ(sum, total);
}

// The frames of the animation, in order: the screens that show the message on row 12.
std::vector<Screen> framesOf(const RecordingDevice& device) {
    std::vector<Screen> frames;
    std::string message = std::string(24, ' ') + cp("Отбрасывание несущественных значений");
    for (const Screen& s : device.screens)
        if (trimmed(s.rowText(12)) == message) frames.push_back(s);
    return frames;
}

// The colour the generator gives after `draws` draws from its start.
int drawnColor(int draws) {
    std::uint32_t state = 327680;
    float unit = 0;
    for (int i = 0; i < draws; ++i) {
        state = static_cast<std::uint32_t>((static_cast<std::uint64_t>(state) * 16598013u + 12820163u) % 16777216u);
        unit = static_cast<float>(state) / 16777216.0f;
    }
    return static_cast<int>(unit * 14.0f + 1.0f);
}

TEST(SignificantReport, ShowsTheEntriesAtTheCutOffAndFallsBackToTheFiveLargest) {
    ReportRun run;
    const float below = std::nextafter(6.0f, 0.0f);
    // Races: total 100, cut-off 100 x 0.06 = 6: the two sixes stay, the value just below is cleared.
    ASSERT_EQ(100.0f * 0.06f, 6.0f);
    fillScores(run.scores.races, {20, 20, 20, 22, 6, 6, below}, 100);
    // Professions: total 100, cut-off 8: only three reach it, so the five largest are shown.
    ASSERT_EQ(100.0f * 0.08f, 8.0f);
    fillScores(run.scores.professions, {40, 30, 20, 3, 2, 1.5f, 1, 0.5f, 1, 0, 1}, 100);
    run.console.setColor(9);
    ReportInputs in = run.inputs(21);
    SignificantReport{in}.show();

    std::vector<Screen> frames = framesOf(run.device);
    ASSERT_GE(frames.size(), 2u);
    int headingColor = drawnColor(static_cast<int>(frames.size()));
    ASSERT_EQ(run.device.taken.size(), 2u);
    // Shares of the six rows shown (94); equal values in the order of the exchange sort.
    expectTable(run.device.taken[0].screen, "Национальная структура", headingColor,
                {{"Телери", "23.40", 13}, {"Ваниар", "21.28", 13}, {"Нолдор", "21.28", 13}, {"Майа", "21.28", 13},
                 {"Лайквенди", " 6.38", 7}, {"Арнорец", " 6.38", 7}});
    // Shares of the five rows shown (95); the heading keeps the colour of the last race row.
    expectTable(run.device.taken[1].screen, "Профессиональная структура", 7,
                {{"Крестьянин", "42.11", 13}, {"Охотник", "31.58", 13}, {"Кузнец", "21.05", 7}, {"Воин", " 3.16", 7},
                 {"Купец", " 2.11", 7}});
}

TEST(SignificantReport, TakesTheCutOffOverTheRaceCountAlone) {
    ReportRun run;
    // Over 19 races the total is 100 and six races reach 6; races 20 and 21 would raise the
    // total to 300 and the cut-off to 18, leaving three races and the fallback to five.
    fillScores(run.scores.races, {30, 30, 20, 6, 6, 6, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 100}, 300);
    fillScores(run.scores.professions, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}, 110);
    ReportInputs in = run.inputs(19);
    SignificantReport{in}.show();
    const Screen& races = run.device.taken.at(0).screen;
    EXPECT_EQ(trimmed(races.rowText(8)), rankedRow(6, "Арнорец", " 6.12"));
    EXPECT_EQ(trimmed(races.rowText(9)), "");
    // Eleven equal professions all reach 8 %.
    EXPECT_EQ(trimmed(run.device.taken.at(1).screen.rowText(13)), rankedRow(11, "Владыка", " 9.09"));
}

struct AnimationCase {
    const char* what;
    long timeOfDayAtStart;
};

TEST(SignificantReport, AnimationLastsTwoSecondsInPacedFramesOfRandomColours) {
    const std::vector<AnimationCase> cases = {
        {"at noon", 12L * 3600 * 100},
        {"across midnight, from 23:59:59.00", 8640000L - 100},
        {"across midnight, from 23:59:59.99", 8640000L - 1},
    };
    for (const AnimationCase& c : cases) {
        SCOPED_TRACE(c.what);
        ReportRun run;
        run.device.timeOfDayAtStart = c.timeOfDayAtStart;
        for (int i = 1; i <= 21; ++i) run.scores.races[i] = 1;
        for (int i = 1; i <= 11; ++i) run.scores.professions[i] = 1;
        run.console.setColor(9);
        ReportInputs in = run.inputs(21);
        SignificantReport{in}.show();

        ASSERT_GE(run.device.taken.size(), 1u);
        long lasted = run.device.taken[0].at;
        EXPECT_GE(lasted, 200);
        EXPECT_LE(lasted, 205);

        std::vector<Screen> frames = framesOf(run.device);
        ASSERT_GE(frames.size(), 4u);
        EXPECT_LE(frames.size(), 2u * 60 + 2) << "frames not paced";
        // The first frame keeps the colour current before the report; each later frame the colour
        // drawn after the one before (0.7055475, 0.5334240, 0.5795186 give 10, 8 and 9).
        const std::vector<int> colors = {9, 10, 8, 9};
        std::string message = cp("Отбрасывание несущественных значений");
        for (std::size_t f = 0; f < colors.size(); ++f)
            for (int column = 25; column < 25 + static_cast<int>(message.size()); ++column)
                ASSERT_EQ(frames[f].cell(12, column).color, colors[f]) << "frame " << f + 1 << " column " << column;
        for (int r = 1; r <= 25; ++r) {
            if (r != 12) {
                EXPECT_EQ(trimmed(frames[0].rowText(r)), "") << "row " << r;
            }
        }
        EXPECT_EQ(rowColor(run.device.taken[0].screen, 1), drawnColor(static_cast<int>(frames.size())));
    }
}

TEST(SignificantReport, AfterTheQuestionnaireAloneTheFirstFrameIsInTheChoiceColour) {
    RecordingDevice device;
    std::string keys = " ";
    for (int q = 0; q < 52; ++q) keys += "x1";
    keys += "ab\r";
    device.type(keys);
    RunDriver driver(device);
    EXPECT_EQ(driver.run("/NOW/SIM/GR"), 0);
    std::vector<Screen> frames = framesOf(device);
    ASSERT_GE(frames.size(), 1u);
    EXPECT_EQ(frames[0].cell(12, 25).color, 3);
    EXPECT_TRUE(device.script.empty());
}

}  // namespace
}  // namespace dalven
