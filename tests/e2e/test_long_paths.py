"""A web folder whose path is longer than the 260 characters of a plain Windows path answers as one
with a short path does. Wine does not hold paths to that limit, so under Wine this shows that the
long form the program hands to the file API (\\\\?\\...) names the same files."""

import os
import unittest

import support

DEEP = "/".join(c * 100 for c in "abc")
PAGES = {"gmc.html": b"<!doctype html><title>deep</title>\n", "sub/page.txt": b"in sub\n",
         "sub/inner/x.bin": b"\0\1"}
PATHS = ["/gmc.html", "/sub/page.txt", "/sub/", "/sub/inner/x.bin", "/sub", "/missing.txt",
         "/gmc.html/x", "/gmc.html.", "/sub./page.txt", "/sub/page.txt%20"]


class LongWebRoot(unittest.TestCase):
    def setUp(self):
        self.assertFalse(support.port_accepts(), "something already listens on 8012")
        self.sandbox = support.Sandbox()
        self.addCleanup(self.sandbox.remove)

    def answers(self, relative):
        """(status, type, body) for each of PATHS, served from the web folder at `relative`."""
        self.sandbox.web_folder(relative, dict(PAGES, **{"root.txt": relative.encode()}))
        program = support.Program(self.sandbox, env={"OSTREL_GMC_WEBROOT": relative})
        self.addCleanup(program.stop)
        program.wait_serving(120)
        # This start's own folder, not one that an earlier start still serves.
        self.assertEqual(support.get("/root.txt").body, relative.encode())
        answers = []
        for path in PATHS:
            response = support.get(path)
            answers.append((path, response.status, response.header("Content-Type"), response.body))
        program.stop()
        support.wait_until(lambda: not support.port_accepts(), 60, "the port to close")
        return answers

    def test_a_deep_web_folder_serves_as_a_short_one_does(self):
        self.assertGreater(len(os.path.join(self.sandbox.path, DEEP)), 300)
        short = self.answers("short")
        self.assertEqual(short[0][1:], (200, "text/html; charset=utf-8", PAGES["gmc.html"]))
        self.assertEqual(self.answers(DEEP), short)


if __name__ == "__main__":
    support.main()
