// SPDX-License-Identifier: GPL-3.0-or-later
// The journal of unsaved edits with no window: what a journal left behind
// gives back, which journals a start may take, a folder that takes nothing,
// when the edits are flushed to the disk; and what tells a file's states apart.
#include "TestSupport.h"

#include "files/EditJournal.h"
#include "files/FileIdentity.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using testing::readBytes;
using testing::writeBytes;
using zw::EditJournal;
using zw::FileIdentity;
using zw::JournalEdit;

// Feeds edits into journals in a temporary state folder and takes them back through
// EditJournal::claim(), comparing edits, paths, sizes and identity with what went in. init() gives
// a test its own state home and current folder, so no journal passes from one test to the next.
// leaveJournal() is the usual source: its EditJournal goes away without discard(), which leaves
// the file behind, free to be claimed. A FoundJournal holds its claim while it lives, so how long
// a test keeps one decides whether a second claim can succeed. The last test compares FileIdentity
// values taken before and after a change.
Q_DECLARE_METATYPE(JournalEdit)

namespace {

using Edits = QList<JournalEdit>;

// The bytes that the POSIX calls and the environment take for a path. The result is a temporary:
// constData() on it holds only to the end of the full expression.
QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// A journal of `edits` for `document`, left behind as a killed window leaves it.
QString leaveJournal(const QString &document, const FileIdentity &identity, const Edits &edits)
{
    // Goes out of scope here without discard(), so the file stays and its claim is free by the
    // time the caller looks.
    EditJournal journal;
    journal.start(document, identity);
    for (const JournalEdit &edit : edits)
        journal.record(edit.position, edit.removed, edit.inserted);
    // Read while the journal still lives; the returned string outlives it.
    return journal.filePath();
}

// Copies the edits into the list type the tests build, so that QCOMPARE has the same type on both
// sides.
Edits editsOf(const zw::FoundJournal &found)
{
    return Edits(found.edits.begin(), found.edits.end());
}

// Counts only names ending in .journal: a journal set aside under another ending does not show up
// here. A missing folder gives an empty list too.
QStringList journalFiles()
{
    return QDir(EditJournal::folder()).entryList({QStringLiteral("*.journal")}, QDir::Files);
}

// Sets the time to the nanosecond, which the tests for the newest journal and for the identity
// depend on.
void setModified(const QString &path, qint64 seconds, long nanoseconds)
{
    // The first entry is the access time, the second the modification time; both get the same
    // value.
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    QCOMPARE(::utimensat(AT_FDCWD, native(path).constData(), times, 0), 0);
}

} // namespace

// QtTest calls init() before and cleanup() after each data row as well, so a row starts with an
// empty folder.
class TstEditJournal : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void folderFollowsStateHome();
    void leftJournalGivesBackEveryEdit_data();
    void leftJournalGivesBackEveryEdit();
    void liveJournalIsNotOffered();
    void newestJournalOfTheDocumentIsOffered();
    void cutRecordIsDroppedAndAdoptionGoesOn();
    void discardRemoveAndSetAside();
    void folderThatTakesNothing_data();
    void folderThatTakesNothing();
    void syncFollowsTheEdits_data();
    void syncFollowsTheEdits();
    void identityTellsStatesApart_data();
    void identityTellsStatesApart();

private:
    // Valid only between init() and cleanup(): outside them m_dir is null.
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Made anew by init(); resetting it in cleanup() deletes the folder with all that a test put
    // there.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The folder the process stood in before the test, noted before init() changes it.
    QString m_previousDir;
};

void TstEditJournal::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // EditJournal::folder() follows this variable, so journals land below the test's folder and
    // not among the user's own.
    qputenv("XDG_STATE_HOME", native(path("state")));
    m_previousDir = QDir::currentPath();
    // Documents are named relative to here, as a shell's start would.
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void TstEditJournal::cleanup()
{
    // Step out first: the next line deletes the folder the process would otherwise still stand in.
    QDir::setCurrent(m_previousDir);
    m_dir.reset();
}

// An absolute state home is used as it is; an empty or a relative one falls back to .local/state
// in the home folder.
void TstEditJournal::folderFollowsStateHome()
{
    QCOMPARE(EditJournal::folder(), path("state/zeilenwerk/wiederherstellung"));
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    // Puts the variable back even when a QCOMPARE in the loop returns early.
    const auto restore = qScopeGuard([&] { qputenv("XDG_STATE_HOME", state); });
    // The null array makes the variable empty, it does not unset it.
    for (const QByteArray &unusable : {QByteArray(), QByteArray("relativ/ordner")}) {
        qputenv("XDG_STATE_HOME", unusable);
        QCOMPARE(EditJournal::folder(),
                 QDir::homePath() + QStringLiteral("/.local/state/zeilenwerk/wiederherstellung"));
    }
}

