#include "terminal/posix_device.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "console/cp866.h"
#include "console/settings.h"
#include "terminal/locale_text.h"
#include "terminal/terminfo.h"

namespace dalven {

namespace {

// The one record the signal handlers need to give the terminal back.
struct TerminalRecord {
    volatile sig_atomic_t active = 0;  // something to give back
    volatile sig_atomic_t raw = 0;     // the terminal's settings were changed
    int fd = -1;                       // that terminal: standard input, else standard output
    volatile sig_atomic_t redraw = 0;
    termios saved{};
    termios rawSettings{};
    char restore[64] = {};
    volatile sig_atomic_t restoreLength = 0;
    int wake = -1;  // write end of a pipe that ends a wait for keys when a redraw is due
};
TerminalRecord gTerminal;

// A wait for keys may have no deadline: the pipe makes sure that it ends for the redraw, even
// when the signal comes just before the wait begins.
void askRedraw() {
    gTerminal.redraw = 1;
    if (gTerminal.wake >= 0) {
        ssize_t ignored = ::write(gTerminal.wake, "", 1);
        (void)ignored;
    }
}

void giveBack() {
    if (!gTerminal.active) return;
    ssize_t ignored = ::write(STDOUT_FILENO, gTerminal.restore, gTerminal.restoreLength);
    (void)ignored;
    if (gTerminal.raw) tcsetattr(gTerminal.fd, TCSANOW, &gTerminal.saved);
}

void onFatalSignal(int sig) {
    giveBack();
    gTerminal.active = 0;
    signal(sig, SIG_DFL);
    raise(sig);
}

void onStopSignal(int) {
    int savedErrno = errno;
    giveBack();
    signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);
    // Resumed.
    struct sigaction again {};
    again.sa_handler = onStopSignal;
    sigemptyset(&again.sa_mask);
    sigaction(SIGTSTP, &again, nullptr);
    if (gTerminal.raw) tcsetattr(gTerminal.fd, TCSANOW, &gTerminal.rawSettings);
    askRedraw();
    errno = savedErrno;
}

void onContinueSignal(int) {
    int savedErrno = errno;
    if (gTerminal.raw) tcsetattr(gTerminal.fd, TCSANOW, &gTerminal.rawSettings);
    askRedraw();
    errno = savedErrno;
}

void onResizeSignal(int) {
    int savedErrno = errno;
    askRedraw();
    errno = savedErrno;
}

void installHandler(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

long monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// The handlers that take the terminal again after a stop, or redraw after a resize.
constexpr int kTerminalSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};

void writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                poll(&p, 1, 100);
                continue;
            }
            return;  // a closed or failing output: nothing more can be shown
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

PosixDevice::PosixDevice() {
    inputTerminal_ = isatty(STDIN_FILENO);
    outputTerminal_ = isatty(STDOUT_FILENO);
    if (const char* codeset = nonUtf8Codeset()) {
        toTerminal_ = iconv_open((std::string(codeset) + "//TRANSLIT").c_str(), "UTF-8");
        fromTerminal_ = iconv_open("UTF-8", codeset);
    }
    const char* term = std::getenv("TERM");
    geometry_.linuxConsole = term && std::strcmp(term, "linux") == 0;
    // A terminal that cannot place its cursor gets the program's texts as lines, as a standard
    // output that is not a terminal does, but in the terminal's encoding.
    bool dumb = term && std::strcmp(term, "dumb") == 0;
    if (outputTerminal_ && dumb) {
        outputTerminal_ = false;
        dumbTerminal_ = true;
    }
    dumbInput_ = inputTerminal_ && dumb;
    if (outputTerminal_) geometry_.backgroundErase = erasesWithBackground(term);
    // Keys come from the terminal that standard input is; where only standard output is one,
    // that terminal is kept from echoing keys and from turning them into signals all the same.
    terminalFd_ = inputTerminal_ ? STDIN_FILENO : outputTerminal_ || dumbTerminal_ ? STDOUT_FILENO : -1;
    if (terminalFd_ >= 0) enterRawMode();
    if (outputTerminal_) {
        std::string restore = renderer_.restoreSequence();
        std::memcpy(gTerminal.restore, restore.data(), restore.size());
        gTerminal.restoreLength = static_cast<sig_atomic_t>(restore.size());
    }
    gTerminal.active = 1;
    if (outputTerminal_ && pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) == 0) gTerminal.wake = wakePipe_[1];
    if (raw_) {
        installHandler(SIGTSTP, onStopSignal);
        installHandler(SIGCONT, onContinueSignal);
        installHandler(SIGWINCH, onResizeSignal);
    }
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        installHandler(sig, onFatalSignal);
}

