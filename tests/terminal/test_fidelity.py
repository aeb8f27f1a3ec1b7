"""Fidelity on terminals other than an 80x25 xterm: on a larger terminal the text around the
screen stays as it was through the title's scroll, a resize and a resume; where the terminal
erases with its own background (TERM=screen) the program writes blanks instead of erasing; with
TERM=dumb it writes readable lines without a single escape byte."""

import os
import pty
import re
import select
import signal
import struct
import tempfile
import fcntl
import termios
import time

import tmuxlib as t
from tmuxlib import Pane, expect, expect_equal

t.skip_without_tmux()
PROGRAM = t.program_from_argv()
BANK = t.Bank()

WIDTH, HEIGHT = 120, 40


def around(row, column):
    """The character another program left at a cell outside the 80x25 screen."""
    return "abcdefghijklmnopqrstuvwxyz0123456789"[(row * 7 + column) % 36]


def preamble():
    """Text in columns 81-120 of every row and in every column of rows 26-40, then the cursor
    back home, where the program's screen begins."""
    out = []
    for r in range(1, HEIGHT + 1):
        first = 1 if r > 25 else 81
        out.append("\x1b[%d;%dH" % (r, first) + "".join(around(r, c) for c in range(first, WIDTH + 1)))
    return "".join(out) + "\x1b[H"


def expect_around_kept(s, when):
    for r in range(1, HEIGHT + 1):
        first = 1 if r > 25 else 81
        seen = "".join(s.cell(r, c).char for c in range(first, WIDTH + 1))
        wanted = "".join(around(r, c) for c in range(first, WIDTH + 1))
        expect_equal(seen, wanted, "%s: row %d, columns %d-%d" % (when, r, first, WIDTH), s)
        colours = {(s.cell(r, c).fg, s.cell(r, c).bg) for c in range(first, WIDTH + 1)}
        expect_equal(colours, {(None, None)}, "%s: colours of row %d around the screen" % (when, r), s)


def title_shown(s):
    return s.text(23).startswith("Морально подготовьтесь") and s.text(1).strip() != ""


def title_rows(s):
    return [s.text(r)[:80] for r in range(1, 26)]


def larger_terminal():
    with Pane(PROGRAM, width=WIDTH, height=HEIGHT, preamble=preamble()) as pane:
        s = pane.wait_for(lambda s: title_shown(s) and s.cell(24, 1).char == " ", why="the title on 120x40")
        title = title_rows(s)
        expect(not any("Дальвен Тест" in row for row in title), "the title row did not scroll away", s)
        expect_around_kept(s, "after the title's scroll")

        pane.resize(WIDTH + 6, HEIGHT)  # wider only: the terminal keeps every row in place
        pane.wait_for(lambda s: s.width == WIDTH + 6 and title_shown(s), why="the title after a resize")
        time.sleep(0.3)
        s = pane.capture()
        expect_equal(title_rows(s), title, "the title after the resize", s)
        expect_around_kept(s, "after a resize")

        pane.signal(signal.SIGWINCH)
        time.sleep(0.3)
        expect_around_kept(pane.capture(), "after a second resize signal")

        t.stop(pane)
        pane.signal(signal.SIGCONT)
        time.sleep(0.3)
        s = pane.capture()
        expect_equal(title_rows(s), title, "the title after a resume", s)
        expect_around_kept(s, "after a resume")

        pane.keys("Space")
        s = pane.wait_for(lambda s: s.text(1)[:80].rstrip() == t.header(1), why="question 1 on 120x40")
        expect_around_kept(s, "at question 1")


# ----------------------------------------------------------------------------------------------
# Runs on a pseudo-terminal of our own, to see every byte the program sends

class PtyRun:
    def __init__(self, term, args=(), stdout=None):
        pid, fd = pty.fork()
        if pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
                if stdout:
                    os.dup2(os.open(stdout, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), 1)
                env = dict(os.environ, TERM=term, LANG="C.UTF-8", LC_ALL="C.UTF-8")
                os.execve(PROGRAM, [PROGRAM] + list(args), env)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        self.data = b""
        self.status = None
        self.quiet = 0.0

    def read(self, seconds):
        """Reads for `seconds`; False once the program has closed the terminal. `quiet` is how
        long the last stretch without output lasted."""
        end = time.monotonic() + seconds
        last = time.monotonic()
        self.quiet = 0.0
        while time.monotonic() < end:
            ready, _, _ = select.select([self.fd], [], [], max(0.0, end - time.monotonic()))
            if not ready:
                continue
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                chunk = b""
            if not chunk:
                return False
            if b"\x1b[6n" in chunk:
                os.write(self.fd, b"\x1b[1;1R")
            self.data += chunk
            last = time.monotonic()
        self.quiet = time.monotonic() - last
        return True

    def text(self):
        return self.data.decode("utf-8", "replace")

    def until(self, needle, count=1, timeout=t.TIMEOUT):
        deadline = time.monotonic() + timeout
        while self.text().count(needle) < count:
            expect(time.monotonic() < deadline, "%r (%d times) not seen in the output" % (needle, count))
            if not self.read(0.02):
                break

    def send(self, data):
        os.write(self.fd, data)

    def wait(self):
        deadline = time.monotonic() + t.TIMEOUT
        while self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
                break
            expect(time.monotonic() < deadline, "the program did not end")
            self.read(0.05)
        try:
            os.close(self.fd)
        except OSError:
            pass
        return self.status

    def kill(self):
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
            except OSError:
                pass


