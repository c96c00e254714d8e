// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QClipboard>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zw {

// Asks the owner of an X selection for its formats or its text without
// waiting: the request goes out, and the owner's answer arrives as an event
// to a hidden window of ours. Qt's own clipboard waits up to 5 s for an owner
// that does not answer, with the window frozen; here an owner that keeps
// silent for `bound` simply gave no answer. One request of each kind is out
// at a time.
class X11Selection : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // nullptr unless the application runs on an X server.
    static std::unique_ptr<X11Selection> create(std::chrono::milliseconds bound);
    ~X11Selection() override;

    // Whether the owner offers text. `done` gets nothing when there was no
    // answer in time.
    void askHoldsText(QClipboard::Mode mode, std::function<void(std::optional<bool>)> done);
    // The owner's text; nothing when it offers none or did not answer in time.
    void askText(QClipboard::Mode mode, std::function<void(std::optional<QString>)> done);
    bool askingFormats() const { return m_formats.active; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Atoms;
    // One conversion on its way: the property it lands in, what is still to
    // be tried, what came so far.
    struct Request
    {
        quint32 property = 0;
        quint32 selection = 0;
        QList<quint32> targets; // the first is being asked for
        bool incremental = false;
        QByteArray data;
        quint32 type = 0;
        bool active = false;
        QTimer timer;
        // No value: refused or no answer.
        std::function<void(std::optional<std::pair<quint32, QByteArray>>)> done;
    };

    X11Selection(void *connection, quint32 window, std::unique_ptr<Atoms> atoms,
                 std::chrono::milliseconds bound);
    void start(Request &request, QClipboard::Mode mode, QList<quint32> targets);
    void convert(Request &request);
    // The property has the answer, or its next piece.
    void readProperty(Request &request);
    void finish(Request &request, std::optional<std::pair<quint32, QByteArray>> answer);

    void *m_connection; // xcb_connection_t, Qt's own
    quint32 m_window;
    std::unique_ptr<Atoms> m_atoms;
    Request m_formats;
    Request m_text;
};

} // namespace zw
