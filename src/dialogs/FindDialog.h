// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <optional>

class QDialog;
class QLineEdit;
class QPushButton;

namespace zw {

// A modeless find dialog: a text field and a find-next button offered only
// while the field is not empty.
class FindDialog : public QObject
{
    Q_OBJECT
public:
    FindDialog(const QString &name, QWidget *owner);

    // Opens the dialog, or only raises it when it is open.
    void execute();
    QDialog *dialog() const { return m_dialog; }
    bool isOpen() const;

    // Kept when the dialog closes, for find next.
    QString findText() const;

    // Run when the dialog opens, and at each press of its find-next button.
    std::function<void()> onShow;
    std::function<void()> onFind;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void place();

    QPointer<QWidget> m_owner;
    QDialog *m_dialog = nullptr;
    QLineEdit *m_text = nullptr;
    QPushButton *m_findNext = nullptr;
    // Where the dialog was when last closed; unset before the first opening.
    std::optional<QPoint> m_lastPos;
};

} // namespace zw
