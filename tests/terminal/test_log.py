"""The score log in a real terminal: a name typed and edited at the save prompt, the file it
writes, its replay under "/LOAD", a missing log, and Ctrl+C at the prompt."""

import os
import re
import signal
import tempfile

import tmuxlib as t
from tmuxlib import Pane, expect, expect_equal, expect_restored

t.skip_without_tmux()
PROGRAM = t.program_from_argv()
BANK = t.Bank()
PICKS = BANK.choose("Хоббит")

SAVE_PROMPT = "Записать log в файл? (Если не хотите писать - нажмите Enter) "
LOAD_PROMPT = "Имя файла лога "
NAME = "Myrun.log"

logs = tempfile.mkdtemp(prefix="dalven-logs-")
original = {}


def race_table(s):
    return s.lines(), s.ink()


def end_with_key_wait(pane, message):
    """The error or break report, the key wait under it, one key, status 0, terminal restored."""
    s = pane.wait_for("Hit any key to return to system", why="the key wait after '%s'" % message)
    where = s.find("Hit any key to return to system")
    expect_equal(where[1], 1, "column of 'Hit any key to return to system'", s)
    expect(pane.stays(lambda s2: s2.lines() == s.lines(), 0.4), "the program did not wait for a key", pane.capture())
    pane.keys("q")
    expect_equal(pane.wait_exit(), 0, "exit status after '%s'" % message)
    after = pane.capture()
    # The screen is not cleared; the key only starts a new row under the key wait.
    expect(after.has(message), "'%s' is gone after the last key" % message, after)
    below = after.find("Hit any key to return to system")
    expect_equal(pane.cursor(), (True, below[0] + 1, 1), "cursor (visible, row, column) after the last key")
    expect_restored(pane)
    return s, where[0]


def save_with_edits():
    races, professions = BANK.scores(PICKS)
    with Pane(PROGRAM, ["/NOW", "/GR", "/NOC"], cwd=logs) as pane:
        t.start_questions(pane)
        t.answer(pane, PICKS)
        s = pane.wait_for("Ваша национальная структура", why="the full race table")
        original["races"] = race_table(s)
        pane.keys("Enter")
        pane.wait_for("Ваша профессиональная структура", why="the profession table")
        pane.keys("Enter")
        pane.wait_for(SAVE_PROMPT.rstrip(), why="the save prompt")
        # "rux" Backspace "n.log" -> "run.log"; Home, Insert, "my" -> "myrun.log";
        # Home again leaves insert mode, so "M" overwrites -> "Myrun.log"; End; Enter.
        pane.type("rux")
        pane.keys("BSpace")
        pane.type("n.log")
        pane.keys("Home", "IC")
        pane.type("my")
        pane.keys("Home")
        pane.type("M")
        pane.keys("End")
        s = pane.wait_for(lambda s: s.text(1) == SAVE_PROMPT + NAME, why="the edited name '%s'" % NAME)
        expect_equal(pane.cursor(), (True, 1, len(SAVE_PROMPT + NAME) + 1), "cursor (visible, row, column) after End")
        pane.keys("Enter")
        expect_equal(pane.wait_exit(), 0, "exit status after saving")
        expect_restored(pane)

    path = os.path.join(logs, NAME)
    expect(os.path.exists(path), "no file %s; files there: %s" % (NAME, os.listdir(logs)))
    with open(path, "rb") as f:
        data = f.read()
    expect(data.endswith(b"\r\n"), "the log does not end in CR LF: %r" % data[-4:])
    lines = data[:-2].split(b"\r\n")
    expect_equal(len(lines), 32, "number of lines in the log")
    expect(all(b"\n" not in line and b"\r" not in line for line in lines), "a line end other than CR LF")
    for i, line in enumerate(lines, 1):
        expect(re.fullmatch(rb" \d+ ", line), "line %d is not a whole number in list form: %r" % (i, line))
    expect_equal([int(line) for line in lines], races + professions, "the 32 scores in the log")


def replay():
    expect("races" in original, "no log: saving it failed")
    with Pane(PROGRAM, ["/LOAD"], cwd=logs) as pane:
        s = pane.wait_for(LOAD_PROMPT.rstrip(), why="the log-name prompt")
        expect_equal(s.text(1), LOAD_PROMPT.rstrip(), "row 1: the prompt on the screen as found", s)
        expect_equal(pane.cursor(), (True, 1, len(LOAD_PROMPT) + 1), "cursor (visible, row, column) at the prompt")
        # "Myrun.og", two to the left, insert "l" -> "Myrun.log".
        pane.type("Myrun.og")
        pane.keys("Left", "Left", "IC")
        pane.type("l")
        pane.wait_for(lambda s: s.text(1) == LOAD_PROMPT + NAME, why="the edited name at the log prompt")
        pane.keys("Enter")
        s = pane.wait_for("Ваша национальная структура", why="the full race table of the replay")
        lines, colours = race_table(s)
        expect_equal(lines, original["races"][0], "race table of the replay against the original run", s)
        expect_equal(colours, original["races"][1], "colours of the replayed race table", s)


