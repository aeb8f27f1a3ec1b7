/*
 * Walks a list of lines as one stream of comma-separated items. Both read methods skip leading
 * blanks, take one item at pos_ in the current line, and leave through finishItem, which sets up
 * the next read. No item spans two lines and nothing moves backwards, so callers must ask for
 * items in the order the lines hold them.
 */
#include "bank/bank_cursor.h"

#include "bank/bank_lines.h"
#include "console/errors.h"
#include "console/numbers.h"

namespace dalven {

BankCursor::BankCursor() : lines_(kBankLines, kBankLineCount) {}

BankCursor::BankCursor(std::span<const std::string_view> lines) : lines_(lines) {}

void BankCursor::skipBlanks() {
    if (atEnd()) return;
    std::string_view line = lines_[line_];
    while (pos_ < line.size() && (line[pos_] == ' ' || line[pos_] == '\t' || line[pos_] == '\n')) ++pos_;
}

// The cursor stands on a comma or at the end of the line: it moves behind the comma, or to the
// start of the next line.
void BankCursor::finishItem() {
    // A comma at the end of a line leaves the cursor on that line, so "a," gives two texts: a,
    // then an empty one.
    if (pos_ < lines_[line_].size()) {
        ++pos_;
    } else {
        ++line_;
        pos_ = 0;
    }
}

std::string BankCursor::readText() {
    skipBlanks();
    if (atEnd()) throw ErrorStop{kOutOfData};
    std::string_view line = lines_[line_];
    std::string text;
    if (pos_ < line.size() && line[pos_] == '"') {
        std::size_t close = line.find('"', pos_ + 1);
        // Without a closing quote the text runs to the end of the line.
        std::size_t end = close == std::string_view::npos ? line.size() : close;
        text = line.substr(pos_ + 1, end - pos_ - 1);
        pos_ = close == std::string_view::npos ? line.size() : close + 1;
        skipBlanks();
        if (pos_ < line.size() && line[pos_] != ',') throw ErrorStop{kSyntaxError};
    } else {
        std::size_t comma = line.find(',', pos_);
        std::size_t end = comma == std::string_view::npos ? line.size() : comma;
        std::string_view item = line.substr(pos_, end - pos_);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        text = item;
        pos_ = end;
    }
    finishItem();
    return text;
}

float BankCursor::readNumber() {
    skipBlanks();
    if (atEnd()) throw ErrorStop{kOutOfData};
    std::string_view line = lines_[line_];
    ParsedNumber number = parseNumber(line, pos_);
    pos_ = number.end;
    skipBlanks();
    if (pos_ < line.size() && line[pos_] != ',') throw ErrorStop{kSyntaxError};
    finishItem();
    return number.value;
}

void BankCursor::skipItems(int count) {
    // Reading as text steps over numbers too, without parsing them.
    for (int i = 0; i < count; ++i) readText();
}

}  // namespace dalven
