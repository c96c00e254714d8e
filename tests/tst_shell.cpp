// SPDX-License-Identifier: GPL-3.0-or-later
// The main window, its menus and the way key presses reach menu items,
// driven through the real window on the offscreen platform.
#include "MenuDesigns.h"
#include "TestSupport.h"

#include "about/AboutBox.h"
#include "core/PlatformError.h"
#include "dialogs/FindDialog.h"
#include "editor/TextForm.h"
#include "textarea/TextArea.h"
#include "widgets/ErrorBox.h"
#include "widgets/KeyCode.h"
#include "widgets/MenuItem.h"
#include "widgets/ShortcutDispatcher.h"
#include "widgets/StatusBar.h"
#include "widgets/ToolBar.h"

#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionMenuItem>
#include <QTest>
#include <QWindow>

using namespace testing;
using zw::MenuItem;
using namespace zw::KeyCode;

namespace {

// Counts the presses of one key that get through to a widget, that is, past
// the application's filters. (QTest presses the modifier keys on their own first.)
class KeyCounter : public QObject
{
public:
    // The counter has no parent and lives on a test's stack. That is fine because Qt drops an
    // event filter when the filter object is destroyed, so the widget may outlive it.
    KeyCounter(QWidget *widget, int key) : m_key(key) { widget->installEventFilter(this); }
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Releases and the ShortcutOverride event that Qt may send ahead of a press have other
        // types, so one keystroke counts once.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == m_key)
            ++presses;
        // Returning false passes the event on, so counting does not change what the widget does
        // with the key.
        return false;
    }

private:
    int m_key;
};

// Replaces every item's handler by one that records the item's name.
std::shared_ptr<QStringList> recordClicks(TTextForm &form)
{
    // The list is shared between the caller and the handlers. The handlers stay in the items after
    // the test function has returned, and their copies of the pointer keep the list alive until
    // the form is destroyed.
    auto ran = std::make_shared<QStringList>();
    // The search is recursive, so it also finds items nested below the form's direct children.
    // Replacing their handlers means that a key wrongly matched to an item shows up as a name in
    // the list instead of opening a real dialog.
    const QList<MenuItem *> items = form.findChildren<MenuItem *>();
    for (MenuItem *item : items)
        item->onClick = [ran, item] { ran->append(item->objectName()); };
    return ran;
}

} // namespace

// Qt Test calls init() before and cleanup() after each data row, so a test may disable items,
// replace handlers or close the window without affecting the next one. A slot ending in _data
// supplies the rows for the test of the same name, and its column names and types must match the
// QFETCH lines there.
class TstShell : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowAtStart();
    void tabStaysInTextArea_data();
    void tabStaysInTextArea();
    void menuDesign_data();
    void menuDesign();
    void keyCodes_data();
    void keyCodes();
    void keysWithoutItemReachTextArea_data();
    void keysWithoutItemReachTextArea();
    void disabledItemSwallowsItsKey_data();
    void disabledItemSwallowsItsKey();
    void enabledChainDecides_data();
    void enabledChainDecides();
    void shortcutOpensItsDialog_data();
    void shortcutOpensItsDialog();
    void contextMenuWinsTheSearch();
    void failingHandlerShowsErrorBox();
    void errorBoxText_data();
    void errorBoxText();
    void checkOnlyFollowsHandler_data();
    void checkOnlyFollowsHandler();
    void beendenClosesLikeCloseButton_data();
    void beendenClosesLikeCloseButton();
    void popupWhileModal();
    void framedWindowsArePlacedByTheFrame_data();
    void framedWindowsArePlacedByTheFrame();

private:
    // Types plain text into the text area, as keys.
    void type(const QString &text) { QTest::keyClicks(m_form->Richedit, text); }

    std::unique_ptr<TTextForm> m_form;
    // The form gets a plain pointer to this box while ownership stays here, so the box has to
    // outlive the form.
    std::unique_ptr<TAboutBox> m_about;
};

void TstShell::init()
{
    // If this check fails, Qt Test does not run the test function, which is why the tests use
    // m_form without a null check.
    QVERIFY(testing::openForm(m_form, testing::Shown::Active, [this](TTextForm &form) {
        m_about = std::make_unique<TAboutBox>();
        form.AboutBox = m_about.get();
    }));
}

