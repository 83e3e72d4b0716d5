#!/usr/bin/env python3
"""Runs one scenario case: the real editor, headless, driven by keys.

A case is a directory holding:
  keys      the keys to type (notation below); line breaks in the file are ignored
  args      command-line arguments (shell words), optional
  env       extra environment, NAME=VALUE per line, optional; the locale is
            LANG=C unless it sets one (LANG=C.UTF-8 runs the case on UTF-8 text)
  in/       files put in the working directory before the run, optional
  home/     files put in $HOME before the run, optional
  out/      files that must exist afterwards with exactly these bytes, optional
  absent    names (one per line) that must not exist afterwards, optional
  clean     directories (one per line, under the working directory) that must
            hold nothing afterwards but what in/ put there, optional
  screen    expected screen rows: either the whole screen, or lines "ROW|text"
            naming only the rows that matter (trailing blanks never count)
  cursor    where the terminal's cursor is at the end: "ROW COLUMN", from 0
  attributes  how the cells of named rows look at the end (notation below)
  messages  lines that must appear, in this order, among the messages
  status    expected exit status (default 2: the keys ran out before an exit)

Keys notation: plain text is typed as it is; braces name other keys:
  {RET} {TAB} {ESC} {SPC} {LF} {BS} {DEL} {LBRACE} {RBRACE}
  {^X} control keys ({^@} is NUL), {M-x} ESC then x
  {FNP} {FNN} {FNF} {FNB} {FN<} {FN>} {FNZ} {FNV} {FNC} {FND} cursor keys,
  {F1}..{F12} function keys, as xterm sends them
  {0x89} one raw byte;  {KEY*N} any of the above repeated N times ({a*300})
  {MOUSE b x y} an SGR mouse report: b = SGR button code, M/m press/release
               given as {MOUSE 0 10 5 M} (x, y counted from 0)
A line of the keys file whose first character is "#" is a comment and types
nothing; {#} types a "#" at the start of a line.

Attributes notation: lines "ROW|mask", one character of the mask under each
cell of the row as the screen file shows it. A blank is a plain cell (GREY on
BLACK, the editor's own colours), R is a plain cell in reverse video; other
letters are defined by legend lines (a failure shows cells that no letter
describes as digits, each described):
  b=BLUE on BLACK            r=LRED on BLUE reverse
  k=GREY on BLACK style 904  a text style of the highlighting: 0x100 and one of
                             the 256 colours, 0x200 bold, 0x400 underline
with the colour names of the editor's colour modes. A named row is checked
whole: cells past the end of its mask must be plain; "ROW|" alone says the
whole row is plain. Rows not named are not checked. As in keys, {X*N} is the
mask character X N times:
  3|    RRR                  columns 4 to 6 of row 3 in reverse video
  23|{R*80}                  the whole mode line of an 80-column screen
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import difflib

NAMED = {
    "RET": b"\r", "TAB": b"\t", "ESC": b"\x1b", "SPC": b" ", "LF": b"\n",
    "BS": b"\x08", "DEL": b"\x7f", "LBRACE": b"{", "RBRACE": b"}",
    "FNP": b"\x1b[A", "FNN": b"\x1b[B", "FNF": b"\x1b[C", "FNB": b"\x1b[D",
    "FN<": b"\x1b[H", "FN>": b"\x1b[F", "FNZ": b"\x1b[5~", "FNV": b"\x1b[6~",
    "FNC": b"\x1b[2~", "FND": b"\x1b[3~",
    "F1": b"\x1bOP", "F2": b"\x1bOQ", "F3": b"\x1bOR", "F4": b"\x1bOS",
    "F5": b"\x1b[15~", "F6": b"\x1b[17~", "F7": b"\x1b[18~", "F8": b"\x1b[19~",
    "F9": b"\x1b[20~", "F10": b"\x1b[21~", "F11": b"\x1b[23~", "F12": b"\x1b[24~",
}


def key_bytes(name):
    m = re.fullmatch(r"(.+)\*(\d+)", name)
    if m:
        return key_bytes(m.group(1)) * int(m.group(2))
    if name in NAMED:
        return NAMED[name]
    if re.fullmatch(r"\^.", name):
        c = name[1]
        if c == "?":
            return b"\x7f"
        return bytes([ord(c.upper()) ^ 0x40])
    if name.startswith("M-") and len(name) > 2:
        return b"\x1b" + key_bytes(name[2:])
    if re.fullmatch(r"0x[0-9a-fA-F]{2}", name):
        return bytes([int(name, 16)])
    m = re.fullmatch(r"MOUSE (\d+) (\d+) (\d+) ([Mm])", name)
    if m:
        b, x, y, kind = m.groups()
        return f"\x1b[<{b};{int(x) + 1};{int(y) + 1}{kind}".encode()
    if len(name) == 1:
        return name.encode("utf-8")
    raise ValueError(f"unknown key {{{name}}}")


def parse_keys(text):
    out = bytearray()
    i = 0
    lines = text.replace("\r", "").split("\n")
    text = "".join(line for line in lines if not line.startswith("#"))
    while i < len(text):
        if text[i] == "{":
            j = text.index("}", i + 1)
            if j == i + 1:  # "{}" is not a key
                raise ValueError("empty key name")
            out += key_bytes(text[i + 1:j])
            i = j + 1
        else:
            out += text[i].encode("utf-8")
            i += 1
    return bytes(out)


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def copy_tree(src, dst):
    if os.path.isdir(src):
        shutil.copytree(src, dst, dirs_exist_ok=True)


def compare_screen(expected_text, rows):
    lines = expected_text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    problems = []
    if lines and all(re.match(r"^\d+\|", line) for line in lines):
        for line in lines:
            number, want = line.split("|", 1)
            row = int(number)
            got = rows[row] if row < len(rows) else "<no such row>"
            if got != want.rstrip(" "):
                problems.append(f"row {row}:\n  expected: {want.rstrip(' ')!r}\n  actual:   {got!r}")
    else:
        want = [line.rstrip(" ") for line in lines]
        if want != rows[:len(want)] or any(rows[len(want):]):
            problems.append("screen differs:\n" + "\n".join(
                difflib.unified_diff(want, rows, "expected", "actual", lineterm="")))
    return problems


COLOURS = ["BLACK", "RED", "GREEN", "YELLOW", "BLUE", "MAGENTA", "CYAN", "GREY",
           "GRAY", "LRED", "LGREEN", "LYELLOW", "LBLUE", "LMAGENTA", "LCYAN", "WHITE"]
PLAIN = (7, 0, False, 0)  # foreground, background, reverse video, text style


def describe(attributes):
    foreground, background, reverse, style = attributes
    return (f"{COLOURS[foreground]} on {COLOURS[background]}" + (" reverse" if reverse else "")
            + (f" style {style}" if style else ""))


def read_cells(path):
    """The cursor (row, column) and each row's cells as (foreground, background, reverse, style)."""
    cursor, rows = None, {}
    for line in read(path).splitlines():
        words = line.split()
        if words[0] == "cursor":
            cursor = (int(words[1]), int(words[2]))
        else:
            row, _, count, foreground, background, reverse, style = map(int, words)
            rows.setdefault(row, []).extend([(foreground, background, reverse == 1, style)] * count)
    return cursor, rows


