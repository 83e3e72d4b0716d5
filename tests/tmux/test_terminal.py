#!/usr/bin/env python3
"""The editor in a real terminal: start and exit, keys, the mouse, resizing,
signals and the terminal's state afterwards. Usage: test_terminal.py BINARY"""
import os
import shlex
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxpane import Pane, run_tests  # noqa: E402

BINARY = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
MESSAGE_ROW = 24


def start_editor(pane, args=""):
    """Starts the editor from the pane's shell; returns its process id."""
    pane.run(f"sh -c 'echo $$ > editor.pid; exec {shlex.quote(BINARY)} {args}'")
    pane.wait_for(lambda rows: pane.alternate_screen(), what="the alternate screen")
    pid_file = os.path.join(pane.directory, "editor.pid")
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        text = open(pid_file).read().strip() if os.path.exists(pid_file) else ""
        if text:
            return int(text)
        time.sleep(0.05)
    raise AssertionError("the editor did not start")


def message(pane, row=MESSAGE_ROW):
    return pane.rows()[row]


def wait_message(pane, text, row=MESSAGE_ROW):
    pane.wait_for(lambda rows: rows[row] == text, what=f"{text!r} on row {row}")


def check_shell_back(pane, marker=None):
    """After the editor: the shell's screen as it was, the tty cooked again."""
    pane.wait_for(lambda rows: not pane.alternate_screen(), what="the normal screen")
    if marker:
        rows = pane.wait_for_text(marker)
        assert any(r == marker for r in rows), rows
    pane.run("echo status=$?; stty -a | tr ' ' '\\n' | grep -x -e icanon -e echo -e isig | "
             "tr '\\n' ' '; echo")
    rows = pane.wait_for_text("icanon echo")
    return rows


def test_exit_restores_the_terminal():
    with Pane() as pane:
        pane.run("echo before-editor")
        pane.wait_for_text("before-editor")
        start_editor(pane)
        assert not any("before-editor" in r for r in pane.rows())
        pane.keys("C-x", "C-c")
        check_shell_back(pane, "before-editor")
        pane.wait_for_row("status=0")


def wait_cursor(pane, column, row, what):
    pane.wait_for(lambda rows: pane.cursor() == (column, row),
                  what=f"the cursor at {(column, row)} after {what} (it is at {pane.cursor()})")


def test_keys_act_as_bound():
    # Each step: keys, then where the cursor must be, then the rows that must show.
    steps = [
        (["abc def", "Enter", "ghij"], (4, 1), {0: "abc def", 1: "ghij"}),
        (["Up"], (4, 0), {}),
        (["Left"], (3, 0), {}),
        (["Right"], (4, 0), {}),
        (["X"], (5, 0), {0: "abc Xdef"}),  # typed text lands at the cursor
        (["Down"], (4, 1), {}),  # "ghij" ends at column 4
        (["Home"], (0, 0), {}),  # beginning-of-file
        (["End"], (0, 2), {}),  # end-of-file
        (["C-Left"], (0, 1), {}),  # previous-word
        (["Escape", "b"], (4, 0), {}),  # ESC b is M-B, previous-word
        (["M-b"], (0, 0), {}),  # so is Alt-b
        (["Delete"], (0, 0), {0: "bc Xdef"}),
        (["Insert"], (0, 0), {0: " bc Xdef"}),  # insert-space
        (["F2"], (0, 0), {24: "[Key not bound]"}),
    ]
    with Pane() as pane:
        start_editor(pane)
        for keys, (column, row), rows_wanted in steps:
            for k in keys:
                if len(k) > 1 and (k[0].isupper() or "-" in k):
                    pane.keys(k)
                else:
                    pane.type(k)
            wait_cursor(pane, column, row, keys)
            for r, text in rows_wanted.items():
                pane.wait_for(lambda rows: rows[r] == text, what=f"row {r} {text!r} after {keys}")
        pane.keys("C-x", "C-c")
        wait_message(pane, "Modified buffers exist. Leave anyway [y/n]?")
        pane.type("y")
        check_shell_back(pane)


def test_paging_keys():
    with Pane() as pane:
        start_editor(pane)
        for i in range(40):
            pane.type(f"line {i}")
            pane.keys("Enter")
        pane.keys("Home")
        pane.wait_for(lambda rows: rows[0] == "line 0", what="the top")
        pane.keys("PageDown")
        pane.wait_for(lambda rows: rows[0] == "line 21" and pane.cursor() == (0, 0),
                      what="the next page")
        pane.keys("PageUp")
        pane.wait_for(lambda rows: rows[0] == "line 0" or rows[0] == "line 20",
                      what="the page before")
        pane.keys("C-x", "C-c")
        pane.type("y")
        check_shell_back(pane)


