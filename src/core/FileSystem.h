// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "UniqueFd.h"

#include <QByteArray>
#include <QString>
#include <ctime>
#include <sys/types.h>

namespace zw {

// File names are bytes. These carry them in a QString and back without loss:
// UTF-8 is read as such, and a byte that belongs to no valid UTF-8 sequence
// becomes the lone surrogate U+DC00 + byte, which no decoded text holds, and
// goes back out as that byte. Qt's QFile::decodeName makes such a byte
// U+FFFD, and the name then names no file.
QString decodeFileName(const QByteArray &bytes);
QByteArray encodeFileName(const QString &name);

// A name as a title shows it: a stray byte as U+FFFD, a control character as
// its picture from the U+2400 block (a line or paragraph separator as U+2424),
// so that nothing in a name breaks the title's line or hides in it.
QString visibleFileName(const QString &name);

// A write beyond the file-size limit (`ulimit -f`) then fails with EFBIG,
// which the save reports, instead of ending the program with SIGXFSZ.
void ignoreFileSizeSignal();

// What the program's temporary files carry after the name of the file they
// replace, before six letters or digits: ".zeilenwerk-". A name of the user's
// own, "notes.backup" beside "notes", never has it.
inline const QByteArray TemporaryMark = QByteArrayLiteral(".zeilenwerk-");

// A temporary file `prefix` + six letters or digits, made as mkostemp does and
// held locked while it is open, so that removeStaleTemporaries never takes
// one that is still being written. `path` is the prefix on entry and the
// file's path on return.
UniqueFd createTemporary(QByteArray &path);

// Removes from `folder` what writes that were killed left behind: files named
// `prefix` + six letters or digits that are regular, have one link, belong to
// this user or to `owner`, were last changed before `before` and that no one
// holds locked. Nothing else is touched.
void removeStaleTemporaries(const QByteArray &folder, const QByteArray &prefix,
                            const timespec &before, uid_t owner);

// Writes all `size` bytes at `offset`, going on after an interruption or a
// short write, and moves `offset` past what was written.
bool writeAllAt(int fd, const char *bytes, qsizetype size, off_t &offset);

// The time a save starts, for removeStaleTemporaries.
timespec currentTime();

} // namespace zw
