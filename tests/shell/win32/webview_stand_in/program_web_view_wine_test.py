"""The Windows program, tarnwick-desktop.exe, under Wine with the stand-in web view runtime.

The stand-in (WebView2Loader.dll of this folder, README.md) is put beside the program in place of
the SDK's loader, and the runtime's version is recorded in the registry of the Wine prefix, so
the program gets past its runtime check and makes its web view; the stand-in logs every call the
program makes and plays the events of a script. The server is a listener on 127.0.0.1 that
answers the program's probe. Environment: TARNWICK_WINE (scripts/wine.sh), TARNWICK_PROGRAM_EXE,
TARNWICK_WEBVIEW_STAND_IN (the stand-in's library), TARNWICK_ARTIFACTS (where the stand-in's logs are kept). python3's standard library; an X display
(scripts/with-display.sh), or the tests skip themselves.
"""

import json
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import unittest

RUNTIME_KEY = (r"HKCU\Software\Microsoft\EdgeUpdate\Clients"
               r"\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}")
WINDOW_STATE_FILE = ".window-state.json"
IDENTIFIER = "com.tarnwick.tarnwick"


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


@unittest.skipUnless(os.environ.get("DISPLAY"), "needs an X display (scripts/with-display.sh)")
class ProgramWithTheStandIn(unittest.TestCase):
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
        if program.poll() is None:
            program.kill()
            program.communicate()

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

    def test_the_server_s_page_moves_and_closes_the_window(self):
        # The waiting page first (the program answers its request), then the server's page.
        program = self.start({"steps": [
            {"on": "Navigate", "uri": self.address, "events": load_events(self.address)},
            {"on": "Navigate", "uri": self.address,
             "events": load_events(self.address) + self.commands(2)},
        ]})
        _, stderr = program.communicate(timeout=120)
        self.keep_log("stand-in-window-commands")
        entries = self.entries()
        self.assertEqual((program.returncode, stderr), (0, ""), json.dumps(entries)[-3000:])

        environment = self.calls(entries, "CreateCoreWebView2EnvironmentWithOptions")
        self.assertEqual(len(environment), 1)
        self.assertEqual(len(self.calls(entries, "CreateCoreWebView2Controller")), 1)
        self.assertEqual([call["uri"] for call in self.calls(entries, "Navigate")],
                         [self.address, self.address])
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
        self.assertEqual(posted[0], {"kind": "hello", "generation": 2})
        for reply in posted[1:]:
            self.assertEqual((reply["kind"], reply["generation"], reply["ok"]),
                             ("reply", 2, True), reply)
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
                if os.path.exists(self.log):
                    os.remove(self.log)
                program = self.start({"steps": [
                    {"on": "Navigate", "uri": self.address, "events": load_events(self.address)},
                    {"on": "Navigate", "uri": self.address,
                     "events": second_load + self.commands(2, source)},
                ]})
                entries = self.wait_for(lambda e: "end" in self.windows(e), program, "end")
                self.assertIsNone(program.poll(), "the program ended")
                self.stop(program)
                self.keep_log("stand-in-refused-" + name.replace(" ", "-"))

                replies = [json.loads(call["json"]) for call in
                           self.calls(entries, "PostWebMessageAsJson")]
                self.assertEqual(replies[1:], [
                    {"kind": "reply", "generation": 2, "id": number, "ok": False,
                     "message": refusal.format(command)}
                    for number, command in enumerate(["minimize", "toggle_maximize", "close"],
                                                     start=1)
                ])
                for label, window in self.windows(entries).items():
                    self.assertEqual(
                        (window["window"], window["visible"], window["minimized"],
                         window["maximized"]), (True, True, False, False), label)
                self.assertEqual(self.calls(entries, "Close"), [])


if __name__ == "__main__":
    unittest.main()
