/*
 * Plays the renderer's bytes into a small terminal model and compares the cells it ends up with
 * against the Screen that was rendered. Rendered ties a renderer to a model of the same geometry,
 * and its render call passes the output through the model and also returns it, so a test can check
 * both the picture and the bytes sent. The model keeps its state between renders as a real
 * terminal does, so a wrong assumption by the renderer about what is already shown turns up as a
 * mismatch or a noted fault. The tests cover redrawing, colours, scrolling, erasing, found text,
 * small terminals, the cursor and the final restore.
 */
#include "terminal/terminal_renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cp866.h"

namespace dalven {
namespace {

constexpr char32_t kUntouched = U'¤';  // what the terminal showed before the program

// A small terminal that follows the sequences the renderer may send: cursor placement, SGR
// colours, erase of characters, scroll region, line feed, cursor visibility and shape. It notes
// every step that reaches beyond its size and every control byte it is asked to draw.
struct FakeTerminal {
    // A fresh cell has foreground 0, which no drawing can give, since the model's current
    // foreground starts at 37 and stays within 30 to 37 or 90 to 97.
    struct Cell {
        char32_t ch = kUntouched;
        int sgr = 0;  // the SGR foreground the character was drawn in
        int bg = 49;  // the SGR background it was drawn or erased in (49: the terminal's own)
    };
    int rows, columns;
    std::vector<std::vector<Cell>> cells;
    int row = 1, column = 1;
    // Set after a character lands in the last column: the cursor stays there and does not wrap. A
    // placement, a carriage return, a line feed or a scroll region clears it; drawing while it is
    // set is a fault.
    bool wrapPending = false;
    // The scroll region, both ends included and counted from 1; it starts as the whole terminal.
    int top = 1, bottom;
    int sgr = 37;
    int bg = 49;
    bool bce = true;  // erases (ECH, scrolling) in the current background, else in its own
    bool cursorVisible = true;
    std::vector<std::string> faults;
    std::vector<std::string> sequences;  // every CSI sequence, without the ESC [

    FakeTerminal(int rows_, int columns_)
        : rows(rows_), columns(columns_), cells(rows_, std::vector<Cell>(columns_)), bottom(rows_) {}

    // Rows and columns count from 1, as in the terminal's own sequences, while the vectors count
    // from 0.
    const Cell& at(int r, int c) const { return cells[r - 1][c - 1]; }

    // Each call starts between sequences, so a sequence must be complete within one call; one
    // split over two calls is noted as cut short. The bytes must be whole UTF-8 characters.
    void feed(const std::string& bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            unsigned char b = static_cast<unsigned char>(bytes[i]);
            if (b == 0x1b) {
                i = escape(bytes, i + 1);
            } else if (b == '\n') {
                lineFeed();
                ++i;
            } else if (b == '\r') {
                column = 1;
                wrapPending = false;
                ++i;
            } else if (b < 0x20 || b == 0x7f) {
                faults.push_back("control byte " + std::to_string(b));
                ++i;
            } else {
                // The lead byte gives the length, and the mask drops its marker bits: 0xe2 0x98
                // 0xba has length 3, so the lead leaves 2, the next byte makes it 0x98 and the
                // last one 0x263a.
                int length = b < 0x80 ? 1 : b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : 2;
                char32_t cp = length == 1 ? b : b & (0x7f >> length);
                for (int k = 1; k < length; ++k) cp = (cp << 6) | (bytes[i + k] & 0x3f);
                draw(cp);
                i += length;
            }
        }
    }

