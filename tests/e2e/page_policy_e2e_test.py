"""What the real program's window does with the pages it is sent to: addresses of other origins go
to the desktop's browser (a stand-in that logs what it is given), addresses the window may not
stay on are refused, a page whose process dies is loaded again, the keys a page leaves reload,
zoom and go back, a page's unload guard is asked before the window closes, and the end of the
session saves the window's place. Through all of it the title bar keeps working."""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import textwrap
import time
import unittest

from harness import (DragSource, PageServer, Program, Response, geometry, main_window,
                     move_pointer, net_wm_state, pixel, stays, wait_until, windows_of, x)

# The server's page: a full-window element whose action the test picks with BODY, a report each
# time it is shown (with where it is, its width and whether its bridge is there), a report of
# each change of its width, and the script the test gives it.
PAGE = """<!doctype html><html><head><title>app</title>
<style>body{margin:0} .app{height:100vh;background:#345} #target{display:block;height:90vh}</style>
</head><body><div class="app">BODY</div><script>
const report = (body) => fetch('/report', {method: 'POST', body: JSON.stringify(body)});
// pageshow: a page the history brings back from its cache is shown again without a load.
addEventListener('pageshow', () => report({kind: 'loaded', href: location.href,
  width: innerWidth, bridge: typeof window.__TARNWICK__}));
addEventListener('resize', () => report({kind: 'resized', width: innerWidth}));
SCRIPT
</script></body></html>"""

# A port nothing listens on, and not one WebKit refuses to load from (such as 9).
FOREIGN = "http://127.0.0.2:47999/elsewhere?x=1"
STATE_FILE = os.path.join("com.tarnwick.tarnwick", ".window-state.json")
OWN_BACKGROUNDS = ((0x15, 0x11, 0x1C), (0xF6, 0xF4, 0xF9))


def page(body="", script=""):
    return PAGE.replace("BODY", body).replace("SCRIPT", script)


class StandInDesktop:
    """A private data and configuration folder whose default handler for http, https and mailto
    addresses is a stand-in browser that writes each address it is given to a log."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="tarnwick-e2e-desktop-")
        self.data = os.path.join(self.root, "data")
        self.config = os.path.join(self.root, "config")
        self.log = os.path.join(self.root, "browser.log")
        self.environment_log = os.path.join(self.root, "environment.log")
        applications = os.path.join(self.data, "applications")
        os.makedirs(applications)
        os.makedirs(self.config)
        browser = os.path.join(self.root, "browser.sh")
        with open(browser, "w") as file:
            file.write(f'#!/bin/sh\nprintf "%s\\n" "$@" >> "{self.log}"\n'
                       f'printf "%s|%s\\n" "${{LD_PRELOAD-unset}}" "${{GDK_GL-unset}}"'
                       f' >> "{self.environment_log}"\n')
        os.chmod(browser, 0o755)
        with open(os.path.join(applications, "stand-in-browser.desktop"), "w") as file:
            file.write(textwrap.dedent(f"""\
                [Desktop Entry]
                Type=Application
                Name=Stand-in browser
                Exec={browser} %u
                MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;
                """))
        with open(os.path.join(self.config, "mimeapps.list"), "w") as file:
            file.write("[Default Applications]\n")
            for scheme in ("http", "https", "mailto"):
                file.write(f"x-scheme-handler/{scheme}=stand-in-browser.desktop\n")

    def env(self):
        return {"XDG_DATA_HOME": self.data, "XDG_CONFIG_HOME": self.config}

    def opened(self):
        return self.lines_of(self.log)

    def environments(self):
        """The LD_PRELOAD and GDK_GL each start of the browser had, "unset" where it had none."""
        return [tuple(line.split("|")) for line in self.lines_of(self.environment_log)]

    @staticmethod
    def lines_of(path):
        try:
            with open(path) as file:
                return file.read().splitlines()
        except FileNotFoundError:
            return []

    def stop(self):
        shutil.rmtree(self.root, ignore_errors=True)


class PageCase(unittest.TestCase):
    """The server's pages, the program on them, and the stand-in desktop it runs on."""

    def setUp(self):
        self.desktop = StandInDesktop()
        self.server = PageServer({"/": page(), "/next": page("next")})
        self.program = None

    def tearDown(self):
        if self.program:
            self.program.stop()
        self.server.stop()
        self.desktop.stop()


