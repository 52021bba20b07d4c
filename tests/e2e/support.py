"""Shared pieces of the end-to-end tests: start the real program in a prepared folder, talk raw HTTP."""

import argparse
import contextlib
import ctypes
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

PORT = 8012
ADDRESS = ("127.0.0.1", PORT)
APP_URL = "http://127.0.0.1:8012/gmc.html"
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# What the Linux program says when it finds no session bus, as in these tests: no desktop at all.
NO_DESKTOP_LINE = "tray: no session bus (No such file or directory); serving without an icon\n"

PLATFORM = "linux"
PROGRAM = []


def parse_arguments():
    """Reads --platform and --program, leaving the rest to unittest."""
    global PLATFORM, PROGRAM
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--platform", default="linux")
    parser.add_argument("--program", nargs="+", default=[os.path.join(ROOT, "build/linux/ostrel-gmc")])
    known, rest = parser.parse_known_args()
    PLATFORM = known.platform
    PROGRAM = [os.path.abspath(part) if os.path.exists(part) else part for part in known.program]
    return [sys.argv[0]] + rest


def main():
    unittest.main(argv=parse_arguments(), verbosity=2)


def port_accepts(timeout=0.2):
    try:
        with socket.create_connection(ADDRESS, timeout=timeout):
            return True
    except OSError:
        return False


CLONE_NEWNET = 0x40000000


@contextlib.contextmanager
def network_of_its_own():
    """Runs the block, and every program it starts, in a new network namespace with its loopback up,
    where port 8012 is free of the connections that earlier tests left in TIME_WAIT (which keep a
    bind without address reuse off the port for a minute). Where this process may not make one (not
    root, not in a user namespace of its own), the block runs where it is."""
    libc = ctypes.CDLL(None, use_errno=True)
    before = os.open("/proc/self/ns/net", os.O_RDONLY)
    try:
        if libc.unshare(CLONE_NEWNET) != 0:
            yield
            return
        try:
            subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
            yield
        finally:
            if libc.setns(before, CLONE_NEWNET) != 0:
                raise OSError(ctypes.get_errno(), "cannot go back to the tests' network namespace")
    finally:
        os.close(before)