PosixDevice::~PosixDevice() {
    restore();
    gTerminal.wake = -1;
    for (int fd : wakePipe_)
        if (fd >= 0) close(fd);
    if (echoFd_ > STDERR_FILENO) close(echoFd_);
    if (toTerminal_ != reinterpret_cast<iconv_t>(-1)) iconv_close(toTerminal_);
    if (fromTerminal_ != reinterpret_cast<iconv_t>(-1)) iconv_close(fromTerminal_);
}

void PosixDevice::enterRawMode() {
    if (tcgetattr(terminalFd_, &saved_) != 0) {
        if (terminalFd_ == STDIN_FILENO) inputTerminal_ = false;
        return;
    }
    savedFlags_ = fcntl(terminalFd_, F_GETFL);
    termios raw = saved_;
    // Ctrl+C, Ctrl+Z, Ctrl+\, Ctrl+S, Ctrl+Q and Ctrl+V arrive as keys; Enter as 13, Ctrl+J as 10.
    raw.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | IXOFF);
    raw.c_oflag &= ~OPOST;
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    gTerminal.saved = saved_;
    gTerminal.rawSettings = raw;
    gTerminal.fd = terminalFd_;
    gTerminal.raw = 1;
    tcsetattr(terminalFd_, TCSANOW, &raw);
    raw_ = true;
}

void PosixDevice::measure() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        geometry_.rows = ws.ws_row;
        geometry_.columns = ws.ws_col;
    }
}

// Asks the terminal where its cursor stands: the question goes out on `out`, the reply comes on
// `in`. What else came meanwhile is left in `others`.
std::optional<PositionReply> PosixDevice::askCursorPosition(int out, int in, std::string& others) {
    writeAll(out, "\x1b[6n");
    std::string got;
    std::optional<PositionReply> reply;
    long deadline = monotonicMs() + 300;
    while (!reply) {
        long left = deadline - monotonicMs();
        if (left <= 0) break;
        pollfd p{in, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buffer[256];
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
        reply = findPositionReply(got);
    }
    others = reply ? got.substr(0, reply->begin) + got.substr(reply->end) : got;
    return reply;
}

std::pair<int, int> PosixDevice::startPosition() {
    if (!outputTerminal_) return {1, 1};
    measure();
    int row = 1, column = 1;
    std::string typed;
    std::optional<PositionReply> reply;
    if (inputTerminal_) {
        reply = askCursorPosition(STDOUT_FILENO, STDIN_FILENO, typed);
    } else {
        // Keys come from elsewhere: ask the terminal that output goes to, opened anew for reading.
        const char* name = ttyname(STDOUT_FILENO);
        int tty = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
        if (tty >= 0) {
            reply = askCursorPosition(tty, tty, typed);
            ::close(tty);
        }
        typed.clear();  // what was typed there is not input
    }
    if (reply) {
        row = reply->row;
        column = reply->column;
    }
    // Keys typed ahead stay keys.
    std::vector<Key> decoded;
    for (unsigned char b : typed) decoder_.feed(b, decoded);
    keys_.insert(keys_.end(), decoded.begin(), decoded.end());
    // The 80x25 screen starts at the cursor's row where it fits, else as low as it fits.
    geometry_.originRow = std::max(1, std::min(row, geometry_.rows - Screen::kRows + 1));
    renderer_.invalidate(geometry_);
    int screenRow = std::min(row - geometry_.originRow + 1, Screen::kRows);
    return {screenRow, std::min(column, Screen::kColumns)};
}

void PosixDevice::handleSignals() {
    if (!gTerminal.redraw) return;
    gTerminal.redraw = 0;
    if (!outputTerminal_) return;
    measure();
    geometry_.originRow = std::max(1, std::min(geometry_.originRow, geometry_.rows - Screen::kRows + 1));
    // Every cell of the 80x25 screen is drawn again; nothing around it is touched.
    renderer_.invalidate(geometry_);
    if (lastScreen_) writeTerminal(renderer_.render(*lastScreen_, lastCursor_));
}

void PosixDevice::readTerminalBytes(int timeoutMs) {
    pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    int r = poll(p, wakePipe_[0] >= 0 ? 2 : 1, timeoutMs);
    if (r > 0 && p[1].revents) {
        char drained[64];
        while (::read(wakePipe_[0], drained, sizeof drained) > 0) {
        }
    }
    handleSignals();
    if (r <= 0 || !p[0].revents) return;
    char buffer[512];
    ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) ended_ = true;  // the terminal hung up
        return;
    }
    std::string bytes(buffer, static_cast<std::size_t>(n));
    if (fromTerminal_ != reinterpret_cast<iconv_t>(-1)) bytes = convert(fromTerminal_, bytes);
    std::vector<Key> decoded;
    for (unsigned char b : bytes) decoder_.feed(b, decoded);
    keys_.insert(keys_.end(), decoded.begin(), decoded.end());
    if (decoder_.pending()) escapeDeadline_ = monotonicMs() + kEscapeTimeoutMs;
}

