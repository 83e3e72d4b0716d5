#!/usr/bin/env python3
"""UTF-8 text in a real terminal: mixed scripts, wide characters, combining
marks and a byte of no character shown as cat shows them, editing by
character, typing and searching, and the 8-bit display of the C locale.
Usage: test_utf8.py BINARY"""
import os
import shlex
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxpane import Pane, run_tests  # noqa: E402

BINARY = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None

# Latin accents (one precomposed, one with a combining mark), CJK, an emoji, a
# byte that begins no character, and a line to edit by character.
TEXT = ("café naïve 日本語 😀\n"
        "e\u0301tude bad\udcffbyte end\n"
        "日本語x\n").encode("utf-8", "surrogateescape")


def start(pane, args, env="LANG=C.UTF-8 LC_ALL=C.UTF-8"):
    pane.run(f"exec env {env} {shlex.quote(BINARY)} {args}")
    pane.wait_for(lambda rows: pane.alternate_screen(), what="the alternate screen")


def write(pane, name, data):
    with open(os.path.join(pane.directory, name), "wb") as f:
        f.write(data)


def read(pane, name):
    with open(os.path.join(pane.directory, name), "rb") as f:
        return f.read()


def cat_rows(pane, name):
    """The rows cat shows for a file in the same terminal."""
    pane.run(f"clear; cat {name}")
    return pane.wait_for(lambda rows: rows[0].startswith("caf") and "end" in rows[1],
                         what="cat's output")[:3]


def test_mixed_text_shows_as_cat_shows_it():
    with Pane() as pane:
        write(pane, "mix.txt", TEXT)
        expected = cat_rows(pane, "mix.txt")
        # The terminal drops the bad byte; the editor shows it as "<FF>".
        assert expected[1] == "e\u0301tude badbyte end", expected
        start(pane, "mix.txt")
        rows = pane.wait_for(lambda r: r[0].startswith("caf"), what="the text")
        shown_bad = expected[1].replace("bad", "bad<FF>")
        assert rows[:3] == [expected[0], shown_bad, expected[2]], "\n".join(rows[:3])
        # The visible form of the bad byte is in reverse video, the text around it is not.
        start_column = len("étude bad")  # the mark takes no column
        assert pane.reverse_columns()[1] == set(range(start_column, start_column + 4)), \
            pane.styled_rows()[1]


def test_editing_by_character_and_typing_keep_utf8_bytes():
    with Pane() as pane:
        write(pane, "mix.txt", TEXT)
        start(pane, "mix.txt")
        pane.wait_for(lambda r: r[0].startswith("café"), what="the text")
        # The cursor goes after the last glyph, whatever its width.
        pane.keys("C-e")
        pane.type("X")
        pane.wait_for(lambda r: r[0] == "café naïve 日本語 😀X", what="X after the emoji")
        assert pane.cursor() == (len("café naïve ") + 6 + 1 + 2 + 1, 0)
        # Three characters in, the next one is "é" whole.
        pane.keys("C-a", "C-f", "C-f", "C-f", "C-d")
        pane.wait_for(lambda r: r[0].startswith("caf naïve"), what="é deleted")
        # Two wide characters in.
        pane.keys("Down", "Down", "C-a", "C-f", "C-f")
        pane.type("Y")
        pane.wait_for(lambda r: r[2] == "日本Y語x", what="Y between 本 and 語")
        assert pane.cursor() == (5, 2)
        # Typed UTF-8 goes in as its own bytes.
        pane.keys("C-e")
        pane.type("é")
        pane.wait_for(lambda r: r[2] == "日本Y語xé", what="é typed")
        pane.keys("C-x", "C-s")
        pane.wait_for_text("[Wrote 3 lines]")
        lines = TEXT.split(b"\n")
        assert read(pane, "mix.txt") == b"\n".join([
            "caf naïve 日本語 😀X".encode(), lines[1], "日本Y語xé".encode(), b""])


def test_search_for_accented_text_and_a_save_that_touches_one_line():
    with Pane() as pane:
        write(pane, "mix.txt", TEXT)
        start(pane, "mix.txt")
        pane.wait_for(lambda r: r[0].startswith("café"), what="the text")
        pane.keys("C-s")
        pane.wait_for_text("Search")
        pane.type("naïve")
        pane.keys("Escape")
        pane.wait_for(lambda r: pane.cursor() == (len("café naïve"), 0), what="the match's end")
        # Editing the last line changes only it on disk.
        pane.keys("M->", "Up")
        pane.type("!")
        pane.keys("C-x", "C-s")
        pane.wait_for_text("[Wrote 3 lines]")
        before = TEXT.split(b"\n")
        after = read(pane, "mix.txt").split(b"\n")
        assert after[:2] == before[:2] and after[2] == b"!" + before[2], after


def test_c_locale_shows_and_saves_bytes_as_before():
    with Pane() as pane:
        write(pane, "mix.txt", TEXT)
        start(pane, "mix.txt", env="LANG=C LC_ALL=C")
        # Each byte is a character of one column, sent to the terminal as it is.
        pane.wait_for(lambda r: r[0].startswith("café naïve"), what="the text")
        pane.keys("C-e")
        pane.wait_for(lambda r: pane.cursor() == (len(TEXT.split(b"\n")[0]), 0),
                      what="the cursor one column a byte")
        pane.keys("C-a", "C-f", "C-f", "C-f", "C-d")
        pane.keys("C-x", "C-s")
        pane.wait_for_text("[Wrote 3 lines]")
        assert read(pane, "mix.txt") == TEXT.replace(b"caf\xc3", b"caf", 1)


if __name__ == "__main__":
    sys.exit(run_tests(globals(), "test_utf8.py"))