ERASES = re.compile(rb"\x1b\[[0-9;]*[XJK]")


def whole_run(term):
    """The bytes of a run under TERM=`term` from the title through every question and table."""
    run = PtyRun(term, ["/NOW"])
    try:
        run.until("ПРОБЕЛ")
        run.send(b" ")
        for q in range(1, 53):
            run.until("Ваш выбор", q)
            run.send(b"1")
        for _ in range(8):  # the five tables, and the animation before the fourth
            while run.read(0.5) and run.quiet < 0.5:
                pass
            if "Записать log" in run.text():
                break
            run.send(b" ")
        run.until("Записать log", timeout=10)
        run.send(b"\r")
        expect_equal(run.wait(), 0, "exit status under TERM=%s" % term)
        return run.data
    finally:
        run.kill()


def no_erase_without_bce():
    screen = whole_run("screen")
    found = ERASES.findall(screen)
    expect(not found, "TERM=screen: erases that would use the terminal's own background: %r" % found[:5])
    expect(b"\x1b[40m" in screen or b";40m" in screen, "TERM=screen: the black background was never set")
    xterm = whole_run("xterm-256color")
    expect(ERASES.search(xterm), "TERM=xterm-256color erases no blank run at all: the check above proves nothing")
    expect(len(screen) < 3 * len(xterm), "TERM=screen sends %d bytes, xterm %d" % (len(screen), len(xterm)))


def dumb_terminal():
    run = PtyRun("dumb")
    try:
        run.until("ПРОБЕЛ")
        run.read(0.2)
        run.send(b"x")  # keys come raw from the terminal: not echoed, no Enter needed
        run.send(b" ")
        run.until("Ваш выбор")
        run.read(1.3)  # the guard second
        run.send(b"\x1b")
        expect_equal(run.wait(), 0, "exit status under TERM=dumb")
    finally:
        run.kill()
    expect(b"\x1b" not in run.data, "TERM=dumb: escape bytes in the output: %r" % run.data[:200])
    lines = [line.rstrip(" ") for line in run.text().split("\r\n")]
    expect("Для экстренного прерывания прграммы нажмите клавишу Escape" in lines,
           "TERM=dumb: the title's rows are not lines of text:\n%s" % "\n".join(lines[:30]))
    # As on a standard output that is not a terminal: a clear writes nothing, so a text goes on
    # from where the last one stopped.
    expect(any(line.endswith(t.header(1).strip()) for line in lines), "TERM=dumb: no header line of question 1")
    expect(" 1  " + BANK.questions[0].answers[0][0] in lines, "TERM=dumb: no line for answer 1 of question 1")
    expect(lines[-2].endswith("Ваш выбор Внеплановое прерывание программы"),
           "TERM=dumb: the Escape at question 1 is not the last line: %r" % lines[-3:])
    expect(not any(ch < " " and ch not in "\a" for line in lines for ch in line),
           "TERM=dumb: control codes inside the lines")


def dumb_terminal_with_output_elsewhere():
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "out")
        run = PtyRun("dumb", ["/LOAD"], stdout=out)
        try:
            deadline = time.monotonic() + t.TIMEOUT
            while termios.tcgetattr(run.fd)[3] & termios.ECHO:  # typed once the program has the terminal
                expect(time.monotonic() < deadline, "the terminal never in raw mode")
                run.read(0.02)
            run.send("run.lox\x7fg".encode())
            run.read(0.3)
            expect_equal(run.data, b"", "TERM=dumb: the name shown before Enter")
            run.send(b"\r")
            expect_equal(run.wait(), 0, "exit status under TERM=dumb with output to a file")
        finally:
            run.kill()
        with open(out, "rb") as f:
            written = f.read()
    expect_equal(run.data, b"run.log\r\n", "TERM=dumb: what the terminal got for the typed name")
    expect(written.startswith("Имя файла лога run.log\r\n".encode("cp866")) and b"File not found" in written,
           "the prompt, the name and the report did not go to the file: %r" % written[:60])


suite = t.Suite("test_fidelity")
suite.side_by_side([
    ("120x40: the title, a resize and a resume leave the text around the screen as it was", larger_terminal),
    ("TERM=screen: blank runs are written, never erased with the terminal's own background", no_erase_without_bce),
    ("TERM=dumb: readable lines without escape bytes, keys raw from the terminal", dumb_terminal),
    ("TERM=dumb, output to a file: the typed name shown once ended, without escape bytes",
     dumb_terminal_with_output_elsewhere),
])
suite.finish()
