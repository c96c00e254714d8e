// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileIdentity.h"
#include "core/UniqueFd.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace zw {

// One edit as the text took it: `removed` characters at `position` replaced
// by `inserted`. Positions count UTF-16 code units; a line break is '\n'.
struct JournalEdit
{
    int position = 0;
    int removed = 0;
    QString inserted;

    bool operator==(const JournalEdit &) const = default;
};

// A journal that no running window holds, found at start-up and locked by
// the finder until it is taken over, removed or set aside.
struct FoundJournal
{
    QString filePath;
    // Absolute; empty for an untitled text.
    QString documentPath;
    // The document's file when it was loaded or last saved.
    FileIdentity identity;
    std::vector<JournalEdit> edits;
    // Where the last complete record ends; a kill may leave half of one behind it.
    qint64 completeSize = 0;
    UniqueFd fd;
};

// The journal of one window's unsaved edits, so that a killed program loses
// no typed text. Each edit is written to the file as it is made, which a
// killed process leaves behind in full; fdatasync, for a power cut, follows
// on a worker thread once typing pauses and at the latest `longest` after
// the first edit not yet synced, so a slow disk never holds up a key. Nothing
// runs while no edit waits. A journal that cannot be written keeps its
// records in memory and tries again with the next edit; it reports nothing.
// The window holds an flock on its file as long as it runs: that is how a
// start tells a live window's journal from one a dead program left.
//
// The file is text with counted fields, so a person can read it too:
//   zeilenwerk-journal 1
//   document <bytes>\n<absolute path, UTF-8>\n      (0 bytes: untitled)
//   file <exists> <size> <mtime s> <mtime ns> <inode> <device>
//   edit <position> <removed> <bytes>\n<inserted text, UTF-8>\n   (one per edit)
// A record counts only once its closing line break is there.
class EditJournal : public QObject
{
public:
    explicit EditJournal(QObject *parent = nullptr,
                         std::chrono::milliseconds pause = std::chrono::seconds(1),
                         std::chrono::milliseconds longest = std::chrono::seconds(5));
    // Closes the journal and leaves its file, as a killed program would.
    ~EditJournal() override;

    // $XDG_STATE_HOME/zeilenwerk/wiederherstellung, ~/.local/state when unset.
    static QString folder();

    // Begins a journal of the document `documentPath` ("" for an untitled
    // text), whose file on disk was `identity` when it was loaded or saved.
    void start(const QString &documentPath, const FileIdentity &identity);
    bool isStarted() const { return m_started; }
    void record(int position, int removed, QStringView inserted);
    // Goes on with a found journal as this window's own.
    void adopt(FoundJournal found);
    // The document has no unsaved edits any more: the file goes.
    void discard();

    // The journal's file; empty while it could not be made.
    QString filePath() const { return m_filePath; }
    // Bytes in the file, and how many of them are known to be on the disk.
    qint64 writtenSize() const { return m_written; }
    qint64 durableSize() const { return m_durable->load(); }

    // The newest journal of `documentPath` ("" for an untitled text) that no
    // running window holds, locked. Names are compared as absolute paths, or
    // as the files they lead to.
    static std::optional<FoundJournal> claim(const QString &documentPath);
    // Removes a journal the user declined.
    static void remove(FoundJournal &found);
    // Renames a journal that cannot be applied, so that later starts pass it
    // by; it stays in the folder for the user. Returns where it is now.
    static QString setAside(FoundJournal &found);

private:
    void write();
    bool createFile();
    void sync();

    QTimer m_pause;
    QTimer m_longest;
    bool m_started = false;
    bool m_gaveUp = false;
    // Records not in the file yet: all of them while it cannot be made.
    QByteArray m_pending;
    UniqueFd m_fd;
    QString m_filePath;
    qint64 m_written = 0;
    bool m_folderSynced = false;
    // Shared with the worker that syncs; a new one for each file.
    std::shared_ptr<std::atomic<qint64>> m_durable;
};

} // namespace zw
