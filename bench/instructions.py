"""User-space instructions and calls to malloc per request, from callgrind: the launcher serves
FEW and then MANY keep-alive requests for one file on one connection, and the difference of the two
runs, divided by MANY - FEW, leaves out start-up and shut-down. With --connections N, wrk loads the
file from N connections instead, for SHORT and then LONG seconds, and the requests it counted take
the place of FEW and MANY. Run it inside a private network namespace: the launcher listens on its
fixed port.

    python3 bench/instructions.py [--launcher PATH] [--file 1k|64k] [--few N] [--many N]
                                  [--connections N --short S --long S]
"""

import argparse
import os
import re
import signal
import socket
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ARGUMENTS = argparse.ArgumentParser(description=__doc__.splitlines()[0])
ARGUMENTS.add_argument("--launcher", default=os.path.join(ROOT, "build/linux/ostrel-gmc"))
ARGUMENTS.add_argument("--file", choices=("1k", "64k"), default="1k")
ARGUMENTS.add_argument("--few", type=int, default=1000)
ARGUMENTS.add_argument("--many", type=int, default=6000)
ARGUMENTS.add_argument("--connections", type=int, help="wrk's connections, in place of one")
ARGUMENTS.add_argument("--short", type=int, default=5, help="seconds of the shorter wrk run")
ARGUMENTS.add_argument("--long", type=int, default=15, help="seconds of the longer wrk run")
OPTIONS = ARGUMENTS.parse_args()
PORT = 8012


def connect(deadline):
    while True:
        try:
            return socket.create_connection(("127.0.0.1", PORT), timeout=30)
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.1)


def drive(count):
    """`count` GETs one after another on one connection, each answer read whole."""
    request = b"GET /%s.bin HTTP/1.1\r\nHost: 127.0.0.1:8012\r\n\r\n" % OPTIONS.file.encode()
    with connect(time.monotonic() + 60) as s:
        for _ in range(count):
            s.sendall(request)
            data = b""
            while b"\r\n\r\n" not in data:
                data += s.recv(1 << 20)
            head, _, body = data.partition(b"\r\n\r\n")
            length = int(re.search(rb"\r\nContent-Length: (\d+)", head).group(1))
            while len(body) < length:
                body += s.recv(1 << 20)


def load(seconds):
    """wrk on OPTIONS.connections connections for `seconds`; the requests it counted."""
    deadline = time.monotonic() + 60
    connect(deadline).close()
    out = subprocess.run(["wrk", "-t1", "-c%d" % OPTIONS.connections, "-d%ds" % seconds,
                          "-s", os.path.join(ROOT, "bench/wrk_summary.lua"),
                          "http://127.0.0.1:%d/%s.bin" % (PORT, OPTIONS.file)],
                         capture_output=True, text=True, timeout=seconds + 120).stdout
    line = [l for l in out.splitlines() if l.startswith("RESULT")][-1]
    return int(line.split()[1])


def totals(profile):
    """All instructions, and the calls to libc's malloc, in a callgrind output file."""
    instructions = malloc_calls = 0
    names = {}
    callee = None
    with open(profile) as f:
        for line in f:
            if line.startswith("summary:") or line.startswith("totals:"):
                instructions = int(line.split()[1])
            elif line.startswith(("fn=", "cfn=")):
                # Names are given once, at their first use, and by number after that.
                match = re.match(r"c?fn=\((\d+)\)(?: (.*))?", line.strip())
                if match.group(2):
                    names[match.group(1)] = match.group(2)
                if line.startswith("cfn="):
                    callee = names.get(match.group(1))
            elif line.startswith("calls=") and callee == "malloc":
                malloc_calls += int(line.split("=")[1].split()[0])
    return instructions, malloc_calls


def profile(base, www, count):
    """Instructions, calls to malloc and requests of one run: `count` requests on one connection,
    or with --connections, `count` seconds of load."""
    out = os.path.join(base, "callgrind.%d" % count)
    env = dict(os.environ, OSTREL_GMC_WEBROOT=www, PATH=os.path.join(base, "bin") + ":" +
               os.environ["PATH"])
    process = subprocess.Popen(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
                                OPTIONS.launcher], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        if OPTIONS.connections:
            requests = load(count)
        else:
            drive(count)
            requests = count
    finally:
        process.send_signal(signal.SIGTERM)
        process.wait(timeout=120)
    return totals(out) + (requests,)


def main():
    with tempfile.TemporaryDirectory(prefix="gmc-instructions-") as base:
        www = os.path.join(base, "www")
        os.makedirs(www)
        with open(os.path.join(www, "gmc.html"), "w") as f:
            f.write("<!doctype html><title>gmc</title>\n")
        for name, size in (("1k.bin", 1024), ("64k.bin", 65536)):
            with open(os.path.join(www, name), "wb") as f:
                f.write(os.urandom(size))
        os.makedirs(os.path.join(base, "bin"))
        opener = os.path.join(base, "bin", "xdg-open")  # no browser opens
        with open(opener, "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        os.chmod(opener, 0o755)
        shorter, longer = (OPTIONS.short, OPTIONS.long) if OPTIONS.connections else (
            OPTIONS.few, OPTIONS.many)
        few = profile(base, www, shorter)
        many = profile(base, www, longer)
    requests = many[2] - few[2]
    print("per request for /%s.bin%s: %.0f instructions, %.1f calls to malloc" % (
        OPTIONS.file, " on %d connections" % OPTIONS.connections if OPTIONS.connections else "",
        (many[0] - few[0]) / requests, (many[1] - few[1]) / requests))


if __name__ == "__main__":
    main()
