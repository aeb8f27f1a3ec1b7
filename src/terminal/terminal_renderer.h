// Turns the screen model into the bytes that bring a terminal up to date with it. Keeps what
// the terminal shows, so only what changed is sent: cursor moves, colour changes, changed cells,
// and a scroll of the text window as a scroll of the terminal's own.
#pragma once

#include <array>
#include <string>

#include "console/device.h"
#include "console/screen.h"

namespace dalven {

struct TerminalGeometry {
    int rows = 25;      // of the terminal
    int columns = 80;
    int originRow = 1;  // terminal row of screen row 1
    bool linuxConsole = false;  // cursor shapes by the Linux console's own sequence
    // ECH and scrolling blank cells in the current background (terminfo's bce and ech); without
    // it blanks are written as blanks, so they come out black.
    bool backgroundErase = true;
};

class TerminalRenderer {
public:
    // Output that the terminal shows nothing of yet; the next render draws every cell the
    // program has touched. Used at the start and after a resize or a resume.
    void invalidate(const TerminalGeometry& geometry);

    // The bytes (UTF-8 and escape sequences) that bring the terminal from what it shows to `screen`.
    std::string render(const Screen& screen, CursorShape cursor);

    // Bytes that give the terminal back its own colours, cursor and scrolling.
    std::string restoreSequence() const;

    // The terminal's cursor has moved by output the renderer did not make.
    void forgetCursor() { cursorRow_ = 0; }

    // The next render is the last: the blanks from the cursor on, where the shell goes on
    // after the program, are erased once more in the terminal's own colours.
    void finishing() { finishing_ = true; }

private:
    struct Shown {
        Cell cell;
        bool known = false;
    };

    void moveTo(std::string& out, int row, int column);
    void setForeground(std::string& out, int color);
    void scrollBy(std::string& out, const Screen& screen, unsigned long count, int rows);
    void drawRow(std::string& out, const Screen& screen, int row);
    void eraseBlanks(std::string& out, int row, int from, int to);
    void eraseAfterCursor(std::string& out, const Screen& screen);

    TerminalGeometry geometry_;
    std::array<std::array<Shown, Screen::kColumns>, Screen::kRows> shown_{};
    unsigned long scrolls_ = 0;
    unsigned long plainScrolls_ = 0;
    bool started_ = false;
    int color_ = -1;     // foreground last sent, -1 unknown
    int cursorRow_ = 0;  // terminal cursor in screen rows and columns; 0 unknown
    int cursorColumn_ = 0;
    CursorShape cursor_ = CursorShape::Hidden;
    bool shapeChanged_ = false;
    bool finishing_ = false;
};

}  // namespace dalven
