"""The Linux desktop face of the real program: its StatusNotifierItem and menu on a private session
bus, held by a watcher of our own (sni_watcher.py), and its About dialog in a private X server.
Clicks arrive as a panel sends them, through the menu's Event method; the browser opener is a
recording stand-in."""

import os
import signal
import subprocess
import sys
import threading
import time
import unittest

import dbus

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
import support  # noqa: E402

ROOT = support.ROOT
ICON = os.path.join(ROOT, "src", "assets", "icon.ico")
BASE_URL = "http://127.0.0.1:8012/"
APP_URL = BASE_URL + "gmc.html"
VERSION_TITLE = "Ostrel GM Counter 1.0.0"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"
# What may be linked: libraries that every Debian system has. Desktop libraries are never linked.
ALLOWED_LIBRARIES = {"libsystemd.so.0", "libz.so.1", "libstdc++.so.6", "libgcc_s.so.1",
                     "libc.so.6", "libm.so.6"}

OPTIONS = {"online_host": "ostrel.example"}


def menu_table():
    """(type, label, enabled) of the twelve entries, labels as the menu protocol writes them."""
    item = lambda label, enabled=True: ("standard", label, enabled)  # noqa: E731
    separator = ("separator", None, True)
    return [item(VERSION_TITLE, False), separator, item("Open GM Counter Webapp"),
            item("Interactive Board View"), item("Lab Manual (Printable A4)"), separator,
            item("Online Webapp (%s)" % OPTIONS["online_host"]),
            item("Product Page (geiger__counter.html)"), separator, item("About"), separator,
            item("Exit")]


def wait_for(predicate, what, seconds=30):
    return support.wait_until(predicate, seconds, what)


def icon_pictures():
    """The icon's images as ImageMagick decodes them, turned to (size, size, ARGB bytes)."""
    pictures = []
    for index, size in enumerate((16, 32, 48, 64, 128, 256)):
        rgba = subprocess.run(["convert", "%s[%d]" % (ICON, index), "-depth", "8", "rgba:-"],
                              check=True, stdout=subprocess.PIPE, timeout=60).stdout
        argb = bytearray(len(rgba))
        argb[0::4], argb[1::4], argb[2::4], argb[3::4] = rgba[3::4], rgba[0::4], rgba[1::4], rgba[2::4]
        pictures.append((size, size, bytes(argb)))
    return pictures


class Watcher:
    """sni_watcher.py on the private bus; its report lines are collected as they come."""

    def __init__(self, environment):
        self.lines = []
        self.process = subprocess.Popen([sys.executable, os.path.join(HERE, "sni_watcher.py")],
                                        env=environment, stdout=subprocess.PIPE, text=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.wait_line("watching")

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.strip())

    def wait_line(self, line, count=1):
        wait_for(lambda: self.lines.count(line) >= count, "the watcher to report " + line)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait(timeout=30)
        self.reader.join(timeout=30)
        self.process.stdout.close()


