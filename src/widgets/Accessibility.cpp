// SPDX-License-Identifier: GPL-3.0-or-later
#include "Accessibility.h"

#include "Controls.h"
#include "KeyCode.h"
#include "MenuItem.h"
#include "ShortcutDispatcher.h"
#include "StatusBar.h"
#include "ToolBar.h"

#include <QAccessibleWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace zw {

namespace {

// Readers want the caption without its access-key marker; "&&" is a real "&".
QString withoutAccessKey(const QString &caption)
{
    QString result;
    // Worked through, "&Save && E&xit" gives "Save & Exit": each marker is stepped over and the
    // character after it is kept, whatever it is.
    result.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // The increment in the condition moves on to the character after the marker. A lone "&" at
        // the very end has none, so it is dropped and the loop ends before reading past the
        // caption.
        if (caption[i] == QLatin1Char('&') && ++i == caption.size())
            break;
        result += caption[i];
    }
    return result;
}

// Gives the character after the first single "&", or a null QChar when there is none: 'x' for
// "E&xit", null for "Save && Close" and for an empty caption.
QChar accessKey(const QString &caption)
{
    // Stopping one short of the end keeps the look at the next character in range; a trailing "&"
    // marks nothing.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&'))
            continue;
        if (caption[i + 1] != QLatin1Char('&'))
            return caption[i + 1];
        // Skip the second half of the pair, or in "&&x" it would be taken for the marker of 'x'.
        ++i;
    }
    return {};
}

// Only a button of the Button style counts as a command. Other styles read as a separator, with no
// name, no check state and no action.
class ToolButtonAccessible : public QAccessibleWidget
{
public:
    explicit ToolButtonAccessible(ToolButton *button) : QAccessibleWidget(button) {}

    // The cast holds because the factory makes this interface for a ToolButton only.
    ToolButton *button() const { return static_cast<ToolButton *>(widget()); }
    bool isCommand() const { return button()->style() == ToolButton::Style::Button; }

    // A toggle reads as a check box, as Qt's own checkable buttons do: Qt's
    // AT-SPI bridge drops the checkable state and has no toggle-button role,
    // so a push button would never be heard as on or off.
    QAccessible::Role role() const override
    {
        if (!isCommand())
            return QAccessible::Separator;
        return button()->isCheckable() ? QAccessible::CheckBox : QAccessible::Button;
    }

