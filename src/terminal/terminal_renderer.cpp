#include "terminal/terminal_renderer.h"

#include <algorithm>

#include "console/cp866.h"

namespace dalven {

namespace {

// PC colour numbers to ANSI colour numbers: PC 1 blue is ANSI 4, PC 4 red is ANSI 1, PC 6 brown
// is ANSI 3 (yellow); 8 to 15 are the bright ones.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool blank(const Cell& c) { return c.code == ' ' || c.code == 0 || c.code == 255; }

// Two cells look alike on the terminal: blanks look alike whatever their colour.
bool alike(const Cell& a, const Cell& b) {
    if (blank(a) && blank(b)) return true;
    return a.code == b.code && a.color == b.color;
}

// The column after the run of blanks of the program's own that starts at `from` (up to `width`).
int blankRunEnd(const Screen& screen, int row, int from, int width) {
    int end = from;
    while (end <= width && !screen.cell(row, end).asFound && blank(screen.cell(row, end))) ++end;
    return end;
}

}  // namespace

void TerminalRenderer::invalidate(const TerminalGeometry& geometry) {
    geometry_ = geometry;
    for (auto& row : shown_) row.fill(Shown{});
    color_ = -1;
    cursorRow_ = 0;
    cursor_ = CursorShape::Hidden;  // the next render starts by hiding it, then shows it as asked
    started_ = false;
}

void TerminalRenderer::moveTo(std::string& out, int row, int column) {
    if (row == cursorRow_ && column == cursorColumn_) return;
    out += "\x1b[" + std::to_string(geometry_.originRow + row - 1) + ";" + std::to_string(column) + "H";
    cursorRow_ = row;
    cursorColumn_ = column;
}

void TerminalRenderer::setForeground(std::string& out, int color) {
    if (color == color_) return;
    int ansi = kAnsiOfPc[color & 7];
    out += color >= 8 ? "\x1b[" + std::to_string(90 + ansi) + "m" : "\x1b[" + std::to_string(30 + ansi) + "m";
    color_ = color;
}

// Scrolls the terminal's rows 1 to `rows` (the text window, or the whole screen) as the screen
// scrolled them, so the rows that moved need not be drawn again. A scroll region spans the
// terminal's whole width: on a wider terminal it would move the text right of the screen too, so
// there the rows that moved are drawn again instead. Text the program found on the terminal
// cannot be drawn again, so while those rows hold some, they scroll with a region as any
// output would move them.
void TerminalRenderer::scrollBy(std::string& out, const Screen& screen, unsigned long count, int rows) {
    bool found = false;
    for (int r = 1; r <= rows && !found; ++r)
        for (int c = 1; c <= Screen::kColumns && !found; ++c) found = screen.cell(r, c).asFound;
    bool regionFits = geometry_.originRow + rows - 1 <= geometry_.rows &&
                      (geometry_.columns == Screen::kColumns || (found && geometry_.columns > Screen::kColumns));
    if (!regionFits || count >= static_cast<unsigned long>(rows)) {
        for (int r = 0; r < rows; ++r) shown_[r].fill(Shown{});
        return;
    }
    int top = geometry_.originRow;
    int bottom = top + rows - 1;
    out += "\x1b[" + std::to_string(top) + ";" + std::to_string(bottom) + "r";
    out += "\x1b[" + std::to_string(bottom) + ";1H";
    out.append(count, '\n');
    out += "\x1b[r";
    cursorRow_ = 0;
    int n = static_cast<int>(count);
    for (int r = 0; r < rows; ++r) {
        if (r + n < rows) {
            shown_[r] = shown_[r + n];
        } else if (geometry_.backgroundErase) {
            shown_[r].fill(Shown{Cell{' ', 7, false}, true});
        } else {
            shown_[r].fill(Shown{});  // scrolled in with the terminal's own background: draw it black
        }
    }
}

// Blanks in columns [from, to) of a row: erased in one step where the terminal erases with the
// current background, else written.
void TerminalRenderer::eraseBlanks(std::string& out, int row, int from, int to) {
    moveTo(out, row, from);
    if (geometry_.backgroundErase) {
        out += "\x1b[" + std::to_string(to - from) + "X";
        return;
    }
    out.append(static_cast<std::size_t>(to - from), ' ');
    cursorColumn_ += to - from;
    if (cursorColumn_ > geometry_.columns || to > Screen::kColumns) cursorRow_ = 0;
}

void TerminalRenderer::drawRow(std::string& out, const Screen& screen, int row) {
    if (geometry_.originRow + row - 1 > geometry_.rows) return;
    int width = std::min(Screen::kColumns, geometry_.columns);
    auto& shownRow = shown_[row - 1];
    auto needs = [&](int c) {
        const Cell& cell = screen.cell(row, c);
        if (cell.asFound) return false;
        return !shownRow[c - 1].known || !alike(shownRow[c - 1].cell, cell);
    };
    int c = 1;
    while (c <= width) {
        if (!needs(c)) {
            ++c;
            continue;
        }
        moveTo(out, row, c);
        // A run of blanks is erased in one step.
        int end = blankRunEnd(screen, row, c, width);
        if (end - c >= 5) {
            eraseBlanks(out, row, c, end);
            for (int k = c; k < end; ++k) shownRow[k - 1] = Shown{screen.cell(row, k), true};
            c = end;
            continue;
        }
        // Otherwise write cells up to the next stretch that needs nothing.
        while (c <= width) {
            const Cell& cell = screen.cell(row, c);
            if (cell.asFound) break;
            if (!needs(c)) {
                int gap = c;
                while (gap <= width && gap - c < 4 && !needs(gap) && !screen.cell(row, gap).asFound) ++gap;
                if (gap > width || gap - c >= 4 || screen.cell(row, gap).asFound) break;
            }
            if (!blank(cell)) setForeground(out, cell.color);
            appendUtf8(out, blank(cell) ? U' ' : cp866ToUnicode(cell.code));
            shownRow[c - 1] = Shown{cell, true};
            ++c;
            ++cursorColumn_;
            // Writing the last column leaves terminals in states of their own: place anew.
            if (cursorColumn_ > geometry_.columns || c > Screen::kColumns) cursorRow_ = 0;
            if (blankRunEnd(screen, row, c, width) - c >= 5 && needs(c)) break;
        }
    }
}

std::string TerminalRenderer::render(const Screen& screen, CursorShape cursor) {
    std::string out;
    if (!started_) {
        out += "\x1b[?25l\x1b[0;40m";
        color_ = -1;
        started_ = true;
    }
    // Scrolls made before the first render count too: the text the program found on the
    // terminal moves up with the window (a start on the last row scrolls it once).
    if (screen.scrollCount() != scrolls_) scrollBy(out, screen, screen.scrollCount() - scrolls_, Screen::kWindowRows);
    scrolls_ = screen.scrollCount();
    if (screen.plainScrollCount() != plainScrolls_)
        scrollBy(out, screen, screen.plainScrollCount() - plainScrolls_, Screen::kRows);
    plainScrolls_ = screen.plainScrollCount();
    for (int row = 1; row <= Screen::kRows; ++row) drawRow(out, screen, row);
    if (finishing_) eraseAfterCursor(out, screen);

    int column = std::min(screen.column(), Screen::kColumns);
    int row = screen.row();
    if (geometry_.originRow + row - 1 <= geometry_.rows) moveTo(out, row, std::min(column, geometry_.columns));
    if (cursor != cursor_) {
        if (cursor == CursorShape::Hidden) {
            out += "\x1b[?25l";
        } else {
            if (geometry_.linuxConsole) {
                out += cursor == CursorShape::Underline ? "\x1b[?2c" : "\x1b[?4c";
            } else {
                out += cursor == CursorShape::Underline ? "\x1b[3 q" : "\x1b[1 q";
            }
            shapeChanged_ = true;
            out += "\x1b[?25h";
        }
        cursor_ = cursor;
    }
    return out;
}

// At the end the colours are reset first, so that no cell the shell writes on after the program,
// and not its cursor, takes the program's last colour.
void TerminalRenderer::eraseAfterCursor(std::string& out, const Screen& screen) {
    finishing_ = false;
    out += "\x1b[0m";
    color_ = -1;
    int width = std::min(Screen::kColumns, geometry_.columns);
    for (int row = screen.row(); row <= Screen::kRows; ++row) {
        if (geometry_.originRow + row - 1 > geometry_.rows) break;
        int c = row == screen.row() ? std::min(screen.column(), Screen::kColumns) : 1;
        while (c <= width) {
            const Cell& cell = screen.cell(row, c);
            if (cell.asFound || !blank(cell)) {
                ++c;
                continue;
            }
            int end = blankRunEnd(screen, row, c, width);
            eraseBlanks(out, row, c, end);
            for (int k = c; k < end; ++k) shown_[row - 1][k - 1] = Shown{};
            c = end;
        }
    }
}

std::string TerminalRenderer::restoreSequence() const {
    std::string out = "\x1b[0m";
    if (shapeChanged_) out += geometry_.linuxConsole ? "\x1b[?0c" : "\x1b[0 q";
    out += "\x1b[?25h";
    return out;
}

}  // namespace dalven
