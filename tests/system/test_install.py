#!/usr/bin/env python3
"""An editor installed with any prefix finds its own help file, startup file
and highlighting rules in <prefix>/share/tovelin, started from another directory, and never reads the
source tree's copies; the manual page is installed beside them."""
import os
import subprocess
import sys
import tempfile

BINARY = os.path.abspath(sys.argv[1])
BUILD = os.path.dirname(BINARY)
failures = []

with tempfile.TemporaryDirectory() as top:
    prefix = os.path.join(top, "inst")
    subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True,
                   stdout=subprocess.DEVNULL)
    installed = os.path.join(prefix, "bin", "tovelin")
    data = os.path.join(prefix, "share", "tovelin")
    for path in (installed, os.path.join(data, "tovel.hlp"), os.path.join(data, "tovel.rc"),
                 os.path.join(prefix, "share", "man", "man1", "tovelin.1")):
        if not os.path.exists(path):
            failures.append("not installed: " + os.path.relpath(path, prefix))
    work = os.path.join(top, "work")
    home = os.path.join(top, "home")
    os.mkdir(work)
    os.mkdir(home)
    screen = os.path.join(top, "screen")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "TERM": "xterm",
           "TOVELIN_SCREEN": screen, "COLUMNS": "200"}
    # M-? shows the help file; M-^E runs the procedure that the example
    # startup file defines, which only exists when that file ran.
    keys = b"\x1b?\x1b\x05where\r"
    proc = subprocess.run([installed, "--headless"], input=keys, cwd=work, env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=20)
    rows = open(screen, encoding="latin-1").read().split("\n")
    help_file = os.path.join(data, "tovel.hlp")
    if not any("File: " + help_file in row for row in rows):
        failures.append("the help window does not show " + help_file + ":\n" + "\n".join(rows))
    messages = proc.stderr.decode("latin-1")
    if "%where = Line 1, column 0" not in messages:
        failures.append("the installed startup file did not run:\n" + messages)

    # The shipped highlighting rules are found there too: a C file gets its language.
    with open(os.path.join(work, "t.c"), "w") as f:
        f.write("int x;\n")
    subprocess.run([installed, "--headless", "-i$syntax", "TRUE", "t.c"], input=b"\x18\x03",
                   cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                   timeout=20)
    rows = open(screen, encoding="latin-1").read().split("\n")
    if not any("[c]" in row and "t.c" in row for row in rows):
        failures.append("the installed rules did not colour t.c:\n" + "\n".join(rows))

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
