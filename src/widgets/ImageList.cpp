#include "ImageList.h"

namespace zw {

ImageList::ImageList(const QString &name, QSize size, QObject *parent)
    : QObject(parent), m_size(size)
{
    setObjectName(name);
}

} // namespace zw
