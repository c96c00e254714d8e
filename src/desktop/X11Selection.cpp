// SPDX-License-Identifier: GPL-3.0-or-later
#include "X11Selection.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdlib>
#include <limits>
#include <xcb/xcb.h>

namespace zw {

namespace {

xcb_connection_t *xcb(void *connection)
{
    return static_cast<xcb_connection_t *>(connection);
}

// Waits for the X server's reply, not for another program. The 0 creates an atom that does not
// exist yet; a failed request gives XCB_ATOM_NONE. The reply is malloc'ed by xcb and must be freed
// here.
xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

// Interned once when the X11Selection is created, so that later requests need no round trip for
// names.
struct X11Selection::Atoms
{
    explicit Atoms(xcb_connection_t *c)
        : clipboard(internAtom(c, "CLIPBOARD")), targets(internAtom(c, "TARGETS")),
          incr(internAtom(c, "INCR")), utf8(internAtom(c, "UTF8_STRING")),
          plainUtf8(internAtom(c, "text/plain;charset=utf-8")), plain(internAtom(c, "text/plain")),
          formatsProperty(internAtom(c, "ZEILENWERK_FORMATS")),
          textProperty(internAtom(c, "ZEILENWERK_TEXT"))
    {
    }
    // The text formats asked for, best first; what they hold is UTF-8 or Latin-1.
    QList<quint32> textFormats() const { return {utf8, plainUtf8, XCB_ATOM_STRING, plain}; }
    // Types other than these two are decoded as Latin-1 by askText.
    bool isUtf8(quint32 type) const { return type == utf8 || type == plainUtf8; }

