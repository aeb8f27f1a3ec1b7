// The ranked table: the order of equal values, the highlight threshold, the percentages and
// tables whose values are unusual (one row, a zero total, negative values).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp866.h"
#include "results/ranked_table.h"
#include "support/test_device.h"

namespace dalven {
namespace {

struct TableRun {
    testing::TestDevice device;
    Console console{device};
    RankedTable table;

    TableRun() {
        console.openConsole();
        console.clearScreen();
        console.printText("heading", true);
        console.printText("", true);
    }
    void show(const std::vector<float>& values, float threshold) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            table.value[i + 1] = values[i];
            table.label[i + 1] = std::string(1, static_cast<char>('A' + i));
        }
        table.count = static_cast<int>(values.size());
        table.threshold = threshold;
        device.type("kx");  // the table takes one key
        table.show(console);
    }
    // Table row i stands on screen row i + 2, below the heading and the empty row.
    std::string row(int i) const {
        std::string text(console.screen().rowText(i + 2));
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    int color(int i) const {
        int c = console.screen().cell(i + 2, 1).color;
        for (int column = 2; column <= static_cast<int>(row(i).size()); ++column)
            if (console.screen().cell(i + 2, column).color != c) return -1;  // one colour for the whole row
        return c;
    }
};

// The printed row: rank, a blank, the label field of 23, four blanks, the percentage.
std::string rankedRow(const char* rank, const char* label, const char* percentage) {
    std::string l = label;
    return std::string(rank) + " " + l + std::string(23 - l.size(), ' ') + "    " + percentage;
}

struct OrderCase {
    std::vector<float> values;
    std::string labels;  // after the sort
};

TEST(RankedTable, EqualValuesKeepTheOrderOfTheExchangeSort) {
    const std::vector<OrderCase> cases = {
        {{5, 5, 7}, "CBA"},
        {{5, 7, 5}, "BAC"},
        {{7, 5, 5}, "ABC"},
        {{1, 2, 3, 4}, "DCBA"},
        {{2, 2, 2, 3}, "DBCA"},
    };
    for (const OrderCase& c : cases) {
        TableRun run;
        run.show(c.values, 0.1f);
        std::string labels;
        for (int i = 1; i <= run.table.count; ++i) {
            labels += run.table.label[i];
            EXPECT_EQ(run.row(i).substr(0, 4), (i < 10 ? " " : "") + std::to_string(i) + " " + run.table.label[i]);
            if (i > 1) {
                EXPECT_GE(run.table.value[i - 1], run.table.value[i]);
            }
        }
        EXPECT_EQ(labels, c.labels);
    }
}

TEST(RankedTable, PrintsEachShareOfTheTotalAndWaitsForOneKey) {
    TableRun run;
    run.table.value[4] = 99;  // above the count: never read, never moved
    run.table.label[4] = "Z";
    run.show({1, 2, 5}, 0.1f);
    EXPECT_EQ(run.row(1), rankedRow(" 1", "C", "62.50"));
    EXPECT_EQ(run.row(2), rankedRow(" 2", "B", "25.00"));
    EXPECT_EQ(run.row(3), rankedRow(" 3", "A", "12.50"));
    EXPECT_EQ(run.row(4), "");
    EXPECT_EQ(run.table.value[4], 99);
    EXPECT_EQ(run.table.label[4], "Z");
    EXPECT_EQ(run.table.total, 8);
    // One key was taken; the next stays for the next screen.
    ASSERT_EQ(run.device.script.size(), 1u);
    EXPECT_EQ(run.device.script.front().key, Key::character('x'));
    // The colour of the last row stays current.
    EXPECT_EQ(run.console.screen().color(), 13);
}

TEST(RankedTable, PercentageIsTheValueTimesHundredOverTheTotalInDouble) {
    // 21 * 100 / 160 is 13.125 exactly, which rounds up; 21 / 160 taken in single precision first
    // would be 13.1249990 and show 13.12.
    TableRun run;
    run.show({21, 139}, 0.5f);
    EXPECT_EQ(run.row(1), rankedRow(" 1", "B", "86.88"));
    EXPECT_EQ(run.row(2), rankedRow(" 2", "A", "13.13"));
}

struct HighlightCase {
    const char* what;
    std::vector<float> values;
    float threshold;
    std::vector<int> colors;  // of the rows after the sort
};

TEST(RankedTable, RowsAboveTheThresholdShareAreHighlighted) {
    // 1 + 2^-23 against 9 + 2^-20: the share is 0.1000000024 in double, above the threshold
    // 0.100000001, though it rounds to that same single-precision value.
    const float a = std::nextafter(1.0f, 2.0f);
    const float b = 9.0f + std::ldexp(1.0f, -20);
    ASSERT_GT(static_cast<double>(a) / static_cast<double>(a + b), static_cast<double>(0.1f));
    ASSERT_EQ(static_cast<float>(static_cast<double>(a) / static_cast<double>(a + b)), 0.1f);

    const std::vector<HighlightCase> cases = {
        {"a share of exactly 0.1", {9, 1}, 0.1f, {13, 7}},
        {"a share slightly above 0.1", {8.9999f, 1}, 0.1f, {13, 13}},
        {"a share above 0.1 only before rounding to single precision", {b, a}, 0.1f, {13, 13}},
        {"one fifth against 0.2", {4, 1}, 0.2f, {13, 7}},
        {"a share of exactly 0.25", {3, 1}, 0.25f, {13, 7}},
        {"a share just below 0.2", {4.0001f, 0.9999f}, 0.2f, {13, 7}},
        {"a share just above 0.2", {3.9999f, 1.0001f}, 0.2f, {13, 13}},
    };
    for (const HighlightCase& c : cases) {
        SCOPED_TRACE(c.what);
        TableRun run;
        run.show(c.values, c.threshold);
        for (std::size_t i = 0; i < c.colors.size(); ++i) {
            EXPECT_EQ(run.color(static_cast<int>(i) + 1), c.colors[i]) << "row " << i + 1;
        }
    }
}

TEST(RankedTable, OneRowHoldingTheWholeTotalShowsOneHundredMarked) {
    TableRun run;
    run.show({37}, 0.1f);
    EXPECT_EQ(run.row(1), rankedRow(" 1", "A", "%100.00"));
    EXPECT_EQ(run.row(1).size(), 37u);
    EXPECT_EQ(run.color(1), 13);
}

TEST(RankedTable, ValuesAddingUpToZeroPrintZeroRowsAndGoOn) {
    for (const std::vector<float>& values : {std::vector<float>{0, 0, 0}, std::vector<float>{-5, 5}}) {
        TableRun run;
        run.show(values, 0.1f);
        for (int i = 1; i <= static_cast<int>(values.size()); ++i) {
            std::string row = run.row(i);
            ASSERT_EQ(row.size(), 35u) << row;
            EXPECT_EQ(row.substr(30), " 0.00");
            EXPECT_EQ(run.color(i), 7);
        }
        EXPECT_EQ(run.device.script.size(), 1u);
    }
}

TEST(RankedTable, NegativeValuesSortLastAndShowNegativeShares) {
    TableRun run;
    run.show({-2, 6}, 0.1f);
    // Total 4: 6 is 150 % and -2 is -50 %, both beyond the five-character field.
    EXPECT_EQ(run.row(1), rankedRow(" 1", "B", "%150.00"));
    EXPECT_EQ(run.row(2), rankedRow(" 2", "A", "%-50.00"));
    EXPECT_EQ(run.color(1), 13);
    EXPECT_EQ(run.color(2), 7);
}

}  // namespace
}  // namespace dalven
