// The POSIX device on a pseudo-terminal of the test's own, in a child process whose standard
// streams it may take: which terminal it changes, and that it gives that terminal back for good.
#include "terminal/posix_device.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace dalven {
namespace {

// Standard input and output for the child: the terminal, or a pipe.
enum class Stream { Terminal, Pipe };

// Runs `body` in a child whose standard streams are set up as asked, with `terminal` the
// pseudo-terminal's own side; gives the child's exit code (0 for success).
int withStreams(Stream in, Stream out, const std::function<int(int terminal)>& body) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        int terminal = open(ptsname(master), O_RDWR);
        int ends[2];
        if (terminal < 0 || pipe(ends) != 0) _exit(90);
        termios cooked{};
        tcgetattr(terminal, &cooked);
        cooked.c_lflag |= ECHO | ICANON | ISIG;
        tcsetattr(terminal, TCSANOW, &cooked);
        dup2(in == Stream::Terminal ? terminal : ends[0], STDIN_FILENO);
        dup2(out == Stream::Terminal ? terminal : ends[1], STDOUT_FILENO);
        _exit(body(terminal));
    }
    // Keeps the terminal's output flowing, so that nothing the child writes blocks.
    pid_t drain = fork();
    if (drain == 0) {
        char buffer[4096];
        while (read(master, buffer, sizeof buffer) > 0) {
        }
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    kill(drain, SIGKILL);
    waitpid(drain, nullptr, 0);
    close(master);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

bool cooked(int terminal) {
    termios now{};
    tcgetattr(terminal, &now);
    return (now.c_lflag & (ECHO | ICANON | ISIG)) == (ECHO | ICANON | ISIG);
}

bool keysNeitherEchoedNorSignals(int terminal) {
    termios now{};
    tcgetattr(terminal, &now);
    return (now.c_lflag & (ECHO | ISIG)) == 0;
}

TEST(PosixDeviceTerminal, TheTerminalOfEitherStreamIsTakenAndGivenBackForGood) {
    struct Case {
        const char* what;
        Stream in, out;
    } cases[] = {
        {"both streams the terminal", Stream::Terminal, Stream::Terminal},
        {"keys from the terminal, output to a pipe", Stream::Terminal, Stream::Pipe},
        {"keys from a pipe, output to the terminal", Stream::Pipe, Stream::Terminal},
    };
    for (const Case& c : cases) {
        int code = withStreams(c.in, c.out, [](int terminal) {
            {
                PosixDevice device;
                if (!keysNeitherEchoedNorSignals(terminal)) return 1;
                device.restore();
                if (!cooked(terminal)) return 2;
                // A resume or a resize right after the terminal is given back takes nothing again.
                raise(SIGCONT);
                raise(SIGWINCH);
                if (!cooked(terminal)) return 3;
            }
            return cooked(terminal) ? 0 : 4;
        });
        EXPECT_EQ(code, 0) << c.what;
    }
}

}  // namespace
}  // namespace dalven