    // Takes the index just after the ESC and returns the index of the first byte after the
    // sequence, from which feed goes on.
    std::size_t escape(const std::string& bytes, std::size_t i) {
        if (i >= bytes.size() || bytes[i] != '[') {
            faults.push_back("escape without [");
            return i + 1;
        }
        // Parameter bytes lie below 0x40, so the first byte from 0x40 to 0x7e ends the sequence
        // and names it.
        std::size_t start = ++i;
        while (i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7e)) ++i;
        if (i >= bytes.size()) {
            faults.push_back("sequence cut short");
            return i;
        }
        std::string body = bytes.substr(start, i - start);
        char final = bytes[i];
        // Noted before it is interpreted, so sequences the model does not act on, such as cursor
        // shapes, can still be checked by the tests.
        sequences.push_back(body + final);
        std::vector<int> p;
        bool priv = !body.empty() && body[0] == '?';
        std::string digits = priv ? body.substr(1) : body;
        // Splits the numbers at the semicolons: "10;40" gives 10 and 40, "?25" gives 25, and an
        // empty body gives a single 0, which param then replaces with the fallback.
        int value = 0;
        for (char ch : digits) {
            if (ch >= '0' && ch <= '9') value = value * 10 + (ch - '0');
            if (ch == ';') {
                p.push_back(value);
                value = 0;
            }
        }
        p.push_back(value);
        auto param = [&](std::size_t k, int fallback) { return k < p.size() && p[k] > 0 ? p[k] : fallback; };
        if (final == 'H') {
            row = param(0, 1);
            column = param(1, 1);
            wrapPending = false;
            if (row > rows || column > columns) faults.push_back("cursor beyond the terminal: " + body);
            // The fault is already noted; holding the cursor inside keeps the later cell accesses
            // within the vectors.
            row = std::min(row, rows);
            column = std::min(column, columns);
        } else if (final == 'm' && !priv) {
            // Parameters apply from left to right, so "0;33" resets first and then sets the
            // foreground. Values not listed here leave the colours alone.
            for (int v : p) {
                if (v == 0) sgr = 37, bg = 49;
                if (v == 39) sgr = 37;
                if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) sgr = v;
                if ((v >= 40 && v <= 47) || v == 49) bg = v;
            }
        } else if (final == 'X') {
            int n = param(0, 1);
            if (column + n - 1 > columns) faults.push_back("erase beyond the terminal");
            // Erasing leaves the cursor where it is. Without background erase the blanks get the
            // terminal's own background 49, which expectShows does not accept for a black blank.
            for (int c = column; c < column + n && c <= columns; ++c) cells[row - 1][c - 1] = Cell{U' ', sgr, bce ? bg : 49};
        } else if (final == 'r') {
            // A bare "r" falls back to the full height. Setting a region also moves the cursor to
            // the top left corner, so the renderer has to place it again before it draws.
            top = param(0, 1);
            bottom = param(1, rows);
            if (bottom > rows) faults.push_back("scroll region beyond the terminal");
            row = 1;
            column = 1;
            wrapPending = false;
        } else if (priv && (final == 'h' || final == 'l') && p[0] == 25) {
            cursorVisible = final == 'h';
        }
        return i + 1;
    }

    // On the region's last row the region moves up by one and the cursor stays; elsewhere the
    // cursor goes down, stopping at the terminal's last row. The column is kept, as a line feed
    // does not imply a carriage return.
    void lineFeed() {
        wrapPending = false;
        if (row == bottom) {
            for (int r = top; r < bottom; ++r) cells[r - 1] = cells[r];
            // The row that scrolls in is blank in the current background if the terminal erases
            // that way, so a colour left set by the renderer shows up here.
            cells[bottom - 1].assign(columns, Cell{U' ', 37, bce ? bg : 49});
        } else if (row < rows) {
            ++row;
        }
    }

    void draw(char32_t cp) {
        if (wrapPending) faults.push_back("drawn past the last column");
        cells[row - 1][column - 1] = Cell{cp, sgr, bg};
        if (column == columns) {
            wrapPending = true;
        } else {
            ++column;
        }
    }

    int scrollRegions() const {
        int n = 0;
        // Counts the regions that were set; a bare "r", which gives the whole terminal back, is
        // left out.
        for (const std::string& s : sequences)
            if (s.back() == 'r' && s != "r") ++n;
        return n;
    }
};

