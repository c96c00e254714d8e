// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

namespace zw {

// What tells one state of a file on disk from the next: a program that writes
// the file changes its size or modification time, one that replaces it (by a
// rename, as most editors, git and sync tools do) changes its inode.
struct FileIdentity
{
    bool exists = false;
    qint64 size = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;
    quint64 inode = 0;
    quint64 device = 0;

    // The file `path` names, through symbolic links; `exists` is false when
    // there is none or it cannot be looked at.
    static FileIdentity of(const QString &path);

    bool operator==(const FileIdentity &) const = default;
    // The same state as one recorded before a restart. The device number of a
    // removable or network disk may change between boots, so it is left out.
    bool sameAfterRestart(const FileIdentity &other) const;
};

} // namespace zw
