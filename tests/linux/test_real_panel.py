"""The real program in a real panel: xfce4-panel with its notification area (the systray plugin,
which hosts StatusNotifierItems and is their watcher) beside the xfwm4 window manager, in a private
X server on a private session bus. What the screen shows is read from screenshots: the icon's
colours in the panel, a menu window after a left click on them, and the icon gone after Exit was
chosen in that menu."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import dbus

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
import support  # noqa: E402

WATCHER = "org.kde.StatusNotifierWatcher"
SCREEN = (800, 600)
PANEL_HEIGHT = 32
# The icon's own colours (tools/draw_icon.py): the yellow of the warning sign and the black rim.
YELLOW = (255, 214, 0)
BLACK = (14, 14, 14)
# One panel at the top of the screen, all of its width, holding the notification area alone.
PANEL_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="%d"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
""" % PANEL_HEIGHT


def wait_for(predicate, what, seconds=30):
    return support.wait_until(predicate, seconds, what)


def near(pixel, colour, tolerance=40):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


class RealPanel(support.LinuxSandboxTest):
    def setUp(self):
        super().setUp()
        self.home = tempfile.mkdtemp(prefix="gmc-panel-")
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        channels = os.path.join(self.home, "config", "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(channels)
        with open(os.path.join(channels, "xfce4-panel.xml"), "w") as f:
            f.write(PANEL_CONFIG)
        self.display = self.start_display()
        # The bus daemon starts the panel's settings service (xfconfd), which finds the
        # configuration through the daemon's environment.
        self.environment = dict(
            os.environ, DISPLAY=self.display, HOME=self.home, NO_AT_BRIDGE="1",
            XDG_CONFIG_HOME=os.path.join(self.home, "config"),
            XDG_CACHE_HOME=os.path.join(self.home, "cache"),
            XDG_DATA_HOME=os.path.join(self.home, "data"),
            XDG_RUNTIME_DIR=self.home)
        self.environment.pop("WAYLAND_DISPLAY", None)
        self.environment.pop("SESSION_MANAGER", None)
        bus_daemon = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                stdout=subprocess.PIPE, text=True)
        self.address = bus_daemon.stdout.readline().strip()
        self.addCleanup(bus_daemon.stdout.close)
        self.environment["DBUS_SESSION_BUS_ADDRESS"] = self.address
        self.bus = dbus.bus.BusConnection(self.address)
        self.addCleanup(self.bus.close)

        self.start(["xfwm4", "--compositor=off"])
        wait_for(self.window_manager_runs, "the window manager")
        self.start(["xfce4-panel"])
        wait_for(lambda: self.bus.name_has_owner(WATCHER), "the panel's notification area")

    def start_display(self):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                 "%dx%dx24" % SCREEN, "-nolisten", "tcp"], pass_fds=(write_end,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.end, xvfb)
        os.close(write_end)
        with os.fdopen(read_end) as display:
            return ":" + display.readline().strip()

    def start(self, command, **options):
        """A desktop process, ended with the test (the last started ends first)."""
        options.setdefault("stdout", subprocess.DEVNULL)
        process = subprocess.Popen(command, env=self.environment, stderr=subprocess.DEVNULL,
                                   **options)
        self.addCleanup(self.end, process)
        return process

    @staticmethod
    def end(process):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def x(self, *command):
        return subprocess.run(command, env=self.environment, stdout=subprocess.PIPE, text=True,
                              check=True, timeout=30).stdout

    def window_manager_runs(self):
        return "window id #" in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK")

    def screenshot(self):
        """The screen's pixels, rows top to bottom, as (red, green, blue)."""
        raw = subprocess.run(["import", "-display", self.display, "-window", "root", "-depth", "8",
                              "rgb:-"], stdout=subprocess.PIPE, check=True, timeout=60).stdout
        width, _ = SCREEN
        return [[tuple(raw[at:at + 3]) for at in range(row * width * 3, (row + 1) * width * 3, 3)]
                for row in range(len(raw) // (width * 3))]

    def icon_in_panel(self):
        """The middle of the pixels in the panel that have the icon's yellow, when the black of its
        rim is there too; else None."""
        panel = self.screenshot()[:PANEL_HEIGHT]
        yellow = [(x, y) for y, row in enumerate(panel) for x, pixel in enumerate(row)
                  if near(pixel, YELLOW)]
        black = sum(near(pixel, BLACK) for row in panel for pixel in row)
        if len(yellow) < 20 or black < 10:
            return None
        return (sum(x for x, _ in yellow) // len(yellow), sum(y for _, y in yellow) // len(yellow))

    def menu_window(self):
        """(x, y, width, height) of a viewable pop-up window of a menu's size, or None."""
        tree = self.x("xwininfo", "-root", "-children")
        for window in re.findall(r"^\s+(0x[0-9a-f]+) ", tree, re.MULTILINE):
            info = self.x("xwininfo", "-id", window)
            if "IsViewable" not in info or "Override Redirect State: yes" not in info:
                continue
            geometry = [int(re.search(name + r":\s+(-?\d+)", info).group(1))
                        for name in ("Absolute upper-left X", "Absolute upper-left Y", "Width",
                                     "Height")]
            if geometry[2] > 2 * PANEL_HEIGHT and geometry[3] > 4 * PANEL_HEIGHT:
                return tuple(geometry)
        return None

    def test_icon_menu_and_exit_in_the_panel(self):
        self.assertIsNone(self.icon_in_panel(), "the icon's colours are in the empty panel")
        self.sandbox.web_folder()
        program = support.Program(self.sandbox, env={
            name: self.environment[name] for name in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                                      "NO_AT_BRIDGE", "XDG_RUNTIME_DIR")})
        self.addCleanup(program.stop)
        program.wait_serving()
        x, y = wait_for(self.icon_in_panel, "the icon in the panel")

        self.assertIsNone(self.menu_window())
        self.x("xdotool", "mousemove", str(x), str(y), "click", "1")
        left, top, width, height = wait_for(self.menu_window, "the menu to open")
        # Exit is the last entry, at the bottom of the menu.
        self.x("xdotool", "mousemove", str(left + width // 2), str(top + height - 16))
        time.sleep(0.5)  # the entry under the pointer is selected before the click
        self.x("xdotool", "click", "1")

        self.assertEqual(program.finish(), (0, ""))
        self.assertFalse(support.port_accepts())
        wait_for(lambda: self.icon_in_panel() is None, "the icon to leave the panel")


if __name__ == "__main__":
    unittest.main(argv=support.parse_arguments(), verbosity=2)
