// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing whole files: the reader's pieces, limits and errors,
// and a save that goes through the codec piece by piece.
#include "CodecSupport.h"

#include "core/PlatformError.h"
#include "files/TextFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace zw;
using testing::cp1252;
using testing::readBytes;
using testing::utf8;

namespace {

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// The message of the PlatformError thrown by `f`, or a null string.
template <typename F> QString errorOf(F &&f)
{
    try {
        f();
    } catch (const PlatformError &e) {
        return e.message();
    }
    return {};
}

} // namespace

class TextFileTest : public QObject
{
    Q_OBJECT

private slots:
    void readFileErrors_data();
    void readFileErrors();
    void readInPiecesMatchesDecode_data();
    void readInPiecesMatchesDecode();
    void fileChangingWhileRead_data();
    void fileChangingWhileRead();
    void lineBreakFormsCountAgainstTheMemory_data();
    void lineBreakFormsCountAgainstTheMemory();
    void writeFileRoundTrip();
};

void TextFileTest::readFileErrors_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("directory") << "directory";
    QTest::newRow("dangling symlink") << "dangling";
}

void TextFileTest::readFileErrors()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ä b.txt"));
    if (kind == u"directory")
        QVERIFY(QDir().mkdir(path));
    else if (kind == u"dangling")
        QCOMPARE(::symlink("nirgends.txt", QFile::encodeName(path).constData()), 0);

    QCOMPARE(errorOf([&] { TextFile::readFile(path); }),
             QStringLiteral("Datei %1 kann nicht geöffnet werden").arg(path));
}

void TextFileTest::readInPiecesMatchesDecode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The reader takes a piece at a time: what stands across that border
    // must come out as if the file were decoded whole.
    const qsizetype piece = TextFileCodec::PieceDecoder::MaxPiece;
    const auto filler = [](qsizetype n) { return QByteArray(n, 'x'); };
    QTest::newRow("two-byte character across") << filler(piece - 1) + "\xC3\xA4 Ende\n";
    QTest::newRow("four-byte character across") << filler(piece - 2) + "\xF0\x9F\x98\x80\n";
    QTest::newRow("CR LF across") << filler(piece - 1) + "\r\nzwei\r\n";
    QTest::newRow("lone CR at the border") << filler(piece - 1) + "\rzwei";
    QTest::newRow("BOM and a character across")
        << "\xEF\xBB\xBF" + filler(piece - 4) + "\xE2\x82\xAC\r\n";
    QTest::newRow("not UTF-8 in the second piece") << filler(piece + 10) + "Gr\xFC\xDF"
                                                                           "e\r\n";
    QTest::newRow("cut sequence at the very end") << filler(piece) + "\xE2\x82";
    QTest::newRow("stray bytes on both sides of the border")
        << "\xC3\xA4\xC3\xA4\xC3\xA4\xFC" + filler(piece - 8) + "\xE2\x82x\xC3\xA4";
    QTest::newRow("strays run ahead in the second piece")
        << "\xC3\xA4" + filler(piece) + QByteArray(10, '\xFC') + "\xC3\xA4\xC3\xA4";
    QTest::newRow("small") << QByteArray("eins\r\nzwei\ndrei\r");
    // UTF-16 and UTF-32: a unit, a pair or a CR LF across the border.
    const auto units = [](const char *unit, int size, qsizetype n) {
        return QByteArray(unit, size).repeated(n);
    };
    QTest::newRow("UTF-16 LE, CR LF across")
        << QByteArray("\xFF\xFE") + units("x\0", 2, piece / 2 - 2) + QByteArray("\r\0\n\0y\0", 6);
    QTest::newRow("UTF-16 BE without a mark, a pair across")
        << units("\0x", 2, piece / 2 - 1) + QByteArray("\xD8\x3D\xDE\x00\0\n", 6);
    QTest::newRow("UTF-32 BE, CR LF across") << QByteArray("\0\0\xFE\xFF", 4) +
                                                    units("\0\0\0x", 4, piece / 4 - 2) +
                                                    QByteArray("\0\0\0\r\0\0\0\n", 8);
    QTest::newRow("UTF-32 LE, no character in the second piece")
        << QByteArray("\xFF\xFE\0\0", 4) + units("x\0\0\0", 4, piece / 4) +
               QByteArray("\0\0\x11\0", 4);
    // Large enough to be decoded on every core.
    QTest::newRow("UTF-16 BE, large")
        << QByteArray("\xFE\xFF") + units("\0Z\0e\0i\0l\0\xE4\0\r\0\n", 14, 12 * piece / 14);
    QTest::newRow("UTF-32 BE, large, no character late")
        << QByteArray("\0\0\xFE\xFF", 4) + units("\0\0\0x\0\0\0\n", 8, 12 * piece / 8) +
               QByteArray("\0\x11\0\0", 4);
}

void TextFileTest::readInPiecesMatchesDecode()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("datei.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();

    int calls = 0;
    const std::optional<DecodedText> read =
        TextFile::readFile(path, [&](qint64, qint64) { return ++calls > 0; });
    QVERIFY(read);
    const DecodedText whole = TextFileCodec::decode(bytes);
    QCOMPARE(read->format, whole.format);
    QCOMPARE(read->whole(), whole.text);
    QVERIFY(read->breakKinds == whole.breakKinds);
    // Read on every core (from eight pieces on), the pieces may all go to the
    // other threads, and the caller hears of the progress once they are done.
    const bool parallel = bytes.size() >= 8 * TextFileCodec::PieceDecoder::MaxPiece;
    QVERIFY(calls >= (parallel ? 1 : 2));
}

