// SPDX-License-Identifier: GPL-3.0-or-later
#include "Placement.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace zw {

namespace {

// The frame the window manager gave the last window of ours it framed.
QMargins lastFrame;

QMargins ownFrame(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

// `framed`: the window manager has framed the window, and its frame is known.
void place(QWidget *window, const QRect &area, double above, const QMargins &frame, bool framed)
{
    const QSize outer = window->size().grownBy(frame);
    QPoint at(area.x() + (area.width() - outer.width()) / 2,
              area.y() + int((area.height() - outer.height()) * above));
    // Qt moves a window by its frame, except one made but not framed yet,
    // which it moves by its client area.
    if (!framed && window->testAttribute(Qt::WA_WState_Created))
        at += QPoint(frame.left(), frame.top());
    window->move(at);
}

// Waits on a placed window until the window manager has framed it. Its frame
// is known by the time it is first painted, and often before, when the
// manager moved it into the frame; a busy manager may tell it only after
// the events that ask, so it is also asked a few times a second for a while.
class FrameWatch : public QObject
{
public:
    FrameWatch(QWidget *window, const QRect &area, double above, const QMargins &assumed)
        : QObject(window), m_window(window), m_area(area), m_above(above), m_assumed(assumed)
    {
        window->installEventFilter(this);
        auto *poll = new QTimer(this);
        poll->setInterval(50);
        connect(poll, &QTimer::timeout, this, [this, poll, left = 60]() mutable {
            if (--left == 0)
                poll->stop();
            if (m_window->isVisible())
                framed();
        });
        poll->start();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Paint:
        case QEvent::WindowActivate:
            framed();
            break;
        case QEvent::Hide:
            done();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void framed()
    {
        const QMargins frame = ownFrame(m_window);
        if (frame.isNull())
            return;
        lastFrame = frame;
        done();
        if (frame == m_assumed)
            return;
        // Not in the middle of the event that told.
        QTimer::singleShot(0, m_window, [window = m_window, area = m_area, above = m_above, frame] {
            // A window the user or the command line made large stays as it is.
            if (!(window->windowState() &
                  (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
                place(window, area, above, frame, true);
        });
    }
    void done()
    {
        m_window->removeEventFilter(this);
        deleteLater();
    }

    QWidget *m_window;
    QRect m_area;
    double m_above;
    QMargins m_assumed;
};

} // namespace

void placeByFrame(QWidget *window, const QRect &area, double above)
{
    const QMargins own = ownFrame(window);
    const QMargins frame = own.isNull() ? lastFrame : own;
    place(window, area, above, frame, !own.isNull());
    if (own.isNull())
        new FrameWatch(window, area, above, frame);
}

} // namespace zw
