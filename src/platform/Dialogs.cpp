/*
 * Builds a modeless search window on first use and keeps it for later calls. execute() creates the
 * widgets through build() and shows them, or brings an already visible window to the front.
 * Closing merely hides the window, so the last search text is still there next time.
 */
#include "Dialogs.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zw {

FindDialog::FindDialog(const QString &name, QWidget *owner) : QObject(owner), m_owner(owner)
{
    setObjectName(name);
}

void FindDialog::build()
{
    m_dialog = new QDialog(m_owner, Qt::Dialog);
    m_dialog->setObjectName(objectName());
    m_dialog->setWindowTitle(QStringLiteral("Suchen"));
    m_dialog->setModal(false);

    auto *label = new QLabel(QStringLiteral("Suchen &nach:"), m_dialog);
    m_text = new QLineEdit(m_dialog);
    m_text->setObjectName(QStringLiteral("FindText"));
    m_text->setMaxLength(255);
    label->setBuddy(m_text);
    m_findNext = new QPushButton(QStringLiteral("&Weitersuchen"), m_dialog);
    m_findNext->setObjectName(QStringLiteral("FindNext"));
    m_findNext->setDefault(true);
    // The field starts empty, and textChanged comes only with a change, so the button has to start
    // disabled by hand.
    m_findNext->setEnabled(false);
    auto *cancel = new QPushButton(QStringLiteral("Abbrechen"), m_dialog);
    cancel->setObjectName(QStringLiteral("Cancel"));

    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_text, 1);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_findNext);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto *layout = new QHBoxLayout(m_dialog);
    layout->addLayout(row, 1);
    layout->addLayout(buttons);

    connect(m_text, &QLineEdit::textChanged, m_findNext,
            [this](const QString &text) { m_findNext->setEnabled(!text.isEmpty()); });
    connect(cancel, &QPushButton::clicked, m_dialog, &QDialog::close);
}

void FindDialog::execute()
{
    if (!m_dialog)
        build();
    // An open dialog keeps its text and selection as they are.
    if (m_dialog->isVisible()) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    m_dialog->show();
    // Text left from the last search is selected, so typing replaces it.
    m_text->selectAll();
    m_text->setFocus();
}

} // namespace zw
