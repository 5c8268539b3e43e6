#!/usr/bin/env python3
"""Start-up and memory of Tarnwick Desktop against the floor, a bare WebKitGTK window.

Four subjects are measured side by side, alternating per round:
  program         Tarnwick Desktop, with TARNWICK_PORT pointing at this driver's page server;
  floor           bench_floor with WebKit's default drawing path;
  floor-no-ac     bench_floor with the hardware acceleration policy NEVER;
  floor-no-cm     bench_floor with WEBKIT_DISABLE_COMPOSITING_MODE=1 in its environment.

The subjects run as in a desktop session: the driver starts a private session bus
(dbus-daemon --session) for the whole run, and the accessibility bridge is on (NO_AT_BRIDGE is
removed from the subjects' environment); --no-session-bus and --no-at-bridge run without them.

The driver serves two pages on 127.0.0.1, each round loading both: a small one with everything
inline, and one shaped like an application's first screen (application_page.py: three style
sheets, two scripts and two web fonts from the same server, a sidebar of 200 items). Each reports
its load event and its first frame after load (two requestAnimationFrame callbacks after the load
event) by POSTing to the same server.
Times are taken on the driver's side, as the arrival of each report on the monotonic clock,
relative to the moment the driver started the process. Two seconds after the first-frame report
the driver sums the proportional set size (Pss of /proc/<pid>/smaps_rollup) and the CPU time of
the whole process tree: the program and every descendant (WebKit's web and network processes).
Then it ends the tree. When the page is requested, the driver also notes, before it answers, when
each process of the tree started and how much CPU time it had used by then: where the time before
the page request went. Every run gets a fresh profile (HOME and the XDG folders in a new temporary
folder), and a run that does not show its first frame within the time-out ends as a failure with
its reason, so a program that exits early or hangs never stalls the benchmark.

Needs an X display: run it under scripts/with-display.sh. Python 3 standard library only.
"""

import argparse
import ctypes
import dataclasses
import http.server
import json
import os
import shlex
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

import application_page

CLOCK_TICKS_PER_SECOND = os.sysconf("SC_CLK_TCK")
# The subjects every other subject is set against.
FLOOR_KEYS = ("floor", "floor-no-ac", "floor-no-cm")
# The run's session bus (SessionBus), when it has one.
SESSION = None
PR_SET_CHILD_SUBREAPER = 36

# The page keeps to the contract the program's title bar relies on (the skin variables on the
# root element and an application root of class "app"), so the title bar draws as it does on the
# real server's page. Everything is inline: one request for the page, then only the reports.
# {run} is replaced by the run's number so that a report from an earlier run's page, late or from
# a process that was slow to die, is never counted for the current run.
SMALL_PAGE_TEMPLATE = """<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Start-up benchmark</title>
<style>
  :root { --bg: #15111c; --text: #e8e3f0; --line: #2e2640; --panel: #221b2e; --accent: #3ddbe8; }
  html, body { margin: 0; height: 100%; }
  body { background: var(--bg); color: var(--text); font: 14px/1.5 system-ui, sans-serif; }
  .app { display: flex; height: 100vh; }
  .sidebar { width: 220px; flex: none; background: var(--panel); border-right: 1px solid var(--line); }
  .sidebar li { padding: 6px 16px; list-style: none; }
  main { flex: 1; overflow: auto; padding: 24px 32px; }
  .card { border: 1px solid var(--line); border-radius: 8px; padding: 12px 16px; margin: 0 0 12px; }
  .card b { color: var(--accent); }
</style>
</head>
<body>
<div class="app">
  <nav class="sidebar"><ul>
    <li>Overview</li><li>Projects</li><li>Reports</li><li>People</li><li>Settings</li>
  </ul></nav>
  <main id="content"><h1>Start-up benchmark</h1></main>
</div>
<script>
"use strict";
const run = {run};
const content = document.getElementById("content");
for (let i = 1; i <= 40; ++i) {
  const card = document.createElement("div");
  card.className = "card";
  card.innerHTML = "<b>Item " + i + "</b> A line of text that stands for the application's content.";
  content.appendChild(card);
}
function report(event) {
  const body = JSON.stringify({ run: run, event: event, page_ms: performance.now() });
  fetch("/report", { method: "POST", headers: { "Content-Type": "application/json" }, body: body });
}
addEventListener("load", () => {
  report("load");
  requestAnimationFrame(() => requestAnimationFrame(() => report("frame")));
});
</script>
</body>
</html>
"""


@dataclasses.dataclass
class Page:
    key: str
    title: str
    template: str
    # Every other resource of the page, by path: (content type, body).
    assets: dict
    # The page reports the state of its web fonts, all of which must have loaded.
    has_fonts: bool


def make_pages():
    document, assets = application_page.build()
    return {
        "small": Page("small", "small page (one request, everything inline, 40 cards)",
                      SMALL_PAGE_TEMPLATE, {}, False),
        "app": Page("app", "application page (header, sidebar of 200 items, 3 style sheets, "
                    "2 scripts, 2 web fonts)", document, assets, True),
    }