// An edit is a position, the number of characters removed there and the text inserted. The lists
// are only compared, not applied to a text.
void TstEditJournal::leftJournalGivesBackEveryEdit_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<Edits>("edits");
    QTest::newRow("untitled, typed")
        << "" << Edits{{0, 0, "H"}, {1, 0, "a"}, {2, 0, "l"}, {3, 0, "l"}, {4, 0, "o"}};
    QTest::newRow("deleted and replaced")
        << "brief.txt" << Edits{{0, 0, "Hallo Welt"}, {5, 6, ""}, {0, 1, "J"}, {1, 0, ""}};
    QTest::newRow("line breaks and umlauts")
        << "Größe.txt" << Edits{{0, 0, "Zeile ä\nß"}, {3, 0, "\n\n"}, {0, 0, "\n"}};
    // Positions count UTF-16 units: each emoji takes two, so the first edit inserts 5 and the
    // second removes the first emoji whole, leaving 3.
    QTest::newRow("beyond the BMP") << "brief.txt" << Edits{{0, 0, "😀x😀"}, {0, 2, ""}};
    // The inserted lines look like the journal's own header and records. A reader that looked for
    // such lines, instead of going by the length of the text, would find edits that were not made.
    QTest::newRow("text that reads like records")
        << "brief.txt"
        << Edits{{0, 0, "edit 1 2 3\n"}, {0, 0, "zeilenwerk-journal 1\nfile 1\n"}, {4, 0, "\n"}};
    QTest::newRow("a name with a line break") << "zwei\nZeilen.txt" << Edits{{0, 0, "x"}};
    // 300000 letters go in and 299990 go out from position 7, so 7 + 3 = 10 would remain.
    QTest::newRow("a large paste")
        << "sub/../brief.txt" << Edits{{0, 0, QString(300000, QChar(u'ü'))}, {7, 299990, ""}};
}

void TstEditJournal::leftJournalGivesBackEveryEdit()
{
    QFETCH(QString, document);
    QFETCH(Edits, edits);
    // Stays as constructed for the untitled row, which has no file to identify.
    FileIdentity identity;
    // The row with sub/../brief.txt needs this folder: the system resolves the ".." only through
    // one that exists.
    QVERIFY(QDir().mkpath(path("sub")));
    if (!document.isEmpty()) {
        writeBytes(path(document), "Inhalt\n");
        // Takes the name as given; a relative one is found through the current folder set in
        // init().
        identity = FileIdentity::of(document);
        QVERIFY(identity.exists);
    }
    const QString left = leaveJournal(document, identity, edits);
    QVERIFY(QFileInfo::exists(left));

    std::optional<zw::FoundJournal> found = EditJournal::claim(document);
    QVERIFY(found);
    QCOMPARE(found->filePath, left);
    QCOMPARE(editsOf(*found), edits);
    QCOMPARE(found->identity, identity);
    // The journal was started with a relative name, yet the claim reports a full, cleaned one:
    // sub/../brief.txt comes back as brief.txt in the test's folder.
    QCOMPARE(found->documentPath, document.isEmpty() ? QString() : QDir::cleanPath(path(document)));
    // No record was cut, so the complete part is the whole file.
    QCOMPARE(found->completeSize, QFileInfo(left).size());
    // The other kind of document has no journal.
    QVERIFY(!EditJournal::claim(document.isEmpty() ? QStringLiteral("brief.txt") : QString()));
}

// A journal is offered only while nobody holds it, neither the EditJournal that writes it nor an
// earlier claim.
void TstEditJournal::liveJournalIsNotOffered()
{
    {
        // Holder and claimer are the same process here, so a lock that counts per process would
        // not keep them apart.
        EditJournal live;
        live.start(QStringLiteral("brief.txt"), {});
        live.record(0, 0, u"Hallo");
        QVERIFY(QFileInfo::exists(live.filePath()));
        QVERIFY(!EditJournal::claim(QStringLiteral("brief.txt")));
    }
    // `live` has gone without discard(): the file is still there and nobody holds it.
    std::optional<zw::FoundJournal> claimed = EditJournal::claim(QStringLiteral("brief.txt"));
    QVERIFY(claimed);
    // Two starts never take the same one.
    QVERIFY(!EditJournal::claim(QStringLiteral("brief.txt")));
    // Dropping the found journal gives up the claim but leaves the file for the next one.
    claimed.reset();
    QVERIFY(EditJournal::claim(QStringLiteral("brief.txt")));
}

