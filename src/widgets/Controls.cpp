// SPDX-License-Identifier: GPL-3.0-or-later
#include "Controls.h"

#include "ApplicationHint.h"
#include "ErrorBox.h"
#include "HintTimings.h"
#include "ShortcutDispatcher.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QToolTip>
#include <qdrawutil.h>

namespace zw {

// Gives labels and pictures their hints, clicks and context menus, and frames panels with bevels.
// Label and Picture pass their events through handleHintEvent() first: a tooltip request is
// consumed here, an empty hint hiding the tooltip, while Enter and Leave just inform
// ApplicationHint and return false so that the base class still sees them. Clicks end in click(),
// which runs onClick under guarded(). A context menu event that openPopupMenu() declines is
// ignored, so Qt offers it to the parent widget.
bool handleHintEvent(QWidget *control, const QString &hint, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, control, control->rect(),
                               hintTimings().hintHidePause);
        return true;
    }
    case QEvent::Enter:
        ApplicationHint::instance().pointerEntered(control, hint);
        return false;
    case QEvent::Leave:
        ApplicationHint::instance().pointerLeft(control);
        return false;
    default:
        return false;
    }
}

Label::Label(const QString &name, const QString &caption, QWidget *parent) : QLabel(parent)
{
    setObjectName(name);
    setText(caption);
    // Captions are shown character for character, even where they would pass for rich text.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void Label::click()
{
    guarded(onClick);
}

bool Label::event(QEvent *event)
{
    if (handleHintEvent(this, m_hint, event))
        return true;
    return QLabel::event(event);
}

void Label::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    // The focus frame goes on after the base class has painted, so it lies over the text.
    if (!hasFocus())
        return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

void Label::keyPressEvent(QKeyEvent *event)
{
    const bool activates = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                           event->key() == Qt::Key_Space;
    // The keypad's Enter carries KeypadModifier, so that bit is masked out; with Shift, Ctrl or
    // Alt held the key goes to QLabel instead.
    if (!onClick || !activates || (event->modifiers() & ~Qt::KeypadModifier)) {
        QLabel::keyPressEvent(event);
        return;
    }
    // A key held down clicks once; its repeats are swallowed rather than passed on.
    if (!event->isAutoRepeat())
        click();
}

void Label::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // Letting go outside the label cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onClick)
        click();
}

void Label::contextMenuEvent(QContextMenuEvent *event)
{
    if (!openPopupMenu(this, event->globalPos()))
        event->ignore();
}

Picture::Picture(const QString &name, const QIcon &picture, QSize size, QWidget *parent)
    : QWidget(parent), m_picture(picture)
{
    setObjectName(name);
    setFixedSize(size);
}

void Picture::click()
{
    guarded(onClick);
}

bool Picture::event(QEvent *event)
{
    if (handleHintEvent(this, m_hint, event))
        return true;
    return QWidget::event(event);
}

void Picture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    m_picture.paint(&p, rect());
}

void Picture::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onClick)
        click();
}

void Picture::contextMenuEvent(QContextMenuEvent *event)
{
    if (!openPopupMenu(this, event->globalPos()))
        event->ignore();
}

Panel::Panel(const QString &name, QWidget *parent) : QWidget(parent)
{
    setObjectName(name);
}

void Panel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    qDrawShadePanel(&p, rect(), palette(), true, 1);
    // The inner bevel sits one pixel further in: for a 100x50 panel it is 98x48 at (1, 1).
    qDrawShadePanel(&p, rect().adjusted(1, 1, -1, -1), palette(), false, 1);
}

} // namespace zw
