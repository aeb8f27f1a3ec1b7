"""Drives dalven in a real terminal: a tmux pane of a fixed size, keys sent as a person types
them, and the screen read back cell by cell with its colours.

Each test script owns one tmux server on its own socket (`-L dalven-<pid>`); every `Pane` is a
session of that server. The program runs under this module's runner mode, which records
`stty -a` before and after the run, the program's process id and its exit status, and then
keeps the pane open so that the last screen can still be read.

Run as a script (`python3 tmuxlib.py --run DIR PROGRAM ARGS...`) it is that runner.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

TERM = "screen"
POLL = 0.04  # seconds between two looks at the screen
TIMEOUT = 15.0  # default seconds to wait for a screen; sanitizer builds are slower

# PC colour numbers 1 to 15 as the program sends them (SGR foreground codes).
SGR_OF_PC = {1: 34, 2: 32, 3: 36, 4: 31, 5: 35, 6: 33, 7: 37,
             8: 90, 9: 94, 10: 92, 11: 96, 12: 91, 13: 95, 14: 93, 15: 97}

SKIP = 77


class Failure(Exception):
    pass


def skip_without_tmux():
    """Exits with the skip status when tmux cannot be used here."""
    if shutil.which("tmux") is None:
        print("SKIP: tmux is not installed")
        sys.exit(SKIP)


def program_from_argv():
    if len(sys.argv) < 2:
        print("usage: %s path/to/dalven" % sys.argv[0])
        sys.exit(2)
    program = os.path.abspath(sys.argv[1])
    if not os.access(program, os.X_OK):
        print("FAIL: %s is not an executable program" % program)
        sys.exit(1)
    return program


# ----------------------------------------------------------------------------------------------
# The screen as tmux holds it

class Cell:
    __slots__ = ("char", "fg", "bg")

    def __init__(self, char=" ", fg=None, bg=None):
        self.char, self.fg, self.bg = char, fg, bg

    def __repr__(self):
        return "Cell(%r, %r, %r)" % (self.char, self.fg, self.bg)


_CSI = re.compile(r"\x1b\[([0-9;:]*)([@-~])")


def _apply_sgr(params, fg, bg):
    codes = [int(p) if p else 0 for p in re.split("[;:]", params)] if params else [0]
    i = 0
    while i < len(codes):
        c = codes[i]
        if c == 0:
            fg = bg = None
        elif 30 <= c <= 37 or 90 <= c <= 97:
            fg = c
        elif c == 39:
            fg = None
        elif 40 <= c <= 47 or 100 <= c <= 107:
            bg = c
        elif c == 49:
            bg = None
        elif c in (38, 48):
            # 38;5;n or 38;2;r;g;b: kept as a tuple, never one of the program's colours.
            if i + 1 < len(codes) and codes[i + 1] == 5:
                value, i = ("256", codes[i + 2] if i + 2 < len(codes) else 0), i + 2
            else:
                value, i = ("rgb",) + tuple(codes[i + 2:i + 5]), i + 4
            if c == 38:
                fg = value
            else:
                bg = value
        i += 1
    return fg, bg


class Screen:
    """One capture of the pane: rows[r][c] for r, c from 1."""

    def __init__(self, raw, width, height):
        self.width, self.height = width, height
        self.raw = raw
        lines = raw.split("\n")
        self.rows = [None]
        fg = bg = None
        for r in range(height):
            line = lines[r] if r < len(lines) else ""
            cells = [None]
            pos = 0
            while pos < len(line):
                m = _CSI.match(line, pos)
                if m:
                    if m.group(2) == "m":
                        fg, bg = _apply_sgr(m.group(1), fg, bg)
                    pos = m.end()
                    continue
                if line[pos] == "\x1b":  # any other escape: skip its introducer
                    pos += 2
                    continue
                cells.append(Cell(line[pos], fg, bg))
                pos += 1
            while len(cells) <= width:
                cells.append(Cell(" ", fg, bg))
            self.rows.append(cells[:width + 1])

    def text(self, row):
        """Row `row` (from 1) as text, trailing blanks dropped."""
        return "".join(c.char for c in self.rows[row][1:]).rstrip()

    def lines(self):
        return [self.text(r) for r in range(1, self.height + 1)]

    def cell(self, row, column):
        return self.rows[row][column]

    def find(self, needle):
        """(row, column) of the first row holding `needle`, or None."""
        for r in range(1, self.height + 1):
            c = self.text(r).find(needle)
            if c >= 0:
                return r, c + 1
        return None

    def has(self, needle):
        return self.find(needle) is not None

    def colors(self, row, column, length):
        """The set of foreground codes of the non-blank cells in a stretch of a row."""
        cells = self.rows[row][column:column + length]
        return {c.fg for c in cells if c.char != " "}

    def color_of(self, needle):
        """The single foreground of the text `needle` where it first stands, or the set of them."""
        where = self.find(needle)
        if where is None:
            raise Failure("text %r is not on the screen\n%s" % (needle, self.dump()))
        got = self.colors(where[0], where[1], len(needle))
        return got.pop() if len(got) == 1 else got

    def ink(self):
        """Per row, the foreground of each cell that holds a character (None for blanks, whose
        colour cannot be seen)."""
        return [[c.fg if c.char != " " else None for c in row[1:]] for row in self.rows[1:]]

    def backgrounds(self):
        """The backgrounds of all cells that hold a character."""
        return {c.bg for row in self.rows[1:] for c in row[1:] if c.char != " "}

    def dump(self):
        out = ["+" + "-" * self.width + "+"]
        for r in range(1, self.height + 1):
            out.append("|" + "".join(c.char for c in self.rows[r][1:]) + "|")
        out.append("+" + "-" * self.width + "+")
        return "\n".join(out)


# ----------------------------------------------------------------------------------------------
# The tmux server and its panes

class Server:
    def __init__(self):
        self.socket = "dalven-%d" % os.getpid()
        self.dir = tempfile.mkdtemp(prefix="dalven-tmux-")
        self.config = os.path.join(self.dir, "tmux.conf")
        with open(self.config, "w") as f:
            f.write("set -g status off\n"
                    "set -sg escape-time 0\n"
                    "set -g default-terminal %s\n"
                    "set -g history-limit 100\n"
                    "set -g remain-on-exit off\n"
                    "set -g exit-empty off\n" % TERM)
        self.env = dict(os.environ)
        self.env.pop("TMUX", None)
        self.env.update(LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.started = False
        self.count = 0

    def tmux(self, *args, check=True):
        cmd = ["tmux", "-L", self.socket, "-f", self.config] + list(args)
        done = subprocess.run(cmd, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True, errors="replace")
        if check and done.returncode != 0:
            raise Failure("tmux %s failed: %s" % (" ".join(args), done.stderr.strip()))
        return done.stdout

    def kill(self):
        if self.started:
            socket = self.tmux("display-message", "-p", "#{socket_path}", check=False).strip()
            self.tmux("kill-server", check=False)
            self.started = False
            if socket.endswith("/" + self.socket):
                try:
                    os.unlink(socket)  # tmux leaves the socket file behind
                except OSError:
                    pass
        shutil.rmtree(self.dir, ignore_errors=True)


_server = None
_lock = threading.Lock()  # cases may run side by side in threads (Suite.side_by_side)


def server():
    global _server
    with _lock:
        if _server is None:
            _server = Server()
        return _server


def shutdown():
    global _server
    if _server is not None:
        _server.kill()
        _server = None


class Pane:
    """The program running in its own tmux session of a given size."""

    def __init__(self, program, args=(), width=80, height=25, cwd=None, preamble="", stdin=None, stdout=None):
        """`stdin` and `stdout`, when given, are paths the program's standard streams are opened on
        instead of the pane's terminal (a file, or a FIFO the test writes to)."""
        self.srv = server()
        with _lock:
            self.srv.count += 1
            self.name = "run%d" % self.srv.count
        self.width, self.height = width, height
        self.dir = os.path.join(self.srv.dir, self.name)
        os.mkdir(self.dir)
        # What the terminal shows when the program starts: a cleared screen, then `preamble`.
        with open(os.path.join(self.dir, "preamble"), "w") as f:
            f.write(preamble)
        with open(os.path.join(self.dir, "redirect"), "w") as f:
            f.write("%s\n%s\n" % (stdin or "", stdout or ""))
        runner = [sys.executable, os.path.abspath(__file__), "--run", self.dir, program] + list(args)
        command = " ".join(_quote(a) for a in runner)
        self.srv.tmux("new-session", "-d", "-s", self.name, "-x", str(width), "-y", str(height),
                      "-c", cwd or self.dir, command)
        self.srv.started = True
        self.target = self.name + ":0.0"
        self._pid = None

    # --- keys
    def keys(self, *names):
        """Sends tmux key names (Enter, Escape, Space, F1, C-c, BSpace, Home, End, IC, ...)."""
        self.srv.tmux("send-keys", "-t", self.target, *names)

    def type(self, text):
        """Types `text` literally."""
        self.srv.tmux("send-keys", "-t", self.target, "-l", text)

    # --- screen
    def capture(self):
        raw = self.srv.tmux("capture-pane", "-p", "-e", "-t", self.target)
        return Screen(raw, self.width, self.height)

    def wait_for(self, what, timeout=TIMEOUT, why=None):
        """Polls the screen until `what` (a text on it, or a predicate of the Screen) holds."""
        test = (lambda s: s.has(what)) if isinstance(what, str) else what
        deadline = time.monotonic() + timeout
        while True:
            screen = self.capture()
            if test(screen):
                return screen
            if self.finished():
                # One more look: the last output may have come just before the end.
                screen = self.capture()
                if test(screen):
                    return screen
                raise Failure("%s: the program ended (status %s) before it showed up\n%s"
                              % (why or repr(what), self.status(), screen.dump()))
            if time.monotonic() > deadline:
                raise Failure("%s: not seen within %.0f s\n%s" % (why or repr(what), timeout, screen.dump()))
            time.sleep(POLL)

    def stays(self, test, seconds):
        """Checks that `test` of the screen holds for `seconds` (for keys that must change nothing)."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            screen = self.capture()
            if not test(screen) or self.finished():
                return False
            time.sleep(POLL)
        return True

    def cursor(self):
        """(visible, row, column) of the pane's cursor, row and column from 1."""
        out = self.srv.tmux("display-message", "-p", "-t", self.target,
                            "#{cursor_flag} #{cursor_y} #{cursor_x}").split()
        return out[0] == "1", int(out[1]) + 1, int(out[2]) + 1

    def rang(self):
        """Whether the bell has sounded in the pane."""
        return self.srv.tmux("display-message", "-p", "-t", self.target, "#{window_bell_flag}").strip() == "1"

    def tty_settings(self):
        """`stty -a` of the pane's terminal now, as seen from outside."""
        tty = self.srv.tmux("display-message", "-p", "-t", self.target, "#{pane_tty}").strip()
        return subprocess.run(["stty", "-a", "-F", tty], stdout=subprocess.PIPE, text=True).stdout

    def process_state(self):
        """The program's state letter from /proc (R, S, T, ...), or None when it is gone."""
        try:
            with open("/proc/%d/stat" % self.pid()) as f:
                return f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            return None

    def cpu_seconds(self):
        """Processor time the program has used so far (user and system)."""
        with open("/proc/%d/stat" % self.pid()) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def resize(self, width, height):
        self.srv.tmux("resize-window", "-t", self.name, "-x", str(width), "-y", str(height))
        self.width, self.height = width, height

    def tty_write(self, text):
        """Writes to the pane's terminal from outside, as another program sharing it would."""
        tty = self.srv.tmux("display-message", "-p", "-t", self.target, "#{pane_tty}").strip()
        with open(tty, "w") as f:
            f.write(text)

    # --- the process
    def _file(self, name):
        return os.path.join(self.dir, name)

    def pid(self, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while self._pid is None:
            try:
                with open(self._file("pid")) as f:
                    self._pid = int(f.read())
            except (OSError, ValueError):
                if time.monotonic() > deadline:
                    raise Failure("the runner never started the program")
                time.sleep(POLL)
        return self._pid

    def signal(self, sig):
        os.kill(self.pid(), sig)

    def finished(self):
        return os.path.exists(self._file("status"))

    def status(self):
        """The exit status, 128 + n after death by signal n, None while running."""
        try:
            with open(self._file("status")) as f:
                return int(f.read())
        except (OSError, ValueError):
            return None

    def wait_exit(self, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while not self.finished():
            if time.monotonic() > deadline:
                raise Failure("the program did not end within %.0f s\n%s" % (timeout, self.capture().dump()))
            time.sleep(POLL)
        return self.status()

    def running(self):
        """True while the program has not ended."""
        return not self.finished()

    def stty(self, when):
        """`stty -a` as recorded 'before' or 'after' the run."""
        with open(self._file("stty-" + when)) as f:
            return f.read()

    def close(self):
        if self._pid is not None and self.running():
            try:
                os.kill(self._pid, signal.SIGKILL)
            except OSError:
                pass
        self.srv.tmux("kill-session", "-t", self.name, check=False)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


def _quote(arg):
    return "'" + arg.replace("'", "'\\''") + "'"


# ----------------------------------------------------------------------------------------------
# The question bank's readable source, to choose answers and to know what the reports must show

BANK_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "bank", "bank.txt")


class Question:
    def __init__(self, number):
        self.number = number
        self.prompts = []
        self.answers = []  # (text, {label: weight})


class Bank:
    """The races, professions and questions of the bank source, weights by label."""

    def __init__(self, path=BANK_SOURCE):
        self.races, self.professions, self.questions = [], [], []
        with open(path, encoding="utf-8") as f:
            for line in f:
                line = line.rstrip("\n")
                if not line.strip() or line.startswith("#"):
                    continue
                if line.startswith("races:"):
                    self.races = [x.strip() for x in line[len("races:"):].split(",")]
                elif line.startswith("professions:"):
                    self.professions = [x.strip() for x in line[len("professions:"):].split(",")]
                elif line.startswith("question "):
                    self.questions.append(Question(int(line.split()[1])))
                elif line.startswith("prompt "):
                    self.questions[-1].prompts.append(_quoted(line))
                elif line.startswith("answer "):
                    self.questions[-1].answers.append((_quoted(line), {}))
                elif line.startswith(" "):
                    weights = self.questions[-1].answers[-1][1]
                    for item in line.strip().split(","):
                        label, value = item.strip().rsplit(" ", 1)
                        weights[label] = weights.get(label, 0) + int(value)

    def choose(self, label):
        """For each question the answer number (from 1) that weighs most for `label`."""
        picks = []
        for q in self.questions:
            weights = [w.get(label, 0) for _, w in q.answers]
            picks.append(weights.index(max(weights)) + 1)
        return picks

    def scores(self, picks):
        """The race and profession scores after answering with `picks`, negatives cleared."""
        totals = {}
        for q, pick in zip(self.questions, picks):
            for label, w in q.answers[pick - 1][1].items():
                totals[label] = totals.get(label, 0) + w
        races = [max(0, totals.get(r, 0)) for r in self.races]
        professions = [max(0, totals.get(p, 0)) for p in self.professions]
        return races, professions


def _quoted(line):
    return line[line.index('"') + 1:line.rindex('"')]


_ROW = re.compile(r"^([ \d]\d) (.*\S)\s+(-?[\d.]+)$")


def ranked_rows(screen, first=3):
    """The rows of a ranked table from screen row `first` on: (rank, label, percent, colours)."""
    rows = []
    for r in range(first, screen.height + 1):
        m = _ROW.match(screen.text(r))
        if not m:
            break
        rows.append((int(m.group(1)), m.group(2).strip(), float(m.group(3)), screen.colors(r, 1, 80)))
    return rows


# ----------------------------------------------------------------------------------------------
# Steps of a run that many tests share

def header(number):
    return " " * 31 + "Вопрос  %d  из  52" % number


def at_question(number):
    """A screen predicate: question `number` is shown and waits for its answer."""
    return lambda s: s.text(1) == header(number) and s.has("Ваш выбор")


def start_questions(pane):
    """From the title screen to the first question."""
    pane.wait_for("ПРОБЕЛ", why="the title screen")
    pane.keys("Space")
    pane.wait_for(lambda s: s.text(1) == header(1), why="question 1")


def answer(pane, picks, first=1):
    """Answers questions first, first + 1, ... with the answer numbers in `picks`."""
    for number, pick in enumerate(picks, first):
        pane.wait_for(at_question(number), why="question %d" % number)
        pane.keys(str(pick))


def stop(pane):
    """Sends SIGTSTP and waits until the program has really stopped."""
    pane.signal(signal.SIGTSTP)
    deadline = time.monotonic() + TIMEOUT
    while pane.process_state() != "T":
        expect(time.monotonic() < deadline, "the program did not stop on SIGTSTP (state %s)" % pane.process_state())
        time.sleep(POLL)


def wipe(pane, text=""):
    """Another program clears the terminal (and shows `text`): only a redraw brings the screen back."""
    pane.tty_write("\x1b[0m\x1b[H\x1b[2J" + text)
    pane.wait_for(lambda s: s.lines() == [text] + [""] * (s.height - 1), why="the wiped terminal")


# ----------------------------------------------------------------------------------------------
# A small harness: named checks, a report, the exit status

class Suite:
    def __init__(self, name):
        self.name = name
        self.passed = 0
        self.failed = 0

    def case(self, title, function, *args):
        self._report(*_outcome(title, function, args))

    def side_by_side(self, cases, workers=None):
        """Runs cases (title, function, args...) at the same time, each in threads and panes of its
        own, and reports them in the order given. For cases that share nothing but the server."""
        import concurrent.futures
        workers = workers or min(len(cases), max(4, 2 * (os.cpu_count() or 1)))
        with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
            outcomes = [pool.submit(_outcome, c[0], c[1], c[2:]) for c in cases]
            for outcome in outcomes:
                self._report(*outcome.result())

    def _report(self, ok, text):
        if ok:
            self.passed += 1
        else:
            self.failed += 1
        print(text)
        sys.stdout.flush()

    def finish(self):
        shutdown()
        print("%s: %d passed, %d failed" % (self.name, self.passed, self.failed))
        sys.exit(1 if self.failed else 0)


def _outcome(title, function, args):
    """(passed, report text) of one case."""
    start = time.monotonic()
    try:
        function(*args)
    except Failure as e:
        return False, "FAIL %s (%.1f s)\n%s\n" % (title, time.monotonic() - start, e)
    except Exception as e:  # a broken test is a failure too, with its traceback
        import traceback
        return False, "FAIL %s (%.1f s): %r\n%s" % (title, time.monotonic() - start, e, traceback.format_exc())
    return True, "ok   %s (%.1f s)" % (title, time.monotonic() - start)


def expect(condition, message, screen=None):
    if not condition:
        raise Failure(message + ("\n" + screen.dump() if screen is not None else ""))


def expect_equal(seen, expected, what, screen=None):
    expect(seen == expected, "%s: expected %r, seen %r" % (what, expected, seen), screen)


def expect_restored(pane):
    """The terminal settings after the run are those from before it, and the cursor shows."""
    # The size is the window's, not a setting the program makes.
    before, after = (re.sub(r"rows \d+; columns \d+;", "", pane.stty(w)) for w in ("before", "after"))
    if before != after:
        b, a = set(before.split()), set(after.split())
        raise Failure("stty -a differs after the run: lost %s, gained %s" % (sorted(b - a), sorted(a - b)))
    visible, _, _ = pane.cursor()
    expect(visible, "the cursor is hidden after the run")


def expect_aborted(pane, colour):
    """The run ended by Escape: status 0, the abort message alone on row 1 in `colour`, the rest
    of the screen blank. Gives the last screen."""
    status = pane.wait_exit()
    s = pane.capture()
    expect_equal(status, 0, "exit status after Escape")
    expect_equal(s.text(1), "Внеплановое прерывание программы", "row 1 after Escape", s)
    expect_equal(s.colors(1, 1, 80), {colour}, "colour of the abort message", s)
    expect(all(s.text(r) == "" for r in range(2, 26)), "more than the abort message on the screen", s)
    return s


# ----------------------------------------------------------------------------------------------
# Runner mode: the process inside the pane

def _stty(path):
    with open(path, "w") as f:
        subprocess.run(["stty", "-a"], stdin=0, stdout=f, stderr=subprocess.STDOUT)


def _runner(directory, argv):
    _stty(os.path.join(directory, "stty-before"))
    with open(os.path.join(directory, "preamble"), "rb") as f:
        os.write(1, b"\x1b[H\x1b[2J" + f.read())
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    pid = os.fork()
    if pid == 0:
        # The program gets a process group of its own in the foreground, so that a stop signal
        # really stops it, as under a shell with job control; this parent does not react to it.
        os.setpgid(0, 0)
        os.tcsetpgrp(0, os.getpid())
        for sig in (signal.SIGTTOU, signal.SIGPIPE, signal.SIGINT):
            signal.signal(sig, signal.SIG_DFL)
        with open(os.path.join(directory, "redirect")) as f:
            stdin, stdout = f.read().split("\n")[:2]
        if stdin:
            os.dup2(os.open(stdin, os.O_RDONLY), 0)
        if stdout:
            os.dup2(os.open(stdout, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), 1)
        try:
            os.execv(argv[0], argv)
        finally:
            os._exit(127)
    try:
        os.setpgid(pid, pid)
    except OSError:
        pass
    with open(os.path.join(directory, "pid.tmp"), "w") as f:
        f.write(str(pid))
    os.rename(os.path.join(directory, "pid.tmp"), os.path.join(directory, "pid"))
    while True:
        _, status = os.waitpid(pid, 0)
        if os.WIFEXITED(status) or os.WIFSIGNALED(status):
            break
    code = os.WEXITSTATUS(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status)
    os.tcsetpgrp(0, os.getpgrp())
    _stty(os.path.join(directory, "stty-after"))
    with open(os.path.join(directory, "status.tmp"), "w") as f:
        f.write(str(code))
    os.rename(os.path.join(directory, "status.tmp"), os.path.join(directory, "status"))
    # Keep the pane, and so the program's last screen, until the test closes it.
    signal.signal(signal.SIGHUP, lambda *_: os._exit(0))
    while True:
        signal.pause()


if __name__ == "__main__" and len(sys.argv) >= 4 and sys.argv[1] == "--run":
    _runner(sys.argv[2], sys.argv[3:])
