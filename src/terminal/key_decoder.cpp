#include "terminal/key_decoder.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "console/cp866.h"

namespace dalven {

namespace {

constexpr char kEsc = 27;
const Key kEscapeKey = Key::character(27);

// Real key sequences are under ten bytes; anything longer is garbage and is skipped unheld.
constexpr std::size_t kMaxHeld = 32;

// Modifier bits, as xterm counts them in its parameter (the parameter is 1 plus these).
constexpr int Shift = 1, Alt = 2, Ctrl = 4;

// The PC codes of a key alone and with one modifier; 0 where the PC keyboard has none.
struct ModifiedCodes {
    int plain, shift, alt, ctrl;
};
constexpr ModifiedCodes kModifiedCodes[] = {
    {scan::F1 + 0, scan::ShiftF1 + 0, scan::AltF1 + 0, scan::CtrlF1 + 0},
    {scan::F1 + 1, scan::ShiftF1 + 1, scan::AltF1 + 1, scan::CtrlF1 + 1},
    {scan::F1 + 2, scan::ShiftF1 + 2, scan::AltF1 + 2, scan::CtrlF1 + 2},
    {scan::F1 + 3, scan::ShiftF1 + 3, scan::AltF1 + 3, scan::CtrlF1 + 3},
    {scan::F1 + 4, scan::ShiftF1 + 4, scan::AltF1 + 4, scan::CtrlF1 + 4},
    {scan::F1 + 5, scan::ShiftF1 + 5, scan::AltF1 + 5, scan::CtrlF1 + 5},
    {scan::F1 + 6, scan::ShiftF1 + 6, scan::AltF1 + 6, scan::CtrlF1 + 6},
    {scan::F1 + 7, scan::ShiftF1 + 7, scan::AltF1 + 7, scan::CtrlF1 + 7},
    {scan::F1 + 8, scan::ShiftF1 + 8, scan::AltF1 + 8, scan::CtrlF1 + 8},
    {scan::F1 + 9, scan::ShiftF1 + 9, scan::AltF1 + 9, scan::CtrlF1 + 9},
    {scan::Left, 0, 0, scan::CtrlLeft},
    {scan::Right, 0, 0, scan::CtrlRight},
    {scan::Home, 0, 0, scan::CtrlHome},
    {scan::End, 0, 0, scan::CtrlEnd},
    {scan::PgUp, 0, 0, scan::CtrlPgUp},
    {scan::PgDn, 0, 0, scan::CtrlPgDn},
};

// The code of a key with its modifiers, or 0 when the PC keyboard has no code for them.
int withModifiers(int plain, int mods) {
    if (mods == 0) return plain;
    for (const ModifiedCodes& m : kModifiedCodes) {
        if (m.plain != plain) continue;
        if (mods == Shift) return m.shift;
        if (mods == Alt) return m.alt;
        if (mods == Ctrl) return m.ctrl;
    }
    return 0;
}

// Keys ending in a letter: cursor keys, Home/End and F1-F4, after CSI ("ESC [") or SS3 ("ESC O").
enum Introducer { Csi = 1, Ss3 = 2, Either = Csi | Ss3 };
struct LetterKey {
    int introducers;
    char final;
    int plain, mods;
};
constexpr LetterKey kLetterKeys[] = {
    {Either, 'A', scan::Up, 0},
    {Either, 'B', scan::Down, 0},
    {Either, 'C', scan::Right, 0},
    {Either, 'D', scan::Left, 0},
    {Either, 'H', scan::Home, 0},
    {Either, 'F', scan::End, 0},
    {Either, 'P', scan::F1, 0},
    {Either, 'Q', scan::F1 + 1, 0},
    {Either, 'R', scan::F1 + 2, 0},
    {Either, 'S', scan::F1 + 3, 0},
    {Csi, 'Z', scan::ShiftTab, 0},
    // rxvt: Shift with a cursor key ends in a small letter after CSI, Ctrl after SS3.
    {Csi, 'a', scan::Up, Shift},
    {Csi, 'b', scan::Down, Shift},
    {Csi, 'c', scan::Right, Shift},
    {Csi, 'd', scan::Left, Shift},
    {Ss3, 'a', scan::Up, Ctrl},
    {Ss3, 'b', scan::Down, Ctrl},
    {Ss3, 'c', scan::Right, Ctrl},
    {Ss3, 'd', scan::Left, Ctrl},
};

// Keys numbered in "ESC [ n ~" (VT220, xterm, rxvt, the Linux console, tmux, screen).
struct NumberedKey {
    int number;
    int plain, mods;
};
constexpr NumberedKey kNumberedKeys[] = {
    {1, scan::Home, 0},
    {2, scan::Ins, 0},
    {3, scan::Del, 0},
    {4, scan::End, 0},
    {5, scan::PgUp, 0},
    {6, scan::PgDn, 0},
    {7, scan::Home, 0},  // rxvt
    {8, scan::End, 0},   // rxvt
    {11, scan::F1 + 0, 0},
    {12, scan::F1 + 1, 0},
    {13, scan::F1 + 2, 0},
    {14, scan::F1 + 3, 0},
    {15, scan::F1 + 4, 0},
    {17, scan::F1 + 5, 0},
    {18, scan::F1 + 6, 0},
    {19, scan::F1 + 7, 0},
    {20, scan::F1 + 8, 0},
    {21, scan::F1 + 9, 0},
    {23, scan::F11, 0},
    {24, scan::F12, 0},
    // F13 to F20, which rxvt and the Linux console send for Shift+F3 to Shift+F10.
    {25, scan::F1 + 2, Shift},
    {26, scan::F1 + 3, Shift},
    {28, scan::F1 + 4, Shift},
    {29, scan::F1 + 5, Shift},
    {31, scan::F1 + 6, Shift},
    {32, scan::F1 + 7, Shift},
    {33, scan::F1 + 8, Shift},
    {34, scan::F1 + 9, Shift},
};

// The Linux console's F1 to F5: "ESC [ [" and A to E.
constexpr std::string_view kLinuxFinals = "ABCDE";

// Finals of the numbered keys: "~", or rxvt's "$" (Shift), "^" (Ctrl) and "@" (Ctrl+Shift).
int numberedFinalMods(char final) {
    switch (final) {
    case '~': return 0;
    case '$': return Shift;
    case '^': return Ctrl;
    case '@': return Ctrl | Shift;
    default: return -1;
    }
}

// The numbers of a parameter text such as "1;5": at most two, each of at most three digits;
// an empty one counts as 0. nullopt for anything else.
struct Params {
    int count = 0;
    int value[2] = {0, 0};
};
std::optional<Params> parseParams(std::string_view text) {
    Params p;
    if (text.empty()) return p;
    p.count = 1;
    for (char c : text) {
        if (c == ';') {
            if (p.count == 2) return std::nullopt;
            ++p.count;
        } else if (c >= '0' && c <= '9') {
            int& v = p.value[p.count - 1];
            v = v * 10 + (c - '0');
            if (v > 999) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return p;
}

// xterm's modifier parameter (1 or absent for none) as modifier bits, or -1 for Meta and junk.
int paramMods(int param) {
    if (param <= 1) return 0;
    if (param <= 8) return param - 1;
    return -1;
}

// The scan code of a whole sequence after its ESC: the introducer ("[" or "O"), the parameters
// and the final byte, as in "[1;5D" or "OP". 0 for a sequence of no key or a key without a code.
int sequenceScanCode(std::string_view sequence, int mods) {
    const char introducer = sequence.front();
    const char final = sequence.back();
    std::string_view body = sequence.substr(1, sequence.size() - 2);

    if (introducer == '[' && body == "[") {
        std::size_t f = kLinuxFinals.find(final);
        return f == std::string_view::npos ? 0 : withModifiers(scan::F1 + static_cast<int>(f), mods);
    }
    std::optional<Params> params = parseParams(body);
    if (!params) return 0;

    int plain = 0;
    int extra = numberedFinalMods(final);
    if (introducer == '[' && extra >= 0) {
        for (const NumberedKey& k : kNumberedKeys) {
            if (k.number != params->value[0]) continue;
            plain = k.plain;
            mods |= k.mods;
        }
        if (final == '~' && params->count == 2) extra = paramMods(params->value[1]);
        else if (params->count > 1) return 0;
    } else {
        int which = introducer == '[' ? Csi : Ss3;
        for (const LetterKey& k : kLetterKeys) {
            if (!(k.introducers & which) || k.final != final) continue;
            plain = k.plain;
            mods |= k.mods;
        }
        // "1;5" in xterm's form, "5" in the older SS3 form.
        extra = params->count == 0 ? 0 : paramMods(params->value[params->count - 1]);
    }
    if (plain == 0 || extra < 0) return 0;
    return withModifiers(plain, mods | extra);
}

}  // namespace

int altScanCode(char c) {
    struct Row {
        std::string_view keys;
        int first;
    };
    static constexpr Row kRows[] = {
        {"qwertyuiop", 16},
        {"asdfghjkl", 30},
        {"zxcvbnm", 44},
        {"1234567890-=", scan::Alt1},
    };
    char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    for (const Row& row : kRows) {
        std::size_t at = row.keys.find(lower);
        if (at != std::string_view::npos) return row.first + static_cast<int>(at);
    }
    return 0;
}

void KeyDecoder::feed(unsigned char byte, std::vector<Key>& out) {
    if (held_.empty()) start(byte, out);
    else if (held_[0] == kEsc) continueEscape(byte, out);
    else continueUtf8(byte, out);
}

void KeyDecoder::timeout(std::vector<Key>& out) {
    if (held_ == "\x1b") out.push_back(kEscapeKey);
    if (held_ == "\x1b\x1b") out.insert(out.end(), 2, kEscapeKey);
    held_.clear();
    overflowed_ = false;
}

// A byte with nothing held before it.
void KeyDecoder::start(unsigned char byte, std::vector<Key>& out) {
    if (byte == kEsc || (byte >= 0xC2 && byte <= 0xF4)) {
        held_ = static_cast<char>(byte);
        return;
    }
    if (byte >= 0x80) return;  // a stray continuation byte, or one UTF-8 never uses
    if (byte == 0) out.push_back(Key::extended(scan::Ctrl2));
    else if (byte == 127) out.push_back(Key::character(8));
    else out.push_back(Key::character(byte));
}

void KeyDecoder::continueUtf8(unsigned char byte, std::vector<Key>& out) {
    if ((byte & 0xC0) != 0x80) {  // the character broke off; the byte stands on its own
        held_.clear();
        start(byte, out);
        return;
    }
    held_ += static_cast<char>(byte);
    const unsigned char lead = static_cast<unsigned char>(held_[0]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (held_.size() < length) return;

    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (held_[i] & 0x3F);
    held_.clear();
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return;  // overlong or no character
    int code = unicodeToCp866(c);
    if (code >= 0) out.push_back(Key::character(code));
}

void KeyDecoder::continueEscape(unsigned char byte, std::vector<Key>& out) {
    // rxvt sends Alt with a key as ESC before the key's own sequence.
    const std::size_t prefix = held_.size() >= 2 && held_[1] == kEsc ? 2 : 1;

    if (held_.size() == prefix) {
        if (byte == '[' || byte == 'O') {
            held_ += static_cast<char>(byte);
            return;
        }
        if (prefix == 2) {  // no sequence follows ESC ESC: the first was the Escape key
            out.push_back(kEscapeKey);
            held_.pop_back();
        }
        if (byte == kEsc) {
            held_ += kEsc;
            return;
        }
        held_.clear();
        if (int alt = altScanCode(static_cast<char>(byte))) {
            out.push_back(Key::extended(alt));
        } else {
            out.push_back(kEscapeKey);
            start(byte, out);
        }
        return;
    }

    const bool linuxBracket = byte == '[' && held_.size() == prefix + 1 && held_.back() == '[';
    if (linuxBracket || (byte >= 0x20 && byte <= 0x3F && byte != '$')) {  // parameter bytes
        if (held_.size() < kMaxHeld) held_ += static_cast<char>(byte);
        else overflowed_ = true;
    } else if ((byte >= 0x40 && byte <= 0x7E) || byte == '$') {
        finishSequence(byte, out);
    } else {  // a byte no sequence holds: the sequence is dropped, the byte stands on its own
        held_.clear();
        overflowed_ = false;
        start(byte, out);
    }
}

void KeyDecoder::finishSequence(unsigned char final, std::vector<Key>& out) {
    const bool altPrefix = held_[1] == kEsc;
    held_ += static_cast<char>(final);
    std::string_view sequence = std::string_view(held_).substr(altPrefix ? 2 : 1);
    int code = overflowed_ ? 0 : sequenceScanCode(sequence, altPrefix ? Alt : 0);
    held_.clear();
    overflowed_ = false;
    if (code != 0) out.push_back(Key::extended(code));
}

std::optional<PositionReply> findPositionReply(std::string_view bytes) {
    // A number from the terminal is held at its bound, so no reply can overflow it.
    auto number = [&](std::size_t& j) {
        int value = 0;
        while (j < bytes.size() && bytes[j] >= '0' && bytes[j] <= '9')
            value = std::min(value * 10 + (bytes[j++] - '0'), kMaxPosition);
        return value;
    };
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] != kEsc || bytes[i + 1] != '[') continue;
        std::size_t j = i + 2;
        int row = number(j);
        if (j >= bytes.size() || bytes[j] != ';') continue;
        ++j;
        int column = number(j);
        if (j < bytes.size() && bytes[j] == 'R' && row > 0 && column > 0) return PositionReply{i, j + 1, row, column};
    }
    return std::nullopt;
}

}  // namespace dalven
