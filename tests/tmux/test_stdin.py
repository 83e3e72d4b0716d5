#!/usr/bin/env python3
"""The editor at the end of a pipeline: "-" edits what the pipe gives, keys
come from the terminal, and piped text never runs as commands.
Usage: test_stdin.py BINARY"""
import os
import shlex
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxpane import Pane, run_tests  # noqa: E402

BINARY = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
EDITOR = shlex.quote(BINARY) if BINARY else ""
# Text that would be keys. Written by the printf program, not the shell's own:
# the editor that does not read the pipe closes it, and bash's forked printf,
# killed by the broken pipe, takes the terminal back from the job first, so
# that the editor stops on its next read of the terminal.
KEYS = "env printf 'hello\\030!touch pwned\\r\\030\\003'"


def leave(pane):
    pane.keys("C-x", "C-c")
    pane.wait_for(lambda rows: not pane.alternate_screen(), what="the shell")
    pane.run("echo status=$?")
    pane.wait_for_row("status=0")


def test_dash_edits_the_listing():
    with Pane() as pane:
        for name in ("alpha", "beta", "gamma"):
            open(os.path.join(pane.directory, name), "w").close()
        pane.run(f"ls | {EDITOR} -")
        rows = pane.wait_for(lambda rows: rows[:3] == ["alpha", "beta", "gamma"],
                             what="the listing in the buffer")
        assert "== stdin ==" in rows[23], rows[23]
        assert rows[24] == "[Read 3 lines]", rows[24]  # the pipe's text, not the startup file's
        pane.type("more")
        pane.wait_for(lambda rows: rows[0] == "morealpha", what="keys from the terminal")
        pane.keys("C-x", "C-c")
        pane.wait_for_text("Modified buffers exist")
        pane.type("y")
        pane.wait_for(lambda rows: not pane.alternate_screen(), what="the shell")


def test_global_modes_of_the_startup_file_reach_standard_input():
    # Its buffer is read before tovel.rc runs; the named file after it is read later.
    with Pane() as pane:
        with open(os.path.join(pane.directory, "tovel.rc"), "w") as f:
            f.write("add-global-mode exact\n")
        with open(os.path.join(pane.directory, "b.txt"), "w") as f:
            f.write("b\n")
        pane.run(f"ls | {EDITOR} - b.txt")
        pane.wait_for(lambda rows: "== stdin ==" in rows[23], what="the stdin buffer")
        assert "(EXACT)" in pane.rows()[23], pane.rows()[23]
        pane.keys("C-x", "x")
        pane.wait_for(lambda rows: "== b.txt ==" in rows[23], what="the named file")
        assert "(EXACT)" in pane.rows()[23], pane.rows()[23]
        leave(pane)


def test_piped_text_runs_nothing():
    with Pane() as pane:
        # As the text of "-": shown, its control characters as such, never run.
        pane.run(f"{KEYS} | {EDITOR} -")
        pane.wait_for(lambda rows: rows[0] == "hello^X!touch pwned^M^X^C",
                      what="the piped text as text")
        leave(pane)
        # Without "-" the pipe is not read at all: the keys are the terminal's.
        pane.run(f"{KEYS} | {EDITOR}")
        pane.wait_for(lambda rows: pane.alternate_screen() and "Tovelin" in rows[23],
                      what="the editor")
        leave(pane)
        assert not os.path.exists(os.path.join(pane.directory, "pwned"))


if __name__ == "__main__":
    sys.exit(run_tests(globals(), "test_stdin.py"))
