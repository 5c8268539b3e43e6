"""The title bar in the real program: how it looks, what its commands do, and which pages
may command the window."""

import os
import unittest

from harness import (PageServer, Program, geometry, main_window, move_pointer, net_wm_state, pixel,
                     screenshot, stays, wait_until, x)

# Reports the bar's measurements once the page has loaded, the places of its parts (again after
# every resize), every press the page sees, and every refusal the page hears of.
PROBE = """
<script>
const report = (body) => fetch('/report', {method: 'POST', body: JSON.stringify(body)});
const place = (el) => { if (!el) return null; const r = el.getBoundingClientRect();
                        return {x: r.left, y: r.top, width: r.width, height: r.height}; };
const parts = () => { const bar = document.getElementById('tarn-titlebar');
  return bar && Object.fromEntries(['drag', 'min', 'max', 'close'].map(
      (name) => [name, place(bar.querySelector('.' + name))])); };
addEventListener('unhandledrejection', (e) => report({kind: 'refused', message: String(e.reason && e.reason.message)}));
document.addEventListener('mousedown', (e) => report({kind: 'press', button: e.button, detail: e.detail}), true);
addEventListener('resize', () => report({kind: 'resize', client: [innerWidth, innerHeight], parts: parts()}));
addEventListener('load', () => {
  const bar = document.getElementById('tarn-titlebar');
  const rect = bar ? bar.getBoundingClientRect() : null;
  const drag = bar && bar.querySelector('.drag');
  const app = document.querySelector('.app');
  report({kind: 'loaded', href: location.href, bars: document.querySelectorAll('#tarn-titlebar').length,
          top: rect && rect.top, height: rect && rect.height, width: rect && rect.width,
          background: bar && getComputedStyle(bar).backgroundColor,
          buttons: bar ? bar.querySelectorAll('button').length : -1,
          word: drag && drag.textContent, padding: drag && getComputedStyle(drag).paddingLeft,
          appHeight: app && app.getBoundingClientRect().height, viewport: innerHeight,
          bridge: typeof window.__TARNWICK__, client: [innerWidth, innerHeight], parts: parts()});
});
</script>"""

TITLE_BAR_SCRIPT = open(os.path.join(os.path.dirname(__file__), "..", "..", "ui", "titlebar.js"),
                        encoding="utf-8", newline="").read()

AGAIN = """<iframe id="mac"></iframe><script>
addEventListener('load', async () => {
  const text = await (await fetch('/titlebar.js')).text();
  (0, eval)(text);
  const frame = document.getElementById('mac').contentWindow;
  frame.__TARN_MAC__ = 1;
  frame.eval(text);
  const drag = frame.document.querySelector('#tarn-titlebar .drag');
  report({kind: 'again', bars: document.querySelectorAll('#tarn-titlebar').length,
          styles: [...document.querySelectorAll('style')].filter(s => s.textContent.includes('#tarn-titlebar')).length,
          macButtons: frame.document.querySelectorAll('#tarn-titlebar button').length,
          macPadding: frame.getComputedStyle(drag).paddingLeft, macWord: drag.textContent});
});
</script>"""

APP_BACKGROUND = (0x33, 0x44, 0x55)

SKINS = {
    "dark": "--bg:#101418;--text:#e6e6e6;--line:#2a3038;--panel:#1c2128",
    "light": "--bg:#f4f5f7;--text:#1a1a1a;--line:#d0d4da;--panel:#e4e7eb",
}


def page(skin=None, extra=""):
    style = f":root{{{SKINS[skin]}}}" if skin else ""
    return (f"<!doctype html><html><head><title>t</title><style>{style} body{{margin:0}}"
            f" .app{{height:100vh;background:#345}}</style></head><body><div class='app'>app</div>"
            f"{PROBE}{extra}</body></html>")


def bar_layout(server, size=None):
    """The places of the bar's parts as the page last laid them out; with a size, waits until
    the page has laid them out for a client area of that size."""
    def latest():
        with server.lock:
            laid_out = [r for r in server.reports if isinstance(r, dict) and r.get("parts")
                        and r.get("kind") in ("loaded", "resize")]
        if not laid_out or (size and tuple(laid_out[-1]["client"]) != tuple(size)):
            return None
        return laid_out[-1]["parts"]
    return wait_until(latest, what=f"the bar laid out for {size}" if size else "the bar")


def bar_point(server, window, part, at=0.5, size=None):
    """Root coordinates of a point of a part of the bar: across it at the fraction, half way
    down."""
    left, top, _, _ = geometry(window)
    place = bar_layout(server, size)[part]
    return left + int(place["x"] + place["width"] * at), top + int(place["y"] + place["height"] / 2)


