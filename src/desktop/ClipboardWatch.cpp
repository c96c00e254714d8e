// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClipboardWatch.h"

#include "X11Selection.h"
#include "text/TextMimeData.h"

#include <QGuiApplication>
#include <QMimeData>

namespace zw {

namespace {

// Read in-process: our own clipboard, or one the platform keeps for us.
bool holdsTextNow(QClipboard::Mode mode)
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData(mode);
    // Our own data is judged by its length, without asking it for its text.
    if (auto *own = qobject_cast<const TextMimeData *>(mime))
        return own->length() > 0;
    return mime && mime->hasText() && !mime->text().isEmpty();
}

QString textNow(QClipboard::Mode mode)
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData(mode);
    return mime && mime->hasText() ? mime->text() : QString();
}

bool ownedHere(QClipboard::Mode mode)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    return mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
}

} // namespace

ClipboardWatch::ClipboardWatch(QObject *parent)
    : QObject(parent), m_x11(X11Selection::create(answerBound))
{
    // Only the clipboard makes the answer stale, since holdsText asks about no other mode.
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this,
            [this](QClipboard::Mode mode) {
                if (mode == QClipboard::Clipboard)
                    m_stale = true;
            });
}

ClipboardWatch::~ClipboardWatch() = default;

bool ClipboardWatch::holdsText()
{
    if (!m_stale)
        return m_holdsText;
    // Answered on the spot, so `answered` is not emitted on this path.
    if (!m_x11 || ownedHere(QClipboard::Clipboard)) {
        m_stale = false;
        ++m_reads;
        m_holdsText = holdsTextNow(QClipboard::Clipboard);
        return m_holdsText;
    }
    // m_stale stays true here, so the first call after the pending answer starts a new question.
    if (m_x11->askingFormats())
        return m_holdsText;
    // A change while this is out is asked about once it has its answer.
    m_stale = false;
    ++m_reads;
    m_x11->askHoldsText(QClipboard::Clipboard,
                        [this](std::optional<bool> holds) { learnt(holds.value_or(false)); });
    return m_holdsText;
}

// Leaves m_stale alone: a change seen while the question was out still leads to a new one.
void ClipboardWatch::learnt(bool holdsText)
{
    m_holdsText = holdsText;
    emit answered();
}

void ClipboardWatch::clear()
{
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    m_stale = true;
}

void ClipboardWatch::readText(QClipboard::Mode mode, std::function<void(const QString &)> done)
{
    if (!m_x11 || ownedHere(mode)) {
        done(textNow(mode));
        return;
    }
    m_waiting.append({mode, std::move(done)});
    // The first entry starts the request and later ones only queue, because a second askText would
    // replace the handler of the one still running.
    if (m_waiting.size() == 1)
        readNext();
}

// With clipboard, selection, clipboard waiting, the clipboard's answer serves the first and third
// entries, and the next round asks for the selection.
void ClipboardWatch::readNext()
{
    if (m_waiting.isEmpty())
        return;
    const QClipboard::Mode mode = m_waiting.first().mode;
    m_x11->askText(mode, [this, mode](std::optional<QString> text) {
        // Every paste of this mode that waited gets the same text.
        QList<Waiting> served;
        // Taken out before any callback runs, so a callback that calls readText cannot disturb
        // this loop.
        for (auto it = m_waiting.begin(); it != m_waiting.end();) {
            if (it->mode == mode) {
                served.append(std::move(*it));
                it = m_waiting.erase(it);
            } else {
                ++it;
            }
        }
        // A failed clipboard read also settles what holdsText returns; a failed read of the
        // primary selection says nothing about the clipboard.
        if (!text && mode == QClipboard::Clipboard)
            learnt(false);
        for (const Waiting &w : served) {
            if (text)
                w.done(*text);
        }
        readNext();
    });
}

} // namespace zw
