"""Question screens in a real terminal: rows and colours, the key guard, the 89-character prompt
line of question 40, Escape, and a resize while a question waits."""

import tmuxlib as t
from tmuxlib import Pane, expect, expect_equal, expect_restored

t.skip_without_tmux()
PROGRAM = t.program_from_argv()
BANK = t.Bank()


def check_question(s, number, top=1):
    """The rows of question `number` as the bank has it, with their colours."""
    q = BANK.questions[number - 1]
    rows = [t.header(number), "", q.prompts[0], q.prompts[1], ""]
    rows += [" %d  %s" % (j, text) for j, (text, _) in enumerate(q.answers, 1)]
    rows += ["", "Ваш выбор"]
    for i, expected in enumerate(rows):
        expect_equal(s.text(top + i), expected, "question %d, row %d" % (number, top + i), s)
    for r in range(top + len(rows), s.height + 1):
        expect_equal(s.text(r), "", "question %d, row %d below the choice prompt" % (number, r), s)
    expect_equal(s.colors(top, 1, 80), {93}, "colour of the header", s)
    expect_equal(s.colors(top + 2, 1, 80), {91}, "colour of prompt line 1", s)
    if q.prompts[1]:
        expect_equal(s.colors(top + 3, 1, 80), {91}, "colour of prompt line 2", s)
    for i in range(len(q.answers)):
        expect_equal(s.colors(top + 5 + i, 1, 80), {37}, "colour of answer %d" % (i + 1), s)
    expect_equal(s.colors(top + len(rows) - 1, 1, 80), {36}, "colour of 'Ваш выбор '", s)


def first_question_and_guard():
    with Pane(PROGRAM) as pane:
        t.start_questions(pane)
        # Keys during the guard second never answer, and an Escape there is lost as well.
        pane.keys("1")
        pane.keys("Escape")
        pane.keys("2")
        s = pane.capture()
        expect(not s.has("Ваш выбор"), "the guard second was over before the keys were sent; "
               "the machine is too slow for this check", s)
        s = pane.wait_for(t.at_question(1), why="the choice prompt of question 1")
        expect(pane.stays(lambda s: s.text(1) == t.header(1), 0.5),
               "a key sent during the guard second answered question 1 or ended the run", pane.capture())
        check_question(s, 1)
        _, row, column = pane.cursor()
        expect_equal((row, column), (len(BANK.questions[0].answers) + 7, len("Ваш выбор ") + 1),
                     "cursor place behind 'Ваш выбор '", s)
        # Keys out of range change nothing; a digit in range answers.
        n = len(BANK.questions[0].answers)
        for key in ["0", str(n + 1), "a", "Enter", "F1", "Up"]:
            pane.keys(key)
        expect(pane.stays(lambda s: s.text(1) == t.header(1), 0.3), "a key out of range answered question 1",
               pane.capture())
        pane.keys("3")
        s = pane.wait_for(t.at_question(2), why="question 2 after answer 3")
        check_question(s, 2)


def question_40_wraps():
    q40 = BANK.questions[39].prompts[1]
    expect_equal(len(q40), 89, "length of the second prompt line of question 40 in the bank")
    with Pane(PROGRAM, ["/NOW"]) as pane:
        t.start_questions(pane)
        t.answer(pane, [1] * 39)
        s = pane.wait_for(t.at_question(40), why="question 40")
        expect_equal(s.text(3), BANK.questions[39].prompts[0], "prompt line 1 of question 40", s)
        expect_equal("".join(c.char for c in s.rows[4][1:]), q40[:80], "row 4: the first 80 characters", s)
        expect_equal(s.text(5), q40[80:], "row 5: the last 9 characters", s)
        expect_equal(s.colors(5, 1, 80), {91}, "colour of the wrapped part", s)
        expect_equal(s.text(6), "", "row 6: the empty line after the prompt", s)
        expect_equal(s.text(7), " 1  " + BANK.questions[39].answers[0][0], "row 7: the first answer", s)


def escape_aborts():
    with Pane(PROGRAM, ["/NOW"]) as pane:
        t.start_questions(pane)
        t.answer(pane, [2, 2])
        pane.wait_for(t.at_question(3), why="question 3")
        pane.keys("Escape")
        t.expect_aborted(pane, 36)
        expect_restored(pane)


def resize_redraws():
    with Pane(PROGRAM, ["/NOW"]) as pane:
        t.start_questions(pane)
        t.answer(pane, [1])
        pane.wait_for(t.at_question(2), why="question 2")
        for width, height in ((100, 30), (80, 25)):
            # Wipe what the terminal shows: only a redraw by the program brings the question back.
            t.wipe(pane)
            pane.resize(width, height)
            s = pane.wait_for(t.at_question(2), why="question 2 redrawn at %dx%d" % (width, height))
            check_question(s, 2)
        pane.keys("1")
        pane.wait_for(t.at_question(3), why="question 3 after the resizes")


suite = t.Suite("test_questions")
suite.case("first question: rows, colours, key guard, ignored keys", first_question_and_guard)
suite.case("question 40: the 89-character prompt line wraps after 80", question_40_wraps)
suite.case("Escape ends the run with its message, status 0, terminal restored", escape_aborts)
suite.case("a resize during a question redraws it", resize_redraws)
suite.finish()
