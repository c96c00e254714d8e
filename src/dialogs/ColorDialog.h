// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ColorValue.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace zw {

// Qt's own colour dialog, in German, opened on the colour it is given.
class ColorDialog : public QObject
{
    Q_OBJECT
public:
    ColorDialog(const QString &name, QWidget *owner);

    ColorValue color() const { return m_color; }
    void setColor(ColorValue color) { m_color = color; }
    // Modal; true for OK, and then color() is the chosen one.
    bool execute();

private:
    QPointer<QWidget> m_owner;
    ColorValue m_color = 0;
};

} // namespace zw
