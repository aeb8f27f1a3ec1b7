#include "web/browser_device.h"

#include <algorithm>

#include <emscripten.h>

#include "console/cp866.h"

namespace dalven {

namespace {

// The page's side of the device lives in page.js as `dalvenPage`; these are its doors.

// One row of the screen: its 80 cells as UTF-8 text, their colours as 80 hexadecimal digits,
// and the column of the cursor standing in it (0: none) with its shape (1 underline, 2 half block).
EM_JS(void, pageDrawRow, (int row, const char* text, const char* colors, int cursorColumn, int shape), {
    dalvenPage.drawRow(row, UTF8ToString(text), UTF8ToString(colors), cursorColumn, shape);
});

EM_JS(void, pageBell, (), { dalvenPage.bell(); });

// The oldest key the page has queued: a Unicode code point, 0x10000 + a PC scan code for a key
// without a character, 0x20000 for the break key; -1 when none waits.
EM_JS(int, pageTakeKey, (), { return dalvenPage.takeKey(); });

// Gives the browser its thread until a key is queued or `ms` milliseconds have passed (-1: no
// timer at all, only the next key).
EM_ASYNC_JS(void, pageWaitForKey, (int ms), { await dalvenPage.waitForKey(ms); });

EM_JS(int, pageClockHundredths, (), {
    const d = new Date();
    return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 100 + Math.floor(d.getMilliseconds() / 10);
});

EM_JS(void, pageDiscardKeys, (), { dalvenPage.discardKeys(); });

constexpr int kExtendedKey = 0x10000;
constexpr int kBreakKey = 0x20000;

// A loop that polls without ever waiting would hold the page still; after this long without
// giving the browser its thread, a poll gives it back once.
constexpr double kLongestHoldMs = 50;

char hexDigit(int value) { return "0123456789abcdef"[value & 15]; }

}  // namespace

void BrowserDevice::yieldNow() {
    emscripten_sleep(0);
    lastYield_ = emscripten_get_now();
}

std::optional<Key> BrowserDevice::readKey(int timeoutMs) {
    const double start = emscripten_get_now();
    for (;;) {
        int taken = pageTakeKey();
        if (taken >= kBreakKey) return Key::breakKey();
        if (taken >= kExtendedKey) return Key::extended(taken - kExtendedKey);
        if (taken >= 0) {
            int code = unicodeToCp866(static_cast<char32_t>(taken));
            if (code >= 0) return Key::character(code);
            continue;  // a character code page 866 cannot hold is dropped like a key without a code
        }
        double now = emscripten_get_now();
        if (timeoutMs == 0) {
            if (now - lastYield_ >= kLongestHoldMs) yieldNow();
            return std::nullopt;
        }
        if (timeoutMs > 0 && now - start >= timeoutMs) return std::nullopt;
        int left = timeoutMs < 0 ? -1 : static_cast<int>(timeoutMs - (now - start)) + 1;
        pageWaitForKey(left);
        lastYield_ = emscripten_get_now();
    }
}

void BrowserDevice::discardKeys() { pageDiscardKeys(); }

long BrowserDevice::clockHundredths() { return pageClockHundredths(); }

void BrowserDevice::sleepMs(int ms) {
    emscripten_sleep(static_cast<unsigned>(ms > 0 ? ms : 0));
    lastYield_ = emscripten_get_now();
}

void BrowserDevice::show(const Screen& screen, CursorShape cursor) {
    for (int r = 1; r <= Screen::kRows; ++r) {
        for (int c = 1; c <= Screen::kColumns; ++c) {
            Cell cell = screen.cell(r, c);
            if (cell.asFound) cell = Cell{};  // the page had nothing there before the program
            cell.asFound = false;
            next_.cells[r - 1][c - 1] = cell;
        }
    }
    next_.shape = cursor;
    next_.cursorRow = cursor == CursorShape::Hidden ? 0 : screen.row();
    next_.cursorColumn = std::min(screen.column(), Screen::kColumns);
    drawChangedRows();
}

// All text reaches the page through the screen; what comes here is the bell.
void BrowserDevice::write(std::string_view codes) {
    for (unsigned char c : codes)
        if (c == '\a') pageBell();
}

void BrowserDevice::drawRow(int row) {
    const auto& cells = next_.cells[row - 1];
    std::string text;
    std::string colors;
    for (const Cell& cell : cells) {
        appendUtf8(text, cp866ToUnicode(cell.code));
        colors += hexDigit(cell.color);
    }
    bool cursorHere = next_.cursorRow == row;
    int shape = !cursorHere ? 0 : next_.shape == CursorShape::HalfBlock ? 2 : 1;
    pageDrawRow(row, text.c_str(), colors.c_str(), cursorHere ? next_.cursorColumn : 0, shape);
}

void BrowserDevice::drawChangedRows() {
    for (int r = 1; r <= Screen::kRows; ++r) {
        bool cursorMoved = (next_.cursorRow == r) != (drawn_.cursorRow == r) ||
                           (next_.cursorRow == r && (next_.cursorColumn != drawn_.cursorColumn ||
                                                     next_.shape != drawn_.shape));
        if (!anyDrawn_ || cursorMoved || next_.cells[r - 1] != drawn_.cells[r - 1]) drawRow(r);
    }
    drawn_ = next_;
    anyDrawn_ = true;
}

void BrowserDevice::restore() {
    next_.cursorRow = 0;
    drawChangedRows();
}

}  // namespace dalven
