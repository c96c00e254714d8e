// SPDX-License-Identifier: GPL-3.0-or-later
#include "LoadProgress.h"

#include "core/Texts.h"
#include "files/FileLoader.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

namespace zw {

namespace {

constexpr int progressDelayMs = 500;

} // namespace

LoadProgress::LoadProgress(const QString &path, QWidget *owner) : m_path(path), m_owner(owner) {}

LoadProgress::~LoadProgress()
{
    delete m_dialog;
}

std::optional<DecodedText> loadInBackground(const QString &path, LoadProgress &progress,
                                            const TextFile::ReadLimits &limits)
{
    QEventLoop loop;
    FileLoader loader;
    QObject::connect(&loader, &FileLoader::finished, &loop, &QEventLoop::quit);
    loader.start(path, limits);

    // Until the dialog shows, nothing the user does may start another command.
    QTimer delay;
    delay.setSingleShot(true);
    QObject::connect(&delay, &QTimer::timeout, &loop, &QEventLoop::quit);
    delay.start(progressDelayMs);
    if (!loader.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!loader.isFinished()) {
        auto *dialog = new QProgressDialog(Texts::FileLoading.arg(progress.m_path),
                                           Texts::ButtonCancel, 0, 100, progress.m_owner);
        progress.m_dialog = dialog;
        dialog->setObjectName(QStringLiteral("LoadProgress"));
        dialog->setWindowTitle(Texts::ApplicationTitle);
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->setMinimumDuration(0);
        dialog->setAutoClose(false);
        dialog->setAutoReset(false);
        QObject::connect(&loader, &FileLoader::progressChanged, dialog, &QProgressDialog::setValue);
        const auto cancel = [&] {
            progress.m_cancelled = true;
            loader.stop();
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
        if (!progress.cancelled() && !loader.isFinished())
            loop.exec();
    }
    if (progress.cancelled())
        return std::nullopt;
    return loader.takeResult();
}

} // namespace zw
