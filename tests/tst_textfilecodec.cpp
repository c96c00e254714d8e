// SPDX-License-Identifier: GPL-3.0-or-later
#include "CodecSupport.h"
#include "core/PlatformError.h"

#include "files/TextFileCodec.h"
#include "text/TextBuffer.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstring>
#include <iconv.h>
#include <optional>
#include <random>

using namespace zw;
using testing::cp1252;
using testing::readBytes;
using testing::utf8;
using testing::wide;

namespace {

// ZW_TEST_DATA has to be a string literal macro, because it is joined to "/codec/" at compile
// time. The slash at the end matters: callers append the file name directly.
QString fixtureFolder()
{
    return QStringLiteral(ZW_TEST_DATA "/codec/");
}

// The name passes through QLatin1String, so a fixture's file name has to stay within Latin-1.
QByteArray fixture(const char *name)
{
    return readBytes(fixtureFolder() + QLatin1String(name));
}

// Hands `bytes` to the piece decoder `size` bytes at a time, as a reader
// does, starting again as Windows-1252 once they turn out not to be UTF-8.
DecodedText decodeInPieces(const QByteArray &bytes, qsizetype size)
{
    // Each encoding gets a fresh decoder and starts again at byte 0, so nothing of a refused
    // attempt leaks into the next one. UTF-8 has to come first: Windows-1252 is the fallback that
    // takes what UTF-8 refuses.
    for (const TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Windows1252}) {
        TextFileCodec::PieceDecoder decoder(encoding, bytes.size());
        for (qsizetype at = 0;; at += size) {
            // Once `at` has passed the end the difference is negative and is clamped to 0, which
            // gives the empty piece that marks the end. Five bytes in pieces of 3 arrive as 3, 2
            // and 0 bytes.
            const qsizetype n = std::clamp<qsizetype>(bytes.size() - at, 0, size);
            std::memcpy(decoder.space(), bytes.constData() + at, std::size_t(n));
            // A refusal leaves the inner loop only, so the outer loop goes on with the next
            // encoding.
            if (!decoder.add(n))
                break;
            // The empty piece goes through add() before finish() is called, so an empty input is
            // also announced once. It is the last chance to refuse: a cut character alone, such as
            // "Caf" and E9, has to be turned down by add(), as finish() has no way here to ask for
            // another encoding.
            if (n == 0)
                return decoder.finish();
        }
    }
    // qFatal ends the process, so no value needs to be returned. This is reached when the
    // Windows-1252 decoder refuses a piece as well.
    qFatal("not even Windows-1252");
}

// Reads from `bytes` as a file would; `shrunk` bytes at the end are gone.
TextFileCodec::ByteSource sourceOf(const QByteArray &bytes, qsizetype shrunk = 0)
{
    // The array is captured by reference and must outlive the returned source, so a temporary must
    // not be passed. The calls read shared data and change none, which lets several decoding
    // threads use one source.
    return [&bytes, shrunk](qint64 offset, char *into, qsizetype size) {
        // A read near the end comes back short, and one past the end gives 0. With 700 bytes of
        // which 5 are gone, a read of 16 at offset 688 yields 700 - 5 - 688 = 7 bytes instead of
        // the 12 the size promised.
        const qsizetype n =
            std::clamp<qsizetype>(bytes.size() - shrunk - qsizetype(offset), 0, size);
        std::memcpy(into, bytes.constData() + offset, std::size_t(n));
        return n;
    };
}

// Flattens the stretches into pairs that == can compare. Order, kind and length all count, so two
// results with the same text but different cuts between stretches are unequal.
std::vector<std::pair<bool, quint32>> stretchesOf(const DecodedText &t)
{
    std::vector<std::pair<bool, quint32>> list;
    for (const TextStretch &s : t.stretches)
        list.emplace_back(s.narrow, s.length);
    return list;
}

} // namespace

// Qt Test calls each slot ending in _data first and then runs the slot of the same name once for
// every row it added. The tests take three ways into the codec, decode() on whole bytes,
// PieceDecoder and decodeParallel(), and hold the last two to the results of the first ones. Most
// rows also encode the result again, because no byte of a file may change by being opened and
// saved.
class TextFileCodecTest : public QObject
{
    Q_OBJECT

private slots:
    void roundTripIsByteExact_data();
    void roundTripIsByteExact();
    void windows1252MatchesIconv();
    void utf8Validation_data();
    void utf8Validation();
    void editChangesOnlyTheEdit_data();
    void editChangesOnlyTheEdit();
    void strayBytesRule_data();
    void strayBytesRule();
    void decodeLineBreaks_data();
    void decodeLineBreaks();
    void encode_data();
    void encode();
    void fallsBackToUtf8_data();
    void fallsBackToUtf8();
    void piecesDecodeAsTheWhole_data();
    void piecesDecodeAsTheWhole();
    void unicodeForms_data();
    void unicodeForms();
    void unicodeDetection_data();
    void unicodeDetection();
    void wholeCharactersAcrossRuns();
    void parallelDecodesAsOneThread_data();
    void parallelDecodesAsOneThread();
    void parallelDecodeStops();
};

