// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QMenu;
class QMenuBar;
class QWidget;

namespace zw {

// The application's current hint: the highlighted menu item's while a menu
// is open, else that of the control under the pointer. Changes are reported
// only when the text changes.
class ApplicationHint : public QObject
{
    Q_OBJECT
public:
    static ApplicationHint &instance();

    QString hint() const { return m_hint; }
    void setHint(const QString &hint);

    // Feeds the hint from the highlighted items of a menu and clears it when
    // the menu closes; the control under the pointer has it back after.
    void watchMenu(QMenu *menu);
    void watchMenuBar(QMenuBar *bar);

    // A control with a hint tells when the pointer enters and leaves it.
    void pointerEntered(QWidget *control, const QString &hint);
    void pointerLeft(QWidget *control);

signals:
    void hintChanged(const QString &hint);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ApplicationHint() = default;
    // A menu is open, or the menu bar has a title highlighted.
    bool inMenu() const;
    QString pointerHint() const { return m_pointerControl ? m_pointerHint : QString(); }

    QString m_hint;
    QList<QPointer<QMenu>> m_menus;
    QList<QPointer<QMenuBar>> m_menuBars;
    QPointer<QWidget> m_pointerControl;
    QString m_pointerHint;
};

} // namespace zw
