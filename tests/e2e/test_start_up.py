"""Start-up of the real program: which folder it serves, its notices, its exit statuses."""

import os
import shutil
import socket

import support

NOT_FOUND = "webapp not found (need gmc.html next to the executable in a webapp/ folder)"


def try_bind(sock):
    try:
        sock.bind(support.ADDRESS)
        return True
    except OSError:
        return False


class StartUp(support.LinuxSandboxTest):
    windows_reason = "the Windows notices are message boxes, checked by the GUI tests"

    def start(self, **kwargs):
        program = support.Program(self.sandbox, **kwargs)
        self.addCleanup(program.stop)
        return program

    def served_page(self):
        return support.get("/gmc.html").body

    def test_serves_without_desktop_from_the_current_directory_and_opens_the_browser_once(self):
        self.sandbox.web_folder(pages={"gmc.html": b"cwd webapp"})
        program = self.start()
        program.wait_serving()
        self.assertEqual(self.served_page(), b"cwd webapp")
        support.wait_until(lambda: self.sandbox.opened(), 10, "the browser launch")
        status, err = program.stop()
        self.assertEqual(status, 0)
        self.assertEqual(err, support.NO_DESKTOP_LINE)
        self.assertEqual(self.sandbox.opened(), [support.APP_URL])
        self.assertFalse(support.port_accepts())

    # The order of the sources is the unit table's; here each source is read from the real process.
    def test_a_relative_variable_is_read_against_the_current_directory(self):
        self.sandbox.web_folder("chosen/", {"gmc.html": b"variable"})
        program = self.start(env={"OSTREL_GMC_WEBROOT": "chosen/"})
        program.wait_serving()
        self.assertEqual(self.served_page(), b"variable")

    def test_webapp_beside_a_copy_of_the_program_elsewhere(self):
        bundle = os.path.join(self.sandbox.path, "bundle")
        os.makedirs(bundle)
        shutil.copy(support.PROGRAM[0], bundle)
        self.sandbox.web_folder("bundle/webapp", {"gmc.html": b"beside"})
        program = self.start(program=[os.path.join(bundle, os.path.basename(support.PROGRAM[0]))])
        program.wait_serving()
        self.assertEqual(self.served_page(), b"beside")

    def test_not_found_notice_and_status_1_even_while_a_copy_serves(self):
        empty = os.path.join(self.sandbox.path, "empty")
        os.makedirs(empty)
        self.assertEqual(self.start(cwd=empty).finish(), (1, "Ostrel GM Counter\n" + NOT_FOUND + "\n"))

        self.sandbox.web_folder()
        first = self.start()
        first.wait_serving()
        self.assertEqual(self.start(cwd=empty).finish(), (1, "Ostrel GM Counter\n" + NOT_FOUND + "\n"))

    def test_second_copy_opens_the_browser_says_so_and_ends_with_0(self):
        self.sandbox.web_folder()
        first = self.start()
        first.wait_serving()
        support.wait_until(lambda: self.sandbox.opened(), 10, "the first browser launch")
        status, err = self.start().finish()
        self.assertEqual(status, 0)
        self.assertEqual(err, "Ostrel GM Counter\nAlready running at http://127.0.0.1:8012/gmc.html\n"
                              "Opened in your browser.\nStop it from the existing tray icon.\n")
        support.wait_until(lambda: len(self.sandbox.opened()) == 2, 10, "the second launch")
        self.assertEqual(self.sandbox.opened(), [support.APP_URL] * 2)
        self.assertEqual(self.served_page(), b"<!doctype html><title>gmc</title>\n")

    def test_port_held_without_listening_gives_the_bind_notice_and_status_1(self):
        self.sandbox.web_folder()
        with support.network_of_its_own(), socket.socket() as holder:
            # Without address reuse, as another program would. Outside a namespace of its own, a
            # connection of an earlier test may still linger on the port for up to a minute.
            support.wait_until(lambda: try_bind(holder), 75, "the port to become free")
            status, err = self.start().finish()
        self.assertEqual(status, 1)
        self.assertEqual(err, "Ostrel GM Counter\nServer failed to bind 127.0.0.1:8012:\n"
                              "listen tcp 127.0.0.1:8012: bind: Address already in use\n")
        self.assertEqual(self.sandbox.opened(), [])

    def test_arguments_change_nothing_and_each_close_signal_ends_with_0(self):
        self.sandbox.web_folder()
        for signal_name in ("SIGINT", "SIGTERM", "SIGHUP"):
            with self.subTest(signal_name):
                program = self.start(program=support.PROGRAM + ["--help", "x"])
                program.wait_serving()
                program.process.send_signal(getattr(support.signal, signal_name))
                self.assertEqual(program.finish()[0], 0)
                support.wait_until(lambda: not support.port_accepts(), 10, "the port to close")


if __name__ == "__main__":
    support.main()
