// SPDX-License-Identifier: GPL-3.0-or-later
// The settings: created with their defaults at the first start, applied at
// start-up, written on "Einstellungen sichern" and on close.
#include "TextForm.h"

#include "core/ColorValue.h"
#include "dialogs/FileDialog.h"
#include "settings/Registry.h"
#include "textarea/TextArea.h"
#include "widgets/MenuItem.h"
#include "widgets/StatusBar.h"
#include "widgets/ToolBar.h"

#include <cmath>

using zw::Registry;

namespace {

// InitPrefs opens this key and looks for KeyName below it, while LoadPrefs and StorePrefs open the
// whole path. All of these must lead to the same key: with only KeyName changed, the defaults
// would be written where LoadPrefs does not look.
const QString SoftwareKey = QStringLiteral("\\Software");
const QString KeyName = QStringLiteral("Zeilwerk");
const QString SettingsKey = QStringLiteral("Software\\Zeilwerk");
const QString SettingsPath = QStringLiteral("\\Software\\Zeilwerk");

// The values' names.
namespace Value {
// Settings are stored under exactly these names. After a rename, the value a user saved before is
// no longer found.
inline const QString Bold = QStringLiteral("Bold");
inline const QString Font = QStringLiteral("Font");
inline const QString FontColor = QStringLiteral("FontColor");
inline const QString FontSize = QStringLiteral("FontSize");
inline const QString InitialDir = QStringLiteral("InitialDir");
inline const QString Italic = QStringLiteral("Italic");
inline const QString StatusBar = QStringLiteral("StatusBar");
inline const QString StrikeOut = QStringLiteral("StrikeOut");
inline const QString ToolBar = QStringLiteral("ToolBar");
inline const QString Underline = QStringLiteral("Underline");
inline const QString WordWrap = QStringLiteral("WordWrap");
inline const QString ReadOnly = QStringLiteral("ReadOnly");
} // namespace Value

// Counted in UTF-16 units, as QString does, not in visible characters.
constexpr qsizetype MaxFaceLength = 31;
// Beyond what a font dialog offers, a size only makes the text unusable.
constexpr int MaxPointSize = 1638;

// A name of 40 units is cut to 31. If the 31st is the first half of a surrogate pair, its second
// half would be lost, so only 30 are kept.
QString cutFace(const QString &face)
{
    if (face.size() <= MaxFaceLength)
        return face;
    // Never half a character.
    return face.left(face[MaxFaceLength - 1].isHighSurrogate() ? MaxFaceLength - 1 : MaxFaceLength);
}

} // namespace

void TTextForm::connectPrefsCommands()
{
    SavePrefs->onClick = [this] { SavePrefsClick(); };
}

// Must run before LoadPrefs, which reads the values without asking whether they exist. An existing
// key is left alone, so saved settings are not reset.
void TTextForm::InitPrefs()
{
    Registry registry;
    registry.setRootKey(Registry::LocalMachine);
    registry.setLazyWrite(false);
    registry.openKey(SoftwareKey, false);
    // Only the key is tested, not its values: a default added to the list below reaches new keys
    // but not those already there.
    if (registry.keyExists(KeyName))
        return;
    // One write with every default: a copy started at the same moment finds
    // no key or the whole key, never one that lacks the values it reads.
    const QList<Registry::NamedValue> defaults = {
        {Value::Bold, 0},
        {Value::Font, QStringLiteral("MS Sans Serif")},
        // The window-text colour rather than black, so that the text follows a dark theme.
        {Value::FontColor, qint32(zw::clWindowText)},
        {Value::FontSize, 8},
        {Value::InitialDir, Editor::ProgramDir},
        {Value::Italic, 0},
        {Value::StatusBar, 1},
        {Value::StrikeOut, 0},
        {Value::ToolBar, 1},
        {Value::Underline, 0},
        {Value::WordWrap, 0},
        {Value::ReadOnly, 0},
    };
    registry.createKey(KeyName, defaults);
}

