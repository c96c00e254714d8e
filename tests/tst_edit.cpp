// SPDX-License-Identifier: GPL-3.0-or-later
// Undo and the clipboard commands through the real main window: their live
// enabling, text leaving and entering unchanged, and read-only holding.
#include "TestSupport.h"
#include "desktop/ClipboardWatch.h"
#include "dialogs/FileDialog.h"
#include "editor/TextForm.h"
#include "textarea/TextArea.h"
#include "widgets/MenuItem.h"
#include "widgets/StatusBar.h"
#include "widgets/ToolBar.h"

#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QImage>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>

using zw::MenuItem;
using zw::ToolButton;

// Qt Test calls init() before and cleanup() after each test function, and once per row where a
// _data function supplies rows. No case inherits a window or file from another. The clipboard
// outlives the window, so init() has to empty it.
class TstEdit : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pasteAtOnceClearAtNextCheck();
    void clearingAndOtherPrograms();
    void onlyTextCounts_data();
    void onlyTextCounts();
    void checkReadsOnlyAfterAChange();
    void selectAll_data();
    void selectAll();
    void cutEmptiesSelectionAndUndoStaysEnabled();
    void roundTrips_data();
    void roundTrips();
    void readOnlyBlocksEveryChange_data();
    void readOnlyBlocksEveryChange();
    void anotherX11Client_data();
    void anotherX11Client();
    void stoppedOwnerFreezesNothing();

private:
    // Looks for a menu item of that object name first and falls back to a tool button. The name
    // must belong to one of the two, because the second lookup is dereferenced at once.
    bool enabled(const char *name) const
    {
        if (auto *item = m_form->findChild<MenuItem *>(QString::fromLatin1(name)))
            return item->isEnabled();
        return m_form->findChild<ToolButton *>(QString::fromLatin1(name))->isEnabled();
    }
    // The five items the clipboard check sets, in order.
    QList<bool> pasteAndClear() const
    {
        // The two clear items come first and the three paste items last. The mixed expectation in
        // pasteAtOnceClearAtNextCheck() depends on this order.
        return {enabled("EmptyClipboard"), enabled("EmptyClipboard1"), enabled("Einfuegen"),
                enabled("Einfuegen1"), enabled("Paste")};
    }
    // Three cut entries, then three copy entries. Callers compare against six equal values, so one
    // entry out of step with the others fails the test.
    QList<bool> cutAndCopy() const
    {
        return {enabled("Cut"),  enabled("Ausschneiden"), enabled("Ausschneiden1"),
                enabled("Copy"), enabled("Kopieren"),     enabled("Kopieren1")};
    }
    // Puts text on the clipboard without going through the form's own copy command, which is how
    // these tests imitate another program. The clipboard takes ownership of the mime object, so it
    // must not be deleted here.
    static void setForeignText(const QString &text)
    {
        auto *mime = new QMimeData;
        mime->setText(text);
        QApplication::clipboard()->setMimeData(mime);
    }
    // Returns the full path, or an empty string if opening or writing failed. Leaving the function
    // destroys the QFile, which flushes and closes it, so the caller can read the file straight
    // away.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }

    std::unique_ptr<TTextForm> m_form;
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

// Another X client that owns the clipboard until it is stopped (by pid).
class Xclip
{
public:
    // A failed QVERIFY returns from the test early. Stopping here makes sure that a paused xclip
    // does not stay behind as clipboard owner.
    ~Xclip() { stop(); }
    // True means only that the process runs and its input is queued, not that it owns the
    // clipboard yet. Callers therefore have to poll. With an empty type no -t is passed and xclip
    // offers the content as text.
    bool start(const QByteArray &content, const QString &type = {})
    {
        // In the foreground, so that the pid is the owner's.
        QStringList args{QStringLiteral("-quiet"), QStringLiteral("-selection"),
                         QStringLiteral("clipboard"), QStringLiteral("-i")};
        if (!type.isEmpty())
            args << QStringLiteral("-t") << type;
        m_process.start(QStringLiteral("xclip"), args);
        if (!m_process.waitForStarted())
            return false;
        // QProcess buffers this, and large content drains while events are processed, for instance
        // in a QTRY loop. The channel closes only once everything is written, and that end of
        // input tells xclip the content is complete.
        m_process.write(content);
        m_process.closeWriteChannel();
        return true;
    }
    // Only ever the one process: pid 0 would be our whole process group.
    bool pause() { return pid() > 0 && ::kill(pid(), SIGSTOP) == 0; }
    // Harmless if the process never started or has already ended. SIGCONT has to be sent as well,
    // because a process held by SIGSTOP does not act on SIGTERM until it is continued.
    void stop()
    {
        if (pid() <= 0)
            return;
        ::kill(pid(), SIGCONT);
        ::kill(pid(), SIGTERM);
        // Waits for the exit so that the next test does not start while this owner is still there.
        // The wait ends after five seconds at the latest.
        m_process.waitForFinished(5000);
    }

private:
    // Gives 0 unless the process is running, which is why both callers test for a value above 0
    // before sending a signal.
    pid_t pid() const
    {
        return m_process.state() == QProcess::Running ? pid_t(m_process.processId()) : 0;
    }
    QProcess m_process;
};

