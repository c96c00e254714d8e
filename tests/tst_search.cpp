// SPDX-License-Identifier: GPL-3.0-or-later
// Find and find next through the real window, its find dialog and the
// message box of a failed search.
#include "TestSupport.h"

#include "dialogs/FindDialog.h"
#include "editor/TextForm.h"
#include "textarea/TextArea.h"
#include "widgets/MenuItem.h"

#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using testing::ModalScript;
using Step = ModalScript::Step;

namespace {

// One operation of a row:
//   f  press "Weitersuchen" in the dialog    e  press Enter in its field
//   n  F3 in the window                       s  the find command again (dialog open)
//   r  close and reopen the dialog            o  open a document with the same text
//   cN put the caret at N                     tN cut the text to its first N characters
struct Op
{
    // The switch in searchSteps acts on this letter and fails the row on one it does not know.
    char kind;
    // Read for c and t alone; a word of one letter leaves it at 0.
    int arg = 0;
};

// Splits at blanks and takes the first character as the kind, the rest as its number: "c10 f f"
// gives {c, 10}, {f, 0}, {f, 0}. SkipEmptyParts keeps out empty words, which have no character for
// at(0) to read.
QList<Op> parseOps(const QString &ops)
{
    QList<Op> result;
    for (const QString &word : ops.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        result.append({word.at(0).toLatin1(), word.size() > 1 ? word.mid(1).toInt() : 0});
    return result;
}

Step pressReturn()
{
    return [](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Return); };
}

// The step runs later, once a modal is up, so it holds its own copy of the path. The object names
// are those inside Qt's own file dialog; a modal without that name field is left untouched.
Step chooseFile(const QString &path)
{
    return [path](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        auto *edit =
            dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!edit)
            return;
        // The selection goes before the path is set, so the path is the last thing written to the
        // name field when Return accepts it.
        if (auto *list = dialog->findChild<QListView *>(QStringLiteral("listView")))
            list->clearSelection();
        edit->setFocus();
        edit->setText(path);
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

} // namespace

// Holds one window and one scratch directory per data row; the helpers look the dialog's widgets
// up by object name at the time of the call.
class TstSearch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Qt Test pairs this with searchSteps by its name and runs that slot once for each row added
    // here.
    void searchSteps_data();
    void searchSteps();
    void findTextIsKeptAndLimited();
    void failureBox();
    void dialogPlacement();
    void dialogOffersFindNextOnlyWithText();

private:
    QLineEdit *field() const
    {
        return m_form->FindDialog->dialog()->findChild<QLineEdit *>(QStringLiteral("FindText"));
    }
    QPushButton *findNext() const
    {
        return m_form->FindDialog->dialog()->findChild<QPushButton *>(QStringLiteral("FindNext"));
    }
    // Returns once the dialog is exposed, so that keys and clicks sent next have a window to go
    // to. It has to return void, since QVERIFY expands to a plain return.
    void openDialog()
    {
        m_form->Search->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(m_form->FindDialog->dialog()));
    }

    // Declared before the window, so it is destroyed after it; cleanup keeps the same order.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TTextForm> m_form;
};

// Qt Test calls this before each row as well as before each plain test, so no row sees the text or
// the dialog of the one before.
void TstSearch::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(testing::openForm(m_form));
}

void TstSearch::cleanup()
{
    m_form.reset();
    m_dir.reset();
}

