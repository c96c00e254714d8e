# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads the running editor through AT-SPI, as a screen reader does.

Finds the application "zeilenwerk" on the accessibility bus, checks that
the status bar's modified-marker panel is empty, types into the text area
with xdotool, and then expects the panel to read "Geändert" and to have
announced the change, while the clock panel announces nothing.

Usage: read_marker.py   (DISPLAY and the buses come from the environment)
Exit status 0 on success; the reason for a failure is printed.
"""
import subprocess
import time

import pyatspi

from atspi_support import TIMEOUT_S, editor_app, fail, find, wait_for
from gi.repository import GLib

def status_bar(app):
    return find(app, lambda n: n.getRole() == pyatspi.ROLE_STATUS_BAR)


def main():
    app = wait_for("the editor on the accessibility bus", editor_app)
    bar = wait_for("the status bar", lambda: status_bar(app))
    # The role says what it is; a name saying it again is heard twice.
    if bar.name != "":
        fail('status bar named "%s", expected no name beyond its role' % bar.name)
    if bar.childCount != 3:
        fail("status bar has %d children, expected 3 panels" % bar.childCount)
    panels = [bar.getChildAtIndex(i) for i in range(3)]
    # Qt hands static text to AT-SPI as a label.
    for panel in panels:
        if panel.getRole() not in (pyatspi.ROLE_LABEL, pyatspi.ROLE_STATIC):
            fail("a panel has the role %s, expected a static text" % panel.getRoleName())
    if panels[1].name != "":
        fail('the marker reads "%s" before any typing' % panels[1].name)
    if not panels[2].name:
        fail("the clock panel reads nothing")

    announced = []

    def on_name_changed(event):
        announced.append(event.source.name if event.source is not None else None)

    pyatspi.Registry.registerEventListener(on_name_changed,
                                           "object:property-change:accessible-name")
    # Let the listener's registration reach the editor, then type.
    loop = GLib.MainLoop()
    GLib.timeout_add(500, loop.quit)
    loop.run()
    subprocess.run(["xdotool", "type", "--delay", "40", "x"], check=True)

    deadline = time.monotonic() + TIMEOUT_S
    while panels[1].name != "Geändert" or "Geändert" not in announced:
        if time.monotonic() > deadline:
            fail('the marker reads "%s", announced: %s' % (panels[1].name, announced))
        loop = GLib.MainLoop()
        GLib.timeout_add(200, loop.quit)
        loop.run()
    # Two more seconds: the clock ticks on, but never speaks up.
    clock_before = panels[2].name
    loop = GLib.MainLoop()
    GLib.timeout_add(2200, loop.quit)
    loop.run()
    if panels[2].name == clock_before:
        fail("the clock panel did not change in two seconds")
    clock_events = [n for n in announced if n == panels[2].name or n == clock_before]
    if clock_events:
        fail("the clock announced itself: %s" % clock_events)
    print('    the marker reads "Geändert", announced once the text changed')


if __name__ == "__main__":
    main()
