#!/usr/bin/env python3
"""Work that would run for ever (a macro loop, a pattern scan that backtracks
over a long line) stops at the abort key within a second, leaving the editor
usable, and a termination during it saves the changed buffer and exits 1
within a second. A closed pipe on standard error does not kill the editor."""
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

BINARY = os.path.abspath(sys.argv[1])
# Q and x are on the line, so no quick look for the pattern's letters rules it
# out, but never "xQ": e*e*e*xQ tries every split of the e's from every e, for hours.
LONG_LINE = "e" * 200000 + "Qx"
LOOP = "set %n 0\n!while TRUE\nset %n &add %n 1\n!endwhile\n"
# Each work starts from "new " typed at the top of f.
WORKS = {
    "macro loop": b"\x1b\x18execute-file loop\r",
    "pattern scan": b"\x1b\x18add-mode magic\r\x1b\x18search-forward \"e*e*e*xQ\"\r",
}
failures = []


def wait_for(test, what, seconds=10):
    deadline = time.monotonic() + seconds
    while not test():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


def start(work, stderr=subprocess.DEVNULL):
    with open(os.path.join(work, "f"), "w") as f:
        f.write("old\n" + LONG_LINE + "\n")
    with open(os.path.join(work, "loop.cmd"), "w") as f:
        f.write(LOOP)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": work, "TERM": "xterm"}
    proc = subprocess.Popen([BINARY, "--headless", "f"], stdin=subprocess.PIPE, cwd=work, env=env,
                            stdout=subprocess.DEVNULL, stderr=stderr)
    wait_for(lambda: os.path.exists(os.path.join(work, "_xlk", "f")), "the lock")
    return proc


def send(proc, keys):
    proc.stdin.write(keys)
    proc.stdin.flush()


def ended_within(proc, seconds):
    try:
        return proc.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return None


def text_of(work, name):
    path = os.path.join(work, name)
    return open(path).read() if os.path.exists(path) else None


def aborted(name, keys):
    with tempfile.TemporaryDirectory() as work:
        proc = start(work)
        send(proc, b"new " + keys)
        time.sleep(0.5)  # well into the work
        if proc.poll() is not None:
            failures.append(f"{name}: the editor ended before the abort key")
            return
        send(proc, b"\x07\x18\x13\x18\x03")  # ^G, then save and exit
        status = ended_within(proc, 1.0)
        if status is None:
            failures.append(f"{name}: ^G did not stop the work within a second")
        elif status != 0:
            failures.append(f"{name}: exit status {status} after ^G, save and exit")
        elif not (text_of(work, "f") or "").startswith("new old\n"):
            failures.append(f"{name}: the editor was not usable after ^G")


def terminated(name, keys):
    with tempfile.TemporaryDirectory() as work:
        proc = start(work)
        send(proc, b"new " + keys)
        time.sleep(0.5)
        proc.send_signal(signal.SIGTERM)
        status = ended_within(proc, 1.0)
        if status is None:
            failures.append(f"{name}: SIGTERM did not end the editor within a second")
        elif status != 1:
            failures.append(f"{name}: exit status {status} after SIGTERM, expected 1")
        elif not (text_of(work, "f.save") or "").startswith("new old\n"):
            failures.append(f"{name}: no save file after SIGTERM")
        elif os.path.exists(os.path.join(work, "_xlk")):
            failures.append(f"{name}: the lock was left behind")


def broken_pipe():
    with tempfile.TemporaryDirectory() as work:
        proc = start(work, stderr=subprocess.PIPE)
        proc.stderr.close()  # no one reads the messages any more
        send(proc, b"new \x07")  # ^G writes "[Aborted]" to standard error
        time.sleep(0.3)
        proc.send_signal(signal.SIGTERM)
        status = ended_within(proc, 2.0)
        if status != 1:
            failures.append(f"closed standard error: exit status {status}, expected 1")
        elif not (text_of(work, "f.save") or "").startswith("new old\n"):
            failures.append("closed standard error: no save file")


def replace_aborted():
    """A replace-all stopped by ^G keeps what it replaced, every line whole, and
    one undo takes all of it back."""
    with tempfile.TemporaryDirectory() as work:
        lines = 4000000
        with open(os.path.join(work, "g"), "w") as f:
            f.write("ab\n" * lines)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": work, "TERM": "xterm"}
        proc = subprocess.Popen([BINARY, "--headless", "g"], stdin=subprocess.PIPE, cwd=work,
                                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        read = b"[Read %d lines]" % lines
        messages = b""
        while read not in messages:  # the file is read (slowly under the sanitizers)
            ready, _, _ = select.select([proc.stderr], [], [], 120)
            chunk = os.read(proc.stderr.fileno(), 4096) if ready else b""
            if not chunk:
                proc.kill()
                proc.wait()
                failures.append("replace: the file was not read: " + messages.decode("latin-1"))
                return
            messages += chunk
        send(proc, b"\x1b\x18replace-string a b\r")
        time.sleep(0.2)
        send(proc, b"\x07\x1b\x18write-file partial\r\x1f\x1b\x18write-file undone\r\x18\x03y")
        proc.stdin.close()
        messages = (messages + proc.stderr.read()).decode("latin-1")
        proc.wait(timeout=60)
        partial = text_of(work, "partial") or ""
        replaced = partial.count("bb\n")
        if "[Aborted]" not in messages or not 0 < replaced < lines:
            failures.append(f"replace: ^G did not stop it midway ({replaced} of {lines} replaced)")
        if partial.count("ab\n") + replaced != lines:
            failures.append("replace: a line was left broken by ^G")
        if text_of(work, "undone") != "ab\n" * lines:
            failures.append("replace: undo did not take back what was replaced before ^G")


for name, keys in WORKS.items():
    aborted(name, keys)
    terminated(name, keys)
broken_pipe()
replace_aborted()

for failure in failures:
    print("FAIL", failure)
sys.exit(1 if failures else 0)
