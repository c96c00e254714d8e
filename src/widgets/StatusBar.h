// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlainGlyphs.h"

#include <QList>
#include <QWidget>
#include <functional>

class QSizeGrip;

namespace zw {

// A bar of text panels, each with a lowered bevel. Each panel ends at the
// sum of its width and those before it; the last reaches the bar's right end.
// Assistive technology reads each panel as a text of its own.
class StatusBar : public QWidget
{
    Q_OBJECT
public:
    // Whether a reader hears of a panel's new text; a clock would flood it.
    enum class Changes
    {
        Announced,
        Quiet
    };

    explicit StatusBar(const QString &name, QWidget *parent = nullptr);

    int addPanel(int width, Qt::Alignment alignment, const QString &text = {},
                 Changes changes = Changes::Announced);
    int panelCount() const { return int(m_panels.size()); }
    QString panelText(int index) const { return m_panels.value(index).text; }
    // Repaints only that panel, and only when the text really changes.
    void setPanelText(int index, const QString &text);
    int panelWidth(int index) const { return m_panels.value(index).width; }
    void setPanelWidth(int index, int width);
    QRect panelRect(int index) const;

    std::function<void()> onDblClick;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QRect bevelRect(int index) const;
    QRect textRect(int index) const;

    struct Panel
    {
        int width;
        Qt::Alignment alignment;
        QString text;
        Changes changes;
    };
    QList<Panel> m_panels;
    QSizeGrip *m_grip;
    PlainGlyphs m_glyphs;
};

} // namespace zw
