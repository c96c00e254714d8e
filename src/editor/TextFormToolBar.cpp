// SPDX-License-Identifier: GPL-3.0-or-later
// The toolbar: its buttons, the four pressed glyphs, moving and hiding it.
#include "TextForm.h"

#include "widgets/ImageList.h"
#include "widgets/MenuItem.h"
#include "widgets/ToolBar.h"

using zw::ToolButton;

namespace {

// Builds the toolbar from one table of button designs and changes four of its glyphs while their
// buttons are held. createToolBar fills the image list, makes a button for each row, stores it in
// the form's matching field and then attaches the handlers, which reach the buttons through those
// fields. A left press shows the pressed glyph and a release brings the normal one back. Which
// edge the bar lies on is kept by m_bars, and a double click moves it between top and bottom.
struct ButtonDesign
{
    const char *name;
    ToolButton::Style style;
    int width;
    // Position in ToolbarImages; the dividers and the separator have -1, as they show no picture.
    int glyph;
    const char *hint;
    bool enabled;
    // Shows its command's state by being down.
    bool checkable = false;
};

constexpr auto Button = ToolButton::Style::Button;
constexpr auto Divider = ToolButton::Style::Divider;
constexpr auto Separator = ToolButton::Style::Separator;

// Normal and pressed glyphs of the four buttons that change while held.
constexpr int OpenGlyph = 12, OpenPressedGlyph = 18;
constexpr int ExitGlyph = 9, ExitPressedGlyph = 19;
constexpr int PrintGlyph = 0, PrintPressedGlyph = 20;
constexpr int ColorGlyph = 15, ColorPressedGlyph = 21;

// Leaves the glyph alone for other mouse buttons. The release handlers need no such test, since
// setting the normal glyph once more changes nothing.
void pressedGlyph(ToolButton *button, Qt::MouseButton mouse, int pressed)
{
    if (mouse == Qt::LeftButton)
        button->setImageIndex(pressed);
}

} // namespace

