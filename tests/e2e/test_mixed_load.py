"""The real program under a mixed load from many connections at once (files, ranges, conditional
requests, a listing of a folder that changes, a file replaced meanwhile, errors, and connections cut
off in the middle of a request or of an answer), then a close signal while the load goes on: every
answer before the signal is right, and the program ends at once with status 0, having said only
that it found no session bus. Run on a sanitizer's build it makes the threads meet in every way the
program knows."""

import os
import random
import socket
import struct
import threading
import time

import support

CLIENTS = 12
CHECKED_SECONDS = 2.0
# Between the end of the checks and the signal, the load goes on unchecked.
UNCHECKED_SECONDS = 1.0
SMALL = b"small file\n" * 93
MID = bytes(random.Random(1).getrandbits(8) for _ in range(64 * 1024))
BIG_SIZE = 8 * 1024 * 1024
LISTED = 40
VERSIONS = (b"first version\n" * 500, b"second one\n" * 700)
FUTURE = "Fri, 01 Jan 2100 00:00:00 GMT"


def ask(sock, path, method="GET", fields=""):
    raw = "%s %s HTTP/1.1\r\nHost: 127.0.0.1:8012\r\n%s\r\n" % (method, path, fields)
    sock.sendall(raw.encode())


class Session:
    """One kept-alive connection that asks and checks one request after another."""

    def __init__(self):
        self.sock = socket.create_connection(support.ADDRESS, timeout=10)
        self.buffer = b""

    def answer(self, path, method="GET", fields="", no_body=False):
        ask(self.sock, path, method, fields)
        response, self.buffer = support.read_response(self.sock, no_body or method == "HEAD",
                                                      self.buffer)
        return response

    def close(self):
        self.sock.close()


def expect(condition, what):
    if not condition:
        raise AssertionError(what)


# Each check asks on a kept-alive session and raises on a wrong answer.
def small_file(session):
    response = session.answer("/small.txt")
    expect((response.status, response.body) == (200, SMALL), "small file: " + response.status_line)


def one_range(session):
    response = session.answer("/mid.bin", fields="Range: bytes=1000-1999\r\n")
    expect((response.status, response.body) == (206, MID[1000:2000]),
           "range: " + response.status_line)


def two_ranges(session):
    response = session.answer("/mid.bin", fields="Range: bytes=0-9,60000-60009\r\n")
    expect(response.status == 206 and response.header("Content-Type").startswith(
        "multipart/byteranges; boundary=") and MID[:10] in response.body
        and MID[60000:60010] in response.body, "two ranges: " + response.status_line)


def unsatisfiable_range(session):
    response = session.answer("/mid.bin", fields="Range: bytes=999999-\r\n")
    expect(response.status == 416, "unsatisfiable range: " + response.status_line)


def not_modified(session):
    response = session.answer("/small.txt", fields="If-Modified-Since: %s\r\n" % FUTURE,
                              no_body=True)
    expect(response.status == 304, "conditional: " + response.status_line)


def head(session):
    response = session.answer("/mid.bin", "HEAD")
    expect((response.status, response.header("Content-Length")) == (200, str(len(MID))),
           "head: " + response.status_line)


def listing(session):
    response = session.answer("/list/")
    expect(response.status == 200 and b'<a href="f000.txt">f000.txt</a>' in response.body,
           "listing: " + response.status_line)


def replaced_file(session):
    response = session.answer("/changing.txt")
    expect(response.status == 200 and response.body in VERSIONS,
           "replaced file: %s, %d bytes" % (response.status_line, len(response.body)))


def missing(session):
    response = session.answer("/missing.txt")
    expect(response.status == 404, "missing: " + response.status_line)


def redirect(session):
    response = session.answer("/")
    expect((response.status, response.header("Location")) == (302, "/gmc.html"),
           "redirect: " + response.status_line)


def pipelined(session):
    session.sock.sendall(b"GET /small.txt HTTP/1.1\r\nHost: a\r\n\r\n"
                         b"GET /gmc.html HTTP/1.1\r\nHost: a\r\n\r\n")
    first, session.buffer = support.read_response(session.sock, buffer=session.buffer)
    second, session.buffer = support.read_response(session.sock, buffer=session.buffer)
    expect((first.body, second.status) == (SMALL, 200), "pipelined: " + second.status_line)


SESSION_CHECKS = (small_file, one_range, two_ranges, unsatisfiable_range, not_modified, head,
                  listing, replaced_file, missing, redirect, pipelined)


