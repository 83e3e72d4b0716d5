#!/usr/bin/env python3
"""Mends the tables of src/command/command_table.cpp after two branches each
added rows (the file merges by union, one row per line): the command table's
rows are sorted by name in byte order, as its lookups bisect it; the default
bindings keep their order, which the listings show; duplicate rows of either
are dropped, and a name given two different rows is an error. Extra files
given after the first contribute their rows too.

Usage: sort_tables.py [COMMAND_TABLE_CPP [OTHER_VERSION...]]"""
import re
import sys

COMMANDS = "const CommandEntry builtInCommands[] = {"
BINDINGS = "const DefaultBinding defaultBindings[] = {"
ROW = re.compile(r'^\s*\{"((?:[^"\\]|\\.)*)",.*\},\s*$')


def table(source, header):
    """The lines of a table's body: (start, end) offsets and the lines."""
    start = source.index(header) + len(header) + 1
    end = source.index("\n};", start) + 1
    return start, end, source[start:end].splitlines()


def merged(lines, others):
    """The rows of lines and of the other versions' lines, each name once, in
    first-seen order; other lines (comments) stay where they are."""
    seen, out = {}, []
    for line in lines + [l for o in others for l in o if ROW.match(l)]:
        m = ROW.match(line)
        if not m:
            out.append(line)
            continue
        name = m.group(1)
        if name in seen:
            if seen[name] != line.strip():
                sys.exit(f"{name} has two rows:\n  {seen[name]}\n  {line.strip()}")
            continue
        seen[name] = line.strip()
        out.append(line)
    return out


def main(args):
    path = args[0] if args else "src/command/command_table.cpp"
    text = open(path).read()
    others = [open(p).read() for p in args[1:]]
    for header in (COMMANDS, BINDINGS):
        start, end, lines = table(text, header)
        rows = merged(lines, [table(o, header)[2] for o in others])
        if header == COMMANDS:
            rows.sort(key=lambda l: ROW.match(l).group(1).encode() if ROW.match(l) else b"")
        text = text[:start] + "".join(l + "\n" for l in rows) + text[end:]
    open(path, "w").write(text)


if __name__ == "__main__":
    main(sys.argv[1:])