void TextFileTest::fileChangingWhileRead_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("at");      // the change comes once this many bytes are read
    QTest::addColumn<qint64>("newSize"); // the size the file takes then
    const qint64 mib = 1024 * 1024;
    // A small file is read piece after piece; a large one on every core at
    // once, so it changes before its first piece is read.
    QTest::newRow("grows") << 3 * mib << qint64(1) << 20 * mib;
    QTest::newRow("shrinks") << 3 * mib << qint64(1) << 1 * mib;
    QTest::newRow("large, grows") << 12 * mib << qint64(0) << 20 * mib;
    QTest::newRow("large, shrinks") << 12 * mib << qint64(0) << 5 * mib;
}

// What was there when the file was opened, and no more: growth is not read,
// a shrunk file ends where its reads end.
void TextFileTest::fileChangingWhileRead()
{
    QFETCH(qint64, size);
    QFETCH(qint64, at);
    QFETCH(qint64, newSize);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("wandel.txt"));
    const QByteArray bytes = QByteArray("Zeile \xC3\xA4\n").repeated(size / 9);
    writeBytes(path, bytes);
    bool changed = false;
    const std::optional<DecodedText> read = TextFile::readFile(path, [&](qint64 done, qint64) {
        if (done >= at && !changed) {
            changed = true;
            QFile file(path);
            if (file.open(QIODevice::ReadWrite))
                file.resize(newSize);
        }
        return true;
    });
    QVERIFY(changed);
    QVERIFY(read);
    const qint64 kept = std::min(qint64(bytes.size()), newSize);
    QByteArray expected = bytes.left(kept);
    QCOMPARE(read->whole(), TextFileCodec::decode(expected).text);
}

void TextFileTest::lineBreakFormsCountAgainstTheMemory_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<int>("blocks"); // of 15 kB; past 4 MB a file is read on every core
    QTest::addColumn<bool>("fits");
    // Stored as UTF-16 (an arrow in every stretch), at two bytes a character,
    // and with two forms, a byte for each break's form: nearly 2.7 times the
    // file's size, against 2 with one form.
    QTest::newRow("one form") << QByteArray("\n\na") << 64 << true;
    QTest::newRow("two forms") << QByteArray("\n\ra") << 64 << false;
    QTest::newRow("one form, large") << QByteArray("\n\na") << 400 << true;
    QTest::newRow("two forms, large") << QByteArray("\n\ra") << 400 << false;
}

// The memory a load may take is 2.3 times the file: the forms of the line
// breaks count, not only the text.
void TextFileTest::lineBreakFormsCountAgainstTheMemory()
{
    QFETCH(QByteArray, lines);
    QFETCH(int, blocks);
    QFETCH(bool, fits);
    QByteArray bytes;
    for (int i = 0; i < blocks; ++i)
        bytes += "\xE2\x86\x92" + lines.repeated(5000);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("umbrüche.txt"));
    writeBytes(path, bytes);
    TextFile::ReadLimits limits;
    limits.memory = bytes.size() * 23 / 10;

    const auto read = [&] {
        return TextFile::readFile(
            path, [](qint64, qint64) { return true; }, limits);
    };
    if (fits) {
        const std::optional<DecodedText> text = read();
        QVERIFY(text);
        QVERIFY(!text->text.isEmpty());
        QCOMPARE(text->whole(), TextFileCodec::decode(bytes).text);
    } else {
        QCOMPARE(errorOf(read), QStringLiteral("Datei %1 kann nicht geöffnet werden").arg(path));
    }
}

void TextFileTest::writeFileRoundTrip()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("brief.txt"));

    const QString german = QStringLiteral("Grüße „x“\n5 €");
    EncodedText written = TextFile::writeFile(path, german, cp1252(LineBreak::CrLf));
    QCOMPARE(written.format, cp1252(LineBreak::CrLf));
    QCOMPARE(readBytes(path), QByteArray("Gr\xFC\xDF\x65 \x84x\x93\r\n5 \x80"));
    DecodedText read = TextFile::readFile(path);
    QCOMPARE(read.whole(), german);
    QCOMPARE(read.format, cp1252(LineBreak::CrLf));

    // Overwriting: the result tells the caller that the format changed.
    written = TextFile::writeFile(path, QStringLiteral("→\n"), cp1252(LineBreak::Lf));
    QVERIFY(written.fellBackToUtf8);
    QCOMPARE(readBytes(path), QByteArray("\xE2\x86\x92\n"));
    read = TextFile::readFile(path);
    QCOMPARE(read.format, written.format);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("brief.txt")});

    // Several pieces' worth, written piece by piece, equals the bytes at once.
    const QString large = QStringLiteral("Zeile mit Ümlaut 😀\n").repeated(200000);
    TextFile::writeFile(path, large, utf8(LineBreak::CrLf, true));
    QCOMPARE(readBytes(path), TextFileCodec::encode(large, utf8(LineBreak::CrLf, true)).bytes);
    QCOMPARE(TextFile::readFile(path).whole(), large);
}

QTEST_GUILESS_MAIN(TextFileTest)
#include "tst_textfile.moc"
