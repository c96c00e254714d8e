// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ProgramInfo.h"

#include <QDialog>

class QMenuBar;
class QMenu;
class QPushButton;

namespace zw {
class Label;
class MenuItem;
class Panel;
class Picture;
} // namespace zw

namespace About {
// The project's own address; a reserved example domain until it has a page.
inline const QString AuthorAddress = zw::HomePage;
} // namespace About

// The About box: name, version, author and picture, and the author's web
// address. Created hidden by the entry, shown modally by the main window.
class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);

    // Components, in the order of the design.
    zw::Panel *Panel;
    zw::Picture *ProgramIcon;
    zw::Label *ProductName;
    zw::Label *Version;
    zw::Label *Author;
    zw::Picture *Tamlo;
    QPushButton *OKBitBtn;

    // Its items are never shown; they are there for their shortcuts.
    QMenuBar *MainMenu;
    zw::MenuItem *Website, *Brunzelweb, *TamloBrunzel, *Online, *F1Key, *wkey;

    QMenu *PopupMenu;
    zw::MenuItem *Websiteanzeigen;

    void AuthorClick();
    void F1KeyClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void createMenus();
};
