// SPDX-License-Identifier: GPL-3.0-or-later
#include "MessageDialog.h"

#include "core/Texts.h"
#include "widgets/Placement.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace zw {

// Builds the program's modal questions and notices on QMessageBox and turns the clicked button
// into a DialogResult. The public functions mostly choose caption, icon and object name and leave
// the building to confirm or showBox; askYesNo builds its own box, since its default button and
// its answer to Escape vary. A box takes the active window as parent, is centred on the primary
// screen and then blocks its caller in a nested event loop until it is answered.
void messageBeep()
{
    QApplication::beep();
}

namespace {

void centreOnScreen(QMessageBox &box)
{
    // The size has to be final before the box is placed; centring first would use a size that the
    // text and buttons then change. Without a primary screen the position is left to the window
    // system.
    box.adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        placeByFrame(&box, screen->availableGeometry());
}

DialogResult confirm(const QString &name, const QString &text, bool withNo)
{
    QMessageBox box(QMessageBox::Question, Texts::CaptionConfirm, text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setObjectName(name);
    QPushButton *yes = box.addButton(Texts::ButtonYes, QMessageBox::YesRole);
    QPushButton *no = withNo ? box.addButton(Texts::ButtonNo, QMessageBox::NoRole) : nullptr;
    QPushButton *cancel = box.addButton(Texts::ButtonCancel, QMessageBox::RejectRole);
    yes->setObjectName(QStringLiteral("Ja"));
    if (no)
        no->setObjectName(QStringLiteral("Nein"));
    cancel->setObjectName(QStringLiteral("Abbrechen"));
    box.setDefaultButton(yes);
    box.setEscapeButton(cancel);
    centreOnScreen(box);
    box.exec();
    if (box.clickedButton() == yes)
        return DialogResult::Ja;
    // Without the "Nein" button `no` is null, and clickedButton() is null too when a box ends
    // without a button. Testing `no` first keeps those two nulls from matching as Nein.
    if (no && box.clickedButton() == no)
        return DialogResult::Nein;
    return DialogResult::Abbrechen;
}

// Keeps Escape and the close button from answering a box.
class EscapeBlocker : public QObject
{
public:
    using QObject::QObject;

protected:
    // Returning true ends the event before the box sees it. A close is also marked as ignored,
    // which refuses it. A key press that a button does not use travels up to the box and so passes
    // through here as well.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress)
            return static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cancel);
        return false;
    }
};

void showBox(QMessageBox::Icon icon, const QString &caption, const QString &name,
             const QString &text)
{
    QMessageBox box(icon, caption, text, QMessageBox::NoButton, QApplication::activeWindow());
    box.setObjectName(name);
    QPushButton *ok = box.addButton(Texts::ButtonOk, QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    centreOnScreen(box);
    box.exec();
}

} // namespace

DialogResult askYesNo(const QString &name, const QString &text, DialogResult defaultAnswer,
                      EscapeAnswer escape)
{
    QMessageBox box(QMessageBox::Question, Texts::ApplicationTitle, text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setObjectName(name);
    QPushButton *yes = box.addButton(Texts::ButtonYes, QMessageBox::YesRole);
    QPushButton *no = box.addButton(Texts::ButtonNo, QMessageBox::NoRole);
    yes->setObjectName(QStringLiteral("Ja"));
    no->setObjectName(QStringLiteral("Nein"));
    box.setDefaultButton(defaultAnswer == DialogResult::Nein ? no : yes);
    // Stands at function level because it has to live until exec() returns; inside the else branch
    // it would be destroyed, and its filter removed, before the box is shown.
    EscapeBlocker blocker;
    if (escape == EscapeAnswer::Nein)
        box.setEscapeButton(no);
    else
        box.installEventFilter(&blocker);
    centreOnScreen(box);
    box.exec();
    return box.clickedButton() == yes ? DialogResult::Ja : DialogResult::Nein;
}

void showNotice(const QString &name, const QString &text, NoticeIcon icon)
{
    showBox(icon == NoticeIcon::Warning ? QMessageBox::Warning : QMessageBox::Information,
            Texts::ApplicationTitle, name, text);
}

DialogResult confirmYesNoCancel(const QString &text)
{
    return confirm(QStringLiteral("ConfirmBox"), text, true);
}

DialogResult confirmYesCancel(const QString &name, const QString &text)
{
    return confirm(name, text, false);
}

void showInformation(const QString &text)
{
    showBox(QMessageBox::Information, Texts::CaptionInformation, QStringLiteral("InformationBox"),
            text);
}

void showError(const QString &text)
{
    showBox(QMessageBox::Critical, Texts::CaptionError, QStringLiteral("FehlerBox"), text);
}

} // namespace zw
