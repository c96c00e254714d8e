// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers shared by the widget tests: the main window they start from, and
// answering modal dialogs as a user would, without fixed delays.

#include "core/FileSystem.h"
#include "desktop/Application.h"
#include "editor/TextForm.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testing {

// A file's bytes; empty when it cannot be read.
inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes a fixture, making its folder as needed.
inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Every test program keeps the settings in a folder of its own, made before
// main() runs, so no window a test opens reads or writes the user's.
class PrivateRegistry
{
public:
    PrivateRegistry() { qputenv("ZEILENWERK_REGISTRY", QFile::encodeName(path())); }
    QString path() const { return m_dir.filePath(QStringLiteral("registry.reg")); }
    // Back to a first start.
    void reset() const { QFile::remove(path()); }

private:
    QTemporaryDir m_dir;
};

inline const PrivateRegistry privateRegistry;

// As the program does at start-up, before any widget a test makes.
inline void setUpAsAtProgramStart()
{
    zw::installAccessibleInterfaces();
    zw::ignoreFileSizeSignal();
}
Q_COREAPP_STARTUP_FUNCTION(setUpAsAtProgramStart)

// How far a shown window is waited for: on screen, or also active, so that
// keys and focus reach it.
enum class Shown
{
    Exposed,
    Active
};

// The main window most widget tests start from, made with the command line's
// `arguments` into `form` and shown. Closing it must not end the test program.
// `prepare` runs before it shows. False when it never got as far as `until`.
[[nodiscard]] inline bool openForm(std::unique_ptr<TTextForm> &form, Shown until = Shown::Active,
                                   const std::function<void(TTextForm &)> &prepare = {},
                                   const QStringList &arguments = {})
{
    QApplication::setQuitOnLastWindowClosed(false);
    form = std::make_unique<TTextForm>(arguments);
    if (prepare)
        prepare(*form);
    form->show();
    if (until == Shown::Exposed)
        return QTest::qWaitForWindowExposed(form.get());
    form->activateWindow();
    return QTest::qWaitForWindowActive(form.get());
}

// The journals of unsaved edits too: every window a test opens keeps them in
// a folder of the test program's own.
class PrivateState
{
public:
    PrivateState() { qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir.path())); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

inline const PrivateState privateState;

// A folder that takes no new files: a read-only mount for root, whom a
// folder's mode does not stop, else the folder's mode. Undone by release()
// or when destroyed.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &path) : m_path(QFile::encodeName(path))
    {
        QDir().mkpath(path);
        if (::geteuid() == 0)
            m_mounted = ::mount("tmpfs", m_path.constData(), "tmpfs", MS_RDONLY, "size=64k") == 0;
        else
            m_changed = ::chmod(m_path.constData(), 0500) == 0;
    }
    ~ReadOnlyFolder() { release(); }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    bool isReadOnly() const { return m_mounted || m_changed; }
    void release()
    {
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
        if (m_changed)
            ::chmod(m_path.constData(), 0700);
        m_mounted = m_changed = false;
    }

private:
    QByteArray m_path;
    bool m_mounted = false;
    bool m_changed = false;
};

// Calls `answer` with the next modal widget once it is up (polling, as
// Qt's own tests do), then returns; `answer` must close it. Returns a flag
// that becomes true once the dialog was seen.
inline std::shared_ptr<bool> whenModal(std::function<void(QWidget *)> answer, int timeoutMs = 10000)
{
    auto seen = std::make_shared<bool>(false);
    auto *timer = new QTimer(qApp);
    auto started = std::make_shared<qint64>(QDateTime::currentMSecsSinceEpoch());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            *seen = true;
            answer(modal);
            return;
        }
        if (QDateTime::currentMSecsSinceEpoch() - *started > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
    return seen;
}