std::optional<Key> PosixDevice::readStreamByte() {
    if (streamPos_ >= streamBuffer_.size()) {
        streamBuffer_.resize(4096);
        streamPos_ = 0;
        for (;;) {
            ssize_t n = ::read(STDIN_FILENO, streamBuffer_.data(), streamBuffer_.size());
            if (n < 0 && errno == EINTR) {
                handleSignals();
                continue;
            }
            if (n <= 0) {
                streamBuffer_.clear();
                ended_ = true;
                return std::nullopt;
            }
            streamBuffer_.resize(static_cast<std::size_t>(n));
            break;
        }
    }
    return Key::character(static_cast<unsigned char>(streamBuffer_[streamPos_++]));
}

std::optional<Key> PosixDevice::readKey(int timeoutMs) {
    if (!inputTerminal_) {
        if (ended_) return std::nullopt;
        return readStreamByte();
    }
    long deadline = timeoutMs < 0 ? -1 : monotonicMs() + timeoutMs;
    for (;;) {
        if (!keys_.empty()) {
            Key key = keys_.front();
            keys_.pop_front();
            return key;
        }
        if (ended_) return std::nullopt;
        long now = monotonicMs();
        if (decoder_.pending() && now >= escapeDeadline_) {
            std::vector<Key> decoded;
            decoder_.timeout(decoded);
            keys_.insert(keys_.end(), decoded.begin(), decoded.end());
            continue;
        }
        if (deadline >= 0 && now >= deadline) return std::nullopt;
        long wait = deadline < 0 ? -1 : deadline - now;
        if (decoder_.pending()) wait = wait < 0 ? escapeDeadline_ - now : std::min(wait, escapeDeadline_ - now);
        readTerminalBytes(static_cast<int>(wait));
    }
}

void PosixDevice::discardKeys() {
    if (!inputTerminal_) return;
    keys_.clear();
    tcflush(STDIN_FILENO, TCIFLUSH);
    std::vector<Key> ignored;
    decoder_.timeout(ignored);
}

long PosixDevice::clockHundredths() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    return ((local.tm_hour * 60L + local.tm_min) * 60L + local.tm_sec) * 100L + ts.tv_nsec / 10000000L;
}

void PosixDevice::sleepMs(int ms) {
    long deadline = monotonicMs() + ms;
    for (;;) {
        long left = deadline - monotonicMs();
        if (left <= 0) break;
        poll(nullptr, 0, static_cast<int>(left));
        handleSignals();
    }
}

