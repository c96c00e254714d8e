// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/PlatformError.h"
#include "core/Texts.h"
#include "files/TextFile.h"
#include "files/TextFileCodec.h"
#include "text/PairScan.h"
#include "text/TextBuffer.h"

#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <optional>
#include <sys/mman.h>
#include <thread>
#include <vector>

using namespace zw;
using namespace Qt::StringLiterals;

namespace {

// One step of a test, applied to buffer and model alike. Undo and redo use only the kind. The
// order of the fields matters, as put() fills them by position.
struct Edit
{
    enum Kind
    {
        Replace,
        Undo,
        Redo
    } kind = Replace;
    int position = 0;
    int count = 0;
    QString text;
    bool join = false;
};

Edit put(int position, int count, const QString &text, bool join = false)
{
    return {Edit::Replace, position, count, text, join};
}
// Builds a replacement that belongs to the undo step before it, so that one undo takes back both.
Edit joined(int position, int count, const QString &text)
{
    return put(position, count, text, true);
}
Edit undo()
{
    Edit e;
    e.kind = Edit::Undo;
    return e;
}
Edit redo()
{
    Edit e;
    e.kind = Edit::Redo;
    return e;
}

// Makes a failure message readable: line breaks, control characters and everything beyond ASCII
// appear as escapes. It goes by UTF-16 unit, so an emoji shows as two escapes, and a wrongly split
// pair can be seen.
QString shown(QStringView s)
{
    QString out = u"\""_s;
    for (QChar c : s) {
        if (c == u'\n')
            out += u"\\n"_s;
        else if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
            out += c;
        else
            out += u"\\u%1"_s.arg(c.unicode(), 4, 16, QChar(u'0'));
    }
    return out + u'"';
}

QString shown(const Edit &e)
{
    switch (e.kind) {
    case Edit::Undo:
        return u"undo"_s;
    case Edit::Redo:
        return u"redo"_s;
    case Edit::Replace:
        break;
    }
    // The last two markers are filled in one call, so a text that itself contains "%4" is not
    // taken for a marker.
    return u"replace(%1, %2, %3%4)"_s.arg(e.position)
        .arg(e.count)
        .arg(shown(e.text), e.join ? u", join"_s : QString());
}

// What the buffer must do, spelled out on a plain QString: whole texts
// before and after each undo step.
struct Model
{
    // `after` stays empty while the step waits for undo and is filled when undo leaves that text.
    // undoCaret is set by the step's first replacement, redoCaret by its last.
    struct Step
    {
        QString before;
        QString after;
        int undoCaret;
        int redoCaret;
    };
    QString text;
    std::vector<Step> undone;
    std::vector<Step> redone;

    void replace(int position, int count, const QString &added, bool join)
    {
        // A replacement of nothing by nothing opens no step and also leaves the redo list alone,
        // so a redo behind it still works.
        if (count == 0 && added.isEmpty())
            return;
        // Undo puts the caret behind what the step's first replacement removed.
        if (!join || undone.empty())
            undone.push_back({text, {}, position + count, 0});
        // Each joined replacement overwrites this caret. In the row "joined steps undo together"
        // it goes 4, 5, 6 and then 0 with the deletion at the start, while undoCaret stays at 3.
        undone.back().redoCaret = position + int(added.size());
        text.replace(position, count, added);
        // A new text makes the undone steps unreachable, joined or not.
        redone.clear();
    }
    int undo()
    {
        // -1 stands for nothing to undo, and the buffer has to return the same.
        if (undone.empty())
            return -1;
        Step step = std::move(undone.back());
        undone.pop_back();
        // The current text is noted here and not on each replacement, since joined ones may still
        // have changed it after the step was opened.
        step.after = text;
        text = step.before;
        redone.push_back(std::move(step));
        return redone.back().undoCaret;
    }
    int redo()
    {
        if (redone.empty())
            return -1;
        // `before` needs no update: redo is entered with exactly that text. The step goes back on
        // the undo list, so a joined replacement after a redo extends it.
        Step step = std::move(redone.back());
        redone.pop_back();
        text = step.after;
        undone.push_back(std::move(step));
        return undone.back().redoCaret;
    }
};

// Follows the buffer's notifications on a copy of the text, as the view
// does; a wrong Change shows as a wrong copy or a wrong line count.
struct Listener
{
    QString mirror;
    QString problem;
    // -1 means that no change has been announced. onChange sets it back, so each announcement
    // pairs with one change.
    int aboutPosition = -1;
    int aboutCount = -1;

    // Keeps the first problem, since a wrong notification spoils the mirror and leads to further
    // ones.
    void note(const QString &what)
    {
        if (problem.isEmpty())
            problem = what;
    }

