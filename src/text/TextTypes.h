// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <array>
#include <vector>

// The text types the engine and the file codec share. The engine never sees
// how its text came from or goes to a file.
namespace zw {

// The longest text the program's signed 32-bit positions can address.
inline constexpr qint64 MaxTextLength = 0x7FFFFFFF;

// How a text file was stored, so that saving writes it back the same way.
enum class TextEncoding
{
    Utf8,
    Windows1252,
    Utf16Le,
    Utf16Be,
    Utf32Le,
    Utf32Be
};
// A byte, as a file may hold a form for every one of its characters.
enum class LineBreak : quint8
{
    Lf,
    CrLf,
    Cr
};

struct TextFormat
{
    TextEncoding encoding = TextEncoding::Utf8;
    bool bom = false; // the byte-order mark, never with Windows-1252
    LineBreak lineBreak = LineBreak::Lf;

    friend bool operator==(const TextFormat &, const TextFormat &) = default;
};

// One byte per character for most text, in half the memory: the characters
// of Windows-1252, its five holes as their C1 code points.
char16_t narrowChar(uchar byte);
// The same mapping as a table, for the codec's inner loops.
extern const std::array<char16_t, 256> narrowTable;
// Writes `size` narrow bytes to `out` as UTF-16.
void widen(const char *narrow, qsizetype size, char16_t *out);

// A stretch of decoded text, held in DecodedText::narrow or ::text.
struct TextStretch
{
    bool narrow;
    quint32 length;
};

struct DecodedText
{
    // The characters, every line break as one '\n'. Without `stretches` the
    // whole text is `text`. With them (a file read from disk), the stretches
    // whose characters all have a narrow byte are in `narrow`, the others in
    // `text`, each store in the stretches' order.
    QString text;
    QByteArray narrow;
    std::vector<TextStretch> stretches;
    // The form of each '\n', in order; empty when all are format.lineBreak.
    std::vector<LineBreak> breakKinds;
    TextFormat format; // lineBreak: the dominant form

    qsizetype length() const { return text.size() + narrow.size(); }
    QString whole() const;
};

// A stretch of text to encode. Each '\n' in it is written as its own form:
// lineBreaks[n] for the n-th one when given, else lineBreak. With `narrow`
// set, the characters are its narrow bytes and `text` is empty.
struct TextRun
{
    QStringView text;
    LineBreak lineBreak = LineBreak::Lf;
    const LineBreak *lineBreaks = nullptr;
    QByteArrayView narrow = {};
};

} // namespace zw