def expand_mask(mask):
    return re.sub(r"\{(.)\*(\d+)\}", lambda m: m.group(1) * int(m.group(2)), mask)


def compress_mask(mask):
    """The mask with long runs written {X*N}, for reading in a failure."""
    return re.sub(r"(.)\1{7,}", lambda m: f"{{{m.group(1)}*{len(m.group(0))}}}", mask)


def parse_attributes(text):
    """The legend (letter to attributes) and the named rows with their masks."""
    legend = {" ": PLAIN, "R": (7, 0, True, 0)}
    rows = []
    names = "|".join(COLOURS)
    for line in text.splitlines():
        named = re.fullmatch(r"(\d+)\|(.*)", line)
        entry = re.fullmatch(rf"(\S)=({names}) on ({names})( reverse)?(?: style (\d+))?",
                             line.strip(), re.I)
        if named:
            rows.append((int(named.group(1)), expand_mask(named.group(2)).rstrip(" ")))
        elif entry:
            letter, foreground, background, reverse, style = entry.groups()
            legend[letter] = (COLOURS.index(foreground.upper()), COLOURS.index(background.upper()),
                              bool(reverse), int(style or 0))
        elif line.strip():
            raise ValueError(f"attributes: cannot read {line!r}")
    return legend, rows


def compare_attributes(expected_text, cells):
    legend, rows = parse_attributes(expected_text)
    problems = []
    for row, mask in rows:
        if row not in cells:
            problems.append(f"attributes of row {row}: no such row")
            continue
        unknown = [c for c in mask if c not in legend]
        if unknown:
            raise ValueError(f"attributes of row {row}: no legend for {unknown[0]!r}")
        want = [legend[c] for c in mask]
        want += [PLAIN] * (len(cells[row]) - len(want))
        if want == cells[row]:
            continue
        actual, strangers = "", {}
        for column, got in enumerate(cells[row]):
            if column < len(mask) and legend[mask[column]] == got:
                actual += mask[column]
                continue
            letter = next((k for k, v in legend.items() if v == got), None)
            if letter is None:
                letter = strangers.setdefault(got, str(len(strangers) + 1))
            actual += letter
        legend_lines = "".join(f"\n  {k} = {describe(v)}" for v, k in strangers.items())
        problems.append(f"attributes of row {row}:\n  expected: {compress_mask(mask)!r}\n"
                        f"  actual:   {compress_mask(actual.rstrip(' '))!r}{legend_lines}")
    return problems


