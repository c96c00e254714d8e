// SPDX-License-Identifier: GPL-3.0-or-later
#include "BarLayout.h"

#include <QEvent>
#include <QWidget>

namespace zw {

BarLayout::BarLayout(QWidget *parent) : QLayout(parent)
{
    // The geometry and size sums below do not count margins or spacing, so both are set to zero to
    // agree with them.
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

BarLayout::~BarLayout()
{
    // takeAt(0) yields the bars, then the client, then null, which ends the loop. Only the layout
    // items are deleted, not their widgets.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void BarLayout::setClient(QWidget *client)
{
    // Replacing a client deletes its layout item but leaves the old widget alive as a child of its
    // parent.
    addChildWidget(client);
    delete m_client;
    m_client = new QWidgetItem(client);
    invalidate();
}

void BarLayout::addBar(QWidget *bar, Edge edge)
{
    addChildWidget(bar);
    // The filter lets the layout notice when the bar is shown again.
    bar->installEventFilter(this);
    m_bars.append({new QWidgetItem(bar), edge});
    moveOutermost(m_bars.size() - 1, edge);
}

int BarLayout::indexOf(const QWidget *bar) const
{
    for (int i = 0; i < m_bars.size(); ++i) {
        if (m_bars[i].item->widget() == bar)
            return i;
    }
    return -1;
}

BarLayout::Edge BarLayout::edge(const QWidget *bar) const
{
    const int i = indexOf(bar);
    // A bar that is not in the layout is reported as being at the top.
    return i >= 0 ? m_bars[i].edge : Edge::Top;
}

void BarLayout::setEdge(QWidget *bar, Edge edge)
{
    const int i = indexOf(bar);
    if (i >= 0)
        moveOutermost(i, edge);
}

// The front of the list is the outermost place. With A and then B added at the top the list is B,
// A; moving A to the bottom makes it A, B. The other bars keep their order.
void BarLayout::moveOutermost(int index, Edge edge)
{
    Bar bar = m_bars.takeAt(index);
    bar.edge = edge;
    m_bars.prepend(bar);
    invalidate();
}

void BarLayout::addItem(QLayoutItem *item)
{
    // Only setClient and addBar place widgets; anything else is kept out of the way.
    delete item;
}

int BarLayout::count() const
{
    return int(m_bars.size()) + (m_client ? 1 : 0);
}

QLayoutItem *BarLayout::itemAt(int index) const
{
    // Bars take the indices from 0 and the client the one after the last bar. takeAt() numbers
    // them alike.
    if (index >= 0 && index < m_bars.size())
        return m_bars[index].item;
    if (index == m_bars.size())
        return m_client;
    return nullptr;
}

// The caller owns the returned item. A bar taken out also loses the event filter.
QLayoutItem *BarLayout::takeAt(int index)
{
    if (index >= 0 && index < m_bars.size()) {
        QLayoutItem *item = m_bars.takeAt(index).item;
        if (item->widget())
            item->widget()->removeEventFilter(this);
        return item;
    }
    if (index == m_bars.size() && m_client)
        return std::exchange(m_client, nullptr);
    return nullptr;
}

int BarLayout::barHeight(QLayoutItem *item, int width)
{
    if (item->hasHeightForWidth())
        return item->heightForWidth(width);
    return item->sizeHint().height();
}

QSize BarLayout::sizeHint() const
{
    // The width comes from the client alone; bars add only their height, and hidden ones nothing.
    QSize size = m_client ? m_client->sizeHint() : QSize(0, 0);
    for (const Bar &bar : m_bars) {
        if (!bar.item->isEmpty())
            size.rheight() += barHeight(bar.item, size.width());
    }
    return size;
}

QSize BarLayout::minimumSize() const
{
    QSize size = m_client ? m_client->minimumSize() : QSize(0, 0);
    for (const Bar &bar : m_bars) {
        if (!bar.item->isEmpty())
            size.rheight() += bar.item->minimumSize().height();
    }
    return size;
}

void BarLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    int top = rect.top();
    // QRect's bottom is the last row inside it, so one is added to get the edge. In a height of
    // 400 from 0, a top bar of 30 and a bottom bar of 20 leave the client rows 30 to 379, 350
    // high.
    int bottom = rect.bottom() + 1;
    for (const Bar &bar : m_bars) {
        if (bar.item->isEmpty())
            continue;
        const int h = barHeight(bar.item, rect.width());
        if (bar.edge == Edge::Top) {
            bar.item->setGeometry(QRect(rect.left(), top, rect.width(), h));
            top += h;
        } else {
            bottom -= h;
            bar.item->setGeometry(QRect(rect.left(), bottom, rect.width(), h));
        }
    }
    // When the bars need more than the whole height, the client gets zero instead of a negative
    // one.
    if (m_client)
        m_client->setGeometry(QRect(rect.left(), top, rect.width(), qMax(0, bottom - top)));
}

bool BarLayout::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShowToParent) {
        const int i = indexOf(static_cast<QWidget *>(watched));
        // The edge stays the same; only the place along it changes. The event is still passed on.
        if (i >= 0)
            moveOutermost(i, m_bars[i].edge);
    }
    return QLayout::eventFilter(watched, event);
}

} // namespace zw
