// The text forms of numbers. Output works on the decimal digits of the value (decimalDigits,
// roundDigits); input collects the digits itself and leaves only the final decimal-to-binary
// rounding to the library.
#include "console/numbers.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "console/errors.h"

namespace dalven {

namespace {

bool isDigit(int c) { return c >= '0' && c <= '9'; }

// Two digits at least; single-precision exponents never need more.
void appendExponent(std::string& out, int exponent) {
    out += exponent >= 0 ? '+' : '-';
    std::string digits = std::to_string(exponent >= 0 ? exponent : -exponent);
    if (digits.size() < 2) out += '0';
    out += digits;
}

// The digit of `d` standing at the given power of ten, '0' outside the digit string.
char digitAt(const DecimalDigits& d, int power) {
    int index = d.pointPosition() - 1 - power;
    if (index < 0 || index >= static_cast<int>(d.digits.size())) return '0';
    return d.digits[static_cast<std::size_t>(index)];
}

bool isZero(const DecimalDigits& d) { return d.digits == "0"; }

// The two conversions between binary and decimal that the forms rest on, both correctly
// rounded. Where the standard library has no floating-point to_chars and from_chars (the
// libc++ of the WebAssembly build), the C library's "%.*e" and strtod give the same results:
// both round exactly. That build never leaves the "C" locale, and the texts given to strtod
// hold no decimal point anyway.
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
char* sixteenDigitsOf(double magnitude, char* text, std::size_t size) {
    auto [end, ec] = std::to_chars(text, text + size, magnitude, std::chars_format::scientific, 15);
    assert(ec == std::errc{});
    (void)ec;
    return end;
}

double doubleOfDecimal(const char* text, const char* end) {
    double wide = 0;
    auto result = std::from_chars(text, end, wide);
    assert(result.ec == std::errc{});
    (void)result;
    return wide;
}
#else
char* sixteenDigitsOf(double magnitude, char* text, std::size_t size) {
    int length = std::snprintf(text, size, "%.*e", 15, magnitude);
    assert(length > 0 && static_cast<std::size_t>(length) < size);
    return text + length;
}

double doubleOfDecimal(const char* text, const char* end) {
    std::string terminated(text, end);
    return std::strtod(terminated.c_str(), nullptr);
}
#endif

}  // namespace

DecimalDigits decimalDigits(float value) {
    DecimalDigits d;
    assert(std::isfinite(value));
    if (value == 0 || !std::isfinite(value)) return d;
    d.negative = value < 0;

    // "d.ddddddddddddddde+XX": 16 significant digits of the exact double.
    char text[32];
    char* end = sixteenDigitsOf(std::fabs(static_cast<double>(value)), text, sizeof text);
    char* e = text;
    while (e < end && *e != 'e') ++e;
    d.digits.assign(1, text[0]);
    d.digits.append(text + 2, e);
    int power = 0;
    bool negativePower = e + 1 < end && e[1] == '-';
    for (const char* c = e + 2; c < end; ++c) power = power * 10 + (*c - '0');
    if (negativePower) power = -power;
    d.exponent = power - static_cast<int>(d.digits.size() - 1);
    while (d.digits.size() > 1 && d.digits.back() == '0') {
        d.digits.pop_back();
        ++d.exponent;
    }
    return d;
}

DecimalDigits roundDigits(DecimalDigits d, int n) {
    assert(n >= 0);
    if (n < 0) n = 0;
    std::size_t keep = static_cast<std::size_t>(n);
    if (d.digits.size() <= keep) return d;

    bool up = d.digits[keep] >= '5';
    d.exponent += static_cast<int>(d.digits.size() - keep);
    d.digits.resize(keep);
    if (up) {
        std::size_t i = d.digits.size();
        while (i > 0 && d.digits[i - 1] == '9') {
            d.digits.pop_back();
            ++d.exponent;
            --i;
        }
        if (i == 0) d.digits = "1";
        else ++d.digits[i - 1];
    }
    while (!d.digits.empty() && d.digits.back() == '0') {
        d.digits.pop_back();
        ++d.exponent;
    }
    if (d.digits.empty()) return DecimalDigits{};
    return d;
}

std::string formatListForm(float value) {
    DecimalDigits d = roundDigits(decimalDigits(value), 7);
    const int n = static_cast<int>(d.digits.size());
    const int e = d.exponent;
    const int k = n + e;

    std::string out(1, d.negative ? '-' : ' ');
    if (e < -7 || k > 7) {
        out += d.digits[0];
        if (n > 1) {
            out += '.';
            out.append(d.digits, 1);
        }
        out += 'E';
        appendExponent(out, k - 1);
    } else if (k <= 0) {
        out += '.';
        out.append(static_cast<std::size_t>(-k), '0');
        out += d.digits;
    } else if (k >= n) {
        out += d.digits;
        out.append(static_cast<std::size_t>(k - n), '0');
    } else {
        out.append(d.digits, 0, static_cast<std::size_t>(k));
        out += '.';
        out.append(d.digits, static_cast<std::size_t>(k));
    }
    out += ' ';
    return out;
}

std::string formatNumberField(float value, int p, int q) {
    const DecimalDigits d = decimalDigits(value);
    const int s = d.negative ? 1 : 0;
    int k = d.pointPosition();

    DecimalDigits shown = d;
    if (k + q >= 0) {
        shown = roundDigits(d, k + q);
        k = isZero(shown) ? 0 : shown.pointPosition();
    }
    // When k + q < 0 every shown place lies above the first digit, so all of them are zeros.

    const int i = k > 0 ? k : 0;
    const int o = i + s - p;
    std::string out;

    if (o >= 5) {
        // Exponent form; one of the places before the point holds the sign.
        DecimalDigits r = roundDigits(d, 1 + q);
        out += '%';
        out += d.negative ? '-' : ' ';
        out += r.digits[0];
        if (q > 0) {
            out += '.';
            for (int j = 1; j <= q; ++j) {
                std::size_t index = static_cast<std::size_t>(j);
                out += index < r.digits.size() ? r.digits[index] : '0';
            }
        }
        out += 'E';
        appendExponent(out, r.pointPosition() - 1);
        return out;
    }

    if (o <= 0) {
        int blanks = -o;
        bool leadingZero = blanks >= 1 && k <= 0;
        if (leadingZero) --blanks;
        out.append(static_cast<std::size_t>(blanks), ' ');
        if (d.negative) out += '-';
        if (leadingZero) out += '0';
    } else {
        out += '%';
        if (d.negative) out += '-';
    }
    for (int power = i - 1; power >= 0; --power) out += digitAt(shown, power);
    if (q > 0) {
        out += '.';
        for (int power = -1; power >= -q; --power) out += digitAt(shown, power);
    }
    return out;
}

std::string formatRankedRow(float rank, std::string_view label, float percentage) {
    constexpr std::size_t kLabelWidth = 23;
    std::string row = formatNumberField(rank, 2, 0);
    row += ' ';
    std::string_view shown = label.substr(0, kLabelWidth);
    row += shown;
    row.append(kLabelWidth - shown.size(), ' ');
    row += "    ";
    row += formatNumberField(percentage, 2, 2);
    return row;
}

// ---------------------------------------------------------------------------------------------
// Parsing. One parser serves both a text (parseNumber) and a score-log item read straight from
// the file (readNumberItem), so that an item of any length is read in constant memory. A source
// gives peek() (a byte 0 to 255, or -1 where the number's text ends) and advance().

namespace {

struct TextSource {
    std::string_view text;
    std::size_t pos;
    int peek() const { return pos < text.size() ? static_cast<unsigned char>(text[pos]) : -1; }
    void advance() { if (pos < text.size()) ++pos; }
};

bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

template <class Source>
void skipBlanks(Source& in) {
    while (isBlank(in.peek())) in.advance();
}

constexpr int kSignificantDigits = 18;
constexpr int kExponentLimit = 32767;

// What the type mark needs to know of the number in front of it.
struct WholeNumber {
    bool whole;          // written without point and exponent
    std::int64_t value;  // valid when whole and inRange32
    bool inRange32;
};

template <class Source>
void readTypeMark(Source& in, const WholeNumber& number) {
    skipBlanks(in);
    int c = in.peek();
    if (c == '!' || c == '#') {
        in.advance();
    } else if (c == '%') {
        if (!number.whole || !number.inRange32 || number.value < -32768 || number.value > 32767)
            throw ErrorStop{kTypeMismatch};
        in.advance();
    } else if (c == '&') {
        if (!number.whole || !number.inRange32) throw ErrorStop{kTypeMismatch};
        in.advance();
    }
}

int digitValue(int c, int base) {
    int v = -1;
    if (isDigit(c)) v = c - '0';
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    return v < base ? v : -1;
}

// "&H..." and "&O..." / "&...", the "&" already consumed. No blanks inside.
template <class Source>
float parseIntegerForm(Source& in) {
    int base = 8;
    int c = in.peek();
    if (c == 'H' || c == 'h') {
        base = 16;
        in.advance();
    } else if (c == 'O' || c == 'o') {
        in.advance();
    }
    bool negative = false;
    c = in.peek();
    if (c == '+' || c == '-') {
        negative = c == '-';
        in.advance();
    }
    // Digits beyond 32 bits wrap: only the low 32 bits are kept.
    std::uint32_t digits = 0;
    for (int v; (v = digitValue(in.peek(), base)) >= 0; in.advance())
        digits = digits * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(v);

    std::int64_t value = digits < 65536 ? static_cast<std::int16_t>(digits)
                                        : static_cast<std::int32_t>(digits);
    if (negative) value = -value;
    readTypeMark(in, {true, value, value >= INT32_MIN && value <= INT32_MAX});
    return static_cast<float>(value);
}

// The nearest single-precision value of digits x 10^power, rounded first to double.
float decimalToFloat(const char* digits, int count, std::int64_t power) {
    // The magnitude lies below 10^order and at or above 10^(order - 1).
    std::int64_t order = count + power;
    if (order > 39) throw ErrorStop{kOverflow};  // at least 1E+39
    if (order < -46) return 0;                    // below 1E-46, under half the least float

    char text[48];
    char* end = std::copy(digits, digits + count, text);
    *end++ = 'e';
    end = std::to_chars(end, text + sizeof text, power).ptr;
    double wide = doubleOfDecimal(text, end);
    // From this midpoint between the largest float and 2^128 upward, rounding gives infinity.
    if (wide >= 0x1.ffffffp127) throw ErrorStop{kOverflow};
    return static_cast<float>(wide);
}

template <class Source>
float parseDecimal(Source& in) {
    bool negative = false;
    int c = in.peek();
    if (c == '+' || c == '-') {
        negative = c == '-';
        in.advance();
        skipBlanks(in);
    }

    char digits[kSignificantDigits];
    int count = 0;
    std::int64_t power = 0;  // of the last kept digit
    bool point = false;
    for (c = in.peek(); isDigit(c) || (c == '.' && !point); c = in.peek()) {
        in.advance();
        if (c == '.') {
            point = true;
        } else if (count == 0 && c == '0') {
            if (point) --power;  // a zero between the point and the first significant digit
        } else if (count < kSignificantDigits) {
            digits[count++] = static_cast<char>(c);
            if (point) --power;
        } else if (!point) {
            ++power;  // digits past the 18th only raise the power before the point
        }
        skipBlanks(in);
    }

    bool exponentWritten = false;
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
        exponentWritten = true;
        in.advance();
        skipBlanks(in);
        bool negativeExponent = false;
        c = in.peek();
        if (c == '+' || c == '-') {
            negativeExponent = c == '-';
            in.advance();
            skipBlanks(in);
        }
        int exponent = 0;
        for (c = in.peek(); isDigit(c); c = in.peek()) {
            in.advance();
            exponent = std::min(exponent * 10 + (c - '0'), kExponentLimit);
            skipBlanks(in);
        }
        power += negativeExponent ? -exponent : exponent;
    }

