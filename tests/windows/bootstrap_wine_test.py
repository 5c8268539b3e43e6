"""The server bootstrap of the Windows program, run under Wine against the Linux side's loopback.

Runs bootstrap_only.exe (the program's start-up up to the end of the bootstrap, GUI subsystem)
through scripts/wine.sh. Environment: TARNWICK_WINE (the wrapper), TARNWICK_BOOTSTRAP_EXE and
TARNWICK_LAUNCH_RECORDER_EXE (the wsl.exe stand-in). python3's standard library only.
"""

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
LAUNCHER_ARGUMENTS = ["-e", "systemctl", "--user", "start", "tarnwick.service"]


def unused_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class BootstrapUnderWine(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="tarnwick-wine-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.app = os.path.join(self.root, "app")
        self.cwd = os.path.join(self.root, "cwd")
        os.makedirs(self.app)
        os.makedirs(self.cwd)
        self.program = os.path.join(self.app, "tarnwick-bootstrap.exe")
        shutil.copy(os.environ["TARNWICK_BOOTSTRAP_EXE"], self.program)
        recorder = os.environ["TARNWICK_LAUNCH_RECORDER_EXE"]
        # The one the program must run, and a decoy in the current folder it must never run.
        shutil.copy(recorder, os.path.join(self.app, "wsl.exe"))
        shutil.copy(recorder, os.path.join(self.cwd, "wsl.exe"))
        self.log = os.path.join(self.root, "launches.log")

    def run_program(self, port):
        env = dict(os.environ)
        env["TARNWICK_PORT"] = str(port)
        env["TARNWICK_TEST_LAUNCH_LOG"] = "Z:" + self.log.replace("/", "\\")
        # The Windows PATH is WINEPATH plus the system folders; the current folder is put first
        # in every way PATH can name it.
        env["WINEPATH"] = ".;wsl;.\\"
        started = time.monotonic()
        result = subprocess.run(
            [os.environ["TARNWICK_WINE"], self.program],
            cwd=self.cwd, env=env, capture_output=True, text=True, timeout=120)
        return result, time.monotonic() - started

    def launches(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as log:
            return [line.rstrip("\n").split("|") for line in log]

    def test_a_listening_server_is_probed_and_no_launcher_runs(self):
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as listener:
            listener.bind(("127.0.0.1", 0))
            listener.listen(8)
            listener.settimeout(0)
            port = listener.getsockname()[1]
            result, _ = self.run_program(port)
            connection, _ = listener.accept()  # the probe, waiting in the backlog
            connection.close()

        self.assertEqual(result.stderr, f"the server answered on port {port}\n")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(self.launches(), [])

    def test_nothing_listening_runs_the_launcher_beside_the_program_once_then_stops(self):
        result, elapsed = self.run_program(unused_port())

        self.assertEqual(result.stderr, FATAL_MESSAGE)
        self.assertEqual(result.returncode, 101)
        # The 20 s wait starts when the launcher has ended.
        self.assertGreaterEqual(elapsed, 20.0)
        launches = self.launches()
        self.assertEqual(len(launches), 1, launches)
        self.assertTrue(launches[0][0].lower().endswith("\\app\\wsl.exe"), launches[0][0])
        self.assertEqual(launches[0][1:], LAUNCHER_ARGUMENTS)


if __name__ == "__main__":
    unittest.main()
