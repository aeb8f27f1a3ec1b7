// parseNumber on arbitrary bytes from any start position. The first byte picks the start;
// the rest is the text, in a buffer of its own size so that a read past it is caught.
// A plain decimal number (no blanks inside, no type mark, at most 18 digits) must read as
// strtod reads it, rounded to single precision.
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/errors.h"
#include "console/numbers.h"
#include "fuzz_check.h"

using namespace dalven;

namespace {

struct PlainNumber {
    std::string text;  // for strtod: the exponent letter as "E"
    bool allZero = true;
};

// The plain decimal number at the start of `s` when nothing behind it could continue it or
// be its type mark, and it is small enough for strtod and the parser to agree on.
std::optional<PlainNumber> plainNumber(std::string_view s) {
    PlainNumber n;
    std::size_t i = 0;
    auto digit = [&](std::size_t k) { return k < s.size() && std::isdigit(static_cast<unsigned char>(s[k])); };
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) n.text += s[i++];
    std::size_t digits = 0, significant = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (digit(i)) {
            ++digits;
            if (s[i] != '0') n.allZero = false;
            if (!n.allZero || significant) ++significant;
        } else if (s[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
        n.text += s[i];
    }
    if (digits == 0 || significant > 18 || n.text.size() > 400) return std::nullopt;
    if (i < s.size() && std::strchr("EeDd", s[i]) && s[i] != '\0') {
        std::size_t k = i + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        if (!digit(k)) return std::nullopt;
        std::string exponent = "E";
        exponent.append(s.substr(i + 1, k - i - 1));
        int value = 0;
        for (; digit(k); ++k) {
            value = value * 10 + (s[k] - '0');
            if (value > 400) return std::nullopt;
            exponent += s[k];
        }
        n.text += exponent;
        i = k;
    }
    if (i < s.size() && std::strchr(" \t\r\n.0123456789EeDd+-!#%&", s[i]) && s[i] != '\0') return std::nullopt;
    return n;
}

void checkAgainstStrtod(std::string_view rest, const ParsedNumber* number, const ErrorStop* stop) {
    std::size_t blanks = 0;
    while (blanks < rest.size() && std::strchr(" \t\r\n", rest[blanks]) && rest[blanks] != '\0') ++blanks;
    std::optional<PlainNumber> plain = plainNumber(rest.substr(blanks));
    if (!plain) return;
    const double wide = std::strtod(plain->text.c_str(), nullptr);
    // Right at the top of the single-precision range the point of overflow is the parser's own.
    if (std::fabs(wide) > 3.4028234e38 && std::fabs(wide) < 3.4028236e38) return;
    const float expected = static_cast<float>(wide);
    if (std::isinf(expected)) {
        FUZZ_CHECK(stop && stop->number == kOverflow);
        return;
    }
    FUZZ_CHECK(number);
    FUZZ_CHECK(number->value == expected);
    if (plain->allZero) FUZZ_CHECK(!std::signbit(number->value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t length = size - 1;
    auto buffer = std::make_unique<char[]>(length);
    for (std::size_t i = 0; i < length; ++i) buffer[i] = static_cast<char>(data[i + 1]);
    const std::string_view text(buffer.get(), length);
    // Start positions up to two behind the end: a start past the text reads nothing.
    const std::size_t start = data[0] % (length + 3);

    const std::string_view rest = text.substr(std::min(start, length));
    ParsedNumber number;
    try {
        number = parseNumber(text, start);
    } catch (const ErrorStop& stop) {
        FUZZ_CHECK(stop.number == kOverflow || stop.number == kTypeMismatch);
        checkAgainstStrtod(rest, nullptr, &stop);
        return 0;
    }
    checkAgainstStrtod(rest, &number, nullptr);
    FUZZ_CHECK(number.end >= std::min(start, length));
    FUZZ_CHECK(number.end <= length);
    FUZZ_CHECK(std::isfinite(number.value));
    if (number.end == std::min(start, length)) FUZZ_CHECK(number.value == 0);

    // The list form of every value reads back without a failure, as its 7-digit rounding.
    const std::string list = formatListForm(number.value);
    float again = 0;
    try {
        again = parseNumber(list).value;
    } catch (const ErrorStop&) {
        FUZZ_CHECK(!"the list form of a value does not read back");
    }
    const float v = number.value;
    FUZZ_CHECK(std::fabs(again - v) <= std::fabs(v) * 1e-6f + 3e-45f);
    return 0;
}