// True only with Qt's xcb platform plugin. On other platforms the tests that need a real foreign
// clipboard owner skip themselves.
bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

// Both lists have one value for each entry of pasteAndClear() and must grow or shrink with it.
static const QList<bool> allOn{true, true, true, true, true};
static const QList<bool> allOff{false, false, false, false, false};

// The clipboard is emptied before the form opens, so a test can expect all paste and clear items
// to be off at its start. If the form does not open, the failed QVERIFY keeps Qt Test from running
// the test function on it.
void TstEdit::init()
{
    QApplication::clipboard()->clear();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(testing::openForm(m_form));
}

void TstEdit::cleanup()
{
    // The window goes before the directory, so no form is left that could still use a file in it
    // when the directory is deleted.
    m_form.reset();
    m_dir.reset();
}

// A copy made in the form itself turns on the paste items at once, while the clear items wait for
// the timer. The 3000 ms limit further down leaves room for one full interval of 2001 ms.
void TstEdit::pasteAtOnceClearAtNextCheck()
{
    TTextForm &form = *m_form;
    QCOMPARE(form.CheckClp->interval(), 2001);
    QVERIFY(form.CheckClp->isActive());
    QCOMPARE(pasteAndClear(), allOff);
    QTest::keyClicks(form.Richedit, QStringLiteral("Hallo"));
    form.Richedit->setSelection(0, 5);
    QCOMPARE(cutAndCopy(), QList<bool>(6, true));

    form.Kopieren->click();
    QCOMPARE(pasteAndClear(), (QList<bool>{false, false, true, true, true}));
    // The clear items follow at the timer's next tick.
    QTRY_COMPARE_WITH_TIMEOUT(pasteAndClear(), allOn, 3000);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Hallo"));
}

void TstEdit::clearingAndOtherPrograms()
{
    TTextForm &form = *m_form;
    setForeignText(QStringLiteral("von draußen"));
    // Calls the timer's handler directly, so the test need not wait for a tick.
    form.CheckClpTimer();
    QCOMPARE(pasteAndClear(), allOn);

    form.EmptyClipboard1->click();
    QCOMPARE(pasteAndClear(), allOff);
    // An emptied clipboard may give no mime object or one without text, and both count as empty.
    const QMimeData *emptied = QApplication::clipboard()->mimeData();
    QVERIFY(!emptied || !emptied->hasText());

    // Another program puts text there: nothing shows until a check or activation.
    setForeignText(QStringLiteral("wieder da"));
    // No events are processed since the text was set, so the timer cannot have ticked in between.
    QCOMPARE(pasteAndClear(), allOff);
    // The signal is emitted by hand in place of a real window switch. Going inactive must not
    // trigger a check; only becoming active may.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    QCOMPARE(pasteAndClear(), allOff);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    QCOMPARE(pasteAndClear(), allOn);

    form.Einfuegen->click();
    QCOMPARE(form.Richedit->text(), QStringLiteral("wieder da"));
}

void TstEdit::onlyTextCounts_data()
{
    // The kinds are 0 for an image, 1 for empty text, 2 for an image with text and 3 for a cleared
    // clipboard. The second column says whether the paste and clear items should be on.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("holds");
    QTest::newRow("a picture alone") << 0 << false;
    QTest::newRow("empty text") << 1 << false;
    QTest::newRow("a picture with text") << 2 << true;
    QTest::newRow("nothing at all") << 3 << false;
}

