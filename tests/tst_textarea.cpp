// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include "files/TextFileCodec.h"
#include "textarea/TextArea.h"
#include "widgets/ShortcutDispatcher.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <string_view>

using namespace std::literals;
using zw::TextArea;
using namespace Qt::StringLiterals;

namespace {

// Line i is `width` copies of one letter, going from a to z and round again. The last line ends
// with a break too, so the area counts one line more: lines(1000, 5) has 1001.
QString lines(int count, int width)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QString(width, QLatin1Char('a' + i % 26)) + QLatin1Char('\n');
    return text;
}

// A shown area of a fixed size with the focus, as in the window.
std::unique_ptr<TextArea> shownArea(const QString &text, QSize size = QSize(400, 300))
{
    // Returns null if the window is not exposed in time, so callers check the pointer before using
    // it. The text is set before the area is shown.
    auto area = std::make_unique<TextArea>(QStringLiteral("Richedit"));
    area->setText(text);
    area->resize(size);
    area->show();
    area->activateWindow();
    // Key events and the blinking caret depend on the focus, so it is asked for here and not in
    // each caller.
    area->setFocus();
    if (!QTest::qWaitForWindowExposed(area.get()))
        return nullptr;
    return area;
}

// Centre of the character at `position`, in viewport coordinates.
QPoint pointOf(TextArea &area, int position)
{
    // Good for clicks inside a word. Tests that need an exact caret place aim one pixel right of
    // the left edge instead, since the centre lies between two caret places.
    return area.characterRect(position).center();
}

// Collects what a widget paints.
class PaintLog : public QObject
{
public:
    // Recording starts with construction, so a log is made only after the area has settled and
    // before the input whose paints are wanted. Qt drops the event filter when the log is
    // destroyed.
    explicit PaintLog(QWidget *widget) : m_widget(widget) { widget->installEventFilter(this); }
    QRegion painted;

protected:
    // Only listens: returning false lets the paint event go on to the widget. The regions are
    // joined, so `painted` covers the paints since the start or since it was last emptied.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }

private:
    QWidget *m_widget;
};

// What the window shows now, from its backing store: the painted parts on
// top of what the last paints left there.
QImage onScreen(QWidget &window)
{
    // Delivers the pending paint events first. Without this the picture would show the state
    // before the last key, and a PaintLog would still be empty.
    QCoreApplication::processEvents();
    return window.screen()->grabWindow(window.winId()).toImage();
}

// The same painted afresh as a whole.
QImage paintedWhole(TextArea &area)
{
    // Paints at once and completely, which also lands in a PaintLog that is still alive. Callers
    // judge their log before they call this.
    area.viewport()->repaint();
    return onScreen(area);
}

// The caret's rectangle at `position` as the area repaints it.
QRect caretRect(TextArea &area, int position)
{
    // Two pixels wider on each side than the character, the room a caret's repaint may take.
    return area.characterRect(position).adjusted(-2, 0, 2, 0);
}

} // namespace

class TextAreaTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void textSurvivesTheArea_data();
    void textSurvivesTheArea();
    void modifiedFlagIsSticky();
    void editingKeys_data();
    void editingKeys();
    void undoGroupsAsTyped();
    void tabKeepsFocusAndInsertsNothing();
    void wrappedHomeAndEndStayOnTheRow();
    void wordWrapKeepsTheTopLine();
    void unicodeSeparatorsStayInTheirRow_data();
    void unicodeSeparatorsStayInTheirRow();
    void wrapSettlesUnderAStillView();
    void caretStaysInViewAfterJumps_data();
    void caretStaysInViewAfterJumps();
    void clicksSelectWordAndLine_data();
    void clicksSelectWordAndLine();
    void clipboardHoldsPlainText();
    void pasteTurnsForeignBreaksIntoLineBreaks_data();
    void pasteTurnsForeignBreaksIntoLineBreaks();
    void readOnlyBlocksEveryWayIn();
    void inputMethodComposesAndCommits();
    void dropInsertsText();
    void droppedFilesGoToTheHook_data();
    void droppedFilesGoToTheHook();
    void longLineEditsInPlace();
    void horizontalBarFollowsTheWidestLine_data();
    void horizontalBarFollowsTheWidestLine();
    void characterRectAndPositionAgree();
    void editsRepaintWhatChanged_data();
    void editsRepaintWhatChanged();
    void wrappedLineReflowsOnScreen();
    void caretStopsBlinkingWhenIdle();
    void scrollingMovesTheRows_data();
    void scrollingMovesTheRows();
    void keyboardContextMenuOpensThePopupMenu();
    void accessibleTextCaretAndSelection();
    void accessibleAttributesTellTheLook_data();
    void accessibleAttributesTellTheLook();
    void controlCharactersReachReadersAsStandIns();
    void accessibleEventsFollowEdits();
    void primarySelectionFollowsTheMouse();
    void fontInPointsKeepsTheScreenSize();
};

void TextAreaTest::init()
{
    // The clipboard is shared by the tests, and a text left by one could make a paste or copy
    // check in the next succeed by accident.
    QGuiApplication::clipboard()->clear();
}

// The line count is the number of \n characters plus one, and no other character adds to it. The
// rows hold what text controls often change on the way: final breaks, no-break spaces, separators,
// controls and broken surrogates.
void TextAreaTest::textSurvivesTheArea_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lineCount");
    QTest::newRow("empty") << QString() << 1;
    QTest::newRow("one line, no break") << QStringLiteral("Grüße") << 1;
    QTest::newRow("final break") << QStringLiteral("a\n") << 2;
    // Five breaks, so six lines, of which only the fourth has a character.
    QTest::newRow("empty lines") << QStringLiteral("\n\n\na\n\n") << 6;
    QTest::newRow("many short lines") << lines(1000, 5) << 1001;
    QTest::newRow("no-break space and soft hyphen") << QStringLiteral("a\u00A0b\u00ADc\nd") << 2;
    QTest::newRow("Unicode separators are characters")
        << QStringLiteral("a\u2028b\u2029c\uFDD0\nd") << 2;
    // The length is given because a NUL would otherwise end the string: a, NUL, b, two controls,
    // the break and c make 7 units.
    QTest::newRow("NUL and controls") << QString::fromUtf16(u"a\0b\x01\x1b\nc", 7) << 2;
    // Halves of pairs in the wrong places. Any trip through UTF-8 inside the area would replace
    // them, so they must be held as the UTF-16 units they are.
    QTest::newRow("lone surrogates") << QString::fromUtf16(u"\xD800x\xDC00", 3) << 1;
}

void TextAreaTest::textSurvivesTheArea()
{
    QFETCH(QString, text);
    QFETCH(int, lineCount);
    TextArea area(QStringLiteral("Richedit"));
    area.setText(text);
    QCOMPARE(area.text(), text);
    QCOMPARE(area.lineCount(), lineCount);
    QCOMPARE(area.length(), int(text.size()));
    QVERIFY(!area.isModified());
    area.selectAll();
    // Reads the text by the second way out, the selection, which must not convert anything either.
    QCOMPARE(area.selectedText(), text);
}

// Undo gives the old text back but leaves the flag set; only setModified(false) clears it here. An
// undo is reported through onChange like any other change.
void TextAreaTest::modifiedFlagIsSticky()
{
    auto area = shownArea(QStringLiteral("abc"));
    QVERIFY(area);
    int changes = 0;
    area->onChange = [&] { ++changes; };
    area->setSelection(3, 0);
    QTest::keyClicks(area.get(), QStringLiteral("d"));
    QVERIFY(area->isModified());
    QCOMPARE(changes, 1);
    area->undo();
    QCOMPARE(area->text(), QStringLiteral("abc"));
    QVERIFY(area->isModified());
    QCOMPARE(changes, 2);
    area->setModified(false);
    // Setting a whole text is loading, not editing, so the flag stays clear.
    area->setText(QStringLiteral("neu"));
    QVERIFY(!area->isModified());
}

// A row's key presses in order. Wrapped in a type of its own and declared as a metatype so that it
// can be a data column.
struct Keys
{
    QList<std::pair<Qt::Key, Qt::KeyboardModifiers>> presses;
};
Q_DECLARE_METATYPE(Keys)

