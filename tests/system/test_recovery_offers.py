#!/usr/bin/env python3
"""What the journals of unsaved changes do around a crash, with a real
editor (headless) killed by SIGKILL: where they are and with what modes,
that a save, a clean exit or a discarded buffer removes them and that
nothing appears beside the files; a journal directory that is a symbolic
link is refused and editing goes on; a "no" keeps the changes for
recover-file; a file changed since gets a buffer "<name>.recovered"; the
buffer "main" comes back at a start without files; an enciphered buffer
leaves no journal; a hang-up keeps its journal beside the .save file;
restricted mode refuses recover-file.
Usage: test_recovery_offers.py BINARY"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from idle import wait_idle

BINARY = os.path.abspath(sys.argv[1])
failures = []


class Editor:
    def __init__(self, top, *args):
        self.work, self.state = os.path.join(top, "work"), os.path.join(top, "state")
        os.makedirs(self.work, exist_ok=True)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.work,
               "TERM": "xterm", "XDG_STATE_HOME": self.state}
        self.proc = subprocess.Popen([BINARY, "--headless"] + list(args), cwd=self.work, env=env,
                                     stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE)
        os.set_blocking(self.proc.stderr.fileno(), False)
        self.output = b""
        wait_idle(self.proc)

    def send(self, keys):
        self.proc.stdin.write(keys)
        self.proc.stdin.flush()
        wait_idle(self.proc)
        return self

    def messages(self):
        try:
            while True:
                chunk = os.read(self.proc.stderr.fileno(), 65536)
                if not chunk:
                    break
                self.output += chunk
        except BlockingIOError:
            pass
        return self.output.decode("latin-1")

    def kill(self, how=signal.SIGKILL):
        time.sleep(1.2)  # the journal is on disk within about a second
        self.proc.send_signal(how)
        self.proc.wait()

    def leave(self, keys=b"\x1b1\x18\x03"):
        self.proc.stdin.write(keys)
        self.proc.stdin.close()
        self.proc.wait(timeout=20)
        self.messages()


def journals(top):
    path = os.path.join(top, "state", "tovelin", "journal")
    return sorted(os.listdir(path)) if os.path.isdir(path) else []


def write(top, name, text):
    os.makedirs(os.path.join(top, "work"), exist_ok=True)
    with open(os.path.join(top, "work", name), "wb") as f:
        f.write(text)


def read(top, name):
    path = os.path.join(top, "work", name)
    return open(path, "rb").read() if os.path.exists(path) else None


def check(condition, what, editor=None):
    if not condition:
        failures.append(what + ("" if editor is None else "\n  the editor said: %r" %
                                editor.messages()[-400:]))


def case(function):
    with tempfile.TemporaryDirectory() as top:
        function(top)
    return function


@case
def places_modes_and_removal(top):
    write(top, "f.txt", b"text\n")
    e = Editor(top, "f.txt").send(b"more ")
    time.sleep(0.8)
    names = journals(top)
    check(len(names) == 1, "a changed buffer has %d journals" % len(names))
    state = os.path.join(top, "state", "tovelin")
    for path, mode in [(state, 0o700), (os.path.join(state, "journal"), 0o700)] + \
            [(os.path.join(state, "journal", n), 0o600) for n in names]:
        got = os.stat(path).st_mode & 0o777
        check(got == mode, "%s has mode %o" % (path, got))
    e.send(b"\x18\x13")
    check(journals(top) == [], "a journal stayed after a save: %s" % journals(top), e)
    e.send(b"again ")
    time.sleep(0.8)
    e.leave()  # M-1 ^X^C: a clean exit that leaves the change unsaved
    check(journals(top) == [], "a journal stayed after a clean exit: %s" % journals(top), e)
    check(sorted(os.listdir(os.path.join(top, "work"))) == ["f.txt"],
          "beside the file: %s" % os.listdir(os.path.join(top, "work")))


@case
def discarded_buffer(top):
    write(top, "f.txt", b"text\n")
    write(top, "g.txt", b"other\n")
    e = Editor(top, "f.txt", "g.txt").send(b"changed ")
    time.sleep(0.8)
    check(len(journals(top)) == 1, "no journal of the change")
    e.send(b"\x18\x06g.txt\r\x18kf.txt\ry")  # delete-buffer f.txt, discarding its changes
    check(journals(top) == [], "the journal of a discarded buffer stayed", e)
    e.leave()


@case
def symbolic_link_refused(top):
    write(top, "f.txt", b"text\n")
    elsewhere = os.path.join(top, "elsewhere")
    os.makedirs(os.path.join(top, "state", "tovelin"), mode=0o700)
    os.mkdir(elsewhere)
    os.symlink(elsewhere, os.path.join(top, "state", "tovelin", "journal"))
    e = Editor(top, "f.txt").send(b"X\x18\x13")
    e.leave(b"\x18\x03")
    check("No journal of changes" in e.messages() and "symbolic link" in e.messages(),
          "a symbolic link as the journal directory was not refused", e)
    check(read(top, "f.txt") == b"Xtext\n" and os.listdir(elsewhere) == [],
          "editing did not go on past the refused journal directory", e)


@case
def answered_no_then_recovered_by_hand(top):
    write(top, "f.txt", b"one\ntwo\n")
    Editor(top, "f.txt").send(b"\x1b>three\r").kill()
    check(len(journals(top)) == 1, "no journal after the kill: %s" % journals(top))
    e = Editor(top, "f.txt")
    check("Recover unsaved changes from " in e.messages() and "(6 changes) [y/n]?" in e.messages(),
          "no question at the read", e)
    e.send(b"n")
    check("recover-file" in e.messages(), "a no does not say how to recover later", e)
    check(len(journals(top)) == 1, "a no did not keep the journal")
    e.send(b"\x1bxrecover-file\r\r")  # empty: this buffer's
    e.send(b"y\x18\x13")
    check(read(top, "f.txt") == b"one\ntwo\nthree\n\n", "recover-file did not recover: %r" %
          read(top, "f.txt"), e)
    check(journals(top) == [], "the save after recovering kept a journal: %s" % journals(top), e)
    e.leave()


@case
def file_changed_since(top):
    write(top, "f.txt", b"one\n")
    Editor(top, "f.txt").send(b"\x1b>mine\r").kill()
    write(top, "f.txt", b"theirs\n")
    e = Editor(top, "f.txt").send(b"y")
    check("into f.txt.recovered" in e.messages(), "no buffer f.txt.recovered", e)
    e.send(b"\x18\x17kept-f\r\x18bf.txt.recovered\r\x18\x17kept-r\r")
    e.leave()
    check(read(top, "kept-f") == b"theirs\n", "the file's buffer does not hold the file: %r" %
          read(top, "kept-f"))
    check(read(top, "kept-r") == b"one\nmine\n\n", "the recovered text is %r" %
          read(top, "kept-r"), e)


@case
def main_buffer_at_a_start_without_files(top):
    Editor(top).send(b"notes in main\r").kill()
    old = journals(top)
    e = Editor(top)
    check("Recover unsaved changes" in e.messages(), "main was not offered at the start", e)
    e.send(b"y")
    # The recovered text is in this editor's journal now, and the old one has gone.
    check(len(journals(top)) == 1 and journals(top) != old,
          "journals after recovering: %s, before: %s" % (journals(top), old), e)
    e.send(b"\x18\x17kept\r")
    e.leave()
    check(read(top, "kept") == b"notes in main\n\n", "main recovered as %r" % read(top, "kept"), e)
    # Told no, main's changes stay until a clean exit.
    Editor(top).send(b"lost\r").kill()
    e = Editor(top).send(b"n")
    check(len(journals(top)) == 1, "a no for main did not keep its journal")
    e.leave()
    check(journals(top) == [], "a no for main kept its journal past a clean exit", e)
    # A start with a file is not asked about main.
    Editor(top).send(b"again\r").kill()
    write(top, "f.txt", b"f\n")
    e = Editor(top, "f.txt")
    e.leave()
    check("Recover unsaved" not in e.messages(), "main was offered at a start with a file", e)


@case
def enciphered_buffer_leaves_nothing_in_the_clear(top):
    write(top, "f.txt", b"plain\n")
    Editor(top, "-ksesame", "f.txt").send(b"topsecretword ").kill()
    state = os.path.join(top, "state")
    for folder, _, names in os.walk(state):
        for name in names:
            check(b"topsecretword" not in open(os.path.join(folder, name), "rb").read(),
                  "the typed text is in the clear in %s" % name)
    check(journals(top) == [], "an enciphered buffer has a journal: %s" % journals(top))


@case
def hang_up_keeps_the_journal_beside_the_save_file(top):
    write(top, "f.txt", b"one\n")
    e = Editor(top, "f.txt").send(b"\x1b>two\r")
    e.proc.send_signal(signal.SIGHUP)
    e.proc.wait(timeout=20)
    check(read(top, "f.txt.save") == b"one\ntwo\n\n", "no .save after the hang-up")
    check(len(journals(top)) == 1, "the hang-up did not keep the journal")
    e = Editor(top, "f.txt").send(b"y\x18\x13")
    e.leave()
    check(read(top, "f.txt") == b"one\ntwo\n\n", "not recovered after a hang-up", e)


@case
def restricted_mode_refuses_recover_file(top):
    write(top, "f.txt", b"one\n")
    e = Editor(top, "-r", "f.txt").send(b"\x1bxrecover-file\r")
    e.leave()
    check("RESTRICTED" in e.messages(), "restricted mode ran recover-file", e)


for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
