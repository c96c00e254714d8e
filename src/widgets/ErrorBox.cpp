// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorBox.h"

#include "core/PlatformError.h"
#include "core/Texts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace zw {

// Turns exceptions thrown by handlers into a modal error box. guarded() picks the message for the
// exception, and showErrorBox() passes it through errorBoxText() and blocks until the box is
// closed. "Fehler" gains a full stop, while an empty text or one ending in "." or "!" stays as it
// is.
QString errorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showErrorBox(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, Texts::ApplicationTitle, errorBoxText(message),
                    QMessageBox::NoButton, QApplication::activeModalWidget());
    box.setObjectName(QStringLiteral("ErrorBox"));
    QPushButton *ok = box.addButton(Texts::ButtonOk, QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

void guarded(const std::function<void()> &handler)
{
    if (!handler)
        return;
    // std::bad_alloc derives from std::exception, so its clause must come first to be reached.
    try {
        handler();
    } catch (const PlatformError &error) {
        showErrorBox(error.message());
    } catch (const std::bad_alloc &) {
        showErrorBox(Texts::OutOfMemory);
    } catch (const std::exception &error) {
        showErrorBox(QString::fromUtf8(error.what()));
    }
}

} // namespace zw
