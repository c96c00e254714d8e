// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/PlatformError.h"
#include "files/TextFile.h"
#include "text/TextBuffer.h"
#include "text/TextLayouter.h"
#include "textarea/TextArea.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <optional>

using namespace zw;
using namespace Qt::StringLiterals;

namespace {

// Lines of up to 300 characters, a few of them empty and a few thousands long.
QString lines(QRandomGenerator &rng, int count)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        const int length = rng.bounded(400) == 0 ? 5000 + rng.bounded(3000) : rng.bounded(301);
        for (int c = 0; c < length; ++c)
            text += c % 7 == 6 ? u' ' : QChar(u'a' + c % 26);
        text += u'\n';
    }
    return text;
}

// A layouter wrapping at 300 pixels that hears the buffer's changes.
struct Wrapped
{
    explicit Wrapped(TextBuffer &buffer) : layouter(buffer)
    {
        buffer.onChange = [this](const TextBuffer::Change &change) { layouter.changed(change); };
        layouter.setFont(QFont());
        layouter.setWrapWidth(300);
    }
    TextLayouter layouter;
};

// The row of every line, each block walked by a lookup inside it: what the
// index holds once nothing is estimated.
std::vector<int> firstRows(const TextBuffer &buffer)
{
    TextLayouter exact(buffer);
    exact.setFont(QFont());
    exact.setWrapWidth(300);
    std::vector<int> rows;
    for (int line = 0; line <= buffer.lineCount(); ++line)
        rows.push_back(exact.firstRow(line));
    return rows;
}

// Every row lies in the line placeOfRow names, at a row firstRow agrees with.
QString placesAgree(TextLayouter &layouter, QRandomGenerator &rng)
{
    for (int i = 0; i < 50; ++i) {
        const int row = rng.bounded(std::max(1, layouter.rowCount()));
        const RowPlace place = layouter.placeOfRow(row);
        const int first = layouter.firstRow(place.line);
        if (row < first || row >= first + layouter.lineRows(place.line))
            return u"row %1 placed in line %2, which starts at row %3 and has %4"_s.arg(row)
                .arg(place.line)
                .arg(first)
                .arg(layouter.lineRows(place.line));
    }
    return {};
}

// Settles the index and compares it with one walked whole.
QString settledAgrees(TextLayouter &layouter, const TextBuffer &buffer)
{
    int calls = 0;
    while (layouter.settleRows()) {
        if (++calls > buffer.lineCount())
            return u"settling does not end"_s;
    }
    const std::vector<int> expected = firstRows(buffer);
    for (int line = 0; line <= buffer.lineCount(); ++line) {
        if (layouter.firstRow(line) != expected[std::size_t(line)])
            return u"line %1 starts at row %2, not %3"_s.arg(line)
                .arg(layouter.firstRow(line))
                .arg(expected[std::size_t(line)]);
    }
    if (layouter.rowCount() != expected.back())
        return u"%1 rows, not %2"_s.arg(layouter.rowCount()).arg(expected.back());
    return {};
}

} // namespace

class TestTextLayouter : public QObject
{
    Q_OBJECT

private slots:
    void wrapEstimatesThenSettles();
    void editsWhileEstimated();
    void textAtTheSizeLimit();
};

// Switching wrap on walks no more lines than the first lookups need; the
// count of the rest is estimated from their characters, close to what the
// lines give, and settles to it a few thousand lines at a time.
void TestTextLayouter::wrapEstimatesThenSettles()
{
    QRandomGenerator rng(21);
    TextBuffer buffer(lines(rng, 30000));
    Wrapped wrapped(buffer);
    TextLayouter &layouter = wrapped.layouter;
    const int estimated = layouter.rowCount();
    QVERIFY(layouter.roughRows());
    const int exact = firstRows(buffer).back();
    QVERIFY2(std::abs(estimated - exact) < exact / 20,
             qPrintable(u"%1 estimated, %2 exact"_s.arg(estimated).arg(exact)));
    // Lookups walk only the blocks they go into.
    layouter.firstRow(15000);
    QVERIFY(layouter.roughRows());

    int calls = 1;
    while (layouter.settleRows())
        ++calls;
    QVERIFY2(calls > 1 && calls <= 30000 / 1024, qPrintable(QString::number(calls)));
    QVERIFY(!layouter.roughRows());
    const QString places = placesAgree(layouter, rng);
    QVERIFY2(places.isEmpty(), qPrintable(places));
    const QString settled = settledAgrees(layouter, buffer);
    QVERIFY2(settled.isEmpty(), qPrintable(settled));
}

// Edits of every size, with parts of the index still estimated, leave it as
// a walk over the edited lines gives it.
void TestTextLayouter::editsWhileEstimated()
{
    for (quint32 seed = 1; seed <= 4; ++seed) {
        QRandomGenerator rng(seed);
        TextBuffer buffer(lines(rng, 40000));
        Wrapped wrapped(buffer);
        TextLayouter &layouter = wrapped.layouter;
        for (int step = 0; step < 60; ++step) {
            layouter.rowCount();
            const int length = buffer.length();
            const int position = rng.bounded(length + 1);
            // From a letter to a few thousand lines, removed or added.
            const int most = rng.bounded(10) == 0 ? 400000 : rng.bounded(3) ? 20 : 3000;
            const int count = rng.bounded(std::min(most, length - position) + 1);
            const QString text = rng.bounded(2) ? QString() : lines(rng, rng.bounded(3) ? 1 : 1500);
            buffer.replace(position, count, text);
            for (int s = rng.bounded(3); s > 0; --s)
                layouter.settleRows();
            const QString places = placesAgree(layouter, rng);
            QVERIFY2(places.isEmpty(),
                     qPrintable(u"seed %1, step %2: "_s.arg(seed).arg(step) + places));
            if (step % 20 == 19) {
                const QString settled = settledAgrees(layouter, buffer);
                QVERIFY2(settled.isEmpty(),
                         qPrintable(u"seed %1, step %2: "_s.arg(seed).arg(step) + settled));
            }
        }
    }
}

// A one-line file as long as positions reach, read as the window reads it:
// every length and count the engine, the layouter and the text area work out
// for it stays in range. The file is sparse; its text takes 2 GiB.
void TestTextLayouter::textAtTheSizeLimit()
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
        // Settled: the row index then holds what the line's segments say.
        layouter.rowCount();
        while (layouter.settleRows()) {
        }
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

QTEST_MAIN(TestTextLayouter)
#include "tst_textlayouter.moc"