    void attach(TextBuffer &buffer)
    {
        // The callbacks hold the addresses of this listener and of the buffer, so neither may move
        // or be destroyed while changes are still reported.
        buffer.onAboutToChange = [this](int position, int count) {
            if (aboutPosition >= 0)
                note(u"onAboutToChange twice without onChange"_s);
            aboutPosition = position;
            aboutCount = count;
        };
        buffer.onChange = [this, &buffer](const TextBuffer::Change &c) {
            // The announcement must name the same place and count as the change itself, or a view
            // would prepare for the wrong characters.
            if (c.position != aboutPosition || c.removed != aboutCount)
                note(u"onChange(%1, %2) after onAboutToChange(%3, %4)"_s.arg(c.position)
                         .arg(c.removed)
                         .arg(aboutPosition)
                         .arg(aboutCount));
            aboutPosition = aboutCount = -1;
            // Checked before the mirror is touched, since the values below serve as positions in
            // it. The change is dropped then, and the mirror stays behind.
            if (c.position < 0 || c.removed < 0 || c.added < 0 ||
                c.position + c.removed > mirror.size()) {
                note(
                    u"change out of range: %1 %2 %3"_s.arg(c.position).arg(c.removed).arg(c.added));
                return;
            }
            // The removed text comes from the mirror, which still has the old state, the added
            // text from the buffer, which already has the new one. This needs onChange to run
            // after the edit.
            const QString removed = mirror.mid(c.position, c.removed);
            const QString added = buffer.text(c.position, c.added);
            // The breaks before the position are the same before and after the change, so the old
            // text gives the right line number.
            const int line = int(QStringView(mirror).left(c.position).count(u'\n'));
            if (c.line != line || c.removedBreaks != removed.count(u'\n') ||
                c.addedBreaks != added.count(u'\n'))
                note(u"change at %1: line %2, breaks -%3 +%4; expected line %5, -%6 +%7"_s
                         .arg(c.position)
                         .arg(c.line)
                         .arg(c.removedBreaks)
                         .arg(c.addedBreaks)
                         .arg(line)
                         .arg(removed.count(u'\n'))
                         .arg(added.count(u'\n')));
            mirror.replace(c.position, c.removed, added);
        };
    }
};

// An empty string when `b` holds exactly `want`, else the first difference.
// With `sample`, positions and spans are drawn from it instead of all tried.
// Unless `anyForms` (a text read from a file), every break has the form new
// ones take.
QString mismatch(const TextBuffer &b, const QString &want, QRandomGenerator *sample = nullptr,
                 bool anyForms = false)
{
    // The whole text comes first: the checks below compare lines, characters and spans with
    // `want`, and their messages help only when the text as such agrees.
    if (b.text() != want)
        return u"text %1, expected %2"_s.arg(shown(b.text()), shown(want));
    if (b.length() != want.size())
        return u"length %1, expected %2"_s.arg(b.length()).arg(want.size());
    const int length = int(want.size());

    // A plain line index to compare with. For "a\n\nb" the starts are 0, 2, 3 and the ends 1, 2,
    // 4; an end lies in front of its break, and the last one is the length.
    std::vector<int> starts{0};
    for (int i = 0; i < length; ++i) {
        if (want[i] == u'\n')
            starts.push_back(i + 1);
    }
    const int lines = int(starts.size());
    std::vector<int> ends;
    for (std::size_t line = 1; line < starts.size(); ++line)
        ends.push_back(starts[line] - 1);
    ends.push_back(length);
    // The loop below asks for each of these lines by number, so a wrong count has to end the check
    // here.
    if (b.lineCount() != lines)
        return u"%1 lines, expected %2"_s.arg(b.lineCount()).arg(lines);
    const auto lineOf = [&](int p) {
        return int(std::upper_bound(starts.begin(), starts.end(), p) - starts.begin()) - 1;
    };
    std::vector<int> probes;
    for (int line = 0; line < lines; ++line) {
        const int end = ends[std::size_t(line)];
        if (b.lineStart(line) != starts[line] || b.lineEnd(line) != end ||
            b.lineLength(line) != end - starts[line])
            return u"line %1 runs %2..%3 (%4), expected %5..%6"_s.arg(line)
                .arg(b.lineStart(line))
                .arg(b.lineEnd(line))
                .arg(b.lineLength(line))
                .arg(starts[line])
                .arg(end);
        // The last line has no break to ask about.
        if (!anyForms && line + 1 < lines && b.lineBreak(line) != b.newLineBreak())
            return u"line %1 has a break of another form"_s.arg(line);
        // Starts and ends are tried even with a sample, since a lookup is most easily off by one
        // there.
        probes.push_back(starts[line]);
        probes.push_back(end);
    }
    // 16 random positions keep the check quick on long texts; the bound length + 1 lets the end
    // itself be drawn.
    if (sample) {
        for (int i = 0; i < 16; ++i)
            probes.push_back(sample->bounded(length + 1));
    } else {
        // Every position from 0 to the length replaces the line ends gathered so far, which are
        // among them. The vector may shrink: an empty text has two probes for its one line and
        // keeps one.
        probes.resize(std::size_t(length) + 1);
        for (int p = 0; p <= length; ++p)
            probes[std::size_t(p)] = p;
    }
    for (int p : probes) {
        if (b.lineAt(p) != lineOf(p))
            return u"lineAt(%1) = %2, expected %3"_s.arg(p).arg(b.lineAt(p)).arg(lineOf(p));
        // Behind the last character the buffer answers with a null QChar, just as it does for -1
        // below.
        const QChar c = p < length ? want[p] : QChar();
        if (b.at(p) != c)
            return u"at(%1) = %2, expected %3"_s.arg(p).arg(shown(QString(b.at(p))),
                                                            shown(QString(c)));
    }
    if (b.at(-1) != QChar())
        return u"at(-1) is a character"_s;

    const auto spanDiffers = [&](int p, int n) {
        return b.text(p, n) != QStringView(want).mid(p, n);
    };
    if (sample) {
        // The start is drawn first and the count from what is left, so a span may be empty or
        // reach the end but not pass it.
        for (int i = 0; i < 8; ++i) {
            const int p = sample->bounded(length + 1);
            const int n = sample->bounded(length - p + 1);
            if (spanDiffers(p, n))
                return u"text(%1, %2) = %3"_s.arg(p).arg(n).arg(shown(b.text(p, n)));
        }
    } else {
        // Tries every span, empty ones included: 66 for a text of 10 characters. The number grows
        // with the square of the length, so long texts need a sample.
        for (int p = 0; p <= length; ++p) {
            for (int n = 0; p + n <= length; ++n) {
                if (spanDiffers(p, n))
                    return u"text(%1, %2) = %3"_s.arg(p).arg(n).arg(shown(b.text(p, n)));
            }
        }
    }

    int expectedLine = 0;
    QString lengthProblem;
    b.forEachLineLength([&](int line, int n) {
        // Lines must come in order from 0 without a gap. An unknown line number counts as a
        // problem before the lengths are looked up, which keeps the index within `ends`.
        const bool known = line == expectedLine && line < lines;
        if (lengthProblem.isEmpty() &&
            (!known || n != ends[std::size_t(line)] - starts[std::size_t(line)]))
            lengthProblem = u"forEachLineLength gave line %1 length %2"_s.arg(line).arg(n);
        ++expectedLine;
    });
    if (!lengthProblem.isEmpty())
        return lengthProblem;
    // The callback notices a wrong or surplus line but not one that never came; the count does.
    if (expectedLine != lines)
        return u"forEachLineLength gave %1 lines"_s.arg(expectedLine);

    QString joinedRuns;
    for (const TextRun &run : b.runs()) {
        // A run brings UTF-16 text or single bytes, and adding both covers either form. The bytes
        // go through narrowChar, since those from 0x80 on need not equal the character's number.
        joinedRuns += run.text;
        for (const char byte : run.narrow)
            joinedRuns += QChar(narrowChar(uchar(byte)));
    }
    if (joinedRuns != want)
        return u"runs() give %1"_s.arg(shown(joinedRuns));
    return {};
}

// The buffer, its model and a listener, stepped together.
struct Harness
{
    TextBuffer buffer;
    Model model;
    Listener listener;

    explicit Harness(const QString &start) : Harness(TextBuffer(start), start) {}
    // The buffer is moved in before the listener is attached, as the callbacks keep its address.
    // Mirror and model start from the same text, which must be what the buffer holds.
    Harness(TextBuffer &&b, const QString &start) : buffer(std::move(b))
    {
        model.text = listener.mirror = start;
        listener.attach(buffer);
    }
    // A copied buffer would go on notifying the listener of the first harness. Declaring this
    // constructor also leaves the class without an implicit move.
    Harness(const Harness &) = delete;

    // Takes the step on buffer and model and compares the caret positions returned. Texts are
    // compared by check(), so callers run that next.
    QString apply(const Edit &e)
    {
        // A replacement compares no caret; both values stay 0 and agree.
        int caret = 0;
        int expectedCaret = 0;
        switch (e.kind) {
        case Edit::Replace:
            buffer.replace(e.position, e.count, e.text, e.join);
            model.replace(e.position, e.count, e.text, e.join);
            break;
        case Edit::Undo:
            caret = buffer.undo();
            expectedCaret = model.undo();
            break;
        case Edit::Redo:
            caret = buffer.redo();
            expectedCaret = model.redo();
            break;
        }
        if (caret != expectedCaret)
            return u"returned %1, expected %2"_s.arg(caret).arg(expectedCaret);
        return {};
    }

    // Compares everything visible from outside after a step: contents, undo and redo state, then
    // what the listener heard. `sample` and `anyForms` go on to mismatch().
    QString check(QRandomGenerator *sample = nullptr, bool anyForms = false) const
    {
        if (QString m = mismatch(buffer, model.text, sample, anyForms); !m.isEmpty())
            return m;
        if (buffer.canUndo() != !model.undone.empty() || buffer.canRedo() != !model.redone.empty())
            return u"canUndo %1 canRedo %2"_s.arg(buffer.canUndo()).arg(buffer.canRedo());
        // The listener's own note comes before the mirror, as it names the change that went wrong
        // and not just the resulting text.
        if (!listener.problem.isEmpty())
            return listener.problem;
        if (listener.mirror != model.text)
            return u"notifications lead to %1"_s.arg(shown(listener.mirror));
        return {};
    }
};

// Plain search to compare find() with: it tries each start and folds case unit by unit, so lengths
// never change and halves of a pair only match themselves. A negative start counts as 0, and an
// empty needle has no match.
int modelFind(const QString &text, QStringView needle, int from)
{
    const auto fold = [](QChar c) { return QChar::toCaseFolded(c.unicode()); };
    for (qsizetype p = std::max(from, 0); !needle.isEmpty() && p + needle.size() <= text.size();
         ++p) {
        qsizetype i = 0;
        while (i < needle.size() && fold(text[p + i]) == fold(needle[i]))
            ++i;
        if (i == needle.size())
            return int(p);
    }
    return -1;
}

// Lists the breaks of a file in order: "a\r\nb\rc\n" gives "CrLf Cr Lf". Looking at bytes is
// enough for UTF-8 and Windows-1252, as neither uses CR or LF inside another character.
QString breakForms(const QByteArray &bytes)
{
    QStringList forms;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Looking ahead for LF keeps CRLF from counting as a Cr and a Lf; the index then skips the
        // LF.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            forms << u"CrLf"_s;
            ++i;
        } else if (bytes[i] == '\r') {
            forms << u"Cr"_s;
        } else if (bytes[i] == '\n') {
            forms << u"Lf"_s;
        }
    }
    return forms.join(u' ');
}

