#!/usr/bin/env python3
"""Saving never leaves the file half written: the editor is killed at every
step of a save, the disk fills up, a file-size limit is hit, and the file
always holds the whole old or the whole new text."""
import os
import resource
import shutil
import subprocess
import sys
import tempfile

BINARY = os.path.abspath(sys.argv[1])
OLD = b"".join(b"old line %d of the file\n" % i for i in range(20000))
NEW = b"X" + OLD
KEYS = b"X\x18\x13\x18\x03"  # type X, save-file, exit
ENV = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": "/nonexistent", "TERM": "xterm"}
failures = []


def run(work, prefix=(), preexec=None):
    # LeakSanitizer cannot work under strace and ends a sanitized editor with
    # status 1, so that a save that ran to its end would look killed.
    env = dict(ENV, ASAN_OPTIONS="detect_leaks=0") if prefix else dict(ENV)
    # Each run keeps its journals apart: a killed run's journal is no question for the next.
    state = tempfile.mkdtemp()
    try:
        return subprocess.run(list(prefix) + [BINARY, "--headless", "f"], input=KEYS, cwd=work,
                              env=dict(env, XDG_STATE_HOME=state), stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, timeout=60, preexec_fn=preexec)
    finally:
        shutil.rmtree(state, ignore_errors=True)


def fresh(work):
    for name in os.listdir(work):
        path = os.path.join(work, name)
        shutil.rmtree(path) if os.path.isdir(path) else os.unlink(path)
    with open(os.path.join(work, "f"), "wb") as f:
        f.write(OLD)


def content(work):
    with open(os.path.join(work, "f"), "rb") as f:
        return f.read()


def killed_at_every_step(work):
    if not shutil.which("strace"):
        print("strace missing: kill test not run")
        return
    for call in ("openat", "write", "fsync", "fchown", "fchmod", "close", "rename", "renameat",
                 "renameat2", "unlink", "unlinkat"):
        for when in range(1, 60):
            fresh(work)
            proc = run(work, ["strace", "-f", "-o", "/dev/null", "-e", "trace=" + call,
                              "-e", "inject=%s:signal=SIGKILL:when=%d" % (call, when)])
            got = content(work) if os.path.exists(os.path.join(work, "f")) else None
            if got not in (OLD, NEW):
                failures.append("killed at %s #%d: the file is %s" % (
                    call, when, "missing" if got is None else "%d bytes" % len(got)))
            if proc.returncode == 0:
                if got != NEW:
                    failures.append("%s #%d: finished but the file is not the new text" % (call, when))
                break  # the save ran to its end before this call came round
        else:
            failures.append("%s: no run up to #59 finished, so the kills never reached the end of the save" % call)


def size_limit(work):
    fresh(work)

    def limit():
        resource.setrlimit(resource.RLIMIT_FSIZE, (len(OLD) // 2, resource.RLIM_INFINITY))
    proc = run(work, preexec=limit)
    messages = proc.stderr.decode("latin-1")
    if content(work) != OLD:
        failures.append("size limit: the file changed")
    if "Not saved (File too large): the file is unchanged" not in messages:
        failures.append("size limit: no clear message:\n" + messages)
    if "Modified buffers exist" not in messages:
        failures.append("size limit: the buffer was not left changed")
    leftovers = sorted(set(os.listdir(work)) - {"f"})
    if leftovers:
        failures.append("size limit: left behind %s" % leftovers)


def rename_fails(work):
    """The last step failing is named with its reason, and the new text is kept."""
    if not shutil.which("strace"):
        print("strace missing: rename test not run")
        return
    fresh(work)
    proc = run(work, ["strace", "-f", "-o", "/dev/null", "-e", "trace=rename,renameat,renameat2",
                      "-e", "inject=rename,renameat,renameat2:error=EXDEV"])
    messages = proc.stderr.decode("latin-1")
    if content(work) != OLD:
        failures.append("rename fails: the file changed")
    kept = sorted(set(os.listdir(work)) - {"f"})
    if len(kept) != 1 or not kept[0].startswith("f") or len(kept[0]) < 9:
        failures.append("rename fails: expected one kept temporary, found %s" % kept)
    else:
        with open(os.path.join(work, kept[0]), "rb") as f:
            if f.read() != NEW:
                failures.append("rename fails: the kept file does not hold the new text")
        if ("[Wrote 20000 lines, but renaming it over f failed (Invalid cross-device link): "
                "the text is in") not in messages:
            failures.append("rename fails: the message does not name the step:\n" + messages)


def full_disk(root):
    if os.geteuid() != 0:
        print("not root: full-disk test not run")
        return
    mount = os.path.join(root, "small")
    os.mkdir(mount)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % (len(OLD) * 3 // 2), "tmpfs",
                       mount], stderr=subprocess.DEVNULL).returncode != 0:
        print("tmpfs cannot be mounted: full-disk test not run")
        return
    try:
        fresh(mount)
        proc = run(mount)
        messages = proc.stderr.decode("latin-1")
        if content(mount) != OLD:
            failures.append("full disk: the file changed")
        if "Not saved (No space left on device): the file is unchanged" not in messages:
            failures.append("full disk: no clear message:\n" + messages)
        leftovers = sorted(set(os.listdir(mount)) - {"f"})
        if leftovers:
            failures.append("full disk: left behind %s" % leftovers)
    finally:
        subprocess.run(["umount", mount])


def main():
    root = tempfile.mkdtemp(prefix="tovelin-save-", dir=os.path.dirname(BINARY))
    try:
        work = os.path.join(root, "work")
        os.mkdir(work)
        killed_at_every_step(work)
        size_limit(work)
        rename_fails(work)
        full_disk(root)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