// Switches wrap, styles and read-only through the click handlers, so that text area, buttons and
// checks change together. The handlers toggle, so this must run just once, on a window with
// everything still off; a second run would switch them back.
void TTextForm::LoadPrefs()
{
    Registry registry;
    registry.setRootKey(Registry::LocalMachine);
    registry.openKey(SettingsKey, false);

    OpenDialog->setInitialDir(registry.readString(Value::InitialDir));
    if (registry.readInteger(Value::WordWrap) == 1)
        ZeilenumbruchClick();
    if (registry.readInteger(Value::Bold) == 1)
        FettClick();
    if (registry.readInteger(Value::Italic) == 1)
        KursivClick();
    if (registry.readInteger(Value::Underline) == 1)
        UnterstrichenClick();
    if (registry.readInteger(Value::StrikeOut) == 1)
        DurchgestrichenClick();

    Richedit->setTextColorValue(zw::ColorValue(registry.readInteger(Value::FontColor)));
    const qint32 size = registry.readInteger(Value::FontSize);
    // QFont accepts only sizes above zero, so 0 or less leaves the present size. A stored 5000
    // becomes 1638.
    if (size >= 1) {
        QFont font = Richedit->textFont();
        font.setPointSize(std::min(size, MaxPointSize));
        Richedit->setTextFont(font);
    }
    const QString face = registry.readString(Value::Font);
    if (!face.isEmpty()) {
        // Fetched again, because the size may just have been changed; a copy from before would
        // undo that.
        QFont font = Richedit->textFont();
        font.setFamily(cutFace(face));
        Richedit->setTextFont(font);
    }

    // Only 0 hides the bar; with any other value it stays shown and its item checked.
    if (registry.readInteger(Value::ToolBar) == 0) {
        ToolBar->hide();
        Symbolleiste->setChecked(false);
    }
    if (registry.readInteger(Value::StatusBar) == 0) {
        StatusBar->hide();
        Statusleiste->setChecked(false);
    }
    if (registry.readInteger(Value::ReadOnly) == 1)
        SchreibschutzClick();
}

// Takes the state from the window itself. The styles come from the tool buttons, which toggleStyle
// and syncStyle keep in step with the font.
void TTextForm::StorePrefs()
{
    Registry registry;
    registry.setRootKey(Registry::LocalMachine);
    registry.setLazyWrite(false);
    registry.openKey(SettingsPath, true);

    registry.writeString(Value::InitialDir, OpenDialog->initialDir());
    registry.writeInteger(Value::WordWrap, Richedit->wordWrap() ? 1 : 0);
    registry.writeInteger(Value::Bold, Bold->isDown() ? 1 : 0);
    registry.writeInteger(Value::Italic, Italic->isDown() ? 1 : 0);
    registry.writeInteger(Value::Underline, Underline->isDown() ? 1 : 0);
    registry.writeInteger(Value::StrikeOut, StrikeOut->isDown() ? 1 : 0);
    registry.writeInteger(Value::FontColor, qint32(Richedit->textColorValue()));
    registry.writeInteger(Value::FontSize, textPointSize());
    registry.writeString(Value::Font, Richedit->textFont().family());
    // isHidden tells whether the bar itself was hidden. isVisible would also be false while the
    // whole window is not shown, and both bars would be stored as off.
    registry.writeInteger(Value::ToolBar, ToolBar->isHidden() ? 0 : 1);
    registry.writeInteger(Value::StatusBar, StatusBar->isHidden() ? 0 : 1);
    registry.writeInteger(Value::ReadOnly, Richedit->isReadOnly() ? 1 : 0);
}

void TTextForm::SavePrefsClick()
{
    StorePrefs();
}

void TTextForm::FormClose()
{
    StorePrefs();
}

// The window's design gives the text its size in pixels; the settings keep points.
int TTextForm::textPointSize() const
{
    const QFont font = Richedit->textFont();
    // QFont returns -1 here when its size was set in pixels.
    if (font.pointSize() > 0)
        return font.pointSize();
    // A point is 1/72 inch: 16 pixels at 96 dpi give 16 * 72 / 96 = 12 points, and 11 pixels give
    // 8.25, rounded to 8.
    return int(std::lround(font.pixelSize() * 72.0 / Richedit->logicalDpiY()));
}
