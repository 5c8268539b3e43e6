// The page side of the bridge in the GTK backend: the page global, in the main world of the top
// frame (page_bridge/protocol.h). Everything it uses is taken while the document starts, before
// any script of the page runs, so a page that later replaces dispatchEvent, CustomEvent, JSON,
// Promise or the pending table's methods cannot see or alter the bridge's traffic. The global
// itself is read-only and cannot be deleted. Ids key the pending promises; the answers come back
// as events that only settle a promise the page itself is waiting for.
//
// Called with the bridge's names (script.cpp) and the global's name.
(function (names, globalName) {
  "use strict";
  var apply = Reflect.apply;
  var listen = EventTarget.prototype.addEventListener;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var CustomEventType = CustomEvent;
  var PromiseType = Promise;
  var ErrorType = Error;
  var toText = String;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var defineProperty = Object.defineProperty;
  var freeze = Object.freeze;
  var root = document;
  var requestEvent = names.requestEvent;
  var pending = Object.create(null);
  var nextId = 1;

  apply(listen, root, [names.replyEvent, function (event) {
    var reply;
    try {
      reply = parse(event.detail);
    } catch (error) {
      return;
    }
    if (reply === null || typeof reply !== "object") {
      return;
    }
    var waiting = pending[reply.id];
    if (waiting === undefined) {
      return;
    }
    delete pending[reply.id];
    if (reply.ok === true) {
      waiting.resolve(reply.value);
    } else {
      waiting.reject(new ErrorType(toText(reply.message)));
    }
  }]);

  function invoke(command) {
    return new PromiseType(function (resolve, reject) {
      var id = nextId++;
      var detail;
      try {
        detail = stringify({ id: id, command: command });
      } catch (error) {
        reject(error);
        return;
      }
      pending[id] = { resolve: resolve, reject: reject };
      apply(dispatch, root, [new CustomEventType(requestEvent, { detail: detail })]);
    });
  }

  defineProperty(window, globalName, {
    value: freeze({ invoke: invoke }),
    enumerable: false,
    configurable: false,
    writable: false
  });
})
