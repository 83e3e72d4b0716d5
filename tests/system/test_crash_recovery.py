#!/usr/bin/env python3
"""A real editor (headless) runs a scripted session on two files (typing,
replace-all through a text of two megabytes, saving, going from file to
file) and is killed: by SIGKILL at a random moment, by SIGSEGV sent from
outside, and by SIGKILL while a save, a replace-all or the compaction of a
journal is under way. A new editor started on the same files is told yes to
every recovery question and writes each buffer out: each must equal, byte
for byte, a text the killed editor held one second before the kill or later,
and nothing but the lock and a save's unfinished new file may be left
beside the files.

Each step of a session ends with ^X= (buffer-position), whose message says
on standard error that the editor has done the step, so that the test knows
which texts the editor held when. The steps' texts are worked out by the
test; a session run to its end without a kill checks that reckoning.
Usage: test_crash_recovery.py BINARY"""
import os
import random
import signal
import subprocess
import sys
import tempfile
import time

from idle import wait_idle

BINARY = os.path.abspath(sys.argv[1])
# Under the sanitizers each run takes a few times as long: fewer runs there,
# for the faults they catch; the normal build makes all of them.
SANITIZED = b"AddressSanitizer" in subprocess.run([BINARY, "--version"],
                                                  capture_output=True).stdout
RUNS = int(os.environ.get("CRASH_RUNS", "18" if SANITIZED else "60"))
WORDS = b"alpha beta gamma delta epsilon zeta eta theta iota kappa".split()
MARKER = b"\x18="
KINDS = ["kill", "segv", "save", "replace", "kill", "compaction"]
failures = []


def base_text(seed, lines=40000):
    rnd = random.Random(seed)
    return b"".join(b" ".join(rnd.choice(WORDS) for _ in range(8)) + b"\n" for _ in range(lines))


def make_session(seed, a, b, kind):
    """[(keys, what, texts after, texts between)]: the keys of each step, what
    it does, the texts of a.txt and b.txt once it is done, and those it leaves
    on the way (a typed word, a key at a time)."""
    rnd = random.Random(seed)
    steps = []
    texts = {"a": a, "b": b}
    on_empty_line = {"a": False, "b": False}  # else dot is at the end of the buffer
    current = "a"
    flips = 0
    replace_share = 0.6 if kind == "compaction" else 0.25
    steps.append((b"\x1b>", "move", dict(texts), []))
    for i in range(rnd.randint(30, 50) if kind != "compaction" else 40):
        r = rnd.random()
        if r < replace_share and current == "a":
            old, new = (b"e", b"E") if flips % 2 == 0 else (b"E", b"e")
            flips += 1
            texts["a"] = texts["a"].replace(old, new)
            on_empty_line["a"] = False
            steps.append((b"\x1b<\x1br" + old + b"\x1b" + new + b"\x1b\x1b>", "replace",
                          dict(texts), []))
        elif r < replace_share + 0.45:
            word = rnd.choice(WORDS) + b"%d" % i
            # Typed on the empty last line, the word fills it; typed at the end
            # of the buffer, it makes a line. Either way the break adds an empty one.
            if on_empty_line[current]:
                texts[current] = texts[current][:-1]
            between = [dict(texts, **{current: texts[current] + word[:k] + b"\n"})
                       for k in range(1, len(word) + 1)]
            texts[current] += word + b"\n\n"
            on_empty_line[current] = True
            steps.append((word + b"\r", "type", dict(texts), between))
        elif r < replace_share + 0.6:
            steps.append((b"\x18\x13", "save", dict(texts), []))
        else:
            current = "b" if current == "a" else "a"
            on_empty_line[current] = False
            steps.append((b"\x18\x06" + current.encode() + b".txt\r\x1b>", "switch", dict(texts),
                          []))
    return steps


def environment(work, state):
    return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": work, "TERM": "xterm",
            "XDG_STATE_HOME": state}


