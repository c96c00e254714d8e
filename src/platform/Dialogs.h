#pragma once

#include <QObject>
#include <QPointer>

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

private:
    void build();

    QPointer<QWidget> m_owner;
    QDialog *m_dialog = nullptr;
    QLineEdit *m_text = nullptr;
    QPushButton *m_findNext = nullptr;
};

} // namespace zw
