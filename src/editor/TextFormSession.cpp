// SPDX-License-Identifier: GPL-3.0-or-later
// The session commands and the program's answer when the session ends.
#include "TextForm.h"

#include "textarea/TextArea.h"
#include "widgets/MenuItem.h"

#include <QGuiApplication>
#include <QSessionManager>

void TTextForm::CheckSessionCommands()
{
    if (zw::Session::canPowerOff())
        return;
    N6->setVisible(false);
    Windowsbeenden->setVisible(false);
    Windowsneustarten->setVisible(false);
}

void TTextForm::WindowsbeendenClick()
{
    endSession(zw::Session::End::PowerOff);
}

void TTextForm::WindowsneustartenClick()
{
    endSession(zw::Session::End::Reboot);
}

void TTextForm::endSession(zw::Session::End end)
{
    if (zw::Session::askSessionManager(end))
        return;
    // The login manager asks no program, so this one asks its own question first.
    if (closeAllowed())
        zw::Session::askLoginManager(end);
}

void TTextForm::commitSessionData(QSessionManager &manager)
{
    // The prompt may only be shown once the session manager grants it; without
    // that, unsaved text keeps the session from ending.
    bool mayEnd = false;
    if (!Richedit->isModified() || manager.allowsInteraction()) {
        mayEnd = closeAllowed();
        manager.release();
    }
    if (!mayEnd)
        manager.cancel();
    m_sessionMayEnd = mayEnd;
}

bool TTextForm::eventFilter(QObject *watched, QEvent *event)
{
    // The session's end arrives as a quit request, on which Qt would close
    // the window and so run FormClose: stop at once instead.
    if (watched == qApp && event->type() == QEvent::Quit && m_sessionMayEnd) {
        QCoreApplication::exit(0);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
