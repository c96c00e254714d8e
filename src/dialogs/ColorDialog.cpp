// SPDX-License-Identifier: GPL-3.0-or-later
#include "ColorDialog.h"

#include <QColorDialog>
#include <QWidget>

namespace zw {

ColorDialog::ColorDialog(const QString &name, QWidget *owner) : QObject(owner), m_owner(owner)
{
    setObjectName(name);
}

bool ColorDialog::execute()
{
    const QPalette palette = m_owner ? m_owner->palette() : QPalette();
    QColorDialog dialog(toQColor(m_color, palette), m_owner);
    dialog.setObjectName(objectName());
    // Qt's own dialog, so its texts come from Qt's German translation.
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    m_color = toColorValue(dialog.currentColor());
    return true;
}

} // namespace zw
