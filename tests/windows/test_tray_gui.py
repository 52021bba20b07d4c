"""GUI checks of the Windows program under Wine: tray icon, menu, About, Exit, the other ways the loop
ends, and the start-up notices. Runs in a private X server and a private Wine prefix; a small Windows
helper reads and answers message boxes and reports the open menu; xdotool clicks and types.

Wine without an X tray puts the icons into a top-level window titled "Wine System Tray", sends raw
mouse messages to the icon's callback, and opens http addresses with winebrowser, which here runs a
recording script instead of a browser.
"""

import argparse
import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

PORT = 8012
ADDRESS = ("127.0.0.1", PORT)
BASE_URL = "http://127.0.0.1:8012/"
APP_URL = BASE_URL + "gmc.html"
APP_TITLE = "Ostrel GM Counter"
TRAY_TITLE = "Wine System Tray"
WINDOW_CLASS = "OstrelGmcTray"
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WINE_RUN = os.path.join(ROOT, "tests", "windows", "wine-run")
# How long what the tests wait for may take on a loaded machine, where every Wine start is slow. The
# bound only keeps a failure from hanging.
WAIT = 120
# Where the tray window is moved, so that a menu has room above the cursor.
TRAY_AT = (600, 600)

sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import held_connections  # noqa: E402
import support  # noqa: E402

OPTIONS = None


def parse_arguments():
    global OPTIONS
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--program", required=True)
    parser.add_argument("--helper", required=True)
    parser.add_argument("--work", default=os.path.join(ROOT, "build", "tray-gui"))
    parser.add_argument("--online-host", default="ostrel.example")
    parser.add_argument("--home-page", default="https://www.ostrel.example/")
    parser.add_argument("--version", required=True, help="the version of project()")
    OPTIONS, rest = parser.parse_known_args()
    OPTIONS.program = os.path.abspath(OPTIONS.program)
    OPTIONS.helper = os.path.abspath(OPTIONS.helper)
    OPTIONS.work = os.path.abspath(OPTIONS.work)
    return [sys.argv[0]] + rest


def version_title():
    return APP_TITLE + " " + OPTIONS.version


def wait_for(predicate, what, seconds=WAIT):
    return support.wait_until(predicate, seconds, what)


def port_accepts():
    return support.port_accepts(timeout=0.5)


def wait_for_free_port():
    # Other suites take the fixed port too; CTest keeps them apart, a run by hand may not.
    wait_for(lambda: not port_accepts(), "port 8012 to be free", 300)


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


