"""A headless editor run by a system test, seen from outside: whether it has
taken every key sent to it and waits for the next."""
import array
import fcntl
import termios
import time


def wait_idle(proc, timeout=20):
    """Waits until the editor has read every key sent and waits for the next:
    poll() with no time limit."""
    until = time.monotonic() + timeout
    while time.monotonic() < until:
        unread = array.array("i", [0])
        fcntl.ioctl(proc.stdin.fileno(), termios.FIONREAD, unread)
        try:
            with open("/proc/%d/syscall" % proc.pid) as f:
                fields = f.read().split()
        except OSError:
            return False
        if unread[0] == 0 and fields[:1] == ["7"] and fields[3:4] == ["0xffffffff"]:
            return True
        time.sleep(0.002)
    return False
