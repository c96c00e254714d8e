// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusBar.h"

#include "ErrorBox.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSizeGrip>
#include <qdrawutil.h>

namespace zw {

StatusBar::StatusBar(const QString &name, QWidget *parent)
    : QWidget(parent), m_grip(new QSizeGrip(this))
{
    setObjectName(name);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(17);
}

QSize StatusBar::sizeHint() const
{
    return QSize(200, 17);
}

int StatusBar::addPanel(int width, Qt::Alignment alignment, const QString &text, Changes changes)
{
    m_panels.append({width, alignment, text, changes});
    update();
    return int(m_panels.size()) - 1;
}

void StatusBar::setPanelText(int index, const QString &text)
{
    if (index < 0 || index >= m_panels.size() || m_panels[index].text == text)
        return;
    m_panels[index].text = text;
    // Only the text inside the bevel changes; the size grip need not repaint
    // with the clock panel it sits in. Painted at once, so the clock's tick
    // is one wake-up, not a second one for a posted repaint. A hidden bar
    // paints nothing now, and whole once shown.
    repaint(QRegion(textRect(index)) - QRegion(m_grip->geometry()));
    if (m_panels[index].changes == Changes::Announced && QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        event.setChild(index);
        QAccessible::updateAccessibility(&event);
    }
}

void StatusBar::setPanelWidth(int index, int width)
{
    if (index < 0 || index >= m_panels.size() || m_panels[index].width == width)
        return;
    m_panels[index].width = width;
    update();
}

// Panels are separated by a gap of two pixels, as the native bar draws them.
QRect StatusBar::bevelRect(int index) const
{
    return panelRect(index).adjusted(0, 2, index == m_panels.size() - 1 ? 0 : -2, 0);
}

QRect StatusBar::textRect(int index) const
{
    return bevelRect(index).adjusted(1, 1, -1, -1);
}

QRect StatusBar::panelRect(int index) const
{
    int left = 0;
    for (int i = 0; i < index; ++i)
        left += m_panels[i].width;
    const bool last = index == m_panels.size() - 1;
    const int right = last ? width() : left + m_panels[index].width;
    // A panel wider than what is left is cut at the bar's end.
    return QRect(QPoint(qMin(left, width()), 0), QPoint(qMin(right, width()) - 1, height() - 1));
}

void StatusBar::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    for (int i = 0; i < m_panels.size(); ++i) {
        const QRect r = panelRect(i);
        // The clock repaints its own panel every second; leave the others alone.
        if (r.width() <= 0 || !event->region().intersects(r))
            continue;
        const QRect bevel = bevelRect(i);
        const QRect inside = textRect(i);
        // A new text leaves the bevel as it is.
        if ((event->region() - inside).intersects(bevel))
            qDrawShadePanel(&p, bevel, palette(), true, 1);
        p.setPen(palette().color(QPalette::WindowText));
        p.setClipRect(inside);
        const QRect text = bevel.adjusted(2, 0, -2, 0);
        const Panel &panel = m_panels[i];
        if (layoutDirection() != Qt::LeftToRight ||
            !m_glyphs.draw(p, text, panel.alignment, panel.text))
            p.drawText(text, int(panel.alignment | Qt::AlignVCenter), panel.text);
        p.setClipping(false);
    }
}

void StatusBar::resizeEvent(QResizeEvent *)
{
    const QSize size = m_grip->sizeHint().boundedTo(QSize(height(), height()));
    m_grip->setGeometry(QRect(QPoint(width() - size.width(), height() - size.height()), size));
}

void StatusBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        guarded(onDblClick);
}

} // namespace zw
