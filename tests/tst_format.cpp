// SPDX-License-Identifier: GPL-3.0-or-later
// Font, colour and the four styles, the font dialog, word wrap and read-only,
// through the real main window and dialogs.
#include "TestSupport.h"
#include "desktop/Application.h"
#include "dialogs/FontDialog.h"
#include "editor/TextForm.h"
#include "textarea/TextArea.h"
#include "widgets/MenuItem.h"
#include "widgets/ToolBar.h"

#include <QAccessible>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPushButton>

using zw::MenuItem;
using zw::ToolButton;

namespace {

// Ties one font style to its two controls and to the QFont getter that reports it. Both strings
// are Qt object names that button() and item() look up at run time, so renaming a widget in the
// form breaks the lookup without any compile error.
struct Style
{
    const char *button;
    const char *item;
    bool (QFont::*flag)() const;
};

// The order is part of the contract: styleState() reports in it, states({...}) is written in it,
// and the "style" column of the toggle test is an index into this array.
const Style styles[] = {
    {"Bold", "Fett", &QFont::bold},
    {"Italic", "Kursiv", &QFont::italic},
    {"Underline", "Unterstrichen", &QFont::underline},
    {"StrikeOut", "Durchgestrichen", &QFont::strikeOut},
};

QString installedFace()
{
    // value(0) yields an empty string when the font database lists nothing, so a caller that needs
    // a real face has to check for that first.
    return QFontDatabase::families().value(0);
}

// Runs `command` and answers the dialog it opens; true when one came up.
bool answering(const std::function<void(QWidget *)> &answer, const std::function<void()> &command)
{
    // The script has to exist before the command runs, because the answer must be ready when the
    // dialog appears. Requiring exactly one seen dialog fails both a command that opens nothing
    // and one that opens a second dialog.
    testing::ModalScript script({answer});
    command();
    return script.seen.size() == 1;
}

} // namespace

// Qt Test runs each private slot as a test, apart from initTestCase, init, cleanup and the _data
// slot. init() and cleanup() surround every test and every data row, so no font, colour or wrap
// state carries over from one to the next.
class TstFormat : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void togglesFromButtonAndItemAgree_data();
    void togglesFromButtonAndItemAgree();
    void toggleChangesWholeTextNotSelection();
    void fontDialogSetsStylesFromTheFont();
    void fontDialogCancelKeepsEverything();
    void colourFromFontDialogAndColourDialog();
    void onlyInstalledFacesAndWholeSizes();
    void fontDialogAccessibility();
    void deviceSettingIsKept();
    void wordWrapKeepsTextStateAndView();
    void readOnlyAndWrapCombine();

private:
    // Each style's flag, button and check, in the order bold, italic, underline, strike-out.
    QList<std::array<bool, 3>> styleState() const
    {
        QList<std::array<bool, 3>> result;
        const QFont font = m_form->Richedit->textFont();
        // All four styles are read, not just the one a test touched, so a toggle that disturbs a
        // neighbouring style shows up in the comparison. The flag is called through its member
        // pointer on the font copied above.
        for (const Style &s : styles)
            result.append(
                {(font.*s.flag)(), button(s.button)->isDown(), item(s.item)->isChecked()});
        return result;
    }
    ToolButton *button(const char *name) const
    {
        // findChild searches all descendants and gives null when no ToolButton has that name. The
        // word wrap test relies on this to tell buttons from menu items.
        return m_form->findChild<ToolButton *>(QString::fromLatin1(name));
    }
    MenuItem *item(const char *name) const
    {
        return m_form->findChild<MenuItem *>(QString::fromLatin1(name));
    }
    // Builds the expected value for the case where font, button and menu item agree: states({true,
    // false, false, false}) means bold is on in all three places and the other styles are off in
    // all three.
    static QList<std::array<bool, 3>> states(std::initializer_list<bool> on)
    {
        QList<std::array<bool, 3>> result;
        for (bool b : on)
            result.append({b, b, b});
        return result;
    }

    std::unique_ptr<TTextForm> m_form;
};

void TstFormat::initTestCase()
{
    // Runs once, before the first form is created, while the forms themselves come and go with
    // each test.
    zw::setUpApplication(*qApp);
}

void TstFormat::init()
{
    QVERIFY(testing::openForm(m_form));
}

