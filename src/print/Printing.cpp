// SPDX-License-Identifier: GPL-3.0-or-later
#include "Printing.h"

#include "core/PlatformError.h"
#include "core/Texts.h"
#include "widgets/ErrorBox.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QPromise>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <cups/cups.h>

namespace zw {

namespace {

constexpr int MinPage = 1;
// Beyond any text's page count, so the last pages can be chosen too; counting
// a long text's pages would mean laying it all out before the dialog opens.
constexpr int MaxPage = 999999;

// The whole printable area: the printer's own smallest margins, none of ours.
void useFullPrintableArea(QPrinter &printer)
{
    printer.setFullPage(false);
    // The minimum margins are given in the layout's own units, so both are passed on together.
    // They depend on the paper, so the page size must be set before this runs.
    const QPageLayout layout = printer.pageLayout();
    printer.setPageMargins(layout.minimumMargins(), layout.units());
}

// Qt hands a job to a queue that refuses it without a word: ask first.
bool queueTakesJobs(const QString &name)
{
    cups_dest_t *dest =
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.toLocal8Bit().constData(), nullptr);
    // A queue that CUPS does not know counts as one that takes no jobs.
    if (!dest)
        return false;
    const char *accepting =
        cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    // Only an explicit "false" refuses; a queue that does not report the option is taken as
    // accepting. The option string belongs to dest, so it is compared before dest is freed.
    const bool takes = !accepting || qstrcmp(accepting, "false") != 0;
    cupsFreeDests(1, dest);
    return takes;
}

} // namespace

Printing::Printing(QWidget *owner) : QObject(owner), m_owner(owner)
{
    // The watcher lives on this object's thread, so finishJob runs there from the event loop and
    // may touch widgets, although the job itself is painted on a worker.
    connect(&m_watcher, &QFutureWatcher<PrintOutcome>::finished, this, [this] { finishJob(); });
}

Printing::~Printing()
{
    // The worker holds a bare pointer to the printer in m_job. Waiting here, before the members
    // are destroyed, keeps that printer alive until the worker has finished.
    m_watcher.waitForFinished();
}

QString Printing::installedPrinters()
{
    // One name per line; without printers the result is empty, which executePrintDialog uses as
    // its test.
    return QPrinterInfo::availablePrinterNames().join(QLatin1Char('\n'));
}

QPrinter *Printing::printer()
{
    // Created on first use and then kept, so the choices made in both dialogs last until the next
    // job. It only carries settings: jobPrinter copies them to a printer of the job's own.
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setFromTo(0, 0);
        m_printer->setPrintRange(QPrinter::AllPages);
        m_printer->setCollateCopies(false);
        // The printer's own default paper, not the one of the program's locale.
        const QPrinterInfo info = QPrinterInfo::printerInfo(m_printer->printerName());
        if (!info.isNull() && info.defaultPageSize().isValid())
            m_printer->setPageSize(info.defaultPageSize());
    }
    return m_printer.get();
}

// Lets the user edit the shared printer's settings; print() reads them later. False means
// cancelled or no printer installed.
bool Printing::executePrintDialog()
{
    if (installedPrinters().isEmpty())
        return false;
    QPrintDialog dialog(printer(), m_owner);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintSelection |
                      QAbstractPrintDialog::PrintCollateCopies);
    dialog.setMinMax(MinPage, MaxPage);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Qt's print dialog starts from the printer's default paper; the paper
    // chosen in the printer setup stays unless the user chose another.
    QPrinter &shared = *printer();
    if (m_setupPaper && shared.outputFileName().isEmpty() &&
        shared.printerName() == m_setupPaper->first) {
        const QPageSize offered = QPrinterInfo::printerInfo(shared.printerName()).defaultPageSize();
        // If the setup chose A5 on a printer whose default is A4, a dialog that comes back with A4
        // gets A5 again, while one that comes back with Letter keeps Letter. Output to a file or
        // to another printer never gets here.
        if (shared.pageLayout().pageSize().isEquivalentTo(offered))
            shared.setPageSize(m_setupPaper->second);
    }
    return true;
}

