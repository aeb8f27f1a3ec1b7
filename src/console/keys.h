// Keys as the program sees them, whatever platform they come from.
#pragma once

namespace dalven {

// One key press. A character key carries its code page 866 code; a key without a character
// carries its PC scan code; the break key carries neither.
struct Key {
    enum Kind { Character, Extended, Break };
    Kind kind = Character;
    int code = 0;  // Character: 0 to 255; Extended: the scan code

    static Key character(int code) { return {Character, code}; }
    static Key extended(int scan) { return {Extended, scan}; }
    static Key breakKey() { return {Break, 0}; }
    bool operator==(const Key&) const = default;
};

// PC scan codes of the keys without a character.
namespace scan {
constexpr int F1 = 59;  // F1 to F10 are 59 to 68
constexpr int F11 = 133, F12 = 134;
constexpr int Home = 71, Up = 72, PgUp = 73, Left = 75, Right = 77, End = 79, Down = 80, PgDn = 81;
constexpr int Ins = 82, Del = 83, ShiftTab = 15;
constexpr int CtrlLeft = 115, CtrlRight = 116, CtrlEnd = 117, CtrlPgDn = 118, CtrlHome = 119, CtrlPgUp = 132;
constexpr int ShiftF1 = 84, CtrlF1 = 94, AltF1 = 104;  // each to F10 in a row
constexpr int Alt1 = 120;                               // Alt+1 .. Alt+9, Alt+0, Alt+-, Alt+= are 120 to 131
constexpr int Ctrl2 = 3;                                // Ctrl+2 (the NUL byte of a terminal)
}  // namespace scan

}  // namespace dalven
