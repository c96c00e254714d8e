// SPDX-License-Identifier: GPL-3.0-or-later
#include "AboutBox.h"

#include "core/ProgramInfo.h"
#include "widgets/ApplicationHint.h"
#include "widgets/Controls.h"
#include "widgets/KeyCode.h"
#include "widgets/MenuItem.h"
#include "widgets/Placement.h"
#include "widgets/ShortcutDispatcher.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

using zw::MenuItem;
using zw::KeyCode::ctrl;
using zw::KeyCode::functionKey;

namespace {

// The size is in pixels, not points, so the text keeps its proportion to the fixed pixel positions
// the constructor gives the controls.
QFont boxFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    return font;
}

// Starts from a fresh copy of the base font, so size and family stay the same throughout the box.
// The underline is for the author label, which acts as a link.
QFont boldFont(bool underline = false)
{
    QFont font = boxFont();
    font.setBold(true);
    font.setUnderline(underline);
    return font;
}

// The font has to be set before adjustSize, which measures the caption in the label's current
// font; the other way round, bold text could be cut off.
zw::Label *addLabel(QWidget *panel, const char *name, const QString &caption, QPoint at,
                    const QFont &font)
{
    auto *label = new zw::Label(QString::fromUtf8(name), caption, panel);
    label->setFont(font);
    label->move(at);
    label->adjustSize();
    return label;
}

// The item joins the bar although it stays invisible, because the bar is what createMenus hands to
// the shortcut dispatcher.
MenuItem *addHiddenItem(QMenuBar *bar, QObject *owner, const char *name, const char *caption,
                        zw::ShortCut shortCut)
{
    auto *item = new MenuItem(QString::fromUtf8(name), QString::fromUtf8(caption), owner);
    item->setShortCut(shortCut);
    item->setVisible(false);
    bar->addAction(item);
    return item;
}

} // namespace

// The order matters: the panel comes first as parent of the controls, the labels exist before
// their texts are joined for the description, and createMenus runs last because it attaches the
// popup menu to Author and Tamlo.
TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Info"));
    // A thin caption and no border buttons at all.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowIcon(QIcon(QStringLiteral(":/icon/zeilenwerk.svg")));
    setModal(true);
    setFont(boxFont());
    // The panel's 336 by 182 plus a margin of 8 on each side: 8 + 336 + 8 = 352 and 8 + 182 + 8 =
    // 198. Change the panel's geometry and this together.
    setFixedSize(352, 198);

    Panel = new zw::Panel(QStringLiteral("Panel"), this);
    Panel->setAccessibleName(QStringLiteral("Info über den Editor"));
    Panel->setGeometry(8, 8, 336, 182);

    ProgramIcon = new zw::Picture(QStringLiteral("ProgramIcon"),
                                  QIcon(QStringLiteral(":/icon/zeilenwerk.svg")), {32, 32}, Panel);
    ProgramIcon->move(8, 12);
    ProgramIcon->setHint(zw::NameAndVersion);

    ProductName = addLabel(Panel, "ProductName", "Zeilenwerk", {88, 16}, boldFont());
    Version = addLabel(Panel, "Version", QStringLiteral("Version ") + zw::VersionNumber, {88, 40},
                       boldFont());

    Author = addLabel(Panel, "Author", "Autor: Tamlo Brunzel", {8, 80}, boldFont(true));
    Author->setCursor(Qt::PointingHandCursor);
    Author->setHint(About::AuthorAddress);
    Author->onClick = [this] { AuthorClick(); };
    // A link the keyboard reaches too, after OK.
    Author->setFocusPolicy(Qt::TabFocus);

    Tamlo = new zw::Picture(QStringLiteral("Tamlo"), QIcon(QStringLiteral(":/about/picture.svg")),
                            {100, 144}, Panel);
    Tamlo->move(184, 8);
    Tamlo->setCursor(Qt::PointingHandCursor);
    Tamlo->setHint(QStringLiteral("Das bin ich"));
    Tamlo->onClick = [this] { AuthorClick(); };

    OKBitBtn =
        new QPushButton(QIcon(QStringLiteral(":/about/ok-up.svg")), QStringLiteral("&OK"), Panel);
    OKBitBtn->setObjectName(QStringLiteral("OKBitBtn"));
    OKBitBtn->setIconSize({18, 18});
    OKBitBtn->setGeometry(8, 153, 50, 25);
    // As the default button it also answers Enter when the focus is on the author label.
    OKBitBtn->setDefault(true);
    OKBitBtn->setFocus();
    connect(OKBitBtn, &QPushButton::clicked, this, [this] { F1KeyClick(); });
    // Author was created before the button, so without this call Tab would follow creation order.
    setTabOrder(OKBitBtn, Author);

    // Read out with the title as the box opens; the focus is on OK, so the
    // labels would go unheard.
    setAccessibleDescription(
        QStringList{ProductName->text(), Version->text(), Author->text()}.join(u", "));

    createMenus();
}

