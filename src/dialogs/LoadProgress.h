// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "files/TextFile.h"

#include <QPointer>
#include <QString>
#include <optional>

class QProgressDialog;
class QWidget;

namespace zw {

// The progress of one load. The window keeps painting while user input waits
// (held back, not lost); once the load has taken half a second a modal
// progress dialog shows, whose "Abbrechen" stops it.
class LoadProgress
{
public:
    LoadProgress(const QString &path, QWidget *owner);
    ~LoadProgress();
    LoadProgress(const LoadProgress &) = delete;
    LoadProgress &operator=(const LoadProgress &) = delete;

    bool cancelled() const { return m_cancelled; }
    bool dialogShown() const { return m_dialog != nullptr; }

private:
    friend std::optional<DecodedText> loadInBackground(const QString &, LoadProgress &,
                                                       const TextFile::ReadLimits &);

    QString m_path;
    QPointer<QWidget> m_owner;
    QProgressDialog *m_dialog = nullptr;
    bool m_cancelled = false;
};

// Loads a whole file through FileLoader (files/FileLoader.h), reporting the
// progress. Errors are raised here, on the calling thread; nullopt when the
// user stopped the load, which returns at once.
std::optional<DecodedText>
loadInBackground(const QString &path, LoadProgress &progress,
                 const TextFile::ReadLimits &limits = TextFile::ReadLimits::current());

} // namespace zw
