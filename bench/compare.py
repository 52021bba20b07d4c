"""The launcher and nginx on the same folder, measured alternately; prints medians and ratios."""

import os
import selectors
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LAUNCHER = os.path.join(ROOT, "build/linux/ostrel-gmc")
WINDOWS = os.path.join(ROOT, "build/windows/ostrel-gmc.exe")
QUICK = "--quick" in sys.argv
ROUNDS = 1 if QUICK else 3
SECONDS = 3 if QUICK else 8
CORES = os.cpu_count()
POLICY = "serial=(self), usb=(self), fullscreen=(self)"


def make_folder(base):
    www = os.path.join(base, "www")
    os.makedirs(os.path.join(www, "dir1000"))
    with open(os.path.join(www, "gmc.html"), "w") as f:
        f.write("<!doctype html><title>gmc</title>\n")
    with open(os.path.join(www, "1k.bin"), "wb") as f:
        f.write(os.urandom(1024))
    with open(os.path.join(www, "64m.bin"), "wb") as f:
        for _ in range(64):
            f.write(os.urandom(1 << 20))
    for i in range(1000):
        open(os.path.join(www, "dir1000", "entry-%04d.txt" % i), "w").close()
    return www


def quiet_path(base):
    """A PATH whose xdg-open does nothing, so starting the launcher opens no browser."""
    folder = os.path.join(base, "bin")
    os.makedirs(folder, exist_ok=True)
    opener = os.path.join(folder, "xdg-open")
    with open(opener, "w") as f:
        f.write("#!/bin/sh\nexit 0\n")
    os.chmod(opener, 0o755)
    return folder + os.pathsep + os.environ["PATH"]


