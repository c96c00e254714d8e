// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TextFile.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace zw {

// Reads and decodes one whole file on a worker thread and tells of its
// progress and its end through signals. A stopped load ends at once for the
// caller: the worker is woken, left to end on its own, its result dropped.
class FileLoader : public QObject
{
    Q_OBJECT

public:
    explicit FileLoader(QObject *parent = nullptr);
    // Stops a load still running, without waiting for it.
    ~FileLoader() override;

    void start(const QString &path,
               const TextFile::ReadLimits &limits = TextFile::ReadLimits::current());
    void stop();

    bool isFinished() const { return m_future.isFinished(); }
    bool isStopped() const { return m_stop && m_stop->stopped(); }
    // Once, when finished: the text, nullopt after a stop. A read error is thrown
    // here, on the calling thread, as the PlatformError the read raised.
    std::optional<DecodedText> takeResult();

signals:
    // Percent of the bytes read; a stream, having no size, tells none.
    void progressChanged(int percent);
    void finished();

private:
    struct Result
    {
        std::optional<DecodedText> text;
        QString error;
    };

    // Shared with the worker, which may outlive the loader after a stop.
    std::shared_ptr<TextFile::ReadStop> m_stop;
    QFuture<Result> m_future;
    QFutureWatcher<Result> m_watcher;
};

} // namespace zw
