#!/usr/bin/env python3
"""Syntax colours in a real terminal: a C file's comment over three lines, a
string holding "/*", a keyword, a preprocessor line and a plain identifier
get their rules' colours; editing the line that opens the comment recolours
the lines below; a text file; colours mapped to terminals of 16 and 8 colours,
and a monochrome terminal.
Usage: test_syntax.py BINARY"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxpane import Pane, cell_width, run_tests  # noqa: E402

BINARY = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None

C_TEXT = """#include <stdio.h>
/* a block comment
   over three
   lines */
int identifier = 42;
char* s = "not /* a comment";
static int n;
"""
# The colours the shipped rules give (of the 256).
PREPROC, COMMENT, STRING, KEYWORD_TYPE, NUMBER, KEYWORD = 160, 30, 28, 133, 134, 136


def start(pane, name, text, options=""):
    with open(os.path.join(pane.directory, name), "w") as f:
        f.write(text)
    pane.run(f"exec {shlex.quote(BINARY)} {options} {name}")
    pane.wait_for(lambda rows: name in rows[23], what="the mode line")


def looks(pane):
    """For each row, the look of each column: (colour of the 256 or None, bold,
    underline, background colour or None)."""
    result = []
    colour, bold, underline, background = None, False, False, None
    for row in pane.styled_rows():
        cells = []
        for token in re.findall(r"\x1b\[[0-9;]*m|[^\x1b]", row):
            if token.startswith("\x1b"):
                codes = (token[2:-1] or "0").split(";")
                k = 0
                while k < len(codes):
                    code = codes[k]
                    if code in ("", "0"):
                        colour, bold, underline, background = None, False, False, None
                    elif code == "1":
                        bold = True
                    elif code == "4":
                        underline = True
                    elif code == "22":
                        bold = False
                    elif code == "24":
                        underline = False
                    elif code == "39":
                        colour = None
                    elif code == "49":
                        background = None
                    elif code == "38" and k + 2 < len(codes) and codes[k + 1] == "5":
                        colour = int(codes[k + 2])
                        k += 2
                    elif code == "48" and k + 2 < len(codes) and codes[k + 1] == "5":
                        background = int(codes[k + 2])
                        k += 2
                    elif code.isdigit() and 30 <= int(code) <= 37:
                        colour = int(code) - 30
                    elif code.isdigit() and 90 <= int(code) <= 97:
                        colour = int(code) - 90 + 8
                    k += 1
                continue
            cells.extend([(colour, bold, underline, background)] * max(cell_width(token), 1))
        result.append(cells)
    return result


def colours_of(cells, first, last):
    return {cells[k][0] for k in range(first, last) if k < len(cells)}


def test_c_file_gets_the_colours_of_its_rules():
    with Pane() as pane:
        start(pane, "t.c", C_TEXT)
        rows = pane.rows()
        assert "[c]" in rows[23], rows[23]
        cells = looks(pane)
        assert colours_of(cells[0], 0, len("#include <stdio.h>")) == {PREPROC}
        for row, text in ((1, "/* a block comment"), (2, "   over three"), (3, "   lines */")):
            assert colours_of(cells[row], text.index(text.strip()[0]), len(text)) == {COMMENT}, row
        # "int" a type, the identifier plain, "42" a number.
        assert colours_of(cells[4], 0, 3) == {KEYWORD_TYPE}
        assert colours_of(cells[4], 4, 14) == {None}
        assert colours_of(cells[4], 17, 19) == {NUMBER}
        # The string keeps its "/*" from opening a comment: the line ends plain.
        line = C_TEXT.splitlines()[5]
        start_quote = line.index('"')
        assert colours_of(cells[5], start_quote, line.rindex('"') + 1) == {STRING}
        assert colours_of(cells[5], len(line) - 1, len(line)) == {None}
        assert colours_of(cells[6], 0, 6) == {KEYWORD} and cells[6][0][1]  # bold
        assert colours_of(cells[7], 0, 80) <= {None}


def test_editing_the_opening_line_recolours_the_lines_below():
    with Pane() as pane:
        start(pane, "t.c", C_TEXT)
        pane.keys("Down", "C-a", "C-f", "C-d")  # "/ a block comment": no comment opens
        pane.wait_for(lambda rows: rows[1].startswith("/ a block"), what="the edit")
        pane.wait_for(lambda rows: colours_of(looks(pane)[2], 3, 13) == {None},
                      what="the next line plain")
        assert colours_of(looks(pane)[3], 3, 8) == {None}
        pane.type("*")  # it opens again
        pane.wait_for(lambda rows: colours_of(looks(pane)[3], 3, 11) == {COMMENT},
                      what="the comment's last line coloured again")


def test_plain_text_and_a_monochrome_terminal():
    with Pane() as pane:
        start(pane, "notes.txt", C_TEXT)
        cells = looks(pane)
        for row in range(8):
            assert colours_of(cells[row], 0, 80) <= {None}, row
        assert "[" not in pane.rows()[23].split("Tovelin")[1].split("(")[0]
    # vt100 has no colours: keywords in bold only, and no colour anywhere.
    with Pane(term="vt100") as pane:
        start(pane, "t.c", C_TEXT, "'-i$syntax' TRUE")
        assert "[c]" in pane.rows()[23]
        pane.wait_for(lambda rows: looks(pane)[6][0][1], what="a bold keyword")
        cells = looks(pane)
        assert all(c[0] is None for row in cells for c in row)


def test_a_language_of_your_own_with_a_background():
    with Pane() as pane:
        rules = os.path.join(pane.directory, ".config", "tovelin", "syntax")
        os.makedirs(rules)
        with open(os.path.join(rules, "hot.syntax"), "w") as f:
            f.write("language hot\nfiles *.hot\nstyle hot 196 on 21 underline\nkeywords hot HOT\n")
        start(pane, "x.hot", "cold HOT cold\n")
        assert "[hot]" in pane.rows()[23]
        cells = looks(pane)[0]
        assert cells[5:8] == [(196, False, True, 21)] * 3, repr(pane.styled_rows()[0])
        assert cells[0:4] == [(None, False, False, None)] * 4


# A terminal of 16 colours, for terminfo to describe: no such entry need be installed.
SIXTEEN_COLOURS = r"""tovelin-16color|xterm with 16 colours,
    colors#16, pairs#256,
    setaf=\E[%?%p1%{8}%<%t%p1%{30}%+%e%p1%{82}%+%;%dm,
    setab=\E[%?%p1%{8}%<%t%p1%{40}%+%e%p1%{92}%+%;%dm,
    use=xterm,
"""


def test_colours_mapped_to_terminals_of_fewer_colours():
    """A style's colour of the 256 as it is on 256 colours, the nearest of 16 or
    of 8 elsewhere; a colour of the first 16 is the base colour in bold on 8."""
    terminfo = tempfile.mkdtemp(prefix="tovelin-terminfo-")
    try:
        source = os.path.join(terminfo, "16color.src")
        with open(source, "w") as f:
            f.write(SIXTEEN_COLOURS)
        subprocess.run(["tic", "-x", "-o", terminfo, source], check=True, capture_output=True)
        cases = [  # terminal, then the look of "HOT" (196) and "WARM" (9)
            ("tmux-256color", (196, False), (9, False)),
            ("tovelin-16color", (9, False), (9, False)),
            ("xterm", (1, False), (1, True)),
        ]
        for term, hot, warm in cases:
            with Pane(term=term, env={"TERMINFO": terminfo}) as pane:
                rules = os.path.join(pane.directory, ".config", "tovelin", "syntax")
                os.makedirs(rules)
                with open(os.path.join(rules, "hot.syntax"), "w") as f:
                    f.write("language hot\nfiles *.hot\nstyle hot 196\nstyle warm 9\n"
                            "keywords hot HOT\nkeywords warm WARM\n")
                start(pane, "x.hot", "HOT WARM cold\n")
                cells = looks(pane)[0]
                assert [c[:2] for c in cells[0:3]] == [hot] * 3, (term, pane.styled_rows()[0])
                assert [c[:2] for c in cells[4:8]] == [warm] * 4, (term, pane.styled_rows()[0])
                assert cells[9][:2] == (None, False), term
    finally:
        shutil.rmtree(terminfo)


if __name__ == "__main__":
    sys.exit(run_tests(globals(), "test_syntax.py"))
