#pragma once

#include <QObject>

namespace zw {

// Whether the system clipboard holds text that is not empty. The answer is
// learnt again only after the clipboard changed, so asking costs nothing while
// another program keeps megabytes there. Only text counts; a clipboard that
// cannot be read holds none. Qt bounds each read of another program's
// clipboard in time, so an owner that never answers cannot hang the window.
class ClipboardWatch : public QObject
{
    Q_OBJECT
public:
    explicit ClipboardWatch(QObject *parent = nullptr);

    bool holdsText();
    // For moments the clipboard may have changed unannounced (activation).
    void recheck() { m_stale = true; }
    // Empties it of every format.
    void clear();
    // How often the clipboard was read, so a caller can see the cache work.
    int reads() const { return m_reads; }

private:
    bool m_stale = true;
    bool m_holdsText = false;
    int m_reads = 0;
};

} // namespace zw