// The same list from the buffer's side, so that the two can be compared. The last line ends
// without a break and is left out.
QString breakForms(const TextBuffer &b)
{
    QStringList forms;
    for (int line = 0; line + 1 < b.lineCount(); ++line) {
        const LineBreak lb = b.lineBreak(line);
        forms << (lb == LineBreak::Lf ? u"Lf"_s : lb == LineBreak::CrLf ? u"CrLf"_s : u"Cr"_s);
    }
    return forms.join(u' ');
}

QByteArray encoded(const TextBuffer &b, const TextFormat &format)
{
    // The runs need a name of their own, since the span passed on only refers to them.
    const std::vector<TextRun> runs = b.runs();
    return TextFileCodec::encode(std::span<const TextRun>(runs), format).bytes;
}

// One piece per character: inserting from the back at 0 leaves no two
// neighbours adjacent in the typing chunk.
TextBuffer inPieces(const QString &text)
{
    TextBuffer b;
    // "abc" goes in as c, b, a, each at position 0. The test moves backwards through the text, and
    // i is lowered before its use, so an empty text inserts nothing.
    for (qsizetype i = text.size(); i-- > 0;)
        b.replace(0, 0, QStringView(text).mid(i, 1));
    return b;
}

} // namespace

// Lets a QList<Edit> travel through a test table. The macro has to stand outside any namespace,
// while Edit is still visible here.
Q_DECLARE_METATYPE(QList<Edit>)

class TestTextBuffer : public QObject
{
    Q_OBJECT

private slots:
    // A slot ending in _data fills the table for the one named without it, which then runs once
    // per row.
    void editing_data();
    void editing();
    void lineBreaksKeepTheirForm_data();
    void lineBreaksKeepTheirForm();
    void snapshotKeepsItsText();
    void snapshotReadOnAThreadWhileTyping();
    void narrowStorageReadsAsWide_data();
    void narrowStorageReadsAsWide();
    void lineIndexOverLongTexts_data();
    void lineIndexOverLongTexts();
    void find_data();
    void find();
    void findAtEveryOffset_data();
    void findAtEveryOffset();
    void pairScanKernelsAgree();
    void tooLongThrowsAndChangesNothing();
    void fuzz_data();
    void fuzz();
};

void TestTextBuffer::editing_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QList<Edit>>("edits");

    // After the first edit the text is "aXYbc\ndef", so position 6 is the start of the second
    // line, right behind the break.
    QTest::newRow("type into a line")
        << u"abc\ndef"_s << QList<Edit>{put(1, 0, u"XY"_s), put(6, 0, u"z"_s)};
    QTest::newRow("insert line breaks")
        << u"abc\ndef"_s
        << QList<Edit>{put(2, 0, u"\n"_s), put(0, 0, u"\n\n"_s), put(9, 0, u"\n"_s)};
    // Positions 1 to 4 are "b\ncd", so one of the two breaks goes and "a\nef" is left.
    QTest::newRow("delete across a break, undo, redo")
        << u"ab\ncd\nef"_s << QList<Edit>{put(1, 4, {}), undo(), redo(), undo()};
    // Two breaks go and two come, so the number of lines stays 3 while the starts move: the result
    // is "onX\nY\nhree".
    QTest::newRow("replace breaks by breaks")
        << u"one\ntwo\nthree"_s << QList<Edit>{put(2, 7, u"X\nY\n"_s), undo(), redo()};
    QTest::newRow("delete a break alone")
        << u"a\nb\n\nc"_s << QList<Edit>{put(1, 1, {}), put(2, 1, {}), undo(), undo()};
    // Four insertions cut the text into pieces, and removing 17 characters from 1 then takes all
    // four out at once. The later deletion works on what undo put back.
    QTest::newRow("edits across many pieces") << u"0123456789\n0123456789"_s
                                              << QList<Edit>{put(2, 0, u"a"_s),
                                                             put(5, 0, u"b\n"_s),
                                                             put(9, 0, u"c"_s),
                                                             put(14, 0, u"d"_s),
                                                             put(1, 17, u"-"_s),
                                                             undo(),
                                                             put(3, 9, {}),
                                                             undo(),
                                                             undo()};
    // Four keystrokes in a row give "xhe\nly"; deleting "e\n" from the middle cuts what was typed
    // in two, and undo has to bring it together again.
    QTest::newRow("typing joins pieces, then delete inside") << u"xy"_s
                                                             << QList<Edit>{put(1, 0, u"h"_s),
                                                                            put(2, 0, u"e"_s),
                                                                            put(3, 0, u"\n"_s),
                                                                            put(4, 0, u"l"_s),
                                                                            put(2, 2, {}),
                                                                            undo(),
                                                                            undo()};
    // Three joined edits belong to the step of the first: one undo goes from "bcde\n" back to
    // "abc" with the caret at 3, and redo returns 0.
    QTest::newRow("joined steps undo together") << u"abc"_s
                                                << QList<Edit>{put(3, 0, u"d"_s),
                                                               joined(4, 0, u"e"_s),
                                                               joined(5, 0, u"\n"_s),
                                                               joined(0, 1, {}),
                                                               undo(),
                                                               redo(),
                                                               undo(),
                                                               put(1, 1, u"B"_s),
                                                               undo()};
    // With no step to join, the edit opens one, so undo returns 0 and redo returns 2.
    QTest::newRow("join with no step before")
        << QString() << QList<Edit>{joined(0, 0, u"x\n"_s), undo(), redo()};
    // Three edits meet one undo and one redo too many; the surplus ones must return -1 and change
    // nothing.
    QTest::newRow("redo after several undos") << u"x"_s
                                              << QList<Edit>{put(1, 0, u"1"_s),
                                                             put(2, 0, u"\n2"_s),
                                                             put(4, 0, u"3"_s),
                                                             undo(),
                                                             undo(),
                                                             redo(),
                                                             undo(),
                                                             undo(),
                                                             undo(),
                                                             redo(),
                                                             redo(),
                                                             redo(),
                                                             redo()};
    // The redo behind the new edit finds nothing and returns -1, and the undo then takes back ">"
    // alone.
    QTest::newRow("a new edit clears redo")
        << u"hello"_s
        << QList<Edit>{put(5, 0, u" world"_s), undo(), put(0, 0, u">"_s), redo(), undo()};
    // The first undo finds no step although a replacement came before. The empty one at the end
    // leaves the undone "d" in place for redo.
    QTest::newRow("a replace that changes nothing is no step")
        << u"abc"_s
        << QList<Edit>{put(1, 0, {}), undo(), put(3, 0, u"d"_s), undo(), put(0, 0, {}), redo()};
    // The buffer edits UTF-16 units and does not protect pairs: x goes in at 2, between two
    // halves, and the last replacement takes a break and the first half of the emoji behind it.
    // Undo must bring the halves back together.
    QTest::newRow("surrogate pairs") << u"a😀b\n😀"_s
                                     << QList<Edit>{put(1, 0, u"😀"_s),
                                                    put(5, 0, u"\n"_s),
                                                    put(2, 0, u"x"_s),
                                                    joined(2, 1, {}),
                                                    put(1, 2, {}),
                                                    put(5, 2, u"\U0001F600\n"_s),
                                                    undo(),
                                                    undo()};
    QTest::newRow("combining marks") << u"e\u0301\na\u0308"_s
                                     << QList<Edit>{put(1, 0, u"\u0302"_s), put(3, 0, u"\n"_s),
                                                    put(0, 2, u"o"_s), undo(), redo()};
    // Qt and Unicode treat both as separators of lines or paragraphs, but here they count as
    // ordinary characters and "\n" alone divides lines.
    QTest::newRow("U+2028 and U+2029 are no line breaks")
        << u"a\u2028b\u2029c"_s
        << QList<Edit>{put(2, 0, u"\n"_s), put(0, 1, u"\u2029\u2028"_s), undo()};
    // The literal knows its length, so the NULs inside do not end it: the start text has four
    // characters.
    QTest::newRow("U+FDD0 and NUL are characters")
        << u"\0\uFDD0\n\0"_s
        << QList<Edit>{put(1, 0, u"\0"_s), put(0, 0, u"\uFDD0\n"_s), put(4, 2, u"\0\0"_s), undo(),
                       undo()};
    QTest::newRow("empty text")
        << QString()
        << QList<Edit>{put(0, 0, u"\n"_s), put(0, 1, {}), undo(), redo(), undo(), undo()};
    // The text has 7 characters, 8 with the A, so Z goes in exactly at the end and the break
    // behind it at 9. Deleting 2 from 7 later removes both again.
    QTest::newRow("edits at 0 and at the end")
        << u"mid\ndle"_s << QList<Edit>{put(0, 0, u"A"_s), put(8, 0, u"Z"_s), put(9, 0, u"\n"_s),
                                        put(0, 1, {}),     put(7, 2, {}),     put(0, 0, u"\n"_s)};
    QTest::newRow("delete everything")
        << u"a\nb\nc"_s << QList<Edit>{put(0, 5, {}), undo(), redo(), put(0, 0, u"new\n"_s),
                                       put(0, 4, {}), undo(), undo()};
    QTest::newRow("delete everything typed")
        << u""_s
        << QList<Edit>{put(0, 0, u"ab"_s), put(2, 0, u"\n"_s), put(0, 3, {}), put(0, 0, u"c"_s),
                       undo()};
}

