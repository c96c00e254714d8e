#include "core/PlatformError.h"
#include "files/TextFile.h"
#include "text/TextLayouter.h"
#include "textarea/TextArea.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <optional>

using namespace zw;

class TextLayouterTest : public QObject
{
    Q_OBJECT
private slots:
    void textAtTheSizeLimit();
};

// A one-line file as long as positions reach, read as the window reads it:
// every length and count the engine, the layouter and the text area work out
// for it stays in range. The file is sparse; its text takes 2 GiB.
void TextLayouterTest::textAtTheSizeLimit()
{
    const qint64 length = MaxTextLength;
    // What a load may take (see TextFile::ReadLimits), and room for the rest.
    if (TextFile::availableMemory() < 2 * length + (qint64(1) << 30))
        QSKIP("not enough free memory for a text of 2 GiB");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("limit.txt"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("Anfang ") == 7);
        QVERIFY(file.seek(length - 5));
        QVERIFY(file.write(" Ende") == 5);
    }
    QCOMPARE(QFile(path).size(), length);

    TextBuffer buffer(TextFile::readFile(path));
    const int end = buffer.length();
    QCOMPARE(end, length);
    QCOMPARE(buffer.lineCount(), 1);
    QCOMPARE(buffer.lineLength(0), end);
    QCOMPARE(buffer.text(end - 4, 4), QStringLiteral("Ende"));
    QCOMPARE(buffer.find(QStringLiteral("ende"), end - 100), end - 4);
    QVERIFY_THROWS_EXCEPTION(PlatformError, buffer.replace(end, 0, QStringLiteral("x")));
    buffer.replace(end - 4, 1, QStringLiteral("E"));
    QCOMPARE(buffer.length(), end);

    TextLayouter layouter(buffer);
    layouter.setFont(QFont());
    const int segments = layouter.segmentCount(0);
    QCOMPARE(segments, int((length + 2047) / 2048));
    const int last = segments - 1;
    QCOMPARE(layouter.segmentOf(0, end), last);
    QCOMPARE(layouter.segmentEnd(0, last), end);
    QVERIFY(layouter.layout(0, last).text().endsWith(QStringLiteral("Ende")));
    QVERIFY(layouter.segmentX(0, last) > 0);
    QVERIFY(std::isfinite(layouter.contentWidth()));
    for (const int width : {400, 1}) {
        layouter.setWrapWidth(width);
        const int rows = layouter.rowCount();
        QVERIFY(rows > segments);
        QCOMPARE(layouter.lineRows(0), rows);
        const RowPlace place = layouter.placeOfRow(rows - 1);
        QCOMPARE(place.segment, last);
        QVERIFY(place.row >= 0 && place.row < layouter.segmentRows(0, last));
    }

    // Ctrl+End in the window, with and without word wrap.
    TextArea area(QStringLiteral("Richedit"));
    area.setText(std::move(buffer));
    area.resize(400, 300);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    for (const bool wrap : {false, true}) {
        area.setWordWrap(wrap);
        area.setSelection(0, 0);
        QTest::keyClick(&area, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(area.caretPosition(), end);
        QTest::keyClick(&area, Qt::Key_Left);
        QCOMPARE(area.caretPosition(), end - 1);
        QTest::keyClick(&area, Qt::Key_Right);
        QCOMPARE(area.caretPosition(), end);
        QVERIFY(area.viewport()->rect().contains(area.characterRect(end).center()));
        QCOMPARE(area.textRange(area.positionAt(area.characterRect(end - 4).center()), 4),
                 QStringLiteral("Ende"));
        QTest::keyClick(&area, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(area.caretPosition(), 0);
    }
}

QTEST_MAIN(TextLayouterTest)
#include "tst_textlayouter.moc"
