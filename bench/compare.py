"""The launcher, nginx, lighttpd, h2o and a ceiling on the same folder, measured in interleaved rounds.

The servers run pinned to the same cores with as many workers or threads as the launcher serves
with, wrk pinned to other cores; the ceiling (bench/ceiling.cpp) answers every request with the
launcher's own answer bytes, read once at start, with one recv and one send per request.

Every load goes to 127.0.0.1 and is bounded in time: wrk runs for a fixed duration, the idle
connections and the start-up probes have deadlines.
"""

import argparse
import os
import resource
import selectors
import signal
import socket
import statistics
import subprocess
import tempfile
import time

from quiet_opener import quiet_path

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ARGUMENTS = argparse.ArgumentParser(description=__doc__.splitlines()[0])
ARGUMENTS.add_argument("--quick", action="store_true", help="one short round")
ARGUMENTS.add_argument("--launcher", default=os.path.join(ROOT, "build/linux/ostrel-gmc"))
ARGUMENTS.add_argument("--windows", default=os.path.join(ROOT, "build/windows/ostrel-gmc.exe"))
ARGUMENTS.add_argument("--ceiling", default=os.path.join(ROOT, "build/linux/bench/ceiling"))
ARGUMENTS.add_argument("--only", choices=("loads", "saturated", "idle", "syscalls", "freshness"),
                       help="one group of side-by-side figures, without the launcher's own")
ARGUMENTS.add_argument("--rounds", type=int, default=3, help="rounds of each load")
ARGUMENTS.add_argument("--server-cores", default="1-4", help="cores every server is pinned to")
ARGUMENTS.add_argument("--client-cores", default="5-8", help="cores wrk is pinned to")
OPTIONS = ARGUMENTS.parse_args()
LAUNCHER = OPTIONS.launcher
WINDOWS = OPTIONS.windows
QUICK = OPTIONS.quick
ROUNDS = 1 if QUICK else OPTIONS.rounds
SECONDS = 3 if QUICK else 5
IDLE_CONNECTIONS = 10000
SATURATING_CONNECTIONS = 10000
FRESH_CLIENTS = 5  # per round, one every FRESH_SPACING s while the saturating load runs
FRESH_SPACING = 0.5
FRESH_DEADLINE = 10.0  # a fresh client unanswered by then counts as waiting this long
STARTS = 5 if QUICK else 20
CORES = os.cpu_count()
ESTABLISHED_SHARE = 0.99  # of the saturating connections, for the time until they are established
LAUNCHER_PORT = 8012
POLICY = "serial=(self), usb=(self), fullscreen=(self)"
PAGE = b"<!doctype html><title>gmc</title>\n"


def serving_threads():
    """The launcher's connection threads, sized as its server sizes them: the cores, 2 to 4."""
    return min(max(CORES, 2), 4)


def pinned(cores, command):
    return ["taskset", "-c", cores] + command


def server_command(command):
    return pinned(OPTIONS.server_cores, command)


def client_command(command):
    return pinned(OPTIONS.client_cores, command)


def raise_file_limit():
    """Both servers and the idle-connection client inherit this; 10,000 sockets need it."""
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    if hard < IDLE_CONNECTIONS + 1000:
        raise RuntimeError("RLIMIT_NOFILE hard limit %d is too low for %d connections"
                           % (hard, IDLE_CONNECTIONS))
    return hard


def make_folder(base):
    os.chmod(base, 0o755)  # nginx's workers run as another user when it starts as root
    www = os.path.join(base, "www")
    os.makedirs(os.path.join(www, "dir1000"))
    with open(os.path.join(www, "gmc.html"), "wb") as f:
        f.write(PAGE)
    with open(os.path.join(www, "1k.bin"), "wb") as f:
        f.write(os.urandom(1024))
    with open(os.path.join(www, "64k.bin"), "wb") as f:
        f.write(os.urandom(65536))
    with open(os.path.join(www, "64m.bin"), "wb") as f:
        for _ in range(64):
            f.write(os.urandom(1 << 20))
    for i in range(1000):
        open(os.path.join(www, "dir1000", "entry-%04d.txt" % i), "w").close()
    return www




