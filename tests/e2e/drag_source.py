"""Another program's window to drag from, as a browser or a file manager is: a GTK 3 window in a
process of its own whose whole area is a drag source offering the given data by XDND.

    python3 drag_source.py KIND VALUE

KIND is "uri" (text/uri-list, with the address also as text/plain, the way a browser offers a
link) or "text" (text/plain only). The window sits at the screen's bottom right; the program
prints "ready X Y" once the window is on screen, with the root position of its middle, "sent TARGET" each time the drop side asks for the data,
"ended" when a drag ends, and exits when its standard input closes."""

import sys
import threading

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

SIZE = 200


def say(line):
    print(line, flush=True)


def main():
    kind, value = sys.argv[1], sys.argv[2]
    window = Gtk.Window(title="drag source")
    window.set_default_size(SIZE, SIZE)
    screen = Gdk.Display.get_default().get_monitor(0).get_geometry()
    window.move(screen.x + screen.width - SIZE - 40, screen.y + screen.height - SIZE - 40)
    area = Gtk.EventBox()
    area.add(Gtk.Label(label=value[:40]))
    window.add(area)

    targets = Gtk.TargetList.new([])
    if kind == "uri":
        targets.add_uri_targets(0)
    targets.add_text_targets(1)
    area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY | Gdk.DragAction.LINK)
    area.drag_source_set_target_list(targets)

    def data_get(_widget, _context, data, info, _time):
        if info == 0:
            data.set_uris([value])
        else:
            data.set_text(value, -1)
        say(f"sent {data.get_target().name()}")

    area.connect("drag-data-get", data_get)
    area.connect("drag-end", lambda *_: say("ended"))

    def mapped(*_):
        left, top = area.get_window().get_origin()[1:]
        allocation = area.get_allocation()
        say(f"ready {left + allocation.width // 2} {top + allocation.height // 2}")

    window.connect("map-event", mapped)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()

    # The test ends the program by closing its standard input.
    def watch():
        sys.stdin.read()
        GLib.idle_add(Gtk.main_quit)

    threading.Thread(target=watch, daemon=True).start()
    Gtk.main()


if __name__ == "__main__":
    main()
