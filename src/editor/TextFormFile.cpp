// SPDX-License-Identifier: GPL-3.0-or-later
// The file commands: New, Open, Save, Save As and the close query.
#include "TextForm.h"

#include "dialogs/FileDialog.h"
#include "dialogs/LoadProgress.h"
#include "dialogs/MessageDialog.h"
#include "files/TextFile.h"
#include "textarea/TextArea.h"

#include <QScopedValueRollback>
#include <QStringList>

#include <array>

namespace {

// %1 is the file's name. This wording is chosen when changedByUtf8 returns an empty string, that
// is, when the 8-bit runs hold nothing beyond ASCII.
const QString AskUtf8 = QStringLiteral(
    "Der Text enthält Zeichen, die in der Zeichenkodierung der Datei %1 (Windows-1252) nicht "
    "darstellbar sind. Als UTF-8 speichern?");
// %1 is the file's name and %2 the list from changedByUtf8. Both go in through one arg call, so a
// "%2" inside a file name is not taken for the placeholder.
const QString AskUtf8Changing = QStringLiteral(
    "Der Text enthält Zeichen, die in der Zeichenkodierung der Datei %1 (Windows-1252) nicht "
    "darstellbar sind. In UTF-8 werden auch Zeichen, die schon in der Datei stehen, anders "
    "gespeichert: %2. Als UTF-8 speichern?");

// The file's own characters that UTF-8 writes with other bytes, the first few
// of them: what was read from the file is in the 8-bit store, and all of it
// beyond ASCII changes. A misread file shows here as the odd characters it
// was read as.
QString changedByUtf8(const std::vector<zw::TextRun> &runs)
{
    constexpr qsizetype shown = 5;
    // Indexed by the byte's value, so each character is listed once, in the order of its first
    // appearance.
    std::array<bool, 256> seen{};
    QStringList found;
    for (const zw::TextRun &run : runs) {
        for (const char byte : run.narrow) {
            // A plain char may be signed: the byte 0xE4 would then be -28, pass for ASCII in the
            // test below and never be listed.
            const auto b = uchar(byte);
            if (b < 0x80 || seen[b])
                continue;
            seen[b] = true;
            const QChar c(zw::narrowChar(b));
            // Blank and unprintable characters would not be seen in the message, so they appear by
            // number: a no-break space becomes "U+00A0", padded to four hex digits.
            found << (c.isPrint() && !c.isSpace() ? QString(c)
                                                  : QStringLiteral("U+%1")
                                                        .arg(c.unicode(), 4, 16, QLatin1Char('0'))
                                                        .toUpper());
            if (found.size() == shown)
                return found.join(QStringLiteral(", "));
        }
    }
    return found.join(QStringLiteral(", "));
}

} // namespace

// Must run before any file command. OpenDialog's file name doubles as the name of the current
// document, and an empty one means an untitled text.
void TTextForm::createDialogs()
{
    // Captions and patterns alternate between the bars, and a semicolon separates patterns of one
    // entry. Both dialogs share the list, so moving an entry also shifts what the filter indexes
    // below select.
    const QString filter =
        QStringLiteral("Textdateien|*.txt|Alle Dateien|*.*|Konfigurationseinstellungen|*.ini|"
                       "Setup-Informationen|*.inf|Hypertext-Dokumente|*.htm ; *.html ; *.shtml|"
                       "Batch-Dateien|*.bat|Pascal-Quellcode|*.pas|Delphi-Projektdateien|*.dpr|"
                       "Delphi-Packages|*.dpk|DFÜ-Netzwerkscripte|*.scp");

    OpenDialog = new zw::FileDialog(QStringLiteral("OpenDialog"), zw::FileDialog::Kind::Open, this);
    OpenDialog->setTitle(QStringLiteral("Datei öffnen"));
    OpenDialog->setFilter(filter);
    OpenDialog->setFilterIndex(1);

    SaveDialog = new zw::FileDialog(QStringLiteral("SaveDialog"), zw::FileDialog::Kind::Save, this);
    SaveDialog->setTitle(QStringLiteral("Datei speichern"));
    SaveDialog->setFilter(filter);
    SaveDialog->setFilterIndex(2);

    createOtherDialogs();
}