def wait_port(port, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            return
        except OSError:
            time.sleep(0.01)
    raise RuntimeError("port %d did not open" % port)


def wait_closed(port, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            time.sleep(0.02)
        except OSError:
            return
    raise RuntimeError("port %d stayed open" % port)


class Launcher:
    port = 8012
    name = "launcher"

    def __init__(self, base, www):
        env = dict(os.environ, OSTREL_GMC_WEBROOT=www, PATH=quiet_path(base))
        self.process = subprocess.Popen([LAUNCHER], env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_port(self.port)

    def pids(self):
        return [self.process.pid]

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=10)
        wait_closed(self.port)


class Nginx:
    port = 8013
    name = "nginx"

    def __init__(self, base, www):
        conf = os.path.join(base, "nginx.conf")
        with open(conf, "w") as f:
            f.write(f"""
worker_processes {CORES};
worker_rlimit_nofile 40000;
pid {base}/nginx.pid;
error_log {base}/nginx-error.log;
daemon off;
events {{ worker_connections 20000; }}
http {{
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000000;
  keepalive_timeout 3600s;
  types {{ text/html html; application/octet-stream bin; text/plain txt; }}
  client_body_temp_path {base}/body; proxy_temp_path {base}/proxy; fastcgi_temp_path {base}/fcgi;
  uwsgi_temp_path {base}/uwsgi; scgi_temp_path {base}/scgi;
  server {{
    listen 127.0.0.1:{self.port};
    root {www};
    autoindex on;
    add_header Permissions-Policy "{POLICY}" always;
    add_header Cache-Control "no-store" always;
  }}
}}
""")
        self.process = subprocess.Popen(["nginx", "-c", conf, "-p", base], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_port(self.port)

    def pids(self):
        children = subprocess.run(["pgrep", "-P", str(self.process.pid)], capture_output=True,
                                  text=True).stdout.split()
        return [self.process.pid] + [int(p) for p in children]

    def stop(self):
        self.process.send_signal(signal.SIGQUIT)
        self.process.wait(timeout=10)
        wait_closed(self.port)


def rss_kib(pids):
    total = 0
    for pid in pids:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    total += int(line.split()[1])
    return total


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wrk(port, path, threads, connections):
    out = subprocess.run(["wrk", "-t%d" % threads, "-c%d" % connections, "-d%ds" % SECONDS,
                          "-s", os.path.join(ROOT, "bench/wrk_summary.lua"),
                          "http://127.0.0.1:%d%s" % (port, path)],
                         capture_output=True, text=True, timeout=SECONDS + 60).stdout
    line = [l for l in out.splitlines() if l.startswith("RESULT")][-1]
    requests, body_bytes, micros, errors = map(int, line.split()[1:])
    if errors:
        raise RuntimeError("wrk saw %d errors on port %d %s" % (errors, port, path))
    return requests / (micros / 1e6), body_bytes / (micros / 1e6)


def hold_idle(port, count=10000):
    """Opens `count` keep-alive connections, each answered once, and keeps them open."""
    selector = selectors.DefaultSelector()
    sockets = []
    request = b"GET /gmc.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
    for _ in range(count):
        s = socket.create_connection(("127.0.0.1", port))
        s.sendall(request)
        sockets.append(s)
        selector.register(s, selectors.EVENT_READ)
    waiting = set(sockets)
    deadline = time.monotonic() + 120
    while waiting and time.monotonic() < deadline:
        for key, _ in selector.select(timeout=1):
            data = key.fileobj.recv(4096)
            if data.endswith(b"</title>\n") or not data:
                waiting.discard(key.fileobj)
                selector.unregister(key.fileobj)
    if waiting:
        raise RuntimeError("%d connections unanswered" % len(waiting))
    return sockets


def measure_round(server_class, base, www, results):
    server = server_class(base, www)
    try:
        r, _ = wrk(server.port, "/1k.bin", 4, 64)
        results.setdefault((server.name, "small"), []).append(r)
        _, b = wrk(server.port, "/64m.bin", 2, 4)
        results.setdefault((server.name, "large"), []).append(b)
        r, _ = wrk(server.port, "/dir1000/", 4, 64)
        results.setdefault((server.name, "listing"), []).append(r)
        time.sleep(0.5)
        before = rss_kib(server.pids())
        held = hold_idle(server.port)
        after = rss_kib(server.pids())
        for s in held:
            s.close()
        results.setdefault((server.name, "idle10k"), []).append((after - before) / 1024)
    finally:
        server.stop()


def start_times(base, www, count=20):
    env = dict(os.environ, OSTREL_GMC_WEBROOT=www, PATH=quiet_path(base))
    request = b"GET /gmc.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
    times = []
    for _ in range(count):
        started = time.monotonic()
        process = subprocess.Popen([LAUNCHER], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while True:
            try:
                with socket.create_connection(("127.0.0.1", 8012), timeout=1) as s:
                    s.sendall(request)
                    if s.recv(16).startswith(b"HTTP/1.1 200"):
                        break
            except OSError:
                time.sleep(0.001)
        times.append((time.monotonic() - started) * 1000)
        process.send_signal(signal.SIGTERM)
        process.wait(timeout=10)
        wait_closed(8012)
    return statistics.median(times)


def idle_figures(base, www):
    server = Launcher(base, www)
    try:
        first = cpu_seconds(server.process.pid)
        time.sleep(10)
        used = cpu_seconds(server.process.pid) - first
        return used * 1000, rss_kib(server.pids()) / 1024
    finally:
        server.stop()


def main():
    with tempfile.TemporaryDirectory(prefix="gmc-bench-") as base:
        www = make_folder(base)
        results = {}
        for _ in range(ROUNDS):
            for server_class in (Launcher, Nginx):
                measure_round(server_class, base, www, results)
        median = {key: statistics.median(values) for key, values in results.items()}
        rows = [("1 KiB file, wrk -t4 -c64 (requests/s)", "small", 1),
                ("64 MiB file, wrk -t2 -c4 (MiB/s)", "large", 1 / (1 << 20)),
                ("listing of 1,000 entries (requests/s)", "listing", 1),
                ("10,000 idle keep-alive connections (extra MiB)", "idle10k", 1)]
        print("\ncores: %d, rounds: %d, %d s per load" % (CORES, ROUNDS, SECONDS))
        print("%-50s %14s %14s %8s" % ("measure", "launcher", "nginx", "ratio"))
        for title, key, scale in rows:
            mine, theirs = median[("launcher", key)] * scale, median[("nginx", key)] * scale
            print("%-50s %14.1f %14.1f %8.2f" % (title, mine, theirs, mine / theirs))
        print("%-50s %14.1f" % ("start to first 200, median of 20 (ms)", start_times(base, www)))
        cpu_ms, rss = idle_figures(base, www)
        print("%-50s %14.1f" % ("idle 10 s: CPU time (ms)", cpu_ms))
        print("%-50s %14.1f" % ("idle 10 s: resident memory (MiB)", rss))
        for path in (LAUNCHER, WINDOWS):
            print("%-50s %14d" % ("size of %s (bytes)" % os.path.basename(path), os.path.getsize(path)))


if __name__ == "__main__":
    main()