void TstEdit::onlyTextCounts()
{
    QFETCH(int, kind);
    QFETCH(bool, holds);
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    auto *mime = new QMimeData;
    if (kind == 0 || kind == 2)
        mime->setImageData(picture);
    if (kind == 1)
        mime->setText(QString());
    if (kind == 2)
        mime->setText(QStringLiteral("Bildunterschrift"));
    if (kind == 3) {
        // Here the mime object is never handed to the clipboard, so the test still owns it and
        // must delete it.
        delete mime;
        QApplication::clipboard()->clear();
    } else {
        QApplication::clipboard()->setMimeData(mime);
    }
    m_form->CheckClpTimer();
    QCOMPARE(pasteAndClear(), holds ? allOn : allOff);
    // Clicked in every row, also where the item is off: then the click must insert nothing.
    m_form->Einfuegen->click();
    QCOMPARE(m_form->Richedit->text(), holds ? QStringLiteral("Bildunterschrift") : QString());
}

// Uses its own watch, separate from the form's checks, so that reads() counts only what this test
// asks for.
void TstEdit::checkReadsOnlyAfterAChange()
{
    zw::ClipboardWatch watch;
    // About a million characters, a size at which reading the text again on every check would be
    // costly.
    setForeignText(QString(1 << 20, QLatin1Char('x')));
    QVERIFY(watch.holdsText());
    for (int i = 0; i < 5; ++i)
        QVERIFY(watch.holdsText());
    // Six calls so far but one read: the answer is kept until the clipboard changes.
    QCOMPARE(watch.reads(), 1);
    setForeignText(QString());
    QVERIFY(!watch.holdsText());
    QCOMPARE(watch.reads(), 2);
    // Our own copy is known without building its text.
    m_form->Richedit->setText(QStringLiteral("eigener Text"));
    m_form->Richedit->selectAll();
    m_form->KopierenClick();
    QVERIFY(watch.holdsText());
    watch.recheck();
    QVERIFY(watch.holdsText());
    // Two more than before, for one copy and one recheck(). The recheck() is what makes the watch
    // look again although the clipboard has not changed.
    QCOMPARE(watch.reads(), 4);
}

void TstEdit::selectAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("one line") << QStringLiteral("abc");
    QTest::newRow("only a line break") << QStringLiteral("\n");
}

void TstEdit::selectAll()
{
    QFETCH(QString, text);
    TTextForm &form = *m_form;
    form.Richedit->setText(text);
    form.Allesauswaehlen->click();
    // A line break counts as one selected character, so the "\n" row expects a length of 1 and the
    // cut and copy items on. With empty text the length is 0 and they stay off.
    QCOMPARE(form.Richedit->selLength(), text.size());
    QCOMPARE(cutAndCopy(), QList<bool>(6, !text.isEmpty()));
    QVERIFY(enabled("Allesauswaehlen") && enabled("Allesauswaehlen1"));
    form.Allesauswaehlen1->click();
    QVERIFY(enabled("Allesauswaehlen") && enabled("Allesauswaehlen1"));
}

