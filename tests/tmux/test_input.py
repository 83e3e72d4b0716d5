#!/usr/bin/env python3
"""What the terminal sends besides typed keys: pastes, the wheel, replies to
queries, sequences split by a slow link; and what the editor asks of it (the
paste and mouse modes). Usage: test_input.py BINARY"""
import os
import shlex
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxpane import Pane, run_tests  # noqa: E402

BINARY = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
MESSAGE_ROW = 24


def start_editor(pane, args=""):
    pane.run(f"{shlex.quote(BINARY)} {args}")
    pane.wait_for(lambda rows: pane.alternate_screen(), what="the alternate screen")
    pane.wait_for(lambda rows: "Tovelin" in rows[MESSAGE_ROW - 1], what="the mode line")


def wait_message(pane, text):
    return pane.wait_for(lambda rows: rows[MESSAGE_ROW] == text, what=f"{text!r} on the message line")


def c_block():
    """200 lines of indented C, some of them 87 to 91 characters long."""
    lines = []
    for i in range(40):
        lines += [f"static int f{i}(int x)", "{", "    if (x > %d) {" % i,
                  "        return call(x, \"" + "w" * (60 + i % 5) + "\"); /* long */", "    }"]
        lines[-1] += "\n}" if i % 2 else "\n    return 0;\n}"
    text = "\n".join(lines).split("\n")[:200]
    return "\n".join(text) + "\n"


def test_paste_goes_in_as_it_is():
    # Typed, CMODE would indent every line again and WRAP break the long ones.
    block = c_block()
    assert block.count("\n") == 200 and max(len(line) for line in block.split("\n")) >= 87
    for name, mode in (("p.c", "cmode"), ("p.txt", "wrap")):
        with Pane() as pane:
            start_editor(pane, name)
            pane.keys("C-x", "m")
            pane.type(mode)
            pane.keys("Enter")
            pane.paste(block)
            pane.keys("C-x", "C-s")
            wait_message(pane, "[Wrote 200 lines]")
            with open(os.path.join(pane.directory, name)) as f:
                assert f.read() == block, f"{mode}: the saved text differs from the paste"
            pane.keys("C-x", "C-c")
            pane.wait_for(lambda rows: not pane.alternate_screen(), what="the shell")


def test_bracketed_paste_is_off_after_exit():
    # cat runs right after the editor, with no prompt of the shell between
    # them that could set the mode itself: a paste marked as one shows the marks.
    with Pane() as pane:
        pane.run("printf '\\033[?2004h'; cat -v")
        pane.paste("on\n")
        pane.wait_for_text("^[[200~on")  # the check sees the mode when it is on
        pane.keys("C-c")
        pane.run("clear")
        pane.wait_for(lambda rows: rows[0] == "$" and not rows[1], what="a clear screen")
        start_editor(pane, "x.txt; cat -v")
        pane.keys("C-x", "C-c")
        pane.wait_for(lambda rows: not pane.alternate_screen(), what="the shell")
        pane.paste("after\n")
        rows = pane.wait_for_text("after")
        assert not any("200~" in r for r in rows), rows
        pane.keys("C-c")


def test_bracketed_paste_is_off_while_a_command_has_the_terminal():
    # A paste into the command shows no marks; back in the editor, pastes
    # are marked again: in CMODE the block goes in without indentation added.
    block = "int f()\n{\n  x;\n}\n"
    with Pane() as pane:
        start_editor(pane, "s.c")
        pane.keys("C-x", "m")
        pane.type("cmode")
        pane.keys("Enter")
        pane.keys("C-x", "!")
        pane.type("cat -v")
        pane.keys("Enter")
        pane.wait_for(lambda rows: not pane.alternate_screen(), what="the command's screen")
        pane.paste("handed\n")
        rows = pane.wait_for_text("handed")
        assert not any("200~" in r for r in rows), rows
        pane.keys("C-d")
        pane.wait_for_text("[End]")
        pane.keys("Escape")
        pane.wait_for(lambda rows: pane.alternate_screen(), what="the editor back")
        pane.paste(block)
        pane.keys("C-x", "C-s")
        wait_message(pane, "[Wrote 4 lines]")
        with open(os.path.join(pane.directory, "s.c")) as f:
            assert f.read() == block


def test_replies_and_strings_are_not_typed():
    with Pane() as pane:
        start_editor(pane, "r.txt")
        for reply in (b"\x1b]11;rgb:0000/0000/0000\x1b\\", b"\x1b]10;rgb:ffff/ffff/ffff\x07",
                      b"\x1bP>|tmux 3.3a\x1b\\", b"\x1b[?62;22c", b"\x1b_Gi=1;OK\x1b\\"):
            pane.send_bytes(reply)
        pane.type("ok")
        rows = pane.wait_for(lambda rows: rows[0] == "ok", what="only the typed text")
        assert rows[MESSAGE_ROW] == "", rows


