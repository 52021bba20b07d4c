"""The Linux desktop face of the real program: its StatusNotifierItem and menu on a private session
bus, held by a watcher of our own (sni_watcher.py), and its dialogs in a private X server. Clicks
arrive as a panel sends them, through the menu's Event method; the browser opener is a recording
stand-in."""

import os
import pathlib
import shutil
import signal
import socket
import subprocess
import sys
import time
import unittest

import dbus

import desktop
from desktop import (APP_URL, BASE_URL, MENU_INTERFACE, OPTIONS, ROOT, Desktop, parse_arguments,
                     support, tray_icon_file, version_title, wait_for, write_opener, write_program)

sys.path.insert(0, os.path.join(ROOT, "tools"))
import icon_pngs  # noqa: E402

# What may be linked: libraries that every Debian system has, and on ARM the C library's dynamic
# loader, which holds the stack protector's guard there. Desktop libraries are never linked.
ALLOWED_LIBRARIES = {"libsystemd.so.0", "libz.so.1", "libstdc++.so.6", "libgcc_s.so.1",
                     "libc.so.6", "libm.so.6", "ld-linux-aarch64.so.1", "ld-linux-armhf.so.3"}
ITEM_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)

def menu_table():
    """(type, label, enabled) of the twelve entries, labels as the menu protocol writes them."""
    item = lambda label, enabled=True: ("standard", label, enabled)  # noqa: E731
    separator = ("separator", None, True)
    return [item(version_title(), False), separator, item("Open GM Counter Webapp"),
            item("Interactive Board View"), item("Lab Manual (Printable A4)"), separator,
            item("Online Webapp (%s)" % OPTIONS["online_host"]),
            item("Product Page (geiger__counter.html)"), separator, item("About"), separator,
            item("Exit")]


def icon_pictures():
    """The item's icon images as ImageMagick decodes them, turned to (size, size, ARGB bytes)."""
    pictures = []
    for index, size in enumerate(ITEM_SIZES):
        rgba = subprocess.run(["convert", "%s[%d]" % (tray_icon_file(), index), "-depth", "8",
                               "rgba:-"], check=True, stdout=subprocess.PIPE, timeout=60).stdout
        argb = bytearray(len(rgba))
        argb[0::4], argb[1::4], argb[2::4], argb[3::4] = rgba[3::4], rgba[0::4], rgba[1::4], rgba[2::4]
        pictures.append((size, size, bytes(argb)))
    return pictures


def same_picture(seen, drawn):
    """Whether two (width, height, ARGB bytes) pictures are the same drawing: the same size and
    alpha, and the same colour where they are opaque (Qt premultiplies and rounds the others)."""
    if seen[:2] != drawn[:2]:
        return False
    for at in range(0, len(drawn[2]), 4):
        a, b = seen[2][at:at + 4], drawn[2][at:at + 4]
        if a[0] != b[0] or (b[0] == 255 and max(abs(x - y) for x, y in zip(a[1:], b[1:])) > 1):
            return False
    return True


def unused_display():
    """The number of an X display that no server holds."""
    return next(number for number in range(900, 1000)
                if not os.path.exists("/tmp/.X11-unix/X%d" % number)
                and not os.path.exists("/tmp/.X%d-lock" % number))