// Each row: the text, the find text (empty: the dialog is not opened first),
// the operations, and after each one "start+length@SearchPos", with "!" when
// the not-found box came up.
void TstSearch::searchSteps_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("findText");
    QTest::addColumn<QString>("ops");
    QTest::addColumn<QString>("expected");

    // SearchPos ends one past the start of a hit, so the hit at 0 leaves 1 and the next search
    // meets the one at 4. The third finds nothing more: the selection and position stay and the
    // box comes up.
    QTest::newRow("abc abc") << "abc abc"
                             << "abc"
                             << "f f f"
                             << "0+3@1 4+3@5 4+3@5!";
    // The next search begins one character after the last hit's start, not after its end, so "aa"
    // is found at 0, 1 and 2 in four characters.
    QTest::newRow("aa in aaaa, overlapping") << "aaaa"
                                             << "aa"
                                             << "f f f f"
                                             << "0+2@1 1+2@2 2+2@3 2+2@3!";
    QTest::newRow("HAUS finds Haus") << "Ein Haus"
                                     << "HAUS"
                                     << "f"
                                     << "4+4@5";
    QTest::newRow("aus inside Haus") << "Haus"
                                     << "aus"
                                     << "f"
                                     << "1+3@2";
    // Offsets count characters, not UTF-8 bytes: "ärger" is 5 long here but takes 6 bytes. Upper
    // and lower case must match outside ASCII too.
    QTest::newRow("umlaut") << "Viel ärger"
                            << "ÄRGER"
                            << "f"
                            << "5+5@6";
    QTest::newRow("Greek") << "Καλημέρα κόσμε"
                           << "ΚΌΣΜΕ"
                           << "f"
                           << "9+5@10";
    QTest::newRow("Cyrillic") << "Привет, мир"
                              << "МИР"
                              << "f"
                              << "8+3@9";
    // A line break counts as one character: 4 + 1 + 4 + 1 puts "drei" at 10.
    QTest::newRow("across lines") << "eins\nzwei\ndrei"
                                  << "drei"
                                  << "f"
                                  << "10+4@11";
    QTest::newRow("Enter in the field") << "abc abc"
                                        << "abc"
                                        << "e e"
                                        << "0+3@1 4+3@5";
    QTest::newRow("F3 continues") << "abc abc"
                                  << "abc"
                                  << "f n n"
                                  << "0+3@1 4+3@5 4+3@5!";
    // A failed search starts its selection at the caret, gives it the length of the find text and
    // sets SearchPos to the caret plus one: caret 10 and "xyz" give 10+3@11. The first entry shows
    // 0 because opening the dialog came before c10.
    QTest::newRow("failure at the user's caret") << "0123456789abcdef"
                                                 << "xyz"
                                                 << "c10 f f"
                                                 << "10+0@0 10+3@11! 10+3@11!";
    // With the dialog already open the command leaves SearchPos at 1, so the next search goes on
    // to the hit at 4.
    QTest::newRow("find command while open keeps going") << "abc abc"
                                                         << "abc"
                                                         << "f s f"
                                                         << "0+3@1 0+3@1 4+3@5";
    // Reopening sets SearchPos to 0 but leaves the selection at 4+3; the search after it finds the
    // first hit again.
    QTest::newRow("reopening restarts") << "abc abc"
                                        << "abc"
                                        << "f f r f"
                                        << "0+3@1 4+3@5 4+3@0 0+3@1";
    QTest::newRow("opening a document restarts") << "abc abc"
                                                 << "abc"
                                                 << "f f o f"
                                                 << "0+3@1 4+3@5 0+0@0 0+3@1";
    // Cutting to "abc" leaves SearchPos at 5, beyond the length of 3. The search must fail
    // cleanly: caret 3 has nothing behind it to select, and SearchPos becomes 4.
    QTest::newRow("SearchPos beyond a shortened text") << "abc abc"
                                                       << "abc"
                                                       << "f f t3 f"
                                                       << "0+3@1 4+3@5 3+0@5 3+0@4!";
    // The same rule for a failure at caret 0: no character to select, SearchPos 1.
    QTest::newRow("empty text") << ""
                                << "a"
                                << "f"
                                << "0+0@1!";
    // The 42 set by searchSteps has become 0, which shows that F3 went through the opening of the
    // dialog.
    QTest::newRow("find next before any find text opens the dialog") << "abc"
                                                                     << ""
                                                                     << "n"
                                                                     << "0+0@0";
}

void TstSearch::searchSteps()
{
    QFETCH(QString, text);
    QFETCH(QString, findText);
    QFETCH(QString, ops);
    QFETCH(QString, expected);

    const QString file = m_dir->filePath(QStringLiteral("text.txt"));
    {
        // The inner scope closes the file and so flushes it before the o operation can open it.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(text.toUtf8());
    }
    m_form->Richedit->setText(text);
    m_form->Richedit->setSelection(0, 0);
    Editor::SearchPos = 42; // whatever start-up left, opening the dialog resets it
    if (!findText.isEmpty()) {
        openDialog();
        field()->setText(findText);
    }

    QStringList got;
    int boxes = 0;
    for (const Op &op : parseOps(ops)) {
        // Several spare answers, so that a box coming up during the operation does not leave its
        // nested event loop waiting.
        QList<Step> answers;
        for (int i = 0; i < 4; ++i)
            answers.append(pressReturn());
        // The file dialog comes first, so its answer has to stand before the Returns.
        if (op.kind == 'o')
            answers.prepend(chooseFile(file));
        // Must exist before the operation starts: a click that opens a modal does not return until
        // the modal is closed.
        ModalScript script(answers);
        switch (op.kind) {
        case 'f':
            findNext()->click();
            break;
        case 'e':
            QTest::keyClick(field(), Qt::Key_Return);
            break;
        case 'n':
            // The dialog may hold the focus from an earlier operation, and F3 is meant for the
            // main window, so the window must be active and its text focused first.
            m_form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
            m_form->Richedit->setFocus();
            QTRY_VERIFY(m_form->Richedit->hasFocus());
            QTest::keyClick(m_form->Richedit, Qt::Key_F3);
            break;
        case 's':
            m_form->Search->trigger();
            break;
        case 'r':
            m_form->FindDialog->dialog()->close();
            openDialog();
            break;
        case 'o':
            m_form->Oeffnen->trigger();
            break;
        case 'c':
            m_form->Richedit->setSelection(op.arg, 0);
            break;
        case 't':
            // Replaces everything from the given position on with nothing: t3 on 7 characters
            // removes the 4 from position 3.
            m_form->Richedit->replaceText(op.arg, m_form->Richedit->length() - op.arg, {});
            break;
        default:
            QFAIL("unknown operation");
        }
        // Lets queued events run before the state is read.
        QApplication::processEvents();
        int errorBoxes = 0;
        // Counts by name, so the file dialog of an o operation does not pass for a failed search.
        for (const auto &seen : script.seen)
            errorBoxes += seen.name == QStringLiteral("FehlerBox");
        boxes += errorBoxes;
        got.append(QStringLiteral("%1+%2@%3%4")
                       .arg(m_form->Richedit->selStart())
                       .arg(m_form->Richedit->selLength())
                       .arg(Editor::SearchPos)
                       .arg(errorBoxes ? QStringLiteral("!") : QString()));
    }
    // Compared as one string, so a failure shows the whole sequence and not just the first wrong
    // step.
    QCOMPARE(got.join(QLatin1Char(' ')), expected);
    if (findText.isEmpty())
        QVERIFY(m_form->FindDialog->isOpen());
}

