// SPDX-License-Identifier: GPL-3.0-or-later
// Printing, printer setup and the printer presence rule.
#include "TextForm.h"

#include "core/ColorValue.h"
#include "core/FileSystem.h"
#include "dialogs/FileDialog.h"
#include "dialogs/FontDialog.h"
#include "print/Printing.h"
#include "textarea/TextArea.h"
#include "widgets/CommandItems.h"

// Needs the items from createMenus. The tool button and the menu item start the same print
// command.
void TTextForm::createPrinting()
{
    Printer = new zw::Printing(this);
    Drucken->onClick = [this] { DruckenClick(); };
    Druckereinrichtung->onClick = [this] { DruckereinrichtungClick(); };
    Print->onClick = [this] { DruckenClick(); };
}

void TTextForm::DruckenClick()
{
    if (!Printer->executePrintDialog())
        return;
    // Paper is white whatever the desktop's theme: its text colour prints black.
    const QColor ink =
        zw::isSystemColor(Richedit->textColorValue()) ? QColor(Qt::black) : Richedit->textColor();
    // The whole text is passed along with the selection's start and length. The font goes in
    // points, since a pixel size would depend on the screen's resolution.
    Printer->print(Richedit->snapshot(), Richedit->selStart(), Richedit->selLength(),
                   Richedit->textFontInPoints(), ink, zw::visibleFileName(OpenDialog->fileName()));
}

void TTextForm::DruckereinrichtungClick()
{
    Printer->executeSetupDialog();
}

// With no printer installed, the print commands are disabled and the font dialog is set to screen
// fonts. That setting is also what noPrinterInstalled reads, so setting the device to Screen for
// another reason would make it report a missing printer.
void TTextForm::PrinterPresenceRule()
{
    if (!zw::Printing::installedPrinters().isEmpty())
        return;
    zw::setEnabled(false, Drucken, Druckereinrichtung, Print);
    FontDialog->setDevice(zw::FontDialog::Device::Screen);
}

bool TTextForm::noPrinterInstalled() const
{
    return FontDialog->device() == zw::FontDialog::Device::Screen;
}
