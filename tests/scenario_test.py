#!/usr/bin/env python3
"""The scenario runner's own reading of keys, cursor and attributes files:
a fault here would let every scenario that uses them pass unseen."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scenario  # noqa: E402

PLAIN, REVERSE, BLUE_ON_RED = (7, 0, False, 0), (7, 0, True, 0), (4, 1, False, 0)
KEYWORD = (7, 0, False, 0x388)  # a text style: colour 136 in bold


class KeysFile(unittest.TestCase):
    def test_comment_lines_type_nothing(self):
        cases = [
            ("# a comment\nab\n# another\n{RET}", b"ab\r"),
            ("{#}include\n", b"#include"),           # a literal "#" opening a line
            ("a # b\nc#d", b"a # bc#d"),             # "#" inside a line is typed
            ("ab\n#{RET}\ncd", b"abcd"),             # a commented key is not sent
            ("\n  # indented\n", b"  # indented"),   # only the first character counts
        ]
        for text, want in cases:
            with self.subTest(text=text):
                self.assertEqual(scenario.parse_keys(text), want)


class AttributesFile(unittest.TestCase):
    # Row 0: "ab" reversed at columns 2-3 of 6; row 1: all blue on red; row 2: a styled word.
    cells = {0: [PLAIN, PLAIN, REVERSE, REVERSE, PLAIN, PLAIN], 1: [BLUE_ON_RED] * 6,
             2: [KEYWORD] * 3 + [PLAIN] * 3}

    def problems(self, text):
        return scenario.compare_attributes(text, self.cells)

    def test_matching_masks_pass(self):
        for text in ["0|  RR\n", "0|  RR  \n", "0|  {R*2}\nb=BLUE on RED\n1|{b*6}\n",
                     "b=blue on red\n1|bbbbbb\n", "k=GREY on BLACK style 904\n2|kkk\n"]:
            with self.subTest(text=text):
                self.assertEqual(self.problems(text), [])

    def test_differences_are_reported(self):
        for text in ["0|   R\n",             # one reversed cell missed
                     "0|  R\n",              # a cell past the mask is not plain
                     "0|\n",                 # "ROW|" means the whole row is plain
                     "1|{R*6}\n",            # colours are not reverse video
                     "b=BLUE on BLACK\n1|{b*6}\n",
                     "0|  RRRRRRR\n",        # longer than the row
                     "2|\n",                 # a style is not plain
                     "7|\n"]:                # no such row
            with self.subTest(text=text):
                self.assertNotEqual(self.problems(text), [])

    def test_a_failure_describes_the_cells_no_letter_names(self):
        [problem] = self.problems("1|\n")
        self.assertIn("actual:   '111111'", problem)
        self.assertIn("1 = BLUE on RED", problem)

    def test_unreadable_files_stop_the_case(self):
        for text in ["0|  xx\n", "q=PINK on RED\n"]:
            with self.subTest(text=text), self.assertRaises(ValueError):
                self.problems(text)


class CursorFile(unittest.TestCase):
    def test_row_and_column(self):
        self.assertEqual(scenario.compare_cursor("3 10\n", (3, 10)), [])
        self.assertNotEqual(scenario.compare_cursor("3 10\n", (10, 3)), [])
        self.assertNotEqual(scenario.compare_cursor("3 10\n", (3, 11)), [])


if __name__ == "__main__":
    unittest.main()
