#!/usr/bin/python3
"""Runs a command that starts the program (the program itself, or `gio launch`
of its desktop entry) on an X display of its own that passes everything on
to the real one: a small proxy that reads the program's requests as they go
by, follows where its tool window is moved step by step, and holds the
program at a chosen step of the slide, however busy the machine is.

At the chosen step the proxy passes on the program's requests up to its
next move (or another window shown) and no further, and stops the program
(SIGSTOP): the X server has then done exactly what the program asked for
until then, the step whole. Nothing here depends on
how fast either runs.

Usage: x11_trace.py WIDTH HEIGHT HOLD -- COMMAND...

WIDTH x HEIGHT: the tool window's outer size (its unmanaged window of that
size is the one followed). HOLD: where the program is held, "[N:]CONDITION",
a Python expression over the window's corner x and y: at the N-th move (the
first without N) to a place where it holds; empty: never.
What the command prints goes to this helper's standard error. It ends when
the program has ended (or the command, when no program ever connected),
with the program's exit status. Talks to the caller line by line. It prints:
  display NAME       the display the command is run on
  placed L T W H     each move of the window (its whole rectangle)
  stopped L T W H    the program is held; its window lies there
  box W H            another unmanaged window was shown, W x H
  unboxed            that window is gone
  ended STATUS       the program ended (its exit status)
and reads:
  continue           let the held program go on
  quit               end (the program, if it still runs, is killed)
"""
import ctypes
import os
import re
import select
import signal
import socket
import struct
import sys

PR_SET_CHILD_SUBREAPER = 36
CREATE_WINDOW, DESTROY_WINDOW, MAP_WINDOW, UNMAP_WINDOW, CONFIGURE_WINDOW = 1, 4, 8, 10, 12
OVERRIDE_REDIRECT = 0x200


def say(*words):
    print(*words, flush=True)


def pad(length):
    return (length + 3) & ~3


class Client:
    """One connection of a program to the display, and what it asked for."""

    def __init__(self, connection, server, trace):
        self.connection = connection
        self.server = server
        self.trace = trace
        self.pending = b""  # read from the program, not yet looked at
        self.passing = b""  # looked at, to be sent to the server
        self.replies = b""  # from the server, to be sent to the program
        # File descriptors that came with the bytes (shared memory handed
        # over), passed on with the next bytes that go the same way.
        self.fds_to_server = []
        self.fds_to_program = []
        self.setup_done = False
        self.order = "<"
        credentials = connection.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize("3i"))
        self.pid = struct.unpack("3i", credentials)[0]
        self.held = False

    def requests(self):
        """Takes whole requests off what the program sent, in order."""
        while True:
            data = self.pending
            if not self.setup_done:
                if len(data) < 12:
                    return
                self.order = "<" if data[0:1] == b"l" else ">"
                name, auth = struct.unpack(self.order + "HH", data[6:10])
                size = 12 + pad(name) + pad(auth)
                if len(data) < size:
                    return
                self.setup_done = True
                self.pending = data[size:]
                yield None, data[:size]
                continue
            if len(data) < 4:
                return
            opcode = data[0]
            length = struct.unpack(self.order + "H", data[2:4])[0] * 4
            if length == 0:  # a big request: its length follows
                if len(data) < 8:
                    return
                length = struct.unpack(self.order + "I", data[4:8])[0] * 4
            if len(data) < length:
                return
            self.pending = data[length:]
            yield opcode, data[:length]

    def look(self):
        """Passes on whole requests until the trace says to hold."""
        for opcode, request in self.requests():
            if opcode is not None and self.trace.holds_before(self, opcode, request):
                # Kept back: the server has what came before it.
                self.pending = request + self.pending
                self.held = True
                return
            self.passing += request
            if opcode is not None:
                self.trace.request(self, opcode, request)


