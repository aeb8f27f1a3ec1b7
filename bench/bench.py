#!/usr/bin/env python3
"""Measures dalven in a pseudo-terminal: CPU while waiting, bytes per screen, latency,
start-up time, the animation and peak memory.

Usage: python3 bench/bench.py ./build/dalven

The program runs on an 80x25 pseudo-terminal with TERM=xterm-256color. Its output is fed
through a small terminal model, so a screen counts as drawn when the model shows it as it
finally stands; the cursor-position query ESC[6n is answered with ESC[1;1R.
Python 3 standard library only.
"""

import codecs
import fcntl
import os
import pty
import re
import select
import signal
import statistics
import struct
import sys
import termios
import time

ROWS, COLUMNS = 25, 80
CLOCK_TICK = os.sysconf("SC_CLK_TCK")
QUIET = 0.15  # seconds without output after which a screen counts as settled

TITLE_MARK = "ПРОБЕЛ"
PROMPT_MARK = "Ваш выбор"
ANIMATION_TEXT = "Отбрасывание несущественных значений"
RACE_HEADING = "Национальная структура"
SAVE_MARK = "Записать log"


class Terminal:
    """Just enough of an xterm to follow dalven's output: printing with autowrap, CR, LF in a
    scroll region, CUP, SGR colours, ECH, EL, ED, DECSTBM, and the DSR query."""

    def __init__(self, rows=ROWS, columns=COLUMNS):
        self.rows, self.columns = rows, columns
        self.cells = [[(" ", None)] * columns for _ in range(rows)]
        self.row = self.column = 0
        self.wrap = False
        self.top, self.bottom = 0, rows - 1
        self.color = None
        self.state = "ground"
        self.sequence = ""
        self.queries = 0  # ESC[6n seen
        self.bells = 0
        self.decoder = codecs.getincrementaldecoder("utf-8")("replace")

    def feed(self, data):
        for ch in self.decoder.decode(data):
            self._take(ch)

    def _take(self, ch):
        if self.state == "escape":
            if ch == "[":
                self.state, self.sequence = "csi", ""
            elif ch in "()*+#":
                self.state = "skip"
            else:
                self.state = "ground"
            return
        if self.state == "skip":
            self.state = "ground"
            return
        if self.state == "csi":
            if "@" <= ch <= "~":
                self._dispatch(self.sequence, ch)
                self.state = "ground"
            else:
                self.sequence += ch
            return
        if ch == "\x1b":
            self.state = "escape"
        elif ch == "\r":
            self.column, self.wrap = 0, False
        elif ch == "\n":
            self._line_feed()
        elif ch == "\b":
            self.column, self.wrap = max(0, self.column - 1), False
        elif ch == "\a":
            self.bells += 1
        elif ch >= " ":
            if self.wrap:
                self.column, self.wrap = 0, False
                self._line_feed()
            self.cells[self.row][self.column] = (ch, self.color)
            if self.column == self.columns - 1:
                self.wrap = True
            else:
                self.column += 1

    def _line_feed(self):
        if self.row == self.bottom:
            del self.cells[self.top]
            self.cells.insert(self.bottom, [(" ", None)] * self.columns)
        elif self.row < self.rows - 1:
            self.row += 1

    def _erase(self, row, start, end):
        line = self.cells[row]
        for c in range(max(0, start), min(self.columns, end)):
            line[c] = (" ", None)

    def _dispatch(self, sequence, final):
        private = sequence.startswith("?")
        body = sequence.lstrip("?").rstrip(" ")
        if private or sequence.endswith(" "):
            return  # cursor visibility and shape
        try:
            params = [int(p) if p else 0 for p in body.split(";")] if body else []
        except ValueError:
            return
        first = params[0] if params else 0
        count = max(1, first)
        if final in "Hf":
            row = params[0] if params and params[0] else 1
            column = params[1] if len(params) > 1 and params[1] else 1
            self.row = min(max(row, 1), self.rows) - 1
            self.column = min(max(column, 1), self.columns) - 1
            self.wrap = False
        elif final == "m":
            for p in params or [0]:
                if p in (0, 39):
                    self.color = None
                elif 30 <= p <= 37 or 90 <= p <= 97:
                    self.color = p
        elif final == "X":
            self._erase(self.row, self.column, self.column + count)
        elif final == "K":
            if first == 0:
                self._erase(self.row, self.column, self.columns)
            elif first == 1:
                self._erase(self.row, 0, self.column + 1)
            else:
                self._erase(self.row, 0, self.columns)
        elif final == "J":
            if first == 2 or first == 3:
                for r in range(self.rows):
                    self._erase(r, 0, self.columns)
            elif first == 0:
                self._erase(self.row, self.column, self.columns)
                for r in range(self.row + 1, self.rows):
                    self._erase(r, 0, self.columns)
        elif final == "r":
            top = params[0] if params and params[0] else 1
            bottom = params[1] if len(params) > 1 and params[1] else self.rows
            self.top, self.bottom = top - 1, min(bottom, self.rows) - 1
            self.row = self.column = 0
            self.wrap = False
        elif final == "A":
            self.row = max(0, self.row - count)
        elif final == "B":
            self.row = min(self.rows - 1, self.row + count)
        elif final == "C":
            self.column = min(self.columns - 1, self.column + count)
        elif final == "D":
            self.column = max(0, self.column - count)
        elif final == "G":
            self.column = min(max(count, 1), self.columns) - 1
        elif final == "n" and first == 6:
            self.queries += 1

    def snapshot(self):
        return tuple(tuple(line) for line in self.cells)

    def text_rows(self):
        return ["".join(ch for ch, _ in line) for line in self.cells]

    def contains(self, text):
        return any(text in row for row in self.text_rows())