class TitleBar(unittest.TestCase):
    def setUp(self):
        self.server = PageServer({"/": page("dark"), "/light": page("light"), "/plain": page(),
                                  "/titlebar.js": TITLE_BAR_SCRIPT, "/again": page("dark", AGAIN)})
        self.program = None

    def tearDown(self):
        if self.program:
            self.program.stop()
        self.server.stop()

    def open(self, path="/"):
        self.server.pages["/"] = self.server.pages[path]
        with self.server.lock:
            self.server.reports.clear()
        self.program = Program(self.server.port)
        self.window = main_window(self.program)
        x("xdotool", "windowactivate", "--sync", str(self.window), check=False)
        return self.server.report("loaded")

    def point(self, part, at=0.5, size=None):
        return bar_point(self.server, self.window, part, at, size)

    def strip_point(self, size=None):
        return self.point("drag", at=1 / 3, size=size)

    def wait_for_press(self, button, count):
        """Waits until the page has seen the count-th press of the button (0 primary)."""
        wait_until(lambda: len([r for r in self.server.reports_of("press") if r["button"] == button]) >= count,
                   what=f"press {count} of button {button} in the page")

    def client_size(self):
        return geometry(self.window)[2:]

    def test_the_bar_takes_the_skin_and_pushes_the_app_down(self):
        for skin, path, background in (("dark", "/", "rgb(16, 20, 24)"),
                                       ("light", "/light", "rgb(244, 245, 247)")):
            with self.subTest(skin=skin):
                report = self.open(path)
                self.assertEqual(report["bars"], 1)
                self.assertEqual(report["top"], 0)
                self.assertEqual(report["height"], 31)  # 30 px and its 1 px bottom border
                self.assertEqual(report["width"], 1440)
                self.assertEqual(report["background"], background)
                self.assertEqual(report["buttons"], 3)
                self.assertEqual(report["word"], "TARNWICK")
                self.assertEqual(report["padding"], "12px")
                self.assertEqual(report["appHeight"], report["viewport"] - 30)
                # The picture once the window shows the bar in the skin's colour above the app.
                bar = tuple(int(v) for v in background[4:-1].split(", "))
                wait_until(lambda: pixel(self.window, 5, 5) == bar and
                           pixel(self.window, 5, 100) == APP_BACKGROUND, what="the bar drawn")
                screenshot(f"titlebar-{skin}.png", self.window)
                self.program.stop()
                self.program = None

    def test_without_skin_variables_the_bar_is_transparent(self):
        report = self.open("/plain")
        self.assertEqual(report["background"], "rgba(0, 0, 0, 0)")

    def test_the_script_run_again_or_with_the_flag_set_first(self):
        # The page runs the program's own script text a second time, and once more in a fresh
        # document of its own where the flag is set before the script starts.
        self.open("/again")
        report = self.server.report("again")
        self.assertEqual(report["bars"], 1)
        self.assertEqual(report["styles"], 1)
        self.assertEqual((report["macButtons"], report["macPadding"], report["macWord"]),
                         (0, "82px", "TARNWICK"))

    def test_drag_double_click_minimise_and_close(self):
        self.open()
        sx, sy = self.strip_point()
        before = geometry(self.window)

        # Press and drag moves the window by the pointer's way, once the page has seen the press.
        move_pointer(sx, sy)
        x("xdotool", "mousedown", "1")
        self.wait_for_press(0, 1)
        for step in range(1, 11):
            move_pointer(sx + 20 * step, sy + 10 * step)
        x("xdotool", "mouseup", "1")
        # The window follows the pointer's way, give or take the first motion the window
        # manager takes to start the move.
        wait_until(lambda: abs(geometry(self.window)[0] - before[0] - 200) <= 25 and
                   abs(geometry(self.window)[1] - before[1] - 100) <= 25,
                   what="the window moved by the pointer's way (200, 100)")

        # A double click maximises, a second one restores; each time the next click waits until
        # the page is laid out for the window's new size.
        sx, sy = self.strip_point()
        move_pointer(sx, sy)
        x("xdotool", "click", "--repeat", "2", "--delay", "80", "1")
        wait_until(lambda: "MAXIMIZED_VERT" in net_wm_state(self.window), what="maximised")
        sx, sy = self.strip_point(size=self.client_size())
        move_pointer(sx, sy)
        x("xdotool", "click", "--repeat", "2", "--delay", "80", "1")
        wait_until(lambda: "MAXIMIZED_VERT" not in net_wm_state(self.window), what="restored")

        # The buttons, where the page placed them: minimise, then close ends the program with
        # status 0.
        mx, my = self.point("min", size=self.client_size())
        move_pointer(mx, my)
        x("xdotool", "click", "1")
        wait_until(lambda: "HIDDEN" in net_wm_state(self.window), what="minimised")
        x("xdotool", "windowactivate", "--sync", str(self.window), check=False)
        wait_until(lambda: "HIDDEN" not in net_wm_state(self.window) and
                   "IsViewable" in x("xwininfo", "-id", str(self.window)), what="shown again")
        cx, cy = self.point("close", size=self.client_size())
        move_pointer(cx, cy)
        x("xdotool", "click", "1")
        status, _, err = self.program.wait()
        self.assertEqual(status, 0, err)


