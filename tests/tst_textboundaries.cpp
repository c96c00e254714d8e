// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/TextFileCodec.h"
#include "text/TextBoundaries.h"

#include <QTest>

using namespace zw;

namespace {

// A buffer as a file with these UTF-8 bytes is read into one.
TextBuffer readText(const QString &fileText)
{
    // Decoding makes each line break one position, so "a\r\n\r\nb" becomes a buffer of length 4,
    // and the stops in the tables count buffer positions rather than bytes.
    return TextBuffer(TextFileCodec::decode(fileText.toUtf8()));
}

// Steps from the start to the end and back; each way must visit `stops`.
void checkWalk(int (TextBoundaries::*next)(int) const, int (TextBoundaries::*previous)(int) const)
{
    QFETCH(QString, text);
    QFETCH(QList<int>, stops);
    const TextBuffer buffer = readText(text);
    const TextBoundaries boundaries(buffer);
    // The walks use the length as their end, so a wrong one has to show first. Taking the last
    // stop needs a non-empty list, which is why even an empty text lists the stop 0.
    QCOMPARE(buffer.length(), stops.back());

    QList<int> forward{0};
    // The size limit ends the loop when a step stands still or stops too often. The list then
    // grows to one entry more than `stops`, and the comparison fails instead of the test hanging.
    while (forward.back() < buffer.length() && forward.size() <= stops.size())
        forward.append((boundaries.*next)(forward.back()));
    QCOMPARE(forward, stops);
    // A step from the end has nowhere to go and must return the end itself; the backward walk asks
    // the same of 0.
    QCOMPARE((boundaries.*next)(buffer.length()), buffer.length());

    QList<int> backward{buffer.length()};
    while (backward.front() > 0 && backward.size() <= stops.size())
        backward.prepend((boundaries.*previous)(backward.front()));
    QCOMPARE(backward, stops);
    QCOMPARE((boundaries.*previous)(0), 0);
}

} // namespace

// Qt Test calls a slot ending in _data first and then its partner once for each row. QFETCH looks
// columns up by name, so names and types must agree with addColumn.
class TextBoundariesTest : public QObject
{
    Q_OBJECT
private slots:
    void characterSteps_data();
    void characterSteps();
    void wordSteps_data();
    void wordSteps();
    void wordAt_data();
    void wordAt();
    void longRunsAreSteppedInPieces();
    void stepsNeverSplitASurrogatePair_data();
    void stepsNeverSplitASurrogatePair();
};

void TextBoundariesTest::characterSteps_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("stops");
    QTest::newRow("empty text") << QString() << QList<int>{0};
    QTest::newRow("ASCII") << QStringLiteral("abc") << QList<int>{0, 1, 2, 3};
    QTest::newRow("German umlauts") << QStringLiteral("Größe") << QList<int>{0, 1, 2, 3, 4, 5};
    // Positions are UTF-16 units, stops are whole characters: e with two marks takes three units,
    // so the walk goes from 0 to 3 and then over x to 4.
    QTest::newRow("combining marks") << QStringLiteral("e\u0301\u0302x") << QList<int>{0, 3, 4};
    QTest::newRow("surrogate pair") << QStringLiteral("a😀b") << QList<int>{0, 1, 3, 4};
    QTest::newRow("emoji with a skin tone") << QStringLiteral("👍🏽!") << QList<int>{0, 4, 5};
    // Three emoji of two units each and two joiners of one unit make 8, with no stop inside.
    QTest::newRow("ZWJ sequence") << QStringLiteral("👨‍👩‍👧x") << QList<int>{0, 8, 9};
    // Each flag is two regional indicators of two units, so four indicators in a row must part at
    // 4 and not at 2 or 6.
    QTest::newRow("flags") << QStringLiteral("🇩🇪🇦🇹") << QList<int>{0, 4, 8};
    QTest::newRow("Hangul jamo") << QStringLiteral("\u1100\u1161\u11A8a") << QList<int>{0, 3, 4};
    QTest::newRow("CRLF is one position")
        << QStringLiteral("a\r\n\r\nb") << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("a mark after a line break stands alone")
        << QStringLiteral("a\r\n\u0301") << QList<int>{0, 1, 2, 3};
}

void TextBoundariesTest::characterSteps()
{
    checkWalk(&TextBoundaries::nextCharacter, &TextBoundaries::previousCharacter);
}