def wait_until(predicate, seconds, what):
    """Returns the first true value of `predicate`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


class Sandbox:
    """A temporary folder with a recording stand-in for the browser opener on PATH."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="gmc-e2e-")
        self.bin = os.path.join(self.path, "bin")
        self.opened_log = os.path.join(self.path, "opened.log")
        os.makedirs(self.bin)
        opener = os.path.join(self.bin, "xdg-open")
        with open(opener, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s"\n' % self.opened_log)
        os.chmod(opener, 0o755)

    def web_folder(self, relative="webapp", pages=None):
        """Creates a web folder holding gmc.html (and `pages`, name -> bytes)."""
        folder = os.path.join(self.path, relative)
        os.makedirs(folder, exist_ok=True)
        files = {"gmc.html": b"<!doctype html><title>gmc</title>\n"}
        files.update(pages or {})
        for name, content in files.items():
            target = os.path.join(folder, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as f:
                f.write(content)
        return folder

    def opened(self):
        try:
            with open(self.opened_log) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)

    def environment(self, env=None):
        """This process's environment with the sandbox's PATH, no display and no session bus (so
        notices go to standard error), and `env` on top."""
        environment = dict(os.environ)
        for name in ("OSTREL_GMC_WEBROOT", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"):
            environment.pop(name, None)
        environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(self.path, "no-bus")
        environment["PATH"] = self.bin + os.pathsep + environment.get("PATH", "")
        environment.update(env or {})
        return environment


class LinuxSandboxTest(unittest.TestCase):
    """A test of the real Linux program in a fresh sandbox, with port 8012 free at its start; under
    Wine it is skipped for `windows_reason`."""

    windows_reason = None

    def setUp(self):
        if PLATFORM != "linux":
            self.skipTest(self.windows_reason)
        self.assertFalse(port_accepts(), "something already listens on 8012")
        self.sandbox = Sandbox()
        self.addCleanup(self.sandbox.remove)


class Program:
    """The real launcher, started in `cwd` in the sandbox's environment."""

    def __init__(self, sandbox, cwd=None, env=None, program=None, preexec_fn=None):
        # Standard error goes to a file, not a pipe: the wineserver and the Wine system processes
        # that a Windows program starts inherit it, and would hold a pipe open after the program ends.
        self.errors = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            program or PROGRAM, cwd=cwd or sandbox.path, env=sandbox.environment(env),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.errors,
            preexec_fn=preexec_fn)

    def wait_serving(self, seconds=30):
        wait_until(lambda: port_accepts() or self.process.poll() is not None, seconds, "the port")
        if self.process.poll() is not None:
            raise AssertionError("program ended early: %r" % (self.finish(),))

    def stop(self):
        """Ends the program as a close request from elsewhere would; returns (status, stderr)."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        return self.finish()

    def finish(self, seconds=30):
        try:
            self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        if not self.errors.closed:
            self.errors.seek(0)
            self.error_text = self.errors.read().decode("utf-8", "replace")
            self.errors.close()
        return self.process.returncode, self.error_text


class Response:
    def __init__(self, status_line, fields, body, raw_head):
        self.status_line = status_line
        self.fields = fields  # list of (name, value) in order
        self.body = body
        self.raw_head = raw_head

    @property
    def status(self):
        return int(self.status_line.split(" ")[1])

    def header(self, name):
        for key, value in self.fields:
            if key.lower() == name.lower():
                return value
        return None

    def names(self):
        return [key for key, _ in self.fields]


def read_response(sock, head_only=False, buffer=b""):
    """Reads one response; returns (Response, rest of the buffer)."""
    while b"\r\n\r\n" not in buffer:
        chunk = sock.recv(65536)
        if not chunk:
            raise ConnectionError("closed before the head ended: %r" % buffer)
        buffer += chunk
    head, buffer = buffer.split(b"\r\n\r\n", 1)
    lines = head.decode("latin-1").split("\r\n")
    fields = [tuple(line.split(": ", 1)) for line in lines[1:]]
    response = Response(lines[0], fields, b"", head + b"\r\n\r\n")
    if head_only:
        return response, buffer
    length = response.header("Content-Length")
    if response.header("Transfer-Encoding") == "chunked":
        body = b""
        while True:
            while b"\r\n" not in buffer:
                buffer += sock.recv(65536)
            size_line, buffer = buffer.split(b"\r\n", 1)
            size = int(size_line, 16)
            while len(buffer) < size + 2:
                buffer += sock.recv(65536)
            body, buffer = body + buffer[:size], buffer[size + 2:]
            if size == 0:
                break
    elif length is not None:
        while len(buffer) < int(length):
            chunk = sock.recv(65536)
            if not chunk:
                break
            buffer += chunk
        body, buffer = buffer[:int(length)], buffer[int(length):]
    else:
        body = buffer
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                break
            body += chunk
        buffer = b""
    response.body = body
    return response, buffer


def request(raw, head_only=False):
    """Sends one raw request on a new connection and reads its answer."""
    with socket.create_connection(ADDRESS, timeout=10) as sock:
        sock.sendall(raw)
        return read_response(sock, head_only)[0]


def get(path, method="GET", extra=""):
    raw = ("%s %s HTTP/1.1\r\nHost: 127.0.0.1:8012\r\n%s\r\n" % (method, path, extra)).encode()
    return request(raw, head_only=(method == "HEAD"))


DATE = re.compile(r"^[A-Z][a-z]{2}, \d{2} [A-Z][a-z]{2} \d{4} \d{2}:\d{2}:\d{2} GMT$")
