// The profile screen of /INFO: which race and profession it names for a score sheet (the full
// report's first rows, ties as its table breaks them, none when nothing stands out), how it
// lays them out, and the line to share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bank/profiles.h"
#include "console/console.h"
#include "console/cp866.h"
#include "console/numbers.h"
#include "results/profile_screen.h"
#include "results/reports.h"
#include "support/scale_labels.h"
#include "support/test_device.h"

namespace dalven {
namespace {

using testing::kProfessionLabels;
using testing::kRaceLabels;

// Labels and screen rows are held in CP866, one byte to a character, so a length or column taken
// from the converted text counts screen cells. In UTF-8 each Cyrillic letter would count twice.
std::string cp(const std::string& utf8) { return utf8ToCp866(utf8); }

// On a row of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
// the empty string.
std::string trimmed(std::string_view row) {
    std::string text(row);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The console is built from the device, and members are initialised in the order they are
// declared, so the device has to stay above it. Each case makes a fresh run, so no scores or
// recorded screens carry over.
struct ProfileRun {
    testing::TestDevice device;
    Console console{device};
    RankedTable table;
    ScoreSheet scores;
    RaceScale races;
    ProfessionScale professions;

    ProfileRun() {
        testing::fillScales(races, professions);
        console.openConsole();
    }
    ReportInputs inputs(int raceCount) { return {console, table, scores, races, professions, raceCount}; }
};

// An expected index of 0 goes with an empty percentage, which is then not compared. The raceCount
// is how many races, counted from the first, enter the table: 19 in one case, 21 in the others.
struct SheetCase {
    const char* what;
    std::vector<float> races;        // races 1, 2, ...; the rest 0
    std::vector<float> professions;  // professions 1, 2, ...; the rest 0
    int raceCount;
    int race;        // the race the screen names, 0 for none
    int profession;  // likewise
    const char* racePercentage;
    const char* professionPercentage;
};

// Each sheet is worked out by topAnalogue and firstRows and then printed by FullReport; the
// printed rows must agree with both, so the expected values are checked against the report as well
// as against the functions.
TEST(ProfileScreen, NamesTheFirstRowsOfTheFullReport) {
    // A percentage is the score's share of the sum of its scale: 9 of 1 + 2 + 9 + 3 = 15 gives
    // 60.00, and 7 of 17 gives 41.18. A negative score lowers the sum, so a share can pass 100: 3
    // of -1 + 3 = 2 gives 150.00. Sheets whose sum is 0 or less expect no analogue.
    const std::vector<SheetCase> cases = {
        {"a clear first race and profession", {1, 2, 9, 3}, {0, 4, 1, 0, 5}, 21, 3, 5, "60.00", "50.00"},
        {"a tie: the earlier of equal scores heads the table", {1, 7, 2, 7}, {3, 0, 3, 3}, 21, 2, 1, "41.18", "33.33"},
        {"a tie behind a larger score moved by the sort", {5, 5, 7}, {5, 7, 5}, 21, 3, 2, "41.18", "41.18"},
        {"every score 0", {}, {}, 21, 0, 0, "", ""},
        {"races 0, professions not", {}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}, 21, 0, 11, "", "100.00"},
        {"races 20 and 21 leading but left out",
         {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0}, {1}, 19, 19, 1, "75.00", "100.00"},
        {"race 21 leading with all 21 races in", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 4}, {1}, 21, 21, 1,
         "57.14", "100.00"},
        {"a replayed log whose scores add up to 0", {5, -5}, {2, -2}, 21, 0, 0, "", ""},
        {"a replayed log of negative scores only", {-1, -3}, {-2}, 21, 0, 0, "", ""},
        {"a replayed log with one negative score", {-1, 3}, {4, -1}, 21, 2, 1, "150.00", "133.33"},
    };
    for (const SheetCase& c : cases) {
        SCOPED_TRACE(c.what);
        ProfileRun run;
        // The scales count from 1, so the first value of a case goes to element 1, and the index
        // that topAnalogue returns can be used on the labels directly.
        for (std::size_t i = 0; i < c.races.size(); ++i) run.scores.races[i + 1] = c.races[i];
        for (std::size_t i = 0; i < c.professions.size(); ++i) run.scores.professions[i + 1] = c.professions[i];

        Analogue race = topAnalogue(c.raceCount, run.scores.races.data(), run.races.data());
        Analogue profession = topAnalogue(kProfessionCount, run.scores.professions.data(), run.professions.data());
        EXPECT_EQ(race.index, c.race);
        EXPECT_EQ(profession.index, c.profession);
        if (c.race) {
            EXPECT_EQ(percentageText(race.percentage), c.racePercentage);
        }
        if (c.profession) {
            EXPECT_EQ(percentageText(profession.percentage), c.professionPercentage);
        }

        // The full report of the same sheet shows the same entries and percentages on its first rows.
        ReportInputs in = run.inputs(c.raceCount);
        // One key for each of the report's two pages, queued before show runs. The device then
        // holds two screens, races in taken[0] and professions in taken[1].
        run.device.type("ab");
        FullReport{in}.show();
        ASSERT_EQ(run.device.taken.size(), 2u);
        // The table's first entry stands on screen row 3, and its label starts behind three
        // characters, hence the substr(3, ...) below.
        std::string raceRow = trimmed(run.device.taken[0].screen.rowText(3));
        std::string professionRow = trimmed(run.device.taken[1].screen.rowText(3));
        if (c.race) {
            EXPECT_EQ(raceRow.substr(3, run.races[c.race].size()), run.races[c.race]);
            // The last five characters hold a share such as "60.00". From 100 on the text has six,
            // as in "150.00", so the printed figure is compared only below that.
            if (race.percentage < 100) {
                EXPECT_EQ(raceRow.substr(raceRow.size() - 5), c.racePercentage);
            }
        }
        // The first three rows, which the page's card shows, are the report's as well.
        auto expectFirstRows = [](const std::vector<Analogue>& rows, const Screen& screen, const std::string* labels) {
            // A fatal assertion leaves only this lambda, not the test, and it has to come before
            // the loop, which reads rows[0] to rows[2].
            ASSERT_EQ(rows.size(), 3u);
            for (int r = 0; r < 3; ++r) {
                std::string shown = trimmed(screen.rowText(r + 3));
                // Comparing labels row by row also settles the order of ties below the first row:
                // for scores 5, 5, 7 the two fives must follow in the order the report prints
                // them.
                EXPECT_EQ(shown.substr(3, labels[rows[r].index].size()), labels[rows[r].index]) << "row " << r + 1;
                if (rows[r].percentage < 100) {
                    // The field of two places before the point pads a small share to five
                    // characters, so the comparison also holds for rows below 10 percent.
                    EXPECT_EQ(shown.substr(shown.size() - 5), formatNumberField(rows[r].percentage, 2, 2)) << "row " << r + 1;
                }
            }
        };
        // The labels passed must belong to the page: race labels with the first screen, profession
        // labels with the second.
        expectFirstRows(firstRows(c.raceCount, run.scores.races.data(), run.races.data(), 3), run.device.taken[0].screen,
                        run.races.data());
        expectFirstRows(firstRows(kProfessionCount, run.scores.professions.data(), run.professions.data(), 3),
                        run.device.taken[1].screen, run.professions.data());
        if (c.profession) {
            EXPECT_EQ(professionRow.substr(3, run.professions[c.profession].size()), run.professions[c.profession]);
            if (profession.percentage < 100) {
                EXPECT_EQ(professionRow.substr(professionRow.size() - 5), c.professionPercentage);
            }
        }
    }
}

// One colour serves the whole row, so a row of mixed colours can't be described with this type.
struct Row {
    std::string text;  // UTF-8
    int color;
};

// All 25 rows are compared, and those behind the end of the list must be blank, so leftover text
// fails the test. Colour is checked only under the expected text; for an empty row the column loop
// doesn't run, which also keeps rows[r - 1] from being read past the end.
void expectScreen(const Screen& screen, const std::vector<Row>& rows) {
    for (int r = 1; r <= 25; ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        std::string expected = r <= static_cast<int>(rows.size()) ? cp(rows[r - 1].text) : "";
        EXPECT_EQ(trimmed(screen.rowText(r)), expected);
        for (int column = 1; column <= static_cast<int>(expected.size()); ++column) {
            ASSERT_EQ(screen.cell(r, column).color, rows[r - 1].color) << "column " << column;
        }
    }
}

// The profile's CP866 text is turned into UTF-8 because Row holds UTF-8; expectScreen converts it
// back. Only the first lineCount entries of lines are taken.
std::vector<Row> profileRows(const Profile& profile) {
    std::vector<Row> rows = {{cp866ToUtf8(profile.title), 14}};
    for (int i = 0; i < profile.lineCount; ++i) rows.push_back({cp866ToUtf8(profile.lines[i]), 7});
    return rows;
}

// Both halves come to 75.00 by different sums: 30 of 30 + 10 for the race, 12 of 12 + 4 for the
// profession.
TEST(ProfileScreen, ShowsTheRaceThenTheProfessionThenTheLineToShareAndWaitsForAKey) {
    ProfileRun run;
    run.scores.races[16] = 30;  // Хоббит
    run.scores.races[1] = 10;
    run.scores.professions[9] = 12;  // Книжник
    run.scores.professions[2] = 4;
    run.device.type("q");
    ReportInputs in = run.inputs(21);
    ProfileScreen{in}.show();

    ASSERT_EQ(run.device.taken.size(), 1u);
    std::vector<Row> rows = {{"Ваш аналог в Средиземье", 3}, {"", 7}, {"Раса: Хоббит, 75.00 %", 13}};
    for (const Row& r : profileRows(raceProfile(16))) rows.push_back(r);
    rows.push_back({"", 7});
    rows.push_back({"Профессия: Книжник, 75.00 %", 13});
    for (const Row& r : profileRows(professionProfile(9))) rows.push_back(r);
    rows.push_back({"", 7});
    rows.push_back({"Дальвен Тест: я Хоббит, по ремеслу Книжник. Арда предупреждена.", 9});
    expectScreen(run.device.taken[0].screen, rows);
    // The line to share is written in colour 9, so the screen has to set the colour back to 7
    // before it returns.
    EXPECT_EQ(run.console.screen().color(), 7);
}

// No score is set, so the sheet keeps its initial zeros. Each half then shows a single sentence in
// colour 7 where the profile's title and lines would stand.
TEST(ProfileScreen, WithEveryScoreZeroSaysThatNoAnalogueStandsOut) {
    ProfileRun run;
    run.device.type("q");
    ReportInputs in = run.inputs(21);
    ProfileScreen{in}.show();
    ASSERT_EQ(run.device.taken.size(), 1u);
    expectScreen(run.device.taken[0].screen,
                 {{"Ваш аналог в Средиземье", 3},
                  {"", 7},
                  {"Раса: аналога нет", 13},
                  {"Ни одна раса не выделяется: Средиземье не узнает в вас своего.", 7},
                  {"", 7},
                  {"Профессия: аналога нет", 13},
                  {"Ни одно ремесло не выделяется: гильдии Средиземья разводят руками.", 7},
                  {"", 7},
                  {"Дальвен Тест не нашел мне пары в Средиземье. Арда такого еще не видала.", 9}});
}

// The length is measured on the CP866 line, where 79 bytes are 79 columns. Every race is paired
// with every profession, so a longer label added to either list is tested against all its
// partners.
TEST(ProfileScreen, LineToShareFitsARowForEveryPairAndNamesWhatStandsOut) {
    for (const char* race : kRaceLabels)
        for (const char* profession : kProfessionLabels) {
            std::string line = shareLine(cp(race), cp(profession));
            EXPECT_LE(line.size(), 79u) << race << ", " << profession;
            EXPECT_NE(line.find(cp(race)), std::string::npos);
            EXPECT_NE(line.find(cp(profession)), std::string::npos);
        }
    EXPECT_EQ(cp866ToUtf8(shareLine(cp("Вормандский хоббит"), cp("Крестьянин"))),
              "Дальвен Тест: я Вормандский хоббит, по ремеслу Крестьянин. Арда предупреждена.");
    // An empty label stands for a missing analogue, and each side that can be missing has a
    // sentence of its own.
    EXPECT_EQ(cp866ToUtf8(shareLine(cp("Энт"), "")), "Дальвен Тест: я Энт, а ремесла мне Арда еще не придумала.");
    EXPECT_EQ(cp866ToUtf8(shareLine("", cp("Купец"))), "Дальвен Тест: по ремеслу я Купец, а народа моего Арда не знает.");
}

// The tallest race and the tallest profession are found separately, so their sum covers the worst
// pair. The fixed rows come to 9, which leaves the two profiles at most 15 lines together within
// the 24 rows.
TEST(ProfileScreen, TheTallestProfilesStillFitTheTextWindow) {
    int tallestRace = 0, tallestProfession = 0;
    for (int i = 1; i <= kRaceCount; ++i) tallestRace = std::max(tallestRace, raceProfile(i).lineCount);
    for (int i = 1; i <= kProfessionCount; ++i) tallestProfession = std::max(tallestProfession, professionProfile(i).lineCount);
    // Heading, empty row, two halves of label, title and lines with an empty row each, the line to share.
    EXPECT_LE(2 + (2 + tallestRace) + 1 + (2 + tallestProfession) + 1 + 1, 24);
}

}  // namespace
}  // namespace dalven
