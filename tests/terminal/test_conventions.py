"""--help and --version in a real terminal: the text goes to the terminal as it is, and the
program sets no terminal mode (no raw mode, no colours, no cursor movement)."""

import os
import pty
import re
import shutil
import subprocess
import tempfile
import termios

import tmuxlib as t
from tmuxlib import Pane, expect, expect_equal, expect_restored

t.skip_without_tmux()
PROGRAM = t.program_from_argv()


def help_in_tmux():
    with Pane(PROGRAM, ["--help"]) as pane:
        status = pane.wait_exit()
        s = pane.capture()
        expect_equal(status, 0, "exit status of --help")
        expect(s.text(1).startswith("dalven - анкета из 52 вопросов"), "row 1 is not the usage", s)
        expect(s.has("Запуск: dalven [/SIM] [/GR] [/NOC] [/SER] [/LOAD] [/NOW] [/INFO]"), "no usage line", s)
        expect(s.has("/SIM   для отмены: Полная статистика"), "no /SIM line", s)
        expect_equal(s.colors(1, 1, 30), {None}, "colours set by --help", s)
        expect_restored(pane)


def version_on_a_pty():
    """The bytes that reach a terminal, and the terminal calls the program makes."""
    trace = shutil.which("strace")
    with tempfile.TemporaryDirectory() as work:
        log = os.path.join(work, "ioctl")
        command = [PROGRAM, "--version"]
        env = dict(os.environ)
        if trace:
            command = [trace, "-f", "-qq", "-e", "trace=ioctl", "-o", log] + command
            # A sanitizer build's leak check cannot run under a tracer and would fail the run.
            env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        master, slave = pty.openpty()
        before = termios.tcgetattr(slave)
        done = subprocess.run(command, stdin=slave, stdout=slave, stderr=slave, env=env, timeout=20)
        after = termios.tcgetattr(slave)
        os.close(slave)
        out = b""
        try:
            while True:
                chunk = os.read(master, 4096)
                if not chunk:
                    break
                out += chunk
        except OSError:
            pass
        os.close(master)
        expect_equal(done.returncode, 0, "exit status of --version on a terminal")
        expect(re.fullmatch(rb"dalven [0-9][0-9.]*\r\n", out) is not None,
               "bytes on the terminal: %r" % out)
        expect_equal(after, before, "terminal settings after --version")
        if trace:
            calls = open(log).read()
            changes = re.findall(r"ioctl\([^)]*(TCSETS\w*|TIOCS\w*|TCSBRK\w*|TCXONC|TCFLSH)", calls)
            expect(not changes, "--version made terminal calls %s" % sorted(set(changes)))
        else:
            print("strace is not installed: the terminal calls are not looked at")


suite = t.Suite("test_conventions")
suite.case("--help in a terminal shows the usage and changes nothing", help_in_tmux)
suite.case("--version on a terminal: the bytes as written, no terminal mode set", version_on_a_pty)
suite.finish()
