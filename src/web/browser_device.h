// The device of the web edition: the screen model drawn into the page as rows of text, keys and
// taps taken from the page's queue, waits that give the browser back its thread (ASYNCIFY).
#pragma once

#include <array>
#include <string>

#include "console/device.h"

namespace dalven {

class BrowserDevice : public Device {
public:
    bool inputIsTerminal() const override { return true; }
    bool outputIsTerminal() const override { return true; }
    std::pair<int, int> startPosition() override { return {1, 1}; }
    std::optional<Key> readKey(int timeoutMs) override;
    bool inputEnded() const override { return false; }
    void discardKeys() override;
    long clockHundredths() override;
    void sleepMs(int ms) override;
    void show(const Screen& screen, CursorShape cursor) override;
    void write(std::string_view codes) override;
    void restore() override;

private:
    // What the page shows: the screen model's cells and the cursor.
    struct Shown {
        std::array<std::array<Cell, Screen::kColumns>, Screen::kRows> cells{};
        int cursorRow = 0;  // 0: no cursor drawn
        int cursorColumn = 0;
        CursorShape shape = CursorShape::Hidden;
    };

    void drawChangedRows();
    void drawRow(int row);
    void yieldNow();

    Shown next_;
    Shown drawn_;
    bool anyDrawn_ = false;
    double lastYield_ = 0;
};

}  // namespace dalven
