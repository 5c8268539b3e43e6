"""The window reopens where and how the user left it: the real program run twice on one
configuration folder, its window moved, sized and maximised with the window manager and the
title bar, and the window-state file read byte for byte."""

import json
import os
import re
import subprocess
import threading
import unittest

from harness import (PageServer, Program, ProgramRuns, ProgramRunsCase, geometry, main_window,
                     move_pointer, net_wm_state, stays, wait_until, x)

PAGE = """<!doctype html><html><head><title>t</title><style>body{margin:0}
.app{height:100vh;background:#345}</style></head><body><div class="app">app</div>
<script>
const report = (body) => fetch('/report', {method: 'POST', body: JSON.stringify(body)});
addEventListener('load', async () => {
  report({kind: 'loaded'});
  const answers = [];
  for (const name of ['save_window_state', 'restore_state', 'filename']) {
    try {
      answers.push({name, resolved: await window.__TARNWICK__.invoke('plugin:window-state|' + name)});
    } catch (e) {
      answers.push({name, rejected: e.message});
    }
  }
  report({kind: 'plugin-commands', answers});
});
</script></body></html>"""

STATE_FILE = os.path.join("com.tarnwick.tarnwick", ".window-state.json")

# A page that asks for three maximise toggles as it starts, then the close (ATTEMPT_CLOSE).
EARLY_CLOSE_PAGE = """<!doctype html><html><head><title>t</title><style>body{margin:0}
.app{height:100vh;background:#345}</style></head><body><div class="app">app</div><script>
const invoke = (name) => window.__TARNWICK__.invoke('plugin:window|' + name).catch(() => {});
invoke('toggle_maximize'); invoke('toggle_maximize'); invoke('toggle_maximize');
ATTEMPT_CLOSE
</script></body></html>"""



def record_text(width, height, x_, y_, prev_x, prev_y, maximized):
    """The file as the program writes it, for one record "main" of a frameless, shown window."""
    flag = "true" if maximized else "false"
    return ('{\n  "main": {\n'
            f'    "width": {width},\n    "height": {height},\n    "x": {x_},\n    "y": {y_},\n'
            f'    "prev_x": {prev_x},\n    "prev_y": {prev_y},\n    "maximized": {flag},\n'
            '    "visible": true,\n    "decorated": false,\n    "fullscreen": false\n  }\n}')


def whole_screen():
    """The screen's rectangle, which a maximised frameless window fills."""
    root = re.search(r"Width:\s+(\d+).*Height:\s+(\d+)", x("xwininfo", "-root"), re.S)
    return (0, 0, int(root.group(1)), int(root.group(2)))


def top_level(window):
    """The window manager's frame around the window (the child of the root that holds it)."""
    root = int(re.search(r"Window id: (0x[0-9a-f]+)", x("xwininfo", "-root")).group(1), 16)
    current = window
    while True:
        parent = int(re.search(r"Parent window id: (0x[0-9a-f]+)",
                               x("xwininfo", "-tree", "-id", str(current))).group(1), 16)
        if parent == root:
            return current
        current = parent


class TopLevelEvents:
    """xev on the root window: how top-level windows are created, configured and mapped."""

    MARK = "_TARNWICK_E2E_MARK"

    def __init__(self):
        self.process = subprocess.Popen(
            ["xev", "-root", "-event", "substructure", "-event", "property"],
            stdout=subprocess.PIPE, text=True)
        self.lines = []
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        # xev hears nothing until it has selected the root's events: it does once it reports
        # a mark set after its start.
        self.sync()

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.lines.append(line)

    def text(self):
        with self.lock:
            return "".join(self.lines)

    def sync(self):
        """Sets a property of the root window until xev reports it: the events the X server
        sent before then are all in the text."""
        before = self.text().count(f"({self.MARK})")

        def marked():
            x("xprop", "-root", "-f", self.MARK, "8s", "-set", self.MARK, str(before))
            return self.text().count(f"({self.MARK})") > before
        wait_until(marked, timeout=10, interval=0.1, what="xev listening on the root window")

    def stop(self):
        self.sync()
        self.process.terminate()
        self.process.wait(timeout=10)
        self.reader.join(timeout=10)
        return self.text()

    @staticmethod
    def appearance(text, window):
        """The geometry the window had when it was first mapped, and its geometries after."""
        last = None
        first_map = None
        after = []
        for block in text.split("\n\n"):
            kind = block.strip().split(" ", 1)[0]
            found = re.search(r"\bwindow (0x[0-9a-f]+)", block.split("\n", 1)[-1])
            if not found or int(found.group(1), 16) != window:
                continue
            if kind == "MapNotify":
                if first_map is None:
                    first_map = last
                continue
            place = re.search(r"\((-?\d+),(-?\d+)\), width (\d+), height (\d+)", block)
            if kind in ("CreateNotify", "ConfigureNotify") and place:
                last = tuple(int(v) for v in place.groups())
                if first_map is not None:
                    after.append(last)
        return first_map, after


