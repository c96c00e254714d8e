// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Text formats for the codec and file tests: short ways to write them, and
// the names QCOMPARE prints for them; and reading a fixture's bytes.

#include "text/TextTypes.h"

#include <QByteArray>
#include <QFile>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

Q_DECLARE_METATYPE(zw::TextFormat)
Q_DECLARE_METATYPE(zw::LineBreak)
Q_DECLARE_METATYPE(zw::TextEncoding)

namespace zw {

inline char *toString(const TextFormat &f)
{
    const char *const names[] = {"Utf8", "Windows1252", "Utf16Le", "Utf16Be", "Utf32Le", "Utf32Be"};
    const char *enc = names[int(f.encoding)];
    const char *lb = f.lineBreak == LineBreak::Lf     ? "Lf"
                     : f.lineBreak == LineBreak::CrLf ? "CrLf"
                                                      : "Cr";
    return qstrdup(QByteArray(enc).append(f.bom ? " bom " : " ").append(lb).constData());
}

inline char *toString(LineBreak lb)
{
    return toString(TextFormat{TextEncoding::Utf8, false, lb});
}

} // namespace zw

namespace testing {

inline zw::TextFormat utf8(zw::LineBreak lb, bool bom = false)
{
    return {zw::TextEncoding::Utf8, bom, lb};
}

inline zw::TextFormat cp1252(zw::LineBreak lb)
{
    return {zw::TextEncoding::Windows1252, false, lb};
}

inline zw::TextFormat wide(zw::TextEncoding encoding, zw::LineBreak lb, bool bom = true)
{
    return {encoding, bom, lb};
}

// A file's bytes; a file that cannot be read ends the test program.
inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return f.readAll();
}

} // namespace testing
