#!/usr/bin/env python3
"""The table mender after a merge, on copies of the real command table."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
TOOL = os.path.join(ROOT, "tools", "sort_tables.py")
TABLE = os.path.join(ROOT, "src", "command", "command_table.cpp")

with open(TABLE) as f:
    REAL = f.read()


def mend(text):
    with tempfile.NamedTemporaryFile("w", suffix=".cpp", delete=False) as f:
        f.write(text)
    try:
        result = subprocess.run([sys.executable, TOOL, f.name], capture_output=True, text=True)
        with open(f.name) as f2:
            return result.returncode, f2.read(), result.stderr
    finally:
        os.unlink(f.name)


def table_lines(text, header):
    start = text.index(header)
    return text[start:text.index("\n};", start)].splitlines()[1:]


class SortTables(unittest.TestCase):
    def test_the_real_tables_come_back_unchanged(self):
        self.assertEqual(mend(REAL), (0, REAL, ""))

    def test_a_union_merge_is_mended(self):
        # Both branches added "aardvark" (one at the end), one added "A-Z" twice.
        aardvark = '    {"aardvark", nop, 0, "a row added on two branches"},\n'
        quote = '    {"A-Z", quoteCharacter},\n'
        text = REAL.replace("\n};\nconst int builtInCommandCount",
                            "\n" + aardvark + aardvark + "};\nconst int builtInCommandCount", 1)
        text = text.replace('    {"^A", beginningOfLine},\n',
                            '    {"^A", beginningOfLine},\n' + quote, 1)
        text = text.replace("\n};\n// clang-format on", "\n" + quote + "};\n// clang-format on", 1)
        status, mended, err = mend(text)
        self.assertEqual((status, err), (0, ""))
        commands = table_lines(mended, "builtInCommands[] = {")
        self.assertEqual(commands[0], aardvark.rstrip("\n"))
        self.assertEqual(commands[1:], table_lines(REAL, "builtInCommands[] = {"))
        bindings = table_lines(mended, "defaultBindings[] = {")
        real = table_lines(REAL, "defaultBindings[] = {")
        at = real.index('    {"^A", beginningOfLine},') + 1
        self.assertEqual(bindings, real[:at] + [quote.rstrip("\n")] + real[at:])

    def test_a_name_given_two_rows_is_refused(self):
        text = REAL.replace('    {"^A", beginningOfLine},\n',
                            '    {"^A", beginningOfLine},\n    {"^A", endOfLine},\n', 1)
        status, mended, err = mend(text)
        self.assertNotEqual(status, 0)
        self.assertIn("^A has two rows", err)
        self.assertEqual(mended, text)


if __name__ == "__main__":
    unittest.main()
