/*
 * Edits one input line in memory, key by key, without touching the screen. Each call of handle
 * turns the key into an Action, applies it to line_ and cursor_, and records what the caller must
 * do next: beep, toggle the label line, or redraw from the first changed position. These results
 * describe the latest key only, so Console::inputLine reads them before it passes the next one.
 * Once the line is entered, applyItemRule decides whether it holds exactly one item.
 */
#include "console/line_editor.h"

#include <algorithm>

namespace dalven {

namespace {

// Only ASCII letters and digits count, so the word moves treat the Cyrillic codes above 127 as
// gaps between words.
bool isWordChar(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
}

// The first position where two lines differ, counting a change of length as a difference.
std::optional<std::size_t> firstDifference(const std::string& a, const std::string& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i)
        if (a[i] != b[i]) return i;
    // When one line is the start of the other, they differ where the shorter ends: "abc" against
    // "ab" gives 2.
    if (a.size() != b.size()) return common;
    return std::nullopt;
}

// Keys without a character that only beep: the ones a line has no use for.
bool isBeepScan(int s) {
    using namespace scan;
    if (s == Up || s == Down || s == PgUp || s == PgDn || s == CtrlHome || s == CtrlPgUp ||
        s == CtrlPgDn || s == ShiftTab || s == Ctrl2)
        return true;
    // The three runs of ten lie end to end: 84 to 93, 94 to 103 and 104 to 113.
    if (s >= ShiftF1 && s <= AltF1 + 9) return true;  // Shift, Ctrl and Alt with F1 to F10
    if (s >= Alt1 && s <= Alt1 + 11) return true;     // Alt with a digit, - or =
    // Alt with a letter: the scan codes of the three letter rows Q-P, A-L, Z-M.
    return (s >= 16 && s <= 25) || (s >= 30 && s <= 38) || (s >= 44 && s <= 50);
}

bool isFunctionKeyScan(int s) {
    return (s >= scan::F1 && s <= scan::F1 + 9) || s == scan::F11 || s == scan::F12;
}

enum class Action {
    None, Enter, Break, Beep, Type, Backspace, Delete, Left, Right, Home, End,
    WordLeft, WordRight, DeleteToEnd, Clear, Tab, ToggleInsert, ToggleLabels, LeaveInsert
};

// The kind has to be checked before the code, because the numbers overlap: 75 is the Left key as a
// scan code but the letter K as a character.
Action actionOf(const Key& key) {
    if (key.kind == Key::Break) return Action::Break;
    if (key.kind == Key::Extended) {
        switch (key.code) {
            case scan::Home: return Action::Home;
            case scan::End: return Action::End;
            case scan::Left: return Action::Left;
            case scan::Right: return Action::Right;
            case scan::CtrlLeft: return Action::WordLeft;
            case scan::CtrlRight: return Action::WordRight;
            case scan::CtrlEnd: return Action::DeleteToEnd;
            case scan::Ins: return Action::ToggleInsert;
            case scan::Del: return Action::Delete;
            default: break;
        }
        // Plain function keys are ignored silently, unlike their Shift, Ctrl and Alt forms, which
        // beep.
        if (isFunctionKeyScan(key.code)) return Action::None;
        if (isBeepScan(key.code)) return Action::Beep;
        return Action::None;  // a scan code no key gives
    }
    switch (key.code) {
        case 13: return Action::Enter;       // Enter, Ctrl+M
        case 3: return Action::Break;        // Ctrl+C
        case 8: return Action::Backspace;    // Backspace, Ctrl+H
        case 29: return Action::Left;        // Ctrl+]
        case 28: return Action::Right;       // Ctrl+Backslash
        case 11: return Action::Home;        // Ctrl+K
        case 14: return Action::End;         // Ctrl+N
        case 2: return Action::WordLeft;     // Ctrl+B
        case 6: return Action::WordRight;    // Ctrl+F
        case 5: return Action::DeleteToEnd;  // Ctrl+E
        case 27:                             // Escape
        case 21: return Action::Clear;       // Ctrl+U
        case 9: return Action::Tab;          // Tab, Ctrl+I
        case 18: return Action::ToggleInsert;  // Ctrl+R
        case 20: return Action::ToggleLabels;  // Ctrl+T
        case 10: return Action::LeaveInsert;   // Ctrl+J
        case 7:                                // Ctrl+G
        case 12:                               // Ctrl+L
        case 30:                               // Ctrl+^
        case 31: return Action::Beep;          // Ctrl+_
        // Control codes not listed above, such as 1, go into the line like printable characters.
        default: return Action::Type;
    }
}

// ToggleInsert must stay out of this list: handle clears insert_ before it acts, so the toggle
// could then only switch the mode on.
bool leavesInsertMode(Action a) {
    switch (a) {
        case Action::Enter: case Action::Left: case Action::Right: case Action::Home:
        case Action::End: case Action::WordLeft: case Action::WordRight:
        case Action::DeleteToEnd: case Action::Clear: case Action::LeaveInsert:
            return true;
        default:
            return false;
    }
}

}  // namespace

