/*
 * Tests the line editor on its own, with no console or screen. Keys go one at a time into
 * handle(), which tells whether editing goes on, was entered or was broken off, and the accessors
 * then describe the state after that key. The tables compare the text, the cursor, insert mode and
 * the range that needs redrawing, while separate tests cover beeps, the length limit and the rule
 * that turns an entered line into its item.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dalven {
namespace {

Key ch(int code) { return Key::character(code); }
Key ex(int scan) { return Key::extended(scan); }

// A key sequence written as a mix of typed text and single keys.
struct Keys {
    std::vector<Key> keys;
    // The three constructors convert implicitly, which lets a table write {"abc", Home, "X"}. The
    // parts are joined in order into one flat list of keys.
    Keys(std::initializer_list<Keys> parts) {
        for (const Keys& p : parts) keys.insert(keys.end(), p.keys.begin(), p.keys.end());
    }
    Keys(const char* text) {
        // Without the cast a byte such as 0xA0 would become a negative code where char is signed.
        // The loop stops at a zero byte, so code 0 cannot be given as text.
        for (const char* c = text; *c; ++c) keys.push_back(ch(static_cast<unsigned char>(*c)));
    }
    Keys(Key k) : keys{k} {}
};

const Key Bs = ch(8), Esc = ch(27), Tab = ch(9);
const Key Home = ex(scan::Home), End = ex(scan::End), Left = ex(scan::Left), Right = ex(scan::Right);
const Key Ins = ex(scan::Ins), Del = ex(scan::Del);

// Feeds the keys to a fresh editor and returns it in the state after the last one. Each key must
// leave the editing open, so Enter and the break keys are passed to handle() by the test itself.
LineEditor run(const Keys& keys) {
    LineEditor e;
    for (const Key& k : keys.keys) EXPECT_EQ(e.handle(k), LineEditor::Outcome::Editing);
    return e;
}

struct EditCase {
    const char* what;
    Keys keys;
    std::string line;
    // An offset into the line counted from 0. It equals the length when the cursor stands behind
    // the last character.
    std::size_t cursor;
    bool insert;
};

TEST(LineEditorKeys, EachKeyEditsAndMovesAsItShould) {
    // Many cases press Ins first to show whether the key under test ends insert mode: Left does,
    // Backspace does not. Word moves skip separators, so from offset 4 in "one, two" Ctrl+B passes
    // the blank and the comma and stops at 0. Tab goes to the next multiple of 8: from offset 1 it
    // overwrites 7 characters with blanks and stops at 8.
    const std::vector<EditCase> cases = {
        {"typing overwrites", {"abc", Home, "X"}, "Xbc", 1, false},
        {"Ins inserts", {"abc", Home, Ins, "X"}, "Xabc", 1, true},
        {"Ctrl+R toggles back", {"abc", Home, Ins, ch(18), "X"}, "Xbc", 1, false},
        {"Backspace", {"abc", Left, Bs}, "ac", 1, false},
        {"Backspace at start takes first char", {"abc", Home, Bs}, "bc", 0, false},
        {"Ctrl+H on empty line", {ch(8)}, "", 0, false},
        {"Backspace keeps insert", {"abc", Ins, Bs}, "ab", 2, true},
        {"Del", {"abc", Home, Del}, "bc", 0, false},
        {"Del at end", {"abc", Ins, Del}, "abc", 3, true},
        {"Left and Ctrl+]", {"abc", Ins, Left, ch(29)}, "abc", 1, false},
        {"Left at start", {"ab", Home, Left}, "ab", 0, false},
        {"Right and Ctrl+Backslash", {"abc", Home, Ins, Right, ch(28)}, "abc", 2, false},
        {"Right at end enters a blank", {"ab", Ins, Right}, "ab ", 3, false},
        {"Home", {"abc", Ins, Home}, "abc", 0, false},
        {"Ctrl+K", {"abc", ch(11)}, "abc", 0, false},
        {"End", {"abc", Home, Ins, End}, "abc", 3, false},
        {"Ctrl+N", {"abc", Home, ch(14)}, "abc", 3, false},
        {"Ctrl+Left to word start", {"one, two", Ins, ex(scan::CtrlLeft)}, "one, two", 5, false},
        {"Ctrl+B skips separators first", {"one, two", Left, Left, Left, Left, ch(2)}, "one, two", 0, false},
        {"Russian letter separates words", {"ab\xA0" "cd", ch(2), ch(2)}, "ab\xA0" "cd", 0, false},
        {"Ctrl+Right to next word", {"one, two", Home, Ins, ex(scan::CtrlRight)}, "one, two", 5, false},
        {"Ctrl+F to end of line", {"one, two.", Home, ch(6), ch(6)}, "one, two.", 9, false},
        {"Ctrl+End", {"abcd", Left, Left, Ins, ex(scan::CtrlEnd)}, "ab", 2, false},
        {"Ctrl+E", {"abcd", Home, ch(5)}, "", 0, false},
        {"Escape", {"abc", Left, Ins, Esc}, "", 0, false},
        {"Ctrl+U", {"abc", ch(21)}, "", 0, false},
        {"Tab from 0", {Tab}, std::string(8, ' '), 8, false},
        {"Tab to next multiple", {"abc", ch(9)}, "abc     ", 8, false},
        {"Tab from a multiple", {"abcdefgh", Tab}, "abcdefgh        ", 16, false},
        {"Tab overwrites", {"abcdefghij", Home, Right, Tab}, "a       ij", 8, false},
        {"Tab inserts, keeps insert", {"ab", Home, Ins, Tab}, "        ab", 8, true},
        {"Ctrl+T keeps insert", {"ab", Ins, ch(20)}, "ab", 2, true},
        {"Ctrl+J leaves insert", {"ab", Ins, ch(10)}, "ab", 2, false},
        {"control codes are typed",
         {ch(1), ch(4), ch(15), ch(16), ch(17), ch(19), ch(22), ch(26), ch(127), ch(128), ch(255)},
         "\x01\x04\x0F\x10\x11\x13\x16\x1A\x7F\x80\xFF", 11, false},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        const LineEditor e = run(c.keys);
        EXPECT_EQ(e.line(), c.line);
        EXPECT_EQ(e.cursor(), c.cursor);
        EXPECT_EQ(e.insertMode(), c.insert);
        EXPECT_FALSE(e.beepWanted());
    }
}

TEST(LineEditorKeys, BeepKeysOnlyBeepAndFunctionKeysDoNothing) {
    // For a run of neighbouring codes such as the Ctrl, Alt or plain function keys, a first or
    // last member stands for the rest.
    const std::vector<Key> beeps = {
        ex(scan::Up), ex(scan::Down), ex(scan::PgUp), ex(scan::PgDn), ex(scan::CtrlHome),
        ex(scan::CtrlPgUp), ex(scan::CtrlPgDn), ex(scan::ShiftTab), ex(scan::ShiftF1),
        ex(scan::CtrlF1 + 9), ex(scan::AltF1 + 9), ex(scan::Alt1), ex(scan::Alt1 + 11),
        ex(16), ex(30), ex(50),  // Alt+Q, Alt+A, Alt+M
        ex(scan::Ctrl2), ch(7), ch(12), ch(30), ch(31)};
    const std::vector<Key> silent = {ex(scan::F1), ex(scan::F1 + 9), ex(scan::F11), ex(scan::F12)};
    for (bool beep : {true, false}) {
        for (const Key& k : beep ? beeps : silent) {
            SCOPED_TRACE(testing::Message() << "kind " << k.kind << " code " << k.code);
            // The cursor stands inside the text with insert mode on, so a key that moved, typed or
            // switched modes would be noticed.
            LineEditor e = run({"abc", Left, Ins});
            EXPECT_EQ(e.handle(k), LineEditor::Outcome::Editing);
            EXPECT_EQ(e.beepWanted(), beep);
            EXPECT_EQ(e.line(), "abc");
            EXPECT_EQ(e.cursor(), 2u);
            EXPECT_TRUE(e.insertMode());
            EXPECT_EQ(e.firstChanged(), std::nullopt);
        }
    }
}

TEST(LineEditorKeys, EnterAndBreakEndTheEditing) {
    // Ins comes first so that the check below proves that Enter itself turns insert mode off.
    LineEditor e = run({"ab", Ins});
    EXPECT_EQ(e.handle(ch(13)), LineEditor::Outcome::Entered);
    EXPECT_FALSE(e.insertMode());
    EXPECT_EQ(e.line(), "ab");

    EXPECT_EQ(run({"ab"}).handle(ch(3)), LineEditor::Outcome::Broken);
    EXPECT_EQ(run({"ab"}).handle(Key::breakKey()), LineEditor::Outcome::Broken);
}

TEST(LineEditorKeys, CtrlTAsksForTheLabelLineOnceAndBeepsDoNotLinger) {
    LineEditor e;
    e.handle(ch(20));
    EXPECT_TRUE(e.labelLineToggled());
    e.handle(ch('a'));
    // Both requests belong to the latest key. A caller has to read them after each handle(),
    // because the next key clears them.
    EXPECT_FALSE(e.labelLineToggled());
    e.handle(ch(7));
    EXPECT_TRUE(e.beepWanted());
    e.handle(ch('b'));
    EXPECT_FALSE(e.beepWanted());
}

TEST(LineEditorLimit, A256thCharacterIsRefusedWithABeep) {
    const std::string full(255, 'x');
    {
        // Keys has no constructor for std::string, hence c_str(). The characters are copied into
        // the key list at once, so the pointer is not needed afterwards.
        LineEditor e = run({full.c_str()});
        e.handle(ch('y'));
        EXPECT_TRUE(e.beepWanted());
        EXPECT_EQ(e.line(), full);
        EXPECT_EQ(e.cursor(), 255u);
        e.handle(Right);  // the blank of Right counts too
        EXPECT_TRUE(e.beepWanted());
        EXPECT_EQ(e.line().size(), 255u);
    }
    {
        LineEditor e = run({full.c_str(), Home});
        e.handle(ch('y'));  // overwriting does not lengthen
        EXPECT_FALSE(e.beepWanted());
        EXPECT_EQ(e.line(), "y" + full.substr(1));
        e.handle(Ins);
        e.handle(ch('z'));
        EXPECT_TRUE(e.beepWanted());
        // The "y" took offset 0 and moved the cursor to 1. The refused "z" neither lengthens the
        // line nor moves the cursor.
        EXPECT_EQ(e.cursor(), 1u);
    }
    {
        // From 250 a tab wants 6 blanks; 5 fit.
        LineEditor e = run({std::string(250, 'x').c_str()});
        e.handle(Tab);
        EXPECT_TRUE(e.beepWanted());
        // A tab that does not fit is cut short, not refused whole: the blanks that fit are entered
        // and the beep is still asked for.
        EXPECT_EQ(e.line(), std::string(250, 'x') + std::string(5, ' '));
    }
}

struct ChangeCase {
    const char* what;
    Keys before;
    Key key;
    // The offset from which the line has to be drawn again, or nullopt if the text is the same as
    // before, even when the cursor has moved.
    std::optional<std::size_t> firstChanged;
    // The length before the last key. Together with the new length it tells how many cells at the
    // end must be blanked.
    std::size_t previousLength;
};

TEST(LineEditorRedraw, FirstChangedAndPreviousLength) {
    const std::vector<ChangeCase> cases = {
        {"typed at end", {"abc"}, ch('d'), 3, 3},
        {"inserted", {"abc", Home, Right, Ins}, ch('X'), 1, 3},
        {"overwritten", {"abc", Home, Right}, ch('X'), 1, 3},
        {"overwritten with same", {"abc", Home}, ch('a'), std::nullopt, 3},
        {"backspace", {"abc", Left}, Bs, 1, 3},
        {"backspace at start", {"abc", Home}, Bs, 0, 3},
        {"delete at end", {"abc"}, Del, std::nullopt, 3},
        {"escape", {"abc"}, Esc, 0, 3},
        {"ctrl+end", {"abcd", Left, Left}, ex(scan::CtrlEnd), 2, 4},
        {"tab", {"ab"}, Tab, 2, 2},
        {"move", {"abc"}, Home, std::nullopt, 3},
        {"right at end", {"ab"}, Right, 2, 2},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        LineEditor e = run(c.before);
        // Both values describe this key and not the ones before it. In "backspace", Left puts the
        // cursor at 2 and "b" at offset 1 goes, so drawing starts at 1 and the old length 3
        // against the new 2 leaves one cell to blank.
        e.handle(c.key);
        EXPECT_EQ(e.firstChanged(), c.firstChanged);
        EXPECT_EQ(e.previousLength(), c.previousLength);
    }
}

TEST(ItemRule, OneTextItemPerLine) {
    // An empty string is a valid item, while nullopt means that the line breaks the rule. A quote
    // counts as an opening one when it is the first character after the blanks, so ab"cd keeps its
    // quote. Behind a closing quote only blanks may follow, and a quote left open takes the rest
    // of the line, trailing blank included.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"scores.log", "scores.log"},
        {"   my file  ", "my file"},
        {"a,b", std::nullopt},
        {"  \"a,b\"  ", "a,b"},
        {"\" padded \"", " padded "},
        {"\"name\"x", std::nullopt},
        {"\"name\" x", std::nullopt},
        {"\"open to the end ", "open to the end "},
        {"ab\"cd", "ab\"cd"},
        {"", ""},
        {"    ", ""},
        {"\"\"", ""},
        {"\ta\t", "\ta\t"},  // only the space is a blank
    };
    for (const auto& [line, item] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(applyItemRule(line), item);
    }
}

}  // namespace
}  // namespace dalven
