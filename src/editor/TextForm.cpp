// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextForm.h"

#include "about/AboutBox.h"
#include "desktop/Application.h"
#include "dialogs/ColorDialog.h"
#include "dialogs/FileDialog.h"
#include "dialogs/FindDialog.h"
#include "dialogs/FontDialog.h"
#include "files/EditJournal.h"
#include "textarea/TextArea.h"
#include "widgets/ApplicationHint.h"
#include "widgets/ContextMenuTrigger.h"
#include "widgets/ErrorBox.h"
#include "widgets/FirstPaint.h"
#include "widgets/HintTimings.h"
#include "widgets/Placement.h"
#include "widgets/ShortcutDispatcher.h"
#include "widgets/StatusBar.h"
#include "widgets/ToolBar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

#include <chrono>

namespace Editor {
// Builds the main window and handles its timers, resizing, closing and context menu. The
// constructor makes the text area and its journal, then the menus, bars, dialogs and timers,
// connects the commands and runs FormCreate last; recovery waits for the first paint. Timer,
// resize and close handlers run inside zw::guarded, so a failure in one does not break off the
// event code around it.
QString ProgramDir;
qint32 SearchPos = 0;
} // namespace Editor

namespace {

// The window's own font, which the bars take.
QFont formFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    // A pixel size keeps the text the same height whatever the display's DPI setting, as the
    // window's size is given in pixels too.
    font.setPixelSize(10);
    return font;
}

QFont textAreaFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    return font;
}

} // namespace

TTextForm::TTextForm(const QStringList &arguments, QWidget *parent)
    : QMainWindow(parent), m_arguments(arguments)
{
    zw::initResources();
    zw::installAccessibleInterfaces();
    zw::installContextMenuTriggers();
    setObjectName(QStringLiteral("TextForm"));
    setWindowTitle(Editor::TitleText);
    setWindowIcon(QIcon(QStringLiteral(":/icon/zeilenwerk.svg")));
    setFont(formFont());

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    m_bars = new zw::BarLayout(client);
    setCentralWidget(client);

    Richedit = new zw::TextArea(QStringLiteral("Richedit"), client);
    Richedit->setFont(textAreaFont());
    Richedit->onChange = [this] { RicheditChange(); };
    Richedit->onFileDropped = [this](const QString &fileName) { RicheditFileDrop(fileName); };
    // The pointer has no initial value, and MarkUnmodified and the destructor use it without a
    // check, so the journal must exist before any handler can run.
    m_journal = new zw::EditJournal(this);
    Richedit->onEdit = [this](int position, int removed, QStringView inserted) {
        recordEdit(position, removed, inserted);
    };
    m_bars->setClient(Richedit);

    // The create steps fill member pointers that hold nothing usable before. The connect steps and
    // the dispatcher lines below read them and therefore have to come later.
    createMenus();
    createContextMenu();
    createToolBar();
    createStatusBar();
    createDialogs();
    createTimers();
    connectEditCommands();
    connectFormatCommands();
    connectPrefsCommands();

    auto &dispatcher = zw::ShortcutDispatcher::instance();
    dispatcher.setMainMenu(this, MainMenu);
    for (QWidget *control : {static_cast<QWidget *>(this), static_cast<QWidget *>(Richedit),
                             static_cast<QWidget *>(ToolBar), static_cast<QWidget *>(StatusBar)})
        dispatcher.setPopupMenu(control, PopupMenu);

    // The design's client area is 675 x 450 below the menu bar.
    resize(675, 450 + MainMenu->sizeHint().height());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        zw::placeByFrame(this, screen->availableGeometry());
    Richedit->setFocus();

    // The session manager expects its answer before the signal returns, so the slot must run
    // directly; a queued call would come too late to hold up the session's end.
    connect(qApp, &QGuiApplication::commitDataRequest, this, &TTextForm::commitSessionData,
            Qt::DirectConnection);
    // On the application object the filter sees the events of all widgets, dialogs included, so it
    // is installed only after the components exist.
    qApp->installEventFilter(this);

    zw::guarded([this] { FormCreate(); });
    // Once the window is up and painted, outside the steps of its creation.
    zw::afterFirstPaint(this, [this] {
        // The zero delay moves recovery, which may ask the user something, into a fresh turn of
        // the event loop. With `this` as context the call is dropped if the window is gone by
        // then.
        QTimer::singleShot(0, this, [this] { zw::guarded([this] { recoverAtStartUp(); }); });
    });
}

// A window that ends (not one that is killed) leaves no journal behind.
TTextForm::~TTextForm()
{
    m_journal->discard();
}

void TTextForm::createTimers()
{
    Clock = new QTimer(this);
    Clock->setObjectName(QStringLiteral("Clock"));
    Clock->setSingleShot(true);
    // The default coarse type may be off by 5 percent, which is 50 ms in a second and visible on a
    // clock.
    Clock->setTimerType(Qt::PreciseTimer);
    connect(Clock, &QTimer::timeout, this, [this] {
        // First, so that a blink due now is painted with the clock panel.
        Richedit->blinkAlong(std::chrono::seconds(1));
        // armClock stands outside the guarded call, so a tick that fails still arms the next one.
        // The timer is single-shot and would otherwise stop for good.
        zw::guarded([this] { ClockTimer(); });
        armClock();
    });
    armClock();

    CheckClp = new QTimer(this);
    CheckClp->setObjectName(QStringLiteral("CheckClp"));
    CheckClp->setInterval(2001);
    connect(CheckClp, &QTimer::timeout, this, [this] { zw::guarded([this] { CheckClpTimer(); }); });
    CheckClp->start();
}

void TTextForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    zw::guarded([this] { FormResize(); });
}

bool TTextForm::closeAllowed()
{
    if (m_loading)
        return false;
    bool canClose = true;
    // Tells a failure from a refusal: FormCloseQuery sets canClose to false to refuse, while
    // `answered` stays false when it breaks off before its end. Closing needs both to be true,
    // since canClose starts as true and would let a failed query pass.
    bool answered = false;
    zw::guarded([&] {
        FormCloseQuery(canClose);
        answered = true;
    });
    // A query that failed (a save that could not be written) keeps the window open.
    return answered && canClose;
}

void TTextForm::closeEvent(QCloseEvent *event)
{
    if (!closeAllowed()) {
        event->ignore();
        return;
    }
    // Reached only once closing is settled. A failure in here stays inside guarded, so the event
    // is still accepted and the window closes.
    zw::guarded([this] { FormClose(); });
    event->accept();
}

void TTextForm::contextMenuEvent(QContextMenuEvent *event)
{
    // The position may lie outside the program, where widgetAt gives null, or over another of its
    // windows. In both cases the main window's own menu is asked for.
    QWidget *under = QApplication::widgetAt(event->globalPos());
    if (!under || !isAncestorOf(under))
        under = this;
    if (!zw::openPopupMenu(under, event->globalPos()))
        event->ignore();
}

void TTextForm::createOtherDialogs()
{
    createFindDialog();
    createPrinting();
    FontDialog = new zw::FontDialog(QStringLiteral("FontDialog"), this);
    ColorDialog = new zw::ColorDialog(QStringLiteral("ColorDialog"), this);
}