void TextAreaTest::editingKeys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<QString>("typed"); // typed after the keys
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");

    const Qt::KeyboardModifiers none;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const QString words = QStringLiteral("eins zwei drei");
    // Ctrl+Right goes to the start of the next word, not to the end of this one. In "eins zwei
    // drei" the words start at 0, 5 and 10.
    QTest::newRow("Ctrl+Right to the next word")
        << words << 0 << Keys{{{Qt::Key_Right, ctrl}}} << QString() << words << 5 << 0;
    QTest::newRow("Ctrl+Right twice")
        << words << 0 << Keys{{{Qt::Key_Right, ctrl}, {Qt::Key_Right, ctrl}}} << QString() << words
        << 10 << 0;
    QTest::newRow("Ctrl+Left from inside a word")
        << words << 7 << Keys{{{Qt::Key_Left, ctrl}}} << QString() << words << 5 << 0;
    // The selection runs to the start of the next word and so holds the blank: 5 characters for
    // "zwei ".
    QTest::newRow("Ctrl+Shift+Right selects a word")
        << words << 5 << Keys{{{Qt::Key_Right, ctrl | shift}}} << QString() << words << 5 << 5;
    // The line break counts as one position: from 2, the end of "ab", to 3, the start of "cd".
    QTest::newRow("Ctrl+Right at a line end goes to the next line")
        << QStringLiteral("ab\ncd") << 2 << Keys{{{Qt::Key_Right, ctrl}}} << QString()
        << QStringLiteral("ab\ncd") << 3 << 0;
    // The emoji takes two UTF-16 units, so the caret goes from 3 to 1 with one key. Removing a
    // single unit would leave half a pair.
    QTest::newRow("Backspace takes a surrogate pair whole")
        << QStringLiteral("a😀") << 3 << Keys{{{Qt::Key_Backspace, none}}} << QString()
        << QStringLiteral("a") << 1 << 0;
    // The letter and its accent are two characters but one for the user, so Delete removes both.
    QTest::newRow("Delete takes a combining sequence whole")
        << QStringLiteral("e\u0301x") << 0 << Keys{{{Qt::Key_Delete, none}}} << QString()
        << QStringLiteral("x") << 0 << 0;
    // Right goes from 0 to 2, past the accent, and the typed hyphen moves the caret on to 3.
    QTest::newRow("Right steps over a combining sequence")
        << QStringLiteral("e\u0301x") << 0 << Keys{{{Qt::Key_Right, none}}} << QStringLiteral("-")
        << QStringLiteral("e\u0301-x") << 3 << 0;
    // editingKeys() decodes the text as a file is decoded, so CR LF has become one break. Position
    // 3 is therefore the start of "cd", and the joined text has the caret at 2.
    QTest::newRow("Backspace at a line start joins the lines")
        << QStringLiteral("ab\r\ncd") << 3 << Keys{{{Qt::Key_Backspace, none}}} << QString()
        << QStringLiteral("abcd") << 2 << 0;
    QTest::newRow("Enter and Shift+Enter are line breaks")
        << QStringLiteral("ab") << 1 << Keys{{{Qt::Key_Return, none}, {Qt::Key_Return, shift}}}
        << QString() << QStringLiteral("a\n\nb") << 3 << 0;
    // From column 2 of the first line to column 2 of the second, position 7; the typed hyphen
    // makes it 8.
    QTest::newRow("Down keeps the column")
        << QStringLiteral("abcd\nefgh") << 2 << Keys{{{Qt::Key_Down, none}}} << QStringLiteral("-")
        << QStringLiteral("abcd\nef-gh") << 8 << 0;
    // From 1 down to 6: three letters, the break and one letter of the next line make 5.
    QTest::newRow("Shift+Down selects across a line break")
        << QStringLiteral("abcd\nefgh") << 1 << Keys{{{Qt::Key_Down, shift}}} << QString()
        << QStringLiteral("abcd\nefgh") << 1 << 5;
    QTest::newRow("Ctrl+End and Ctrl+Home")
        << QStringLiteral("ab\ncd") << 1 << Keys{{{Qt::Key_End, ctrl}}} << QStringLiteral("!")
        << QStringLiteral("ab\ncd!") << 6 << 0;
    // End goes from 3 to 5, then Shift+Home selects back to 2. selStart is the lower end of the
    // selection, whichever end the caret is at.
    QTest::newRow("Home and End of an unwrapped line")
        << QStringLiteral("x\nabc\ny") << 3 << Keys{{{Qt::Key_End, none}, {Qt::Key_Home, shift}}}
        << QString() << QStringLiteral("x\nabc\ny") << 2 << 3;
    QTest::newRow("typing replaces the selection")
        << QStringLiteral("abcd") << 1 << Keys{{{Qt::Key_Right, shift}, {Qt::Key_Right, shift}}}
        << QStringLiteral("X") << QStringLiteral("aXd") << 2 << 0;
    // The selection is 1 to 3. Right only drops it and stays at 3; moving on from there would give
    // 4.
    QTest::newRow("Right collapses a selection to its end")
        << QStringLiteral("abcd") << 1
        << Keys{{{Qt::Key_Right, shift}, {Qt::Key_Right, shift}, {Qt::Key_Right, none}}}
        << QString() << QStringLiteral("abcd") << 3 << 0;
    // A cluster longer than the steps look is taken in pieces, each a whole
    // number of pairs.
    const QString cluster = QStringLiteral("\u0301\U000E0021");
    // A cluster is 3 units, so the text is 2 + 360 + 1 long and the caret stands at 362, before
    // the y. Backspace removes 257 units, down to 105. What is left ends in an accent whose
    // following pair is gone as a whole, so no half of a pair remains.
    QTest::newRow("Backspace in a huge cluster keeps pairs whole")
        << QStringLiteral("xe") + cluster.repeated(120) + QStringLiteral("y") << 0
        << Keys{{{Qt::Key_End, none}, {Qt::Key_Left, none}, {Qt::Key_Backspace, none}}} << QString()
        << QStringLiteral("xe") + cluster.repeated(34) + QStringLiteral("\u0301y") << 105 << 0;
    // Only the word in front of the caret goes, so the blanks on its two sides now stand together.
    QTest::newRow("Ctrl+Backspace deletes a word")
        << words << 9 << Keys{{{Qt::Key_Backspace, ctrl}}} << QString()
        << QStringLiteral("eins  drei") << 5 << 0;
}

void TextAreaTest::editingKeys()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(Keys, keys);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QFETCH(int, selStart);
    QFETCH(int, selLength);

    // Goes through the file decoder, so a row may be written with CR LF and the area still gets
    // single breaks.
    auto area = shownArea(zw::TextFileCodec::decode(text.toUtf8()).text);
    QVERIFY(area);
    area->setSelection(caret, 0);
    for (const auto &[key, modifiers] : keys.presses)
        QTest::keyClick(area.get(), key, modifiers);
    // Typing after the keys shows where the caret really stood, which a selection start alone
    // might not.
    if (!typed.isEmpty())
        QTest::keyClicks(area.get(), typed);
    QCOMPARE(area->text(), expected);
    QCOMPARE(area->selStart(), selStart);
    QCOMPARE(area->selLength(), selLength);
}

// As the plain-text control of the toolkit does it: a run of typing, of
// Backspace or of Delete is one step; moving the caret ends the run.
void TextAreaTest::undoGroupsAsTyped()
{
    auto area = shownArea(QStringLiteral("Anfang"));
    QVERIFY(area);
    area->setSelection(6, 0);
    QTest::keyClicks(area.get(), QStringLiteral(" eins zwei"));
    // Left and Right bring the caret back to where it was, yet the typing before and after them
    // must become two undo steps.
    QTest::keyClick(area.get(), Qt::Key_Left);
    QTest::keyClick(area.get(), Qt::Key_Right);
    QTest::keyClicks(area.get(), QStringLiteral(" drei"));
    QTest::keyClick(area.get(), Qt::Key_Backspace);
    QTest::keyClick(area.get(), Qt::Key_Backspace);
    QCOMPARE(area->text(), QStringLiteral("Anfang eins zwei dr"));

    // The first undo returns both letters taken by Backspace, the second removes " drei", the
    // third " eins zwei".
    const QStringList steps{QStringLiteral("Anfang eins zwei drei"),
                            QStringLiteral("Anfang eins zwei"), QStringLiteral("Anfang")};
    for (const QString &step : steps) {
        area->undo();
        QCOMPARE(area->text(), step);
    }
    area->redo();
    QCOMPARE(area->text(), QStringLiteral("Anfang eins zwei"));
    // Redo puts the caret behind what it brings back: 6 characters of "Anfang" and 10 of " eins
    // zwei".
    QCOMPARE(area->selStart(), 16);
}

