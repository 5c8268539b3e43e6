"""The Windows program, tarnwick-desktop.exe, under Wine with the stand-in web view runtime.

The stand-in (WebView2Loader.dll of this folder, README.md) is put beside the program in place of
the SDK's loader, and the runtime's version is recorded in the registry of the Wine prefix, so
the program gets past its runtime check and makes its web view; the stand-in logs every call the
program makes and plays the events of a script. The server is a listener on 127.0.0.1 that
answers the program's probe. Environment: TARNWICK_WINE (scripts/wine.sh), TARNWICK_PROGRAM_EXE,
TARNWICK_WEBVIEW_STAND_IN (the stand-in's library), TARNWICK_ARTIFACTS (where the stand-in's logs are kept). python3's standard library; an X display
(scripts/with-display.sh), or the tests skip themselves.
"""

import collections
import json
import os
import re
import shlex
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import unittest

RUNTIME_KEY = (r"HKCU\Software\Microsoft\EdgeUpdate\Clients"
               r"\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}")
# Where winebrowser, the program Wine's shell hands web and mail addresses to, finds the
# programs it runs for them.
HANDLERS_KEY = r"HKCU\Software\Wine\WineBrowser"
WINDOW_STATE_FILE = ".window-state.json"
IDENTIFIER = "com.tarnwick.tarnwick"
SETUP_FAILURE = "Failed to setup app: error encountered during setup hook: "
NOT_ANSWERING = "The Tarnwick server is not answering."
STOPPED = "The page stopped unexpectedly."


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def wine(*arguments):
    return subprocess.run([os.environ["TARNWICK_WINE"], *arguments], capture_output=True,
                          text=True, timeout=120)


class Server:
    """A listener on 127.0.0.1 that takes every connection (the program's probe) and closes it."""

    def __init__(self):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(16)
        self.port = self.socket.getsockname()[1]
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            connection.close()

    def close(self):
        self.socket.close()


def request(generation, number, command):
    return f"request {generation} {number} {json.dumps(command)}"


def load_events(uri, source=None):
    """A top-level load as the runtime reports it, committed at source (the uri when none)."""
    source = source or uri
    return [
        {"event": "NavigationStarting", "uri": uri},
        {"event": "WebResourceRequested", "uri": uri},
        {"event": "SourceChanged", "uri": source},
        {"event": "ContentLoading"},
        {"event": "NavigationCompleted", "is_success": True, "http_status_code": 200},
    ]


# The navigation the program asks for before closing: a blank page with a query of its own.
CLOSE_PROBE = re.compile(r"about:blank\?close=[0-9a-f]{32}")
# The page lets the window close: the navigation the program asks for before closing starts (the
# runtime runs the page's beforeunload handlers first), at the address the program asked for.
PAGE_LETS_GO = {"on": "Navigate", "uri_prefix": "about:blank?close=",
                "events": [{"event": "NavigationStarting"}]}
# The runtime's report of a page whose renderer stopped answering, which it gives every few
# seconds while the renderer does not answer.
NOT_ANSWERING_REPORT = {"event": "ProcessFailed", "kind": "render_process_unresponsive",
                        "reason": "unresponsive"}


