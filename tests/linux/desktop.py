"""The real program on a private session bus and X display, with a StatusNotifierWatcher of our own
(sni_watcher.py): the fixture that the Linux desktop tests share."""

import argparse
import os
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
BASE_URL = "http://127.0.0.1:8012/"
APP_URL = BASE_URL + "gmc.html"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"


# Set from the command line (parse_arguments), as the build configured the program.
OPTIONS = {"online_host": "ostrel.example", "version": None}


def parse_arguments():
    """support.parse_arguments(), then --version (project()'s), --online-host and --installed-from."""
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--version", required=True)
    parser.add_argument("--online-host", default=OPTIONS["online_host"])
    parser.add_argument("--installed-from")
    known, argv = parser.parse_known_args(support.parse_arguments())
    OPTIONS.update(version=known.version, online_host=known.online_host)
    if known.installed_from:
        INSTALLED_FROM.append(known.installed_from)
    return argv


def version_title():
    return "Ostrel GM Counter " + OPTIONS["version"]


def wait_for(predicate, what, seconds=30):
    return support.wait_until(predicate, seconds, what)


# Set by --installed-from BUILD: the program is an installed copy of the one built in folder BUILD.
INSTALLED_FROM = []


def tray_icon_file():
    """The Linux item's icon as the build drew it, in the program's build folder. The program is the
    command's last word: before it may come an emulator that runs it."""
    build = INSTALLED_FROM[0] if INSTALLED_FROM else os.path.dirname(support.PROGRAM[-1])
    return os.path.join(build, "generated", "tray_icon.ico")


def write_program(sandbox, name, script):
    """Puts a shell script of that body on the sandbox's PATH, ahead of the system's programs."""
    path = os.path.join(sandbox.bin, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + script)
    os.chmod(path, 0o755)


def write_opener(sandbox, script):
    """Replaces the sandbox's browser opener with a shell script of that body."""
    write_program(sandbox, "xdg-open", script)


class Watcher:
    """sni_watcher.py on the private bus; its report lines are collected as they come."""

    def __init__(self, environment, forget=0):
        self.lines = []
        self.process = subprocess.Popen([sys.executable, os.path.join(HERE, "sni_watcher.py"),
                                         "--forget", str(forget)],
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
        cls.bus_daemon = subprocess.Popen(["dbus-daemon", "--config-file",
                                           os.path.join(HERE, "session-bus.conf"), "--nofork",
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

    def start_watcher(self, forget=0):
        watcher = Watcher(self.environment, forget)
        self.addCleanup(watcher.stop)
        return watcher

    def start_program(self, program=None, env=None, wait=True):
        """The program on the private bus and display; with `wait`, once it serves."""
        environment = {"DISPLAY": self.display, "NO_AT_BRIDGE": "1",
                       "DBUS_SESSION_BUS_ADDRESS": self.address}
        environment.update(env or {})
        program = support.Program(self.sandbox, env=environment, program=program)
        self.addCleanup(program.stop)
        if wait:
            program.wait_serving()
        self.service = "org.kde.StatusNotifierItem-%d-1" % program.process.pid
        return program

    def item(self):
        proxy = self.bus.get_object(self.service, "/StatusNotifierItem")
        return dbus.Interface(proxy, dbus.PROPERTIES_IFACE).GetAll(ITEM_INTERFACE)

    def item_methods(self):
        return dbus.Interface(self.bus.get_object(self.service, "/StatusNotifierItem"), ITEM_INTERFACE)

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
        """The windows titled as the About dialog. A search now and then hangs while such a window
        comes or goes; one that takes seconds is given up and made again."""
        for _ in range(6):
            try:
                found = subprocess.run(["xdotool", "search", "--name", "^%s$" % version_title()],
                                       env=self.environment, stdout=subprocess.PIPE, text=True,
                                       timeout=5)
                return found.stdout.split()
            except subprocess.TimeoutExpired:
                pass
        raise AssertionError("no window search of xdotool ended within 5 s, six times")

    def await_full_menu(self):
        def full():
            try:
                return len(self.entries()) == 12 and self.item()["IconPixmap"]
            except dbus.exceptions.DBusException:
                return False  # the item has not taken its name yet
        wait_for(full, "the menu")