def text_size(rows):
    """UTF-8 bytes of a screen's text: each row up to its last non-blank character and a line
    end, up to the last row that holds anything."""
    stripped = [r.rstrip() for r in rows]
    while stripped and not stripped[-1]:
        stripped.pop()
    return sum(len(r.encode("utf-8")) + 1 for r in stripped)


class Session:
    """One run of the program on a pseudo-terminal, with every chunk of output kept."""

    def __init__(self, binary, arguments=()):
        self.term = Terminal()
        self.chunks = []  # (monotonic time, bytes)
        self.started = time.monotonic()
        pid, fd = pty.fork()
        if pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
                env = dict(os.environ, TERM="xterm-256color")
                env.setdefault("LANG", "C.UTF-8")
                os.execve(binary, [binary, *arguments], env)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        self.ended = False
        self.status = None
        self.rusage = None

    # Output ------------------------------------------------------------------------------

    def _read(self, timeout):
        """Reads what comes within `timeout` seconds; gives the chunk's time or None."""
        if self.ended:
            time.sleep(max(0.0, timeout))
            return None
        ready, _, _ = select.select([self.fd], [], [], max(0.0, timeout))
        if not ready:
            return None
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            data = b""
        now = time.monotonic()
        if not data:
            self.ended = True
            return None
        self.chunks.append((now, data))
        before = self.term.queries
        self.term.feed(data)
        for _ in range(self.term.queries - before):
            os.write(self.fd, b"\x1b[1;1R")
        return now

    def pump(self, seconds):
        """Keeps reading for `seconds`."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self._read(end - time.monotonic())

    def settle(self, since, quiet=QUIET, limit=10.0, until=None):
        """Reads until the screen has stood still for `quiet` seconds (and, if given, until
        `until(term)` holds). Gives the time of the first chunk after `since` from which on
        the screen looked as it finally does, and that final snapshot."""
        deadline = time.monotonic() + limit
        states = []  # (time, snapshot) after each chunk
        last = time.monotonic()
        while time.monotonic() < deadline:
            t = self._read(min(quiet, deadline - time.monotonic()))
            if t is not None:
                states.append((t, self.term.snapshot()))
                last = t
                continue
            if time.monotonic() - last >= quiet and (until is None or until(self.term)):
                break
            if self.ended:
                break
        final = self.term.snapshot()
        drawn = None
        for t, snap in reversed(states):
            if snap != final:
                break
            drawn = t
        return drawn, final

    def bytes_between(self, start, end):
        return b"".join(data for t, data in self.chunks if start <= t <= end)

    # Input -------------------------------------------------------------------------------

    def send(self, data):
        t = time.monotonic()
        os.write(self.fd, data)
        return t

    # The process -------------------------------------------------------------------------

    def cpu_seconds(self):
        with open(f"/proc/{self.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        # fields[0] is the state (field 3); utime and stime are fields 14 and 15
        return (int(fields[11]) + int(fields[12])) / CLOCK_TICK

    def cpu_share(self, seconds):
        """CPU share over `seconds` of waiting, reading output meanwhile."""
        c0, t0 = self.cpu_seconds(), time.monotonic()
        self.pump(seconds)
        c1, t1 = self.cpu_seconds(), time.monotonic()
        return (c1 - c0) / (t1 - t0)

    def high_water_kb(self):
        with open(f"/proc/{self.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return None

    def wait_exit(self, limit=5.0):
        end = time.monotonic() + limit
        while time.monotonic() < end:
            pid, status, usage = os.wait4(self.pid, os.WNOHANG)
            if pid:
                self.status, self.rusage = status, usage
                break
            self._read(0.02)
        else:
            self.kill()
        try:
            os.close(self.fd)
        except OSError:
            pass

    def kill(self):
        try:
            os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        _, status, usage = os.wait4(self.pid, 0)
        self.status, self.rusage = status, usage


def rows_of(snapshot):
    return ["".join(ch for ch, _ in line) for line in snapshot]


def until_text(text):
    return lambda term: term.contains(text)


# Scenarios ---------------------------------------------------------------------------------

def start_to_title(binary, runs=5):
    """Time from the start of the process to the title screen drawn, over several runs."""
    times = []
    for _ in range(runs):
        s = Session(binary)
        drawn, final = s.settle(s.started, quiet=0.1, limit=5.0, until=until_text(TITLE_MARK))
        if drawn is not None and any(TITLE_MARK in r for r in rows_of(final)):
            times.append(drawn - s.started)
        s.kill()
    return times


def answer(s, key, until):
    """Presses `key` and waits for the next screen; gives (press time, drawn time, final rows)."""
    pressed = s.send(key)
    drawn, final = s.settle(pressed, until=until)
    return pressed, drawn, rows_of(final)


def plain_run(binary, results):
    """No switches: CPU at the title screen, then latency from an answer to the next question
    with the key guard in place; ends with Escape."""
    s = Session(binary)
    drawn, final = s.settle(s.started, until=until_text(TITLE_MARK))
    if drawn is not None:
        results["title_bytes"] = (len(s.bytes_between(s.started, drawn)), text_size(rows_of(final)))
    results["cpu_title"] = s.cpu_share(3.0)
    s.send(b" ")
    s.settle(time.monotonic(), limit=5.0, until=until_text(PROMPT_MARK))  # intro, question 1, guard
    latencies = []
    for _ in range(5):
        pressed, drawn, _ = answer(s, b"1", until=None)  # the guard second: no prompt yet
        if drawn is not None:
            latencies.append(drawn - pressed)
        s.settle(time.monotonic(), limit=3.0, until=until_text(PROMPT_MARK))
    results["latency_guarded"] = latencies
    s.send(b"\x1b")
    s.wait_exit()


def now_run(binary, results):
    """"/NOW": CPU at a choice prompt; bytes and latency of every question screen; CPU at a
    table; the animation; peak memory of the whole run."""
    s = Session(binary, ["/NOW"])
    s.settle(s.started, until=until_text(TITLE_MARK))
    pressed = s.send(b" ")
    drawn, final = s.settle(pressed, limit=5.0, until=until_text(PROMPT_MARK))
    first_bytes = s.bytes_between(pressed + 0.9, drawn)  # after the intro's second
    results["first_screen"] = (len(first_bytes), text_size(rows_of(final)))
    results["cpu_prompt"] = s.cpu_share(3.0)

    latencies_full, latencies_text, screens = [], [], []
    for question in range(2, 53):
        pressed, drawn, rows = answer(s, b"1", until=until_text(PROMPT_MARK))
        prompt_row = next((i for i, r in enumerate(rows) if PROMPT_MARK in r), None)
        # The question's own rows, without the choice prompt written after the guard.
        text_drawn = None
        for t, snap in reversed(states_since(s, pressed)):
            if rows_of(snap)[:prompt_row] != rows[:prompt_row]:
                break
            text_drawn = t
        if drawn is not None:
            latencies_full.append(drawn - pressed)
            screens.append((len(s.bytes_between(pressed, drawn)), text_size(rows)))
        if text_drawn is not None:
            latencies_text.append(text_drawn - pressed)
    results["latency_now_full"] = latencies_full
    results["latency_now_text"] = latencies_text
    results["screens"] = screens

    # Question 52 answered: the full report's race table waits for a key.
    pressed, drawn, rows = answer(s, b"1", until=None)
    results["cpu_table"] = s.cpu_share(3.0)
    answer(s, b" ", until=None)  # profession table
    answer(s, b" ", until=None)  # grouped report
    pressed = s.send(b" ")  # the animation begins
    c0 = s.cpu_seconds()
    heading_at = None
    deadline = time.monotonic() + 6.0
    while time.monotonic() < deadline:
        t = s._read(0.05)
        if t is not None and s.term.contains(RACE_HEADING):
            heading_at = t
            break
    c1 = s.cpu_seconds()
    s.settle(time.monotonic())
    if heading_at is not None:
        stream = b"".join(d for t, d in s.chunks if pressed <= t < heading_at)
        message = ANIMATION_TEXT.encode("utf-8")
        frames = len(re.findall(rb"\x1b\[\d+m(?:\x1b\[[\d;]*[HX])*" + re.escape(message[:12]), stream))
        duration = heading_at - pressed
        results["animation"] = dict(frames=frames, draws=stream.count(message[:12]),
                                    bytes=len(stream), seconds=duration,
                                    cpu=(c1 - c0) / duration)
    answer(s, b" ", until=None)  # profession table
    answer(s, b" ", until=until_text(SAVE_MARK))  # the save prompt
    # VmHWM of the program itself: wait4's maxrss would also count the forked interpreter
    # that ran before exec.
    results["hwm_kb"] = s.high_water_kb()
    s.send(b"\r")
    s.wait_exit()
    results["exit_status"] = os.waitstatus_to_exitcode(s.status) if s.status is not None else None


def states_since(s, since):
    """Snapshots after each chunk since `since`, replayed on a copy of the terminal."""
    # Rebuild from the start: a terminal model is cheap to run over a few kilobytes.
    term = Terminal()
    out = []
    for t, data in s.chunks:
        term.feed(data)
        if t >= since:
            out.append((t, term.snapshot()))
    return out


# Report ------------------------------------------------------------------------------------

def fmt_ms(seconds):
    return f"{seconds * 1000:.2f} ms"


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    binary = os.path.abspath(sys.argv[1])
    if not os.access(binary, os.X_OK):
        print(f"bench: {binary} is not an executable; build it first (make)", file=sys.stderr)
        return 2

    results = {}
    title_times = start_to_title(binary)
    plain_run(binary, results)
    now_run(binary, results)

    table = []  # (figure, value, target, met)

    def row(figure, value, target, met):
        table.append((figure, value, target, "ok" if met else "MISSED"))

    for key, name in (("cpu_title", "CPU at the title screen (3 s)"),
                      ("cpu_prompt", "CPU at a choice prompt, /NOW (3 s)"),
                      ("cpu_table", "CPU at a report table (3 s)")):
        v = results.get(key)
        row(name, f"{v * 100:.2f} %" if v is not None else "n/a", "< 1 %", v is not None and v < 0.01)

    first = results.get("first_screen")
    if first:
        ratio = first[0] / first[1]
        row("question 1 on a cleared screen: bytes / text", f"{first[0]} / {first[1]} = {ratio:.2f}x",
            "< 1.5x", ratio < 1.5)
    screens = results.get("screens", [])
    if screens:
        ratios = [b / t for b, t in screens]
        worst = max(range(len(ratios)), key=lambda i: ratios[i])
        row("questions 2-52: bytes / text, mean", f"{statistics.mean(b for b, _ in screens):.0f} / "
            f"{statistics.mean(t for _, t in screens):.0f} = {statistics.mean(ratios):.2f}x", "< 1.5x",
            statistics.mean(ratios) < 1.5)
        row("questions 2-52: bytes / text, worst", f"{screens[worst][0]} / {screens[worst][1]} = "
            f"{ratios[worst]:.2f}x (q{worst + 2})", "< 1.5x", ratios[worst] < 1.5)

    for key, name in (("latency_guarded", "key to next question drawn"),
                      ("latency_now_text", "key to next question drawn, /NOW"),
                      ("latency_now_full", "key to question + choice prompt, /NOW")):
        v = results.get(key) or []
        if v:
            row(name + " (median / max)", f"{fmt_ms(statistics.median(v))} / {fmt_ms(max(v))}", "< 5 ms",
                max(v) < 0.005)
        else:
            row(name, "n/a", "< 5 ms", False)

    if "title_bytes" in results:
        sent, text = results["title_bytes"]
        row("title screen: bytes / text", f"{sent} / {text} = {sent / text:.2f}x", "< 1.5x", sent < 1.5 * text)
    if title_times:
        row(f"start to title screen drawn (median / max of {len(title_times)})",
            f"{fmt_ms(statistics.median(title_times))} / {fmt_ms(max(title_times))}", "< 20 ms",
            max(title_times) < 0.020)
    else:
        row("start to title screen drawn", "n/a", "< 20 ms", False)

    anim = results.get("animation")
    if anim:
        rate = anim["frames"] / anim["seconds"]
        row("animation: frames (colour changes)", f"{anim['frames']} in {anim['seconds']:.2f} s = {rate:.1f}/s",
            "<= ~60/s", rate <= 62)
        row("animation: bytes", f"{anim['bytes']} B ({anim['bytes'] / 1024:.1f} KB)", "< 40 KB",
            anim["bytes"] < 40 * 1024)
        row("animation: CPU", f"{anim['cpu'] * 100:.2f} %", "(no target)", True)
    else:
        row("animation", "not seen", "<= ~60/s, < 40 KB", False)

    hwm = results.get("hwm_kb")
    row("peak resident memory of a whole run (VmHWM)", f"{hwm} KB" if hwm else "n/a", "< 8 MB",
        hwm is not None and hwm < 8 * 1024)
    row("exit status of the whole run", str(results.get("exit_status")), "0", results.get("exit_status") == 0)

    widths = [max(len(str(r[i])) for r in table + [("figure", "value", "target", "verdict")]) for i in range(4)]
    line = "  ".join("{:<%d}" % w for w in widths)
    print(line.format("figure", "value", "target", "verdict"))
    print(line.format(*("-" * w for w in widths)))
    for r in table:
        print(line.format(*r))
    print()
    print("Text size: UTF-8 bytes of each screen row up to its last non-blank character, plus one per row.")
    print(f"CPU: utime+stime from /proc/<pid>/stat, {CLOCK_TICK} ticks a second "
          f"(one tick in 3 s is {100 / (3 * CLOCK_TICK):.2f} %).")
    print("Latency: from writing the key to the last byte after which the screen stands as it finally does.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