class Trace:
    def __init__(self, width, height, hold):
        self.size = (width, height)
        self.hold_count, self.hold = 0, None
        self.armed = False
        if hold:
            counted = re.match(r"\s*(\d+):(.*)", hold)
            count, condition = (counted.group(1), counted.group(2)) if counted else ("1", hold)
            self.hold_count, self.hold = int(count), compile(condition.strip(), "HOLD", "eval")
        self.windows = {}  # id -> [x, y, w, h, override_redirect, owner pid]
        self.main = None
        self.placements = 0
        self.boxes = set()
        self.gone = []  # boxes taken down, said once the server has that
        self.program = None
        self.last = None

    def holds_before(self, client, opcode, request):
        """True when the program is to be held before this request: once the
        window has reached the chosen place, the step's other requests (the
        window's shape that goes with the move) are passed on, and the
        program is held when it asks for its next move or shows another
        window."""
        if not self.armed:
            return False
        order = client.order
        if opcode == CONFIGURE_WINDOW:
            window, mask = struct.unpack(order + "IH", request[4:10])
            held = window == self.main and mask & 3
        else:
            held = opcode == MAP_WINDOW and struct.unpack(order + "I", request[4:8])[0] != self.main
        if held:
            self.armed = False
        return held

    def request(self, client, opcode, request):
        """Notes a request."""
        order = client.order
        if opcode == CREATE_WINDOW:
            window, _parent, x, y, w, h = struct.unpack(order + "IIhhHH", request[4:20])
            mask = struct.unpack(order + "I", request[28:32])[0]
            values = request[32:]
            override = False
            if mask & OVERRIDE_REDIRECT:
                index = bin(mask & (OVERRIDE_REDIRECT - 1)).count("1")
                override = struct.unpack(order + "I", values[4 * index:4 * index + 4])[0] != 0
            self.windows[window] = [x, y, w, h, override]
            if override and (w, h) == self.size and self.main is None:
                self.main = window
                self.program = client.pid
            return False
        if opcode == CONFIGURE_WINDOW:
            window, mask = struct.unpack(order + "IH", request[4:10])
            if window not in self.windows:
                return False
            state = self.windows[window]
            values = request[12:]
            index = 0
            for bit, slot in ((1, 0), (2, 1), (4, 2), (8, 3)):
                if mask & bit:
                    value = struct.unpack(order + "i", values[4 * index:4 * index + 4])[0]
                    state[slot] = value
                    index += 1
            if window == self.main and mask & 3:
                place = tuple(state[:4])
                if place != self.last:
                    self.last = place
                    say("placed", *place)
                    if self.hold and eval(self.hold, {}, {"x": place[0], "y": place[1]}):
                        self.placements += 1
                        if self.placements == self.hold_count:
                            self.hold = None
                            self.armed = True
            return False
        if opcode in (UNMAP_WINDOW, DESTROY_WINDOW):
            window = struct.unpack(order + "I", request[4:8])[0]
            if window in self.boxes:
                self.boxes.discard(window)
                self.gone.append(window)
            return False
        if opcode == MAP_WINDOW:
            window = struct.unpack(order + "I", request[4:8])[0]
            state = self.windows.get(window)
            if state and state[4] and window != self.main and window not in self.boxes:
                self.boxes.add(window)
                say("box", state[2], state[3])
        return False


def send(to, data, fds):
    """Sends what it can of `data`, with the waiting descriptors, which are
    then closed here; returns how much went."""
    if fds:
        sent = socket.send_fds(to, [data], fds)
        for descriptor in fds:
            os.close(descriptor)
        fds.clear()
        return sent
    return to.send(data)


