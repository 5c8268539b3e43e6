"""Helpers for end-to-end tests of the real program on an X display with a window manager:
a loopback page server that records requests and page reports, the program as a child process,
and the X tools that look at and drive its window."""

import http.server
import json
import os
import re
import shutil
import socket
import subprocess
import tempfile
import threading
import time

PROGRAM = os.environ.get("TARNWICK_PROGRAM", "")
ARTIFACTS = os.environ.get("TARNWICK_ARTIFACTS", tempfile.gettempdir())


def wait_until(predicate, timeout=20.0, interval=0.05, what="condition"):
    """Polls until predicate() is truthy and returns its value; fails after the timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def stays(predicate, seconds=0.5, interval=0.05, what="condition"):
    """Checks that predicate() holds for the whole period, polling it, and fails as soon as it
    does not: for what must not happen after a step, where no event says it will not."""
    deadline = time.monotonic() + seconds
    while True:
        if not predicate():
            raise AssertionError(f"{what} stopped holding")
        if time.monotonic() > deadline:
            return
        time.sleep(interval)


class Response:
    """A page server's answer other than an HTML page: a body of any type with headers of its
    own, or one cut short after `cut` bytes of the length it announced."""

    def __init__(self, body, content_type="application/octet-stream", headers=None, cut=None):
        self.body = body if isinstance(body, bytes) else body.encode()
        self.content_type = content_type
        self.headers = headers or {}
        self.cut = cut


class PageServer:
    """An HTTP server on 127.0.0.1 serving fixed pages (HTML text, or a Response). Pages POST
    JSON to /report; every request path, Host header and report is recorded."""

    def __init__(self, pages, port=0, delays=None):
        self.pages = pages
        # Seconds to wait before answering a path, as a server that is still starting would.
        self.delays = delays or {}
        self.requests = []
        # The paths whose page has been sent, in order.
        self.answered = []
        self.reports = []
        self.lock = threading.Lock()
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                with owner.lock:
                    owner.requests.append((self.path, self.headers.get("Host")))
                path = self.path.split("?")[0]
                time.sleep(owner.delays.get(path, 0))
                body = owner.pages.get(path)
                if body is None:
                    self.send_response(404)
                    self.end_headers()
                    return
                if not isinstance(body, Response):
                    body = Response(body, "text/html; charset=utf-8")
                self.send_response(200)
                self.send_header("Content-Type", body.content_type)
                self.send_header("Content-Length", str(len(body.body)))
                self.send_header("Cache-Control", "no-store")
                for name, value in body.headers.items():
                    self.send_header(name, value)
                self.end_headers()
                try:
                    self.wfile.write(body.body if body.cut is None else body.body[:body.cut])
                    if body.cut is not None:
                        self.wfile.flush()
                        self.close_connection = True
                        return
                except (BrokenPipeError, ConnectionResetError):
                    return  # the program went while a delayed answer was held back
                with owner.lock:
                    owner.answered.append(path)

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                payload = self.rfile.read(length)
                with owner.lock:
                    owner.reports.append(json.loads(payload or b"null"))
                self.send_response(204)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.end_headers()

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()

    def report(self, kind, timeout=20.0):
        """The first report whose "kind" is the given one."""
        def find():
            with self.lock:
                return next((r for r in self.reports if isinstance(r, dict) and r.get("kind") == kind), None)
        return wait_until(find, timeout, what=f"the page's report {kind!r}")

    def answered_paths(self):
        with self.lock:
            return list(self.answered)

    def reports_of(self, kind):
        with self.lock:
            return [r for r in self.reports if isinstance(r, dict) and r.get("kind") == kind]

    def still_listening(self):
        with socket.create_connection(("127.0.0.1", self.port), timeout=2):
            return True


class Program:
    """The program, started with its own home folder so that nothing lands in the user's."""

    def __init__(self, port, extra_env=None):
        self.home = tempfile.mkdtemp(prefix="tarnwick-e2e-")
        env = dict(os.environ)
        env.update({
            "TARNWICK_PORT": str(port),
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "PATH": "/usr/bin:/bin",
        })
        env.update(extra_env or {})
        for name, value in list(env.items()):
            if value is None:
                del env[name]
        self.process = subprocess.Popen([PROGRAM], env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)

    def wait(self, timeout=20.0):
        try:
            out, err = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            out, err = self.process.communicate()
            raise AssertionError(f"the program did not end within {timeout} s; stderr: {err}")
        return self.process.returncode, out, err

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate()
        shutil.rmtree(self.home, ignore_errors=True)


def x(*args, check=True):
    result = subprocess.run(list(args), capture_output=True, text=True, timeout=20)
    if check and result.returncode != 0:
        raise AssertionError(f"{args} failed: {result.stderr}")
    return result.stdout


def pointer():
    """Where the pointer is, in root coordinates."""
    values = dict(line.split("=", 1) for line in x("xdotool", "getmouselocation", "--shell").split())
    return int(values["X"]), int(values["Y"])


def move_pointer(x_root, y_root):
    """Moves the pointer to a point of the screen and returns once the X server has it there.
    xdotool's own wait (mousemove --sync) waits for the pointer to leave the place it started
    from, so for the place where it already is it waits out its whole limit, some 15 s."""
    x("xdotool", "mousemove", str(x_root), str(y_root))
    wait_until(lambda: pointer() == (x_root, y_root), what=f"the pointer at {x_root}, {y_root}")