// Needs Author and Tamlo to exist already. The hidden main menu serves the keyboard, the popup
// menu serves the two controls that open the address.
void TAboutBox::createMenus()
{
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    // Keeps the bar inside the window, where hide() takes effect, rather than handing it to a
    // desktop-wide menu bar.
    MainMenu->setNativeMenuBar(false);
    MainMenu->hide();
    Website = addHiddenItem(MainMenu, this, "Website", "&Website", ctrl('W'));
    Brunzelweb = addHiddenItem(MainMenu, this, "Brunzelweb", "&Brunzelweb", ctrl('G'));
    TamloBrunzel = addHiddenItem(MainMenu, this, "TamloBrunzel", "&Tamlo", ctrl('S'));
    Online = addHiddenItem(MainMenu, this, "Online", "&Online", ctrl('O'));
    F1Key = addHiddenItem(MainMenu, this, "F1Key", "F1Key", functionKey(1));
    wkey = addHiddenItem(MainMenu, this, "wkey", "w-key", zw::ShortCut('W'));
    // F1Key is left out of this list: it closes the box, while the other five all open the
    // author's address.
    for (MenuItem *item : {Website, Brunzelweb, TamloBrunzel, Online, wkey})
        item->onClick = [this] { AuthorClick(); };
    F1Key->onClick = [this] { F1KeyClick(); };

    PopupMenu = new zw::Menu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    Websiteanzeigen =
        new MenuItem(QStringLiteral("Websiteanzeigen"), QStringLiteral("&Website anzeigen"), this);
    Websiteanzeigen->setHint(About::AuthorAddress);
    Websiteanzeigen->onClick = [this] { AuthorClick(); };
    PopupMenu->addAction(Websiteanzeigen);
    zw::ApplicationHint::instance().watchMenu(PopupMenu);

    auto &dispatcher = zw::ShortcutDispatcher::instance();
    dispatcher.setMainMenu(this, MainMenu);
    dispatcher.setPopupMenu(Author, PopupMenu);
    dispatcher.setPopupMenu(Tamlo, PopupMenu);
}

void TAboutBox::AuthorClick()
{
    // Whatever the desktop makes of it is all the user sees; the box stays open.
    QDesktopServices::openUrl(QUrl(About::AuthorAddress));
}

// The one way out for F1, the OK button and Esc. Since it rejects, the dialog's result is Rejected
// even after OK.
void TAboutBox::F1KeyClick()
{
    reject();
}

// One box serves every showing, so position and focus are set again each time: the screen's free
// area may have changed, and the focus may have been left on the author label.
void TAboutBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        zw::placeByFrame(this, screen->availableGeometry());
    OKBitBtn->setFocus();
}

// Both keys go through the button's click, and so through F1KeyClick, instead of closing the box
// here. Everything else goes on to QDialog, which handles Enter.
void TAboutBox::keyPressEvent(QKeyEvent *event)
{
    // Esc presses the cancel button; on a button, its access key alone presses
    // it too (with Alt, Qt's mnemonic does).
    const bool plain =
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // Shift doesn't count as a modifier here, so a capital O works too. Ctrl+O is not plain and
    // remains free for the Online item.
    if (event->key() == Qt::Key_Escape || (event->key() == Qt::Key_O && plain)) {
        OKBitBtn->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