int ansiOf(int pc) {
    // The PC numbers have blue as 1 and red as 4, ANSI the other way round, so the table reorders
    // them. Bit 3 means bright and adds 60: colour 12 is 12 & 7 = 4, thus 31, thus 91.
    const int base[8] = {30, 34, 32, 36, 31, 35, 33, 37};
    return base[pc & 7] + (pc >= 8 ? 60 : 0);
}

// Every cell the program touched shows its character (blanks as blanks) in its colour; every
// other cell shows what the terminal showed before.
void expectShows(const FakeTerminal& term, const Screen& screen, int originRow = 1) {
    int mismatches = 0;
    for (int r = 1; r <= Screen::kRows; ++r) {
        int tr = originRow + r - 1;
        // Screen rows that fall below a short terminal have nothing to compare with; the columns
        // are limited in the same way by the inner loop.
        if (tr > term.rows) break;
        for (int c = 1; c <= std::min(Screen::kColumns, term.columns); ++c) {
            const Cell& cell = screen.cell(r, c);
            const FakeTerminal::Cell& shown = term.at(tr, c);
            bool ok;
            if (cell.asFound) {
                ok = shown.ch == kUntouched;
            } else if (cell.code == ' ' || cell.code == 0 || cell.code == 255) {
                // A blank has no visible foreground, so only its background counts here: 40 was
                // drawn or erased in black, while 49 would let the terminal's own colour show
                // through.
                ok = (shown.ch == U' ' || shown.ch == U'\u00a0') && shown.bg == 40;  // blanks are black
            } else {
                ok = shown.ch == cp866ToUnicode(cell.code) && shown.sgr == ansiOf(cell.color);
            }
            // Reports the first five cells, so that one shifted row does not bury the log.
            if (!ok && ++mismatches <= 5) ADD_FAILURE() << "row " << r << " column " << c;
        }
    }
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(term.faults.empty()) << term.faults.front();
}

// The bytes without their CSI sequences: what gets drawn.
std::string drawnText(const std::string& out) {
    // Carriage returns and line feeds are kept, so comparing the result with plain text also
    // proves that none were sent.
    std::string text;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
            i += 2;
            while (i < out.size() && (out[i] < 0x40 || out[i] > 0x7e)) ++i;
        } else {
            text += out[i];
        }
    }
    return text;
}

// The 23 line ends leave the cursor on row 24, the last row of the window that scrolls, so the
// next line end scrolls it. The colours run from 1 to 14 and the star runs grow row by row, so no
// two rows look alike.
Screen sampleScreen() {
    Screen s;
    s.clear(true);
    for (int r = 1; r <= 23; ++r) {
        s.setColor(1 + r % 14);
        s.writeCharacters("Row " + std::to_string(r) + " \x8f\xe0\xa8\xa2\xa5\xe2 " + std::string(r, '*'));
        s.lineEnd();
    }
    s.setColor(7);
    return s;
}

// Sends one renderer's output to one terminal model. The constructor gives both the same geometry
// and calls invalidate before the first render.
struct Rendered {
    TerminalRenderer renderer;
    FakeTerminal term;
    TerminalGeometry geometry;
    explicit Rendered(TerminalGeometry g = {}) : term(g.rows, g.columns), geometry(g) {
        term.bce = g.backgroundErase;
        renderer.invalidate(g);
    }
    std::string render(const Screen& s, CursorShape cursor = CursorShape::Hidden) {
        std::string out = renderer.render(s, cursor);
        term.feed(out);
        return out;
    }
};

TEST(TerminalRendererTest, FirstRenderDrawsTheScreen) {
    Rendered t;
    Screen s = sampleScreen();
    t.render(s);
    expectShows(t.term, s);
    EXPECT_FALSE(t.term.cursorVisible);
}

TEST(TerminalRendererTest, UnchangedScreenSendsAtMostACursorMove) {
    Rendered t;
    Screen s = sampleScreen();
    t.render(s);
    // The second round shows that a render without changes also leaves the renderer's own record
    // as it was. Ten bytes hold a cursor placement, the longest on this terminal being 8 bytes, as
    // in ESC[25;80H.
    for (int i = 0; i < 2; ++i) {
        std::string again = t.render(s);
        EXPECT_EQ(drawnText(again), "");
        EXPECT_LE(again.size(), 10u) << ::testing::PrintToString(again);
    }
}

