// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace zw {

// The message as the default error box shows it: a full stop is added when
// the last character sorts after ".".
QString errorBoxText(const QString &message);

// The application's default error box: caption "Zeilenwerk", error icon, one "OK".
void showErrorBox(const QString &message);

// Runs one handler. An error it raises ends the handler and is shown in the
// default error box; nothing ever crosses the event loop.
void guarded(const std::function<void()> &handler);

} // namespace zw