@dataclasses.dataclass
class EarlyProcess:
    """A process of the tree as it was when the page was requested: its name, when it started
    (seconds from the run's start) and the CPU time it had used (seconds). /proc counts both in
    clock ticks, so both are rounded to 1/CLK_TCK (10 ms)."""
    name: str
    root: bool
    started_s: float
    cpu_s: float


def child_pids(pid):
    """The children of a process, from /proc/<pid>/task/<tid>/children of each of its threads
    (a child belongs to the thread that started it): a few small reads, not a scan of /proc."""
    children = []
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return children
    for tid in tasks:
        try:
            listed = Path(f"/proc/{pid}/task/{tid}/children").read_text()
        except OSError:
            continue
        children += [int(child) for child in listed.split()]
    return children


def early_snapshot(root, boot_start):
    """The processes of the tree under root, each with its start and its CPU time so far."""
    snapshot, pending, seen = [], [root], set()
    while pending:
        pid = pending.pop()
        if pid in seen:
            continue
        seen.add(pid)
        stat = read_stat(pid)
        if stat is None:
            continue
        name, _, cpu, started = stat
        snapshot.append(EarlyProcess(read_program_name(pid, name), pid == root,
                                     started - boot_start, cpu))
        pending.extend(child_pids(pid))
    return snapshot


class ReportServer:
    """The page server. It serves the current run's page at "/" (the program asks for "/") and
    the page's other resources at their paths, and records, for the current run only, when the
    page was requested and when each report arrived, in seconds of the monotonic clock since the
    run's process was started."""

    def __init__(self):
        self._lock = threading.Condition()
        self._run = 0
        self._start = 0.0
        self._boot_start = 0.0
        self._root = None
        self._page = None
        self._events = {}
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                arrival = time.monotonic()
                path = self.path.split("?")[0]
                with owner._lock:
                    run, page, root = owner._run, owner._page, owner._root
                    first = run and path == "/" and "request" not in owner._events
                    if first:
                        owner._events["request"] = arrival - owner._start
                        owner._lock.notify_all()
                    boot_start = owner._boot_start
                if first and root:
                    # Read before the answer goes out, so the page's own work is not in it.
                    snapshot = early_snapshot(root, boot_start)
                    with owner._lock:
                        if owner._run == run:
                            owner._events["early"] = snapshot
                page = page or owner.default_page
                if path == "/":
                    content_type = "text/html; charset=utf-8"
                    body = page.template.replace("{run}", str(run)).encode()
                elif path in page.assets:
                    content_type, body = page.assets[path]
                else:
                    self.send_response(404)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                arrival = time.monotonic()
                length = int(self.headers.get("Content-Length", "0"))
                try:
                    report = json.loads(self.rfile.read(length) or b"null")
                except ValueError:
                    report = None
                if isinstance(report, dict):
                    with owner._lock:
                        if report.get("run") == owner._run and owner._run:
                            owner._events.setdefault(report.get("event"), arrival - owner._start)
                            owner._events.setdefault("page_ms " + str(report.get("event")),
                                                     report.get("page_ms"))
                            if "fonts" in report:
                                owner._events.setdefault("fonts", report.get("fonts"))
                            owner._lock.notify_all()
                self.send_response(204)
                self.send_header("Content-Length", "0")
                self.end_headers()

        self.default_page = None
        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self._server.daemon_threads = True
        self.port = self._server.server_address[1]
        self.url = f"http://127.0.0.1:{self.port}/"
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def begin_run(self, run, page, start, boot_start):
        with self._lock:
            self._run = run
            self._page = page
            self._start = start
            self._boot_start = boot_start
            self._root = None
            self._events = {}

    def set_root(self, pid):
        """The run's started process, whose tree is read when the page is requested."""
        with self._lock:
            self._root = pid

    def end_run(self):
        with self._lock:
            self._run = 0
            self._root = None

    def events(self):
        with self._lock:
            return dict(self._events)

    def wait_for(self, event, deadline, still_running):
        """Returns the event's time, or None when the deadline passed or still_running() turned
        false first."""
        with self._lock:
            while event not in self._events:
                now = time.monotonic()
                if now >= deadline or not still_running():
                    return None
                self._lock.wait(min(0.05, deadline - now))
            return self._events[event]

    def stop(self):
        self._server.shutdown()
        self._server.server_close()


@dataclasses.dataclass
class Subject:
    key: str
    title: str
    command: list
    extra_env: dict


@dataclasses.dataclass
class ProcessSample:
    pid: int
    name: str
    pss_kib: int
    dirty_kib: int
    cpu_s: float


@dataclasses.dataclass
class RunResult:
    subject: str
    round: int
    page: str
    request_s: float = None
    load_s: float = None
    frame_s: float = None
    pss_kib: int = None
    dirty_kib: int = None
    cpu_s: float = None
    processes: list = dataclasses.field(default_factory=list)
    other_webkit_processes: int = None
    # The tree when the page was requested (EarlyProcess), empty when it was not read.
    early: list = dataclasses.field(default_factory=list)
    failure: str = None


