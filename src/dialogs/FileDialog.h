// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QStringList>

namespace zw {

// An open or save dialog with the properties the handlers keep between
// runs: title, "|"-separated filter, 1-based filter index, start folder and
// file name.
class FileDialog : public QObject
{
    Q_OBJECT
public:
    enum class Kind
    {
        Open,
        Save
    };
    struct Filter
    {
        QString description;
        QStringList patterns; // as Qt's dialog matches them
    };

    FileDialog(const QString &name, Kind kind, QObject *parent);

    Kind kind() const { return m_kind; }
    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    QString filter() const { return m_filter; }
    void setFilter(const QString &filter) { m_filter = filter; }
    int filterIndex() const { return m_filterIndex; }
    void setFilterIndex(int index) { m_filterIndex = index; }
    QString initialDir() const { return m_initialDir; }
    // One trailing "/" is dropped, unless the folder is the root.
    void setInitialDir(const QString &dir);
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &name) { m_fileName = name; }

    // The filter's entries: "*.*" matches every file, patterns split at ";".
    static QList<Filter> parseFilter(const QString &filter);

    // Shows the dialog modally; true when confirmed, with fileName() then the
    // chosen file's full path and filterIndex() the chosen entry.
    bool execute();

private:
    Kind m_kind;
    QString m_title;
    QString m_filter;
    int m_filterIndex = 1;
    QString m_initialDir;
    QString m_fileName;
};

// The folder part of a path ("/a/b/c.txt" gives "/a/b/", "c.txt" gives "").
QString folderPart(const QString &path);
// The name part of a path, everything after the last "/".
QString namePart(const QString &path);

} // namespace zw
