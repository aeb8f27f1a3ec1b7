"""The title screen in a real terminal: its text and colours after the scroll, the keys it
ignores, the space bar and the start word, signals, and terminals of other sizes."""

import signal
import time

import tmuxlib as t
from tmuxlib import Pane, expect, expect_equal, expect_restored

t.skip_without_tmux()
PROGRAM = t.program_from_argv()

# Rows 2 to 24 of the title, as the screen shows them once the last line end has scrolled the
# title row away (the credit line and the contact address are settings: checked by their frame).
TITLE = [
    None,
    "",
    "Программа определяет ваш аналог (вашу реинкарнацию)",
    "в мире Средиземья",
    "",
    "Большая просьба - сообщайте об всех обнаруженных вами ошибках",
    "в программе, тексте вопросов и ответов, равно как и ваши предложения по",
    None,
    "",
    "Программа может выдавать данные в следующих форматах:",
    "Вид статистики" + " " * 31 + "для отмены",
    "Полная статистика" + " " * 28 + "ключ /SIM",
    "Укрупненная статистика по расе" + " " * 15 + "ключ /GR",
    "Статистика только по существенным данным" + " " * 5 + "ключ /NOC",
    "",
    "Для исключения из анализа рас 'Эллери Ахе' и 'Вормандский хоббит'",
    "запускайте программу с ключом /SER",
    "",
    "Для повторной выдачи результатов анализа - запустить с ключом /LOAD",
    "",
    "Для экстренного прерывания прграммы нажмите клавишу Escape",
    "",
    "Морально подготовьтесь и нажмите на клавишу ПРОБЕЛ",
]
EMAIL_ROW = "поводу усовершенствования программы по e-mail "
LAST = "Морально подготовьтесь и нажмите на клавишу "

reference = {}


def title_shown(s):
    return s.text(23) == TITLE[22]


def check_title(s):
    for row, expected in enumerate(TITLE, 1):
        if expected is not None:
            expect_equal(s.text(row), expected, "title row %d" % row, s)
    expect(s.text(1).startswith(" " * 24) and s.text(1).strip(), "row 1 is not the credit line", s)
    expect(s.text(8).startswith(EMAIL_ROW) and len(s.text(8)) > len(EMAIL_ROW), "row 8 is not the e-mail row", s)
    for row in (24, 25):
        expect_equal(s.text(row), "", "row %d" % row, s)
    expect(not s.has("Дальвен Тест"), "the title row was not scrolled off the screen", s)

    expect_equal(s.colors(1, 1, 80), {93}, "colour of the credit line", s)
    expect_equal(s.colors(3, 1, 80), {37}, "colour of the first help row", s)
    expect_equal(s.colors(8, 1, len(EMAIL_ROW)), {37}, "colour of '%s'" % EMAIL_ROW, s)
    expect_equal(s.colors(8, len(EMAIL_ROW) + 1, 80), {35}, "colour of the e-mail address", s)
    expect_equal(s.color_of("Программа может выдавать данные"), 94, "colour of the formats line", s)
    for row in range(11, 22):
        if TITLE[row - 1]:
            expect_equal(s.colors(row, 1, 80), {37}, "colour of row %d" % row, s)
    expect_equal(s.colors(23, 1, len(LAST)), {36}, "colour of '%s'" % LAST, s)
    expect_equal(s.colors(23, len(LAST) + 1, 6), {91}, "colour of 'ПРОБЕЛ'", s)
    expect_equal(s.backgrounds(), {40}, "backgrounds of the written cells", s)


def title_screen():
    with Pane(PROGRAM) as pane:
        s = pane.wait_for(title_shown, why="the title screen")
        check_title(s)
        reference["lines"] = s.lines()
        reference["ink"] = s.ink()
        expect(not pane.cursor()[0], "the cursor shows while the title waits for the space bar")


def other_keys_then_space():
    with Pane(PROGRAM) as pane:
        before = pane.wait_for(title_shown, why="the title screen").lines()
        # Ctrl+C, Ctrl+Z and Ctrl+\\ are plain keys in the program's raw mode, not signals.
        for keys in (["Enter"], ["1", "2", "0", "9"], ["F1"], ["C-c"], ["C-z"], ["C-\\"],
                     ["a", "Tab", "Up", "BSpace"]):
            pane.keys(*keys)
            unchanged = pane.stays(lambda s: s.lines() == before, 0.4)
            expect(unchanged, "the key(s) %s changed the title screen or ended the program (status %s)"
                   % (" ".join(keys), pane.status()), pane.capture())
        expect(not pane.rang(), "the bell sounded before the space bar")
        # Waiting for the space bar sleeps between polls instead of spinning a core.
        used = pane.cpu_seconds()
        time.sleep(1.0)
        used = pane.cpu_seconds() - used
        expect(used < 0.5, "the title screen's wait used %.2f s of processor time in 1 s" % used)
        pane.keys("Space")
        s = pane.wait_for("Начали", timeout=5, why="the start word after the space bar")
        expect_equal(s.text(1), "Начали", "row 1 after the space bar", s)
        expect_equal([s.cell(1, c).fg for c in range(1, 7)], [t.SGR_OF_PC[c] for c in range(1, 7)],
                     "colours of the letters Н а ч а л и (1 to 6)", s)
        expect(all(s.text(r) == "" for r in range(2, 26)), "more than the start word on the screen", s)
        expect(pane.rang(), "no bell after the space bar")
        pane.wait_for(lambda s: s.text(1) == t.header(1), why="question 1 after the start word")