def read_stat(pid):
    """Returns (name, parent pid, CPU seconds, start in seconds since boot on the boot-time clock)
    of a process from /proc/<pid>/stat, or None when it is gone. The name is in parentheses and
    may itself hold spaces and parentheses, so the fields are split after the last closing
    parenthesis (proc(5))."""
    try:
        text = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    name = text[text.index("(") + 1:text.rindex(")")]
    fields = text[text.rindex(")") + 2:].split()
    # fields[0] is field 3 (state) of proc(5): ppid is field 4, utime 14, stime 15, starttime 22.
    parent = int(fields[1])
    cpu = (int(fields[11]) + int(fields[12])) / CLOCK_TICKS_PER_SECOND
    started = int(fields[19]) / CLOCK_TICKS_PER_SECOND
    return name, parent, cpu, started


def process_tree(roots):
    """Every live process among roots and their descendants, found through the parent links."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = read_stat(int(entry))
            if stat:
                children.setdefault(stat[1], []).append(int(entry))
    tree, pending = [], list(roots)
    while pending:
        pid = pending.pop()
        if pid not in tree:
            tree.append(pid)
            pending.extend(children.get(pid, []))
    return tree


def read_memory_kib(pid):
    """Returns (PSS, private dirty) in KiB from /proc/<pid>/smaps_rollup.

    PSS charges each shared page in part to every process that maps it, other programs' included:
    the same tree reads tens of MiB lower while other GTK or WebKit programs run on the machine.
    So does the private clean part of USS, since a library page mapped by this process alone is
    private only until another program maps it. Private dirty pages (the heaps, stacks and
    written data of the process) are its own whatever else runs, so they are read beside PSS."""
    fields = {}
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            parts = line.split()
            if len(parts) >= 2 and parts[0].endswith(":") and parts[1].isdigit():
                fields[parts[0][:-1]] = int(parts[1])
    except OSError:
        pass
    # A process that just ended has no mappings left, and both read 0.
    return fields.get("Pss", 0), fields.get("Private_Dirty", 0)


def read_program_name(pid, fallback):
    """The file name of the process's executable as it was started; /proc/<pid>/stat holds only
    its first 15 characters."""
    try:
        argv0 = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[0]
    except OSError:
        return fallback
    return os.path.basename(argv0.decode(errors="replace")) or fallback


def sample_tree(roots):
    samples = []
    for pid in process_tree(roots):
        stat = read_stat(pid)
        if stat and is_alive(pid):
            name = read_program_name(pid, stat[0])
            pss, dirty = read_memory_kib(pid)
            samples.append(ProcessSample(pid, name, pss, dirty, stat[2]))
    return samples


def count_other_webkit_processes(tree):
    """Processes outside the measured tree that map WebKitGTK (other developers' programs and
    tests): they share library pages with the tree and so lower its PSS."""
    mine = {sample.pid for sample in tree}
    count = 0
    for entry in os.listdir("/proc"):
        if entry.isdigit() and int(entry) not in mine and int(entry) != os.getpid():
            try:
                maps = Path(f"/proc/{entry}/maps").read_text()
            except (OSError, UnicodeDecodeError):
                continue
            count += "libwebkit2gtk-4.1.so" in maps
    return count


class SessionBus:
    """A private session bus for the whole run, as a desktop session has one: dbus-daemon
    --session, started by the driver. Services it starts on demand (the accessibility bus and
    its registry among them) are the session's, not a subject's: they outlive each run, are not
    counted in any tree and are ended with the bus.

    The bus starts a service through a helper process that ends once the service is running, so
    the service's parent is then the driver, as subreaper, like a subject's orphan. What tells
    them apart is when they appear: between runs, once a run's tree has been ended, every process
    below the driver belongs to the session (adopt_between_runs). A service first started during
    a run is counted in that run's tree and ended with it, as the subject asked for it."""

    def __init__(self):
        # The bus logs every service it starts; its log is read only when it fails to start.
        self._log = tempfile.TemporaryFile()
        command = ["dbus-daemon", "--session", "--nofork", "--print-address=1"]
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=self._log)
        self.address = self.process.stdout.readline().decode().strip()
        self._members = {self.process.pid}
        if not self.address:
            self.process.wait()
            self._log.seek(0)
            raise RuntimeError(f"dbus-daemon --session {describe_exit(self.process.returncode)} "
                               "without printing its address: "
                               f"{self._log.read().decode(errors='replace').strip()}")

    def adopt_between_runs(self):
        """Counts every process below the driver as the session's; call it only while no
        subject runs."""
        me = os.getpid()
        self._members = {pid for pid in process_tree([me]) if pid != me and is_alive(pid)}

    def call(self, *arguments, bus=None):
        """Runs dbus-send on this bus (or the bus at the given address); returns its output."""
        target = f"--bus={bus}" if bus else f"--bus={self.address}"
        done = subprocess.run(["dbus-send", target, "--print-reply", *arguments],
                              capture_output=True, text=True, timeout=20)
        if done.returncode != 0:
            raise RuntimeError(f"dbus-send {' '.join(arguments)}: {done.stderr.strip()}")
        return done.stdout

    def start_accessibility(self):
        """Starts the accessibility bus and its registry, which a desktop has running before any
        program starts, so that the first round does not pay for them. Returns the bus address."""
        reply = self.call("--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress")
        address = reply.split('"')[1] if '"' in reply else ""
        if not address:
            raise RuntimeError(f"org.a11y.Bus.GetAddress gave no address: {reply.strip()}")
        self.call("--dest=org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                  "org.freedesktop.DBus.Peer.Ping", bus=address)
        self.adopt_between_runs()
        return address

    def processes(self):
        return set(process_tree(sorted(self._members)))

    def describe_processes(self):
        parts = []
        for pid in sorted(self.processes()):
            stat = read_stat(pid)
            if stat and is_alive(pid):
                pss, _ = read_memory_kib(pid)
                parts.append(f"{read_program_name(pid, stat[0])} {pss / 1024:.1f} MiB")
        return ", ".join(parts)

    def stop(self):
        pids = self.processes()
        for signal_number in (signal.SIGTERM, signal.SIGKILL):
            for pid in [pid for pid in pids if is_alive(pid)]:
                try:
                    os.kill(pid, signal_number)
                except ProcessLookupError:
                    pass
            deadline = time.monotonic() + 3.0
            while time.monotonic() < deadline and any(is_alive(pid) for pid in pids):
                reap_children()
                time.sleep(0.02)
        self.process.wait()
        self.process.stdout.close()
        self._log.close()
        reap_children()


def adopted_orphans(exclude):
    """Processes the driver adopted as their subreaper: descendants of a subject whose parent
    ended first. They belong to the run that started them. The session bus and what it started
    are the driver's own and never among them."""
    me = os.getpid()
    outside = SESSION.processes() if SESSION else set()
    return [pid for pid in process_tree([me])
            if pid != me and pid not in exclude and pid not in outside]


def end_tree(process):
    """Ends the started process, everything below it and any orphan of it the driver adopted:
    SIGTERM first, SIGKILL for whatever is left 3 s later. Every child is reaped, so no zombie
    from one run lingers into the next."""
    roots = [process.pid] + adopted_orphans({process.pid})
    for signal_number in (signal.SIGTERM, signal.SIGKILL):
        for pid in process_tree(roots):
            try:
                os.kill(pid, signal_number)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + 3.0
        while time.monotonic() < deadline:
            reap_children()
            # Done when nothing is left, zombies included: a zombie whose parent ended is the
            # driver's to reap, and one left behind would be counted in the next run's tree.
            if not [pid for pid in process_tree(roots) if Path(f"/proc/{pid}").exists()]:
                return
            time.sleep(0.02)


def is_alive(pid):
    """True while the process exists and has not ended; a zombie has ended."""
    try:
        text = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return False
    return not text[text.rindex(")") + 2:].startswith("Z")


def reap_children():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def describe_exit(status):
    if status < 0:
        return f"was killed by signal {-status} ({signal.Signals(-status).name})"
    return f"exited with status {status}"


def last_lines(path, count=3):
    try:
        lines = [l for l in path.read_text(errors="replace").splitlines() if l.strip()]
    except OSError:
        return ""
    return " | ".join(lines[-count:])


def measure(subject, page, server, round_number, run_number, timeout, settle):
    result = RunResult(subject.key, round_number, page.key)
    with tempfile.TemporaryDirectory(prefix="tarnwick-bench-") as folder:
        profile = Path(folder)
        env = dict(os.environ)
        env.update({
            "HOME": str(profile / "home"),
            "XDG_DATA_HOME": str(profile / "data"),
            "XDG_CONFIG_HOME": str(profile / "config"),
            "XDG_CACHE_HOME": str(profile / "cache"),
            "TARNWICK_PORT": str(server.port),
        })
        env.update(subject.extra_env)
        for name in ("home", "data", "config", "cache"):
            (profile / name).mkdir()
        stderr_path = profile / "stderr.txt"
        # Anything an earlier run left behind is not this run's; end_tree makes this rare.
        leftovers = set(adopted_orphans(set()))
        with open(stderr_path, "wb") as stderr:
            boot_start = time.clock_gettime(time.CLOCK_BOOTTIME)
            start = time.monotonic()
            server.begin_run(run_number, page, start, boot_start)
            process = subprocess.Popen(subject.command, env=env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=stderr)
            server.set_root(process.pid)
        try:
            deadline = start + timeout
            running = lambda: process.poll() is None
            frame = server.wait_for("frame", deadline, running)
            if frame is None:
                events = server.events()
                reached = ", ".join(e for e in ("request", "load") if e in events) or "nothing"
                if process.poll() is not None:
                    why = describe_exit(process.returncode)
                else:
                    why = f"showed no first frame within {timeout:g} s"
                result.failure = f"{why} (reached: {reached})"
                stderr_tail = last_lines(stderr_path)
                if stderr_tail:
                    result.failure += f"; stderr: {stderr_tail}"
                return result
            # The tree is sampled a fixed time after the first frame, once the start-up work that
            # follows the first paint (caches, the network process winding down) has settled.
            time.sleep(max(0.0, start + frame + settle - time.monotonic()))
            if process.poll() is not None:
                result.failure = f"{describe_exit(process.returncode)} after its first frame"
                return result
            samples = sample_tree([process.pid] + adopted_orphans({process.pid} | leftovers))
            events = server.events()
            if page.has_fonts:
                fonts = events.get("fonts") or []
                if not fonts or any(not f.endswith(" loaded") for f in fonts):
                    result.failure = f"the page's web fonts did not all load: {fonts}"
                    return result
            result.request_s = events.get("request")
            result.load_s = events.get("load")
            result.frame_s = frame
            result.early = events.get("early", [])
            result.processes = samples
            result.pss_kib = sum(s.pss_kib for s in samples)
            result.dirty_kib = sum(s.dirty_kib for s in samples)
            result.other_webkit_processes = count_other_webkit_processes(samples)
            result.cpu_s = sum(s.cpu_s for s in samples)
            return result
        finally:
            server.end_run()
            end_tree(process)
            if SESSION:
                SESSION.adopt_between_runs()


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def fmt(value, unit, digits):
    return "n/a" if value is None else f"{value:.{digits}f}{unit}"


def ms(seconds):
    return fmt(None if seconds is None else seconds * 1000, " ms", 0)


def mib(kib):
    return fmt(None if kib is None else kib / 1024, " MiB", 1)


def cpu_seconds(seconds):
    return fmt(seconds, " s", 2)


def ratio(value, floor):
    return "n/a" if value is None or not floor else f"{value / floor:.3f} x"


def process_summary(processes):
    """Per process name: count, PSS, private dirty and CPU, largest PSS first, e.g.
    "WebKitWebProcess PSS 90.3 dirty 40.1 MiB 0.25 s"."""
    by_name = {}
    for sample in processes:
        count, pss, dirty, cpu = by_name.get(sample.name, (0, 0, 0, 0.0))
        by_name[sample.name] = (count + 1, pss + sample.pss_kib, dirty + sample.dirty_kib,
                                cpu + sample.cpu_s)
    parts = []
    for name, (count, pss, dirty, cpu) in sorted(by_name.items(), key=lambda item: -item[1][1]):
        times = "" if count == 1 else f" x{count}"
        parts.append(f"{name}{times} PSS {pss / 1024:.1f} dirty {dirty / 1024:.1f} MiB "
                     f"{cpu:.2f} s")
    return ", ".join(parts)


def load_average():
    """The 1-minute load average and the number of processors: figures taken on a busy machine
    are slower, so the table says how busy it was."""
    return f"{Path('/proc/loadavg').read_text().split()[0]} on {os.cpu_count()} processors"


def stripped_size(path, strip_tool):
    """The size in bytes of the executable with its symbols and debugging sections removed, as it
    would be installed, or a reason why it could not be taken."""
    with tempfile.TemporaryDirectory(prefix="tarnwick-bench-strip-") as folder:
        copy = Path(folder) / path.name
        try:
            subprocess.run([strip_tool, "--strip-all", "-o", str(copy), str(path)], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        except FileNotFoundError:
            return f"n/a ({strip_tool} not found)"
        except subprocess.CalledProcessError as error:
            return f"n/a ({strip_tool} failed: {error.stderr.decode(errors='replace').strip()})"
        return copy.stat().st_size


def shared_library_count(path):
    """The shared libraries the dynamic loader maps for the executable, its dependencies'
    dependencies included: the lines of ldd that resolve a name to a file ("=>"), which leaves
    out the vDSO and the loader itself."""
    try:
        listing = subprocess.run(["ldd", str(path)], check=True, capture_output=True, text=True)
    except (FileNotFoundError, subprocess.CalledProcessError) as error:
        return f"n/a (ldd: {error})"
    return sum("=>" in line for line in listing.stdout.splitlines())


def size_text(size):
    return size if isinstance(size, str) else f"{size / 1024 / 1024:.2f} MiB ({size} bytes)"


def executable_lines(executables):
    """One line per executable: its stripped size and, for a Linux one, its shared libraries."""
    lines = ["Executables (stripped size; shared libraries the loader maps, by ldd):"]
    for title, path, kind in executables:
        if kind == "windows":
            size = stripped_size(path, "x86_64-w64-mingw32-strip")
            lines.append(f"  {title}: {size_text(size)}")
        else:
            size = stripped_size(path, "strip")
            lines.append(f"  {title}: {size_text(size)}, {shared_library_count(path)} shared "
                         "libraries")
    return lines


def paired_ratio(results, key, floors, metric):
    """The median over the rounds of the subject's figure divided by the lowest floor figure of
    the same round, with the range; rounds where a run failed are left out."""
    attribute = {"frame": "frame_s", "pss": "pss_kib", "pss_alone": "pss_kib",
                 "dirty": "dirty_kib", "cpu": "cpu_s"}[metric]
    by_round = {}
    for r in results:
        # PSS alone counts only the runs during which no other process mapped WebKitGTK: a round
        # is compared when the subject's run and a floor's run were both alone.
        if r.failure is None and (metric != "pss_alone" or r.other_webkit_processes == 0):
            by_round.setdefault(r.round, {})[r.subject] = getattr(r, attribute)
    ratios = []
    for figures in by_round.values():
        floor_values = [figures[k] for k in floors if figures.get(k)]
        if figures.get(key) is not None and floor_values:
            ratios.append(figures[key] / min(floor_values))
    if not ratios:
        return "n/a"
    return f"{statistics.median(ratios):.3f} x ({min(ratios):.3f} to {max(ratios):.3f}, " \
           f"{len(ratios)} rounds)"


def early_lines(subjects, results, width):
    """Where each subject's time went before the page request: when each process started and
    the CPU time it had used when the request arrived, medians over the runs."""
    lines = ["Before the page GET (medians over the runs; /proc counts in 10 ms ticks): when each "
             "process started, from the start and before the request, and the CPU time it had "
             "used when the page was requested"]
    for subject in subjects:
        good = [r for r in results if r.subject == subject.key and r.failure is None and r.early]
        if not good:
            lines.append(f"  {subject.title:<{width}} n/a")
            continue
        names = []
        for r in good:
            for process in r.early:
                label = "UI process" if process.root else process.name
                if label not in names:
                    names.append(label)
        parts = [f"page GET {ms(median(r.request_s for r in good))}"]
        for label in names:
            found = [[p for p in r.early if (p.root and label == "UI process") or
                      (not p.root and p.name == label)] for r in good]
            present = [processes for processes in found if processes]
            started = median(min(p.started_s for p in processes) for processes in present)
            # The time from this process's start to the request, run by run.
            to_request = median(r.request_s - min(p.started_s for p in processes)
                                for r, processes in zip(good, found) if processes)
            cpu = median(sum(p.cpu_s for p in processes) for processes in present)
            seen = "" if len(present) == len(good) else f", in {len(present)}/{len(good)} runs"
            start_text = "" if label == "UI process" else \
                f"started {ms(started)} ({ms(to_request)} before the GET), "
            parts.append(f"{label}: {start_text}CPU {ms(cpu)}{seen}")
        lines.append(f"  {subject.title:<{width}} " + "; ".join(parts))
    return lines


def render_page(page, subjects, results, width):
    lines = [f"== {page.title}", ""]
    header = f"{'subject':<{width}} {'runs':>5} {'page GET':>9} {'load':>9} {'1st frame':>10} " \
             f"{'tree PSS':>11} {'PSS alone':>15} {'tree dirty':>11} {'tree CPU':>9} {'procs':>5}"
    lines.append(header)
    lines.append("-" * len(header))
    medians = {}
    for subject in subjects:
        runs = [r for r in results if r.subject == subject.key]
        good = [r for r in runs if r.failure is None]
        m = {
            "request": median(r.request_s for r in good),
            "load": median(r.load_s for r in good),
            "frame": median(r.frame_s for r in good),
            "pss": median(r.pss_kib for r in good),
            "pss_alone": median(r.pss_kib for r in good if r.other_webkit_processes == 0),
            "dirty": median(r.dirty_kib for r in good),
            "cpu": median(r.cpu_s for r in good),
            "procs": median(len(r.processes) for r in good),
        }
        medians[subject.key] = m
        alone = f"{mib(m['pss_alone'])} ({sum(r.other_webkit_processes == 0 for r in good)})"
        lines.append(f"{subject.title:<{width}} {f'{len(good)}/{len(runs)}':>5} {ms(m['request']):>9} "
                     f"{ms(m['load']):>9} {ms(m['frame']):>10} {mib(m['pss']):>11} {alone:>15} "
                     f"{mib(m['dirty']):>11} {fmt(m['cpu'], ' s', 2):>9} "
                     f"{fmt(m['procs'], '', 0):>5}")
    lines.append("")

    # Medians of each run's own intervals: a phase that costs more shows here even when the load
    # moves whole start-ups by more than that.
    lines.append("Phases (medians of each run's intervals): start to page GET, page GET to load, "
                 "load to first frame")
    for subject in subjects:
        good = [r for r in results if r.subject == subject.key and r.failure is None]
        phases = (
            median(r.request_s for r in good),
            median(r.load_s - r.request_s for r in good if r.request_s is not None),
            median(r.frame_s - r.load_s for r in good),
        )
        lines.append(f"  {subject.title:<{width}} " + "  ".join(f"{ms(p):>9}" for p in phases))
    lines.append("")
    lines.extend(early_lines(subjects, results, width))
    lines.append("")

    floors = [s.key for s in subjects if s.key in FLOOR_KEYS]
    compared = [s for s in subjects if s.key not in FLOOR_KEYS]
    if compared and floors:
        lines.append(f"Against the best floor (the lowest of the {len(floors)} floors' figures, "
                     "each figure on its own): the ratio of the medians, then the median of the "
                     "per-round ratios, in which each run is set against the floors of its own "
                     "round and so against the same load. On a busy machine the tree's CPU time "
                     "moves far less than the times do.")
        for subject in compared:
            figures = medians[subject.key]
            for metric, label, show in (("frame", "first frame", ms), ("pss", "tree PSS", mib),
                                        ("pss_alone", "tree PSS alone", mib),
                                        ("dirty", "tree private dirty", mib),
                                        ("cpu", "tree CPU", cpu_seconds)):
                # PSS alone is set against the floor that is best on PSS, even where only another
                # floor had runs alone, so that it never compares two drawing paths.
                compared_floors = floors
                if metric == "pss_alone":
                    on_pss = [(medians[k]["pss"], k) for k in floors if medians[k]["pss"] is not None]
                    compared_floors = [min(on_pss)[1]] if on_pss else []
                candidates = [(medians[k][metric], k) for k in compared_floors
                              if medians[k][metric] is not None]
                if not candidates:
                    why = "no floor run alone" if metric == "pss_alone" else "no floor measured"
                    lines.append(f"{subject.title} / best floor, {label}: n/a ({why})")
                    continue
                best, key = min(candidates)
                title = next(s.title for s in subjects if s.key == key)
                paired = f"; per round {paired_ratio(results, subject.key, compared_floors, metric)}"
                lines.append(f"{subject.title} / best floor, {label}: "
                             f"{ratio(figures[metric], best)} ({show(figures[metric])} against "
                             f"{show(best)}, {title}){paired}")
        lines.append("")

    lines.append("Per round (by process: PSS, private dirty, CPU; \"other WebKit processes\" counts "
                 "the processes outside the tree that map WebKitGTK, which lower its PSS):")
    for subject in subjects:
        lines.append(f"  {subject.title}")
        for r in (r for r in results if r.subject == subject.key):
            if r.failure:
                lines.append(f"    round {r.round}: FAILED: {r.failure}")
            else:
                lines.append(f"    round {r.round}: page GET {ms(r.request_s)}, load {ms(r.load_s)}, "
                             f"first frame {ms(r.frame_s)}, tree PSS {mib(r.pss_kib)}, "
                             f"private dirty {mib(r.dirty_kib)}, CPU {fmt(r.cpu_s, ' s', 2)}, "
                             f"other WebKit processes {r.other_webkit_processes}")
                lines.append(f"      {process_summary(r.processes)}")
    lines.append("")
    return lines


def render(subjects, pages, results, rounds, settle, session_lines, load_before, load_after,
           executables):
    lines = []
    lines.append(f"Start-up and memory, {rounds} rounds (subjects alternate within each round, "
                 f"each round loads {' and '.join(p.title.split(' (')[0] for p in pages)}); "
                 "medians over the runs that showed their first frame")
    lines.append("Times are from the process start, on the driver's monotonic clock; tree PSS, "
                 f"private dirty memory and CPU are read {settle:g} s after the first frame.")
    lines.append(f"Load average: {load_before} before, {load_after} after. \"PSS alone\": the median "
                 "over the runs (how many) during which no other process on the machine mapped "
                 "WebKitGTK.")
    lines.extend(session_lines)
    lines.append("")
    if executables:
        lines.extend(executable_lines(executables))
        lines.append("")
    width = max([36] + [len(subject.title) for subject in subjects])
    for page in pages:
        lines.extend(render_page(page, subjects, [r for r in results if r.page == page.key], width))
    return "\n".join(lines) + "\n"


def start_session(args):
    """Sets up the subjects' desktop session in this process's environment, which every subject
    inherits, and returns the header's lines about it."""
    global SESSION
    lines = []
    if args.no_session_bus:
        address = os.environ.get("DBUS_SESSION_BUS_ADDRESS")
        lines.append("Session bus: none started by the driver (--no-session-bus); "
                     f"DBUS_SESSION_BUS_ADDRESS {'is ' + address if address else 'is not set'}.")
    else:
        SESSION = SessionBus()
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = SESSION.address
        lines.append("Session bus: a private dbus-daemon --session for the whole run, started by "
                     f"the driver ({SESSION.address}).")
    if args.no_at_bridge:
        os.environ["NO_AT_BRIDGE"] = "1"
        lines.append("Accessibility bridge: off (NO_AT_BRIDGE=1, --no-at-bridge).")
    else:
        os.environ.pop("NO_AT_BRIDGE", None)
        where = ""
        if SESSION:
            where = f"; the accessibility bus was started first, at {SESSION.start_accessibility()}"
        lines.append(f"Accessibility bridge: on (NO_AT_BRIDGE not set){where}.")
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", type=Path,
                        help="the tarnwick-desktop executable (left out: the floors only)")
    parser.add_argument("--floor", type=Path, required=True, help="the bench_floor executable")
    parser.add_argument("--windows-program", type=Path,
                        help="the Windows program, whose stripped size is printed too (default: "
                             "build/windows/src/tarnwick-desktop.exe of this tree, if it exists)")
    parser.add_argument("--rounds", type=int, default=20, help="rounds (default 20)")
    parser.add_argument("--pages", default="small,app",
                        help="the pages each round loads, of small and app (default small,app)")
    parser.add_argument("--no-session-bus", action="store_true",
                        help="start no session bus: the subjects get DBUS_SESSION_BUS_ADDRESS as "
                             "the driver has it, or none")
    parser.add_argument("--no-at-bridge", action="store_true",
                        help="turn the accessibility bridge off (NO_AT_BRIDGE=1)")
    parser.add_argument("--timeout", type=float, default=30.0,
                        help="seconds a run may take to show its first frame (default 30)")
    parser.add_argument("--settle", type=float, default=2.0,
                        help="seconds between the first frame and the memory reading (default 2)")
    parser.add_argument("--output", type=Path, help="also write the table to this file")
    parser.add_argument("--subject", action="append", default=[], metavar="TITLE=COMMAND",
                        help="one more subject to set against the floors, e.g. a variant of the "
                             "floor: COMMAND is split like a shell would, and the page URL is "
                             "added as its last argument (TARNWICK_PORT is set too); repeatable")
    args = parser.parse_args()

    if args.rounds < 1:
        parser.error("--rounds must be at least 1")
    if not os.environ.get("DISPLAY"):
        parser.error("DISPLAY is not set: run this under scripts/with-display.sh")
    for path in (args.program, args.floor):
        if path is not None and not os.access(path, os.X_OK):
            parser.error(f"{path} is not an executable file (build it first)")
    all_pages = make_pages()
    page_keys = [key for key in args.pages.split(",") if key]
    unknown = [key for key in page_keys if key not in all_pages]
    if unknown or not page_keys:
        parser.error(f"--pages {args.pages!r}: expected a list of {', '.join(all_pages)}")
    pages = [all_pages[key] for key in page_keys]

    executables = []
    if args.program:
        executables.append(("Tarnwick Desktop (Linux)", args.program, "linux"))
    windows_program = args.windows_program or \
        Path(__file__).resolve().parents[2] / "build/windows/src/tarnwick-desktop.exe"
    if windows_program.is_file():
        executables.append(("Tarnwick Desktop (Windows)", windows_program, "windows"))
    elif args.windows_program:
        parser.error(f"{args.windows_program} is not a file")
    executables.append(("floor", args.floor, "linux"))

    # Processes a subject leaves behind when their parent ends would otherwise be adopted by
    # init and escape both the memory reading and the clean-up; as subreaper the driver keeps them.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)

    server = ReportServer()
    server.default_page = pages[0]
    floor = str(args.floor.resolve())
    subjects = []
    if args.program:
        subjects.append(Subject("program", "Tarnwick Desktop", [str(args.program.resolve())], {}))
    subjects.append(Subject("floor", "floor, default drawing", [floor, server.url], {}))
    subjects.append(Subject("floor-no-ac", "floor, accelerated compositing off",
                            [floor, "--no-accelerated-compositing", server.url], {}))
    subjects.append(Subject("floor-no-cm", "floor, compositing mode off", [floor, server.url],
                            {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"}))

    for index, text in enumerate(args.subject, start=1):
        title, separator, command = text.partition("=")
        if not separator or not title or not shlex.split(command):
            parser.error(f"--subject {text!r}: expected TITLE=COMMAND")
        subjects.append(Subject(f"extra-{index}", title, shlex.split(command) + [server.url], {}))

    # The kernel counts a page of a mapped file as private dirty until the file's page cache is
    # written back, so an executable linked just before the run would add its whole size to the
    # private dirty memory of the first rounds. Writing everything back first keeps the figure to
    # the memory the processes wrote themselves.
    os.sync()
    results = []
    run_number = 0
    try:
        session_lines = start_session(args)
        load_before = load_average()
        for round_number in range(1, args.rounds + 1):
            for page in pages:
                for subject in subjects:
                    run_number += 1
                    result = measure(subject, page, server, round_number, run_number, args.timeout,
                                     args.settle)
                    results.append(result)
                    if result.failure:
                        print(f"round {round_number}, {page.key} page, {subject.title}: FAILED: "
                              f"{result.failure}", file=sys.stderr, flush=True)
                    else:
                        print(f"round {round_number}, {page.key} page, {subject.title}: load "
                              f"{ms(result.load_s)}, first frame {ms(result.frame_s)}, tree PSS "
                              f"{mib(result.pss_kib)}", file=sys.stderr, flush=True)
        if SESSION:
            session_lines.append(f"Session processes at the end: {SESSION.describe_processes()}.")
    finally:
        server.stop()
        if SESSION:
            SESSION.stop()

    table = render(subjects, pages, results, args.rounds, args.settle, session_lines, load_before,
                   load_average(), executables)
    sys.stdout.write(table)
    if args.output:
        args.output.parent.mkdir(parents=True, exist_ok=True)
        args.output.write_text(table)
        print(f"written to {args.output}", file=sys.stderr)
    failed = [r for r in results if r.failure]
    return 1 if failed and len(failed) == len(results) else 0


if __name__ == "__main__":
    sys.exit(main())
