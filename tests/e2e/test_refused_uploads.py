"""A browser still uploading when the program refuses its request reads the whole refusal and then
the program's close, not a reset that would cost it the answer."""

import socket
import threading
import unittest

import support

BODY = b"u" * (16 << 20)
BLOCK = b"\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n"
LENGTH = b"Content-Length: %d\r\n" % len(BODY)


def setUpModule():
    global sandbox, program
    assert not support.port_accepts(), "something already listens on 8012"
    sandbox = support.Sandbox()
    sandbox.web_folder()
    program = support.Program(sandbox, cwd=sandbox.path)
    program.wait_serving()


def tearDownModule():
    program.stop()
    sandbox.remove()


def upload_while_reading(head):
    """Sends head and body from a thread while it reads: the bytes read, and what ended the reading
    and the sending ("close" and "sent" when neither met a reset). A reset may reach either side
    first, and only that side sees it."""
    payload = head + BODY
    sock = socket.create_connection(support.ADDRESS, timeout=20)
    sending = ["sent"]

    def send():
        try:
            sock.sendall(payload)
        except OSError as error:
            sending[0] = repr(error)

    sender = threading.Thread(target=send)
    sender.start()
    received = b""
    reading = "close"
    try:
        while chunk := sock.recv(65536):
            received += chunk
    except OSError as error:
        reading = repr(error)
    sender.join()
    sock.close()
    return received, reading, sending[0]


class RefusedUploads(unittest.TestCase):
    def test_every_refusal_arrives_whole_and_ends_with_the_close(self):
        cases = [
            (b"POST /up HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\n\r\n",
             b"HTTP/1.1 501 Not Implemented" + BLOCK + b"Unsupported transfer encoding"),
            (b"POST /up HTTP/1.1\r\nHost: a\r\n" + LENGTH + b"Content-Length: 7\r\n\r\n",
             b"HTTP/1.1 400 Bad Request" + BLOCK + b"400 Bad Request"),
            (b"POST /up HTTP/1.1\r\n" + LENGTH + b"\r\n",
             b"HTTP/1.1 400 Bad Request: missing required Host header" + BLOCK +
             b"400 Bad Request: missing required Host header"),
            (b"POST /up HTTP/1.1\r\nHost: a\r\nX: \x01\r\n" + LENGTH + b"\r\n",
             b"HTTP/1.1 400 Bad Request: invalid header value" + BLOCK +
             b"400 Bad Request: invalid header value"),
            (b"POST /up HTTP/2.5\r\nHost: a\r\n" + LENGTH + b"\r\n",
             b"HTTP/1.1 505 HTTP Version Not Supported: unsupported protocol version" + BLOCK +
             b"505 HTTP Version Not Supported: unsupported protocol version"),
        ]
        for head, answer in cases:
            with self.subTest(head[:60]):
                self.assertEqual(upload_while_reading(head), (answer, "close", "sent"))

    def test_an_answer_that_closes_before_the_body_is_read_lingers_too(self):
        for head in (b"POST /gmc.html HTTP/1.1\r\nHost: a\r\nConnection: close\r\n" + LENGTH + b"\r\n",
                     b"POST /gmc.html HTTP/1.1\r\nHost: a\r\nExpect: upload\r\n" + LENGTH + b"\r\n"):
            with self.subTest(head[:60]):
                received, reading, sending = upload_while_reading(head)
                self.assertTrue(received.startswith(b"HTTP/1.1 "), received[:100])
                self.assertIn(b"Connection: close\r\n", received)
                self.assertEqual((reading, sending), ("close", "sent"))


if __name__ == "__main__":
    support.main()
