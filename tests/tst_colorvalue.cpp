// SPDX-License-Identifier: GPL-3.0-or-later
// Colour values as kept by the settings and the format commands, and the
// palette entries system colours stand for.
#include "core/ColorValue.h"

#include <QTest>

using namespace zw;

// Checks the conversion between 32-bit colour values and QColor in both directions. The data rows
// pair a value with the colour expected from a palette in which each entry differs. Since that
// palette is built the same way on each call, the rows and the check agree without sharing an
// object. The other two tests cover one system colour under two palettes and the way back from
// QColor.
class TstColorValue : public QObject
{
    Q_OBJECT
private slots:
    void mapsToColors_data();
    void mapsToColors();
    void followsThePalette();
    void plainColorsRoundTrip();
};

namespace {

// A palette with a distinct colour per entry, so a wrong entry shows.
QPalette distinctPalette()
{
    QPalette p;
    int n = 1;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            // NoRole lies inside the counted range but names no entry, so it is passed over and
            // uses up no n. With n = 40 the entry becomes red 280 % 256 = 24, green 40, blue 215.
            if (role == QPalette::NoRole)
                continue;
            p.setColor(group, QPalette::ColorRole(role), QColor::fromRgb(n * 7 % 256, n, 255 - n));
            ++n;
        }
    }
    return p;
}

} // namespace

void TstColorValue::mapsToColors_data()
{
    QTest::addColumn<quint32>("value");
    QTest::addColumn<QColor>("expected");
    const QPalette p = distinctPalette();
    QTest::newRow("red is the low byte") << 0x000000FFu << QColor(255, 0, 0);
    QTest::newRow("green") << 0x0000FF00u << QColor(0, 255, 0);
    QTest::newRow("blue is the third byte") << 0x00FF0000u << QColor(0, 0, 255);
    QTest::newRow("mixed") << 0x00123456u << QColor(0x56, 0x34, 0x12);
    QTest::newRow("black") << 0x00000000u << QColor(0, 0, 0);
    // QTest compares a cell's type with its column's, hence the casts to quint32 for the named
    // constants.
    QTest::newRow("clWindowText") << quint32(clWindowText)
                                  << p.color(QPalette::Active, QPalette::Text);
    QTest::newRow("clWindow") << quint32(clWindow) << p.color(QPalette::Active, QPalette::Base);
    QTest::newRow("clBtnFace") << quint32(clBtnFace) << p.color(QPalette::Active, QPalette::Button);
    QTest::newRow("clHighlight") << 0x8000000Du << p.color(QPalette::Active, QPalette::Highlight);
    QTest::newRow("clGrayText") << 0x80000011u << p.color(QPalette::Disabled, QPalette::Text);
    QTest::newRow("clInfoBk") << 0x80000018u << p.color(QPalette::Active, QPalette::ToolTipBase);
    QTest::newRow("unknown system index")
        << 0x800000FFu << p.color(QPalette::Active, QPalette::Text);
}

void TstColorValue::mapsToColors()
{
    QFETCH(quint32, value);
    QFETCH(QColor, expected);
    QCOMPARE(toQColor(value, distinctPalette()), expected);
}

void TstColorValue::followsThePalette()
{
    QPalette dark;
    dark.setColor(QPalette::Button, QColor(10, 20, 30));
    QPalette light;
    light.setColor(QPalette::Button, QColor(200, 210, 220));
    QCOMPARE(toQColor(clBtnFace, dark), QColor(10, 20, 30));
    QCOMPARE(toQColor(clBtnFace, light), QColor(200, 210, 220));
    QVERIFY(isSystemColor(clBtnFace));
    QVERIFY(!isSystemColor(0x00FFFFFF));
}

void TstColorValue::plainColorsRoundTrip()
{
    for (ColorValue v : {0x00000000u, 0x00FFFFFFu, 0x00800080u, 0x00C0C0C0u, 0x00123456u})
        QCOMPARE(toColorValue(toQColor(v, QPalette())), v);
    // A colour held as hue, saturation and value must come out as its RGB bytes: hue 0 at full
    // strength is pure red, 0xFF.
    QCOMPARE(toColorValue(QColor::fromHsv(0, 255, 255)), 0x000000FFu);
}

QTEST_MAIN(TstColorValue)
#include "tst_colorvalue.moc"
