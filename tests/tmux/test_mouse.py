#!/usr/bin/env python3
"""The mouse in a real terminal: SGR reports sent into an 80 by 25 pane place
dot, drag mode lines and the screen's corner, copy, yank and kill with the
right button, make and drop screens, and highlight the region being dragged.
Usage: test_mouse.py BINARY"""
import os
import shlex
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxpane import Pane, run_tests  # noqa: E402

BINARY = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
LEFT, RIGHT = 0, 2  # SGR button numbers; the right button is the editor's button 2
DRAG = 32


def report(button, x, y, press=True):
    """An SGR mouse report for column x, row y counted from 0."""
    return f"\x1b[<{button};{x + 1};{y + 1}{'M' if press else 'm'}".encode()


def click(pane, button, x, y):
    pane.send_bytes(report(button, x, y) + report(button, x, y, press=False))


def drag(pane, button, path):
    """Presses at the first point, moves through the others, releases at the last."""
    data = report(button, *path[0])
    for x, y in path[1:]:
        data += report(button + DRAG, x, y)
    data += report(button, *path[-1], press=False)
    pane.send_bytes(data)


def start(pane, text="", args=""):
    if text:
        with open(os.path.join(pane.directory, "t.txt"), "w") as f:
            f.write(text)
    pane.run(f"{shlex.quote(BINARY)} {args} t.txt; echo status=$?")
    pane.wait_for(lambda rows: pane.alternate_screen(), what="the editor")
    pane.wait_for(lambda rows: "File: t.txt" in rows[23], what="the mode line")


def wait_cursor(pane, column, row, what):
    pane.wait_for(lambda rows: pane.cursor() == (column, row),
                  what=f"the cursor at {(column, row)} after {what} (it is at {pane.cursor()})")


def mode_line_rows(rows):
    return [i for i, r in enumerate(rows) if "Tovelin 3.12" in r]


def save_and_read(pane):
    pane.keys("C-x", "C-s")
    pane.wait_for(lambda rows: rows[24].startswith("[Wrote"), what="the file written")
    with open(os.path.join(pane.directory, "t.txt")) as f:
        return f.read()


def test_left_button_clicks_place_dot():
    with Pane(80, 25) as pane:
        start(pane, "alpha\nbeta\ngamma\n")
        click(pane, LEFT, 3, 1)  # on the "a" of "beta"
        wait_cursor(pane, 3, 1, "a click on a character")
        click(pane, LEFT, 30, 2)  # right of a line's end: its end
        wait_cursor(pane, 5, 2, "a click after a line")
        click(pane, LEFT, 40, 3)  # the first row after the buffer: its end
        wait_cursor(pane, 0, 3, "a click after the buffer")
        pane.type("Z")
        click(pane, LEFT, 10, 8)  # further below: nothing moves
        click(pane, LEFT, 2, 0)
        pane.type("X")
        assert save_and_read(pane) == "alXpha\nbeta\ngamma\nZ\n"


def test_click_in_a_window_scrolled_sideways():
    with Pane(80, 25) as pane:
        start(pane, "first\n0123456789abcdefghijklmnopqrstuvwxyz\n")
        pane.keys("C-n", *["C-f"] * 15)
        wait_cursor(pane, 15, 1, "moving right")
        drag(pane, LEFT, [(30, 23), (25, 23), (20, 23)])  # the mode line, ten columns left
        wait_cursor(pane, 5, 1, "scrolling the window sideways")
        rows = pane.rows()
        assert rows[1].startswith("abcdef"), rows[1]
        click(pane, LEFT, 0, 1)  # column 0 is line column 10
        wait_cursor(pane, 0, 1, "the click")
        pane.type("X")
        assert save_and_read(pane) == "first\n0123456789Xabcdefghijklmnopqrstuvwxyz\n"


def test_dragging_mode_lines():
    with Pane(80, 25) as pane:
        start(pane, "".join(f"line {i}\n" for i in range(40)))
        pane.keys("C-x", "2")
        pane.wait_for(lambda rows: mode_line_rows(rows) == [11, 23], what="two windows")
        drag(pane, LEFT, [(20, 11), (20, 10), (20, 9)])  # two rows up
        rows = pane.wait_for(lambda rows: mode_line_rows(rows) == [9, 23], what="the border moved")
        assert rows[8] == "line 8" and rows[10] == "line 0", rows  # the lower window grew upwards
        drag(pane, LEFT, [(20, 23), (20, 21), (20, 20)])  # the bottom mode line stays
        rows = pane.settle()
        assert mode_line_rows(rows) == [9, 23], rows
        drag(pane, LEFT, [(20, 9), (20, 12), (20, 13)])  # four rows down
        pane.wait_for(lambda rows: mode_line_rows(rows) == [13, 23], what="the border moved down")


