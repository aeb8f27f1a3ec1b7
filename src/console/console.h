// The one way to the screen, the keyboard, the clock, the generator and the end of the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/device.h"
#include "console/screen.h"

namespace dalven {

// Thrown by endProgram: unwinds to the run driver, which finishes the program once.
struct ProgramEnd {};

class Console {
public:
    explicit Console(Device& device);

    void openConsole();
    void clearScreen();
    void setColor(int color);
    void locate(int row, int column);
    void printText(std::string_view text, bool endLine);
    void printNumber(float value, bool endLine);
    void printRankedRow(float rank, std::string_view label, float percentage);
    std::string pollKey();
    std::string waitKey();
    void beep();
    float clockSeconds();
    float randomUnit();
    // Seconds since `start` on clockSeconds, measured across midnight.
    float secondsSince(float start);
    // Lets the process sleep a moment inside a loop that waits on the clock.
    void idle();
    // Lets `ms` milliseconds pass without reading keys.
    void pause(int ms);

    std::string inputLine(std::string_view prompt);

    // Writes the error report and ends the program.
    [[noreturn]] void stopWithError(int number);
    [[noreturn]] void endProgram();
    // The work of the program's end, run once by the driver after the unwinding: the key wait
    // after a failure, then the terminal given back.
    void finish();

    const Screen& screen() const { return screen_; }
    bool stopFlag() const { return stopFlag_; }
    bool labelLine() const { return labelLine_; }

private:
    void lineEnd();
    void writeCharacters(std::string_view text);
    void present(CursorShape cursor = CursorShape::Hidden);
    std::optional<Key> nextKey(int timeoutMs);
    void plainLineEnd();
    void writePlain(std::string_view text);

    Device& device_;
    Screen screen_;
    bool outputTerminal_ = true;
    bool inputTerminal_ = true;
    int streamColumn_ = 1;  // column counted on a standard output that is not the terminal
    bool labelLine_ = false;
    bool stopFlag_ = false;
    bool dirty_ = true;
    bool shownSincePoll_ = false;  // the screen was shown anew since the last pollKey
    bool clockReadSincePoll_ = true;  // clockSeconds was read since the last pollKey (or none came yet)
    bool finished_ = false;
    std::uint32_t generator_ = 327680;
};

}  // namespace dalven
