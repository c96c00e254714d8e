// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QClipboard>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace zw {

class X11Selection;

// Whether the system clipboard holds text that is not empty, and its text for
// a paste. The answer is learnt again only after the clipboard changed, so
// asking costs nothing while another program keeps megabytes there. Only text
// counts; a clipboard that cannot be read holds none.
//
// Nothing here waits for another program: on an X server the owner is asked
// for its list of formats only, and its answer arrives later (`answered`);
// an owner that keeps silent for `answerBound` counts as holding no text.
// Meanwhile the last answer stands. Our own clipboard, and platforms that
// keep the clipboard in-process, answer at once.
class ClipboardWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds answerBound{300};

    explicit ClipboardWatch(QObject *parent = nullptr);
    ~ClipboardWatch() override;

    // The last answer; asks again first if the clipboard changed since.
    bool holdsText();
    // For moments the clipboard may have changed unannounced (activation).
    void recheck() { m_stale = true; }
    // Empties it of every format.
    void clear();
    // How often the clipboard was asked, so a caller can see the cache work.
    int reads() const { return m_reads; }

    // Hands the clipboard's (or the primary selection's) text to `done`, at
    // once or when its owner sent it. An owner that sends nothing in time
    // gives no text: `done` is not called, and the clipboard counts as
    // holding none.
    void readText(QClipboard::Mode mode, std::function<void(const QString &)> done);

signals:
    // An answer came from the background (or none came in time).
    void answered();

private:
    struct Waiting
    {
        QClipboard::Mode mode;
        std::function<void(const QString &)> done;
    };
    void learnt(bool holdsText);
    void readNext();

    std::unique_ptr<X11Selection> m_x11;
    bool m_stale = true;
    bool m_holdsText = false;
    int m_reads = 0;
    // Pastes waiting for an owner's text, in order; the first one's is asked for.
    QList<Waiting> m_waiting;
};

} // namespace zw