    WholeNumber whole{!point && !exponentWritten, 0, false};
    if (whole.whole && count + power <= 10) {  // at most ten digits: within 64 bits, easily
        std::int64_t magnitude = 0;
        for (int j = 0; j < count; ++j) magnitude = magnitude * 10 + (digits[j] - '0');
        for (std::int64_t j = 0; j < power; ++j) magnitude *= 10;
        whole.value = negative ? -magnitude : magnitude;
        whole.inRange32 = whole.value >= INT32_MIN && whole.value <= INT32_MAX;
    }
    readTypeMark(in, whole);

    if (count == 0) return 0;  // all digits zero, or none: zero without a sign
    float magnitude = decimalToFloat(digits, count, power);
    return negative ? -magnitude : magnitude;
}

template <class Source>
float parseFrom(Source& in) {
    skipBlanks(in);
    if (in.peek() == '&') {
        in.advance();
        return parseIntegerForm(in);
    }
    return parseDecimal(in);
}

constexpr int kEndOfFileByte = 26;

int peekFile(ByteStream& in) {
    int b = in.peek();
    return b == kEndOfFileByte ? -1 : b;
}

// The characters of one score-log item, straight from the file: peek() gives -1 where the item
// ends (space, comma, carriage return, end of file) and leaves that byte unread. NUL bytes are
// dropped as if they were not there, so a NUL between a line feed and a carriage return does not
// keep the carriage return from being dropped.
class ItemSource {
public:
    explicit ItemSource(ByteStream& in) : in_(in) {}

