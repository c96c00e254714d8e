// SPDX-License-Identifier: GPL-3.0-or-later
// The About box through the real main window: its design, its keys, the
// hints it gives the main window, its context menu, what assistive
// technology reads, and the address handed to the desktop's URL opener.
#include "TestSupport.h"

#include "about/AboutBox.h"
#include "editor/TextForm.h"
#include "textarea/TextArea.h"
#include "widgets/ApplicationHint.h"
#include "widgets/Controls.h"
#include "widgets/MenuItem.h"
#include "widgets/StatusBar.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QUrl>

using namespace testing;

namespace {

// Receives what QDesktopServices::openUrl hands on for https addresses.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Addresses in the order they arrived. Tests compare the whole list, so an address opened
    // twice fails just as one that never opened.
    QList<QUrl> opened;
public slots:
    // Called by name: init() registers it as "open", and Qt looks it up among the slots at run
    // time. Renaming it or changing its parameter would still compile, but no address would
    // arrive.
    void open(const QUrl &url) { opened.append(url); }
};

// A control without an action interface gives an empty list, so a row in accessibility() that
// expects {} matches it without a null check there.
QStringList actionsOf(QAccessibleInterface *iface)
{
    auto *actions = iface->actionInterface();
    return actions ? actions->actionNames() : QStringList();
}

} // namespace

class TstAbout : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void design();
    void keys_data();
    void keys();
    void clicksOpenTheAddress();
    void hintsReachStatusPanel();
    void contextMenuOpensTheAddress();
    void accessibility();
    void authorLinkTakesTheFocus_data();
    void authorLinkTakesTheFocus();
    // Needs the desktop's opener, so it runs under X11 only.
    void addressGoesToXdgOpen();

private:
    // Shows the box from the main window's F1 and runs `inside` while it is up.
    void whileShown(const std::function<void(TAboutBox &)> &inside);

    std::unique_ptr<TTextForm> m_form;
    // The form keeps a plain pointer to this box, which is owned here and has to outlive the form.
    std::unique_ptr<TAboutBox> m_about;
    // Registered by pointer as the https handler, so it lives as long as the test object and is
    // emptied for each test instead of being made anew.
    UrlRecorder m_urls;
};

// QtTest runs this before every test function and again for each data row, so each row of keys()
// gets a fresh window and box. If a check fails here, the test itself is not run.
void TstAbout::init()
{
    // Set before the window exists, so that an address opened during a test ends in the recorder
    // and not in a browser.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_urls, "open");
    m_urls.opened.clear();
    // The form receives its box through the callback. whileShown() later relies on this: the box
    // that F1 brings up must be the very one held in m_about.
    QVERIFY(testing::openForm(m_form, testing::Shown::Active, [this](TTextForm &form) {
        m_about = std::make_unique<TAboutBox>();
        form.AboutBox = m_about.get();
    }));
}

// Runs after failed tests too. addressGoesToXdgOpen() has already removed the handler by then;
// removing it a second time does nothing.
void TstAbout::cleanup()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // The form goes first, since its AboutBox member points at the object that the next line
    // deletes.
    m_form.reset();
    m_about.reset();
}

// The one way the tests open the box. `inside` runs in the middle of the key press, while the
// box's modal loop is up, so it may capture locals of the caller by reference. A check that fails
// within `inside` leaves only that lambda: the box is still closed afterwards and the calling test
// goes on.
void TstAbout::whileShown(const std::function<void(TAboutBox &)> &inside)
{
    bool ran = false;
    auto seen = whenModal([&](QWidget *modal) {
        ran = true;
        QCOMPARE(modal, m_about.get());
        inside(*m_about);
        // `inside` may have closed the box itself, as the Esc and OK tests do. If it is still up
        // it has to be closed here, or the F1 key press below would not return.
        if (m_about->isVisible())
            m_about->reject();
    });
    // Returns only once the box is closed again, which is why the callback is set up before it and
    // its results can be checked right after it.
    QTest::keyClick(m_form->Richedit, Qt::Key_F1);
    QVERIFY(*seen);
    QVERIFY(ran);
    QVERIFY(!m_about->isVisible());
}

