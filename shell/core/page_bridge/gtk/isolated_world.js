// The GTK backend's side of the bridge, in the isolated script world of the top frame.
//
// Its world has its own built-ins, which the page cannot reach; the only thing it takes from the
// page is the request's JSON text. Every request it forwards carries the generation of its
// document's commit, which the page can neither read nor change: the shell tells it (told_script,
// shell/gtk/page_bridge.h) as soon as it has handled the commit, and the page's requests wait until
// then. A document whose page sends a request before the shell has told it asks the handler itself
// (see shell/gtk/page_bridge.h). A document put away into the back/forward cache holds the page's
// requests from then on, and asks nothing until the browser shows it again: its restoring is a
// commit, which the shell tells it of, or about which it asks when the page has a request waiting.
// Only the browser's own page transition events count, so a page that dispatches made-up ones can
// neither stall its requests nor make the bridge ask. An answer to a question that comes in after
// the shell has told the document, or after the document was put away, is dropped.
//
// Called with the bridge's names (script.cpp).
(function (names) {
  "use strict";
  var handler = window.webkit.messageHandlers[names.bridge];
  var replyEvent = names.replyEvent;
  var root = document;
  var generation = null;
  var unusable = null;
  var waiting = [];
  var question = 0;
  var asking = false;
  var away = false;

  function answer(reply) {
    root.dispatchEvent(new CustomEvent(replyEvent, { detail: JSON.stringify(reply) }));
  }

  function describe(error) {
    return error instanceof Error ? error.message : String(error);
  }

  function forward(id, command) {
    if (unusable !== null) {
      answer({ id: id, ok: false, message: unusable });
      return;
    }
    var request = { kind: names.request, generation: generation, id: id, command: command };
    handler.postMessage(request).then(
      function (value) {
        answer({ id: id, ok: true, value: value === undefined ? null : value });
      },
      function (error) {
        answer({ id: id, ok: false, message: describe(error) });
      });
  }

  function learn(value, error) {
    question += 1;
    asking = false;
    away = false;
    generation = value;
    unusable = error;
    var queued = waiting;
    waiting = [];
    for (var i = 0; i < queued.length; i += 1) {
      forward(queued[i].id, queued[i].command);
    }
  }

  function hold() {
    question += 1;
    asking = false;
    away = true;
    generation = null;
    unusable = null;
  }

  function ask() {
    asking = true;
    var asked = question;
    handler.postMessage({ kind: names.hello }).then(
      function (value) {
        if (asked === question) {
          learn(value, null);
        }
      },
      function (error) {
        if (asked === question) {
          learn(null, describe(error));
        }
      });
  }

  var told = window.told;
  Object.defineProperty(window, "told", {
    value: function (value) {
      learn(value, null);
    }
  });
  if (typeof told === "number") {
    learn(told, null);
  }

  window.addEventListener("pagehide", function (event) {
    if (event.isTrusted && event.persisted) {
      hold();
    }
  });
  window.addEventListener("pageshow", function (event) {
    if (event.isTrusted && event.persisted && away) {
      away = false;
      if (waiting.length > 0 && !asking) {
        ask();
      }
    }
  });

  root.addEventListener(names.requestEvent, function (event) {
    var detail = event.detail;
    if (typeof detail !== "string") {
      return;
    }
    var request;
    try {
      request = JSON.parse(detail);
    } catch (error) {
      return;
    }
    if (request === null || typeof request !== "object" || typeof request.id !== "number") {
      return;
    }
    if (generation === null && unusable === null) {
      waiting.push({ id: request.id, command: request.command });
      if (!asking && !away) {
        ask();
      }
      return;
    }
    forward(request.id, request.command);
  });
})
