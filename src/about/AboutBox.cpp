#include "AboutBox.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Info"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *name = new QLabel(QStringLiteral("<b>Zeilenwerk</b><br><b>Version 1.0</b>"), this);
    name->setObjectName(QStringLiteral("ProductName"));
    layout->addWidget(name);
    OKBitBtn =
        new QPushButton(QIcon(QStringLiteral(":/about/ok-up.svg")), QStringLiteral("&OK"), this);
    OKBitBtn->setObjectName(QStringLiteral("OKBitBtn"));
    OKBitBtn->setDefault(true);
    layout->addWidget(OKBitBtn, 0, Qt::AlignLeft);
    connect(OKBitBtn, &QPushButton::clicked, this, &TAboutBox::F1KeyClick);
}

void TAboutBox::F1KeyClick()
{
    reject();
}