void TestTextBuffer::editing()
{
    QFETCH(QString, start);
    QFETCH(QList<Edit>, edits);

    // The harness is checked without a sample, that is at each position and with each span, which
    // is why the rows have short texts.
    Harness h(start);
    QString problem = h.check();
    QVERIFY2(problem.isEmpty(), qPrintable(u"at the start: "_s + problem));
    for (qsizetype i = 0; i < edits.size(); ++i) {
        problem = h.apply(edits[i]);
        if (problem.isEmpty())
            problem = h.check();
        QVERIFY2(problem.isEmpty(),
                 qPrintable(u"step %1, %2: %3"_s.arg(i).arg(shown(edits[i]), problem)));
    }
    // Every earlier text again on the way back, and every later one on the way forward.
    for (int pass = 0; pass < 2; ++pass) {
        const Edit e = pass == 0 ? undo() : redo();
        // Asks the buffer and not the model whether to go on; check() has already compared the two
        // answers.
        while (pass == 0 ? h.buffer.canUndo() : h.buffer.canRedo()) {
            problem = h.apply(e);
            if (problem.isEmpty())
                problem = h.check();
            QVERIFY2(problem.isEmpty(), qPrintable(shown(e) + u": "_s + problem));
        }
        // One step past the end of the history: buffer and model must both return -1.
        QVERIFY2(h.apply(e).isEmpty(), "undo or redo with nothing to do");
    }
}

void TestTextBuffer::lineBreaksKeepTheirForm_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("added");
    QTest::addColumn<QByteArray>("expected");

    // Three breaks are CrLf, two Cr and one Lf, so new ones come out as CrLf.
    const QByteArray mixed = "one\r\ntwo\rthree\nfour\r\n\r\nfive\rsix";
    QTest::newRow("type into a line") << mixed << 2 << 2 << 0 << u"XY"_s
                                      << QByteArray("one\r\ntwo\rthXYree\nfour\r\n\r\nfive\rsix");
    QTest::newRow("new break takes the dominant form")
        << mixed << 2 << 2 << 0 << u"\n"_s
        << QByteArray("one\r\ntwo\rth\r\nree\nfour\r\n\r\nfive\rsix");
    QTest::newRow("delete a break") << mixed << 1 << 3 << 1 << QString()
                                    << QByteArray("one\r\ntwothree\nfour\r\n\r\nfive\rsix");
    // The text in the buffer is the same before and after, only the form changes: the Lf behind
    // "three" is replaced by a new break and so becomes CrLf.
    QTest::newRow("replace a break") << mixed << 2 << 5 << 1 << u"\n"_s
                                     << QByteArray("one\r\ntwo\rthree\r\nfour\r\n\r\nfive\rsix");
    // Each break counts as one character here, whatever its form: 4 for "two", 6 for "three", 5
    // for "four" and 1 for the empty line make 16.
    QTest::newRow("delete lines of every form")
        << mixed << 1 << 0 << 16 << QString() << QByteArray("one\r\nfive\rsix");
    QTest::newRow("all CrLf") << QByteArray("eins\r\nzwei\r\n") << 1 << 2 << 0 << u"\n"_s
                              << QByteArray("eins\r\nzw\r\nei\r\n");
    // Cr is ahead with two breaks against one of each other form. The Lf at the end of the file
    // was not edited and stays.
    QTest::newRow("cr dominant, final break") << QByteArray("a\rb\rc\r\nd\n") << 3 << 0 << 0
                                              << u"x\n"_s << QByteArray("a\rb\rc\r\nx\rd\n");
    // The two bytes after "Gr" are no valid UTF-8, so the file is read as Windows-1252, and the
    // added ö has to be saved as the single byte F6.
    QTest::newRow("windows-1252") << QByteArray("Gr\xFC\xDF\r\nzwei\n") << 1 << 0 << 0 << u"ö"_s
                                  << QByteArray("Gr\xFC\xDF\r\n\xF6zwei\n");
}

void TestTextBuffer::lineBreaksKeepTheirForm()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(int, removed);
    QFETCH(QString, added);
    QFETCH(QByteArray, expected);

    DecodedText decoded = TextFileCodec::decode(bytes);
    // Taken before `decoded` is moved into the buffer, as encoding needs it later.
    const TextFormat format = decoded.format;
    TextBuffer buffer(std::move(decoded));
    QCOMPARE(breakForms(buffer), breakForms(bytes));
    // Without an edit the file must come back byte for byte; otherwise the comparisons below could
    // not tell an edit's effect from a loss in reading.
    QCOMPARE(encoded(buffer, format), bytes);

    buffer.replace(buffer.lineStart(line) + column, removed, added);
    QCOMPARE(encoded(buffer, format), expected);
    QCOMPARE(breakForms(buffer), breakForms(expected));
    // Typing a break anew would give it the dominant form, so undo has to restore the old one
    // along with the text.
    buffer.undo();
    QCOMPARE(encoded(buffer, format), bytes);
    QCOMPARE(breakForms(buffer), breakForms(bytes));
    buffer.redo();
    QCOMPARE(encoded(buffer, format), expected);
}