// Each row gives a file's bytes, the format they must be recognised as and some text they must
// contain. An empty probe list leaves the format and the returned bytes as the check.
void TextFileCodecTest::roundTripIsByteExact_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TextFormat>("format");
    QTest::addColumn<QStringList>("probes"); // each must appear in the decoded text

    QTest::newRow("UTF-8, LF") << fixture("utf8-lf.txt") << utf8(LineBreak::Lf)
                               << QStringList{QStringLiteral("Grüße aus Köln\nStraße → Ziel 😀\n")};
    QTest::newRow("UTF-8 with BOM, CR LF")
        << fixture("utf8-bom-crlf.txt") << utf8(LineBreak::CrLf, true)
        << QStringList{QStringLiteral("Überschrift\nZeile")};
    // Only the first EF BB BF becomes the format's flag. The second must stay in the text as
    // U+FEFF, or saving would lose three bytes.
    QTest::newRow("second BOM stays a character")
        << fixture("utf8-bom-twice.txt") << utf8(LineBreak::Lf, true)
        << QStringList{QStringLiteral("\uFEFFx")};
    // The mark is kept in the format and not in the text, so these three bytes can come back from
    // the flag alone. Without any break the line break is reported as LF.
    QTest::newRow("BOM only") << fixture("utf8-bom-only.txt") << utf8(LineBreak::Lf, true)
                              << QStringList();
    // Pure ASCII is valid UTF-8 and is reported as such, not as Windows-1252.
    QTest::newRow("ASCII, CR LF") << fixture("ascii-crlf.txt") << utf8(LineBreak::CrLf)
                                  << QStringList{QStringLiteral("eins\nzwei\n")};
    QTest::newRow("CR only") << fixture("ascii-cr.txt") << utf8(LineBreak::Cr)
                             << QStringList{QStringLiteral("eins\nzwei\ndrei\n")};
    QTest::newRow("no final line break") << fixture("no-final-break.txt") << utf8(LineBreak::Lf)
                                         << QStringList{QStringLiteral("eins\nzwei")};
    QTest::newRow("empty") << fixture("empty.txt") << utf8(LineBreak::Lf) << QStringList();
    // The length 7 is given because fromUtf16 would otherwise stop at the first NUL and the probe
    // would shrink to "a".
    QTest::newRow("NUL bytes") << fixture("nul.txt") << utf8(LineBreak::Lf)
                               << QStringList{QString::fromUtf16(u"a\0b\nc\0\n", 7)};
    QTest::newRow("Windows-1252 German, CR LF")
        << fixture("cp1252-german-crlf.txt") << cp1252(LineBreak::CrLf)
        << QStringList{QStringLiteral("Grüße „Zitat“ für 5 €: äöüß ÄÖÜ\nZweite")};
    // The bytes 80 to 84 decode to the first probe and 9D to 9F to the second. 81 and 9D have no
    // character in Windows-1252 and appear as the control of the same number, so that they can be
    // written back.
    QTest::newRow("Windows-1252 0x80-0x9F")
        << fixture("cp1252-80-9f.bin") << cp1252(LineBreak::Lf)
        << QStringList{QStringLiteral("\u20AC\u0081\u201A\u0192\u201E"),
                       QStringLiteral("\u009D\u017E\u0178")};
    QTest::newRow("Unicode separators and a noncharacter")
        << fixture("separators.txt") << utf8(LineBreak::Lf)
        << QStringList{QStringLiteral("a\u2028b\u2029c\uFDD0d\n")};
    // The file holds three CR LF, one LF and one CR, so the format names CR LF. The two odd breaks
    // survive only because the buffer remembers the form of each break.
    QTest::newRow("mixed line breaks")
        << fixture("mixed-breaks.txt") << utf8(LineBreak::CrLf)
        << QStringList{QStringLiteral("eins\nzwei\ndrei\nvier\n\nfünf")};
    // Four lone CR stand against one LF and one CR LF, so CR is the file's form.
    QTest::newRow("program bytes with lone CR")
        << fixture("binary-lone-cr.bin") << cp1252(LineBreak::Cr)
        << QStringList{QStringLiteral("\u007FELF")};
    // The byte 0D stands alone between 0C and 0E and therefore reads as a line break, which is why
    // the second probe has a newline there. The first probe needs its length of 2, as it begins
    // with a NUL.
    QTest::newRow("all byte values")
        << fixture("all-bytes.bin") << cp1252(LineBreak::CrLf)
        << QStringList{QString::fromUtf16(u"\0\u0001", 2), QStringLiteral("\u000C\n\u000E"),
                       QStringLiteral("\u007F\u20AC\u0081"), QStringLiteral("\u00FE\u00FF")};

    // One text for the rows below that differ in byte order, mark and line break: whatever the
    // encoding, the decoded text has to be the same.
    const QStringList wideProbes{QStringLiteral("Grüße aus Köln\nStraße → Ziel 😀\n")};
    QTest::newRow("UTF-16 LE with its mark, CR LF")
        << fixture("utf16le-bom-crlf.txt") << wide(TextEncoding::Utf16Le, LineBreak::CrLf)
        << wideProbes;
    QTest::newRow("UTF-16 BE with its mark, LF")
        << fixture("utf16be-bom-lf.txt") << wide(TextEncoding::Utf16Be, LineBreak::Lf)
        << wideProbes;
    QTest::newRow("UTF-16 LE without a mark, LF")
        << fixture("utf16le-lf.txt") << wide(TextEncoding::Utf16Le, LineBreak::Lf, false)
        << wideProbes;
    QTest::newRow("UTF-16 BE without a mark, CR LF")
        << fixture("utf16be-crlf.txt") << wide(TextEncoding::Utf16Be, LineBreak::CrLf, false)
        << wideProbes;
    QTest::newRow("UTF-32 LE with its mark, CR")
        << fixture("utf32le-bom-cr.txt") << wide(TextEncoding::Utf32Le, LineBreak::Cr)
        << wideProbes;
    QTest::newRow("UTF-32 BE with its mark, mixed breaks")
        << fixture("utf32be-bom-mixed.txt") << wide(TextEncoding::Utf32Be, LineBreak::CrLf)
        << QStringList{QStringLiteral("eins\nzwei\ndrei\nvier 😀\n")};

    // Generated: large, and with line breaks and non-ASCII characters at every
    // offset within a block of 16, where bulk copying is most likely to slip.
    const QString unit = QStringLiteral("Grüße, € und 😀 ");
    // The unit is 22 bytes long in UTF-8, so copies start at 0, 6, 12, 2 and so on within blocks
    // of 16. Whole units are appended, so the line ends with a complete character.
    QByteArray line;
    while (line.size() < 1024 * 1024)
        line += unit.toUtf8();
    QTest::newRow("1 MB single line") << line << utf8(LineBreak::Lf) << QStringList{unit + unit};

    // Bytes leave in pieces of 1 MiB: characters and breaks at every offset
    // across several of those borders.
    QByteArray pieces;
    // The x runs of 0 to 6 bytes plus 13 fixed bytes repeat every 112 bytes. 1 MiB is 32 more than
    // a multiple of 112, so the first border falls at byte 32 of the pattern and the second at
    // byte 64: different places are cut.
    for (int n = 0; pieces.size() < 3 * 1024 * 1024; ++n)
        pieces += QByteArray(n % 7, 'x') + "\xC3\xA4\r\n\xF0\x9F\x98\x80\xE2\x82\xAC\r\n";
    QTest::newRow("several MiB, breaks and characters across pieces")
        << pieces << utf8(LineBreak::CrLf) << QStringList{QStringLiteral("xä\n😀€\n")};

    QByteArray utf8Lines, cp1252Lines;
    // The runs go from 0 to 47 bytes, which covers each remainder of 16 three times, with no
    // block, one block and two blocks in front of it.
    for (int n = 0; n < 48; ++n) {
        utf8Lines += QByteArray(n, 'x') + "\xC3\xA4\r\n";
        // E4 is followed by CR, which cannot continue a UTF-8 sequence. Each of these bytes is a
        // stray and there is no valid sequence to outweigh them, so the file reads as
        // Windows-1252.
        cp1252Lines += QByteArray(n, 'x') + "\xE4\r\n";
    }
    const QStringList lineProbes{QStringLiteral("ä\nxä\nxxä\n"),
                                 QString(47, u'x') + QStringLiteral("ä\n")};
    QTest::newRow("UTF-8 lines of every length")
        << utf8Lines << utf8(LineBreak::CrLf) << lineProbes;
    QTest::newRow("Windows-1252 lines of every length")
        << cp1252Lines << cp1252(LineBreak::CrLf) << lineProbes;
}

// Takes the way of a real edit session without the edit: decode, load the text into a buffer,
// encode from the buffer.
void TextFileCodecTest::roundTripIsByteExact()
{
    QFETCH(QByteArray, bytes);
    QFETCH(TextFormat, format);
    QFETCH(QStringList, probes);

    const DecodedText decoded = TextFileCodec::decode(bytes);
    QCOMPARE(decoded.format, format);
    // All three forms of break must have become '\n'. A CR left in the text would be a character
    // that the encoder writes in addition to the break.
    QVERIFY(!decoded.text.contains(u'\r'));
    for (const QString &probe : probes)
        QVERIFY2(decoded.text.contains(probe), qPrintable(probe));

    // Through the text area's buffer, which keeps each line's own break.
    const TextBuffer buffer{DecodedText(decoded)};
    // The buffer was built from a copy, so `decoded` is still intact for this comparison and for
    // its format below.
    QCOMPARE(buffer.text(), decoded.text);
    // Encoding goes by the buffer's runs and not by the plain text. A plain text knows just '\n'
    // and would be written with the format's one form, which would change the lone LF and CR of a
    // mixed file.
    const EncodedText encoded = TextFileCodec::encode(buffer.runs(), decoded.format);
    QVERIFY(!encoded.fellBackToUtf8);
    QCOMPARE(encoded.format, format);
    QCOMPARE(encoded.bytes, bytes);
}

