/*
 * Keeps the screen as a grid of cells plus a cursor counted from 1, so array indexes are one less.
 * Text takes one of two paths: window output scrolls rows 1 to 24 and leaves row 25 alone, plain
 * output may reach row 25 and scrolls everything. Both wrap lazily: column 81 means the row is
 * full, and the line end comes only with the next character.
 */
#include "console/screen.h"

#include <cassert>
#include <string>

namespace dalven {

Screen::Screen() = default;

void Screen::takeOver(int row, int column) {
    row_ = row;
    column_ = column;
    if (row_ >= kRows) {
        row_ = kWindowRows;
        scrollOwed_ = true;
    }
}

// The cursor came from row 25 of the terminal: the first touch scrolls as a line end on
// row 24 would.
void Screen::settleOwedScroll() {
    if (!scrollOwed_) return;
    scrollOwed_ = false;
    scrollWindow();
}

void Screen::scrollWindow() {
    scrollRows(kWindowRows);
    ++scrolls_;
}

// Moves rows 2 to `rows` up by one and blanks row `rows` in the current colour.
void Screen::scrollRows(int rows) {
    // Top to bottom, so each row is copied upward before it is itself overwritten.
    for (int r = 0; r < rows - 1; ++r) cells_[r] = cells_[r + 1];
    for (Cell& c : cells_[rows - 1]) c = Cell{' ', static_cast<unsigned char>(color_), false};
}

void Screen::clear(bool labelLine) {
    // A cleared screen has nothing left to scroll, so the debt is dropped uncounted.
    scrollOwed_ = false;
    Cell blank{' ', static_cast<unsigned char>(color_), false};
    for (auto& row : cells_) row.fill(blank);
    if (labelLine) {
        for (int k = 1; k <= 10; ++k) {
            std::string field = std::to_string(k);
            // Fields are 8 columns wide: label 10 starts at index 72, column 73.
            for (size_t i = 0; i < field.size(); ++i) cells_[kRows - 1][(k - 1) * 8 + i].code = field[i];
        }
    }
    row_ = 1;
    column_ = 1;
}

void Screen::locate(int row, int column) {
    settleOwedScroll();
    row_ = row;
    column_ = column;
}

void Screen::lineEnd() {
    settleOwedScroll();
    // A cursor on row 25 also ends up on row 24 after the scroll.
    if (row_ >= kWindowRows) {
        scrollWindow();
        row_ = kWindowRows;
    } else {
        ++row_;
    }
    column_ = 1;
}

bool Screen::needsLineEndBefore(std::size_t length) const {
    if (length == 0 || column_ == 1) return false;
    // At column 71 ten cells are left: length 10 fits, 11 asks for a line end.
    int left = column_ >= kWrapPending ? 0 : kWrapPending - column_;
    return length > static_cast<std::size_t>(left);
}

void Screen::writeCharacters(std::string_view text) {
    settleOwedScroll();
    for (unsigned char c : text) {
        if (column_ >= kWrapPending) lineEnd();
        // Only the line editor's own rows can lie on row 25; text never starts there.
        assert(row_ >= 1 && row_ <= kRows);
        cells_[row_ - 1][column_ - 1] = Cell{c, static_cast<unsigned char>(color_), false};
        ++column_;
    }
}

void Screen::plainLineEnd() {
    settleOwedScroll();
    if (row_ >= kRows) {
        scrollRows(kRows);
        ++plainScrolls_;
    } else {
        ++row_;
    }
    column_ = 1;
}

void Screen::writePlain(std::string_view text) {
    settleOwedScroll();
    for (unsigned char c : text) {
        if (column_ >= kWrapPending) plainLineEnd();
        cells_[row_ - 1][column_ - 1] = Cell{c, static_cast<unsigned char>(color_), false};
        ++column_;
    }
}

void Screen::putCell(int row, int column, unsigned char code) {
    cells_[row - 1][column - 1] = Cell{code, static_cast<unsigned char>(color_), false};
}

std::string_view Screen::rowText(int row) const {
    // The view points into one shared buffer, so the next call for any row overwrites it.
    for (int c = 0; c < kColumns; ++c) rowBuffer_[c] = static_cast<char>(cells_[row - 1][c].code);
    return {rowBuffer_.data(), rowBuffer_.size()};
}

}  // namespace dalven