// False means nothing was loaded, and text, format and disk identity are still the old ones. File
// name, title and modified state are left to the caller.
bool TTextForm::loadFile(const QString &fileName)
{
    // Keeps checkOutsideChange from asking about the old file while the load runs. The rollback
    // restores the flag on each way out.
    const QScopedValueRollback<bool> loading(m_loading, true);
    // Taken before the read, so a change while it runs counts as one from outside.
    const zw::FileIdentity identity = zw::FileIdentity::of(fileName);
    zw::LoadProgress progress(fileName, this);
    std::optional<zw::DecodedText> decoded = zw::loadInBackground(fileName, progress);
    if (!decoded)
        return false;
    m_diskIdentity = identity;
    // Has to be read before the next line moves the decoded text away.
    m_fileFormat = decoded->format;
    Richedit->setText(zw::TextBuffer(std::move(*decoded)));
    return true;
}

// Returns false when the user declines UTF-8; the file, m_fileFormat and m_diskIdentity are then
// untouched. The callers update the names and the modified state.
bool TTextForm::saveTo(const QString &fileName)
{
    const zw::TextBuffer text = Richedit->snapshot();
    const std::vector<zw::TextRun> runs = text.runs();
    zw::TextFormat format = m_fileFormat;
    if (!zw::TextFileCodec::canEncode(runs, format)) {
        zw::messageBeep();
        const QString changed = changedByUtf8(runs);
        const QString name = zw::namePart(fileName);
        if (zw::confirmYesCancel(QStringLiteral("EncodingBox"),
                                 changed.isEmpty()
                                     ? AskUtf8.arg(name)
                                     : AskUtf8Changing.arg(name, changed)) != zw::DialogResult::Ja)
            return false;
        format = zw::TextFormat{zw::TextEncoding::Utf8, false, format.lineBreak};
    }
    // The next save starts from the format that writeFile reports, which may differ from the one
    // the file had before.
    m_fileFormat = zw::TextFile::writeFile(fileName, runs, format, true).format;
    // Taken after the write, so that the editor's own save does not count as a change from
    // outside.
    m_diskIdentity = zw::FileIdentity::of(fileName);
    return true;
}

void TTextForm::NeuClick()
{
    if (!settleChanges())
        return;
    Richedit->clearText();
    m_fileFormat = zw::TextFormat();
    m_diskIdentity = {};
    Editor::SearchPos = 0;
    // With an empty name saveDocument turns to Save As and checkOutsideChange returns at once.
    OpenDialog->setFileName(QString());
    SetTitle(QString());
    MarkUnmodified();
}

void TTextForm::OeffnenClick()
{
    if (!settleChanges())
        return;
    // The dialog puts the choice in the same place that names the current document, so the old
    // name is kept here and put back afterwards.
    const QString previous = OpenDialog->fileName();
    if (!OpenDialog->execute())
        return;
    // The current file name changes only once the file is loaded.
    const QString chosen = OpenDialog->fileName();
    OpenDialog->setFileName(previous);
    openChosen(chosen);
}

void TTextForm::RicheditFileDrop(const QString &fileName)
{
    // Open without its dialog: the file manager has chosen the file.
    if (!settleChanges())
        return;
    openChosen(fileName);
}

// Replaces the text without asking, so callers must have passed settleChanges first. If the load
// fails, the old document keeps its name and title.
void TTextForm::openChosen(const QString &fileName)
{
    if (!loadFile(fileName))
        return;
    OpenDialog->setFileName(fileName);
    Editor::SearchPos = 0;
    OpenDialog->setInitialDir(zw::folderPart(fileName));
    SaveDialog->setFileName(fileName);
    MarkUnmodified();
    SetTitle(fileName);
    noteLeftBackups(fileName);
}

void TTextForm::SpeichernClick()
{
    saveDocument();
}

void TTextForm::SpeichernunterClick()
{
    saveDocumentAs();
}

// True means the text was written. The question about an outside change comes before saveTo, and a
// No there means that nothing is written.
bool TTextForm::saveDocument()
{
    const QString fileName = OpenDialog->fileName();
    if (fileName.isEmpty())
        return saveDocumentAs();
    if (!outsideChangeAllowsSave(fileName) || !saveTo(fileName))
        return false;
    MarkUnmodified();
    return true;
}

// Cancelling the dialog or declining UTF-8 leaves the document under its old name; the new one is
// taken over only after the write.
bool TTextForm::saveDocumentAs()
{
    if (!SaveDialog->execute())
        return false;
    const QString chosen = SaveDialog->fileName();
    if (!saveTo(chosen))
        return false;
    OpenDialog->setInitialDir(zw::folderPart(chosen));
    SetTitle(chosen);
    OpenDialog->setFileName(chosen);
    MarkUnmodified();
    return true;
}

// When settleChanges returns false, the window stays open.
void TTextForm::FormCloseQuery(bool &canClose)
{
    canClose = settleChanges();
}
