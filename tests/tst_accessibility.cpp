// SPDX-License-Identifier: GPL-3.0-or-later
// What assistive technology reads from the main window, its bars, its menus
// and its dialogs, asked through Qt's accessibility interface as a screen
// reader's bridge asks it.
#include "MenuDesigns.h"
#include "TestSupport.h"

#include "dialogs/FindDialog.h"
#include "dialogs/MessageDialog.h"
#include "editor/TextForm.h"
#include "textarea/TextArea.h"
#include "widgets/ApplicationHint.h"
#include "widgets/ErrorBox.h"
#include "widgets/MenuItem.h"
#include "widgets/StatusBar.h"
#include "widgets/ToolBar.h"

#include <QAccessible>
#include <QMenuBar>
#include <QProgressDialog>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace testing;
using zw::ToolButton;

namespace {

QAccessibleInterface *accessible(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

QStringList actionsOf(QAccessibleInterface *iface)
{
    QAccessibleActionInterface *actions = iface->actionInterface();
    return actions ? actions->actionNames() : QStringList();
}

// Every interface below `root`, as a reader's walk over the tree finds them.
void collect(QAccessibleInterface *root, QList<QAccessibleInterface *> &found,
             QSet<QAccessibleInterface *> &seen)
{
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface *child = root->child(i);
        if (!child || seen.contains(child))
            continue;
        seen.insert(child);
        found.append(child);
        collect(child, found, seen);
    }
}

// A caption as a reader says it, and its access key as a reader names it.
QString spoken(const QString &caption)
{
    return QString(caption).remove(QLatin1Char('&'));
}

QString accessKeyOf(const QString &caption)
{
    const qsizetype at = caption.indexOf(QLatin1Char('&'));
    return at < 0 ? QString() : QStringLiteral("Alt+") + caption.at(at + 1).toUpper();
}

QAccessibleInterface *childNamed(QAccessibleInterface *parent, QAccessible::Role role,
                                 const QString &name)
{
    QList<QAccessibleInterface *> found;
    QSet<QAccessibleInterface *> seen;
    collect(parent, found, seen);
    for (QAccessibleInterface *iface : std::as_const(found)) {
        if (iface->role() == role && iface->text(QAccessible::Name) == name)
            return iface;
    }
    return nullptr;
}

} // namespace

class TstAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void toolButtons_data();
    void toolButtons();
    void pressActionTakesTheClickPath_data();
    void pressActionTakesTheClickPath();
    void pressedAndCheckedStates();
    void bars();
    void menuItems_data();
    void menuItems();
    void menuItemActionRunsItsHandler();
    void windowWalkReachesEveryPaintedPart();
    void messageDialogs_data();
    void messageDialogs();
    void progressDialog();
    void findDialog();

private:
    std::unique_ptr<TTextForm> m_form;
};

void TstAccessibility::init()
{
    QVERIFY(testing::openForm(m_form, testing::Shown::Exposed));
}

void TstAccessibility::cleanup()
{
    m_form->Richedit->setModified(false);
    m_form.reset();
}

void TstAccessibility::toolButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("enabled");
    const int push = QAccessible::Button;
    // Qt's AT-SPI bridge carries a check box's checked state, a button's not.
    const int toggle = QAccessible::CheckBox;
    const int separator = QAccessible::Separator;
    const struct
    {
        const char *button;
        int role;
        const char *name;
        bool checkable;
        bool enabled;
    } rows[] = {
        {"New", push, "Neue Datei", false, true},
        {"Open", push, "Datei öffnen...", false, true},
        {"Save", push, "Datei speichern", false, false},
        {"SaveAs", push, "Datei speichern unter...", false, true},
        {"Trenner1", separator, "", false, true},
        {"ExitButton", push, "Beenden", false, true},
        {"Trenner2", separator, "", false, true},
        {"Print", push, "Drucken...", false, true},
        {"Trenner3", separator, "", false, true},
        {"Undo", push, "Rückgängig", false, false},
        {"Cut", push, "Ausschneiden", false, false},
        {"Copy", push, "Kopieren", false, false},
        {"Paste", push, "Einfügen", false, false},
        {"Trenner4", separator, "", false, true},
        {"WordWrap", toggle, "Zeilenumbruch", true, true},
        {"Trenner5", separator, "", false, true},
        {"Font", push, "Schriftart...", false, true},
        {"Color", push, "Schriftfarbe...", false, true},
        {"Trenner6", separator, "", false, true},
        {"Bold", toggle, "Fett", true, true},
        {"Italic", toggle, "Kursiv", true, true},
        {"Underline", toggle, "Unterstrichen", true, true},
        {"StrikeOut", toggle, "Durchgestrichen", true, true},
        {"Trenner7", separator, "", false, true},
        {"ReadOnly", toggle, "Schreibschutz", true, true},
    };
    for (const auto &row : rows) {
        QTest::newRow(row.button) << QString::fromUtf8(row.button) << row.role
                                  << QString::fromUtf8(row.name) << row.checkable << row.enabled;
    }
}

