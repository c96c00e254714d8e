# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads what a screen reader gets of the running editor beyond its names.

main:  the editor has loaded "ab<NUL>cd\\nzweite\\n". The text reads whole,
       the NUL as its visible stand-in, every offset true; the text's look
       comes as attributes; a reader's press on "Fett" makes the text bold
       and the button, a check box, checked; hints are descriptions; the
       toolbar has no name that repeats its role.
about: the About box is open. Its text is its description, and the author
       link takes the focus with Tab.

Usage: read_details.py main|about   (DISPLAY and the buses come from the environment)
Exit status 0 on success; the reason for a failure is printed.
"""
import subprocess
import sys

import pyatspi

from atspi_support import TIMEOUT_S, editor_app, fail, find, wait_for


def has_state(node, state):
    return node.getState().contains(state)


def attributes(text, offset):
    joined, start, end = text.getAttributes(offset)
    pairs = dict(pair.strip().split(":", 1) for pair in joined.split(";") if ":" in pair)
    return pairs, start, end


def check_text(app):
    area = wait_for("the text area", lambda: find(
        app, lambda n: n.getRoleName() == "text" and has_state(n, pyatspi.STATE_MULTI_LINE)))
    text = area.queryText()
    want = "ab\u2400cd\nzweite\n"
    got = text.getText(0, -1)
    if got != want or text.characterCount != len(want):
        fail("the text reads %r (%d characters), expected %r" % (got, text.characterCount, want))
    line = text.getTextAtOffset(8, pyatspi.TEXT_BOUNDARY_LINE_START)
    if list(line) != ["zweite\n", 6, 13]:
        fail("the second line reads %r" % (line,))
    return text


def check_look(app, text):
    look, start, end = attributes(text, 3)
    print("    attributes at offset 3: %s" % ";".join("%s:%s" % kv for kv in sorted(look.items())))
    for name in ("family-name", "size", "weight", "style", "underline", "fg-color"):
        if not look.get(name):
            fail("no %s among the attributes %s" % (name, look))
    if (start, end) != (0, 13):
        fail("the attributes run over %d..%d, not the whole text" % (start, end))
    if look["style"] != "normal" or look["underline"] != "none":
        fail("an unstyled text reads style %s, underline %s" % (look["style"], look["underline"]))

    bold = find(app, lambda n: n.name == "Fett" and n.getRole() != pyatspi.ROLE_MENU_ITEM)
    if bold is None or bold.getRole() != pyatspi.ROLE_CHECK_BOX:
        fail("the button Fett is %s, expected a check box" % (bold and bold.getRoleName()))
    was_bold = has_state(bold, pyatspi.STATE_CHECKED)
    if look["weight"] != ("700" if was_bold else "400"):
        fail("weight %s while Fett is %s" % (look["weight"], "on" if was_bold else "off"))
    bold.queryAction().doAction(0)
    wait_for("Fett to change its checked state",
             lambda: has_state(bold, pyatspi.STATE_CHECKED) != was_bold)
    weight = attributes(text, 0)[0].get("weight")
    if weight != ("400" if was_bold else "700"):
        fail("weight %s after Fett was pressed" % weight)


def check_descriptions(app):
    new = find(app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Neue Datei")
    if new is None or new.description != "Neue Datei":
        fail("the button Neue Datei has the description %r" % (new and new.description))
    item = find(app, lambda n: n.getRole() == pyatspi.ROLE_MENU_ITEM and n.name == "Öffnen...")
    if item is None or item.description != "Öffnet eine bestehende Datei":
        fail("the menu item Öffnen... has the description %r" % (item and item.description))
    bar = find(app, lambda n: n.getRole() == pyatspi.ROLE_TOOL_BAR)
    if bar is None or bar.name != "":
        fail("the toolbar is named %r" % (bar and bar.name))


def check_about(app):
    box = wait_for("the About box", lambda: find(
        app, lambda n: n.getRole() == pyatspi.ROLE_DIALOG and n.name == "Info"))
    if box.description != "Zeilenwerk, Version 1.0, Autor: Tamlo Brunzel":
        fail("the About box is described as %r" % box.description)
    link = find(box, lambda n: n.getRole() == pyatspi.ROLE_LINK)
    if link is None or link.name != "Autor: Tamlo Brunzel":
        fail("no author link in the About box")
    if not has_state(link, pyatspi.STATE_FOCUSABLE) or has_state(link, pyatspi.STATE_FOCUSED):
        fail("the author link is not a focusable link that waits for Tab")
    subprocess.run(["xdotool", "key", "Tab"], check=True)
    wait_for("the author link to take the focus", lambda: has_state(link, pyatspi.STATE_FOCUSED))


def main():
    phase = sys.argv[1] if len(sys.argv) > 1 else "main"
    app = wait_for("the editor on the accessibility bus", editor_app)
    if phase == "about":
        check_about(app)
        print("    the About box is described by its text; Tab reaches the author link")
        return
    text = check_text(app)
    check_look(app, text)
    check_descriptions(app)
    print("    the NUL reads as \u2400, the look as attributes, hints as descriptions")


if __name__ == "__main__":
    main()