void TstFormat::cleanup()
{
    m_form.reset();
}

void TstFormat::togglesFromButtonAndItemAgree_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("clicks"); // b = tool button, m = menu item
    QTest::addColumn<bool>("on");
    // Four rows for each entry of styles. The expected value is the parity of the clicks from an
    // initial off: "b" is one click and ends on, "bm" is two and ends off, "mmb" is three and ends
    // on. Mixing the two controls shows that they flip one shared state and don't each keep their
    // own.
    for (int i = 0; i < 4; ++i) {
        const QByteArray name = styles[i].item;
        QTest::newRow(name + ": button") << i << "b" << true;
        QTest::newRow(name + ": button, item") << i << "bm" << false;
        QTest::newRow(name + ": item, button") << i << "mb" << false;
        QTest::newRow(name + ": item, item, button") << i << "mmb" << true;
    }
}

void TstFormat::togglesFromButtonAndItemAgree()
{
    QFETCH(int, style);
    QFETCH(QString, clicks);
    QFETCH(bool, on);
    for (QChar c : clicks) {
        if (c == QLatin1Char('b'))
            button(styles[style].button)->press();
        else
            item(styles[style].item)->click();
    }
    // Only the row of the clicked style may differ from off, which also checks that the other
    // three stayed untouched.
    QList<std::array<bool, 3>> expected = states({false, false, false, false});
    expected[style] = {on, on, on};
    QCOMPARE(styleState(), expected);
}

void TstFormat::toggleChangesWholeTextNotSelection()
{
    zw::TextArea *area = m_form->Richedit;
    area->setText(QStringLiteral("eins zwei drei"));
    // Selects "zwei": "eins " takes up positions 0 to 4, so the word starts at 5 and is 4 long.
    area->setSelection(5, 4);
    const QString family = area->textFont().family();
    m_form->FettClick();
    m_form->UnterstrichenClick();
    QVERIFY(area->textFont().bold() && area->textFont().underline());
    QCOMPARE(area->textFont().family(), family);
    QCOMPARE(area->selStart(), 5);
    QCOMPARE(area->selLength(), 4);
    QCOMPARE(area->text(), QStringLiteral("eins zwei drei"));
    // Formatting doesn't count as an edit, so the modified flag must stay clear after both
    // toggles.
    QVERIFY(!area->isModified());
}

void TstFormat::fontDialogSetsStylesFromTheFont()
{
    QVERIFY(answering(
        [](QWidget *modal) {
            auto *style = modal->findChild<QComboBox *>(QStringLiteral("Style"));
            // One entry of the style box carries both bold and italic. findText gives -1 if the
            // entry is missing, which clears the selection, and the style comparison after the
            // dialog then fails.
            style->setCurrentIndex(style->findText(QStringLiteral("Fett Kursiv")));
            modal->findChild<QPushButton *>(QStringLiteral("OK"))->click();
        },
        [&] { m_form->Font->press(); }));
    QCOMPARE(styleState(), states({true, true, false, false}));
    // Toggling after the dialog shows that the menu item works from the font the dialog set: bold
    // goes off while italic stays on.
    m_form->Fett->click();
    QCOMPARE(styleState(), states({false, true, false, false}));
}

void TstFormat::fontDialogCancelKeepsEverything()
{
    m_form->KursivClick();
    m_form->DurchgestrichenClick();
    // Underline is switched on and off again, leaving italic and strike-out on. The dialog's
    // underline box is therefore set to a value that really differs from the current one before
    // the cancel.
    m_form->UnterstrichenClick();
    m_form->UnterstrichenClick();
    const QFont font = m_form->Richedit->textFont();
    const zw::ColorValue color = m_form->Richedit->textColorValue();
    const auto before = styleState();
    QVERIFY(answering(
        [](QWidget *modal) {
            // Changed in the dialog, then cancelled.
            modal->findChild<QCheckBox *>(QStringLiteral("Underline"))->setChecked(true);
            modal->findChild<QComboBox *>(QStringLiteral("Size"))
                ->setCurrentText(QStringLiteral("30"));
            modal->findChild<QPushButton *>(QStringLiteral("Abbrechen"))->click();
        },
        [&] { m_form->Schriftart->click(); }));
    QCOMPARE(m_form->Richedit->textFont(), font);
    QCOMPARE(m_form->Richedit->textColorValue(), color);
    QCOMPARE(styleState(), before);
    // Pins the starting state itself, so the comparison above can't pass merely because the
    // toggles at the top did nothing.
    QCOMPARE(before, states({false, true, false, true}));
}

