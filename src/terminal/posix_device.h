// The device of a real run: a POSIX terminal in raw mode, or standard streams that are not one.
#pragma once

#include <deque>
#include <string>

#include <iconv.h>
#include <termios.h>

#include "console/device.h"
#include "terminal/key_decoder.h"
#include "terminal/terminal_renderer.h"

namespace dalven {

class PosixDevice : public Device {
public:
    PosixDevice();
    ~PosixDevice() override;
    PosixDevice(const PosixDevice&) = delete;
    PosixDevice& operator=(const PosixDevice&) = delete;

    bool inputIsTerminal() const override { return inputTerminal_; }
    bool outputIsTerminal() const override { return outputTerminal_; }
    std::pair<int, int> startPosition() override;
    std::optional<Key> readKey(int timeoutMs) override;
    bool inputEnded() const override { return ended_; }
    void discardKeys() override;
    long clockHundredths() override;
    void sleepMs(int ms) override;
    void show(const Screen& screen, CursorShape cursor) override;
    void write(std::string_view codes) override;
    void finishing() override;
    void restore() override;
    void echoLine(std::string_view codes, std::size_t cursor, bool done) override;

private:
    std::optional<PositionReply> askCursorPosition(int out, int in, std::string& others);
    void enterRawMode();
    void readTerminalBytes(int timeoutMs);
    void handleSignals();
    void measure();
    std::string inTerminalCodeset(const std::string& utf8);
    void writeTerminal(const std::string& utf8);
    std::optional<Key> readStreamByte();

    bool inputTerminal_ = false;
    bool outputTerminal_ = false;
    bool dumbTerminal_ = false;  // TERM=dumb: output as on a standard output that is not a terminal
    bool dumbInput_ = false;     // TERM=dumb on the terminal that standard input is
    bool raw_ = false;
    int terminalFd_ = -1;  // the terminal whose settings are changed
    int echoFd_ = -1;      // where typed lines are shown when output goes elsewhere
    bool restored_ = false;
    bool ended_ = false;
    int wakePipe_[2] = {-1, -1};  // redraws due, from the signal handlers
    termios saved_{};
    int savedFlags_ = 0;
    iconv_t toTerminal_ = reinterpret_cast<iconv_t>(-1);
    iconv_t fromTerminal_ = reinterpret_cast<iconv_t>(-1);

    KeyDecoder decoder_;
    std::deque<Key> keys_;
    long escapeDeadline_ = 0;  // monotonic ms at which a held Escape counts as a key
    std::string streamBuffer_;
    std::size_t streamPos_ = 0;

    TerminalRenderer renderer_;
    TerminalGeometry geometry_;
    const Screen* lastScreen_ = nullptr;
    CursorShape lastCursor_ = CursorShape::Hidden;
};

}  // namespace dalven