FRAME_PROBE = """<!doctype html><html><body><script>
const report = (body) => fetch('/report', {method: 'POST', body: JSON.stringify(body)});
const result = {kind: 'frame', bridge: typeof window.__TARNWICK__,
                handlers: typeof (window.webkit && window.webkit.messageHandlers)};
try { parent.document.dispatchEvent(new CustomEvent('x')); result.parent = 'reached'; }
catch (e) { result.parent = e.name; }
try { parent.__TARNWICK__.invoke('plugin:window|toggle_maximize'); result.invoke = 'called'; }
catch (e) { result.invoke = e.name; }
report(result);
</script></body></html>"""


class PagePermissions(unittest.TestCase):
    def setUp(self):
        self.server = PageServer({})
        port = self.server.port
        self.server.pages.update({
            "/": page("dark", f"<script>addEventListener('load', () => setTimeout(() =>"
                               f" location.href = 'http://localhost:{port}/elsewhere', 300));</script>"),
            "/elsewhere": page("dark", "<script>addEventListener('load', () =>"
                                       " setTimeout(() => document.querySelector('.max').click(), 200));</script>"),
            "/to-sendcheck": page("dark", f"<script>addEventListener('load', () =>"
                                           f" location.href = 'http://localhost:{port}/sendcheck');</script>"),
            "/sendcheck": page("dark"),
            "/framed": page("dark", f"<iframe src='http://localhost:{port}/frame'></iframe>"),
            "/frame": FRAME_PROBE,
        })
        self.program = None

    def tearDown(self):
        if self.program:
            self.program.stop()
        self.server.stop()

    def test_a_page_of_another_origin_is_refused_with_the_exact_message(self):
        self.program = Program(self.server.port)
        window = main_window(self.program)
        refused = self.server.report("refused")
        self.assertEqual(refused["message"], "Command plugin:window|toggle_maximize not allowed by ACL")
        loaded = [r["href"] for r in self.server.reports_of("loaded")]
        self.assertIn(f"http://localhost:{self.server.port}/elsewhere", loaded)
        stays(lambda: "MAXIMIZED_VERT" not in net_wm_state(window), what="the window not maximised")

    def test_only_a_primary_first_press_and_a_double_click_send(self):
        # On a page of a refused origin every command the bar sends comes back to the page as
        # a refusal, so the page's reports show exactly what was sent.
        self.server.pages["/"] = self.server.pages["/to-sendcheck"]
        self.program = Program(self.server.port)
        window = main_window(self.program)
        wait_until(lambda: any(r["href"].endswith("/sendcheck") for r in self.server.reports_of("loaded")),
                   what="the page on localhost")
        x("xdotool", "windowactivate", "--sync", str(window), check=False)
        sx, sy = bar_point(self.server, window, "drag", at=1 / 3)
        # The secondary and middle presses (JavaScript buttons 2 and 1), each seen by the page
        # before the next; a command either sent would come back as a refusal before the double
        # click's.
        for button, page_button in (("3", 2), ("2", 1)):
            move_pointer(sx, sy)
            x("xdotool", "mousedown", button)
            wait_until(lambda: any(r["button"] == page_button for r in self.server.reports_of("press")),
                       what=f"the press of button {button} in the page")
            x("xdotool", "mouseup", button)
            x("xdotool", "key", "Escape")

        move_pointer(sx, sy)
        x("xdotool", "click", "--repeat", "2", "--delay", "80", "1")
        wait_until(lambda: any("toggle_maximize" in r["message"] for r in self.server.reports_of("refused")),
                   what="the double click's refusal")
        self.assertEqual([r["message"] for r in self.server.reports_of("refused")],
                         ["Command plugin:window|start_dragging not allowed by ACL",
                          "Command plugin:window|toggle_maximize not allowed by ACL"])
        self.assertNotIn("MAXIMIZED_VERT", net_wm_state(window))

    def test_a_frame_inside_an_allowed_page_cannot_command_the_window(self):
        self.server.pages["/"] = self.server.pages["/framed"]
        self.program = Program(self.server.port)
        window = main_window(self.program)
        frame = self.server.report("frame")
        self.assertEqual(frame["bridge"], "undefined")
        self.assertNotEqual(frame["handlers"], "object")
        self.assertEqual(frame["parent"], "SecurityError")
        self.assertEqual(frame["invoke"], "SecurityError")
        stays(lambda: "MAXIMIZED_VERT" not in net_wm_state(window), what="the window not maximised")


if __name__ == "__main__":
    unittest.main()