// Position and removed count are in UTF-16 units of the decoded text, where each break is one
// unit, and not in bytes of the file.
void TextFileCodecTest::editChangesOnlyTheEdit_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray mixed = fixture("mixed-breaks.txt");
    // In "eins\nzwei\ndrei" the d is unit 10, so position 11 lies between d and r. The CR that
    // ends this line has to stay a CR.
    QTest::newRow("typing in a CR line")
        << mixed << 11 << 0 << QStringLiteral("X")
        << QByteArray("eins\r\nzwei\ndXrei\rvier\r\n\r\nf\xC3\xBCnf");
    // A new line takes the form most lines of the file have: CR LF here.
    QTest::newRow("new line in a mixed file")
        << mixed << 4 << 0 << QStringLiteral("\n")
        << QByteArray("eins\r\n\r\nzwei\ndrei\rvier\r\n\r\nf\xC3\xBCnf");
    // Unit 9 is the LF after "zwei". One byte goes, and the breaks before and after it keep their
    // own forms.
    QTest::newRow("joining two lines drops one break")
        << mixed << 9 << 1 << QString() << QByteArray("eins\r\nzweidrei\rvier\r\n\r\nf\xC3\xBCnf");
    // The expected literal is split after each escape because b, c and d are hex digits and would
    // otherwise be read as part of the escape.
    QTest::newRow("separators stay put")
        << fixture("separators.txt") << 0 << 1 << QStringLiteral("A")
        << QByteArray("A\xE2\x80\xA8"
                      "b\xE2\x80\xA9"
                      "c\xEF\xB7\x90"
                      "d\n");
    // QByteArrayLiteral takes the length from the literal. The constructor from a char pointer
    // would stop at the first 00 and lose most of the expected bytes.
    QTest::newRow("program bytes around an edit")
        << fixture("binary-lone-cr.bin") << 0 << 1 << QStringLiteral("\u00FF")
        << QByteArrayLiteral("\xFF"
                             "ELF\x02\x01\r\x00\x00\r\r\n\x00\xff\xfe\r\x80\n\r");

    const QByteArray unit = "{\"schl\xC3\xBCssel\":[1,2,3]},";
    // The unit has 23 bytes but 22 characters, as ü takes two bytes. 5 MiB holds 227951 whole
    // units, so the line ends on a unit and no character is cut.
    const qsizetype units = 5 * 1024 * 1024 / unit.size();
    const QByteArray longLine = unit.repeated(units);
    // The same place counted in characters: 113975 units of 22 make 2507450. The insertion into
    // the expected bytes below counts 23 for each unit and lands at 2621425. Using one number for
    // both would put the mark in different places.
    const int middle = int(QString::fromUtf8(unit).size() * (units / 2));
    QByteArray edited = longLine;
    edited.insert(unit.size() * (units / 2), "!");
    QTest::newRow("5 MB line") << longLine + "\r\n"
                               << middle << 0 << QStringLiteral("!") << edited + "\r\n";
}

// Encodes three times, before the edit, after it and after undoing it, so a difference can be
// blamed on the right step.
void TextFileCodecTest::editChangesOnlyTheEdit()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, position);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    QFETCH(QByteArray, expected);

    DecodedText decoded = TextFileCodec::decode(bytes);
    // The format has to be copied out before `decoded` is moved into the buffer.
    const TextFormat format = decoded.format;
    TextBuffer buffer(std::move(decoded));
    QCOMPARE(TextFileCodec::encode(buffer.runs(), format).bytes, bytes);
    buffer.replace(position, removed, inserted);
    QCOMPARE(TextFileCodec::encode(buffer.runs(), format).bytes, expected);
    // Undo must bring back the form of a removed break too. In the row that joins two lines, a
    // restored CR LF in place of the LF would show up here.
    buffer.undo();
    QCOMPARE(TextFileCodec::encode(buffer.runs(), format).bytes, bytes);
}

// glibc's table is an independent reference for the 27 assigned characters;
// the bytes it rejects must come back as their C1 control.
void TextFileCodecTest::windows1252MatchesIconv()
{
    // The output is written straight into a char32_t, which fits UTF-32LE on a little-endian
    // machine. Naming the byte order also keeps iconv from putting a mark in front.
    iconv_t cd = iconv_open("UTF-32LE", "CP1252");
    // An iconv without this table says nothing about the codec, so the test is skipped and not
    // failed.
    if (cd == iconv_t(-1))
        QSKIP("iconv has no CP1252");
    int assigned = 0;
    for (int b = 0x80; b <= 0xFF; ++b) {
        char in = char(b);
        char32_t cp = 0;
        char *inp = &in, *outp = reinterpret_cast<char *>(&cp);
        // There is one input byte and room for exactly one UTF-32 unit. iconv moves the pointers
        // and lowers the counts, so they are set anew for each byte.
        size_t inLeft = 1, outLeft = sizeof cp;
        // The call with null pointers puts the converter back into its initial state, so a
        // rejected byte cannot influence the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const bool known = iconv(cd, &inp, &inLeft, &outp, &outLeft) != size_t(-1);
        // For a rejected byte `cp` is still 0, so the byte's own number is expected: 81 must
        // become U+0081.
        const char32_t expected = known ? cp : char32_t(b);
        assigned += known;

        // A single byte from 80 upwards is no complete UTF-8 sequence, so each one has to fall
        // through to Windows-1252, including lead bytes such as C3.
        const DecodedText decoded = TextFileCodec::decode(QByteArray(1, in));
        QCOMPARE(decoded.format.encoding, TextEncoding::Windows1252);
        QCOMPARE(decoded.text, QString::fromUcs4(&expected, 1));
    }
    iconv_close(cd);
    // 0xA0 to 0xFF are 96 bytes, and 96 + 27 = 123. More is allowed because some iconv tables also
    // map the remaining five bytes.
    QVERIFY(assigned >= 123); // 0xA0-0xFF and the 27 assigned in 0x80-0x9F
}

// The invalid rows are built so that valid sequences do not outnumber the strays. With a majority
// of valid ones the bytes would read as UTF-8 with strays kept, which strayBytesRule covers.
void TextFileCodecTest::utf8Validation_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");

    // Smallest and largest code point of each length, and the edges of the
    // surrogate range.
    QTest::newRow("U+0080") << QByteArray("\xC2\x80") << true;
    QTest::newRow("U+07FF") << QByteArray("\xDF\xBF") << true;
    QTest::newRow("U+0800") << QByteArray("\xE0\xA0\x80") << true;
    QTest::newRow("U+D7FF") << QByteArray("\xED\x9F\xBF") << true;
    QTest::newRow("U+E000") << QByteArray("\xEE\x80\x80") << true;
    QTest::newRow("U+FFFF") << QByteArray("\xEF\xBF\xBF") << true;
    QTest::newRow("U+10000") << QByteArray("\xF0\x90\x80\x80") << true;
    QTest::newRow("U+10FFFF") << QByteArray("\xF4\x8F\xBF\xBF") << true;

    // A valid "ä" in front shows whether the decoder mixes both encodings.
    QTest::newRow("overlong 2 bytes C0") << QByteArray("\xC3\xA4\xC0\xAF") << false;
    QTest::newRow("overlong 2 bytes C1") << QByteArray("\xC3\xA4\xC1\xBF") << false;
    QTest::newRow("overlong 3 bytes") << QByteArray("\xC3\xA4\xE0\x9F\xBF") << false;
    QTest::newRow("overlong 4 bytes") << QByteArray("\xC3\xA4\xF0\x8F\xBF\xBF") << false;
    QTest::newRow("surrogate D800") << QByteArray("\xC3\xA4\xED\xA0\x80") << false;
    QTest::newRow("surrogate DFFF") << QByteArray("\xC3\xA4\xED\xBF\xBF") << false;
    QTest::newRow("above U+10FFFF") << QByteArray("\xC3\xA4\xF4\x90\x80\x80") << false;
    QTest::newRow("lead byte F5") << QByteArray("\xC3\xA4\xF5\x80\x80\x80") << false;
    QTest::newRow("lone continuation") << QByteArray("\xC3\xA4\x80") << false;
    QTest::newRow("bad continuation") << QByteArray("\xC3\xA4\xE2\x28\xA1") << false;
    // The x at the end is needed. If the sequence were cut by the end of the file, its bytes would
    // not count as strays and the ä alone would make the file UTF-8.
    QTest::newRow("truncated 3 bytes") << QByteArray("\xC3\xA4\xE2\x82x") << false;
    QTest::newRow("truncated 4 bytes") << QByteArray("\xC3\xA4\xF0\x9F\x98x") << false;
    QTest::newRow("truncated 2 bytes") << QByteArray("\xC3\xA4\xC3x") << false;
    // The mark counts as one valid sequence and E4 before x as one stray. That is a tie, so
    // Windows-1252 wins and the mark's three bytes become three ordinary characters.
    QTest::newRow("BOM, then invalid") << QByteArray("\xEF\xBB\xBF\xE4x") << false;
}

