#!/usr/bin/env python3
"""Kills a save at every one of its system calls and counts what is left behind.

Usage: python3 bench/save_kills.py ./build/dalven [SIGNAL ...]   (default: KILL TERM)

A run replays a log under "/LOAD /SIM /GR /NOC" over plain streams and saves it over an older
log of the user's own. strace (-e inject=NAME:signal=SIG:when=K) delivers the signal on entry
to a system call, K counting the calls of that name, for every system call from the first of
the save to the last of the run. After each run the directory must hold the one log, whole: the old text or the new.
Reports, per signal, the runs, the ones that left the old log, the new log, a torn log, and
leftover files. Needs strace and ptrace; Python 3 standard library only.
"""

import os
import shutil
import subprocess
import sys
import tempfile

OLD = b"old\r\n"
NEW = b"".join(b" %d \r\n" % i for i in range(1, 33))


def run(program, work, signal=None, call=None, when=None):
    """One run under strace; gives the trace file's lines."""
    logs = os.path.join(work, "logs")
    shutil.rmtree(logs, ignore_errors=True)
    os.mkdir(logs)
    with open(os.path.join(logs, "log"), "wb") as f:
        f.write(OLD)
    # These switches turn every report off: the run goes from the replay to the save.
    keys = os.path.join(work, "source").encode() + b"\r" + os.path.join(logs, "log").encode() + b"\r"
    trace = os.path.join(work, "trace")
    command = ["strace", "-qq", "-s", "256", "-o", trace]
    if signal:
        command += ["-e", "inject=%s:signal=%s:when=%d" % (call, signal, when)]
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    subprocess.run(command + [program, "/LOAD", "/SIM", "/GR", "/NOC"], input=keys,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    with open(trace) as f:
        return f.read().splitlines()


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        sys.exit(2)
    program = os.path.abspath(sys.argv[1])
    signals = sys.argv[2:] or ["KILL", "TERM"]
    work = tempfile.mkdtemp(prefix="dalven-kills-")
    try:
        with open(os.path.join(work, "source"), "wb") as f:
            f.write(NEW)
        lines = run(program, work)
        calls = [line for line in lines if not line.startswith(("+++", "---"))]
        # The save begins after the typed name and its line end are written.
        typed = 'write(1, "%s"' % os.path.join(work, "logs", "log")
        first = next(i for i, line in enumerate(calls) if line.startswith(typed)) + 2
        print("%d system calls in a run; the save's part starts at call %d" % (len(calls), first + 1))
        for signal in signals:
            counts = {"old": 0, "new": 0, "torn": 0, "leftovers": 0}
            left = []
            for i in range(first, len(calls)):
                name = calls[i].split("(", 1)[0]
                when = sum(1 for line in calls[:i + 1] if line.split("(", 1)[0] == name)
                run(program, work, signal, name, when)
                logs = os.path.join(work, "logs")
                names = sorted(os.listdir(logs))
                if names != ["log"]:
                    counts["leftovers"] += 1
                    left.append(name)
                with open(os.path.join(logs, "log"), "rb") as f:
                    data = f.read()
                counts["old" if data == OLD else "new" if data == NEW else "torn"] += 1
            total = len(calls) - first
            print("SIG%s at each of %d calls: old log %d, new log %d, torn %d, leftover files %d"
                  % (signal, total, counts["old"], counts["new"], counts["torn"], counts["leftovers"])
                  + (" (killed on entry to %s)" % ", ".join(left) if left else ""))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
