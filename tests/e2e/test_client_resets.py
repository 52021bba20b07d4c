"""Clients that go away in the middle of a large file: each loses only its own connection, and the
program serves on."""

import socket
import struct
import unittest

import support

# One file small enough to be sent straight from the file, one sent a chunk at a time.
FILES = {"whole.bin": 1024 * 1024, "chunked.bin": 8 * 1024 * 1024}
ROUNDS = 40
PAGE = b"<!doctype html><title>gmc</title>\n"


def content(size):
    return bytes(range(256)) * (size // 256)


def leave_mid_transfer(name, finish_first):
    """Asks for a file, reads the start of its answer and resets the connection; with `finish_first`
    it ends its sending side before, so that the program meets the reset on a half-closed one."""
    with socket.socket() as sock:
        # A small window, so that the answer waits in the program's send buffer.
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        sock.settimeout(10)
        sock.connect(support.ADDRESS)
        sock.sendall(b"GET /%s HTTP/1.1\r\nHost: 127.0.0.1:8012\r\n\r\n" % name.encode())
        sock.recv(4096)
        if finish_first:
            sock.shutdown(socket.SHUT_WR)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))


class ClientResets(unittest.TestCase):
    def setUp(self):
        self.assertFalse(support.port_accepts(), "something already listens on 8012")
        self.sandbox = support.Sandbox()
        self.addCleanup(self.sandbox.remove)
        self.sandbox.web_folder(pages={name: content(size) for name, size in FILES.items()})
        self.program = support.Program(self.sandbox)
        self.addCleanup(self.program.stop)
        self.program.wait_serving()

    def test_the_program_serves_after_many_clients_reset_mid_file(self):
        for round_number in range(ROUNDS):
            for name in FILES:
                try:
                    leave_mid_transfer(name, finish_first=round_number % 2 == 0)
                except OSError as error:
                    self.fail("round %d, %s: %s; the program: %r"
                              % (round_number, name, error, self.program.finish(5)))
        self.assertEqual(support.get("/gmc.html").body, PAGE)
        for name, size in FILES.items():
            with self.subTest(name):
                response = support.get("/" + name)
                self.assertEqual((response.status, response.body), (200, content(size)))


if __name__ == "__main__":
    support.main()