void TextFileCodecTest::utf8Validation()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);

    const DecodedText decoded = TextFileCodec::decode(bytes);
    if (valid) {
        QCOMPARE(decoded.format.encoding, TextEncoding::Utf8);
        // Qt's own decoder is the reference here, so the expectation does not come from the code
        // under test.
        QCOMPARE(decoded.text, QString::fromUtf8(bytes));
    } else {
        QCOMPARE(decoded.format.encoding, TextEncoding::Windows1252);
        QVERIFY(!decoded.format.bom);
        // This holds because no row contains a CR LF, which would turn two bytes into one
        // character. C3 A4 C0 AF has to give four characters, with the valid pair split up like
        // the rest.
        QCOMPARE(decoded.text.size(), bytes.size()); // one character per byte
    }
    QCOMPARE(TextFileCodec::encode(decoded.text, decoded.format).bytes, bytes);
}

// The rows pin down two conditions for UTF-8 with strays: valid multi-byte sequences must
// outnumber the stray bytes in the end, and on the way the strays may be ahead by 8 at most.
void TextFileCodecTest::strayBytesRule_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QString>("text"); // as decoded when read as UTF-8

    const QByteArray ae = "\xC3\xA4";
    // A stray byte is kept as a lone low surrogate, so FC becomes U+DCFC. Valid UTF-8 cannot
    // contain a surrogate, so such a unit cannot be confused with a decoded character and leads
    // back to its byte.
    const auto stray = [](char16_t b) { return QString(QChar(0xDC00 + b)); };
    QTest::newRow("stray, no multi-byte sequence") << QByteArray("Gr\xFC\xDF") << false << "";
    QTest::newRow("one valid, one stray: as many") << ae + "\xFC" << false << "";
    QTest::newRow("two valid, one stray")
        << ae + ae + "\xFC" << true << QStringLiteral("ää") + stray(0xFC);
    QTest::newRow("stray ahead by 8, then outnumbered")
        << QByteArray(8, '\x80') + ae.repeated(9) << true
        << stray(0x80).repeated(8) + QStringLiteral("ä").repeated(9);
    // The twenty valid sequences would win the final count, but the ninth stray comes first and
    // ends the attempt. The row above has one stray less and passes with 9 against 8.
    QTest::newRow("stray ahead by 9") << QByteArray(9, '\x80') + ae.repeated(20) << false << "";
    QTest::newRow("truncated sequence at the end: two strays")
        << ae.repeated(3) + "\xE2\x82" << true << QStringLiteral("äää") + stray(0xE2) + stray(0x82);
    // Two valid characters stand against two bytes of a cut one. Counted as strays they would make
    // a tie and turn the text into Windows-1252. Uncounted, they are still kept as two stray
    // units.
    QTest::newRow("a character cut at the end does not count")
        << QByteArray("Gr\xC3\xBC\xC3\x9F"
                      "e \xE2\x82")
        << true << QStringLiteral("Grüße ") + stray(0xE2) + stray(0x82);
    QTest::newRow("cut after two of four bytes")
        << ae + "\xF0\x9F" << true << QStringLiteral("ä") + stray(0xF0) + stray(0x9F);
    QTest::newRow("cut after three of four bytes")
        << ae + "\xF0\x9F\x98" << true
        << QStringLiteral("ä") + stray(0xF0) + stray(0x9F) + stray(0x98);
    QTest::newRow("cut after one of two bytes")
        << ae + "\xC3" << true << QStringLiteral("ä") + stray(0xC3);
    QTest::newRow("cut after a BOM") << QByteArray("\xEF\xBB\xBF\xE4") << true << stray(0xE4);
    // Leaving the cut byte out of the count does not help here: there is no valid multi-byte
    // sequence at all, so nothing speaks for UTF-8.
    QTest::newRow("a cut character alone") << QByteArray("Caf\xE9") << false << "";
    // FC counts and the cut E2 82 does not, which leaves one stray against one valid. A tie goes
    // to Windows-1252.
    QTest::newRow("a cut character and a stray: as many as valid")
        << ae + "\xFC\xE2\x82" << false << "";
    // After E0 the second byte must be A0 or higher, so E0 80 can never become a character. It is
    // not a cut sequence although it stands at the end, and counts as two strays against one.
    QTest::newRow("no cut sequence: a lead byte with a wrong second byte")
        << ae + "\xE0\x80" << false << "";
    QTest::newRow("encoded surrogate: three strays")
        << ae.repeated(4) + "\xED\xA0\x80" << true
        << QStringLiteral("ääää") + stray(0xED) + stray(0xA0) + stray(0x80);
    QTest::newRow("overlong form")
        << ae.repeated(3) + "\xC0\xAF" << true << QStringLiteral("äää") + stray(0xC0) + stray(0xAF);
    // After the first E2 fails, decoding must go on at the very next byte and not skip any. Only
    // then is E2 82 AC found as €, giving three valid sequences against one stray.
    QTest::newRow("stray between a lead byte and its sequence")
        << ae + "\xE2\xE2\x82\xAC" + ae << true
        << QStringLiteral("ä") + stray(0xE2) + QStringLiteral("€ä");
    // Without the mark this would be one against one and read as Windows-1252. The mark makes it
    // two against one but does not appear in the text.
    QTest::newRow("BOM counts as one valid")
        << QByteArray("\xEF\xBB\xBF") + ae + "\xFC" << true << QStringLiteral("ä") + stray(0xFC);
    QTest::newRow("four-byte character and a stray")
        << QByteArray("\xF0\x9F\x98\x80\xF0\x9F\x98\x80\x9F") << true
        << QStringLiteral("😀😀") + stray(0x9F);
}

// Mostly UTF-8 with stray bytes reads as UTF-8 and keeps each stray byte as
// itself; the rest reads as Windows-1252. Both give every byte back.
void TextFileCodecTest::strayBytesRule()
{
    QFETCH(QByteArray, bytes);
    // This local flag hides the helper function utf8() for the rest of the test, so the helper
    // cannot be called here by its short name.
    QFETCH(bool, utf8);
    QFETCH(QString, text);

    const DecodedText decoded = TextFileCodec::decode(bytes);
    QCOMPARE(decoded.format.encoding, utf8 ? TextEncoding::Utf8 : TextEncoding::Windows1252);
    if (utf8)
        QCOMPARE(decoded.text, text);
    else
        QCOMPARE(decoded.text.size(), bytes.size());
    const EncodedText encoded = TextFileCodec::encode(decoded.text, decoded.format);
    QVERIFY(!encoded.fellBackToUtf8);
    QCOMPARE(encoded.bytes, bytes);
}

