/*
 * Reads a text file on a worker thread while the calling thread keeps handling events and, once
 * loading takes long enough, shows a progress dialog with a cancel button. The two threads meet in
 * a ReadState: the worker writes its byte counts there, the caller its wish to stop. Text or error
 * message comes back through the future, and an error is thrown again on the calling thread.
 */
#include "FileLoader.h"

#include "PlatformError.h"
#include "Texts.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QProgressDialog>
#include <QTimer>
#include <QtConcurrent>

#include <atomic>

namespace zw {

namespace {

constexpr int progressDelayMs = 500;
const QString LoadingLabel = QStringLiteral("Datei %1 wird geladen...");

struct LoadResult
{
    std::optional<DecodedText> text;
    QString error;
};

struct ReadState
{
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    std::atomic<bool> cancel{false};
};

} // namespace

LoadProgress::LoadProgress(const QString &path, QWidget *owner) : m_path(path), m_owner(owner)
{
    m_clock.start();
}

LoadProgress::~LoadProgress()
{
    delete m_dialog;
}

bool LoadProgress::step(int percent)
{
    if (!m_dialog && m_clock.elapsed() >= progressDelayMs) {
        m_dialog =
            new QProgressDialog(LoadingLabel.arg(m_path), Texts::ButtonCancel, 0, 100, m_owner);
        m_dialog->setObjectName(QStringLiteral("LoadProgress"));
        m_dialog->setWindowTitle(Texts::ApplicationTitle);
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->setMinimumDuration(0);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        QObject::connect(m_dialog, &QProgressDialog::canceled, m_dialog,
                         [this] { m_cancelled = true; });
        m_dialog->show();
    }
    if (m_dialog)
        m_dialog->setValue(qBound(0, percent, 100));
    // Delivers a waiting click on the cancel button now, so this very step can return false.
    processEvents(0, {});
    return !m_cancelled;
}

void LoadProgress::processEvents(int maxWaitMs, const std::function<bool()> &done)
{
    // Until the dialog shows, nothing the user does may start another command;
    // once it shows, it is modal and its button must work.
    const QEventLoop::ProcessEventsFlags flags =
        m_dialog ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
    if (maxWaitMs <= 0) {
        QCoreApplication::processEvents(flags);
        return;
    }
    QEventLoop loop;
    QTimer wake;
    // Polls done() every 5 ms, so a finished load ends the wait early; without done the first tick
    // ends it. The single shot below caps the wait at maxWaitMs.
    QObject::connect(&wake, &QTimer::timeout, &loop, [&] {
        if (!done || done())
            loop.quit();
    });
    wake.start(5);
    QTimer::singleShot(maxWaitMs, &loop, &QEventLoop::quit);
    loop.exec(flags);
}

std::optional<DecodedText> loadInBackground(const QString &path, LoadProgress &progress)
{
    auto state = std::make_shared<ReadState>();
    QFuture<LoadResult> future = QtConcurrent::run([path, state] {
        LoadResult result;
        try {
            result.text = TextFileCodec::readFile(path, [&](qint64 done, qint64 total) {
                state->done = done;
                state->total = total;
                return !state->cancel.load();
            });
        } catch (const PlatformError &error) {
            result.error = error.message();
        } catch (const std::bad_alloc &) {
            result.error = Texts::OutOfMemory;
        }
        return result;
    });

    // A cancel only sets the flag; the loop goes on until the worker, which sees the flag at its
    // next progress report, has ended.
    while (!future.isFinished()) {
        // Stays 0 until the first report, which counts as 0 percent and avoids a division by zero;
        // 300 of 1200 bytes give 25.
        const qint64 total = state->total;
        if (!progress.step(total > 0 ? int(state->done * 100 / total) : 0))
            state->cancel = true;
        progress.processEvents(50, [&] { return future.isFinished(); });
    }

    LoadResult result = future.takeResult();
    // An error wins over a cancel: it is thrown even when the user has also cancelled.
    if (!result.error.isEmpty())
        throw PlatformError(result.error);
    if (progress.cancelled())
        return std::nullopt;
    return std::move(result.text);
}

} // namespace zw