std::string PosixDevice::inTerminalCodeset(const std::string& utf8) {
    return toTerminal_ != reinterpret_cast<iconv_t>(-1) ? convert(toTerminal_, utf8) : utf8;
}

void PosixDevice::writeTerminal(const std::string& utf8) { writeAll(STDOUT_FILENO, inTerminalCodeset(utf8)); }

void PosixDevice::show(const Screen& screen, CursorShape cursor) {
    if (!outputTerminal_) return;
    lastScreen_ = &screen;
    lastCursor_ = cursor;
    std::string bytes = renderer_.render(screen, cursor);
    if (cursor != CursorShape::Hidden) {
        std::string restore = renderer_.restoreSequence();
        gTerminal.restoreLength = 0;
        std::memcpy(gTerminal.restore, restore.data(), restore.size());
        gTerminal.restoreLength = static_cast<sig_atomic_t>(restore.size());
    }
    if (!bytes.empty()) writeTerminal(bytes);
}

void PosixDevice::write(std::string_view codes) {
    if (!outputTerminal_ && !dumbTerminal_) {
        writeAll(STDOUT_FILENO, codes);
        return;
    }
    // Plain output at the cursor: line ends and the bell go as they are, characters as the
    // terminal shows them. A dumb terminal gets no other control code (no escape byte).
    std::string utf8;
    for (unsigned char c : codes) {
        bool control = c < 32 && (!dumbTerminal_ || c == '\r' || c == '\n' || c == '\a');
        if (control) utf8 += static_cast<char>(c);
        else appendUtf8(utf8, cp866ToUnicode(c));
    }
    writeTerminal(utf8);
    renderer_.forgetCursor();
}

void PosixDevice::finishing() {
    if (outputTerminal_) renderer_.finishing();
}

void PosixDevice::restore() {
    if (restored_) return;
    restored_ = true;
    // Once given back, the terminal is not taken again: a stop or a resume that comes now finds
    // the handlers gone and the record empty.
    sigset_t held, old;
    sigemptyset(&held);
    for (int sig : kTerminalSignals) sigaddset(&held, sig);
    sigprocmask(SIG_BLOCK, &held, &old);
    if (outputTerminal_) writeTerminal(renderer_.restoreSequence());
    if (raw_) {
        tcsetattr(terminalFd_, TCSANOW, &saved_);
        fcntl(terminalFd_, F_SETFL, savedFlags_);
    }
    gTerminal.active = 0;
    gTerminal.raw = 0;
    if (raw_)
        for (int sig : kTerminalSignals) signal(sig, SIG_DFL);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

void PosixDevice::echoLine(std::string_view codes, std::size_t cursor, bool done) {
    // A dumb terminal is standard output itself, which gets the line after Enter.
    if (!inputTerminal_ || outputTerminal_ || dumbTerminal_) return;
    // Where standard input alone is a dumb terminal, it cannot go back into the line: it is
    // shown once, when it ends.
    if (dumbInput_ && !done) return;
    if (echoFd_ < 0) {
        // The terminal that standard input is, for writing.
        int mode = fcntl(STDIN_FILENO, F_GETFL) & O_ACCMODE;
        const char* name = ttyname(STDIN_FILENO);
        echoFd_ = mode != O_RDONLY ? STDIN_FILENO : name ? ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC) : -1;
        if (echoFd_ < 0) return;
    }
    // The line on the terminal's own row, the cursor at its place in it.
    std::string out = dumbInput_ ? "" : "\r";
    for (unsigned char c : codes) appendUtf8(out, c < 32 ? U'?' : cp866ToUnicode(c));
    if (!dumbInput_) out += "\x1b[K";
    if (done) {
        out += "\r\n";
    } else {
        out += "\r";
        if (cursor > 0) out += "\x1b[" + std::to_string(cursor) + "C";
    }
    writeAll(echoFd_, inTerminalCodeset(out));
}

}  // namespace dalven