// The most frequent form becomes the file's line break. Ties go to CR LF before LF and to LF
// before CR, and a file without breaks gets LF.
void TextFileCodecTest::decodeLineBreaks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<LineBreak>("lineBreak");

    QTest::newRow("CR LF outnumbers LF") << QByteArray("a\r\nb\nc\r\n") << "a\nb\nc\n"
                                         << LineBreak::CrLf;
    QTest::newRow("LF outnumbers CR LF") << QByteArray("a\nb\nc\r\n") << "a\nb\nc\n"
                                         << LineBreak::Lf;
    QTest::newRow("CR outnumbers LF") << QByteArray("a\rb\rc\n") << "a\nb\nc\n" << LineBreak::Cr;
    QTest::newRow("tie CR LF and CR") << QByteArray("a\r\n\rb") << "a\n\nb" << LineBreak::CrLf;
    QTest::newRow("tie CR LF and LF") << QByteArray("a\n\r\nb") << "a\n\nb" << LineBreak::CrLf;
    QTest::newRow("tie of all three") << QByteArray("a\r\n\nb\r") << "a\n\nb\n" << LineBreak::CrLf;
    QTest::newRow("tie LF and CR") << QByteArray("a\nb\r") << "a\nb\n" << LineBreak::Lf;
    // Only CR followed by LF is one break. In the other order both count, one LF and one CR, and
    // the tie goes to LF.
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << "a\n\nb" << LineBreak::Lf;
    // The first CR is a break of its own and the second belongs to the LF. One CR against one CR
    // LF gives CR LF.
    QTest::newRow("CR CR LF") << QByteArray("\r\r\n") << "\n\n" << LineBreak::CrLf;
    QTest::newRow("no line break") << QByteArray("abc") << "abc" << LineBreak::Lf;
    // Two LF come before the byte that rules out UTF-8, and three CR LF follow from there on. The
    // second attempt has to count from zero: if the first two LF were counted twice, LF would win
    // with 4 against 3.
    QTest::newRow("Windows-1252 found late")
        << QByteArray("a\nb\n\xE4\r\nc\r\nd\r\n") << "a\nb\nä\nc\nd\n"
        << LineBreak::CrLf;
    QTest::newRow("Windows-1252 text") << QByteArray("\xE4\r\n\xE4\r") << "ä\nä\n"
                                       << LineBreak::CrLf;
}

void TextFileCodecTest::decodeLineBreaks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(LineBreak, lineBreak);

    const DecodedText decoded = TextFileCodec::decode(bytes);
    QCOMPARE(decoded.text, text);
    QCOMPARE(decoded.format.lineBreak, lineBreak);
}

// The texts are plain strings, so all their breaks take the form the format names.
void TextFileCodecTest::encode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<TextFormat>("format");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("LF") << "a\nb\n" << utf8(LineBreak::Lf) << QByteArray("a\nb\n");
    QTest::newRow("CR LF") << "a\nb\n" << utf8(LineBreak::CrLf) << QByteArray("a\r\nb\r\n");
    QTest::newRow("CR") << "a\nb\n" << utf8(LineBreak::Cr) << QByteArray("a\rb\r");
    QTest::newRow("adjacent breaks") << "\n\n" << utf8(LineBreak::CrLf) << QByteArray("\r\n\r\n");
    // Only '\n' is a line break; the Unicode separators are characters like any other.
    QTest::newRow("separators stay characters")
        << QStringLiteral("a\u2029b\nc\u2028") << utf8(LineBreak::CrLf)
        << QByteArray("a\xE2\x80\xA9"
                      "b\r\nc\xE2\x80\xA8");
    // A BOM flag left over from a UTF-8 file must not show up in 8-bit output.
    QTest::newRow("Windows-1252 has no BOM")
        << "ä\n"
        << TextFormat{TextEncoding::Windows1252, true, LineBreak::Lf} << QByteArray("\xE4\n");
    // Half a pair has no UTF-8 form and is written as U+FFFD. The literal is split because the a
    // would otherwise be read as a further hex digit of the escape.
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + u'a' << utf8(LineBreak::Lf)
                                    << QByteArray("\xEF\xBF\xBD"
                                                  "a");
    QTest::newRow("UTF-8 with BOM")
        << "x\n"
        << utf8(LineBreak::CrLf, true) << QByteArray("\xEF\xBB\xBFx\r\n");

    // A long run of ASCII before the break goes through the bulk path.
    const QString longLine(37, u'x');
    // 37 characters are two blocks of 16 and 5 over, so both the bulk copy and its remainder come
    // before the break.
    QTest::newRow("long lines") << longLine + u'\n' + longLine + u'\n' << cp1252(LineBreak::CrLf)
                                << QByteArray(37, 'x') + "\r\n" + QByteArray(37, 'x') + "\r\n";
}

void TextFileCodecTest::encode()
{
    QFETCH(QString, text);
    QFETCH(TextFormat, format);
    QFETCH(QByteArray, bytes);

    const EncodedText encoded = TextFileCodec::encode(text, format);
    QCOMPARE(encoded.bytes, bytes);
    // The flag is expected back only for UTF-8. For Windows-1252 the returned format has to have
    // it cleared, so that it describes the bytes really written.
    const bool bom = format.bom && format.encoding == TextEncoding::Utf8;
    QCOMPARE(encoded.format, (TextFormat{format.encoding, bom, format.lineBreak}));
    QVERIFY(!encoded.fellBackToUtf8);
}

// One character without a Windows-1252 byte is enough to change the encoding of the whole text,
// wherever it stands.
void TextFileCodecTest::fallsBackToUtf8_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("arrow") << QStringLiteral("Grüße € „x“\nvon A → B\n");
    QTest::newRow("CJK") << QStringLiteral("ä 中文 ö\n");
    QTest::newRow("outside the BMP") << QStringLiteral("ß 😀\n");
    // The byte 80 belongs to €, so U+0080 cannot use it. If it did, it would come back as a euro
    // sign. The unassigned numbers such as U+0081 do have their byte.
    QTest::newRow("C1 control 1252 has no byte for") << QStringLiteral("€\u0080\n");
    // Everything up to the last character fits, so bytes already produced as Windows-1252 have to
    // be given up. Keeping them would mix two encodings in one file.
    QTest::newRow("last character") << QStringLiteral("Köln\nBonn→");
}

void TextFileCodecTest::fallsBackToUtf8()
{
    QFETCH(QString, text);

    // Fallback output has no BOM, even with a flag left over from a UTF-8 file.
    const TextFormat asked{TextEncoding::Windows1252, true, LineBreak::CrLf};
    const EncodedText encoded = TextFileCodec::encode(text, asked);
    QVERIFY(encoded.fellBackToUtf8);
    QCOMPARE(encoded.format, utf8(LineBreak::CrLf));
    // The whole text has to be UTF-8, including the characters that did fit, and the breaks keep
    // the form that was asked for.
    QCOMPARE(encoded.bytes, QString(text).replace(u'\n', QStringLiteral("\r\n")).toUtf8());
    QCOMPARE(TextFileCodec::decode(encoded.bytes).text, text);
}

