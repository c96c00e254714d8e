// SPDX-License-Identifier: GPL-3.0-or-later
#include "FindDialog.h"

#include "core/Texts.h"
#include "widgets/ErrorBox.h"
#include "widgets/Placement.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace zw {

namespace {
// Runs a modeless search dialog that is built at the first execute() and from then on only hidden
// and shown, so the text and the widgets outlast each closing. Opening places the dialog, selects
// the old text and then runs onShow; each press of the button runs onFind, and the handler reads
// the text through findText(). An event filter on the dialog notes its position whenever it hides,
// and the next opening returns there.
constexpr int MaxFindText = 255;
}

FindDialog::FindDialog(const QString &name, QWidget *owner) : QObject(owner), m_owner(owner)
{
    setObjectName(name);
}

void FindDialog::build()
{
    m_dialog = new QDialog(m_owner, Qt::Dialog);
    m_dialog->setObjectName(objectName());
    m_dialog->setWindowTitle(Texts::FindCaption);
    m_dialog->setModal(false);
    // Lets eventFilter() see the dialog hide, however it is closed.
    m_dialog->installEventFilter(this);

    auto *label = new QLabel(Texts::FindLabel, m_dialog);
    m_text = new QLineEdit(m_dialog);
    m_text->setObjectName(QStringLiteral("FindText"));
    m_text->setMaxLength(MaxFindText);
    label->setBuddy(m_text);
    m_findNext = new QPushButton(Texts::FindNext, m_dialog);
    m_findNext->setObjectName(QStringLiteral("FindNext"));
    m_findNext->setDefault(true);
    // The field starts empty and textChanged only reports changes, so the first state is set by
    // hand.
    m_findNext->setEnabled(false);
    auto *cancel = new QPushButton(Texts::ButtonCancel, m_dialog);
    cancel->setObjectName(QStringLiteral("Cancel"));

    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_text, 1);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_findNext);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto *fields = new QVBoxLayout;
    fields->addLayout(row);
    fields->addStretch();
    auto *layout = new QHBoxLayout(m_dialog);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);

    connect(m_text, &QLineEdit::textChanged, m_findNext,
            [this](const QString &text) { m_findNext->setEnabled(!text.isEmpty()); });
    // onFind is looked up at each press, so a handler set after the dialog was built still counts.
    connect(m_findNext, &QPushButton::clicked, this, [this] { guarded(onFind); });
    // Escape rejects the dialog, which closes it the same way.
    connect(cancel, &QPushButton::clicked, m_dialog, &QDialog::reject);
}

bool FindDialog::isOpen() const
{
    return m_dialog && m_dialog->isVisible();
}

QString FindDialog::findText() const
{
    return m_text ? m_text->text() : QString();
}

bool FindDialog::eventFilter(QObject *watched, QEvent *event)
{
    // pos() includes the window frame, as move() in place() expects, so reopening does not shift
    // the dialog.
    if (watched == m_dialog && event->type() == QEvent::Hide)
        m_lastPos = m_dialog->pos();
    return QObject::eventFilter(watched, event);
}

void FindDialog::place()
{
    if (m_lastPos) {
        m_dialog->move(*m_lastPos);
        return;
    }
    // First opening: centred across the screen, a third of the height left over above it.
    m_dialog->ensurePolished();
    // Centring needs the final size, so the layout is settled before the dialog is placed.
    m_dialog->adjustSize();
    const QScreen *screen = m_owner ? m_owner->screen() : QGuiApplication::primaryScreen();
    if (screen)
        placeByFrame(m_dialog, screen->geometry(), 1.0 / 3);
}

void FindDialog::execute()
{
    if (!m_dialog)
        build();
    // An open dialog keeps its text, selection and position, and onShow does not run again.
    if (m_dialog->isVisible()) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    place();
    m_dialog->show();
    m_text->selectAll();
    m_text->setFocus();
    guarded(onShow);
}

} // namespace zw
