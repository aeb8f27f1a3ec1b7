// What the Console needs of the world outside: keys, the clock, and a place to show the screen.
// The POSIX device serves a real terminal or plain standard streams; tests use a scripted one.
#pragma once

#include <optional>
#include <string_view>

#include "console/keys.h"
#include "console/screen.h"

namespace dalven {

enum class CursorShape { Hidden, Underline, HalfBlock };

class Device {
public:
    virtual ~Device() = default;

    virtual bool inputIsTerminal() const = 0;
    virtual bool outputIsTerminal() const = 0;

    // Where the terminal's cursor stands, in rows and columns of the 80x25 screen (1, 1 when
    // output is not the terminal).
    virtual std::pair<int, int> startPosition() = 0;

    // The next key, waiting up to `timeoutMs` for one (-1: as long as it takes). Gives nullopt
    // when none came in time, or at the end of an input that is not the terminal (inputEnded()).
    virtual std::optional<Key> readKey(int timeoutMs) = 0;
    virtual bool inputEnded() const = 0;
    virtual void discardKeys() = 0;

    // Local time of day in hundredths of a second since midnight.
    virtual long clockHundredths() = 0;
    // Lets time pass without reading keys.
    virtual void sleepMs(int ms) = 0;

    // Output to the terminal: bring what it shows up to date with the screen.
    virtual void show(const Screen& screen, CursorShape cursor) = 0;
    // Output that goes out as it is: code page 866 codes on a standard output that is not the
    // terminal; on the terminal, only the bell (all else goes through the screen).
    virtual void write(std::string_view codes) = 0;

    // The next show is the last before the end: where the program's colours could outlive it
    // (cells the shell writes on after it), a device may give them back first.
    virtual void finishing() {}

    // Gives the terminal back as it was found. Runs once, at the end.
    virtual void restore() = 0;

    // Where keys come from the terminal but output goes elsewhere: shows the line being typed
    // (code page 866), its cursor at `cursor`; `done` after Enter.
    virtual void echoLine(std::string_view codes, std::size_t cursor, bool done) {
        (void)codes, (void)cursor, (void)done;
    }
};

}  // namespace dalven