    // The hint names a button that has no caption and, as on a menu item,
    // describes it; readers do not say a description twice.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name || t == QAccessible::Description)
            return isCommand() ? button()->hint() : QString();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (isCommand()) {
            s.checkable = button()->isCheckable();
            // Being down means "checked" only on a checkable button; the momentary look of a press
            // is reported apart, as pressed.
            s.checked = button()->isCheckable() && button()->isDown();
            s.pressed = button()->isSunken();
        }
        return s;
    }

    // A disabled button offers no action, so readers do not announce one that would come to
    // nothing.
    QStringList actionNames() const override
    {
        if (isCommand() && button()->isEnabled())
            return {pressAction()};
        return {};
    }

    // The queued call has the button as its receiver, so Qt drops it if the button is destroyed
    // before the event loop gets to it.
    void doAction(const QString &action) override
    {
        if (action != pressAction() || !isCommand())
            return;
        // A command may open a modal dialog; the reader's request must be
        // answered first, not when the dialog closes.
        QMetaObject::invokeMethod(button(), &ToolButton::press, Qt::QueuedConnection);
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

// A panel is known only by its bar and index, with no QObject behind it. Text and position are
// asked of the bar at each call, so nothing here goes stale when a panel changes.
class StatusPanelAccessible : public QAccessibleInterface
{
public:
    StatusPanelAccessible(StatusBar *bar, int index) : m_bar(bar), m_index(index) {}

    // The index is checked against the present count: an interface outlives its panel when the bar
    // drops panels, and becomes valid again if the count grows back.
    bool isValid() const override { return m_bar && m_index < m_bar->panelCount(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_bar ? m_bar->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_bar.data());
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? m_bar->panelText(m_index) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // The bar gives the rectangle in its own coordinates, while readers expect the screen's.
        // With the bar at (50, 700) on screen, a panel at (100, 2) is reported at (150, 702), its
        // size unchanged.
        const QRect r = m_bar->panelRect(m_index);
        return QRect(m_bar->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        // A panel has no visibility of its own, so it follows the bar's.
        s.invisible = !m_bar || !m_bar->isVisible();
        return s;
    }

    int index() const { return m_index; }

private:
    // Turns null when the bar is destroyed, which every method that uses it checks for or passes
    // on as null.
    QPointer<StatusBar> m_bar;
    int m_index;
};

// The panels are painted, not widgets: each gets an interface of its own,
// registered once and freed with the bar's.
class StatusBarAccessible : public QAccessibleWidget
{
public:
    explicit StatusBarAccessible(StatusBar *bar) : QAccessibleWidget(bar, QAccessible::StatusBar) {}

    // Qt drops an interface by itself when its QObject dies. The panels have none, so their
    // registrations must be removed here.
    ~StatusBarAccessible() override
    {
        for (QAccessible::Id id : std::as_const(m_panels))
            QAccessible::deleteAccessibleInterface(id);
    }

    StatusBar *bar() const { return static_cast<StatusBar *>(widget()); }

    int childCount() const override { return bar()->panelCount(); }

    // Makes a panel's interface the first time it is asked for and returns that same one
    // afterwards, so a reader can recognise a panel it has met. Registering hands the interface to
    // Qt's cache; only its id is kept here.
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        if (!m_panels.contains(index)) {
            m_panels.insert(index, QAccessible::registerAccessibleInterface(
                                       new StatusPanelAccessible(bar(), index)));
        }
        return QAccessible::accessibleInterface(m_panels.value(index));
    }

    // The cast gives null for a null child or one of another type. The parent test then refuses
    // panels of other bars, whose indices would otherwise look right here.
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *panel = dynamic_cast<const StatusPanelAccessible *>(child);
        return panel && panel->parent() == this ? panel->index() : -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        // The point comes in screen coordinates and must be brought into the bar's before it is
        // compared with the painted panels. A point between panels yields no child.
        const QPoint local = bar()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < childCount(); ++i) {
            if (bar()->panelRect(i).contains(local))
                return child(i);
        }
        return nullptr;
    }

private:
    // Panel index to registered id. Mutable because the const child() fills it on demand; entries
    // stay until the destructor, even when the panel count shrinks.
    mutable QHash<int, QAccessible::Id> m_panels;
};

