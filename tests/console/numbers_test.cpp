// The number forms: list form, number fields, ranked rows, parsing and score-log items.
#include "console/numbers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "console/cp866.h"
#include "console/errors.h"
#include "support/helpers.h"

namespace dalven {
namespace {

using namespace std::string_literals;

using testing::errorOf;

// ---------------------------------------------------------------------------------------------
// Digits

TEST(NumbersDigits, ComeFromSixteenDigitsOfTheSingleValue) {
    struct Case { float value; DecimalDigits digits; };
    const Case cases[] = {
        {12.25f, {false, "1225", -2}},
        {0.5f, {false, "5", -1}},
        {100.0f, {false, "1", 2}},
        {-5.0f, {true, "5", 0}},
        {0.0f, {false, "0", 0}},
        {-0.0f, {false, "0", 0}},
        {2.675f, {false, "2674999952316284", -15}},
        {0.0001f, {false, "9999999747378752", -20}},
        {std::numeric_limits<float>::max(), {false, "3402823466385289", 23}},
        {std::numeric_limits<float>::denorm_min(), {false, "1401298464324817", -60}},
    };
    for (const Case& c : cases) EXPECT_EQ(decimalDigits(c.value), c.digits) << c.value;
}

TEST(NumbersDigits, RoundHalfAwayFromZeroLookingAtOneDigit) {
    struct Case { DecimalDigits in; int n; DecimalDigits out; };
    const Case cases[] = {
        {{false, "125", -3}, 2, {false, "13", -2}},
        {{false, "2674999952316284", -15}, 3, {false, "267", -2}},
        {{false, "9996", -3}, 3, {false, "1", 1}},        // carry through every digit
        {{true, "1949", -2}, 3, {true, "195", -1}},       // 19.49 -> 19.5; only the 4th digit counts
        {{false, "12049", -4}, 3, {false, "12", -1}},     // 1.2049 -> 1.20, trailing zero dropped
        {{false, "5", -1}, 0, {false, "1", 0}},
        {{false, "4999", -4}, 0, {false, "0", 0}},
        {{true, "4", -3}, 0, {false, "0", 0}},            // a zero result has no sign
        {{false, "1225", -2}, 4, {false, "1225", -2}},    // nothing to cut
        {{false, "0", 0}, 0, {false, "0", 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roundDigits(c.in, c.n), c.out) << c.in.digits << "e" << c.in.exponent << " to " << c.n;
}

// ---------------------------------------------------------------------------------------------
// List form

TEST(NumbersListForm, EdgeCases) {
    struct Case { float value; const char* text; };
    const Case cases[] = {
        {0.0f, " 0 "},
        {-0.0f, " 0 "},
        {1.0f, " 1 "},
        {21.0f, " 21 "},
        {52.0f, " 52 "},
        {468.0f, " 468 "},
        {-5.0f, "-5 "},
        {0.5f, " .5 "},
        {-0.5f, "-.5 "},
        {12.25f, " 12.25 "},
        {1234567.0f, " 1234567 "},
        {12345678.0f, " 1.234568E+07 "},
        {10000000.0f, " 1E+07 "},
        {0.001f, " .001 "},
        {0.0001f, " .0001 "},
        {0.0000001f, " .0000001 "},
        {0.00000015f, " 1.5E-07 "},
        {0.01234567f, " 1.234567E-02 "},
        {1.0f / 3, " .3333333 "},
        {2.0f / 3, " .6666667 "},
        {9999999.0f, " 9999999 "},
        {99999992.0f, " 9.999999E+07 "},
        {0x1.cd2b28p-54f, " 1E-16 "},                  // 9.999999506879345E-17: the carry runs through
        {-1.5e-20f, "-1.5E-20 "},
        {std::numeric_limits<float>::max(), " 3.402823E+38 "},
        {std::numeric_limits<float>::denorm_min(), " 1.401298E-45 "},
    };
    for (const Case& c : cases) EXPECT_EQ(formatListForm(c.value), c.text) << c.value;
}

// ---------------------------------------------------------------------------------------------
// Number fields

TEST(NumbersField, EdgeCasesWithTwoPlacesBeforeThePoint) {
    struct Case { float value; const char* q2; const char* q0; };
    const Case cases[] = {
        {1.0f, " 1.00", " 1"},
        {21.0f, "21.00", "21"},
        {0.0f, " 0.00", " 0"},
        {-0.0f, " 0.00", " 0"},
        {0.004f, " 0.00", " 0"},
        {0.006f, " 0.01", " 0"},
        {0.125f, " 0.13", " 0"},
        {2.675f, " 2.67", " 3"},
        {5.0f, " 5.00", " 5"},
        {33.33333f, "33.33", "33"},
        {9.996f, "10.00", "10"},
        {99.994f, "99.99", "%100"},
        {99.996f, "%100.00", "%100"},
        {100.0f, "%100.00", "%100"},
        {-5.0f, "-5.00", "-5"},
        {-0.004f, "-0.00", "-0"},
        {-0.5f, "-0.50", "-1"},
        {-12.5f, "%-12.50", "%-13"},
        {1000.0f, "%1000.00", "%1000"},
        {100000.0f, "%100000.00", "%100000"},
        {1000000.0f, "% 1.00E+06", "% 1E+06"},
        {-100000.0f, "%-1.00E+05", "%-1E+05"},
        {1234567.0f, "% 1.23E+06", "% 1E+06"},
        {-123456.7f, "%-1.23E+05", "%-1E+05"},
        {9999999.0f, "% 1.00E+07", "% 1E+07"},
        {1e-30f, " 0.00", " 0"},
        {std::numeric_limits<float>::max(), "% 3.40E+38", "% 3E+38"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatNumberField(c.value, 2, 2), c.q2) << c.value;
        EXPECT_EQ(formatNumberField(c.value, 2, 0), c.q0) << c.value;
    }
}

// ---------------------------------------------------------------------------------------------
// Ranked rows

TEST(NumbersRankedRow, EdgeCases) {
    struct Case { float rank; const char* label; float percentage; std::string row; };
    const Case cases[] = {
        {1, "Орк", 33.33333f, " 1 Орк" + std::string(24, ' ') + "33.33"},
        {12, "Полуорк", 5.0f, "12 Полуорк" + std::string(21, ' ') + "5.00"},
        {7, "Эльф", 100.0f, " 7 Эльф" + std::string(23, ' ') + "%100.00"},
        {3, "Гном", 0.004f, " 3 Гном" + std::string(24, ' ') + "0.00"},
        {2, "Энт", 99.996f, " 2 Энт" + std::string(24, ' ') + "%100.00"},
        {21, "Абвгдежзийклмнопрстуфхцчш", 1.0f, "21 Абвгдежзийклмнопрстуфхц" + std::string(5, ' ') + "1.00"},
        {4, "", 0.0f, " 4" + std::string(29, ' ') + "0.00"},
    };
    for (const Case& c : cases) {
        std::string row = formatRankedRow(c.rank, utf8ToCp866(c.label), c.percentage);
        EXPECT_EQ(row, utf8ToCp866(c.row)) << c.label;
        EXPECT_EQ(row.size(), c.percentage >= 99.995f ? 37u : 35u) << c.label;
    }
}

// ---------------------------------------------------------------------------------------------
// Parsing

constexpr float kFloatMax = std::numeric_limits<float>::max();

TEST(NumbersParse, ValuesAndEnds) {
    struct Case { std::string text; float value; std::size_t end; };
    const Case cases[] = {
        // signs, blanks, the point, exponents
        {"-9", -9, 2},
        {" 3", 3, 2},
        {"+4", 4, 2},
        {"\t\r\n 7,", 7, 5},
        {"1.5E3", 1500, 5},
        {"1.5e3", 1500, 5},
        {"1.5D3", 1500, 5},
        {"1.5d+3", 1500, 6},
        {"15E-1", 1.5f, 5},
        {"5E", 5, 2},
        {"5E-", 5, 3},
        {".5", 0.5f, 2},
        {"1 2", 12, 3},
        {"- 3", -3, 3},
        {"5 E2", 500, 4},
        {"1 . 5 e - 1 ,x", 0.15f, 12},
        {"12 ,", 12, 3},
        {"1.2.3", 1.2f, 3},
        {"1+2", 1, 1},
        {"+-2", 0, 1},
        {"1E+-2", 1, 3},
        {"1E2E3", 100, 3},
        {"007", 7, 3},
        {"0.00000015", 0.00000015f, 10},
        // no digits: zero without error, the number ends where it cannot go on
        {"", 0, 0},
        {"   ", 0, 3},
        {"-", 0, 1},
        {".", 0, 1},
        {"abc", 0, 0},
        {"-0", 0, 2},
        {"-0.000", 0, 6},
        {"0E99999", 0, 7},
        // exponent digits stop growing at 32767
        {"1E-99999999999999999999", 0, 23},
        {"1" + std::string(32770, '0') + "E-99999", 1000, 32778},
        // 18 significant digits; beyond them only the power of ten before the point counts
        {"123456789012345678999", static_cast<float>(123456789012345678e3), 21},
        // (near the midpoint of two floats: digit 18 decides, digit 19 on could only mislead)
        {"1.000000178813934216", static_cast<float>(1.00000017881393421), 20},
        {"1.00000017881393422", static_cast<float>(1.00000017881393422), 19},
        {"1000000178813934215149572537484346", static_cast<float>(1.00000017881393421e33), 34},
        {"0." + std::string(40, '0') + "1", static_cast<float>(1e-41), 43},
        // decimal to double, then double to float: the double lands on the midpoint between
        // 1 and the next float and the tie goes to even, where direct rounding gives 1+2^-23
        {"1.00000005960464478", 1.0f, 19},
        // type marks
        {"5%", 5, 2},
        {"5 %x", 5, 3},
        {"-32768%", -32768, 7},
        {"2.5!", 2.5f, 4},
        {"2.5 #", 2.5f, 5},
        {"2147483647&", 2147483647.0f, 11},
        {"-2147483648&", -2147483648.0f, 12},
        {"1.5$", 1.5f, 3},
        {"%", 0, 1},
        // integer forms
        {"&HFFFF", -1, 6},
        {"&H10", 16, 4},
        {"&h1f", 31, 4},
        {"&17", 15, 3},
        {"&o17", 15, 4},
        {"&O-17", -15, 5},
        {"&H-5", -5, 4},
        {"&H8000", -32768, 6},
        {"&H7FFF", 32767, 6},
        {"&H10000", 65536, 7},
        {"&HFFFFFFFF", -1, 10},
        {"&H80000000", -2147483648.0f, 10},
        {"&H1 2", 1, 4},          // no blanks inside the integer forms
        {"&8", 0, 1},
        {"&H", 0, 2},
        {"&HFFFF%", -1, 7},
        {"&H10 &", 16, 6},
        {"&H1G", 1, 3},
        // magnitude limits
        {"1E38", 1e38f, 4},
        {"3.4028235677973364E38", kFloatMax, 21},
        {"-3.4028235E38", -kFloatMax, 13},
        {"1E-50", 0, 5},
        {"-1E-50", -0.0f, 6},
        {"1.4E-45", std::numeric_limits<float>::denorm_min(), 7},
        {"7E-46", 0, 5},
        {"7.1E-46", std::numeric_limits<float>::denorm_min(), 7},
    };
    for (const Case& c : cases) {
        ParsedNumber parsed = parseNumber(c.text);
        std::string shown = c.text.size() > 40 ? c.text.substr(0, 40) + "..." : c.text;
        EXPECT_EQ(parsed.value, c.value) << '"' << shown << '"';
        EXPECT_EQ(std::signbit(parsed.value), std::signbit(c.value)) << '"' << shown << '"';
        EXPECT_EQ(parsed.end, c.end) << '"' << shown << '"';
    }
}

TEST(NumbersParse, StopsOnOverflowAndTypeMismatch) {
    struct Case { std::string text; int error; };
    const Case cases[] = {
        {"1E39", kOverflow},
        {"1E400", kOverflow},
        {"-1E39", kOverflow},
        {"1" + std::string(39, '0'), kOverflow},
        {"99999999999999999999999999999999999999999", kOverflow},
        {"1E32767", kOverflow},
        {"3.4028235677973366E38", kOverflow},
        // below the float midpoint, but the double it rounds to is the midpoint itself
        {"3.4028235677973365E38", kOverflow},
        {"1E39!", kOverflow},
        {"3.5%", kTypeMismatch},
        {"40000%", kTypeMismatch},
        {"32768%", kTypeMismatch},
        {"-32769%", kTypeMismatch},
        {"5E0%", kTypeMismatch},
        {"5E%", kTypeMismatch},
        {"5.%", kTypeMismatch},
        {"1.5&", kTypeMismatch},
        {"2147483648&", kTypeMismatch},
        {"-2147483649&", kTypeMismatch},
        {"100000000000000000000&", kTypeMismatch},
        {"&H10000%", kTypeMismatch},
        {"&H-80000000&", kTypeMismatch},
        {"1E39%", kTypeMismatch},   // the type mark is judged before the magnitude
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { parseNumber(c.text); }), c.error) << '"' << c.text << '"';
}

TEST(NumbersParse, StartsAtTheGivenPosition) {
    EXPECT_EQ(parseNumber("1,-25 ,3", 2).value, -25);
    EXPECT_EQ(parseNumber("1,-25 ,3", 2).end, 6u);
    EXPECT_EQ(parseNumber("12", 2).end, 2u);
    EXPECT_EQ(parseNumber("12", 99).end, 2u);
    EXPECT_EQ(parseNumber("12", 99).value, 0);
}

// Random texts of number characters, each parsed as a view into a buffer whose neighbouring
// bytes would continue the number: the result must be that of the text alone.
TEST(NumbersParse, NeverReadsOutsideTheText) {
    const char alphabet[] = "0123456789+-.eEdD&hHoOfF%!# \t\r\n,\x1a\xff";
    std::mt19937 rng(2024);
    for (int round = 0; round < 20000; ++round) {
        std::string text(rng() % 12, ' ');
        for (char& c : text) c = alphabet[rng() % (sizeof alphabet - 1)];
        std::string buffer = "9" + text + "9E9";
        std::string_view view(buffer.data() + 1, text.size());
        std::optional<ParsedNumber> alone, inBuffer;
        auto aloneError = errorOf([&] { alone = parseNumber(text); });
        auto bufferError = errorOf([&] { inBuffer = parseNumber(view); });
        ASSERT_EQ(aloneError, bufferError) << '"' << text << '"';
        if (alone) {
            ASSERT_EQ(alone->value, inBuffer->value) << '"' << text << '"';
            ASSERT_EQ(alone->end, inBuffer->end) << '"' << text << '"';
            ASSERT_LE(alone->end, text.size());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Score-log items

std::vector<float> readAll(ByteStream& in, std::optional<int>& stop, int limit = 100) {
    std::vector<float> values;
    stop = errorOf([&] {
        while (static_cast<int>(values.size()) < limit) values.push_back(readNumberItem(in));
    });
    return values;
}

TEST(NumbersItem, ReadsTheItemsOfAScoreLog) {
    struct Case { std::string bytes; std::vector<float> values; };
    const Case cases[] = {
        {" 37 \r\n", {37}},
        {"-5 \r\n", {-5}},
        {" 37 \r\n-5 \r\n 12.25 \r\n", {37, -5, 12.25f}},
        {" 1, 2", {1, 2}},
        {" 1 , 2 \r\n3", {1, 2, 3}},
        {" 1  2\t3", {1, 23}},             // a tab ends no item; inside the number it is a blank
        {"12abc", {12}},
        {"\r\n", {0}},                     // an empty line is one item
        {" 5 \r\n\r\n 6 \r\n", {5, 0, 6}},
        {"1,,2", {1, 0, 2}},
        {" 21 \n 5 \n", {21, 0, 5, 0}},    // a line feed alone ends no line
        {"5\r\r\n6", {5, 0, 6}},           // one line feed at most belongs to a carriage return
        {"\n\r5 ", {5}},                   // the carriage return behind the line feed is dropped
        {"\n\0\r5 "s, {5}},                // ... also with a NUL between them
        {"\n\r\r5", {0, 5}},               // only one carriage return is dropped
        {"1\0002"s, {12}},
        {"\0"s, {0}},
        {" 1 \x1a 2", {1}},                // byte 26 ends the file
        {"7\x1a", {7}},
        {"1 5 ", {1, 5}},
        {"&HFF \r\n", {255}},
        {"1.5E3\r\n", {1500}},
    };
    for (const Case& c : cases) {
        StringByteStream in(c.bytes);
        std::optional<int> stop;
        EXPECT_EQ(readAll(in, stop), c.values) << '"' << c.bytes << '"';
        EXPECT_EQ(stop, kInputPastEndOfFile) << '"' << c.bytes << '"';
    }
}

TEST(NumbersItem, EndOfFileBeforeAnItem) {
    for (std::string bytes : {""s, "   "s, " \x1a 5"s, "\x1a"s}) {
        StringByteStream in(bytes);
        EXPECT_EQ(errorOf([&] { readNumberItem(in); }), kInputPastEndOfFile) << '"' << bytes << '"';
    }
}

TEST(NumbersItem, LeavesTheFileBehindTheSeparator) {
    struct Case { std::string bytes; std::size_t position; };
    const Case cases[] = {
        {" 37 \r\n 5", 6},
        {"37\r\n 5", 4},
        {"37\r 5", 3},
        {"37,\r\n", 3},
        {"37   ,5", 6},
        {"37   x", 5},
        {"37   \n", 5},
        {"37\x1a\x1a", 2},
    };
    for (const Case& c : cases) {
        StringByteStream in(c.bytes);
        readNumberItem(in);
        EXPECT_EQ(in.position(), c.position) << '"' << c.bytes << '"';
    }
}

TEST(NumbersItem, ParseFailuresStopAfterTheItemIsRead) {
    StringByteStream in("1E39xyz , 5 \r\n40000% \r\n2");
    EXPECT_EQ(errorOf([&] { readNumberItem(in); }), kOverflow);
    EXPECT_EQ(in.position(), 9u);
    EXPECT_EQ(readNumberItem(in), 5);
    EXPECT_EQ(errorOf([&] { readNumberItem(in); }), kTypeMismatch);
    EXPECT_EQ(readNumberItem(in), 2);
}

TEST(NumbersItem, ListFormsReadBack) {
    std::string log;
    const float values[] = {0, 1, 21, -5, 468, 1234567, -9999999, 12.25f, 0.5f, 1e-20f, 3e38f};
    for (float v : values) log += formatListForm(v) + "\r\n";
    StringByteStream in(log);
    for (float v : values) EXPECT_EQ(readNumberItem(in), v) << v;
    EXPECT_EQ(errorOf([&] { readNumberItem(in); }), kInputPastEndOfFile);

    std::string thirdLine = formatListForm(1.0f / 3) + "\r\n";
    StringByteStream third(thirdLine);
    EXPECT_EQ(readNumberItem(third), 0.3333333f);
    EXPECT_NE(0.3333333f, 1.0f / 3);
}

// A prefix, a byte repeated many times, and a suffix, made up as it is read.
class LongItemStream : public ByteStream {
public:
    LongItemStream(std::string prefix, char fill, std::uint64_t count, std::string suffix)
        : prefix_(std::move(prefix)), fill_(fill), count_(count), suffix_(std::move(suffix)) {}
    int peek() override {
        if (pos_ < prefix_.size()) return static_cast<unsigned char>(prefix_[pos_]);
        if (pos_ - prefix_.size() < count_) return static_cast<unsigned char>(fill_);
        std::uint64_t i = pos_ - prefix_.size() - count_;
        return i < suffix_.size() ? static_cast<unsigned char>(suffix_[i]) : -1;
    }
    void advance() override { ++pos_; }

private:
    std::string prefix_;
    char fill_;
    std::uint64_t count_;
    std::string suffix_;
    std::uint64_t pos_ = 0;
};

// Items far longer than any buffer are read whole, and every character of them counts.
TEST(NumbersItem, LongItemsReadWhole) {
    struct Case { std::string prefix; char fill; std::uint64_t count; std::string suffix; float value; };
    const Case cases[] = {
        {"0." + std::string(36, '0') + "1", '0', 2'000'000, "9E37 \r\n7", 1},
        {"", '0', 2'000'000, "42,7", 42},
        {"1", '\t', 2'000'000, "2\r\n7", 12},
        {"3", 'x', 2'000'000, "\r\n7", 3},
        {"1", '\n', 2'000'000, " 7", 1},
    };
    for (const Case& c : cases) {
        LongItemStream in(c.prefix, c.fill, c.count, c.suffix);
        EXPECT_EQ(readNumberItem(in), c.value) << c.prefix << "..." << c.suffix;
        EXPECT_EQ(readNumberItem(in), 7) << c.prefix << "..." << c.suffix;
    }
    LongItemStream tooBig("1", '0', 2'000'000, "\r\n");
    EXPECT_EQ(errorOf([&] { readNumberItem(tooBig); }), kOverflow);
}

// ---------------------------------------------------------------------------------------------
// Properties over many single-precision values

// Finite values of every size and sign, most of them in the ranges the program shows.
// Only exactly specified steps (the generator, IEEE arithmetic, no library maths), so every
// build draws the same values.
std::vector<float> sampleValues(std::size_t count) {
    static constexpr float kPowers[16] = {1e-6f, 1e-5f, 1e-4f, 1e-3f, 1e-2f, 1e-1f, 1e0f, 1e1f,
                                          1e2f,  1e3f,  1e4f,  1e5f,  1e6f,  1e7f,  1e8f,  1e9f};
    std::mt19937 rng(20240611);
    std::vector<float> values;
    while (values.size() < count) {
        std::uint32_t bits = static_cast<std::uint32_t>(rng());
        float v;
        switch (rng() % 3) {
        case 0:  // any bit pattern
            std::memcpy(&v, &bits, sizeof v);
            break;
        case 1:  // 0 to 128 in steps of 2^-17
            v = static_cast<float>(bits >> 8) / 131072.0f;
            break;
        default:  // a mantissa scaled by 10^-6 to 10^9
            v = static_cast<float>(bits >> 8) / 16777216.0f * kPowers[rng() % 16];
            break;
        }
        if (!std::isfinite(v)) continue;
        if (rng() % 4 == 0) v = -v;
        values.push_back(v);
    }
    return values;
}

// The 16 significant digits of the value as a whole number m and a power: |v| ~ m * 10^power.
struct Scaled {
    std::uint64_t m;
    int power;
};

// The library's own conversions where it has them; on a build without them (WebAssembly) the
// C library's, which round exactly as well.
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
void writeSixteenDigits(double magnitude, char* text, std::size_t size) {
    *std::to_chars(text, text + size - 1, magnitude, std::chars_format::scientific, 15).ptr = '\0';
}
double readDecimal(const std::string& decimal) {
    double wide = 0;
    std::from_chars(decimal.data(), decimal.data() + decimal.size(), wide);
    return wide;
}
#else
void writeSixteenDigits(double magnitude, char* text, std::size_t size) {
    std::snprintf(text, size, "%.15e", magnitude);
}
double readDecimal(const std::string& decimal) { return std::strtod(decimal.c_str(), nullptr); }
#endif

Scaled sixteenDigits(float v) {
    char text[40];
    writeSixteenDigits(std::fabs(static_cast<double>(v)), text, sizeof text);
    std::uint64_t m = 0;
    for (const char* c = text; *c != 'e'; ++c)
        if (*c != '.') m = m * 10 + static_cast<std::uint64_t>(*c - '0');
    int power = std::atoi(std::strchr(text, 'e') + 1) - 15;
    return {m, power};
}

std::uint64_t pow10(int n) {
    std::uint64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// m / 10^cut, rounded half up (the cut digits decide by the first of them).
std::uint64_t divideRounded(std::uint64_t m, int cut) {
    if (cut <= 0) return m;
    if (cut > 17) return 0;
    std::uint64_t d = pow10(cut);
    return m / d + (m % d >= d / 2 ? 1 : 0);
}

TEST(NumbersProperty, ListFormReadsBackAsTheSevenDigitRounding) {
    for (float v : sampleValues(200000)) {
        std::string text = formatListForm(v);
        Scaled s = sixteenDigits(v);
        float expected = 0;
        if (v != 0) {
            std::uint64_t seven = divideRounded(s.m, 9);  // 7 digits, or 10^7 after a carry
            std::string decimal = std::to_string(seven) + "e" + std::to_string(s.power + 9);
            double wide = readDecimal(decimal);
            expected = static_cast<float>(v < 0 ? -wide : wide);
        }
        ParsedNumber back = parseNumber(text);
        ASSERT_EQ(back.value, expected) << '"' << text << "\" from " << v;
        ASSERT_EQ(back.end, text.size()) << '"' << text << '"';
        ASSERT_TRUE(text.front() == ' ' || text.front() == '-') << text;
        ASSERT_LE(text.size(), 15u) << text;
    }
}

// The field with two places and two decimals, worked out from the 16 digits in whole numbers.
std::string expectedField(float v) {
    Scaled s = sixteenDigits(v);
    const bool negative = v < 0;
    if (v == 0) return " 0.00";
    std::uint64_t hundredths = s.power + 2 >= 0 ? 0 : divideRounded(s.m, -(s.power + 2));
    bool huge = s.power + 2 >= 0 || hundredths >= 100'000'000;  // 10^6 and more
    std::string whole = huge ? "" : std::to_string(hundredths / 100);
    int wholeDigits = whole == "0" ? 0 : static_cast<int>(whole.size());
    int over = wholeDigits + (negative ? 1 : 0) - 2;
    if (!huge && over <= 4) {
        std::string fraction = std::to_string(hundredths % 100 + 100).substr(1);
        std::string body = (negative ? "-" : "") + whole + "." + fraction;
        if (over > 0) return "%" + body;
        return std::string(5 - body.size(), ' ') + body;
    }
    // "%", sign place, three significant digits and a two-digit exponent
    int digits = static_cast<int>(std::to_string(s.m).size());
    std::uint64_t three = divideRounded(s.m, digits - 3);
    int exponent = s.power + digits - 1;
    if (three == 1000) {
        three = 100;
        ++exponent;
    }
    std::string d = std::to_string(three);
    std::string e = std::to_string(exponent + 100).substr(1);
    return "%"s + (negative ? "-" : " ") + d[0] + "." + d.substr(1) + "E+" + e;
}

TEST(NumbersProperty, NumberFieldAgreesWithWholeNumberArithmetic) {
    for (float v : sampleValues(200000))
        ASSERT_EQ(formatNumberField(v, 2, 2), expectedField(v)) << v;
}

// Every form of every sample value, folded into one fingerprint. The native build and the
// WebAssembly build (whose library lacks the floating-point to_chars and from_chars) both run
// this test, so the two give the same texts and read back the same values.
TEST(NumbersProperty, EveryBuildGivesTheSameTextsAndValues) {
    std::uint64_t hash = 14695981039346656037ull;
    auto fold = [&](std::string_view bytes) {
        for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    };
    for (float v : sampleValues(200000)) {
        std::string list = formatListForm(v);
        fold(list);
        fold(formatNumberField(v, 2, 2));
        fold(formatNumberField(v, 2, 0));
        float back = parseNumber(list).value;
        std::uint32_t bits = 0;
        std::memcpy(&bits, &back, sizeof bits);
        fold(std::to_string(bits));
    }
    EXPECT_EQ(hash, 0x6715cee91ef0a073ull);
}

}  // namespace
}  // namespace dalven
