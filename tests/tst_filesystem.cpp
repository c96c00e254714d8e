// SPDX-License-Identifier: GPL-3.0-or-later
// File names as the system's bytes: every byte string comes back from its
// QString unchanged, and a title shows it without control characters.
#include "core/FileSystem.h"

#include <QTest>

using namespace zw;

// Sends byte strings through decodeFileName() and back through encodeFileName(), then through
// visibleFileName() for display. Where the bytes are not valid UTF-8, the decoded name has to
// differ from that of QString::fromUtf8(), whose replacement characters would lose them. The
// display form goes one way only.
class TstFileSystem : public QObject
{
    Q_OBJECT
private slots:
    void namesComeBackByteForByte_data();
    void namesComeBackByteForByte();
    void visibleNames_data();
    void visibleNames();
};

void TstFileSystem::namesComeBackByteForByte_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8"); // decodes as QString::fromUtf8 does
    QTest::newRow("ASCII") << QByteArray("brief.txt") << true;
    // Split so that the "e" is not taken as a further digit of the hex escape.
    QTest::newRow("umlauts") << QByteArray("Gr\xc3\xb6\xc3\x9f"
                                           "e.txt")
                             << true;
    QTest::newRow("outside the BMP") << QByteArray("\xf0\x9f\x98\x80.txt") << true;
    QTest::newRow("Latin-1 bytes") << QByteArray("bad\xff\xfename.txt") << false;
    QTest::newRow("cut short at the end") << QByteArray("Preis \xe2\x82") << false;
    QTest::newRow("cut short before ASCII") << QByteArray("\xe2\x82x") << false;
    QTest::newRow("lone continuation byte") << QByteArray("a\x80z") << false;
    // Must not turn into a plain "/", which would encode to one byte instead of two.
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xafz") << false;
    // Bytes for D800 and DCFF. Taken as surrogates, they could be mixed up with how stray bytes
    // are kept.
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80\xed\xb3\xbf") << false;
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
    QTest::newRow("stray byte after a pair") << QByteArray("\xf0\x9f\x98\x80\xff") << false;
}

void TstFileSystem::namesComeBackByteForByte()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);
    const QString name = decodeFileName(bytes);
    QCOMPARE(encodeFileName(name), bytes);
    QCOMPARE(name == QString::fromUtf8(bytes), utf8);
}

void TstFileSystem::visibleNames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QByteArray("Gr\xc3\xbc\xc3\x9f"
                                         "e \xf0\x9f\x98\x80.txt")
                           << QStringLiteral("Grüße \U0001F600.txt");
    // Each stray byte gets a replacement character of its own.
    QTest::newRow("stray bytes") << QByteArray("bad\xff\xfename.txt")
                                 << QStringLiteral("bad\uFFFD\uFFFDname.txt");
    // The picture is the control's number plus 0x2400: 0x0A gives U+240A, 0x1B gives U+241B.
    // Delete, 0x7F, lies outside that run and has U+2421.
    QTest::newRow("line break, tab, escape, delete")
        << QByteArray("a\nb\tc\x1b\x7f") << QStringLiteral("a\u240Ab\u2409c\u241B\u2421");
    // C2 85 is one character, NEL, and so gives one picture.
    QTest::newRow("carriage return and NEL")
        << QByteArray("a\r\xc2\x85z") << QStringLiteral("a\u240D\u2424z");
    QTest::newRow("line and paragraph separators") << QByteArray("a\xe2\x80\xa8"
                                                                 "b\xe2\x80\xa9"
                                                                 "c")
                                                   << QStringLiteral("a\u2424b\u2424c");
    // U+009B has no picture of its own.
    QTest::newRow("another C1 control") << QByteArray("a\xc2\x9bz") << QStringLiteral("a\uFFFDz");
}

void TstFileSystem::visibleNames()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(visibleFileName(decodeFileName(bytes)), shown);
}

QTEST_GUILESS_MAIN(TstFileSystem)
#include "tst_filesystem.moc"