// What a modal widget showed when it came up.
struct ModalSeen
{
    QString name;     // objectName
    QString title;    // window title
    QString text;     // a message box's text
    QString proposal; // a file dialog's preset file, full path ("" for none)
    QString folder;   // a file dialog's starting folder
};

// Answers the modal widgets that come up, one step each, in order, and
// records every one. A widget beyond the steps is rejected, so a wrong turn
// fails the test's checks instead of hanging it. Stops when destroyed.
class ModalScript
{
public:
    using Step = std::function<void(QWidget *)>;

    explicit ModalScript(QList<Step> steps = {}) : m_steps(std::move(steps))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { poll(); });
        m_timer.start();
    }

    QList<ModalSeen> seen;

    QStringList names() const
    {
        QStringList result;
        for (const ModalSeen &s : seen)
            result.append(s.name);
        return result;
    }

    static void reject(QWidget *modal)
    {
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    }

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        seen.append(describe(modal));
        QPointer<QWidget> guard(modal);
        if (m_steps.isEmpty())
            reject(modal);
        else
            m_steps.takeFirst()(modal);
        // A step that left its widget up must not block the next one.
        if (guard && guard->isVisible())
            reject(guard);
    }

    static ModalSeen describe(QWidget *modal)
    {
        ModalSeen s{modal->objectName(), modal->windowTitle(), {}, {}, {}};
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            s.text = box->text();
        if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            s.folder = dialog->directory().absolutePath();
            if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                edit && !edit->text().isEmpty())
                s.proposal = dialog->directory().absoluteFilePath(edit->text());
        }
        return s;
    }

    QList<Step> m_steps;
    QTimer m_timer;
};

// A FIFO stands in for a slow disk: the load lasts as long as its writer does.
class SlowSource
{
public:
    explicit SlowSource(const QString &path) : m_path(QFile::encodeName(path))
    {
        ::mkfifo(m_path.constData(), 0600);
    }
    ~SlowSource() { stop(); }

    // Writes a line every 20 ms until stopped, then closes its end.
    void start(int lines)
    {
        m_thread = std::thread([this, lines] {
            const int fd = ::open(m_path.constData(), O_WRONLY);
            for (int i = 0; i < lines && !m_stop; ++i) {
                if (::write(fd, "Zeile\n", 6) != 6)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            ::close(fd);
        });
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    QByteArray m_path;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

// The contrast of two colours as WCAG measures it, from 1 to 21.
inline double contrast(QColor a, QColor b)
{
    const auto luminance = [](QColor c) {
        const auto linear = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A dark desktop theme as Adwaita's dark variant has it.
inline QPalette darkPalette()
{
    QPalette p;
    const auto set = [&p](QPalette::ColorRole role, QRgb normal, QRgb disabled) {
        p.setColor(QPalette::Active, role, QColor(normal));
        p.setColor(QPalette::Inactive, role, QColor(normal));
        p.setColor(QPalette::Disabled, role, QColor(disabled));
    };
    set(QPalette::Window, 0x353535, 0x353535);
    set(QPalette::WindowText, 0xeeeeec, 0x919190);
    set(QPalette::Base, 0x2d2d2d, 0x323232);
    set(QPalette::AlternateBase, 0x353535, 0x353535);
    set(QPalette::Text, 0xeeeeec, 0x919190);
    set(QPalette::Button, 0x353535, 0x323232);
    set(QPalette::ButtonText, 0xeeeeec, 0x919190);
    set(QPalette::Light, 0x4f4f4f, 0x4f4f4f);
    set(QPalette::Midlight, 0x424242, 0x424242);
    set(QPalette::Mid, 0x282828, 0x282828);
    set(QPalette::Dark, 0x1b1b1b, 0x1b1b1b);
    set(QPalette::Shadow, 0x000000, 0x000000);
    set(QPalette::Highlight, 0x15539e, 0x15539e);
    set(QPalette::HighlightedText, 0xffffff, 0x919190);
    return p;
}

} // namespace testing