// Journals belong to the file, not to the spelling of its name: the relative name, the full one
// and a symbolic link all lead to the same journals.
void TstEditJournal::newestJournalOfTheDocumentIsOffered()
{
    writeBytes(path("a.txt"), "a");
    writeBytes(path("b.txt"), "b");
    QCOMPARE(::symlink(native(path("a.txt")).constData(), native(path("link.txt")).constData()), 0);
    const QString older = leaveJournal("a.txt", {}, {{0, 0, "alt"}});
    const QString newer = leaveJournal(path("a.txt"), {}, {{0, 0, "neu"}});
    const QString other = leaveJournal("b.txt", {}, {{0, 0, "b"}});
    const QString untitled = leaveJournal("", {}, {{0, 0, "ohne Namen"}});
    setModified(older, 2000000000, 0);
    // One nanosecond after the other, within the same second: a comparison of whole seconds would
    // see a tie.
    setModified(newer, 2000000000, 1);
    // A file in the folder that is no journal is passed by and left alone.
    writeBytes(EditJournal::folder() + QStringLiteral("/fremd.journal"), "zeilenwerk-journal 1\n");

    // The found journal is a temporary and lets go at the end of the statement, so the next line
    // can claim the same file again.
    QCOMPARE(EditJournal::claim("a.txt")->filePath, newer);
    QCOMPARE(EditJournal::claim("link.txt")->filePath, newer);
    QCOMPARE(EditJournal::claim(path("b.txt"))->filePath, other);
    QCOMPARE(EditJournal::claim("")->filePath, untitled);
    QVERIFY(!EditJournal::claim("c.txt"));
    QVERIFY(QFileInfo::exists(EditJournal::folder() + QStringLiteral("/fremd.journal")));
}

// A process killed while writing leaves a last record without its full text. The claim drops that
// record, and an adopted journal must go on from the end of the complete part, or the next record
// would be read as the missing text.
void TstEditJournal::cutRecordIsDroppedAndAdoptionGoesOn()
{
    const Edits edits{{0, 0, "Grüße"}, {5, 0, "\n"}};
    const QString left = leaveJournal("brief.txt", {}, edits);
    // Taken before the cut record is added: completeSize must come back to this and not to the
    // file's size at the claim.
    const qint64 whole = QFileInfo(left).size();
    {
        QFile file(left);
        QVERIFY(file.open(QIODevice::Append));
        // Announces a text of 10 but brings only 3.
        file.write("edit 6 0 10\nabc");
    }
    {
        std::optional<zw::FoundJournal> found = EditJournal::claim("brief.txt");
        QVERIFY(found);
        QCOMPARE(editsOf(*found), edits);
        QCOMPARE(found->completeSize, whole);
        EditJournal journal;
        // The claim moves over together with the file, so the journal is still not offered to
        // others.
        journal.adopt(std::move(*found));
        QCOMPARE(journal.filePath(), left);
        QVERIFY(!EditJournal::claim("brief.txt"));
        // Position 6 is the end of the text so far: five letters and the line break.
        journal.record(6, 0, u"weiter");
    }
    // The adopting journal ended with the block above, which frees the file again.
    std::optional<zw::FoundJournal> again = EditJournal::claim("brief.txt");
    QVERIFY(again);
    const Edits all = edits + Edits{{6, 0, "weiter"}};
    QCOMPARE(editsOf(*again), all);
}

// Three ways out: discard() deletes the journal being written, remove() a claimed one, and
// setAside() keeps a claimed one under a name that no later claim offers.
void TstEditJournal::discardRemoveAndSetAside()
{
    EditJournal journal;
    journal.start(QString(), {});
    journal.record(0, 0, u"weg");
    // Kept to check that this file goes and that the next journal gets another name.
    const QString first = journal.filePath();
    journal.discard();
    QVERIFY(!journal.isStarted());
    QVERIFY(!QFileInfo::exists(first));
    // After a save the next edit starts a journal of its own.
    journal.start(QString(), {});
    journal.record(0, 0, u"neu");
    QVERIFY(QFileInfo::exists(journal.filePath()));
    QVERIFY(journal.filePath() != first);
    journal.discard();
    QVERIFY(journalFiles().isEmpty());

    leaveJournal("", {}, {{0, 0, "abgelehnt"}});
    std::optional<zw::FoundJournal> declined = EditJournal::claim("");
    EditJournal::remove(*declined);
    QVERIFY(journalFiles().isEmpty());

    const QString left = leaveJournal("brief.txt", {}, {{0, 0, "passt nicht"}});
    std::optional<zw::FoundJournal> unfit = EditJournal::claim("brief.txt");
    const QString kept = EditJournal::setAside(*unfit);
    QCOMPARE(QFileInfo(kept).path(), EditJournal::folder());
    QVERIFY(kept.endsWith(QStringLiteral(".nicht-angewandt")));
    QVERIFY(!QFileInfo::exists(left));
    // The inserted text stands readable in the file, so it can still be fetched by hand.
    QVERIFY(readBytes(kept).contains("passt nicht"));
    QVERIFY(!EditJournal::claim("brief.txt"));
}

