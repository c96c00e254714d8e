// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImageList.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace zw {

// Renders SVG sources into icons on demand and caches them by ink colour. The first icon() call
// for an ink draws the whole list, and add() drops the cache because its lists would lack the new
// glyph.
ImageList::ImageList(const QString &name, QSize size, QObject *parent)
    : QObject(parent), m_size(size)
{
    setObjectName(name);
}

void ImageList::add(const QString &svgFile)
{
    QFile file(svgFile);
    // An unreadable file still takes up its index, with an empty icon, so later indexes don't
    // shift.
    m_sources.append(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    m_icons.clear();
}

QIcon ImageList::icon(int index, const QColor &ink) const
{
    if (index < 0 || index >= count())
        return QIcon();
    QList<QIcon> &icons = m_icons[ink.rgba()];
    if (icons.isEmpty()) {
        const QByteArray name = ink.name(QColor::HexRgb).toLatin1();
        for (const QByteArray &source : m_sources) {
            QSvgRenderer renderer(QByteArray(source).replace("currentColor", name));
            QIcon icon;
            // Sizes for pixel ratios 1 to 3; the icon makes its disabled look itself.
            for (int scale = 1; renderer.isValid() && scale <= 3; ++scale) {
                QPixmap pixmap(m_size * scale);
                pixmap.fill(Qt::transparent);
                QPainter painter(&pixmap);
                renderer.render(&painter);
                // Painting must end before the pixmap is handed to the icon.
                painter.end();
                icon.addPixmap(pixmap);
            }
            icons.append(icon);
        }
    }
    return icons.value(index);
}

} // namespace zw