// A menu item is an action, not a widget, so it has no place or window of its own. Both are worked
// out from the menu or menu bar that owner() finds, and an item shown in neither is invalid.
class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    explicit MenuItemAccessible(MenuItem *item) : m_item(item) {}

    // The menu or menu bar that shows the item; each item is in one only.
    QWidget *owner() const
    {
        if (!m_item)
            return nullptr;
        // An action may be associated with objects other than menus, so the list is searched for
        // the first menu or menu bar instead of taking its first entry.
        const QList<QObject *> shownIn = m_item->associatedObjects();
        for (QObject *o : shownIn) {
            if (qobject_cast<QMenu *>(o) || qobject_cast<QMenuBar *>(o))
                return static_cast<QWidget *>(o);
        }
        return nullptr;
    }

    bool isValid() const override { return m_item && owner(); }
    QObject *object() const override { return m_item; }
    QWindow *window() const override
    {
        QWidget *w = owner();
        return w ? w->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(owner());
    }
    // The submenu, if there is one, is the item's only child, always at index 0.
    int childCount() const override { return m_item && m_item->menu() ? 1 : 0; }
    QAccessibleInterface *child(int index) const override
    {
        if (index == 0 && childCount() == 1)
            return QAccessible::queryAccessibleInterface(m_item->menu());
        return nullptr;
    }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Compared by the object behind the interface, not by interface pointer; a null child or
        // an item without a submenu gives -1.
        return child && childCount() == 1 && child->object() == m_item->menu() ? 0 : -1;
    }

    QString text(QAccessible::Text t) const override
    {
        if (!m_item)
            return {};
        switch (t) {
        case QAccessible::Name:
            return m_item->isSeparator() ? QString() : withoutAccessKey(m_item->caption());
        case QAccessible::Description:
            return m_item->hint();
        case QAccessible::Accelerator:
            return KeyCode::text(m_item->shortCut());
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        QWidget *w = owner();
        QRect r;
        if (auto *menu = qobject_cast<QMenu *>(w))
            r = menu->actionGeometry(m_item);
        else if (auto *bar = qobject_cast<QMenuBar *>(w))
            r = bar->actionGeometry(m_item);
        // The action's geometry is relative to its menu or bar, so it is shifted by where that
        // widget's origin lies on screen. Without an owner the rectangle stays empty.
        return w ? r.translated(w->mapToGlobal(QPoint(0, 0))) : r;
    }

    QAccessible::Role role() const override
    {
        return m_item && m_item->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!m_item)
            return s;
        QWidget *w = owner();
        // An item in a closed menu is invisible too, even when it is not hidden itself.
        s.invisible = !m_item->isVisible() || !w || !w->isVisible();
        // Items never take the keyboard focus themselves. The highlighted one is reported as
        // focused, which lets a reader follow the arrow keys through a menu.
        if (auto *menu = qobject_cast<QMenu *>(w))
            s.focused = menu->activeAction() == m_item;
        else if (auto *bar = qobject_cast<QMenuBar *>(w))
            s.focused = bar->activeAction() == m_item;
        // Qt's view, in which a hidden item is disabled: it is not there to press.
        s.disabled = m_item->isSeparator() || !m_item->QAction::isEnabled();
        s.checkable = m_item->isCheckable();
        s.checked = m_item->isChecked();
        s.hasPopup = m_item->menu() != nullptr;
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        // The result travels as a void pointer, so the cast to the action base must be made here:
        // as the second base, it need not lie at the address of the object itself.
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this)
                                                 : nullptr;
    }

    QStringList actionNames() const override
    {
        // The same test as for the disabled state, so an item reported as disabled never offers an
        // action.
        if (!m_item || m_item->isSeparator() || !m_item->QAction::isEnabled())
            return {};
        // An item with a submenu can only be opened and any other only pressed; the two are never
        // offered together.
        return {m_item->menu() ? showMenuAction() : pressAction()};
    }

    void doAction(const QString &action) override
    {
        // Going through actionNames() also refuses separators, disabled items and an item already
        // destroyed, so m_item is known to be set below.
        if (!actionNames().contains(action))
            return;
        // The item is made the active one of its bar or menu, without being triggered. This is
        // done at once, unlike a press, which is queued.
        if (action == showMenuAction()) {
            if (auto *bar = qobject_cast<QMenuBar *>(owner()))
                bar->setActiveAction(m_item);
            else if (auto *menu = qobject_cast<QMenu *>(owner()))
                menu->setActiveAction(m_item);
            return;
        }
        // As for tool buttons: answer the reader before a dialog opens.
        QMetaObject::invokeMethod(
            m_item, [item = m_item] { item->activate(QAction::Trigger); }, Qt::QueuedConnection);
    }

    // In the order "access key;path;shortcut" that AT-SPI readers split the
    // binding into; AT-SPI joins the list with ";".
    QStringList keyBindingsForAction(const QString &action) const override
    {
        if (!actionNames().contains(action))
            return {};
        const QChar key = accessKey(m_item->caption());
        // The parts are told apart by position, so a missing one must stay as an empty string: a
        // shortcut without an access key gives two empty entries and then the shortcut.
        QStringList bindings{key.isNull() ? QString() : KeyCode::accessKeyText(key), QString(),
                             KeyCode::text(m_item->shortCut())};
        // Only trailing blanks may go. An access key alone shrinks to one entry, and an item with
        // neither key ends with an empty list.
        while (!bindings.isEmpty() && bindings.last().isEmpty())
            bindings.removeLast();
        return bindings;
    }

private:
    QPointer<MenuItem> m_item;
};