void TextFileCodecTest::piecesDecodeAsTheWhole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("piece");

    QList<std::pair<QByteArray, QByteArray>> inputs;
    // Every fixture in the folder is picked up by its ending, so a new file there is tested in
    // pieces without being listed here.
    for (const QString &name : QDir(fixtureFolder()).entryList({"*.txt", "*.bin"}, QDir::Files))
        inputs.append({name.toUtf8(), readBytes(fixtureFolder() + name)});
    const QByteArray ae = "\xC3\xA4";
    // With three valid sequences in front, the twelfth stray is the first to be 9 ahead. The
    // refusal comes after several accepted pieces and forces a restart from the beginning.
    inputs.append({"strays run ahead late", ae.repeated(3) + QByteArray(12, '\x80') + ae});
    // F0 and the first E2 look like the start of a sequence until the next byte arrives, which may
    // be in the next piece. The bytes held back then have to be split into strays and the € found
    // behind them.
    inputs.append({"stray lead bytes before a sequence", ae + "\xF0\xE2\xE2\x82\xAC\xF0" + ae});
    // The CR at the very end stays open, as an LF might follow in another piece. The end of input
    // has to settle it as a break of its own.
    inputs.append({"BOM and strays", "\xEF\xBB\xBF" + ae + "\xFC\r\n\r"});
    inputs.append({"a character cut at the end", ae + "x\r\n\xF0\x9F\x98"});
    inputs.append({"a cut character alone", QByteArray("Caf\xE9")});
    // A piece of one byte cuts everything: a BOM, each sequence, each CR LF.
    for (const auto &[name, bytes] : inputs) {
        for (const qsizetype piece : {1, 2, 3, 5})
            QTest::addRow("%s in pieces of %d", name.constData(), int(piece)) << bytes << piece;
    }
}

void TextFileCodecTest::piecesDecodeAsTheWhole()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, piece);

    const DecodedText pieces = decodeInPieces(bytes, piece);
    const DecodedText whole = TextFileCodec::decode(bytes);
    QCOMPARE(pieces.format, whole.format);
    // The decoder fed in pieces may hold its text in stretches, so the comparison goes through
    // whole(), which gives it as one string.
    QCOMPARE(pieces.whole(), whole.text);
    // The text shows each break as '\n', so a CR LF torn into two forms or mistaken for another
    // one is found by comparing the kinds.
    QVERIFY(pieces.breakKinds == whole.breakKinds);
}

// fromHex skips the spaces, so each group can show one unit in file order. 😀 is U+1F600, in UTF-16
// the pair D83D DE00, which little-endian files hold as 3dd8 00de.
void TextFileCodecTest::unicodeForms_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TextFormat>("format");

    // "a", a break, "ä", a break, "😀": every form with its mark.
    QTest::newRow("UTF-16 LE, LF") << QByteArray::fromHex("fffe 6100 0a00 e400 0a00 3dd8 00de")
                                   << wide(TextEncoding::Utf16Le, LineBreak::Lf);
    QTest::newRow("UTF-16 LE, CR LF")
        << QByteArray::fromHex("fffe 6100 0d00 0a00 e400 0d00 0a00 3dd8 00de")
        << wide(TextEncoding::Utf16Le, LineBreak::CrLf);
    QTest::newRow("UTF-16 LE, CR") << QByteArray::fromHex("fffe 6100 0d00 e400 0d00 3dd8 00de")
                                   << wide(TextEncoding::Utf16Le, LineBreak::Cr);
    QTest::newRow("UTF-16 BE, LF") << QByteArray::fromHex("feff 0061 000a 00e4 000a d83d de00")
                                   << wide(TextEncoding::Utf16Be, LineBreak::Lf);
    QTest::newRow("UTF-16 BE, CR LF")
        << QByteArray::fromHex("feff 0061 000d 000a 00e4 000d 000a d83d de00")
        << wide(TextEncoding::Utf16Be, LineBreak::CrLf);
    QTest::newRow("UTF-16 BE, CR") << QByteArray::fromHex("feff 0061 000d 00e4 000d d83d de00")
                                   << wide(TextEncoding::Utf16Be, LineBreak::Cr);
    QTest::newRow("UTF-32 LE, LF")
        << QByteArray::fromHex("fffe0000 61000000 0a000000 e4000000 0a000000 00f60100")
        << wide(TextEncoding::Utf32Le, LineBreak::Lf);
    QTest::newRow("UTF-32 LE, CR LF")
        << QByteArray::fromHex(
               "fffe0000 61000000 0d000000 0a000000 e4000000 0d000000 0a000000 00f60100")
        << wide(TextEncoding::Utf32Le, LineBreak::CrLf);
    QTest::newRow("UTF-32 LE, CR")
        << QByteArray::fromHex("fffe0000 61000000 0d000000 e4000000 0d000000 00f60100")
        << wide(TextEncoding::Utf32Le, LineBreak::Cr);
    QTest::newRow("UTF-32 BE, LF")
        << QByteArray::fromHex("0000feff 00000061 0000000a 000000e4 0000000a 0001f600")
        << wide(TextEncoding::Utf32Be, LineBreak::Lf);
    QTest::newRow("UTF-32 BE, CR LF")
        << QByteArray::fromHex(
               "0000feff 00000061 0000000d 0000000a 000000e4 0000000d 0000000a 0001f600")
        << wide(TextEncoding::Utf32Be, LineBreak::CrLf);
    QTest::newRow("UTF-32 BE, CR")
        << QByteArray::fromHex("0000feff 00000061 0000000d 000000e4 0000000d 0001f600")
        << wide(TextEncoding::Utf32Be, LineBreak::Cr);
    // Each break keeps its own form; CR LF wins the tie.
    QTest::newRow("UTF-16 LE, CR, CR LF")
        << QByteArray::fromHex("fffe 6100 0d00 e400 0d00 0a00 3dd8 00de")
        << wide(TextEncoding::Utf16Le, LineBreak::CrLf);
    // One LF and one CR tie, and LF goes before CR.
    QTest::newRow("UTF-32 BE, LF, CR")
        << QByteArray::fromHex("0000feff 00000061 0000000a 000000e4 0000000d 0001f600")
        << wide(TextEncoding::Utf32Be, LineBreak::Lf);
    // Without a mark: the first bytes leave no doubt.
    QTest::newRow("UTF-16 LE without a mark, LF")
        << QByteArray::fromHex("6100 0a00 e400 0a00 3dd8 00de")
        << wide(TextEncoding::Utf16Le, LineBreak::Lf, false);
    // Six zero bytes stand first in their unit and speak for big-endian. The low half DE00 puts
    // one zero in the other place, and this one must not overturn the answer.
    QTest::newRow("UTF-16 BE without a mark, CR LF")
        << QByteArray::fromHex("0061 000d 000a 00e4 000d 000a d83d de00")
        << wide(TextEncoding::Utf16Be, LineBreak::CrLf, false);
}

// Decoded to their text, each break as its own form, and encoded back to
// the same bytes, whole and in pieces.
void TextFileCodecTest::unicodeForms()
{
    QFETCH(QByteArray, bytes);
    QFETCH(TextFormat, format);

    const DecodedText decoded = TextFileCodec::decode(bytes);
    QCOMPARE(decoded.format, format);
    QCOMPARE(decoded.text, QStringLiteral("a\nä\n😀"));
    const TextBuffer buffer{DecodedText(decoded)};
    QCOMPARE(buffer.lineCount(), 3);
    QCOMPARE(buffer.lineStart(2), 4);
    const EncodedText encoded = TextFileCodec::encode(buffer.runs(), decoded.format);
    QCOMPARE(encoded.format, format);
    QVERIFY(!encoded.fellBackToUtf8);
    QCOMPARE(encoded.bytes, bytes);
    // Pieces of 1 and 3 bytes cut through units. The helper asks for UTF-8 or Windows-1252 only,
    // so the decoder has to find out about UTF-16 and UTF-32 by itself from bytes that arrive bit
    // by bit.
    for (const qsizetype piece : {1, 3, 4}) {
        const DecodedText pieces = decodeInPieces(bytes, piece);
        QCOMPARE(pieces.format, format);
        QCOMPARE(pieces.whole(), decoded.text);
        QVERIFY(pieces.breakKinds == decoded.breakKinds);
    }
}

