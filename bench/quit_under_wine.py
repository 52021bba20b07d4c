"""Exit from the tray menu under Wine, repeated: how long the quit takes and how often it goes wrong.

Each run starts the Windows program in the GUI tests' private X server and Wine prefix, holds stalled
downloads and idle connections, chooses Exit, and times from the key press to the closed port and to
the end of the process. A run is faulty when the program does not end with status 0 within a minute,
a connection is not cut, or the program's standard error holds anything beyond Wine's own notes.
Bounded: --runs runs, each with its deadlines. Needs port 8012 free: run it in a private network
namespace, as ./test runs the tests.
"""

import argparse
import os
import statistics
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "windows"))
import test_tray_gui as gui  # noqa: E402
from test_tray_gui import held_connections  # noqa: E402

ARGUMENTS = argparse.ArgumentParser(description=__doc__.splitlines()[0])
ARGUMENTS.add_argument("--program", default=os.path.join(ROOT, "build/windows/ostrel-gmc.exe"))
ARGUMENTS.add_argument("--helper",
                       default=os.path.join(ROOT, "build/windows/tests/windows/gui_helper.exe"))
ARGUMENTS.add_argument("--work", default=os.path.join(ROOT, "build/windows/tray-gui"))
ARGUMENTS.add_argument("--runs", type=int, default=20)
ARGUMENTS.add_argument("--downloads", type=int, default=6, help="stalled downloads held at Exit")
ARGUMENTS.add_argument("--idle", type=int, default=2, help="idle connections held at Exit")
ARGUMENTS.add_argument("--winedebug", default="-all,err+seh",
                       help="Wine's log channels; the default keeps its unhandled exceptions")
# Lines that Wine itself writes to standard error on this machine, not the program.
WINE_NOTES = ("it looks like wine32 is missing", "multiarch needs to be enabled",
              'execute "dpkg --add-architecture', "apt-get install wine32")


def one_run(desktop, number, options):
    log = os.path.join(desktop.temp, "quit-%d.log" % number)
    program = gui.Program(desktop, log=log)
    try:
        gui.wait_for(gui.port_accepts, "the server")
        desktop.icon_position()
        held = held_connections.hold(gui.ADDRESS, options.downloads, options.idle)
        desktop.open_menu(button=1)
        desktop.xdotool("key", *(["Down"] * 8))
        pressed = time.monotonic()
        desktop.xdotool("key", "Return")
        gui.wait_for(lambda: not gui.port_accepts(), "the port to close", 60)
        closed = time.monotonic() - pressed
        uncut = held_connections.unfinished(held)
        status = program.status(60)
        ended = time.monotonic() - pressed
    except Exception as failure:  # a hang or a missing window counts as a fault of this run
        program.kill()
        return None, None, "%s: %s" % (type(failure).__name__, failure)
    with open(log, encoding="utf-8", errors="replace") as f:
        own = [line for line in f.read().splitlines() if not line.startswith(WINE_NOTES)]
    fault = []
    if status != 0:
        fault.append("status %d" % status)
    if uncut:
        fault.append("connections not cut: %r" % uncut)
    if own:
        fault.append("standard error: %r" % own[:5])
    return closed, ended, "; ".join(fault)


def main():
    options = ARGUMENTS.parse_args()
    gui.OPTIONS = argparse.Namespace(program=os.path.abspath(options.program),
                                     helper=os.path.abspath(options.helper), work=options.work)
    desktop = gui.Desktop(options.work)
    desktop.env["WINEDEBUG"] = options.winedebug
    held_connections.write_big_file(desktop.web_root)
    closed_times, end_times, faults = [], [], []
    try:
        for number in range(1, options.runs + 1):
            gui.wait_for_free_port()
            closed, ended, fault = one_run(desktop, number, options)
            if ended is not None:
                closed_times.append(closed)
                end_times.append(ended)
                print("run %d: port closed after %.2f s, process ended after %.2f s %s" %
                      (number, closed, ended, fault), flush=True)
            else:
                print("run %d: %s" % (number, fault), flush=True)
            if fault:
                faults.append(number)
    finally:
        desktop.close()
    print("runs: %d, faulty: %d %s" % (options.runs, len(faults), faults))
    for name, times in (("port closed", closed_times), ("process ended", end_times)):
        if times:
            print("%s after Exit: median %.2f s, lowest %.2f s, highest %.2f s" %
                  (name, statistics.median(times), min(times), max(times)))


if __name__ == "__main__":
    main()