// Each tool button, divider and separator, in the bar's order.
void TstAccessibility::toolButtons()
{
    QFETCH(QString, button);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(bool, checkable);
    QFETCH(bool, enabled);
    enabled = enabled && !(testing::needsPrinter(button) && m_form->noPrinterInstalled());
    auto *widget = m_form->ToolBar->findChild<ToolButton *>(button);
    QVERIFY(widget);
    QAccessibleInterface *iface = accessible(widget);
    QVERIFY(iface && iface->isValid());

    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
    // The hint, which names a button without a caption, is its description too.
    QCOMPARE(iface->text(QAccessible::Description), widget->hint());
    QCOMPARE(widget->hint(), name);
    const QAccessible::State state = iface->state();
    QCOMPARE(bool(state.checkable), checkable);
    QCOMPARE(bool(state.checked), false);
    QCOMPARE(bool(state.pressed), false);
    QCOMPARE(bool(state.disabled), !enabled);
    QCOMPARE(bool(state.focusable), false);
    const bool pressable = role != QAccessible::Separator && enabled;
    QCOMPARE(actionsOf(iface),
             pressable ? QStringList{QAccessibleActionInterface::pressAction()} : QStringList());

    // It sits in the bar at its place in the row.
    QAccessibleInterface *bar = accessible(m_form->ToolBar);
    QCOMPARE(iface->parent(), bar);
    QCOMPARE(bar->indexOfChild(iface), int(m_form->ToolBar->buttons().indexOf(widget)));
}

void TstAccessibility::pressActionTakesTheClickPath_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("ran");
    QTest::newRow("Open") << "Open" << QStringList{"down 1", "up 1", "click"};
    QTest::newRow("Color") << "Color" << QStringList{"down 1", "up 1", "click"};
    QTest::newRow("New") << "New" << QStringList{"click"};
    QTest::newRow("disabled Save") << "Save" << QStringList{};
}

// A reader's press runs what a left click runs, in the same order, and
// leaves the normal glyph; a disabled button does nothing.
void TstAccessibility::pressActionTakesTheClickPath()
{
    QFETCH(QString, button);
    QFETCH(QStringList, ran);
    auto *widget = m_form->ToolBar->findChild<ToolButton *>(button);
    QVERIFY(widget);
    const int glyph = widget->imageIndex();
    QStringList log;
    const auto mouseDown = widget->onMouseDown;
    const auto mouseUp = widget->onMouseUp;
    if (mouseDown) {
        widget->onMouseDown = [&, mouseDown](Qt::MouseButton b) {
            log << QStringLiteral("down %1").arg(int(b));
            mouseDown(b);
        };
        widget->onMouseUp = [&, mouseUp](Qt::MouseButton b) {
            log << QStringLiteral("up %1").arg(int(b));
            mouseUp(b);
        };
    }
    widget->onClick = [&] {
        log << QStringLiteral("click");
        // The glyph is normal again before the command runs.
        QCOMPARE(widget->imageIndex(), glyph);
    };

    QAccessibleInterface *iface = accessible(widget);
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(log, ran);
    QTest::qWait(20);
    QCOMPARE(log, ran);
    QCOMPARE(widget->imageIndex(), glyph);
}

