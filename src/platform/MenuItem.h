#pragma once

#include "KeyCode.h"

#include <QAction>
#include <functional>


namespace zw {

// One item of a menu bar or context menu, with the properties the handlers
// use: caption, hint, a 16-bit shortcut, enabled, checked, visible and its
// click handler. The shortcut is shown beside the caption but never given to
// Qt: the ShortcutDispatcher alone matches it, invisible items included.
class MenuItem : public QAction
{
    Q_OBJECT
public:
    MenuItem(const QString &name, const QString &caption, QObject *parent);

    QString caption() const { return m_caption; }
    QString hint() const { return statusTip(); }
    void setHint(const QString &hint) { setStatusTip(hint); }
    ShortCut shortCut() const { return m_shortCut; }
    void setShortCut(ShortCut code);

    // A check mark shows only while checked, and choosing the item never
    // toggles it: its handler decides.
    bool isChecked() const { return m_checked; }
    void setChecked(bool checked);

    std::function<void()> onClick;

    // Runs onClick through the error guard, whatever the item's state.
    void click();

private:
    void updateText();

    QString m_caption;
    ShortCut m_shortCut = 0;
    bool m_checked = false;
};

} // namespace zw