void TstFormat::colourFromFontDialogAndColourDialog()
{
    zw::TextArea *area = m_form->Richedit;
    // Starts from a system colour constant. The check after OK compares the stored value, so
    // replacing the constant with the RGB colour it currently resolves to would fail.
    area->setTextColorValue(zw::clWindowText);
    // OK with the colour left alone keeps the system colour.
    QVERIFY(answering(
        [](QWidget *modal) { modal->findChild<QPushButton *>(QStringLiteral("OK"))->click(); },
        [&] { m_form->SchriftartClick(); }));
    QCOMPARE(area->textColorValue(), zw::clWindowText);
    // A point size now, in whole points.
    QVERIFY(area->textFont().pointSize() > 0);

    QVERIFY(answering(
        [](QWidget *modal) {
            auto *box = modal->findChild<QComboBox *>(QStringLiteral("ColorBox"));
            box->setFocus();
            // Selects the entry before "Rot" and lets the Down key move onto it. A key press takes
            // the user's path through the combo box and also emits activated(), which
            // setCurrentIndex() alone does not.
            box->setCurrentIndex(box->findText(QStringLiteral("Rot")) - 1);
            QTest::keyClick(box, Qt::Key_Down);
            modal->findChild<QPushButton *>(QStringLiteral("OK"))->click();
        },
        [&] { m_form->SchriftartClick(); }));
    // Colour values hold red in the lowest byte, then green, then blue, so pure red is 0x000000FF.
    QCOMPARE(area->textColorValue(), 0x000000FFu);
    QCOMPARE(area->textColor(), QColor(Qt::red));

    QString title;
    QVERIFY(answering(
        [&title](QWidget *modal) {
            auto *dialog = qobject_cast<QColorDialog *>(modal);
            // A failing check in here leaves only the lambda, not the test function. The title is
            // therefore stored and compared after the dialog has closed.
            QVERIFY(dialog);
            title = dialog->windowTitle();
            QCOMPARE(dialog->currentColor(), QColor(Qt::red));
            dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
            dialog->accept();
        },
        [&] { m_form->Color->press(); }));
    // Red 0x12, green 0x34 and blue 0x56 end up in reversed byte order as 0x00563412.
    QCOMPARE(area->textColorValue(), 0x00563412u);
    QCOMPARE(title, QStringLiteral("Farbauswahl"));

    QVERIFY(answering(
        [](QWidget *modal) {
            qobject_cast<QColorDialog *>(modal)->setCurrentColor(Qt::green);
            qobject_cast<QDialog *>(modal)->reject();
        },
        [&] { m_form->Schriftfarbe->click(); }));
    QCOMPARE(area->textColorValue(), 0x00563412u);
    QCOMPARE(styleState(), states({false, false, false, false}));
}

void TstFormat::onlyInstalledFacesAndWholeSizes()
{
    const QString face = installedFace();
    QVERIFY(!face.isEmpty());
    // Each flag starts at the value that fails its check below, so an answer that never reached
    // the assignments can't pass. The checks wait until the dialog is closed because a failing
    // macro inside the lambda would return before OK is clicked.
    bool okWithUnknown = true, okWithBadSize = true, stayedOpen = false;
    QVERIFY(answering(
        [&](QWidget *modal) {
            auto *faceBox = modal->findChild<QComboBox *>(QStringLiteral("Face"));
            auto *size = modal->findChild<QComboBox *>(QStringLiteral("Size"));
            auto *ok = modal->findChild<QPushButton *>(QStringLiteral("OK"));
            // Selecting everything first makes the typed name replace the current face instead of
            // being inserted into it.
            faceBox->lineEdit()->selectAll();
            QTest::keyClicks(faceBox->lineEdit(), QStringLiteral("Gibt es nicht"));
            okWithUnknown = ok->isEnabled();
            // Return would normally trigger the default button, so the dialog staying visible
            // shows that an unknown face can't be accepted from the keyboard either.
            QTest::keyClick(faceBox->lineEdit(), Qt::Key_Return);
            stayedOpen = modal->isVisible();
            // The face is valid again here, only in capitals, so the size "0" alone must disable
            // OK. The family compared at the end must have the installed spelling, not the typed
            // one.
            faceBox->setCurrentText(face.toUpper());
            size->setCurrentText(QStringLiteral("0"));
            okWithBadSize = ok->isEnabled();
            size->setCurrentText(QStringLiteral("13"));
            ok->click();
        },
        [&] { m_form->SchriftartClick(); }));
    QVERIFY(!okWithUnknown);
    QVERIFY(stayedOpen);
    QVERIFY(!okWithBadSize);
    QCOMPARE(m_form->Richedit->textFont().family(), face);
    QCOMPARE(m_form->Richedit->textFont().pointSize(), 13);
}

