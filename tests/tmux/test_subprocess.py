#!/usr/bin/env python3
"""Other programs run from the editor in a real terminal: the terminal is
handed over and taken back, and the editor's screen is redrawn whole.
Usage: test_subprocess.py BINARY"""
import os
import shlex
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxpane import Pane, run_tests  # noqa: E402

BINARY = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
MODE_LINE = 23


def start(pane, args=""):
    pane.run(f"exec {shlex.quote(BINARY)} {args}")
    pane.wait_for(lambda rows: pane.alternate_screen() and "Tovelin" in rows[MODE_LINE],
                  what="the editor")


def test_shell_command_shows_output_and_waits_for_a_key():
    with Pane() as pane:
        start(pane)
        pane.type("text")
        pane.keys("C-x", "!")
        pane.type("echo hi-from-shell")
        pane.keys("Enter")
        pane.wait_for(lambda rows: not pane.alternate_screen(), what="the normal screen")
        rows = pane.wait_for_text("[End]")
        assert any(r == "hi-from-shell" for r in rows), rows
        pane.settle()
        assert not pane.alternate_screen(), "the editor came back before a key was pressed"
        pane.keys("x")
        pane.wait_for(lambda rows: pane.alternate_screen() and rows[0] == "text"
                      and "Tovelin" in rows[MODE_LINE], what="the editor redrawn")
        assert pane.rows()[0] == "text", "the key that ended the pause was not typed"


def test_terminal_handed_over_and_back_to_an_interactive_shell():
    # While "[End]" waits, the cursor stays below it, so the shell started next
    # goes on from there; after its exit the editor's screen is whole again.
    with Pane(env={"SHELL": "/bin/sh"}) as pane:
        start(pane)
        pane.type("kept text")
        pane.keys("C-x", "!")
        pane.type("echo from-command")
        pane.keys("Enter")
        rows = pane.wait_for_text("[End]")
        end_row = rows.index("[End]")
        pane.wait_for(lambda rows: pane.cursor() == (0, end_row + 1),
                      what=f"the cursor below [End] (it is at {pane.cursor()})")
        pane.keys("x")
        pane.wait_for(lambda rows: pane.alternate_screen() and rows[0] == "kept text",
                      what="the editor back")
        pane.keys("C-x", "C")
        pane.wait_for(lambda rows: not pane.alternate_screen(), what="the shell's screen")
        pane.run("stty -a | tr ' ' '\\n' | grep -x -e icanon -e echo | tr '\\n' ' '; echo")
        rows = pane.wait_for_text("icanon echo")
        assert rows[end_row + 1].startswith("$ stty"), rows
        pane.run("exit")
        rows = pane.wait_for(lambda rows: pane.alternate_screen() and "Tovelin" in rows[MODE_LINE],
                             what="the editor redrawn")
        assert rows[0] == "kept text" and rows[1:MODE_LINE] == [""] * (MODE_LINE - 1), rows
        assert pane.cursor() == (9, 0), pane.cursor()


def test_terminal_resized_while_handed_over():
    # The shell has the terminal (in a process group of its own, so only it
    # hears of the resize) or "[End]" waits: the editor draws nothing on the
    # shell's screen, and comes back drawn whole at the new size.
    def editor_at(pane, width, height):
        rows = pane.wait_for(lambda rows: pane.alternate_screen() and len(rows) == height and
                             "Tovelin" in rows[height - 2], what=f"the editor at {width}x{height}")
        assert len(rows[height - 2]) == width, rows
        assert rows[:height - 2] == [f"line {i}" for i in range(height - 2)], rows
        assert rows[height - 1] == "", rows

    with Pane(env={"SHELL": "/bin/sh"}) as pane:
        with open(os.path.join(pane.directory, "notes.txt"), "w") as f:
            f.write("".join(f"line {i}\n" for i in range(40)))
        start(pane, "notes.txt")
        pane.keys("C-x", "C")
        pane.wait_for(lambda rows: not pane.alternate_screen(), what="the shell's screen")
        pane.resize(60, 15)
        pane.run("exit")
        editor_at(pane, 60, 15)

        pane.keys("C-x", "!")
        pane.type("echo from-command")
        pane.keys("Enter")
        rows = pane.wait_for_text("[End]")
        pane.resize(70, 20)
        rows = pane.settle()
        assert not pane.alternate_screen() and "[End]" in rows, rows
        assert not any("Tovelin" in r for r in rows), rows
        pane.keys("x")
        editor_at(pane, 70, 20)


def test_pipe_shows_output_in_a_window_and_replaces_it():
    with Pane() as pane:
        start(pane)
        pane.keys("C-x", "@")
        pane.type("ls /")
        pane.keys("Enter")
        rows = pane.wait_for(lambda rows: any("(VIEW)" in r and "command" in r for r in rows),
                             what="the command window")
        assert any(r == "bin" or r == "etc" for r in rows), rows
        pane.keys("C-x", "@")
        pane.type("echo second-output")
        pane.keys("Enter")
        rows = pane.wait_for(lambda rows: rows[0] == "second-output", what="the new output")
        assert sum("command" in r for r in rows) == 1, rows


def test_filter_sorts_the_buffer():
    with Pane() as pane:
        start(pane)
        for word in ["pear", "apple", "fig"]:
            pane.type(word)
            pane.keys("Enter")
        pane.keys("C-x", "#")
        pane.type("sort")
        pane.keys("Enter")
        # The text rows are painted before the mode line, so a capture can fall
        # between them: wait for both, the sorted text and the changed flag.
        pane.wait_for(lambda rows: rows[:4] == ["", "apple", "fig", "pear"]
                      and rows[MODE_LINE].startswith("=*=="),
                      what="the sorted buffer, marked changed on the mode line")


if __name__ == "__main__":
    sys.exit(run_tests(globals(), "test_subprocess.py"))
