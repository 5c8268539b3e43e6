"""The benchmark's second page, shaped like a real application's first screen.

Its document links three style sheets and two deferred scripts, and its text is set in two web
fonts (a regular and a bold face, made at run time by webfont.py), all served by the driver from
the same origin. The markup holds a header (product name, search field, buttons) and a sidebar of
200 items; the scripts fill the main area with summary cards and a table of 80 rows, then send
the load and first-frame reports like the small page does, the first frame's with the state of
every font face so that a run whose fonts did not load can be told from one whose did.

build() returns the document template (with {run} where the run's number goes) and the other
resources as {path: (content type, bytes)}.
"""

import random

import webfont

FONT_FAMILY = "Bench Sans"
SIDEBAR_ITEMS = 200
TABLE_ROWS = 80

_BASE_CSS = """/* Reset, type and the skin variables the title bar reads. */
@font-face { font-family: "Bench Sans"; font-weight: 400; font-style: normal;
             src: url("/assets/fonts/bench-sans-regular.woff") format("woff"); }
@font-face { font-family: "Bench Sans"; font-weight: 700; font-style: normal;
             src: url("/assets/fonts/bench-sans-bold.woff") format("woff"); }
:root {
  --bg: #15111c; --text: #e8e3f0; --line: #2e2640; --panel: #221b2e; --accent: #3ddbe8;
  --muted: #9b93ab; --good: #4ad18b; --warn: #f0b84a; --bad: #f0645a;
  --radius: 8px; --gap: 12px; --sidebar: 248px; --header: 56px;
}
*, *::before, *::after { box-sizing: border-box; }
html, body { margin: 0; height: 100%; }
body { background: var(--bg); color: var(--text);
       font: 400 14px/1.45 "Bench Sans", system-ui, sans-serif;
       -webkit-font-smoothing: antialiased; }
h1, h2, h3 { margin: 0; font-weight: 700; line-height: 1.2; }
h1 { font-size: 22px; } h2 { font-size: 17px; } h3 { font-size: 15px; }
ul { margin: 0; padding: 0; list-style: none; }
a { color: inherit; text-decoration: none; }
button, input { font: inherit; color: inherit; }
table { border-collapse: collapse; width: 100%; }
th { text-align: left; font-weight: 700; }
"""

_LAYOUT_CSS = """/* The frame of the screen: header above, sidebar and content below. */
.app { display: grid; grid-template-rows: var(--header) 1fr; height: 100vh; }
.topbar { display: flex; align-items: center; gap: 16px; padding: 0 20px;
          border-bottom: 1px solid var(--line); }
.topbar .brand { display: flex; align-items: center; gap: 10px; min-width: calc(var(--sidebar) - 20px); }
.topbar .search { flex: 1; max-width: 520px; }
.topbar .search input { width: 100%; height: 34px; padding: 0 12px; border-radius: var(--radius); }
.topbar .actions { display: flex; gap: 8px; margin-left: auto; }
.frame { display: grid; grid-template-columns: var(--sidebar) 1fr; min-height: 0; }
.sidebar { overflow-y: auto; padding: 8px 0; border-right: 1px solid var(--line); }
.sidebar .group { padding: 14px 20px 6px; }
.sidebar li a { display: flex; align-items: center; gap: 10px; padding: 6px 20px; }
.sidebar li a .count { margin-left: auto; }
.sidebar .dot { width: 8px; height: 8px; border-radius: 50%; flex: none; }
.content { overflow-y: auto; padding: 24px 32px; }
.content .heading { display: flex; align-items: baseline; gap: 12px; margin-bottom: 20px; }
.cards { display: grid; grid-template-columns: repeat(4, minmax(0, 1fr)); gap: var(--gap);
         margin-bottom: 24px; }
.card { padding: 14px 16px; border-radius: var(--radius); }
.card .figure { font-size: 26px; font-weight: 700; margin-top: 6px; }
.table-wrap { border-radius: var(--radius); overflow: hidden; }
.table-wrap th, .table-wrap td { padding: 8px 14px; white-space: nowrap; }
.table-wrap td.number { text-align: right; font-variant-numeric: tabular-nums; }
"""