def windows_of(pid):
    """The visible top-level windows of a process."""
    out = x("xdotool", "search", "--onlyvisible", "--pid", str(pid), check=False)
    return [int(w) for w in out.split()]


def main_window(program, timeout=20.0):
    return wait_until(lambda: (windows_of(program.process.pid) or [None])[0], timeout,
                      what="the program's window")


def geometry(window):
    """(x, y, width, height) of the window's client area in root coordinates."""
    out = x("xwininfo", "-id", str(window))
    values = {}
    for key, name in (("Absolute upper-left X", "x"), ("Absolute upper-left Y", "y"),
                      ("Width", "w"), ("Height", "h")):
        values[name] = int(re.search(key + r":\s+(-?\d+)", out).group(1))
    return values["x"], values["y"], values["w"], values["h"]


def prop(window, name):
    return x("xprop", "-id", str(window), name, check=False)


def net_wm_state(window):
    return prop(window, "_NET_WM_STATE")


def pixel(window, x_offset, y_offset):
    """The (red, green, blue) of one pixel of the window, from its client area's top left."""
    out = x("import", "-window", str(window), "-crop", f"1x1+{x_offset}+{y_offset}", "-depth", "8",
            "txt:-")
    match = re.search(r"\((\d+),(\d+),(\d+)", out.splitlines()[-1])
    return tuple(int(value) for value in match.groups())


def screenshot(name, window="root"):
    """Saves a picture of the window (the whole screen by default) among the test artifacts."""
    os.makedirs(ARTIFACTS, exist_ok=True)
    path = os.path.join(ARTIFACTS, name)
    x("import", "-window", str(window), path)
    return path


class ProgramRuns:
    """The program started again and again on one configuration folder, as a user starts it
    day after day; each run waits for the page and ends when the user closes the window."""

    def __init__(self, server):
        self.server = server
        self.config = tempfile.mkdtemp(prefix="tarnwick-e2e-config-")
        self.program = None

    def start(self):
        """Starts the program and returns its window once the page has loaded."""
        with self.server.lock:
            self.server.reports.clear()
        self.program = Program(self.server.port, {"XDG_CONFIG_HOME": self.config})
        window = main_window(self.program)
        self.server.report("loaded")
        return window

    def close(self, window):
        """Closes the window the way a user does (alt+F4); the run's exit status and stderr."""
        x("xdotool", "windowactivate", "--sync", str(window), check=False)
        x("xdotool", "key", "alt+F4")
        status, _, err = self.program.wait()
        self.program.stop()
        self.program = None
        return status, err

    def read(self, relative):
        """A file of the configuration folder, as text."""
        with open(os.path.join(self.config, relative), "rb") as file:
            return file.read().decode("utf-8")

    def stop(self):
        if self.program:
            self.program.stop()
        shutil.rmtree(self.config, ignore_errors=True)


class ProgramRunsCase:
    """For test cases with self.runs (ProgramRuns): start() and close(), which expects status 0."""

    def start(self):
        return self.runs.start()

    def close(self, window):
        status, err = self.runs.close(window)
        self.assertEqual(status, 0, err)


class DragSource:
    """Another program (drag_source.py, in a process of its own) whose window offers a value to
    drag, by XDND, as a browser offers a link or a file manager a file: kind "uri" or "text"."""

    # The Debian interpreter, which has the GTK bindings whatever python3 runs the tests.
    PYTHON = "/usr/bin/python3"

    def __init__(self, kind, value):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "drag_source.py")
        self.process = subprocess.Popen([self.PYTHON, script, kind, value], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        self.lines = []
        threading.Thread(target=self._read, daemon=True).start()
        ready = wait_until(lambda: next((line for line in self.lines if line.startswith("ready")),
                                        None), what="the drag source's window")
        self.x, self.y = (int(value) for value in ready.split()[1:])

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.strip())

    def said(self, prefix):
        return any(line.startswith(prefix) for line in self.lines)

    def drag_to(self, x_root, y_root):
        """Drags the value with the mouse from the source's window and drops it at the point,
        once the window there has asked for the data, and returns when the drag has ended."""
        move_pointer(self.x, self.y)
        x("xdotool", "mousedown", "1")
        for step in range(1, 9):
            x("xdotool", "mousemove", str(self.x + (x_root - self.x) * step // 8),
              str(self.y + (y_root - self.y) * step // 8))
        # The drop side asks for the data as the drag moves over it, perhaps already on the
        # way; the source tells it of a new position only once it has answered the one before,
        # so the pointer goes on moving at the point a while after that, for the drop to be
        # where the pointer is.
        nudge = [0]
        at_point = [0]

        def asked():
            nudge[0] = 1 - nudge[0]
            x("xdotool", "mousemove", str(x_root + nudge[0]), str(y_root))
            if self.said("sent"):
                at_point[0] += 1
            return at_point[0] > 3
        wait_until(asked, interval=0.1, what="the window under the drag asking for its data")
        x("xdotool", "mouseup", "1")
        wait_until(lambda: self.said("ended"), what="the end of the drag")

    def stop(self):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()
