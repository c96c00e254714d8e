// The file commands: New, Open, Save, Save As and the close query.
#include "TextForm.h"

#include "dialogs/FileDialog.h"
#include "dialogs/LoadProgress.h"
#include "dialogs/MessageDialog.h"
#include "files/TextFile.h"
#include "textarea/TextArea.h"

#include <QScopedValueRollback>

namespace {

const QString AskUtf8 = QStringLiteral(
    "Der Text enthält Zeichen, die in der Zeichenkodierung der Datei %1 (Windows-1252) nicht "
    "darstellbar sind. Als UTF-8 speichern?");

} // namespace

void TTextForm::createDialogs()
{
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

bool TTextForm::loadFile(const QString &fileName)
{
    const QScopedValueRollback<bool> loading(m_loading, true);
    // Taken before the read, so a change while it runs counts as one from outside.
    const zw::FileIdentity identity = zw::FileIdentity::of(fileName);
    zw::LoadProgress progress(fileName, this);
    std::optional<zw::DecodedText> decoded = zw::loadInBackground(fileName, progress);
    if (!decoded)
        return false;
    m_diskIdentity = identity;
    m_fileFormat = decoded->format;
    Richedit->setText(zw::TextBuffer(std::move(*decoded)));
    return true;
}

bool TTextForm::saveTo(const QString &fileName)
{
    const zw::TextBuffer text = Richedit->snapshot();
    const std::vector<zw::TextRun> runs = text.runs();
    zw::TextFormat format = m_fileFormat;
    if (!zw::TextFileCodec::canEncode(runs, format)) {
        zw::messageBeep();
        if (zw::confirmYesCancel(QStringLiteral("EncodingBox"),
                                 AskUtf8.arg(zw::namePart(fileName))) != zw::DialogResult::Ja)
            return false;
        format = zw::TextFormat{zw::TextEncoding::Utf8, false, format.lineBreak};
    }
    m_fileFormat = zw::TextFile::writeFile(fileName, runs, format, true).format;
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
    OpenDialog->setFileName(QString());
    SetTitle(QString());
    MarkUnmodified();
}

void TTextForm::OeffnenClick()
{
    if (!settleChanges())
        return;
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

void TTextForm::FormCloseQuery(bool &canClose)
{
    canClose = settleChanges();
}
