"""The window layer's maximised size on a work area smaller than the monitor, as taskbars along
the top and the left of the screen leave it: the maximise tests run again with the display's work
area shrunk, which Wine takes from the root window's _NET_WORKAREA when a program starts.

Needs an X display with a window manager (scripts/with-display.sh) and xprop. Environment:
TARNWICK_WINE, TARNWICK_WINDOW_TESTS_EXE. The display's work area is put back afterwards,
whatever happens, so the other tests see the whole screen. python3's standard library only.
"""

import os
import re
import subprocess
import time
import unittest

TESTS = ":".join([
    "Win32WindowTest.AMaximisedWindowFillsTheWorkAreaOfItsMonitorExactly",
    "Win32WindowTest.MaximisedTheClientAreaIsTheWorkAreaWhateverTheSystemProposes",
    "Win32WindowTest.TheUsersResizingIsHeldToTheMinimumSizeAndMaximisingIsLeftToTheSystem",
])


def xprop(*arguments):
    return subprocess.run(["xprop", "-root", *arguments], capture_output=True, text=True,
                          timeout=30, check=True).stdout


def screen_size():
    found = re.search(r"(\d+), (\d+)", xprop("_NET_DESKTOP_GEOMETRY"))
    if found is None:
        found = re.search(r"dimensions:\s+(\d+)x(\d+)",
                          subprocess.run(["xdpyinfo"], capture_output=True, text=True,
                                         timeout=30, check=True).stdout)
    return int(found.group(1)), int(found.group(2))


@unittest.skipUnless(os.environ.get("DISPLAY"), "needs an X display (scripts/with-display.sh)")
class MaximisedOnAShrunkenWorkArea(unittest.TestCase):
    def test_a_maximised_window_fills_the_work_area_not_the_monitor(self):
        width, height = screen_size()
        left, top, right, bottom = 64, 40, width, height - 48
        # A window manager sets the work area once it has started; one that has only just
        # started could set it again over the one given here.
        deadline = time.monotonic() + 5
        before = xprop("_NET_WORKAREA")
        while "=" not in before and time.monotonic() < deadline:
            time.sleep(0.1)
            before = xprop("_NET_WORKAREA")
        xprop("-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
              f"{left},{top},{right - left},{bottom - top}")
        try:
            run = subprocess.run(
                [os.environ["TARNWICK_WINE"], os.environ["TARNWICK_WINDOW_TESTS_EXE"],
                 f"--gtest_filter={TESTS}"],
                capture_output=True, text=True, timeout=120,
                env=dict(os.environ, TARNWICK_EXPECTED_WORK_AREA=f"{left},{top},{right},{bottom}"))
        finally:
            kept = re.search(r"=\s*([\d, ]+)$", before.strip())
            if kept:
                xprop("-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
                      kept.group(1).replace(" ", ""))
            else:
                xprop("-remove", "_NET_WORKAREA")
        self.assertEqual(run.returncode, 0, run.stdout[-4000:] + run.stderr[-2000:])
        self.assertIn("[  PASSED  ] 3 tests", run.stdout)


if __name__ == "__main__":
    unittest.main()
