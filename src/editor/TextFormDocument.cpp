// SPDX-License-Identifier: GPL-3.0-or-later
// The document state: the modified marker, the title and the unsaved-changes prompt.
#include "TextForm.h"

#include "core/FileSystem.h"
#include "dialogs/FileDialog.h"
#include "dialogs/MessageDialog.h"
#include "files/EditJournal.h"
#include "textarea/TextArea.h"
#include "widgets/CommandItems.h"
#include "widgets/StatusBar.h"
#include "widgets/ToolBar.h"

namespace {

// Keeps the signs of unsaved changes in step with the text area and asks before such changes are
// lost. The text area's modified flag decides: RicheditChange shows it, MarkUnmodified clears it
// together with its signs, and settleChanges tests it. AskSaveChanges only reports the user's
// choice; settleChanges turns that into going on or stopping.
constexpr int MarkerPanel = 1;
const QString ModifiedMarker = QStringLiteral("Geändert");
const QString AskSavePrefix = QStringLiteral("Datei ");
const QString AskSaveSuffix = QStringLiteral(" wurde geändert. Speichern?");
const QString TitleSeparator = QStringLiteral(" - ");

} // namespace

void TTextForm::RicheditChange()
{
    // A change can be reported while the flag is clear; without this test it would enable Save and
    // show the marker for an unmodified text.
    if (!Richedit->isModified())
        return;
    zw::setEnabled(true, Undo, Rueckgaengig, Rueckgaengig1);
    StatusBar->setPanelText(MarkerPanel, ModifiedMarker);
    zw::setEnabled(true, Save, Speichern);
}

void TTextForm::MarkUnmodified()
{
    Richedit->setModified(false);
    // Nothing unsaved is left to recover.
    m_journal->discard();
    zw::setEnabled(false, Undo, Rueckgaengig, Rueckgaengig1, Save, Speichern);
    StatusBar->setPanelText(MarkerPanel, QString());
}

void TTextForm::SetTitle(const QString &fileName)
{
    // Only the name part is shown: /home/texte/brief.txt gives "Zeilenwerk - brief.txt", and an
    // empty name gives the bare program title.
    if (fileName.isEmpty())
        setWindowTitle(Editor::TitleText);
    else
        setWindowTitle(Editor::TitleText + TitleSeparator +
                       zw::visibleFileName(zw::namePart(fileName)));
}

TTextForm::Answer TTextForm::AskSaveChanges()
{
    zw::messageBeep();
    // The name is read from the Open dialog, so that dialog has to hold the current document's
    // name, whichever command set it.
    const QString message = AskSavePrefix + zw::namePart(OpenDialog->fileName()) + AskSaveSuffix;
    switch (zw::confirmYesNoCancel(message)) {
    case zw::DialogResult::Ja:
        return Answer::Ja;
    case zw::DialogResult::Abbrechen:
        return Answer::Abbrechen;
    default:
        return Answer::Nein;
    }
}

bool TTextForm::settleChanges()
{
    if (!Richedit->isModified())
        return true;
    switch (AskSaveChanges()) {
    case Answer::Ja:
        // A save that did not happen, cancelled or failed, must not let the
        // changes be discarded.
        return saveDocument();
    case Answer::Nein:
        return true;
    case Answer::Abbrechen:
        break;
    }
    return false;
}