// The pressed look and the checked state as the reader reads them. (The
// events that announce their changes need a real accessibility bridge; the
// end-to-end test listens for them.)
void TstAccessibility::pressedAndCheckedStates()
{
    ToolButton *bold = m_form->Bold;
    QAccessibleInterface *iface = accessible(bold);
    bold->setDown(true);
    QVERIFY(iface->state().checked);
    QVERIFY(iface->state().pressed);
    bold->setDown(false);
    QVERIFY(!iface->state().checked);
    QVERIFY(!iface->state().pressed);

    // A push button held by the mouse is pressed until the release; dragged
    // off, it is not.
    ToolButton *print = m_form->Print;
    QAccessibleInterface *printIface = accessible(print);
    // Usable as with a printer installed; the unit tests run without one.
    print->setEnabled(true);
    print->onClick = [] {};
    QTest::mousePress(print, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(printIface->state().pressed);
    QVERIFY(!printIface->state().checkable);
    QVERIFY(!printIface->state().checked);
    QTest::mouseMove(print, QPoint(60, 5));
    QVERIFY(!printIface->state().pressed);
    QTest::mouseRelease(print, Qt::LeftButton, {}, QPoint(60, 5));
    QVERIFY(!printIface->state().pressed);

    print->setEnabled(false);
    QVERIFY(printIface->state().disabled);
    QVERIFY(actionsOf(printIface).isEmpty());
}

// The bars by their role alone: a name that says the role again is heard
// twice. The status panels as texts that read what they show.
void TstAccessibility::bars()
{
    TTextForm &form = *m_form;
    QAccessibleInterface *toolBar = accessible(form.ToolBar);
    QCOMPARE(toolBar->role(), QAccessible::ToolBar);
    QCOMPARE(toolBar->text(QAccessible::Name), QString());
    QCOMPARE(toolBar->childCount(), 25);

    QAccessibleInterface *statusBar = accessible(form.StatusBar);
    QCOMPARE(statusBar->role(), QAccessible::StatusBar);
    QCOMPARE(statusBar->text(QAccessible::Name), QString());
    QCOMPARE(statusBar->childCount(), 3);

    zw::ApplicationHint::instance().setHint(QStringLiteral("Neue Datei"));
    QTest::keyClicks(form.Richedit, QStringLiteral("a"));
    const QStringList shown{QStringLiteral("Neue Datei"), QStringLiteral("Geändert"),
                            form.StatusBar->panelText(2)};
    QVERIFY(!shown[2].isEmpty());
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface *panel = statusBar->child(i);
        QVERIFY(panel && panel->isValid());
        QCOMPARE(panel->role(), QAccessible::StaticText);
        QCOMPARE(panel->text(QAccessible::Name), shown[i]);
        QCOMPARE(panel->parent(), statusBar);
        QCOMPARE(statusBar->indexOfChild(panel), i);
        // The same interface each time, so a reader can follow it.
        QCOMPARE(statusBar->child(i), panel);
        const QRect painted = form.StatusBar->panelRect(i);
        QCOMPARE(panel->rect(),
                 QRect(form.StatusBar->mapToGlobal(painted.topLeft()), painted.size()));
        QCOMPARE(statusBar->childAt(panel->rect().center().x(), panel->rect().center().y()), panel);
    }
    zw::ApplicationHint::instance().setHint(QString());
}

void TstAccessibility::menuItems_data()
{
    QTest::addColumn<int>("menuIndex");
    for (int i = 0; i < menuDesigns().size(); ++i)
        QTest::newRow(menuDesigns()[i].name) << i;
}

