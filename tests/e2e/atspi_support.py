# SPDX-License-Identifier: GPL-3.0-or-later
"""What the AT-SPI readers of the end-to-end test share: waiting, finding a
node, and the editor's application on the accessibility bus."""
import sys
import time

import pyatspi

TIMEOUT_S = 30


def fail(message):
    print("    " + message)
    sys.exit(1)


def wait_for(what, probe, timeout=TIMEOUT_S):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = probe()
        if found:
            return found
        time.sleep(0.2)
    fail("timed out waiting for " + what)


def find(node, predicate, depth=0):
    if node is None or depth > 12:
        return None
    try:
        if predicate(node):
            return node
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return None
    for child in children:
        hit = find(child, predicate, depth + 1)
        if hit is not None:
            return hit
    return None


def editor_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "zeilenwerk":
            return app
    return None