def missing_log():
    # Started on a full terminal, its cursor on the last row: the prompt comes on row 24 of the
    # screen as found, after the text window has moved up by one row.
    shell = ["$ line %d" % i for i in range(1, 31)]
    with Pane(PROGRAM, ["/LOAD"], cwd=logs, preamble="".join(line + "\r\n" for line in shell)) as pane:
        s = pane.wait_for(LOAD_PROMPT.rstrip(), why="the log-name prompt")
        expect_equal(s.lines()[:24], shell[-23:] + [LOAD_PROMPT.rstrip()],
                     "rows 1-24: the terminal's text moved up one row, then the prompt", s)
        expect_equal(pane.cursor(), (True, 24, len(LOAD_PROMPT) + 1), "cursor (visible, row, column) at the prompt")
        pane.type("nosuch.log")
        pane.keys("Enter", "z")  # the "z" is typed ahead of the error report: it must be discarded
        s = pane.wait_for("File not found", why="the error report")
        prompt_row = s.find(LOAD_PROMPT + "nosuch.log")[0]
        expect_equal(s.text(prompt_row - 1), shell[-1], "the row above the prompt", s)
        expect_equal(s.find("File not found"), (prompt_row + 2, 1),
                     "place of 'File not found' (the row below the one Enter's line end left the cursor on)", s)
        s, wait_row = end_with_key_wait(pane, "File not found")
        expect_equal(wait_row, prompt_row + 4, "row of the key wait (the report row, an empty row, then it)", s)
        expect_equal([s.text(prompt_row + 1), s.text(prompt_row + 3)], ["", ""], "the rows between", s)


def break_at_save_prompt():
    expect("races" in original, "no log: saving it failed")
    with Pane(PROGRAM, ["/LOAD", "/SIM", "/GR", "/NOC"], cwd=logs) as pane:
        pane.wait_for(LOAD_PROMPT.rstrip(), why="the log-name prompt")
        pane.type(NAME)
        pane.keys("Enter")
        pane.wait_for(SAVE_PROMPT.rstrip(), why="the save prompt straight after the replay")
        pane.type("abc")
        pane.keys("C-c", "z")  # the "z" typed ahead of the break must be discarded
        s = pane.wait_for("*Break*", why="the break report")
        expect_equal(s.text(1), SAVE_PROMPT + "abc*Break*", "row 1: '*Break*' behind the typed text", s)
        s, wait_row = end_with_key_wait(pane, "*Break*")
        expect_equal(wait_row, 2, "row of 'Hit any key to return to system' (the next row)", s)
    expect(not os.path.exists(os.path.join(logs, "abc")), "a break at the save prompt wrote a file")


def editor_after_resume_and_resize():
    expect("races" in original, "no log: saving it failed")
    with Pane(PROGRAM, ["/LOAD", "/SIM", "/GR", "/NOC"], cwd=logs) as pane:
        pane.wait_for(LOAD_PROMPT.rstrip(), why="the log-name prompt")
        pane.type(NAME)
        pane.keys("Enter")
        pane.wait_for(SAVE_PROMPT.rstrip(), why="the save prompt")
        pane.type("ab")
        pane.wait_for(lambda s: s.text(1) == SAVE_PROMPT + "ab", why="the typed 'ab'")
        at = (True, 1, len(SAVE_PROMPT) + 3)
        t.stop(pane)
        t.wipe(pane, "stopped")
        pane.signal(signal.SIGCONT)
        pane.wait_for(lambda s: s.text(1) == SAVE_PROMPT + "ab", why="the prompt redrawn after SIGCONT")
        expect_equal(pane.cursor(), at, "cursor (visible, row, column) of the waiting editor after SIGCONT")
        t.wipe(pane)
        pane.resize(90, 30)
        pane.wait_for(lambda s: s.text(1) == SAVE_PROMPT + "ab", why="the prompt redrawn after a resize")
        expect_equal(pane.cursor(), at, "cursor (visible, row, column) of the waiting editor after a resize")
        pane.type("c")
        pane.wait_for(lambda s: s.text(1) == SAVE_PROMPT + "abc", why="a key typed after the resize")
        pane.keys("Enter")
        expect_equal(pane.wait_exit(), 0, "exit status after saving")
        expect_restored(pane)
    expect(os.path.exists(os.path.join(logs, "abc")), "no file 'abc' written")


suite = t.Suite("test_log")
try:
    suite.case("save prompt: an edited name writes 32 lines with CR LF", save_with_edits)
    suite.case("/LOAD replays the log to the same race table", replay)
    suite.case("/LOAD of a missing log: File not found, key wait, status 0", missing_log)
    suite.case("Ctrl+C at the save prompt: *Break*, key wait, status 0", break_at_save_prompt)
    suite.case("the line editor's cursor after SIGTSTP/SIGCONT and after a resize", editor_after_resume_and_resize)
finally:
    import shutil
    shutil.rmtree(logs, ignore_errors=True)
suite.finish()
