#!/usr/bin/env python3
"""Drags files onto a point of the X display the way a file manager does, for end-to-end tests.

  drag_source.py --to X,Y [--from X,Y] FILE...

Shows a small GTK window at --from (screen pixels, default 900,40) that offers the FILEs as
"text/uri-list" (file: URIs, percent-encoded by GLib like GTK file managers do), then with xdotool
presses on it, moves the pointer in steps to the screen point X,Y and releases there: the real
XDND protocol between two X clients. Needs DISPLAY, python3-gi with Gtk 3, and xdotool.

Exits 0 when the window under X,Y accepted the drop, 1 when it refused it or nothing ended
within 20 seconds, 2 on bad usage.
"""
import argparse
import os
import subprocess
import sys
import threading
import time

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

URI_LIST = "text/uri-list"
TIMEOUT_SECONDS = 20
DEFAULT_FROM = (900, 40)
SOURCE_SIZE = 80


def point(text):
    try:
        x, y = (int(part) for part in text.split(","))
    except ValueError:
        raise argparse.ArgumentTypeError("expected X,Y, got %r" % text)
    return x, y


def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True, timeout=10)


def steps(start, end, count):
    (x0, y0), (x1, y1) = start, end
    return [(x0 + (x1 - x0) * i // count, y0 + (y1 - y0) * i // count) for i in range(1, count + 1)]


class DragSource:
    def __init__(self, uris, origin, target):
        self.uris = uris
        self.target = target
        self.status = 1
        self.window = Gtk.Window(title="vq drag source")
        self.window.set_default_size(SOURCE_SIZE, SOURCE_SIZE)
        self.window.move(*origin)
        box = Gtk.EventBox()
        box.add(Gtk.Label(label="drag"))
        self.window.add(box)
        targets = [Gtk.TargetEntry.new(URI_LIST, Gtk.TargetFlags.OTHER_APP, 0)]
        box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, targets, Gdk.DragAction.COPY)
        box.connect("drag-data-get", self.on_data_get)
        box.connect("drag-failed", self.on_failed)
        box.connect("drag-end", self.on_end)
        self.window.connect("map-event", self.on_mapped)
        self.failed = False

    def on_data_get(self, _widget, _context, data, _info, _time):
        data.set_uris(self.uris)

    def on_failed(self, _widget, _context, result):
        self.failed = True
        print("drag failed: %s" % result.value_nick, file=sys.stderr)
        return False

    def on_end(self, _widget, _context):
        self.status = 1 if self.failed else 0
        # drag-failed, when it comes, comes before drag-end; let it be seen first.
        GLib.idle_add(Gtk.main_quit)

    def on_mapped(self, *_):
        threading.Thread(target=self.drive, daemon=True).start()
        return False

    def drive(self):
        # The window is mapped once the server has it, but its contents may not be drawn yet.
        time.sleep(0.3)
        x, y, width, height = self.on_screen()
        start = (x + width // 2, y + height // 2)
        xdotool("mousemove", *start)
        time.sleep(0.1)
        xdotool("mousedown", 1)
        # Past GTK's drag threshold in small moves, so the source starts the drag ...
        for position in steps(start, (start[0] - 30, start[1] + 30), 6):
            xdotool("mousemove", *position)
            time.sleep(0.03)
        # ... then over to the target, ending with a few moves on it: each one is an XDND
        # position message that the target answers before the drop.
        near = (self.target[0] + 20, self.target[1] + 20)
        for position in steps((start[0] - 30, start[1] + 30), near, 10) + steps(near, self.target, 4):
            xdotool("mousemove", *position)
            time.sleep(0.05)
        time.sleep(0.3)
        xdotool("mouseup", 1)

    def on_screen(self):
        result = {}
        done = threading.Event()

        def measure():
            gdk_window = self.window.get_window()
            _, x, y = gdk_window.get_origin()
            result["geometry"] = (x, y, gdk_window.get_width(), gdk_window.get_height())
            done.set()
            return False

        GLib.idle_add(measure)
        done.wait()
        return result["geometry"]


def main():
    parser = argparse.ArgumentParser(description="Drags files onto a point of the X display.")
    parser.add_argument("--to", type=point, required=True, help="drop point X,Y on the screen")
    parser.add_argument("--from", dest="origin", type=point, default=DEFAULT_FROM,
                        help="where the source window shows, X,Y (default %d,%d)" % DEFAULT_FROM)
    parser.add_argument("files", nargs="+", metavar="FILE")
    options = parser.parse_args()
    if not Gtk.init_check(sys.argv)[0]:
        print("cannot open the display", file=sys.stderr)
        return 2
    uris = [GLib.filename_to_uri(os.path.abspath(path), None) for path in options.files]
    for uri in uris:
        print(uri)
    sys.stdout.flush()
    source = DragSource(uris, options.origin, options.to)
    source.window.show_all()
    GLib.timeout_add_seconds(TIMEOUT_SECONDS, Gtk.main_quit)
    Gtk.main()
    return source.status


if __name__ == "__main__":
    sys.exit(main())
