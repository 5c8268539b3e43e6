"""The missing-runtime dialog of the Windows backend, under Wine.

Needs an X display with a window manager (scripts/with-display.sh). Environment: TARNWICK_WINE,
TARNWICK_RUNTIME_PROBE_EXE, TARNWICK_ARTIFACTS (where the dialog's screenshot goes). python3's
standard library only. The registry check itself is tested in windows_unit_tests.
"""

import os
import shutil
import subprocess
import time
import unittest


@unittest.skipUnless(os.environ.get("DISPLAY"), "needs an X display (scripts/with-display.sh)")
class MissingRuntimeDialog(unittest.TestCase):
    def test_the_error_dialog_shows_and_return_closes_it(self):
        dialog = subprocess.Popen(
            [os.environ["TARNWICK_WINE"], os.environ["TARNWICK_RUNTIME_PROBE_EXE"], "dialog"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                                    "^Error$"], capture_output=True, text=True, timeout=60)
            windows = found.stdout.split()
            self.assertEqual(len(windows), 1, found.stderr)
            time.sleep(1)  # drawn, for the screenshot
            artifacts = os.environ.get("TARNWICK_ARTIFACTS")
            if artifacts and shutil.which("import"):
                os.makedirs(artifacts, exist_ok=True)
                subprocess.run(["import", "-window", "root",
                                os.path.join(artifacts, "missing-runtime-dialog.png")],
                               timeout=30, check=False)
            self.assertIsNone(dialog.poll(), "the dialog ended before it was answered")
            subprocess.run(["xdotool", "windowactivate", "--sync", windows[0]], timeout=30,
                           check=False)
            subprocess.run(["xdotool", "key", "--window", windows[0], "Return"], timeout=30,
                           check=True)
            out, _ = dialog.communicate(timeout=30)
        finally:
            if dialog.poll() is None:
                dialog.kill()
                dialog.wait()
        self.assertEqual(dialog.returncode, 0)
        self.assertEqual(out, "closed\n")


if __name__ == "__main__":
    unittest.main()