class Messages:
    """The editor's messages, each with the time it was read."""

    def __init__(self, stream):
        self.fd = stream.fileno()
        os.set_blocking(self.fd, False)
        self.partial = b""
        self.lines = []

    def take(self):
        """Reads what the editor has written so far."""
        while True:
            try:
                chunk = os.read(self.fd, 65536)
            except BlockingIOError:
                return
            if not chunk:
                return
            now = time.monotonic()
            self.partial += chunk
            *whole, self.partial = self.partial.split(b"\n")
            self.lines.extend((now, line) for line in whole)

    def markers(self, before=None):
        self.take()
        return [t for t, line in self.lines if line.startswith(b"Line ") and b" Col " in line
                and (before is None or t <= before)]

    def said(self, text):
        self.take()
        return [line for _, line in self.lines if text in line]


def entries(path):
    try:
        return os.listdir(path)
    except FileNotFoundError:
        return []


def run_killed(seed, work, state, kind):
    """Runs a session and kills it; answers (texts allowed, what the kill hit)."""
    rnd = random.Random(seed * 7 + 1)
    a, b = base_text(seed), b"first line of b\n"
    for name, text in (("a.txt", a), ("b.txt", b)):
        with open(os.path.join(work, name), "wb") as f:
            f.write(text)
    steps = make_session(seed, a, b, kind)
    proc = subprocess.Popen([BINARY, "--headless", "a.txt", "b.txt"], cwd=work,
                            env=environment(work, state), stdin=subprocess.PIPE,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    messages = Messages(proc.stderr)
    until = time.monotonic() + 10
    while not messages.said(b"[Read ") and time.monotonic() < until:
        time.sleep(0.002)
    journals = os.path.join(state, "tovelin", "journal")
    kill_at = time.monotonic() + rnd.uniform(0.3, 1.6)
    target = {"save": "save", "replace": "replace", "compaction": "replace"}.get(kind)
    hit = None
    sent = 0
    for number, (keys, what, _, _) in enumerate(steps):
        proc.stdin.write(keys + MARKER)
        proc.stdin.flush()
        sent = number + 1
        if kind == "compaction" and what == "replace":
            # Watch for the journal being written again as the text.
            until = time.monotonic() + 0.8
            while time.monotonic() < until:
                if any(n.startswith("compacting.") for n in entries(journals)):
                    hit = "compaction"
                    break
            if hit:
                break
        elif kind == "save" and what == "save":
            until = time.monotonic() + 0.5
            while time.monotonic() < until and len(messages.markers()) < sent:
                if set(entries(work)) - {"a.txt", "b.txt", "_xlk"}:
                    hit = "save"
                    break
            if hit:
                break
        elif kind == "replace" and what == "replace" and rnd.random() < 0.5:
            time.sleep(rnd.uniform(0.0, 0.03))
            if len(messages.markers()) < sent:
                hit = "replace"
                break
        # The step is done (or the kill is due) before the next one goes.
        until = time.monotonic() + 5
        while len(messages.markers()) < sent and time.monotonic() < until:
            if target is None and time.monotonic() >= kill_at:
                break
            time.sleep(0.001)
        if target is None and time.monotonic() >= kill_at:
            hit = kind
            break
        time.sleep(rnd.uniform(0.0, 0.03))
    if target is None:
        hit = kind  # at a random moment, or after the last step
    killed_at = time.monotonic()
    proc.send_signal(signal.SIGSEGV if kind == "segv" else signal.SIGKILL)
    proc.wait()
    # The texts held from one second before the kill: after the last step
    # done by then, after each step sent since and on its way, and for a
    # replace-all sent since, its part done.
    done = len(messages.markers(killed_at - 1.0))
    held = [{"a": a, "b": b}] + [texts for _, _, texts, _ in steps]  # held[i]: after i steps
    allowed = held[done:sent + 1] + [t for step in steps[done:sent] for t in step[3]]
    partial = [(held[i], held[i + 1]) for i in range(done, sent) if steps[i][1] == "replace"]
    return allowed, partial, hit


def replaced_in_part(text, before, after):
    """Whether text is `before` with the first of its replacements made, as
    a replace-all going down the text leaves it."""
    if text is None or len(text) != len(before) or len(before) != len(after):
        return False
    d = 0
    step = 1 << 16
    while d < len(text) and text[d:d + step] == after[d:d + step]:
        d += step
    while d < len(text) and text[d] == after[d]:
        d += 1
    return text[d:] == before[d:]


def recover(work, state):
    """Starts an editor on the files, says yes to each question, writes each buffer out."""
    proc = subprocess.Popen([BINARY, "--headless", "a.txt", "b.txt"], cwd=work,
                            env=environment(work, state), stdin=subprocess.PIPE,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    messages = Messages(proc.stderr)
    answered = [0]

    def send(keys):
        proc.stdin.write(keys)
        proc.stdin.flush()
        return wait_idle(proc)

    def answer_questions():
        ok = wait_idle(proc)
        while ok:
            # Waiting for a key, the editor has written all it will before it.
            asked = len(messages.said(b"Recover unsaved changes"))
            if asked == answered[0]:
                return True
            answered[0] += 1
            ok = send(b"y")
        return False

    ok = answer_questions()
    ok = ok and send(b"\x18\x17" + os.path.join(work, "out-a").encode() + b"\r")
    ok = ok and send(b"\x18\x06b.txt\r") and answer_questions()
    ok = ok and send(b"\x18\x17" + os.path.join(work, "out-b").encode() + b"\r")
    proc.stdin.write(b"\x1b1\x18\x03")  # leave, whatever is changed
    proc.stdin.close()
    proc.wait(timeout=20)
    texts = {}
    for name in ("a", "b"):
        path = os.path.join(work, "out-" + name)
        texts[name] = open(path, "rb").read() if os.path.exists(path) else None
    messages.take()
    return ok, texts, [line for _, line in messages.lines]


def reckoning_holds():
    """A session run to its end leaves the texts the test works out."""
    with tempfile.TemporaryDirectory() as top:
        work, state = os.path.join(top, "work"), os.path.join(top, "state")
        os.mkdir(work)
        a, b = base_text(99, 2000), b"first line of b\n"
        for name, text in (("a.txt", a), ("b.txt", b)):
            with open(os.path.join(work, name), "wb") as f:
                f.write(text)
        steps = make_session(99, a, b, "kill")
        keys = b"".join(k for k, _, _, _ in steps) + b"\x18\x06a.txt\r\x18\x13\x18\x06b.txt\r" \
            b"\x18\x13\x18\x03"
        subprocess.run([BINARY, "--headless", "a.txt", "b.txt"], cwd=work, input=keys,
                       env=environment(work, state), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        for name in ("a", "b"):
            if open(os.path.join(work, name + ".txt"), "rb").read() != steps[-1][2][name]:
                failures.append("the test's reckoning of %s.txt is not what the editor made" % name)


def crash_runs():
    hits = {}
    for seed in range(RUNS):
        kind = KINDS[seed % len(KINDS)]
        with tempfile.TemporaryDirectory() as top:
            work, state = os.path.join(top, "work"), os.path.join(top, "state")
            os.mkdir(work)
            allowed, partial, hit = run_killed(seed, work, state, kind)
            hits[hit] = hits.get(hit, 0) + 1
            left = set(os.listdir(work)) - {"a.txt", "b.txt", "_xlk"}
            # A kill during a save leaves the save's new file (the file's first
            # letter and eight random ones), which never replaced the file.
            left = {n for n in left if not (len(n) == 9 and n[0] in "ab" and n.isalnum())}
            if left:
                failures.append("seed %d: beside the files: %s" % (seed, sorted(left)))
            ok, texts, said = recover(work, state)
            if not ok:
                failures.append("seed %d (%s): the recovering editor did not answer: %s" % (
                    seed, hit, said[-6:]))
                continue
            for name in ("a", "b"):
                if texts[name] in [h[name] for h in allowed]:
                    continue
                if name == "a" and any(replaced_in_part(texts[name], p[name], q[name])
                                       for p, q in partial):
                    continue
                failures.append("seed %d (%s): %s.txt recovered as none of the %d texts held "
                                "from a second before the kill (%s bytes)" % (
                                    seed, hit, name, len(allowed),
                                    None if texts[name] is None else len(texts[name])) +
                                "; the editor said %s" % said[-8:])
    print("runs:", RUNS, "kills by what they hit:", hits)
    for what in ("save", "replace", "compaction", "segv"):
        if hits.get(what, 0) < max(1, RUNS // 20):
            failures.append("only %d kills during %s" % (hits.get(what, 0), what))


reckoning_holds()
crash_runs()
for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