void TextAreaTest::tabKeepsFocusAndInsertsNothing()
{
    QWidget window;
    auto *area = new TextArea(QStringLiteral("Richedit"), &window);
    window.show();
    area->setFocus();
    // Without an active window Qt reports no focus widget, so the last check could not hold
    // whatever the area does.
    if (!QTest::qWaitForWindowActive(&window))
        QSKIP("no window manager here to activate the window");
    QTest::keyClick(area, Qt::Key_Tab);
    // Shift+Tab arrives as a key of its own, Backtab, and needs the same treatment as Tab.
    QTest::keyClick(area, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(area->text(), QString());
    QCOMPARE(QApplication::focusWidget(), area);
}

void TextAreaTest::wrappedHomeAndEndStayOnTheRow()
{
    const QString word = QStringLiteral("Wort ");
    // 60 words of 5 characters make one line of 300, far wider than the view, so wrapping gives
    // many rows.
    auto area = shownArea(word.repeated(60), QSize(200, 300));
    QVERIFY(area);
    area->setWordWrap(true);
    // A caret in the middle of the long line is on some row after the first.
    const int middle = 152;
    area->setSelection(middle, 0);
    QTest::keyClick(area.get(), Qt::Key_Home);
    const int rowStart = area->selStart();
    // Greater than 0 shows that Home stopped at the start of the row and not of the line.
    QVERIFY(rowStart > 0 && rowStart <= middle);
    QCOMPARE(rowStart % word.size(), 0); // rows break between words
    QCOMPARE(area->characterRect(rowStart).y(), area->characterRect(middle).y());
    QTest::keyClick(area.get(), Qt::Key_End);
    const int rowEnd = area->selStart();
    // End stays on the row as well: past the middle, but short of the 300 characters of the line.
    QVERIFY(rowEnd > middle && rowEnd < int(word.size()) * 60);
    QCOMPARE(area->characterRect(rowEnd).y(), area->characterRect(middle).y());

    area->setWordWrap(false);
    area->setSelection(middle, 0);
    QTest::keyClick(area.get(), Qt::Key_End);
    // With wrap off the row is the whole line, so End goes to 300.
    QCOMPARE(area->selStart(), int(word.size()) * 60);
}

void TextAreaTest::unicodeSeparatorsStayInTheirRow_data()
{
    QTest::addColumn<bool>("wrap");
    QTest::newRow("unwrapped") << false;
    QTest::newRow("wrapped") << true;
}

// U+2028 and U+2029 are characters of their line: drawn as a mark in its
// row, they never start a row that would be drawn over the next line.
void TextAreaTest::unicodeSeparatorsStayInTheirRow()
{
    QFETCH(bool, wrap);
    const QString text = QStringLiteral("a\u2028b\u2029\u2029c\nd");
    auto area = shownArea(text);
    QVERIFY(area);
    area->setWordWrap(wrap);
    const QRect first = area->characterRect(0);
    // Positions 1 to 6 hold the two kinds of separator, the letters between them and the line
    // break at 6. Each must lie right of the one before, so a separator has a width of its own.
    for (int position = 1; position <= 6; ++position) {
        const QRect rect = area->characterRect(position);
        QCOMPARE(rect.top(), first.top());
        QVERIFY(rect.left() > area->characterRect(position - 1).left());
    }
    // Position 7 is the d after the real break, exactly one row lower. An extra row made by a
    // separator would push it further down.
    QCOMPARE(area->characterRect(7).top(), first.top() + first.height());
    QCOMPARE(area->positionAt(area->characterRect(4).center()), 4);
    QCOMPARE(area->text(), text);
}

void TextAreaTest::wordWrapKeepsTheTopLine()
{
    // The lines are 0 to 120 letters longer than their label, so some of them wrap in the narrow
    // view and line numbers and row numbers drift apart.
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("Zeile %1 ").arg(i) + QString(i % 7 * 20, QLatin1Char('x')) + u'\n';
    auto area = shownArea(text, QSize(300, 200));
    QVERIFY(area);
    area->setSelection(area->length(), 0);
    QTest::keyClick(area.get(), Qt::Key_Up); // into line 299, scrolled into view
    const int topLine = 299 - (area->viewport()->height() / area->characterRect(0).height()) + 1;
    const int firstVisible = area->positionAt(QPoint(5, 5));
    // The number of breaks before a position is its line number; the same count is used after each
    // switch of the wrap.
    const int line = int(area->textRange(0, firstVisible).count(u'\n'));
    // One line of tolerance, because the view's height need not be a whole number of rows.
    QVERIFY(qAbs(line - topLine) <= 1);
    // The third switch turns wrap on again, so an offset lost on the way back would show as well.
    for (bool wrap : {true, false, true}) {
        area->setWordWrap(wrap);
        QTest::qWait(1);
        const int shown = area->positionAt(QPoint(5, 5));
        QCOMPARE(int(area->textRange(0, shown).count(u'\n')), line);
    }
    QCOMPARE(area->text(), text);
    // Rewrapping changes only the layout, neither the text nor its modified flag.
    QVERIFY(!area->isModified());
}

// With wrap switched on, the rows of the lines out of view are estimated and
// settled in idle time; the view keeps its text meanwhile, and the scroll
// bar ends up telling the rows the lines really take.
void TextAreaTest::wrapSettlesUnderAStillView()
{
    // Enough lines that their layout cannot be finished at once. A blank in place of each fifth x
    // gives the long ones places to break, so many take several rows.
    QString text;
    for (int i = 0; i < 40000; ++i)
        text += u"Zeile %1 "_s.arg(i) + QString(i % 11 * 23, u'x').replace(u"xxxxx"_s, u"xxxx "_s) +
                u'\n';
    auto area = shownArea(text, QSize(300, 200));
    QVERIFY(area);
    area->setSelection(int(text.size()) / 2, 0);
    area->scrollToSelection();
    QTest::qWait(10);
    // The position at the top before the switch. The text from it must still be at the top right
    // after wrap is turned on.
    const int shown = area->positionAt(QPoint(5, 5));
    area->setWordWrap(true);
    const auto topText = [&] { return area->textRange(area->positionAt(QPoint(5, 5)), 30); };
    const QString top = topText();
    QCOMPARE(area->textRange(shown, 30), top);
    QScrollBar *bar = area->verticalScrollBar();
    // Read directly after the switch, before the event loop has run again, so it still tells the
    // estimated rows.
    const int estimated = bar->maximum();
    // Gives the event loop time to lay out the rest. The top text is compared again afterwards,
    // because lines above the view change their height during this time.
    QTest::qWait(300);
    QCOMPARE(topText(), top);
    // Settled, the count is no longer the first estimate, and the end of the
    // text is where the scroll bar ends.
    QVERIFY(bar->maximum() != estimated);
    QTest::keyClick(area.get(), Qt::Key_End, Qt::ControlModifier);
    // With the caret at the end the bar must be at its maximum; a left-over estimate would leave a
    // gap or cut off the last rows.
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(area->viewport()->rect().contains(area->characterRect(area->length()).center()));
}

void TextAreaTest::caretStaysInViewAfterJumps_data()
{
    QTest::addColumn<bool>("wrap");
    QTest::newRow("unwrapped") << false;
    QTest::newRow("wrapped") << true;
}

// Rows not laid out yet are only estimated; a jump must still end with the
// caret on screen.
void TextAreaTest::caretStaysInViewAfterJumps()
{
    QFETCH(bool, wrap);
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("Zeile %1 ").arg(i) + QString(i % 13 * 17, QLatin1Char('W')) + u'\n';
    auto area = shownArea(text, QSize(300, 200));
    QVERIFY(area);
    area->setWordWrap(wrap);
    // selStart stands for the caret here, since none of the moves leaves a selection.
    const auto caretShown = [&] {
        return area->viewport()->rect().contains(area->characterRect(area->selStart()).center());
    };
    QTest::keyClick(area.get(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(area->selStart(), area->length());
    QVERIFY(caretShown());
    // Goes back up into rows that were passed over by the jump to the end.
    QTest::keyClick(area.get(), Qt::Key_PageUp);
    QVERIFY(caretShown());
    QTest::keyClick(area.get(), Qt::Key_Home, Qt::ControlModifier);
    QVERIFY(caretShown());
    area->setSelection(int(text.size()) / 2, 0);
    // setSelection() is followed by an explicit scroll, where the keys bring the caret into view
    // themselves.
    area->scrollToSelection();
    QVERIFY(caretShown());
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(area.get(), Qt::Key_PageDown);
    QVERIFY(caretShown());
}

void TextAreaTest::clicksSelectWordAndLine_data()
{
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    // "eins\nzwei drei\nvier", clicked inside "drei".
    QTest::newRow("single click places the caret") << 1 << 12 << 0;
    // "drei" takes positions 10 to 13, without a blank on either side.
    QTest::newRow("double click selects the word") << 2 << 10 << 4;
    // The second line runs from 5 to its break at 14: nine characters and the break make 10.
    QTest::newRow("triple click selects the line with its break") << 3 << 5 << 10;
}

void TextAreaTest::clicksSelectWordAndLine()
{
    QFETCH(int, clicks);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    auto area = shownArea(QStringLiteral("eins\nzwei drei\nvier"));
    QVERIFY(area);
    const QRect r = area->characterRect(12);
    // One pixel inside the left edge, so the nearest caret place is before the character. Its
    // centre could give 12 or 13.
    const QPoint point(r.left() + 1, r.center().y());
    QWidget *viewport = area->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, point);
    // The clicks build on one another as from a real mouse: the double click follows a single one,
    // and the third click counts as a triple only because it comes straight after at the same
    // point.
    if (clicks >= 2)
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, point);
    if (clicks >= 3)
        QTest::mouseClick(viewport, Qt::LeftButton, {}, point);
    QCOMPARE(area->selStart(), selStart);
    QCOMPARE(area->selLength(), selLength);
}

void TextAreaTest::clipboardHoldsPlainText()
{
    // A no-break space, a line separator and a lone CR, which a conversion for the clipboard could
    // easily turn into something else.
    const QString text = QStringLiteral("a\u00A0b\nc\u2028d\r");
    TextArea area(QStringLiteral("Richedit"));
    area.setText(QStringLiteral("vor ") + text + QStringLiteral(" nach"));
    area.setSelection(4, int(text.size()));
    area.copy();
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    QVERIFY(mime);
    // Exactly one format is offered. Rich text beside it would carry the look of the area into
    // other programs.
    QCOMPARE(mime->formats(), QStringList{QStringLiteral("text/plain")});
    QVERIFY(!mime->hasHtml());
    QCOMPARE(mime->text(), text);
    // The raw bytes are checked too, as another program gets them, and not only Qt's reading of
    // them.
    QCOMPARE(mime->data(QStringLiteral("text/plain")), text.toUtf8());

    // The clipboard keeps what was copied, whatever the text does later.
    area.cut();
    // The two blanks that stood around the cut text remain.
    QCOMPARE(area.text(), QStringLiteral("vor  nach"));
    area.setText(QStringLiteral("anderes"));
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
}

void TextAreaTest::pasteTurnsForeignBreaksIntoLineBreaks_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("expected");
    QTest::newRow("CR LF") << QStringLiteral("a\r\nb\r\n") << QStringLiteral("a\nb\n");
    QTest::newRow("lone CR") << QStringLiteral("a\rb") << QStringLiteral("a\nb");
    // The first CR stands alone and is one break, the CR LF after it is another, so two breaks
    // follow the a.
    QTest::newRow("mixed") << QStringLiteral("a\r\r\nb\n") << QStringLiteral("a\n\nb\n");
    QTest::newRow("no-break space kept")
        << QStringLiteral("1\u00A0000") << QStringLiteral("1\u00A0000");
}

