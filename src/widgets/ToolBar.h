// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>
#include <QPointer>

#include "ImageList.h"
#include <functional>

namespace zw {

class FlowLayout;

// A flat tool button, a divider (a gap with an etched line) or a separator
// (an empty gap). A click is the release of the left button over the button
// that was pressed; the mouse-up handler runs before it. Painted here, so
// assistive technology learns about it through the interface in Accessibility.h.
class ToolButton : public QWidget
{
    Q_OBJECT
public:
    enum class Style
    {
        Button,
        Divider,
        Separator
    };

    ToolButton(const QString &name, Style style, int width, QWidget *parent = nullptr);

    Style style() const { return m_style; }
    int imageIndex() const { return m_imageIndex; }
    void setImageIndex(int index);
    bool isDown() const { return m_down; }
    void setDown(bool down);
    // A button whose command shows its state by being down.
    bool isCheckable() const { return m_checkable; }
    void setCheckable(bool checkable) { m_checkable = checkable; }
    QString hint() const { return m_hint; }
    void setHint(const QString &hint) { m_hint = hint; }
    // Drawn sunken: down, or held by the left button with the pointer over it.
    bool isSunken() const { return m_down || (m_pressed && m_pressedInside); }

    std::function<void()> onClick;
    std::function<void(Qt::MouseButton)> onMouseDown;
    std::function<void(Qt::MouseButton)> onMouseUp;

    void click();
    // What a left click does, mouse-down and mouse-up handlers included, for
    // a user who cannot use the mouse. Nothing when disabled.
    void press();
    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    ImageList *images() const;
    void setPressed(bool pressed, bool inside);

    Style m_style;
    int m_width;
    int m_imageIndex = -1;
    bool m_down = false;
    bool m_checkable = false;
    bool m_pressed = false;
    bool m_pressedInside = false;
    QString m_hint;
};

// The button bar: buttons of a fixed height in one row that wraps onto
// further rows when the bar is narrower than the row; an etched edge around.
class ToolBar : public QFrame
{
    Q_OBJECT
public:
    ToolBar(const QString &name, int buttonHeight, QWidget *parent = nullptr);

    void setImages(ImageList *images) { m_images = images; }
    ImageList *images() const { return m_images; }
    void addButton(ToolButton *button);
    QList<ToolButton *> buttons() const { return m_buttons; }
    int rowCount() const;

    std::function<void()> onDblClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    FlowLayout *m_layout;
    QPointer<ImageList> m_images;
    QList<ToolButton *> m_buttons;
    int m_buttonHeight;
};

} // namespace zw