def test_dragging_the_corner_resizes_the_screen():
    with Pane(80, 25) as pane:
        start(pane, "alpha\n")
        drag(pane, LEFT, [(79, 24), (70, 22), (59, 19)])
        rows = pane.wait_for(lambda rows: mode_line_rows(rows) == [18], what="a 20-row screen")
        assert len(rows[18]) == 60 and rows[18].endswith("="), rows[18]
        assert all(r == "" for r in rows[19:]), rows
        click(pane, LEFT, 70, 0)  # outside the screen now: nothing happens
        click(pane, LEFT, 2, 0)
        wait_cursor(pane, 2, 0, "a click inside")


def test_right_button_copies_yanks_and_kills():
    with Pane(80, 25) as pane:
        start(pane, "one two three\nfour five\n")
        drag(pane, RIGHT, [(4, 0), (9, 0), (7, 1)])  # "two three" to "fi"
        pane.wait_for(lambda rows: rows[24] == "[region copied]", what="the copy")
        click(pane, RIGHT, 0, 1)  # a click yanks
        pane.wait_for(lambda rows: rows[1:3] == ["two three", "four fifour five"], what="the yank")
        click(pane, RIGHT, 0, 1)  # a second click at one place kills what was yanked
        pane.wait_for(lambda rows: rows[0:3] == ["one two three", "four five", ""], what="the kill")
        pane.keys("Escape", ">", "C-y")
        assert save_and_read(pane) == "one two three\nfour five\ntwo three\nfour fi\n"


def test_right_button_makes_screens_and_leaves_from_the_message_line():
    with Pane(80, 25) as pane:
        start(pane, "alpha\n")
        # The announcement shows until the next key, the button's release.
        for name in ("SCREEN0", "SCREEN1"):
            pane.send_bytes(report(RIGHT, 0, 0))
            pane.wait_for(lambda rows: rows[24] == f"[Switched to screen {name}]", what=name)
            pane.send_bytes(report(RIGHT, 0, 0, press=False))
            pane.wait_for(lambda rows: rows[24] == "", what="the release")
        click(pane, RIGHT, 5, 24)  # drops SCREEN1
        click(pane, RIGHT, 5, 24)  # drops SCREEN0
        pane.settle()
        assert pane.alternate_screen()
        click(pane, RIGHT, 5, 24)  # one screen left: exit-tovel
        pane.wait_for(lambda rows: not pane.alternate_screen(), what="the editor to leave")
        pane.wait_for_row("status=0")


def test_dragging_the_right_button_highlights_the_region():
    with Pane(80, 25) as pane:
        start(pane, "one two three\nfour five\nsix\n")
        pane.send_bytes(report(RIGHT, 4, 0) + report(RIGHT + DRAG, 7, 1))
        pane.wait_for(lambda rows: pane.reverse_columns()[1] == set(range(0, 7)),
                      what="the highlight to follow the pointer")
        assert pane.reverse_columns()[0] == set(range(4, 13))
        assert pane.reverse_columns()[2] == set()
        pane.send_bytes(report(RIGHT + DRAG, 2, 2))
        pane.wait_for(lambda rows: pane.reverse_columns()[2] == {0, 1}, what="the highlight to grow")
        pane.send_bytes(report(RIGHT, 2, 2, press=False))
        pane.wait_for(lambda rows: rows[24] == "[region copied]", what="the copy")

    with Pane(80, 25) as pane:
        start(pane, "one two three\nfour five\nsix\n", args="'-i$hilight' 15")
        pane.send_bytes(report(RIGHT, 4, 0) + report(RIGHT + DRAG, 7, 1) + report(RIGHT + DRAG, 2, 2))
        wait_cursor(pane, 4, 0, "the press")
        pane.settle()
        assert all(not columns for columns in pane.reverse_columns()[:23])
        pane.send_bytes(report(RIGHT, 2, 2, press=False))
        pane.wait_for(lambda rows: rows[24] == "[region copied]", what="the copy")


if __name__ == "__main__":
    sys.exit(run_tests(globals(), "test_mouse.py"))
