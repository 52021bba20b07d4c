"""The real program where the desktop shows no icon of it, with a real notification server
(notification-daemon, GNOME's own, which keeps notifications and hides the default action as GNOME
does) on the private session bus and X display: the standing notification, its actions clicked on
the screen, a second start, the desktop entry's Quit action, and a watcher that comes, goes, or
forgets the item. The calls the server gets are read from the bus (notification_calls.py)."""

import configparser
import json
import os
import re
import shlex
import subprocess
import sys
import threading
import time
import unittest

import dbus
import dbus.lowlevel

from desktop import APP_URL, HERE, ROOT, Desktop, parse_arguments, support, wait_for
from test_tray_desktop import icon_pictures

SERVER = "org.freedesktop.Notifications"
SERVER_PROGRAM = "/usr/lib/notification-daemon/notification-daemon"
PROGRAM_NAME = "example.ostrel.GMCounter"
NOTICE_DELAY = 3  # seconds without a watcher before the notification shows
# The bands of the notification's window, as fractions of its height, that hold the title and the
# close button, and the action buttons.
TOP_ROWS = (0.0, 0.45)
BUTTON_ROWS = (0.55, 0.95)
NO_WATCHER = (r"tray: no StatusNotifierWatcher took the icon \([^\n]*\); it shows when a panel "
              r"starts one\n")


class Calls:
    """notification_calls.py on the private bus; its lines are collected as they come."""

    def __init__(self, environment):
        self.lines = []
        self.process = subprocess.Popen([sys.executable, os.path.join(HERE, "notification_calls.py")],
                                        env=environment, stdout=subprocess.PIPE, text=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        wait_for(lambda: "monitoring" in self.lines, "the bus monitor")

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.strip())

    def of(self, member, kind="call"):
        """The arguments of each call to `member` (or each signal, with kind "signal")."""
        return [json.loads(line)["arguments"] for line in self.lines
                if line.startswith("{") and json.loads(line).get(kind) == member]

    def closed(self, server):
        """The notifications that the server at unique name `server` says are closed."""
        return [json.loads(line)["arguments"][0] for line in self.lines
                if line.startswith("{") and json.loads(line).get("signal") == "NotificationClosed"
                and json.loads(line)["sender"] == server]

    def answers(self):
        return [json.loads(line)["answer"] for line in self.lines
                if line.startswith("{") and "answer" in json.loads(line)]

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=30)
        self.reader.join(timeout=30)
        self.process.stdout.close()


def quit_action_command():
    """The command of the desktop entry's Quit action, as a desktop runs it."""
    entry = configparser.ConfigParser(interpolation=None)
    entry.read(os.path.join(ROOT, "packaging", "linux", "ostrel-gmc.desktop"))
    return shlex.split(entry["Desktop Action Quit"]["Exec"])


