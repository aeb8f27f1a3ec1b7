/*
 * Checks the CP866 conversions in both directions, character by character and as whole UTF-8
 * strings. A hand-written table ties Russian letters to their codes, and the round trips show that
 * no two printable codes they cover collapse into one. Characters the code page lacks give -1 from
 * the single conversion and vanish from a converted string.
 */
#include "console/cp866.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace dalven {
namespace {

TEST(Cp866Test, RussianLettersSitAtTheirCodes) {
    struct Case {
        char32_t letter;
        int code;
    };
    const Case cases[] = {
        {U'А', 128}, {U'Ж', 134}, {U'П', 143}, {U'Я', 159}, {U'а', 160}, {U'п', 175},
        {U'р', 224}, {U'я', 239}, {U'Ё', 240}, {U'ё', 241},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unicodeToCp866(c.letter), c.code) << c.code;
        EXPECT_EQ(cp866ToUnicode(static_cast<unsigned char>(c.code)), c.letter) << c.code;
    }
}

TEST(Cp866Test, EveryPrintableCodeRoundTrips) {
    for (int code = 32; code < 256; ++code) {
        if (code == 127) continue;
        std::string one(1, static_cast<char>(code));
        EXPECT_EQ(utf8ToCp866(cp866ToUtf8(one)), one) << code;
    }
    const std::string text = "\x8f\xe0\xa8\xa2\xa5\xe2, \xf0\xf1!";  // "Привет, Ёё!"
    EXPECT_EQ(cp866ToUtf8(text), "Привет, Ёё!");
    EXPECT_EQ(utf8ToCp866("Привет, Ёё!"), text);
}

TEST(Cp866Test, LowCodesHaveVisibleGlyphs) {
    std::set<char32_t> glyphs;
    for (int code = 1; code < 32; ++code) {
        char32_t g = cp866ToUnicode(static_cast<unsigned char>(code));
        EXPECT_GE(g, 0xa0u) << code;  // never a control character
        glyphs.insert(g);
    }
    // The set drops duplicates, so a size of 31 proves that codes 1 to 31 have 31 different
    // glyphs. Code 0 stays out of the loop because it shows as a plain blank.
    EXPECT_EQ(glyphs.size(), 31u);
    EXPECT_EQ(cp866ToUnicode(1), U'☺');
    EXPECT_EQ(cp866ToUnicode(13), U'♪');
    EXPECT_EQ(cp866ToUnicode(0), U' ');
}

TEST(Cp866Test, CharactersOutsideTheCodePageAreDropped) {
    EXPECT_EQ(unicodeToCp866(U'€'), -1);
    EXPECT_EQ(unicodeToCp866(U'ä'), -1);
    EXPECT_EQ(utf8ToCp866("a€bä😀c"), "abc");
}

}  // namespace
}  // namespace dalven
