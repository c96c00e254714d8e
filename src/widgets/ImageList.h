#pragma once

#include <QIcon>
#include <QList>
#include <QObject>

namespace zw {

// Glyphs by index, drawn from SVG so they stay crisp at any pixel ratio.
class ImageList : public QObject
{
    Q_OBJECT
public:
    ImageList(const QString &name, QSize size, QObject *parent);

    void add(const QIcon &icon) { m_icons.append(icon); }
    int count() const { return int(m_icons.size()); }
    QIcon icon(int index) const { return m_icons.value(index); }
    QSize size() const { return m_size; }

private:
    QList<QIcon> m_icons;
    QSize m_size;
};

} // namespace zw
