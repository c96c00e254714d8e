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

struct Progress
{
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    std::atomic<bool> cancel{false};
};

} // namespace

std::optional<DecodedText> loadInBackground(const QString &path, QWidget *owner)
{
    auto progress = std::make_shared<Progress>();
    QFuture<LoadResult> future = QtConcurrent::run([path, progress] {
        LoadResult result;
        try {
            result.text = TextFileCodec::readFile(path, [&](qint64 done, qint64 total) {
                progress->done = done;
                progress->total = total;
                return !progress->cancel.load();
            });
        } catch (const PlatformError &error) {
            result.error = error.message();
        } catch (const std::bad_alloc &) {
            result.error = Texts::OutOfMemory;
        }
        return result;
    });

    QFutureWatcher<LoadResult> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);

    // Keys typed meanwhile are held back, not lost, and nothing else can start.
    QTimer delay;
    delay.setSingleShot(true);
    QObject::connect(&delay, &QTimer::timeout, &loop, &QEventLoop::quit);
    delay.start(progressDelayMs);
    if (!future.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!future.isFinished()) {
        QProgressDialog dialog(LoadingLabel.arg(path), Texts::ButtonCancel, 0, 100, owner);
        dialog.setObjectName(QStringLiteral("LoadProgress"));
        dialog.setWindowTitle(Texts::ApplicationTitle);
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.setMinimumDuration(0);
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &dialog, [&] {
            const qint64 total = progress->total;
            dialog.setValue(total > 0 ? int(progress->done * 100 / total) : 0);
        });
        QObject::connect(&dialog, &QProgressDialog::canceled, &dialog,
                         [&] { progress->cancel = true; });
        tick.start(50);
        dialog.show();
        if (!future.isFinished())
            loop.exec();
    }
    future.waitForFinished();

    LoadResult result = future.takeResult();
    if (!result.error.isEmpty())
        throw PlatformError(result.error);
    return std::move(result.text);
}

} // namespace zw
