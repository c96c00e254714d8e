// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include "core/PlatformError.h"
#include "dialogs/LoadProgress.h"
#include "files/FileLoader.h"

#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <sys/stat.h>

// Notes whether a progress dialog was shown at all.
class ShowWatch : public QObject
{
public:
    // Filtering on the application shows this object the events of all widgets on the main thread.
    // The filter ends with the object, so its scope is the time watched.
    ShowWatch() { qApp->installEventFilter(this); }
    // Once set it stays set: a dialog that was up only for a moment counts too.
    bool progressShown = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QProgressDialog *>(watched))
            progressShown = true;
        // Lets the event go on to its receiver; the watch only looks.
        return false;
    }
};

// Loads on a worker thread while the calling thread runs an event loop, and checks the three
// outcomes of loadInBackground(): a text, nothing after a cancel, or a PlatformError. FIFOs take
// the place of slow or stuck files, as reading one waits for its writer. The last test drives the
// FileLoader without a dialog.
class FileLoaderTest : public QObject
{
    Q_OBJECT
private slots:
    void quickLoadShowsNoProgress();
    void slowLoadShowsProgressAndCompletes();
    void cancelStopsTheLoad();
    void errorIsRaisedOnTheCallingThread();
    void cancelWakesABlockedRead();
    void streamStopsAtTheLimit();
    void tooLargeRefusedBeforeReading_data();
    void tooLargeRefusedBeforeReading();
    void stoppedLoaderEnds_data();
    void stoppedLoaderEnds();
};

void FileLoaderTest::quickLoadShowsNoProgress()
{
    QTemporaryDir dir;
    QFile file(dir.filePath("a.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The literal is split because a hex escape takes all hex digits that follow, and the "e"
    // would be one.
    file.write("Gr\xc3\xbc\xc3\x9f"
               "e\r\n");
    file.close();
    QWidget owner;
    ShowWatch watch;
    zw::LoadProgress progress(file.fileName(), &owner);
    const std::optional<zw::DecodedText> text = zw::loadInBackground(file.fileName(), progress);
    QVERIFY(text);
    // CR LF in the file becomes a plain line feed in the text; the format remembers the kind for
    // saving.
    QCOMPARE(text->whole(), QStringLiteral("Grüße\n"));
    QCOMPARE(text->format.lineBreak, zw::LineBreak::CrLf);
    QVERIFY(!watch.progressShown);
}

void FileLoaderTest::slowLoadShowsProgressAndCompletes()
{
    QTemporaryDir dir;
    testing::SlowSource source(dir.filePath("fifo"));
    source.start(50); // about a second
    QWidget owner;
    // Copied while the dialog is up, since it is gone when they are compared.
    QString title, label;
    auto seen = testing::whenModal([&](QWidget *modal) {
        if (auto *progress = qobject_cast<QProgressDialog *>(modal)) {
            title = progress->windowTitle();
            label = progress->labelText();
        }
    });
    std::optional<zw::DecodedText> text;
    {
        // The block ends the progress object, so the last check can tell whether its dialog went
        // with it.
        zw::LoadProgress progress(dir.filePath("fifo"), &owner);
        text = zw::loadInBackground(dir.filePath("fifo"), progress);
        QVERIFY(progress.dialogShown());
    }
    QVERIFY(*seen);
    QCOMPARE(title, QStringLiteral("Zeilenwerk"));
    QVERIFY2(label.contains(dir.filePath("fifo")), qPrintable(label));
    QVERIFY(text);
    // One line for each of the 50 that start() was given.
    QCOMPARE(text->text, QString(QStringLiteral("Zeile\n")).repeated(50));
    QVERIFY(!QApplication::activeModalWidget());
}

void FileLoaderTest::cancelStopsTheLoad()
{
    QTemporaryDir dir;
    testing::SlowSource source(dir.filePath("fifo"));
    source.start(100); // a pipe is read in one piece: the stop is seen once it ends
    QWidget owner;
    // Runs while loadInBackground() is still waiting, so the click reaches a load under way.
    auto seen = testing::whenModal([](QWidget *modal) {
        auto *progress = qobject_cast<QProgressDialog *>(modal);
        QVERIFY(progress);
        const QList<QPushButton *> buttons = progress->findChildren<QPushButton *>();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons.first()->text(), QStringLiteral("Abbrechen"));
        buttons.first()->click();
    });
    zw::LoadProgress progress(dir.filePath("fifo"), &owner);
    const std::optional<zw::DecodedText> text =
        zw::loadInBackground(dir.filePath("fifo"), progress);
    QVERIFY(*seen);
    // A cancel gives an empty optional and no exception; that is how a caller tells it from a
    // failure.
    QVERIFY(!text);
    QVERIFY(progress.cancelled());
    source.stop();
}

// The file is opened on the worker, yet the try block here catches the error: it must have been
// carried over, as an exception does not cross threads by itself.
void FileLoaderTest::errorIsRaisedOnTheCallingThread()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("fehlt.txt");
    QWidget owner;
    try {
        zw::LoadProgress progress(missing, &owner);
        zw::loadInBackground(missing, progress);
        QFAIL("no error raised");
    } catch (const zw::PlatformError &error) {
        QCOMPARE(error.message(),
                 QStringLiteral("Datei %1 kann nicht geöffnet werden").arg(missing));
    }
}