void TstAbout::design()
{
    whileShown([this](TAboutBox &box) {
        QCOMPARE(box.windowTitle(), QStringLiteral("Info"));
        const Qt::WindowFlags flags = box.windowFlags();
        // Window types share bits: Qt::Tool contains those of Qt::Dialog, so testing for single
        // bits could take one for the other. Masking out the whole type and comparing it for
        // equality tells them apart.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
        for (Qt::WindowType button : {Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint,
                                      Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint})
            QVERIFY(!(flags & button));
        QCOMPARE(box.size(), QSize(352, 198));
        // Equal limits mean that the user cannot resize the box.
        QCOMPARE(box.minimumSize(), box.maximumSize());
        // Modal for the whole program: the main window takes no input meanwhile.
        QCOMPARE(box.windowModality(), Qt::ApplicationModal);
        QCOMPARE(QApplication::activeModalWidget(), &box);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // manhattanLength() adds the horizontal and vertical distance, so a centre one pixel off
        // in both directions, 1 + 1 = 2, still passes. Centres of even sizes are rounded to whole
        // pixels.
        QVERIFY((box.frameGeometry().center() - screen.center()).manhattanLength() <= 2);

        QCOMPARE(box.Panel->geometry(), QRect(8, 8, 336, 182));
        QCOMPARE(box.ProgramIcon->geometry(), QRect(8, 12, 32, 32));
        QCOMPARE(box.ProgramIcon->hint(), QStringLiteral("Zeilenwerk 1.0"));
        QCOMPARE(box.Tamlo->geometry(), QRect(184, 8, 100, 144));
        QCOMPARE(box.Tamlo->hint(), QStringLiteral("Das bin ich"));
        QCOMPARE(box.Tamlo->cursor().shape(), Qt::PointingHandCursor);
        struct
        {
            zw::Label *label;
            const char *text;
            QPoint at;
            bool underline;
        } labels[] = {{box.ProductName, "Zeilenwerk", {88, 16}, false},
                      {box.Version, "Version 1.0", {88, 40}, false},
                      {box.Author, "Autor: Tamlo Brunzel", {8, 80}, true}};
        for (const auto &l : labels) {
            QCOMPARE(l.label->text(), QString::fromUtf8(l.text));
            QCOMPARE(l.label->pos(), l.at);
            QVERIFY(l.label->font().bold());
            QCOMPARE(l.label->font().underline(), l.underline);
            // A label no larger than its text keeps the hand cursor and the clicks of the author
            // line on the text itself.
            QCOMPARE(l.label->size(), l.label->sizeHint());
            QVERIFY(l.label->alignment() & Qt::AlignVCenter);
        }
        QCOMPARE(box.Author->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(box.Author->hint(), About::AuthorAddress);

        // The ampersand makes O the button's mnemonic; the "O" and "Alt+O" rows of keys() depend
        // on it.
        QCOMPARE(box.OKBitBtn->text(), QStringLiteral("&OK"));
        QCOMPARE(box.OKBitBtn->geometry(), QRect(8, 153, 50, 25));
        QVERIFY(!box.OKBitBtn->icon().isNull());
        QCOMPARE(box.OKBitBtn->iconSize(), QSize(18, 18));
        QCOMPARE(QApplication::focusWidget(), box.OKBitBtn);

        // The menu never shows; its items are there for their keys.
        QVERIFY(!box.MainMenu->isVisible());
        for (QAction *item : box.MainMenu->actions())
            QVERIFY(!item->isVisible());
        QCOMPARE(box.PopupMenu->actions(), QList<QAction *>{box.Websiteanzeigen});
        QCOMPARE(box.Websiteanzeigen->caption(), QStringLiteral("&Website anzeigen"));
        QCOMPARE(box.Websiteanzeigen->hint(), About::AuthorAddress);
    });
}

// `opens` expects the address exactly once, `closes` expects the box to go away. No row sets both,
// and rows with neither stand for keys that the box must swallow without effect.
void TstAbout::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("closes");
    const Qt::KeyboardModifiers none, ctrl(Qt::ControlModifier), shift(Qt::ShiftModifier),
        alt(Qt::AltModifier);
    // In the main window Ctrl+W, Ctrl+S and Ctrl+O are word wrap, Save As and Open.
    QTest::newRow("Ctrl+W") << int(Qt::Key_W) << ctrl << true << false;
    QTest::newRow("Ctrl+G") << int(Qt::Key_G) << ctrl << true << false;
    QTest::newRow("Ctrl+S") << int(Qt::Key_S) << ctrl << true << false;
    QTest::newRow("Ctrl+O") << int(Qt::Key_O) << ctrl << true << false;
    QTest::newRow("W") << int(Qt::Key_W) << none << true << false;
    // Modifiers count exactly: W opens the address with Ctrl or alone, but not once Shift is
    // added.
    QTest::newRow("Shift+W") << int(Qt::Key_W) << shift << false << false;
    QTest::newRow("Ctrl+Shift+W") << int(Qt::Key_W) << (ctrl | shift) << false << false;
    QTest::newRow("Ctrl+N") << int(Qt::Key_N) << ctrl << false << false;
    QTest::newRow("F1") << int(Qt::Key_F1) << none << false << true;
    QTest::newRow("Esc") << int(Qt::Key_Escape) << none << false << true;
    QTest::newRow("Enter") << int(Qt::Key_Return) << none << false << true;
    QTest::newRow("Space") << int(Qt::Key_Space) << none << false << true;
    // The same key has two meanings: O alone or with Alt presses OK, while Ctrl+O above opens the
    // address.
    QTest::newRow("O") << int(Qt::Key_O) << none << false << true;
    QTest::newRow("Alt+O") << int(Qt::Key_O) << alt << false << true;
}

