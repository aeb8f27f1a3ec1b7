/*
 * Pins down how terminal bytes turn into PC keys, using tables of byte strings and expected
 * results. Decoder cases that end complete go through expectDecodes, which feeds a new KeyDecoder
 * byte by byte and demands that nothing stays held. Input that stops midway has its own test,
 * because there timeout must settle what the held bytes mean. Two further tables check
 * findPositionReply, which searches a whole string, and altScanCode, which maps one character.
 */
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace dalven {
namespace {

Key ch(int code) { return Key::character(code); }
Key ex(int scan) { return Key::extended(scan); }
const Key Esc = ch(27);

// The keys are the full list expected, in order; an empty list means the bytes must give no key at
// all.
struct DecodeCase {
    std::string bytes;
    std::vector<Key> keys;
};

// Feeds the bytes one by one; every case ends complete, so no byte may stay held.
void expectDecodes(const std::vector<DecodeCase>& cases) {
    for (const DecodeCase& c : cases) {
        KeyDecoder d;
        std::vector<Key> keys;
        for (char b : c.bytes) d.feed(static_cast<unsigned char>(b), keys);
        EXPECT_EQ(keys, c.keys) << testing::PrintToString(c.bytes);
        EXPECT_FALSE(d.pending()) << testing::PrintToString(c.bytes);
    }
}

// DEL (127) and backspace (8) both give character 8. The zero byte is built by count, since a
// plain "\0" literal would become an empty string with nothing to feed.
TEST(KeyDecoderTest, PlainBytesAreCharacterKeys) {
    expectDecodes({
        {"aZ 1", {ch('a'), ch('Z'), ch(' '), ch('1')}},
        {"\r\n\t", {ch(13), ch(10), ch(9)}},
        {"\x01\x03\x1a", {ch(1), ch(3), ch(26)}},
        {"\x7f\b", {ch(8), ch(8)}},
        {std::string(1, '\0'), {ex(scan::Ctrl2)}},
    });
}

// A character of several bytes gives one key or none, and a malformed one must not swallow the
// letter after it. "\xd0" and "a" are separate literals because a is a hex digit and would join
// the escape.
TEST(KeyDecoderTest, Utf8BecomesCodePage866) {
    expectDecodes({
        {"Ж", {ch(134)}},
        {"ёЁ", {ch(241), ch(240)}},
        {"a€b", {ch('a'), ch('b')}},  // no euro sign in code page 866
        {"😀", {}},
        {"\xd0" "a", {ch('a')}},  // cut short
        {"\x86\xbf", {}},         // continuation bytes alone
        {"\xc0\xaf\xe0\x80\xaf", {}},  // overlong forms of '/'
        {"\xed\xa0\x80", {}},          // a surrogate
        {"\xf5\x80", {}},
    });
}

// F1 to F10 are scan codes 59 to 68. The numbers before "~" skip 16, so 15 is F5 (63) but 17 is F6
// (64) and 21 is F10 (68).
TEST(KeyDecoderTest, FunctionKeysOfEachTerminal) {
    expectDecodes({
        {"\x1bOP\x1bOQ\x1bOR\x1bOS", {ex(59), ex(60), ex(61), ex(62)}},  // xterm, tmux, screen
        {"\x1b[11~\x1b[14~", {ex(59), ex(62)}},                          // VT220, rxvt
        {"\x1b[[A\x1b[[E", {ex(59), ex(63)}},                            // Linux console
        {"\x1b[15~\x1b[17~\x1b[21~", {ex(63), ex(64), ex(68)}},
        {"\x1b[23~\x1b[24~", {ex(scan::F11), ex(scan::F12)}},
    });
}

TEST(KeyDecoderTest, CursorAndEditingKeys) {
    expectDecodes({
        {"\x1b[A\x1b[B\x1b[C\x1b[D", {ex(scan::Up), ex(scan::Down), ex(scan::Right), ex(scan::Left)}},
        {"\x1bOA\x1bOD", {ex(scan::Up), ex(scan::Left)}},  // application cursor mode
        {"\x1b[H\x1b[F\x1bOH\x1bOF", {ex(scan::Home), ex(scan::End), ex(scan::Home), ex(scan::End)}},
        {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {ex(scan::Home), ex(scan::End), ex(scan::Home), ex(scan::End)}},
        {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {ex(scan::Ins), ex(scan::Del), ex(scan::PgUp), ex(scan::PgDn)}},
        {"\x1b[Z", {ex(scan::ShiftTab)}},
    });
}

// Parameter 2 is Shift, 3 Alt and 5 Ctrl, and F1 with them is 84, 104 and 94: "\x1b[1;3S" is
// Alt+F4, 104 + 3 = 107. A combination without a code must not fall back to the plain key, so
// Shift+Up gives nothing rather than Up.
TEST(KeyDecoderTest, ModifiersGiveThePcCodeOrNothing) {
    expectDecodes({
        // xterm's ";m" parameter
        {"\x1b[1;5D\x1b[1;5C", {ex(scan::CtrlLeft), ex(scan::CtrlRight)}},
        {"\x1b[1;5H\x1b[1;5F", {ex(scan::CtrlHome), ex(scan::CtrlEnd)}},
        {"\x1b[5;5~\x1b[6;5~", {ex(scan::CtrlPgUp), ex(scan::CtrlPgDn)}},
        {"\x1b[1;2P\x1b[1;5Q\x1b[1;3S", {ex(84), ex(95), ex(107)}},
        {"\x1b[15;2~\x1b[21;5~\x1b[21;3~", {ex(88), ex(103), ex(113)}},
        {"\x1bO5P", {ex(94)}},  // the older SS3 form
        // rxvt: "$" Shift, "^" Ctrl, SS3 small letters Ctrl; F13-F20 for Shift+F3-F10
        {"\x1b[7^\x1b[8^\x1b[5^", {ex(scan::CtrlHome), ex(scan::CtrlEnd), ex(scan::CtrlPgUp)}},
        {"\x1b[11^\x1b[21^", {ex(94), ex(103)}},
        {"\x1bOd\x1bOc", {ex(scan::CtrlLeft), ex(scan::CtrlRight)}},
        {"\x1b[25~\x1b[34~", {ex(86), ex(93)}},
        {"\x1b\x1b[11~\x1b\x1bOP", {ex(104), ex(104)}},  // Alt as a leading ESC
        // no PC code: dropped
        {"\x1b[1;2A\x1b[1;5A\x1b[1;3D\x1b[1;6D", {}},
        {"\x1b[a\x1bOa\x1b[2$\x1b[3^\x1b[7$\x1b[11@", {}},
        {"\x1b[24;2~\x1b[1;2Z\x1b[1;10P\x1b\x1b[A", {}},
    });
}

// ESC joins the next character into one Alt key only if that character has an Alt code; otherwise
// Escape comes out as a key of its own. With two ESCs before a, the first is Escape and the second
// makes Alt+A (30).
TEST(KeyDecoderTest, EscapeBeforeAKey) {
    expectDecodes({
        {"\x1b" "a\x1bQ\x1bM", {ex(30), ex(16), ex(50)}},
        {"\x1b" "1\x1b" "0\x1b-\x1b=", {ex(120), ex(129), ex(130), ex(131)}},
        {"\x1b,", {Esc, ch(',')}},
        {"\x1b\r", {Esc, ch(13)}},
        {"\x1bЖ", {Esc, ch(134)}},
        {"\x1b\x1b" "a", {Esc, ex(30)}},
    });
}

TEST(KeyDecoderTest, EscapeAloneWaitsForTheTimeout) {
    struct Case {
        std::string bytes;
        std::vector<Key> keys;
    };
    // On timeout each lone ESC becomes an Escape key, while an unfinished sequence or half a UTF-8
    // letter is dropped.
    const Case cases[] = {
        {"\x1b", {Esc}},
        {"\x1b\x1b", {Esc, Esc}},
        {"\x1b\x1b\x1b", {Esc, Esc, Esc}},
        {"\x1b[1;", {}},
        {"\x1bO", {}},
        {"\xd0", {}},
    };
    for (const Case& c : cases) {
        KeyDecoder d;
        std::vector<Key> keys;
        for (char b : c.bytes) d.feed(static_cast<unsigned char>(b), keys);
        EXPECT_TRUE(d.pending()) << testing::PrintToString(c.bytes);
        d.timeout(keys);
        EXPECT_EQ(keys, c.keys) << testing::PrintToString(c.bytes);
        EXPECT_FALSE(d.pending());
        // Were an ESC still held, this bracket would continue a sequence instead of arriving as a
        // character.
        d.feed('[', keys);  // the decoder starts afresh
        EXPECT_EQ(keys.back(), ch('['));
    }
}

// A broken sequence is swallowed through its final byte, so its digits never show up as typed
// text. A new ESC, a control code or a UTF-8 letter inside it cuts it short and is still decoded.
TEST(KeyDecoderTest, BrokenSequencesAreDroppedWhole) {
    expectDecodes({
        {"\x1b[1;5X" "a", {ch('a')}},    // unknown final
        {"\x1b[99~" "a", {ch('a')}},     // unknown number
        {"\x1b[1;2;3A" "a", {ch('a')}},  // too many parameters
        {"\x1b[5000~" "a", {ch('a')}},   // overlong parameter
        {"\x1b[?1;2c\x1b[200~", {}},     // replies and paste marks
        {"\x1b[1;\x1b[B", {ex(scan::Down)}},
        {"\x1b[1\x03", {ch(3)}},
        {"\x1b[1\xd0\x96", {ch(134)}},
        // garbage: its first bytes alone would read as PgUp
        {"\x1b[" + std::string(29, '0') + "5" + std::string(10000, '0') + "~z", {ch('z')}},
        {"\x1b[" + std::string(10000, ';') + "\x1bOP", {ex(59)}},
    });
}

// Numbers from the terminal are held at a bound: no reply overflows them.
TEST(PositionReplyTest, FindsTheReplyAmongOtherBytesWithBoundedNumbers) {
    // The range runs from begin up to but not including end, in bytes: in "ab\x1b[24;80Rcd" the
    // reply starts at 2 and its eight bytes end at 10. A zero row, an empty column or a missing R
    // means no reply.
    struct Case {
        std::string bytes;
        std::optional<PositionReply> reply;
    } cases[] = {
        {"\x1b[12;5R", PositionReply{0, 7, 12, 5}},
        {"ab\x1b[24;80Rcd", PositionReply{2, 10, 24, 80}},
        {"\x1b[2147483648;1R", PositionReply{0, 15, kMaxPosition, 1}},
        {"\x1b[1;99999999999999999999999R", PositionReply{0, 28, 1, kMaxPosition}},
        {"\x1b[" + std::string(5000, '9') + ";7R", PositionReply{0, 5005, kMaxPosition, 7}},
        {"\x1b[0;5R", std::nullopt},
        {"\x1b[5;R", std::nullopt},
        {"\x1b[5;5", std::nullopt},
        {"\x1b[1;5A\x1b[3;4R", PositionReply{6, 12, 3, 4}},
    };
    for (const Case& c : cases) {
        std::optional<PositionReply> got = findPositionReply(c.bytes);
        // ASSERT leaves the test on a mismatch, so after the continue both optionals hold a value.
        // The message takes 40 bytes because one case is 5005 long.
        ASSERT_EQ(got.has_value(), c.reply.has_value()) << testing::PrintToString(c.bytes.substr(0, 40));
        if (!got) continue;
        EXPECT_EQ(std::tuple(got->begin, got->end, got->row, got->column),
                  std::tuple(c.reply->begin, c.reply->end, c.reply->row, c.reply->column))
            << testing::PrintToString(c.bytes.substr(0, 40));
    }
}

// Letters give the same code in either case, digits run from 120 for 1 to 129 for 0, and 0 means
// the character has no Alt code.
TEST(AltScanCodeTest, PcScanCodeOfTheKey) {
    const std::pair<char, int> cases[] = {
        {'q', 16}, {'P', 25}, {'a', 30}, {'l', 38}, {'Z', 44}, {'m', 50},
        {'1', 120}, {'9', 128}, {'0', 129}, {'-', 130}, {'=', 131},
        {',', 0}, {'[', 0}, {' ', 0}, {'\0', 0}, {'\x86', 0},
    };
    for (auto [c, code] : cases) EXPECT_EQ(altScanCode(c), code) << c;
}

}  // namespace
}  // namespace dalven
