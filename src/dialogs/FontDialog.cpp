// SPDX-License-Identifier: GPL-3.0-or-later
#include "FontDialog.h"

#include "core/Texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace zw {

namespace {

// Lets the user put together a font and a colour, with a sample that follows each change. The
// constructor only builds and connects the widgets; execute() has fill() load them from the stored
// font and colour, runs the dialog and stores the result after OK. In between, changes to the
// fields lead to update(), which redraws the sample and decides whether OK is offered.
// chosenFont() reads the widgets for both the sample and the result, so the two agree.
struct NamedColor
{
    const char *name;
    // Red sits in the lowest byte and blue in the third: 0x0000FF is "Rot", 0xFF0000 is "Blau".
    ColorValue value;
};

// The 16 basic colours.
constexpr NamedColor basicColors[] = {
    {"Schwarz", 0x000000}, {"Kastanienbraun", 0x000080}, {"Grün", 0x008000},
    {"Oliv", 0x008080},    {"Marineblau", 0x800000},     {"Violett", 0x800080},
    {"Petrol", 0x808000},  {"Grau", 0x808080},           {"Silber", 0xC0C0C0},
    {"Rot", 0x0000FF},     {"Hellgrün", 0x00FF00},       {"Gelb", 0x00FFFF},
    {"Blau", 0xFF0000},    {"Fuchsia", 0xFF00FF},        {"Aquamarin", 0xFFFF00},
    {"Weiß", 0xFFFFFF},
};

// Styles in the order bold and italic combine.
const char *const styleNames[] = {"Standard", "Kursiv", "Fett", "Fett Kursiv"};

// Suggestions only: the size box is editable and takes other whole numbers too.
const int commonSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

QIcon swatch(const QColor &color)
{
    QPixmap pixmap(16, 12);
    pixmap.fill(color);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    // A one-pixel outline reaches one pixel beyond the given width and height, so 15 by 11 just
    // fits the 16 by 12 pixmap.
    painter.drawRect(0, 0, 15, 11);
    return QIcon(pixmap);
}

// A font given in pixels shows in whole points, as on a 96 dpi screen.
int pointsOf(const QFont &font)
{
    // A QFont is sized in points or in pixels, and the unit not in use reads -1.
    if (font.pointSize() > 0)
        return font.pointSize();
    // 16 pixels give 12 points; 13 give 9.75, rounded to 10.
    if (font.pixelSize() > 0)
        return std::max(1, int(std::lround(font.pixelSize() * 72.0 / 96.0)));
    return 8;
}

QLabel *fieldLabel(const QString &text, QWidget *field, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(field);
    return label;
}

} // namespace

