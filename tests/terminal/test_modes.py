"""The program with only one of its standard streams on the terminal, the error report kept
through a resize, and a typed line that ends in column 80."""

import os
import signal
import tempfile
import threading
import time

import tmuxlib as t
from tmuxlib import Pane, expect, expect_equal, expect_restored

t.skip_without_tmux()
PROGRAM = t.program_from_argv()

LOAD_PROMPT = "Имя файла лога "
REPORT = "Ваша национальная структура"

work = tempfile.mkdtemp(prefix="dalven-modes-")
LOG = os.path.join(work, "run.log")
with open(LOG, "wb") as f:
    f.write(b"".join(b" %d \r\n" % i for i in range(1, 33)))


def any_key(pane):
    """A key for the key wait, after its pause (keys typed during the pause are discarded)."""
    time.sleep(0.6)
    pane.keys("q")


def report_survives_a_resize():
    with Pane(PROGRAM, ["/LOAD"], cwd=work) as pane:
        pane.wait_for(LOAD_PROMPT.rstrip(), why="the log-name prompt")
        pane.type("nosuch.log")
        pane.keys("Enter")
        pane.wait_for("Hit any key to return to system", why="the key wait")
        t.wipe(pane)
        pane.resize(90, 30)
        s = pane.wait_for("Hit any key to return to system", why="the key wait redrawn after a resize")
        expect_equal(s.find("File not found"), (3, 1), "place of the report after the redraw", s)
        expect_equal(s.find("Hit any key to return to system"), (5, 1), "place of the key wait after the redraw", s)
        any_key(pane)
        expect_equal(pane.wait_exit(), 0, "exit status")
        expect_restored(pane)


def line_ending_in_column_80(shell_rows):
    # The prompt starts in column 1 of the row below the shell's lines; 65 characters then fill
    # the row to column 80.
    shell = ["$ line %d" % i for i in range(1, shell_rows + 1)]
    name = "n" * 65
    with Pane(PROGRAM, ["/LOAD"], cwd=work, preamble="".join(line + "\r\n" for line in shell)) as pane:
        pane.wait_for(LOAD_PROMPT.rstrip(), why="the log-name prompt")
        pane.type(name)
        s = pane.wait_for(LOAD_PROMPT + name, why="the typed name up to column 80")
        row = shell_rows + 1
        expect_equal(s.find(LOAD_PROMPT + name), (row, 1), "place of the full row", s)
        expect_equal(s.lines()[:shell_rows], shell, "the rows above: nothing scrolled before Enter", s)
        pane.keys("Enter")
        s = pane.wait_for("Hit any key to return to system", why="the key wait")
        prompt_row = s.find(LOAD_PROMPT + name)[0]
        expect_equal(s.find("File not found"), (prompt_row + 2, 1),
                     "the report: one line end after the full row, then the report's new row", s)
        any_key(pane)
        expect_equal(pane.wait_exit(), 0, "exit status")


def keys_from_a_pipe():
    fifo = os.path.join(work, "keys-%d" % threading.get_ident())
    os.mkfifo(fifo)
    with Pane(PROGRAM, ["/LOAD"], cwd=work, preamble="one\r\ntwo\r\n", stdin=fifo) as pane:
        keys = open(fifo, "wb", buffering=0)
        try:
            s = pane.wait_for(LOAD_PROMPT.rstrip(), why="the log-name prompt")
            expect_equal(s.find(LOAD_PROMPT.rstrip()), (3, 1), "the prompt where the terminal's cursor stood", s)
            settings = pane.tty_settings().split()
            expect("-echo" in settings and "-isig" in settings,
                   "the terminal echoes keys or turns them into signals: %s" % settings)
            pane.type("hello")
            pane.keys("C-c")
            expect(pane.stays(lambda s: not s.has("hello") and not s.has("^C"), 0.4),
                   "keys typed on the terminal were echoed", pane.capture())
            keys.write(LOG.encode() + b"\r")
            pane.wait_for(REPORT, why="the first report")
            keys.write(b"abcde\r")
        finally:
            keys.close()
        expect_equal(pane.wait_exit(), 0, "exit status: Ctrl+C on the terminal did not end the program")
        expect_restored(pane)
    os.unlink(fifo)


def output_to_a_file():
    out = os.path.join(work, "out-%d" % threading.get_ident())
    with Pane(PROGRAM, ["/LOAD"], cwd=work, stdout=out) as pane:
        # Typed only once the program has the terminal, so that no echo is the terminal's own.
        pane.wait_for(lambda s: "-echo" in pane.tty_settings().split(), why="the terminal in raw mode")
        pane.type("run.lox")
        pane.keys("BSpace")
        pane.type("g")
        pane.wait_for(lambda s: s.text(1) == "run.log", why="the typed name shown on the terminal")
        t.stop(pane)
        settings = pane.tty_settings().split()
        expect("icanon" in settings and "echo" in settings, "the terminal not given back while stopped: %s" % settings)
        pane.signal(signal.SIGCONT)
        pane.wait_for(lambda s: "-icanon" in pane.tty_settings().split(), why="the terminal taken again after SIGCONT")
        pane.keys("Enter")
        for key in "abcde":
            pane.type(key)
        pane.keys("Enter")
        expect_equal(pane.wait_exit(), 0, "exit status")
        expect_restored(pane)
    with open(out, "rb") as f:
        written = f.read()
    expect(REPORT.encode("cp866") in written, "the reports did not go to the file")
    expect(written.startswith(LOAD_PROMPT.encode("cp866") + b"run.log\r\n"),
           "the file does not start with the prompt and the name: %r" % written[:40])


suite = t.Suite("test_modes")
try:
    suite.side_by_side([
        ("the error report survives a wipe and a resize", report_survives_a_resize),
        ("a line ending in column 80 on row 1: one line end after it", line_ending_in_column_80, 0),
        ("a line ending in column 80 on row 24: no scroll before Enter", line_ending_in_column_80, 23),
        ("keys from a pipe: the terminal neither echoes nor signals, the prompt where the cursor stood",
         keys_from_a_pipe),
        ("output to a file: typed keys shown on the terminal, stop and resume handled", output_to_a_file),
    ])
finally:
    import shutil
    shutil.rmtree(work, ignore_errors=True)
suite.finish()
