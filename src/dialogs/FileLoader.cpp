#include "FileLoader.h"

#include "core/PlatformError.h"
#include "core/Texts.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QProgressDialog>
#include <QPromise>
#include <QTimer>
#include <QtConcurrent>

namespace zw {

namespace {

constexpr int progressDelayMs = 500;
const QString &LoadingLabel = Texts::FileLoading;

struct LoadResult
{
    std::optional<DecodedText> text;
    QString error;
};

} // namespace

LoadProgress::LoadProgress(const QString &path, QWidget *owner) : m_path(path), m_owner(owner) {}

LoadProgress::~LoadProgress()
{
    delete m_dialog;
}

std::optional<DecodedText> loadInBackground(const QString &path, LoadProgress &progress,
                                            const TextFileCodec::ReadLimits &limits)
{
    // Shared with the worker, which may outlive this call after a stop.
    auto stop = std::make_shared<TextFileCodec::ReadStop>();
    QFuture<LoadResult> future =
        QtConcurrent::run([path, stop, limits](QPromise<LoadResult> &promise) {
            LoadResult result;
            promise.setProgressRange(0, 100);
            try {
                result.text = TextFileCodec::readFile(
                    path,
                    [&](qint64 done, qint64 total) {
                        if (total > 0)
                            promise.setProgressValue(int(done * 100 / total));
                        return !stop->stopped();
                    },
                    limits, stop.get());
            } catch (const PlatformError &error) {
                result.error = error.message();
            } catch (const std::bad_alloc &) {
                result.error = Texts::OutOfMemory;
            }
            promise.addResult(std::move(result));
        });

    QEventLoop loop;
    QFutureWatcher<LoadResult> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);

    // Until the dialog shows, nothing the user does may start another command.
    QTimer delay;
    delay.setSingleShot(true);
    QObject::connect(&delay, &QTimer::timeout, &loop, &QEventLoop::quit);
    delay.start(progressDelayMs);
    if (!future.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!future.isFinished()) {
        auto *dialog = new QProgressDialog(LoadingLabel.arg(progress.m_path), Texts::ButtonCancel,
                                           0, 100, progress.m_owner);
        progress.m_dialog = dialog;
        dialog->setObjectName(QStringLiteral("LoadProgress"));
        dialog->setWindowTitle(Texts::ApplicationTitle);
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->setMinimumDuration(0);
        dialog->setAutoClose(false);
        dialog->setAutoReset(false);
        QObject::connect(&watcher, &QFutureWatcherBase::progressValueChanged, dialog,
                         &QProgressDialog::setValue);
        const auto cancel = [&] {
            progress.m_cancelled = true;
            stop->stop();
            loop.quit();
        };
        QObject::connect(dialog, &QProgressDialog::canceled, &loop, cancel);
        // Escape that reaches the dialog as a key rather than through its
        // shortcut only rejects it: that is a stop too, or the hidden dialog
        // would leave the wait running.
        QObject::connect(dialog, &QDialog::rejected, &loop, cancel);
        dialog->show();
        // Showing a modal progress dialog may already run events: a stop or
        // the end heard there quit no loop yet, so look before waiting.
        if (!progress.cancelled() && !future.isFinished())
            loop.exec();
    }
    if (progress.cancelled())
        return std::nullopt;

    LoadResult result = future.takeResult();
    if (!result.error.isEmpty())
        throw PlatformError(result.error);
    if (!result.text)
        return std::nullopt;
    return std::move(result.text);
}

} // namespace zw
