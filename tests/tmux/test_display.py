#!/usr/bin/env python3
"""The redisplay in a real terminal: a whole screen of text, long lines, tabs
and controls, the mode line in reverse video, and repainting after typing.
Usage: test_display.py BINARY"""
import os
import shlex
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxpane import Pane, run_tests  # noqa: E402

BINARY = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
def start(pane, args):
    pane.run(f"exec {shlex.quote(BINARY)} {args}")
    pane.wait_for(lambda rows: pane.alternate_screen(), what="the alternate screen")


def test_whole_screen_with_reverse_mode_line():
    long_line = "".join(chr(ord("a") + i % 26) for i in range(100))
    text = f"first\tline\nctrl\x01char\n{long_line}\nlast\n"
    with Pane(width=80, height=25) as pane:
        with open(os.path.join(pane.directory, "notes.txt"), "w") as f:
            f.write(text)
        start(pane, "notes.txt")
        mode_line = "==== Tovelin 3.12 () == notes.txt == File: notes.txt "
        mode_line += "=" * (80 - len(mode_line))
        rows = pane.wait_for(lambda r: r[23] == mode_line, what="the mode line")
        expected = (["first   line", "ctrl^Achar", long_line[:79] + "$", "last"]
                    + [""] * 19 + [mode_line])
        assert rows[:24] == expected, "\n".join(f"{i:2}|{r}" for i, r in enumerate(rows))

        reverse = pane.reverse_columns()
        assert reverse[23] == set(range(80)), repr(pane.styled_rows()[23])
        for row in range(23):
            assert not reverse[row], f"row {row}: {pane.styled_rows()[row]!r}"
        assert pane.cursor() == (0, 0)

        # Typing in the middle of a line repaints it and puts the cursor after the character.
        pane.keys("Down")
        pane.type("X")
        pane.wait_for(lambda r: r[1] == "Xctrl^Achar", what="the typed character")
        assert pane.cursor() == (1, 1)
        changed = "=*== Tovelin 3.12 () == notes.txt == File: notes.txt "
        rows = pane.wait_for(lambda r: r[23] == changed + "=" * (80 - len(changed)),
                             what="the changed flag")
        assert rows[0] == "first   line" and rows[2] == long_line[:79] + "$", rows

        # On the long line past the right edge the whole window scrolls sideways.
        pane.keys("Down", "C-e")
        rows = pane.wait_for(lambda r: "[<22]" in r[23], what="the scrolled mode line")
        assert rows[2] == long_line[22:], rows[2]
        assert pane.cursor() == (78, 2)
        pane.keys("C-x", "C-c")
        pane.wait_for_text("Modified buffers exist")
        pane.type("y")



def test_scrolled_rows_move_within_their_window():
    # The terminal moves the rows of the upper window; the lower one and the
    # mode lines stay, and every row shows its line whichever way it got there.
    lines = [f"{i} " + chr(ord("a") + i % 26) * 40 for i in range(200)]
    with Pane(width=80, height=25) as pane:
        with open(os.path.join(pane.directory, "lines.txt"), "w") as f:
            f.write("\n".join(lines) + "\n")
        start(pane, "lines.txt")
        pane.wait_for(lambda r: r[0] == lines[0], what="the first line")
        pane.keys("C-x", "2")
        rows = pane.wait_for(lambda r: r[12] == lines[0], what="the lower window")
        upper_rows = [i for i, r in enumerate(rows) if r.startswith("====")][0]
        lower = rows[upper_rows + 1:24]

        def expect(first, what):
            want = lines[first:first + upper_rows]
            rows = pane.wait_for(lambda r: r[:upper_rows] == want, what=what)
            assert rows[upper_rows + 1:24] == lower, "\n".join(rows)
            assert rows[upper_rows].startswith("===="), rows[upper_rows]

        for keys, first, what in [
            (["C-x", "C-n"], 1, "a scroll by one line"),
            (["C-u", "3", "C-x", "C-n"], 4, "a scroll by three lines"),
            (["C-x", "C-p"], 3, "a scroll back by one line"),
            (["C-v"], 3 + upper_rows - 2, "a page down"),
            (["M-v"], 3, "a page up"),
        ]:
            pane.keys(*keys)
            expect(first, what)
        pane.keys("C-x", "C-c")


def test_position_in_the_mode_line_follows_each_key():
    with Pane() as pane:
        pane.run(f"exec {shlex.quote(BINARY)} '-i$posflag' 1")
        pane.wait_for(lambda rows: "L:1 C:0" in rows[23], what="the position on the mode line")
        pane.type("abc")
        pane.wait_for(lambda rows: "L:1 C:3" in rows[23], what="the column after typing")
        pane.keys("Left")  # a motion changes no text, so only the loop repaints the mode line
        pane.wait_for(lambda rows: "L:1 C:2" in rows[23], what="the column after a motion")
        pane.keys("Enter")
        pane.keys("Up")
        pane.wait_for(lambda rows: "L:1 C:0" in rows[23], what="the line after moving up")


if __name__ == "__main__":
    sys.exit(run_tests(globals(), "test_display.py"))
