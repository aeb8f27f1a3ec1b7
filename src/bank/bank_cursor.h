// The one forward-only reading position in the bank: hands out its items as texts or numbers.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace dalven {

class BankCursor {
public:
    // Reads the given lines; by default the embedded bank.
    BankCursor();
    explicit BankCursor(std::span<const std::string_view> lines);

    // Each throws ErrorStop: kOutOfData at the end of the bank, kSyntaxError for an item that
    // does not have its form, kOverflow or kTypeMismatch for a number that cannot be read.
    std::string readText();
    float readNumber();
    void skipItems(int count);

    bool atEnd() const { return line_ >= lines_.size(); }

private:
    void skipBlanks();
    void finishItem();  // behind a comma, or on to the next line

    std::span<const std::string_view> lines_;
    std::size_t line_ = 0;
    std::size_t pos_ = 0;
};

}  // namespace dalven