def main():
    width, height, hold = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    command = sys.argv[sys.argv.index("--") + 1:]
    real = os.environ["DISPLAY"]
    real_number = real.split(":")[-1].split(".")[0]
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)

    # A display number of its own, with a lock file as X servers keep them.
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    number = None
    for candidate in range(50, 500):
        lock = f"/tmp/.X{candidate}-lock"
        try:
            descriptor = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
        except FileExistsError:
            continue
        os.write(descriptor, f"{os.getpid():10d}\n".encode())
        os.close(descriptor)
        path = f"/tmp/.X11-unix/X{candidate}"
        try:
            listener.bind(path)
        except OSError:
            os.unlink(lock)
            continue
        number = candidate
        break
    if number is None:
        sys.exit("x11_trace: no free display number")
    listener.listen(16)
    say("display", f":{number}")

    trace = Trace(width, height, hold)
    clients = []
    held = False
    ended = False
    launcher = os.fork()
    if launcher == 0:
        os.environ["DISPLAY"] = f":{number}"
        os.dup2(2, 1)
        os.execvp(command[0], command)
    control = sys.stdin.fileno()

    status = None
    launcher_status = 1

    def reap():
        """Reaps whatever ended; True once the run is over: the program
        ended, or every process of the run has (the program never seen)."""
        nonlocal ended, status, launcher_status
        while True:
            try:
                pid, code = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                if not ended:
                    ended = True
                    status = launcher_status
                    say("ended", status)
                return not clients
            if pid == 0:
                return ended and not clients
            if pid == launcher:
                launcher_status = os.waitstatus_to_exitcode(code)
            if pid == trace.program and not ended:
                ended = True
                status = os.waitstatus_to_exitcode(code)
                say("ended", status)

    control_open = True
    try:
        while True:
            watched = [listener] + ([control] if control_open else [])
            writable = []
            for client in clients:
                if not client.held:
                    watched.append(client.connection)
                watched.append(client.server)
                if client.passing:
                    writable.append(client.server)
                if client.replies:
                    writable.append(client.connection)
            ready, can_write, _ = select.select(watched, writable, [], 0.05)
            if reap():
                break
            if listener in ready:
                connection, _ = listener.accept()
                server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                server.connect(f"/tmp/.X11-unix/X{real_number}")
                connection.setblocking(False)
                server.setblocking(False)
                clients.append(Client(connection, server, trace))
            for client in list(clients):
                try:
                    if client.server in can_write and client.passing:
                        client.passing = client.passing[send(client.server, client.passing, client.fds_to_server):]
                        if not client.passing and trace.gone:
                            trace.gone.clear()
                            say("unboxed")
                    if client.connection in can_write and client.replies:
                        client.replies = client.replies[
                            send(client.connection, client.replies, client.fds_to_program):]
                    if client.connection in ready:
                        data, fds, _, _ = socket.recv_fds(client.connection, 65536, 16)
                        client.fds_to_server += fds
                        if not data:
                            raise ConnectionResetError
                        client.pending += data
                        client.look()
                        if client.held and not held:
                            # Everything up to the chosen move reaches the
                            # server before the program is held.
                            client.server.setblocking(True)
                            while client.passing:
                                client.passing = client.passing[
                                    send(client.server, client.passing, client.fds_to_server):]
                            client.server.setblocking(False)
                            os.kill(client.pid, signal.SIGSTOP)
                            held = True
                            say("stopped", *trace.last)
                    if client.server in ready:
                        data, fds, _, _ = socket.recv_fds(client.server, 65536, 16)
                        client.fds_to_program += fds
                        if not data:
                            raise ConnectionResetError
                        client.replies += data
                except BlockingIOError:
                    pass
                except OSError:
                    clients.remove(client)
                    client.connection.close()
                    client.server.close()
            if control in ready:
                request = sys.stdin.readline()
                if not request:
                    # Nobody to talk to: the run goes on unheld.
                    control_open = False
                    trace.hold = None
                    continue
                if request.split()[:1] == ["quit"]:
                    break
                if request.split()[:1] == ["continue"] and held:
                    held = False
                    for client in clients:
                        if client.held:
                            client.held = False
                            os.kill(client.pid, signal.SIGCONT)
                            client.look()
    finally:
        if trace.program and not ended:
            try:
                os.kill(trace.program, signal.SIGCONT)
                os.kill(trace.program, signal.SIGKILL)
            except ProcessLookupError:
                pass
        os.unlink(f"/tmp/.X11-unix/X{number}")
        os.unlink(f"/tmp/.X{number}-lock")
    sys.exit(status if status is not None and status >= 0 else 1)


if __name__ == "__main__":
    main()