void TstFormat::fontDialogAccessibility()
{
    zw::FontDialog *dialog = m_form->FontDialog;
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Schriftart"));
    struct Field
    {
        const char *name;
        QAccessible::Role role;
        const char *accessibleName;
    };
    // Object names are plain ASCII and read as Latin-1, while the accessible names include "Größe"
    // and must be decoded as UTF-8.
    const Field fields[] = {
        {"Face", QAccessible::ComboBox, "Schriftart"},
        {"Style", QAccessible::ComboBox, "Schriftschnitt"},
        {"Size", QAccessible::ComboBox, "Größe"},
        {"StrikeOut", QAccessible::CheckBox, "Durchgestrichen"},
        {"Underline", QAccessible::CheckBox, "Unterstrichen"},
        {"ColorBox", QAccessible::ComboBox, "Farbe"},
        {"Sample", QAccessible::StaticText, "Beispiel"},
        {"OK", QAccessible::Button, "OK"},
        {"Abbrechen", QAccessible::Button, "Abbrechen"},
    };
    for (const Field &f : fields) {
        auto *widget = dialog->findChild<QWidget *>(QString::fromLatin1(f.name));
        QVERIFY2(widget, f.name);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
        QVERIFY2(iface, f.name);
        QCOMPARE(iface->role(), f.role);
        // A combo box's name on Linux is its text; the label pointing at it says what it is.
        QString name = iface->text(QAccessible::Name);
        if (f.role == QAccessible::ComboBox) {
            const auto labels = iface->relations(QAccessible::Label);
            QVERIFY2(!labels.isEmpty(), f.name);
            // Strips the colon here and the mnemonic ampersand further down, so a label reading
            // "&Farbe:" compares as "Farbe".
            name = labels.first().first->text(QAccessible::Name).remove(QLatin1Char(':'));
            QCOMPARE(widget->accessibleName(), QString::fromUtf8(f.accessibleName));
        }
        QCOMPARE(name.remove(QLatin1Char('&')), QString::fromUtf8(f.accessibleName));
    }
    // Just one of the two buttons may report itself as the default, since that is the one Return
    // activates.
    auto *ok = QAccessible::queryAccessibleInterface(dialog->findChild<QWidget *>("OK"));
    QVERIFY(ok->state().defaultButton);
    QVERIFY(!QAccessible::queryAccessibleInterface(dialog->findChild<QWidget *>("Abbrechen"))
                 ->state()
                 .defaultButton);
    for (const char *group : {"Effects", "SampleBox"}) {
        QAccessibleInterface *iface =
            QAccessible::queryAccessibleInterface(dialog->findChild<QWidget *>(group));
        QCOMPARE(iface->role(), QAccessible::Grouping);
    }
}

void TstFormat::deviceSettingIsKept()
{
    zw::FontDialog *dialog = m_form->FontDialog;
    // The unit tests run without a print system, so the presence rule has
    // already asked for screen fonts; start from both.
    dialog->setDevice(zw::FontDialog::Device::Both);
    const QStringList both = dialog->faces();
    // Narrows the setting after the full list was taken. Opening and accepting the dialog must
    // leave it at Screen, and the face box must show the same names in the same order as the
    // earlier list.
    dialog->setDevice(zw::FontDialog::Device::Screen);
    QStringList listed;
    QVERIFY(answering(
        [&listed](QWidget *modal) {
            auto *face = modal->findChild<QComboBox *>(QStringLiteral("Face"));
            for (int i = 0; i < face->count(); ++i)
                listed.append(face->itemText(i));
            qobject_cast<QDialog *>(modal)->accept();
        },
        [&] { m_form->SchriftartClick(); }));
    QCOMPARE(dialog->device(), zw::FontDialog::Device::Screen);
    QCOMPARE(listed, both);
    QVERIFY(listed.contains(installedFace()));
}