void TextBoundariesTest::wordSteps_data()
{
    QTest::addColumn<QString>("text");
    // Spaces and punctuation behind a word belong to the step over it: "Hallo, " is left at 7,
    // where "Welt" starts.
    QTest::addColumn<QList<int>>("stops");
    QTest::newRow("empty text") << QString() << QList<int>{0};
    QTest::newRow("ASCII") << QStringLiteral("eins zwei drei") << QList<int>{0, 5, 10, 14};
    QTest::newRow("start and end of text") << QStringLiteral("  eins  ") << QList<int>{0, 2, 8};
    QTest::newRow("punctuation") << QStringLiteral("Hallo, Welt! Wie geht's?")
                                 << QList<int>{0, 7, 13, 17, 24};
    QTest::newRow("numbers") << QStringLiteral("3,5 kg und 1.000") << QList<int>{0, 4, 7, 11, 16};
    QTest::newRow("German umlauts") << QStringLiteral("Äpfel über Öl") << QList<int>{0, 6, 11, 13};
    QTest::newRow("combining marks") << QStringLiteral("Mu\u0308ller sagt") << QList<int>{0, 8, 12};
    QTest::newRow("an emoji is no word") << QStringLiteral("gut 👍 ja") << QList<int>{0, 7, 9};
    // A line end is a stop of its own: the walk halts at 5 behind "cd", then crosses the break to
    // 6.
    QTest::newRow("line ends") << QStringLiteral("ab cd\nef") << QList<int>{0, 3, 5, 6, 8};
    QTest::newRow("spaces before a line end")
        << QStringLiteral("ab  \ncd") << QList<int>{0, 4, 5, 7};
    // The empty line gives the stop 5, between the two breaks at 4 and 5.
    QTest::newRow("CRLF and an empty line")
        << QStringLiteral("eins\r\n\r\nzwei") << QList<int>{0, 4, 5, 6, 10};
}

void TextBoundariesTest::wordSteps()
{
    checkWalk(&TextBoundaries::nextWord, &TextBoundaries::previousWord);
}

void TextBoundariesTest::wordAt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("from");
    // The range is half-open: 5 and 9 for "zwei" mean the characters 5 to 8.
    QTest::addColumn<int>("to");
    const QString words = QStringLiteral("eins zwei");
    QTest::newRow("inside a word") << words << 7 << 5 << 9;
    QTest::newRow("at a word's start") << words << 5 << 5 << 9;
    QTest::newRow("on a space") << words << 4 << 4 << 5;
    QTest::newRow("start of text") << words << 0 << 0 << 4;
    // No character follows the end of the text, so the word before it is taken, as at a line end
    // below.
    QTest::newRow("end of text") << words << 9 << 5 << 9;
    QTest::newRow("empty text") << QString() << 0 << 0 << 0;
    QTest::newRow("punctuation alone") << QStringLiteral("Hallo, Welt") << 5 << 5 << 6;
    QTest::newRow("apostrophe inside") << QStringLiteral("wie geht's?") << 6 << 4 << 10;
    QTest::newRow("number with a comma") << QStringLiteral("3,5 kg") << 0 << 0 << 3;
    QTest::newRow("German umlauts") << QStringLiteral("Grüße aus Köln") << 12 << 10 << 14;
    QTest::newRow("combining marks") << QStringLiteral("Mu\u0308ller") << 1 << 0 << 7;
    QTest::newRow("emoji between letters") << QStringLiteral("ab😀cd") << 0 << 0 << 2;
    QTest::newRow("between the halves of a surrogate pair")
        << QStringLiteral("ab😀cd") << 3 << 2 << 4;
    QTest::newRow("ZWJ sequence whole") << QStringLiteral("a 👨‍👩‍👧 b") << 2 << 2 << 10;
    QTest::newRow("line end takes the word before")
        << QStringLiteral("eins\r\nzwei") << 4 << 0 << 4;
    QTest::newRow("line start") << QStringLiteral("eins\r\nzwei") << 5 << 5 << 9;
    // Position 2 lies on a line without characters, so the range is empty and takes neither break.
    QTest::newRow("empty line") << QStringLiteral("a\r\n\r\nb") << 2 << 2 << 2;
}

void TextBoundariesTest::wordAt()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(int, from);
    QFETCH(int, to);
    const TextBuffer buffer = readText(text);
    QCOMPARE(TextBoundaries(buffer).wordAt(position), std::make_pair(from, to));
}

