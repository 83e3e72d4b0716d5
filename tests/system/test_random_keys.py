#!/usr/bin/env python3
"""Random keys (control and prefixed keys, cursor keys, mouse reports,
commands by name with their replies) typed into the editor on a small
file, on screens of several sizes, in restricted mode: every session must
end by itself with status 0, 1 or 2, and (in the sanitizer build) without a
memory or undefined-behaviour report. The seeds are fixed, so a failure
repeats. Usage: test_random_keys.py BINARY"""
import os
import random
import subprocess
import sys
import tempfile

BINARY = os.path.abspath(sys.argv[1])
SESSIONS = 40

KEYS = [bytes([c]) for c in range(1, 32) if c not in (0x18, 0x1B)] + [
    b"\x7f", b"\x18", b"\x1b", b"\x1b[A", b"\x1b[B", b"\x1b[C", b"\x1b[D", b"\x1b[5~",
    b"\x1b[6~", b"\x1b[H", b"\x1b[F", b"\x1b[3~", b"\x1b[1;5C", b"\x1bOP",
    b"\x1b[<0;10;5M", b"\x1b[<0;10;5m", b"\x1b[<2;3;4M", b"\x1b[<2;30;20m", b"\x1b[<32;15;8M",
]
WORDS = [
    b"abc", b" ", b"\t", b"\r", b"(", b")", b"{", b"}", b"#", b".*", b"[a-z]", b"\\(", b"$", b"1",
    b"\x1bxnarrow-to-region\r", b"\x1bxfill-paragraph\r", b"\x1bxwiden-from-region\r",
    b"\x1bxquery-replace-string\rline\x1bLINE\x1b", b"\x18s", b"\x18r", b"\x182", b"\x181",
    b"\x180", b"\x18o", b"\x18(", b"\x18)", b"\x18e", b"\x1b ", b"\x18\x18", b"\x17", b"\x19",
    b"\x1by", b"\x1bq", b"\x1bu", b"\x1bd", b"\x1b\x08", b"\x18\x14", b"\x18\x05", b"\x1b)",
    b"\x15", b"\x1bxset\r$hardtab\r3\r", b"\x1bxset\r$hscroll\r0\r", b"\x18mWRAP\r",
    b"\x18mOVER\r", b"\x18mCMODE\r", b"\x18mMAGIC\r", b"\x1bxlist-buffers\r", b"\x18b\r",
]
TEXT = b"line one\nline two\t\x01\xe9\n\n  para two (x) {y}\nend\n"

failures = []
with tempfile.TemporaryDirectory() as work:
    for seed in range(SESSIONS):
        rnd = random.Random(seed)
        keys = b"".join(rnd.choice(KEYS + WORDS * 2) for _ in range(rnd.randint(20, 400)))
        with open(os.path.join(work, "in.txt"), "wb") as f:
            f.write(TEXT * rnd.randint(1, 30))
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": work, "TERM": "xterm",
               "LINES": str(rnd.choice([5, 10, 25])), "COLUMNS": str(rnd.choice([20, 40, 80]))}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        try:
            proc = subprocess.run([BINARY, "--headless", "-r", "in.txt"], input=keys, cwd=work, env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=30)
        except subprocess.TimeoutExpired:
            failures.append(f"seed {seed}: the editor hung")
            continue
        report = proc.stderr.decode("latin-1")
        if proc.returncode not in (0, 1, 2) or "Sanitizer" in report or "runtime error" in report:
            lines = [l for l in report.splitlines() if "ERROR" in l or "runtime error" in l]
            failures.append(f"seed {seed}: status {proc.returncode} {lines[:2]}")

for failure in failures:
    print(failure)
print(f"{SESSIONS - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
