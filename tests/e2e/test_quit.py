"""The end of the real program while clients are connected: every connection is cut, none hangs,
and the program ends with status 0, having said only that it found no session bus."""

import held_connections
import support


class Quit(support.LinuxSandboxTest):
    windows_reason = "Exit on Windows goes through the tray menu, checked by the GUI tests"

    def test_close_signal_while_downloads_run_cuts_every_connection(self):
        held_connections.write_big_file(self.sandbox.web_folder())
        program = support.Program(self.sandbox)
        self.addCleanup(program.stop)
        program.wait_serving()
        held = held_connections.hold(support.ADDRESS)
        program.process.send_signal(support.signal.SIGTERM)
        support.wait_until(lambda: not support.port_accepts(), 10, "the port to close")
        self.assertEqual(held_connections.unfinished(held), [])
        self.assertEqual(program.finish(), (0, support.NO_DESKTOP_LINE))


if __name__ == "__main__":
    support.main()
