// SPDX-License-Identifier: GPL-3.0-or-later
// Undo and the clipboard commands, kept enabled from the selection and the clipboard.
#include "TextForm.h"

#include "desktop/ClipboardWatch.h"
#include "textarea/TextArea.h"
#include "widgets/CommandItems.h"
#include "widgets/ErrorBox.h"

// Connects undo and the clipboard commands and keeps their menu, context menu and toolbar items
// enabled alike. Cut and copy follow the selection. The paste items follow the clipboard:
// CheckClpTimer sets them on its timer, when ClipboardWatch has an answer and on activation, while
// the commands here set them at once. Pasted text is fetched through ClipboardWatch with a
// callback, so it can arrive later.
void TTextForm::connectEditCommands()
{
    m_clipboard = new zw::ClipboardWatch(this);
    // Another program's answer completes the check that asked for it.
    connect(m_clipboard, &zw::ClipboardWatch::answered, this,
            [this] { zw::guarded([this] { CheckClpTimer(); }); });
    Richedit->clipboardText = [this](QClipboard::Mode mode,
                                     std::function<void(const QString &)> done) {
        m_clipboard->readText(mode, std::move(done));
    };
    Richedit->onSelectionChange = [this] { RicheditSelectionChange(); };

    zw::setOnClick([this] { RueckgaengigClick(); }, Undo, Rueckgaengig, Rueckgaengig1);
    zw::setOnClick([this] { AusschneidenClick(); }, Cut, Ausschneiden, Ausschneiden1);
    zw::setOnClick([this] { KopierenClick(); }, Copy, Kopieren, Kopieren1);
    zw::setOnClick([this] { EinfuegenClick(); }, Paste, Einfuegen, Einfuegen1);
    zw::setOnClick([this] { EmptyClipboardClick(); }, EmptyClipboard, EmptyClipboard1);
    zw::setOnClick([this] { AllesauswaehlenClick(); }, Allesauswaehlen, Allesauswaehlen1);
}

// The text area refuses while read-only, so undo changes nothing then.
void TTextForm::RueckgaengigClick()
{
    Richedit->undo();
}

void TTextForm::AusschneidenClick()
{
    Richedit->cut();
    // Saves waiting for the next clipboard check, up to 2001 ms away. The items that empty the
    // clipboard are left to that check.
    zw::setEnabled(true, Paste, Einfuegen, Einfuegen1);
}

void TTextForm::KopierenClick()
{
    Richedit->copy();
    zw::setEnabled(true, Paste, Einfuegen, Einfuegen1);
}

void TTextForm::EinfuegenClick()
{
    // The text area fetches the text through the clipboardText callback, so the insertion need not
    // be finished when this returns.
    Richedit->paste();
}

void TTextForm::AllesauswaehlenClick()
{
    Richedit->selectAll();
}

void TTextForm::EmptyClipboardClick()
{
    m_clipboard->clear();
    zw::setEnabled(false, EmptyClipboard, EmptyClipboard1, Einfuegen, Einfuegen1, Paste);
}

void TTextForm::RicheditSelectionChange()
{
    zw::setEnabled(Richedit->selLength() > 0, Cut, Ausschneiden, Ausschneiden1, Copy, Kopieren,
                   Kopieren1);
}

void TTextForm::CheckClpTimer()
{
    // Without text on the clipboard, a picture alone for example, the commands that empty it are
    // disabled along with paste.
    zw::setEnabled(m_clipboard->holdsText(), EmptyClipboard, EmptyClipboard1, Einfuegen, Einfuegen1,
                   Paste);
}

void TTextForm::AppActivate()
{
    // The recheck comes first, so that the items are set from the renewed state. If another
    // program answers only later, the `answered` signal runs CheckClpTimer again.
    m_clipboard->recheck();
    CheckClpTimer();
}