// A file read from disk keeps most of its text one byte per character. Every
// question and every edit gets the answer the all-UTF-16 form gives, and the
// file saves back byte for byte.
void TestTextBuffer::narrowStorageReadsAsWide_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("anyWide");
    // Windows-1252 letters and quotes are narrow; an arrow or an emoji is not.
    const QByteArray narrow = "Gr\xC3\xBC\xC3\x9F"
                              "e \xE2\x80\x9EZitat\xE2\x80\x9C 5 \xE2\x82\xAC\r\n";
    // Long narrow parts alternate with short wide ones, and the three forms of line break all
    // occur, so lookups have to cross from one store to the other. The text ends without a break
    // and with a wide character.
    QByteArray mixed = narrow.repeated(2000);
    mixed += "Pfeil \xE2\x86\x92 und \xF0\x9F\x98\x80\n";
    mixed += QByteArray("lf-Zeile \xC3\xA4\n").repeated(3000) + "einsam\rCR\r\n";
    mixed += "\xE2\x86\x92" + narrow.repeated(3000) + "Ende ohne Umbruch \xE2\x86\x92";
    QTest::newRow("UTF-8, narrow and wide stretches") << mixed << true;
    // The literal is split behind \xDF because a hex escape takes in as many hex digits as follow,
    // and the next letter is an e.
    QTest::newRow("Windows-1252, all narrow") << QByteArray("Gr\xFC\xDF"
                                                            "e \x84Zitat\x93 \x80 \x81\r\n")
                                                     .repeated(5000)
                                              << false;
    // A single byte that is no UTF-8 between two long narrow parts; it must survive saving like
    // the rest.
    QTest::newRow("UTF-8 with a stray byte")
        << narrow.repeated(3000) + "\xFF" + narrow.repeated(3000) << true;
}

void TestTextBuffer::narrowStorageReadsAsWide()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, anyWide);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(u"datei.txt"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();

    DecodedText read = TextFile::readFile(file.fileName());
    DecodedText plainRead = TextFileCodec::decode(bytes);
    // Decoding from memory gives no stretches, which makes this the UTF-16 side of the comparison.
    QVERIFY(plainRead.stretches.empty());
    QCOMPARE(read.format, plainRead.format);
    // Most of it narrow, really.
    QVERIFY(read.narrow.size() > read.length() / 2);
    // Without a wide character the UTF-16 text must be empty; with one it must not be.
    QCOMPARE(read.text.isEmpty(), !anyWide);
    // Both texts are moved into buffers next, and the format is still needed for saving.
    const TextFormat format = read.format;
    TextBuffer compact(std::move(read));
    TextBuffer plain(std::move(plainRead));

    QCOMPARE(compact.length(), plain.length());
    QCOMPARE(compact.lineCount(), plain.lineCount());
    QCOMPARE(breakForms(compact), breakForms(plain));
    QCOMPARE(compact.text(), plain.text());
    // Steps of 97 lines and 1009 characters spread the samples over the whole text without making
    // the test slow.
    for (int line = 0; line < plain.lineCount(); line += 97)
        QCOMPARE(compact.lineStart(line), plain.lineStart(line));
    for (int position = 0; position < plain.length(); position += 1009) {
        QCOMPARE(compact.at(position), plain.at(position));
        QCOMPARE(compact.lineAt(position), plain.lineAt(position));
        // Near the end the 70 characters reach past the text, and both buffers must cut them off
        // alike.
        QCOMPARE(compact.text(position, 70), plain.text(position, 70));
    }
    QCOMPARE(encoded(compact, format), bytes);

    // The needles differ in case from the text, contain line breaks, narrow signs or wide
    // characters, and "fehlt" does not occur. Starting every 331 characters asks for the same
    // match from many distances.
    for (const QString &needle : {u"ZITAT“ 5"_s, u"→ UND 😀"_s, u"e\nlf"_s, u"\u0081\n"_s,
                                  u"UMBRUCH"_s, u"fehlt"_s, u"€\ngrüße"_s}) {
        for (int from = 0; from < plain.length(); from += 331)
            QCOMPARE(compact.find(needle, from), plain.find(needle, from));
    }

    // Edits across the stores, undone.
    const int middle = plain.length() / 2;
    for (TextBuffer *buffer : {&compact, &plain}) {
        // The shortest row has 5000 times 18 characters, 90000 in all, so the 40000 removed from
        // 44995 on still fit. A shorter row added to the table could break this.
        buffer->replace(middle - 5, 40000, u"→\nÄ"_s);
        buffer->replace(3, 0, u"x"_s);
    }
    QCOMPARE(compact.text(), plain.text());
    QCOMPARE(encoded(compact, format), encoded(plain, format));
    while (compact.canUndo())
        compact.undo();
    // Undo must bring back the text and also the form of each break among the 40000 characters.
    QCOMPARE(encoded(compact, format), bytes);
}

void TestTextBuffer::snapshotKeepsItsText()
{
    const QByteArray bytes = "one\r\ntwo\rthree\nfour";
    DecodedText decoded = TextFileCodec::decode(bytes);
    const TextFormat format = decoded.format;
    TextBuffer buffer(std::move(decoded));
    // Typed first, so that the snapshot shares the chunk the buffer types into next.
    buffer.replace(3, 0, u"!"_s);
    const QString text = buffer.text();
    const QByteArray snapBytes = "one!\r\ntwo\rthree\nfour";

    // A snapshot takes the text but not the history, so it starts with nothing to undo.
    TextBuffer snap = buffer.snapshot();
    QVERIFY(!snap.canUndo());
    // This goes in right behind the "!", where the snapshot's text ends in the shared chunk; the
    // new characters must not show up there.
    buffer.replace(4, 0, u"more\n"_s);
    // After "more\n" the third line is "two", so this removes the Cr break that the snapshot must
    // still report.
    buffer.replace(buffer.lineEnd(2), 1, {});
    buffer.replace(0, 0, QString(100000, u'x'));
    buffer.replace(0, buffer.length(), u"gone"_s);
    QCOMPARE(snap.text(), text);
    QCOMPARE(encoded(snap, format), snapBytes);
    QCOMPARE(breakForms(snap), breakForms(snapBytes));

    // Goes back past the "!" as well, so the buffer ends at the bytes of the file while the
    // snapshot keeps its own.
    while (buffer.canUndo())
        buffer.undo();
    QCOMPARE(encoded(buffer, format), bytes);
    QCOMPARE(encoded(snap, format), snapBytes);

    // Edits to the snapshot and to the buffer do not reach each other.
    snap.replace(4, 0, u"?\n"_s);
    buffer.replace(3, 0, u"#\n"_s);
    // The file has one break of each form, and with this tie a new one comes out as CrLf, in the
    // snapshot as in the buffer.
    QCOMPARE(encoded(snap, format), QByteArray("one!?\r\n\r\ntwo\rthree\nfour"));
    QCOMPARE(encoded(buffer, format), QByteArray("one#\r\n\r\ntwo\rthree\nfour"));
    // The snapshot's own edit can be undone; the caret returns to 4, where "?" was put in.
    QCOMPARE(snap.undo(), 4);
    QCOMPARE(encoded(snap, format), snapBytes);
}

// Printing and saving read their snapshot on a worker thread while the user
// goes on typing into the buffer it was taken from.
void TestTextBuffer::snapshotReadOnAThreadWhileTyping()
{
    TextBuffer buffer(TextFileCodec::decode("Kopf\r\nzweite Zeile\r\n"));
    // Typed lines at the end: the snapshot's last pieces lie in the chunk
    // typing goes on in.
    for (int i = 0; i < 40; ++i)
        buffer.replace(buffer.length(), 0, u"Zeile %1\n"_s.arg(i));
    const TextBuffer snap = buffer.snapshot();
    // What the reader expects is collected before it starts and not changed until it has ended, so
    // reading it needs no lock.
    const QString text = buffer.text();
    const int lines = buffer.lineCount();
    std::vector<int> starts;
    for (int line = 0; line < lines; ++line)
        starts.push_back(buffer.lineStart(line));

    // `reading` says that the reader has finished a round, so typing overlaps with its work;
    // `typed` lets the reader stop.
    std::atomic<bool> reading = false;
    std::atomic<bool> typed = false;
    QString problem; // the reader's; read after the join
    std::thread reader([&] {
        // Reads at least two rounds and goes on as long as typing lasts, unless a problem turns
        // up.
        for (int round = 0; problem.isEmpty() && (round < 2 || !typed); ++round) {
            for (int line = 0; line < lines && problem.isEmpty(); ++line) {
                const int start = starts[std::size_t(line)];
                const int read = snap.lineStart(line);
                const int lineOf = snap.lineAt(start);
                if (read != start || lineOf != line)
                    problem = u"line %1 starts at %2, expected %3; lineAt(%3) = %4"_s.arg(line)
                                  .arg(read)
                                  .arg(start)
                                  .arg(lineOf);
            }
            if (problem.isEmpty() && (snap.lineCount() != lines || snap.text() != text))
                problem = u"the snapshot reads %1"_s.arg(shown(snap.text()));
            // Set after a failed round too, or the loop waiting below would never end.
            reading = true;
        }
    });
    while (!reading)
        std::this_thread::yield();
    // Keystrokes at the end, now and then in the middle, a line break every
    // fourth: the typing chunk's breaks move to larger storage several times.
    for (int i = 0; i < 4000; ++i) {
        // Each 16th edit goes to the start of the middle line, which shifts the breaks behind it.
        // Those edits are line breaks themselves, since a multiple of 16 is also one of 4.
        const int at = i % 16 ? buffer.length() : buffer.lineStart(lines / 2);
        buffer.replace(at, 0, i % 4 ? u"x"_s : u"\n"_s);
    }
    typed = true;
    // The join has to come before `problem` is read, as it is a plain string written by the other
    // thread.
    reader.join();

    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(snap.text(), text);
    // 4000 edits with a break on each fourth add 1000 lines, wherever they went in.
    QCOMPARE(buffer.lineCount(), lines + 1000);
}