class Desktop(unittest.TestCase):
    """A private X server and session bus for the whole class."""

    @classmethod
    def setUpClass(cls):
        read_end, write_end = os.pipe()
        cls.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                     "1024x768x24", "-nolisten", "tcp"], pass_fds=(write_end,),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as display:
            cls.display = ":" + display.readline().strip()
        cls.bus_daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork",
                                           "--print-address=1"], stdout=subprocess.PIPE,
                                          stderr=subprocess.DEVNULL, text=True)
        cls.address = cls.bus_daemon.stdout.readline().strip()
        # NO_AT_BRIDGE keeps the dialog from starting accessibility services on the private bus.
        cls.environment = dict(os.environ, DISPLAY=cls.display, DBUS_SESSION_BUS_ADDRESS=cls.address,
                               NO_AT_BRIDGE="1")
        cls.environment.pop("WAYLAND_DISPLAY", None)
        cls.bus = dbus.bus.BusConnection(cls.address)

    @classmethod
    def tearDownClass(cls):
        cls.bus.close()
        for process in (cls.bus_daemon, cls.xvfb):
            process.terminate()
            process.wait(timeout=30)
        cls.bus_daemon.stdout.close()

    def setUp(self):
        wait_for(lambda: not support.port_accepts(), "port 8012 to be free", 120)
        self.sandbox = support.Sandbox()
        self.addCleanup(self.sandbox.remove)
        self.sandbox.web_folder()

    def start_watcher(self):
        watcher = Watcher(self.environment)
        self.addCleanup(watcher.stop)
        return watcher

    def start_program(self):
        program = support.Program(self.sandbox, env={"DISPLAY": self.display, "NO_AT_BRIDGE": "1",
                                                     "DBUS_SESSION_BUS_ADDRESS": self.address})
        self.addCleanup(program.stop)
        program.wait_serving()
        self.service = "org.kde.StatusNotifierItem-%d-1" % program.process.pid
        return program

    def item(self):
        proxy = self.bus.get_object(self.service, "/StatusNotifierItem")
        return dbus.Interface(proxy, dbus.PROPERTIES_IFACE).GetAll(ITEM_INTERFACE)

    def menu(self):
        return dbus.Interface(self.bus.get_object(self.service, "/MenuBar"), MENU_INTERFACE)

    def entries(self):
        """(type, label, enabled) of the root's children, with the protocol's defaults applied."""
        _, (root, _, children) = self.menu().GetLayout(0, -1, dbus.Array([], signature="s"))
        self.assertEqual(root, 0)
        return [(str(props.get("type", "standard")), props.get("label"),
                 bool(props.get("enabled", True))) for _, props, _ in children]

    def click(self, entry):
        self.menu().Event(entry, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0))

    def click_until(self, entry, done, what):
        """Clicks until `done` holds: a click that comes while the menu's task is still busy with
        the one before is lost, as on Windows, so a lost one is tried again."""
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            try:
                self.click(entry)
            except dbus.exceptions.DBusException:
                pass  # the program has just left the bus after an earlier Exit went through
            try:
                return wait_for(done, what, 2)
            except AssertionError:
                pass
        raise AssertionError("no click on entry %d brought %s" % (entry, what))

    def dialogs(self):
        found = subprocess.run(["xdotool", "search", "--name", "^%s$" % VERSION_TITLE],
                               env=self.environment, stdout=subprocess.PIPE, text=True, timeout=30)
        return found.stdout.split()

    def await_full_menu(self):
        def full():
            try:
                return len(self.entries()) == 12 and self.item()["IconPixmap"]
            except dbus.exceptions.DBusException:
                return False  # the item has not taken its name yet
        wait_for(full, "the menu")

    def test_item_picture_tooltip_menu_clicks_about_and_exit(self):
        watcher = self.start_watcher()
        program = self.start_program()
        watcher.wait_line("registered " + self.service)
        self.await_full_menu()

        item = self.item()
        for name, value in {"Category": "ApplicationStatus", "Id": "ostrel-gmc",
                            "Title": "Ostrel GM Counter", "Status": "Active", "ItemIsMenu": True,
                            "Menu": "/MenuBar"}.items():
            self.assertEqual(item[name], value, name)
        self.assertEqual(item["ToolTip"], ("", [], "Ostrel GM Counter", APP_URL))
        self.assertEqual([(int(w), int(h), bytes(data)) for w, h, data in item["IconPixmap"]],
                         icon_pictures())

        self.assertEqual(self.entries(), menu_table())
        # What a host that came first heard: the new picture and tooltip, the greyed title, and a
        # layout as current as the one it can read now.
        revision, _ = self.menu().GetLayout(0, 0, dbus.Array([], signature="s"))
        for line in ("signal NewIcon", "signal NewToolTip", "signal ItemsPropertiesUpdated 1:enabled=0",
                     "signal LayoutUpdated %d 0" % revision):
            watcher.wait_line(line)
        self.assertEqual(self.menu().GetGroupProperties([1, 2, 99], ["label"]),
                         [(1, {"label": VERSION_TITLE}), (2, {})])
        self.assertEqual(self.menu().AboutToShow(0), False)
        self.assertEqual(self.menu().Get(MENU_INTERFACE, "Version",
                                         dbus_interface=dbus.PROPERTIES_IFACE), 3)

        wait_for(self.sandbox.opened, "the first browser launch")
        for entry in (1, 2):  # the greyed title and a separator
            self.click(entry)
        for entry, count in ((3, 2), (4, 3)):
            self.click_until(entry, lambda: len(self.sandbox.opened()) >= count, "a page to open")
        self.assertEqual(self.sandbox.opened(), [APP_URL, APP_URL, BASE_URL + "gmc_interactive.html"])

        # Left click and context menu on the icon: hosts that leave them to the item are asked to
        # open the menu.
        item = dbus.Interface(self.bus.get_object(self.service, "/StatusNotifierItem"), ITEM_INTERFACE)
        item.Activate(10, 10)
        item.ContextMenu(10, 10)
        watcher.wait_line("signal ItemActivationRequested 0 0", 2)

        dialog = self.click_until(10, self.dialogs, "the About dialog")
        for entry in (12, 3):  # lost while About is open
            self.click(entry)
        time.sleep(1)
        self.assertIsNone(program.process.poll())
        self.assertEqual(len(self.sandbox.opened()), 3)
        self.assertEqual(len(dialog), 1)
        subprocess.run(["xdotool", "windowfocus", "--sync", dialog[0], "key", "--window", dialog[0],
                        "Return"], env=self.environment, check=True, timeout=30)
        wait_for(lambda: not self.dialogs(), "the About dialog to close")

        self.click_until(12, lambda: program.process.poll() is not None, "the end of the program")
        self.assertEqual(program.finish(), (0, ""))
        self.assertFalse(support.port_accepts())
        watcher.wait_line("unregistered " + self.service)

    def test_a_watcher_that_starts_later_or_again_gets_the_item(self):
        program = self.start_program()
        # The full menu comes after the item's first try to register, which finds no watcher.
        self.await_full_menu()
        watcher = self.start_watcher()
        watcher.wait_line("registered " + self.service)
        watcher.stop()

        again = self.start_watcher()
        again.wait_line("registered " + self.service)
        self.assertEqual(len(self.item()["IconPixmap"]), 6)
        self.assertEqual(self.item()["ToolTip"][2:], ("Ostrel GM Counter", APP_URL))
        self.assertEqual(self.entries(), menu_table())

        program.process.send_signal(signal.SIGTERM)
        status, err = program.finish()
        self.assertEqual(status, 0)
        again.wait_line("unregistered " + self.service)
        self.assertRegex(err, r"\Atray: no StatusNotifierWatcher took the icon \([^\n]*\); "
                              r"it shows when a panel starts one\n\Z")

    def test_links_no_desktop_library(self):
        dynamic = subprocess.run(["readelf", "-d", support.PROGRAM[0]], check=True,
                                 stdout=subprocess.PIPE, text=True, timeout=60).stdout
        needed = {line.split("[")[1].rstrip("]") for line in dynamic.splitlines()
                  if "(NEEDED)" in line}
        self.assertTrue(needed)
        self.assertLessEqual(needed, ALLOWED_LIBRARIES)


if __name__ == "__main__":
    argv = support.parse_arguments()
    if "--online-host" in argv:
        at = argv.index("--online-host")
        OPTIONS["online_host"] = argv.pop(at + 1)
        argv.pop(at)
    unittest.main(argv=argv, verbosity=2)
