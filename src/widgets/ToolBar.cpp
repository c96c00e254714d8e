// SPDX-License-Identifier: GPL-3.0-or-later
#include "ToolBar.h"

#include "ApplicationHint.h"
#include "ErrorBox.h"
#include "FlowLayout.h"
#include "HintTimings.h"
#include "ImageList.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <qdrawutil.h>

namespace zw {

// Paints tool buttons, turns mouse events into calls of their handlers, and lays the buttons out
// in a bar. A button looks sunken for two separate reasons: m_down, set by its owner, and
// m_pressed with m_pressedInside, set by the mouse. Both setters compare isSunken() before and
// after the change, so that assistive technology hears only of a look that really changed. The
// icons come from the ToolBar that is the button's direct parent, which addButton makes sure of.
ToolButton::ToolButton(const QString &name, Style style, int width, QWidget *parent)
    : QWidget(parent), m_style(style), m_width(width)
{
    setObjectName(name);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
}

QSize ToolButton::sizeHint() const
{
    return QSize(m_width, 22);
}

void ToolButton::setImageIndex(int index)
{
    if (m_imageIndex == index)
        return;
    m_imageIndex = index;
    update();
}

namespace {

// Tells assistive technology that the pressed look, or the checked state, changed.
void notifyStateChanged(QWidget *button, bool pressed, bool checked)
{
    if (!QAccessible::isActive() || !(pressed || checked))
        return;
    // The flags in this event name what changed, not the new values: a button let go also reports
    // pressed as true.
    QAccessible::State changed;
    changed.pressed = pressed;
    changed.checked = checked;
    QAccessibleStateChangeEvent event(button, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace

void ToolButton::setDown(bool down)
{
    if (m_down == down)
        return;
    // Taken before m_down changes. If the mouse already holds the button sunken, setting it down
    // alters no look, and only a checkable button has something to report.
    const bool wasSunken = isSunken();
    m_down = down;
    update();
    notifyStateChanged(this, wasSunken != isSunken(), m_checkable);
}

void ToolButton::setPressed(bool pressed, bool inside)
{
    const bool wasSunken = isSunken();
    m_pressed = pressed;
    m_pressedInside = inside;
    update();
    notifyStateChanged(this, wasSunken != isSunken(), false);
}

void ToolButton::click()
{
    guarded(onClick);
}

void ToolButton::press()
{
    // Dividers and separators do nothing here. The handlers then run in the order of a real click,
    // but the button is not drawn sunken.
    if (!isEnabled() || m_style != Style::Button)
        return;
    if (onMouseDown)
        guarded([this] { onMouseDown(Qt::LeftButton); });
    if (onMouseUp)
        guarded([this] { onMouseUp(Qt::LeftButton); });
    click();
}

ImageList *ToolButton::images() const
{
    // Null for a button outside a ToolBar or a bar without a list; paintEvent then draws no icon.
    auto *bar = qobject_cast<ToolBar *>(parentWidget());
    return bar ? bar->images() : nullptr;
}

bool ToolButton::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // An empty hint also takes down a tip still showing from a neighbouring button.
        if (m_hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), m_hint, this, rect(),
                               hintTimings().hintHidePause);
        return true;
    }
    return QWidget::event(event);
}

void ToolButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette &pal = palette();
    if (m_style == Style::Separator)
        return;
    if (m_style == Style::Divider) {
        // The two lines meet at the middle: a width of 8 puts the dark one at x = 3 and the light
        // one at 4.
        const int x = width() / 2 - 1;
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(x, 0, x, height() - 1);
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(x + 1, 0, x + 1, height() - 1);
        return;
    }
    const bool sunken = isSunken();
    const bool raised = !sunken && isEnabled() && underMouse();
    if (m_down && !m_pressed) {
        // A button held down by its command shows a dithered face, as pressed toggles do.
        p.fillRect(rect().adjusted(1, 1, -1, -1),
                   QBrush(pal.color(QPalette::Light), Qt::Dense4Pattern));
    }
    if (sunken || raised)
        qDrawShadePanel(&p, rect(), pal, sunken, 1);
    if (ImageList *list = images()) {
        const QSize size = list->size();
        // An icon of 16 by 16 in a button of 23 by 22 starts at (3, 3), and at (4, 4) when sunken.
        QPoint origin((width() - size.width()) / 2, (height() - size.height()) / 2);
        if (sunken)
            origin += QPoint(1, 1);
        // The active ink also on a disabled button: the icon greys it itself.
        const QIcon icon =
            list->icon(m_imageIndex, pal.color(QPalette::Active, QPalette::ButtonText));
        icon.paint(&p, QRect(origin, size), Qt::AlignCenter,
                   isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
}

void ToolButton::mousePressEvent(QMouseEvent *event)
{
    if (onMouseDown)
        guarded([&] { onMouseDown(event->button()); });
    // The handler above hears of every mouse button, but only the left one starts a press. A
    // separator never gets m_pressed, so its release ends without a click.
    if (event->button() == Qt::LeftButton && m_style != Style::Separator)
        setPressed(true, true);
}

void ToolButton::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const bool inside = rect().contains(event->position().toPoint());
    // Repaints only when the pointer crosses the edge, not at each move.
    if (inside != m_pressedInside)
        setPressed(true, inside);
}

void ToolButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (onMouseUp)
        guarded([&] { onMouseUp(event->button()); });
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    // Cleared before click(), so the button does not stay sunken while a handler runs, for
    // instance one that opens a modal dialog.
    setPressed(false, false);
    if (rect().contains(event->position().toPoint()))
        click();
}

void ToolButton::enterEvent(QEnterEvent *event)
{
    ApplicationHint::instance().pointerEntered(this, m_hint);
    // The raised edge depends on underMouse(), so entering and leaving both need a repaint.
    update();
    QWidget::enterEvent(event);
}

void ToolButton::leaveEvent(QEvent *event)
{
    ApplicationHint::instance().pointerLeft(this);
    update();
    QWidget::leaveEvent(event);
}

ToolBar::ToolBar(const QString &name, int buttonHeight, QWidget *parent)
    : QFrame(parent), m_layout(new FlowLayout(this)), m_buttonHeight(buttonHeight)
{
    setObjectName(name);
    setFocusPolicy(Qt::NoFocus);
    setFrameStyle(QFrame::Box | QFrame::Sunken);
    setLineWidth(1);
    // The frame already lies outside the contents the layout gets.
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Not Fixed: a layout would hold the bar to one row's height when it wraps.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ToolBar::addButton(ToolButton *button)
{
    button->setParent(this);
    m_layout->addWidget(button);
    m_buttons.append(button);
}

int ToolBar::rowCount() const
{
    const int inner = height() - 2 * frameWidth();
    // With a frame of 2 and buttons of 22, a height of 48 gives 44 / 22 = 2 rows. A bar too low
    // for one button still counts as one row. The button height must not be 0.
    return qMax(1, inner / m_buttonHeight);
}

// A double click on an enabled button stays there: QWidget hands it to mousePressEvent as a second
// press.
void ToolBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Also reached from disabled buttons, whose mouse events come to the bar.
    if (event->button() == Qt::LeftButton)
        guarded(onDblClick);
}

} // namespace zw
