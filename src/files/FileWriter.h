// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace zw {

// Hands the bytes to write, piece by piece; returns false to give up.
using ByteWriter = std::function<bool(const char *bytes, qsizetype size)>;

// Writes a file anew so that it keeps what it was: owner, group, mode, hard
// links, extended attributes and ACLs; a symbolic link stays a link to the
// saved target, which is found as the system finds it, through linked folders
// too. `produce` is called once with a writer and reports through
// it. Throws PlatformError "Datei %s kann nicht erstellt werden" when the file
// cannot be written at all (a missing folder, a read-only file, a FIFO or a
// device), or "Das Speichern des Streams ist mißlungen" when writing fails;
// either way the old content is kept.
void writeKeepingFile(const QString &path, const std::function<bool(const ByteWriter &)> &produce);

// The folder for backups that cannot stand beside their file.
QString backupFolder();

// The backups that saves of `path` left when they were killed midway, beside
// the file or in the backup folder (which knows names, not folders).
QStringList leftBackups(const QString &path);

} // namespace zw
