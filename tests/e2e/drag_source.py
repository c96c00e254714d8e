#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# A file manager's drag, as small as it gets: a window at the top left of the
# screen whose button drags what it is given. Modes: "uris" offers the file
# as text/uri-list alone, "both" adds its path as text/plain, as file
# managers do, and "text" offers text/plain alone. Prints what became of the
# drag, and whether the target asked for the source to be deleted (a move).
#
# Usage: drag_source.py MODE PATH_OR_TEXT
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

mode, value = sys.argv[1], sys.argv[2]
URIS, TEXT = 0, 1

window = Gtk.Window(title="Ziehquelle")
window.move(0, 0)
window.set_default_size(160, 120)
button = Gtk.Button(label="Ziehen")
window.add(button)

targets = []
if mode in ("uris", "both"):
    targets.append(Gtk.TargetEntry.new("text/uri-list", 0, URIS))
if mode in ("both", "text"):
    # Plain "text/plain" is ASCII to GTK, the rest escaped as \uXXXX.
    targets.append(Gtk.TargetEntry.new("text/plain;charset=utf-8", 0, TEXT))
    targets.append(Gtk.TargetEntry.new("text/plain", 0, TEXT))
button.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, targets,
                       Gdk.DragAction.COPY | Gdk.DragAction.MOVE)


def data_get(_widget, _context, data, info, _time):
    if info == URIS:
        data.set_uris([GLib.filename_to_uri(value, None)])
    else:
        data.set_text(value, -1)


def report(text):
    print(text, flush=True)


button.connect("drag-data-get", data_get)
button.connect("drag-data-delete", lambda *_: report("asked to delete"))
button.connect("drag-end", lambda _w, context: report(
    f"drag ended: {context.get_selected_action().first_value_nick}"))
button.connect("drag-failed", lambda _w, _c, result: report(f"drag failed: {result.value_nick}") or False)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
