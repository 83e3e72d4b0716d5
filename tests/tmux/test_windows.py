#!/usr/bin/env python3
"""Windows in a real terminal: two windows with their mode lines, and the
terminal changing size under them. Usage: test_windows.py BINARY"""
import os
import shlex
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxpane import Pane, run_tests  # noqa: E402

BINARY = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
CURRENT = "==== Tovelin 3.12 () == notes.txt == File: notes.txt "
OTHER = "     Tovelin 3.12 ()    notes.txt    File: notes.txt"


def shown(rows):
    return "\n".join(f"{i:2}|{r}" for i, r in enumerate(rows))


def mode_lines(changed):
    """The current window's mode line and the other's, without the fill after them."""
    if not changed:
        return CURRENT, OTHER
    return CURRENT.replace("====", "=*==", 1), OTHER.replace("    ", " *  ", 1)


def check_two_windows(pane, width, height, current, text):
    """The upper window on rows 0-10, its mode line on row 11, the lower one
    from row 12 to the mode line just above the message line; `current` (0
    upper, 1 lower) has the "=" fill, the other blanks; both show `text`."""
    lines = [11, height - 2]
    mine, other = mode_lines(text != "alpha")
    wanted = {lines[current]: mine + "=" * (width - len(mine)), lines[1 - current]: other}
    rows = pane.wait_for(
        lambda r: len(r) == height and all(r[k] == v for k, v in wanted.items()) and
        r[0] == text and r[12] == text,
        what=f"two windows over {width}x{height}")
    assert [i for i, r in enumerate(rows) if "Tovelin" in r] == lines, shown(rows)
    assert all(r == "" for r in rows[1:11] + rows[13:height - 2]), shown(rows)
    assert all(len(r) <= width for r in rows), shown(rows)
    reverse = pane.reverse_columns(blanks=True)
    for row in range(height):  # blank fill or "=", both mode lines are reverse across the width
        assert reverse[row] == (set(range(width)) if row in lines else set()), f"row {row}"


def test_two_windows_through_resizes():
    with Pane(width=80, height=25) as pane:
        with open(os.path.join(pane.directory, "notes.txt"), "w") as f:
            f.write("alpha\n")
        pane.run(f"exec {shlex.quote(BINARY)} notes.txt")
        pane.wait_for(lambda rows: pane.alternate_screen(), what="the alternate screen")
        pane.keys("C-x", "2")
        check_two_windows(pane, 80, 25, 0, "alpha")

        # After each resize the windows still tile the terminal, and both stay
        # usable: the "=" moves with next-window and typing shows in both.
        text = "alpha"
        for width, height in [(100, 30), (80, 25)]:
            pane.resize(width, height)
            check_two_windows(pane, width, height, 0, text)
            pane.keys("C-x", "o")
            check_two_windows(pane, width, height, 1, text)
            pane.keys("C-e")
            pane.type("!")
            text += "!"
            check_two_windows(pane, width, height, 1, text)
            assert pane.cursor() == (len(text), 12), pane.cursor()
            pane.keys("C-x", "o")
            check_two_windows(pane, width, height, 0, text)
        pane.keys("C-x", "1")
        rows = pane.wait_for(lambda r: r[23].startswith("=*== Tovelin"), what="one window")
        assert [i for i, r in enumerate(rows) if "Tovelin" in r] == [23], shown(rows)


def test_other_screen_follows_a_resize():
    with Pane(width=80, height=25) as pane:
        with open(os.path.join(pane.directory, "notes.txt"), "w") as f:
            f.write("alpha\n")
        pane.run(f"exec {shlex.quote(BINARY)} notes.txt")
        pane.wait_for(lambda rows: pane.alternate_screen(), what="the alternate screen")
        pane.keys("C-x", "2")
        check_two_windows(pane, 80, 25, 0, "alpha")
        pane.keys("Escape", "x")
        pane.type("find-screen")
        pane.keys("Enter")
        pane.type("work")
        pane.keys("Enter")
        pane.wait_for(lambda r: r[24] == "[Switched to screen work]" and
                      r[23].startswith("==== Tovelin"), what="the screen work")
        # The terminal grows while MAIN is not shown; selected again, MAIN
        # fills it, announced on the new message line.
        pane.resize(100, 30)
        pane.wait_for(lambda r: len(r) == 30 and r[28].startswith("==== Tovelin"),
                      what="work over 100x30")
        pane.keys("Escape", "x")
        pane.type("cycle-screens")
        pane.keys("Enter")
        check_two_windows(pane, 100, 30, 0, "alpha")
        rows = pane.wait_for(lambda r: r[29] == "[Switched to screen MAIN]",
                             what="the announcement")
        assert all(len(r) <= 100 for r in rows), shown(rows)



def test_screen_made_smaller_or_moved_leaves_nothing_behind():
    # Where the screen no longer reaches, the terminal shows the desk, not
    # the rows and columns the screen showed there before.
    steps = [  # command, argument, then the rows: (first row, first column, rows, columns)
        ("change-screen-size", 12, (0, 0, 12, 80)),
        ("change-screen-width", 50, (0, 0, 12, 50)),
        ("change-screen-column", 10, (0, 10, 12, 50)),
        ("change-screen-row", 3, (3, 10, 12, 50)),
    ]
    with Pane() as pane:
        with open(os.path.join(pane.directory, "notes.txt"), "w") as f:
            f.write("".join(f"line {i} " + "x" * 70 + "\n" for i in range(40)))
        pane.run(f"exec {shlex.quote(BINARY)} notes.txt")
        pane.wait_for(lambda rows: "Tovelin" in rows[23], what="the editor")
        for command, argument, (top, left, height, width) in steps:
            pane.keys("C-u")
            pane.type(str(argument))
            pane.keys("M-x")
            pane.type(command)
            pane.keys("Enter")
            mode_row = top + height - 2
            # The mode line where it belongs and as wide as the screen: the
            # row alone may still show the step before (one row and width for two).
            rows = pane.wait_for(lambda rows: rows[mode_row][left:].startswith("==== Tovelin")
                                 and len(rows[mode_row]) == left + width,
                                 what=f"the mode line on row {mode_row} after {command}")
            text = [r[left:left + width] for r in rows[top:mode_row]]
            assert text[0].startswith("line 0 xxx") and text[-1].startswith(f"line {height - 3}"), \
                shown(rows)
            outside = rows[:top] + rows[top + height:] + [r[:left] + r[left + width:]
                                                          for r in rows[top:top + height]]
            assert all(not r.strip() for r in outside), f"after {command}:\n{shown(rows)}"


if __name__ == "__main__":
    sys.exit(run_tests(globals(), "test_windows.py"))
