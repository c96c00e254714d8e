#include "ContextMenuTrigger.h"

#include <QApplication>
#include <QContextMenuEvent>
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
    bool m_sending = false;
    quint64 m_lastRelease = 0;
};

} // namespace

void openContextMenusOnRelease()
{
    static ReleaseTrigger *trigger = [] {
        auto *t = new ReleaseTrigger;
        qApp->installEventFilter(t);
        return t;
    }();
    Q_UNUSED(trigger);
}

} // namespace zw