void TTextForm::createToolBar()
{
    ToolbarImages = new zw::ImageList(QStringLiteral("ToolbarImages"), QSize(16, 16), this);
    // The glyph numbers in the table count in the order of these calls, so a new picture goes at
    // the end and the limit of 22 rises with it. The number is padded to two digits: 5 gives
    // ":/glyphs/05.svg".
    for (int i = 0; i < 22; ++i)
        ToolbarImages->add(QStringLiteral(":/glyphs/%1.svg").arg(i, 2, 10, QLatin1Char('0')));

    ToolBar = new zw::ToolBar(QStringLiteral("ToolBar"), 22, centralWidget());
    ToolBar->setImages(ToolbarImages);
    ToolBar->onDblClick = [this] { ToolBarDblClick(); };

    // Save, Undo, Cut, Copy and Paste start disabled. A row without the last value takes the
    // default and is not checkable.
    const ButtonDesign design[] = {
        {"New", Button, 23, 10, "Neue Datei", true},
        {"Open", Button, 23, OpenGlyph, "Datei öffnen...", true},
        {"Save", Button, 23, 13, "Datei speichern", false},
        {"SaveAs", Button, 23, 11, "Datei speichern unter...", true},
        {"Trenner1", Divider, 8, -1, "", true},
        {"ExitButton", Button, 23, ExitGlyph, "Beenden", true},
        {"Trenner2", Divider, 8, -1, "", true},
        {"Print", Button, 23, PrintGlyph, "Drucken...", true},
        {"Trenner3", Divider, 8, -1, "", true},
        {"Undo", Button, 23, 1, "Rückgängig", false},
        {"Cut", Button, 23, 2, "Ausschneiden", false},
        {"Copy", Button, 23, 3, "Kopieren", false},
        {"Paste", Button, 23, 4, "Einfügen", false},
        {"Trenner4", Divider, 8, -1, "", true},
        {"WordWrap", Button, 23, 14, "Zeilenumbruch", true, true},
        {"Trenner5", Divider, 7, -1, "", true},
        {"Font", Button, 23, 8, "Schriftart...", true},
        {"Color", Button, 23, ColorGlyph, "Schriftfarbe...", true},
        {"Trenner6", Divider, 7, -1, "", true},
        {"Bold", Button, 23, 5, "Fett", true, true},
        {"Italic", Button, 23, 6, "Kursiv", true, true},
        {"Underline", Button, 23, 7, "Unterstrichen", true, true},
        {"StrikeOut", Button, 23, 16, "Durchgestrichen", true, true},
        {"Trenner7", Separator, 8, -1, "", true},
        {"ReadOnly", Button, 23, 17, "Schreibschutz", true, true},
    };
    // Row i of the design fills field i. The assertion below compares only the lengths, so a row
    // moved in one list must move in the other as well, or a field would point to the wrong
    // button.
    ToolButton **fields[] = {&New,        &Open,      &Save,      &SaveAs,   &Trenner1,
                             &ExitButton, &Trenner2,  &Print,     &Trenner3, &Undo,
                             &Cut,        &Copy,      &Paste,     &Trenner4, &WordWrap,
                             &Trenner5,   &Font,      &Color,     &Trenner6, &Bold,
                             &Italic,     &Underline, &StrikeOut, &Trenner7, &ReadOnly};
    static_assert(std::size(design) == std::size(fields));
    for (std::size_t i = 0; i < std::size(design); ++i) {
        const ButtonDesign &d = design[i];
        auto *button = new ToolButton(QString::fromUtf8(d.name), d.style, d.width);
        button->setImageIndex(d.glyph);
        // Hints such as "Datei öffnen..." hold umlauts, so the bytes are read as UTF-8.
        button->setHint(QString::fromUtf8(d.hint));
        button->setEnabled(d.enabled);
        button->setCheckable(d.checkable);
        ToolBar->addButton(button);
        *fields[i] = button;
    }

    New->onClick = [this] { NeuClick(); };
    Open->onClick = [this] { OeffnenClick(); };
    Save->onClick = [this] { SpeichernClick(); };
    SaveAs->onClick = [this] { SpeichernunterClick(); };
    ExitButton->onClick = [this] { BeendenClick(); };
    // The six dividers move the bar just as a double click on the bar itself does; Trenner7, the
    // only one with the Separator style, is not among them.
    for (ToolButton *divider : {Trenner1, Trenner2, Trenner3, Trenner4, Trenner5, Trenner6})
        divider->onClick = [this] { ToolBarDblClick(); };

    Open->onMouseDown = [this](Qt::MouseButton b) { OpenMouseDown(b); };
    Open->onMouseUp = [this](Qt::MouseButton b) { OpenMouseUp(b); };
    ExitButton->onMouseDown = [this](Qt::MouseButton b) { ExitButtonMouseDown(b); };
    ExitButton->onMouseUp = [this](Qt::MouseButton b) { ExitButtonMouseUp(b); };
    Print->onMouseDown = [this](Qt::MouseButton b) { PrintMouseDown(b); };
    Print->onMouseUp = [this](Qt::MouseButton b) { PrintMouseUp(b); };
    Color->onMouseDown = [this](Qt::MouseButton b) { ColorMouseDown(b); };
    Color->onMouseUp = [this](Qt::MouseButton b) { ColorMouseUp(b); };

    m_bars->addBar(ToolBar, zw::BarLayout::Edge::Top);
}

void TTextForm::OpenMouseDown(Qt::MouseButton button)
{
    pressedGlyph(Open, button, OpenPressedGlyph);
}

void TTextForm::OpenMouseUp(Qt::MouseButton)
{
    Open->setImageIndex(OpenGlyph);
}

void TTextForm::ExitButtonMouseDown(Qt::MouseButton button)
{
    pressedGlyph(ExitButton, button, ExitPressedGlyph);
}

void TTextForm::ExitButtonMouseUp(Qt::MouseButton)
{
    ExitButton->setImageIndex(ExitGlyph);
}

void TTextForm::PrintMouseDown(Qt::MouseButton button)
{
    pressedGlyph(Print, button, PrintPressedGlyph);
}

void TTextForm::PrintMouseUp(Qt::MouseButton)
{
    Print->setImageIndex(PrintGlyph);
}

void TTextForm::ColorMouseDown(Qt::MouseButton button)
{
    pressedGlyph(Color, button, ColorPressedGlyph);
}

void TTextForm::ColorMouseUp(Qt::MouseButton)
{
    Color->setImageIndex(ColorGlyph);
}

zw::BarLayout::Edge TTextForm::toolBarAlign() const
{
    return m_bars->edge(ToolBar);
}

void TTextForm::ToolBarDblClick()
{
    using Edge = zw::BarLayout::Edge;
    // An edge other than Top leads to Top, so the first double click on a bar at the bottom brings
    // it back up.
    m_bars->setEdge(ToolBar, toolBarAlign() == Edge::Top ? Edge::Bottom : Edge::Top);
}

void TTextForm::SymbolleisteClick()
{
    ToolBar->setVisible(ToolBar->isHidden());
    // The check mark is flipped by itself, not read from the bar, so both must agree before the
    // first click to stay in step.
    Symbolleiste->setChecked(!Symbolleiste->isChecked());
    update();
}