// A label or picture of ours that can be clicked or has a context menu
// offers those as actions; a clickable label reads as a link.
template <typename Control> class ClickableAccessible : public QAccessibleWidget
{
public:
    // The role is kept here as well as in the base, because role() may answer something else for a
    // clickable label.
    ClickableAccessible(Control *control, QAccessible::Role role)
        : QAccessibleWidget(control, role), m_role(role)
    {
    }

    Control *control() const { return static_cast<Control *>(widget()); }
    // The handler is looked at on each call, so a label given one later turns into a link without
    // a new interface.
    bool clickable() const { return bool(control()->onClick); }
    bool hasMenu() const { return ShortcutDispatcher::instance().popupMenu(control()) != nullptr; }

    QAccessible::Role role() const override
    {
        // Only text changes its role. A clickable picture remains a graphic, though it still
        // offers the press action.
        if (m_role == QAccessible::StaticText && clickable())
            return QAccessible::Link;
        return m_role;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return name();
        if (t == QAccessible::Description)
            return description();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = role() == QAccessible::Link;
        s.hasPopup = hasMenu();
        return s;
    }

    // Press comes before the menu when the control has both; a disabled control offers neither.
    QStringList actionNames() const override
    {
        QStringList names;
        if (!control()->isEnabled())
            return names;
        if (clickable())
            names.append(pressAction());
        if (hasMenu())
            names.append(showMenuAction());
        return names;
    }

    void doAction(const QString &action) override
    {
        if (!actionNames().contains(action))
            return;
        // Answer the reader first: the command may open a window or a menu.
        QPointer<Control> target = control();
        // The check above let through only names on offer, so whatever is not a press here must be
        // the request for the menu.
        if (action == pressAction()) {
            QMetaObject::invokeMethod(
                target, [target] { target->click(); }, Qt::QueuedConnection);
        } else {
            // A reader's request carries no pointer position, so the menu opens at the middle of
            // the control. The control is also the receiver, and the call is dropped if it is
            // destroyed first.
            QMetaObject::invokeMethod(
                target,
                [target] { openPopupMenu(target, target->mapToGlobal(target->rect().center())); },
                Qt::QueuedConnection);
        }
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

protected:
    // Subclasses supply the name; the hint serves as description unless they override that too.
    virtual QString name() const = 0;
    virtual QString description() const { return control()->hint(); }

private:
    QAccessible::Role m_role;
};

// The text is the name, so the hint is left to be the description.
class LabelAccessible : public ClickableAccessible<Label>
{
public:
    explicit LabelAccessible(Label *label) : ClickableAccessible(label, QAccessible::StaticText) {}

protected:
    QString name() const override { return control()->text(); }
};

// A picture is named by its hint, which says what it shows.
class PictureAccessible : public ClickableAccessible<Picture>
{
public:
    explicit PictureAccessible(Picture *picture)
        : ClickableAccessible(picture, QAccessible::Graphic)
    {
    }

protected:
    QString name() const override { return control()->hint(); }
    // The hint is already the name; giving it here as well would report it twice.
    QString description() const override { return {}; }
};

// The first match wins, so a type derived from another one listed must be tested before it. Null
// leaves the object to Qt's other factories and its built-in interfaces. Qt takes ownership of
// what is returned.
QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (auto *label = qobject_cast<Label *>(object))
        return new LabelAccessible(label);
    if (auto *picture = qobject_cast<Picture *>(object))
        return new PictureAccessible(picture);
    if (auto *panel = qobject_cast<Panel *>(object))
        return new QAccessibleWidget(panel, QAccessible::Pane);
    if (auto *button = qobject_cast<ToolButton *>(object))
        return new ToolButtonAccessible(button);
    if (auto *bar = qobject_cast<ToolBar *>(object))
        return new QAccessibleWidget(bar, QAccessible::ToolBar);
    if (auto *bar = qobject_cast<StatusBar *>(object))
        return new StatusBarAccessible(bar);
    if (auto *item = qobject_cast<MenuItem *>(object))
        return new MenuItemAccessible(item);
    return nullptr;
}

} // namespace

void installAccessibility()
{
    // The initialiser of a local static runs on the first call only, so calling this again does
    // nothing.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace zw