void TstShell::cleanup()
{
    // The form goes first because it still refers to the About box; the other order would leave it
    // with a dangling pointer while its destructor runs.
    m_form.reset();
    m_about.reset();
}

void TstShell::windowAtStart()
{
    TTextForm &form = *m_form;
    QCOMPARE(form.objectName(), QStringLiteral("TextForm"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Zeilenwerk"));
    QCOMPARE(form.centralWidget()->size(), QSize(675, 450));
    // The window is exactly as wide as its central area and taller by the menu bar alone, so no
    // other bar may take room outside the central widget.
    QCOMPARE(form.size(), QSize(675, 450 + form.MainMenu->height()));
    QCOMPARE(form.Richedit->objectName(), QStringLiteral("Richedit"));
    QCOMPARE(QApplication::focusWidget(), form.Richedit);
}

void TstShell::tabStaysInTextArea_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Tab") << Qt::KeyboardModifiers();
    QTest::newRow("Shift+Tab") << Qt::KeyboardModifiers(Qt::ShiftModifier);
}

// No other control of the window takes the focus, and no tab is typed.
void TstShell::tabStaysInTextArea()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    type(QStringLiteral("a"));
    QTest::keyClick(m_form->Richedit, Qt::Key_Tab, modifiers);
    type(QStringLiteral("b"));
    // A typed tab would give "a", tab, "b". The text alone does not prove that the focus stayed,
    // because QTest sends keys straight to the widget it is given, so the focus is compared
    // separately.
    QCOMPARE(m_form->Richedit->text(), QStringLiteral("ab"));
    QCOMPARE(QApplication::focusWidget(), m_form->Richedit);
}

void TstShell::menuDesign_data()
{
    // The row carries an index instead of the design itself because the test also needs the
    // position, to find the matching title in the menu bar.
    QTest::addColumn<int>("index");
    for (int i = 0; i < menuDesigns().size(); ++i)
        QTest::newRow(menuDesigns()[i].name) << i;
}

