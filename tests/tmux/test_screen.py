#!/usr/bin/env python3
"""The editor inside GNU screen, itself inside tmux: what the editor copies
goes through screen's pass-through to tmux, which keeps it as a paste buffer.
Skipped (status 77) where screen is not installed. Usage: test_screen.py BINARY"""
import os
import shlex
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxpane import Pane, run_tests  # noqa: E402

BINARY = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None


def copy_inside_screen(pane, config, session):
    pane.run(f"exec screen -c {shlex.quote(config)} -S {session}")
    pane.run("echo in-$STY")
    pane.wait_for(lambda rows: any(r.startswith("in-") and len(r) > 3 for r in rows),
                  what="a shell inside screen")
    pane.run(f"{shlex.quote(BINARY)} c.txt")
    pane.wait_for(lambda rows: "Tovelin" in rows[23], what="the editor inside screen")
    pane.type("through screen")
    pane.keys("Escape", "<")  # beginning-of-file
    pane.type("\x1b.")  # set-mark
    pane.keys("Escape", ">")
    pane.type("\x1bw")  # copy-region
    pane.wait_for(lambda rows: rows[24] == "[region copied]", what="the copy")
    pane.wait_for(lambda rows: pane._tmux("show-buffer", check=False) == "through screen\n",
                  what="the text in tmux's buffer")


def test_copies_reach_tmux_through_screen():
    # screen would detach and live on when the pane goes, and keep running
    # after the test: told not to, it ends with its terminal, and is asked to.
    session = f"tovelin-test-{os.getpid()}"
    with Pane() as pane:
        config = os.path.join(pane.directory, "screenrc")
        with open(config, "w") as f:
            f.write("autodetach off\nstartup_message off\n")
        pane._tmux("set-option", "-s", "set-clipboard", "on")
        try:
            copy_inside_screen(pane, config, session)
        finally:
            subprocess.run(["screen", "-S", session, "-X", "quit"], capture_output=True)


if __name__ == "__main__":
    if not shutil.which("screen"):
        print("skipped: GNU screen is not installed")
        sys.exit(77)
    sys.exit(run_tests(globals(), "test_screen.py"))
