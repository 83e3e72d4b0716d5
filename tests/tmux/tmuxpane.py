"""A program in a detached tmux session of a fixed size, for terminal tests.

    from tmuxpane import Pane
    with Pane(width=80, height=25) as pane:       # a plain shell, prompt "$ "
        pane.run("printf 'before\\n'")
        pane.wait_for_text("before")
        pane.run(f"{binary} notes.txt")             # the editor in the shell
        pane.type("hello")                          # literal text
        pane.keys("C-x", "C-c")                     # tmux key names
        pane.send_bytes(b"\\x1b[<0;5;3M")           # raw bytes, as a terminal would send
        pane.paste("a\\nb\\n")                      # a paste (bracketed if asked for)
        pane.wait_for(lambda rows: "hello" in rows[0])
        pane.resize(100, 30)
        rows = pane.rows()                          # the screen, one string per row
        pane.record_output(path)                    # the bytes the program writes, into path

Each Pane runs its own tmux server (a socket of its own, no configuration
file), so tests never see one another or the user's sessions. The shell is
bash without startup files, in a fresh temporary directory (pane.directory),
with TERM as asked (tmux-256color by default) and a UTF-8 locale.
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unicodedata

PROMPT = "$ "


def cell_width(ch):
    """Columns a character takes in the terminal: none for a mark, two for a wide one."""
    if unicodedata.combining(ch) or ch == "\u200d":
        return 0
    return 2 if unicodedata.east_asian_width(ch) in ("W", "F") else 1


class TmuxError(AssertionError):
    pass


class Pane:
    _count = 0

    def __init__(self, width=80, height=25, term="tmux-256color", env=None, directory=None):
        Pane._count += 1
        self.socket = f"tovelin-test-{os.getpid()}-{Pane._count}"
        self.directory = directory or tempfile.mkdtemp(prefix="tovelin-tmux-")
        self._own_directory = directory is None
        environment = {
            "TERM": term,
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "PS1": PROMPT,
            "HOME": self.directory,
        }
        environment.update(env or {})
        exports = " ".join(f"{k}={shlex.quote(v)}" for k, v in environment.items())
        shell = f"cd {shlex.quote(self.directory)} && exec env {exports} bash --norc --noprofile"
        self._tmux("-f", "/dev/null", "new-session", "-d", "-x", str(width), "-y", str(height),
                   "-s", "test", shell)
        self._tmux("set-option", "-g", "escape-time", "0")
        self._tmux("set-option", "-g", "default-terminal", term)
        self.wait_for(lambda rows: rows and rows[0].startswith(PROMPT.strip()),
                      what="the shell's prompt")

    def _tmux(self, *args, check=True):
        result = subprocess.run(["tmux", "-L", self.socket, *args],
                                capture_output=True, text=True)
        if check and result.returncode != 0:
            raise TmuxError(f"tmux {' '.join(args)}: {result.stderr.strip()}")
        return result.stdout

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        self._tmux("kill-server", check=False)
        if self._own_directory:
            shutil.rmtree(self.directory, ignore_errors=True)

    # Input
    def keys(self, *names):
        """Sends tmux key names: "Up", "C-x", "M-x", "Escape", "Enter", "F1" ..."""
        self._tmux("send-keys", "-t", "test", *names)

    def type(self, text):
        """Sends text literally."""
        self._tmux("send-keys", "-t", "test", "-l", text)

    def send_bytes(self, data):
        """Sends raw bytes into the pane, as if the terminal had sent them."""
        self._tmux("send-keys", "-t", "test", "-H", *[f"{b:02x}" for b in data])

    def paste(self, text):
        """Pastes text as the terminal does (line feeds sent as CR), marked as
        pasted when the program asked for bracketed paste."""
        path = os.path.join(self.directory, ".paste-buffer")
        with open(path, "w") as f:
            f.write(text)
        self._tmux("load-buffer", "-b", "test-paste", path)
        self._tmux("paste-buffer", "-p", "-b", "test-paste", "-t", "test")
        os.unlink(path)

    def run(self, command):
        """Types a shell command line and Enter."""
        self.type(command)
        self.keys("Enter")

    def resize(self, width, height):
        self._tmux("resize-window", "-t", "test", "-x", str(width), "-y", str(height))

    # Output
    def record_output(self, path):
        """Appends every byte the program in the pane writes from now on to path."""
        self._tmux("pipe-pane", "-O", "-t", "test", f"cat >> {shlex.quote(path)}")

    def rows(self):
        """The visible screen, one string per row, trailing blanks removed."""
        text = self._tmux("capture-pane", "-t", "test", "-p")
        rows = [row.rstrip() for row in text.split("\n")]
        height = self.size()[1]
        return (rows + [""] * height)[:height]

    def joined_rows(self):
        """The visible screen with the rows that tmux took for one line run on
        past the edge joined, as its copy mode would copy them (capture-pane -J)."""
        text = self._tmux("capture-pane", "-t", "test", "-p", "-J")
        return [row.rstrip() for row in text.split("\n")][:self.size()[1]]

    def styled_rows(self, blanks=False):
        """The visible screen with its attributes as SGR escape sequences (capture-pane -e).
        tmux sends an attribute only where it changes, also across rows; with `blanks`
        the trailing blanks of the rows are kept (capture-pane -N)."""
        text = self._tmux("capture-pane", "-t", "test", "-p", "-e", *(["-N"] if blanks else []))
        return text.split("\n")[:self.size()[1]]

    def reverse_columns(self, blanks=False):
        """For each visible row, the set of columns shown in reverse video. The
        state carries from row to row, as tmux sends an attribute only where it
        changes."""
        result = []
        reverse = False
        for row in self.styled_rows(blanks):
            columns, column = set(), 0
            for token in re.findall(r"\x1b\[[0-9;]*m|[^\x1b]", row):
                if token.startswith("\x1b"):
                    for code in (token[2:-1] or "0").split(";"):
                        if code in ("", "0", "27"):
                            reverse = False
                        elif code == "7":
                            reverse = True
                    continue
                width = cell_width(token)
                if reverse and width:
                    columns.update(range(column, column + width))
                column += width
            result.append(columns)
        return result

    def size(self):
        out = self._tmux("display-message", "-t", "test", "-p", "#{pane_width} #{pane_height}")
        width, height = out.split()
        return int(width), int(height)

    def cursor(self):
        """The cursor's (column, row), from 0."""
        out = self._tmux("display-message", "-t", "test", "-p", "#{cursor_x} #{cursor_y}")
        x, y = out.split()
        return int(x), int(y)

    def alternate_screen(self):
        out = self._tmux("display-message", "-t", "test", "-p", "#{alternate_on}")
        return out.strip() == "1"

    def pane_pid(self):
        return int(self._tmux("display-message", "-t", "test", "-p", "#{pane_pid}").strip())

    def wait_for(self, predicate, timeout=5.0, what="the screen to match"):
        """Waits until predicate(rows) holds; fails with the screen shown."""
        deadline = time.monotonic() + timeout
        rows = []
        while True:
            try:
                rows = self.rows()
            except TmuxError:
                rows = []
            if predicate(rows):
                return rows
            if time.monotonic() > deadline:
                shown = "\n".join(f"{i:2}|{r}" for i, r in enumerate(rows))
                raise TmuxError(f"timed out waiting for {what}; the screen:\n{shown}")
            time.sleep(0.05)

    def wait_for_text(self, text, timeout=5.0):
        """Waits for a row that contains text."""
        return self.wait_for(lambda rows: any(text in r for r in rows), timeout,
                             what=repr(text))

    def wait_for_row(self, text, timeout=5.0):
        """Waits for a row that is exactly text."""
        return self.wait_for(lambda rows: text in rows, timeout, what=f"a row {text!r}")

    def settle(self, pause=0.3):
        """Waits until the screen has stopped changing for `pause` seconds."""
        last = self.rows()
        quiet_since = time.monotonic()
        deadline = quiet_since + 5
        while time.monotonic() - quiet_since < pause and time.monotonic() < deadline:
            time.sleep(0.05)
            now = self.rows()
            if now != last:
                last = now
                quiet_since = time.monotonic()
        return last


def run_tests(namespace, usage):
    """Runs every test_* function of a test script's namespace; prints one line
    each and the closing "N passed, N failed" line. Returns the exit status."""
    import traceback
    if len(sys.argv) < 2:
        print(f"usage: {usage} BINARY")
        return 2
    tests = [(name, fn) for name, fn in namespace.items() if name.startswith("test_")]
    failed = 0
    for name, fn in tests:
        try:
            fn()
            print(f"ok   {name}")
        except Exception:
            failed += 1
            print(f"FAIL {name}")
            traceback.print_exc()
    print(f"{len(tests) - failed} passed, {failed} failed")
    return 1 if failed else 0