void TstShell::menuDesign()
{
    QFETCH(int, index);
    const MenuDesign &design = menuDesigns()[index];
    TTextForm &form = *m_form;

    QMenu *menu = nullptr;
    // The context menu is in the table but not in the menu bar, so it has no title to compare and
    // is taken from the form directly.
    if (qstrcmp(design.name, "PopupMenu") == 0) {
        menu = form.PopupMenu;
        QCOMPARE(menu->objectName(), QStringLiteral("PopupMenu"));
    } else {
        // The menu bar holds the titles in the order of the table.
        const QList<QAction *> titles = form.MainMenu->actions();
        // One table entry, the context menu, has no title. It has to be the last entry, since
        // titles are looked up by table index: with five entries, 0 to 3 are titles and 4 is the
        // context menu. Placed earlier, it would shift the titles after it by one.
        QCOMPARE(titles.size(), menuDesigns().size() - 1);
        auto *title = qobject_cast<MenuItem *>(titles.at(index));
        QVERIFY(title);
        QCOMPARE(title->objectName(), QString::fromUtf8(design.name));
        QCOMPARE(title->caption(), QString::fromUtf8(design.caption));
        QCOMPARE(title->text(), QString::fromUtf8(design.caption));
        QCOMPARE(title->hint(), QString::fromUtf8(design.hint));
        QVERIFY(title->isEnabled());
        menu = title->menu();
        QVERIFY(menu);
    }

    const QList<QAction *> actions = menu->actions();
    // This must pass before the loop, which uses one index for both lists; on a mismatch QCOMPARE
    // leaves the function, so design.items[i] stays in range.
    QCOMPARE(actions.size(), design.items.size());
    for (int i = 0; i < actions.size(); ++i) {
        const ItemDesign &d = design.items[i];
        const QString name = QString::fromUtf8(d.name);
        auto *item = qobject_cast<MenuItem *>(actions[i]);
        QVERIFY2(item, qPrintable(name));
        QCOMPARE(item->objectName(), name);
        const QString caption = QString::fromUtf8(d.caption);
        // A caption of a single "-" marks a separator. The item keeps the "-" as its caption
        // although its text is empty.
        const bool separator = caption == QLatin1String("-");
        QCOMPARE(item->isSeparator(), separator);
        QCOMPARE(item->caption(), caption);
        // The item's text is its caption alone: the menu draws the shortcut
        // beside it, and Qt itself never gets it.
        const QString shortCut = QString::fromUtf8(d.shortCut);
        QCOMPARE(zw::KeyCode::text(item->shortCut()), shortCut);
        // A separator shows its line only, no text.
        QCOMPARE(item->text(), separator ? QString() : caption);
        if (!separator) {
            QStyleOptionMenuItem option;
            // Qt's menu styles draw what follows a tab in the shortcut column, so a caption "Abc"
            // with the shortcut "Strg+N" must arrive here as "Abc", tab, "Strg+N". The cast is
            // unchecked and relies on the menu being a zw::Menu.
            static_cast<zw::Menu *>(menu)->initStyleOption(&option, item);
            QCOMPARE(option.text,
                     shortCut.isEmpty() ? caption : caption + QLatin1Char('\t') + shortCut);
            // The comparison is with Checked, not Checkable: a checkable item that is currently
            // unchecked must be drawn like a plain item, without an empty box.
            QCOMPARE(option.checkType != QStyleOptionMenuItem::NotCheckable,
                     bool(d.flags & Checked));
        }
        // shortcut() is QAction's own key sequence and shortCut() the item's key code; the two
        // names differ in one capital letter. The first must stay empty, or Qt would handle the
        // key as well.
        QVERIFY2(item->shortcut().isEmpty(), qPrintable(name));
        QCOMPARE(item->hint(), QString::fromUtf8(d.hint));
        QCOMPARE(item->isVisible(), !(d.flags & HiddenAtStart));
        // Hidden items too: Qt reports them disabled, the item its own state.
        QVERIFY2(item->isEnabled() == (!(d.flags & Disabled) && !(testing::needsPrinter(name) &&
                                                                  m_form->noPrinterInstalled())),
                 qPrintable(name));
        // The check mark the menu draws and the item's own state agree.
        QCOMPARE(item->isCheckable(), bool(d.flags & Checkable));
        QCOMPARE(item->isChecked(), bool(d.flags & Checked));
        // QAction::isChecked() is not virtual, so the cast reads the state Qt keeps while the line
        // above reads the item's. Both are compared because they could drift apart.
        QCOMPARE(static_cast<QAction *>(item)->isChecked(), bool(d.flags & Checked));
    }
}

void TstShell::keyCodes_data()
{
    // A code is the key's value plus modifier bits. By these rows Shift is 0x2000, Ctrl 0x4000 and
    // Alt 0x8000, so Shift+Ctrl+F12 is 0x2000 + 0x4000 + 0x7B = 0x607B, and Ctrl+N is 0x4000 +
    // 0x4E = 0x404E.
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("Ctrl+N") << int(Qt::Key_N) << Qt::KeyboardModifiers(Qt::ControlModifier)
                            << 0x404E << QStringLiteral("Strg+N");
    QTest::newRow("Alt+X") << int(Qt::Key_X) << Qt::KeyboardModifiers(Qt::AltModifier) << 0x8058
                           << QStringLiteral("Alt+X");
    QTest::newRow("F3") << int(Qt::Key_F3) << Qt::KeyboardModifiers() << 0x72
                        << QStringLiteral("F3");
    QTest::newRow("Shift+Ctrl+F12")
        << int(Qt::Key_F12) << Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::ControlModifier)
        << 0x607B << QStringLiteral("Umsch+Strg+F12");
    QTest::newRow("Ctrl+digit") << int(Qt::Key_5) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                << 0x4035 << QStringLiteral("Strg+5");
    // A key without a code gives 0 even with Ctrl held. The modifier bit must not survive alone as
    // 0x4000, and 0 turns into an empty text, which is also what an item without a shortcut shows.
    QTest::newRow("unknown key") << int(Qt::Key_unknown)
                                 << Qt::KeyboardModifiers(Qt::ControlModifier) << 0 << QString();
}

