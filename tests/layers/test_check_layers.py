#!/usr/bin/env python3
"""The include check on small trees: each fault it must find, and a clean tree."""
import io
import os
import sys
import tempfile
import unittest
from contextlib import redirect_stderr

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import check_layers  # noqa: E402

LAYERS = """
tovelin_layer(core)
tovelin_layer(terminal core)
tovelin_layer(display terminal)
tovelin_layer(edit display)
"""


def make_tree(root, files, layers=LAYERS):
    with open(os.path.join(root, "CMakeLists.txt"), "w") as f:
        f.write(layers)
    for folder in ("core", "terminal", "display", "edit"):
        os.makedirs(os.path.join(root, "src", folder), exist_ok=True)
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, "src", path)), exist_ok=True)
        with open(os.path.join(root, "src", path), "w") as f:
            f.write(text)


def run(files, layers=LAYERS):
    with tempfile.TemporaryDirectory() as root:
        make_tree(root, files, layers)
        err = io.StringIO()
        with redirect_stderr(err):
            status = check_layers.check(root)
        return status, err.getvalue()


class CheckLayers(unittest.TestCase):
    def test_downward_includes_pass(self):
        status, err = run({
            "core/line.h": '#include "core/records.h"\n',
            "display/display.cpp": '#include "core/line.h"\n#include "terminal/terminal.h"\n',
            "edit/word.cpp": '#include "core/line.h"\n',  # two layers down
        })
        self.assertEqual((status, err), (0, ""))

    def test_faults(self):
        cases = [
            ("upward include", {"terminal/tty.cpp": '#include "display/display.h"\n'},
             LAYERS, "src/terminal/tty.cpp:1 includes display/"),
            ("core reaches out", {"core/line.cpp": '\n#include "edit/motion.h"\n'},
             LAYERS, "src/core/line.cpp:2 includes edit/"),
            ("relative path around the include path",
             {"core/line.cpp": '#include "../display/display.h"\n'}, LAYERS,
             "src/core/line.cpp:1 includes ../"),
            ("angle brackets", {"display/display.cpp": '#include <edit/word.h>\n'}, LAYERS,
             "src/display/display.cpp:1 includes edit/"),
            ("hand re-declaration", {"terminal/signals.cpp": "extern int (*releaseAllLocks)();\n"},
             LAYERS, "src/terminal/signals.cpp:1 declares something extern"),
            ("folder that is no layer", {"stray/x.cpp": ""}, LAYERS,
             "src/stray is not a layer"),
            ("core linking a layer", {}, LAYERS.replace("tovelin_layer(core)",
                                                        "tovelin_layer(core terminal)"),
             "core links terminal"),
            ("cycle", {"core/a.h": '#include "terminal/b.h"\n',
                       "terminal/b.h": '#include "core/a.h"\n'}, LAYERS,
             "cycle: core -> terminal -> core"),
        ]
        for what, files, layers, expected in cases:
            with self.subTest(what):
                status, err = run(files, layers)
                self.assertEqual(status, 1)
                self.assertIn(expected, err)

    def test_extern_c_and_comments_are_not_faults(self):
        status, err = run({
            "terminal/tty.cpp": 'extern "C" int helper();\n// #include "edit/word.h" in prose\n'
                                '#include <sys/stat.h>\n#include <core/line.h>\n',
        })
        self.assertEqual((status, err), (0, ""))


if __name__ == "__main__":
    unittest.main()
