"""Folders and files with awkward names are reached by clients that nobody here wrote: curl and
Python's urllib follow the trailing-slash redirects, and the listing's links, read by Python's HTML
parser, lead to them."""

import html.parser
import os
import subprocess
import tempfile
import unittest
import urllib.error
import urllib.parse
import urllib.request

import support

BASE = "http://127.0.0.1:8012"
# Characters no Windows name may hold; under Wine such names only show in a mangled short form.
NOT_ON_WINDOWS = set('"<>:?*|')
NAMES = ["a b", "50%", "a?b", "c#d", "x&y", "&copy", "&lt;x", 'say "hi"', "<b>", "\u00fc \u20ac",
         "a:b", ".hidden", "we ird \u00fc %&#"]
# A colon is refused in every name that a request asks for, so its address gets that refusal.
REFUSED = (500, b"500 Internal Server Error\n")
HERE = b'<pre>\n<a href="here.txt">here.txt</a>\n</pre>\n'


def names():
    if support.PLATFORM == "linux":
        return NAMES
    return [name for name in NAMES if not NOT_ON_WINDOWS.intersection(name)]


def file_content(name):
    return name.encode() + b"\n"


def expected(path):
    """The status and body that the folder (ending in "/") or file at `path` answers with."""
    if ":" in path:
        return REFUSED
    if path.endswith("/"):
        return 200, HERE
    return 200, file_content(path.rsplit("/", 1)[1])


def address(path):
    return BASE + urllib.parse.quote(path, safe="/")


class Links(html.parser.HTMLParser):
    """The visible text and the href of every link, each as the parser decoded it."""

    def __init__(self):
        super().__init__()
        self.links = {}
        self.href = None

    def handle_starttag(self, tag, attrs):
        if tag == "a":
            self.href = dict(attrs)["href"]

    def handle_data(self, data):
        if self.href is not None:
            self.links[data] = self.href
            self.href = None


def with_urllib(url):
    """(status, body, path the answer came from) with redirects followed."""
    try:
        with urllib.request.urlopen(url, timeout=10) as response:
            return response.status, response.read(), urllib.parse.urlsplit(response.url).path
    except urllib.error.HTTPError as error:
        with error:
            return error.code, error.read(), urllib.parse.urlsplit(error.url).path


def with_curl(url):
    with tempfile.NamedTemporaryFile() as body:
        written = subprocess.run(
            ["curl", "-sS", "-L", "--max-redirs", "3", "--max-time", "10", "-o", body.name,
             "-w", "%{http_code} %{url_effective}", url],
            check=True, capture_output=True, text=True).stdout
        status, final = written.split(" ", 1)
        return int(status), body.read(), urllib.parse.urlsplit(final).path


def setUpModule():
    global sandbox, program
    assert not support.port_accepts(), "something already listens on 8012"
    sandbox = support.Sandbox()
    pages = {}
    for name in names():
        pages["folders/%s/here.txt" % name] = b"here\n"
        pages["files/" + name] = file_content(name)
    sandbox.web_folder(pages=pages)
    program = support.Program(sandbox)
    program.wait_serving()


def tearDownModule():
    program.stop()
    sandbox.remove()


class NameAddresses(unittest.TestCase):
    def check(self, client, url, path):
        status, body, final = client(url)
        self.assertEqual((status, body), expected(path))
        if expected(path) != REFUSED:
            self.assertEqual(urllib.parse.unquote(final), path)

    def test_redirects_lead_to_the_folder_and_to_the_file(self):
        for client in (with_curl, with_urllib):
            for name in names():
                with self.subTest(client=client.__name__, name=name):
                    self.check(client, address("/folders/" + name), "/folders/%s/" % name)
                    self.check(client, address("/files/%s/" % name), "/files/" + name)
                    self.check(client, address("/folders/" + name) + "?v=%23&w",
                               "/folders/%s/" % name)

    def test_listing_links_lead_to_each_entry(self):
        for folder, suffix in (("/folders/", "/"), ("/files/", "")):
            status, page, _ = with_urllib(BASE + folder)
            self.assertEqual(status, 200)
            parser = Links()
            parser.feed(page.decode())
            for name in names():
                with self.subTest(folder=folder, name=name):
                    href = parser.links[name + suffix]
                    self.check(with_urllib, urllib.parse.urljoin(BASE + folder, href),
                               folder + name + suffix)


if __name__ == "__main__":
    support.main()