void TestTextBuffer::lineIndexOverLongTexts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // 5000 breaks make 5001 empty lines, so each position is a line start.
    QTest::newRow("nothing but line breaks") << QByteArray(5000, '\n');
    QByteArray edges;
    // The lengths lie just below, at and just above 1024 and 2048. Odd ones end in CRLF and even
    // ones in LF, so both forms meet these edges.
    for (const int length : {1022, 1023, 1024, 1025, 2047, 2048, 2049})
        edges += QByteArray(length, 'x') + (length % 2 ? "\r\n" : "\n");
    QTest::newRow("lines around a thousand and two thousand") << edges.repeated(3);
    QTest::newRow("long lines and one of each form") << QByteArray(5000, 'a') + "\n" +
                                                            QByteArray(3000, 'b') + "\r" +
                                                            QByteArray(2500, 'c') + "\r\n";
    // The parts after the arrows have 18000 breaks, 6000 each, the narrow lines at the end 10000.
    QTest::newRow("both stores, most breaks in the wide one")
        << ("\xE2\x86\x92" + QByteArray("\n\r\n").repeated(3000)).repeated(3) +
               QByteArray("b\n").repeated(10000);
    QTest::newRow("both stores, breaks in each")
        << (QByteArray("Zeile \xC3\xA4\n").repeated(2500) + "\xE2\x86\x92\r\n\r\n").repeated(3);
}

// Where the lines are, read as a file and typed, before and after edits and
// their undoing, in texts long enough that lookups leave the first thousand
// characters.
void TestTextBuffer::lineIndexOverLongTexts()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(u"zeilen.txt"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    const QString text = TextFileCodec::decode(bytes).text;

    // A fixed seed makes each run take the same edits. The generator is not reset between the two
    // passes, so the typed text gets other edits than the file.
    QRandomGenerator rng(7);
    for (const bool typed : {false, true}) {
        Harness h(typed ? TextBuffer(text) : TextBuffer(TextFile::readFile(file.fileName())), text);
        // The text is too long to try each position, so a sample is drawn. The file has breaks of
        // several forms, the typed text one form alone, and so only the file is let off that
        // check.
        QString problem = h.check(&rng, !typed);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        if (!typed)
            QCOMPARE(breakForms(h.buffer), breakForms(bytes));
        for (int step = 0; step < 24 && problem.isEmpty(); ++step) {
            Edit e;
            const int length = int(h.model.text.size());
            e.position = rng.bounded(length + 1);
            // Removes up to 3000 characters, never past the end, which is enough to take out whole
            // stretches of lines.
            e.count = rng.bounded(std::min(length - e.position, 3000) + 1);
            // Each third step only deletes; the others add 1 to 399 times two breaks, as the upper
            // bound is not drawn.
            e.text = step % 3 == 0 ? QString() : u"ab\n\n"_s.repeated(rng.bounded(1, 400));
            problem = h.apply(e);
            if (problem.isEmpty())
                problem = h.check(&rng, !typed);
            QVERIFY2(problem.isEmpty(),
                     qPrintable(u"step %1, %2: %3"_s.arg(step).arg(shown(e), problem)));
        }
        while (h.buffer.canUndo()) {
            problem = h.apply(undo());
            if (problem.isEmpty())
                problem = h.check(&rng, !typed);
            QVERIFY2(problem.isEmpty(), qPrintable(u"undo: "_s + problem));
        }
        // After undoing everything the forms must match the file again, which check() did not
        // compare for this pass.
        if (!typed)
            QCOMPARE(breakForms(h.buffer), breakForms(bytes));
    }
}

void TestTextBuffer::find_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<QList<int>>("hits");

    QTest::newRow("HAUS finds Haus") << u"im Haus, am HAUS"_s << u"HAUS"_s << QList<int>{3, 12};
    QTest::newRow("Haus finds HAUS") << u"Das HAUS am See"_s << u"haus"_s << QList<int>{4};
    QTest::newRow("umlauts") << u"Kein ÄRGER, nur ärger"_s << u"ärger"_s << QList<int>{5, 16};
    // Case is folded but accents are not: the last word has an accented iota and is no hit.
    QTest::newRow("Greek, accents count")
        << u"η ΣΟΦΙΑ και η σοφία"_s << u"σοφια"_s << QList<int>{2};
    // The final sigma of the second word folds to the same letter as the others, so both words
    // match.
    QTest::newRow("Greek final sigma") << u"ΟΔΟΣ οδος"_s << u"οδοσ"_s << QList<int>{0, 5};
    QTest::newRow("Cyrillic") << u"Москва ЖДЁТ, ждёт"_s << u"ждёт"_s << QList<int>{7, 13};
    // The Kelvin sign folds to k although it lies far from ASCII, so a search for a plain letter
    // must find it.
    QTest::newRow("Kelvin sign") << u"5 \u212A, 6 K, 7 k"_s << u"k"_s << QList<int>{2, 7, 12};
    QTest::newRow("match at 0") << u"Abc abc"_s << u"aBC"_s << QList<int>{0, 4};
    // The next search starts one behind the last hit, so hits may overlap: five letters hold four
    // pairs.
    QTest::newRow("overlapping") << u"aAaAa"_s << u"aa"_s << QList<int>{0, 1, 2, 3};
    QTest::newRow("overlapping, long") << u"0123456789abcdeAAAAAAAAAAAxyz"_s << u"aaaa"_s
                                       << QList<int>{15, 16, 17, 18, 19, 20, 21, 22};
    QTest::newRow("match at the end") << u"0123456789abcdefghijXYZ"_s << u"xyz"_s << QList<int>{20};
    QTest::newRow("no match") << u"Hausboot im Hafen"_s << u"haut"_s << QList<int>{};
    QTest::newRow("needle longer than text") << u"ab"_s << u"abc"_s << QList<int>{};
    // An empty needle has no hit; if it matched everywhere, a caller looping over hits would stop
    // at each position.
    QTest::newRow("empty needle") << u"ab"_s << QString() << QList<int>{};
    QTest::newRow("surrogate pair") << u"a😀b😀"_s << u"😀"_s << QList<int>{1, 4};
    QTest::newRow("across line breaks") << u"a\nb\nA\nB"_s << u"A\nb"_s << QList<int>{0, 4};
    QTest::newRow("NUL and U+2028") << u"x\0\u2028y\0\u2028"_s << u"\0\u2028"_s << QList<int>{1, 4};
}