_THEME_CSS = """/* Colours, borders and states. */
.topbar { background: var(--bg); }
.topbar .brand .mark { width: 26px; height: 26px; border-radius: 7px;
                       background: linear-gradient(135deg, var(--accent), #7b5cf0); }
.topbar .search input { background: var(--panel); border: 1px solid var(--line); outline: none; }
.topbar .search input:focus { border-color: var(--accent); box-shadow: 0 0 0 3px rgba(61, 219, 232, .2); }
.button { height: 34px; padding: 0 14px; border-radius: var(--radius); border: 1px solid var(--line);
          background: var(--panel); cursor: pointer; transition: background .12s, border-color .12s; }
.button:hover { border-color: var(--accent); }
.button.primary { background: var(--accent); color: #0b0910; border-color: transparent; font-weight: 700; }
.sidebar { background: var(--panel); }
.sidebar .group { color: var(--muted); font-size: 11px; letter-spacing: .08em; text-transform: uppercase; }
.sidebar li a { color: var(--text); border-left: 3px solid transparent; }
.sidebar li a:hover { background: rgba(255, 255, 255, .04); }
.sidebar li a.active { border-left-color: var(--accent); background: rgba(61, 219, 232, .08); }
.sidebar li a .count { color: var(--muted); font-size: 12px; }
.card { background: var(--panel); border: 1px solid var(--line); box-shadow: 0 1px 2px rgba(0, 0, 0, .3); }
.card .label { color: var(--muted); font-size: 12px; }
.card .trend.up { color: var(--good); } .card .trend.down { color: var(--bad); }
.table-wrap { border: 1px solid var(--line); }
.table-wrap th { background: var(--panel); color: var(--muted); font-size: 12px; }
.table-wrap tr + tr td { border-top: 1px solid var(--line); }
.table-wrap tr:hover td { background: rgba(255, 255, 255, .03); }
.status { display: inline-block; padding: 1px 8px; border-radius: 10px; font-size: 12px; }
.status.ok { background: rgba(74, 209, 139, .15); color: var(--good); }
.status.late { background: rgba(240, 184, 74, .15); color: var(--warn); }
.status.failed { background: rgba(240, 100, 90, .15); color: var(--bad); }
"""

_DATA_JS = """"use strict";
// The records the first screen shows, as an application would have them from its first request.
window.benchData = (() => {
  const owners = ["Ada", "Brook", "Cyril", "Dana", "Emil", "Faye", "Gus", "Hana", "Ivo", "Juno"];
  const states = ["ok", "late", "failed", "ok", "ok"];
  let seed = 7;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const rows = [];
  for (let i = 1; i <= ROWS; ++i) {
    rows.push({
      id: "TW-" + (1000 + i),
      title: "Work order " + i + " for the north site",
      owner: owners[Math.floor(next() * owners.length)],
      state: states[Math.floor(next() * states.length)],
      hours: Math.round(next() * 400) / 10,
      cost: Math.round(next() * 90000) / 100,
    });
  }
  const summary = [
    { label: "Open orders", figure: 184, trend: "+12 this week", up: true },
    { label: "Hours logged", figure: "1,942", trend: "+4.1 %", up: true },
    { label: "Late", figure: 23, trend: "-3 this week", up: false },
    { label: "Budget used", figure: "61 %", trend: "+2.4 %", up: true },
  ];
  return { rows, summary };
})();
""".replace("ROWS", str(TABLE_ROWS))