class NotificationFace(Desktop):
    def setUp(self):
        super().setUp()
        self.start_server()
        self.server_name = self.bus.get_name_owner(SERVER)
        self.calls = Calls(self.environment)
        self.addCleanup(self.calls.stop)

    def start_server(self):
        """notification-daemon on the test's bus and display. Now and then, on a loaded machine,
        one runs without ever taking its name; it is ended and another started, a few times."""
        for _ in range(3):
            self.server = subprocess.Popen([SERVER_PROGRAM], env=self.environment,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                wait_for(lambda: self.bus.name_has_owner(SERVER), "the notification server", 10)
                self.addCleanup(self.end_server)
                return
            except AssertionError:
                self.end_server()
        raise AssertionError("no notification server took its name on the bus, three times")

    def end_server(self):
        self.server.terminate()
        self.server.wait(timeout=30)

    def x(self, *command):
        return subprocess.run(command, env=self.environment, stdout=subprocess.PIPE, text=True,
                              check=True, timeout=30).stdout

    def popups(self):
        """The notification windows on the screen. (This server leaves a window there when a
        notification is closed by a call, so what is withdrawn is read from its signals.)"""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname",
                                "notification-daemon"], env=self.environment,
                               stdout=subprocess.PIPE, text=True, timeout=30).stdout.split()
        return [window for window in found if self.geometry(window)[2] > 100]

    def geometry(self, window):
        """(x, y, width, height) of a window on the screen."""
        info = self.x("xwininfo", "-id", window)
        value = lambda name: int(re.search(name + r":\s+(-?\d+)", info).group(1))  # noqa: E731
        return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
                value("Height"))

    def popup(self):
        """The notification's window, once it is drawn (a window just mapped may not be yet): the
        picture, the title and the close button at the top, the two buttons under the text."""
        def drawn():
            shown = self.popups()
            return (shown and len(self.dark_clusters(shown[0], TOP_ROWS)) >= 3
                    and len(self.dark_clusters(shown[0], BUTTON_ROWS)) >= 2 and shown[0])
        return wait_for(drawn, "the notification on the screen")

    def dark_clusters(self, window, rows):
        """Runs of dark pixels (text) across the window's `rows` (a range of fractions of its
        height), as (left, right, top, bottom) in window pixels, left to right; pixels closer than
        a word space belong to one run. The rounded corners, which show the black screen behind,
        are left out with a margin all round."""
        _, _, width, height = self.geometry(window)
        raw = subprocess.run(["import", "-display", self.display, "-window", window, "-depth", "8",
                              "rgb:-"], stdout=subprocess.PIPE, check=True, timeout=60).stdout
        margin = 8
        first, last = max(margin, int(rows[0] * height)), min(height - margin, int(rows[1] * height))
        dark = [(x, y) for y in range(first, last) for x in range(margin, width - margin)
                if max(raw[(y * width + x) * 3:(y * width + x) * 3 + 3]) < 110]
        clusters = []
        for x, y in sorted(dark):
            if clusters and x - clusters[-1][1] <= 12:
                left, right, top, bottom = clusters[-1]
                clusters[-1] = (left, x, min(top, y), max(bottom, y))
            else:
                clusters.append((x, x, y, y))
        return clusters

    def click_in(self, window, x, y):
        self.x("xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1")

    def click_cluster(self, window, rows, index):
        left, right, top, bottom = self.dark_clusters(window, rows)[index]
        self.click_in(window, (left + right) // 2, (top + bottom) // 2)

    def press_button(self, window, index):
        """An action's button, by its place in the row of buttons under the text (the default
        action has none)."""
        self.click_cluster(window, BUTTON_ROWS, index)

    def press_exit(self, window):
        self.press_button(window, -1)

    def dismiss(self, window):
        """The close button at the top right."""
        self.click_cluster(window, TOP_ROWS, -1)

    def notified(self, count=1):
        """The arguments of the `count`th Notify, once the server has answered it."""
        wait_for(lambda: len(self.calls.answers()) >= count, "the notification", NOTICE_DELAY + 30)
        return self.calls.of("Notify")[count - 1]

    def test_the_notification_opens_the_app_believes_only_its_server_and_exits(self):
        started = time.monotonic()
        program = self.start_program()
        (app, replaced, icon, summary, body, actions, hints, expires) = self.notified()
        self.assertGreaterEqual(time.monotonic() - started, NOTICE_DELAY - 0.5)
        self.assertEqual((app, replaced, icon, summary, body, expires),
                         ("Ostrel GM Counter", 0, "", "Ostrel GM Counter", APP_URL, 0))
        self.assertEqual(actions, ["default", "Open GM Counter Webapp", "3", "Open GM Counter Webapp",
                                   "12", "Exit"])
        width, height, picture = next(p for p in icon_pictures() if p[0] == 48)
        rgba = bytearray(len(picture))
        rgba[0::4], rgba[1::4], rgba[2::4], rgba[3::4] = (picture[1::4], picture[2::4],
                                                          picture[3::4], picture[0::4])
        self.assertEqual(hints, {"desktop-entry": "ostrel-gmc", "resident": True,
                                 "image-data": [48, 48, 48 * 4, True, 8, 4, bytes(rgba).hex()]})
        [[notification_id]] = self.calls.answers()

        window = self.popup()
        wait_for(self.sandbox.opened, "the first browser launch")
        # A click on the notification itself opens the web app; the server keeps the notification
        # (it hides its window), and a second start shows it again in the same place.
        _, _, width, height = self.geometry(window)
        self.click_in(window, width // 2, height // 4)
        wait_for(lambda: len(self.sandbox.opened()) >= 2, "the web app to open")
        self.assertEqual(self.sandbox.opened(), [APP_URL, APP_URL])

        # The same signals from another client of the bus, to everyone and to the program itself.
        owner = self.bus.get_name_owner(PROGRAM_NAME)
        for destination in (None, owner):
            for member, signature, arguments in (
                    ("ActionInvoked", "us", (notification_id, "12")),
                    ("NotificationClosed", "uu", (notification_id, 2))):
                signal = dbus.lowlevel.SignalMessage("/org/freedesktop/Notifications", SERVER, member)
                signal.append(*arguments, signature=signature)
                if destination:
                    signal.set_destination(destination)
                self.bus.send_message(signal)
        time.sleep(1)
        self.assertIsNone(program.process.poll())

        # The Open button does the same. (A second start opens the browser too.)
        self.start_second_copy()
        self.assertEqual(self.notified(2)[1], notification_id)
        self.press_button(self.popup(), 0)
        wait_for(lambda: len(self.sandbox.opened()) >= 4, "the web app to open again")
        self.assertEqual(self.sandbox.opened(), [APP_URL] * 4)

        self.start_second_copy()
        self.assertEqual(self.notified(3)[1], notification_id)
        # Exit on the screen ends the program as the menu's Exit does, and takes the notification.
        window = self.popup()
        deadline = time.monotonic() + 30
        while program.process.poll() is None and time.monotonic() < deadline:
            self.press_exit(window)  # a click while the menu's task is busy is lost
            time.sleep(1)
        status, err = program.finish()
        self.assertEqual(status, 0)
        self.assertRegex(err, r"\A" + NO_WATCHER + r"\Z")
        self.assert_withdrawn(notification_id)

    def assert_withdrawn(self, notification_id):
        """The program asked the server once to close the notification, and the server did."""
        wait_for(lambda: notification_id in self.calls.closed(self.server_name),
                 "the notification to go")
        self.assertEqual(self.calls.of("CloseNotification"), [[notification_id]])

    def start_second_copy(self):
        """A second start, without a display so that its notice goes to standard error."""
        second = support.Program(self.sandbox, env={"DBUS_SESSION_BUS_ADDRESS": self.address})
        status, err = second.finish()
        self.assertEqual((status, err.splitlines()[:2]),
                         (0, ["Ostrel GM Counter", "Already running at " + APP_URL]))

    def test_a_second_start_shows_it_again_and_the_desktop_quit_action_ends_the_program(self):
        program = self.start_program()
        self.notified()
        [[first]] = self.calls.answers()
        self.dismiss(self.popup())
        wait_for(lambda: first in self.calls.closed(self.server_name), "the dismissal")

        self.start_second_copy()
        self.assertEqual(self.notified(2)[1], 0)
        self.popup()

        environment = dict(self.environment, PATH=os.environ["PATH"])
        subprocess.run(quit_action_command(), env=environment, check=True, timeout=30,
                       stdout=subprocess.DEVNULL)
        self.assertEqual(program.finish()[0], 0)
        self.assert_withdrawn(self.calls.answers()[1][0])

    def test_a_watcher_takes_over_and_its_loss_brings_the_notification(self):
        watcher = self.start_watcher()
        program = self.start_program()
        watcher.wait_line("registered " + self.service)
        time.sleep(NOTICE_DELAY + 1)
        self.assertEqual((self.calls.of("GetCapabilities"), self.popups()), ([], []))

        watcher.stop()
        self.notified()
        self.popup()
        again = self.start_watcher()
        again.wait_line("registered " + self.service)
        self.assert_withdrawn(self.calls.answers()[0][0])
        self.assertEqual(program.stop()[0], 0)

    def test_a_watcher_that_forgets_the_item_is_asked_again(self):
        # The item is registered again while the watcher does not list it: a host that forgot the
        # first registration shows it from the second; one that forgets every one is given up after
        # three, and the notification takes the icon's place.
        for forget, registrations in ((1, 2), (-1, 3)):
            with self.subTest(forget=forget):
                watcher = self.start_watcher(forget=forget)
                program = self.start_program()
                wait_for(lambda: (watcher.lines.count("forgot " + self.service) +
                                  watcher.lines.count("registered " + self.service)) >= registrations,
                         "the registrations", 30)
                if forget == 1:
                    watcher.wait_line("registered " + self.service)
                    time.sleep(NOTICE_DELAY + 1)
                    self.assertEqual(self.popups(), [])
                else:
                    self.notified()
                    self.popup()
                self.assertEqual(watcher.lines.count("forgot " + self.service) +
                                 watcher.lines.count("registered " + self.service), registrations)
                status, err = program.stop()
                watcher.stop()
                self.assertEqual(status, 0)
                given_up = ("tray: the StatusNotifierWatcher took the icon but does not list it "
                            "after 3 registrations; it is taken for missing\n")
                self.assertEqual(err, given_up if forget == -1 else "")


if __name__ == "__main__":
    unittest.main(argv=parse_arguments(), verbosity=2)
