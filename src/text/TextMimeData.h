// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TextBuffer.h"

#include <QMimeData>

namespace zw {

// Text the clipboard or a drag holds: a snapshot, turned into characters only
// when another program asks for them, so that copying 100 MB costs nothing
// until it is pasted.
class TextMimeData : public QMimeData
{
    Q_OBJECT
public:
    TextMimeData(TextBuffer text, int position, int count)
        : m_text(std::move(text)), m_position(position), m_count(count)
    {
    }

    // Known without building the text, for the clipboard check.
    int length() const { return m_count; }

    QStringList formats() const override { return {plainTextMime()}; }
    bool hasFormat(const QString &mimeType) const override
    {
        return mimeType == plainTextMime() || mimeType == QLatin1String("text/plain;charset=utf-8");
    }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        if (!hasFormat(mimeType))
            return {};
        const QString text = m_text.text(m_position, m_count);
        if (type.id() == QMetaType::QString)
            return text;
        return text.toUtf8();
    }

private:
    static QString plainTextMime() { return QStringLiteral("text/plain"); }

    TextBuffer m_text;
    int m_position;
    int m_count;
};

} // namespace zw
