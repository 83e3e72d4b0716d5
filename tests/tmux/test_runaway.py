#!/usr/bin/env python3
"""A macro loop that never ends, in a real terminal: ^G stops it within a
second and the editor goes on; SIGTERM during it writes the save file and
ends the editor with status 1 within a second.
Usage: test_runaway.py BINARY"""
import os
import shlex
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxpane import Pane, run_tests  # noqa: E402

BINARY = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
MODE_LINE = 23
LOOP = "set %n 0\n!while TRUE\nset %n &add %n 1\n!endwhile\n"


def start_loop(pane):
    with open(os.path.join(pane.directory, "loop.cmd"), "w") as f:
        f.write(LOOP)
    pane.run(f"{shlex.quote(BINARY)} notes.txt; echo status=$?")
    pane.wait_for(lambda rows: pane.alternate_screen() and "Tovelin" in rows[MODE_LINE],
                  what="the editor")
    pane.type("kept")
    pane.wait_for(lambda rows: rows[0] == "kept", what="the typed text")
    pane.keys("Escape", "C-x")
    pane.type("execute-file loop")
    pane.keys("Enter")
    time.sleep(0.5)  # well into the loop


def editor_pid(pane):
    with open(f"/proc/{pane.pane_pid()}/task/{pane.pane_pid()}/children") as f:
        children = f.read().split()
    assert len(children) == 1, children
    return int(children[0])


def test_abort_key_stops_an_endless_loop():
    with Pane() as pane:
        start_loop(pane)
        pane.keys("C-g")
        started = time.monotonic()
        pane.wait_for(lambda rows: rows[-1].startswith("[Aborted]"), timeout=1.0,
                      what="[Aborted] within a second")
        assert time.monotonic() - started < 1.0
        pane.type("!")
        pane.wait_for(lambda rows: rows[0] == "kept!", what="the editor taking keys again")


def test_termination_during_an_endless_loop_saves_and_exits():
    with Pane() as pane:
        start_loop(pane)
        os.kill(editor_pid(pane), signal.SIGTERM)
        pane.wait_for(lambda rows: "status=1" in rows, timeout=1.0,
                      what="exit status 1 within a second")
        with open(os.path.join(pane.directory, "notes.txt.save")) as f:
            assert f.read() == "kept\n"


if __name__ == "__main__":
    sys.exit(run_tests(globals(), "test_runaway.py"))