def test_lone_escape_is_a_prefix():
    # ESC alone, then b after a pause: still M-B.
    with Pane() as pane:
        start_editor(pane)
        pane.type("one two")
        wait_cursor(pane, 7, 0, "typing")
        pane.keys("Escape")
        time.sleep(0.2)
        pane.type("b")
        wait_cursor(pane, 4, 0, "ESC, a pause, b")
        pane.keys("C-x", "C-c")
        pane.type("y")


def test_mouse_click_arrives():
    # A click reported in SGR form puts dot at the pointer; an unknown
    # complete sequence and a wheel report are dropped, never typed into the buffer.
    with Pane() as pane:
        start_editor(pane)
        pane.type("first line")
        pane.keys("Enter")
        pane.type("second line")
        wait_cursor(pane, 11, 1, "typing")
        pane.send_bytes(b"\x1b[<0;4;1M\x1b[<0;4;1m")
        wait_cursor(pane, 3, 0, "a click")
        pane.send_bytes(b"\x1b[<0;8;2M\x1b[<0;8;2m")
        wait_cursor(pane, 7, 1, "a second click")
        pane.send_bytes(b"\x1b[99~\x1b[?5c\x1b[<64;2;2M")
        pane.keys("C-g")
        wait_message(pane, "[Aborted]")
        rows = pane.rows()
        assert rows[0] == "first line" and rows[1] == "second line", rows


def test_resize_redraws_over_the_new_size():
    # The next screen spans the new width with the mode line just above the
    # message line; nothing is written past the terminal's edges.
    with Pane() as pane:
        start_editor(pane)
        pane.type("x" * 70)
        wait_cursor(pane, 70, 0, "typing")
        for width, height in [(100, 30), (60, 12), (80, 25)]:
            pane.resize(width, height)
            rows = pane.wait_for(
                lambda rows: len(rows) == height and "Tovelin" in rows[height - 2] and
                len(rows[height - 2]) == width, what=f"the mode line across {width}x{height}")
            assert all(len(r) <= width for r in rows), rows
            assert rows[0] and set(rows[0]) <= {"x", "$"}, rows  # the line, perhaps shifted
            pane.keys("F2")
            wait_message(pane, "[Key not bound]", row=height - 1)
        # Smaller than the editor can be (3 rows, 10 columns): what does not fit is not drawn.
        pane.resize(8, 2)
        rows = pane.wait_for(lambda rows: len(rows) == 2 and rows[1].startswith("=*=="),
                             what="the screen cut to 8x2")
        assert rows[0] == "x" * 8 or rows[0].startswith("$"), rows
        assert all(len(r) <= 8 for r in rows), rows
        pane.keys("C-x", "C-c")
        pane.resize(80, 25)
        pane.wait_for(lambda rows: rows[24].startswith("Modified buffers exist"),
                      what="the question on the message line")
        pane.type("y")
        check_shell_back(pane)


def test_resize_while_a_prompt_or_a_listing_waits():
    # A prompt is drawn again on the new last row with the cursor after the
    # reply, and what is typed next lands there; a pop-up listing is painted
    # again over the redrawn windows, and asks for the blank if it now fills the page.
    with Pane() as pane:
        with open(os.path.join(pane.directory, "notes.txt"), "w") as f:
            f.write("".join(f"line {i}\n" for i in range(40)))
        start_editor(pane, "notes.txt")
        pane.keys("C-x", "C-f")
        pane.type("abc")
        wait_message(pane, "Find file[notes.txt]: abc")
        pane.resize(60, 15)
        wait_message(pane, "Find file[notes.txt]: abc", row=14)
        wait_cursor(pane, 25, 14, "the resize")
        pane.type("d")
        wait_message(pane, "Find file[notes.txt]: abcd", row=14)
        rows = pane.rows()
        assert rows[0] == "line 0", rows
        pane.keys("C-g")
        wait_message(pane, "[Aborted]", row=14)

        pane.keys("C-x", "C-b")  # five rows: the header, two buffers, the dashes
        pane.wait_for(lambda rows: rows[4] == "-" * 42, what="the listing")
        for width, height, more in [(80, 25, False), (50, 5, True)]:
            pane.resize(width, height)
            rows = pane.wait_for(
                lambda rows: len(rows) == height and rows[0].startswith("ACTN") and
                "Tovelin" in rows[height - 2], what=f"the listing at {width}x{height}")
            assert (rows[height - 1] == "--- more ---") == more, rows
        pane.type("q")  # ends the listing and is then the next key
        pane.resize(80, 25)
        pane.wait_for(lambda rows: rows[0] == "qline 0", what="the windows back")
        pane.keys("C-x", "C-c")
        pane.type("y")
        check_shell_back(pane)


