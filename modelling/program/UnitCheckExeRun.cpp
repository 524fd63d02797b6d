/*
 * Finds running programs by reading the exe link of each numeric entry in /proc, and tells whether
 * a given one is among them, by full path or by file name. Every question reads /proc afresh, so
 * an answer holds only for that moment.
 */
#include "UnitCheckExeRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QStringList ListProcesses()
{
    QStringList paths;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        // The target is empty when the link cannot be read, for instance when the process has
        // ended since the listing.
        QString exe = QFile::symLinkTarget(proc.filePath(entry + QStringLiteral("/exe")));
        if (exe.isEmpty())
            continue;
        // The kernel marks an executable replaced since the start.
        if (exe.endsWith(QStringLiteral(" (deleted)")))
            exe.chop(10);
        paths << exe;
    }
    return paths;
}

bool IsExeRunning(const QString& name, bool byFullPath)
{
    // A relative name is resolved against the current folder of this process.
    const QString wanted = byFullPath ? QFileInfo(name).absoluteFilePath() : name;
    for (const QString& path : ListProcesses()) {
        const QString candidate = byFullPath ? path : QFileInfo(path).fileName();
        if (candidate.compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
        // A program started through a link runs under the link's target.
        if (byFullPath && QFileInfo(wanted).canonicalFilePath().compare(path, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
