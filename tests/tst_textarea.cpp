#include "platform/TextArea.h"
#include "platform/TextFileCodec.h"

#include <QTest>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextDocument>

using zw::TextArea;

class TextAreaTest : public QObject
{
    Q_OBJECT
private slots:
    void textSurvivesTheDocument_data();
    void textSurvivesTheDocument();
    void savedBytesEqualLoadedBytes();
    void modifiedFlagIsSticky();
    void shiftEnterIsAPlainLineBreak();
    void tabKeepsFocusAndInsertsNothing();
    void settingsSurviveANewText();
    void stoppedBuildChangesNothing();
    void tripleClickSelectsOneLine_data();
    void tripleClickSelectsOneLine();
};

static QString lines(int count, int width)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QString(width, QLatin1Char('a' + i % 26)) + QLatin1Char('\n');
    return text;
}

void TextAreaTest::textSurvivesTheDocument_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("one line, no break") << QStringLiteral("Grüße");
    QTest::newRow("final break") << QStringLiteral("a\n");
    QTest::newRow("empty lines") << QStringLiteral("\n\n\na\n\n");
    QTest::newRow("many short lines") << lines(1000, 5);
    QTest::newRow("lines longer than a block") << lines(40, 3000);
    QTest::newRow("no-break space and soft hyphen") << QStringLiteral("a\u00A0b\u00ADc\nd");
    QTest::newRow("own line separators") << QStringLiteral("a\u2028b\nc\nd\u2028");
    QTest::newRow("NUL") << QString::fromUtf16(u"a\0b\nc", 5);
}

// Whatever the document does with lines internally, the text comes back as given.
void TextAreaTest::textSurvivesTheDocument()
{
    QFETCH(QString, text);
    TextArea area(QStringLiteral("Richedit"));
    area.setText(text);
    QCOMPARE(area.text(), text);
    QCOMPARE(area.isModified(), false);
    QString raw = area.rawText();
    raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    QCOMPARE(raw, text);
    QCOMPARE(area.document()->characterCount(), int(text.size()) + 1);
}

void TextAreaTest::savedBytesEqualLoadedBytes()
{
    const QByteArray bytes = QByteArrayLiteral("Zeile 1\r\nZeile \xe4\r\n\r\n") + lines(200, 30).toLatin1().replace("\n", "\r\n");
    zw::DecodedText decoded = zw::TextFileCodec::decode(bytes);
    TextArea area(QStringLiteral("Richedit"));
    area.setText(decoded.text);
    QCOMPARE(zw::TextFileCodec::encode(area.rawText(), decoded.format).bytes, bytes);
}

void TextAreaTest::modifiedFlagIsSticky()
{
    TextArea area(QStringLiteral("Richedit"));
    area.setText(QStringLiteral("abc"));
    int changes = 0;
    area.onChange = [&] { ++changes; };
    area.moveCursor(QTextCursor::End);
    QTest::keyClicks(&area, QStringLiteral("d"));
    QVERIFY(area.isModified());
    QVERIFY(changes > 0);
    area.undo();
    QCOMPARE(area.text(), QStringLiteral("abc"));
    QVERIFY(area.isModified());
    area.setModified(false);
    area.setText(QStringLiteral("neu"));
    QVERIFY(!area.isModified());
}

void TextAreaTest::shiftEnterIsAPlainLineBreak()
{
    TextArea area(QStringLiteral("Richedit"));
    area.setText(QStringLiteral("ab"));
    area.moveCursor(QTextCursor::Start);
    area.moveCursor(QTextCursor::Right);
    QTest::keyClick(&area, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(area.text(), QStringLiteral("a\nb"));
    QVERIFY(!area.document()->toRawText().contains(QChar::LineSeparator));
}

void TextAreaTest::tabKeepsFocusAndInsertsNothing()
{
    QWidget window;
    auto *area = new TextArea(QStringLiteral("Richedit"), &window);
    window.show();
    area->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(area, Qt::Key_Tab);
    QCOMPARE(area->text(), QString());
    QCOMPARE(QApplication::focusWidget(), area);
}

// A new text comes in a new document; what was set on the area stays.
void TextAreaTest::settingsSurviveANewText()
{
    TextArea area(QStringLiteral("Richedit"));
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(23);
    area.setFont(font);
    area.setWordWrap(true);
    area.setReadOnly(true);
    area.resize(200, 200);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QVERIFY(area.setText(QString(400, QLatin1Char('x'))));
    QCOMPARE(area.document()->defaultFont().pixelSize(), 23);
    QVERIFY(area.wordWrap());
    QVERIFY(area.document()->defaultTextOption().wrapMode() != QTextOption::NoWrap);
    QVERIFY(area.isReadOnly());
    // The one long line is wrapped into several at this width.
    QTRY_VERIFY(area.document()->firstBlock().layout()->lineCount() > 1);
}

void TextAreaTest::stoppedBuildChangesNothing()
{
    TextArea area(QStringLiteral("Richedit"));
    area.setText(QStringLiteral("alt"));
    area.moveCursor(QTextCursor::End);
    QTest::keyClicks(&area, QStringLiteral("er Text"));
    QVERIFY(area.isModified());
    QTextDocument *before = area.document();

    const QString big = lines(200000, 60); // three pieces
    QList<int> seen;
    QVERIFY(!area.setText(big, [&](int percent) {
        seen << percent;
        return seen.size() < 2;
    }));
    QCOMPARE(seen.size(), 2);
    QVERIFY(seen[0] > 0 && seen[0] < seen[1] && seen[1] < 100);
    QCOMPARE(area.document(), before);
    QCOMPARE(area.text(), QStringLiteral("alter Text"));
    QVERIFY(area.isModified());

    seen.clear();
    QVERIFY(area.setText(big, [&](int percent) {
        seen << percent;
        return true;
    }));
    QCOMPARE(seen.last(), 100);
    QCOMPARE(area.text(), big);
    QVERIFY(!area.isModified());
    // Edits of the new document are still seen.
    QTest::keyClicks(&area, QStringLiteral("z"));
    QVERIFY(area.isModified());
}

void TextAreaTest::tripleClickSelectsOneLine_data()
{
    QTest::addColumn<int>("line");
    QTest::newRow("first") << 0;
    QTest::newRow("inside a block") << 3;
    QTest::newRow("last") << 39;
}

// However many lines the document keeps in one block, a third click takes one.
void TextAreaTest::tripleClickSelectsOneLine()
{
    QFETCH(int, line);
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << QStringLiteral("Zeile %1").arg(i, 2, 10, QLatin1Char('0'));
    TextArea area(QStringLiteral("Richedit"));
    area.resize(300, 800);
    area.setText(lines.join(QLatin1Char('\n')));
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));

    QTextCursor cursor(area.document());
    cursor.setPosition(int(line * 9 + 2));
    const QPoint point = area.cursorRect(cursor).center();
    area.verticalScrollBar()->setValue(0);
    QWidget *viewport = area.viewport();
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, point);
    QTest::mousePress(viewport, Qt::LeftButton, {}, point);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, point);

    const int expectedLength = line == 39 ? 8 : 9; // the last line has no break after it
    QCOMPARE(area.selStart(), line * 9);
    QCOMPARE(area.selLength(), expectedLength);
}

QTEST_MAIN(TextAreaTest)
#include "tst_textarea.moc"