void TextFileCodecTest::unicodeDetection_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TextFormat>("format");
    QTest::addColumn<QString>("text");

    // A default QString is null and not merely empty, which is what the test looks at before it
    // compares the text.
    const QString undecided; // not checked: the bytes as the 8-bit rules take them
    // The letter a as a little-endian unit. 2047 of them fill 4094 bytes, so in the row that puts
    // a pair behind them D83D takes the last two of the first 4096 bytes and DE00 lies just
    // beyond.
    const QByteArray a = QByteArray::fromHex("6100");
    // Five bytes cannot be whole units, so the mark is not believed. FF and FE are then strays
    // without any valid sequence, and each byte becomes a character.
    QTest::newRow("UTF-16 mark, odd length")
        << QByteArray::fromHex("fffe 6100 62") << cp1252(LineBreak::Lf) << QStringLiteral("ÿþa\0b");
    // The unit reads 00110000, one past the last code point. The length would also suit UTF-16,
    // but the file goes to the 8-bit rules and is not tried as UTF-16.
    QTest::newRow("UTF-32 mark, a unit beyond U+10FFFF")
        << QByteArray::fromHex("fffe0000 00001100") << cp1252(LineBreak::Lf) << undecided;
    QTest::newRow("UTF-32 mark, a surrogate")
        << QByteArray::fromHex("0000feff 0000d800") << cp1252(LineBreak::Lf) << undecided;
    // Six bytes are not a multiple of four, so FF FE alone is taken as the mark. The two zero
    // bytes behind it are then a NUL character.
    QTest::newRow("UTF-32 LE mark, not whole units: UTF-16 LE")
        << QByteArray::fromHex("fffe0000 6100") << wide(TextEncoding::Utf16Le, LineBreak::Lf)
        << QString::fromUtf16(u"\0a", 2);
    // With a mark, half a pair does not speak against UTF-16 and stays in the text as it is. The
    // rows without a mark further down are turned away for the same thing.
    QTest::newRow("UTF-16 keeps a lone surrogate")
        << QByteArray::fromHex("feff 0061 dc00 0062 d800")
        << wide(TextEncoding::Utf16Be, LineBreak::Lf)
        << QString::fromUtf16(u"a\xDC00"
                              u"b\xD800",
                              4);
    QTest::newRow("UTF-8 mark before UTF-16-like bytes")
        << QByteArray::fromHex("efbbbf 4100 4200") << utf8(LineBreak::Lf, true)
        << QString::fromUtf16(u"A\0B\0", 4);
    // A single unit is too little to conclude UTF-16 from, so the zero byte stays a NUL character
    // in UTF-8.
    QTest::newRow("no mark, one unit") << a << utf8(LineBreak::Lf) << QString::fromUtf16(u"a\0", 2);
    QTest::newRow("no mark, all zero")
        << QByteArray(8, '\0') << utf8(LineBreak::Lf) << QString(8, QChar(0));
    // The zeros fall equally on both places of a unit, so neither byte order is favoured.
    QTest::newRow("no mark, zeros in both lanes")
        << QByteArray::fromHex("0041 4100 0041 4100") << utf8(LineBreak::Lf)
        << QString::fromUtf16(u"\0AA\0\0AA\0", 8);
    QTest::newRow("no mark, a lone low surrogate")
        << QByteArray::fromHex("4100 00dc 4200 4300") << cp1252(LineBreak::Lf) << undecided;
    QTest::newRow("no mark, a high surrogate at the end")
        << QByteArray::fromHex("4100 4200 3dd8") << cp1252(LineBreak::Lf) << undecided;
    QTest::newRow("no mark, odd length")
        << QByteArray::fromHex("4100 4200 43") << utf8(LineBreak::Lf)
        << QString::fromUtf16(u"A\0B\0C", 5);
    // Only the first 4096 bytes decide; a pair may straddle their end.
    QTest::newRow("no mark, a pair across the first bytes looked at")
        << a.repeated(2047) + QByteArray::fromHex("3dd8 00de 0a00")
        << wide(TextEncoding::Utf16Le, LineBreak::Lf, false)
        << QString(2047, u'a') + QStringLiteral("😀\n");
    // The first 4096 bytes are plain ASCII without a zero, and the pattern behind them comes too
    // late to count.
    QTest::newRow("no mark, zero lanes only after the first bytes")
        << QByteArray(4096, 'x') + a.repeated(64) << utf8(LineBreak::Lf) << undecided;
}

// Which bytes are taken as UTF-16 or UTF-32; whatever the answer, every
// byte comes back.
void TextFileCodecTest::unicodeDetection()
{
    QFETCH(QByteArray, bytes);
    QFETCH(TextFormat, format);
    QFETCH(QString, text);

    const DecodedText decoded = TextFileCodec::decode(bytes);
    QCOMPARE(decoded.format, format);
    // Null stands for rows that leave the text open. They still check the format, the returned
    // bytes and the decoding in pieces.
    if (!text.isNull())
        QCOMPARE(decoded.text, text);
    QCOMPARE(TextFileCodec::encode(decoded.text, decoded.format).bytes, bytes);
    // Pieces of 3 bytes line up with neither two-byte nor four-byte units, so units are cut at the
    // borders.
    const DecodedText pieces = decodeInPieces(bytes, 3);
    QCOMPARE(pieces.format, format);
    QCOMPARE(pieces.whole(), decoded.text);
}

// UTF-8 and UTF-32 hold characters, not UTF-16 units: a pair parted by the
// end of a run is one character, a lone surrogate U+FFFD.
void TextFileCodecTest::wholeCharactersAcrossRuns()
{
    const QString text = QStringLiteral("a😀b");
    // The text has four units, and the cut after the second leaves D83D at the end of one run and
    // DE00 at the start of the next. The runs are views, so `text` has to stay alive while they
    // are encoded.
    const TextRun parted[] = {{QStringView(text).first(2)}, {QStringView(text).sliced(2)}};
    QCOMPARE(TextFileCodec::encode(parted, wide(TextEncoding::Utf32Le, LineBreak::Lf, false)).bytes,
             QByteArray::fromHex("61000000 00f60100 62000000"));
    // A default format writes UTF-8 without a mark. Encoding each run by itself would give two
    // replacement characters instead of the four bytes of 😀.
    QCOMPARE(TextFileCodec::encode(parted, TextFormat{}).bytes, QByteArray("a\xF0\x9F\x98\x80"
                                                                           "b"));
    // The encoder holds back the high half in case the next run completes it. When no run follows
    // it must still be written, as U+FFFD, and not dropped.
    const TextRun endsHigh[] = {{QStringView(text).first(2)}};
    QCOMPARE(TextFileCodec::encode(endsHigh, TextFormat{}).bytes, QByteArray("a\xEF\xBF\xBD"));
    const QString lone = QString::fromUtf16(u"\xDC00"
                                            u"a\xD800",
                                            3);
    // The low half at the start has nothing before it and the high half at the end nothing after
    // it. Each becomes a replacement character of its own.
    QCOMPARE(TextFileCodec::encode(lone, wide(TextEncoding::Utf32Be, LineBreak::Lf, false)).bytes,
             QByteArray::fromHex("0000fffd 00000061 0000fffd"));
}

