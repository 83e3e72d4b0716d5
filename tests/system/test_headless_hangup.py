#!/usr/bin/env python3
"""A scripted editor, run without a terminal, that is hung up, terminated or interrupted
while it waits for input saves its changed buffer to "<file>.save", releases
its lock and exits with status 1, as one on a terminal does."""
import os
import signal
import subprocess
import sys
import tempfile
import time

BINARY = os.path.abspath(sys.argv[1])
failures = []


def wait_for(test, what, seconds=5):
    deadline = time.monotonic() + seconds
    while not test():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


for sig in (signal.SIGHUP, signal.SIGTERM, signal.SIGQUIT, signal.SIGINT):
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "f"), "w") as f:
            f.write("old\n")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": work, "TERM": "xterm"}
        proc = subprocess.Popen([BINARY, "--headless", "f"], stdin=subprocess.PIPE, cwd=work, env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        wait_for(lambda: os.path.exists(os.path.join(work, "_xlk", "f")), "the lock")
        proc.stdin.write(b"new ")
        proc.stdin.flush()
        time.sleep(0.2)  # the keys are typed before the signal comes
        proc.send_signal(sig)
        try:
            status = proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            failures.append(f"{sig.name}: the editor went on waiting for input")
            continue
        saved = os.path.join(work, "f.save")
        if status != 1:
            failures.append(f"{sig.name}: exit status {status}, expected 1")
        if not os.path.exists(saved) or open(saved).read() != "new old\n":
            failures.append(f"{sig.name}: no save file holding the changed text")
        if open(os.path.join(work, "f")).read() != "old\n":
            failures.append(f"{sig.name}: the file itself was changed")
        if os.path.exists(os.path.join(work, "_xlk")):
            failures.append(f"{sig.name}: the lock was left behind")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