// Results are gathered in locals while the box is up and checked after whileShown() has returned,
// where a failed check ends the whole test and not just the lambda.
void TstAbout::keys()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, opens);
    QFETCH(bool, closes);
    const QString titleBefore = m_form->windowTitle();
    bool closed = false;
    bool focused = false;
    whileShown([&](TAboutBox &box) {
        // On a busy machine the focus may reach the box a moment after it shows.
        focused = QTest::qWaitFor([&box] {
            QWidget *focus = QApplication::focusWidget();
            // Either the box itself or one of its children may hold the focus; the key then goes
            // to whichever it is, as a real key press would.
            return focus && (focus == &box || box.isAncestorOf(focus));
        });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
        // A mnemonic presses its button as an animated click, a moment later.
        closed = QTest::qWaitFor([&box] { return !box.isVisible(); }, closes ? 2000 : 200);
    });
    QVERIFY(focused);
    QCOMPARE(closed, closes);
    QCOMPARE(m_urls.opened, opens ? QList<QUrl>{QUrl(About::AuthorAddress)} : QList<QUrl>{});
    // Nothing of it reached the main window.
    QVERIFY(!m_form->Zeilenumbruch->isChecked());
    // A bare W or O that slipped past the box would show here as a typed letter.
    QVERIFY(m_form->Richedit->text().isEmpty());
    QCOMPARE(m_form->windowTitle(), titleBefore);
}

void TstAbout::clicksOpenTheAddress()
{
    whileShown([this](TAboutBox &box) {
        for (QWidget *control :
             {static_cast<QWidget *>(box.Author), static_cast<QWidget *>(box.Tamlo)}) {
            QTest::mouseClick(control, Qt::LeftButton);
            QVERIFY(box.isVisible());
        }
        // The icon and the plain labels are not links.
        QTest::mouseClick(box.ProgramIcon, Qt::LeftButton);
        QTest::mouseClick(box.ProductName, Qt::LeftButton);
        // Four clicks so far, two on links and two on plain controls, so the count must still be
        // 2.
        QCOMPARE(m_urls.opened.size(), 2);
        QTest::mouseClick(box.OKBitBtn, Qt::LeftButton);
        QVERIFY(!box.isVisible());
    });
    QCOMPARE(m_urls.opened, QList<QUrl>(2, QUrl(About::AuthorAddress)));
}

void TstAbout::hintsReachStatusPanel()
{
    whileShown([this](TAboutBox &box) {
        struct
        {
            QWidget *control;
            QString hint;
        } rows[] = {{box.ProgramIcon, QStringLiteral("Zeilenwerk 1.0")},
                    {box.Author, About::AuthorAddress},
                    {box.Tamlo, QStringLiteral("Das bin ich")}};
        for (const auto &row : rows) {
            const QPoint centre = row.control->rect().center();
            // The event is made by hand, with the same point in control, window and screen
            // coordinates, so the test does not depend on where the real pointer is.
            QEnterEvent enter(centre, row.control->mapTo(row.control->window(), centre),
                              row.control->mapToGlobal(centre));
            QApplication::sendEvent(row.control, &enter);
            // sendEvent() returns after the event is handled, so the panel can be read at once.
            // The tooltip below may take a moment and is waited for.
            QCOMPARE(m_form->StatusBar->panelText(0), row.hint);
            QHelpEvent tip(QEvent::ToolTip, centre, row.control->mapToGlobal(centre));
            QApplication::sendEvent(row.control, &tip);
            QTRY_VERIFY(QToolTip::isVisible());
            QCOMPARE(QToolTip::text(), row.hint);
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(row.control, &leave);
            // Leaving the control has to clear the panel, or the hint would stay in the main
            // window after the pointer has gone.
            QCOMPARE(m_form->StatusBar->panelText(0), QString());
        }
        QToolTip::hideText();
    });
}

