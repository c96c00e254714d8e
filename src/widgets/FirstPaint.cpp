// SPDX-License-Identifier: GPL-3.0-or-later
#include "FirstPaint.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace zw {

namespace {

// Holds a callback back until a window is first exposed. The watch is a child of the window, so a
// window destroyed earlier takes the callback with it unrun. It filters the widget's Show event to
// find the QWindow, then that handle's Expose events, and finish() runs the callback. For a window
// already exposed this happens inside the constructor, before afterFirstPaint() returns.
class FirstPaintWatch : public QObject
{
public:
    FirstPaintWatch(QWidget *window, std::function<void()> then)
        : QObject(window), m_window(window), m_then(std::move(then))
    {
        window->installEventFilter(this);
        if (window->isVisible())
            watchHandle();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Show)
            watchHandle();
        // The window paints while it handles this event, so anything `then`
        // starts comes after the paint.
        else if (event->type() == QEvent::Expose && watched == m_handle && m_handle->isExposed())
            finish();
        return false;
    }

private:
    // The platform window exists from the first show on.
    void watchHandle()
    {
        QWindow *handle = m_window->windowHandle();
        // Showing the window again with the same handle needs no second filter; a new handle
        // replaces the old one.
        if (!handle || handle == m_handle)
            return;
        m_handle = handle;
        if (handle->isExposed())
            finish();
        else
            handle->installEventFilter(this);
    }

    void finish()
    {
        if (!m_then)
            return;
        // Emptied before the call, so finish() returns early if then() brings further events here.
        std::function<void()> then = std::exchange(m_then, {});
        if (m_handle)
            m_handle->removeEventFilter(this);
        m_window->removeEventFilter(this);
        deleteLater();
        then();
    }

    QWidget *m_window;
    QPointer<QWindow> m_handle;
    std::function<void()> m_then;
};

} // namespace

void afterFirstPaint(QWidget *window, std::function<void()> then)
{
    new FirstPaintWatch(window, std::move(then));
}

} // namespace zw