# Each of these uses a connection of its own and leaves it broken.
def bad_request():
    with socket.create_connection(support.ADDRESS, timeout=10) as sock:
        sock.sendall(b"NOT A REQUEST\r\n\r\n")
        response, _ = support.read_response(sock)
        expect(response.status == 400, "bad request: " + response.status_line)


def download_reset_midway():
    with socket.create_connection(support.ADDRESS, timeout=10) as sock:
        ask(sock, "/big.bin")
        received = 0
        while received < 256 * 1024:
            chunk = sock.recv(65536)
            expect(chunk, "download ended after %d bytes" % received)
            received += len(chunk)
        # A reset rather than an orderly close, as a browser that gives up may send.
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))


def download_left_midway():
    with socket.create_connection(support.ADDRESS, timeout=10) as sock:
        ask(sock, "/big.bin", fields="Range: bytes=100-\r\n")
        expect(sock.recv(65536), "no start of the download")


def half_a_request():
    with socket.create_connection(support.ADDRESS, timeout=10) as sock:
        sock.sendall(b"GET /small.txt HTTP/1.1\r\nHo")


BROKEN = (bad_request, download_reset_midway, download_left_midway, half_a_request)


class Load:
    """The clients' loops. A check that began while checking must end before the signal, and
    right; what begins after that is only load."""

    def __init__(self):
        self.checking = threading.Event()
        self.checking.set()
        self.terminated = threading.Event()
        self.failures = []
        self.passed = set()
        self.lock = threading.Lock()

    def run(self, seed):
        chooser = random.Random(seed)
        while not self.terminated.is_set() or support.port_accepts():
            checking = self.checking.is_set()
            try:
                session = Session()
                try:
                    for check in chooser.sample(SESSION_CHECKS, 4):
                        check(session)
                        self.record(checking, check)
                finally:
                    session.close()
                broken = chooser.choice(BROKEN)
                broken()
                self.record(checking, broken)
            except (OSError, AssertionError, ValueError, IndexError) as failure:
                if checking:
                    self.fail(repr(failure))

    def record(self, checking, check):
        if not checking:
            return
        if self.terminated.is_set():
            return self.fail("%s ended only after the signal" % check.__name__)
        with self.lock:
            self.passed.add(check.__name__)

    def fail(self, text):
        with self.lock:
            self.failures.append(text)


def change(folder, stop):
    """Replaces a served file and adds and removes entries of the listed folder, until `stop`."""
    turn = 0
    while not stop.is_set():
        turn += 1
        replacement = os.path.join(folder, "changing.new")
        with open(replacement, "wb") as f:
            f.write(VERSIONS[turn % 2])
        os.replace(replacement, os.path.join(folder, "changing.txt"))
        extra = os.path.join(folder, "list", "extra-%d.txt" % (turn % 3))
        if os.path.exists(extra):
            os.remove(extra)
        else:
            with open(extra, "wb") as f:
                f.write(b"x")
        time.sleep(0.01)


class MixedLoad(support.LinuxSandboxTest):
    windows_reason = "a close signal is Linux's; on Windows Exit goes through the tray menu"

    def test_mixed_load_then_a_close_signal_in_the_middle_of_it(self):
        pages = {"small.txt": SMALL, "mid.bin": MID, "changing.txt": VERSIONS[0]}
        pages.update({"list/f%03d.txt" % n: b"listed\n" for n in range(LISTED)})
        folder = self.sandbox.web_folder(pages=pages)
        with open(os.path.join(folder, "big.bin"), "wb") as f:
            f.truncate(BIG_SIZE)
        program = support.Program(self.sandbox)
        self.addCleanup(program.stop)
        program.wait_serving()

        load = Load()
        stop_changing = threading.Event()
        changer = threading.Thread(target=change, args=(folder, stop_changing))
        clients = [threading.Thread(target=load.run, args=(seed,)) for seed in range(CLIENTS)]
        for thread in [changer] + clients:
            thread.start()
        try:
            time.sleep(CHECKED_SECONDS)
            load.checking.clear()
            time.sleep(UNCHECKED_SECONDS)
            load.terminated.set()
            program.process.send_signal(support.signal.SIGTERM)
            status, err = program.finish()
        finally:
            load.terminated.set()
            stop_changing.set()
            for thread in [changer] + clients:
                thread.join(timeout=30)
        self.assertEqual((status, err), (0, support.NO_DESKTOP_LINE))
        self.assertEqual(load.failures, [])
        self.assertEqual(load.passed, {check.__name__ for check in SESSION_CHECKS + BROKEN})
        self.assertFalse(any(thread.is_alive() for thread in clients))


if __name__ == "__main__":
    support.main()
