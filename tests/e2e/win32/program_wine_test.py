"""The Windows program itself, tarnwick-desktop.exe, run under Wine against the Linux side's loopback.

Wine has no web view runtime, so every run that gets past the server bootstrap ends at the window:
the program shows the missing-runtime dialog (on the X display scripts/with-display.sh provides;
without a display Wine answers the dialog at once), then stops with the setup hook's error and
status 101. Environment: TARNWICK_WINE (scripts/wine.sh), TARNWICK_PROGRAM_EXE (the program, with
WebView2Loader.dll beside it), TARNWICK_LAUNCH_RECORDER_EXE (the wsl.exe stand-in),
TARNWICK_ARTIFACTS (where the dialog's screenshot goes). python3's standard library, xdotool and
ImageMagick's import.
"""

import collections
import os
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

FATAL_MESSAGE = (
    "the Tarnwick server didn't start in WSL "
    "(check `systemctl --user status tarnwick` there)\n"
)
MISSING_RUNTIME_MESSAGE = (
    "Failed to setup app: error encountered during setup hook: "
    "could not find the WebView2 Runtime\n"
)
LAUNCHER_ARGUMENTS = ["-e", "systemctl", "--user", "start", "tarnwick.service"]


def unused_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def window_pixels(window):
    """The window's pixels as counts of (red, green, blue), from a screenshot of it alone."""
    shot = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"],
                          capture_output=True, check=True, timeout=30).stdout
    # P6, width and height, maximum value 255, then the pixels.
    magic, size, maximum, pixels = shot.split(b"\n", 3)
    width, height = (int(number) for number in size.split())
    if magic != b"P6" or maximum != b"255" or len(pixels) != width * height * 3:
        raise AssertionError(f"not an 8-bit PPM picture: {magic!r} {size!r} {maximum!r}")
    return collections.Counter(pixels[i:i + 3] for i in range(0, len(pixels), 3))


def dialog_colours(pixels):
    """How many pixels have the error icon's red, the link's blue, and the text's black."""
    red = sum(n for (r, g, b), n in pixels.items() if r > 180 and g < 90 and b < 90)
    link = sum(n for (r, g, b), n in pixels.items() if b > 200 and r < 100 and 100 < g < 200)
    text = sum(n for (r, g, b), n in pixels.items() if r < 40 and g < 40 and b < 40)
    return red, link, text


class ProgramUnderWine(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="tarnwick-wine-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.app = os.path.join(self.root, "app")
        self.cwd = os.path.join(self.root, "cwd")
        os.makedirs(self.app)
        os.makedirs(self.cwd)
        # The program as it is installed: the executable and the web view's loader library.
        program = os.environ["TARNWICK_PROGRAM_EXE"]
        self.program = os.path.join(self.app, "tarnwick-desktop.exe")
        shutil.copy(program, self.program)
        shutil.copy(os.path.join(os.path.dirname(program), "WebView2Loader.dll"), self.app)
        recorder = os.environ["TARNWICK_LAUNCH_RECORDER_EXE"]
        # The one the program must run, and a decoy in the current folder it must never run.
        shutil.copy(recorder, os.path.join(self.app, "wsl.exe"))
        shutil.copy(recorder, os.path.join(self.cwd, "wsl.exe"))
        self.log = os.path.join(self.root, "launches.log")

    def start_program(self, port):
        env = dict(os.environ)
        env["TARNWICK_PORT"] = str(port)
        env["TARNWICK_TEST_LAUNCH_LOG"] = "Z:" + self.log.replace("/", "\\")
        # The Windows PATH is WINEPATH plus the system folders; the current folder is put first
        # in every way PATH can name it.
        env["WINEPATH"] = ".;wsl;.\\"
        program = subprocess.Popen([os.environ["TARNWICK_WINE"], self.program], cwd=self.cwd,
                                   env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   text=True)
        self.addCleanup(self.stop, program)
        return program

    @staticmethod
    def stop(program):
        if program.poll() is None:
            program.kill()
            program.communicate()

    def launches(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as log:
            return [line.rstrip("\n").split("|") for line in log]

    def answer_the_missing_runtime_dialog(self, program):
        """Finds the dialog, checks what it shows, and presses Return in it."""
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                                "^Error$"], capture_output=True, text=True, timeout=60)
        windows = found.stdout.split()
        self.assertEqual(len(windows), 1, found.stderr)
        # What the dialog shows, told apart by colour: the error icon's red, the link's blue, and
        # the black text of its paragraphs on the light ground. The dialog is mapped before it is
        # drawn: its pixels are read again until all three are there, within a bound.
        deadline = time.monotonic() + 30
        while True:
            red, link, text = dialog_colours(window_pixels(windows[0]))
            if (red > 200 and link > 200 and text > 500) or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        artifacts = os.environ.get("TARNWICK_ARTIFACTS")
        if artifacts:
            os.makedirs(artifacts, exist_ok=True)
            subprocess.run(["import", "-window", "root",
                            os.path.join(artifacts, "program-missing-runtime-dialog.png")],
                           timeout=30, check=False)
        self.assertGreater(red, 200, "no error icon")
        self.assertGreater(link, 200, "no link")
        self.assertGreater(text, 500, "no text")
        self.assertIsNone(program.poll(), "the program ended before the dialog was answered")
        # Return answers the dialog once it takes keys; until the program goes on past it, the
        # dialog (which Wine may have given a new X window meanwhile) is found and told again.
        deadline = time.monotonic() + 30
        while True:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Error$"],
                                   capture_output=True, text=True, timeout=30)
            for window in found.stdout.split():
                subprocess.run(["xdotool", "windowactivate", "--sync", window], timeout=30,
                               check=False, capture_output=True)
                subprocess.run(["xdotool", "key", "--window", window, "Return"], timeout=30,
                               check=False, capture_output=True)
            try:
                program.wait(timeout=1)
                return
            except subprocess.TimeoutExpired:
                if time.monotonic() > deadline:
                    self.fail("the dialog did not take the Return key")

    def test_a_listening_server_is_probed_then_the_missing_runtime_stops_the_program(self):
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as listener:
            listener.bind(("127.0.0.1", 0))
            listener.listen(8)
            port = listener.getsockname()[1]
            program = self.start_program(port)
            listener.settimeout(60)
            connection, _ = listener.accept()  # the probe
            connection.close()
            if os.environ.get("DISPLAY"):
                self.answer_the_missing_runtime_dialog(program)
            _, stderr = program.communicate(timeout=60)

        self.assertEqual(stderr, MISSING_RUNTIME_MESSAGE)
        self.assertEqual(program.returncode, 101)
        self.assertEqual(self.launches(), [])

    def test_nothing_listening_runs_the_launcher_beside_the_program_once_then_stops(self):
        started = time.monotonic()
        program = self.start_program(unused_port())
        _, stderr = program.communicate(timeout=120)
        elapsed = time.monotonic() - started

        self.assertEqual(stderr, FATAL_MESSAGE)
        self.assertEqual(program.returncode, 101)
        # The 20 s wait starts when the launcher has ended.
        self.assertGreaterEqual(elapsed, 20.0)
        launches = self.launches()
        self.assertEqual(len(launches), 1, launches)
        self.assertTrue(launches[0][0].lower().endswith("\\app\\wsl.exe"), launches[0][0])
        self.assertEqual(launches[0][1:], LAUNCHER_ARGUMENTS)


if __name__ == "__main__":
    unittest.main()
