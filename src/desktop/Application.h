// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QApplication;

namespace zw {

// Makes the pictures compiled into the program available; safe to call again.
void initResources();

// The accessible interfaces of our own widgets and of the text area, before
// the first of them is made; safe to call again.
void installAccessibleInterfaces();

// Title, German translations of Qt's own dialogs and the application-wide
// hooks, set up once before the first window; a write past the file-size
// limit fails from then on instead of ending the program.
void setUpApplication(QApplication &app);

} // namespace zw