void TstShell::keyCodes()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, code);
    QFETCH(QString, text);
    const QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QCOMPARE(int(zw::KeyCode::fromEvent(event)), code);
    QCOMPARE(zw::KeyCode::text(zw::ShortCut(code)), text);
}

void TstShell::keysWithoutItemReachTextArea_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    // N and F12 are keys that items answer to with other modifiers: Ctrl+N and plain F12. With all
    // of these held, the key has to count as a different one, so extra modifiers may not simply be
    // ignored.
    const Qt::KeyboardModifiers all = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                                      Qt::MetaModifier | Qt::KeypadModifier;
    QTest::newRow("unknown key") << int(Qt::Key_unknown) << Qt::KeyboardModifiers();
    QTest::newRow("unknown key, Ctrl")
        << int(Qt::Key_unknown) << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("N, every modifier") << int(Qt::Key_N) << all;
    QTest::newRow("F12, every modifier") << int(Qt::Key_F12) << all;
}

// A key no item has is not swallowed and runs nothing.
void TstShell::keysWithoutItemReachTextArea()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    const std::shared_ptr<QStringList> ran = recordClicks(*m_form);
    KeyCounter reached(m_form->Richedit, key);
    const QKeyEvent event(QEvent::KeyPress, key, modifiers);
    // The dispatcher is asked directly first, then the same key goes through the window. The first
    // call must not deliver anything to the text area itself, or the count below would be 2.
    QVERIFY(!zw::ShortcutDispatcher::instance().dispatch(m_form->Richedit, event));
    // With its own text: QTest cannot make one up for an unknown key.
    QTest::sendKeyEvent(QTest::Press, m_form->Richedit, Qt::Key(key), QString(), modifiers);
    QCOMPARE(reached.presses, 1);
    QCOMPARE(*ran, QStringList());
}

void TstShell::disabledItemSwallowsItsKey_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("key");
    QTest::newRow("Rückgängig, Ctrl+Z") << QStringLiteral("Rueckgaengig") << int(Qt::Key_Z);
    QTest::newRow("Ausschneiden, Ctrl+X") << QStringLiteral("Ausschneiden") << int(Qt::Key_X);
    QTest::newRow("Kopieren, Ctrl+C") << QStringLiteral("Kopieren") << int(Qt::Key_C);
    QTest::newRow("Einfügen, Ctrl+V") << QStringLiteral("Einfuegen") << int(Qt::Key_V);
}