TEST(TerminalRendererTest, OneChangedCellSendsAShortSequence) {
    Rendered t;
    Screen s = sampleScreen();
    t.render(s);
    s.putCell(10, 40, 'Z');
    std::string out = t.render(s);
    EXPECT_EQ(drawnText(out), "Z");
    // A placement (8 bytes), a colour (5), the character and the cursor's way back (8) make 22 at
    // most, so the limit leaves no room for drawing the row again.
    EXPECT_LE(out.size(), 24u) << ::testing::PrintToString(out);
    expectShows(t.term, s);
}

TEST(TerminalRendererTest, PcColoursMapToAnsiColours) {
    for (int pc = 0; pc <= 15; ++pc) {
        // A new renderer and terminal for each colour, so that the colour sequence has to be sent
        // and cannot be left over from the round before.
        Rendered t;
        Screen s;
        s.clear(false);
        s.setColor(pc);
        s.writeCharacters("X");
        std::string out = t.render(s);
        EXPECT_NE(out.find("\x1b[" + std::to_string(ansiOf(pc)) + "m"), std::string::npos) << pc;
        EXPECT_EQ(t.term.at(1, 1).sgr, ansiOf(pc)) << pc;
    }
    // Fixed values, because the loop above uses ansiOf for its expectations and would not notice
    // an error in the table.
    EXPECT_EQ(ansiOf(1), 34);
    EXPECT_EQ(ansiOf(4), 31);
    EXPECT_EQ(ansiOf(6), 33);
    EXPECT_EQ(ansiOf(8), 90);
    EXPECT_EQ(ansiOf(15), 97);
}

TEST(TerminalRendererTest, LowCodesAreDrawnAsGlyphsNeverAsControls) {
    Rendered t;
    Screen s;
    s.clear(false);
    std::string codes;
    for (int c = 1; c < 32; ++c) codes += static_cast<char>(c);
    codes += '\x7f';
    s.writeCharacters(codes);
    std::string out = t.render(s);
    // The loop variable is unsigned, so UTF-8 bytes from 0x80 up count as large values and not as
    // negative ones.
    for (unsigned char b : drawnText(out)) EXPECT_GE(b, 0x20) << int(b);
    EXPECT_EQ(t.term.at(1, 1).ch, U'\u263a');
    // Column 13 holds code 13, which would be a carriage return if it were sent as it is.
    EXPECT_EQ(t.term.at(1, 13).ch, U'\u266a');
    expectShows(t.term, s);
}

TEST(TerminalRendererTest, WindowScrollIsSentAsATerminalScroll) {
    struct Case {
        TerminalGeometry geometry;
    };
    const Case cases[] = {
        {TerminalGeometry{}},
        {TerminalGeometry{40, 80, 10, false}},
    };
    for (const Case& c : cases) {
        Rendered t(c.geometry);
        Screen s = sampleScreen();
        s.writeCharacters("bottom row");
        std::string full = t.render(s);
        // The cursor stands on the window's last row, so each of the two line ends scrolls by one,
        // and a single render has to send both scrolls.
        s.lineEnd();
        s.writeCharacters("new row");
        s.lineEnd();
        s.writeCharacters("newer row");
        std::string out = t.render(s);
        // The region covers the window's 24 rows and leaves out the label line below: with the
        // screen starting at row 10 it is 10 to 33, and the labels stay on row 34.
        const int top = c.geometry.originRow, bottom = top + 23;
        EXPECT_NE(out.find("\x1b[" + std::to_string(top) + ";" + std::to_string(bottom) + "r"), std::string::npos)
            << ::testing::PrintToString(out);
        EXPECT_NE(out.find("\n"), std::string::npos);
        EXPECT_LT(out.size(), full.size() / 4);
        EXPECT_EQ(drawnText(out).find("Row"), std::string::npos);  // moved rows are not drawn again
        expectShows(t.term, s, c.geometry.originRow);
        EXPECT_EQ(t.term.at(top + 24, 1).ch, U'1');  // the label line stayed put
    }
}