void TextAreaTest::pasteTurnsForeignBreaksIntoLineBreaks()
{
    QFETCH(QString, pasted);
    QFETCH(QString, expected);
    TextArea area(QStringLiteral("Richedit"));
    // The document has CR LF as its own form of line break, while the pasted text comes with any
    // form. The area still works with \n alone.
    area.setText(zw::TextBuffer(QStringLiteral("[]"), zw::LineBreak::CrLf));
    area.setSelection(1, 0);
    QGuiApplication::clipboard()->setText(pasted);
    area.paste();
    QCOMPARE(area.text(), u'[' + expected + u']');
    // The caret lands behind the inserted text. Its length is that after conversion: "a\r\nb\r\n"
    // counts 4, not 6.
    QCOMPARE(area.selStart(), 1 + int(expected.size()));
    // A save writes the lines in the file's own form, never a stray CR.
    const zw::TextBuffer saved = area.snapshot();
    const QByteArray bytes =
        zw::TextFileCodec::encode(
            saved.runs(), zw::TextFormat{zw::TextEncoding::Utf8, false, zw::LineBreak::CrLf})
            .bytes;
    // With CR LF written for each line the two counts are equal; a CR that stayed in the text
    // would add one to the first.
    QCOMPARE(bytes.count('\r'), bytes.count('\n'));
}

void TextAreaTest::readOnlyBlocksEveryWayIn()
{
    auto area = shownArea(QStringLiteral("fest"));
    QVERIFY(area);
    area->setSelection(4, 0);
    // One edit made while writing is allowed gives undo() below something to take back, so its
    // refusal means something.
    QTest::keyClicks(area.get(), QStringLiteral("x"));
    area->setReadOnly(true);

    QTest::keyClicks(area.get(), QStringLiteral("yz"));
    QTest::keyClick(area.get(), Qt::Key_Backspace);
    QTest::keyClick(area.get(), Qt::Key_Return);
    QGuiApplication::clipboard()->setText(QStringLiteral("eingefügt"));
    area->paste();
    area->undo();
    // The committed text of an input method comes without key events and so needs its own refusal.
    QInputMethodEvent commit(QString(), {});
    commit.setCommitString(QStringLiteral("ime"));
    QApplication::sendEvent(area.get(), &commit);
    QMimeData dropped;
    dropped.setText(QStringLiteral("gezogen"));
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &dropped, Qt::LeftButton, {});
    // Drops go to the viewport, the child widget under the pointer; key and input method events go
    // to the area itself.
    QApplication::sendEvent(area->viewport(), &drop);
    area->selectAll();
    area->cut(); // copies, removes nothing
    // The x typed earlier is still there and nothing else has come in, so the undo was refused
    // along with the input.
    QCOMPARE(area->text(), QStringLiteral("festx"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("festx"));
    // A read-only area tells the input method that it takes no text. The question is put through
    // QWidget, where the function is public.
    QVERIFY(!static_cast<QWidget *>(area.get())->inputMethodQuery(Qt::ImEnabled).toBool());

    area->setReadOnly(false);
    area->setSelection(5, 0);
    // Being read-only leaves no trace: typing works again once it is switched off.
    QTest::keyClicks(area.get(), QStringLiteral("!"));
    QCOMPARE(area->text(), QStringLiteral("festx!"));
}

void TextAreaTest::inputMethodComposesAndCommits()
{
    auto area = shownArea(QStringLiteral("ab"));
    QVERIFY(area);
    area->setSelection(1, 0);
    // The composing text goes in the event's preedit part, the finished text in its commit string;
    // only the second may change the document.
    QInputMethodEvent preedit(QStringLiteral("^"), {});
    QApplication::sendEvent(area.get(), &preedit);
    QCOMPARE(area->text(), QStringLiteral("ab")); // composing is not yet text
    QInputMethodEvent commit(QString(), {});
    commit.setCommitString(QStringLiteral("â"));
    QApplication::sendEvent(area.get(), &commit);
    QCOMPARE(area->text(), QStringLiteral("aâb"));
    QCOMPARE(area->selStart(), 2);
    // The input method reads its context back from these queries, so they must already show the
    // new text and the caret behind the â.
    QCOMPARE(static_cast<QWidget *>(area.get())->inputMethodQuery(Qt::ImSurroundingText).toString(),
             QStringLiteral("aâb"));
    QCOMPARE(static_cast<QWidget *>(area.get())->inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);
}

void TextAreaTest::dropInsertsText()
{
    auto area = shownArea(QStringLiteral("eins zwei"));
    QVERIFY(area);
    QMimeData dropped;
    // Dropped text is treated like pasted text: CR LF becomes a single break.
    dropped.setText(QStringLiteral("X\r\nY"));
    // Just inside the left edge of position 5, the z, so the text goes in between the blank and
    // "zwei".
    const QPoint at = area->characterRect(5).topLeft() + QPoint(1, 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &dropped, Qt::LeftButton, {});
    QApplication::sendEvent(area->viewport(), &enter);
    // A drag that is not accepted on entering would get no drop from the window system.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &dropped, Qt::LeftButton, {});
    QApplication::sendEvent(area->viewport(), &drop);
    QCOMPARE(area->text(), QStringLiteral("eins X\nYzwei"));
    // One undo takes the whole drop back, although it brought two lines.
    area->undo();
    QCOMPARE(area->text(), QStringLiteral("eins zwei"));
}

// The hook column decides what a local file means: with a hook it is opened, without one the text
// of the drop is inserted. Addresses that are no local files count as text in both cases.
void TextAreaTest::droppedFilesGoToTheHook_data()
{
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QString>("text"); // null: no text/plain
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("hooked");
    QTest::addColumn<QString>("file"); // what the hook hears, "" for nothing
    QTest::addColumn<QString>("after");

    const QString before = QStringLiteral("eins zwei");
    const QString file = QStringLiteral("file:///tmp/ein%20Brief.txt");
    const QString path = QStringLiteral("/tmp/ein Brief.txt");
    QTest::newRow("a file") << QStringList{file} << QString() << false << true << path << before;
    // As file managers offer it: the addresses, and the path as text beside them.
    QTest::newRow("a file and its path as text")
        << QStringList{file} << path << false << true << path << before;
    QTest::newRow("two files: the first")
        << QStringList{file, QStringLiteral("file:///tmp/zwei.txt")} << QString() << false << true
        << path << before;
    // The first local file is wanted, not the first address.
    QTest::newRow("a web address, then a file")
        << QStringList{QStringLiteral("https://example.org/a.txt"), file} << QString() << false
        << true << path << before;
    // With no local file among the addresses the hook stays silent and the text is inserted at the
    // drop point.
    QTest::newRow("a web address and its text")
        << QStringList{QStringLiteral("https://example.org/")}
        << QStringLiteral("https://example.org/") << false << true << QString()
        << QStringLiteral("eins https://example.org/zwei");
    QTest::newRow("text alone") << QStringList() << QStringLiteral("X") << false << true
                                << QString() << QStringLiteral("eins Xzwei");
    // Opening a file is no edit of the text.
    QTest::newRow("read-only, a file")
        << QStringList{file} << path << true << true << path << before;
    // The one row in which the drop is refused: text would be an edit, and there is no file to
    // open.
    QTest::newRow("read-only, text")
        << QStringList() << QStringLiteral("X") << true << true << QString() << before;
    QTest::newRow("no hook, a file and its path as text")
        << QStringList{file} << path << false << false << QString()
        << QStringLiteral("eins /tmp/ein Brief.txtzwei");
    // Qt offers the addresses as text when there is no other.
    QTest::newRow("no hook, a file alone")
        << QStringList{file} << QString() << false << false << QString()
        << QStringLiteral("eins file:///tmp/ein Brief.txtzwei");
}

