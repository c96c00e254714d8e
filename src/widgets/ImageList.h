// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QObject>

namespace zw {

// Glyphs by index, drawn from SVG so they stay crisp at any pixel ratio.
// What a glyph draws straight onto the button face, its letters, arrows and
// outlines, is ink (currentColor in the SVG) and takes the colour the
// button asks for, so that it stands out on a dark theme as on a light one;
// the fills inside the outlines keep their own colours.
class ImageList : public QObject
{
    Q_OBJECT
public:
    ImageList(const QString &name, QSize size, QObject *parent);

    // Reads the SVG file (a resource) of the next index.
    void add(const QString &svgFile);
    int count() const { return int(m_sources.size()); }
    QIcon icon(int index, const QColor &ink) const;
    QSize size() const { return m_size; }

private:
    QList<QByteArray> m_sources;
    QSize m_size;
    // Each glyph drawn once per ink: there are seldom more than two.
    mutable QHash<QRgb, QList<QIcon>> m_icons;
};

} // namespace zw