FontDialog::FontDialog(const QString &name, QWidget *parent) : QDialog(parent)
{
    setObjectName(name);
    setWindowTitle(Texts::FontFace);
    setModal(true);

    m_face = new QComboBox(this);
    m_face->setObjectName(QStringLiteral("Face"));
    m_face->setEditable(true);
    // Typed text never becomes an entry, so installedFace() searches installed faces only.
    m_face->setInsertPolicy(QComboBox::NoInsert);
    m_face->setAccessibleName(Texts::FontFace);
    m_style = new QComboBox(this);
    m_style->setObjectName(QStringLiteral("Style"));
    m_style->setAccessibleName(Texts::FontStyle);
    for (const char *style : styleNames)
        m_style->addItem(QString::fromUtf8(style));
    m_size = new QComboBox(this);
    m_size->setObjectName(QStringLiteral("Size"));
    m_size->setEditable(true);
    m_size->setInsertPolicy(QComboBox::NoInsert);
    m_size->setAccessibleName(Texts::FontSize);
    for (int size : commonSizes)
        m_size->addItem(QString::number(size));

    auto *effects = new QGroupBox(Texts::FontEffects, this);
    effects->setObjectName(QStringLiteral("Effects"));
    m_strikeOut = new QCheckBox(Texts::FontStrikeOut, effects);
    m_strikeOut->setObjectName(QStringLiteral("StrikeOut"));
    m_underline = new QCheckBox(Texts::FontUnderline, effects);
    m_underline->setObjectName(QStringLiteral("Underline"));
    m_colorBox = new QComboBox(effects);
    m_colorBox->setObjectName(QStringLiteral("ColorBox"));
    m_colorBox->setAccessibleName(Texts::FontColor);
    auto *effectsLayout = new QVBoxLayout(effects);
    effectsLayout->addWidget(m_strikeOut);
    effectsLayout->addWidget(m_underline);
    effectsLayout->addWidget(fieldLabel(Texts::FontColorLabel, m_colorBox, effects));
    effectsLayout->addWidget(m_colorBox);

    auto *sampleBox = new QGroupBox(Texts::FontSample, this);
    sampleBox->setObjectName(QStringLiteral("SampleBox"));
    m_sample = new QLabel(Texts::FontSampleText, sampleBox);
    m_sample->setObjectName(QStringLiteral("Sample"));
    m_sample->setAlignment(Qt::AlignCenter);
    m_sample->setMinimumSize(160, 60);
    m_sample->setAccessibleName(Texts::FontSample);
    auto *sampleLayout = new QVBoxLayout(sampleBox);
    sampleLayout->addWidget(m_sample);

    m_ok = new QPushButton(Texts::ButtonOk, this);
    m_ok->setObjectName(QStringLiteral("OK"));
    m_ok->setDefault(true);
    auto *cancel = new QPushButton(Texts::ButtonCancel, this);
    cancel->setObjectName(QStringLiteral("Abbrechen"));

    auto *grid = new QGridLayout;
    grid->addWidget(fieldLabel(Texts::FontFaceLabel, m_face, this), 0, 0);
    grid->addWidget(fieldLabel(Texts::FontStyleLabel, m_style, this), 0, 1);
    grid->addWidget(fieldLabel(Texts::FontSizeLabel, m_size, this), 0, 2);
    grid->addWidget(m_face, 1, 0);
    grid->addWidget(m_style, 1, 1);
    grid->addWidget(m_size, 1, 2);
    grid->addWidget(effects, 2, 0);
    grid->addWidget(sampleBox, 2, 1, 1, 2);
    grid->setColumnStretch(0, 2);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_face, &QComboBox::currentTextChanged, this, [this] { update(); });
    connect(m_size, &QComboBox::currentTextChanged, this, [this] { update(); });
    connect(m_style, &QComboBox::currentIndexChanged, this, [this] { update(); });
    connect(m_strikeOut, &QCheckBox::toggled, this, [this] { update(); });
    connect(m_underline, &QCheckBox::toggled, this, [this] { update(); });
    // activated comes only from the user, not from setCurrentIndex(), so filling the box does not
    // count as a choice. Picking the entry already shown does count.
    connect(m_colorBox, &QComboBox::activated, this, [this] {
        m_colorChosen = true;
        update();
    });
}

QStringList FontDialog::faces() const
{
    // Qt offers no printer-only fonts: both devices list the installed faces.
    QStringList result;
    for (const QString &family : QFontDatabase::families()) {
        if (!QFontDatabase::isPrivateFamily(family))
            result.append(family);
    }
    return result;
}