// A file dropped from a file manager goes to the hook, once the drop is
// over and as a copy, so the file manager keeps the file; text goes in.
void TextAreaTest::droppedFilesGoToTheHook()
{
    QFETCH(QStringList, urls);
    QFETCH(QString, text);
    QFETCH(bool, readOnly);
    QFETCH(bool, hooked);
    QFETCH(QString, file);
    QFETCH(QString, after);
    auto area = shownArea(QStringLiteral("eins zwei"));
    QVERIFY(area);
    area->setReadOnly(readOnly);
    QStringList heard;
    // Without this the hook stays an empty function, which is the state the rows with no hook
    // check.
    if (hooked)
        area->onFileDropped = [&heard](const QString &path) { heard << path; };
    QMimeData dropped;
    QList<QUrl> addresses;
    for (const QString &url : urls)
        addresses << QUrl(url);
    if (!addresses.isEmpty())
        dropped.setUrls(addresses);
    // Null and not merely empty: a null text adds no text/plain format, so Qt falls back on the
    // addresses.
    if (!text.isNull())
        dropped.setText(text);

    const QPoint at = area->characterRect(5).topLeft() + QPoint(1, 2);
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, offered, &dropped, Qt::LeftButton, {});
    QApplication::sendEvent(area->viewport(), &enter);
    QDropEvent drop(at, offered, &dropped, Qt::LeftButton, {});
    // The drag proposes to move. The area must turn that into a copy, or the file manager might
    // delete its file after the drop.
    drop.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(area->viewport(), &drop);
    // Derived from the row: a drop is taken if the hook hears a file or the text changes. Entering
    // and dropping must agree.
    QCOMPARE(enter.isAccepted(), !file.isEmpty() || after != QStringLiteral("eins zwei"));
    QCOMPARE(drop.isAccepted(), enter.isAccepted());
    // The hook must not run inside the drop event, where the file manager is still waiting for the
    // drag to end.
    QVERIFY(heard.isEmpty());
    if (!file.isEmpty()) {
        QCOMPARE(drop.dropAction(), Qt::CopyAction);
        QTRY_COMPARE(heard, QStringList{file});
    } else {
        // Gives a wrongly queued call the chance to arrive before the list is checked as empty.
        QCoreApplication::processEvents();
        QCOMPARE(heard, QStringList());
    }
    QCOMPARE(area->text(), after);
}

// A line of megabytes is laid out a stretch at a time; editing it anywhere
// changes exactly what was typed.
void TextAreaTest::longLineEditsInPlace()
{
    QString line;
    // Adds entries until the line has at least 600000 UTF-16 units, with no blanks in it. Umlauts
    // and emoji keep bytes, units and visible characters from being the same count.
    for (int i = 0; line.size() < 600000; ++i)
        line += QStringLiteral("{\"n\":%1,\"ä\":\"😀\"},").arg(i);
    auto area = shownArea(line + u'\n' + QStringLiteral("zweite"));
    QVERIFY(area);
    for (bool wrap : {false, true}) {
        area->setWordWrap(wrap);
        // The middle, just before the last character and close to the start, each reached by a
        // jump across stretches that need not be laid out yet.
        for (int at : {300001, int(line.size()) - 1, 2}) {
            const QString before = area->text();
            area->setSelection(at, 0);
            QTest::keyClicks(area.get(), QStringLiteral("#"));
            QCOMPARE(area->text(), QString(before).insert(at, u'#'));
            // at + 1 is the caret's place after typing, so the view must have followed the edit
            // along the line.
            QVERIFY2(area->viewport()->rect().contains(area->characterRect(at + 1).center()),
                     qPrintable(QStringLiteral("%1 %2").arg(wrap).arg(at)));
            QTest::keyClick(area.get(), Qt::Key_Backspace);
            // Back to the exact text before the next place is tried, so an error does not carry
            // over.
            QCOMPARE(area->text(), before);
        }
    }
    QCOMPARE(area->lineCount(), 2);
}

void TextAreaTest::horizontalBarFollowsTheWidestLine_data()
{
    QTest::addColumn<QString>("back");
    QTest::newRow("Backspace") << QStringLiteral("Backspace");
    QTest::newRow("undone") << QStringLiteral("Ctrl+Z");
}

// In the window: a line typed past the view's width brings the bar; once no
// line is that wide, the bar goes and the view is back at its left edge.
// (The scroll area shows and hides its bars a moment after the range changes.)
void TextAreaTest::horizontalBarFollowsTheWidestLine()
{
    QFETCH(QString, back);
    std::unique_ptr<TTextForm> form;
    QVERIFY(testing::openForm(form));
    TextArea *area = form->Richedit;
    QScrollBar *bar = area->horizontalScrollBar();
    QTest::keyClicks(area, QStringLiteral("abcde"));
    QTRY_VERIFY(!bar->isVisible());
    QTest::keyClicks(area, QString(155, QLatin1Char('x')));
    QTRY_VERIFY(bar->isVisible());
    // The view has moved right to keep the caret in sight, which gives the later check for 0 its
    // meaning.
    QVERIFY(bar->value() > 0);

    // The 155 letters go one by one, so the widest line shrinks step by step until it fits again.
    if (back == QStringLiteral("Backspace")) {
        for (int i = 0; i < 155; ++i)
            QTest::keyClick(area, Qt::Key_Backspace);
    } else {
        // The typing was one run, so undo takes all 160 letters at once. "abcde" is typed again so
        // that both rows end with the same five.
        QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClicks(area, QStringLiteral("abcde"));
    }
    QCOMPARE(area->text().size(), 5);
    QTRY_VERIFY(!bar->isVisible());
    // A hidden bar with a value above 0 would leave the text shifted with no means to bring it
    // back.
    QCOMPARE(bar->value(), 0);
    // Typing on keeps it so while the line still fits.
    QTest::keyClicks(area, QStringLiteral("fgh"));
    QTRY_VERIFY(!bar->isVisible());
    QCOMPARE(bar->value(), 0);
    QVERIFY(area->viewport()->rect().contains(area->characterRect(0).center()));
}

void TextAreaTest::characterRectAndPositionAgree()
{
    auto area = shownArea(QStringLiteral("Grüße\n\tTab\nשלום עולם\nx"));
    QVERIFY(area);
    // Covers the start, a non-ASCII letter, the tab at 6, a letter after it, a Hebrew letter at
    // 12, the blank between the Hebrew words at 15 and the end of the text at 22.
    for (int position : {0, 3, 6, 8, 12, 15, 22}) {
        const QRect r = area->characterRect(position);
        // The end of the text has no character, yet its rectangle must not be empty, since callers
        // take its centre.
        QVERIFY2(r.width() > 0 && r.height() > 0, qPrintable(QString::number(position)));
        // One pixel inside the left edge must give the same position back, also in the line that
        // runs from right to left.
        QCOMPARE(area->positionAt(QPoint(r.left() + 1, r.center().y())) / 1, position);
    }
}

// The last column names the area that may be painted: "row" for the edited row, "below" for it and
// everything under it, "carets" for the caret's old and new places.
void TextAreaTest::editsRepaintWhatChanged_data()
{
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<bool>("atLineEnd");
    QTest::addColumn<QString>("repainted");
    for (bool wrap : {false, true}) {
        const QByteArray form = wrap ? ", wrapped" : "";
        // Adds one row and puts the wrap state into its name, so both passes of the loop have
        // distinct names.
        const auto row = [&](const char *name, QKeyCombination key, bool end, const QString &what) {
            QTest::newRow(name + form) << wrap << QKeySequence(key) << end << what;
        };
        row("letter", Qt::Key_X, false, u"row"_s);
        row("backspace", Qt::Key_Backspace, false, u"row"_s);
        row("delete", Qt::Key_Delete, false, u"row"_s);
        row("new line", Qt::Key_Return, false, u"below"_s);
        // Delete at a line's end removes the break, so the rows under it move up and must be
        // painted although only one character went.
        row("lines joined", Qt::Key_Delete, true, u"below"_s);
        row("caret right", Qt::Key_Right, false, u"carets"_s);
        row("caret down", Qt::Key_Down, false, u"carets"_s);
        row("a word selected", Qt::ShiftModifier | Qt::ControlModifier | Qt::Key_Right, false,
            u"row"_s);
    }
}

