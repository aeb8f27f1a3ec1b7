// A device for tests: keys from a script, a clock the test moves, output kept for inspection.
#pragma once

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/device.h"
#include "console/keys.h"
#include "console/screen.h"

namespace dalven::testing {

class TestDevice : public Device {
public:
    // Both streams the terminal by default; set these before the console opens.
    bool terminalInput = true;
    bool terminalOutput = true;
    std::pair<int, int> start{1, 1};

    // Time passed since the test began, in hundredths; the clock reads timeOfDayAtStart + now,
    // wrapping at midnight.
    long now = 0;
    long timeOfDayAtStart = 12L * 3600 * 100;  // noon

    // Script of keys. A key is pressed when `now` reaches its time; keys pressed "now"
    // wait in the buffer from the start.
    struct Press {
        long at;
        Key key;
    };
    std::deque<Press> script;

    void press(Key key) { script.push_back({-1, key}); }
    void pressAt(long at, Key key) { script.push_back({at, key}); }
    void type(std::string_view codes) {
        for (unsigned char c : codes) press(Key::character(c));
    }
    void typeAt(long at, std::string_view codes) {
        for (unsigned char c : codes) pressAt(at, Key::character(c));
    }

    // What went out.
    std::string written;  // write(): stream output, or plain terminal output
    int shows = 0;
    Screen shown;
    CursorShape cursor = CursorShape::Hidden;
    int bells = 0;
    bool restored = false;
    long slept = 0;  // ms

    // Every key taken, with the time, the bells rung so far and the screen shown then.
    struct Taken {
        Key key;
        long at;
        int bells;
        Screen screen;
    };
    std::vector<Taken> taken;

    // Every wait for a key on the terminal: when it began and its deadline (-1: none, the
    // process sleeps until the key comes).
    struct Wait {
        long at;
        int timeoutMs;
    };
    std::vector<Wait> waits;
    // Waits with a deadline that began in [from, to): each is a wake-up of the process.
    int timedWaits(long from, long to) const {
        int n = 0;
        for (const Wait& w : waits) n += w.timeoutMs >= 0 && w.at >= from && w.at < to;
        return n;
    }

    // A run that goes on past this time (hundredths) is stopped with an exception, so a test
    // of a loop that never ends fails instead of hanging.
    long runawayLimit = 2'000'000;

    bool inputIsTerminal() const override { return terminalInput; }
    bool outputIsTerminal() const override { return terminalOutput; }
    std::pair<int, int> startPosition() override { return start; }

    std::optional<Key> readKey(int timeoutMs) override {
        if (now > runawayLimit) throw std::runtime_error("the run went on without end");
        if (terminalInput) waits.push_back({now, timeoutMs});
        if (!script.empty() && script.front().at <= now) return take();
        if (script.empty()) {
            // Nothing more will be typed: the input has ended (a hung-up terminal, or the end
            // of a stream).
            if (timeoutMs < 0 || !terminalInput) {
                ended = true;
                return std::nullopt;
            }
            advance(timeoutMs);
            return std::nullopt;
        }
        if (!terminalInput) {  // a stream has its next byte at once
            now = std::max(now, script.front().at);
            return take();
        }
        long next = script.front().at;
        if (timeoutMs < 0 || now + (timeoutMs + 9) / 10 >= next) {
            now = next;
            return take();
        }
        advance(timeoutMs);
        return std::nullopt;
    }
    bool inputEnded() const override { return ended; }
    void discardKeys() override {
        while (!script.empty() && script.front().at <= now) script.pop_front();
    }
    long clockHundredths() override { return (timeOfDayAtStart + now) % 8640000; }
    void sleepMs(int ms) override {
        if (now > runawayLimit) throw std::runtime_error("the run went on without end");
        slept += ms;
        advance(ms);
    }
    void show(const Screen& screen, CursorShape shape) override {
        ++shows;
        shown = screen;
        cursor = shape;
    }
    void write(std::string_view codes) override {
        for (char c : codes)
            if (c == '\a') ++bells;
        written += codes;
    }
    void restore() override { restored = true; }
    // Each line shown on a terminal of keys while output goes elsewhere; "\n" marks Enter.
    std::vector<std::string> echoes;
    void echoLine(std::string_view codes, std::size_t, bool done) override {
        echoes.push_back(std::string(codes) + (done ? "\n" : ""));
    }

    bool ended = false;

private:
    Key take() {
        Key k = script.front().key;
        script.pop_front();
        taken.push_back({k, now, bells, shown});
        return k;
    }
    void advance(int ms) {
        now += std::max(1, (ms + 9) / 10);
    }
};

}  // namespace dalven::testing