// A FIFO nobody writes to: "Abbrechen" returns at once and the worker is
// woken, not left waiting for a writer.
void FileLoaderTest::cancelWakesABlockedRead()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("leer");
    // Without a writer, an ordinary open for reading blocks in the kernel, where a flag set by the
    // cancel would not be looked at.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QWidget owner;
    auto seen = testing::whenModal([](QWidget *modal) {
        if (auto *progress = qobject_cast<QProgressDialog *>(modal))
            progress->findChild<QPushButton *>()->click();
    });
    zw::LoadProgress progress(fifo, &owner);
    QVERIFY(!zw::loadInBackground(fifo, progress));
    QVERIFY(*seen);
    QVERIFY(progress.cancelled());
    // A worker still stuck in the read would keep the pool busy and make this false after five
    // seconds.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
}

// /dev/zero has no size and no end: read up to the limit, then refused with
// the open error, the event loop running all the while.
void FileLoaderTest::streamStopsAtTheLimit()
{
    QWidget owner;
    bool answered = false;
    // Fires only if an event loop runs, and the load is all that happens between here and the
    // check.
    QTimer::singleShot(0, &owner, [&] { answered = true; });
    zw::TextFile::ReadLimits limits;
    // No size can be refused beforehand, so this limit alone ends the read.
    limits.length = 256 * 1024 * 1024;
    try {
        zw::LoadProgress progress(QStringLiteral("/dev/zero"), &owner);
        zw::loadInBackground(QStringLiteral("/dev/zero"), progress, limits);
        QFAIL("no error raised");
    } catch (const zw::PlatformError &error) {
        QCOMPARE(error.message(), QStringLiteral("Datei /dev/zero kann nicht geöffnet werden"));
    }
    QVERIFY(answered);
}

void FileLoaderTest::tooLargeRefusedBeforeReading_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("memory"); // -1: what the system has to spare
    // 2147483648, one more than the largest 32-bit int.
    QTest::newRow("2 GiB, past the 32-bit positions") << (qint64(1) << 31) << qint64(-1);
    // File and memory are both 1 MiB: a file that would take all there is to spare is refused
    // already.
    QTest::newRow("more than the memory to spare") << qint64(1 << 20) << qint64(1 << 20);
}

// Sparse files: refused by their size alone, nothing read.
void FileLoaderTest::tooLargeRefusedBeforeReading()
{
    QFETCH(qint64, size);
    QFETCH(qint64, memory);
    QTemporaryDir dir;
    QFile file(dir.filePath("gross.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(size));
    file.close();
    zw::TextFile::ReadLimits limits = zw::TextFile::ReadLimits::current();
    // MemAvailable moves while other programs run: near the second reading is enough.
    const qint64 available = zw::TextFile::availableMemory();
    QVERIFY(limits.memory > 0 && available > 0);
    // Allows a quarter either way: with 8 GiB available, the two readings may lie almost 2 GiB
    // apart.
    QVERIFY(qAbs(limits.memory - available) < available / 4);
    if (memory >= 0)
        limits.memory = memory;
    QWidget owner;
    ShowWatch watch;
    try {
        zw::LoadProgress progress(file.fileName(), &owner);
        zw::loadInBackground(file.fileName(), progress, limits);
        QFAIL("no error raised");
    } catch (const zw::PlatformError &error) {
        QCOMPARE(error.message(),
                 QStringLiteral("Datei %1 kann nicht geöffnet werden").arg(file.fileName()));
    }
    // The refusal comes too early for a dialog to appear.
    QVERIFY(!watch.progressShown);
}

void FileLoaderTest::stoppedLoaderEnds_data()
{
    QTest::addColumn<bool>("destroyed"); // else stopped and kept
    QTest::newRow("stopped") << false;
    QTest::newRow("destroyed while reading") << true;
}

// The loader alone, no widgets, on a FIFO nobody writes to: a stop, or the
// loader going away, wakes the worker; a stopped loader still tells of its
// end and has no text.
void FileLoaderTest::stoppedLoaderEnds()
{
    QFETCH(bool, destroyed);
    QTemporaryDir dir;
    const QString fifo = dir.filePath("leer");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    auto loader = std::make_unique<zw::FileLoader>();
    QSignalSpy finished(loader.get(), &zw::FileLoader::finished);
    loader->start(fifo);
    // Cannot have finished, as no writer ever opens the FIFO.
    QVERIFY(!loader->isFinished());
    if (destroyed) {
        // The destructor alone has to wake the worker here; the wait for the pool at the end would
        // fail otherwise.
        loader.reset();
    } else {
        loader->stop();
        // The wait runs an event loop, through which the signal from the other thread can arrive.
        QVERIFY(finished.wait(5000));
        QVERIFY(loader->isStopped());
        // Finished does not mean loaded: after a stop the result is empty.
        QVERIFY(!loader->takeResult());
    }
    QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
}

QTEST_MAIN(FileLoaderTest)
#include "tst_fileloader.moc"
