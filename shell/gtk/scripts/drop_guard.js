// Keeps whatever is dragged onto the window from outside from leaving the page or running in it.
// Run at the start of every document, in every frame, in a script world of its own, so no page
// script can take it away.
//
// What the engine does with a drop the page does not take is to load what was dropped: a file, a
// link, a data: address, and a javascript: address, which runs inside the page under the mouse
// with that page's authority. The engine does that only when no handler of the drag's events
// prevented their default, so this does, for every drag that comes to any frame, before the
// page's own handlers hear of it (the window's capturing listener comes first of all). A page
// that handles drops still gets its drop event; elsewhere the drop is ignored.
//
// But for a file field, which takes the dragged files themselves (the engine gives a page's drop
// event none): the web view hands the engine no address of a drag but those of files
// (shell/gtk/drops.h), which the field takes and the page policy never loads. And but for what
// the user can type into (a text field, a text area, an editable element), into which the engine
// inserts what is dragged as text, as a user expects of a text dragged from a mail or a page.
(function () {
  "use strict";
  var textual = ["text", "search", "url", "email", "tel", "password", "number"];
  function takesItself(target) {
    if (target instanceof HTMLInputElement) {
      var type = target.type === "file" || textual.indexOf(target.type) >= 0;
      return type && !target.disabled && !target.readOnly;
    }
    if (target instanceof HTMLTextAreaElement) {
      return !target.disabled && !target.readOnly;
    }
    return target instanceof HTMLElement && target.isContentEditable;
  }
  function take(event) {
    if (!takesItself(event.target)) {
      event.preventDefault();
    }
  }
  ["dragenter", "dragover", "drop"].forEach(function (type) {
    window.addEventListener(type, take, true);
  });
})();