// Every menu title and item, reached through its menu's interface as a
// reader walks it: named by the caption alone, the shortcut as key binding
// and the access key as mnemonic, checkable where a check mark can show.
void TstAccessibility::menuItems()
{
    QFETCH(int, menuIndex);
    const MenuDesign &design = menuDesigns()[menuIndex];
    TTextForm &form = *m_form;
    QMenu *menu = form.PopupMenu;
    if (qstrcmp(design.name, "PopupMenu") != 0) {
        QAccessibleInterface *bar = accessible(form.MainMenu);
        QCOMPARE(bar->role(), QAccessible::MenuBar);
        QAccessibleInterface *title = bar->child(menuIndex);
        QVERIFY(title && title->isValid());
        QCOMPARE(title->object()->objectName(), QString::fromUtf8(design.name));
        QCOMPARE(title->role(), QAccessible::MenuItem);
        const QString caption = QString::fromUtf8(design.caption);
        QCOMPARE(title->text(QAccessible::Name), spoken(caption));
        QCOMPARE(title->text(QAccessible::Description), QString::fromUtf8(design.hint));
        QCOMPARE(title->text(QAccessible::Accelerator), QString());
        QVERIFY(title->state().hasPopup);
        QCOMPARE(actionsOf(title), QStringList{QAccessibleActionInterface::showMenuAction()});
        QCOMPARE(title->actionInterface()->keyBindingsForAction(
                     QAccessibleActionInterface::showMenuAction()),
                 QStringList{accessKeyOf(caption)});
        QCOMPARE(title->parent(), bar);
        menu = qobject_cast<QMenu *>(title->child(0)->object());
        QVERIFY(menu);
    }
    QAccessibleInterface *menuIface = accessible(menu);
    QCOMPARE(menuIface->role(), QAccessible::PopupMenu);
    QCOMPARE(menuIface->childCount(), design.items.size());

    for (int i = 0; i < design.items.size(); ++i) {
        const ItemDesign &d = design.items[i];
        const QString name = QString::fromUtf8(d.name);
        QAccessibleInterface *item = menuIface->child(i);
        QVERIFY2(item && item->isValid(), qPrintable(name));
        QCOMPARE(item->object()->objectName(), name);
        QCOMPARE(item->parent(), menuIface);
        QCOMPARE(menuIface->indexOfChild(item), i);
        const QString caption = QString::fromUtf8(d.caption);
        const QAccessible::State state = item->state();
        if (caption == QLatin1String("-")) {
            QCOMPARE(item->role(), QAccessible::Separator);
            QCOMPARE(item->text(QAccessible::Name), QString());
            QCOMPARE(item->text(QAccessible::Description), QString());
            QVERIFY(actionsOf(item).isEmpty());
            continue;
        }
        QCOMPARE(item->role(), QAccessible::MenuItem);
        QCOMPARE(item->text(QAccessible::Name), spoken(caption));
        // The hint status panel 0 shows while the item is highlighted.
        QCOMPARE(item->text(QAccessible::Description), QString::fromUtf8(d.hint));
        const QString shortCut = QString::fromUtf8(d.shortCut);
        QCOMPARE(item->text(QAccessible::Accelerator), shortCut);
        QCOMPARE(bool(state.checkable), bool(d.flags & Checkable));
        QCOMPARE(bool(state.checked), bool(d.flags & Checked));
        QCOMPARE(bool(state.invisible), true); // the menu is closed
        const bool enabled = !(d.flags & (Disabled | HiddenAtStart)) &&
                             !(testing::needsPrinter(name) && m_form->noPrinterInstalled());
        QCOMPARE(bool(state.disabled), !enabled);
        if (!enabled) {
            QVERIFY(actionsOf(item).isEmpty());
            continue;
        }
        const QString press = QAccessibleActionInterface::pressAction();
        QCOMPARE(actionsOf(item), QStringList{press});
        QStringList bindings{accessKeyOf(caption), QString(), shortCut};
        while (bindings.last().isEmpty())
            bindings.removeLast();
        QCOMPARE(item->actionInterface()->keyBindingsForAction(press), bindings);
    }
}

void TstAccessibility::menuItemActionRunsItsHandler()
{
    TTextForm &form = *m_form;
    int ran = 0;
    form.Symbolleiste->onClick = [&] { ++ran; };
    form.Rueckgaengig->onClick = [&] { ++ran; };
    const QString press = QAccessibleActionInterface::pressAction();
    accessible(form.Symbolleiste)->actionInterface()->doAction(press);
    QTRY_COMPARE(ran, 1);
    // As when chosen by the mouse, the check follows only the handler.
    QVERIFY(accessible(form.Symbolleiste)->state().checked);
    // A disabled item offers no action and runs none.
    accessible(form.Rueckgaengig)->actionInterface()->doAction(press);
    QTest::qWait(20);
    QCOMPARE(ran, 1);
}

// A reader walking down from the window meets every part we paint ourselves,
// and none of them as a nameless filler.
void TstAccessibility::windowWalkReachesEveryPaintedPart()
{
    TTextForm &form = *m_form;
    QList<QAccessibleInterface *> found;
    QSet<QAccessibleInterface *> seen;
    collect(accessible(&form), found, seen);
    QSet<QObject *> objects;
    for (QAccessibleInterface *iface : std::as_const(found)) {
        objects.insert(iface->object());
        if (QObject *o = iface->object();
            o && QByteArray(o->metaObject()->className()).startsWith("zw::")) {
            QVERIFY2(iface->role() != QAccessible::Client, o->metaObject()->className());
        }
    }
    for (ToolButton *button : form.ToolBar->buttons())
        QVERIFY2(objects.contains(button), qPrintable(button->objectName()));
    QVERIFY(objects.contains(form.ToolBar));
    QVERIFY(objects.contains(form.StatusBar));
    QAccessibleInterface *statusBar = accessible(form.StatusBar);
    for (int i = 0; i < statusBar->childCount(); ++i)
        QVERIFY(found.contains(statusBar->child(i)));
    for (zw::MenuItem *item : form.findChildren<zw::MenuItem *>()) {
        if (item->associatedObjects().contains(form.PopupMenu))
            continue; // the context menu belongs to no widget's tree until it opens
        QVERIFY2(objects.contains(item), qPrintable(item->objectName()));
    }
}