void TestTextBuffer::find()
{
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(QList<int>, hits);

    // In one piece, in two and in one per character, so that matches start
    // in one piece and end in another.
    TextBuffer whole(text);
    TextBuffer halves(QStringView(text).left(text.size() / 2));
    // The second half is typed, so it lies in another place than the first and a match across the
    // middle has to be put together from both.
    halves.replace(halves.length(), 0, QStringView(text).mid(text.size() / 2));
    const TextBuffer pieces = inPieces(text);
    for (const TextBuffer *b :
         std::initializer_list<const TextBuffer *>{&whole, &halves, &pieces}) {
        QCOMPARE(b->text(), text);
        QList<int> found;
        // A start below 0 must act like 0. The size limit lets in one hit too many at most, so a
        // search that keeps finding something fails the comparison instead of running on.
        for (int at = b->find(needle, -3); at >= 0 && found.size() <= hits.size();
             at = b->find(needle, at + 1))
            found << at;
        QCOMPARE(found, hits);
        // No character is left at the end or behind it, so the search must return -1 there and not
        // read on.
        QCOMPARE(b->find(needle, b->length()), -1);
        QCOMPARE(b->find(needle, b->length() + 5), -1);
    }
}

void TestTextBuffer::findAtEveryOffset_data()
{
    QTest::addColumn<bool>("narrow");
    QTest::addColumn<QString>("needle");
    QTest::newRow("narrow store") << true << u"ärger"_s;
    QTest::newRow("narrow store, one letter") << true << u"Ä"_s;
    QTest::newRow("UTF-16 store") << false << u"ärger"_s;
    QTest::newRow("UTF-16 store, one letter") << false << u"Ä"_s;
}

// Long enough for the vector loops: the match at every offset of their
// stretches and at the very end, searched from where the stretches end just
// at it, behind decoys with its first letter and with its first two.
void TestTextBuffer::findAtEveryOffset()
{
    QFETCH(bool, narrow);
    QFETCH(QString, needle);
    constexpr int size = 300;
    for (int at = 0; at + 5 <= size; at += at < 140 ? 1 : 53) {
        QString text(size, u'.');
        // The last decoy ends before the match: i + 1 stays below `at`, so its second letter
        // cannot be overwritten. For the one-letter needle the decoys are real hits, which
        // modelFind() counts as well.
        for (int i = 0; i + 1 < std::min(at, 40); ++i) {
            if (i % 13 == 5)
                text.replace(i, 2, u"äR"_s);
            else if (i % 7 == 3)
                text[i] = u'Ä';
        }
        text.replace(at, 5, u"ÄrGeR"_s);
        DecodedText decoded;
        if (narrow) {
            // Latin-1 has one byte for each letter used here, so the single stretch of 300 narrow
            // characters covers the text exactly.
            decoded.narrow = text.toLatin1();
            decoded.stretches = {{true, quint32(size)}};
        } else {
            decoded.text = text;
        }
        const TextBuffer buffer(std::move(decoded));
        // And in two pieces that are not neighbours in memory, the first
        // ending with the match's first letter.
        TextBuffer split(QStringView(text).mid(at + 1));
        split.replace(0, 0, QStringView(text).left(at + 1));
        for (const TextBuffer *b : std::initializer_list<const TextBuffer *>{&buffer, &split}) {
            QCOMPARE(b->text(), text);
            // Counts the units from the start of the search through the match's first letter: 1
            // starts on the match, 0 and -1 start behind its beginning, and at + 1 starts at 0.
            // The others lie around 8, 16, 32 and 64.
            for (int before : {-1, 0, 1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, at + 1}) {
                const int from = std::max(0, at + 1 - before);
                QVERIFY2(b->find(needle, from) == modelFind(text, needle, from),
                         qPrintable(u"match at %1, from %2"_s.arg(at).arg(from)));
            }
        }
    }
}

namespace {

// Every candidate each way of scanning offers for `data`, against a plain loop.
template <class Unit> QString pairScanMismatch(quint32 seed)
{
    // The data depends on the seed alone, so the seed in a failure message is enough to repeat it.
    QRandomGenerator rng(seed);
    const std::array<Unit, 5> alphabet = {Unit('a'), Unit('A'), Unit('b'), Unit('B'), Unit('.')};
    UnitPair<Unit> pair;
    pair.first = {Unit('a'), Unit('A')};
    pair.firstCount = 2;
    // Three followers, or any.
    pair.second = {Unit('b'), Unit('B'), Unit('.')};
    // A count of 0 means that any follower will do, whatever the set contains.
    pair.secondCount = rng.bounded(2) ? 3 : 0;
    // Half of it dots, so that stretches without a candidate occur too.
    std::vector<Unit> data(rng.bounded(300));
    // Draws from 4 to 7 all become the last entry, the dot, which makes half of the units dots and
    // an eighth each of the letters.
    for (Unit &u : data)
        u = alphabet[std::size_t(std::min(rng.bounded(8), 4))];
    const qsizetype size = qsizetype(data.size());

    std::vector<qsizetype> expected;
    for (qsizetype i = 0; i < size; ++i) {
        const auto in = [](const std::array<Unit, 8> &set, int count, Unit u) {
            return std::find(set.begin(), set.begin() + count, u) != set.begin() + count;
        };
        // The last unit counts as a candidate whatever the follower set says, since there is no
        // follower to rule it out.
        if (in(pair.first, pair.firstCount, data[std::size_t(i)]) &&
            (pair.secondCount == 0 || i + 1 == size ||
             in(pair.second, pair.secondCount, data[std::size_t(i + 1)])))
            expected.push_back(i);
    }
    // Returning false tells the scan to go on, so the list ends up with each candidate in the
    // order offered.
    const auto collect = [&](auto scan) {
        std::vector<qsizetype> seen;
        scan([&](qsizetype i) {
            seen.push_back(i);
            return false;
        });
        return seen;
    };
    std::vector<std::pair<const char *, std::vector<qsizetype>>> ways = {
        {"forEachPair", collect([&](auto f) { return forEachPair(data.data(), size, pair, f); })},
    };
#if defined(__SSE2__)
    // The numbers in angle brackets are the sizes of the two sets and must match firstCount and
    // secondCount, so each count of followers needs its own call.
    ways.push_back({"SSE2", collect([&](auto f) {
                        return pair.secondCount == 0
                                   ? pairscan::vector<Unit, 2, 0>(data.data(), size, pair, f)
                                   : pairscan::vector<Unit, 2, 3>(data.data(), size, pair, f);
                    })});
#endif
#if defined(ZW_PAIRSCAN_AVX2)
    // The code may be built in while the processor lacks AVX2, and running it there would end the
    // program.
    if (pairscan::hasAvx2())
        ways.push_back({"AVX2", collect([&](auto f) {
                            return pair.secondCount == 0
                                       ? pairscan::vector256<Unit, 2, 0>(data.data(), size, pair, f)
                                       : pairscan::vector256<Unit, 2, 3>(data.data(), size, pair,
                                                                         f);
                        })});
#endif
    for (const auto &[name, seen] : ways) {
        // Comparing the lists in order also catches a candidate offered twice or too early, not
        // just a missing one.
        if (seen != expected)
            return u"%1, seed %2: %3 candidates, %4 expected"_s.arg(QLatin1StringView(name))
                .arg(seed)
                .arg(seen.size())
                .arg(expected.size());
    }
    // The first candidate that answers true ends the scan.
    if (!expected.empty()) {
        // A scan that went on after the answer true would overwrite this with a later position.
        qsizetype stoppedAt = -1;
        const bool stopped = forEachPair(data.data(), size, pair, [&](qsizetype i) {
            stoppedAt = i;
            return true;
        });
        if (!stopped || stoppedAt != expected.front())
            return u"seed %1: did not stop at the first candidate"_s.arg(seed);
    }
    return {};
}

} // namespace