// The text area's own undo, cut, copy and paste must not run behind a
// disabled item's back.
void TstShell::disabledItemSwallowsItsKey()
{
    QFETCH(QString, item);
    QFETCH(int, key);
    TTextForm &form = *m_form;
    // Typed, so the text area has something to undo, then saved, as it were.
    type(QStringLiteral("abc"));
    form.MarkUnmodified();
    // Selection and clipboard first: they enable their items themselves.
    form.Richedit->setSelection(0, 3);
    // The clipboard text differs from the selected "abc", so each of the four actions would leave
    // a trace: undo and cut change the text, cut and copy put "abc" on the clipboard, and paste
    // replaces the selection with "Zwischenablage".
    QApplication::clipboard()->setText(QStringLiteral("Zwischenablage"));
    auto *menuItem = form.findChild<MenuItem *>(item);
    QVERIFY(menuItem);
    menuItem->setEnabled(false);

    KeyCounter reached(form.Richedit, key);
    QTest::keyClick(form.Richedit, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(form.Richedit->text(), QStringLiteral("abc"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Zwischenablage"));
    // The unchanged text is not enough, as the text area might ignore the key for reasons of its
    // own; the press must not even arrive.
    QCOMPARE(reached.presses, 0);
}

void TstShell::enabledChainDecides_data()
{
    QTest::addColumn<bool>("menuEnabled");
    QTest::addColumn<bool>("itemEnabled");
    QTest::addColumn<bool>("itemVisible");
    QTest::addColumn<bool>("runs");
    QTest::newRow("both enabled") << true << true << true << true;
    QTest::newRow("menu disabled") << false << true << true << false;
    QTest::newRow("item disabled") << true << false << true << false;
    // Visibility has no say in the result: this row runs like "both enabled", while the two hidden
    // rows below fail because of the item's or the menu's enabled state.
    QTest::newRow("hidden item") << true << true << false << true;
    QTest::newRow("hidden item disabled") << true << false << false << false;
    QTest::newRow("hidden item in a disabled menu") << false << true << false << false;
}

// A found item always swallows its key; it runs only when it and its menu are
// enabled, whether it is shown or not.
void TstShell::enabledChainDecides()
{
    QFETCH(bool, menuEnabled);
    QFETCH(bool, itemEnabled);
    QFETCH(bool, itemVisible);
    QFETCH(bool, runs);
    TTextForm &form = *m_form;
    type(QStringLiteral("Text"));
    form.Datei->setEnabled(menuEnabled);
    // Either order: hidden after its state was set, or set while hidden.
    if (itemEnabled) {
        // The row "hidden item" takes this branch: the item is hidden, then enabled while hidden,
        // and must still run. The disabled rows take the other branch, where hiding comes second
        // and must not lose the disabled state.
        form.Neu->setVisible(itemVisible);
        form.Neu->setEnabled(itemEnabled);
    } else {
        form.Neu->setEnabled(itemEnabled);
        form.Neu->setVisible(itemVisible);
    }
    int neu = 0;
    form.Neu->onClick = [&neu] { ++neu; };
    KeyCounter reached(form.Richedit, Qt::Key_N);
    QTest::keyClick(form.Richedit, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(neu, runs ? 1 : 0);
    // This is expected in the rows where nothing runs, too: a disabled item still keeps its key
    // from the text area.
    QCOMPARE(reached.presses, 0);
    QCOMPARE(form.Richedit->text(), QStringLiteral("Text"));
}

void TstShell::shortcutOpensItsDialog_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("hidden F12Key")
        << int(Qt::Key_F12) << Qt::KeyboardModifiers() << QStringLiteral("SaveDialog");
    QTest::newRow("hidden F1Key") << int(Qt::Key_F1) << Qt::KeyboardModifiers()
                                  << QStringLiteral("AboutBox");
    QTest::newRow("Ctrl+S is Save As")
        << int(Qt::Key_S) << Qt::KeyboardModifiers(Qt::ControlModifier)
        << QStringLiteral("SaveDialog");
    QTest::newRow("Ctrl+O") << int(Qt::Key_O) << Qt::KeyboardModifiers(Qt::ControlModifier)
                            << QStringLiteral("OpenDialog");
}

void TstShell::shortcutOpensItsDialog()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, dialog);
    TTextForm &form = *m_form;
    // Save enabled, as after an edit: Ctrl+S must still be Save As.
    form.Speichern->setEnabled(true);
    int speichern = 0;
    // Counting in place of saving shows whether Ctrl+S went to Speichern, which is enabled here
    // and would otherwise be a plausible target.
    form.Speichern->onClick = [&speichern] { ++speichern; };
    KeyCounter reached(form.Richedit, key);

    // The script has to be in place before the key is pressed. A modal dialog runs its own event
    // loop inside keyClick(), which returns only once the dialog has been closed, so nothing after
    // that line could close it.
    ModalScript script({[](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Escape); }});
    QTest::keyClick(form.Richedit, Qt::Key(key), modifiers);
    QCOMPARE(script.names(), QStringList{dialog});
    QCOMPARE(speichern, 0);
    QCOMPARE(reached.presses, 0);
    QVERIFY(!QApplication::activeModalWidget());
}

void TstShell::contextMenuWinsTheSearch()
{
    TTextForm &form = *m_form;
    QStringList ran;
    form.Allesauswaehlen->onClick = [&ran] { ran << QStringLiteral("Allesauswaehlen"); };
    form.Allesauswaehlen1->onClick = [&ran] { ran << QStringLiteral("Allesauswaehlen1"); };
    form.Allesauswaehlen1->setShortCut(ctrl('A'));
    QTest::keyClick(form.Richedit, Qt::Key_A, Qt::ControlModifier);
    // Comparing the whole list checks two things: that the context menu's item was found, and that
    // the search stopped there, since one press may run one handler at most.
    QCOMPARE(ran, QStringList{QStringLiteral("Allesauswaehlen1")});
}

