// SPDX-License-Identifier: GPL-3.0-or-later
// Find next and printing through the real main window.
//
//   bench_find_print            find next in 100 MB and 10 MB of text
//   bench_find_print --print    printing 1 MB of text to the default queue
//                               (bench/run_print_bench.sh starts a private
//                               print system with a PDF queue for it)
// Each figure is the median of 3 runs, printed next to its goal. Figures
// only: nothing here fails on a slow machine.

#include "BenchSupport.h"

#include "desktop/Application.h"
#include "dialogs/FindDialog.h"
#include "editor/TextForm.h"
#include "print/Printing.h"
#include "textarea/TextArea.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinter>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr qint64 MiB = 1024 * 1024;

// Lines of German words, about 70 characters each, `chars` in all.
QString makeText(qint64 chars, const QString &lastLine = {})
{
    static const QStringList words = {
        QStringLiteral("der"),   QStringLiteral("Zeile"),   QStringLiteral("Größe"),
        QStringLiteral("Text"),  QStringLiteral("Fenster"), QStringLiteral("schön"),
        QStringLiteral("Bäume"), QStringLiteral("und"),     QStringLiteral("Straße"),
        QStringLiteral("über"),  QStringLiteral("Datei"),   QStringLiteral("eine")};
    QString text;
    text.reserve(chars + lastLine.size() + 1);
    int w = 0;
    while (text.size() < chars - lastLine.size()) {
        int line = 0;
        while (line < 70) {
            const QString &word = words[w++ % words.size()];
            text += word;
            text += QLatin1Char(' ');
            line += int(word.size()) + 1;
        }
        text += QLatin1Char('\n');
    }
    text += lastLine;
    return text;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void printRow(const char *what, double value, const char *unit, double goal)
{
    std::printf("%-52s %9.1f %s   (goal <= %.0f %s)\n", what, value, unit, goal, unit);
    std::fflush(stdout);
}

// Answers the not-found box at once and notes when it came up.
class BoxAnswerer : public QObject
{
public:
    QElapsedTimer *clock = nullptr;
    qint64 shownAt = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *box = qobject_cast<QMessageBox *>(watched)) {
                shownAt = clock->nsecsElapsed();
                QMetaObject::invokeMethod(box, &QDialog::accept, Qt::QueuedConnection);
            }
        }
        return false;
    }
};

// One find next over `text` for `needle` from the start: the time until the
// selection is set, or until the not-found box shows.
double findNextMs(TTextForm &form, const QString &needle)
{
    QLineEdit *field =
        form.FindDialog->dialog()->findChild<QLineEdit *>(QStringLiteral("FindText"));
    field->setText(needle);
    form.FindDialog->dialog()->hide();
    Editor::SearchPos = 0;
    form.Richedit->setSelection(0, 0);
    QApplication::processEvents();

    BoxAnswerer answerer;
    QElapsedTimer clock;
    answerer.clock = &clock;
    qApp->installEventFilter(&answerer);
    clock.start();
    form.WeitersuchenClick();
    const qint64 done = clock.nsecsElapsed();
    qApp->removeEventFilter(&answerer);
    return double(answerer.shownAt >= 0 ? answerer.shownAt : done) / 1e6;
}

void benchFind()
{
    TTextForm form;
    form.show();
    form.FindDialog->execute();
    QApplication::processEvents();
    const QString target = QStringLiteral("Zielwort am Ende");

    for (const qint64 size : {100 * MiB, 10 * MiB}) {
        form.Richedit->setText(makeText(size, target));
        QApplication::processEvents();
        std::printf("find: %d characters in %d lines\n", form.Richedit->length(),
                    form.Richedit->lineCount());
        std::vector<double> none, common, last;
        for (int run = 0; run < 3; ++run) {
            none.push_back(findNextMs(form, QStringLiteral("qxyz")));
            common.push_back(findNextMs(form, QStringLiteral("exyz")));
            last.push_back(findNextMs(form, QStringLiteral("ZIELWORT")));
        }
        const bool big = size == 100 * MiB;
        char what[96];
        std::snprintf(what, sizeof what, "find next, %lld MB, no match", size / MiB);
        printRow(what, median(none), "ms", big ? 150 : 20);
        std::snprintf(what, sizeof what, "find next, %lld MB, no match, common first letter",
                      size / MiB);
        printRow(what, median(common), "ms", big ? 150 : 20);
        std::snprintf(what, sizeof what, "find next, %lld MB, match in the last line", size / MiB);
        printRow(what, median(last), "ms", big ? 150 : 20);
    }
}

void benchPrint()
{
    if (zw::Printing::installedPrinters().isEmpty()) {
        std::printf("print: no printer installed; run bench/run_print_bench.sh\n");
        return;
    }
    TTextForm form;
    form.show();
    form.Richedit->setText(makeText(1 * MiB));
    QApplication::processEvents();

    std::vector<double> produced, pauses;
    int pages = 0;
    for (int run = 0; run < 3; ++run) {
        // The longest gap between the ticks of a 1 ms timer is the longest
        // the window could not paint.
        QElapsedTimer clock;
        qint64 lastTick = 0, longest = 0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - lastTick);
            lastTick = now;
        });
        QSignalSpy finished(form.Printer, &zw::Printing::jobFinished);
        clock.start();
        ticker.start();
        form.Printer->print(form.Richedit->snapshot(), 0, 0, form.Richedit->textFontInPoints(),
                            form.Richedit->textColor(), QStringLiteral("bench"));
        lastTick = clock.nsecsElapsed();
        longest = std::max(longest, lastTick);
        finished.wait(120000);
        produced.push_back(double(clock.nsecsElapsed()) / 1e6);
        ticker.stop();
        pauses.push_back(double(longest) / 1e6);
        pages = form.Printer->lastOutcome().pagesPrinted;
    }
    std::printf("print: %d pages of 1 MB text, queue %s\n", pages,
                qPrintable(form.Printer->printer()->printerName()));
    printRow("print 1 MB, job produced and handed to the queue", median(produced) / 1000.0, "s", 5);
    printRow("print 1 MB, longest pause of the window meanwhile", median(pauses), "ms", 100);
}

} // namespace

int main(int argc, char **argv)
{
    const auto home = bench::isolateEnvironment();
    QApplication app(argc, argv);
    zw::setUpApplication(app);
    QApplication::setQuitOnLastWindowClosed(false);
    if (QCoreApplication::arguments().contains(QStringLiteral("--print")))
        benchPrint();
    else
        benchFind();
    return 0;
}
