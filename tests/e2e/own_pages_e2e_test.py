"""The program's own pages in the real program: the waiting page while the server is slow to
answer, and the page shown when the server is not answering. Both carry the title bar, so the
frameless window can always be moved and closed."""

import unittest

from harness import (PageServer, Program, geometry, main_window, move_pointer, pixel, screenshot,
                     wait_until, windows_of, x)

# The server's page: a background of its own, a report when it has loaded, and a reload when
# F5 is pressed in it.
APP = """<!doctype html><html><head><title>app</title>
<style>:root{--bg:#101418;--text:#e6e6e6;--line:#2a3038;--panel:#1c2128}
body{margin:0;background:#345} .app{height:100vh}</style></head>
<body><div class="app">app</div><script>
addEventListener('load', () => fetch('/report', {method: 'POST',
  body: JSON.stringify({kind: 'loaded', href: location.href})}));
addEventListener('keydown', (event) => { if (event.key === 'F5') location.reload(); });
</script></body></html>"""

APP_BACKGROUND = (0x33, 0x44, 0x55)
# The program's own pages follow the system's light or dark preference.
OWN_BACKGROUNDS = ((0x15, 0x11, 0x1C), (0xF6, 0xF4, 0xF9))

# A point of the page's background, below the title bar and away from any text.
PROBE = (20, 200)


class OwnPages(unittest.TestCase):
    def setUp(self):
        self.servers = []
        self.program = None

    def tearDown(self):
        if self.program:
            self.program.stop()
        for server in self.servers:
            server.stop()

    def serve(self, port=0, delays=None):
        server = PageServer({"/": APP}, port=port, delays=delays)
        self.servers.append(server)
        return server

    def start(self, port):
        # Every test starts with the pointer near the screen's top right corner, outside the
        # window the window manager centres, so that the pointer enters the window on its way
        # to the title bar while the server's page is still loading. A crossing that reached
        # the web view then held every later mouse event until the page committed: the waiting
        # page heard no click.
        width, height = (int(v) for v in x("xdotool", "getdisplaygeometry").split())
        move_pointer(width - 20, 20)
        self.program = Program(port)
        self.window = main_window(self.program)
        x("xdotool", "windowactivate", "--sync", str(self.window), check=False)
        return self.window

    def press(self, key):
        x("xdotool", "windowactivate", "--sync", str(self.window), check=False)
        x("xdotool", "key", key)

    def wait_for_own_page(self):
        wait_until(lambda: pixel(self.window, *PROBE) in OWN_BACKGROUNDS,
                   what="the program's own page")

    def click_close(self):
        left, top, width, _ = geometry(self.window)
        move_pointer(left + width - 23, top + 15)
        x("xdotool", "click", "1")

    def test_when_the_server_stops_the_window_still_closes_with_its_title_bar(self):
        server = self.serve()
        self.start(server.port)
        server.report("loaded")
        server.stop()
        self.press("F5")
        self.wait_for_own_page()
        screenshot("unreachable-page.png", self.window)
        self.click_close()
        status, _, err = self.program.wait()
        self.assertEqual(status, 0, err)

    def test_try_again_loads_the_app_once_the_server_is_back(self):
        server = self.serve()
        port = server.port
        self.start(port)
        server.report("loaded")
        server.stop()
        self.press("F5")
        self.wait_for_own_page()

        back = self.serve(port=port)
        # Try again holds the focus on the page: Return presses it.
        self.press("Return")
        self.assertEqual(back.report("loaded")["href"], f"http://127.0.0.1:{port}/")
        wait_until(lambda: pixel(self.window, *PROBE) == APP_BACKGROUND, what="the app's page")

    def test_a_slow_server_shows_the_waiting_page_which_moves_until_the_app_replaces_it(self):
        server = self.serve(delays={"/": 8})
        self.start(server.port)
        self.wait_for_own_page()
        screenshot("waiting-page.png", self.window)

        before = geometry(self.window)
        sx, sy = before[0] + before[2] // 3, before[1] + 15
        move_pointer(sx, sy)
        x("xdotool", "mousedown", "1")
        # The press reaches the window manager through the page and the shell; on a busy machine
        # the pointer could be on its way, and the button up, before the move begins. The first
        # step is repeated until the window follows it, then the rest of the way is taken.
        nudge = [0]

        def started():
            nudge[0] = 1 - nudge[0]
            move_pointer(sx + 20 + nudge[0], sy + 10)
            return geometry(self.window)[:2] != before[:2]
        wait_until(started, interval=0.1, what="the move to begin")
        for step in range(2, 11):
            move_pointer(sx + 20 * step, sy + 10 * step)
        x("xdotool", "mouseup", "1")
        # The window follows the pointer's way, give or take the nudges.
        wait_until(lambda: abs(geometry(self.window)[0] - before[0] - 200) <= 25 and
                   abs(geometry(self.window)[1] - before[1] - 100) <= 25,
                   what="the window moved by the pointer's way (200, 100)")
        # All of this happened while the server was still holding its page back.
        self.assertEqual(server.answered_paths(), [])

        server.report("loaded")
        wait_until(lambda: pixel(self.window, *PROBE) == APP_BACKGROUND, what="the app's page")
        self.assertEqual([path for path, _ in server.requests if path == "/"], ["/"])

    def test_a_slow_server_leaves_the_window_closable(self):
        server = self.serve(delays={"/": 8})
        self.start(server.port)
        self.wait_for_own_page()
        # The page's background can show a moment before the title bar has drawn its buttons on
        # a busy machine, so the click is repeated until the window has gone, well within the
        # time the server holds its page back. The close button's place is taken once: a click
        # after the window has gone lands on the empty screen.
        left, top, width, _ = geometry(self.window)
        move_pointer(left + width - 23, top + 15)
        gone = lambda: self.window not in windows_of(self.program.process.pid)
        for attempt in range(10):
            x("xdotool", "click", "1")
            try:
                wait_until(gone, timeout=0.5, what="the window closed")
                break
            except AssertionError:
                if attempt == 9:
                    raise
        # The window went while the server was still holding its page back; the program then
        # ends with status 0.
        self.assertEqual(server.answered_paths(), [])
        status, _, err = self.program.wait()
        self.assertEqual(status, 0, err)


if __name__ == "__main__":
    unittest.main()