void TstAbout::contextMenuOpensTheAddress()
{
    for (const char *name : {"Author", "Tamlo"}) {
        // Both passes share one recorder, and the check at the end of each pass expects exactly
        // one address.
        m_urls.opened.clear();
        QString hintShown;
        bool menuSeen = false;
        whileShown([&](TAboutBox &box) {
            QWidget *control = box.findChild<QWidget *>(QString::fromLatin1(name));
            // Scheduled before the right click, because an open menu may hold up the code that
            // opened it. The timer fires from the event loop in either case.
            QTimer::singleShot(50, &box, [&] {
                auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                // Without a menu `menuSeen` stays false, and the check after whileShown() fails
                // with the control's name.
                if (!menu)
                    return;
                menuSeen = menu == box.PopupMenu;
                // Highlighting the item, as hovering does, sends its hint to the main window's
                // panel. The hint is read before the item is triggered and the menu closed.
                menu->setActiveAction(box.Websiteanzeigen);
                hintShown = m_form->StatusBar->panelText(0);
                // Triggering the action directly does not close the menu as a click on it would,
                // hence the close() that follows.
                box.Websiteanzeigen->activate(QAction::Trigger);
                menu->close();
            });
            // The menu opens as the right button comes up.
            QTest::mousePress(control, Qt::RightButton);
            QTest::mouseRelease(control, Qt::RightButton);
            QVERIFY(box.isVisible());
        });
        QVERIFY2(menuSeen, name);
        QCOMPARE(hintShown, About::AuthorAddress);
        QCOMPARE(m_urls.opened, QList<QUrl>{QUrl(About::AuthorAddress)});
    }
}

void TstAbout::accessibility()
{
    whileShown([this](TAboutBox &box) {
        struct
        {
            QWidget *control;
            QAccessible::Role role;
            QString name;
            QStringList actions;
        } rows[] = {
            {box.Panel, QAccessible::Pane, QStringLiteral("Info über den Editor"), {}},
            {box.ProgramIcon, QAccessible::Graphic, QStringLiteral("Zeilenwerk 1.0"), {}},
            {box.ProductName, QAccessible::StaticText, QStringLiteral("Zeilenwerk"), {}},
            {box.Version, QAccessible::StaticText, QStringLiteral("Version 1.0"), {}},
            {box.Author,
             QAccessible::Link,
             QStringLiteral("Autor: Tamlo Brunzel"),
             {QAccessibleActionInterface::pressAction(),
              QAccessibleActionInterface::showMenuAction()}},
            {box.Tamlo,
             QAccessible::Graphic,
             QStringLiteral("Das bin ich"),
             {QAccessibleActionInterface::pressAction(),
              QAccessibleActionInterface::showMenuAction()}},
            {box.OKBitBtn,
             QAccessible::Button,
             QStringLiteral("OK"),
             {QAccessibleActionInterface::pressAction(),
              QAccessibleActionInterface::setFocusAction()}},
        };
        for (const auto &row : rows) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(row.control);
            QVERIFY2(iface, qPrintable(row.control->objectName()));
            QCOMPARE(iface->role(), row.role);
            // The name is what a reader speaks, so the button's "&OK" has to arrive as "OK",
            // without the mnemonic mark.
            QCOMPARE(iface->text(QAccessible::Name), row.name);
            QVERIFY(!iface->state().invisible);
            // Being clickable is not enough for the linked state: Tamlo offers a press action too,
            // but is a graphic and must not be reported as a link.
            QCOMPARE(bool(iface->state().linked), row.role == QAccessible::Link);
            QCOMPARE(bool(iface->state().hasPopup),
                     row.actions.contains(QAccessibleActionInterface::showMenuAction()));
            // Compared as lists, so the order of the actions counts as well.
            QCOMPARE(actionsOf(iface), row.actions);
        }
        // What the box says is read out as it opens, with its title.
        QAccessibleInterface *dialog = QAccessible::queryAccessibleInterface(&box);
        QCOMPARE(dialog->role(), QAccessible::Dialog);
        QCOMPARE(dialog->text(QAccessible::Name), QStringLiteral("Info"));
        QCOMPARE(dialog->text(QAccessible::Description),
                 QStringLiteral("Zeilenwerk, Version 1.0, Autor: Tamlo Brunzel"));
        QAccessibleInterface *author = QAccessible::queryAccessibleInterface(box.Author);
        QCOMPARE(author->text(QAccessible::Description), About::AuthorAddress);
        QVERIFY(author->state().focusable);
        QVERIFY(QAccessible::queryAccessibleInterface(box.OKBitBtn)->state().focused);
        // A reader's press is answered first, then runs the click.
        author->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Still empty here, because the press must not open the address from within doAction().
        // The next line runs the event loop until the deferred click has come through.
        QVERIFY(m_urls.opened.isEmpty());
        QTRY_COMPARE(m_urls.opened.size(), 1);
    });
}