void TstShell::failingHandlerShowsErrorBox()
{
    TTextForm &form = *m_form;
    type(QStringLiteral("Text"));
    // The exception starts inside key handling, and Qt's event delivery does not support
    // exceptions passing through it. It has to be caught around the handler and turned into a box.
    form.Neu->onClick = [] { throw zw::PlatformError(QStringLiteral("Kaputt")); };
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    ModalScript script({[&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return;
        // Icon and button texts are copied while the box is open, because it may be gone when
        // keyClick() returns; the click that closes it therefore comes last.
        icon = box->icon();
        for (QAbstractButton *button : box->buttons())
            buttons << button->text();
        box->buttons().constFirst()->click();
    }});
    KeyCounter reached(form.Richedit, Qt::Key_N);
    QTest::keyClick(form.Richedit, Qt::Key_N, Qt::ControlModifier);
    // Comparing the names first also proves that one dialog was seen, so seen[0] below exists.
    QCOMPARE(script.names(), QStringList{QStringLiteral("ErrorBox")});
    QCOMPARE(script.seen[0].title, QStringLiteral("Zeilenwerk"));
    // The handler threw "Kaputt"; the full stop is added on the way to the box, by the rule that
    // errorBoxText() is tested for.
    QCOMPARE(script.seen[0].text, QStringLiteral("Kaputt."));
    QCOMPARE(buttons, QStringList{QStringLiteral("OK")});
    QCOMPARE(icon, QMessageBox::Critical);
    // A handler that fails has still used up its key; otherwise the text area would get Ctrl+N
    // after the error box.
    QCOMPARE(reached.presses, 0);
    QCOMPARE(form.Richedit->text(), QStringLiteral("Text"));
}

void TstShell::errorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << QStringLiteral("abc") << QStringLiteral("abc.");
    QTest::newRow("full stop") << QStringLiteral("abc.") << QStringLiteral("abc.");
    QTest::newRow("'!' sorts before '.'") << QStringLiteral("abc!") << QStringLiteral("abc!");
    // An empty message has no last character to look at and must stay empty, not become a lone
    // full stop.
    QTest::newRow("empty") << QString() << QString();
    // The two spaces must survive: the text is extended at its end but not tidied up inside.
    QTest::newRow("empty name in the middle")
        << QStringLiteral("Datei  kann nicht geöffnet werden")
        << QStringLiteral("Datei  kann nicht geöffnet werden.");
    QTest::newRow("umlaut last") << QStringLiteral("schön") << QStringLiteral("schön.");
}

void TstShell::errorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(zw::errorBoxText(message), shown);
}

void TstShell::checkOnlyFollowsHandler_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("bar");
    QTest::newRow("Symbolleiste") << QStringLiteral("Symbolleiste") << QStringLiteral("ToolBar");
    QTest::newRow("Statusleiste") << QStringLiteral("Statusleiste") << QStringLiteral("StatusBar");
}

// Chosen through its menu, a checked item changes only as its handler says;
// without a handler it keeps its check.
void TstShell::checkOnlyFollowsHandler()
{
    QFETCH(QString, item);
    QFETCH(QString, bar);
    TTextForm &form = *m_form;
    auto *menuItem = form.findChild<MenuItem *>(item);
    auto *barWidget = form.findChild<QWidget *>(bar);
    QVERIFY(menuItem && barWidget);
    QMenu *menu = form.Ansicht->menu();

    // A real click in the open menu is used because that is where Qt flips a checkable action by
    // itself, the very thing the item has to prevent or undo. popup() returns at once, unlike
    // exec(), so the test can go on to click. A failed check leaves just this lambda, though the
    // test is still marked as failed.
    const auto choose = [&] {
        menu->popup(form.mapToGlobal(QPoint(20, 20)));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menuItem).center());
        // The menu closes through the event loop, so the wait is needed before the state is
        // compared or the menu is opened again.
        QTRY_VERIFY(!menu->isVisible());
    };
    // Both bars start out shown and checked: the first choice hides the bar and the second brings
    // it back, ending in the checked state that the last part starts from.
    for (const bool shown : {false, true}) {
        choose();
        QCOMPARE(menuItem->isChecked(), shown);
        QCOMPARE(static_cast<QAction *>(menuItem)->isChecked(), shown);
        QCOMPARE(barWidget->isVisible(), shown);
    }

    // With no handler left, Qt's own toggle would turn the check from true to false; the item has
    // to stay at true.
    menuItem->onClick = {};
    choose();
    QCOMPARE(menuItem->isChecked(), true);
    QCOMPARE(static_cast<QAction *>(menuItem)->isChecked(), true);
}

