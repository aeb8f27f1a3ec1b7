/*
 * Runs Console::inputLine against a scripted test device and checks the returned item together
 * with what is left on the screen. A test queues its keys first, since inputLine takes them from
 * the device while it runs, and then reads the rows, the cursor and the device's records. The
 * cases cover prompt placement, redrawing, wrapping and scrolling in a window that ends at row 24,
 * the break key, and input or output that is not the terminal.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp866.h"
#include "console/errors.h"
#include "support/test_device.h"
#include "support/helpers.h"

namespace dalven {
namespace {

// Keeps the cursor shape the console showed at each key it waited for.
struct ShapeRecorder : testing::TestDevice {
    std::vector<CursorShape> atKey;
    std::optional<Key> readKey(int timeoutMs) override {
        // The shape is noted before the base class hands over the key, so an entry tells what was
        // shown during the wait and not what the key changed.
        atKey.push_back(cursor);
        return TestDevice::readKey(timeoutMs);
    }
};

struct Prompted {
    ShapeRecorder device;
    // Declared after device because members are built in order and the console is given a
    // reference to the device.
    Console console{device};
    explicit Prompted(std::pair<int, int> start = {1, 1}, bool terminalInput = true, bool terminalOutput = true) {
        device.start = start;
        device.terminalInput = terminalInput;
        device.terminalOutput = terminalOutput;
        // The start position and the two terminal flags are set before this call, so the console
        // opens with them already in place.
        console.openConsole();
    }
    // Each argument is typed text or a single key.
    template <class... Parts>
    void press(const Parts&... parts) {
        (add(parts), ...);
    }
    // Gives a row without its trailing blanks, so "" means a blank row. Characters left over from
    // a longer line make the result longer and fail a comparison, but blanks typed at the end of a
    // line cannot be seen this way.
    std::string row(int r) const {
        std::string_view text = console.screen().rowText(r);
        std::size_t end = text.find_last_not_of(' ');
        return std::string(end == std::string_view::npos ? "" : text.substr(0, end + 1));
    }
    std::pair<int, int> cursor() const { return {console.screen().row(), console.screen().column()}; }

private:
    void add(const char* text) { device.type(text); }
    void add(const std::string& text) { device.type(text); }
    void add(const Key& key) { device.press(key); }
};

const Key kEnter = Key::character(13), kBackspace = Key::character(8), kEscape = Key::character(27);
const Key kCtrlE = Key::character(5), kCtrlC = Key::character(3);
const Key kHome = Key::extended(scan::Home), kEnd = Key::extended(scan::End), kLeft = Key::extended(scan::Left);
const Key kDel = Key::extended(scan::Del), kIns = Key::extended(scan::Ins);

using testing::runToEnd;

TEST(InputLinePrompt, IsWrittenAtTheCursorWithoutTheFitRuleOrAnythingAdded) {
    const std::string prompt = utf8ToCp866("Имя файла лога ");  // 15 characters
    {
        // 11 columns are left: the prompt wraps instead of moving to the next row whole.
        Prompted p({5, 70});
        p.press("ab", kEnter);
        EXPECT_EQ(p.console.inputLine(prompt), "ab");
        // Offset 69 is column 70, where the prompt began. Columns 70 to 80 take 11 of its 15
        // characters and the other 4 open row 6.
        EXPECT_EQ(std::string(p.console.screen().rowText(5).substr(69)), prompt.substr(0, 11));
        EXPECT_EQ(p.row(6), prompt.substr(11) + "ab");
        EXPECT_EQ(p.cursor(), std::pair(7, 1));
    }
    {
        // A prompt that ends in column 80: the line starts on the next row.
        Prompted p({3, 66});
        p.press("x", kEnter);
        EXPECT_EQ(p.console.inputLine(prompt), "x");
        EXPECT_EQ(p.row(4), "x");
        EXPECT_EQ(p.cursor(), std::pair(5, 1));
    }
}

TEST(InputLinePrompt, ACursorFoundOnRow25StartsOnRow24AfterAScroll) {
    Prompted p({25, 1});
    p.press("ab", kEnter);
    EXPECT_EQ(p.console.inputLine("P "), "ab");
    EXPECT_EQ(p.row(23), "P ab");
    EXPECT_EQ(p.row(25), "");
    EXPECT_EQ(p.cursor(), std::pair(24, 1));
    // The first scroll moves the start from row 25 up to row 24. The second comes from Enter on
    // row 24 and lifts "P ab" to row 23.
    EXPECT_EQ(p.console.screen().scrollCount(), 2u);
}

TEST(InputLineItem, TheLineGivesItsOneTextItem) {
    struct Case {
        const char* typed;
        const char* item;
    } cases[] = {
        {"  name.log  ", "name.log"},
        {"\"a,b\"", "a,b"},
        {"  \"quoted name\"  ", "quoted name"},
        {"say \"hi\"", "say \"hi\""},
        {"    ", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        Prompted p;
        p.press(c.typed, kEnter);
        EXPECT_EQ(p.console.inputLine("P "), c.item) << c.typed;
        std::string shown = std::string("P ") + c.typed;
        // Compared with the untrimmed row, because row() would drop the typed trailing blanks. The
        // blanks and quotes removed from the item must still be on the screen.
        EXPECT_EQ(p.console.screen().rowText(1).substr(0, shown.size()), shown) << "the typed text stays";
        EXPECT_EQ(p.cursor(), std::pair(2, 1)) << c.typed;
    }
}

TEST(InputLineItem, ALineThatFailsTheRuleIsAskedForAgainBelowABlankRow) {
    // The first line has a comma outside quotes, the second has text behind its closing quote.
    // Both break the rule of one item per line, so the prompt is written a second time.
    for (const char* bad : {"a,b", "\"ab\"x"}) {
        Prompted p;
        p.console.clearScreen();
        p.press(bad, kEnter, "ok", kEnter);
        EXPECT_EQ(p.console.inputLine("P "), "ok");
        EXPECT_EQ(p.row(1), std::string("P ") + bad);
        EXPECT_EQ(p.row(2), "");
        EXPECT_EQ(p.row(3), "Redo from start");
        EXPECT_EQ(p.row(4), "P ok");
        EXPECT_EQ(p.cursor(), std::pair(5, 1));
    }
}

TEST(InputLineRedraw, CellsTheLineNoLongerCoversAreBlanked) {
    struct Case {
        const char* what;
        // A function and not a string, because a case mixes typed text with single keys such as
        // Home that have no character code.
        std::function<void(Prompted&)> keys;
        std::string row1, row2;
        std::string item;
    } cases[] = {
        {"Ctrl+E", [](Prompted& p) { p.press("abcdef", kLeft, kLeft, kLeft, kCtrlE); }, "P abc", "", "abc"},
        {"Backspace", [](Prompted& p) { p.press("abcdef", kBackspace, kBackspace); }, "P abcd", "", "abcd"},
        {"Del", [](Prompted& p) { p.press("abcdef", kHome, kDel); }, "P bcdef", "", "bcdef"},
        {"Escape, then new text", [](Prompted& p) { p.press("abcdef", kEscape, "xy"); }, "P xy", "", "xy"},
        // A line over two rows loses its second row.
        {"Ctrl+E over two rows", [](Prompted& p) { p.press(std::string(90, 'w'), kHome, "ab", kCtrlE); }, "P ab", "",
         "ab"},
        {"Backspace at the start over two rows",
         [](Prompted& p) { p.press(std::string(79, 'w'), "xy", kHome, kBackspace); },
         "P " + std::string(78, 'w'), "xy", std::string(78, 'w') + "xy"},
    };
    for (const Case& c : cases) {
        Prompted p;
        p.console.clearScreen();
        c.keys(p);
        p.press(kEnter);
        EXPECT_EQ(p.console.inputLine("P "), c.item) << c.what;
        EXPECT_EQ(p.row(1), c.row1) << c.what;
        // In the last case the prompt and 81 characters fill row 1 and put "wxy" on row 2.
        // Deleting one character shifts this to "xy", and a third cell that was not blanked would
        // show as "xyy".
        EXPECT_EQ(p.row(2), c.row2) << c.what;
    }
}

TEST(InputLineLayout, ALineWrapsAtColumn80AndTheCursorFollowsItAcrossRows) {
    Prompted p;
    p.console.clearScreen();
    // Three to the left of the end of an 80-character line is column 80 of the first row.
    p.press(std::string(80, 'a'), kLeft, kLeft, kLeft, "Z", kEnd, kEnter);
    std::string item = p.console.inputLine("P ");
    EXPECT_EQ(item, std::string(77, 'a') + "Zaa");
    EXPECT_EQ(p.row(1), "P " + std::string(77, 'a') + "Z");
    // The prompt and the line take 2 + 80 = 82 cells, so two characters stand on row 2. End brings
    // the cursor back there before Enter, which is why the next line is row 3.
    EXPECT_EQ(p.row(2), "aa");
    EXPECT_EQ(p.cursor(), std::pair(3, 1));
}

TEST(InputLineLayout, ALineOnTheLastRowScrollsTheWindow) {
    Prompted p;
    p.console.clearScreen();
    p.console.locate(23, 1);
    p.console.printText("above", true);
    // After the wrap has scrolled the window, Home still finds the start of the line.
    p.press(std::string(90, 'a'), kHome, "Z", kEnd, kEnter);
    EXPECT_EQ(p.console.inputLine("P "), "Z" + std::string(89, 'a'));
    // "above" starts on row 23 and the prompt on row 24. The wrap into a second row scrolls once
    // and Enter scrolls again, which leaves "above" on row 21 and the line on rows 22 and 23.
    EXPECT_EQ(p.row(21), "above");
    EXPECT_EQ(p.row(22), "P Z" + std::string(77, 'a'));
    EXPECT_EQ(p.row(23), std::string(12, 'a'));
    EXPECT_EQ(p.row(24), "");
    EXPECT_EQ(p.row(25), "");
    EXPECT_EQ(p.cursor(), std::pair(24, 1));
}

TEST(InputLineLayout, ARedrawThatScrollsTheWindowKeepsTheLineStartInStep) {
    Prompted p;
    p.console.clearScreen();
    p.console.locate(24, 1);
    // Inserting at the start pushes the line's end over the window's bottom; Home must then find
    // the start one row higher.
    p.press(std::string(77, 'a'), kHome, kIns, "ZY", kHome, "Q", kEnd, kEnter);
    // The inserted "ZY" makes 2 + 79 = 81 cells, one more than the row holds, and so causes the
    // scroll. Home also ends insert mode, so "Q" replaces "Z" instead of going in front of it.
    EXPECT_EQ(p.console.inputLine("P "), "QY" + std::string(77, 'a'));
    EXPECT_EQ(p.row(22), "P QY" + std::string(76, 'a'));
    EXPECT_EQ(p.row(23), "a");
    EXPECT_EQ(p.row(24), "");
    EXPECT_EQ(p.cursor(), std::pair(24, 1));
}

// A line that ends in column 80 leaves the cursor wrap-pending, as printText does: the next row
// is not touched until a character goes there, and Enter makes one line end from there.
TEST(InputLineLayout, ALineEndingInColumn80LeavesTheCursorWrapPending) {
    struct Case {
        int row;  // where the prompt starts
        std::string keys;
        int nextRow;  // where the text after the line goes
    } cases[] = {
        {1, std::string(78, 'a'), 2},
        {5, std::string(80 + 78, 'a'), 7},
        {5, std::string(79, 'a') + "\b", 6},     // shortened to end in column 80
        {24, std::string(78, 'a'), 24},         // the window scrolls at Enter, not before
    };
    for (const Case& c : cases) {
        Prompted p;
        p.console.clearScreen();
        if (c.row > 1) {
            // Printing "above" with a line end puts the cursor at the start of c.row and leaves a
            // marker just over the prompt that shows any scroll.
            p.console.locate(c.row - 1, 1);
            p.console.printText("above", true);
        }
        p.press(c.keys, kEnter);
        std::string item = p.console.inputLine("P ");
        p.console.printText("next", false);
        // Enter is the last key taken, so this entry holds the screen as it stood before the line
        // end was carried out.
        const Screen& atEnter = p.device.taken.back().screen;
        std::string what = "row " + std::to_string(c.row) + ", " + std::to_string(c.keys.size()) + " keys";
        // Subtracting 1 keeps a line that exactly fills its rows on the last of them: 2 + 158 =
        // 160 cells give 159 / 80 = 1, so a prompt on row 5 ends on row 6, not 7.
        int lastRow = c.row + static_cast<int>(item.size() + 2 - 1) / 80;
        // Column 81, one past the last, is how the screen reports the pending wrap.
        EXPECT_EQ(std::pair(atEnter.row(), atEnter.column()), std::pair(lastRow, 81)) << what;
        EXPECT_EQ(atEnter.rowText(lastRow).substr(78), "aa") << what;
        if (c.row > 1) {
            // The marker is still directly above the prompt, so nothing has scrolled before Enter,
            // not even for the line on row 24.
            EXPECT_EQ(std::string(atEnter.rowText(c.row - 1).substr(0, 5)), "above") << what;
        }
        EXPECT_EQ(p.row(c.nextRow), "next") << what;
        // A full row directly above "next" proves that there was one line end. A second one would
        // leave a blank row between them.
        EXPECT_EQ(p.row(c.nextRow - 1).size(), 80u) << what;
    }
}

TEST(InputLineLayout, EnterMidLineEndsTheLineFromWhereTheCursorStood) {
    Prompted p;
    p.console.clearScreen();
    p.press(std::string(90, 'a'), kHome, kEnter);
    EXPECT_EQ(p.console.inputLine("P "), std::string(90, 'a'));
    EXPECT_EQ(p.cursor(), std::pair(2, 1));  // on the line's own second row, which stays shown
    EXPECT_EQ(p.row(2), std::string(12, 'a'));
}

TEST(InputLineCursor, AnUnderlineInOverwriteModeAndAHalfBlockInInsertModeWhileWaiting) {
    Prompted p;
    p.press("a", kIns, "b", kLeft, kEnter);
    EXPECT_EQ(p.console.inputLine("P "), "ab");
    using S = CursorShape;
    // The five entries are the waits for "a", Ins, "b", Left and Enter. Ins turns on the half
    // block for the next two waits, and Left ends insert mode, so Enter is awaited with the
    // underline again.
    EXPECT_EQ(p.device.atKey, (std::vector<S>{S::Underline, S::Underline, S::HalfBlock, S::HalfBlock, S::Underline}));
    p.console.clockSeconds();  // the next output hides it again
    EXPECT_EQ(p.device.cursor, S::Hidden);
}

TEST(InputLineKeys, CtrlTSwitchesTheLabelLineForTheNextClear) {
    Prompted p;
    p.press("a", Key::character(20), "b", kEnter);
    EXPECT_EQ(p.console.inputLine("P "), "ab");
    EXPECT_TRUE(p.console.labelLine());
    // The key changes the setting at once but leaves row 25 alone. The labels appear when the
    // screen is next cleared.
    EXPECT_EQ(p.row(25), "");
    p.console.clearScreen();
    EXPECT_EQ(p.row(25).substr(0, 17), "1       2       3");
}

TEST(InputLineLimit, The256thCharacterIsRefusedWithABeep) {
    Prompted p;
    p.console.clearScreen();
    p.press(std::string(255, 'a'), "b", kEnter);
    EXPECT_EQ(p.console.inputLine("P "), std::string(255, 'a'));
    EXPECT_EQ(p.device.bells, 1);
    EXPECT_EQ(p.row(4), std::string(17, 'a'));  // 2 + 255 = 3 * 80 + 17
}

TEST(InputLineBreak, WritesBreakBehindTheTypedTextAndEndsWithTheKeyWait) {
    for (Key breakKey : {kCtrlC, Key::breakKey()}) {
        Prompted p;
        p.console.clearScreen();
        p.press("ab", breakKey, "zz");
        // The "q" comes at a later time than "zz", because the break throws away the keys typed
        // ahead and the wait for a key needs one that arrives afterwards.
        p.device.pressAt(100000, Key::character('q'));  // the key that ends the program
        runToEnd(p.console, [&] { p.console.inputLine("P "); });
        EXPECT_EQ(p.row(1), "P ab*Break*");
        EXPECT_EQ(p.row(2), "Hit any key to return to system");
        EXPECT_TRUE(p.console.stopFlag());
        // Output to the terminal goes to the screen, so the text collected for a redirected output
        // stays empty.
        EXPECT_EQ(p.device.written, "");
        EXPECT_TRUE(p.device.script.empty()) << "the keys typed ahead are gone and one key ended the wait";
        EXPECT_TRUE(p.device.restored);
    }
}

// Standard streams that are not the terminal.
TEST(InputLineStream, BytesGoThroughTheEditorAndTheLineGoesToTheOutput) {
    struct Case {
        const char* what;
        std::string bytes;
        bool terminalInput;
        std::string item;
        // Redirected output gets the prompt and the finished line, never the edits on the way:
        // "nax", a backspace and "me" are written as "name". A line that fails the rule is written
        // too, because it was entered.
        std::string written;
        std::string shownRow1;  // the typed characters are still shown
        // Filled when keys come from the terminal while the output goes elsewhere. An entry
        // repeats the whole line as it stands after a key, and the last one adds the line end.
        std::vector<std::string> echoes;  // on the terminal the keys come from
    } cases[] = {
        {"10 does nothing, 8 deletes, 27 clears", "ab\ncd\b\x1bxy\rrest", false, "xy", "P xy\r\n", "P xy", {}},
        {"a failed item asks again", "a,b\rok\r", false, "ok", "P a,b\r\n\r\nRedo from start\r\nP ok\r\n",
         "P a,b", {}},
        {"typed on the terminal", "nax\bme\r", true, "name", "P name\r\n", "P name",
         {"n", "na", "nax", "na", "nam", "name", "name\n"}},
    };
    for (const Case& c : cases) {
        Prompted p({1, 1}, c.terminalInput, false);
        p.press(c.bytes);
        EXPECT_EQ(p.console.inputLine("P "), c.item) << c.what;
        EXPECT_EQ(p.device.written, c.written) << c.what;
        EXPECT_EQ(p.row(1), c.shownRow1) << c.what;
        EXPECT_EQ(p.device.echoes, c.echoes) << c.what;
    }
}

TEST(InputLineStream, TheEndOfTheInputIsInputPastEndOfFileAndCode3Breaks) {
    {
        Prompted p({1, 1}, false, false);
        p.press("ab");
        int number = 0;
        try {
            p.console.inputLine("P ");
        } catch (const ErrorStop& stop) {
            // The input ends with no Enter behind "ab", so the unfinished line is not returned and
            // inputLine throws instead. The number is checked through its message, which keeps the
            // test free of a fixed code.
            number = stop.number;
        }
        EXPECT_EQ(errorMessage(number), "Input past end of file");
    }
    {
        Prompted p({1, 1}, false, false);
        // The literal is split because a hex escape takes every hex digit that follows it, and "c"
        // and "d" would otherwise become part of the code.
        p.press("ab\x03" "cd\r");
        runToEnd(p.console, [&] { p.console.inputLine("P "); });
        EXPECT_TRUE(p.console.stopFlag());
        EXPECT_NE(p.device.written.find("*Break*"), std::string::npos);
        EXPECT_EQ(p.device.written.find("Hit any key"), std::string::npos) << "no key wait on streams";
    }
}

}  // namespace
}  // namespace dalven
