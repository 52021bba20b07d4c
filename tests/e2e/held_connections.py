"""Connections held open against the real program while it quits: downloads stalled in the middle of
their answer, and idle connections kept alive after one. Once the listener has closed, each must end
(closed or reset) within a bound, having received less than the whole download."""

import os
import socket
import time

BIG_NAME = "big.bin"
# Far more than the loopback buffers of both sides hold, so every download is still being sent.
BIG_SIZE = 64 * 1024 * 1024
STARTED = 64 * 1024


def write_big_file(folder):
    with open(os.path.join(folder, BIG_NAME), "wb") as f:
        f.truncate(BIG_SIZE)


def _request(address, path):
    sock = socket.create_connection(address, timeout=10)
    sock.sendall(("GET /%s HTTP/1.1\r\nHost: %s:%d\r\n\r\n" % (path, address[0], address[1]))
                 .encode())
    return sock


def _read_at_least(sock, count):
    received = b""
    while len(received) < count:
        chunk = sock.recv(65536)
        if not chunk:
            raise ConnectionError("closed after %d bytes" % len(received))
        received += chunk
    return len(received)


class HeldConnection:
    def __init__(self, sock, received, whole):
        self.sock = sock
        self.received = received
        self.whole = whole  # bytes of a complete answer; None for an idle connection

    def ends_within(self, seconds):
        """Reads to the end; returns (ended, bytes received in all). A connection still open
        after `seconds` has not ended."""
        deadline = time.monotonic() + seconds
        try:
            while True:
                self.sock.settimeout(max(0.01, deadline - time.monotonic()))
                chunk = self.sock.recv(1 << 20)
                if not chunk:
                    return True, self.received
                self.received += len(chunk)
        except ConnectionResetError:
            return True, self.received
        except socket.timeout:
            return False, self.received
        finally:
            self.sock.close()


def hold(address, downloads=6, idle=2):
    """Opens `downloads` stalled downloads of the big file and `idle` kept-alive connections."""
    held = []
    for _ in range(downloads):
        sock = _request(address, BIG_NAME)
        held.append(HeldConnection(sock, _read_at_least(sock, STARTED), BIG_SIZE))
    for _ in range(idle):
        sock = _request(address, "gmc.html")
        held.append(HeldConnection(sock, _read_at_least(sock, 1), None))
    return held


def unfinished(held, seconds=10):
    """The connections that did not end within `seconds`, or ended with the whole download."""
    failures = []
    for number, connection in enumerate(held):
        ended, received = connection.ends_within(seconds)
        if not ended or (connection.whole is not None and received >= connection.whole):
            failures.append((number, ended, received))
    return failures