void LineEditor::enter(char c) {
    // Overwriting inside the line keeps its length, so it still works when the line is full; only
    // a character that would lengthen it is refused, with the line and cursor left as they were.
    const bool lengthens = insert_ || cursor_ == line_.size();
    if (lengthens && line_.size() >= kMaxLength) {
        beep_ = true;
        return;
    }
    if (insert_)
        line_.insert(line_.begin() + static_cast<std::ptrdiff_t>(cursor_), c);
    else if (cursor_ == line_.size())
        line_.push_back(c);
    else
        line_[cursor_] = c;
    ++cursor_;
}

LineEditor::Outcome LineEditor::handle(const Key& key) {
    const std::string before = line_;
    // The caller compares this with the new length to blank out the tail of a line that became
    // shorter.
    previousLength_ = line_.size();
    beep_ = false;
    toggleLabels_ = false;

    const Action action = actionOf(key);
    if (leavesInsertMode(action)) insert_ = false;

    Outcome outcome = Outcome::Editing;
    switch (action) {
        case Action::None:
        case Action::LeaveInsert:
            break;
        case Action::Enter:
            outcome = Outcome::Entered;
            break;
        case Action::Break:
            outcome = Outcome::Broken;
            break;
        case Action::Beep:
            beep_ = true;
            break;
        case Action::Type:
            enter(static_cast<char>(key.code));
            break;
        case Action::Backspace:
            if (cursor_ > 0) {
                --cursor_;
                line_.erase(cursor_, 1);
            } else if (!line_.empty()) {
                line_.erase(0, 1);  // at the start it takes the character under the cursor
            }
            break;
        case Action::Delete:
            if (cursor_ < line_.size()) line_.erase(cursor_, 1);
            break;
        case Action::Left:
            if (cursor_ > 0) --cursor_;
            break;
        case Action::Right:
            // At the end of the line the key adds a blank, so on a full line it beeps.
            if (cursor_ < line_.size())
                ++cursor_;
            else
                enter(' ');
            break;
        case Action::Home:
            cursor_ = 0;
            break;
        case Action::End:
            cursor_ = line_.size();
            break;
        // Goes back over the gap first, then over the word: in "ab cd" the cursor moves from 5 to
        // 3, then to 0.
        case Action::WordLeft:
            while (cursor_ > 0 && !isWordChar(line_[cursor_ - 1])) --cursor_;
            while (cursor_ > 0 && isWordChar(line_[cursor_ - 1])) --cursor_;
            break;
        // Skips the rest of the word, then the gap, and so lands on the start of the next word or
        // at the end of the line.
        case Action::WordRight:
            while (cursor_ < line_.size() && isWordChar(line_[cursor_])) ++cursor_;
            while (cursor_ < line_.size() && !isWordChar(line_[cursor_])) ++cursor_;
            break;
        case Action::DeleteToEnd:
            // The cursor never passes line_.size(), which erase requires; at the end of the line
            // nothing is removed.
            line_.erase(cursor_);
            break;
        case Action::Clear:
            line_.clear();
            cursor_ = 0;
            break;
        case Action::Tab: {
            // Moves to the next multiple of 8: 5 blanks from cursor 3, a full 8 from cursor 8. In
            // overwrite mode they replace the characters they pass, and the first refused blank
            // ends the loop.
            const std::size_t blanks = 8 - cursor_ % 8;
            for (std::size_t i = 0; i < blanks && !beep_; ++i) enter(' ');
            break;
        }
        case Action::ToggleInsert:
            insert_ = !insert_;
            break;
        case Action::ToggleLabels:
            toggleLabels_ = true;
            break;
    }

    // Comparing whole lines means that typing the same character over itself counts as no change
    // and needs no redraw.
    firstChanged_ = firstDifference(before, line_);
    return outcome;
}

// Gives the item, or nullopt when the line is not a single item, upon which inputLine asks again.
// A blank line is a valid, empty answer.
std::optional<std::string> applyItemRule(std::string_view line) {
    std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::string();

    if (line[start] == '"') {
        const std::size_t close = line.find('"', start + 1);
        // With no closing quote, everything behind the opening one is kept, trailing blanks
        // included.
        if (close == std::string_view::npos) return std::string(line.substr(start + 1));
        // Only blanks may follow the closing quote.
        if (line.find_first_not_of(' ', close + 1) != std::string_view::npos) return std::nullopt;
        return std::string(line.substr(start + 1, close - start - 1));
    }

    const std::size_t end = line.find_last_not_of(' ');
    const std::string_view item = line.substr(start, end - start + 1);
    // A comma separates items unless it is quoted: a,b is refused, while "a,b" is one item.
    if (item.find(',') != std::string_view::npos) return std::nullopt;
    return std::string(item);
}

}  // namespace dalven