class PagePolicy(PageCase):

    def start(self, body="", script=""):
        self.server.pages["/"] = page(body, script)
        self.program = Program(self.server.port, self.desktop.env())
        self.window = main_window(self.program)
        x("xdotool", "windowactivate", "--sync", str(self.window), check=False)
        return self.server.report("loaded")

    def address(self, path="/"):
        return f"http://127.0.0.1:{self.server.port}{path}"

    def loads(self):
        return self.server.reports_of("loaded")

    def click_page(self, button="1", keys=None):
        left, top, width, height = geometry(self.window)
        move_pointer(left + width // 2, top + height // 2)
        if keys:
            x("xdotool", "keydown", keys)
        x("xdotool", "click", button)
        if keys:
            x("xdotool", "keyup", keys)

    def press(self, key):
        x("xdotool", "windowactivate", "--sync", str(self.window), check=False)
        x("xdotool", "key", key)

    def close_with_the_title_bar(self):
        left, top, width, _ = geometry(self.window)
        move_pointer(left + width - 23, top + 15)
        x("xdotool", "click", "1")

    def assert_closes_with_the_title_bar(self, within=10.0):
        gone = lambda: self.window not in windows_of(self.program.process.pid)
        deadline = time.monotonic() + within
        while not gone():
            self.assertLess(time.monotonic(), deadline, "the title bar did not close the window")
            self.close_with_the_title_bar()
            time.sleep(0.5)
        status, _, err = self.program.wait()
        self.assertEqual(status, 0, err)

    def assert_stays_on_the_server(self):
        stays(lambda: len(self.loads()) == 1, seconds=1.5, what="the window on its page")
        self.assertEqual(self.loads()[0]["href"], self.address())

    def test_links_to_other_origins_and_new_windows_go_to_the_browser(self):
        cases = [
            ("a link", f'<a id="target" href="{FOREIGN}">out</a>', "", "1", None),
            ("a middle click", f'<a id="target" href="{FOREIGN}">out</a>', "", "2", None),
            ("a control click", f'<a id="target" href="{FOREIGN}">out</a>', "", "1", "ctrl"),
            ("a new-window link", f'<a id="target" target="_blank" href="{FOREIGN}">out</a>', "",
             "1", None),
            ("window.open", '<div id="target"></div>',
             f"target.onclick = () => report({{kind: 'opened', got: window.open('{FOREIGN}')}});",
             "1", None),
            ("a mailto: link", '<a id="target" href="mailto:team@example.com">mail</a>', "", "1",
             None),
        ]
        for what, body, script, button, keys in cases:
            with self.subTest(what):
                self.server.reports.clear()
                before = len(self.desktop.opened())
                self.start(body, script)
                self.click_page(button, keys)
                expected = "mailto:team@example.com" if "mailto" in body else FOREIGN
                wait_until(lambda: self.desktop.opened()[before:] == [expected],
                           what=f"the browser given the address of {what}")
                self.assert_stays_on_the_server()
                # What the program sets for WebKit's processes (the libraries they search
                # first, GDK without GL) stays theirs: the browser starts in the environment
                # the program was given.
                self.assertEqual(self.desktop.environments()[before:],
                                 [(os.environ.get("LD_PRELOAD", "unset"),
                                   os.environ.get("GDK_GL", "unset"))])
                if what == "window.open":
                    self.assertIsNone(self.server.report("opened")["got"])
                self.assertEqual(self.loads()[0]["bridge"], "object")
                self.assert_closes_with_the_title_bar()
                self.program = None

    def test_addresses_the_window_may_not_stay_on_are_refused(self):
        for target in ("about:blank", "file:///etc/hostname", "data:text/html,<p>made up</p>"):
            with self.subTest(target):
                self.server.reports.clear()
                # Once: the page the window comes back to does not leave again.
                self.start(script="if (!sessionStorage.left) { sessionStorage.left = 1; "
                           f"setTimeout(() => {{ location.href = {json.dumps(target)}; }}, 300); }}")
                time.sleep(2)
                self.assertTrue(all(load["href"] == self.address() for load in self.loads()),
                                self.loads())
                self.assertEqual(self.desktop.opened(), [])
                self.assert_closes_with_the_title_bar()
                self.program = None

    def web_process(self):
        out = subprocess.run(["pgrep", "-P", str(self.program.process.pid), "WebKitWebProces"],
                             capture_output=True, text=True).stdout.split()
        return int(out[0]) if out else None

    def test_a_page_whose_process_dies_is_loaded_again_once_then_says_it_stopped(self):
        self.start()
        first = wait_until(self.web_process, what="the page's process")
        os.kill(first, signal.SIGKILL)
        wait_until(lambda: len(self.loads()) == 2, what="the page loaded again")
        second = wait_until(lambda: (p := self.web_process()) != first and p,
                            what="a new page process")
        os.kill(second, signal.SIGKILL)
        wait_until(lambda: pixel(self.window, 20, 200) in OWN_BACKGROUNDS,
                   what="the stopped page")
        self.assertEqual(len(self.loads()), 2)
        self.assert_closes_with_the_title_bar()

    def test_keys_and_mouse_buttons_reload_zoom_and_go_through_the_history(self):
        first = self.start()
        self.press("F5")
        wait_until(lambda: len(self.loads()) == 2, what="the reload")
        self.assertEqual([path for path, _ in self.server.requests if path == "/"], ["/", "/"])

        self.press("ctrl+plus")
        zoomed = self.server.report("resized")
        self.assertLess(zoomed["width"], first["width"])

        self.server.pages["/"] = page('<a id="target" href="/next">next</a>')
        self.press("F5")
        wait_until(lambda: len(self.loads()) == 3, what="the reload")
        self.click_page()
        wait_until(lambda: self.loads()[-1]["href"] == self.address("/next"), what="the next page")
        self.press("alt+Left")
        wait_until(lambda: self.loads()[-1]["href"] == self.address(), what="back")
        # The mouse's forward and back buttons.
        self.click_page("9")
        wait_until(lambda: self.loads()[-1]["href"] == self.address("/next"), what="forward")
        self.click_page("8")
        wait_until(lambda: self.loads()[-1]["href"] == self.address(), what="back again")
        # Control and the wheel zoom out as well.
        zoomed_width = self.server.reports_of("resized")[-1]["width"]
        left, top, width, height = geometry(self.window)
        move_pointer(left + width // 2, top + height // 2)
        x("xdotool", "keydown", "ctrl", "click", "5", "keyup", "ctrl")
        wait_until(lambda: self.server.reports_of("resized")[-1]["width"] > zoomed_width,
                   what="the zoom out")

    def test_a_page_with_an_unload_guard_is_asked_before_the_window_closes(self):
        self.start(script="addEventListener('beforeunload', (e) => { e.preventDefault(); "
                          "e.returnValue = ''; });"
                          "addEventListener('click', () => report({kind: 'clicked'}));")
        # The guard counts only after the user has touched the page.
        self.click_page()
        self.server.report("clicked")
        self.close_with_the_title_bar()
        stays(lambda: self.window in windows_of(self.program.process.pid), seconds=2,
              what="the window open while the page asks")
        # The page's question is a dialog of the engine's; confirming it closes the window.
        x("xdotool", "key", "Return")
        status, _, err = self.program.wait()
        self.assertEqual(status, 0, err)

    def test_a_page_a_sandbox_gives_an_opaque_origin_is_refused_every_command(self):
        asks = ("window.__TARNWICK__.invoke('plugin:window|toggle_maximize').then("
                "() => report({kind: 'answer', path: location.pathname, ok: true}),"
                "(e) => report({kind: 'answer', path: location.pathname, error: e.message}));")
        self.server.pages["/isolated"] = Response(
            page(script=asks), "text/html",
            {"Content-Security-Policy": "sandbox allow-scripts"})
        self.start(script="if (!sessionStorage.left) { sessionStorage.left = 1; "
                          "location.href = '/isolated'; }")
        answer = self.server.report("answer")
        self.assertEqual(answer, {"kind": "answer", "path": "/isolated",
                                  "error": "Command plugin:window|toggle_maximize not allowed by ACL"})
        # The same page without the sandbox may command the window.
        self.server.reports.clear()
        self.server.pages["/isolated"] = page(script=asks)
        self.press("F5")
        self.assertEqual(self.server.report("answer"), {"kind": "answer", "path": "/isolated",
                                                        "ok": True})

    def test_full_screen_is_only_for_the_servers_pages(self):
        asks = ("target.onclick = () => { report({kind: 'asked', host: location.host}); "
                "document.documentElement.requestFullscreen().catch(() => {}); };")
        # Another origin: the same server by another name.
        other = f"localhost:{self.server.port}"
        leave = ("if (location.hostname !== 'localhost' && !sessionStorage.left) {"
                 f" sessionStorage.left = 1; location.href = 'http://{other}/'; }}")
        for what, script, host in (("the server's page", asks, f"127.0.0.1:{self.server.port}"),
                                   ("a page of another origin", asks + leave, other)):
            with self.subTest(what):
                self.server.reports.clear()
                self.start('<div id="target"></div>', script)
                wait_until(lambda: any(load["href"] == f"http://{host}/" for load in self.loads()),
                           what="the page")
                self.click_page()
                self.assertEqual(self.server.report("asked")["host"], host)
                full = lambda: "FULLSCREEN" in net_wm_state(self.window)
                if host == other:
                    stays(lambda: not full(), seconds=1.5, what="the window as it was")
                else:
                    wait_until(full, what="the window full screen")
                self.program.stop()
                self.program = None

    def hung_page_dialog(self):
        return x("xdotool", "search", "--onlyvisible", "--name", "Page not responding",
                 check=False).split()

    def hang_the_page(self):
        """Makes the page loop for ever; the program's dialog, once it is on the screen, active."""
        self.start('<div id="target"></div>', script="target.onclick = () => { for (;;) {} };")
        self.click_page()
        clicked = time.monotonic()
        # Input the page cannot take is what tells WebKit it does not answer.
        self.click_page()
        dialog = wait_until(self.hung_page_dialog, timeout=20, what="the dialog")[0]
        self.assertLess(time.monotonic() - clicked, 15)
        x("xdotool", "windowactivate", "--sync", dialog, check=False)

    def test_a_page_that_stops_answering_gets_the_dialog_and_the_window_still_closes(self):
        self.hang_the_page()
        # Wait: the dialog goes, and the page is left to go on.
        x("xdotool", "key", "alt+w")
        wait_until(lambda: not self.hung_page_dialog(), what="the dialog gone")
        stays(lambda: len(self.loads()) == 1, seconds=1.0, what="the page not loaded again")
        x("xdotool", "windowactivate", "--sync", str(self.window), check=False)
        x("xdotool", "key", "alt+F4")
        status, _, err = self.program.wait()
        self.assertEqual(status, 0, err)

    def test_the_hung_page_dialogs_reload_ends_the_page_and_loads_it_again(self):
        self.hang_the_page()
        first = self.web_process()
        self.server.pages["/"] = page("calm")
        x("xdotool", "key", "alt+r")
        wait_until(lambda: len(self.loads()) == 2, what="the page loaded again")
        self.assertFalse(self.hung_page_dialog())
        self.assertNotEqual(self.web_process(), first)
        self.assert_closes_with_the_title_bar()

    def test_the_end_of_the_session_saves_the_windows_place_and_exits_0(self):
        self.start()
        left, top, _, _ = geometry(self.window)
        x("xdotool", "windowmove", str(self.window), str(left + 40), str(top + 30))
        wait_until(lambda: geometry(self.window)[:2] != (left, top), what="the move")
        moved = geometry(self.window)
        time.sleep(0.3)
        self.program.process.send_signal(signal.SIGTERM)
        status, _, err = self.program.wait()
        self.assertEqual(status, 0, err)
        with open(os.path.join(self.desktop.config, STATE_FILE)) as file:
            record = json.load(file)["main"]
        # Without a frame, the window's outer corner is its client area's.
        self.assertEqual((record["x"], record["y"]), moved[:2])


class Drops(PageCase):
    """What another program's window drags onto the window, by XDND, as a user drags a link out
    of a browser or a file out of a file manager: a page's drop zone hears of it, a file field
    takes a file, and nothing else happens, wherever it lands. (WebKitGTK gives a page's drop
    event no files: its dataTransfer.files is empty whatever is dropped.)"""

    # The left half of the page takes drops and reports them; a file field at the bottom right
    # reports the files it is given, a text area at the top right what is put into it.
    ZONE = """
notes.addEventListener('input', () => report({kind: 'typed', value: notes.value}));
field.addEventListener('change', () => report({kind: 'picked',
  files: [...field.files].map((file) => file.name)}));
zone.addEventListener('dragover', (e) => e.preventDefault());
zone.addEventListener('drop', (e) => { e.preventDefault(); report({kind: 'dropped',
  text: e.dataTransfer.getData('text/plain'), types: [...e.dataTransfer.types],
  files: [...e.dataTransfer.files].map((file) => file.name)}); });"""

    def setUp(self):
        super().setUp()
        self.server.pages["/"] = page('<div id="zone" style="position:fixed;left:0;top:0;'
                                      'width:50%;height:100%"></div><input type="file" id="field" '
                                      'style="position:fixed;left:60%;top:70%;width:30%;'
                                      'height:20%"><textarea id="notes" style="position:fixed;'
                                      'left:60%;top:10%;width:30%;height:20%"></textarea>',
                                      self.ZONE)
        self.folder = tempfile.mkdtemp(prefix="tarnwick-e2e-drops-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def test_nothing_dragged_onto_the_window_leaves_the_page_or_runs_and_drop_targets_take_it(self):
        # Each would hit the server at /ran if it ran, in the page or in a page of its own.
        ran = f"fetch('http://127.0.0.1:{self.server.port}/ran')"
        dropped_page = os.path.join(self.folder, "dropped.html")
        with open(dropped_page, "w") as file:
            file.write(f"<!doctype html><script>{ran}</script>")
        file_uri = "file://" + dropped_page
        cases = [
            ("a javascript: link", "uri", f"javascript:{ran}"),
            ("javascript: as text", "text", f"javascript:{ran}"),
            ("a file", "uri", file_uri),
            ("a data: address", "uri", f"data:text/html,<script>{ran}</script>"),
            ("a link to the server's next page", "uri", f"http://127.0.0.1:{self.server.port}/next"),
            ("a link to another site", "uri", FOREIGN),
        ]
        self.program = Program(self.server.port, self.desktop.env())
        window = main_window(self.program)
        self.server.report("loaded")
        left, top, width, height = geometry(window)
        outside = (left + width * 3 // 4, top + height // 2)
        zone = (left + width // 4, top + height // 2)
        field = (left + width * 3 // 4, top + height * 4 // 5)
        notes = (left + width * 3 // 4, top + height // 5)
        drops = [(what, kind, value, outside) for what, kind, value in cases]
        drops += [(what + " on the drop zone", kind, value, zone)
                  for what, kind, value in cases if kind == "uri" and what != "a link to another site"]
        drops += [(what + " on the file field", kind, value, field) for what, kind, value in cases]
        # Into a text area the drag goes as text, a javascript: address included, and runs
        # nowhere.
        drops += [(what + " on the text area", kind, value, notes) for what, kind, value in cases
                  if kind == "text" or what == "a link to the server's next page"]
        for what, kind, value, point in drops:
            with self.subTest(what):
                heard = len(self.server.reports_of("dropped"))
                picked = len(self.server.reports_of("picked"))
                typed_before = len(self.server.reports_of("typed"))
                source = DragSource(kind, value)
                try:
                    source.drag_to(*point)
                finally:
                    source.stop()
                if point == zone:
                    dropped = wait_until(lambda: self.server.reports_of("dropped")[heard:],
                                         what="the drop zone's drop event")[0]
                    if value == file_uri:
                        self.assertIn("text/uri-list", dropped["types"])
                    else:
                        # An address other than a file's comes as the drag's text alone.
                        self.assertEqual(dropped["text"], value)
                if point == notes:
                    typed = wait_until(lambda: self.server.reports_of("typed")[typed_before:],
                                       what="the text area's input")[-1]
                    self.assertTrue(typed["value"].endswith(value), typed["value"])
                took_file = point == field and value == file_uri
                if took_file:
                    wait_until(lambda: self.server.reports_of("picked")[picked:],
                               what="the file field's change")
                stays(lambda: len(self.server.reports_of("loaded")) == 1, seconds=0.7,
                      what="the window on its page")
                self.assertEqual([report["files"] for report in
                                  self.server.reports_of("picked")[picked:]],
                                 [["dropped.html"]] if took_file else [])
                self.assertEqual(self.server.reports_of("dropped")[heard + (point == zone):], [])
                self.assertNotIn("/ran", [path for path, _ in self.server.requests])
                self.assertEqual(self.desktop.opened(), [])
        self.assertEqual(self.server.reports_of("loaded")[0]["href"],
                         f"http://127.0.0.1:{self.server.port}/")


class Notifications(unittest.TestCase):
    """A private session bus with a stand-in notification service on it."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="tarnwick-e2e-bus-")
        self.log = os.path.join(self.root, "notifications.log")
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                                    stdout=subprocess.PIPE, text=True)
        self.address = self.bus.stdout.readline().strip()
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address)
        self.service = subprocess.Popen([os.environ["TARNWICK_STAND_IN_NOTIFICATIONS"], self.log],
                                        stdout=subprocess.PIPE, text=True, env=env)
        self.assertEqual(self.service.stdout.readline().strip(), "ready")
        self.server = PageServer({
            "/report.csv": Response(b"a,b\n", "text/csv",
                                    {"Content-Disposition": 'attachment; filename="report.csv"'}),
        })
        self.program = None

    def tearDown(self):
        if self.program:
            self.program.stop()
        self.server.stop()
        for process in (self.service, self.bus):
            process.terminate()
            process.wait(timeout=10)
            process.stdout.close()
        shutil.rmtree(self.root, ignore_errors=True)

    def shown(self):
        try:
            with open(self.log) as file:
                return file.read().splitlines()
        except FileNotFoundError:
            return []

    def click_page_that(self, does):
        """Starts the program on a page whose click runs the script; returns the window, once
        the page has been clicked."""
        self.server.pages["/"] = page('<div id="target"></div>', does)
        self.program = Program(self.server.port, {"DBUS_SESSION_BUS_ADDRESS": self.address})
        window = main_window(self.program)
        self.server.report("loaded")
        left, top, width, height = geometry(window)
        move_pointer(left + width // 2, top + height // 2)
        x("xdotool", "click", "1")
        return window

    def test_the_servers_page_may_notify_and_a_finished_download_says_so(self):
        self.click_page_that("""
target.onclick = async () => {
  const permission = await Notification.requestPermission();
  report({kind: 'permission', permission});
  new Notification('From the page', {body: 'It reached the desktop'});
  location.href = '/report.csv';
};""")
        self.assertEqual(self.server.report("permission")["permission"], "granted")
        wait_until(lambda: "From the page\tIt reached the desktop" in self.shown(),
                   what="the page's notification")
        wait_until(lambda: "Download complete\treport.csv" in self.shown(),
                   what="the download's notification")

    def test_a_click_on_the_pages_notification_brings_the_window_to_the_front(self):
        window = self.click_page_that("""
target.onclick = async () => {
  await Notification.requestPermission();
  new Notification('Build finished', {body: 'All green'});
};""")
        wait_until(lambda: "Build finished\tAll green" in self.shown(), what="the notification")
        # The user turns to something else: the window goes down to the task bar.
        x("xdotool", "windowminimize", str(window))
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" in net_wm_state(window), what="the window down")
        self.service.send_signal(signal.SIGUSR1)
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in net_wm_state(window),
                   what="the window back up")
        wait_until(lambda: x("xdotool", "getactivewindow", check=False).strip() == str(window),
                   what="the window active")


if __name__ == "__main__":
    unittest.main()
