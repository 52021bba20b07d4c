"""What a browser receives from the real program: the redirect, files, listings, refusals, fields."""

import os
import unittest

import support

POLICY = "serial=(self), usb=(self), fullscreen=(self)"


def setUpModule():
    global sandbox, program
    assert not support.port_accepts(), "something already listens on 8012"
    sandbox = support.Sandbox()
    sandbox.web_folder(pages={
        "style.css": b"body { color: black }\n",
        "B.txt": b"upper\n",
        "list/B.txt": b"upper\n",
        "list/a.txt": b"lower\n",
        "list/sub/x": b"x",
        "noext": b"<!DOCTYPE html><p>sniffed</p>",
        "sub/page.txt": b"in sub\n",
        "docs/index.html": b"<p>docs index</p>",
    })
    program = support.Program(sandbox, cwd=sandbox.path)
    program.wait_serving()


def tearDownModule():
    status, err = program.stop()
    sandbox.remove()
    # Having served all of the above, the program still ends cleanly (in a sanitizer build: no leak).
    # Under Wine the signal ends the wrapper instead, so only Linux has a status to check.
    if support.PLATFORM == "linux":
        assert (status, err) == (0, support.NO_DESKTOP_LINE), (status, err)


def mask_date(response):
    lines = response.raw_head.decode("latin-1").split("\r\n")
    return "\r\n".join("Date: *" if support.DATE.match(line[6:]) and line.startswith("Date: ") else line
                       for line in lines).encode("latin-1")


class RootRedirect(unittest.TestCase):
    def test_get_gives_302_with_its_exact_fields_and_32_byte_body(self):
        for path in ("/", "/index.html", "/?x=1", "/index.html?x=1", "/index%2Ehtml"):
            with self.subTest(path):
                response = support.get(path)
                self.assertEqual(mask_date(response),
                                 b"HTTP/1.1 302 Found\r\nCache-Control: no-store\r\n"
                                 b"Content-Type: text/html; charset=utf-8\r\nLocation: /gmc.html\r\n"
                                 b"Permissions-Policy: " + POLICY.encode() + b"\r\nDate: *\r\n"
                                 b"Content-Length: 32\r\n\r\n")
                self.assertEqual(response.body, b'<a href="/gmc.html">Found</a>.\n\n')

    def test_head_has_no_length_and_other_methods_no_type(self):
        self.assertEqual(mask_date(support.get("/", "HEAD")),
                         b"HTTP/1.1 302 Found\r\nCache-Control: no-store\r\n"
                         b"Content-Type: text/html; charset=utf-8\r\nLocation: /gmc.html\r\n"
                         b"Permissions-Policy: " + POLICY.encode() + b"\r\nDate: *\r\n\r\n")
        post = support.get("/", "POST")
        self.assertEqual(mask_date(post),
                         b"HTTP/1.1 302 Found\r\nCache-Control: no-store\r\nLocation: /gmc.html\r\n"
                         b"Permissions-Policy: " + POLICY.encode() + b"\r\nDate: *\r\n"
                         b"Content-Length: 0\r\n\r\n")
        self.assertEqual(post.body, b"")

    def test_other_spellings_reach_the_files(self):
        for path in ("/INDEX.HTML", "/index.htm", "/index.html/"):
            with self.subTest(path):
                self.assertNotEqual(support.get(path).status, 302)


class Files(unittest.TestCase):
    def test_file_answer_fields_in_order(self):
        response = support.get("/gmc.html")
        self.assertEqual(response.status, 200)
        self.assertEqual(response.names(), ["Accept-Ranges", "Cache-Control", "Content-Length",
                                            "Content-Type", "Last-Modified", "Permissions-Policy",
                                            "Date"])
        self.assertEqual(response.header("Content-Type"), "text/html; charset=utf-8")
        self.assertTrue(support.DATE.match(response.header("Last-Modified")))
        self.assertEqual(response.body, b"<!doctype html><title>gmc</title>\n")

    def test_types_by_extension_and_by_content(self):
        cases = {"/style.css": "text/css; charset=utf-8", "/noext": "text/html; charset=utf-8",
                 "/B.txt": "text/plain; charset=utf-8"}
        for path, expected in cases.items():
            with self.subTest(path):
                self.assertEqual(support.get(path).header("Content-Type"), expected)

    def test_head_and_post_are_answered_like_get(self):
        head = support.get("/style.css", "HEAD")
        self.assertEqual(head.header("Content-Length"), "22")
        post = support.get("/style.css", "POST")
        self.assertEqual((post.status, post.body), (200, b"body { color: black }\n"))

    def test_errors_carry_both_fields(self):
        cases = [("/missing.txt", 404, b"404 page not found\n"),
                 ("/gmc.html/x", 404, b"404 page not found\n"),
                 ("/CON", 500, b"500 Internal Server Error\n"),
                 ("/a%5Cb", 500, b"500 Internal Server Error\n"),
                 ("/C:/x", 500, b"500 Internal Server Error\n"),
                 ("/a%00b", 500, b"500 Internal Server Error\n"),
                 ("/%FF", 500, b"500 Internal Server Error\n")]
        for path, status, body in cases:
            with self.subTest(path):
                response = support.get(path)
                self.assertEqual((response.status, response.body), (status, body))
                self.assertEqual(response.header("Content-Type"), "text/plain; charset=utf-8")
                self.assertEqual(response.header("X-Content-Type-Options"), "nosniff")
                self.assertEqual(response.header("Cache-Control"), "no-store")
                self.assertEqual(response.header("Permissions-Policy"), POLICY)

    def test_canonical_slash_redirects_keep_the_query(self):
        cases = [("/sub", "sub/"), ("/sub?v=2", "sub/?v=2"), ("/gmc.html/", "../gmc.html"),
                 ("/docs/index.html", "./")]
        for path, location in cases:
            with self.subTest(path):
                response = support.get(path)
                self.assertEqual((response.status, response.header("Location")), (301, location))
                self.assertEqual(response.header("Permissions-Policy"), POLICY)

    def test_directory_serves_its_index_or_its_listing(self):
        self.assertEqual(support.get("/docs/").body, b"<p>docs index</p>")
        listing = support.get("/list/")
        self.assertEqual(listing.header("Content-Type"), "text/html; charset=utf-8")
        self.assertEqual(listing.body, b'<pre>\n<a href="B.txt">B.txt</a>\n<a href="a.txt">a.txt</a>\n'
                                       b'<a href="sub/">sub/</a>\n</pre>\n')


class Router(unittest.TestCase):
    def test_unclean_paths_are_redirected_without_the_launcher_fields(self):
        for path, location in (("//", "/"), ("//gmc.html", "/gmc.html"),
                               ("/a/../gmc.html?x=1", "/gmc.html?x=1"), ("/a//b/", "/a/b/")):
            with self.subTest(path):
                response = support.get(path)
                self.assertEqual((response.status, response.header("Location")), (301, location))
                self.assertIsNone(response.header("Permissions-Policy"))
                self.assertIsNone(response.header("Cache-Control"))


if __name__ == "__main__":
    support.main()