void TextFileCodecTest::parallelDecodesAsOneThread_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("piece");

    const QByteArray ae = "\xC3\xA4";
    for (const QString &name : QDir(fixtureFolder()).entryList({"*.txt", "*.bin"}, QDir::Files)) {
        for (const qsizetype piece : {4, 7})
            QTest::addRow("%s in pieces of %d", qPrintable(name), int(piece))
                << readBytes(fixtureFolder() + name) << piece;
    }
    // Pieces of 4 bytes end after byte 3, 7, 11, ...
    QTest::newRow("CR LF across a seam") << QByteArray("abc\r\nxyz\r\n\r\r\n") << qsizetype(4);
    // The piece "abc" and CR is followed by a piece that starts with d, so the CR is a break of
    // its own. The LF at the end of that piece must not be joined to it.
    QTest::newRow("lone CR at a seam, LF after") << QByteArray("abc\rdef\n") << qsizetype(4);
    // The first seam falls between C3 and A4. The thread with the second piece begins on a
    // continuation byte that belongs to its neighbour and is not a stray.
    QTest::newRow("sequence across a seam")
        << "abc" + ae + "\xE2\x82\xAC\xF0\x9F\x98\x80" << qsizetype(4);
    // The cut sequence itself lies across a seam, E2 ending the second piece and 82 alone in the
    // third. Both must be recognised as one cut character and left out of the count.
    QTest::newRow("BOM then a cut sequence")
        << "\xEF\xBB\xBF" + ae + ae + "\xE2\x82" << qsizetype(4);
    // The strays get 12 - 3 = 9 ahead, but no piece of 5 bytes can show that by itself. The counts
    // have to be carried on from piece to piece in file order.
    QTest::newRow("strays run ahead in a later piece")
        << ae.repeated(3) + QByteArray(13, 'x') + QByteArray(12, '\x80') + ae.repeated(9)
        << qsizetype(5);
    // 42 bytes fill seven pieces, so both strays lie in the eighth. Up to there the file is good
    // UTF-8, and the last piece turns it with 2 against 1.
    QTest::newRow("strays outnumber only in the last piece")
        << ae + QByteArray(40, 'x') + "\xFC\xFC" << qsizetype(6);
    // Exactly 8 ahead is still allowed, and 9 against 8 wins in the end. Counting the strays of a
    // piece once too often would tip this row.
    QTest::newRow("strays ahead by 8 across pieces, then outnumbered")
        << QByteArray(20, 'x') + QByteArray(8, '\x80') + ae.repeated(9) << qsizetype(4);
    QTest::newRow("too few bytes for a BOM") << QByteArray("\xEF\xBB") << qsizetype(4);
    // UTF-16 and UTF-32: the first bytes that decide span many pieces, a
    // unit or a CR LF lies across a seam, a unit that is no character comes late.
    const QByteArray utf16 = QByteArray::fromHex("6100 0d00 0a00 e400 3dd8 00de 0d00");
    // The 4096 bytes that decide reach into the 820th piece of 5 bytes. As 5 is odd, every second
    // piece starts in the middle of a unit.
    QTest::newRow("UTF-16 LE without a mark, across seams")
        << utf16.repeated(700) + QByteArray::fromHex("0a00") << qsizetype(5);
    QTest::newRow("UTF-32 BE, CR LF across seams")
        << QByteArray::fromHex("0000feff") +
               QByteArray::fromHex("00000061 0000000d 0000000a 0001f600").repeated(400)
        << qsizetype(6);
    // The bad unit is at offset 8004, long after the encoding was settled. Everything decoded as
    // UTF-32 has to be thrown away and read again by the 8-bit rules.
    QTest::newRow("UTF-32 LE, no character in a late piece")
        << QByteArray::fromHex("fffe0000") + QByteArray::fromHex("61000000").repeated(2000) +
               QByteArray::fromHex("00001100")
        << qsizetype(9);

    // Random text of the tricky parts, so seams fall everywhere; stretches of
    // both kinds over many pieces.
    const QList<QByteArray> parts = {"a",        "b c",  "\r",           "\n",
                                     "\r\n",     ae,     "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                     "\xC5\x81", "\x80", "\xFC",         "\xE2"};
    // The fixed seed gives the same rows on every run, so a failing row can be repeated.
    std::mt19937 rng(21);
    for (int i = 0; i < 24; ++i) {
        // Strays from many to few, so that both formats come out.
        const int strays = std::array{1, 6, 200}[std::size_t(i % 3)];
        std::uniform_int_distribution<int> pick(0, int(parts.size()) - 1);
        // Twenty short rows have many seams for their size, and four long ones have pieces big
        // enough to hold whole stretches.
        const qsizetype length = i < 20 ? 300 : 200000;
        QByteArray bytes = i % 4 == 0 ? QByteArray("\xEF\xBB\xBF") : QByteArray();
        while (bytes.size() < length) {
            const int k = pick(rng);
            // The last three parts are the stray bytes. One in `strays` of them is kept: all with
            // 1, every sixth or so with 6, hardly any with 200.
            if (k >= int(parts.size()) - 3 && rng() % strays != 0)
                continue;
            // Long stretches of one kind now and then.
            const int repeat = rng() % 50 == 0 ? 20000 : 1;
            bytes += parts[k].repeated(repeat);
        }
        // Short rows use pieces of 4 to 12 bytes and long ones pieces of 30020 to 30023, so the
        // seams drift against the content.
        const qsizetype piece = i < 20 ? qsizetype(4 + i % 9) : qsizetype(30000 + i);
        QTest::addRow("random %d in pieces of %d", i, int(piece)) << bytes << piece;
    }
}

// The pieces decoded on several threads and joined make exactly the text, the
// stretches and the format of one decoder fed the same pieces in turn.
void TextFileCodecTest::parallelDecodesAsOneThread()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, piece);

    const DecodedText one = decodeInPieces(bytes, piece);
    // One thread tests the joining of pieces without concurrency. A row that fails only with 4
    // points to the threads.
    for (const int threads : {1, 4}) {
        qint64 lastDone = 0;
        const std::optional<DecodedText> parallel = TextFileCodec::decodeParallel(
            bytes.size(), sourceOf(bytes), threads,
            [&](qint64 done) {
                // The largest value is kept, so the check below does not depend on the order in
                // which progress is reported.
                lastDone = std::max(lastDone, done);
                return true;
            },
            piece);
        QVERIFY(parallel);
        QCOMPARE(parallel->format, one.format);
        // Comparing the two stores and the stretches one by one is stricter than comparing
        // whole(). The same characters divided differently between the stores would fail.
        QCOMPARE(parallel->narrow, one.narrow);
        QCOMPARE(parallel->text, one.text);
        QVERIFY(stretchesOf(*parallel) == stretchesOf(one));
        QVERIFY(parallel->breakKinds == one.breakKinds);
        // Progress must not exceed the size, even when a refused encoding makes the decoder read
        // the file again.
        QVERIFY(lastDone <= bytes.size());
    }
}

void TextFileCodecTest::parallelDecodeStops()
{
    const QByteArray bytes = QByteArray("Zeile\r\n").repeated(100);
    int asked = 0;
    // Answers yes twice and no at the third question. One thread is used with it, so the count is
    // exact, and 3 shows that nobody asks again after the no.
    const auto stopAtThird = [&](qint64) { return ++asked < 3; };
    QVERIFY(!TextFileCodec::decodeParallel(bytes.size(), sourceOf(bytes), 1, stopAtThird, 16));
    QCOMPARE(asked, 3);
    // The file lost bytes after its size was taken.
    const auto always = [](qint64) { return true; };
    // 700 bytes make 44 pieces of 16, and the last one gets 7 bytes instead of 12. The result must
    // be empty and not a text that silently lacks its end.
    QVERIFY(!TextFileCodec::decodeParallel(bytes.size(), sourceOf(bytes, 5), 4, always, 16));
    // The same call with all bytes present succeeds, so the failure before it comes from the
    // missing bytes and not from the piece size or the threads.
    QVERIFY(TextFileCodec::decodeParallel(bytes.size(), sourceOf(bytes), 4, always, 16));
}

// The guiless main runs without a display. The moc output has to be included below because the
// Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TextFileCodecTest)
#include "tst_textfilecodec.moc"