class WindowState(ProgramRunsCase, unittest.TestCase):
    def setUp(self):
        self.server = PageServer({"/": PAGE})
        self.runs = ProgramRuns(self.server)

    def tearDown(self):
        self.runs.stop()
        self.server.stop()

    def state_file(self):
        return self.runs.read(STATE_FILE)

    def double_click_title_bar(self, window):
        left, top, width, _ = geometry(window)
        x("xdotool", "windowactivate", "--sync", str(window), check=False)
        move_pointer(left + width // 3, top + 15)
        x("xdotool", "click", "--repeat", "2", "--delay", "80", "1")

    def test_moved_and_sized_window_is_saved_at_close_and_reopens_there_at_once(self):
        window = self.start()
        wait_until(lambda: geometry(window)[2:] == (1440, 900), what="the first size")
        placed = geometry(window)[:2]
        x("xdotool", "windowmove", "--sync", str(window), "300", "200")
        x("xdotool", "windowsize", "--sync", str(window), "1000", "700")
        wait_until(lambda: geometry(window) == (300, 200, 1000, 700), what="the new place")
        self.close(window)
        self.assertEqual(self.state_file(), record_text(1000, 700, 300, 200, *placed, False))

        events = TopLevelEvents()
        try:
            window = self.start()
            wait_until(lambda: geometry(window) == (300, 200, 1000, 700), what="the saved place")
            frame = top_level(window)
            # The page has loaded and heard the answers of its commands: the program's start is
            # over. The window then stays where it appeared for a second, in which a late move
            # would show among the events.
            answers = self.server.report("plugin-commands")["answers"]
            stays(lambda: geometry(window) == (300, 200, 1000, 700), seconds=1,
                  what="the window at its saved place")
        finally:
            text = events.stop()
        first_map, after = TopLevelEvents.appearance(text, frame)
        self.assertEqual(first_map, (300, 200, 1000, 700), text[-3000:])
        self.assertEqual([place for place in after if place != first_map], [],
                         "the window moved after it appeared")
        # The commands of the window-state plugin are granted to no page.
        self.assertEqual(answers, [
            {"name": name, "rejected": f"Command plugin:window-state|{name} not allowed by ACL"}
            for name in ("save_window_state", "restore_state", "filename")])
        self.close(window)
        self.assertEqual(self.state_file(), record_text(1000, 700, 300, 200, *placed, False))

    def test_maximised_at_close_reopens_maximised_and_returns_to_its_earlier_place(self):
        window = self.start()
        x("xdotool", "windowmove", "--sync", str(window), "300", "200")
        x("xdotool", "windowsize", "--sync", str(window), "1000", "700")
        wait_until(lambda: geometry(window) == (300, 200, 1000, 700), what="the new place")
        self.double_click_title_bar(window)
        wait_until(lambda: "MAXIMIZED_VERT" in net_wm_state(window), what="the maximised window")
        self.close(window)
        self.assertEqual(self.state_file(), record_text(1000, 700, 0, 0, 300, 200, True))

        window = self.start()
        wait_until(lambda: "MAXIMIZED_VERT" in net_wm_state(window), what="a maximised window")
        full = whole_screen()
        wait_until(lambda: geometry(window) == full, what="the whole screen")
        self.double_click_title_bar(window)
        wait_until(lambda: geometry(window) == (300, 200, 1000, 700),
                   what="the place and size from before maximising")
        self.close(window)
        self.assertEqual(self.state_file(), record_text(1000, 700, 300, 200, 0, 0, False))

    def test_maximise_toggles_and_a_close_soon_after_start_save_a_maximised_record(self):
        # The window manager confirms a maximise after it has moved the window: a close before
        # the confirmation once saved a record that was neither maximised nor in its place.
        screen = whole_screen()
        for attempt, close in enumerate(["invoke('close');",
                                         "setTimeout(() => invoke('close'), 20);",
                                         "setTimeout(() => invoke('close'), 60);"] * 2):
            with self.subTest(attempt=attempt):
                self.server.pages["/"] = EARLY_CLOSE_PAGE.replace("ATTEMPT_CLOSE", close)
                state = os.path.join(self.runs.config, STATE_FILE)
                if os.path.exists(state):
                    os.remove(state)
                self.runs.program = Program(self.server.port, {"XDG_CONFIG_HOME": self.runs.config})
                window = main_window(self.runs.program)
                *placed, width, height = geometry(window)
                # Read before the maximise: the window has the size it opens with.
                self.assertEqual((width, height), (1440, 900))
                status, _, err = self.runs.program.wait()
                self.runs.program.stop()
                self.runs.program = None
                self.assertEqual(status, 0, err)
                record = json.loads(self.runs.read(STATE_FILE))["main"]
                self.assertTrue(record["maximized"], record)
                # The place from before maximising is the one the window reopens at and
                # restores to, whether or not the window manager had moved the window yet.
                self.assertEqual([record["prev_x"], record["prev_y"]], placed, record)

                self.server.pages["/"] = PAGE
                window = self.start()
                wait_until(lambda: "MAXIMIZED_VERT" in net_wm_state(window),
                           what="a maximised window")
                # Its title bar is where the click goes once the window fills the screen.
                wait_until(lambda: geometry(window) == screen, what="the whole screen")
                self.double_click_title_bar(window)
                wait_until(lambda: geometry(window) == (*placed, 1440, 900),
                           what="the place and size from before maximising")
                self.close(window)

    def test_a_saved_place_with_its_top_above_the_screen_reopens_with_the_bar_on_screen(self):
        # The corner test accepts the place through its bottom corners; the title bar, the
        # window's only one, would be above the screen.
        folder = os.path.join(self.runs.config, os.path.dirname(STATE_FILE))
        os.makedirs(folder)
        with open(os.path.join(self.runs.config, STATE_FILE), "w") as file:
            file.write(record_text(1000, 700, 100, -400, 0, 0, False))
        window = self.start()
        wait_until(lambda: geometry(window) == (100, 0, 1000, 700), what="the bar on screen")
        self.close(window)


if __name__ == "__main__":
    unittest.main()
