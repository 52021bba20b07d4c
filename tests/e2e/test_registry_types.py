"""Content types that Windows registers, as the real program serves them: rows written with `reg add`
into a Wine prefix of this test's own, so no other test sees them. A type that a browser would refuse
for the file's role leaves the built-in one in force; every other registered type is served."""

import os
import shutil
import subprocess
import tempfile
import unittest

import support

# Rounds of (extension, registered "Content Type", served Content-Type). The registry keeps one value
# per extension, and the program reads it once, so each round is a start of its own.
ROUNDS = [
    [(".css", "application/x-pointplus", "text/css; charset=utf-8"),
     (".svg", "text/xml", "image/svg+xml"),
     (".js", "text/plain", "text/javascript; charset=utf-8"),
     (".mjs", "application/octet-stream", "text/javascript; charset=utf-8"),
     (".json", "text/plain", "application/json"),
     (".wasm", "application/octet-stream", "application/wasm"),
     (".html", "text/plain", "text/html; charset=utf-8"),
     (".htm", "application/xhtml+xml", "text/html; charset=utf-8"),
     (".xml", "application/xml", "application/xml"),
     (".md", "text/markdown", "text/markdown; charset=utf-8")],
    [(".css", "text/css", "text/css; charset=utf-8"),
     (".svg", "image/svg+xml", "image/svg+xml"),
     (".js", "application/javascript", "application/javascript"),
     (".mjs", "text/ecmascript", "text/ecmascript; charset=utf-8"),
     (".json", "application/schema+json", "application/schema+json"),
     (".wasm", "application/wasm", "application/wasm"),
     (".html", "text/html", "text/html; charset=utf-8"),
     (".htm", "text/html; charset=windows-1252", "text/html; charset=windows-1252")],
]


class RegisteredTypes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if support.PLATFORM != "windows":
            raise unittest.SkipTest("the registry is Windows'; the Linux rows are the unit tables'")
        cls.prefix = tempfile.mkdtemp(prefix="gmc-registry-")
        cls.env = {"WINEPREFIX": cls.prefix}

    @classmethod
    def tearDownClass(cls):
        cls.end_wine()
        shutil.rmtree(cls.prefix, ignore_errors=True)

    @classmethod
    def end_wine(cls):
        """Ends every process of the prefix, the program under test included."""
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=cls.prefix),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)

    def setUp(self):
        self.assertFalse(support.port_accepts(), "something already listens on 8012")
        self.sandbox = support.Sandbox()
        self.addCleanup(self.sandbox.remove)

    def register(self, extension, value):
        # The Wine runner that comes before the program in its command runs reg.exe as well.
        subprocess.run(support.PROGRAM[:-1] + ["reg", "add", "HKCR\\" + extension, "/v",
                                               "Content Type", "/d", value, "/f"],
                       env=self.sandbox.environment(self.env), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300, check=True)

    def test_refused_types_keep_the_built_in_rows_and_the_others_are_served(self):
        for number, rows in enumerate(ROUNDS, start=1):
            for extension, value, _ in rows:
                self.register(extension, value)
            self.sandbox.web_folder(pages={"file" + extension: b"x" for extension, _, _ in rows})
            program = support.Program(self.sandbox, env=self.env)
            self.addCleanup(program.stop)
            program.wait_serving(120)
            for extension, value, served in rows:
                with self.subTest(round=number, extension=extension, registered=value):
                    self.assertEqual(support.get("/file" + extension).header("Content-Type"),
                                     served)
            program.stop()
            self.end_wine()
            support.wait_until(lambda: not support.port_accepts(), 30, "the port to close")


if __name__ == "__main__":
    support.main()