void TstEditJournal::folderThatTakesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("read-only folder") << "read-only";
    QTest::newRow("a file where the folder goes") << "file";
    QTest::newRow("full disk") << "full";
}

// Editing goes on without a word; what could not be written follows once
// the folder takes it, so the journal never has a gap.
void TstEditJournal::folderThatTakesNothing()
{
    QFETCH(QString, kind);
    const QString folder = EditJournal::folder();
    const QByteArray nativeFolder = native(folder);
    std::unique_ptr<testing::ReadOnlyFolder> readOnly;
    bool mounted = false;
    // Declared before the journals, so it runs after they have gone, on an early return too.
    // MNT_DETACH unmounts even while something is still open there, and cleanup() then finds an
    // ordinary folder to delete.
    const auto unmount = qScopeGuard([&] {
        if (mounted)
            ::umount2(nativeFolder.constData(), MNT_DETACH);
    });
    if (kind == QLatin1String("read-only")) {
        readOnly = std::make_unique<testing::ReadOnlyFolder>(folder);
        QVERIFY(readOnly->isReadOnly());
    } else if (kind == QLatin1String("file")) {
        // A plain file stands where the journal folder's parent belongs, so the folder cannot be
        // made.
        writeBytes(path("state/zeilenwerk"), "kein Ordner");
    } else {
        if (::geteuid() != 0)
            QSKIP("needs root to mount a small file system");
        QVERIFY(QDir().mkpath(folder));
        // 64 KiB have room for the header and the first edit, but not for the 200000 characters of
        // the second.
        mounted = ::mount("tmpfs", nativeFolder.constData(), "tmpfs", 0, "size=64k") == 0;
        if (!mounted)
            QSKIP("cannot mount a small tmpfs here");
    }

    // The positions hold only in this order: 6 is the end of "vorher", and the last edit removes
    // just those 6. With the middle edit missing, the list would describe another text.
    const Edits edits{{0, 0, "vorher"}, {6, 0, QString(200000, QLatin1Char('x'))}, {0, 6, ""}};
    auto journal = std::make_unique<EditJournal>();
    journal->start("brief.txt", {});
    journal->record(edits[0].position, edits[0].removed, edits[0].inserted);
    journal->record(edits[1].position, edits[1].removed, edits[1].inserted);
    if (kind == QLatin1String("full")) {
        // What is in the file is whole: the header and the first edit.
        QVERIFY(QFileInfo::exists(journal->filePath()));
        // A part of the second record left in the file would make it longer than writtenSize().
        QCOMPARE(QFileInfo(journal->filePath()).size(), journal->writtenSize());
    } else {
        // No file could be made, so there is no path to report.
        QVERIFY(journal->filePath().isEmpty());
    }

    if (readOnly)
        readOnly->release();
    else if (kind == QLatin1String("file"))
        QVERIFY(QFile::remove(path("state/zeilenwerk")));
    else
        QCOMPARE(::mount("tmpfs", nativeFolder.constData(), "tmpfs", MS_REMOUNT, "size=4m"), 0);
    // This one brings along what was held back: the second edit on the full disk, the header and
    // both earlier edits in the other cases.
    journal->record(edits[2].position, edits[2].removed, edits[2].inserted);
    const QString left = journal->filePath();
    QVERIFY(QFileInfo::exists(left));
    QCOMPARE(QFileInfo(left).size(), journal->writtenSize());
    // Left behind, as a kill would.
    journal.reset();
    std::optional<zw::FoundJournal> found = EditJournal::claim("brief.txt");
    QVERIFY(found);
    QCOMPARE(editsOf(*found), edits);
}

void TstEditJournal::syncFollowsTheEdits_data()
{
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<int>("longestMs");
    QTest::addColumn<bool>("typing");
    // Each row waits for one timer only: the other is an hour away.
    QTest::newRow("typing pauses") << 50 << 3600000 << false;
    QTest::newRow("typing goes on") << 3600000 << 100 << true;
}