def compare_cursor(expected_text, cursor):
    want = tuple(int(word) for word in expected_text.split())
    if cursor != want:
        return [f"cursor at row {cursor[0]} column {cursor[1]}, expected row {want[0]} column {want[1]}"]
    return []


def main():
    binary, case = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    work_root = tempfile.mkdtemp(prefix="tovelin-scenario-")
    try:
        work = os.path.join(work_root, "work")
        home = os.path.join(work_root, "home")
        os.makedirs(work)
        os.makedirs(home)
        copy_tree(os.path.join(case, "in"), work)
        copy_tree(os.path.join(case, "home"), home)
        screen_file = os.path.join(work_root, "screen.out")
        cells_file = os.path.join(work_root, "cells.out")

        # The C locale unless the case's env asks for another (LANG=C.UTF-8 for UTF-8 text).
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("TOVELIN") and not k.startswith("LC_")}
        env.update({"LANG": "C", "HOME": home, "TOVELIN_SCREEN": screen_file,
                    "TOVELIN_CELLS": cells_file, "LINES": "25", "COLUMNS": "80",
                    "TMPDIR": work_root, "TERM": "xterm"})
        env.pop("DPATH", None)
        env.pop("XDG_STATE_HOME", None)  # journals go under the case's own HOME
        if os.path.exists(os.path.join(case, "env")):
            for line in read(os.path.join(case, "env")).splitlines():
                if "=" in line:
                    name, value = line.split("=", 1)
                    env[name] = value.replace("$WORK", work).replace("$HOME", home)
        args = []
        if os.path.exists(os.path.join(case, "args")):
            args = shlex.split(read(os.path.join(case, "args")))
        keys = parse_keys(read(os.path.join(case, "keys")))

        proc = subprocess.run([binary, "--headless"] + args, input=keys, cwd=work, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
        messages = proc.stderr.decode("utf-8", "replace").splitlines()
        problems = []

        want_status = 2
        if os.path.exists(os.path.join(case, "status")):
            want_status = int(read(os.path.join(case, "status")).strip())
        if proc.returncode != want_status:
            problems.append(f"exit status {proc.returncode}, expected {want_status}")

        out_dir = os.path.join(case, "out")
        if os.path.isdir(out_dir):
            for root, _, files in os.walk(out_dir):
                for name in files:
                    rel = os.path.relpath(os.path.join(root, name), out_dir)
                    want = read(os.path.join(root, name), "rb")
                    path = os.path.join(work, rel)
                    if not os.path.exists(path):
                        problems.append(f"{rel}: missing")
                        continue
                    got = read(path, "rb")
                    if got != want:
                        diff = difflib.unified_diff(
                            want.decode("latin-1").splitlines(), got.decode("latin-1").splitlines(),
                            f"expected/{rel}", f"actual/{rel}", lineterm="")
                        problems.append("\n".join(diff) or f"{rel}: bytes differ (line ends?)")
        if os.path.exists(os.path.join(case, "absent")):
            for name in read(os.path.join(case, "absent")).split():
                if os.path.exists(os.path.join(work, name)):
                    problems.append(f"{name}: exists but should not")

        if os.path.exists(os.path.join(case, "clean")):
            for name in read(os.path.join(case, "clean")).splitlines():
                if not name:
                    continue
                given = set(os.listdir(os.path.join(case, "in", name))) if os.path.isdir(
                    os.path.join(case, "in", name)) else set()
                left = sorted(set(os.listdir(os.path.join(work, name))) - given)
                if left:
                    problems.append(f"{name}: left behind {left}")

        if os.path.exists(os.path.join(case, "screen")):
            rows = read(screen_file, "rb").decode("utf-8", "replace").split("\n") if os.path.exists(screen_file) else []
            if rows and rows[-1] == "":
                rows.pop()
            problems += compare_screen(read(os.path.join(case, "screen")), rows)

        wants_cursor = os.path.exists(os.path.join(case, "cursor"))
        wants_attributes = os.path.exists(os.path.join(case, "attributes"))
        if wants_cursor or wants_attributes:
            if not os.path.exists(cells_file):
                problems.append("the editor wrote no cells")
            else:
                cursor, cells = read_cells(cells_file)
                if wants_cursor:
                    problems += compare_cursor(read(os.path.join(case, "cursor")), cursor)
                if wants_attributes:
                    problems += compare_attributes(read(os.path.join(case, "attributes")), cells)

        if os.path.exists(os.path.join(case, "messages")):
            wanted = [m for m in read(os.path.join(case, "messages")).splitlines() if m]
            position = 0
            for want in wanted:
                while position < len(messages) and messages[position] != want:
                    position += 1
                if position == len(messages):
                    problems.append(f"message {want!r} not seen (in order); messages were:\n  "
                                    + "\n  ".join(messages))
                    break
                position += 1

        if problems:
            print(f"FAIL {os.path.relpath(case)}")
            for p in problems:
                print(p)
            return 1
        return 0
    finally:
        shutil.rmtree(work_root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
