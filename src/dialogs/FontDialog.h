// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ColorValue.h"

#include <QDialog>
#include <QFont>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace zw {

// A font dialog with what the format commands rely on and Qt's own lacks: face,
// style, size in whole points, underline and strike-out, a colour box and a
// sample. OK takes only an installed face and a size of at least one point.
class FontDialog : public QDialog
{
    Q_OBJECT
public:
    // Which fonts are offered: screen and printer fonts, or screen fonts only.
    // Both lists are the installed faces here; the choice is kept all the same.
    enum class Device
    {
        Both,
        Screen
    };

    FontDialog(const QString &name, QWidget *parent = nullptr);

    Device device() const { return m_device; }
    void setDevice(Device device) { m_device = device; }

    // What the dialog opens with and, after OK, what was chosen.
    QFont selectedFont() const { return m_font; }
    void setSelectedFont(const QFont &font) { m_font = font; }
    ColorValue selectedColor() const { return m_color; }
    void setSelectedColor(ColorValue color) { m_color = color; }

    // Modal; true for OK.
    bool execute();

    // The faces offered, as the dialog lists them.
    QStringList faces() const;

private:
    void fill();
    void update();
    QString installedFace() const;
    int chosenSize() const;
    QFont chosenFont() const;

    Device m_device = Device::Both;
    QFont m_font;
    ColorValue m_color = clWindowText;
    // The colour is taken from the box only once the user touched it, so a
    // system colour survives an OK that left it alone.
    bool m_colorChosen = false;

    QComboBox *m_face;
    QComboBox *m_style;
    QComboBox *m_size;
    QCheckBox *m_strikeOut;
    QCheckBox *m_underline;
    QComboBox *m_colorBox;
    QLabel *m_sample;
    QPushButton *m_ok;
};

} // namespace zw