void TstAccessibility::messageDialogs_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("defaultButton");
    QTest::newRow("confirm") << "confirm"
                             << "Bestätigen" << QStringList{"Ja", "Nein", "Abbrechen"} << "Ja";
    QTest::newRow("information") << "information"
                                 << "Information" << QStringList{"OK"} << "OK";
    QTest::newRow("error") << "error"
                           << "Zeilenwerk" << QStringList{"OK"} << "OK";
}

// The program's own message boxes: a role, the caption as name, the message
// to read, and a default button among named buttons.
void TstAccessibility::messageDialogs()
{
    QFETCH(QString, dialog);
    QFETCH(QString, title);
    QFETCH(QStringList, buttons);
    QFETCH(QString, defaultButton);
    const QString message = QStringLiteral("Datei Brief.txt wurde geändert. Speichern?");

    QAccessible::Role role = QAccessible::NoRole;
    QString name, readable, defaults;
    QStringList named;
    auto seen = whenModal([&](QWidget *modal) {
        QAccessibleInterface *box = accessible(modal);
        role = box->role();
        name = box->text(QAccessible::Name);
        readable = box->text(QAccessible::Value) + box->text(QAccessible::Description);
        if (childNamed(box, QAccessible::StaticText, message))
            readable += message;
        for (const QString &b : std::as_const(buttons)) {
            QAccessibleInterface *button = childNamed(box, QAccessible::Button, b);
            if (!button)
                continue;
            named << b;
            if (button->state().defaultButton)
                defaults += b;
        }
        ModalScript::reject(modal);
    });
    if (dialog == "confirm")
        zw::confirmYesNoCancel(message);
    else if (dialog == "information")
        zw::showInformation(message);
    else
        zw::showErrorBox(message);
    QVERIFY(*seen);
    QCOMPARE(role, QAccessible::AlertMessage);
    QCOMPARE(name, title);
    QVERIFY2(readable.contains(message), qPrintable(readable));
    QCOMPARE(named, buttons);
    QCOMPARE(defaults, defaultButton);
}

// The load progress: a dialog with its name, the file being loaded to read,
// a progress bar and "Abbrechen" as the button a reader finds by default.
void TstAccessibility::progressDialog()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("langsam.txt"));
    SlowSource source(path);
    source.start(50); // about a second
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    bool label = false, bar = false, cancel = false, cancelIsDefault = false;
    auto seen = whenModal([&](QWidget *modal) {
        QAccessibleInterface *dialog = accessible(modal);
        role = dialog->role();
        name = dialog->text(QAccessible::Name);
        QList<QAccessibleInterface *> found;
        QSet<QAccessibleInterface *> visited;
        collect(dialog, found, visited);
        for (QAccessibleInterface *iface : std::as_const(found)) {
            label = label || (iface->role() == QAccessible::StaticText &&
                              iface->text(QAccessible::Name).contains(path));
            bar = bar || iface->role() == QAccessible::ProgressBar;
            if (iface->role() == QAccessible::Button &&
                iface->text(QAccessible::Name) == QStringLiteral("Abbrechen")) {
                cancel = true;
                cancelIsDefault = iface->state().defaultButton;
            }
        }
    });
    QVERIFY(m_form->loadFile(path));
    QVERIFY(*seen);
    QCOMPARE(role, QAccessible::Dialog);
    QCOMPARE(name, QStringLiteral("Zeilenwerk"));
    QVERIFY(label);
    QVERIFY(bar);
    QVERIFY(cancel);
    QVERIFY(cancelIsDefault);
}

// The find dialog: named, its field labelled, "Weitersuchen" the default.
void TstAccessibility::findDialog()
{
    m_form->FindDialog->execute();
    QDialog *dialog = m_form->FindDialog->dialog();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QAccessibleInterface *iface = accessible(dialog);
    QCOMPARE(iface->role(), QAccessible::Dialog);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Suchen"));
    QAccessibleInterface *field =
        childNamed(iface, QAccessible::EditableText, QStringLiteral("Suchen nach:"));
    QVERIFY(field);
    QAccessibleInterface *findNext =
        childNamed(iface, QAccessible::Button, QStringLiteral("Weitersuchen"));
    QVERIFY(findNext);
    QVERIFY(findNext->state().defaultButton);
    QVERIFY(childNamed(iface, QAccessible::Button, QStringLiteral("Abbrechen")));
    dialog->close();
}

QTEST_MAIN(TstAccessibility)
#include "tst_accessibility.moc"