class TrayDesktop(Desktop):
    def test_item_picture_tooltip_menu_clicks_about_and_exit(self):
        watcher = self.start_watcher()
        program = self.start_program()
        watcher.wait_line("registered " + self.service)
        self.await_full_menu()

        item = self.item()
        # Run from the build, the program has no theme icon to name; an installed copy names the
        # one installed with it.
        icon_name, theme_path = "", ""
        if desktop.INSTALLED_FROM:
            prefix = pathlib.Path(os.path.realpath(support.PROGRAM[-1])).parents[2]
            icon_name, theme_path = "ostrel-gmc", str(prefix / "share" / "icons")
        for name, value in {"Category": "ApplicationStatus", "Id": "ostrel-gmc",
                            "Title": "Ostrel GM Counter", "Status": "Active", "ItemIsMenu": True,
                            "Menu": "/MenuBar", "IconName": icon_name,
                            "IconThemePath": theme_path}.items():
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
                         [(1, {"label": version_title()}), (2, {})])
        self.assertEqual(self.menu().AboutToShow(0), False)
        self.assertEqual(self.menu().Get(MENU_INTERFACE, "Version",
                                         dbus_interface=dbus.PROPERTIES_IFACE), 3)

        wait_for(self.sandbox.opened, "the first browser launch")
        for entry in (1, 2):  # the greyed title and a separator
            self.click(entry)
        for entry, count in ((3, 2), (4, 3)):
            self.click_until(entry, lambda: len(self.sandbox.opened()) >= count, "a page to open")
        self.assertEqual(self.sandbox.opened(), [APP_URL, APP_URL, BASE_URL + "gmc_interactive.html"])

        # A left click is refused, so that a host that calls Activate opens the menu itself; a host
        # that leaves the context menu to the item is asked to open it.
        item = self.item_methods()
        with self.assertRaises(dbus.exceptions.DBusException) as refused:
            item.Activate(10, 10)
        self.assertEqual(refused.exception.get_dbus_name(), "org.freedesktop.DBus.Error.NotSupported")
        item.ContextMenu(10, 10)
        watcher.wait_line("signal ItemActivationRequested 0 0")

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

    def test_exit_as_soon_as_the_item_is_on_the_bus_ends_the_program(self):
        # Exit may come before the serving task has made and published its server, while it does,
        # or just after: each time the program ends, and with nothing to report.
        for _ in range(10):
            program = self.start_program(wait=False)
            wait_for(lambda: self.bus.name_has_owner(self.service)
                     or program.process.poll() is not None, "the item on the bus")
            # Not introspected: the program may leave the bus in the middle of that.
            menu = dbus.Interface(self.bus.get_object(self.service, "/MenuBar", introspect=False),
                                  MENU_INTERFACE)
            deadline = time.monotonic() + 30
            while program.process.poll() is None and time.monotonic() < deadline:
                try:
                    menu.Event(12, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0))
                except dbus.exceptions.DBusException:
                    pass  # the menu is not filled yet, or the program has just left the bus
            status, err = program.finish()
            self.assertEqual(status, 0, err)
            self.assertNotIn("Server failed", err)
            wait_for(lambda: not support.port_accepts(), "the port to close")

    def test_item_icons_are_drawn_at_every_size_and_the_windows_ones_are_the_same(self):
        drawn = dict(icon_pngs.png_images(pathlib.Path(tray_icon_file()).read_bytes()))
        self.assertEqual(tuple(drawn), ITEM_SIZES)
        committed = pathlib.Path(ROOT, "src", "assets", "icon.ico").read_bytes()
        for side, image in icon_pngs.png_images(committed):
            self.assertEqual(drawn[side], image, side)

    def install_copy(self):
        """The program installed in a prefix of the sandbox with its theme icons; returns the
        prefix."""
        prefix = pathlib.Path(self.sandbox.path, "prefix")
        folder = prefix / "lib" / "ostrel-gmc"
        folder.mkdir(parents=True)
        shutil.copy(support.PROGRAM[0], folder / "ostrel-gmc")
        icon_pngs.write_theme(tray_icon_file(), prefix / "share" / "icons" / "hicolor", "ostrel-gmc")
        return prefix

    def test_installed_copy_names_its_theme_icon(self):
        prefix = self.install_copy()
        self.start_program(program=[str(prefix / "lib" / "ostrel-gmc" / "ostrel-gmc")])
        self.await_full_menu()
        item = self.item()
        self.assertEqual((item["IconName"], item["IconThemePath"]),
                         ("ostrel-gmc", str(prefix / "share" / "icons")))

    def test_activation_token_goes_to_the_next_launch_only(self):
        write_opener(self.sandbox, 'printf "%%s %%s\\n" "${XDG_ACTIVATION_TOKEN:-none}" "$*" >> "%s"\n'
                     % self.sandbox.opened_log)
        self.start_program()
        self.await_full_menu()
        wait_for(self.sandbox.opened, "the first browser launch")
        self.item_methods().ProvideXdgActivationToken("token-1")
        self.click_until(3, lambda: len(self.sandbox.opened()) >= 2, "a page to open")
        self.click_until(4, lambda: len(self.sandbox.opened()) >= 3, "a page to open")
        self.assertEqual(self.sandbox.opened(), ["none " + APP_URL, "token-1 " + APP_URL,
                                                 "none " + BASE_URL + "gmc_interactive.html"])

    def test_an_open_dialog_ends_with_the_program(self):
        program = self.start_program()
        self.await_full_menu()
        self.click_until(10, self.dialogs, "the About dialog")
        program.process.send_signal(signal.SIGTERM)
        self.assertEqual(program.finish()[0], 0)
        wait_for(lambda: not self.dialogs(), "the About dialog to close")

    def window_property(self, window, *name):
        return subprocess.run(["xprop", "-id", window, "-notype", *name], env=self.environment,
                              check=True, stdout=subprocess.PIPE, text=True, timeout=30).stdout

    def window_icon(self, window):
        """(width, height, ARGB bytes) of each picture of the window's _NET_WM_ICON."""
        words = self.window_property(window, "32c", "_NET_WM_ICON").split("=", 1)[1]
        numbers = [int(word) for word in words.replace(",", " ").split()]
        pictures = []
        while numbers:
            width, height = numbers[:2]
            pixels = numbers[2:2 + width * height]
            pictures.append((width, height, b"".join(pixel.to_bytes(4, "big") for pixel in pixels)))
            numbers = numbers[2 + width * height:]
        return pictures

    def window_shows(self, window, picture):
        """Whether the window's contents hold the (size, size, ARGB bytes) picture unscaled: its
        opaque pixels, give or take rounding, somewhere in the window."""
        ppm = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"],
                             env=self.environment, check=True, stdout=subprocess.PIPE,
                             timeout=30).stdout
        magic, width, height, _, pixels = ppm.split(maxsplit=4)
        width, height, side = int(width), int(height), picture[0]
        opaque = [(at // 4 % side, at // 4 // side, picture[2][at + 1:at + 4])
                  for at in range(0, len(picture[2]), 4) if picture[2][at] == 255]

        def near(x, y, colour):
            at = (y * width + x) * 3
            return max(abs(a - b) for a, b in zip(pixels[at:at + 3], colour)) <= 2

        first_x, first_y, first_colour = opaque[0]
        for y in range(height - side + 1):
            for x in range(width - side + 1):
                if near(x + first_x, y + first_y, first_colour) and all(
                        near(x + dx, y + dy, colour) for dx, dy, colour in opaque):
                    return True
        return False

    def test_dialogs_show_the_programs_name_and_icon(self):
        # zenity, then kdialog where zenity cannot open the display (a stand-in that says so).
        picture = next(p for p in icon_pictures() if p[0] == 48)
        prefix = self.install_copy()
        program_file = str(prefix / "lib" / "ostrel-gmc" / "ostrel-gmc")
        # GTK finds the theme by name, as it does for a package installed in /usr.
        data_folders = {"XDG_DATA_DIRS": "%s:/usr/share" % (prefix / "share")}
        for dialog, window_class in (("zenity", '"ostrel-gmc", "ostrel-gmc"'),
                                     ("kdialog", '"ostrel-gmc", "kdialog"')):
            with self.subTest(dialog):
                if dialog == "kdialog":
                    write_program(self.sandbox, "zenity",
                                  'echo "cannot open display" >&2\nexit 1\n')
                program = self.start_program(program=[program_file], env=data_folders)
                try:
                    self.await_full_menu()
                    window = self.click_until(10, self.dialogs, "the About dialog")[0]
                    self.assertIn("WM_CLASS = " + window_class,
                                  self.window_property(window, "WM_CLASS"))
                    self.assertTrue(any(same_picture(icon, picture)
                                        for icon in self.window_icon(window)),
                                    "the window's icon is not the program's")
                    if dialog == "zenity":
                        self.assertTrue(self.window_shows(window, picture),
                                        "the box does not show the program's icon")
                finally:
                    self.assertEqual(program.stop()[0], 0)
                wait_for(lambda: not self.dialogs(), "the About dialog to close with the program")

    def test_a_dialog_ended_by_a_signal_counts_as_dismissed(self):
        # The next dialog program would record its start.
        started = os.path.join(self.sandbox.path, "kdialog-started")
        write_program(self.sandbox, "kdialog", 'touch "%s"\n' % started)
        program = self.start_program()
        self.await_full_menu()
        window = self.click_until(10, self.dialogs, "the About dialog")[0]
        pid = int(self.window_property(window, "_NET_WM_PID").split("=")[1])
        os.kill(pid, signal.SIGTERM)
        wait_for(lambda: not self.dialogs(), "the killed dialog to close")
        # The menu's task is free again: About shows a new box of the same program.
        window = self.click_until(10, self.dialogs, "the About dialog again")[0]
        self.assertFalse(os.path.exists(started))
        subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", "--window", window,
                        "Return"], env=self.environment, check=True, timeout=30)
        wait_for(lambda: not self.dialogs(), "the About dialog to close")
        self.assertEqual(program.stop()[0], 0)

    def test_a_dialog_that_cannot_open_the_display_falls_back_to_standard_error(self):
        # A program already listening on the port makes the notice that says so.
        with socket.socket() as listener:
            listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            listener.bind(("127.0.0.1", 8012))
            listener.listen()
            program = support.Program(self.sandbox, env={"DISPLAY": ":%d" % unused_display()})
            status, err = program.finish()
        self.assertEqual(status, 0)
        self.assertIn("Already running at " + APP_URL, err)

    def test_a_watcher_that_starts_later_or_again_gets_the_item(self):
        program = self.start_program()
        # The full menu comes after the item's first try to register, which finds no watcher.
        self.await_full_menu()
        watcher = self.start_watcher()
        watcher.wait_line("registered " + self.service)
        watcher.stop()

        again = self.start_watcher()
        again.wait_line("registered " + self.service)
        self.assertEqual(len(self.item()["IconPixmap"]), len(ITEM_SIZES))
        self.assertEqual(self.item()["ToolTip"][2:], ("Ostrel GM Counter", APP_URL))
        self.assertEqual(self.entries(), menu_table())

        program.process.send_signal(signal.SIGTERM)
        status, err = program.finish()
        self.assertEqual(status, 0)
        again.wait_line("unregistered " + self.service)
        self.assertRegex(err, r"\Atray: no StatusNotifierWatcher took the icon \([^\n]*\); "
                              r"it shows when a panel starts one\n\Z")

    def test_links_no_desktop_library(self):
        # The program's own file, after any emulator that runs it.
        dynamic = subprocess.run(["readelf", "-d", support.PROGRAM[-1]], check=True,
                                 stdout=subprocess.PIPE, text=True, timeout=60).stdout
        needed = {line.split("[")[1].rstrip("]") for line in dynamic.splitlines()
                  if "(NEEDED)" in line}
        self.assertTrue(needed)
        self.assertLessEqual(needed, ALLOWED_LIBRARIES)


if __name__ == "__main__":
    unittest.main(argv=parse_arguments(), verbosity=2)
