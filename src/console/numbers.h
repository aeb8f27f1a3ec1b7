// The text forms of numbers: list form, number fields, the ranked row, and number parsing.
// Every form is built from the decimal digits of the single-precision value.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dalven {

struct DecimalDigits {
    bool negative = false;
    std::string digits = "0";  // 1 to 16 digits, no trailing zeros; zero is "0"
    int exponent = 0;          // the power of ten of the last digit

    int pointPosition() const { return static_cast<int>(digits.size()) + exponent; }
    bool operator==(const DecimalDigits&) const = default;
};

DecimalDigits decimalDigits(float value);

// Rounds half away from zero to n significant digits (n >= 0).
DecimalDigits roundDigits(DecimalDigits d, int n);

// Sign place, the number rounded to 7 significant digits, one trailing blank: " 12.25 ".
std::string formatListForm(float value);

// A number field with p places before the point and q decimals, "%" forms on overflow.
std::string formatNumberField(float value, int p, int q);

// The 35-character row of a report table, without its line end:
// rank field (p 2, q 0), a blank, the label cut or filled to 23, four blanks, percentage (p 2, q 2).
std::string formatRankedRow(float rank, std::string_view label, float percentage);

struct ParsedNumber {
    float value = 0;
    std::size_t end = 0;  // position behind the number and its type mark
};

// Reads one number from `text` beginning at `start`. Throws ErrorStop with kOverflow or
// kTypeMismatch. Never reads outside `text`.
ParsedNumber parseNumber(std::string_view text, std::size_t start = 0);

// A stream of bytes with one byte of look-ahead: the score log file, or a string in tests.
class ByteStream {
public:
    virtual ~ByteStream() = default;
    virtual int peek() = 0;      // the next byte 0 to 255, or -1 at the end
    virtual void advance() = 0;  // moves past the byte peek() gave
};

class StringByteStream : public ByteStream {
public:
    explicit StringByteStream(std::string_view data) : data_(data) {}
    int peek() override { return pos_ < data_.size() ? static_cast<unsigned char>(data_[pos_]) : -1; }
    void advance() override { if (pos_ < data_.size()) ++pos_; }
    std::size_t position() const { return pos_; }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

// Reads the next number item of a score log (byte 26 ends the file). Throws ErrorStop with
// kInputPastEndOfFile when the file ends before the item, and whatever parseNumber throws.
// Memory stays bounded however long the item is.
float readNumberItem(ByteStream& in);

}  // namespace dalven