// A line of megabytes must not be searched whole for the next step.
void TextBoundariesTest::longRunsAreSteppedInPieces()
{
    const int window = TextBoundaries::window;
    // The word is 44 letters longer than the window, so a step from 0 is cut off at the window.
    // The next one covers the 44 letters and the space, and a step back from the word's end lands
    // window positions earlier, at 44.
    const TextBuffer word(QString(window + 44, QLatin1Char('a')) + QStringLiteral(" b"));
    QCOMPARE(TextBoundaries(word).nextWord(0), window);
    QCOMPARE(TextBoundaries(word).nextWord(window), window + 45);
    QCOMPARE(TextBoundaries(word).previousWord(window + 44), 44);

    // One e with window + 9 marks is a single character of window + 10 units, and it is cut the
    // same way in both directions.
    const TextBuffer cluster(QLatin1Char('e') + QString(window + 9, QChar(0x0301)));
    QCOMPARE(TextBoundaries(cluster).nextCharacter(0), window);
    QCOMPARE(TextBoundaries(cluster).previousCharacter(window + 10), 10);
}

void TextBoundariesTest::stepsNeverSplitASurrogatePair_data()
{
    QTest::addColumn<QString>("text");
    const auto repeat = [](QStringView unit, int count) { return unit.toString().repeated(count); };
    // Clusters and words longer than the window, whose edges land on either
    // half of a pair.
    QTest::newRow("marks and tag characters in one cluster")
        << QStringLiteral("xe") + repeat(u"\u0301\U000E0021", 120) + QStringLiteral("y");
    QTest::newRow("tag characters, pairs at even positions")
        << QStringLiteral("e") + repeat(u"\U000E0021", 300);
    // With one letter ahead the first pair takes positions 1 and 2, with two letters 2 and 3, so
    // an edge at a fixed distance meets a different half in each row.
    QTest::newRow("tag characters, pairs at odd positions")
        << QStringLiteral("ae") + repeat(u"\U000E0021", 300);
    QTest::newRow("a word of astral letters") << QStringLiteral("a ") + repeat(u"\U0001D400", 300);
    QTest::newRow("emoji joined into one cluster")
        << QStringLiteral("x") + repeat(u"\U0001F468\u200D", 150) + QStringLiteral(" y");
}

// From every position, the half of a pair included: each step moves, and
// neither it nor a double click ends between the halves of a pair.
void TextBoundariesTest::stepsNeverSplitASurrogatePair()
{
    QFETCH(QString, text);
    const TextBuffer buffer(text);
    const TextBoundaries boundaries(buffer);
    const int length = buffer.length();
    // Nothing can be split at 0 or at the length; leaving both out also keeps the two index
    // accesses in range.
    const auto splits = [&](int at) {
        return at > 0 && at < length && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate();
    };
    // The first letter of the name tells the loop below the direction, so a forward step added
    // here needs a name starting with n.
    const std::pair<const char *, int (TextBoundaries::*)(int) const> steps[] = {
        {"nextCharacter", &TextBoundaries::nextCharacter},
        {"nextWord", &TextBoundaries::nextWord},
        {"previousCharacter", &TextBoundaries::previousCharacter},
        {"previousWord", &TextBoundaries::previousWord},
    };
    for (int from = 0; from <= length; ++from) {
        for (const auto &[name, step] : steps) {
            const int to = (boundaries.*step)(from);
            const bool forward = name[0] == 'n';
            // A step has to move strictly in its direction, except at the end it runs towards.
            const bool moves = forward ? to > from || from == length : to < from || from == 0;
            QVERIFY2(moves && !splits(to),
                     qPrintable(
                         QStringLiteral("%1(%2) = %3").arg(QLatin1String(name)).arg(from).arg(to)));
        }
        const auto [first, last] = boundaries.wordAt(from);
        QVERIFY2(
            !splits(first) && !splits(last),
            qPrintable(QStringLiteral("wordAt(%1) = [%2, %3)").arg(from).arg(first).arg(last)));
    }
}

// The guiless main runs the tests with a QCoreApplication, so no display is needed. Q_OBJECT in a
// .cpp file needs the .moc include below.
QTEST_GUILESS_MAIN(TextBoundariesTest)
#include "tst_textboundaries.moc"