// A terminal of some size and kind: what the renderer is told, and how the terminal erases.
struct TerminalCase {
    const char* name;
    TerminalGeometry geometry;
};

// Exactly 80 columns and more than 80 are both here, as a scroll region moves whole terminal rows.
// The 81-column case is the narrowest with a cell beside the screen, and the last one ends exactly
// on the bottom row: 6 + 25 - 1 = 30.
const TerminalCase kTerminals[] = {
    {"80x25 with background erase (xterm)", {25, 80, 1, false, true}},
    {"80x25 without it (screen, tmux)", {25, 80, 1, false, false}},
    {"120x40 with background erase, screen at the top", {40, 120, 1, false, true}},
    {"120x40 without it, screen lower down", {40, 120, 9, false, false}},
    {"81x25 with background erase", {25, 81, 1, false, true}},
    {"80x30 without it, screen at the bottom", {30, 80, 6, false, false}},
};

// Marks every cell of the terminal outside the 80x25 screen with a character of its own.
void markAround(FakeTerminal& term, int originRow) {
    // The marks change with row and column, so a shifted cell is noticed too: row 1, column 81
    // gets 88 % 26 = 10, a 'k', while the row below it gets an 'r'. They are written straight into
    // the cells and leave no trace in the sequences.
    for (int r = 1; r <= term.rows; ++r)
        for (int c = 1; c <= term.columns; ++c)
            if (r < originRow || r >= originRow + Screen::kRows || c > Screen::kColumns)
                term.cells[r - 1][c - 1].ch = U'a' + (r * 7 + c) % 26;
}

void expectAroundUntouched(const FakeTerminal& term, int originRow, const std::string& when) {
    int faults = 0;
    for (int r = 1; r <= term.rows; ++r)
        for (int c = 1; c <= term.columns; ++c)
            if (r < originRow || r >= originRow + Screen::kRows || c > Screen::kColumns) {
                const FakeTerminal::Cell& cell = term.at(r, c);
                // The background is compared as well, since an erase or a scroll could leave
                // colour behind.
                if ((cell.ch != U'a' + (r * 7 + c) % 26 || cell.bg != 49) && ++faults <= 3)
                    ADD_FAILURE() << when << ": row " << r << " column " << c << " was touched";
            }
}

TEST(TerminalRendererTest, EveryTerminalShowsTheScreenAndNothingAroundIt) {
    for (const TerminalCase& c : kTerminals) {
        SCOPED_TRACE(c.name);
        const TerminalGeometry& g = c.geometry;
        Rendered t(g);
        markAround(t.term, g.originRow);
        // Every step renders to the same terminal, so each one builds on the picture left by the
        // steps before it.
        auto step = [&](const Screen& s, const std::string& when) {
            SCOPED_TRACE(when);
            t.render(s);
            expectShows(t.term, s, g.originRow);
            expectAroundUntouched(t.term, g.originRow, when);
        };

        Screen s = sampleScreen();
        step(s, "first screen");
        // The title's way: 24 line ends after a clear scroll the window by one row.
        s.clear(false);
        for (int r = 1; r <= 24; ++r) {
            s.setColor(1 + r % 14);
            s.writeCharacters("Title row " + std::to_string(r));
            s.lineEnd();
        }
        step(s, "a clear and 24 line ends");
        for (int i = 0; i < 3; ++i) {
            s.writeCharacters("more");
            s.lineEnd();
        }
        step(s, "three more scrolls");
        // Where the terminal is wider than the screen, a region would also move the marked cells
        // to the right, so the scrolled rows must be drawn again instead.
        const bool region = g.columns == Screen::kColumns;
        EXPECT_EQ(t.term.scrollRegions() > 0, region);
        // A resize or a resume: the renderer forgets what the terminal shows and draws it all.
        t.renderer.invalidate(g);
        step(s, "drawn again");

        if (!g.backgroundErase) {
            // The model does not carry out J or K, so looking through the noted sequences is what
            // catches them on these terminals.
            for (const std::string& seq : t.term.sequences) {
                EXPECT_NE(seq.back(), 'X') << seq;  // no erase with the terminal's own background
                EXPECT_NE(seq.back(), 'J') << seq;
                EXPECT_NE(seq.back(), 'K') << seq;
            }
        }
        EXPECT_TRUE(t.term.faults.empty()) << t.term.faults.front();
    }
}