class StandInFixture(unittest.TestCase):
    """The program copied with the stand-in into a folder of the test's own, and the server."""
    @classmethod
    def setUpClass(cls):
        recorded = wine("reg", "add", RUNTIME_KEY, "/v", "pv", "/t", "REG_SZ", "/d",
                        "120.0.2210.91", "/f")
        if recorded.returncode != 0:
            raise AssertionError("cannot record the runtime's version: " + recorded.stderr)
        roaming = wine("cmd", "/c", "echo %APPDATA%").stdout.strip()
        folder = wine("winepath", "-u", roaming).stdout.strip()
        cls.state_file = os.path.join(folder, IDENTIFIER, WINDOW_STATE_FILE)

    @classmethod
    def tearDownClass(cls):
        wine("reg", "delete", RUNTIME_KEY, "/f")

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="tarnwick-stand-in-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        app = os.path.join(self.root, "app")
        os.makedirs(app)
        self.program = os.path.join(app, "tarnwick-desktop.exe")
        shutil.copy(os.environ["TARNWICK_PROGRAM_EXE"], self.program)
        shutil.copy(os.environ["TARNWICK_WEBVIEW_STAND_IN"],
                    os.path.join(app, "WebView2Loader.dll"))
        self.log = os.path.join(self.root, "webview.log")
        self.server = Server()
        self.addCleanup(self.server.close)
        self.address = f"http://127.0.0.1:{self.server.port}/"
        if os.path.exists(self.state_file):
            os.remove(self.state_file)

    def start(self, script):
        """Starts the program with the script; the log starts empty."""
        if os.path.exists(self.log):
            os.remove(self.log)
        path = os.path.join(self.root, "script.json")
        with open(path, "w", encoding="utf-8") as file:
            json.dump(script, file)
        env = dict(os.environ)
        env["TARNWICK_PORT"] = str(self.server.port)
        env["TARNWICK_TEST_WEBVIEW_LOG"] = windows_path(self.log)
        env["TARNWICK_TEST_WEBVIEW_SCRIPT"] = windows_path(path)
        program = subprocess.Popen([os.environ["TARNWICK_WINE"], self.program], cwd=self.root,
                                   env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   text=True)
        self.addCleanup(self.stop, program)
        return program

    @staticmethod
    def stop(program):
        """Ends the program if it still runs; what it wrote to its standard error stream."""
        if program.poll() is None:
            program.kill()
        try:
            return program.communicate()[1]
        except ValueError:
            return ""  # read to the end already

    def keep_log(self, name):
        """A copy of the stand-in's log among the test run's artifacts, when they are kept."""
        artifacts = os.environ.get("TARNWICK_ARTIFACTS")
        if artifacts and os.path.exists(self.log):
            os.makedirs(artifacts, exist_ok=True)
            shutil.copy(self.log, os.path.join(artifacts, name + ".jsonl"))

    def entries(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as log:
            return [json.loads(line) for line in log]

    def wait_for(self, found, program, what):
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            entries = self.entries()
            if found(entries):
                return entries
            if program.poll() is not None:
                break
            time.sleep(0.1)
        _, stderr = program.communicate(timeout=10) if program.poll() is None else ("", "")
        self.fail(f"no {what} in the log: {json.dumps(self.entries(), indent=1)[-4000:]}"
                  f"\n{stderr}")

    def windows(self, entries):
        return {entry["label"]: entry for entry in entries if "window" in entry}

    def calls(self, entries, name):
        return [entry for entry in entries if entry.get("call") == name]

    def commands(self, generation, source=None):
        """A hello and the three window commands, with a look at the window after each."""
        events = [{"event": "Window", "label": "shown"}]
        if source:
            events.append({"event": "WebMessageReceived", "source": source, "string": "hello"})
        else:
            events.append({"event": "WebMessageReceived", "string": "hello"})
        for number, command in enumerate(["minimize", "toggle_maximize", "close"], start=1):
            message = {"event": "WebMessageReceived",
                       "string": request(generation, number, "plugin:window|" + command)}
            if source:
                message["source"] = source
            events.append(message)
            events.append({"event": "Window", "label": "after " + command})
        events.append({"event": "Window", "label": "end"})
        return events

    def replies(self, entries):
        """The replies the program posted to the page."""
        posted = [json.loads(call["json"]) for call in self.calls(entries, "PostWebMessageAsJson")]
        return [reply for reply in posted if reply["kind"] == "reply"]

    def assert_refused(self, entries, refusal):
        """The three commands of commands() were each refused so, and changed nothing."""
        self.assertEqual(self.replies(entries), [
            {"kind": "reply", "generation": 2, "id": number, "ok": False,
             "message": refusal.format(command)}
            for number, command in enumerate(["minimize", "toggle_maximize", "close"], start=1)
        ])
        for label, window in self.windows(entries).items():
            self.assertEqual(
                (window["window"], window["visible"], window["minimized"], window["maximized"]),
                (True, True, False, False), label)
        self.assertEqual(self.calls(entries, "Close"), [])

    def assert_carried_out(self, entries):
        """The three commands of commands() were each carried out, and the window closed."""
        self.assertEqual(self.replies(entries), [
            {"kind": "reply", "generation": 2, "id": number, "ok": True, "value": None}
            for number in range(1, 4)])
        self.assertEqual(len(self.calls(entries, "Close")), 1)

    def server_page(self, events, outcomes=None, lets_go=False):
        """The script of a start: the waiting page, then the server's page, committed as
        generation 2, followed by the events; with lets_go, the page then lets the window
        close."""
        script = {"steps": [
            {"on": "Navigate", "uri": self.address, "events": load_events(self.address)},
            {"on": "Navigate", "uri": self.address, "events": load_events(self.address) + events},
        ] + ([PAGE_LETS_GO] if lets_go else [])}
        if outcomes:
            script["outcomes"] = outcomes
        return script

    def run_until(self, script, label):
        """Starts the program and waits for the stand-in's look at the window of that label."""
        program = self.start(script)
        entries = self.wait_for(lambda e: label in self.windows(e), program, label)
        return program, entries

    def run_to_the_end(self, script, closes):
        """The log of a run of the script: until the program ends by itself (status 0, nothing
        on its error stream) when it closes, else until the look at the window labelled end,
        with the program still running."""
        program = self.start(script)
        if closes:
            _, stderr = program.communicate(timeout=120)
            entries = self.entries()
            self.assertEqual((program.returncode, stderr), (0, ""), json.dumps(entries)[-3000:])
            return entries
        entries = self.wait_for(lambda e: "end" in self.windows(e), program, "end")
        self.assertIsNone(program.poll(), "the program ended")
        self.stop(program)
        return entries

    def after(self, entries, label):
        """The entries logged after the look at the window of that label."""
        for index, entry in enumerate(entries):
            if entry.get("label") == label:
                return entries[index + 1:]
        self.fail(f"no look at the window labelled {label}")


@unittest.skipUnless(os.environ.get("DISPLAY"), "needs an X display (scripts/with-display.sh)")
class ProgramWithTheStandIn(StandInFixture):
    def test_the_server_s_page_moves_and_closes_the_window(self):
        # The waiting page first (the program answers its request), then the server's page.
        program = self.start({"steps": [
            {"on": "Navigate", "uri": self.address, "events": load_events(self.address)},
            {"on": "Navigate", "uri": self.address,
             "events": load_events(self.address) + self.commands(2)},
            PAGE_LETS_GO,
        ]})
        _, stderr = program.communicate(timeout=120)
        self.keep_log("stand-in-window-commands")
        entries = self.entries()
        self.assertEqual((program.returncode, stderr), (0, ""), json.dumps(entries)[-3000:])

        environment = self.calls(entries, "CreateCoreWebView2EnvironmentWithOptions")
        self.assertEqual(len(environment), 1)
        self.assertEqual(len(self.calls(entries, "CreateCoreWebView2Controller")), 1)
        # The last asks the page whether the window may close.
        navigated = [call["uri"] for call in self.calls(entries, "Navigate")]
        self.assertEqual(navigated[:2], [self.address, self.address])
        self.assertEqual(len(navigated), 3)
        self.assertRegex(navigated[2], CLOSE_PROBE)
        # The bridge and the title bar, each for the top-level document only.
        scripts = [call["text"] for call in
                   self.calls(entries, "AddScriptToExecuteOnDocumentCreated")]
        self.assertEqual(len(scripts), 2)
        self.assertTrue(all(text.startswith("if (window.top === window) {") for text in scripts))
        self.assertIn("__TARNWICK__", scripts[0])
        self.assertIn("tarn-titlebar", scripts[1])
        # The waiting page is the program's own answer; the second load goes to the server.
        responses = self.calls(entries, "WebResourceResponse")
        self.assertEqual([response["uri"] for response in responses],
                         [self.address, self.address])
        self.assertEqual(responses[0]["response"]["status"], 200)
        self.assertIn("<html", responses[0]["response"]["body"].lower())
        self.assertIsNone(responses[1]["response"])

        windows = self.windows(entries)
        self.assertEqual(windows["shown"]["title"], "Tarnwick")
        self.assertTrue(windows["shown"]["visible"])
        self.assertTrue(windows["shown"]["frameless"])
        self.assertFalse(windows["shown"]["minimized"])
        self.assertTrue(windows["after minimize"]["minimized"])
        self.assertTrue(windows["after toggle_maximize"]["maximized"])
        self.assertFalse(windows["after toggle_maximize"]["minimized"])
        posted = [json.loads(call["json"]) for call in self.calls(entries, "PostWebMessageAsJson")]
        self.assertIn({"kind": "hello", "generation": 2}, posted)
        self.assertEqual([reply for reply in posted if reply["kind"] == "reply"], [
            {"kind": "reply", "generation": 2, "id": number, "ok": True, "value": None}
            for number in range(1, 4)
        ])
        self.assertEqual(len(self.calls(entries, "Close")), 1)
        self.assertTrue(os.path.exists(self.state_file), self.state_file)
        with open(self.state_file, encoding="utf-8") as file:
            self.assertIn("main", json.load(file))

    def test_pages_of_other_origins_are_refused_and_change_nothing(self):
        localhost = f"http://localhost:{self.server.port}/"
        cases = [
            # A page that committed at localhost: the access table does not allow it.
            ("committed at localhost", load_events(localhost), None,
             "Command plugin:window|{} not allowed by ACL"),
            # The server's page committed, but the message comes from a localhost document.
            ("sent from localhost", load_events(self.address), localhost,
             "the page that sent the command is no longer shown"),
        ]
        for name, second_load, source, refusal in cases:
            with self.subTest(name):
                program = self.start({"steps": [
                    {"on": "Navigate", "uri": self.address, "events": load_events(self.address)},
                    {"on": "Navigate", "uri": self.address,
                     "events": second_load + self.commands(2, source)},
                ]})
                entries = self.wait_for(lambda e: "end" in self.windows(e), program, "end")
                self.assertIsNone(program.poll(), "the program ended")
                self.stop(program)
                self.keep_log("stand-in-refused-" + name.replace(" ", "-"))

                self.assert_refused(entries, refusal)


def sdk_target_version():
    """The runtime version the SDK's options name as the one it was made for."""
    with open(os.environ["TARNWICK_WEBVIEW2_OPTIONS_HEADER"], encoding="utf-8") as header:
        for line in header:
            if line.startswith("#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION"):
                return line.split('L"', 1)[1].split('"', 1)[0]
    raise AssertionError("the SDK's options header names no target version")


@unittest.skipUnless(os.environ.get("DISPLAY"), "needs an X display (scripts/with-display.sh)")
class WebViewLayer(StandInFixture):
    """How the web view layer answers the runtime's failures and events and the window's changes:
    each of these was wrong once."""

    def stopped(self, program):
        try:
            return program.communicate(timeout=15)[1]
        except subprocess.TimeoutExpired:
            self.stop(program)
            self.fail("the program did not stop: " + json.dumps(self.entries())[-2000:])

    def test_a_web_view_that_cannot_be_made_stops_the_program_with_the_setup_error(self):
        cases = [
            ("the environment fails", {"CreateCoreWebView2EnvironmentWithOptions":
                                       [{"completes": "0x80004005"}]},
             "the web view runtime could not start (HRESULT 0x80004005)"),
            ("the environment is refused", {"CreateCoreWebView2EnvironmentWithOptions":
                                            [{"returns": "0x80070005"}]},
             "the web view runtime could not start (HRESULT 0x80070005)"),
            ("the controller fails", {"CreateCoreWebView2Controller":
                                      [{"completes": "0x8007139F"}]},
             "the web view could not be made (HRESULT 0x8007139F)"),
            ("the controller is refused", {"CreateCoreWebView2Controller":
                                           [{"returns": "0x80070057"}]},
             "the web view could not be made (HRESULT 0x80070057)"),
            ("the controller has no web view", {"get_CoreWebView2": [{"returns": "0x80004005"}]},
             "the web view has no browser"),
        ]
        for name, outcomes, reason in cases:
            with self.subTest(name):
                program = self.start({"outcomes": outcomes, "steps": []})
                stderr = self.stopped(program)
                self.assertEqual(stderr, SETUP_FAILURE + reason + "\n")
                self.assertEqual(program.returncode, 101)

    def test_a_refused_page_script_loads_nothing(self):
        for outcome in [{"returns": "0x80004005"}, {"completes": "0x80004005"}]:
            for refused in range(2):
                with self.subTest(outcome=outcome, script=refused):
                    outcomes = [{}, {}]
                    outcomes[refused] = outcome
                    program = self.start(
                        {"outcomes": {"AddScriptToExecuteOnDocumentCreated": outcomes},
                         "steps": []})
                    stderr = self.stopped(program)
                    self.assertEqual(self.calls(self.entries(), "Navigate"), [])
                    self.assertEqual(
                        stderr,
                        SETUP_FAILURE + "the web view refused a page script (HRESULT 0x80004005)\n")
                    self.assertEqual(program.returncode, 101)

    def test_only_a_failed_connection_to_the_server_shows_the_not_answering_page(self):
        missing = self.address + "missing"
        cases = [
            ("an HTTP 404", [
                {"event": "NavigationStarting", "uri": missing},
                {"event": "SourceChanged", "uri": missing},
                {"event": "ContentLoading"},
                {"event": "NavigationCompleted", "is_success": False, "http_status_code": 404},
            ], False),
            ("a download", [
                {"event": "NavigationStarting", "uri": missing},
                {"event": "NavigationCompleted", "is_success": False,
                 "web_error_status": "connection_aborted", "http_status_code": 200},
            ], False),
            ("a refused connection", [
                {"event": "NavigationStarting", "uri": missing},
                {"event": "SourceChanged", "uri": missing},
                {"event": "ContentLoading", "is_error_page": True},
                {"event": "NavigationCompleted", "is_success": False,
                 "web_error_status": "cannot_connect", "http_status_code": 0},
            ], True),
        ]
        for name, failure, shown in cases:
            with self.subTest(name):
                script = self.server_page([{"event": "Window", "label": "shown"}] + failure +
                                          [{"event": "Window", "label": "end", "after_ms": 300}])
                script["steps"].append({"on": "Navigate", "uri": missing, "events": [
                    {"event": "WebResourceRequested"}]})
                def answers(entries):
                    return [call for call in self.calls(self.after(entries, "shown"),
                                                        "WebResourceResponse")
                            if call["response"] and NOT_ANSWERING in call["response"]["body"]]

                program, entries = self.run_until(script, "end")
                if shown:
                    # The not-answering page is answered after the failure, on a busy machine
                    # only after the look at the window labelled end, 300 ms on.
                    entries = self.wait_for(answers, program, "answer with the not-answering page")
                self.stop(program)
                self.assertEqual(len(answers(entries)), 1 if shown else 0,
                                 json.dumps(entries[-12:]))

    def test_close_waits_for_the_message_handler_to_return(self):
        program = self.start(self.server_page(self.commands(2), lets_go=True))
        _, stderr = program.communicate(timeout=120)
        self.assertEqual((program.returncode, stderr), (0, ""))
        closes = self.calls(self.entries(), "Close")
        self.assertEqual(len(closes), 1)
        self.assertNotIn("during", closes[0])

    def test_a_failed_process_is_answered_by_its_kind(self):
        # What follows the failure: a reload, a new web view, or nothing, with the document
        # still answered.
        cases = [
            ("render_process_exited", "reload"),
            ("browser_process_exited", "new web view"),
            ("render_process_unresponsive", "document stays"),
            ("gpu_process_exited", "document stays"),
            ("utility_process_exited", "document stays"),
            ("frame_render_process_exited", "document stays"),
        ]
        for kind, expected in cases:
            with self.subTest(kind):
                program, entries = self.run_until(self.server_page([
                    {"event": "Window", "label": "shown"},
                    {"event": "WebMessageReceived", "string": "hello"},
                    {"event": "ProcessFailed", "kind": kind},
                    {"event": "WebMessageReceived",
                     "string": request(2, 1, "plugin:window|toggle_maximize")},
                    {"event": "Window", "label": "end", "after_ms": 300},
                ]), "end")
                self.stop(program)
                after = self.after(entries, "shown")
                self.assertEqual(len(self.calls(after, "Reload")),
                                 1 if expected == "reload" else 0)
                self.assertEqual(len(self.calls(entries, "CreateCoreWebView2Controller")),
                                 2 if expected == "new web view" else 1)
                if expected == "document stays":
                    replies = [json.loads(call["json"]) for call in
                               self.calls(after, "PostWebMessageAsJson")]
                    self.assertIn({"kind": "reply", "generation": 2, "id": 1, "ok": True,
                                   "value": None}, replies)

    def test_a_web_view_lost_after_the_start_gives_the_window_its_frame_back(self):
        # The browser process ends, and the runtime cannot make the web view again.
        script = self.server_page([{"event": "Window", "label": "shown"},
                                   {"event": "ProcessFailed", "kind": "browser_process_exited"}],
                                  {"CreateCoreWebView2Controller": ["ok",
                                                                    {"completes": "0x80004005"}]})
        script["steps"].append({"on": "CreateCoreWebView2Controller",
                                "events": [{"event": "Window", "label": "end", "after_ms": 300}]})
        program, entries = self.run_until(script, "end")
        stderr = self.stop(program)
        self.keep_log("stand-in-web-view-lost")
        self.assertTrue(self.windows(entries)["shown"]["frameless"])
        self.assertFalse(self.windows(entries)["end"]["frameless"])
        self.assertTrue(self.windows(entries)["end"]["visible"])
        self.assertEqual(stderr, 'window "main": the web view could not be made (HRESULT '
                                 "0x80004005); the window has the system's frame back\n")

    def test_every_move_of_the_window_is_told_to_the_web_view(self):
        program, entries = self.run_until(self.server_page([
            {"event": "Window", "label": "shown"},
            {"event": "MoveWindow", "x": 100, "y": 120},
            {"event": "Window", "label": "moved"},
            {"event": "MoveWindow", "x": 300, "y": 220},
            {"event": "Window", "label": "moved again"},
        ]), "moved again")
        self.stop(program)
        first = self.after(entries, "shown")
        second = self.after(entries, "moved")
        self.assertGreaterEqual(
            len(self.calls(first[:len(first) - len(second)], "NotifyParentWindowPositionChanged")), 1)
        self.assertGreaterEqual(len(self.calls(second, "NotifyParentWindowPositionChanged")), 1)

    def test_the_page_has_the_keyboard_focus_from_the_start(self):
        program, entries = self.run_until(self.server_page([{"event": "Window",
                                                              "label": "shown"}]), "shown")
        self.stop(program)
        before = entries[:len(entries) - len(self.after(entries, "shown"))]
        self.assertIn({"call": "MoveFocus", "reason": "programmatic"}, before)

    def test_the_web_view_is_hidden_while_the_window_is_minimised(self):
        program, entries = self.run_until(self.server_page([
            {"event": "Window", "label": "shown"},
            {"event": "WebMessageReceived", "string": "hello"},
            {"event": "WebMessageReceived", "string": request(2, 1, "plugin:window|minimize")},
            {"event": "Window", "label": "minimised"},
            {"event": "RestoreWindow"},
            {"event": "Window", "label": "restored"},
        ]), "restored")
        self.stop(program)
        minimising = self.after(entries, "shown")
        restoring = self.after(entries, "minimised")
        minimising = minimising[:len(minimising) - len(restoring)]
        self.assertTrue(self.windows(entries)["minimised"]["minimized"])
        self.assertEqual([call["value"] for call in self.calls(minimising, "put_IsVisible")],
                         [False])
        self.assertEqual([call["value"] for call in self.calls(restoring, "put_IsVisible")],
                         [True])

    def test_closing_asks_the_page_first(self):
        # The runtime runs the page's beforeunload handlers before a navigation the program asks
        # for starts, and starts it only when the page lets the window go: the bar's close and
        # the system's close alike wait for that start.
        bar = [{"event": "WebMessageReceived", "string": "hello"},
               {"event": "WebMessageReceived", "string": request(2, 1, "plugin:window|close")}]
        system = [{"event": "CloseWindow"}]
        for name, close in [("the bar's close", bar), ("the system's close", system)]:
            for agrees in (True, False):
                with self.subTest(name, agrees=agrees):
                    if os.path.exists(self.state_file):
                        os.remove(self.state_file)
                    script = self.server_page([{"event": "Window", "label": "shown"}] + close)
                    answer = [{"event": "NavigationStarting"}]
                    script["steps"].append({
                        "on": "Navigate", "uri_prefix": "about:blank?close=",
                        "events": (answer if agrees else []) +
                                  [{"event": "Window", "label": "end", "after_ms": 500}]})
                    entries = self.run_to_the_end(script, closes=agrees)
                    asked = [index for index, entry in enumerate(entries)
                             if entry.get("call") == "Navigate" and
                             CLOSE_PROBE.fullmatch(entry["uri"])]
                    self.assertEqual(len(asked), 1, json.dumps(entries)[-3000:])
                    after = entries[asked[0]:]
                    if agrees:
                        self.assertEqual([call.get("during") for call in
                                          self.calls(after, "put_Cancel")], ["NavigationStarting"])
                        self.assertEqual(len(self.calls(after, "Close")), 1)
                        self.assertTrue(os.path.exists(self.state_file), self.state_file)
                    else:
                        self.assertEqual(self.calls(entries, "Close"), [])
                        self.assertTrue(self.windows(entries)["end"]["window"])
                        self.assertFalse(os.path.exists(self.state_file))

    def test_only_the_program_s_own_probe_lets_the_window_close(self):
        # The page keeps the window (its beforeunload handler refuses: the probe never starts),
        # then navigates to a blank page of its own: that is no agreement. The next close asks
        # again, at a new address, and the page lets it go.
        script = self.server_page([{"event": "Window", "label": "shown"}, {"event": "CloseWindow"}])
        script["steps"] += [
            {"on": "Navigate", "uri_prefix": "about:blank", "events": [
                {"event": "NavigationStarting", "uri": "about:blank", "after_ms": 200},
                {"event": "NavigationStarting", "uri": "about:blank?close=", "after_ms": 200},
                {"event": "Window", "label": "after the page's own", "after_ms": 300},
                {"event": "CloseWindow"}]},
            {"on": "Navigate", "uri_prefix": "about:blank",
             "events": [{"event": "NavigationStarting"}]},
        ]
        entries = self.run_to_the_end(script, closes=True)
        self.keep_log("stand-in-close-probe")
        self.assertTrue(self.windows(entries)["after the page's own"]["window"])
        probes = [call["uri"] for call in self.calls(entries, "Navigate")
                  if call["uri"].startswith("about:blank")]
        self.assertEqual(len(probes), 2)
        for probe in probes:
            self.assertRegex(probe, CLOSE_PROBE)
        self.assertNotEqual(probes[0], probes[1])
        second = self.after(entries, "after the page's own")
        self.assertEqual(len(self.calls(second, "Close")), 1)
        self.assertEqual(self.calls(entries[:len(entries) - len(second)], "Close"), [])

    def test_closing_removes_every_event_handler(self):
        program = self.start(self.server_page(self.commands(2), lets_go=True))
        program.communicate(timeout=120)
        entries = self.entries()
        added = {(call["call"][len("add_"):], call["token"]) for call in entries
                 if call.get("call", "").startswith("add_")}
        removed = {(call["call"][len("remove_"):], call["token"]) for call in entries
                   if call.get("call", "").startswith("remove_") and call["known"]}
        self.assertTrue(added)
        self.assertEqual(removed, added)

    def test_a_controller_without_a_web_view_is_closed(self):
        program = self.start({"outcomes": {"get_CoreWebView2": [{"returns": "0x80004005"}]},
                              "steps": []})
        deadline = time.monotonic() + 30
        while not self.calls(self.entries(), "Close") and time.monotonic() < deadline:
            time.sleep(0.1)
        self.stop(program)
        self.assertEqual(len(self.calls(self.entries(), "Close")), 1)

    def test_the_environment_asks_for_the_sdk_s_runtime_version(self):
        program, entries = self.run_until(self.server_page([{"event": "Window",
                                                              "label": "shown"}]), "shown")
        self.stop(program)
        options = self.calls(entries, "CreateCoreWebView2EnvironmentWithOptions")[0]["options"]
        self.assertEqual(options["target_compatible_browser_version"], sdk_target_version())

    def test_a_lost_hello_answer_is_given_again(self):
        # The document asks; a navigation that became a download comes before the answer was
        # delivered (the runtime drops a message posted before a navigation), and the page
        # stays: the document must be told its generation again.
        program, entries = self.run_until(self.server_page([
            {"event": "Window", "label": "shown"},
            {"event": "WebMessageReceived", "string": "hello"},
            {"event": "Window", "label": "asked"},
            {"event": "NavigationStarting", "uri": self.address + "file.zip"},
            {"event": "NavigationCompleted", "is_success": False,
             "web_error_status": "connection_aborted"},
            {"event": "Window", "label": "end", "after_ms": 300},
        ]), "end")
        self.stop(program)
        after = self.after(entries, "asked")
        self.assertIn('{"kind":"hello","generation":2}',
                      [call["json"] for call in self.calls(after, "PostWebMessageAsJson")])

    def test_the_own_origin_answers_only_its_own_pages(self):
        own = "tarnwick://localhost/"
        requests = [
            # From the server's page: a fetch, a frame, and a service worker's script.
            {"event": "WebResourceRequested", "uri": own + "index.html", "context": "fetch"},
            {"event": "WebResourceRequested", "uri": own, "context": "document"},
            {"event": "WebResourceRequested", "uri": own + "worker.js", "context": "script",
             "source_kind": "service_worker"},
            # From a page of the own origin.
            {"event": "SourceChanged", "uri": own},
            {"event": "ContentLoading"},
            {"event": "WebResourceRequested", "uri": own + "index.html", "context": "fetch"},
        ]
        program, entries = self.run_until(self.server_page(
            [{"event": "Window", "label": "shown"}] + requests + [
                {"event": "Window", "label": "end"}]), "end")
        self.stop(program)
        options = self.calls(entries, "CreateCoreWebView2EnvironmentWithOptions")[0]["options"]
        self.assertEqual(options["custom_schemes"], [{
            "name": "tarnwick", "treat_as_secure": True, "has_authority_component": True,
            "allowed_origins": ["tarnwick://localhost"]}])
        self.assertEqual(
            [(call["uri"], call["context"], call["source_kinds"]) for call in
             self.calls(entries, "AddWebResourceRequestedFilterWithRequestSourceKinds")],
            [("tarnwick://*", "all", 0xFFFFFFFF)])
        answers = [(call["uri"], call["response"] and call["response"]["status"]) for call in
                   self.calls(self.after(entries, "shown"), "WebResourceResponse")]
        self.assertEqual(answers[:3], [(own + "index.html", 403), (own, 403),
                                       (own + "worker.js", 403)])
        self.assertEqual(len(answers), 4)
        self.assertNotEqual(answers[3][1], 403)

    def test_alt_space_opens_the_window_s_menu(self):
        program, entries = self.run_until(self.server_page([
            {"event": "Window", "label": "shown"},
            # Alt+Space, and an Alt+other key the page keeps.
            {"event": "AcceleratorKeyPressed", "kind": "system_key_down", "virtual_key": 0x20},
            {"event": "Window", "label": "menu", "after_ms": 300},
            {"event": "EndMenu"},
            {"event": "AcceleratorKeyPressed", "kind": "system_key_down", "virtual_key": 0x46},
            {"event": "Window", "label": "end", "after_ms": 300},
        ]), "end")
        self.stop(program)
        self.assertEqual([call["handled"] for call in self.calls(entries, "AcceleratorOutcome")],
                         [True, False])
        windows = self.windows(entries)
        self.assertTrue(windows["menu"]["menu"])
        self.assertFalse(windows["end"]["menu"])

    def test_the_resize_band_is_not_painted(self):
        program, entries = self.run_until(self.server_page([
            {"event": "Window", "label": "shown", "after_ms": 500}]), "shown")
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tarnwick$"],
                               capture_output=True, text=True, timeout=30)
        shot = subprocess.run(["import", "-window", found.stdout.split()[0], "-depth", "8",
                               "ppm:-"], capture_output=True, check=True, timeout=30).stdout
        self.stop(program)
        magic, size, _, pixels = shot.split(b"\n", 3)
        self.assertEqual(magic, b"P6")
        width, height = (int(number) for number in size.split())
        # The band a press resizes the window in, four pixels wide along every edge (the
        # display's scale is 100 %), is left to the system: none of it has the grey the window
        # class would paint.
        grey = bytes(self.windows(entries)["shown"]["shadow_colour"])
        band = [pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]
                for y in range(height) for x in range(width)
                if x < 4 or y < 4 or x >= width - 4 or y >= height - 4]
        self.assertGreater(len(band), 0)
        self.assertEqual(sum(1 for pixel in band if pixel == grey), 0)

    def test_the_end_of_the_session_saves_the_window_s_place(self):
        program, entries = self.run_until(self.server_page([
            {"event": "Window", "label": "shown"},
            {"event": "EndSession"},
            {"event": "Window", "label": "end"},
        ]), "end")
        # The system ends the process after WM_ENDSESSION: whatever was not saved by then is lost.
        self.stop(program)
        self.assertTrue(os.path.exists(self.state_file))
        with open(self.state_file, encoding="utf-8") as file:
            self.assertIn("main", json.load(file))

    @staticmethod
    def full_screen(value):
        return {"event": "ContainsFullScreenElementChanged", "value": value}

    def test_a_page_s_full_screen_fills_the_window_s_monitor_for_the_shown_origins_only(self):
        own = "tarnwick://localhost/index.html"
        other_port = f"http://127.0.0.1:{self.server.port + 1}/"
        localhost = f"http://localhost:{self.server.port}/"

        def commit(uri):
            return [{"event": "NavigationStarting", "uri": uri},
                    {"event": "SourceChanged", "uri": uri}, {"event": "ContentLoading"},
                    {"event": "NavigationCompleted"}]

        # name, what the page is, what ends its full screen, whether the window goes full screen
        left = [self.full_screen(False)]
        cases = [
            ("the server's page", [], left, True),
            ("the own origin's page", commit(own), left, True),
            ("a page at localhost", commit(localhost), left, False),
            ("a page of another port", commit(other_port), left, False),
            # The document that asked for it is gone with its process, or with the browser's
            # (the web view is made anew).
            ("the server's page, whose process ends", [],
             [{"event": "ProcessFailed", "kind": "render_process_exited"}], True),
            ("the server's page, whose browser ends", [],
             [{"event": "ProcessFailed", "kind": "browser_process_exited"}], True),
        ]
        for name, page, end, entered in cases:
            with self.subTest(name):
                program, entries = self.run_until(self.server_page(
                    page + [{"event": "Window", "label": "shown"}, self.full_screen(True),
                            {"event": "Window", "label": "entered", "after_ms": 300}] + end +
                    [{"event": "Window", "label": "end", "after_ms": 300}]), "end")
                stderr = self.stop(program)
                self.keep_log("stand-in-full-screen-" + name.replace(" ", "-"))
                windows = self.windows(entries)
                self.assertFalse(windows["shown"]["fullscreen"])
                self.assertEqual(windows["entered"]["fullscreen"], entered)
                if not entered:
                    # The element fills the web view, inside the window as it was.
                    self.assertEqual(windows["entered"]["outer"], windows["shown"]["outer"])
                self.assertFalse(windows["end"]["fullscreen"])
                self.assertEqual(windows["end"]["outer"], windows["shown"]["outer"])
                self.assertTrue(windows["end"]["frameless"])
                # What the runtime answered, not what its event is taken to mean.
                self.assertEqual(
                    [call["value"] for call in
                     self.calls(self.after(entries, "shown"), "get_ContainsFullScreenElement")],
                    [True, False] if end == left else [True])
                self.assertEqual(stderr, "")

    def test_a_page_leaving_full_screen_leaves_the_window_s_own_full_screen_alone(self):
        # The window starts full screen, as its saved state says; the page's element enters full
        # screen and leaves it.
        os.makedirs(os.path.dirname(self.state_file), exist_ok=True)
        with open(self.state_file, "w", encoding="utf-8") as file:
            json.dump({"main": {"width": 800, "height": 600, "x": 40, "y": 30, "prev_x": 40,
                                "prev_y": 30, "maximized": False, "visible": True,
                                "decorated": False, "fullscreen": True}}, file)
        program, entries = self.run_until(self.server_page([
            {"event": "Window", "label": "shown"}, self.full_screen(True),
            {"event": "Window", "label": "entered", "after_ms": 300}, self.full_screen(False),
            {"event": "Window", "label": "end", "after_ms": 300}]), "end")
        self.stop(program)
        windows = self.windows(entries)
        for label in ("shown", "entered", "end"):
            self.assertTrue(windows[label]["fullscreen"], label)
            self.assertEqual(windows[label]["outer"], windows["shown"]["outer"], label)


