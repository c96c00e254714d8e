// SPDX-License-Identifier: GPL-3.0-or-later
// Never losing typed text: the journal of unsaved edits, the recovery at
// start-up, and files that another program changes under the window.
#include "TextForm.h"

#include "CommandLine.h"
#include "dialogs/FileDialog.h"
#include "dialogs/MessageDialog.h"
#include "files/EditJournal.h"
#include "files/FileWriter.h"
#include "textarea/TextArea.h"

#include <QApplication>

namespace {

// %1: the file's name.
const QString RecoverFile = QStringLiteral(
    "Für die Datei %1 gibt es ungesicherte Änderungen aus einer unterbrochenen Sitzung. "
    "Wiederherstellen?");
const QString RecoverUntitled = QStringLiteral(
    "Es gibt einen ungesicherten Text aus einer unterbrochenen Sitzung. Wiederherstellen?");
// %1: the file's name, %2: where the journal is kept.
const QString RecoveryNotApplicable = QStringLiteral(
    "Für die Datei %1 gibt es ungesicherte Änderungen aus einer unterbrochenen Sitzung. Die "
    "Datei wurde inzwischen geändert; die Änderungen können nicht angewandt werden. Sie "
    "bleiben in %2 erhalten.");
const QString ChangedReload =
    QStringLiteral("Die Datei %1 wurde außerhalb von Zeilenwerk geändert. Neu laden?");
const QString ChangedReloadDiscard =
    QStringLiteral("Die Datei %1 wurde außerhalb von Zeilenwerk geändert. Neu laden und die "
                   "eigenen Änderungen verwerfen?");
const QString ChangedSaveAnyway =
    QStringLiteral("Die Datei %1 wurde außerhalb von Zeilenwerk geändert. Trotzdem speichern?");
// %1: the file's name, %2: the backups, one per line.
const QString BackupsLeft =
    QStringLiteral("Ein unterbrochenes Speichern der Datei %1 hat eine Sicherung ihres "
                   "vorigen Inhalts hinterlassen:\n%2");

} // namespace

void TTextForm::recordEdit(int position, int removed, QStringView inserted)
{
    if (!m_journal->isStarted())
        m_journal->start(OpenDialog->fileName(), m_diskIdentity);
    m_journal->record(position, removed, inserted);
}

void TTextForm::recoverAtStartUp()
{
    // Text typed before this ran must not be replaced.
    if (Richedit->isModified())
        return;
    const Editor::StartRequest request = Editor::readCommandLine(m_arguments);
    QString document;
    if (request.kind == Editor::StartRequest::Kind::Open) {
        // A file that did not load has nothing to replay onto; its journal waits.
        if (request.fileName.isEmpty() || OpenDialog->fileName() != request.fileName)
            return;
        document = request.fileName;
        noteLeftBackups(document);
    } else if (!OpenDialog->fileName().isEmpty()) {
        return;
    }
    std::optional<zw::FoundJournal> found = zw::EditJournal::claim(document);
    if (!found)
        return;
    // Killed before its first edit was whole: nothing to offer.
    if (found->edits.empty()) {
        zw::EditJournal::remove(*found);
        return;
    }

    // Replayed onto a copy first: edits that do not fit the text are not
    // the edits of this text either.
    zw::TextBuffer text = Richedit->snapshot();
    bool fits = document.isEmpty() || found->identity.sameAfterRestart(m_diskIdentity);
    int caret = 0;
    for (const zw::JournalEdit &edit : found->edits) {
        if (!fits)
            break;
        fits = edit.position + qint64(edit.removed) <= text.length();
        if (fits) {
            text.replace(edit.position, edit.removed, edit.inserted);
            caret = edit.position + int(edit.inserted.size());
        }
    }
    zw::messageBeep();
    if (!fits) {
        const QString kept = zw::EditJournal::setAside(*found);
        zw::showNotice(QStringLiteral("RecoveryNotice"),
                       RecoveryNotApplicable.arg(zw::namePart(document), kept),
                       zw::NoticeIcon::Warning);
        return;
    }
    const QString question =
        document.isEmpty() ? RecoverUntitled : RecoverFile.arg(zw::namePart(document));
    if (zw::askYesNo(QStringLiteral("RecoveryBox"), question, zw::DialogResult::Ja,
                     zw::EscapeAnswer::Nothing) != zw::DialogResult::Ja) {
        zw::EditJournal::remove(*found);
        return;
    }
    // The file on disk stays as it is until the user saves.
    Richedit->setText(std::move(text));
    Richedit->setSelection(caret, 0);
    Richedit->scrollToSelection();
    Richedit->setModified(true);
    m_journal->adopt(std::move(*found));
    RicheditChange();
}

void TTextForm::checkOutsideChange()
{
    const QString fileName = OpenDialog->fileName();
    if (fileName.isEmpty() || m_loading || QApplication::activeModalWidget())
        return;
    // A deleted file has nothing to reload; Speichern writes it again.
    const zw::FileIdentity now = zw::FileIdentity::of(fileName);
    if (!now.exists || now == m_diskIdentity || now == m_askedIdentity)
        return;
    m_askedIdentity = now;
    const bool modified = Richedit->isModified();
    zw::messageBeep();
    const QString question =
        (modified ? ChangedReloadDiscard : ChangedReload).arg(zw::namePart(fileName));
    if (zw::askYesNo(QStringLiteral("OutsideChangeBox"), question,
                     modified ? zw::DialogResult::Nein : zw::DialogResult::Ja) ==
        zw::DialogResult::Ja)
        reloadFromDisk();
}

bool TTextForm::outsideChangeAllowsSave(const QString &fileName)
{
    const zw::FileIdentity now = zw::FileIdentity::of(fileName);
    if (!now.exists || now == m_diskIdentity)
        return true;
    zw::messageBeep();
    return zw::askYesNo(QStringLiteral("SaveChangedBox"),
                        ChangedSaveAnyway.arg(zw::namePart(fileName)),
                        zw::DialogResult::Nein) == zw::DialogResult::Ja;
}

void TTextForm::reloadFromDisk()
{
    const QString fileName = OpenDialog->fileName();
    const int line = Richedit->lineAt(Richedit->caretPosition());
    if (!loadFile(fileName))
        return;
    Editor::SearchPos = 0;
    MarkUnmodified();
    Richedit->setSelection(Richedit->lineStart(std::min(line, Richedit->lineCount() - 1)), 0);
    Richedit->scrollToSelection();
}

void TTextForm::noteLeftBackups(const QString &fileName)
{
    const QStringList backups = zw::leftBackups(fileName);
    if (backups.isEmpty())
        return;
    zw::messageBeep();
    zw::showNotice(QStringLiteral("BackupNotice"),
                   BackupsLeft.arg(zw::namePart(fileName), backups.join(QLatin1Char('\n'))),
                   zw::NoticeIcon::Information);
}
