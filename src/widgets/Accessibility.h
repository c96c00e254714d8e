#pragma once

class QWidget;

namespace zw {

class StatusBar;

// Gives the widgets we paint ourselves, and the menu items, the roles,
// names, states and actions a screen reader needs: Qt sees a painted QWidget
// as a nameless "filler". Safe to call more than once; the widgets call it.
void installAccessibility();

// Tells assistive technology that a tool button's pressed look, or its
// checked state, has changed.
void notifyButtonStateChanged(QWidget *button, bool pressed, bool checked);

// Tells assistive technology that a status panel shows a new text.
void notifyPanelTextChanged(StatusBar *bar, int panel);

} // namespace zw
