"""The launcher with a big folder and with removed files: memory of stalled readers of a big
listing, a small file's wait while listings are made, and how soon removed files are let go.

Every wait is bounded. Needs port 8012 free: run it in a private network namespace.
"""

import argparse
import os
import signal
import socket
import statistics
import subprocess
import tempfile
import threading
import time

from quiet_opener import quiet_path

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ARGUMENTS = argparse.ArgumentParser(description=__doc__.splitlines()[0])
ARGUMENTS.add_argument("--launcher", default=os.path.join(ROOT, "build/linux/ostrel-gmc"))
ARGUMENTS.add_argument("--entries", type=int, default=100_000)
ARGUMENTS.add_argument("--readers", type=int, default=100)
OPTIONS = ARGUMENTS.parse_args()
PORT = 8012
REMOVED_FILES = 10
REMOVED_SIZE = 38_400_000




def make_folder(base):
    www = os.path.join(base, "www")
    big = os.path.join(www, "big")
    os.makedirs(big)
    with open(os.path.join(www, "1k.bin"), "wb") as f:
        f.write(os.urandom(1024))
    with open(os.path.join(www, "gmc.html"), "wb") as f:
        f.write(b"<!doctype html><title>gmc</title>\n")
    for i in range(OPTIONS.entries):
        open(os.path.join(big, "entry-%06d-%s.txt" % (i, "x" * 40)), "w").close()
    return www


def port_open():
    try:
        socket.create_connection(("127.0.0.1", PORT), timeout=0.2).close()
        return True
    except OSError:
        return False


def start(base, www):
    if port_open():
        raise RuntimeError("port %d is taken: run this in a private network namespace" % PORT)
    env = dict(os.environ, OSTREL_GMC_WEBROOT=www, PATH=quiet_path(base))
    process = subprocess.Popen([OPTIONS.launcher], env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while not port_open():
        if time.monotonic() > deadline or process.poll() is not None:
            raise RuntimeError("the launcher did not open its port")
        time.sleep(0.01)
    return process


def stop(process):
    process.send_signal(signal.SIGTERM)
    process.wait(timeout=30)


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS")


def fetch(path, timeout=60):
    """Seconds until the whole answer has arrived, and its body's length."""
    begun = time.monotonic()
    with socket.create_connection(("127.0.0.1", PORT), timeout=timeout) as s:
        s.sendall(("GET %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n" % path).encode())
        data = b""
        while chunk := s.recv(1 << 20):
            data += chunk
    if not data.startswith(b"HTTP/1.1 200"):
        raise RuntimeError("%s: %r" % (path, data[:80]))
    return time.monotonic() - begun, len(data.partition(b"\r\n\r\n")[2])


def stalled_reader(path):
    """A connection that asks, takes the first bytes of the answer, and reads no more."""
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.settimeout(60)
    s.connect(("127.0.0.1", PORT))
    s.sendall(("GET %s HTTP/1.1\r\nHost: x\r\n\r\n" % path).encode())
    if not s.recv(16):
        raise RuntimeError("no answer")
    return s


def small_file_waits(seconds):
    """Waits for a fresh GET of the 1 KiB file, one after another for `seconds`."""
    waits = []
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        waits.append(fetch("/1k.bin", timeout=10)[0])
    return waits


def stalled_round(pid, www, case):
    """RSS added by stalled readers of the big listing, and small-file waits meanwhile."""
    big = os.path.join(www, "big")
    if case == "left alone":
        time.sleep(max(0, os.stat(big).st_ctime + 2.5 - time.time()))
    else:
        open(os.path.join(big, "new-%d" % time.monotonic_ns()), "w").close()
    before = rss_kib(pid)
    readers = []
    waits = []
    sampler = threading.Thread(target=lambda: waits.extend(small_file_waits(1.5)))
    sampler.start()
    for i in range(OPTIONS.readers):
        if case == "changed before each":
            open(os.path.join(big, "new-%d" % time.monotonic_ns()), "w").close()
        readers.append(stalled_reader("/big/"))
    sampler.join()
    added = rss_kib(pid) - before
    print("%d stalled readers, folder %s: %.1f MiB added; 1 KiB GET meanwhile: median %.1f ms, "
          "slowest %.1f ms of %d"
          % (OPTIONS.readers, case, added / 1024, statistics.median(waits) * 1000,
             max(waits) * 1000, len(waits)))
    for reader in readers:
        reader.close()
    time.sleep(1)


def listing_figures(pid, www):
    made, size = fetch("/big/")
    print("listing of %d entries: %d bytes; first answer %.0f ms" % (OPTIONS.entries, size,
                                                                     made * 1000))
    for case in ("left alone", "just changed", "changed before each"):
        stalled_round(pid, www, case)


def deleted_descriptors(pid):
    count = 0
    for name in os.listdir("/proc/%d/fd" % pid):
        try:
            if os.readlink("/proc/%d/fd/%s" % (pid, name)).endswith(" (deleted)"):
                count += 1
        except OSError:
            pass
    return count


def removed_file_figures(pid, www):
    paths = []
    for i in range(REMOVED_FILES):
        path = os.path.join(www, "removed-%d.bin" % i)
        with open(path, "wb") as f:
            f.truncate(REMOVED_SIZE)
        paths.append(path)
    for path in paths:
        fetch("/" + os.path.basename(path))
    for path in paths:
        os.remove(path)
    removed = time.monotonic()
    while deleted_descriptors(pid) and time.monotonic() - removed < 10:
        time.sleep(0.001)
    held = deleted_descriptors(pid)
    print("%d removed files of %d MB: %s" % (
        REMOVED_FILES, REMOVED_SIZE // 1_000_000,
        "all let go within %.1f ms" % ((time.monotonic() - removed) * 1000) if not held
        else "%d still open after 10 s" % held))
    fetch("/1k.bin")
    print("  after a request for another file: %d still open" % deleted_descriptors(pid))


def main():
    with tempfile.TemporaryDirectory() as base:
        www = make_folder(base)
        process = start(base, www)
        try:
            listing_figures(process.pid, www)
            removed_file_figures(process.pid, www)
        finally:
            stop(process)


if __name__ == "__main__":
    main()