void TstEdit::cutEmptiesSelectionAndUndoStaysEnabled()
{
    TTextForm &form = *m_form;
    QTest::keyClicks(form.Richedit, QStringLiteral("eins zwei"));
    // Selects the five characters from position 4, the space included, so "eins" stays and " zwei"
    // goes to the clipboard.
    form.Richedit->setSelection(4, 5);
    form.Cut->click();
    QCOMPARE(form.Richedit->text(), QStringLiteral("eins"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral(" zwei"));
    QCOMPARE(cutAndCopy(), QList<bool>(6, false));
    QVERIFY(enabled("Paste") && enabled("Einfuegen") && enabled("Einfuegen1"));

    QTest::keyClick(form.Richedit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(form.Richedit->text(), QStringLiteral("eins zwei"));
    QVERIFY(enabled("Undo") && enabled("Rueckgaengig") && enabled("Rueckgaengig1"));
    form.Rueckgaengig1->click();
    // Undoing once more does not turn the undo entries off. In this test only MarkUnmodified()
    // does that.
    QVERIFY(enabled("Undo") && enabled("Rueckgaengig") && enabled("Rueckgaengig1"));
    form.MarkUnmodified();
    QVERIFY(!enabled("Undo") && !enabled("Rueckgaengig") && !enabled("Rueckgaengig1"));
}

void TstEdit::roundTrips_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("outside"); // text another program holds, if no copy
    QTest::addColumn<QString>("onClipboard");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("saved");

    // A null string, not merely an empty one: roundTrips() tests isNull() to decide whether
    // foreign text is set at all.
    const QString none;
    // The selection counts characters, not UTF-8 bytes: 19 covers the whole line without its line
    // break, so the saved file ends without one.
    QTest::newRow("umlauts") << QByteArray("Grüße aus Köln, Maß\n") << 0 << 19 << none
                             << QStringLiteral("Grüße aus Köln, Maß") << QByteArray()
                             << QByteArray("Grüße aus Köln, Maß");
    QTest::newRow("U+00A0 and U+2028 stay")
        << QByteArray("a\u00a0b\u2028c") << 0 << 5 << none << QStringLiteral("a\u00a0b\u2028c")
        << QByteArray() << QByteArray("a\u00a0b\u2028c");
    QTest::newRow("across LF") << QByteArray("x\ny\nz") << 0 << 3 << none << QStringLiteral("x\ny")
                               << QByteArray() << QByteArray("x\ny");
    // Each break counts as one character in the selection, so 3 covers x, the break and y. The
    // clipboard gets a plain LF. The target's only break is CR LF, so the pasted one is saved as
    // CR LF too, followed by the target's own.
    QTest::newRow("across CR LF") << QByteArray("x\r\ny\r\nz") << 0 << 3 << none
                                  << QStringLiteral("x\ny") << QByteArray("\r\n")
                                  << QByteArray("x\r\ny\r\n");
    QTest::newRow("across CR") << QByteArray("x\ry\rz") << 0 << 3 << none << QStringLiteral("x\ny")
                               << QByteArray("\r") << QByteArray("x\ry\r");
    QTest::newRow("CR LF from outside")
        << QByteArray() << 0 << 0 << QStringLiteral("a\r\nb\r\n") << QStringLiteral("a\r\nb\r\n")
        << QByteArray() << QByteArray("a\nb\n");
    // Each lone CR is a break of its own, so the doubled one gives an empty line. All three become
    // CR LF to match the target, whose own break ends the file.
    QTest::newRow("lone CR from outside")
        << QByteArray() << 0 << 0 << QStringLiteral("a\rb\r\rc") << QStringLiteral("a\rb\r\rc")
        << QByteArray("\r\n") << QByteArray("a\r\nb\r\n\r\nc\r\n");
    QTest::newRow("empty selection keeps the clipboard")
        << QByteArray("abc") << 1 << 0 << QStringLiteral("vorher") << QStringLiteral("vorher")
        << QByteArray() << QByteArray("vorher");
}

// Copy (or another program's text), then paste into a fresh document and save.
void TstEdit::roundTrips()
{
    QFETCH(QByteArray, source);
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(QString, outside);
    QFETCH(QString, onClipboard);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, saved);

    // Set before the copy on purpose. The rows with foreign text have a selection of length 0, so
    // the copy below must leave that text alone.
    if (!outside.isNull())
        setForeignText(outside);
    QVERIFY(m_form->loadFile(writeFile(QStringLiteral("quelle.txt"), source)));
    m_form->Richedit->setSelection(start, count);
    m_form->KopierenClick();
    // Compares the raw bytes of the format, so a changed line break or special space shows up here
    // and not only in the saved file.
    QCOMPARE(QApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")),
             onClipboard.toUtf8());

    // A second window, so the text can arrive only by way of the clipboard.
    TTextForm second;
    const QString path = writeFile(QStringLiteral("ziel.txt"), target);
    QVERIFY(second.loadFile(path));
    // The dialog is given the target's path before saving, and the same file is read back below.
    second.OpenDialog->setFileName(path);
    second.EinfuegenClick();
    second.SpeichernClick();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), saved);
}

// One value for each route by which a change could reach the text. A new route needs a value here,
// a row in the data function and a case in the switch.
enum class Way
{
    Typing,
    Enter,
    Backspace,
    Delete,
    Paste,
    Cut,
    Drop,
    InputMethod,
    UndoItem,
    UndoKey,
    UndoButton
};