// The vector loops against a plain one, up to their ends and over text
// thick with candidates.
void TestTextBuffer::pairScanKernelsAgree()
{
    // Each seed runs over bytes and over UTF-16 units, with lengths from 0 to 299, so the loops
    // end at many different remainders.
    for (quint32 seed = 1; seed <= 400; ++seed) {
        for (const QString &problem :
             {pairScanMismatch<uchar>(seed), pairScanMismatch<char16_t>(seed)})
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
}

void TestTextBuffer::tooLongThrowsAndChangesNothing()
{
    // A read-only anonymous mapping costs address space, not memory: a view
    // of 2^32 + 1 zeros is cheap as long as the guard throws before reading.
    const qsizetype units = (qsizetype(1) << 32) + 1;
    const std::size_t bytes = std::size_t(units) * sizeof(char16_t);
    void *zeros =
        mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (zeros == MAP_FAILED)
        QSKIP("no address space for a view longer than the limit");
    // A failing QCOMPARE returns from the function at once, and the guard gives the mapping back
    // on that way too.
    const auto unmap = qScopeGuard([&] { munmap(zeros, bytes); });
    const QStringView huge(static_cast<const char16_t *>(zeros), units);
    const qsizetype max = TextFileCodec::MaxLength;

    // Returns the message of a PlatformError, or an empty string if nothing was thrown, so a
    // missing error fails the comparison as well.
    const auto errorOf = [](auto &&f) {
        try {
            f();
        } catch (const PlatformError &e) {
            return e.message();
        }
        return QString();
    };
    QCOMPARE(errorOf([&] { TextBuffer b(huge.first(max + 1)); }), Texts::OutOfMemory);

    // Leaves a step to redo and none to undo. A refused edit that still added a step or cleared
    // the redo list would turn one of the two around.
    TextBuffer buffer(u"ab\ncd"_s);
    buffer.replace(2, 0, u"x"_s);
    buffer.undo();
    int heard = 0;
    buffer.onAboutToChange = [&](int, int) { ++heard; };
    buffer.onChange = [&](const TextBuffer::Change &) { ++heard; };

    struct Case
    {
        int position;
        int count;
        qsizetype added;
    };
    // One past the limit each, and a length whose low 32 bits are 1.
    const Case cases[] = {
        {0, 0, max - 4}, {5, 0, max - 4}, {1, 2, max - 2}, {0, 5, max + 1}, {2, 0, units}};
    // The text has 5 characters, so the first case would give 5 + max - 4, one too many, and the
    // third 5 - 2 + max - 2, the same. The last length cut to 32 bits would be 1 and look
    // harmless, so it must be checked before it is narrowed.
    for (const Case &c : cases) {
        QCOMPARE(errorOf([&] { buffer.replace(c.position, c.count, huge.first(c.added)); }),
                 Texts::OutOfMemory);
        QCOMPARE(buffer.text(), u"ab\ncd"_s);
        QCOMPARE(buffer.lineCount(), 2);
        QVERIFY(!buffer.canUndo());
        QVERIFY(buffer.canRedo());
    }
    // Not even onAboutToChange may be called, or a listener would wait for a change that never
    // comes.
    QCOMPARE(heard, 0);
    // Redo and a further edit show that the buffer still works after the refusals.
    buffer.redo();
    QCOMPARE(buffer.text(), u"abx\ncd"_s);
    buffer.replace(3, 0, u"y"_s);
    QCOMPARE(buffer.text(), u"abxy\ncd"_s);
}

void TestTextBuffer::fuzz_data()
{
    QTest::addColumn<quint32>("seed");
    // The seed is in the row name, so a failing row can be run again by itself.
    for (quint32 seed : {1u, 2u, 3u, 42u, 20240601u, 0xC0FFEEu})
        QTest::newRow(qPrintable(u"seed %1"_s.arg(seed))) << seed;
}

void TestTextBuffer::fuzz()
{
    QFETCH(quint32, seed);
    // ZW_FUZZ_STEPS=200000 runs longer, e.g. after a change to the buffer;
    // the default keeps the suite quick under AddressSanitizer.
    const int steps = qEnvironmentVariableIsSet("ZW_FUZZ_STEPS")
                          ? qEnvironmentVariableIntValue("ZW_FUZZ_STEPS")
                          : 2000;
    QRandomGenerator rng(seed);
    // The break stands in twice, so that about one character in six starts a new line.
    const QString alphabet[] = {u"a"_s, u"B"_s,      u"ä"_s, u"Ä"_s, u"\n"_s,     u"\n"_s,
                                u"😀"_s, u"\u0301"_s, u"σ"_s, u"Σ"_s, u"\u2028"_s, u"\0"_s};
    const auto randomText = [&](int most) {
        QString s;
        for (int n = rng.bounded(1, most + 1); n > 0; --n)
            s += alphabet[rng.bounded(int(std::size(alphabet)))];
        return s;
    };

    // Loaded like a file, so that edits mix the file's chunk with typed ones.
    const QString start = randomText(60);
    // Model and buffer agree on the start because the alphabet has no CR: decoding changes no
    // length, and the breaks are of one form, as check() demands.
    Harness h(TextBuffer(TextFileCodec::decode(start.toUtf8())), start);
    std::optional<TextBuffer> snap;
    QString snapText;
    for (int step = 0; step < steps; ++step) {
        const int length = int(h.model.text.size());
        Edit e;
        // Of 100 steps about 20 undo, 12 redo and 68 replace. Undo is ahead of redo, so the
        // history is walked down and not just emptied back and forth.
        const int kind = rng.bounded(100);
        if (kind < 20) {
            e = undo();
        } else if (kind < 32) {
            e = redo();
        } else {
            e.position = rng.bounded(length + 1);
            const int room = length - e.position;
            // Long texts shrink, so lines stay many but short.
            const int most = length > 120 ? 40 : rng.bounded(20) == 0 ? room : 6;
            // Half of the replacements remove nothing. The others take at most `most` characters
            // and no more than lie behind the position.
            e.count = rng.bounded(2) ? 0 : rng.bounded(std::min(room, most) + 1);
            // A quarter of the edits add no text; with a count of 0 as well they are replacements
            // that must not become a step.
            if (rng.bounded(4))
                e.text = randomText(rng.bounded(10) == 0 ? 40 : 5);
            e.join = rng.bounded(3) == 0;
        }
        QString problem = h.apply(e);
        if (problem.isEmpty())
            problem = h.check(&rng);
        if (problem.isEmpty() && step % 16 == 0) {
            const QString &text = h.model.text;
            const int at = rng.bounded(int(text.size()) + 1);
            // Taking the needle from the text makes hits likely. At the very end it is empty, and
            // then both searches must return -1.
            QString needle = text.mid(at, rng.bounded(1, 5));
            if (rng.bounded(2))
                needle = needle.toUpper();
            // Draws from -1 to the length, so a start before the text and one at its end are both
            // tried.
            const int from = rng.bounded(int(text.size()) + 2) - 1;
            const int found = h.buffer.find(needle, from);
            if (found != modelFind(text, needle, from))
                problem = u"find(%1, %2) = %3"_s.arg(shown(needle)).arg(from).arg(found);
        }
        // Compared after each step, so a change reaching the snapshot is reported with the edit
        // that caused it.
        if (problem.isEmpty() && snap && snap->text() != snapText)
            problem = u"a snapshot changed to %1"_s.arg(shown(snap->text()));
        // A new snapshot each 500 steps, the first at step 0, lives through the edits, undos and
        // redos until the next one replaces it.
        if (step % 500 == 0) {
            snap = h.buffer.snapshot();
            snapText = h.model.text;
        }
        if (!problem.isEmpty())
            QFAIL(qPrintable(
                u"seed %1, step %2, %3: %4"_s.arg(seed).arg(step).arg(shown(e), problem)));
    }
}

// Runs without a GUI application, so the tests need no display.
QTEST_GUILESS_MAIN(TestTextBuffer)
#include "tst_textbuffer.moc"
