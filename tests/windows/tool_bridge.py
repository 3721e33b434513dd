#!/usr/bin/env python3
"""Runs shell commands for a Windows test program running under Wine.

A Windows program under Wine cannot start a Linux tool and read what it
prints, so the tests' RunTool sends its command here over a loopback
connection: four bytes of length (big-endian), then the command. The answer
is four bytes of exit status (big-endian, signed), then everything the
command printed; the connection is then closed. Standard error goes to this
process's own, which is the test's.

Usage: tool_bridge.py PORT-FILE  (the port it listens on is written there)
"""
import os
import socket
import socketserver
import subprocess
import struct
import sys
import threading


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        head = self._read(4)
        if head is None:
            return
        (length,) = struct.unpack(">I", head)
        command = self._read(length)
        if command is None:
            return
        done = subprocess.run(["/bin/sh", "-c", command.decode("utf-8", "surrogateescape")],
                              stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, check=False)
        status = done.returncode if done.returncode >= 0 else 128 - done.returncode
        self.request.sendall(struct.pack(">i", status) + done.stdout)

    def _read(self, count):
        data = b""
        while len(data) < count:
            chunk = self.request.recv(count - len(data))
            if not chunk:
                return None
            data += chunk
        return data


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    port_file = sys.argv[1]
    with open(port_file + ".part", "w", encoding="ascii") as out:
        out.write("%d\n" % server.server_address[1])
    os.rename(port_file + ".part", port_file)
    # Ends with the test: the runner kills it, and it never outlives its parent.
    parent = os.getppid()

    def watch():
        import time
        while os.getppid() == parent:
            time.sleep(1)
        os._exit(0)

    threading.Thread(target=watch, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