void TstShell::beendenClosesLikeCloseButton_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QStringList>("modals");
    QTest::addColumn<bool>("closed");
    QTest::newRow("menu item") << QStringLiteral("menu") << false << QStringList() << true;
    QTest::newRow("Alt+X") << QStringLiteral("key") << false << QStringList() << true;
    QTest::newRow("toolbar button") << QStringLiteral("button") << false << QStringList() << true;
    // Like the close button, Beenden asks first; Abbrechen keeps the window.
    QTest::newRow("modified, cancelled")
        << QStringLiteral("menu") << true << QStringList{QStringLiteral("ConfirmBox")} << false;
}

void TstShell::beendenClosesLikeCloseButton()
{
    QFETCH(QString, how);
    QFETCH(bool, modified);
    QFETCH(QStringList, modals);
    QFETCH(bool, closed);
    TTextForm &form = *m_form;
    if (modified)
        type(QStringLiteral("x"));
    // The step is used in the modified row alone, where Escape answers the prompt as Abbrechen
    // would. In the other rows a dialog that appears unexpectedly is recorded and makes the name
    // list differ from the empty one.
    ModalScript script({[](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Escape); }});
    if (how == QLatin1String("menu"))
        form.Beenden->trigger();
    else if (how == QLatin1String("key"))
        QTest::keyClick(form.Richedit, Qt::Key_X, Qt::AltModifier);
    else
        QTest::mouseClick(form.ExitButton, Qt::LeftButton);
    QCOMPARE(script.names(), modals);
    // The form is still read after closing, so closing may hide the window but not delete it;
    // m_form remains the owner.
    QCOMPARE(form.isVisible(), !closed);
}

// A menu opened while a modal dialog is up must neither crash nor stay behind.
void TstShell::popupWhileModal()
{
    TTextForm &form = *m_form;
    bool popupShown = false;
    QString hint;
    // This must be arranged before exec(), which blocks until the box closes. The locals captured
    // by reference stay valid because the callback runs inside that call.
    testing::whenModal([&](QWidget *modal) {
        form.PopupMenu->popup(form.mapToGlobal(QPoint(40, 60)));
        popupShown = QTest::qWaitForWindowExposed(form.PopupMenu);
        // Making the item active stands in for the mouse resting on it and puts its hint into the
        // first status panel. The hint is read before the menu closes, since closing has to clear
        // the panel again.
        form.PopupMenu->setActiveAction(form.Allesauswaehlen1);
        hint = form.StatusBar->panelText(0);
        form.PopupMenu->close();
        modal->close();
    });
    QMessageBox box(QMessageBox::Information, QStringLiteral("Modal"), QStringLiteral("Modal"),
                    QMessageBox::Ok, &form);
    box.exec();
    // The results are checked out here and not in the callback: a failed QVERIFY there would
    // return before modal->close(), and exec() would not end.
    QVERIFY(popupShown);
    QCOMPARE(hint, QStringLiteral("Markiert den kompletten Text"));
    QVERIFY(!form.PopupMenu->isVisible());
    QCOMPARE(form.StatusBar->panelText(0), QString());
}

