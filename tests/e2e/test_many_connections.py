"""Many connections at once: a session's low descriptor limit does not cap what the program serves."""

import resource
import selectors
import socket
import time
import unittest

import support

SESSION_LIMIT = 1024
IDLE = 1100
REQUEST = b"GET /gmc.html HTTP/1.1\r\nHost: 127.0.0.1:8012\r\n\r\n"
PAGE = b"<!doctype html><title>gmc</title>\n"


def answer_all(sockets, seconds):
    """Sends one request on each socket and waits until each has its whole answer; returns how many
    are still waiting when the time is up."""
    selector = selectors.DefaultSelector()
    received = {}
    for s in sockets:
        s.sendall(REQUEST)
        s.setblocking(False)
        received[s] = b""
        selector.register(s, selectors.EVENT_READ)
    waiting = set(sockets)
    deadline = time.monotonic() + seconds
    while waiting and time.monotonic() < deadline:
        for key, _ in selector.select(timeout=0.5):
            data = key.fileobj.recv(4096)
            received[key.fileobj] += data
            if not data or received[key.fileobj].endswith(PAGE):
                waiting.discard(key.fileobj)
                selector.unregister(key.fileobj)
    selector.close()
    return len(waiting)


class ManyConnections(support.LinuxSandboxTest):
    windows_reason = "Windows has no per-process limit on sockets"

    def setUp(self):
        super().setUp()
        self.saved = resource.getrlimit(resource.RLIMIT_NOFILE)
        hard = self.saved[1]
        if hard != resource.RLIM_INFINITY and hard < 2 * IDLE + 100:
            self.skipTest("the hard descriptor limit %d leaves no room above %d" % (hard, IDLE))
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))  # this side holds IDLE sockets too
        self.sandbox.web_folder()
        self.sockets = []

    def tearDown(self):
        for s in self.sockets:
            s.close()
        if hasattr(self, "program"):
            self.program.stop()
        resource.setrlimit(resource.RLIMIT_NOFILE, self.saved)

    def test_idle_connections_beyond_the_session_limit_leave_new_clients_served(self):
        hard = self.saved[1]
        self.program = support.Program(self.sandbox, preexec_fn=lambda: resource.setrlimit(
            resource.RLIMIT_NOFILE, (SESSION_LIMIT, hard)))
        self.program.wait_serving()
        self.sockets = [socket.create_connection(support.ADDRESS, timeout=10) for _ in range(IDLE)]
        self.assertEqual(answer_all(self.sockets, seconds=10), 0,
                         "connections left unanswered while %d are open" % IDLE)
        response = support.get("/gmc.html")
        self.assertEqual(response.status, 200)
        self.assertEqual(response.body, PAGE)


if __name__ == "__main__":
    support.main()
