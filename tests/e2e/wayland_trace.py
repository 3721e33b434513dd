#!/usr/bin/python3
"""Runs a command that starts the program (the program itself, or `gio launch`
of its desktop entry) with libwayland's trace of every request the program
makes (WAYLAND_DEBUG=client), follows where its window's layer surface is
placed step by step, and stops the program (SIGSTOP) at a chosen step of
the slide, however busy the machine is.

The program is stopped once the compositor has its request (its answer, an
event, comes after it). The trace goes through a pipe of one page: a program that writes its trace
faster than it is read waits in write(), so when this helper stops reading
at the chosen step the program can have gone on by no more than a page of
trace (a few steps of the slide), and it is then stopped. Nothing here
depends on how fast either runs.

Usage: wayland_trace.py PROGRAM_NAME STOP -- COMMAND...
(with ORVESSA_TRACE_COPY naming a file, everything the program prints is
copied there as it is read)

STOP: the placement on the screen at which the program is stopped (0: never).
Talks to the caller line by line. It prints:
  placed L T W H     each new placement of the window (its whole rectangle
                     on the screen, its part off the screen included, as
                     its surface's size and margins make it)
  stopped L T W H    the program is stopped; its window lies there
  box W H            a second window (a box) was shown, W x H
  unboxed            the box is gone (the compositor has done with it)
  ended STATUS       the program ended (its exit status)
and reads:
  continue           let the stopped program go on
  quit               end (the program, if it still runs, is killed)
"""
import ctypes
import fcntl
import os
import re
import select
import signal
import sys

F_SETPIPE_SZ = 1031
PR_SET_CHILD_SUBREAPER = 36

CREATE = re.compile(r"get_layer_surface\(new id zwlr_layer_surface_v1@(\d+), wl_surface@(\d+), [^,]+, \d+, \"([^\"]*)\"\)")
SIZE = re.compile(r"zwlr_layer_surface_v1@(\d+)\.set_size\((\d+), (\d+)\)")
MARGIN = re.compile(r"zwlr_layer_surface_v1@(\d+)\.set_margin\((-?\d+), (-?\d+), (-?\d+), (-?\d+)\)")
COMMIT = re.compile(r" -> wl_surface@(\d+)\.commit\(\)")
ATTACH = re.compile(r" -> wl_surface@(\d+)\.attach\(wl_buffer@\d+")
DESTROY = re.compile(r" -> zwlr_layer_surface_v1@(\d+)\.destroy\(\)")
DELETED = re.compile(r"\] wl_display@1\.delete_id\((\d+)\)")

OUTER_WIDTH, OUTER_HEIGHT = 606, 622


def say(*words):
    print(*words, flush=True)


class Window:
    def __init__(self, surface):
        self.surface = surface
        self.size = (0, 0)
        self.margin = (0, 0)  # left, top
        self.attached = False


class Trace:
    def __init__(self, name):
        self.name = name
        self.layers = {}  # layer surface id -> Window
        self.main = None
        self.box_said = False
        self.placements = 0
        self.last = None
        self.leaving = set()  # boxes destroyed, not yet done with

    def placement(self, window):
        """The window's whole rectangle on the screen. Its surface is the part
        on the screen; the part off it is told by which edge it touches."""
        left, top = window.margin
        width, height = window.size
        if width < OUTER_WIDTH and left == 0:
            left -= OUTER_WIDTH - width
        if height < OUTER_HEIGHT and top == 0:
            top -= OUTER_HEIGHT - height
        return (left, top, OUTER_WIDTH, OUTER_HEIGHT)

    def line(self, text):
        match = CREATE.search(text)
        if match:
            layer, surface, namespace = match.groups()
            if namespace == self.name:
                window = Window(surface)
                self.layers[layer] = window
                if self.main is None:
                    self.main = window
                return
        match = SIZE.search(text)
        if match and match.group(1) in self.layers:
            self.layers[match.group(1)].size = (int(match.group(2)), int(match.group(3)))
            return
        match = MARGIN.search(text)
        if match and match.group(1) in self.layers:
            top, _right, _bottom, left = (int(v) for v in match.groups()[1:])
            self.layers[match.group(1)].margin = (left, top)
            return
        match = ATTACH.search(text)
        if match:
            for window in self.layers.values():
                if window.surface == match.group(1):
                    window.attached = True
            return
        match = DESTROY.search(text)
        if match and match.group(1) in self.layers:
            if self.layers[match.group(1)] is not self.main:
                self.leaving.add(match.group(1))
            del self.layers[match.group(1)]
            return
        match = DELETED.search(text)
        if match and match.group(1) in self.leaving:
            self.leaving.discard(match.group(1))
            self.box_said = False
            say("unboxed")
            return
        match = COMMIT.search(text)
        if not match:
            return
        for window in self.layers.values():
            if window.surface != match.group(1) or not window.attached:
                continue
            if window is self.main:
                place = self.placement(window)
                if place != self.last:
                    self.last = place
                    self.placements += 1
                    say("placed", *place)
            elif not self.box_said:
                self.box_said = True
                say("box", *window.size)