@unittest.skipUnless(os.environ.get("DISPLAY"), "needs an X display (scripts/with-display.sh)")
class PagePolicyThroughTheWebView(StandInFixture):
    """The page policy's cases (tests/shell/core/page_policy_test.cpp) as the runtime reports
    them, for the events the runtime has: what the web view did with each, as the stand-in logged
    it. The system's handler for web and mail addresses is a recorder that winebrowser runs in
    place of the user's browser and mail program."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.handlers = tempfile.mkdtemp(prefix="tarnwick-handler-")
        cls.opened_file = os.path.join(cls.handlers, "opened.txt")
        recorder = os.path.join(cls.handlers, "record-opened")
        with open(recorder, "w", encoding="utf-8") as file:
            file.write('#!/bin/sh\nprintf "%s\\n" "$@" >> ' + shlex.quote(cls.opened_file) + "\n")
        os.chmod(recorder, 0o755)
        for value in ("Browsers", "Mailers"):
            recorded = wine("reg", "add", HANDLERS_KEY, "/v", value, "/d", recorder, "/f")
            if recorded.returncode != 0:
                raise AssertionError("cannot name the handler: " + recorded.stderr)

    @classmethod
    def tearDownClass(cls):
        wine("reg", "delete", HANDLERS_KEY, "/f")
        shutil.rmtree(cls.handlers, ignore_errors=True)
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        if os.path.exists(self.opened_file):
            os.remove(self.opened_file)

    def opened(self, expected_count):
        """The addresses the system's handler was given, once as many as expected came (the
        handler runs in a process of its own) or ten seconds passed."""
        deadline = time.monotonic() + 10
        lines = []
        while time.monotonic() < deadline:
            if os.path.exists(self.opened_file):
                with open(self.opened_file, encoding="utf-8") as file:
                    lines = file.read().splitlines()
            if len(lines) >= expected_count:
                time.sleep(0.5)  # and none more
                break
            time.sleep(0.1)
        if os.path.exists(self.opened_file):
            with open(self.opened_file, encoding="utf-8") as file:
                lines = file.read().splitlines()
        return lines

    @staticmethod
    def by_event(entries, names):
        """The entries that follow each firing of the named events, up to the next one."""
        cases = []
        for entry in entries:
            if entry.get("fired") in names:
                cases.append((entry, []))
            elif entry.get("label") == "end":
                break
            elif cases:
                cases[-1][1].append(entry)
        return cases

    def test_navigations_new_windows_and_keys(self):
        port = self.server.port
        other_port = f"http://127.0.0.1:{port + 1}/"
        sign_in = f"http://127.0.0.2:{port}/login"
        own = "tarnwick://localhost/index.html"
        starting = "NavigationStarting"
        frame = "FrameNavigationStarting"
        new_window = "NewWindowRequested"
        # (event, address, user initiated, kind or redirect, what follows)
        allow, cancel = "allow", "cancel"
        cases = [
            # The server's origin and the shell's own, however they are reached.
            (starting, self.address + "settings", True, None, allow),
            (starting, self.address, False, "reload", allow),
            (starting, self.address + "save", True, None, allow),
            (starting, own, True, None, allow),
            # A link the user follows to another origin goes to the browser.
            (starting, other_port, True, None, ("external", other_port)),
            (starting, f"https://127.0.0.1:{port}/", True, None,
             ("external", f"https://127.0.0.1:{port}/")),
            (starting, f"http://localhost:{port}/", True, None,
             ("external", f"http://localhost:{port}/")),
            # Redirects, history and the page's scripts stay in the window (a sign-in).
            (starting, sign_in, False, "redirect", allow),
            (starting, sign_in, False, None, allow),
            (starting, sign_in, False, "back_or_forward", allow),
            # The runtime does not say how the user started a navigation: a form the user
            # submits to another origin is taken for a link, and goes to the browser.
            (starting, sign_in, True, None, ("external", sign_in)),
            # The user's files, made-up documents and the engine's own pages are refused.
            (starting, "about:blank", False, None, cancel),
            (starting, "file:///home/user/notes.html", True, None, cancel),
            (starting, "file:///home/user/dropped.html", False, None, cancel),
            (starting, "data:text/html,<script>alert(1)</script>", False, None, cancel),
            (starting, "blob:" + self.address + "0d5f", False, None, cancel),
            (starting, "javascript:alert(1)", True, None, cancel),
            # Other schemes go to their programs, only when the user asks.
            (starting, "mailto:team@example.com", True, None,
             ("external", "mailto:team@example.com")),
            (starting, "mailto:team@example.com", False, None, cancel),
            # Frames inside a page do not take the window anywhere.
            (frame, sign_in + "/embed", True, None, allow),
            (frame, "data:text/html,frame", False, None, allow),
            (frame, "about:srcdoc", False, None, allow),
            (frame, "javascript:alert(1)", True, None, cancel),
            (frame, "file:///etc/passwd", False, None, cancel),
            # New windows: never a second window.
            (new_window, other_port, True, None, ("external", other_port)),
            (new_window, other_port + "popup", False, None, ("external", other_port + "popup")),
            (new_window, "mailto:team@example.com", True, None,
             ("external", "mailto:team@example.com")),
            (new_window, self.address + "report", True, None, ("load", self.address + "report")),
            (new_window, "about:blank", False, None, cancel),
            (new_window, "blob:" + self.address + "0d5f", True, None, cancel),
            (new_window, "file:///etc/passwd", True, None, cancel),
        ]
        events = []
        for name, uri, user, kind, _ in cases:
            event = {"event": name, "uri": uri, "user_initiated": user}
            if kind == "redirect":
                event["is_redirected"] = True
            elif kind:
                event["kind"] = kind
            events.append(event)
        # (virtual key, modifiers, event kind, what follows)
        vk_add, vk_subtract, vk_oem_plus, vk_oem_minus = 0x6B, 0x6D, 0xBB, 0xBD
        vk_f5, vk_left, vk_right = 0x74, 0x25, 0x27
        down, system = "key_down", "system_key_down"
        keys = [
            (vk_f5, [], down, ["Reload"]),
            (vk_f5, ["control"], down, ["Reload"]),
            (vk_f5, ["alt"], system, []),
            (ord("R"), ["control"], down, ["Reload"]),
            (ord("R"), ["control", "shift"], down, ["Reload"]),
            (ord("R"), [], down, []),
            (vk_add, ["control"], down, [("zoom", 1.1)]),
            (vk_oem_plus, ["control"], down, [("zoom", 1.25)]),
            (vk_oem_plus, ["control", "shift"], down, [("zoom", 1.5)]),
            (vk_oem_minus, ["control"], down, [("zoom", 1.25)]),
            (vk_subtract, ["control"], down, [("zoom", 1.1)]),
            (ord("0"), ["control"], down, [("zoom", 1)]),
            (vk_oem_minus, [], down, []),
            (vk_left, ["alt"], system, ["GoBack"]),
            (vk_right, ["alt"], system, ["GoForward"]),
            (vk_left, [], down, []),
            (vk_left, ["control"], down, []),
            (ord("F"), ["control"], down, []),
        ] + [(vk_add, ["control"], down, [("zoom", level)])
             for level in (1.1, 1.25, 1.5, 1.75, 2, 2.5, 3, 3)]
        for key, modifiers, kind, _ in keys:
            events.append({"event": "AcceleratorKeyPressed", "kind": kind, "virtual_key": key,
                           "modifiers": modifiers})
        # Printing is the runtime's, in its preview over the page.
        events.append({"event": "AcceleratorKeyPressed", "kind": down, "virtual_key": ord("P"),
                       "modifiers": ["control"]})
        events.append({"event": "Window", "label": "end"})

        program, entries = self.run_until(self.server_page(events), "end")
        expected_opened = [outcome[1] for *_, outcome in cases
                           if isinstance(outcome, tuple) and outcome[0] == "external"]
        opened = self.opened(len(expected_opened))
        stderr = self.stop(program)
        self.keep_log("stand-in-policy-navigations")
        self.assertEqual(stderr, "")

        # The cases' events are the last of their kinds, after the loads of the start.
        fired = self.by_event(entries, {starting, frame, new_window})[-len(cases):]
        for (name, uri, user, kind, outcome), (note, after) in zip(cases, fired):
            with self.subTest(event=name, uri=uri, user=user, kind=kind):
                self.assertEqual((note["fired"], note["uri"]), (name, uri))
                cancelled = any(call["value"] for call in self.calls(after, "put_Cancel"))
                navigated = [call["uri"] for call in self.calls(after, "Navigate")]
                if name == new_window:
                    # The runtime opens no window of its own, whatever the policy does with it.
                    self.assertEqual([(call["handled"], call["new_window"]) for call in
                                      self.calls(after, "NewWindowOutcome")], [(True, False)])
                else:
                    self.assertEqual(cancelled, outcome != allow)
                if isinstance(outcome, tuple) and outcome[0] == "load":
                    self.assertEqual(navigated, [outcome[1]])
                else:
                    self.assertEqual(navigated, [])
        self.assertEqual(collections.Counter(opened), collections.Counter(expected_opened))

        pressed = self.by_event(entries, {"AcceleratorKeyPressed"})
        self.assertEqual(len(pressed), len(keys) + 1)
        for (key, modifiers, kind, expected), (_, after) in zip(keys, pressed):
            with self.subTest(key=hex(key), modifiers=modifiers):
                done = []
                for call in after:
                    if call.get("call") in ("Reload", "GoBack", "GoForward"):
                        done.append(call["call"])
                    elif call.get("call") == "put_ZoomFactor":
                        done.append(("zoom", call["value"]))
                self.assertEqual(done, expected)
                outcome = self.calls(after, "AcceleratorOutcome")
                self.assertEqual([(call["handled"], call["browser_key"]) for call in outcome],
                                 [(bool(expected), False)])
        printing = self.calls(pressed[-1][1], "AcceleratorOutcome")
        self.assertEqual([(call["handled"], call["browser_key"]) for call in printing],
                         [(False, True)])

        # Developer tools, the runtime's own keys and zoom, and dropped files are off.
        settings = {(entry["call"], entry["value"]) for entry in entries
                    if entry.get("call") in ("put_AreDevToolsEnabled",
                                             "put_AreBrowserAcceleratorKeysEnabled",
                                             "put_IsZoomControlEnabled",
                                             "put_AllowExternalDrop")}
        self.assertEqual(settings, {("put_AreDevToolsEnabled", False),
                                    ("put_AreBrowserAcceleratorKeysEnabled", False),
                                    ("put_IsZoomControlEnabled", False),
                                    ("put_AllowExternalDrop", False)})

    def test_failures_and_ended_processes(self):
        port = self.server.port
        sign_in = f"http://127.0.0.2:{port}/login"
        reports = self.address + "reports?q=1"

        def failed(uri, status, error_page=True, committed=False, http=0):
            events = [{"event": "NavigationStarting", "uri": uri},
                      {"event": "SourceChanged", "uri": uri}]
            if error_page or committed:
                events.append({"event": "ContentLoading", "is_error_page": error_page})
            events.append({"event": "NavigationCompleted", "is_success": False,
                           "web_error_status": status, "http_status_code": http})
            return events

        def mark(label):
            return [{"event": "Window", "label": label}]

        def own_page(uri):
            """The program's own page at the address, answered and committed."""
            return [{"event": "NavigationStarting", "uri": uri},
                    {"event": "WebResourceRequested", "uri": uri},
                    {"event": "SourceChanged", "uri": uri},
                    {"event": "ContentLoading"},
                    {"event": "NavigationCompleted"}]

        crashed = {"event": "ProcessFailed", "kind": "render_process_exited"}
        # Notifications, for the server's and the shell's pages only.
        asks = {"event": "PermissionRequested", "kind": "notifications"}
        script = self.server_page(
            mark("the server's page") + [asks] +
            mark("other origin") + failed(sign_in, "cannot_connect") + [asks] +
            mark("stopped") + failed(self.address, "operation_canceled", error_page=False) +
            mark("download") + failed(self.address + "file.zip", "connection_aborted",
                                      error_page=False, http=200) +
            mark("after commit") + failed(self.address, "connection_reset", error_page=False,
                                          committed=True) + [asks] +
            mark("an HTTP error") + failed(self.address + "missing", "unknown", error_page=False,
                                           committed=True, http=404) +
            mark("a query's address") + failed(reports, "cannot_connect"))
        script["steps"] += [
            # The unreachable page at the address that failed, and the address itself after it.
            {"on": "Navigate", "uri": reports, "events": own_page(reports) + mark("the address") +
             failed(self.address, "timeout")},
            {"on": "Navigate", "uri": self.address, "events": own_page(self.address) + mark(
                "crashed") + [crashed, asks] + mark("crashed again") + [crashed]},
            # The stopped page, at the server's address; then a page of another origin, which
            # stops at the server's address too, and ends that are the system's.
            {"on": "Navigate", "uri": self.address, "events": own_page(self.address) + [
                {"event": "NavigationStarting", "uri": sign_in},
                {"event": "SourceChanged", "uri": sign_in},
                {"event": "ContentLoading"},
                {"event": "NavigationCompleted"}] + mark("elsewhere") + [asks,
                {"event": "ProcessFailed", "kind": "render_process_exited",
                 "reason": "out_of_memory"}] + mark("elsewhere again") + [
                {"event": "ProcessFailed", "kind": "render_process_exited",
                 "reason": "terminated"}]},
            {"on": "Navigate", "uri": self.address, "events": own_page(self.address) + mark(
                "other processes") + [
                {"event": "ProcessFailed", "kind": "gpu_process_exited"},
                {"event": "ProcessFailed", "kind": "frame_render_process_exited"}] + mark("end")},
        ]
        program, entries = self.run_until(script, "end")
        stderr = self.stop(program)
        self.keep_log("stand-in-policy-failures")
        self.assertEqual(stderr, "")

        labels = [entry["label"] for entry in entries if "window" in entry]
        sections = {}
        for index, label in enumerate(labels):
            after = self.after(entries, label)
            following = labels[index + 1] if index + 1 < len(labels) else None
            sections[label] = after[:len(after) - len(self.after(entries, following))] \
                if following else after

        def shown(label):
            """The program's pages the section's requests got, and the addresses navigated to."""
            section = sections[label]
            bodies = [call["response"]["body"] for call in
                      self.calls(section, "WebResourceResponse") if call["response"]]
            pages = ["unreachable" if NOT_ANSWERING in body else
                     "stopped" if STOPPED in body else "other" for body in bodies]
            return ([call["uri"] for call in self.calls(section, "Navigate")], pages,
                    len(self.calls(section, "Reload")),
                    [call["state"] for call in self.calls(section, "PermissionOutcome")])

        expected = {
            "the server's page": ([], [], 0, ["allow"]),
            # The runtime's error page is no page of the server's.
            "other origin": ([], [], 0, ["deny"]),
            "stopped": ([], [], 0, []),
            "download": ([], [], 0, []),
            "after commit": ([], [], 0, ["allow"]),
            "an HTTP error": ([], [], 0, []),
            "a query's address": ([reports], ["unreachable"], 0, []),
            "the address": ([self.address], ["unreachable"], 0, []),
            # A page whose process is gone is given nothing.
            "crashed": ([], [], 1, ["deny"]),
            "crashed again": ([self.address], ["stopped"], 0, []),
            "elsewhere": ([], [], 1, ["deny"]),
            "elsewhere again": ([self.address], ["stopped"], 0, []),
            "other processes": ([], [], 0, []),
        }
        for label, outcome in expected.items():
            with self.subTest(label):
                self.assertEqual(shown(label), outcome)

    def test_a_document_a_sandbox_leaves_without_an_origin_is_refused_every_command(self):
        page = self.address + "isolated"
        acl = "Command plugin:window|{} not allowed by ACL"
        stale = "the page that sent the command is no longer shown"

        def answer(policy, uri=page):
            return {"event": "WebResourceResponseReceived", "uri": uri,
                    "headers": {"Content-Security-Policy": policy}}

        def load(before, after, commands):
            """The page's load, with the responses reported before its commit and after it, and
            the page's hello and commands between its commit and the later responses."""
            messages = [event for event in commands if event.get("label") != "end"]
            return ([{"event": "NavigationStarting", "uri": page}] + before +
                    [{"event": "SourceChanged", "uri": page}, {"event": "ContentLoading"}] +
                    messages + after +
                    [{"event": "NavigationCompleted", "is_success": True,
                      "http_status_code": 200},
                     {"event": "Window", "label": "end", "after_ms": 300}])

        cases = [
            # name, before the commit, after it, the refusal (None: the commands are carried out)
            ("sandboxed", [answer("sandbox allow-scripts")], [], acl),
            # One of several policies, in headers of their own, is enough.
            ("sandboxed in a second header",
             [{"event": "WebResourceResponseReceived", "uri": page,
               "headers": {"Content-Security-Policy": ["default-src 'self'", "SANDBOX"]}}],
             [], acl),
            # The runtime reports the answer after the document started: what the document sent
            # meanwhile waited, and is refused as the document of no origin moved on.
            ("answer after the commit", [], [answer("sandbox allow-forms")], stale),
            ("allowed the same origin", [answer("sandbox allow-same-origin allow-scripts")], [],
             None),
            # Another request's answer says nothing of the document.
            ("a frame sandboxed", [answer("sandbox", page + "/frame")],
             [answer("sandbox", page + "/frame")], None),
            ("a late answer without a sandbox", [], [answer("default-src 'self'")], None),
        ]
        for name, before, after, refusal in cases:
            with self.subTest(name):
                entries = self.run_to_the_end({"steps": [
                    {"on": "Navigate", "uri": self.address, "events": load_events(self.address)},
                    {"on": "Navigate", "uri": self.address,
                     "events": load(before, after, self.commands(2, page))},
                    PAGE_LETS_GO,
                ]}, closes=refusal is None)
                self.keep_log("stand-in-sandbox-" + name.replace(" ", "-"))
                if refusal is not None:
                    self.assert_refused(entries, refusal)
                    continue
                self.assert_carried_out(entries)

    def test_the_runtime_s_reports_that_are_not_of_the_shown_document(self):
        # A JSON message (the page posted an object or a number: no bridge message is), the end
        # of another navigation than the one under way (replaced, or cancelled by the program),
        # and the answer to another request than the document's, reported after its load: none
        # changes what the document may do, or what the window shows.
        page = self.address + "page"
        acl = "Command plugin:window|{} not allowed by ACL"
        stale = "the page that sent the command is no longer shown"
        minimize = request(2, 1, "plugin:window|minimize")

        def answer(policy, uri=page):
            return {"event": "WebResourceResponseReceived", "uri": uri,
                    "headers": {"Content-Security-Policy": policy}}

        def earlier(status):
            return {"event": "NavigationCompleted", "navigation_id": 1, "is_success": False,
                    "web_error_status": status}

        def load(before_commit, after_load):
            return ([{"event": "NavigationStarting", "uri": page}] + before_commit +
                    [{"event": "SourceChanged", "uri": page}, {"event": "ContentLoading"},
                     {"event": "NavigationCompleted", "is_success": True,
                      "http_status_code": 200}] + after_load)

        cases = [
            # name, before the commit, after the load, the refusal (None: carried out)
            ("JSON messages", [], [
                {"event": "WebMessageReceived", "json": {"kind": "request", "command": minimize}},
                {"event": "WebMessageReceived", "json": [minimize]},
                {"event": "WebMessageReceived", "json": 7}], None),
            ("an earlier navigation failed", [], [earlier("cannot_connect")], None),
            # Its end says nothing of the document the answer was for, which commits next.
            ("an earlier navigation cancelled after the answer",
             [answer("sandbox"), earlier("operation_canceled")], [], acl),
            ("the document's answer after its load", [], [answer("sandbox")], stale),
            ("another request's answer after the load", [],
             [answer("sandbox", page + "/frame")], None),
        ]
        for name, before_commit, after_load, refusal in cases:
            with self.subTest(name):
                if os.path.exists(self.state_file):
                    os.remove(self.state_file)
                entries = self.run_to_the_end({"steps": [
                    {"on": "Navigate", "uri": self.address, "events": load_events(self.address)},
                    {"on": "Navigate", "uri": self.address,
                     "events": load(before_commit, after_load) + self.commands(2, page)},
                    PAGE_LETS_GO,
                ]}, closes=refusal is None)
                self.keep_log("stand-in-other-reports-" + name.replace(" ", "-"))
                # The window stays on the page: nothing is loaded over it.
                started = entries.index({"step": 2, "on": "Navigate"})
                self.assertEqual([call["uri"] for call in self.calls(entries[started:], "Navigate")
                                  if not CLOSE_PROBE.fullmatch(call["uri"])], [])
                if refusal is not None:
                    self.assert_refused(entries, refusal)
                    continue
                self.assert_carried_out(entries)