// writtenSize() tells how much is in the file, durableSize() how much of it has been synced; the
// second catches up when a timer fires.
void TstEditJournal::syncFollowsTheEdits()
{
    QFETCH(int, pauseMs);
    QFETCH(int, longestMs);
    QFETCH(bool, typing);
    EditJournal journal(nullptr, std::chrono::milliseconds(pauseMs),
                        std::chrono::milliseconds(longestMs));
    // Finds the timers as children of the journal; the count of two below makes sure that none
    // escapes this search.
    const auto anyTimerActive = [&] {
        const QList<QTimer *> timers = journal.findChildren<QTimer *>();
        return std::any_of(timers.begin(), timers.end(), [](QTimer *t) { return t->isActive(); });
    };
    QCOMPARE(journal.findChildren<QTimer *>().size(), 2);
    QVERIFY(!anyTimerActive());
    journal.start("brief.txt", {});
    journal.record(0, 0, u"a");
    // The record goes into the file at once; only the sync waits.
    QVERIFY(journal.writtenSize() > 0);
    QVERIFY(anyTimerActive());
    if (typing) {
        // The longest wait runs from the first edit not yet synced, not from the last edit.
        bool syncedWhileTyping = false;
        // With an edit about every 30 ms the limit of 100 ms is reached near the fourth. The loop
        // allows 39, over a second. If an edit restarted that wait, no sync would come while
        // typing.
        for (int i = 1; i < 40 && !syncedWhileTyping; ++i) {
            journal.record(i, 0, u"b");
            QTest::qWait(30);
            syncedWhileTyping = journal.durableSize() > 0;
        }
        QVERIFY(syncedWhileTyping);
    }
    QTRY_COMPARE_WITH_TIMEOUT(journal.durableSize(), journal.writtenSize(), 10000);
    // Nothing left to run while no edit comes.
    QVERIFY(!anyTimerActive());
}

void TstEditJournal::identityTellsStatesApart_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("same");
    QTest::newRow("left alone") << "none" << true;
    // Reading may move the access time, which must not count.
    QTest::newRow("read") << "read" << true;
    QTest::newRow("appended to") << "append" << false;
    QTest::newRow("same bytes, a nanosecond later") << "touch" << false;
    // Both texts have 7 bytes and get the same time, so only something beyond size and time can
    // tell the files apart.
    QTest::newRow("replaced by a rename, same size and time") << "rename" << false;
    QTest::newRow("deleted") << "delete" << false;
}

void TstEditJournal::identityTellsStatesApart()
{
    QFETCH(QString, change);
    QFETCH(bool, same);
    const QString file = path("brief.txt");
    writeBytes(file, "Inhalt\n");
    setModified(file, 1700000000, 500);
    const FileIdentity before = FileIdentity::of(file);
    QVERIFY(before.exists);
    QCOMPARE(before.size, 7);
    QCOMPARE(before.modifiedNanoseconds, 500);

    if (change == QLatin1String("read")) {
        QCOMPARE(readBytes(file), QByteArray("Inhalt\n"));
    } else if (change == QLatin1String("append")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::Append));
        f.write("mehr");
        // Closed before the time is set, as bytes written at the close would change it again. Only
        // the size, 7 and then 11, then tells the states apart.
        f.close();
        setModified(file, 1700000000, 500);
    } else if (change == QLatin1String("touch")) {
        setModified(file, 1700000000, 501);
    } else if (change == QLatin1String("rename")) {
        writeBytes(path("neu.txt"), "Anders\n");
        setModified(path("neu.txt"), 1700000000, 500);
        // The system's rename() replaces an existing target; QFile::rename() would refuse.
        QVERIFY(::rename(native(path("neu.txt")).constData(), native(file).constData()) == 0);
    } else if (change == QLatin1String("delete")) {
        QVERIFY(QFile::remove(file));
    }
    const FileIdentity after = FileIdentity::of(file);
    QCOMPARE(after == before, same);
    QCOMPARE(after.sameAfterRestart(before), same);
    QCOMPARE(after.exists, change != QLatin1String("delete"));

    // Another boot may number the disk anew.
    FileIdentity otherBoot = before;
    // The plain comparison counts the device number, sameAfterRestart() leaves it out; the rows
    // above show that it still notices the other changes.
    otherBoot.device += 1;
    QVERIFY(otherBoot != before);
    QVERIFY(otherBoot.sameAfterRestart(before));
}

QTEST_GUILESS_MAIN(TstEditJournal)
#include "tst_editjournal.moc"
