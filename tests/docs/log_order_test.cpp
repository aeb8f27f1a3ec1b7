// The manual page and the README list the 32 lines of a score log by label; the program writes
// them in the order of the embedded bank's label lists. The documents must not part from it.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bank/bank_cursor.h"
#include "bank/scale_labels.h"
#include "console/cp866.h"
#include "support/helpers.h"

namespace dalven {
namespace {

// The labels of log lines 1 to 32, UTF-8, as the program reads them behind the questions.
std::vector<std::string> bankLineLabels() {
    BankCursor cursor;
    for (int q = 1; q <= kQuestionCount; ++q) {
        cursor.skipItems(2);
        cursor.skipItems(33 * static_cast<int>(cursor.readNumber()));
    }
    RaceScale races;
    ProfessionScale professions;
    readScaleLabels(cursor, races, professions);
    std::vector<std::string> labels;
    for (int i = 1; i <= kRaceCount; ++i) labels.push_back(cp866ToUtf8(races[i]));
    for (int i = 1; i <= kProfessionCount; ++i) labels.push_back(cp866ToUtf8(professions[i]));
    return labels;
}

// The manual's SCORE LOG section lists the lines in rows of "number<tab>label<tab>number...".
std::map<int, std::string> manualLineLabels(const std::string& manual) {
    std::size_t from = manual.find("\n.SH SCORE LOG");
    std::size_t to = manual.find("\n.SH ", from + 1);
    std::istringstream section(manual.substr(from, to - from));
    std::map<int, std::string> labels;
    for (std::string line; std::getline(section, line);) {
        if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0])) || line.find('\t') == std::string::npos)
            continue;
        std::vector<std::string> cells;
        std::istringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');) cells.push_back(cell);
        EXPECT_EQ(cells.size() % 2, 0u) << line;
        for (std::size_t i = 0; i + 1 < cells.size(); i += 2) {
            int number = std::stoi(cells[i]);
            EXPECT_EQ(labels.count(number), 0u) << "line " << number << " listed twice";
            labels[number] = cells[i + 1];
        }
    }
    return labels;
}

TEST(Documents, TheManualListsTheLogLinesInTheBanksOrder) {
    std::string manual = testing::readFile(DALVEN_SOURCE_DIR "/doc/dalven.1");
    ASSERT_FALSE(manual.empty());
    std::vector<std::string> bank = bankLineLabels();
    std::map<int, std::string> listed = manualLineLabels(manual);
    EXPECT_EQ(listed.size(), 32u);
    for (int line = 1; line <= 32; ++line) EXPECT_EQ(listed[line], bank[line - 1]) << "log line " << line;
}

TEST(Documents, TheReadmeListsTheLogLinesInTheBanksOrder) {
    std::string readme = testing::readFile(DALVEN_SOURCE_DIR "/README.md");
    ASSERT_FALSE(readme.empty());
    for (char& c : readme)
        if (c == '\n') c = ' ';
    std::vector<std::string> bank = bankLineLabels();
    std::string races, professions;
    for (int line = 1; line <= 32; ++line) {
        std::string& list = line <= kRaceCount ? races : professions;
        if (!list.empty()) list += ", ";
        list += std::to_string(line) + " " + bank[line - 1];
    }
    EXPECT_NE(readme.find(races), std::string::npos) << "the README does not list the race lines as " << races;
    EXPECT_NE(readme.find(professions), std::string::npos) << "the README does not list the profession lines as " << professions;
}

}  // namespace
}  // namespace dalven