def find_program(pipe_inode):
    """The process whose standard error is the trace pipe and that runs the
    program (not the launcher that passed it on)."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            if os.readlink(f"/proc/{entry}/fd/2") != f"pipe:[{pipe_inode}]":
                continue
            command = open(f"/proc/{entry}/cmdline", "rb").read().split(b"\0")[0]
        except OSError:
            continue
        if os.path.basename(command.decode(errors="replace")).startswith("orvessa"):
            return int(entry)
    return None


def main():
    name, stop_at = sys.argv[1], int(sys.argv[2]) or None
    command = sys.argv[sys.argv.index("--") + 1:]
    # Programs the launcher leaves behind become this helper's children, so
    # that their ends are seen.
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    read_end, write_end = os.pipe()
    fcntl.fcntl(write_end, F_SETPIPE_SZ, 4096)
    pipe_inode = os.fstat(read_end).st_ino
    launcher = os.fork()
    if launcher == 0:
        os.close(read_end)
        os.dup2(write_end, 2)
        os.close(write_end)
        os.environ["WAYLAND_DEBUG"] = "client"
        os.execvp(command[0], command)
    os.close(write_end)
    trace = Trace(name)
    awaiting_event = False
    # Everything the program printed (its trace with the rest), for a test
    # that fails to show.
    copy = open(os.environ["ORVESSA_TRACE_COPY"], "a", encoding="utf-8") if "ORVESSA_TRACE_COPY" in os.environ else None
    stopped = False
    program = None
    pending = b""
    trace_open = True
    control = sys.stdin.fileno()

    ended = False

    def reap():
        """Reaps whatever ended; says when the program did (its status), or
        when nothing of the run is left (where the program was never seen)."""
        nonlocal program, ended
        while not ended:
            try:
                pid, status = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                if not trace_open:
                    ended = True
                    say("ended", "unknown")
                return
            if pid == 0:
                return
            if program is None:
                program = find_program(pipe_inode)
            if pid == program:
                ended = True
                program = None
                say("ended", os.waitstatus_to_exitcode(status))

    while True:
        # While the program runs toward the chosen step the trace is read;
        # once it is stopped, only the caller is heard.
        watched = [control]
        if trace_open and not stopped:
            watched.append(read_end)
        ready, _, _ = select.select(watched, [], [], 0.05)
        reap()
        if program is None and not ended:
            program = find_program(pipe_inode)
        if read_end in ready:
            chunk = os.read(read_end, 256)
            if not chunk:
                trace_open = False
                continue
            pending += chunk
            *lines, pending = pending.split(b"\n")
            for text in lines:
                text = text.decode(errors="replace")
                if copy:
                    copy.write(text + "\n")
                    copy.flush()
                trace.line(text)
                if stop_at is not None and trace.placements >= stop_at:
                    # What the program asked for is logged when it is
                    # queued, and sent later: the first event the compositor
                    # sends after it (a configure, a buffer released) says it
                    # has gone.
                    stop_at = None
                    awaiting_event = True
                    continue
                if awaiting_event and re.match(r"\[\s*[0-9.]+\] [a-z_]+\w*@\d+\.", text) and not stopped:
                    if program is None:
                        program = find_program(pipe_inode)
                    if program:
                        os.kill(program, signal.SIGSTOP)
                        stopped = True
                        awaiting_event = False
                        # What it wrote before it stopped tells where it is.
                        os.set_blocking(read_end, False)
                        try:
                            while True:
                                more = os.read(read_end, 65536)
                                if not more:
                                    break
                                pending += more
                        except BlockingIOError:
                            pass
                        os.set_blocking(read_end, True)
                        *rest, pending = pending.split(b"\n")
                        for later in rest:
                            trace.line(later.decode(errors="replace"))
                        say("stopped", *trace.last)
                        break
        if control in ready:
            request = sys.stdin.readline()
            if not request:
                break
            words = request.split()
            if not words:
                continue
            if words[0] == "continue":
                if stopped and program:
                    os.kill(program, signal.SIGCONT)
                stopped = False
            elif words[0] == "quit":
                break
    if program:
        os.kill(program, signal.SIGCONT)
        os.kill(program, signal.SIGKILL)


if __name__ == "__main__":
    main()