// A keystroke repaints the row it changed, or from there down when the rows
// below move, and a caret move the caret's old and new places; what is on
// screen afterwards is what a whole repaint shows.
void TextAreaTest::editsRepaintWhatChanged()
{
    QFETCH(bool, wrap);
    QFETCH(QKeySequence, key);
    QFETCH(bool, atLineEnd);
    QFETCH(QString, repainted);
    const int flash = QApplication::cursorFlashTime();
    // Stops the blinking, whose paints would otherwise turn up in the log by chance. The setting
    // belongs to the whole application; the guard puts it back even when a failed check leaves the
    // function early.
    QApplication::setCursorFlashTime(0);
    const auto restore = qScopeGuard([flash] { QApplication::setCursorFlashTime(flash); });
    QString text;
    for (int i = 0; i < 30; ++i)
        text += u"Zeile %1 mit etwas Text\n"_s.arg(i);
    auto area = shownArea(text, QSize(400, 300));
    QVERIFY(area);
    area->setWordWrap(wrap);
    const int lineStart = int(text.indexOf(u"Zeile 5 "_s));
    const int at = atLineEnd ? int(text.indexOf(u'\n', lineStart)) : lineStart + 9;
    area->setSelection(at, 0);
    QTest::qWait(20);
    // What is on screen must be right before the key, or a difference afterwards would say nothing
    // about the edit.
    QCOMPARE(onScreen(*area), paintedWhole(*area));

    // Taken before the key, because afterwards the old caret's place can no longer be asked for.
    const QRect row = area->characterRect(lineStart);
    const QRect oldCaret = caretRect(*area, at);
    PaintLog log(area->viewport());
    QTest::keyClick(area.get(), key[0].key(), key[0].keyboardModifiers());
    // Taking the picture also delivers the paints caused by the key, so the log is complete from
    // here on.
    const QImage shown = onScreen(*area);
    QVERIFY(!log.painted.isEmpty());
    const QRect viewport = area->viewport()->rect();
    const QRect rowWide(0, row.top(), viewport.width(), row.height());
    const QString painted = QDebug::toString(log.painted);
    if (repainted == u"row") {
        // Subtracting the permitted area leaves the paint outside it; an empty rest means that no
        // other row was touched.
        QVERIFY2((log.painted - rowWide).isEmpty(), qPrintable(painted));
    } else if (repainted == u"below") {
        const QRect below(0, row.top(), viewport.width(), viewport.height() - row.top());
        // Checked from both sides: everything from the row down is painted and nothing above it.
        // Leaving out a moved row would leave its old picture standing.
        QVERIFY2(log.painted.contains(below) && (log.painted - below).isEmpty(),
                 qPrintable(painted));
    } else {
        const QRegion carets = QRegion(oldCaret) + caretRect(*area, area->caretPosition());
        QVERIFY2((log.painted - carets).isEmpty(), qPrintable(painted));
    }
    // Catches the opposite mistake, too little painting, by comparing the partly painted screen
    // with a complete paint.
    QCOMPARE(shown, paintedWhole(*area));
}

// Typing at the start of a wrapped line moves words from row to row and,
// now and then, into a row of their own, and deleting moves them back: the
// screen follows every time and nothing above the line is painted.
void TextAreaTest::wrappedLineReflowsOnScreen()
{
    const int flash = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    const auto restore = qScopeGuard([flash] { QApplication::setCursorFlashTime(flash); });
    QString text = u"oben\n"_s.repeated(3);
    // Three lines of five characters come first, so the long line starts at 15 and there are rows
    // above it that must stay untouched.
    const int lineStart = int(text.size());
    for (int i = 0; i < 40; ++i)
        text += u"Wort%1 "_s.arg(i);
    // Enough below that the scroll bar stays.
    text += u"\nunten\n"_s.repeated(30);
    auto area = shownArea(text, QSize(300, 300));
    QVERIFY(area);
    area->setWordWrap(true);
    // Inside the first word, after "Wor", so that each key shifts the rest of the line.
    area->setSelection(lineStart + 3, 0);
    QTest::qWait(20);
    const int lineTop = area->characterRect(lineStart).top();
    for (int i = 0; i < 30; ++i) {
        PaintLog log(area->viewport());
        // A space, then two w, and again: new words appear and grow, so words are pushed over the
        // row ends at different moments.
        QTest::keyClick(area.get(), i % 3 ? Qt::Key_W : Qt::Key_Space);
        const QImage shown = onScreen(*area);
        // Read before paintedWhole() below, which would add the whole viewport to the log.
        QVERIFY2(log.painted.boundingRect().top() >= lineTop,
                 qPrintable(QDebug::toString(log.painted)));
        QVERIFY2(shown == paintedWhole(*area), qPrintable(QString::number(i)));
    }
    // A word too long for the rest of the first row, shortened from its
    // start, moves up to it.
    area->setText(u"oben\n"_s + QString(20, u'a') + u' ' + QString(30, u'b') + u" c\nunten"_s);
    // "oben" with its break is 5 characters, then come 20 letters and a blank: the long word
    // starts at 26.
    const int word = 26;
    QVERIFY(area->characterRect(word).top() > area->characterRect(5).top());
    const int firstRow = area->characterRect(5).top();
    // Takes away 29 of the 30 letters, so the word gets shorter until it fits beside the first
    // one.
    for (int i = 0; i < 29; ++i) {
        area->setSelection(word, 0);
        // Lets the paints of moving the caret happen before the log starts, so that it holds only
        // those of the deletion.
        QTest::qWait(1);
        PaintLog log(area->viewport());
        QTest::keyClick(area.get(), Qt::Key_Delete);
        const QImage shown = onScreen(*area);
        // The limit is the first row and not the word's own, because the word may move up into it.
        QVERIFY2(log.painted.boundingRect().top() >= firstRow,
                 qPrintable(QDebug::toString(log.painted)));
        QVERIFY2(shown == paintedWhole(*area), qPrintable(QString::number(i)));
    }
    // With one letter left the word must have moved up; if the rows were not broken anew it would
    // still stand on the second.
    QCOMPARE(area->characterRect(word).top(), firstRow);
}

// The caret blinks for ten seconds after the last input, then stays shown
// and the area paints nothing more; any key starts it blinking again.
void TextAreaTest::caretStopsBlinkingWhenIdle()
{
    const int flash = QApplication::cursorFlashTime();
    // A full cycle of one second, half of it shown and half hidden. The waits of 1.6 seconds below
    // thus cover more than a cycle.
    QApplication::setCursorFlashTime(1000);
    const auto restore = qScopeGuard([flash] { QApplication::setCursorFlashTime(flash); });
    // The caret after a space, where nothing else is drawn.
    auto area = shownArea(u"eins zwei "_s);
    QVERIFY(area);
    area->setSelection(area->length(), 0);
    QVERIFY(area->hasFocus());
    // Looks at two neighbouring pixels at the caret's left edge, halfway up its height, and takes
    // a dark one for the caret. No glyph is there to be mistaken for it.
    const auto caretShown = [&] {
        const QImage screen = onScreen(*area);
        const QRect caret = area->characterRect(area->caretPosition());
        // The caret's rectangle is in viewport coordinates but the picture shows the whole area
        // with its frame, so the point is mapped first.
        const QPoint at =
            area->viewport()->mapTo(area.get(), QPoint(caret.left(), caret.center().y()));
        return qGray(screen.pixel(at)) < 128 || qGray(screen.pixel(at.x() + 1, at.y())) < 128;
    };
    PaintLog log(area->viewport());
    QTest::qWait(1600);
    QVERIFY(!log.painted.isEmpty());

    // Together with the 1.6 seconds before, this passes the ten seconds without input. The log is
    // emptied only then, so it holds nothing of the blinking.
    QTest::qWait(9000);
    log.painted = QRegion();
    QTest::qWait(1600);
    QCOMPARE(log.painted, QRegion());
    // Stopping must end with the caret shown; stopping in the hidden half would lose it from
    // sight.
    QVERIFY(caretShown());

    // Shift alone counts as input but changes no text, so what is seen afterwards is the blinking
    // and not an edit.
    QTest::keyClick(area.get(), Qt::Key_Shift);
    QTRY_VERIFY_WITH_TIMEOUT(!caretShown(), 1600);
    QCOMPARE(area->text(), u"eins zwei "_s);
}

void TextAreaTest::scrollingMovesTheRows_data()
{
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<int>("rows");
    QTest::newRow("a row down") << false << 1;
    QTest::newRow("three rows up") << false << -3;
    QTest::newRow("a row down, wrapped") << true << 1;
    QTest::newRow("three rows up, wrapped") << true << -3;
}

// Scrolling by rows moves what stays in view and paints only what comes in.
void TextAreaTest::scrollingMovesTheRows()
{
    QFETCH(bool, wrap);
    QFETCH(int, rows);
    const int flash = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    const auto restore = qScopeGuard([flash] { QApplication::setCursorFlashTime(flash); });
    // Lines of different lengths, with blanks among the letters, so that wrapped lines take
    // different numbers of rows.
    QString text;
    for (int i = 0; i < 200; ++i)
        text +=
            u"Zeile %1 "_s.arg(i) + QString(i % 5 * 30, u'w').replace(u"www"_s, u"ww "_s) + u'\n';
    auto area = shownArea(text, QSize(300, 200));
    QVERIFY(area);
    area->setWordWrap(wrap);
    QScrollBar *bar = area->verticalScrollBar();
    // The bar counts in rows. Row 50 is far enough from the top for scrolling three rows up.
    bar->setValue(50);
    QTest::qWait(20);
    QCOMPARE(onScreen(*area), paintedWhole(*area));

    PaintLog log(area->viewport());
    bar->setValue(bar->value() + rows);
    const QImage shown = onScreen(*area);
    const QRect viewport = area->viewport()->rect();
    const int rowHeight = area->characterRect(0).height();
    // One row down uncovers a strip of one row height at the bottom; three rows up uncover three
    // at the top, with two pixels to spare. Paint elsewhere would mean that rows were drawn again
    // instead of moved.
    const QRect comingIn = rows > 0 ? QRect(0, viewport.height() - rows * rowHeight,
                                            viewport.width(), rows * rowHeight)
                                    : QRect(0, 0, viewport.width(), -rows * rowHeight + 2);
    QVERIFY2(!log.painted.isEmpty() && (log.painted - comingIn).isEmpty(),
             qPrintable(QDebug::toString(log.painted)));
    // The moved pixels must also be the right ones, which the log alone cannot tell.
    QCOMPARE(shown, paintedWhole(*area));
}