class Desktop:
    """A private X server and Wine prefix, with winebrowser pointed at a recording script."""

    def __init__(self, work):
        self.work = work
        os.makedirs(work, exist_ok=True)
        self.temp = tempfile.mkdtemp(prefix="gmc-gui-")
        # Xvfb takes a free display itself and reports it once it accepts clients: a display
        # chosen here could be taken by another run before the server claimed it.
        reader, writer = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(writer), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
            pass_fds=(writer,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(writer)
        self.display = self._reported_display(reader)
        self.env = dict(os.environ)
        self.env.pop("OSTREL_GMC_WEBROOT", None)
        self.env.update(DISPLAY=self.display, WINEPREFIX=os.path.join(work, "wineprefix"),
                        WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        self.opened_log = os.path.join(self.temp, "opened.log")
        recorder = os.path.join(self.temp, "record-browser")
        with open(recorder, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s"\n' % self.opened_log)
        os.chmod(recorder, 0o755)
        self.wine(["reg", "add", r"HKCU\Software\Wine\WineBrowser", "/v", "Browsers", "/d",
                   recorder, "/f"], check=True)
        self.web_root = os.path.join(self.temp, "webapp")
        os.makedirs(self.web_root)
        with open(os.path.join(self.web_root, "gmc.html"), "w") as f:
            f.write("<!doctype html><title>gmc</title>\n")
        self.shots = 0

    def _reported_display(self, reader, seconds=WAIT):
        with os.fdopen(reader) as report:
            number = report.readline().strip() if select.select([report], [], [], seconds)[0] else ""
        if not number:
            self.xvfb.kill()
            raise AssertionError("the X server reported no display within %ds" % seconds)
        return ":" + number

    def close(self):
        subprocess.run([WINE_RUN, "wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        self.xvfb.terminate()
        self.xvfb.wait(timeout=30)
        shutil.rmtree(self.temp, ignore_errors=True)

    def wine(self, arguments, check=False, timeout=120):
        result = subprocess.run([WINE_RUN] + arguments, env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, timeout=timeout)
        if check and result.returncode != 0:
            raise AssertionError("%r ended with %d" % (arguments, result.returncode))
        return result

    def helper(self, *arguments, timeout=120):
        """Runs the helper; returns its output as text, or None when what it seeks is not there."""
        result = self.wine([OPTIONS.helper] + list(arguments), timeout=timeout)
        return result.stdout.decode("utf-8") if result.returncode == 0 else None

    def seek(self, what, *arguments, seconds=WAIT):
        """Has the helper look for a window until it shows; returns the helper's output."""
        output = self.helper("wait", str(seconds), *arguments, timeout=seconds + 120)
        if output is None:
            raise AssertionError("timed out waiting for " + what)
        return output

    def xdotool(self, *arguments):
        return subprocess.run(["xdotool"] + [str(a) for a in arguments], env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              check=False).stdout.decode().split()

    def opened(self):
        try:
            with open(self.opened_log) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def screenshot(self, name, keep=True):
        """Saves the screen under the work folder and returns the file's path. Kept shots are
        numbered in order; the others overwrite one scratch file."""
        if keep:
            self.shots += 1
            name = "%02d-%s" % (self.shots, name)
        path = os.path.join(self.work, name + ".png")
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True)
        return path

    @staticmethod
    def pixels(path, left, top, width, height):
        """The RGB triples of a rectangle of a screenshot, row by row."""
        raw = subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (width, height, left, top),
                              "+repage", "-depth", "8", "rgb:-"], stdout=subprocess.PIPE,
                             check=True).stdout
        return [[tuple(raw[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
                for y in range(height)]

    # The tray window and the icon in it.

    def tray_window(self):
        found = self.xdotool("search", "--onlyvisible", "--name", TRAY_TITLE)
        return found[0] if found else None

    def tray_geometry(self, window):
        output = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=self.env,
                                stdout=subprocess.PIPE, check=True).stdout.decode()
        values = dict(line.split("=", 1) for line in output.split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def yellow_in_tray(self):
        """Counts the icon's bright yellow pixels in the tray window; 0 when there is no window."""
        window = self.tray_window()
        if window is None:
            return 0
        x, y, width, height = self.tray_geometry(window)
        shot = self.screenshot("tray-check", keep=False)
        return sum(1 for row in self.pixels(shot, x, y, width, height) for (r, g, b) in row
                   if r > 200 and g > 150 and b < 100)

    def icon_position(self):
        """Waits for the icon with its picture, moves the tray window to TRAY_AT, returns a point on
        the icon."""
        window = wait_for(self.tray_window, "the tray window")
        self.xdotool("windowmove", window, *TRAY_AT)
        wait_for(lambda: self.tray_geometry(window)[:2] == TRAY_AT, "the tray window to move")
        wait_for(lambda: self.yellow_in_tray() > 10, "the icon's picture")
        return TRAY_AT[0] + 10, TRAY_AT[1] + 10

    def open_menu(self, button=3):
        x, y = self.icon_position()
        self.xdotool("mousemove", x, y, "click", button)
        return self.point_into_menu()

    def point_into_menu(self):
        """Waits for the menu and returns the helper's report on it, taken before the pointer moves
        onto the menu's top edge, which holds no entry: keys go to the window under the pointer."""
        report = self.seek("the menu", "menu")
        left, top = map(int, report.split("\n")[0].split()[1:3])
        self.xdotool("mousemove", left + 20, top + 1)
        return report

    def close_menu(self):
        self.point_into_menu()
        self.xdotool("key", "Escape")
        wait_for(lambda: self.helper("menu") is None, "the menu to close")

    def choose(self, downs):
        """Opens the menu and picks the entry that `downs` presses of the Down key reach."""
        self.open_menu(button=1)
        self.xdotool("key", *(["Down"] * downs + ["Return"]))


class Program:
    def __init__(self, desktop, web_root=True, cwd=None, program=None, log=None):
        env = dict(desktop.env)
        if web_root:
            env["OSTREL_GMC_WEBROOT"] = windows_path(desktop.web_root)
        self.log = log
        with open(log or os.devnull, "wb") as errors:
            self.process = subprocess.Popen([WINE_RUN, program or OPTIONS.program],
                                            cwd=cwd or desktop.temp, env=env,
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=errors)

    def tray_log(self):
        """The tray facility's lines in the program's standard error, when it was kept."""
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return [line for line in f.read().splitlines() if line.startswith("tray: ")]

    def running(self):
        return self.process.poll() is None

    def status(self, seconds=WAIT):
        return self.process.wait(timeout=seconds)

    def kill(self):
        if self.running():
            self.process.kill()
            self.process.wait()


def box_text(desktop, caption):
    return desktop.seek("the box " + repr(caption), "box-text", caption)


def press_ok(desktop, caption):
    """Presses OK until the box has gone: after the tray menu took the foreground from it, Wine's
    box lets the first press pass."""
    if desktop.helper("box-text", caption) is None:
        raise AssertionError("no box " + repr(caption))
    wait_for(lambda: desktop.helper("box-ok", caption) is None, "the box to close")


DESKTOP = None


def setUpModule():
    global DESKTOP
    DESKTOP = Desktop(OPTIONS.work)


def tearDownModule():
    DESKTOP.close()


class TrayTest(unittest.TestCase):
    def setUp(self):
        wait_for_free_port()
        self.desktop = DESKTOP
        self.program = None

    def tearDown(self):
        if self.program is not None:
            self.program.kill()
        wait_for(lambda: not port_accepts(), "the port to be free")

    def start(self, log=None):
        self.program = Program(self.desktop, log=log)
        wait_for(port_accepts, "the server")
        return self.program

    def assert_ended_cleanly(self):
        wait_for(lambda: self.desktop.yellow_in_tray() == 0, "the icon to go")
        wait_for(lambda: not port_accepts(), "the port to close")
        self.assertEqual(self.program.status(), 0)

    def test_menu_about_and_exit(self):
        desktop = self.desktop
        before = len(desktop.opened())
        self.start()
        wait_for(lambda: len(desktop.opened()) > before, "the first browser launch")
        self.assertEqual(desktop.opened()[before:], [APP_URL])

        # Either button's release opens the menu with its lower left corner at the cursor.
        for button in (3, 1):
            report = desktop.open_menu(button).split("\n")
            shot = desktop.screenshot("menu-button-%d" % button)
            left, top, right, bottom = map(int, report[0].split()[1:])
            cursor = tuple(map(int, report[1].split()[1:]))
            self.assertEqual((left, bottom), cursor, report)
            if button == 3:
                self.assert_title_greyed(shot, left, top, right - left, bottom - top)
            desktop.close_menu()

        # A press without its release opens nothing.
        x, y = desktop.icon_position()
        desktop.xdotool("mousemove", x, y, "mousedown", 3)
        time.sleep(1)
        self.assertIsNone(desktop.helper("menu"))
        desktop.xdotool("mouseup", 3)
        desktop.close_menu()

        # Entries in order: the keyboard passes the separators, and the title cannot be chosen.
        pages = [APP_URL, BASE_URL + "gmc_interactive.html", BASE_URL + "gm_manual.html",
                 "https://%s/gmc.html" % OPTIONS.online_host,
                 "https://%s/geiger_counter.html" % OPTIONS.online_host]
        for downs, page in enumerate(pages, start=2):
            count = len(desktop.opened())
            desktop.choose(downs)
            wait_for(lambda: len(desktop.opened()) > count, "a launch of " + page)
            self.assertEqual(desktop.opened()[count:], [page])

        # The title launches nothing; About comes after the pages.
        count = len(desktop.opened())
        desktop.choose(1)
        if desktop.helper("menu") is not None:
            desktop.close_menu()
        desktop.choose(7)
        self.assertEqual(box_text(desktop, version_title()), self.about_text())
        self.assertEqual(len(desktop.opened()), count)
        desktop.screenshot("about")

        # Exit while the box is open is lost, not kept for later.
        desktop.choose(8)
        time.sleep(1)
        self.assertTrue(self.program.running())
        press_ok(desktop, version_title())
        count = len(desktop.opened())
        desktop.choose(2)
        wait_for(lambda: len(desktop.opened()) > count, "a launch after the box")
        self.assertTrue(self.program.running())

        # A new taskbar gets the icon again, with its picture, and the menu still works.
        self.assertIsNotNone(desktop.helper("taskbar-created", timeout=WAIT + 120))
        count = len(desktop.opened())
        desktop.choose(3)
        wait_for(lambda: len(desktop.opened()) > count, "a launch after the new taskbar")
        self.assertEqual(desktop.opened()[count:], [pages[1]])

        desktop.choose(8)
        self.assert_ended_cleanly()

    def assert_title_greyed(self, shot, left, top, width, height):
        """The title's text is drawn grey, the first page item's in black."""
        # Inside the menu's frame.
        rows = self.desktop.pixels(shot, left + 3, top, width - 6, height)
        width -= 6
        background = max(set(rows[height // 2]), key=rows[height // 2].count)

        def inked(row):
            return [p for p in row if abs(sum(p) - sum(background)) > 90]

        # Separators are lines across nearly the whole menu; text rows lie between them.
        separators = [y for y in range(2, height - 2) if len(inked(rows[y])) > width * 0.8]
        self.assertGreaterEqual(len(separators), 4, "separators")
        title = [p for row in rows[2:separators[0] - 1] for p in inked(row)]
        first_item = [p for row in rows[separators[0] + 3:separators[0] + 18] for p in inked(row)]
        self.assertTrue(title, "no title text")
        self.assertEqual(sum(1 for p in title if max(p) < 60), 0, "black pixels in the title")
        self.assertGreater(sum(1 for p in first_item if max(p) < 60), 0, "no black in the first item")

    def about_text(self):
        online_app = "https://%s/gmc.html" % OPTIONS.online_host
        product = "https://%s/geiger_counter.html" % OPTIONS.online_host
        return ("Offline Web Serial launcher for the Ostrel Geiger-Muller Counter.\n\n"
                "Local webapp:\n  " + APP_URL + "\n" + "Lab manual:\n  " + BASE_URL +
                "gm_manual.html\n\n" + "Online webapp:\n  " + online_app + "\n" +
                "Product page:\n  " + product + "\n\n" + OPTIONS.home_page)

    def test_exit_while_downloads_run_cuts_every_connection(self):
        desktop = self.desktop
        held_connections.write_big_file(desktop.web_root)
        self.addCleanup(os.remove, os.path.join(desktop.web_root, held_connections.BIG_NAME))
        self.start(log=os.path.join(desktop.temp, "exit-while-downloading.log"))
        desktop.icon_position()
        held = held_connections.hold(ADDRESS)
        desktop.choose(8)
        # Read on only once the listener has closed: the quit takes a while here, and a download
        # drained meanwhile would rightly run to its end.
        wait_for(lambda: not port_accepts(), "the port to close")
        self.assertEqual(held_connections.unfinished(held), [])
        self.assert_ended_cleanly()
        # The facility logs an exit callback that outlasted the wait.
        self.assertEqual(self.program.tray_log(), [])

    def test_close_request_from_elsewhere_ends_the_loop(self):
        self.start()
        self.desktop.icon_position()
        self.assertIsNotNone(self.desktop.helper("close", WINDOW_CLASS))
        self.assert_ended_cleanly()

    def test_installer_close_request_quits_and_ends_with_0(self):
        # What the Restart Manager sends when an install or removal needs the program's files.
        self.start()
        self.desktop.icon_position()
        self.assertEqual(self.desktop.helper("end-session", WINDOW_CLASS, "close-app"), "allowed\n")
        self.assert_ended_cleanly()

    def test_log_off_removes_the_icon_and_stops_the_server_and_leaves_the_end_to_windows(self):
        self.start()
        self.desktop.icon_position()
        self.assertEqual(self.desktop.helper("end-session", WINDOW_CLASS, "log-off"), "allowed\n")
        wait_for(lambda: self.desktop.yellow_in_tray() == 0, "the icon to go")
        wait_for(lambda: not port_accepts(), "the port to close")
        # A quit would end the process within moments of closing the port.
        time.sleep(3)
        self.assertTrue(self.program.running())

    def test_end_of_session_removes_the_icon_and_stops_the_server(self):
        self.start()
        self.desktop.icon_position()
        self.desktop.wine(["wineboot", "--end-session"])
        wait_for(lambda: self.desktop.yellow_in_tray() == 0, "the icon to go")
        wait_for(lambda: not port_accepts(), "the port to close")


class StartUpNoticeTest(unittest.TestCase):
    """The three notices before the tray exists: caption, exact text, status after OK."""

    def setUp(self):
        wait_for_free_port()
        self.desktop = DESKTOP
        self.program = None
        self.holder = None

    def tearDown(self):
        if self.program is not None:
            self.program.kill()
        if self.holder is not None:
            # Wakes a thread blocked in accept, which a bare close would not.
            try:
                self.holder.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.holder.close()

    def answer_notice(self):
        text = box_text(self.desktop, APP_TITLE)
        self.desktop.screenshot("notice")
        press_ok(self.desktop, APP_TITLE)
        return text, self.program.status()

    def test_web_folder_not_found(self):
        # A copy of the program in an empty folder, started there, finds no web folder anywhere.
        alone = tempfile.mkdtemp(prefix="gmc-alone-", dir=self.desktop.temp)
        program = shutil.copy(OPTIONS.program, alone)
        self.program = Program(self.desktop, web_root=False, cwd=alone, program=program)
        text, status = self.answer_notice()
        self.assertEqual(text, "webapp not found (need gmc.html next to the executable in a "
                               "webapp/ folder)")
        self.assertEqual(status, 1)

    def test_already_running(self):
        self.holder = socket.socket()
        self.holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.holder.bind(ADDRESS)
        self.holder.listen(16)
        threading.Thread(target=self.accept_all, args=(self.holder,), daemon=True).start()
        before = len(self.desktop.opened())
        self.program = Program(self.desktop)
        text = box_text(self.desktop, APP_TITLE)
        # The browser was sent to the running copy while the notice waits for its answer. The
        # opener runs on its own, so its record may come after the box has shown.
        wait_for(lambda: len(self.desktop.opened()) > before, "the browser launch")
        self.assertEqual(self.desktop.opened()[before:], [APP_URL])
        press_ok(self.desktop, APP_TITLE)
        self.assertEqual(text, "Already running at " + APP_URL +
                         "\nOpened in your browser.\nStop it from the existing tray icon.")
        self.assertEqual(self.program.status(), 0)
        self.assertIsNone(self.desktop.tray_window())

    @staticmethod
    def accept_all(listener):
        # The peer closes first, so no connection lingers on this side of port 8012 to keep the
        # program of a later test from binding it.
        try:
            while True:
                connection = listener.accept()[0]
                connection.settimeout(10)
                while connection.recv(1024):
                    pass
                connection.close()
        except OSError:
            return

    @staticmethod
    def bind(holder):
        try:
            holder.bind(ADDRESS)
            return True
        except OSError:
            return False

    def test_port_held_without_listening(self):
        # Bound but not listening: the probe is refused, the bind fails.
        self.holder = socket.socket()
        wait_for(lambda: self.bind(self.holder), "port 8012 to be free of old connections", 120)
        self.program = Program(self.desktop)
        text, status = self.answer_notice()
        prefix = "Server failed to bind 127.0.0.1:8012:\nlisten tcp 127.0.0.1:8012: bind: "
        self.assertTrue(text.startswith(prefix), repr(text))
        reason = text[len(prefix):]
        self.assertTrue(reason and not reason.endswith("\n"), repr(text))
        self.assertEqual(status, 1)


if __name__ == "__main__":
    unittest.main(argv=parse_arguments(), verbosity=2)