bool Printing::executeSetupDialog()
{
    const QStringList names = QPrinterInfo::availablePrinterNames();
    if (names.isEmpty())
        return false;
    QPrinter &shared = *printer();

    QDialog dialog(m_owner);
    dialog.setObjectName(QStringLiteral("PrinterSetupDialog"));
    dialog.setWindowTitle(Texts::PrinterSetupCaption);
    auto *printers = new QComboBox(&dialog);
    printers->setObjectName(QStringLiteral("Printer"));
    printers->addItems(names);
    // indexOf gives -1 when the shared printer is not in the list; the first entry is then chosen.
    printers->setCurrentIndex(std::max(0, int(names.indexOf(shared.printerName()))));
    auto *paper = new QComboBox(&dialog);
    paper->setObjectName(QStringLiteral("Paper"));
    auto *orientation = new QGroupBox(Texts::PrinterSetupOrientation, &dialog);
    auto *portrait = new QRadioButton(Texts::PrinterSetupPortrait, orientation);
    portrait->setObjectName(QStringLiteral("Portrait"));
    auto *landscape = new QRadioButton(Texts::PrinterSetupLandscape, orientation);
    landscape->setObjectName(QStringLiteral("Landscape"));
    (shared.pageLayout().orientation() == QPageLayout::Landscape ? landscape : portrait)
        ->setChecked(true);
    auto *orientationRows = new QVBoxLayout(orientation);
    orientationRows->addWidget(portrait);
    orientationRows->addWidget(landscape);

    // Each printer offers its own papers; the current one stays chosen where it
    // can. A borderless paper has the size of the plain one: the same key
    // decides, else the first of that size.
    QList<QPageSize> papers;
    const auto fillPapers = [&shared, &papers, printers, paper] {
        const QPageSize current = shared.pageLayout().pageSize();
        paper->clear();
        papers = QPrinterInfo::printerInfo(printers->currentText()).supportedPageSizes();
        int sameKey = -1;
        int sameSize = -1;
        for (int i = 0; i < papers.size(); ++i) {
            // Each entry carries its index into papers, which is how the accepted choice finds its
            // QPageSize again.
            paper->addItem(papers[i].name(), i);
            if (sameKey < 0 && papers[i].key() == current.key())
                sameKey = i;
            if (sameSize < 0 && papers[i].id() == current.id())
                sameSize = i;
        }
        // With a borderless A4 at 0 and the current plain A4 at 1, sameSize is 0 and sameKey is 1,
        // so 1 is chosen. When neither matches, -1 leaves the box without a choice.
        paper->setCurrentIndex(sameKey >= 0 ? sameKey : sameSize);
    };
    // The printer was selected before the signal is connected, so the first filling needs its own
    // call.
    fillPapers();
    connect(printers, &QComboBox::currentIndexChanged, &dialog, fillPapers);

    auto *buttons = new QDialogButtonBox(&dialog);
    QPushButton *ok = buttons->addButton(Texts::ButtonOk, QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(Texts::ButtonCancel, QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Abbrechen"));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto *form = new QFormLayout;
    form->addRow(Texts::PrinterSetupPrinter, printers);
    form->addRow(Texts::PrinterSetupPaper, paper);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(orientation);
    layout->addWidget(buttons);

    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Drops a file target left by the print dialog, as jobPrinter prefers a file name to any
    // printer.
    shared.setOutputFileName(QString());
    shared.setPrinterName(printers->currentText());
    // Without a chosen paper, both the page size and the remembered setup paper stay as they are.
    // The printer is set first because changing it may change the page size.
    if (paper->currentIndex() >= 0) {
        const QPageSize size = papers.at(paper->currentData().toInt());
        shared.setPageSize(size);
        m_setupPaper.emplace(shared.printerName(), size);
    }
    shared.setPageOrientation(landscape->isChecked() ? QPageLayout::Landscape
                                                     : QPageLayout::Portrait);
    return true;
}

bool Printing::isPrinting() const
{
    // The job's printer doubles as the busy flag: print() sets it and finishJob clears it, so a
    // job counts as running until finishJob has run, even if the worker is already done.
    return m_job != nullptr;
}

// Gives the job its own printer with the shared settings, so that the dialogs can change the
// shared one while the worker paints. Throws PlatformError when the target cannot take the job.
std::unique_ptr<QPrinter> Printing::jobPrinter(const QString &title)
{
    QPrinter &shared = *printer();
    auto job = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!shared.outputFileName().isEmpty()) {
        job->setOutputFileName(shared.outputFileName());
    } else {
        const QString name = shared.printerName();
        if (name.isEmpty())
            throw PlatformError(Texts::NoDefaultPrinter);
        if (QPrinterInfo::printerInfo(name).isNull() || !queueTakesJobs(name))
            throw PlatformError(Texts::PrinterInvalid);
        job->setPrinterName(name);
        if (!job->isValid())
            throw PlatformError(Texts::PrinterInvalid);
    }
    job->setPageSize(shared.pageLayout().pageSize());
    job->setPageOrientation(shared.pageLayout().orientation());
    // Follows paper and orientation, because the margins are read from the resulting layout.
    useFullPrintableArea(*job);
    job->setColorMode(shared.colorMode());
    job->setDuplex(shared.duplex());
    job->setCollateCopies(shared.collateCopies());
    job->setCopyCount(shared.copyCount());
    // Read back to see whether the count was taken: if 3 copies were asked for and the job still
    // says 1, it is refused instead of printing too few.
    if (job->copyCount() != shared.copyCount())
        throw PlatformError(Texts::PrinterOperationUnavailable);
    job->setDocName(jobTitle(title));
    return job;
}

// Starts the job and returns at once; its end is told by jobFinished. If jobPrinter throws, m_job
// is still null, so a later call can try again.
void Printing::print(TextBuffer text, int selStart, int selLength, const QFont &font,
                     const QColor &color, const QString &title)
{
    if (isPrinting())
        throw PlatformError(Texts::PrintingInProgress);
    m_job = jobPrinter(title);

    const QPrinter &shared = *printer();
    // When all pages are printed, these starting values go to the worker unchanged; a selection
    // replaces from and count, a page range only pages.
    PrintRequest request{std::move(text), 0, -1, font, color, {}};
    if (shared.printRange() == QPrinter::Selection) {
        request.from = selStart;
        request.count = selLength;
    } else if (shared.printRange() == QPrinter::PageRange) {
        request.pages = shared.pageRanges();
    }

    // Built once and reused, so the progress connection is made only once as well.
    if (!m_progress) {
        m_progress = new QProgressDialog(m_owner);
        m_progress->setObjectName(QStringLiteral("PrintProgress"));
        m_progress->setWindowTitle(Texts::ApplicationTitle);
        m_progress->setLabelText(Texts::PrintProgress);
        m_progress->setWindowModality(Qt::NonModal);
        // No way to cancel a job: the print system takes it whole.
        m_progress->setCancelButton(nullptr);
        m_progress->setRange(0, 1000);
        m_progress->setMinimumDuration(500);
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
        connect(&m_watcher, &QFutureWatcher<PrintOutcome>::progressValueChanged, m_progress,
                &QProgressDialog::setValue);
    }
    m_progress->setValue(0);

    QPrinter *job = m_job.get();
    // The request, text included, moves into the worker, so later edits cannot reach it. The
    // printer stays owned by m_job, which must not be reset before the worker ends.
    m_watcher.setFuture(
        QtConcurrent::run([job, request = std::move(request)](QPromise<PrintOutcome> &promise) {
            // The same range as the dialog's, since progress values are passed to it unscaled: 250
            // stands for a quarter done.
            promise.setProgressRange(0, 1000);
            promise.addResult(
                printText(*job, request, [&promise](int done) { promise.setProgressValue(done); }));
        }));
}

void Printing::finishJob()
{
    // A worker that ended without a result has nothing for result() to return, so a default
    // outcome takes its place.
    m_lastOutcome = m_watcher.future().resultCount() > 0 ? m_watcher.result() : PrintOutcome{};
    // Released before jobFinished is emitted, so isPrinting() is already false for the slots and
    // they may start another job.
    m_job.reset();
    if (m_progress)
        m_progress->reset();
    emit jobFinished();
    if (!m_lastOutcome.error.isEmpty())
        showErrorBox(m_lastOutcome.error);
}

} // namespace zw