void TstAbout::authorLinkTakesTheFocus_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
    // The keypad's Enter has a key code of its own and carries the keypad modifier, so code that
    // knows only Key_Return, or insists on no modifiers, would miss it.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter)
                                  << Qt::KeyboardModifiers(Qt::KeypadModifier);
    QTest::newRow("Space") << int(Qt::Key_Space) << Qt::KeyboardModifiers();
}

// Tab reaches the author link after OK, and back; on the link Enter and
// Space open the address as a click does, and the box stays open.
void TstAbout::authorLinkTakesTheFocus()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    whileShown([&](TAboutBox &box) {
        // Waited for, since the focus may arrive a little after the box shows; a Tab sent earlier
        // could start from the wrong place.
        QTRY_COMPARE(QApplication::focusWidget(), box.OKBitBtn);
        QTest::keyClick(box.OKBitBtn, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), box.Author);
        QVERIFY(QAccessible::queryAccessibleInterface(box.Author)->state().focused);
        QTest::keyClick(box.Author, Qt::Key(key), modifiers);
        QCOMPARE(m_urls.opened, QList<QUrl>{QUrl(About::AuthorAddress)});
        QVERIFY(box.isVisible());
        // Other keys do what they do anywhere in the box.
        QTest::keyClick(box.Author, Qt::Key_A);
        QCOMPARE(m_urls.opened.size(), 1);
        QTest::keyClick(box.Author, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), box.OKBitBtn);
        // Qt reports Shift+Tab as Key_Backtab with Shift held, so that is what the test sends.
        // With two stops, Tab and Shift+Tab both lead from one to the other.
        QTest::keyClick(box.OKBitBtn, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), box.Author);
        QTest::keyClick(box.Author, Qt::Key_Escape);
        QVERIFY(!box.isVisible());
    });
    QCOMPARE(m_urls.opened.size(), 1);
}

// Puts a script named xdg-open first in PATH and reads back what it was called with, so the
// address is followed out of the program and into another process.
void TstAbout::addressGoesToXdgOpen()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("the desktop's URL opener is reached under X11 only");
    // With the recorder still registered, Qt would hand the address to it and start no opener.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    const QString record = bin.filePath("opened");
    {
        // The block closes the file before the script is needed: its text must be on disk, and
        // Linux refuses to run a file that is still open for writing.
        QFile opener(bin.filePath("xdg-open"));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        // The script writes one line per argument to a ".part" file and then renames it. The final
        // name therefore appears only with its content complete, and waiting for the file to exist
        // is enough.
        opener.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.toUtf8() + ".part'\nmv '" +
                     record.toUtf8() + ".part' '" + record.toUtf8() + "'\n");
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Put in front so that this xdg-open is found first; the old entries stay because the script
    // needs mv. The change lasts for the rest of the process.
    qputenv("PATH", bin.path().toUtf8() + ':' + qgetenv("PATH"));
    whileShown([&](TAboutBox &box) {
        box.Author->click();
        // Another process has to start and finish first, hence the longer limit of ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
        QVERIFY(box.isVisible());
    });
    QFile opened(record);
    QVERIFY(opened.open(QIODevice::ReadOnly));
    // One argument gives one line. Had the opener received a second argument, a further line would
    // make this comparison fail.
    QCOMPARE(QString::fromUtf8(opened.readAll()), About::AuthorAddress + QLatin1Char('\n'));
}

QTEST_MAIN(TstAbout)
#include "tst_about.moc"