void TstEdit::readOnlyBlocksEveryChange_data()
{
    QTest::addColumn<Way>("way");
    QTest::newRow("typing") << Way::Typing;
    QTest::newRow("Enter") << Way::Enter;
    QTest::newRow("Backspace") << Way::Backspace;
    QTest::newRow("Delete") << Way::Delete;
    QTest::newRow("paste") << Way::Paste;
    QTest::newRow("cut copies, keeps the text") << Way::Cut;
    QTest::newRow("drop") << Way::Drop;
    QTest::newRow("input method") << Way::InputMethod;
    QTest::newRow("undo item") << Way::UndoItem;
    QTest::newRow("Ctrl+Z") << Way::UndoKey;
    QTest::newRow("undo button") << Way::UndoButton;
}

void TstEdit::readOnlyBlocksEveryChange()
{
    QFETCH(Way, way);
    TTextForm &form = *m_form;
    zw::TextArea *area = form.Richedit;
    QTest::keyClicks(area, QStringLiteral("Text"));
    // Selects "ex", so that Backspace, Delete and cut would have something to remove if read-only
    // did not hold.
    area->setSelection(1, 2);
    setForeignText(QStringLiteral("fremd"));
    form.CheckClpTimer();
    form.SchreibschutzClick();
    QVERIFY(area->isReadOnly());
    QCOMPARE(area->backgroundColorValue(), zw::clBtnFace);
    // The items stay on in read-only mode. The clicks below therefore reach the commands
    // themselves and do not just stop at a disabled item.
    QVERIFY(enabled("Undo") && enabled("Paste") && enabled("Cut"));

    QMimeData dropped;
    dropped.setText(QStringLiteral("gezogen"));
    switch (way) {
    case Way::Typing:
        QTest::keyClicks(area, QStringLiteral("xy"));
        break;
    case Way::Enter:
        QTest::keyClick(area, Qt::Key_Return);
        break;
    case Way::Backspace:
        QTest::keyClick(area, Qt::Key_Backspace);
        break;
    case Way::Delete:
        QTest::keyClick(area, Qt::Key_Delete);
        break;
    case Way::Paste:
        QTest::keyClick(area, Qt::Key_V, Qt::ControlModifier);
        form.Einfuegen1->click();
        break;
    case Way::Cut:
        form.Ausschneiden->click();
        // Cut still copies: the clipboard changes from "fremd" to "ex" while the text keeps both
        // letters.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("ex"));
        break;
    case Way::Drop: {
        const QPoint at = area->characterRect(1).center();
        QDragEnterEvent enter(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area->viewport(), &enter);
        QVERIFY(!enter.isAccepted());
        // Sent even though the drag was refused, so that the drop itself is also shown to change
        // nothing.
        QDropEvent drop(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area->viewport(), &drop);
        break;
    }
    case Way::InputMethod: {
        QInputMethodEvent event(QString(), {});
        // Committed text arrives through its own event and not as a key press, so the typing case
        // does not cover it.
        event.setCommitString(QStringLiteral("ä"));
        QApplication::sendEvent(area, &event);
        break;
    }
    case Way::UndoItem:
        form.Rueckgaengig->click();
        break;
    case Way::UndoKey:
        QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier);
        break;
    case Way::UndoButton:
        form.Undo->press();
        break;
    }
    // Typing made the text modified, and it must still be so: a blocked undo may change neither
    // the text nor that mark.
    QCOMPARE(area->text(), QStringLiteral("Text"));
    QVERIFY(area->isModified());

    // Editing comes back with the window colour, and undo works again.
    form.Schreibschutz->click();
    QVERIFY(!area->isReadOnly());
    QCOMPARE(area->backgroundColorValue(), zw::clWindow);
    // Moves the caret to the end. With "ex" still selected, the typed character would replace it.
    area->setSelection(4, 0);
    QTest::keyClicks(area, QStringLiteral("!"));
    QCOMPARE(area->text(), QStringLiteral("Text!"));
    form.RueckgaengigClick();
    // One undo takes back only the "!", not the word typed before the read-only phase.
    QCOMPARE(area->text(), QStringLiteral("Text"));
}

// The generated moc code needs the full class definition, so its include has to come after the
// class. Member functions may still follow it.
QTEST_MAIN(TstEdit)
#include "tst_edit.moc"

void TstEdit::anotherX11Client_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("holds");
    QTest::newRow("text") << QByteArray("von xclip, Grüße") << QString() << true;
    // More than one X request holds: sent in pieces.
    QTest::newRow("large text") << QByteArray(3 << 20, 'x') << QString() << true;
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The picture is encoded in memory, so xclip can offer real PNG bytes and no text.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    QTest::newRow("a picture alone") << png << QStringLiteral("image/png") << false;
}

