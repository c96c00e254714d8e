/*
 * Shows the program's modal message boxes and sounds its beep. Each box lives on the stack with
 * the active window as its parent, gets its own captioned buttons and a fixed object name, is
 * placed by centreOnScreen and then runs in exec(), so the caller waits for the answer. The
 * question comes back as a DialogResult; information and error notices share showNotice and return
 * nothing.
 */
#include "MessageDialog.h"

#include "Texts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace zw {

void messageBeep()
{
    QApplication::beep();
}

namespace {

void centreOnScreen(QMessageBox &box)
{
    // The size has to be settled before the box is shown, or the frame would be centred by a
    // provisional one.
    box.adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = box.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        box.move(frame.topLeft());
    }
}

} // namespace

DialogResult confirmYesNoCancel(const QString &text)
{
    QMessageBox box(QMessageBox::Question, Texts::CaptionConfirm, text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("ConfirmBox"));
    QPushButton *yes = box.addButton(Texts::ButtonYes, QMessageBox::YesRole);
    QPushButton *no = box.addButton(Texts::ButtonNo, QMessageBox::NoRole);
    QPushButton *cancel = box.addButton(Texts::ButtonCancel, QMessageBox::RejectRole);
    yes->setObjectName(QStringLiteral("Ja"));
    no->setObjectName(QStringLiteral("Nein"));
    cancel->setObjectName(QStringLiteral("Abbrechen"));
    box.setDefaultButton(yes);
    box.setEscapeButton(cancel);
    centreOnScreen(box);
    box.exec();
    if (box.clickedButton() == yes)
        return DialogResult::Ja;
    if (box.clickedButton() == no)
        return DialogResult::Nein;
    // Escape and the window's close button also end here, because Cancel is the escape button.
    return DialogResult::Abbrechen;
}

namespace {

void showNotice(QMessageBox::Icon icon, const QString &caption, const QString &name,
                const QString &text)
{
    QMessageBox box(icon, caption, text, QMessageBox::NoButton, QApplication::activeWindow());
    box.setObjectName(name);
    QPushButton *ok = box.addButton(Texts::ButtonOk, QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    // Enter, Escape and closing the window all end the notice the same way.
    box.setEscapeButton(ok);
    centreOnScreen(box);
    box.exec();
}

} // namespace

void showInformation(const QString &text)
{
    showNotice(QMessageBox::Information, Texts::CaptionInformation,
               QStringLiteral("InformationBox"), text);
}

void showError(const QString &text)
{
    showNotice(QMessageBox::Critical, Texts::CaptionError, QStringLiteral("FehlerBox"), text);
}

} // namespace zw
