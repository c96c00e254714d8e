// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLayout>
#include <QList>

namespace zw {

// Lays out bars at the top and bottom edges around one client widget that
// fills the rest. A bar moved to an edge, or shown again, takes the
// outermost place there; a bar already at that edge moves inward.
class BarLayout : public QLayout
{
    Q_OBJECT
public:
    enum class Edge
    {
        Top,
        Bottom
    };

    explicit BarLayout(QWidget *parent = nullptr);
    ~BarLayout() override;

    void setClient(QWidget *client);
    void addBar(QWidget *bar, Edge edge);

    Edge edge(const QWidget *bar) const;
    void setEdge(QWidget *bar, Edge edge);

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Bar
    {
        QLayoutItem *item;
        Edge edge;
    };
    int indexOf(const QWidget *bar) const;
    void moveOutermost(int index, Edge edge);
    static int barHeight(QLayoutItem *item, int width);

    QList<Bar> m_bars; // outermost first, per edge
    QLayoutItem *m_client = nullptr;
};

} // namespace zw