void FontDialog::fill()
{
    // Without the blockers update() would run on half-filled widgets; it runs once at the end
    // instead. The colour box needs none, as only its activated signal is connected.
    const QSignalBlocker b1(m_face), b2(m_size), b3(m_style), b4(m_strikeOut), b5(m_underline);
    m_face->clear();
    m_face->addItems(faces());
    // A face that is not installed shows as the face that is drawn in its place.
    int index = m_face->findText(m_font.family(), Qt::MatchFixedString);
    if (index < 0)
        index = m_face->findText(QFontInfo(m_font).family(), Qt::MatchFixedString);
    // If even the substitute is not listed, the bare name is shown, and OK stays disabled until an
    // installed face is entered.
    if (index >= 0)
        m_face->setCurrentIndex(index);
    else
        m_face->setCurrentText(m_font.family());
    // Bold counts 2 and italic 1, so bold italic gives 3, "Fett Kursiv". chosenFont() undoes this
    // sum, so the order of styleNames must stay.
    m_style->setCurrentIndex((m_font.bold() ? 2 : 0) + (m_font.italic() ? 1 : 0));
    m_size->setCurrentText(QString::number(pointsOf(m_font)));
    m_strikeOut->setChecked(m_font.strikeOut());
    m_underline->setChecked(m_font.underline());

    m_colorBox->clear();
    const QColor current = toQColor(m_color, palette());
    int selected = -1;
    for (const NamedColor &c : basicColors) {
        const QColor color = toQColor(c.value, palette());
        // Taken before the entry is added, count() is the index that entry will get.
        if (selected < 0 && color == current)
            selected = m_colorBox->count();
        m_colorBox->addItem(swatch(color), QString::fromUtf8(c.name), QVariant::fromValue(c.value));
    }
    // A colour outside the table gets its own entry at the top, named by its hex value. It carries
    // m_color itself rather than the resolved colour.
    if (selected < 0) {
        m_colorBox->insertItem(0, swatch(current), current.name(), QVariant::fromValue(m_color));
        selected = 0;
    }
    m_colorBox->setCurrentIndex(selected);
    // The dialog can be run again, so a choice from an earlier run must not carry over.
    m_colorChosen = false;
    update();
}

QString FontDialog::installedFace() const
{
    // The match ignores case and outer spaces, and the result has the spelling of the list: typed
    // "arial" finds "Arial".
    const int index = m_face->findText(m_face->currentText().trimmed(), Qt::MatchFixedString);
    return index >= 0 ? m_face->itemText(index) : QString();
}

int FontDialog::chosenSize() const
{
    bool ok = false;
    const int size = m_size->currentText().trimmed().toInt(&ok);
    // 0 stands for no usable size: "abc", "10.5", "-3" and an empty field all give it.
    return ok && size > 0 ? size : 0;
}

QFont FontDialog::chosenFont() const
{
    // Starting from the stored font keeps the attributes this dialog does not offer. While the
    // face or size typed is not valid, the stored one stays in the sample.
    QFont font = m_font;
    const QString face = installedFace();
    if (!face.isEmpty())
        font.setFamily(face);
    if (chosenSize() > 0)
        font.setPointSize(chosenSize());
    // Index 3 is bold and italic, 2 bold only, 1 italic only.
    font.setBold(m_style->currentIndex() >= 2);
    font.setItalic(m_style->currentIndex() % 2 == 1);
    font.setStrikeOut(m_strikeOut->isChecked());
    font.setUnderline(m_underline->isChecked());
    return font;
}

void FontDialog::update()
{
    // execute() relies on this: after OK, chosenFont() has an installed face and a size of at
    // least one point.
    m_ok->setEnabled(!installedFace().isEmpty() && chosenSize() > 0);
    m_sample->setFont(chosenFont());
    QPalette pal = m_sample->palette();
    pal.setColor(QPalette::WindowText,
                 toQColor(m_colorBox->currentData().value<ColorValue>(), palette()));
    m_sample->setPalette(pal);
}

bool FontDialog::execute()
{
    fill();
    m_face->setFocus();
    if (exec() != QDialog::Accepted)
        return false;
    // The widgets still hold their values after the dialog closes. Cancel returns before this, so
    // the stored font and colour stay unchanged.
    m_font = chosenFont();
    // fill() selects by the drawn colour, so a system colour drawn black may show as "Schwarz";
    // taking the entry unasked would replace it with fixed black.
    if (m_colorChosen)
        m_color = m_colorBox->currentData().value<ColorValue>();
    return true;
}

} // namespace zw