@unittest.skipUnless(os.environ.get("DISPLAY"), "needs an X display (scripts/with-display.sh)")
class HungPage(StandInFixture):
    """A page whose renderer stops answering: after ten seconds the program's own dialog offers to
    wait or reload, the window still closes, and the dialog goes once the page answers again."""

    # The probe the program sends the page to learn whether it answers ends only when the
    # script says so (CompleteScripts).
    HELD_PROBE = {"ExecuteScript": ["held"]}

    def hung(self, then):
        """The server's page stops answering; the runtime reports it again after 4 s; the
        program's dialogs are looked at 4 s and 11.5 s after the first report, then the events
        follow."""
        return self.server_page([
            {"event": "Window", "label": "shown"},
            {"event": "WebMessageReceived", "string": "hello"},
            NOT_ANSWERING_REPORT,
            {"event": "Dialogs", "label": "early", "after_ms": 4000},
            NOT_ANSWERING_REPORT,
            {"event": "Dialogs", "label": "offered", "after_ms": 7500},
        ] + then, self.HELD_PROBE)

    def dialogs(self, entries):
        return {entry["label"]: entry for entry in entries if "dialogs" in entry}

    def assert_offered(self, entries):
        looks = self.dialogs(entries)
        self.assertEqual(looks["early"]["dialogs"], [], "offered before ten seconds")
        self.assertEqual(looks["offered"]["dialogs"], [{
            "title": "Page not responding", "class": "#32770",
            "texts": ["The page is not responding.",
                      "You can wait for it to answer, or reload it, which ends what it is doing."],
            "buttons": ["&Wait", "&Reload"]}], json.dumps(entries)[-3000:])
        # Not modal: the window can still be used, moved and closed.
        self.assertTrue(looks["offered"]["window_enabled"])
        # One probe at a time, however often the runtime reports the page.
        self.assertEqual([call["text"] for call in self.calls(entries, "ExecuteScript")], ["0"])

    def test_a_page_that_answers_again_takes_the_dialog_away(self):
        # The probe ends, or the page speaks: either way its renderer answers. Closing then asks
        # the page again, as for a page that never stopped.
        for name, answer in [("the probe ends", {"event": "CompleteScripts"}),
                             ("the page speaks", {"event": "WebMessageReceived",
                                                  "string": "hello"})]:
            with self.subTest(name):
                script = self.hung([answer, {"event": "Dialogs", "label": "answered",
                                             "after_ms": 300},
                                    {"event": "CloseWindow"}])
                script["steps"].append({"on": "Navigate", "uri_prefix": "about:blank?close=",
                                        "events": [{"event": "Window", "label": "end"}]})
                entries = self.run_to_the_end(script, closes=False)
                self.keep_log("stand-in-hung-page-" + name.replace(" ", "-"))
                self.assert_offered(entries)
                self.assertEqual(self.dialogs(entries)["answered"]["dialogs"], [])
                self.assertTrue(self.windows(entries)["end"]["window"])

    def test_the_user_s_answer(self):
        # Reload ends the browser process, which takes the hung renderer with it (the runtime
        # then reports the browser's end), and the page is loaded anew in a new web view. Wait
        # leaves the page as it is.
        for choice in ("Reload", "Wait"):
            with self.subTest(choice):
                looks = [{"event": "Dialogs", "label": "answered", "after_ms": 500},
                         {"event": "Window", "label": "end", "after_ms": 500}]
                script = self.hung([{"event": "ClickButton", "text": choice}] +
                                   (looks if choice == "Wait" else []))
                if choice == "Reload":
                    # The new web view's first load.
                    script["steps"].append({"on": "Navigate", "uri": self.address, "events": [
                        {"event": "Dialogs", "label": "answered"},
                        {"event": "Window", "label": "end"}]})
                entries = self.run_to_the_end(script, closes=False)
                self.keep_log("stand-in-hung-page-" + choice)
                self.assert_offered(entries)
                self.assertEqual(self.dialogs(entries)["answered"]["dialogs"], [])
                clicked = self.after(entries, "offered")
                ended = [entry for entry in clicked if "browser_process" in entry]
                controllers = len(self.calls(entries, "CreateCoreWebView2Controller"))
                self.assertEqual(self.calls(clicked, "Reload"), [])
                if choice == "Reload":
                    self.assertEqual([entry["browser_process"] for entry in ended],
                                     ["started", "ended"])
                    self.assertEqual(controllers, 2)
                    navigated = [call["uri"] for call in self.calls(clicked, "Navigate")]
                    self.assertEqual(navigated, [self.address])
                else:
                    self.assertEqual(ended, [])
                    self.assertEqual(controllers, 1)
                    self.assertEqual(self.calls(clicked, "Navigate"), [])

    def test_the_window_closes_while_the_dialog_shows(self):
        # The system's close (the close button, Alt+F4): a page that does not answer is not
        # asked, and the dialog goes with the window.
        entries = self.run_to_the_end(self.hung([{"event": "CloseWindow"}]), closes=True)
        self.keep_log("stand-in-hung-page-close")
        self.assert_offered(entries)
        closing = self.after(entries, "offered")
        self.assertEqual([call for call in self.calls(closing, "Navigate")], [])
        self.assertEqual(len(self.calls(closing, "Close")), 1)


if __name__ == "__main__":
    unittest.main()