// The find text outlives the dialog for find next, and holds 255 characters at most.
void TstSearch::findTextIsKeptAndLimited()
{
    // 254 + 2 makes 256 characters, one over the limit: the "z" is cut and the "y" stays as the
    // 255th.
    const QString longText = QString(254, QLatin1Char('x')) + QStringLiteral("yz");
    // The two letters in front move the match to 2, so a selection left at the start of the text
    // cannot pass for a hit.
    m_form->Richedit->setText(QStringLiteral("ab") + longText);
    openDialog();
    field()->setText(longText);
    QCOMPARE(m_form->FindDialog->findText().size(), 255);
    m_form->FindDialog->dialog()->close();
    QTest::keyClick(m_form->Richedit, Qt::Key_F3);
    QCOMPARE(m_form->Richedit->selStart(), 2);
    QCOMPARE(m_form->Richedit->selLength(), 255);
    QVERIFY(!m_form->FindDialog->isOpen());
}

// The not-found box: "Fehler", the error icon, one "OK" that Enter and Escape press.
void TstSearch::failureBox()
{
    m_form->Richedit->setText(QStringLiteral("Haus"));
    openDialog();
    field()->setText(QStringLiteral("Maus"));
    // The find text never matches, so the second round brings up the box again for the other key.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        QString caption, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList buttons;
        bool closed = false;
        // Set up before the click, which blocks until the box is closed. The callback writes into
        // this round's locals, which outlive that click.
        auto seen = testing::whenModal([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            for (QAbstractButton *button : box->buttons())
                buttons.append(button->text());
            QTest::keyClick(box, key);
            // Asked here, while the box is sure to exist, and not after the click has returned.
            closed = !box->isVisible();
        });
        findNext()->click();
        // Without this, a box that never came would show up merely as wrong captions below.
        QVERIFY(*seen);
        QCOMPARE(caption, QStringLiteral("Fehler"));
        QCOMPARE(text, QStringLiteral("Konnte \"Maus\" nicht finden."));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, QStringList{QStringLiteral("OK")});
        QVERIFY(closed);
    }
}

// First opening: centred across the screen, a third of the remaining height
// above; later openings where it was last closed.
void TstSearch::dialogPlacement()
{
    openDialog();
    QDialog *dialog = m_form->FindDialog->dialog();
    const QRect screen = dialog->screen()->geometry();
    const QRect frame = dialog->frameGeometry();
    // Uses the frame, title bar included. With a screen 1080 high and a frame of 180, 900 remain
    // and 300 go above it.
    QCOMPARE(frame.x() - screen.x(), (screen.width() - frame.width()) / 2);
    QCOMPARE(frame.y() - screen.y(), (screen.height() - frame.height()) / 3);

    // An offset on both axes, so that a dialog placed afresh by the first rule would not land
    // here.
    const QPoint moved = frame.topLeft() + QPoint(37, -21);
    dialog->move(moved);
    dialog->close();
    m_form->Search->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->frameGeometry().topLeft(), moved);
}

void TstSearch::dialogOffersFindNextOnlyWithText()
{
    openDialog();
    QVERIFY(!findNext()->isEnabled());
    // As the default button it is what Enter in the field presses.
    QVERIFY(findNext()->isDefault());
    // Typed and deleted by key, so that the button has to follow each change of the field in both
    // directions.
    QTest::keyClicks(field(), QStringLiteral("a"));
    QVERIFY(findNext()->isEnabled());
    QTest::keyClick(field(), Qt::Key_Backspace);
    QVERIFY(!findNext()->isEnabled());
    // Only the field and its two buttons: no case, word or direction choices.
    QCOMPARE(m_form->FindDialog->dialog()->findChildren<QAbstractButton *>().size(), 2);
    QTest::keyClick(field(), Qt::Key_Escape);
    QVERIFY(!m_form->FindDialog->isOpen());
}

// Supplies main with an application object. The include below is needed because the Q_OBJECT class
// is declared in this source file.
QTEST_MAIN(TstSearch)
#include "tst_search.moc"
