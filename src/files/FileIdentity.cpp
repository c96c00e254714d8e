// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileIdentity.h"

#include "core/FileSystem.h"

#include <QFile>

#include <sys/stat.h>

namespace zw {

// Reads a file's state with one stat() call and compares two such states without their device; an
// empty path or a failed lookup yields the default value.
FileIdentity FileIdentity::of(const QString &path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(encodeFileName(path).constData(), &st) != 0)
        return {};
    return {true,
            qint64(st.st_size),
            qint64(st.st_mtim.tv_sec),
            qint64(st.st_mtim.tv_nsec),
            quint64(st.st_ino),
            quint64(st.st_dev)};
}

bool FileIdentity::sameAfterRestart(const FileIdentity &other) const
{
    // Two lookups that both failed match here, as both hold the default zeros.
    return exists == other.exists && size == other.size &&
           modifiedSeconds == other.modifiedSeconds &&
           modifiedNanoseconds == other.modifiedNanoseconds && inode == other.inode;
}

} // namespace zw
