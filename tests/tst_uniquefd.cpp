// SPDX-License-Identifier: GPL-3.0-or-later
// One owner per descriptor: it is closed once, by whoever holds it last.
#include "core/UniqueFd.h"

#include <QTest>

#include <fcntl.h>

using zw::UniqueFd;

namespace {

bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

int openNull()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

} // namespace

class UniqueFdTest : public QObject
{
    Q_OBJECT
private slots:
    void lastHolderCloses();
    void releaseResetAndClose();
};

void UniqueFdTest::lastHolderCloses()
{
    const int fd = openNull();
    QVERIFY(fd >= 0);
    {
        UniqueFd first(fd);
        QVERIFY(first.valid());
        UniqueFd second(std::move(first));
        QVERIFY(!first);
        UniqueFd third;
        third = std::move(second);
        QVERIFY(!second);
        QCOMPARE(third.get(), fd);
        QVERIFY(isOpen(fd));
    }
    QVERIFY(!isOpen(fd));

    // Moved onto, a holder closes what it held before.
    const int old = openNull();
    const int fresh = openNull();
    {
        UniqueFd target(old);
        UniqueFd source(fresh);
        target = std::move(source);
        QVERIFY(!isOpen(old));
        QVERIFY(isOpen(fresh));
    }
    QVERIFY(!isOpen(fresh));
}

void UniqueFdTest::releaseResetAndClose()
{
    const int fd = openNull();
    UniqueFd held(fd);
    QCOMPARE(held.release(), fd);
    QVERIFY(!held);
    QVERIFY(isOpen(fd));

    held.reset(fd);
    held.reset(fd); // the same descriptor again is not closed
    QVERIFY(isOpen(fd));
    held.reset();
    QVERIFY(!isOpen(fd));

    UniqueFd closing(openNull());
    const int closed = closing.get();
    QVERIFY(closing.close());
    QVERIFY(!closing);
    QVERIFY(!isOpen(closed));
    QVERIFY(!closing.close()); // nothing left to close
}

QTEST_GUILESS_MAIN(UniqueFdTest)
#include "tst_uniquefd.moc"
