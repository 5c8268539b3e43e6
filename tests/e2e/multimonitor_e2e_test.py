"""The window on a second monitor, for real: an X server with the dummy video driver and two
outputs side by side (1920x1080 at 0,0 and 1280x1024 at 1920,0), openbox, and the real program.
The window left on the second monitor reopens there; with that output switched off it opens
where the window manager puts it, with its saved size."""

import os
import re
import select
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import PageServer, ProgramRuns, ProgramRunsCase, geometry, wait_until, x

PAGE = """<!doctype html><html><head><title>t</title></head><body>
<script>addEventListener('load', () => fetch('/report', {method: 'POST',
  body: JSON.stringify({kind: 'loaded'})}));</script></body></html>"""

XORG_CONFIG = """
Section "ServerFlags"
    Option "AutoAddDevices"   "false"
    Option "AutoEnableDevices" "false"
    Option "DontVTSwitch"     "true"
    Option "AllowMouseOpenFail" "true"
    Option "AutoAddGPU"       "false"
EndSection
Section "Device"
    Identifier "dummydev"
    Driver     "dummy"
    VideoRam   256000
    Option     "Monitor-DUMMY0" "mon0"
    Option     "Monitor-DUMMY1" "mon1"
EndSection
Section "Monitor"
    Identifier  "mon0"
    HorizSync   5.0 - 1000.0
    VertRefresh 5.0 - 200.0
    Modeline "1920x1080"  173.00  1920 2048 2248 2576  1080 1083 1088 1120 -hsync +vsync
    Modeline "1280x1024"  109.00  1280 1368 1496 1712  1024 1027 1034 1063 -hsync +vsync
    Option "PreferredMode" "1920x1080"
    Option "Position" "0 0"
EndSection
Section "Monitor"
    Identifier  "mon1"
    HorizSync   5.0 - 1000.0
    VertRefresh 5.0 - 200.0
    Modeline "1280x1024"  109.00  1280 1368 1496 1712  1024 1027 1034 1063 -hsync +vsync
    Option "PreferredMode" "1280x1024"
    Option "RightOf" "mon0"
    Option "Enable" "true"
EndSection
Section "Screen"
    Identifier   "screen0"
    Device       "dummydev"
    Monitor      "mon0"
    DefaultDepth 24
    SubSection "Display"
        Depth   24
        Virtual 4096 2160
    EndSubSection
EndSection
Section "ServerLayout"
    Identifier "layout0"
    Screen     "screen0"
EndSection
"""

XORG = "/usr/lib/xorg/Xorg"
STATE_FILE = os.path.join("com.tarnwick.tarnwick", ".window-state.json")


def start_x_server(command, timeout=20):
    """Starts an X server that takes a free display number itself (-displayfd) and says which once
    it accepts connections, so that two test runs never share a display. Returns the process and
    the display."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(command + ["-displayfd", str(write_end)], pass_fds=(write_end,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        number = b""
        deadline = time.monotonic() + timeout
        while not number.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([read_end], [], [], remaining)[0]:
                break
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
    finally:
        os.close(read_end)
    if not number.strip().isdigit():
        server.kill()
        server.wait()
        raise AssertionError(f"the X server {command[0]} did not start")
    return server, f":{number.strip().decode()}"


@unittest.skipUnless(os.geteuid() == 0, "the dummy-driver X server runs as root here")
class TwoMonitors(ProgramRunsCase, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.exists(XORG):
            raise AssertionError(f"{XORG} is missing: scripts/install-deps.sh installs it")
        cls.folder = tempfile.mkdtemp(prefix="tarnwick-xorg-")
        config = os.path.join(cls.folder, "dummy.conf")
        with open(config, "w", encoding="utf-8") as file:
            file.write(XORG_CONFIG)
        cls.saved_display = os.environ.get("DISPLAY")
        cls.xorg, cls.display = start_x_server(
            [XORG, "-config", config, "-noreset", "-nolisten", "tcp",
             "-logfile", os.path.join(cls.folder, "Xorg.log")])
        os.environ["DISPLAY"] = cls.display
        cls.wm = None
        try:
            wait_until(lambda: subprocess.run(["xdpyinfo"], capture_output=True).returncode == 0,
                       timeout=20, what="the dummy X server")
            cls.wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)

            def window_manager_ready():
                check = x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False)
                found = re.search(r"window id # (0x[0-9a-f]+)", check)
                return found and subprocess.run(["xprop", "-id", found.group(1), "_NET_WM_NAME"],
                                                capture_output=True).returncode == 0
            wait_until(window_manager_ready, timeout=20, what="openbox")
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for process in (cls.wm, cls.xorg):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        if cls.saved_display is None:
            os.environ.pop("DISPLAY", None)
        else:
            os.environ["DISPLAY"] = cls.saved_display
        shutil.rmtree(cls.folder, ignore_errors=True)

    def setUp(self):
        self.server = PageServer({"/": PAGE})
        self.runs = ProgramRuns(self.server)

    def tearDown(self):
        self.runs.stop()
        self.server.stop()
        x("xrandr", "--output", "DUMMY1", "--mode", "1280x1024", "--right-of", "DUMMY0", check=False)

    def saved(self):
        text = self.runs.read(STATE_FILE)
        return {name: int(value) for name, value in re.findall(r'"(\w+)": (-?\d+)', text)}

    def test_a_window_left_on_the_second_monitor_reopens_there_or_where_the_system_puts_it(self):
        monitors = x("xrandr", "--listactivemonitors")
        self.assertIn("Monitors: 2", monitors)

        window = self.start()
        x("xdotool", "windowmove", "--sync", str(window), "2100", "150")
        x("xdotool", "windowsize", "--sync", str(window), "1000", "700")
        wait_until(lambda: geometry(window) == (2100, 150, 1000, 700), what="the second monitor")
        self.close(window)
        self.assertEqual({k: self.saved()[k] for k in ("x", "y", "width", "height")},
                         {"x": 2100, "y": 150, "width": 1000, "height": 700})

        window = self.start()
        wait_until(lambda: geometry(window) == (2100, 150, 1000, 700),
                   what="the window on the second monitor again")
        self.close(window)

        x("xrandr", "--output", "DUMMY1", "--off")
        wait_until(lambda: "Monitors: 1" in x("xrandr", "--listactivemonitors"),
                   what="one monitor left")
        window = self.start()
        # Where the window manager put it, with the saved size: wholly on the one monitor that
        # is left.
        def on_the_first_monitor():
            left, top, width, height = geometry(window)
            return ((width, height) == (1000, 700) and 0 <= left and left + width <= 1920 and
                    0 <= top and top + height <= 1080)
        wait_until(on_the_first_monitor, what="the saved size wholly on the first monitor")
        self.close(window)


if __name__ == "__main__":
    unittest.main()