void TextAreaTest::keyboardContextMenuOpensThePopupMenu()
{
    QWidget window;
    auto *area = new TextArea(QStringLiteral("Richedit"), &window);
    auto *menu = new QMenu(&window);
    menu->addAction(QStringLiteral("Kopieren"));
    // The menu belongs to the area through the dispatcher and not through the widget, so the area
    // has to ask there when the event comes.
    zw::ShortcutDispatcher::instance().setPopupMenu(area, menu);
    window.resize(300, 200);
    area->resize(300, 200);
    window.show();
    area->setFocus();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Queued before the event is sent: if the menu runs an event loop of its own, the timer fires
    // inside it and closes the menu, so that sendEvent() can return.
    QTimer::singleShot(0, menu, [menu] { menu->close(); });
    // The reason Keyboard stands for the menu key. Its point is not where a mouse was, so the area
    // has to find a place by itself.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0),
                            area->mapToGlobal(QPoint(0, 0)));
    QSignalSpy shown(menu, &QMenu::aboutToShow);
    QApplication::sendEvent(area, &event);
    QCOMPARE(shown.count(), 1);
    QVERIFY(event.isAccepted());
}

namespace {

// At file level because Qt's update handler is a plain function pointer, which cannot carry
// captured variables. The test empties the lists itself before each part it looks at.
QList<QAccessible::Event> accessibleEvents;
// What the text events carried: removed text, then inserted, each with "-" / "+".
QStringList accessibleEventTexts;

void recordEvent(QAccessibleEvent *event)
{
    accessibleEvents << event->type();
    // An update carries both texts and gives two entries, the removed one first; an insertion or a
    // removal gives one. Events without text are noted by type only.
    if (auto *update = dynamic_cast<QAccessibleTextUpdateEvent *>(event))
        accessibleEventTexts << u'-' + update->textRemoved() << u'+' + update->textInserted();
    else if (auto *insert = dynamic_cast<QAccessibleTextInsertEvent *>(event))
        accessibleEventTexts << u'+' + insert->textInserted();
    else if (auto *remove = dynamic_cast<QAccessibleTextRemoveEvent *>(event))
        accessibleEventTexts << u'-' + remove->textRemoved();
}

} // namespace

void TextAreaTest::accessibleTextCaretAndSelection()
{
    // The second line starts at 11 and holds a no-break space, which a reader must get unchanged.
    auto area = shownArea(QStringLiteral("Zeile eins\nzwei\u00A0Wörter\n"));
    QVERIFY(area);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(area.get());
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::EditableText);
    QVERIFY(!iface->text(QAccessible::Name).isEmpty());
    QVERIFY(iface->state().multiLine);
    QVERIFY(iface->state().editable);
    QAccessibleTextInterface *text = iface->textInterface();
    QVERIFY(text);
    QVERIFY(iface->editableTextInterface());
    QCOMPARE(text->characterCount(), area->length());
    QCOMPARE(text->text(0, text->characterCount()),
             QStringLiteral("Zeile eins\nzwei\u00A0Wörter\n"));

    int start = 0, end = 0;
    // Offset 13 lies in the second line. The piece starts at 11 and includes its line break.
    QCOMPARE(text->textAtOffset(13, QAccessible::LineBoundary, &start, &end),
             QStringLiteral("zwei\u00A0Wörter\n"));
    QCOMPARE(start, 11);
    // Offset 7 is the i of "eins": as a word it gives the four letters, as a character only the i.
    QCOMPARE(text->textAtOffset(7, QAccessible::WordBoundary, &start, &end),
             QStringLiteral("eins"));
    QCOMPARE(text->textAtOffset(7, QAccessible::CharBoundary, &start, &end), QStringLiteral("i"));
    QCOMPARE(text->textAfterOffset(2, QAccessible::LineBoundary, &start, &end),
             QStringLiteral("zwei\u00A0Wörter\n"));

    text->setCursorPosition(6);
    QCOMPARE(area->selStart(), 6);
    QCOMPARE(text->cursorPosition(), 6);
    // The 0 is the index of the selection. The end is exclusive, so 6 to 10 covers the four
    // letters of "eins".
    text->setSelection(0, 6, 10);
    QCOMPARE(area->selectedText(), QStringLiteral("eins"));
    int s = 0, e = 0;
    text->selection(0, &s, &e);
    QCOMPARE(std::pair(s, e), std::pair(6, 10));
    QCOMPARE(text->selectionCount(), 1);

    // A reader edits by range, start and exclusive end, where the area's own functions take a
    // start and a length.
    iface->editableTextInterface()->replaceText(6, 10, QStringLiteral("zwo"));
    QCOMPARE(area->text(), QStringLiteral("Zeile zwo\nzwei\u00A0Wörter\n"));
    // The interface gives and takes screen coordinates, so the round trip also checks that both
    // directions convert alike.
    const QRect r = text->characterRect(3);
    QVERIFY(r.isValid());
    QCOMPARE(text->offsetAtPoint(QPoint(r.left() + 1, r.center().y())), 3);

    area->setReadOnly(true);
    QVERIFY(iface->state().readOnly);
    QVERIFY(!iface->state().editable);
    // The refusal must hold for the accessibility way in too, and not only for keys and the
    // clipboard.
    iface->editableTextInterface()->insertText(0, QStringLiteral("nein"));
    QCOMPARE(area->text(), QStringLiteral("Zeile zwo\nzwei\u00A0Wörter\n"));
}

namespace {

// A reader's "name:value;" attribute list as a map; each name once.
QMap<QString, QString> attributeMap(const QString &attributes)
{
    QMap<QString, QString> map;
    for (const QString &pair : attributes.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype colon = pair.indexOf(QLatin1Char(':'));
        // A pair without a name or colon, or a name that comes twice, gives a map that equals no
        // expected one. The comparison then fails and shows the whole list.
        if (colon <= 0 || map.contains(pair.left(colon)))
            return {{QStringLiteral("malformed"), attributes}};
        map.insert(pair.left(colon), pair.mid(colon + 1));
    }
    return map;
}

} // namespace

// The expected values are written as they appear in the attribute list. The font and colour of a
// row are set on the area first.
void TextAreaTest::accessibleAttributesTellTheLook_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("weight");
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("underline");
    QTest::addColumn<QString>("strikeOut");
    QTest::addColumn<QString>("rgb");

    QFont plain(QStringLiteral("DejaVu Sans"), 12);
    QTest::newRow("plain") << plain << QColor(Qt::black) << "12"
                           << "400"
                           << "normal"
                           << "none"
                           << "none"
                           << "rgb(0,0,0)";
    // Four styles switched on together, so a style that hides or replaces another would be
    // noticed.
    QFont all(QStringLiteral("DejaVu Serif"), 9);
    all.setBold(true);
    all.setItalic(true);
    all.setUnderline(true);
    all.setStrikeOut(true);
    QTest::newRow("all four styles") << all << QColor(255, 0, 128) << "9"
                                     << "700"
                                     << "italic"
                                     << "single"
                                     << "single"
                                     << "rgb(255,0,128)";
    QFont light(QStringLiteral("DejaVu Sans"), 10);
    // A weight other than normal or bold, a slant other than italic and half a point: values that
    // a simple yes or no, or a whole number, could not carry.
    light.setWeight(QFont::Light);
    light.setPointSizeF(10.5);
    light.setStyle(QFont::StyleOblique);
    QTest::newRow("light oblique, half a point") << light << QColor(0, 128, 0) << "10.5"
                                                 << "300"
                                                 << "oblique"
                                                 << "none"
                                                 << "none"
                                                 << "rgb(0,128,0)";
}

