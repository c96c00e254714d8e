// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace zw {

// Gives the widgets we paint ourselves, and the menu items, the roles,
// names, states and actions a screen reader needs: Qt sees a painted QWidget
// as a nameless "filler". Installed once at start-up, before any widget is
// made; the widgets themselves never include this.
void installAccessibility();

} // namespace zw
