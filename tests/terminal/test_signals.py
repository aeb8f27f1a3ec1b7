"""Signals from outside at four places of a run: the title screen, a question's choice prompt, a
report table and the line editor. SIGTERM and SIGHUP must give the terminal back as it was
(settings, cursor, colours) and end the program by that same signal; SIGTSTP must give it back
while the program is stopped, and SIGCONT must take it again, draw the whole screen anew and let
the program go on as if nothing had happened."""

import signal
import time

import tmuxlib as t
from tmuxlib import Pane, expect, expect_equal, expect_restored

t.skip_without_tmux()
PROGRAM = t.program_from_argv()

LOAD_PROMPT = "Имя файла лога "
MARK = "#plain#"


class Stage:
    """A place in a run: how to get there, and a key with the effect it must have there."""

    def __init__(self, name, args, reach, key):
        self.name, self.args, self.reach, self.key = name, args, reach, key


def reach_title(pane):
    pane.wait_for(lambda s: s.text(23).endswith("ПРОБЕЛ"), why="the title screen")


def key_title(pane):
    pane.keys("Space")
    pane.wait_for("Начали", timeout=5, why="the start word after the space bar")


def reach_question(pane):
    t.start_questions(pane)
    pane.wait_for(t.at_question(1), why="the choice prompt of question 1")


def key_question(pane):
    pane.keys("1")
    pane.wait_for(t.at_question(2), timeout=5, why="question 2 after answer 1")


def reach_table(pane):
    t.start_questions(pane)
    t.answer(pane, [1] * 52)
    pane.wait_for("Ваша национальная структура", why="the full race table")


def key_table(pane):
    pane.keys("Enter")
    pane.wait_for("Ваша профессиональная структура", timeout=5, why="the profession table after Enter")


def reach_editor(pane):
    pane.wait_for(LOAD_PROMPT.rstrip(), why="the log-name prompt")
    pane.type("ab")
    pane.wait_for(lambda s: s.text(1) == LOAD_PROMPT + "ab", why="the typed 'ab'")


def key_editor(pane):
    pane.type("c")
    pane.wait_for(lambda s: s.text(1) == LOAD_PROMPT + "abc", timeout=5, why="'c' typed after 'ab'")
    expect_equal(pane.cursor(), (True, 1, len(LOAD_PROMPT + "abc") + 1),
                 "cursor (visible, row, column) behind the typed 'abc'")


STAGES = [
    Stage("the title screen", [], reach_title, key_title),
    Stage("a question's choice prompt", ["/NOW"], reach_question, key_question),
    Stage("a report table", ["/NOW"], reach_table, key_table),
    Stage("the line editor", ["/LOAD"], reach_editor, key_editor),
]


def settled(pane):
    """The screen once it has stopped changing: the stage waits for a key."""
    deadline = time.monotonic() + t.TIMEOUT
    last = pane.capture()
    while not pane.stays(lambda s: s.lines() == last.lines() and s.ink() == last.ink(), 0.2):
        expect(pane.running(), "the program ended (status %s) while its screen settled" % pane.status(),
               pane.capture())
        expect(time.monotonic() < deadline, "the screen does not settle", pane.capture())
        last = pane.capture()
    return last


def expect_plain_colors(pane, when):
    """Text that another program writes now comes in the terminal's own colours."""
    pane.tty_write("\x1b[25;1H" + MARK)
    s = pane.wait_for(lambda s: s.text(25).startswith(MARK), timeout=5, why="the mark written " + when)
    cells = s.rows[25][1:1 + len(MARK)]
    expect_equal({(c.fg, c.bg) for c in cells}, {(None, None)}, "colours (fg, bg) of text written " + when, s)


def expect_settings(seen, expected, what):
    if seen != expected:
        a, b = set(seen.split()), set(expected.split())
        raise t.Failure("%s: lost %s, gained %s" % (what, sorted(b - a), sorted(a - b)))


def fatal(stage, sig):
    with Pane(PROGRAM, stage.args) as pane:
        stage.reach(pane)
        settled(pane)
        pane.signal(sig)
        expect_equal(pane.wait_exit(), 128 + sig, "exit status after %s (death by the signal)" % sig.name)
        expect_settings(pane.stty("after"), pane.stty("before"), "stty -a after the run")
        expect_restored(pane)
        expect_plain_colors(pane, "after the run")


RAW = {"-icanon", "-echo", "-isig", "-ixon"}


def stop_and_continue(stage):
    with Pane(PROGRAM, stage.args) as pane:
        stage.reach(pane)
        before = settled(pane)
        cursor = pane.cursor()
        for turn in ("first", "second"):  # the second stop finds the handlers set up again
            t.stop(pane)
            expect_settings(pane.tty_settings(), pane.stty("before"), "stty -a while stopped the %s time" % turn)
            expect(pane.cursor()[0], "the cursor is hidden while the program is stopped the %s time" % turn)
            expect_plain_colors(pane, "while the program is stopped the %s time" % turn)
            t.wipe(pane, "stopped")  # someone else uses the terminal meanwhile
            pane.signal(signal.SIGCONT)
            s = pane.wait_for(lambda s: s.lines() == before.lines(),
                              why="the whole screen drawn again after the %s SIGCONT" % turn)
            expect_equal(s.ink(), before.ink(), "colours of the screen drawn again", s)
            expect_equal(pane.cursor(), cursor, "cursor (visible, row, column) after the %s SIGCONT" % turn)
            settings = set(pane.tty_settings().split())
            expect(RAW <= settings, "the terminal is not in raw mode after the %s SIGCONT: missing %s"
                   % (turn, sorted(RAW - settings)))
        stage.key(pane)


suite = t.Suite("test_signals")
cases = []
for stage in STAGES:
    for sig in (signal.SIGTERM, signal.SIGHUP):
        cases.append(("%s at %s restores the terminal and ends by it" % (sig.name, stage.name), fatal, stage, sig))
    cases.append(("SIGTSTP then SIGCONT at %s: terminal given back, then the screen redrawn" % stage.name,
                  stop_and_continue, stage))
suite.side_by_side(cases)
suite.finish()
