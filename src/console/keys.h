// Keys as the program sees them, and the decoder that turns terminal input bytes into keys.
#pragma once

#include <string>
#include <vector>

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

// The scan code of Alt with a letter (a-z, either case), a digit, '-' or '=', or 0 if none.
int altScanCode(char c);

// Decodes the UTF-8 bytes a terminal sends into keys. Escape sequences of the xterm family,
// VT220, the Linux console, rxvt, tmux and screen become extended keys; an unknown or broken
// sequence is dropped whole. A character that code page 866 cannot hold is dropped.
class KeyDecoder {
public:
    // Takes one byte; the keys it completes are appended to `out`.
    void feed(unsigned char byte, std::vector<Key>& out);

    // No byte came within the Escape timeout: a lone Escape becomes the key 27 (Escape),
    // an unfinished sequence or UTF-8 character is dropped.
    void timeout(std::vector<Key>& out);

    // True while bytes are held back waiting for the rest of a sequence.
    bool pending() const { return !held_.empty(); }

private:
    void start(unsigned char byte, std::vector<Key>& out);
    void continueUtf8(unsigned char byte, std::vector<Key>& out);
    void continueEscape(unsigned char byte, std::vector<Key>& out);
    void finishSequence(unsigned char final, std::vector<Key>& out);

    std::string held_;         // an Escape, a sequence or a UTF-8 character begun
    bool overflowed_ = false;  // the held sequence outgrew its bound; its rest is skipped
};

}  // namespace dalven
