// SPDX-License-Identifier: GPL-3.0-or-later
#include "ContextMenuTrigger.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>

namespace zw {

namespace {

class ReleaseTrigger : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || qobject_cast<QMenu *>(widget->window()))
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
            return shiftF10(widget, static_cast<QKeyEvent *>(event));
        case QEvent::ContextMenu:
            // The one Qt raises on the press; ours comes with the release.
            return static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Mouse &&
                   !m_sending;
        case QEvent::MouseButtonRelease: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // A release that no control takes travels up to the parents: open once.
            if (mouse->button() != Qt::RightButton || mouse->timestamp() == m_lastRelease)
                return false;
            m_lastRelease = mouse->timestamp();
            if (!widget->rect().contains(mouse->position().toPoint()))
                return false;
            // A disabled control leaves its context menu to its parents.
            QWidget *target = widget;
            while (!target->isEnabled() && !target->isWindow())
                target = target->parentWidget();
            const QPoint global = mouse->globalPosition().toPoint();
            QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, target->mapFromGlobal(global),
                                        global, mouse->modifiers());
            m_sending = true;
            QApplication::sendEvent(target, &menuEvent);
            m_sending = false;
            return false;
        }
        default:
            return false;
        }
    }

private:
    // The X server turns the Menu key into a keyboard context menu event for
    // the focused control, which passes it up to its parents; Shift+F10 gets
    // the same, and the key itself goes no further.
    static bool shiftF10(QWidget *widget, const QKeyEvent *key)
    {
        if (key->key() != Qt::Key_F10 ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::ShiftModifier ||
            QApplication::activePopupWidget())
            return false;
        // Once, where the key is delivered, not again on its way to the parents.
        QWidget *focus = QApplication::focusWidget();
        if (focus ? widget != focus : !widget->isWindow())
            return false;
        if (!widget->isEnabled())
            return true;
        QPoint pos = widget->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        if (!widget->rect().contains(pos))
            pos = widget->rect().center();
        QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, pos, widget->mapToGlobal(pos),
                                    key->modifiers());
        QApplication::sendEvent(widget, &menuEvent);
        return true;
    }

    bool m_sending = false;
    quint64 m_lastRelease = 0;
};

} // namespace

void installContextMenuTriggers()
{
    static ReleaseTrigger *trigger = [] {
        auto *t = new ReleaseTrigger;
        qApp->installEventFilter(t);
        return t;
    }();
    Q_UNUSED(trigger);
}

} // namespace zw