def escape_ends_the_run():
    with Pane(PROGRAM) as pane:
        pane.wait_for(title_shown, why="the title screen")
        pane.keys("1", "Enter")
        pane.keys("Escape")
        t.expect_aborted(pane, 37)
        expect(not pane.rang(), "the bell sounded: Escape started the questionnaire")
        expect_restored(pane)


def sigterm_restores():
    with Pane(PROGRAM) as pane:
        pane.wait_for(title_shown, why="the title screen")
        pane.signal(signal.SIGTERM)
        status = pane.wait_exit()
        expect_equal(status, 128 + signal.SIGTERM, "exit status after SIGTERM (death by the signal)")
        expect_restored(pane)


def stop_and_continue():
    with Pane(PROGRAM) as pane:
        pane.wait_for(title_shown, why="the title screen")
        t.stop(pane)
        expect_equal(pane.tty_settings(), pane.stty("before"), "terminal settings while the program is stopped")
        expect(pane.cursor()[0], "the cursor is hidden while the program is stopped")
        t.wipe(pane, "stopped")  # someone else uses the terminal meanwhile
        pane.signal(signal.SIGCONT)
        s = pane.wait_for(title_shown, why="the title screen drawn again after SIGCONT")
        check_title(s)
        expect(not s.has("stopped"), "output made while stopped is still on the screen", s)
        expect(not pane.cursor()[0], "the cursor shows after the program took the terminal back")
        pane.keys("Space")
        pane.wait_for("Начали", timeout=5, why="the start word: keys work again after SIGCONT")


def resize_while_asleep():
    with Pane(PROGRAM) as pane:
        pane.wait_for(title_shown, why="the title screen")
        time.sleep(0.3)  # the wait for the space bar has gone to sleep
        t.wipe(pane, "wiped")
        pane.resize(90, 30)
        s = pane.wait_for(title_shown, timeout=5, why="the title drawn again after a resize")
        check_title(s)
        expect(not s.has("wiped"), "text of the wiped terminal is still on the screen", s)
        pane.keys("Space")
        pane.wait_for("Начали", timeout=5, why="the start word after the resize")


def larger_terminal():
    expect("lines" in reference, "no reference screen: the 80x25 title case failed")
    with Pane(PROGRAM, width=100, height=40) as pane:
        s = pane.wait_for(title_shown, why="the title screen on 100x40")
        lines = s.lines()
        expect_equal(lines[:25], reference["lines"], "rows 1-25 on a 100x40 terminal", s)
        expect(all(not line for line in lines[25:]), "text below row 25 on a 100x40 terminal", s)
        for r in range(1, 26):
            expect_equal(s.ink()[r - 1][:80], reference["ink"][r - 1], "colours of row %d" % r, s)
        pane.keys("Space")
        s = pane.wait_for(lambda s: s.text(1) == t.header(1), why="question 1 on 100x40")
        expect(all(len(line) <= 80 for line in s.lines()), "text beyond column 80", s)


def smaller_terminal():
    expect("lines" in reference, "no reference screen: the 80x25 title case failed")
    with Pane(PROGRAM, width=70, height=20) as pane:
        # Rows 21 to 25 of the program's screen lie below the terminal: wait for row 20 to settle.
        s = pane.wait_for(lambda s: s.lines() == [line[:70].rstrip() for line in reference["lines"][:20]],
                          timeout=5, why="the title's first 20 rows cut to 70 columns on a 70x20 terminal")
        expect(pane.stays(lambda s2: s2.lines() == s.lines(), 0.3), "the screen changed while waiting", pane.capture())
        pane.keys("Space")
        s = pane.wait_for("Начали", timeout=5, why="the start word on 70x20")
        expect(all(s.text(r) == "" for r in range(2, 21)), "garbage with the start word on 70x20", s)


suite = t.Suite("test_title")
suite.case("title screen text and colours after the scroll", title_screen)
suite.case("keys other than the space bar change nothing; the space bar starts", other_keys_then_space)
suite.case("Escape at the title ends the run with the abort message", escape_ends_the_run)
suite.case("SIGTERM at the title restores the terminal", sigterm_restores)
suite.case("SIGTSTP then SIGCONT gives the terminal back and redraws", stop_and_continue)
suite.case("a resize while the title waits for a key draws it again", resize_while_asleep)
suite.case("a 100x40 terminal shows the same screen", larger_terminal)
suite.case("a 70x20 terminal shows the screen cut, without garbage", smaller_terminal)
suite.finish()
