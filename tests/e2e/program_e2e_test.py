"""The real program on an X display with a window manager, against a loopback page server."""

import os
import socket
import subprocess
import unittest

from harness import (PageServer, Program, geometry, main_window, prop, wait_until, windows_of, x)

PAGE = """<!doctype html><html><head><title>Server page</title></head>
<body><div class="app">Tarnwick</div>
<script>
addEventListener('load', () => fetch('/report', {method: 'POST',
  body: JSON.stringify({kind: 'loaded', href: location.href,
                        width: innerWidth, height: innerHeight, dpr: devicePixelRatio})}));
</script></body></html>"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ProgramWindow(unittest.TestCase):
    def setUp(self):
        self.server = PageServer({"/": PAGE})
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.stop()
        self.server.stop()

    def start(self, port=None, env=None):
        program = Program(self.server.port if port is None else port, env)
        self.programs.append(program)
        return program

    def test_window_opens_frameless_on_the_server_and_closing_it_ends_with_status_zero(self):
        program = self.start()
        window = main_window(program)
        report = self.server.report("loaded")

        self.assertEqual(report["href"], f"http://127.0.0.1:{self.server.port}/")
        self.assertEqual(self.server.requests[0][0], "/")
        # The native title stays the program's, whatever the page calls itself.
        self.assertEqual(x("xdotool", "getwindowname", str(window)).strip(), "Tarnwick")
        # The X class names the desktop entry the program installs, com.tarnwick.tarnwick.desktop.
        self.assertIn('WM_CLASS(STRING) = "com.tarnwick.tarnwick", "com.tarnwick.tarnwick"',
                      prop(window, "WM_CLASS"))
        wait_until(lambda: geometry(window)[2:] == (1440, 900), what="a 1440 × 900 client area")
        self.assertEqual((report["width"], report["height"]), (1440, 900))
        self.assertIn("= 0, 0, 0, 0", prop(window, "_NET_FRAME_EXTENTS"))

        # Closed the way a user closes a window through the window manager.
        x("xdotool", "windowactivate", "--sync", str(window))
        x("xdotool", "key", "alt+F4")
        status, _, err = program.wait()
        self.assertEqual(status, 0, err)
        self.assertTrue(self.server.still_listening())

    def test_scale_two_doubles_the_device_pixels(self):
        program = self.start(env={"GDK_SCALE": "2"})
        window = main_window(program)
        wait_until(lambda: geometry(window)[2:] == (2880, 1800), what="a 2880 × 1800 client area")
        report = self.server.report("loaded")
        self.assertEqual((report["width"], report["height"], report["dpr"]), (1440, 900, 2))

    def test_shrinking_stops_at_the_minimum_size(self):
        program = self.start()
        window = main_window(program)
        self.server.report("loaded")
        # The window manager asks for 500 × 300 and the window gives it its minimum size instead.
        x("xdotool", "windowsize", str(window), "500", "300")
        wait_until(lambda: geometry(window)[2:] == (900, 600), what="the minimum size, 900 × 600")
        x("xdotool", "windowsize", str(window), "1000", "700")
        wait_until(lambda: geometry(window)[2:] == (1000, 700), what="a 1000 × 700 client area")

    def test_two_programs_started_at_once_each_open_a_window(self):
        first, second = self.start(), self.start()
        self.assertNotEqual(main_window(first), main_window(second))
        wait_until(lambda: len(self.server.reports_of("loaded")) >= 2, what="two loaded pages")

    @unittest.skipUnless(os.geteuid() == 0, "only root may listen on port 80")
    def test_port_80_is_the_address_without_a_port(self):
        try:
            server = PageServer({"/": PAGE}, port=80)
        except OSError as error:
            self.skipTest(f"port 80 is not free: {error}")
        try:
            program = self.start(port=80)
            main_window(program)
            report = server.report("loaded")
            self.assertEqual(report["href"], "http://127.0.0.1/")
            self.assertEqual(server.requests[0], ("/", "127.0.0.1"))
        finally:
            server.stop()

    def test_without_a_display_the_shell_cannot_be_built(self):
        program = self.start(env={"DISPLAY": None, "WAYLAND_DISPLAY": None})
        status, _, err = program.wait()
        self.assertEqual(status, 101)
        self.assertRegex(err, r"^error while building the desktop shell: .+\n$")
        # The bootstrap ran first: the server got its probe, and no page was asked for.
        self.assertEqual(self.server.requests, [])


if __name__ == "__main__":
    unittest.main()
