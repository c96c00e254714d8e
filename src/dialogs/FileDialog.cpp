// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileDialog.h"

#include "core/Texts.h"
#include "files/TextFile.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace zw {

namespace {

// Only a file that exists can be read-only; a name in a missing or locked
// folder is refused by the save itself, with the reason that applies.
bool isReadOnlyTarget(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && (TextFile::isReadOnly(path) || !info.isWritable());
}

// Qt's own dialog, which also refuses a read-only target when saving.
class SaveFileDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        const QStringList files = selectedFiles();
        // A folder passes on to the base class even when it cannot be written, because Qt's dialog
        // opens a chosen folder instead of returning it.
        if (!files.isEmpty() && isReadOnlyTarget(files.first()) &&
            !QFileInfo(files.first()).isDir()) {
            QMessageBox::warning(this, windowTitle(), Texts::FileReadOnly.arg(files.first()));
            // Returning without the base class call keeps the dialog open, so another name can be
            // chosen.
            return;
        }
        QFileDialog::accept();
    }
};

// Puts an entry into the form Qt reads patterns from: "Text" with "*.txt" and "*.log" gives "Text
// (*.txt *.log)".
QString nameFilterText(const FileDialog::Filter &filter)
{
    return filter.description + QStringLiteral(" (") + filter.patterns.join(QLatin1Char(' ')) +
           QLatin1Char(')');
}

} // namespace

FileDialog::FileDialog(const QString &name, Kind kind, QObject *parent)
    : QObject(parent), m_kind(kind)
{
    setObjectName(name);
}

void FileDialog::setInitialDir(const QString &dir)
{
    // The size test keeps "/" whole; cut to nothing, it would count as no folder in execute().
    if (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        m_initialDir = dir.chopped(1);
    else
        m_initialDir = dir;
}

QList<FileDialog::Filter> FileDialog::parseFilter(const QString &filter)
{
    QList<Filter> result;
    const QStringList fields = filter.split(QLatin1Char('|'));
    // Fields come in pairs, description then patterns: "Text|*.txt;*.log" gives one entry with two
    // patterns. A last field without a partner is dropped, so an empty filter gives no entries.
    for (int i = 0; i + 1 < fields.size(); i += 2) {
        Filter entry{fields[i], {}};
        const QStringList patterns = fields[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString &raw : patterns) {
            const QString pattern = raw.trimmed();
            // On this system a file need not have a dot: "*.*" means every file.
            entry.patterns.append(pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
        }
        result.append(entry);
    }
    return result;
}

// Builds a new dialog from the stored properties on each call; a cancelled run leaves them as they
// were.
bool FileDialog::execute()
{
    QWidget *owner = QApplication::activeWindow();
    std::unique_ptr<QFileDialog> dialog;
    if (m_kind == Kind::Save)
        dialog = std::make_unique<SaveFileDialog>(owner, m_title);
    else
        dialog = std::make_unique<QFileDialog>(owner, m_title);
    dialog->setObjectName(objectName());
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    if (m_kind == Kind::Open) {
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
    }

    const QList<Filter> filters = parseFilter(m_filter);
    QStringList names;
    for (const Filter &f : filters)
        names.append(nameFilterText(f));
    dialog->setNameFilters(names);
    // The index counts from 1, so 2 selects names[1]; one out of range leaves the dialog's own
    // choice.
    if (m_filterIndex >= 1 && m_filterIndex <= names.size())
        dialog->selectNameFilter(names[m_filterIndex - 1]);

    if (!m_initialDir.isEmpty())
        dialog->setDirectory(m_initialDir);
    // This comes after the start folder because a full path, as an accepted run leaves it, brings
    // its own folder, which then wins.
    if (!m_fileName.isEmpty())
        dialog->selectFile(m_fileName);

    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return false;
    m_fileName = dialog->selectedFiles().first();
    // With the patterns hidden, the dialog names the chosen filter by its description.
    const QString chosen = dialog->selectedNameFilter();
    // When no entry matches, the index keeps its value.
    for (int i = 0; i < filters.size(); ++i) {
        if (chosen == names[i] || chosen == filters[i].description)
            m_filterIndex = i + 1;
    }
    return true;
}

QString folderPart(const QString &path)
{
    // Keeping the slash makes folderPart() and namePart() join up to the whole path again; "/x"
    // gives "/" and "x".
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString namePart(const QString &path)
{
    // Without a slash lastIndexOf() gives -1, so the cut starts at 0 and the whole path is the
    // name.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace zw
