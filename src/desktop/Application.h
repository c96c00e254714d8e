#pragma once

class QApplication;

namespace zw {

// Makes the pictures compiled into the program available; safe to call again.
void initResources();

// Title, German translations of Qt's own dialogs and the application-wide
// hooks, set up once before the first window.
void setUpApplication(QApplication &app);

} // namespace zw