// The look of the text, in the names and forms Qt's AT-SPI bridge turns into
// family-name, size, weight, style, underline and fg-color. It is one look
// for the whole text, so every offset, the end and an empty text get it.
void TextAreaTest::accessibleAttributesTellTheLook()
{
    QFETCH(QFont, font);
    QFETCH(QColor, color);
    QFETCH(QString, size);
    QFETCH(QString, weight);
    QFETCH(QString, style);
    QFETCH(QString, underline);
    QFETCH(QString, strikeOut);
    QFETCH(QString, rgb);
    auto area = shownArea(QStringLiteral("Zeile eins\nzwei\n"));
    QVERIFY(area);
    area->setTextFont(font);
    area->setTextColor(color);
    QAccessibleTextInterface *text =
        QAccessible::queryAccessibleInterface(area.get())->textInterface();
    // The family is asked of QFontInfo, because a reader should hear the font really used, which
    // is another one where the wanted family is not installed.
    const QMap<QString, QString> expected{
        {QStringLiteral("font-family"), QFontInfo(font).family()},
        {QStringLiteral("font-size"), size + QStringLiteral("pt")},
        {QStringLiteral("font-weight"), weight},
        {QStringLiteral("font-style"), style},
        {QStringLiteral("text-underline-type"), underline},
        {QStringLiteral("text-line-through-type"), strikeOut},
        {QStringLiteral("color"), rgb},
    };
    // An offset inside a line, the final break at 15, the end at 16 and -1 must all give the same
    // answer.
    for (int offset : {0, 7, 15, area->length(), -1}) {
        // Starts from a value that cannot be a right answer, so a range that was not written fails
        // the check.
        int start = -2, end = -2;
        QCOMPARE(attributeMap(text->attributes(offset, &start, &end)), expected);
        QCOMPARE(start, 0);
        QCOMPARE(end, area->length());
    }
    area->clearText();
    int start = -2, end = -2;
    QCOMPARE(attributeMap(text->attributes(0, &start, &end)), expected);
    // An empty text still has its look; only the range shrinks to 0 and 0.
    QCOMPARE(std::pair(start, end), std::pair(0, 0));
}

// D-Bus strings end at a NUL, and a reader would say nothing for the other
// control characters: each reaches it as a visible stand-in of the same
// length, so every offset stays true. Tabs and line breaks stay as they are.
void TextAreaTest::controlCharactersReachReadersAsStandIns()
{
    // The sv literal knows its length and so keeps the NUL in the middle. The first line is 12
    // units long with its break.
    const QString raw = QStringView(u"ab\0cd\x01\x1b\x7f\x85\t.\nzweite\n"sv).toString();
    // The controls up to 0x1f become their pictures and 0x7f has one of its own. 0x85 has none and
    // becomes U+FFFD.
    const QString shown =
        QStringView(u"ab\u2400cd\u2401\u241b\u2421\ufffd\t.\nzweite\n"sv).toString();
    QCOMPARE(raw.size(), shown.size());
    auto area = shownArea(QString());
    QVERIFY(area);
    area->setText(raw);
    // Only the reader's view is changed; the area keeps the real characters, so a save would write
    // them.
    QCOMPARE(area->text(), raw);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(area.get());
    QAccessibleTextInterface *text = iface->textInterface();
    QCOMPARE(text->characterCount(), raw.size());
    QCOMPARE(text->text(0, text->characterCount()), shown);
    QCOMPARE(iface->text(QAccessible::Value), shown);
    // Asking for 2 to 4 shows that the exchange works on a part as well, with the same offsets as
    // in the raw text.
    QCOMPARE(text->text(2, 4), QStringLiteral("\u2400c"));

    int start = 0, end = 0;
    // The ways to ask for a piece are gone through one after another, since each returns text and
    // any of them could let a raw NUL out.
    QCOMPARE(text->textAtOffset(0, QAccessible::LineBoundary, &start, &end), shown.left(12));
    QCOMPARE(std::pair(start, end), std::pair(0, 12));
    QCOMPARE(text->textAtOffset(2, QAccessible::CharBoundary, &start, &end),
             QStringLiteral("\u2400"));
    QCOMPARE(std::pair(start, end), std::pair(2, 3));
    QCOMPARE(text->textAtOffset(0, QAccessible::NoBoundary, &start, &end), shown);
    // Offset 13 is in the second line, so the line before it is the first, with its break.
    QCOMPARE(text->textBeforeOffset(13, QAccessible::LineBoundary, &start, &end), shown.left(12));
    QCOMPARE(text->textAfterOffset(3, QAccessible::CharBoundary, &start, &end),
             QStringLiteral("d"));
    QCOMPARE(text->textAfterOffset(1, QAccessible::LineBoundary, &start, &end),
             QStringLiteral("zweite\n"));
    QCOMPARE(start, 12);
}

// Needs a platform whose accessibility is switched on: it runs in the
// tst_textarea_x11 entry, under its own X server and accessibility bus.
void TextAreaTest::accessibleEventsFollowEdits()
{
    auto area = shownArea(QStringLiteral("Zeile eins\n"));
    QVERIFY(area);
    // The bridge switches on once it has reached the accessibility bus, which
    // a loaded machine answers late.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
    // Without active accessibility Qt sends no events, and the checks below would fail for a
    // reason outside the area.
    if (!QAccessible::isActive())
        QSKIP("accessibility is not active on this platform");
    // Installed after the area is shown, so the events of building it are not recorded.
    QAccessible::installUpdateHandler(recordEvent);
    accessibleEvents.clear();
    QAccessibleTextInterface *text =
        QAccessible::queryAccessibleInterface(area.get())->textInterface();
    text->setCursorPosition(6);
    QVERIFY(accessibleEvents.contains(QAccessible::TextCaretMoved));
    text->setSelection(0, 6, 10);
    QVERIFY(accessibleEvents.contains(QAccessible::TextSelectionChanged));
    accessibleEvents.clear();
    // "eins" is still selected, so typing 1 removes and inserts at once and is reported as a
    // single update.
    QTest::keyClicks(area.get(), QStringLiteral("1"));
    QVERIFY(accessibleEvents.contains(QAccessible::TextUpdated));
    // With no selection left this is a pure insertion, and the Backspace after it a pure removal.
    // The text is then "Zeile 1" with its break.
    QTest::keyClicks(area.get(), QStringLiteral("2"));
    QVERIFY(accessibleEvents.contains(QAccessible::TextInserted));
    QTest::keyClick(area.get(), Qt::Key_Backspace);
    QVERIFY(accessibleEvents.contains(QAccessible::TextRemoved));
    accessibleEvents.clear();
    area->setReadOnly(true);
    QVERIFY(accessibleEvents.contains(QAccessible::StateChanged));
    area->setReadOnly(false);

    // A control character reaches the reader as its stand-in, in every event.
    const QString nul(QChar(0));
    accessibleEventTexts.clear();
    // Setting the text replaces all of it, so a reader hears the old text go and the new one come.
    // The three edits after it give an insertion, a replacement and a removal, each with a NUL in
    // it.
    area->setText(QStringLiteral("a") + nul + QStringLiteral("b"));
    area->replaceText(3, 0, nul);
    // The text is now a, NUL, b, NUL. The first two become x, and the last call removes the b and
    // the NUL behind it.
    area->replaceText(0, 2, QStringLiteral("x"));
    area->replaceText(1, 2, QString());
    QCOMPARE(accessibleEventTexts,
             (QStringList{QStringLiteral("-Zeile 1\n"), QStringLiteral("+a\u2400b"),
                          QStringLiteral("+\u2400"), QStringLiteral("-a\u2400"),
                          QStringLiteral("+x"), QStringLiteral("-b\u2400")}));
    // The handler is global, so later functions must not go on filling the lists.
    QAccessible::installUpdateHandler(nullptr);
}

// The X11 primary selection: selecting sets it, the middle button pastes it.
void TextAreaTest::primarySelectionFollowsTheMouse()
{
    if (!QGuiApplication::clipboard()->supportsSelection())
        QSKIP("this platform has no primary selection");
    auto area = shownArea(QStringLiteral("eins zwei drei"));
    QVERIFY(area);
    QWidget *viewport = area->viewport();
    // Position 6 is inside "zwei", and the double click selects that word without a copy command.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, pointOf(*area, 6));
    // Waits, because the selection need not reach the clipboard within the click itself.
    QTRY_COMPARE(QGuiApplication::clipboard()->text(QClipboard::Selection), QStringLiteral("zwei"));
    const QRect end = area->characterRect(area->length());
    // Right of the last character but on its row, so the paste goes to the end of the line. That
    // is away from the selected word, which therefore stays.
    QTest::mouseClick(viewport, Qt::MiddleButton, {}, QPoint(end.right() + 20, end.center().y()));
    QCOMPARE(area->text(), QStringLiteral("eins zwei dreizwei"));
}

// Paper takes the font in points: a pixel size becomes the points that are as
// large on this screen, a point size stays.
void TextAreaTest::fontInPointsKeepsTheScreenSize()
{
    zw::TextArea area(QStringLiteral("Richedit"));
    QFont pixels(QStringLiteral("DejaVu Sans"));
    pixels.setPixelSize(11);
    area.setTextFont(pixels);
    const QFont points = area.textFontInPoints();
    QCOMPARE(points.family(), pixels.family());
    // Points times dots per inch over 72 gives pixels: at 96 dpi, 8.25 points are 11 pixels.
    // Rounding absorbs a font size that is not exact.
    QCOMPARE(qRound(points.pointSizeF() * area.logicalDpiY() / 72.0), 11);
    QFont twelve(QStringLiteral("DejaVu Sans"), 12);
    area.setTextFont(twelve);
    // A size already in points is passed through and not converted to pixels and back, which could
    // change it.
    QCOMPARE(area.textFontInPoints().pointSizeF(), 12.0);
}

QTEST_MAIN(TextAreaTest)
#include "tst_textarea.moc"
