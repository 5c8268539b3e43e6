"""The window layer at 150 % scale: the window tests run again with the system at 144 dots an
inch, which Wine takes from the registry value LogPixels when a program starts.

Needs an X display with a window manager (scripts/with-display.sh). Environment: TARNWICK_WINE,
TARNWICK_WINDOW_TESTS_EXE. The value is removed again afterwards, whatever happens, so the
other tests see the standard 96 dots an inch. python3's standard library only.
"""

import os
import subprocess
import unittest

KEY = r"HKCU\Control Panel\Desktop"


def wine(*arguments, **options):
    return subprocess.run([os.environ["TARNWICK_WINE"], *arguments], capture_output=True,
                          text=True, timeout=120, **options)


@unittest.skipUnless(os.environ.get("DISPLAY"), "needs an X display (scripts/with-display.sh)")
class WindowsAtOneHundredFiftyPercent(unittest.TestCase):
    def test_the_window_tests_pass_at_144_dots_an_inch(self):
        added = wine("reg", "add", KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", "144", "/f")
        self.assertEqual(added.returncode, 0, added.stderr)
        try:
            run = wine(os.environ["TARNWICK_WINDOW_TESTS_EXE"], "--gtest_filter=Win32WindowTest.*",
                       env=dict(os.environ, TARNWICK_EXPECTED_DPI="144"))
        finally:
            wine("reg", "delete", KEY, "/v", "LogPixels", "/f")
        self.assertEqual(run.returncode, 0, run.stdout[-4000:] + run.stderr[-2000:])
        self.assertIn("[  PASSED  ]", run.stdout)


if __name__ == "__main__":
    unittest.main()