void TstFormat::wordWrapKeepsTextStateAndView()
{
    zw::TextArea *area = m_form->Richedit;
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("Zeile %1 ").arg(i).repeated(3) + QLatin1Char('\n');
    area->setText(text);
    // Typing a letter is a real edit, which sets the modified flag and enables saving. setText()
    // alone wouldn't provide that state to preserve.
    QTest::keyClick(area, Qt::Key_X);
    area->setSelection(1200, 5);
    area->scrollToSelection();
    const int top = area->positionAt(QPoint(5, 5));
    // A top position above 0 proves the view has scrolled. Otherwise keeping the view would hold
    // trivially at the start of the text.
    QVERIFY(top > 0);
    const QString edited = area->text();

    // Four toggles through three controls: wrap goes on, off, on, off, which is why it must be off
    // after the loop. Names that aren't tool buttons make button() return null and are clicked as
    // menu items.
    for (const char *name : {"WordWrap", "Zeilenumbruch1", "Zeilenumbruch", "WordWrap"}) {
        if (auto *b = button(name))
            b->press();
        else
            item(name)->click();
        QCOMPARE(area->text(), edited);
        QVERIFY(area->isModified());
        QVERIFY(m_form->Speichern->isEnabled());
        QCOMPARE(area->selStart(), 1200);
        QCOMPARE(area->selLength(), 5);
        // Wrapping changes the line layout, yet the same character must remain at the top left
        // corner of the view.
        QCOMPARE(area->positionAt(QPoint(5, 5)), top);
        const bool on = area->wordWrap();
        QCOMPARE(button("WordWrap")->isDown(), on);
        QCOMPARE(item("Zeilenumbruch")->isChecked(), on);
        QCOMPARE(item("Zeilenumbruch1")->isChecked(), on);
    }
    QVERIFY(!area->wordWrap());
}

void TstFormat::readOnlyAndWrapCombine()
{
    zw::TextArea *area = m_form->Richedit;
    area->setText(QStringLiteral("fest"));
    m_form->ReadOnly->press();
    QVERIFY(area->isReadOnly());
    QCOMPARE(area->backgroundColorValue(), zw::clBtnFace);
    QCOMPARE(area->backgroundColor(), area->palette().color(QPalette::Button));
    QVERIFY(m_form->ReadOnly->isDown() && m_form->Schreibschutz->isChecked() &&
            m_form->Schreibschutz1->isChecked());
    // An odd number of toggles leaves wrap on. Each pass checks that switching wrap neither lifts
    // the write protection nor resets the grey background.
    for (int i = 0; i < 3; ++i) {
        m_form->ZeilenumbruchClick();
        QVERIFY(area->isReadOnly());
        QCOMPARE(area->backgroundColorValue(), zw::clBtnFace);
    }
    QVERIFY(area->wordWrap());
    // Formatting still works while the text is protected.
    m_form->FettClick();
    QVERIFY(area->textFont().bold());
    // Typed keys must be ignored while read-only is on, even though the bold toggle just took
    // effect.
    QTest::keyClicks(area, QStringLiteral("neu"));
    QCOMPARE(area->text(), QStringLiteral("fest"));

    // Protection was switched on by the tool button and is lifted by a menu item, so all three
    // controls must follow. Wrap stays on, and the background returns to the window colour.
    m_form->Schreibschutz1->click();
    QVERIFY(!area->isReadOnly());
    QVERIFY(area->wordWrap());
    QCOMPARE(area->backgroundColorValue(), zw::clWindow);
    QCOMPARE(area->backgroundColor(), area->palette().color(QPalette::Base));
    QVERIFY(!m_form->ReadOnly->isDown() && !m_form->Schreibschutz->isChecked() &&
            !m_form->Schreibschutz1->isChecked());
}

// Supplies main() with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TstFormat)
#include "tst_format.moc"