def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def port_open(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
        return True
    except OSError:
        return False


def wait_port(port, process, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError("server on port %d ended with status %d" % (port, process.returncode))
        if port_open(port):
            return
        time.sleep(0.01)
    raise RuntimeError("port %d did not open" % port)


def wait_closed(port, seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not port_open(port):
            return
        time.sleep(0.05)
    raise RuntimeError("port %d stayed open (another launcher, perhaps a test run, holds it)" % port)


def launcher_env(base, www):
    return dict(os.environ, OSTREL_GMC_WEBROOT=www, PATH=quiet_path(base))


class Launcher:
    name = "launcher"
    port = LAUNCHER_PORT

    def __init__(self, base, www):
        # The port is fixed, so a test run elsewhere may hold it; this copy would then only hand over.
        wait_closed(self.port)
        self.process = subprocess.Popen(server_command([LAUNCHER]), env=launcher_env(base, www),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        wait_port(self.port, self.process)

    def pids(self):
        return [self.process.pid]

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=10)
        wait_closed(self.port)


class Peer:
    """A server on a free port, started pinned to the server cores; stopped with `stop_signal`."""
    stop_signal = signal.SIGTERM

    def launch(self, command, own_session=False):
        self.process = subprocess.Popen(server_command(command), stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=own_session)
        wait_port(self.port, self.process)

    def pids(self):
        return process_tree(self.process.pid)

    def stop(self):
        self.process.send_signal(self.stop_signal)
        self.process.wait(timeout=10)
        wait_closed(self.port)


class Nginx(Peer):
    name = "nginx"
    stop_signal = signal.SIGQUIT

    def __init__(self, base, www):
        self.port = free_port()
        conf = os.path.join(base, "nginx.conf")
        limit = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
        with open(conf, "w") as f:
            f.write(f"""
worker_processes {serving_threads()};
worker_rlimit_nofile {limit};
pid {base}/nginx.pid;
error_log {base}/nginx-error.log;
daemon off;
events {{ worker_connections {IDLE_CONNECTIONS + 1024}; }}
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
        self.launch(["nginx", "-c", conf, "-p", base])


def process_tree(pid):
    children = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True,
                              text=True).stdout.split()
    return [pid] + [int(p) for p in children]


class Lighttpd(Peer):
    name = "lighttpd"

    def __init__(self, base, www):
        self.port = free_port()
        conf = os.path.join(base, "lighttpd.conf")
        limit = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
        with open(conf, "w") as f:
            f.write(f"""
server.modules = ("mod_setenv", "mod_dirlisting")
server.document-root = "{www}"
server.bind = "127.0.0.1"
server.port = {self.port}
server.max-worker = {serving_threads()}
server.max-fds = {limit}
server.max-connections = {IDLE_CONNECTIONS + 1024}
server.max-keep-alive-requests = 65535
server.max-keep-alive-idle = 3600
server.errorlog = "{base}/lighttpd-error.log"
mimetype.assign = (".html" => "text/html", ".bin" => "application/octet-stream",
                   ".txt" => "text/plain")
dir-listing.activate = "enable"
setenv.set-response-header = ("Permissions-Policy" => "{POLICY}", "Cache-Control" => "no-store")
""")
        # Its master signals its whole process group as it stops: a session of its own keeps that
        # signal from this script.
        self.launch(["lighttpd", "-D", "-f", conf], own_session=True)


class H2o(Peer):
    name = "h2o"

    def __init__(self, base, www):
        self.port = free_port()
        conf = os.path.join(base, "h2o.conf")
        with open(conf, "w") as f:
            f.write(f"""
num-threads: {serving_threads()}
max-connections: {IDLE_CONNECTIONS + 1024}
http1-request-timeout: 3600
http1-upgrade-to-http2: OFF
error-log: {base}/h2o-error.log
listen:
  host: 127.0.0.1
  port: {self.port}
file.mime.settypes:
  text/html: .html
  application/octet-stream: .bin
  text/plain: .txt
hosts:
  default:
    header.set: "Permissions-Policy: {POLICY}"
    paths:
      /:
        header.set: "Cache-Control: no-store"
        file.dir: {www}
        file.dirlisting: ON
""")
        self.launch(["h2o", "-c", conf], own_session=True)


class Ceiling(Peer):
    """Sends the launcher's own answers, head and body, fetched once from a running launcher."""
    name = "ceiling"
    paths = ("/1k.bin", "/64k.bin", "/64m.bin", "/gmc.html", "/dir1000/")

    def __init__(self, base, www):
        self.port = free_port()
        pairs = []
        for i, path in enumerate(self.paths):
            answer = os.path.join(base, "ceiling-%d" % i)
            with open(answer, "wb") as f:
                f.write(keep_alive_answer(LAUNCHER_PORT, path))
            pairs.append("%s=%s" % (path, answer))
        self.launch([OPTIONS.ceiling, str(self.port), str(serving_threads())] + pairs)


PEERS = (Nginx, Lighttpd, H2o)
SERVER_NAMES = ("launcher",) + tuple(peer.name for peer in PEERS)


def keep_alive_answer(port, path):
    """The whole answer, head and body, to a GET as wrk sends it."""
    request = ("GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % (path, port)).encode()
    data = bytearray()

    def more(s):
        chunk = s.recv(1 << 20)
        if not chunk:
            raise RuntimeError("port %d ended its answer for %s early" % (port, path))
        data.extend(chunk)

    with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
        s.sendall(request)
        while b"\r\n\r\n" not in data:
            more(s)
        end = data.index(b"\r\n\r\n") + 4
        lengths = [int(line.split(b":")[1]) for line in bytes(data[:end]).split(b"\r\n")
                   if line.lower().startswith(b"content-length:")]
        while (len(data) - end < lengths[0]) if lengths else not data.endswith(b"\r\n0\r\n\r\n"):
            more(s)
    return bytes(data)


def fetch(port, path):
    """One GET; the status line, the fields by lower-case name, and the body."""
    request = ("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n" % path).encode()
    with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
        s.sendall(request)
        data = b""
        while chunk := s.recv(65536):
            data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    fields = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        fields[name.strip().lower()] = value.strip()
    return lines[0], fields, body


def check_same_work(server, www):
    """Both servers must send the two fields and the same bodies, or the comparison is unfair."""
    for path, length in (("/1k.bin", 1024), ("/gmc.html", len(PAGE)), ("/dir1000/", None)):
        status, fields, body = fetch(server.port, path)
        if not status.startswith("HTTP/1.1 200"):
            raise RuntimeError("%s answered %s for %s" % (server.name, status, path))
        if fields.get("permissions-policy") != POLICY or fields.get("cache-control") != "no-store":
            raise RuntimeError("%s lacks the two fields on %s: %r" % (server.name, path, fields))
        if length is not None and len(body) != length:
            raise RuntimeError("%s sent %d body bytes for %s" % (server.name, len(body), path))
        if length is None and body.count(b"entry-") < 1000:
            raise RuntimeError("%s listed fewer than 1,000 entries" % server.name)
    _, _, body = fetch(server.port, "/1k.bin")
    with open(os.path.join(www, "1k.bin"), "rb") as f:
        if body != f.read():
            raise RuntimeError("%s sent other bytes for /1k.bin" % server.name)


def rss_kib(pids):
    total = 0
    for pid in pids:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    total += int(line.split()[1])
    return total


def thread_stats(pid):
    """CPU nanoseconds and context switches (wake-ups) of every thread of a process."""
    cpu_ns = switches = 0
    task_dir = "/proc/%d/task" % pid
    for task in os.listdir(task_dir):
        try:
            with open(os.path.join(task_dir, task, "schedstat")) as f:
                cpu_ns += int(f.read().split()[0])
            with open(os.path.join(task_dir, task, "status")) as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return cpu_ns, switches


def wrk_totals(port, path, threads, connections, seconds=SECONDS, errors_allowed=False):
    """Requests answered, bytes received and the seconds it took. With `errors_allowed`, requests
    that wrk counts as failed (its 2 s timeout, under a tracer) end nothing."""
    out = subprocess.run(client_command(
                             ["wrk", "-t%d" % threads, "-c%d" % connections, "-d%ds" % seconds,
                              "-s", os.path.join(ROOT, "bench/wrk_summary.lua"),
                              "http://127.0.0.1:%d%s" % (port, path)]),
                         capture_output=True, text=True, timeout=seconds + 60).stdout
    line = [l for l in out.splitlines() if l.startswith("RESULT")][-1]
    requests, wire_bytes, micros, errors = map(int, line.split()[1:])
    if errors and not errors_allowed:
        raise RuntimeError("wrk saw %d errors on port %d %s" % (errors, port, path))
    return requests, wire_bytes, micros / 1e6


def wrk(port, path, threads, connections, seconds=SECONDS):
    requests, wire_bytes, seconds = wrk_totals(port, path, threads, connections, seconds)
    return requests / seconds, wire_bytes / seconds


def first_answer_wait(port):
    """Seconds from a fresh client's connect to the status line of its first 200."""
    request = b"GET /gmc.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
    started = time.perf_counter()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=FRESH_DEADLINE) as s:
            s.sendall(request)
            s.settimeout(max(0.001, FRESH_DEADLINE - (time.perf_counter() - started)))
            if not s.recv(16).startswith(b"HTTP/1.1 200"):
                raise RuntimeError("a fresh client on port %d got no 200" % port)
    except socket.timeout:
        return FRESH_DEADLINE
    return time.perf_counter() - started


def established(port):
    """Client connections to `port` that are established, as the kernel lists them."""
    out = subprocess.run(["ss", "-Htn", "state", "established", "dport", "=", ":%d" % port],
                         capture_output=True, text=True, timeout=30).stdout
    return out.count("\n")


def time_to_establish(port, started, count, deadline):
    """Seconds from `started` until `count` connections to `port` are established, or None."""
    while time.perf_counter() - started < deadline:
        if established(port) >= count:
            return time.perf_counter() - started
        time.sleep(0.01)
    return None


def saturated_waits(port):
    """While wrk holds SATURATING_CONNECTIONS busy connections on the server: the seconds until
    nearly all of them are established, and fresh clients' waits. wrk's own errors (its 2 s
    timeouts) are expected under such a load and not counted."""
    seconds = int(2 + FRESH_CLIENTS * (FRESH_SPACING + FRESH_DEADLINE))
    started = time.perf_counter()
    load = subprocess.Popen(client_command(["wrk", "-t4", "-c%d" % SATURATING_CONNECTIONS,
                                            "-d%ds" % seconds, "http://127.0.0.1:%d/1k.bin" % port]),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        settle = time_to_establish(port, started, int(SATURATING_CONNECTIONS * ESTABLISHED_SHARE),
                                   FRESH_DEADLINE)
        time.sleep(max(0.0, 2 - (time.perf_counter() - started)))  # the load settles
        waits = []
        for _ in range(FRESH_CLIENTS):
            waits.append(first_answer_wait(port))
            time.sleep(FRESH_SPACING)
        return FRESH_DEADLINE if settle is None else settle, waits
    finally:
        load.terminate()
        load.wait(timeout=10)


def hold_idle(port, count):
    """Opens `count` keep-alive connections, each answered once, and keeps them open."""
    selector = selectors.DefaultSelector()
    sockets = []
    request = b"GET /gmc.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
    received = {}
    deadline = time.monotonic() + 120
    for _ in range(count):
        s = socket.create_connection(("127.0.0.1", port), timeout=10)
        s.sendall(request)
        s.setblocking(False)
        sockets.append(s)
        received[s] = b""
        selector.register(s, selectors.EVENT_READ)
    waiting = set(sockets)
    while waiting and time.monotonic() < deadline:
        for key, _ in selector.select(timeout=1):
            data = key.fileobj.recv(4096)
            received[key.fileobj] += data
            if received[key.fileobj].endswith(PAGE) or not data:
                waiting.discard(key.fileobj)
                selector.unregister(key.fileobj)
    if waiting:
        raise RuntimeError("%d connections unanswered" % len(waiting))
    selector.close()
    return sockets


def idle_round(server_class, base, www):
    """Extra resident KiB of a fresh server holding the idle connections."""
    server = server_class(base, www)
    try:
        fetch(server.port, "/gmc.html")
        time.sleep(0.5)
        before = rss_kib(server.pids())
        held = hold_idle(server.port, IDLE_CONNECTIONS)
        time.sleep(0.5)
        after = rss_kib(server.pids())
        for s in held:
            s.close()
        return after - before
    finally:
        server.stop()


LOADS = (("small", "/1k.bin", 4, 64, 0), ("medium", "/64k.bin", 4, 64, 0),
         ("large", "/64m.bin", 2, 4, 1), ("listing", "/dir1000/", 4, 64, 0))


def side_by_side(base, www, peers):
    """The launcher and `peers` started and checked; the ceiling copies the launcher's answers."""
    servers = [Launcher(base, www)]
    try:
        for peer in peers:
            servers.append(peer(base, www))
            if peer is not Ceiling:
                check_same_work(servers[-1], www)
        check_same_work(servers[0], www)
    except BaseException:
        for server in servers:
            server.stop()
        raise
    return servers


def interleaved(servers, round_number):
    """Every server in turn, the order turned by one each round."""
    shift = round_number % len(servers)
    return servers[shift:] + servers[:shift]


def load_rounds(base, www, results):
    """All servers run side by side, idle but for the load at hand; each load goes to one after the
    other straight away (the order turns every round), so that all meet the same machine."""
    servers = side_by_side(base, www, PEERS + (Ceiling,))
    try:
        for server in servers:
            for _, path, threads, connections, _ in LOADS:
                wrk(server.port, path, threads, connections, seconds=1)  # warm-up, not counted
        for round_number in range(ROUNDS):
            for key, path, threads, connections, figure in LOADS:
                for server in interleaved(servers, round_number):
                    value = wrk(server.port, path, threads, connections)[figure]
                    results.setdefault((server.name, key), []).append(value)
    finally:
        for server in servers:
            server.stop()


def saturated_rounds(base, www, results):
    """All servers side by side; each round loads one after the other (the order turns)."""
    servers = side_by_side(base, www, PEERS)
    try:
        for round_number in range(ROUNDS):
            for server in interleaved(servers, round_number):
                settle, waits = saturated_waits(server.port)
                results.setdefault((server.name, "settle10k"), []).append(settle)
                results.setdefault((server.name, "wait10k"), []).extend(waits)
                time.sleep(1)  # wrk's connections close
    finally:
        for server in servers:
            server.stop()


def idle_rounds(base, www, results):
    kinds = (Launcher,) + PEERS
    for round_number in range(ROUNDS):
        shift = round_number % len(kinds)
        for server_class in kinds[shift:] + kinds[:shift]:
            results.setdefault((server_class.name, "idle10k"), []).append(
                idle_round(server_class, base, www))


SYSCALL_LOADS = (("small", "/1k.bin"), ("medium", "/64k.bin"))
SYSCALL_SHARE = 0.05  # calls per request below this (set-up, the odd accept) are left out


def thread_ids(pids):
    return [int(task) for pid in pids for task in os.listdir("/proc/%d/task" % pid)]


def traced_calls(server, path):
    """System calls per request of every thread of `server` while wrk -t4 -c64 loads `path`.
    strace slows the server down, so only the counts mean something, not the time."""
    out = os.path.join(tempfile.gettempdir(), "gmc-syscalls-%d" % os.getpid())
    attach = [arg for tid in thread_ids(server.pids()) for arg in ("-p", str(tid))]
    tracer = subprocess.Popen(["strace", "-c", "-f", "-o", out] + attach,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(1)  # attached to every thread
        # A traced server is slow enough for wrk's timeout now and then; only counts are kept.
        requests = wrk_totals(server.port, path, 4, 64, seconds=2, errors_allowed=True)[0]
    finally:
        tracer.send_signal(signal.SIGINT)
        tracer.wait(timeout=30)
    calls = {}
    with open(out) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 5 and fields[0][0].isdigit() and fields[-1] != "total":
                calls[fields[-1]] = int(fields[3])
    os.remove(out)
    return {name: count / requests for name, count in calls.items()}


def syscall_rounds(base, www, results):
    """One traced load per server and file, after a warm-up (the files are then in every cache)."""
    servers = side_by_side(base, www, PEERS)
    try:
        for server in servers:
            for key, path in SYSCALL_LOADS:
                wrk(server.port, path, 4, 64, seconds=1)
                results[(server.name, "calls-" + key)] = traced_calls(server, path)
    finally:
        for server in servers:
            server.stop()


def print_syscalls(results):
    for key, path in SYSCALL_LOADS:
        per_server = [results[(name, "calls-" + key)] for name in SERVER_NAMES]
        calls = sorted({call for counts in per_server for call, share in counts.items()
                        if share >= SYSCALL_SHARE})
        print("\n| system calls per request, %s, wrk -t4 -c64 | %s |" % (
            path, " | ".join(SERVER_NAMES)))
        print("|---|" + "---:|" * len(SERVER_NAMES))
        for call in calls + ["all"]:
            cells = ["%.2f" % (sum(counts.values()) if call == "all" else counts.get(call, 0))
                     for counts in per_server]
            print("| %s | %s |" % (call, " | ".join(cells)))


FRESHNESS_TRIALS = 20


def stale_answers(server, www, change):
    """Of FRESHNESS_TRIALS GETs, each made right after `change` wrote new bytes into a file that
    the request before had fetched, how many answered with other bytes."""
    path = os.path.join(www, "changing.bin")
    stale = 0
    for trial in range(FRESHNESS_TRIALS):
        fetch(server.port, "/changing.bin")
        new = os.urandom(1000 + trial)
        change(path, new)
        if fetch(server.port, "/changing.bin")[2] != new:
            stale += 1
    return stale


def replace_file(path, data):
    with open(path + ".new", "wb") as f:
        f.write(data)
    os.replace(path + ".new", path)


def rewrite_file(path, data):
    with open(path, "r+b") as f:
        f.truncate(0)
        f.write(data)


def freshness_rounds(base, www, results):
    with open(os.path.join(www, "changing.bin"), "wb") as f:
        f.write(os.urandom(999))
    servers = side_by_side(base, www, PEERS)
    try:
        for server in servers:
            results[(server.name, "stale-replaced")] = stale_answers(server, www, replace_file)
            results[(server.name, "stale-rewritten")] = stale_answers(server, www, rewrite_file)
    finally:
        for server in servers:
            server.stop()


def print_freshness(results):
    print("\n| stale answers of %d, a GET right after the file changed | %s |" % (
        FRESHNESS_TRIALS, " | ".join(SERVER_NAMES)))
    print("|---|" + "---:|" * len(SERVER_NAMES))
    for title, key in (("replaced (a new file renamed over it)", "stale-replaced"),
                       ("rewritten in place (truncated, then written)", "stale-rewritten")):
        cells = [str(results[(name, key)]) for name in SERVER_NAMES]
        print("| %s | %s |" % (title, " | ".join(cells)))


def start_times(base, www, count):
    request = b"GET /gmc.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
    times = []
    for _ in range(count):
        wait_closed(LAUNCHER_PORT)
        started = time.perf_counter()
        process = subprocess.Popen([LAUNCHER], env=launcher_env(base, www),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while True:
            if time.monotonic() > deadline or process.poll() is not None:
                process.kill()
                raise RuntimeError("the launcher did not answer after start")
            try:
                with socket.create_connection(("127.0.0.1", LAUNCHER_PORT), timeout=1) as s:
                    s.sendall(request)
                    if s.recv(16).startswith(b"HTTP/1.1 200"):
                        break
            except OSError:
                time.sleep(0.001)
        times.append((time.perf_counter() - started) * 1000)
        process.send_signal(signal.SIGTERM)
        process.wait(timeout=10)
    wait_closed(LAUNCHER_PORT)
    return times


def idle_figures(base, www):
    """CPU time and wake-ups in 10 idle seconds once start-up has settled, and resident memory."""
    server = Launcher(base, www)
    try:
        time.sleep(1)  # the start-up probe and the browser launch are start-up, not idling
        settled_cpu, settled_switches = thread_stats(server.process.pid)
        time.sleep(10)
        cpu_ns, switches = thread_stats(server.process.pid)
        return {"cpu_total_ms": cpu_ns / 1e6, "cpu_idle_ms": (cpu_ns - settled_cpu) / 1e6,
                "wakeups": switches - settled_switches, "rss_mib": rss_kib(server.pids()) / 1024}
    finally:
        server.stop()


ROWS = [("1 KiB file, wrk -t4 -c64 (requests/s)", "small", 1),
        ("64 KiB file, wrk -t4 -c64 (requests/s)", "medium", 1),
        ("64 MiB file, wrk -t2 -c4 (MB/s)", "large", 1e-6),
        ("listing of 1,000 entries, wrk -t4 -c64 (requests/s)", "listing", 1),
        ("wrk -t4 -c10000 on the 1 KiB file: 9,900 connections established (ms)", "settle10k",
         1000),
        ("fresh client's wait for its first 200 under that load (ms)", "wait10k", 1000),
        ("10,000 idle keep-alive connections (extra MiB)", "idle10k", 1 / 1024)]
LOWER_IS_BETTER = ("settle10k", "wait10k", "idle10k")
GROUPS = {"loads": load_rounds, "saturated": saturated_rounds, "idle": idle_rounds,
          "syscalls": syscall_rounds, "freshness": freshness_rounds}
COLUMNS = SERVER_NAMES + ("ceiling",)


def print_side_by_side(results):
    """Medians per server; the launcher against the best peer and against the ceiling, each as the
    median of the rounds' own ratios."""
    print("\n| measure | " + " | ".join(COLUMNS) + " | launcher / best peer | launcher / ceiling |")
    print("|---|" + "---:|" * (len(COLUMNS) + 2))
    for title, key, scale in ROWS:
        if ("launcher", key) not in results:
            continue
        mine = results[("launcher", key)]
        cells = []
        for name in COLUMNS:
            values = results.get((name, key))
            cells.append(figure(statistics.median(values) * scale) if values else "")
        peers = [results[(peer.name, key)] for peer in PEERS if (peer.name, key) in results]
        pick = min if key in LOWER_IS_BETTER else max
        best = [pick(values) for values in zip(*peers)]
        ratios = [ratio(a, b) for a, b in zip(mine, best)]
        ceiling = results.get(("ceiling", key))
        to_ceiling = "%.2f" % statistics.median(
            ratio(a, b) for a, b in zip(mine, ceiling)) if ceiling else ""
        print("| %s | %s | %.2f | %s |" % (title, " | ".join(cells),
                                          statistics.median(ratios), to_ceiling))


def figure(value):
    return "%.1f" % value if value < 100 else "{:,.0f}".format(value)


def ratio(a, b):
    return a / b if b else float("inf")


def print_launcher_alone(starts, idle):
    print("\n| launcher alone | figure |")
    print("|---|---:|")
    print("| start to first 200 on /gmc.html, median of %d (ms) | %.1f (%.1f..%.1f) |" % (
        len(starts), statistics.median(starts), min(starts), max(starts)))
    print("| idle 10 s (from 1 s after start): CPU time (ms) | %.2f |" % idle["cpu_idle_ms"])
    print("| idle 10 s (from 1 s after start): thread wake-ups | %d |" % idle["wakeups"])
    print("| CPU time from start to the end of those 10 s (ms) | %.2f |" % idle["cpu_total_ms"])
    print("| resident memory after those 10 s (MiB) | %.1f |" % idle["rss_mib"])
    for path in (LAUNCHER, WINDOWS):
        if os.path.exists(path):
            print("| size of %s (bytes) | %d |" % (os.path.basename(path), os.path.getsize(path)))


def main():
    limit = raise_file_limit()
    if not os.path.exists(LAUNCHER):
        raise RuntimeError("build the launcher first: %s" % LAUNCHER)
    groups = [OPTIONS.only] if OPTIONS.only else list(GROUPS)
    with tempfile.TemporaryDirectory(prefix="gmc-bench-") as base:
        www = make_folder(base)
        results = {}
        for group in groups:
            GROUPS[group](base, www, results)
        if not OPTIONS.only:
            starts = start_times(base, www, STARTS)
            idle = idle_figures(base, www)

    print("\ncores: %d; launcher serving threads and nginx workers: %d; rounds: %d, %d s per load;"
          " RLIMIT_NOFILE %d" % (CORES, serving_threads(), ROUNDS, SECONDS, limit))
    print("load average at the end: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))
    if any(("launcher", key) in results for _, key, _ in ROWS):
        print_side_by_side(results)
    if ("launcher", "calls-small") in results:
        print_syscalls(results)
    if ("launcher", "stale-replaced") in results:
        print_freshness(results)
    if not OPTIONS.only:
        print_launcher_alone(starts, idle)

if __name__ == "__main__":
    main()
