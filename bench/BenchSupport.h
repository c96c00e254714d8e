// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shared by the benchmark programs: a private environment, so nothing the
// program reads or writes touches the user's home, and process figures.

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <memory>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace bench {

// Must run before QApplication exists; the returned folder holds the
// settings and caches and lives as long as the caller keeps it.
inline std::unique_ptr<QTemporaryDir> isolateEnvironment()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    auto home = std::make_unique<QTemporaryDir>();
    const QByteArray dir = QFile::encodeName(home->path());
    qputenv("XDG_CONFIG_HOME", dir + "/config");
    qputenv("XDG_CACHE_HOME", dir + "/cache");
    qputenv("XDG_DATA_HOME", dir + "/data");
    qputenv("XDG_STATE_HOME", dir + "/state");
    qputenv("ZEILENWERK_REGISTRY", dir + "/registry");
    // The folder is private (0700), as a runtime folder must be.
    qputenv("XDG_RUNTIME_DIR", dir);
    return home;
}

// Peak resident set of this process so far, in KiB.
inline long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Resident set right now, in KiB.
inline long currentRssKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return -1;
    return fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

// CPU time (user + system) of the whole process, all threads, in seconds.
inline double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

} // namespace bench