_APP_JS = """"use strict";
// Renders the main area from the records, then reports the load event and the first frame after
// it to the benchmark's server.
(() => {
  const run = Number(document.documentElement.dataset.run);
  const content = document.getElementById("content");
  const data = window.benchData;
  const cards = document.createElement("section");
  cards.className = "cards";
  for (const item of data.summary) {
    const card = document.createElement("div");
    card.className = "card";
    card.innerHTML = '<div class="label"></div><div class="figure"></div><div class="trend"></div>';
    card.querySelector(".label").textContent = item.label;
    card.querySelector(".figure").textContent = item.figure;
    const trend = card.querySelector(".trend");
    trend.textContent = item.trend;
    trend.classList.add(item.up ? "up" : "down");
    cards.appendChild(card);
  }
  content.appendChild(cards);
  const wrap = document.createElement("section");
  wrap.className = "table-wrap";
  const table = document.createElement("table");
  const head = table.createTHead().insertRow();
  for (const title of ["Order", "Title", "Owner", "State", "Hours", "Cost"]) {
    const th = document.createElement("th");
    th.textContent = title;
    head.appendChild(th);
  }
  const body = table.createTBody();
  for (const row of data.rows) {
    const tr = body.insertRow();
    tr.insertCell().textContent = row.id;
    tr.insertCell().textContent = row.title;
    tr.insertCell().textContent = row.owner;
    const state = document.createElement("span");
    state.className = "status " + row.state;
    state.textContent = row.state;
    tr.insertCell().appendChild(state);
    const hours = tr.insertCell();
    hours.className = "number";
    hours.textContent = row.hours.toFixed(1);
    const cost = tr.insertCell();
    cost.className = "number";
    cost.textContent = row.cost.toFixed(2);
  }
  wrap.appendChild(table);
  content.appendChild(wrap);

  function report(event, extra) {
    const body = JSON.stringify(Object.assign({ run: run, event: event, page_ms: performance.now() },
                                              extra || {}));
    fetch("/report", { method: "POST", headers: { "Content-Type": "application/json" }, body: body });
  }
  addEventListener("load", () => {
    report("load");
    requestAnimationFrame(() => requestAnimationFrame(() => {
      const fonts = [];
      document.fonts.forEach((face) => fonts.push(face.family + " " + face.weight + " " + face.status));
      report("frame", { fonts: fonts });
    }));
  });
})();
"""


def _document():
    groups = ["Workspace", "Projects", "Teams", "Reports", "Archive"]
    rng = random.Random(22)
    colours = ["#3ddbe8", "#7b5cf0", "#4ad18b", "#f0b84a", "#f0645a"]
    items = []
    per_group = SIDEBAR_ITEMS // len(groups)
    for g, group in enumerate(groups):
        items.append(f'    <li class="group">{group}</li>')
        for i in range(per_group):
            number = g * per_group + i + 1
            active = ' class="active"' if number == 1 else ""
            items.append(f'    <li><a href="#item-{number}"{active}>'
                         f'<span class="dot" style="background:{colours[number % 5]}"></span>'
                         f'{group[:-1] if group.endswith("s") else group} item {number}'
                         f'<span class="count">{rng.randint(0, 240)}</span></a></li>')
    sidebar = "\n".join(items)
    return f"""<!doctype html>
<html lang="en" data-run="{{run}}">
<head>
<meta charset="utf-8">
<title>Work orders - Start-up benchmark</title>
<link rel="stylesheet" href="/assets/base.css">
<link rel="stylesheet" href="/assets/layout.css">
<link rel="stylesheet" href="/assets/theme.css">
<script src="/assets/data.js" defer></script>
<script src="/assets/app.js" defer></script>
</head>
<body>
<div class="app">
  <header class="topbar">
    <div class="brand"><span class="mark"></span><h2>Work orders</h2></div>
    <div class="search"><input type="search" placeholder="Search orders, people and sites"></div>
    <div class="actions"><button class="button">Export</button><button class="button">Filter</button>
      <button class="button primary">New order</button></div>
  </header>
  <div class="frame">
  <nav class="sidebar"><ul>
{sidebar}
  </ul></nav>
  <main class="content" id="content">
    <div class="heading"><h1>Open work orders</h1><span>Updated just now</span></div>
  </main>
  </div>
</div>
</body>
</html>
"""


def build():
    css = "text/css; charset=utf-8"
    js = "text/javascript; charset=utf-8"
    assets = {
        "/assets/base.css": (css, _BASE_CSS.encode()),
        "/assets/layout.css": (css, _LAYOUT_CSS.encode()),
        "/assets/theme.css": (css, _THEME_CSS.encode()),
        "/assets/data.js": (js, _DATA_JS.encode()),
        "/assets/app.js": (js, _APP_JS.encode()),
        "/assets/fonts/bench-sans-regular.woff": ("font/woff", webfont.make_font(FONT_FAMILY, 400)),
        "/assets/fonts/bench-sans-bold.woff": ("font/woff", webfont.make_font(FONT_FAMILY, 700)),
    }
    return _document(), assets