// The macro needs just the class declaration, so test functions may be defined after it.
QTEST_MAIN(TstShell)
namespace {

// Where a window's frame stands against where it should, in pixels; empty
// while the window manager has not framed it yet.
std::optional<QPointF> frameOffset(const QWidget *window, const QRect &area, double above)
{
    // A window has no handle until its native window exists, and its margins are zero until a
    // frame has been put around it. Both cases count as not framed yet, so a window without any
    // decoration gives no offset at all.
    if (!window->windowHandle() || window->windowHandle()->frameMargins().isNull())
        return std::nullopt;
    // Floating-point rectangles keep the half pixels: a width of 675 has its centre at 337.5,
    // which an integer QRect would round.
    const QRectF frame = window->frameGeometry();
    // Positive values mean too far right or too low. `above` is the share of the spare height that
    // belongs above the frame: in an area 900 high, a frame of 480 leaves 420, so 0.5 puts its top
    // 210 below the area's top and 1/3 puts it 140 below.
    return QPointF(frame.center().x() - QRectF(area).center().x(),
                   frame.top() - (area.top() + (area.height() - frame.height()) * above));
}

} // namespace

void TstShell::framedWindowsArePlacedByTheFrame_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("main window") << QStringLiteral("TextForm");
    QTest::newRow("prompt") << QStringLiteral("ConfirmBox");
    QTest::newRow("About box") << QStringLiteral("AboutBox");
    QTest::newRow("find dialog, a third above") << QStringLiteral("FindDialog");
}

// Under a window manager the frame, title bar and all, is what is centred.
void TstShell::framedWindowsArePlacedByTheFrame()
{
    QFETCH(QString, window);
    TTextForm &form = *m_form;
    const QScreen *screen = QGuiApplication::primaryScreen();
    // The platform is compared first, so other platforms skip without waiting. On xcb the main
    // window gets up to three seconds to be framed; the empty rectangle is enough because only the
    // presence of a value matters here.
    if (QGuiApplication::platformName() != QLatin1String("xcb") ||
        !QTest::qWaitFor([&] { return frameOffset(&form, {}, 0).has_value(); }, 3000))
        QSKIP("no window manager frames the windows (tests/x11/run_under_x11.sh with ZW_X11_WM)");

    // This stays empty until a window has been measured with a frame, which lets the end of the
    // test tell "never framed" from "framed but misplaced".
    std::optional<QPointF> offset;
    const auto measure = [&offset](QWidget *shown, const QRect &area, double above) {
        // The verdict comes from `offset` below.
        (void)QTest::qWaitFor(
            [&] {
                // A window manager may frame and move a window some time after it appears, so the
                // position is read again until it is within two pixels on both axes or the time is
                // up. The last reading is kept either way and gives the numbers in the failure
                // message.
                offset = frameOffset(shown, area, above);
                return offset && std::abs(offset->x()) <= 2 && std::abs(offset->y()) <= 2;
            },
            3000);
    };
    const QRect available = screen->availableGeometry();
    if (window == QStringLiteral("TextForm")) {
        measure(&form, available, 0.5);
    } else if (window == QStringLiteral("FindDialog")) {
        // The find dialog is not modal: keyClick() returns with it open, so it is measured here
        // without a script. Its reference is the whole screen, while the other windows are centred
        // in the area left free by panels.
        QTest::keyClick(form.Richedit, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(form.FindDialog->dialog());
        measure(form.FindDialog->dialog(), screen->geometry(), 1.0 / 3);
        form.FindDialog->dialog()->close();
    } else {
        // Typing makes the document modified, without which Neu would have no reason to ask and no
        // ConfirmBox would appear.
        type(QStringLiteral("neu"));
        ModalScript script({[&](QWidget *modal) {
            // Measuring has to happen while the dialog is open, so it is done inside the script.
            // Its wait keeps processing events, which lets the frame arrive although the dialog is
            // modal.
            measure(modal, available, 0.5);
            ModalScript::reject(modal);
        }});
        if (window == QStringLiteral("AboutBox"))
            QTest::keyClick(form.Richedit, Qt::Key_F1);
        else
            form.Neu->click();
        QCOMPARE(script.names(), QStringList{window});
    }
    // This check must come first, since the next one reads through `offset` and an empty optional
    // may not be dereferenced.
    QVERIFY2(offset, "never framed");
    QVERIFY2(std::abs(offset->x()) <= 2 && std::abs(offset->y()) <= 2,
             qPrintable(QStringLiteral("frame off by %1, %2").arg(offset->x()).arg(offset->y())));
}

#include "tst_shell.moc"