def test_hangup_saves_changed_buffers():
    with Pane() as pane:
        start_editor(pane)
        pane.type("unsaved words")
        time.sleep(0.2)
        pid = int(open(os.path.join(pane.directory, "editor.pid")).read())
        os.kill(pid, signal.SIGTERM)
        check_shell_back(pane)
        pane.wait_for_row("status=1")
        saved = os.path.join(pane.directory, "tovelin.save")  # HOME is the pane's directory
        assert open(saved).read() == "unsaved words\n"
        assert (os.stat(saved).st_mode & 0o777) == 0o600
        # a second one does not overwrite the first
        os.remove(os.path.join(pane.directory, "editor.pid"))
        pid = start_editor(pane)
        # What the first left unsaved in main is offered again (it is in tovelin.save too).
        pane.wait_for(lambda rows: any("Recover unsaved changes" in r for r in rows),
                      what="the question about main's unsaved changes")
        pane.type("n")
        pane.type("more")
        time.sleep(0.2)
        os.kill(pid, signal.SIGHUP)
        pane.wait_for(lambda rows: not pane.alternate_screen(), what="the normal screen")
        deadline = time.monotonic() + 5
        while not os.path.exists(saved + ".1") and time.monotonic() < deadline:
            time.sleep(0.05)
        assert open(saved).read() == "unsaved words\n"
        assert open(saved + ".1").read() == "more\n"


def test_crash_restores_the_terminal():
    # The terminal comes back and the signal takes its course: the default
    # action, or a sanitizer's report of a fault.
    for sig, statuses in [(signal.SIGABRT, ["134"]), (signal.SIGSEGV, ["139", "1"])]:
        with Pane() as pane:
            pane.run("echo before-crash")
            pid = start_editor(pane)
            os.kill(pid, sig)
            check_shell_back(pane)
            pane.wait_for(lambda rows: any(f"status={s}" in rows for s in statuses),
                          what=f"the status after {sig.name}")
            if sig == signal.SIGABRT:
                pane.wait_for_row("before-crash")


def test_suspend_and_continue():
    with Pane() as pane:
        pid = start_editor(pane)
        pane.type("kept")
        wait_cursor(pane, 4, 0, "typing")
        os.kill(pid, signal.SIGTSTP)
        pane.wait_for(lambda rows: not pane.alternate_screen(), what="the normal screen")
        pane.wait_for_text("Stopped")
        pane.run("stty -a | tr ' ' '\\n' | grep -x -e icanon -e echo | tr '\\n' ' '; echo")
        pane.wait_for_text("icanon echo")
        pane.run("fg")
        pane.wait_for(lambda rows: pane.alternate_screen() and rows[0] == "kept",
                      what="the editor back, redrawn")
        wait_cursor(pane, 4, 0, "fg")
        pane.keys("C-x", "C-c")
        pane.type("y")
        check_shell_back(pane)


def test_terminal_types():
    # dumb cannot place the cursor: one line, status 1, the tty untouched.
    # An unknown name falls back to the built-in xterm set.
    with Pane() as pane:
        pane.run(f"TERM=dumb {shlex.quote(BINARY)}; echo status=$?")
        rows = pane.wait_for_row("status=1")
        assert 'tovelin: the terminal "dumb" cannot place the cursor' in rows, rows
        pane.run("stty -a | tr ' ' '\\n' | grep -x -e icanon -e echo | tr '\\n' ' '; echo")
        pane.wait_for_text("icanon echo")
        pane.run(f"TERM=no-such-terminal {shlex.quote(BINARY)}; echo status=$?")
        pane.wait_for(lambda rows: pane.alternate_screen(), what="the editor on its fallback")
        pane.keys("F2")
        wait_message(pane, "[Key not bound]")
        pane.keys("C-x", "C-c")
        pane.wait_for_row("status=0")


if __name__ == "__main__":
    sys.exit(run_tests(globals(), "test_terminal.py"))
