"""A whole run in a real terminal, answered fast under "/NOW", through every report screen to the
save prompt. What each table must show is worked out here from the bank source and the answers
given, so the screens are checked against an independent sum of the weights."""

import os
import struct
import time
from fractions import Fraction

import tmuxlib as t
from tmuxlib import Pane, expect, expect_equal, expect_restored

t.skip_without_tmux()
PROGRAM = t.program_from_argv()
BANK = t.Bank()
# Answers that pile weight on one race, so that several rows of the race table pass 10 %.
PICKS = BANK.choose("Орк")

RANDOM_COLOURS = {t.SGR_OF_PC[c] for c in range(1, 15)}


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def exchange_sort(rows):
    """The ranked table's own order: exchange sort, largest first; equal values never swap."""
    rows = list(rows)
    for i in range(len(rows) - 1):
        for j in range(i, len(rows)):
            if rows[i][0] < rows[j][0]:
                rows[i], rows[j] = rows[j], rows[i]
    return rows


def check_table(s, heading, rows, threshold, color=36):
    """Screen `s` shows `heading` and the ranked table of (value, label) `rows`."""
    expect_equal(s.text(1), heading, "heading", s)
    if color is not None:
        expect_equal(s.colors(1, 1, 80), {color}, "colour of the heading", s)
    expect_equal(s.text(2), "", "row 2 under the heading", s)
    shown = t.ranked_rows(s)
    expect_equal(len(shown), len(rows), "number of rows of '%s'" % heading, s)
    for r in range(3 + len(rows), 26):
        expect_equal(s.text(r), "", "row %d below the table" % r, s)
    expected = exchange_sort(rows)
    total = sum(v for v, _ in expected)
    limit = Fraction(f32(threshold))
    for i, ((value, label), (rank, seen_label, percent, colors)) in enumerate(zip(expected, shown), 1):
        where = "'%s' row %d" % (heading, i)
        expect_equal((rank, seen_label), (i, label), where + " (rank, label)", s)
        exact = value * 100 / total
        expect(abs(percent - exact) <= 0.0101, "%s: percentage %.2f, expected %.4f" % (where, percent, exact), s)
        highlighted = Fraction(value) / Fraction(total) > limit
        expect_equal(colors, {95} if highlighted else {37},
                     "%s colour (share %.4f against %.2f)" % (where, value / total, threshold), s)
    percents = sum(p for _, _, p, _ in shown)
    expect(abs(percents - 100) <= 0.005 * len(shown) + 1e-9,
           "'%s': percentages add up to %.2f" % (heading, percents), s)
    return shown


def significant(scores, labels, cut):
    """The rows that the significant-values report keeps: at or above the cut-off share, else the 5 largest."""
    total = f32(sum(scores))
    kept = [(v if v >= f32(total * f32(cut)) else 0, label) for v, label in zip(scores, labels)]
    count = sum(1 for v, _ in kept if v)
    rows = exchange_sort(kept)
    if count < 5:
        rows, count = exchange_sort(zip(scores, labels)), 5
    return rows[:count]


def groups(r):
    return [
        (r[0], BANK.races[0]),
        (r[1] + r[2] + r[3] + r[4], "Эльф"),
        (sum(r[5:12]), "Человек"),
        (r[12], BANK.races[12]),
        (f32(f32(f32(r[14] * f32(0.2)) + r[13]) / 1.5), BANK.races[13]),
        (r[15], BANK.races[15]),
        (f32(f32(r[16] * f32(0.2)) + r[17]) + r[18], BANK.races[17]),
    ]


def whole_run():
    races, professions = BANK.scores(PICKS)
    with Pane(PROGRAM, ["/NOW"]) as pane:
        t.start_questions(pane)
        t.answer(pane, PICKS)

        s = pane.wait_for("Ваша национальная структура", why="the full race table")
        shown = check_table(s, "Ваша национальная структура", list(zip(races, BANK.races)), 0.1)
        expect(sum(1 for *_, c in shown if c == {95}) >= 2, "fewer than 2 highlighted races to look at", s)
        expect(not pane.cursor()[0], "the cursor shows while a table waits for a key")
        expect(pane.stays(lambda s2: s2.lines() == s.lines(), 0.3), "the race table did not wait for a key")

        pane.keys("Enter")
        s = pane.wait_for("Ваша профессиональная структура", why="the full profession table")
        check_table(s, "Ваша профессиональная структура", list(zip(professions, BANK.professions)), 0.1)

        pane.keys("x")
        s = pane.wait_for("Укрупненная статистика по расе", why="the grouped table")
        check_table(s, "Укрупненная статистика по расе", groups(races), 0.2, color=91)

        pane.keys("F1")
        message = "Отбрасывание несущественных значений"
        s = pane.wait_for(message, why="the animation")
        started = time.monotonic()
        expect_equal(s.find(message), (12, 25), "place of the animation message", s)
        colours = set()
        while not pane.capture().has("Национальная структура"):
            frame = pane.capture()
            if frame.has(message):
                expect_equal(frame.find(message), (12, 25), "place of the animation message", frame)
                colours |= frame.colors(12, 25, len(message))
            expect(time.monotonic() - started < t.TIMEOUT, "the animation does not end", frame)
        lasted = time.monotonic() - started
        expect(lasted >= 1.5, "the animation lasted only %.2f s" % lasted)
        expect(len(colours) >= 2 and colours <= RANDOM_COLOURS,
               "animation colours seen: %s (expected several of PC 1 to 14)" % sorted(map(str, colours)))

        s = pane.wait_for("Национальная структура", why="the significant race table")
        check_table(s, "Национальная структура", significant(races, BANK.races, 0.06), 0.2, color=None)
        pane.keys("Space")
        s = pane.wait_for("Профессиональная структура", why="the significant profession table")
        check_table(s, "Профессиональная структура", significant(professions, BANK.professions, 0.08), 0.25,
                    color=None)

        pane.keys("Escape")
        prompt = "Записать log в файл? (Если не хотите писать - нажмите Enter) "
        s = pane.wait_for(prompt.rstrip(), why="the save prompt")
        expect_equal(s.text(1), prompt.rstrip(), "row 1 of the save prompt", s)
        expect(all(s.text(r) == "" for r in range(2, 26)), "more than the prompt on the screen", s)
        expect_equal(pane.cursor(), (True, 1, len(prompt) + 1), "cursor (visible, row, column) at the prompt")
        files = set(os.listdir(pane.dir))
        pane.keys("Enter")
        expect_equal(pane.wait_exit(), 0, "exit status after Enter at the save prompt")
        expect_equal(set(os.listdir(pane.dir)) - files, {"stty-after", "status"}, "files made by the run")
        expect_restored(pane)


suite = t.Suite("test_reports")
suite.case("all 52 questions, every report screen, the save prompt", whole_run)
suite.finish()
