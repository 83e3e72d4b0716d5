#!/usr/bin/env python3
"""Sorts the rows of the command-name table and the default bindings in
src/command/command_table.cpp by name in byte order, one row per line, and
drops duplicate rows, as needed after two branches each added rows (the file
merges by union). Extra files given after the first contribute their rows too."""
import re
import sys

path = sys.argv[1] if len(sys.argv) > 1 else "src/command/command_table.cpp"
extra = [open(p).read() for p in sys.argv[2:]]
text = open(path).read()
row = re.compile(r'\{"((?:[^"\\]|\\.)*)",\s*([^{}"]+?)\s*\}')
headers = ("const CommandEntry commandTable[] = {", "const DefaultBinding defaultBindings[] = {")


def table_rows(source, header):
    start = source.index(header) + len(header)
    end = source.index("};", start)
    return start, end, row.findall(source[start:end])


for header in headers:
    start, end, found = table_rows(text, header)
    for other in extra:
        found += table_rows(other, header)[2]
    rows = dict()
    for name, function in found:
        if name in rows and rows[name] != function:
            sys.exit(f"{name} is given two functions: {rows[name]} and {function}")
        rows[name] = function
    body = "".join(f'    {{"{n}", {rows[n]}}},\n' for n in sorted(rows, key=lambda n: n.encode()))
    text = text[:start] + "\n" + body + text[end:]
lines = text.split("\n")
includes = sorted(set(l for l in lines if l.startswith('#include "')))
first = next(i for i, l in enumerate(lines) if l.startswith('#include "'))
rest = [l for l in lines[first:] if not l.startswith('#include "')]
text = "\n".join(lines[:first] + includes + rest)
open(path, "w").write(text)
