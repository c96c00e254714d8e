#include "ClipboardWatch.h"

#include "text/TextMimeData.h"

#include <QClipboard>
#include <QGuiApplication>

namespace zw {

ClipboardWatch::ClipboardWatch(QObject *parent) : QObject(parent)
{
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this,
            [this](QClipboard::Mode mode) {
                if (mode == QClipboard::Clipboard)
                    m_stale = true;
            });
}

bool ClipboardWatch::holdsText()
{
    if (!m_stale)
        return m_holdsText;
    m_stale = false;
    ++m_reads;
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (auto *own = qobject_cast<const TextMimeData *>(mime))
        m_holdsText = own->length() > 0;
    else
        m_holdsText = mime && mime->hasText() && !mime->text().isEmpty();
    return m_holdsText;
}

void ClipboardWatch::clear()
{
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    m_stale = true;
}

} // namespace zw
