#!/usr/bin/env python3
"""Measures how often dalven wakes up while it waits, in a pseudo-terminal: voluntary context
switches a second (each is a sleep that ended, so a wake-up) and the CPU share, at the title
screen, a choice prompt, a report table, the line editor, and during a question's one-second
key guard.

Usage: python3 bench/idle.py ./build/dalven [seconds]

Wake-ups come from voluntary_ctxt_switches in /proc/<pid>/status, CPU from utime+stime in
/proc/<pid>/stat. The program runs as bench.py runs it (80x25, TERM=xterm-256color).
Python 3 standard library only.
"""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench import CLOCK_TICK, PROMPT_MARK, TITLE_MARK, Session, until_text  # noqa: E402

LOG_PROMPT = "Имя файла лога"
TABLE_MARK = "Ваша национальная структура"


def switches(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    raise RuntimeError("no voluntary_ctxt_switches in /proc")


def measure(s, seconds):
    """(wake-ups a second, CPU share) of the program over `seconds`, reading its output meanwhile."""
    w0, c0, t0 = switches(s.pid), s.cpu_seconds(), time.monotonic()
    s.pump(seconds)
    w1, c1, t1 = switches(s.pid), s.cpu_seconds(), time.monotonic()
    return (w1 - w0) / (t1 - t0), (c1 - c0) / (t1 - t0)


def waiting_stages(binary, seconds):
    results = {}

    # The title, then a choice prompt and the guard of the next question, with the guard in place.
    s = Session(binary)
    s.settle(s.started, until=until_text(TITLE_MARK))
    results["the title screen"] = measure(s, seconds)
    s.send(b" ")
    s.settle(time.monotonic(), limit=5.0, until=until_text(PROMPT_MARK))  # intro, question 1, guard
    results["a choice prompt"] = measure(s, seconds)
    s.send(b"1")
    time.sleep(0.05)  # question 2 drawn; its guard runs on
    results["the one-second key guard (0.8 s of it)"] = measure(s, 0.8)
    s.kill()

    # /LOAD: the line editor first, then the replayed scores' first table.
    with tempfile.TemporaryDirectory() as directory:
        log = os.path.join(directory, "scores.log")
        with open(log, "w") as f:
            f.write("".join(" %d \r\n" % (n % 7) for n in range(32)))
        s = Session(binary, ["/LOAD"])
        s.settle(s.started, until=until_text(LOG_PROMPT))
        results["the line editor"] = measure(s, seconds)
        s.send(log.encode() + b"\r")
        s.settle(time.monotonic(), limit=5.0, until=until_text(TABLE_MARK))
        results["a report table"] = measure(s, seconds)
        s.kill()
    return results


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip().splitlines()[5], file=sys.stderr)
        return 2
    binary = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) == 3 else 5.0
    if not os.access(binary, os.X_OK):
        print(f"idle: {binary} is not an executable; build it first (make)", file=sys.stderr)
        return 2

    results = waiting_stages(binary, seconds)
    rows = []
    for stage, (wakeups, cpu) in results.items():
        guard = "guard" in stage
        target = "<= 100/s" if guard else "< 1/s"
        met = wakeups <= 100 if guard else wakeups < 1
        rows.append((stage, f"{wakeups:.1f}/s", target, f"{cpu * 100:.1f} %", "ok" if met else "MISSED"))
    header = ("waiting at", "wake-ups", "target", "CPU", "verdict")
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(5)]
    line = "  ".join("{:<%d}" % w for w in widths)
    print(line.format(*header))
    print(line.format(*("-" * w for w in widths)))
    for r in rows:
        print(line.format(*r))
    print()
    print(f"Over {seconds:g} s each (the guard: 0.8 s). CPU: {CLOCK_TICK} ticks a second, so one tick "
          f"in {seconds:g} s is {100 / (seconds * CLOCK_TICK):.2f} %.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