def test_wheel_scrolls_and_mouse_modes():
    with Pane() as pane:
        with open(os.path.join(pane.directory, "n.txt"), "w") as f:
            f.write("".join(f"line {i}\n" for i in range(1, 101)))

        def flags():
            out = pane._tmux("display-message", "-t", "test", "-p",
                             "#{mouse_button_flag} #{mouse_all_flag} #{mouse_sgr_flag}")
            return out.split()

        start_editor(pane, "n.txt")
        pane.wait_for(lambda rows: flags() == ["1", "0", "1"],
                      what=f"buttons and drags reported, not every movement ({flags()})")
        pane.send_bytes(b"\x1b[<65;5;5M\x1b[<65;5;5M")
        rows = pane.wait_for(lambda rows: rows[0] == "line 7", what="six lines scrolled")
        assert pane.cursor() == (0, 0), pane.cursor()  # dot came along to the top row
        pane.send_bytes(b"\x1b[<64;5;5M")
        rows = pane.wait_for(lambda rows: rows[0] == "line 4", what="three lines back")
        assert pane.cursor() == (0, 3), pane.cursor()
        assert rows[MESSAGE_ROW - 1].startswith("===="), rows  # the text is unchanged
        pane.keys("C-x", "C-c")
        pane.wait_for(lambda rows: not pane.alternate_screen(), what="the shell")

        # A binding that does something with bare movements asks for all of them.
        with open(os.path.join(pane.directory, "moves.cmd"), "w") as f:
            f.write("bind-to-key redraw-display MSm\n")
        start_editor(pane, "@moves.cmd n.txt")
        pane.wait_for(lambda rows: flags() == ["0", "1", "1"],
                      what=f"every movement reported ({flags()})")


def test_escape_wait_follows_escwait():
    # ESC, a pause a slow link makes, then the rest of the Up arrow.
    for wait, row, text in (("25", 1, "A"), ("200", 0, "")):
        with Pane() as pane:
            with open(os.path.join(pane.directory, "e.txt"), "w") as f:
                f.write("a\n\n")
            start_editor(pane, f"'-i$escwait' {wait} e.txt")
            pane.keys("Down")
            pane.wait_for(lambda rows: pane.cursor() == (0, 1), what="dot on line 2")
            pane.send_bytes(b"\x1b")
            time.sleep(0.08)
            pane.send_bytes(b"[A")
            pane.wait_for(lambda rows: pane.cursor()[1] == row and rows[1] == text,
                          what=f"$escwait {wait}: row {row}, line 2 {text!r}")


def test_copies_reach_the_clipboard_with_osc52():
    # tmux keeps what OSC 52 sends as a paste buffer of its own.
    for setting, wanted in (("", "clip me\ntoo\n"), ("'-i$osc52' FALSE", None)):
        with Pane() as pane:
            pane._tmux("set-option", "-s", "set-clipboard", "on")
            pane._tmux("delete-buffer", check=False)
            start_editor(pane, f"{setting} c.txt")
            pane.type("clip me")
            pane.keys("Enter")
            pane.type("too")
            pane.keys("Escape", "<")  # beginning-of-file
            pane.type("\x1b.")  # set-mark
            pane.keys("Escape", ">")
            pane.type("\x1bw")  # copy-region
            wait_message(pane, "[region copied]")
            time.sleep(0.2)
            got = pane._tmux("show-buffer", check=False)
            assert (got or None) == wanted, f"{setting or '$osc52 TRUE'}: buffer {got!r}"


def test_first_screen_says_how_to_get_help():
    with Pane() as pane:
        start_editor(pane)
        wait_message(pane, "[M-? or F1: help   ^X^C: exit]")
        pane.keys("F1")
        pane.wait_for_text("tovel.hlp")
        pane.keys("C-x", "C-c")
        pane.wait_for(lambda rows: not pane.alternate_screen(), what="the shell")
        start_editor(pane, "named.txt")
        assert pane.rows()[MESSAGE_ROW] != "[M-? or F1: help   ^X^C: exit]"


def test_file_argument_not_opened_says_why_in_place_of_the_hint():
    long_name = "n" * 300
    cases = (
        ("sub", "%Cannot read file: sub is a directory"),
        (f"named.txt {long_name}", f"%File name too long: {'n' * 40}..."),
    )
    for args, reason in cases:
        with Pane() as pane:
            os.mkdir(os.path.join(pane.directory, "sub"))
            with open(os.path.join(pane.directory, "named.txt"), "w") as f:
                f.write("text\n")
            start_editor(pane, args)
            wait_message(pane, reason)
            time.sleep(0.3)
            assert pane.rows()[MESSAGE_ROW] == reason, f"{args[:20]}: the reason did not stay"


if __name__ == "__main__":
    sys.exit(run_tests(globals(), "test_input.py"))
