#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <functional>

class QDialog;
class QLineEdit;
class QPushButton;

namespace zw {

// The print dialog's settings as the window's design gives them.
class PrintDialog : public QObject
{
    Q_OBJECT
public:
    PrintDialog(const QString &name, QObject *parent) : QObject(parent) { setObjectName(name); }

    int minPage = 0;
    int maxPage = 64;
    int fromPage = 0;
    int toPage = 0;
    int copies = 0;
    bool collate = false;
    bool printToFile = false;
};

class PrinterSetupDialog : public QObject
{
    Q_OBJECT
public:
    PrinterSetupDialog(const QString &name, QObject *parent) : QObject(parent) { setObjectName(name); }
};

class FontDialog : public QObject
{
    Q_OBJECT
public:
    enum class Device { Screen, Both };
    FontDialog(const QString &name, QObject *parent) : QObject(parent) { setObjectName(name); }

    QFont font;
    Device device = Device::Both;
};

class ColorDialog : public QObject
{
    Q_OBJECT
public:
    ColorDialog(const QString &name, QObject *parent) : QObject(parent) { setObjectName(name); }

    QColor color = Qt::black;
};

// A modeless find dialog: a text field and a find-next button offered only
// while the field is not empty.
class FindDialog : public QObject
{
    Q_OBJECT
public:
    FindDialog(const QString &name, QWidget *owner);

    QString findText() const;
    void setFindText(const QString &text);
    // Opens the dialog (running onShow), or only raises it when it is open.
    void execute();
    QDialog *dialog() const { return m_dialog; }

    std::function<void()> onShow;
    std::function<void()> onFind;

private:
    void build();

    QPointer<QWidget> m_owner;
    QDialog *m_dialog = nullptr;
    QLineEdit *m_text = nullptr;
    QPushButton *m_findNext = nullptr;
};

} // namespace zw
