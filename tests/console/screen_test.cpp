/*
 * Pins down how an 80-column, 25-row text screen moves its cursor, wraps, scrolls and colours its
 * cells. Some tests drive a Screen directly; others print through a Console on a test device and
 * then look at the Screen it owns. A screen is cleared or taken over before text goes to it, and
 * the results are read back as row text, single cells, cursor position and scroll count. Much
 * depends on the state after column 80, where the cursor waits on the full row until more text or
 * a line end arrives.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "support/test_device.h"

namespace dalven {
namespace {

// The text of a row without its trailing blanks.
std::string trimmed(const Screen& s, int row) {
    std::string text(s.rowText(row));
    // On a blank row the search finds nothing and returns npos; adding 1 wraps it to 0, so the
    // whole text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Cycles through 26 letters from first, so text shifted by a column or cut short compares unequal.
// It holds no blanks, so trimming a row loses none of it.
std::string letters(std::size_t n, char first = 'a') {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += static_cast<char>(first + i % 26);
    return text;
}

// A console on a terminal, opened on a cleared screen.
struct ConsoleOnTerminal {
    // Must stay declared before console, which is constructed from it.
    testing::TestDevice device;
    Console console{device};
    ConsoleOnTerminal() {
        console.openConsole();
        console.clearScreen();
    }
    const Screen& screen() const { return console.screen(); }
};

TEST(ScreenTest, AFullRowFollowedByALineEndLeavesNoBlankRow) {
    // Answer rows: the number in list form, a blank and a 76-character answer end in column 80.
    ConsoleOnTerminal t;
    // 3 characters of number, 1 blank and 76 of answer make exactly 80. The second text is 77 long
    // and starts in column 4, where 77 columns are left, so it just fits.
    const std::string answer = letters(76);
    t.console.printText(" 1 ", false);
    t.console.printText(" " + answer, true);
    t.console.printText(" 2 ", false);
    t.console.printText(" " + answer, true);
    EXPECT_EQ(trimmed(t.screen(), 1), " 1  " + answer);
    EXPECT_EQ(trimmed(t.screen(), 2), " 2  " + answer);
    EXPECT_EQ(trimmed(t.screen(), 3), "");
    EXPECT_EQ(t.screen().row(), 3);
    EXPECT_EQ(t.screen().column(), 1);
}

TEST(ScreenTest, ColumnEightyIsFollowedByTheWrapPendingState) {
    Screen s;
    s.clear(false);
    s.writeCharacters(letters(80));
    EXPECT_EQ(s.row(), 1);
    EXPECT_EQ(s.column(), Screen::kWrapPending);
    // The line end uses up the pending wrap: the cursor goes from row 1 to row 2, not on to row 3.
    s.lineEnd();
    EXPECT_EQ(s.row(), 2);
    EXPECT_EQ(s.column(), 1);

    // On the bottom row of the window the same single step scrolls once.
    s.locate(24, 1);
    s.writeCharacters(letters(80));
    s.lineEnd();
    EXPECT_EQ(s.scrollCount(), 1u);
    EXPECT_EQ(s.row(), 24);
    EXPECT_EQ(trimmed(s, 23), letters(80));
}

TEST(ScreenTest, LongTextBreaksAfterEveryEightyCharacters) {
    Screen s;
    s.clear(false);
    const std::string text = letters(89);
    s.writeCharacters(text);
    EXPECT_EQ(trimmed(s, 1), text.substr(0, 80));
    EXPECT_EQ(trimmed(s, 2), text.substr(80));
    EXPECT_EQ(s.row(), 2);
    EXPECT_EQ(s.column(), 10);
}

TEST(ScreenTest, FitRuleMovesATextThatDoesNotFitToTheNextRowWhole) {
    struct Case {
        std::size_t length;
        int row, column;  // where the text starts
    };
    // After "1234" the cursor is in column 5 with 76 columns left: 76 letters fill the row to
    // column 80, while 77 start at row 2, column 1.
    for (Case c : {Case{76, 1, 5}, Case{77, 2, 1}}) {
        ConsoleOnTerminal t;
        t.console.printText("1234", false);
        const std::string text = letters(c.length, 'A');
        t.console.printText(text, false);
        const Screen& s = t.screen();
        EXPECT_EQ(s.cell(c.row, c.column).code, 'A') << c.length;
        EXPECT_EQ(trimmed(s, c.row).substr(c.column - 1), text) << c.length;
        EXPECT_EQ(trimmed(s, 1).substr(0, 4), "1234") << c.length;
    }
}

// A line end is due when the cursor is past column 1 and used plus length exceeds 80: 4 + 76
// stays, 4 + 77 moves.
TEST(ScreenTest, FitRuleCountsTheColumnsLeft) {
    struct Case {
        std::size_t used;  // characters already on the row
        std::size_t length;
        bool lineEnd;
    };
    const Case cases[] = {
        {0, 200, false},  // column 1: never, however long
        {4, 76, false}, {4, 77, true},
        {79, 1, false}, {79, 2, true},
        {80, 0, false},  // wrap-pending, empty text
        {80, 1, true},
    };
    for (const Case& c : cases) {
        Screen s;
        s.clear(false);
        s.writeCharacters(letters(c.used));
        EXPECT_EQ(s.needsLineEndBefore(c.length), c.lineEnd) << c.used << " + " << c.length;
    }
}

// In the first case "a" has already moved the cursor to row 2, so the empty text leaves that row
// blank and "b" lands on row 3.
TEST(ScreenTest, EmptyTextWithLineEndIsABlankRowOnlyFromColumnOne) {
    struct Case {
        std::string first;
        bool firstEnds;
        std::string row2;  // row 2 after: first, then "" with a line end, then "b"
    };
    const Case cases[] = {
        {"a", true, ""},          // column 1: a blank row
        {"a", false, "b"},        // elsewhere: only ends the row
        {letters(80), false, "b"},  // wrap-pending: ends the row once
    };
    for (const Case& c : cases) {
        ConsoleOnTerminal t;
        t.console.printText(c.first, c.firstEnds);
        t.console.printText("", true);
        t.console.printText("b", true);
        EXPECT_EQ(trimmed(t.screen(), 2), c.row2) << c.first.size() << " " << c.firstEnds;
    }
}

// The first 23 line ends bring the cursor to row 24; the 24th scrolls, which drops "row 1" off the
// top.
TEST(ScreenTest, TwentyFourLineEndsAfterAClearScrollTheWindowOnce) {
    Screen s;
    s.clear(false);
    // Set after the clear, so the colour found on row 24 can come only from the scroll.
    s.setColor(4);
    for (int r = 1; r <= 24; ++r) {
        s.writeCharacters("row " + std::to_string(r));
        s.lineEnd();
    }
    EXPECT_EQ(s.scrollCount(), 1u);
    EXPECT_EQ(trimmed(s, 1), "row 2");
    EXPECT_EQ(trimmed(s, 23), "row 24");
    EXPECT_EQ(trimmed(s, 24), "");
    EXPECT_EQ(s.cell(24, 1).color, 4);  // the new row is blank in the current colour
    EXPECT_EQ(s.row(), 24);
    EXPECT_EQ(s.column(), 1);
}

// Ten fields of 8 characters fill the 80 columns. Field 10 starts at 9 * 8 + 1 = 73, which puts
// its two digits in columns 73 and 74.
std::string labelLine() {
    std::string line;
    for (int k = 1; k <= 10; ++k) {
        std::string field = std::to_string(k);
        field.resize(8, ' ');
        line += field;
    }
    return line;
}

TEST(ScreenTest, ClearWritesTheLabelLineInTheCurrentColour) {
    Screen s;
    s.setColor(2);
    s.clear(true);
    EXPECT_EQ(s.rowText(25), labelLine());
    EXPECT_EQ(s.cell(25, 73).code, '1');
    EXPECT_EQ(s.cell(25, 74).code, '0');
    for (int row : {1, 24, 25}) {
        EXPECT_EQ(s.cell(row, 1).color, 2) << row;
        EXPECT_FALSE(s.cell(row, 80).asFound) << row;
    }
    EXPECT_EQ(s.row(), 1);
    EXPECT_EQ(s.column(), 1);
    EXPECT_EQ(s.color(), 2);
}

TEST(ScreenTest, OutputNeverReachesRowTwentyFive) {
    for (bool labels : {false, true}) {
        Screen s;
        s.clear(labels);
        const std::string row25(s.rowText(25));
        for (int i = 0; i < 60; ++i) {
            // Lengths run from 37 to 96, so some texts are longer than a row, and two out of three
            // are followed by no line end.
            s.writeCharacters(letters(37 + i));
            if (i % 3 == 0) s.lineEnd();
        }
        // The "x" fills the last cell of the window, so "y" has to wrap from row 24, the spot
        // where output could spill into row 25.
        s.locate(24, 80);
        s.writeCharacters("xyz");
        for (int i = 0; i < 30; ++i) s.lineEnd();
        EXPECT_EQ(s.rowText(25), row25) << labels;
        EXPECT_LE(s.row(), 24);
    }
}

TEST(ScreenTest, TakeOverOnRowTwentyFiveOwesOneScroll) {
    Screen s;
    // Row 25 lies outside the output window, so the cursor is reported on row 24 with its column
    // kept, and the scroll waits for the first character written.
    s.takeOver(25, 10);
    EXPECT_EQ(s.row(), 24);
    EXPECT_EQ(s.column(), 10);
    EXPECT_EQ(s.scrollCount(), 0u);
    s.writeCharacters("x");
    EXPECT_EQ(s.scrollCount(), 1u);
    EXPECT_EQ(s.cell(24, 10).code, 'x');
    EXPECT_FALSE(s.cell(24, 1).asFound);  // the row the scroll brought in
    EXPECT_TRUE(s.cell(23, 1).asFound);   // what the terminal showed moved up
    s.writeCharacters("y");
    EXPECT_EQ(s.scrollCount(), 1u);  // owed once only
}

TEST(ScreenTest, TakeOverElsewhereOrAClearFirstOwesNoScroll) {
    Screen above;
    above.takeOver(10, 5);
    above.writeCharacters("x");
    EXPECT_EQ(above.scrollCount(), 0u);
    EXPECT_EQ(above.cell(10, 5).code, 'x');
    EXPECT_TRUE(above.cell(10, 4).asFound);

    Screen cleared;
    cleared.takeOver(25, 1);
    // Clearing cancels the owed scroll and homes the cursor, so the "x" lands at row 1, column 1.
    cleared.clear(false);
    cleared.writeCharacters("x");
    EXPECT_EQ(cleared.scrollCount(), 0u);
    EXPECT_EQ(cleared.cell(1, 1).code, 'x');
}

TEST(ScreenTest, LocateEndsTheWrapPendingState) {
    Screen s;
    s.clear(false);
    s.writeCharacters(letters(80));
    // Were the wrap still pending, the "x" would go to the start of a following row instead of
    // column 25.
    s.locate(12, 25);
    EXPECT_EQ(s.column(), 25);
    s.writeCharacters("x");
    EXPECT_EQ(s.cell(12, 25).code, 'x');
    EXPECT_EQ(trimmed(s, 2), "");

    // Being placed on column 80 is not the pending state: "y" still fills that cell, and only "z"
    // wraps.
    s.locate(1, 80);
    s.writeCharacters("yz");
    EXPECT_EQ(s.cell(1, 80).code, 'y');
    EXPECT_EQ(s.cell(2, 1).code, 'z');
}

}  // namespace
}  // namespace dalven
