// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TextPrinter.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPageSize>
#include <QPointer>
#include <memory>
#include <optional>
#include <utility>

class QPrinter;
class QProgressDialog;
class QWidget;

namespace zw {

// The one shared printer object with its print and printer setup dialogs,
// and the job being produced. Pages are produced on a worker thread, so the
// window keeps painting; each job prints on a printer object of its own,
// set up like the shared one when it starts.
class Printing : public QObject
{
    Q_OBJECT
public:
    explicit Printing(QWidget *owner);
    // Waits for a job still being produced: its pages must reach the print system.
    ~Printing() override;

    // The print system's list of installed printers, one name a line.
    static QString installedPrinters();

    // The shared printer object; made on first use.
    QPrinter *printer();

    // Qt's print dialog on the shared printer: print to file, page range and
    // selection offered, its choices kept for the next use. Reports cancel
    // at once when no printer is installed.
    bool executePrintDialog();
    // Chooses printer, paper and orientation for later jobs.
    bool executeSetupDialog();

    bool isPrinting() const;
    // Starts a job of the text (or its stretch chosen in the print dialog)
    // on the shared printer's current choices. Throws PlatformError when a
    // job is still being produced or the printer cannot take it.
    void print(TextBuffer text, int selStart, int selLength, const QFont &font, const QColor &color,
               const QString &title);
    // The last finished job's outcome.
    PrintOutcome lastOutcome() const { return m_lastOutcome; }

signals:
    // The job's pages are with the print system (or it failed: see lastOutcome).
    void jobFinished();

private:
    std::unique_ptr<QPrinter> jobPrinter(const QString &title);
    void finishJob();

    QPointer<QWidget> m_owner;
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QPrinter> m_job;
    QFutureWatcher<PrintOutcome> m_watcher;
    QPointer<QProgressDialog> m_progress;
    PrintOutcome m_lastOutcome;
    // The printer and paper the printer setup chose last.
    std::optional<std::pair<QString, QPageSize>> m_setupPaper;
};

} // namespace zw