// On an X server, another program's clipboard: its formats decide the items,
// and a paste brings its text whole.
void TstEdit::anotherX11Client()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, type);
    QFETCH(bool, holds);
    if (!onX11() || QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        QSKIP("needs an X server and xclip (tests/x11/run_under_x11.sh)");
    TTextForm &form = *m_form;
    form.CheckClpTimer();
    QCOMPARE(pasteAndClear(), allOff);
    Xclip xclip;
    QVERIFY(xclip.start(content, type));
    // The comma expression runs a fresh check at every poll, because xclip takes the clipboard
    // some time after start() has returned.
    QTRY_COMPARE_WITH_TIMEOUT((form.CheckClpTimer(), pasteAndClear()), holds ? allOn : allOff,
                              5000);
    if (!holds)
        return;
    form.Richedit->setText(QStringLiteral("[]"));
    // Puts the caret between the brackets. The result then shows that the paste landed there and
    // that neither its start nor its end was lost.
    form.Richedit->setSelection(1, 0);
    QTest::keyClick(form.Richedit, Qt::Key_V, Qt::ControlModifier);
    const QString expected = QStringLiteral("[") + QString::fromUtf8(content) + QLatin1Char(']');
    // Polls on the length, which is cheap for three million characters, and compares the full text
    // once afterwards.
    QTRY_COMPARE_WITH_TIMEOUT(form.Richedit->text().size(), expected.size(), 10000);
    QCOMPARE(form.Richedit->text(), expected);
}

// An owner that stops answering: the window goes on (the clock panel changes
// every second) while checks and activations ask it, and a paste gives up.
void TstEdit::stoppedOwnerFreezesNothing()
{
    if (!onX11() || QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        QSKIP("needs an X server and xclip (tests/x11/run_under_x11.sh)");
    TTextForm &form = *m_form;
    Xclip xclip;
    QVERIFY(xclip.start("angehalten"));
    QTRY_COMPARE_WITH_TIMEOUT((form.CheckClpTimer(), pasteAndClear()), allOn, 5000);
    // Paused only after the items have shown that xclip owns the clipboard. It remains the owner
    // but can no longer answer.
    QVERIFY(xclip.pause());

    // Every change of the clock panel, as the event loop gets to see it.
    QElapsedTimer clock;
    clock.start();
    qint64 lastChange = 0;
    qint64 longestGap = 0;
    QString shown = form.StatusBar->panelText(2);
    // Samples the panel every 20 ms. This timer fires only while the event loop runs, so a blocked
    // window shows up as a long gap between two seen changes.
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString now = form.StatusBar->panelText(2);
        if (now == shown)
            return;
        shown = now;
        longestGap = std::max(longestGap, clock.elapsed() - lastChange);
        lastChange = clock.elapsed();
    });
    watch.start();

    form.Richedit->setText(QStringLiteral("bleibt"));
    form.Richedit->setSelection(6, 0);
    QTest::keyClick(form.Richedit, Qt::Key_V, Qt::ControlModifier);
    // Given up within the bound: nothing pasted, and the clipboard counts as
    // holding no text.
    QTRY_COMPARE_WITH_TIMEOUT(pasteAndClear(), allOff, 1000);
    QCOMPARE(form.Richedit->text(), QStringLiteral("bleibt"));

    // Activations and the timer's checks ask the silent owner again and again.
    while (clock.elapsed() < 8000) {
        emit qApp->applicationStateChanged(Qt::ApplicationInactive);
        emit qApp->applicationStateChanged(Qt::ApplicationActive);
        form.CheckClpTimer();
        QTest::qWait(500);
    }
    // Counts the stretch since the last seen change too. A freeze at the very end has no later
    // change to record it.
    longestGap = std::max(longestGap, clock.elapsed() - lastChange);
    // The panel changes once a second, so this leaves about half a second for delays.
    QVERIFY2(longestGap <= 1500,
             qPrintable(QStringLiteral("clock still for %1 ms").arg(longestGap)));
    QCOMPARE(pasteAndClear(), allOff);
    QCOMPARE(form.Richedit->text(), QStringLiteral("bleibt"));
}
