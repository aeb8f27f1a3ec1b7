// The 80x25 text screen: cells, the cursor with its wrap-pending column, the current colour,
// and the text-window rules (line end, scrolling of rows 1-24, the fit rule). No I/O.
#pragma once

#include <array>
#include <string_view>

namespace dalven {

struct Cell {
    unsigned char code = ' ';
    unsigned char color = 7;  // foreground 0-15; the background is always black
    bool asFound = true;      // not yet touched by the program: the terminal shows what it showed before

    bool operator==(const Cell&) const = default;
};

class Screen {
public:
    static constexpr int kRows = 25;
    static constexpr int kColumns = 80;
    static constexpr int kWindowRows = 24;   // the text window: rows 1 to 24
    static constexpr int kWrapPending = 81;  // the cursor column after a character in column 80

    Screen();

    // Where the terminal's cursor stood when the program took the screen over. Row 25 is
    // taken as row 24 with a scroll owed to the first operation that touches the screen.
    void takeOver(int row, int column);

    void clear(bool labelLine);
    void setColor(int color) { color_ = color; }
    void locate(int row, int column);

    // Writes the characters at the cursor (wrapping, scrolling); no fit rule, no line end.
    void writeCharacters(std::string_view text);
    void lineEnd();
    // True when the fit rule asks for a line end before `length` characters.
    bool needsLineEndBefore(std::size_t length) const;

    // Plain output outside the text window (the error report and the key wait at the end): a new
    // row there may reach row 25, and on row 25 it scrolls the whole screen.
    void plainLineEnd();
    void writePlain(std::string_view text);

    // Puts a character in a cell without moving the cursor (the line editor's redraw).
    void putCell(int row, int column, unsigned char code);

    const Cell& cell(int row, int column) const { return cells_[row - 1][column - 1]; }
    int row() const { return row_; }
    int column() const { return column_; }
    int color() const { return color_; }
    // Counts the scrolls of the text window, so a display can scroll instead of redrawing.
    unsigned long scrollCount() const { return scrolls_; }
    // Counts the scrolls of the whole screen that plain output made at its bottom.
    unsigned long plainScrollCount() const { return plainScrolls_; }
    // Moves the cursor without any screen rule (the line editor returning to a position).
    void setCursor(int row, int column) { row_ = row; column_ = column; }

    // The text of a row as code page 866 codes, trailing blanks kept.
    std::string_view rowText(int row) const;

private:
    void settleOwedScroll();
    void scrollWindow();
    void scrollRows(int rows);

    std::array<std::array<Cell, kColumns>, kRows> cells_;
    mutable std::array<char, kColumns> rowBuffer_{};
    int row_ = 1;
    int column_ = 1;
    int color_ = 7;
    bool scrollOwed_ = false;
    unsigned long scrolls_ = 0;
    unsigned long plainScrolls_ = 0;
};

}  // namespace dalven
