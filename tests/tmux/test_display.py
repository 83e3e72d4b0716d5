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

def screen_state(pane):
    return pane.settle(0.2), pane.reverse_columns(), pane.cursor()


def test_scrolls_and_pages_show_what_a_redraw_shows():
    # Lines cut at the right edge fill their rows to the last column, next to
    # short lines and a file's end; in one window and in two. After each step
    # the screen, its reverse video and the cursor are what ^L draws afresh,
    # and every row is a line of its own in the terminal, which a copy from
    # it keeps apart.
    lines = [f"{i} " + ("wide " * (20 if i % 3 == 0 else 4)).strip() for i in range(120)]
    steps = [
        (["C-v"], "a page down"),
        (["C-x", "C-n"], "a scroll by one line"),
        (["C-x", "C-n"] * 4, "four scrolls by one line"),
        (["C-x", "C-p"] * 2, "two scrolls back"),
        (["M-v"], "a page up"),
        (["C-v", "C-v"], "two pages down"),
        ("typed", "typing at the end of a cut line"),
        (["C-x", "2"], "a split"),
        (["C-x", "C-n"] * 3, "scrolls in the upper window"),
        (["C-x", "o", "C-v"], "a page down in the lower window"),
        (["C-x", "C-n"] * 2, "scrolls in the lower window"),
        (["Down"] * 14, "dot moving down past the window"),
        (["C-x", "1"], "one window again"),
        (["M-<"], "the start of the text"),
        (["Down"] * 20, "dot near the window's foot"),
        (["C-x", "C-n"], "a scroll by one line of another region"),
        (["M->", "C-v"], "a page down at the end of the text"),
    ]
    with Pane(width=80, height=25) as pane:
        with open(os.path.join(pane.directory, "cut.txt"), "w") as f:
            f.write("\n".join(lines) + "\n")
        start(pane, "cut.txt")
        pane.wait_for(lambda r: r[0] == lines[0][:79] + "$", what="the first line")
        for keys, what in steps:
            if keys == "typed":
                pane.keys("C-e")
                pane.type("and more")
            else:
                pane.keys(*keys)
            shown = screen_state(pane)
            assert pane.joined_rows() == shown[0], f"rows joined after {what}"
            pane.keys("C-l")
            redrawn = screen_state(pane)
            assert shown == redrawn, f"after {what}:\n" + "\n".join(
                f"{i:2}|{a}\n  |{b}" for i, (a, b) in enumerate(zip(shown[0], redrawn[0]))
                if a != b) + f"\ncursor {shown[2]}, redrawn {redrawn[2]}"
        pane.keys("C-x", "C-c")
        pane.type("n")


def test_a_scroll_by_one_line_sends_little_more_than_the_row_that_comes_in():
    # The region is set once for the scrolls of the same rows, and the cursor
    # takes the short ways; a scroll that set and reset the region each time,
    # and addressed the cursor in full, sent some 30 bytes more.
    lines = [f"line {i} of the text" for i in range(100)]
    with Pane(width=80, height=25) as pane:
        with open(os.path.join(pane.directory, "lines.txt"), "w") as f:
            f.write("\n".join(lines) + "\n")
        start(pane, "lines.txt")
        pane.wait_for(lambda r: r[0] == lines[0], what="the first line")
        pane.keys("M-<", *["Down"] * 11, "C-x", "C-n")  # dot in the middle; the message goes
        pane.wait_for(lambda r: r[0] == lines[1], what="the first scroll")
        record = os.path.join(pane.directory, "sent")
        pane.record_output(record)

        def sent():
            pane.settle(0.2)
            return os.path.getsize(record) if os.path.exists(record) else 0

        before = sent()
        for k in range(2, 12):
            pane.keys("C-x", "C-n")
            pane.wait_for(lambda r: r[0] == lines[k] and r[22] == lines[k + 22],
                          what=f"scroll {k}")
            now = sent()
            assert now - before <= len(lines[k + 22]) + 16, (k, now - before)
            before = now
        pane.keys("C-x", "C-c")


if __name__ == "__main__":
    sys.exit(run_tests(globals(), "test_display.py"))
