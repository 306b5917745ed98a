"""A program on a pseudo-terminal, driven as a user at an xterm would.

The terminal side answers what a terminal answers: the primary device
attributes (CSI c, CSI 0 c), the secondary ones (CSI > c), the status and
cursor reports (CSI 5 n, CSI 6 n) and, when asked to play a terminal that
speaks it, the kitty keyboard flags query (CSI ? u). Everything else the
program writes is counted and otherwise thrown away.

A screen is "settled" when no byte has come for a quiet interval after the
last one; the time of that last byte is what the figures report, so the
quiet interval itself is never part of them.

Used by bench/peers and bench/idle; run alone it prints the first screen's
figures for one command:

    python3 bench/ptyrun.py [--kitty] -- COMMAND [ARG ...]
"""

import fcntl
import os
import re
import select
import signal
import struct
import sys
import termios
import time

ROWS = 25
COLUMNS = 80

# A reply per query; a query split across two reads is found in the next.
_QUERIES = re.compile(rb"\x1b\[(\?u|0?c|>0?c|5n|6n)")
_PRIMARY_ATTRIBUTES = b"\x1b[?62;22c"  # a VT220 with ANSI colour, as xterm answers
_SECONDARY_ATTRIBUTES = b"\x1b[>41;380;0c"
_STATUS_OK = b"\x1b[0n"
_KITTY_FLAGS = b"\x1b[?0u"

KEYS = {
    "enter": b"\r",
    "esc": b"\x1b",
    "pgdn": b"\x1b[6~",
    "pgup": b"\x1b[5~",
    "f1": b"\x1bOP",
    "f3": b"\x1bOR",
    "f10": b"\x1b[21~",
}


class Session:
    """One run of a command on a fresh pseudo-terminal of ROWS x COLUMNS."""

    def __init__(self, argv, cwd=None, env=None, kitty=False):
        self.kitty = kitty
        self.output = bytearray()  # everything written since the last mark()
        self.total = 0
        self.last_byte = None
        self.replies = 0
        self.exited = None
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        # posix_spawn (a vfork in glibc) costs the same whatever this
        # process's size; a new session that opens the terminal by name
        # makes it its controlling terminal.
        actions = [(os.POSIX_SPAWN_OPEN, 0, os.ttyname(slave), os.O_RDWR, 0),
                   (os.POSIX_SPAWN_DUP2, 0, 1),
                   (os.POSIX_SPAWN_DUP2, 0, 2),
                   (os.POSIX_SPAWN_CLOSE, master),
                   (os.POSIX_SPAWN_CLOSE, slave)]
        here = os.getcwd()
        if cwd:
            os.chdir(cwd)
        try:
            self.start = time.perf_counter()
            pid = os.posix_spawnp(argv[0], argv, env if env is not None else os.environ,
                                  file_actions=actions, setsid=True)
        finally:
            os.chdir(here)
        os.close(slave)
        self.pid = pid
        self.master = master
        self._tail = b""

    def _answer(self, data):
        text = self._tail + data
        for match in _QUERIES.finditer(text):
            if match.end() <= len(self._tail):
                continue  # answered with the read before
            query = match.group(1)
            if query == b"?u":
                if not self.kitty:
                    continue
                reply = _KITTY_FLAGS
            elif query in (b"c", b"0c"):
                reply = _PRIMARY_ATTRIBUTES
            elif query in (b">c", b">0c"):
                reply = _SECONDARY_ATTRIBUTES
            elif query == b"5n":
                reply = _STATUS_OK
            else:
                reply = b"\x1b[1;1R"
            os.write(self.master, reply)
            self.replies += 1
        self._tail = text[-8:]

    def _read(self, timeout):
        """Reads what is there within `timeout` seconds; False at the end."""
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return None
        try:
            data = os.read(self.master, 65536)
        except OSError:
            data = b""
        if not data:
            return False
        self.last_byte = time.perf_counter()
        self.output += data
        self.total += len(data)
        self._answer(data)
        return True

    def settle(self, quiet=0.08, limit=10.0):
        """Reads until no byte has come for `quiet` seconds (or `limit` has
        passed, or the program ended). Returns the bytes since the last call."""
        end = time.perf_counter() + limit
        while time.perf_counter() < end:
            got = self._read(quiet)
            if got is None:
                break
            if got is False:
                break
        shown = bytes(self.output)
        self.output.clear()
        return shown

    def first_screen(self, quiet=0.08):
        """Seconds from the start to the last byte of the first settled
        screen, and that screen's bytes."""
        shown = self.settle(quiet)
        if self.last_byte is None:
            raise RuntimeError("no output")
        return self.last_byte - self.start, shown

    def send(self, keys):
        os.write(self.master, keys)

    def press(self, name, quiet=0.08):
        """One key, then the bytes of the screen that settles after it."""
        self.send(KEYS.get(name, name.encode() if isinstance(name, str) else name))
        return self.settle(quiet)

    def cpu_seconds(self):
        """User plus system time of the program so far, from /proc."""
        with open(f"/proc/{self.pid}/stat", "rb") as stat:
            fields = stat.read().rsplit(b")", 1)[1].split()
        ticks = os.sysconf("SC_CLK_TCK")
        return (int(fields[11]) + int(fields[12])) / ticks

    def wake_ups(self):
        """Voluntary and involuntary context switches so far, from /proc."""
        counts = {}
        with open(f"/proc/{self.pid}/status") as status:
            for line in status:
                if "ctxt_switches" in line:
                    name, value = line.split(":")
                    counts[name] = int(value)
        return counts.get("voluntary_ctxt_switches", 0) + counts.get(
            "nonvoluntary_ctxt_switches", 0)

    def peak_rss(self):
        """The program's peak resident set size so far in KiB (VmHWM: of its
        own image only, unlike the rusage figure, which keeps the peak of
        whatever the process was before its exec)."""
        with open(f"/proc/{self.pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def finish(self, keys=None, grace=2.0):
        """Ends the program (with `keys` first, then SIGTERM, then SIGKILL)."""
        signals = (signal.SIGTERM, signal.SIGKILL)
        if keys:
            try:
                self.send(keys)
            except OSError:
                pass
            signals = (None,) + signals
        deadline = time.perf_counter() + grace
        for sig in signals:
            if sig is not None:
                try:
                    os.killpg(self.pid, sig)  # its own session: the group is its own
                except ProcessLookupError:
                    pass
                deadline = time.perf_counter() + grace
            while time.perf_counter() < deadline:
                pid, status, _ = os.wait4(self.pid, os.WNOHANG)
                if pid:
                    self.exited = status
                    os.close(self.master)
                    return
                # Keep the terminal drained so that a last write cannot block.
                self._read(0.01)
        raise RuntimeError(f"pid {self.pid} did not end")


def main(argv):
    kitty = False
    if argv and argv[0] == "--kitty":
        kitty = True
        argv = argv[1:]
    if argv and argv[0] == "--":
        argv = argv[1:]
    if not argv:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    session = Session(argv, kitty=kitty)
    seconds, shown = session.first_screen()
    rss = session.peak_rss()
    session.finish()
    print(f"first settled screen {seconds * 1000:.3f} ms, {len(shown)} bytes, "
          f"{session.replies} replies, peak RSS {rss / 1024:.2f} MiB")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
