// SPDX-License-Identifier: GPL-3.0-or-later
// Find and find next.
#include "TextForm.h"

#include "dialogs/FindDialog.h"
#include "dialogs/MessageDialog.h"
#include "textarea/TextArea.h"

namespace {

// Looks for the find dialog's text in the text area, one match per call, and keeps the place to go
// on from in Editor::SearchPos. The dialog's find action and the find-next command share
// searchStep. Showing the dialog sets the position back to 0, so the search then begins at the
// start of the text.
const QString NotFoundPrefix = QStringLiteral("Konnte \"");
const QString NotFoundSuffix = QStringLiteral("\" nicht finden.");

} // namespace

QString TTextForm::notFoundText(const QString &findText)
{
    return NotFoundPrefix + findText + NotFoundSuffix;
}

void TTextForm::createFindDialog()
{
    FindDialog = new zw::FindDialog(QStringLiteral("FindDialog"), this);
    FindDialog->onShow = [this] { FindDialogShow(); };
    FindDialog->onFind = [this] { FindDialogFind(); };
}

void TTextForm::FindDialogShow()
{
    Editor::SearchPos = 0;
}

void TTextForm::FindDialogFind()
{
    searchStep();
}

void TTextForm::WeitersuchenClick()
{
    // With no search text yet there is nothing to repeat, so the command takes the route of
    // SearchClick instead.
    if (FindDialog->findText().isEmpty()) {
        SearchClick();
        return;
    }
    searchStep();
}

void TTextForm::searchStep()
{
    const QString findText = FindDialog->findText();
    // The range counts two characters per line break, so it always reaches
    // the end of the text from SearchPos.
    const qint64 textLength = qint64(Richedit->length()) + Richedit->lineCount();
    const qint64 rangeEnd = Editor::SearchPos + textLength;
    const int found = Richedit->find(findText, Editor::SearchPos);
    if (found >= 0 && found + findText.size() <= rangeEnd) {
        Richedit->setSelection(found, 0);
    } else {
        zw::messageBeep();
        zw::showError(notFoundText(findText));
    }
    Richedit->setSelection(Richedit->selStart(), int(findText.size()));
    Richedit->scrollToSelection();
    // One past the start of the match, not past its end, so overlapping matches are found too:
    // after "aa" at 0 in "aaa" the next search begins at 1.
    Editor::SearchPos = Richedit->selStart() + 1;
}
