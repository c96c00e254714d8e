// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileLoader.h"

#include "core/PlatformError.h"
#include "core/Texts.h"

#include <QPromise>
#include <QtConcurrent>

#include <new>

namespace zw {

// Runs TextFile::readFile on a pool thread and passes its progress and end on through the
// watcher's signals. Errors are caught in the worker, carried as text in the Result and thrown
// again by takeResult(). Each start() first stops the load before it.
FileLoader::FileLoader(QObject *parent) : QObject(parent)
{
    connect(&m_watcher, &QFutureWatcherBase::progressValueChanged, this,
            &FileLoader::progressChanged);
    connect(&m_watcher, &QFutureWatcherBase::finished, this, &FileLoader::finished);
}

FileLoader::~FileLoader()
{
    stop();
}

void FileLoader::start(const QString &path, const TextFile::ReadLimits &limits)
{
    stop();
    auto stop = std::make_shared<TextFile::ReadStop>();
    m_stop = stop;
    // Captures copies and its own share of the stop object, not `this`, so it can outlive the
    // loader.
    m_future = QtConcurrent::run([path, stop, limits](QPromise<Result> &promise) {
        Result result;
        promise.setProgressRange(0, 100);
        try {
            result.text = TextFile::readFile(
                path,
                [&](qint64 done, qint64 total) {
                    // 150 of 600 bytes gives 25; a stream passes a total of 0, which must not
                    // divide.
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
    m_watcher.setFuture(m_future);
}

void FileLoader::stop()
{
    if (m_stop)
        m_stop->stop();
}

std::optional<DecodedText> FileLoader::takeResult()
{
    // Comes before the future is touched: after a stop the worker may still run, and taking its
    // result would wait.
    if (isStopped())
        return std::nullopt;
    Q_ASSERT(m_future.isFinished());
    Result result = m_future.takeResult();
    if (!result.error.isEmpty())
        throw PlatformError(result.error);
    return std::move(result.text);
}

} // namespace zw
