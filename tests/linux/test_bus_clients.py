"""The real program's item and menu against other clients of its session bus, careless or hostile:
calls far larger than a host makes, a recursion depth at the edge of its type, signals that only
the bus may send, bursts of clicks, and a session bus that never answers."""

import os
import signal
import socket
import subprocess
import time

import dbus
import dbus.lowlevel

from desktop import MENU_INTERFACE, Desktop, parse_arguments, support, wait_for, write_opener

INT32_MIN = -2 ** 31
WATCHER = "org.kde.StatusNotifierWatcher"
# Each entry's label as the menu writes it, by identifier.
LABELS = {1: "Ostrel GM Counter 1.0.0", 3: "Open GM Counter Webapp", 4: "Interactive Board View",
          5: "Lab Manual (Printable A4)", 10: "About", 12: "Exit"}


def threads(pid):
    return len(os.listdir("/proc/%d/task" % pid))


def zombie_children(pid):
    """The children of `pid` that ended and were not reaped."""
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if int(fields[1]) == pid and fields[0] == "Z":
            found.append(int(entry))
    return found


class BusClients(Desktop):
    def setUp(self):
        super().setUp()
        self.watcher = self.start_watcher()
        self.program = self.start_program()
        self.watcher.wait_line("registered " + self.service)
        self.await_full_menu()

    def call(self, method, *arguments, signature):
        """A call to the menu, sent without waiting for its answer (a proxy would wait to read
        the object's interface first)."""
        message = dbus.lowlevel.MethodCallMessage(self.service, "/MenuBar", MENU_INTERFACE, method)
        message.append(*arguments, signature=signature)
        return message

    def send(self, message):
        self.bus.send_message(message)

    def group_properties(self, ids, names, timeout=25):
        return self.menu().GetGroupProperties(dbus.Array(ids, signature="i"),
                                              dbus.Array(names, signature="s"), timeout=timeout)

    def test_calls_larger_than_a_host_makes(self):
        many = 100000
        # (what, ids, names, the answer): duplicates count once, unknown ids and names cost
        # nothing, and the answer comes in the order first asked for.
        cases = [
            ("duplicate ids and names", [3, 1, 3, 1] * (many // 4), ["label"] * many,
             [(3, {"label": LABELS[3]}), (1, {"label": LABELS[1]})]),
            ("unknown ids and names", list(range(1000, 1000 + many)) + [12],
             ["name-%d" % i for i in range(many)] + ["label"], [(12, {"label": LABELS[12]})]),
            ("only unknown names", [10] * many, ["name-%d" % i for i in range(many)], [(10, {})]),
            ("the root among entries", [0, 4, 0, 4], ["children-display", "enabled"],
             [(0, {"children-display": "submenu"}), (4, {"enabled": True})]),
        ]
        for what, ids, names, answer in cases:
            with self.subTest(what):
                self.assertEqual(self.group_properties(ids, names), answer)

        # A host's call right behind such a call is answered at once (it used to wait minutes).
        self.send(self.call("GetGroupProperties", dbus.Array(list(range(many)), signature="i"),
                            dbus.Array(["name-%d" % i for i in range(many)], signature="s"),
                            signature="aias"))
        revision, _ = self.menu().GetLayout(0, -1, dbus.Array([], signature="s"), timeout=5)
        self.assertGreater(revision, 0)

    def test_layouts_at_the_edges_of_the_recursion_depth(self):
        def layout(depth, names=()):
            _, (root, properties, children) = self.menu().GetLayout(
                0, depth, dbus.Array(names, signature="s"))
            return root, dict(properties), len(children)

        full = (0, {"children-display": "submenu"}, 12)
        for depth, expected in ((INT32_MIN, full), (-1, full), (2 ** 31 - 1, full), (1, full),
                                (0, (0, {"children-display": "submenu"}, 0))):
            with self.subTest(depth=depth):
                self.assertEqual(layout(depth), expected)
        with self.subTest("many names, all but one unknown"):
            self.assertEqual(layout(INT32_MIN, ["x"] * 100000 + ["children-display"]), full)
        self.assertIsNone(self.program.process.poll())

    def test_only_the_bus_announces_a_new_watcher(self):
        # A client that tells the item itself that the watcher's name has a new owner.
        for _ in range(200):
            forged = dbus.lowlevel.SignalMessage("/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                 "NameOwnerChanged")
            forged.set_destination(self.bus.get_name_owner(self.service))
            forged.append(WATCHER, "", ":1.999", signature="sss")
            self.bus.send_message(forged)
        self.bus.flush()
        # A call after them is answered after them: they were read and set aside. Any
        # registration they had made would reach the watcher before this process's next call.
        self.assertEqual(self.group_properties([1], ["label"]), [(1, {"label": LABELS[1]})])
        watcher = self.bus.get_object(WATCHER, "/StatusNotifierWatcher")
        watcher.GetAll(WATCHER, dbus_interface=dbus.PROPERTIES_IFACE)
        time.sleep(0.5)  # for the watcher's report lines to be read
        self.assertEqual(self.watcher.lines.count("registered " + self.service), 1)

        # The bus's own signal, when the watcher really comes again, still counts.
        self.watcher.stop()
        again = self.start_watcher()
        again.wait_line("registered " + self.service)
        self.assertEqual(self.program.stop(), (0, ""))

    def test_a_burst_of_clicks_starts_openers_without_a_thread_each(self):
        # An opener that lasts, so that its waiter, if it had one, would last too.
        write_opener(self.sandbox, 'printf "%%s\\n" "$*" >> "%s"\nsleep 2\n' % self.sandbox.opened_log)
        pid = self.program.process.pid
        wait_for(self.sandbox.opened, "the first browser launch")
        before = threads(pid)
        most = before
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline:
            for _ in range(20):
                self.send(self.call("Event", 3, "clicked", dbus.Int32(0, variant_level=1),
                                    dbus.UInt32(0), signature="isvu"))
            self.bus.flush()
            time.sleep(0.01)
            most = max(most, threads(pid))
        self.group_properties([1], ["label"])  # every click has been taken or refused
        launches = wait_for(lambda: len(self.sandbox.opened()) > 10 and len(self.sandbox.opened()),
                            "many launches")
        most = max(most, threads(pid))
        self.assertLessEqual(most, before + 1, "threads for %d launches" % launches)
        wait_for(lambda: not zombie_children(pid), "every opener to be reaped", 30)
        self.assertEqual(self.program.stop(), (0, ""))


class FrozenBus(support.LinuxSandboxTest):
    """A session bus that takes the connection and never answers: the program serves at once and
    its end does not wait for the bus."""

    def check_serves_and_ends(self, address):
        self.sandbox.web_folder()
        program = support.Program(self.sandbox, env={"DBUS_SESSION_BUS_ADDRESS": address})
        self.addCleanup(program.stop)
        program.wait_serving(10)
        self.assertEqual(support.get("/gmc.html").status_line, "HTTP/1.1 200 OK")
        program.process.send_signal(signal.SIGTERM)
        status, _ = program.finish(seconds=10)
        self.assertEqual(status, 0)

    def test_a_socket_that_never_answers(self):
        path = os.path.join(self.sandbox.path, "frozen-bus")
        with socket.socket(socket.AF_UNIX) as listener:
            listener.bind(path)
            listener.listen()
            self.check_serves_and_ends("unix:path=" + path)

    def test_a_stopped_bus_daemon(self):
        daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        address = daemon.stdout.readline().strip()
        daemon.send_signal(signal.SIGSTOP)
        try:
            self.check_serves_and_ends(address)
        finally:
            daemon.send_signal(signal.SIGCONT)
            daemon.terminate()
            daemon.wait(timeout=30)
            daemon.stdout.close()


if __name__ == "__main__":
    import unittest
    unittest.main(argv=parse_arguments(), verbosity=2)
