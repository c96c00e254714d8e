// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up: the window's creation steps in their order, the command line
// and the one tick after the window is first painted.
#include "TextForm.h"

#include "CommandLine.h"
#include "dialogs/FileDialog.h"
#include "widgets/ApplicationHint.h"
#include "widgets/ErrorBox.h"
#include "widgets/FirstPaint.h"
#include "widgets/HintTimings.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

void TTextForm::FormCreate()
{
    using Step = void (TTextForm::*)();
    static const std::pair<const char *, Step> steps[] = {
        {"ProgramDir", &TTextForm::setProgramDir},
        {"ClockTimer", &TTextForm::ClockTimer},
        {"CheckClpTimer", &TTextForm::CheckClpTimer},
        {"ApplicationEvents", &TTextForm::bindApplicationEvents},
        {"HintTimings", &TTextForm::setHintTimings},
        {"InitPrefs", &TTextForm::InitPrefs},
        {"LoadPrefs", &TTextForm::LoadPrefs},
        {"PrinterPresenceRule", &TTextForm::PrinterPresenceRule},
        {"CommandLine", &TTextForm::handleCommandLine},
        {"CheckSessionCommands", &TTextForm::CheckSessionCommands},
        {"SearchPos", &TTextForm::resetSearchPos},
        {"RegTimer", &TTextForm::armRegTimer},
    };
    // An error ends the sequence at its step; the caller shows it.
    for (const auto &[name, step] : steps) {
        if (beforeStartUpStep)
            beforeStartUpStep(QString::fromLatin1(name));
        (this->*step)();
    }
}

void TTextForm::setProgramDir()
{
    QString dir = QCoreApplication::applicationDirPath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    Editor::ProgramDir = dir;
    OpenDialog->setInitialDir(Editor::ProgramDir);
}

void TTextForm::bindApplicationEvents()
{
    connect(&zw::ApplicationHint::instance(), &zw::ApplicationHint::hintChanged, this,
            [this] { zw::guarded([this] { DisplayHint(); }); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive)
                    return;
                zw::guarded([this] { AppActivate(); });
                zw::guarded([this] { checkOutsideChange(); });
            });
}

void TTextForm::setHintTimings()
{
    zw::setHintTimings({1, 1, 10000});
}

void TTextForm::handleCommandLine()
{
    const Editor::StartRequest request = Editor::readCommandLine(m_arguments);
    switch (request.kind) {
    case Editor::StartRequest::Kind::Nothing:
        return;
    case Editor::StartRequest::Kind::Maximise:
        setWindowState(windowState() | Qt::WindowMaximized);
        return;
    case Editor::StartRequest::Kind::Open:
        // A load the user stopped leaves nothing to name or print.
        if (loadNamedFile(request.fileName) && request.print)
            DruckenClick();
        return;
    }
}

bool TTextForm::loadNamedFile(const QString &fileName)
{
    if (!loadFile(fileName))
        return false;
    OpenDialog->setInitialDir(zw::folderPart(fileName));
    MarkUnmodified();
    SetTitle(fileName);
    OpenDialog->setFileName(fileName);
    SaveDialog->setFileName(fileName);
    return true;
}

void TTextForm::resetSearchPos()
{
    Editor::SearchPos = 0;
}

void TTextForm::armRegTimer()
{
    RegTimer = new QTimer(this);
    RegTimer->setObjectName(QStringLiteral("RegTimer"));
    RegTimer->setInterval(1);
    RegTimer->setSingleShot(true);
    connect(RegTimer, &QTimer::timeout, this, [this] { zw::guarded([this] { RegTimerTimer(); }); });
    // Its tick belongs after the window's first paint, not merely after the show.
    zw::afterFirstPaint(this, [timer = QPointer<QTimer>(RegTimer)] {
        if (timer)
            timer->start();
    });
}

void TTextForm::RegTimerTimer()
{
    // Twice leaves the style as it was, and sets the font on the shown text area.
    UnterstrichenClick();
    UnterstrichenClick();
    RegTimer->deleteLater();
    RegTimer = nullptr;
}