TEST(TerminalRendererTest, AtTheEndTheColoursAreResetBeforeTheLastErase) {
    for (const TerminalCase& c : kTerminals) {
        SCOPED_TRACE(c.name);
        const TerminalGeometry& g = c.geometry;
        Rendered t(g);
        Screen s;
        s.setColor(3);
        s.clear(false);
        s.writeCharacters("Last words");
        s.lineEnd();
        s.writeCharacters("ab");
        t.render(s);
        s.lineEnd();
        // Must come before the last render, as that render is the one expected to reset the
        // colours and blank the rows below.
        t.renderer.finishing();
        std::string out = t.render(s);
        t.term.feed(t.renderer.restoreSequence());
        // The cursor's row and every row below it, where the shell goes on, are blanks in the
        // terminal's own colours; the program's text stays as it was.
        std::size_t reset = out.find("\x1b[0m");
        ASSERT_NE(reset, std::string::npos) << ::testing::PrintToString(out);
        EXPECT_EQ(t.term.row, g.originRow + 2);
        EXPECT_EQ(t.term.column, 1);
        for (int r = 3; r <= Screen::kRows && g.originRow + r - 1 <= g.rows; ++r)
            for (int col = 1; col <= 80; ++col) {
                const FakeTerminal::Cell& cell = t.term.at(g.originRow + r - 1, col);
                // An ASSERT ends the test at the first wrong cell; a failed erase would otherwise
                // report hundreds of them.
                ASSERT_EQ(cell.ch, U' ') << r << "," << col;
                ASSERT_EQ(cell.bg, 49) << r << "," << col;
                ASSERT_EQ(cell.sgr, 37) << r << "," << col;
            }
        EXPECT_EQ(t.term.at(g.originRow, 1).ch, U'L');
        EXPECT_EQ(t.term.at(g.originRow, 1).sgr, 36);
        EXPECT_EQ(t.term.at(g.originRow + 1, 2).ch, U'b');
        EXPECT_EQ(t.term.sgr, 37);
        EXPECT_EQ(t.term.bg, 49);
        EXPECT_TRUE(t.term.faults.empty()) << t.term.faults.front();
    }
}

TEST(TerminalRendererTest, AsFoundCellsAreNeverDrawn) {
    Rendered t;
    Screen s;
    s.takeOver(5, 1);
    s.writeCharacters("hello");
    s.lineEnd();
    s.writeCharacters("x");
    std::string out = t.render(s);
    expectShows(t.term, s);
    // Nothing but the six characters: the move from row 5 to row 6 is made by cursor placement,
    // and none of the found cells is sent as a blank.
    EXPECT_EQ(drawnText(out), "hellox");

    // After a scroll the untouched cells stay untouched on the terminal too.
    for (int i = 0; i < 30; ++i) s.lineEnd();
    s.writeCharacters("y");
    t.render(s);
    expectShows(t.term, s);
    EXPECT_EQ(t.term.at(25, 1).ch, kUntouched);
}

// Text the program found cannot be drawn again: it moves up with a scroll region, on a wider
// terminal too, as the shell's output would.
TEST(TerminalRendererTest, AStartOnTheLastRowScrollsWhatTheTerminalShowed) {
    for (TerminalGeometry g : {TerminalGeometry{}, TerminalGeometry{25, 120, 1, false, true}}) {
        SCOPED_TRACE(g.columns);
        Rendered t(g);
        // Index 23 is row 24. The scroll takes this character to row 23, the new text lands on row
        // 24, and row 25 lies outside the region and keeps what it showed.
        t.term.cells[23][0].ch = U'P';  // the shell's prompt row above the last one
        Screen s;
        s.takeOver(25, 1);
        s.writeCharacters("x");
        std::string out = t.render(s);
        EXPECT_NE(out.find("\x1b[1;24r"), std::string::npos) << ::testing::PrintToString(out);
        EXPECT_EQ(t.term.at(23, 1).ch, U'P');
        EXPECT_EQ(t.term.at(24, 1).ch, U'x');
        EXPECT_EQ(t.term.at(25, 1).ch, kUntouched);
        EXPECT_TRUE(t.term.faults.empty());
    }
}

