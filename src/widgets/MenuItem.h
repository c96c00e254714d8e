// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "KeyCode.h"

#include <QAction>
#include <QMenu>
#include <functional>

namespace zw {

// One item of a menu bar or context menu, with the properties the handlers
// use: caption, hint, a 16-bit shortcut, enabled, checked, visible and its
// click handler. Its text is the caption alone. The shortcut is shown beside
// it by Menu but never given to Qt: the ShortcutDispatcher alone matches it,
// invisible items included.
class MenuItem : public QAction
{
    Q_OBJECT
public:
    MenuItem(const QString &name, const QString &caption, QObject *parent);

    QString caption() const { return m_caption; }
    QString hint() const { return statusTip(); }
    void setHint(const QString &hint) { setStatusTip(hint); }
    ShortCut shortCut() const { return m_shortCut; }
    void setShortCut(ShortCut code) { m_shortCut = code; }

    // Choosing the item never toggles its check: its handler decides. Only
    // a checkable item (one that can carry a check mark) can be checked.
    bool isChecked() const { return m_checked; }
    void setChecked(bool checked);

    // Qt reports every hidden action as disabled; the item keeps the state
    // it was given, which its shortcut obeys while it is hidden.
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    std::function<void()> onClick;

    // Runs onClick through the error guard, whatever the item's state.
    void click();

private:
    QString m_caption;
    ShortCut m_shortCut = 0;
    bool m_checked = false;
    bool m_enabled = true;
};

// A menu that shows each MenuItem's shortcut text in a column after its
// caption, and a check mark only while an item is checked.
class Menu : public QMenu
{
    Q_OBJECT
public:
    explicit Menu(QWidget *parent = nullptr);

    // Public so a test can see what the style is asked to draw.
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override;
};

} // namespace zw
