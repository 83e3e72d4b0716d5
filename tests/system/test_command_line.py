#!/usr/bin/env python3
"""The program's own options and its standard input, with no terminal at all
(a session of its own, as under cron or a pipeline started by a service):
--help and --version answer and exit, an unknown long option is refused, and
text piped in is never taken as keys: without --headless the editor says it
has no terminal to read keys from, and runs nothing."""
import os
import subprocess
import sys
import tempfile

BINARY = os.path.abspath(sys.argv[1])
failures = []


def run(args, stdin=b"", cwd=None):
    # start_new_session: no controlling terminal, so /dev/tty cannot be opened.
    return subprocess.run([BINARY] + args, input=stdin, cwd=cwd, capture_output=True,
                          timeout=20, start_new_session=True,
                          env={"PATH": os.environ.get("PATH", "/bin"), "TERM": "xterm",
                               "HOME": cwd or "/nonexistent"})


def expect(what, proc, status, stdout=None, stderr=None):
    out, err = proc.stdout.decode("latin-1"), proc.stderr.decode("latin-1")
    if proc.returncode != status:
        failures.append(f"{what}: status {proc.returncode}, expected {status}\n{out}{err}")
    if stdout is not None and stdout not in out:
        failures.append(f"{what}: {stdout!r} not on standard output:\n{out}")
    if stderr is not None and stderr not in err:
        failures.append(f"{what}: {stderr!r} not on standard error:\n{err}")


with tempfile.TemporaryDirectory() as work:
    proc = run(["--help"], cwd=work)
    expect("--help", proc, 0, stdout="Usage: tovelin [options] [files...]")
    for option in ("--headless", "--version", "-r ", "@FILE", "--  "):
        expect("--help", proc, 0, stdout=option)
    expect("--version", run(["--version"], cwd=work), 0, stdout="Tovelin 3.12\n")
    # the options before "--" only: after it, "--help" would be a file name
    expect("an unknown long option", run(["--nosuch"], cwd=work), 1,
           stderr="tovelin: unknown option --nosuch")

    no_terminal = "tovelin: standard input is not a terminal (use --headless to read keys from it)"
    keys = b"hello\x18!touch pwned\r\x18\x03"
    for args in ([], ["-"], ["f.txt"]):
        expect(f"keys piped to {args} with no terminal", run(args, keys, cwd=work), 1,
               stderr=no_terminal)
    expect("--headless with -", run(["--headless", "-"], keys, cwd=work), 1,
           stderr="standard input gives the keys")
    if os.listdir(work):
        failures.append(f"piped text ran as keys: {os.listdir(work)}")

    # --headless reads the same keys as keys, as it always did
    expect("--headless", run(["--headless"], keys, cwd=work), 2)  # [End] took the ^X
    if not os.path.exists(os.path.join(work, "pwned")):
        failures.append("--headless did not take standard input as keys")

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
