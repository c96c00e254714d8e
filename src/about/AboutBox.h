#pragma once

#include <QDialog>

class QPushButton;

// The About box: the program's name and version. Created hidden by the
// entry, shown modally by the main window.
class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);

    QPushButton *OKBitBtn;

    void F1KeyClick();
};
