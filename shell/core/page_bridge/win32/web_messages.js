// The page side of the bridge in the Windows backend: the page global, in the top-level document,
// speaking through the web view's web messages (web_message.h).
//
// Everything the script uses is taken while the document starts, before any script of the page
// runs, so a page that later replaces postMessage, JSON, Promise or Reflect cannot see or alter the
// bridge's traffic. The global itself is read-only and cannot be deleted. Replies carry the
// generation of the document they answer: one that reaches a later document (the web view posts to
// whichever document is shown) is dropped there.
//
// Called with the bridge's names (script.cpp) and the global's name.
(function (names, globalName) {
  "use strict";
  var webview = window.chrome && window.chrome.webview;
  if (!webview) {
    return;
  }
  var apply = Reflect.apply;
  var post = webview.postMessage;
  var listen = webview.addEventListener;
  var listenWindow = EventTarget.prototype.addEventListener;
  var PromiseType = Promise;
  var ErrorType = Error;
  var TypeErrorType = TypeError;
  var toText = String;
  var stringify = JSON.stringify;
  var push = Array.prototype.push;
  var defineProperty = Object.defineProperty;
  var freeze = Object.freeze;
  var pending = Object.create(null);
  var nextId = 1;
  var generation = null;
  var held = [];
  var helloKind = names.hello;
  var requestWord = names.request + " ";

  function send(text) {
    apply(post, webview, [text]);
  }

  function forward(id, command) {
    send(requestWord + generation + " " + id + " " + stringify(command));
  }

  function ask() {
    generation = null;
    send(helloKind);
  }

  apply(listen, webview, ["message", function (event) {
    var data = event.data;
    if (data === null || typeof data !== "object") {
      return;
    }
    if (data.kind === helloKind) {
      if (generation !== null || typeof data.generation !== "number") {
        return;
      }
      generation = data.generation;
      var waiting = held;
      held = [];
      for (var i = 0; i < waiting.length; i++) {
        forward(waiting[i].id, waiting[i].command);
      }
      return;
    }
    if (data.kind !== names.reply || generation === null || data.generation !== generation) {
      return;
    }
    var entry = pending[data.id];
    if (entry === undefined) {
      return;
    }
    delete pending[data.id];
    if (data.ok === true) {
      entry.resolve(data.value);
    } else {
      entry.reject(new ErrorType(toText(data.message)));
    }
  }]);

  function invoke(command) {
    return new PromiseType(function (resolve, reject) {
      if (typeof command !== "string") {
        reject(new TypeErrorType("the command must be a string"));
        return;
      }
      var id = nextId++;
      pending[id] = { resolve: resolve, reject: reject };
      if (generation === null) {
        apply(push, held, [{ id: id, command: command }]);
      } else {
        forward(id, command);
      }
    });
  }

  // A document restored from the back/forward cache is a commit of its own: only the browser's
  // own event counts, so a page cannot make the bridge ask.
  apply(listenWindow, window, ["pageshow", function (event) {
    if (event.isTrusted && event.persisted) {
      ask();
    }
  }]);
  ask();

  defineProperty(window, globalName, {
    value: freeze({ invoke: invoke }),
    enumerable: false,
    configurable: false,
    writable: false
  });
})