TEST(TerminalRendererTest, SmallTerminalGetsNothingBeyondItsSize) {
    // One terminal is much too small, the other two are short by a single column or a single row,
    // where an off-by-one would show.
    for (TerminalGeometry g : {TerminalGeometry{20, 60, 1, false}, TerminalGeometry{25, 79, 1, false},
                               TerminalGeometry{24, 80, 1, false}}) {
        Rendered t(g);
        Screen s;
        s.clear(true);
        for (int r = 1; r <= 30; ++r) {
            s.writeCharacters(std::string(80, static_cast<char>('A' + r % 26)));
        }
        t.render(s);
        s.writeCharacters("tail");
        s.lineEnd();
        // The visible cursor now has to be placed, and after 30 full rows of text its row may lie
        // below a short terminal; a placement there would be noted as a fault.
        t.render(s, CursorShape::Underline);
        expectShows(t.term, s);
    }
}

TEST(TerminalRendererTest, CursorShapesAndRestore) {
    struct Case {
        bool linuxConsole;
        CursorShape shape;
        std::vector<std::string> oneOf;  // acceptable shape sequences
        std::string reset;
    };
    const Case cases[] = {
        {false, CursorShape::Underline, {"3 q", "4 q"}, "0 q"},
        {false, CursorShape::HalfBlock, {"1 q", "2 q"}, "0 q"},
        {true, CursorShape::Underline, {"?2c"}, "?0c"},
        {true, CursorShape::HalfBlock, {"?4c"}, "?0c"},
    };
    for (const Case& c : cases) {
        TerminalGeometry g;
        g.linuxConsole = c.linuxConsole;
        Rendered t(g);
        Screen s;
        s.clear(false);
        t.render(s);
        EXPECT_FALSE(t.term.cursorVisible);
        // Resetting a shape that was not set would change a cursor the program had left alone.
        EXPECT_EQ(t.renderer.restoreSequence().find(c.reset), std::string::npos);  // no shape set yet

        std::string out = t.render(s, c.shape);
        EXPECT_TRUE(t.term.cursorVisible);
        bool found = false;
        for (const std::string& seq : c.oneOf) found = found || out.find("\x1b[" + seq) != std::string::npos;
        EXPECT_TRUE(found) << ::testing::PrintToString(out);

        // Hiding the cursor must not make the renderer forget the shape, which restoreSequence
        // still has to reset below.
        t.render(s, CursorShape::Hidden);
        EXPECT_FALSE(t.term.cursorVisible);

        s.setColor(12);
        s.writeCharacters("red");
        t.render(s);
        std::string restore = t.renderer.restoreSequence();
        t.term.feed(restore);
        EXPECT_TRUE(t.term.cursorVisible);
        EXPECT_EQ(t.term.sgr, 37);  // colours reset
        EXPECT_NE(restore.find("\x1b[" + c.reset), std::string::npos) << ::testing::PrintToString(restore);
    }
}

TEST(TerminalRendererTest, InvalidateDrawsEverythingAgain) {
    Rendered t;
    Screen s = sampleScreen();
    t.render(s);
    // The old model would still hold the right picture and hide cells that were not sent again, so
    // the output goes to an empty one.
    FakeTerminal fresh(25, 80);  // a terminal that lost what it showed (resume, resize)
    t.renderer.invalidate(TerminalGeometry{});
    fresh.feed(t.renderer.render(s, CursorShape::Hidden));
    expectShows(fresh, s);
}

}  // namespace
}  // namespace dalven
