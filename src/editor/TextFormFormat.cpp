// SPDX-License-Identifier: GPL-3.0-or-later
// Font, colour and the four styles of the whole text; word wrap and read-only.
#include "TextForm.h"

#include "dialogs/ColorDialog.h"
#include "dialogs/FontDialog.h"
#include "textarea/TextArea.h"
#include "widgets/CommandItems.h"

using zw::MenuItem;
using zw::ToolButton;

namespace {

// The decision is the menu item's check alone, not the font or the button.
void toggleStyle(TTextForm *form, MenuItem *item, ToolButton *button, void (QFont::*set)(bool))
{
    QFont font = form->Richedit->textFont();
    // Read before the check is flipped below: an unchecked item gives true, so the style is set,
    // the button goes down and the item ends up checked.
    const bool on = !item->isChecked();
    (font.*set)(on);
    form->Richedit->setTextFont(font);
    button->setDown(on);
    item->setChecked(!item->isChecked());
    form->ToolBar->repaint();
}

// Works the other way round from toggleStyle: here the font decides, and button and item follow.
// Without it a style chosen in the font dialog would leave an old check behind, and the next click
// would set the style the font already has.
void syncStyle(TTextForm *form, bool flag, ToolButton *button, MenuItem *item)
{
    button->setDown(flag);
    item->setChecked(flag);
    if (flag)
        form->ToolBar->repaint();
}

} // namespace

// Tool button and menu item of a command share one handler; word wrap and read-only add the
// context menu's item as a third. The menus must exist by now.
void TTextForm::connectFormatCommands()
{
    zw::setOnClick([this] { FettClick(); }, Bold, Fett);
    zw::setOnClick([this] { KursivClick(); }, Italic, Kursiv);
    zw::setOnClick([this] { UnterstrichenClick(); }, Underline, Unterstrichen);
    zw::setOnClick([this] { DurchgestrichenClick(); }, StrikeOut, Durchgestrichen);
    zw::setOnClick([this] { SchriftartClick(); }, Font, Schriftart);
    zw::setOnClick([this] { SchriftfarbeClick(); }, Color, Schriftfarbe);
    zw::setOnClick([this] { ZeilenumbruchClick(); }, WordWrap, Zeilenumbruch, Zeilenumbruch1);
    zw::setOnClick([this] { SchreibschutzClick(); }, ReadOnly, Schreibschutz, Schreibschutz1);
}

void TTextForm::FettClick()
{
    toggleStyle(this, Fett, Bold, &QFont::setBold);
}

void TTextForm::KursivClick()
{
    toggleStyle(this, Kursiv, Italic, &QFont::setItalic);
}

void TTextForm::UnterstrichenClick()
{
    toggleStyle(this, Unterstrichen, Underline, &QFont::setUnderline);
}

void TTextForm::DurchgestrichenClick()
{
    toggleStyle(this, Durchgestrichen, StrikeOut, &QFont::setStrikeOut);
}

void TTextForm::SchriftartClick()
{
    FontDialog->setSelectedFont(Richedit->textFont());
    FontDialog->setSelectedColor(Richedit->textColorValue());
    if (FontDialog->execute()) {
        Richedit->setTextFont(FontDialog->selectedFont());
        Richedit->setTextColorValue(FontDialog->selectedColor());
    }
    // Read back from the text area, so the buttons and checks are right after a cancelled dialog
    // too.
    const QFont font = Richedit->textFont();
    syncStyle(this, font.bold(), Bold, Fett);
    syncStyle(this, font.italic(), Italic, Kursiv);
    syncStyle(this, font.underline(), Underline, Unterstrichen);
    syncStyle(this, font.strikeOut(), StrikeOut, Durchgestrichen);
}

void TTextForm::SchriftfarbeClick()
{
    ColorDialog->setColor(Richedit->textColorValue());
    if (ColorDialog->execute())
        Richedit->setTextColorValue(ColorDialog->color());
}

// The text area's own state decides, while both menu items are only flipped. They stay in step
// because they start unchecked and change together here; switching the wrap elsewhere without them
// would leave the checks reversed.
void TTextForm::ZeilenumbruchClick()
{
    Richedit->setWordWrap(!Richedit->wordWrap());
    WordWrap->setDown(Richedit->wordWrap());
    Zeilenumbruch->setChecked(!Zeilenumbruch->isChecked());
    Zeilenumbruch1->setChecked(!Zeilenumbruch1->isChecked());
    ToolBar->repaint();
}

// The context menu item's check decides which way to switch, and the background colour shows the
// result. Both items must therefore always be flipped together, whereas the button copies the
// state of the text area.
void TTextForm::SchreibschutzClick()
{
    if (Schreibschutz1->isChecked()) {
        Richedit->setReadOnly(false);
        Richedit->setBackgroundColorValue(zw::clWindow);
    } else {
        Richedit->setReadOnly(true);
        Richedit->setBackgroundColorValue(zw::clBtnFace);
    }
    Schreibschutz->setChecked(!Schreibschutz->isChecked());
    Schreibschutz1->setChecked(!Schreibschutz1->isChecked());
    ReadOnly->setDown(Richedit->isReadOnly());
}