    int peek() {
        for (;;) {
            int b = peekFile(in_);
            if (b == 0 || (b == '\r' && afterLineFeed_)) {
                if (b == '\r') afterLineFeed_ = false;
                in_.advance();
                continue;
            }
            if (b == -1 || b == ' ' || b == ',' || b == '\r') {
                end_ = b;
                return -1;
            }
            return b;
        }
    }

    void advance() {
        int b = peek();
        if (b == -1) return;
        afterLineFeed_ = b == '\n';
        in_.advance();
    }

    // Reads what the parser left of the item; gives the byte that ended it (-1: end of file).
    int finish() {
        while (peek() != -1) advance();
        return end_;
    }

private:
    ByteStream& in_;
    bool afterLineFeed_ = false;
    int end_ = -1;
};

}  // namespace

ParsedNumber parseNumber(std::string_view text, std::size_t start) {
    TextSource in{text, std::min(start, text.size())};
    float value = parseFrom(in);
    return {value, in.pos};
}

float readNumberItem(ByteStream& in) {
    while (peekFile(in) == ' ') in.advance();
    if (peekFile(in) == -1) throw ErrorStop{kInputPastEndOfFile};

    ItemSource item(in);
    float value = 0;
    std::optional<ErrorStop> failure;
    try {
        value = parseFrom(item);
    } catch (const ErrorStop& stop) {
        failure = stop;  // the item and its separator are read before the program stops
    }
    int end = item.finish();

    if (end == ',') {
        in.advance();
    } else if (end == '\r') {
        in.advance();
        if (peekFile(in) == '\n') in.advance();
    } else if (end == ' ') {
        while (peekFile(in) == ' ') in.advance();
        int b = peekFile(in);
        if (b == ',') {
            in.advance();
        } else if (b == '\r') {
            in.advance();
            if (peekFile(in) == '\n') in.advance();
        }
    }

    if (failure) throw *failure;
    return value;
}

}  // namespace dalven