    // Formats and text have a property each, so both requests can be out at once without mixing
    // their answers.
    xcb_atom_t clipboard, targets, incr, utf8, plainUtf8, plain, formatsProperty, textProperty;
};

// Null when Qt does not run on X11; ClipboardWatch then reads the clipboard in-process.
std::unique_ptr<X11Selection> X11Selection::create(std::chrono::milliseconds bound)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return nullptr;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return nullptr;
    const xcb_window_t window = xcb_generate_id(c);
    // Never mapped; it only receives the answers and their pieces.
    const uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    // The values must stand in the order of their mask bits, override-redirect before the event
    // mask. Property changes have to be selected, or the pieces of an incremental transfer would
    // go unnoticed.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_flush(c);
    return std::unique_ptr<X11Selection>(
        new X11Selection(c, window, std::make_unique<Atoms>(c), bound));
}

X11Selection::X11Selection(void *connection, quint32 window, std::unique_ptr<Atoms> atoms,
                           std::chrono::milliseconds bound)
    : m_connection(connection), m_window(window), m_atoms(std::move(atoms))
{
    m_formats.property = m_atoms->formatsProperty;
    m_text.property = m_atoms->textProperty;
    for (Request *request : {&m_formats, &m_text}) {
        request->timer.setSingleShot(true);
        request->timer.setInterval(bound);
        // Silence ends a request with no answer. The captured pointer is to a member, so it lives
        // as long as the timer.
        connect(&request->timer, &QTimer::timeout, this,
                [this, request] { finish(*request, std::nullopt); });
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11Selection::~X11Selection()
{
    QCoreApplication::instance()->removeNativeEventFilter(this);
    xcb_destroy_window(xcb(m_connection), m_window);
    xcb_flush(xcb(m_connection));
}

void X11Selection::askHoldsText(QClipboard::Mode mode,
                                std::function<void(std::optional<bool>)> done)
{
    m_formats.done = [this, done = std::move(done)](auto answer) {
        if (!answer) {
            done(std::nullopt);
            return;
        }
        // A list of atoms; an owner that knows no such list offers nothing we read.
        const QByteArray &list = answer->second;
        // The property holds 32-bit atoms: 12 bytes are three of them, and an incomplete one at
        // the end is ignored. An empty list gives false.
        const auto *atoms = reinterpret_cast<const xcb_atom_t *>(list.constData());
        const QList<quint32> text = m_atoms->textFormats();
        bool holds = false;
        for (qsizetype i = 0; i < list.size() / qsizetype(sizeof(xcb_atom_t)) && !holds; ++i)
            holds = text.contains(atoms[i]);
        done(holds);
    };
    start(m_formats, mode, {m_atoms->targets});
}

void X11Selection::askText(QClipboard::Mode mode, std::function<void(std::optional<QString>)> done)
{
    // Decoding follows the type the owner delivered, which need not be the one asked for.
    m_text.done = [this, done = std::move(done)](auto answer) {
        if (!answer)
            done(std::nullopt);
        else if (m_atoms->isUtf8(answer->first))
            done(QString::fromUtf8(answer->second));
        else
            done(QString::fromLatin1(answer->second));
    };
    start(m_text, mode, m_atoms->textFormats());
}

// Each request has one slot: starting it again while it is active replaces its targets, and the
// caller has already replaced its handler.
void X11Selection::start(Request &request, QClipboard::Mode mode, QList<quint32> targets)
{
    request.selection =
        mode == QClipboard::Selection ? quint32(XCB_ATOM_PRIMARY) : m_atoms->clipboard;
    request.targets = std::move(targets);
    request.active = true;
    convert(request);
}

// Asks for the first target left and restarts the timer, so the bound holds per format. With 300
// ms and four text formats, an owner that refuses each one late can take about 1200 ms in all.
void X11Selection::convert(Request &request)
{
    request.incremental = false;
    request.data.clear();
    request.type = XCB_ATOM_NONE;
    xcb_convert_selection(xcb(m_connection), m_window, request.selection, request.targets.first(),
                          request.property, XCB_CURRENT_TIME);
    xcb_flush(xcb(m_connection));
    request.timer.start();
}

// Ends a request once: whichever of answer, refusal and timeout comes first clears `active`, and
// later calls return at once.
void X11Selection::finish(Request &request, std::optional<std::pair<quint32, QByteArray>> answer)
{
    if (!request.active)
        return;
    request.active = false;
    request.timer.stop();
    request.data.clear();
    // The handler may ask again at once.
    const auto done = std::move(request.done);
    // The handler was moved to a local, so one that starts this request again can set a new `done`
    // while the old one still runs.
    request.done = nullptr;
    if (done)
        done(std::move(answer));
}

void X11Selection::readProperty(Request &request)
{
    // The length counts 32-bit units, hence the division by 4. The server deletes the property
    // only if the reply leaves nothing unread.
    xcb_connection_t *c = xcb(m_connection);
    // Deleting what was read tells an owner sending in pieces to send the next.
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(c, 1, m_window, request.property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                         std::numeric_limits<uint32_t>::max() / 4);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(c, cookie, nullptr);
    xcb_flush(c);
    if (!reply) {
        finish(request, std::nullopt);
        return;
    }
    // In bytes, whatever the property's format.
    const QByteArray piece(static_cast<const char *>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    const xcb_atom_t type = reply->type;
    std::free(reply);

    // INCR only announces pieces; its own value is not text and is dropped. Having read and
    // deleted it asks the owner for the first piece.
    if (!request.incremental && type == m_atoms->incr) {
        request.incremental = true;
        request.timer.start();
        return;
    }
    // An empty piece ends the transfer. The timer restarts with each piece, so the bound limits
    // the gap, not the whole: pieces 250 ms apart never reach a 300 ms bound, however many there
    // are.
    if (request.incremental) {
        if (!piece.isEmpty()) {
            request.type = type;
            request.data += piece;
            request.timer.start();
            return;
        }
        finish(request, std::make_pair(request.type, request.data));
        return;
    }
    finish(request, std::make_pair(quint32(type), piece));
}

// Runs for native events of the whole program. Only those addressed to our own window are
// consumed; the rest go on to Qt.
bool X11Selection::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks an event sent by another client, as an owner's selection notice is: 159
    // becomes 31, XCB_SELECTION_NOTIFY.
    switch (event->response_type & ~0x80) {
    case XCB_SELECTION_NOTIFY: {
        const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(event);
        if (notify->requestor != m_window)
            return false;
        for (Request *request : {&m_formats, &m_text}) {
            // A late answer after giving up is only cleared away.
            if (notify->property == XCB_ATOM_NONE) {
                // A refusal names no property, so the target tells whose it is; TARGETS is not
                // among the text formats. A refusal of a target no longer in front is ignored.
                // Otherwise the next format is tried, as text/plain;charset=utf-8 after
                // UTF8_STRING, until none is left.
                if (request->active && notify->target == request->targets.first()) {
                    request->targets.removeFirst();
                    if (request->targets.isEmpty())
                        finish(*request, std::nullopt);
                    else
                        convert(*request);
                }
            } else if (notify->property == request->property) {
                if (request->active)
                    readProperty(*request);
                else
                    xcb_delete_property(xcb(m_connection), m_window, request->property);
                xcb_flush(xcb(m_connection));
            }
        }
        return true;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (notify->window != m_window)
            return false;
        for (Request *request : {&m_formats, &m_text}) {
            // Our own deletions raise this event too, with another state. The INCR announcement
            // also arrives as a new value, but before `incremental` is set, so it is read once, on
            // the selection notice.
            if (notify->atom == request->property && notify->state == XCB_PROPERTY_NEW_VALUE &&
                request->active && request->incremental)
                readProperty(*request);
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace zw
