// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QLabel>
#include <QWidget>
#include <functional>

namespace zw {

// A label that sizes itself to its text, with the hint it gives as tooltip
// and as the application's hint, and an optional click handler; the context
// menu is the one the ShortcutDispatcher knows for it. Given a focus policy,
// a clickable label is a link the keyboard reaches: Enter and Space click it.
class Label : public QLabel
{
    Q_OBJECT
public:
    Label(const QString &name, const QString &caption, QWidget *parent);

    QString hint() const { return m_hint; }
    void setHint(const QString &hint) { m_hint = hint; }

    std::function<void()> onClick;
    // Runs onClick through the error guard.
    void click();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QString m_hint;
};

// A picture drawn at its own size, with a hint and a click handler as Label has.
class Picture : public QWidget
{
    Q_OBJECT
public:
    Picture(const QString &name, const QIcon &picture, QSize size, QWidget *parent);

    QString hint() const { return m_hint; }
    void setHint(const QString &hint) { m_hint = hint; }

    std::function<void()> onClick;
    void click();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QIcon m_picture;
    QString m_hint;
};

// A plain panel framed by a lowered outer and a raised inner bevel.
class Panel : public QWidget
{
    Q_OBJECT
public:
    Panel(const QString &name, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Shared by the controls that give hints: the tooltip with the application's
// timings, and the hint while the pointer is over the control.
bool handleHintEvent(QWidget *control, const QString &hint, QEvent *event);

} // namespace zw
