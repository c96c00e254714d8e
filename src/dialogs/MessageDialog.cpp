#include "MessageDialog.h"

#include "core/Texts.h"
#include "widgets/Placement.h"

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
    if (no && box.clickedButton() == no)
        return DialogResult::Nein;
    return DialogResult::Abbrechen;
}

void showNotice(QMessageBox::Icon icon, const QString &caption, const QString &name,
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
    showNotice(QMessageBox::Information, Texts::CaptionInformation,
               QStringLiteral("InformationBox"), text);
}

void showError(const QString &text)
{
    showNotice(QMessageBox::Critical, Texts::CaptionError, QStringLiteral("FehlerBox"), text);
}

} // namespace zw
