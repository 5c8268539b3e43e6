#!/usr/bin/env python3
"""A stand-in for the Tarnwick server: serves one demo page on 127.0.0.1:<port>.

The page honours the contract that the desktop program's title bar relies on: the skin
variables --bg, --text, --line and --panel on the root element, and an application root of
class "app" that fills the page. A button switches between a dark and a light skin, so that
the title bar can be seen following the skin.

Usage: demo-server.py <port>
"""

import argparse
import http.server
import signal
import sys

PAGE = """<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Tarnwick</title>
<style>
  :root {
    --bg: #15111c;
    --text: #e8e3f0;
    --line: #2e2640;
    --panel: #221b2e;
    --accent: #3ddbe8;
    --muted: #9a90ab;
  }
  html.light {
    --bg: #f6f4f9;
    --text: #1f1a29;
    --line: #d9d3e3;
    --panel: #e9e5f0;
    --accent: #b0247f;
    --muted: #6b6278;
  }
  html, body { margin: 0; height: 100%; }
  body {
    background: var(--bg);
    color: var(--text);
    font: 14px/1.5 system-ui, sans-serif;
  }
  .app { display: flex; height: 100vh; }
  .sidebar {
    width: 220px;
    flex: none;
    background: var(--panel);
    border-right: 1px solid var(--line);
    padding: 16px 12px;
    box-sizing: border-box;
    display: flex;
    flex-direction: column;
    gap: 4px;
  }
  .sidebar h1 {
    font-size: 13px;
    letter-spacing: .15em;
    text-transform: uppercase;
    color: var(--muted);
    margin: 0 8px 12px;
  }
  .sidebar a {
    color: var(--text);
    text-decoration: none;
    padding: 6px 8px;
    border-radius: 6px;
  }
  .sidebar a.active { background: var(--bg); color: var(--accent); }
  .sidebar .spacer { flex: 1; }
  main { flex: 1; padding: 24px 32px; overflow: auto; }
  main header { display: flex; align-items: center; justify-content: space-between; }
  main h2 { margin: 0; font-size: 22px; }
  button.skin {
    background: var(--panel);
    color: var(--text);
    border: 1px solid var(--line);
    border-radius: 6px;
    padding: 6px 14px;
    font: inherit;
    cursor: pointer;
  }
  .cards {
    display: grid;
    grid-template-columns: repeat(auto-fill, minmax(220px, 1fr));
    gap: 16px;
    margin-top: 24px;
  }
  .card {
    background: var(--panel);
    border: 1px solid var(--line);
    border-radius: 10px;
    padding: 16px;
  }
  .card .figure { font-size: 28px; font-weight: 600; color: var(--accent); }
  .card .label { color: var(--muted); }
</style>
</head>
<body>
<div class="app">
  <nav class="sidebar">
    <h1>Tarnwick</h1>
    <a class="active" href="#">Overview</a>
    <a href="#">Projects</a>
    <a href="#">Activity</a>
    <a href="#">Settings</a>
    <div class="spacer"></div>
    <button class="skin" id="skin" type="button">Light skin</button>
  </nav>
  <main>
    <header>
      <h2>Overview</h2>
      <span class="label">Demo server</span>
    </header>
    <section class="cards">
      <div class="card"><div class="figure">12</div><div class="label">open projects</div></div>
      <div class="card"><div class="figure">248</div><div class="label">events today</div></div>
      <div class="card"><div class="figure">3</div><div class="label">people online</div></div>
    </section>
  </main>
</div>
<script>
  // The skin is a class on the root element; the title bar follows through the variables.
  document.getElementById("skin").addEventListener("click", function () {
    var light = document.documentElement.classList.toggle("light");
    this.textContent = light ? "Dark skin" : "Light skin";
  });
</script>
</body>
</html>
""".encode("utf-8")


class DemoHandler(http.server.BaseHTTPRequestHandler):
    server_version = "TarnwickDemo"

    def do_GET(self):
        self._answer(with_body=True)

    def do_HEAD(self):
        self._answer(with_body=False)

    def _answer(self, with_body):
        path = self.path.split("?", 1)[0]
        if path in ("/", "/index.html"):
            status, body, kind = 200, PAGE, "text/html; charset=utf-8"
        else:
            status, body, kind = 404, b"not found\n", "text/plain; charset=utf-8"
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if with_body:
            self.wfile.write(body)

    def log_message(self, format, *args):
        # Quiet: the desktop program's terminal is no place for a request log.
        pass


def port_number(text):
    port = int(text)
    if not 1 <= port <= 65535:
        raise argparse.ArgumentTypeError(f"not a TCP port: {text}")
    return port


def main():
    parser = argparse.ArgumentParser(description="Serves the Tarnwick demo page on 127.0.0.1.")
    parser.add_argument("port", type=port_number)
    args = parser.parse_args()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), DemoHandler)
    server.daemon_threads = True
    # Ending by a signal is the normal way out: no traceback.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
