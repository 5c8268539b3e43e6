// Draws the window's own title bar in every page of the frameless main window: a drag strip
// that moves and maximises the window, and buttons that minimise, maximise or restore, and
// close it. The shell runs this text at the start of every document, before the page's scripts.
(function () {
  "use strict";

  // Read once, before the page's own scripts: a truthy value selects the frame-keeping variant,
  // where the system's window buttons float over the bar's left end and the bar is only a strip.
  var frameKeeping = !!window.__TARN_MAC__;

  var css =
    "#tarn-titlebar { position: fixed; top: 0; left: 0; right: 0; height: 30px; " +
    "z-index: 9999; display: flex; align-items: center; background: var(--bg); " +
    "color: var(--text); border-bottom: 1px solid var(--line); user-select: none; " +
    "font: 600 11px/1 system-ui, sans-serif; }\n" +
    "#tarn-titlebar .drag { flex: 1; height: 100%; display: flex; align-items: center; " +
    "padding-left: " + (frameKeeping ? "82px" : "12px") + "; letter-spacing: .2em; }\n" +
    "#tarn-titlebar .btns { display: flex; height: 100%; }\n" +
    "#tarn-titlebar button { width: 46px; height: 100%; border: 0; " +
    "background: transparent; color: inherit; cursor: pointer; font-size: 12px; }\n" +
    "#tarn-titlebar button:hover { background: var(--panel); }\n" +
    "#tarn-titlebar .close:hover { background: #c42b1c; color: #fff; }\n" +
    "body { padding-top: 30px; box-sizing: border-box; }\n" +
    ".app { height: calc(100vh - 30px) !important; }\n";

  var markup = '<div class="drag">TARNWICK</div>';
  if (!frameKeeping) {
    markup +=
      '<div class="btns">' +
      '<button class="min" title="Minimize">&#8211;</button>' +
      '<button class="max" title="Maximize">&#9633;</button>' +
      '<button class="close" title="Close">&#10005;</button>' +
      "</div>";
  }

  // The bridge is looked up at every command, never kept: the shell may define it after this
  // script has started. Its promise is dropped, so a refused command shows up only as an
  // unhandled rejection in the page's console.
  function send(name) {
    var bridge = window.__TARNWICK__;
    if (bridge === undefined || bridge === null) {
      return;
    }
    bridge.invoke("plugin:window|" + name);
  }

  function onClick(bar, selector, name) {
    bar.querySelector(selector).addEventListener("click", function () {
      send(name);
    });
  }

  function mount() {
    if (document.getElementById("tarn-titlebar")) {
      return;
    }

    // Appended last, once the page's head is parsed, so that for equal specificity these rules
    // come after the page's own and win.
    var style = document.createElement("style");
    style.textContent = css;
    document.head.appendChild(style);

    var bar = document.createElement("div");
    bar.id = "tarn-titlebar";
    bar.innerHTML = markup;
    document.body.insertBefore(bar, document.body.firstChild);

    var drag = bar.querySelector(".drag");
    drag.addEventListener("mousedown", function (event) {
      // Only the primary button's first press starts a move; the later presses of a double
      // click must leave the window where it is, since the double click maximises it.
      if (event.button === 0 && event.detail === 1) {
        send("start_dragging");
      }
    });
    drag.addEventListener("dblclick", function () {
      send("toggle_maximize");
    });
    if (!frameKeeping) {
      onClick(bar, ".min", "minimize");
      onClick(bar, ".max", "toggle_maximize");
      onClick(bar, ".close", "close");
    }
  }

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", mount);
  } else {
    mount();
  }
})();
