#include "Publication.h"

#include "AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString RecordSuffix = QStringLiteral(".rec");
constexpr qint64 MaxRecordSize = 4096;

bool IsPlainName(const QString& name)
{
    return !name.isEmpty() && name.size() <= 200 && !name.contains(u'/') && !name.contains(u'\\')
           && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QChar(0));
}

QByteArray ReadSmallFile(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(limit);
}

// Field 22 of /proc/<pid>/stat; the command name (field 2) may hold blanks and ')'.
std::uint64_t StartTicksFromStat(const QByteArray& stat)
{
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // fields[0] is field 3 (state), so field 22 is fields[19].
    if (fields.size() < 20)
        return 0;
    bool ok = false;
    const std::uint64_t ticks = fields[19].toULongLong(&ok);
    return ok ? ticks : 0;
}

QString ExecutableName(std::int64_t pid)
{
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    const QString exe = QFileInfo(proc + QStringLiteral("exe")).symLinkTarget();
    if (!exe.isEmpty())
        return QFileInfo(exe.endsWith(QLatin1String(" (deleted)")) ? exe.chopped(10) : exe).fileName();
    const QByteArray cmdline = ReadSmallFile(proc + QStringLiteral("cmdline"), 4096);
    const QByteArray argv0 = cmdline.left(cmdline.indexOf('\0'));
    if (!argv0.isEmpty())
        return QFileInfo(QFile::decodeName(argv0)).fileName();
    return QString::fromUtf8(ReadSmallFile(proc + QStringLiteral("comm"), 256)).trimmed();
}

} // namespace

QString PublicationPath(const QString& name)
{
    if (!IsPlainName(name))
        throw EPublicationError(("Invalid publication name \"" + name + "\"").toStdString());
    try {
        return QDir(RuntimeDir()).filePath(name + RecordSuffix);
    } catch (const EPathError& e) {
        throw EPublicationError(e.what());
    }
}

std::uint64_t ProcessStartTicks(std::int64_t pid)
{
    if (pid <= 0)
        return 0;
    return StartTicksFromStat(ReadSmallFile(QStringLiteral("/proc/%1/stat").arg(pid), 4096));
}

bool IsProcessAlive(std::int64_t pid, std::uint64_t startTicks)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
    // A zombie has ended already.
    const QByteArray stat = ReadSmallFile(QStringLiteral("/proc/%1/stat").arg(pid), 4096);
    const qsizetype close = stat.lastIndexOf(')');
    if (close >= 0 && close + 2 < stat.size() && (stat[close + 2] == 'Z' || stat[close + 2] == 'X'))
        return false;
    if (startTicks != 0) {
        const std::uint64_t now = StartTicksFromStat(stat);
        if (now != 0 && now != startTicks)
            return false;
    }
    return true;
}

TPublication::TPublication(QString name, QString path) : FName(std::move(name)), FPath(std::move(path)) {}

std::unique_ptr<TPublication> TPublication::Publish(const QString& name, std::uint32_t handle)
{
    const QString path = PublicationPath(name);
    const std::int64_t pid = ::getpid();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EPublicationError(("Cannot write the record " + path + ": " + file.errorString()).toStdString());
    const QByteArray text = QStringLiteral("pid=%1\nstart=%2\nhandle=%3\n")
                                .arg(pid).arg(ProcessStartTicks(pid)).arg(handle).toUtf8();
    file.write(text);
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!file.commit())
        throw EPublicationError(("Cannot write the record " + path + ": " + file.errorString()).toStdString());
    return std::unique_ptr<TPublication>(new TPublication(name, path));
}

TPublication::~TPublication()
{
    // Another process may have published under the same name since: leave its record alone.
    const QByteArray text = ReadSmallFile(FPath, MaxRecordSize);
    if (text.startsWith(QStringLiteral("pid=%1\n").arg(::getpid()).toUtf8()))
        QFile::remove(FPath);
}

std::optional<TPublishedRecord> ReadPublication(const QString& name)
{
    QString path;
    try {
        path = PublicationPath(name);
    } catch (const EPublicationError&) {
        return std::nullopt;
    }
    // The runtime folder is private; still, take only a regular file of this user.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
        return std::nullopt;
    const QByteArray text = ReadSmallFile(path, MaxRecordSize);
    TPublishedRecord record;
    record.Name = name;
    std::uint64_t start = 0;
    bool havePid = false, haveHandle = false;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq);
        const QByteArray value = line.mid(eq + 1).trimmed();
        bool ok = false;
        if (key == "pid") {
            record.Pid = value.toLongLong(&ok);
            havePid = ok && record.Pid > 0;
        } else if (key == "start") {
            start = value.toULongLong(&ok);
            if (!ok)
                start = 0;
        } else if (key == "handle") {
            record.Handle = value.toUInt(&ok);
            haveHandle = ok && record.Handle != 0;
        }
    }
    if (!havePid || !haveHandle || !IsProcessAlive(record.Pid, start))
        return std::nullopt;
    return record;
}

std::vector<TProcessEntry> ListProcessesByName(const QString& prefix)
{
    std::vector<TProcessEntry> found;
    const uid_t me = ::getuid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::vector<std::int64_t> pids;
    for (const QString& entry : entries) {
        bool ok = false;
        const std::int64_t pid = entry.toLongLong(&ok);
        if (ok && pid > 0)
            pids.push_back(pid);
    }
    std::sort(pids.begin(), pids.end());
    for (const std::int64_t pid : pids) {
        struct stat st {};
        if (::stat(QStringLiteral("/proc/%1").arg(pid).toLocal8Bit().constData(), &st) != 0 || st.st_uid != me)
            continue;
        const QString name = ExecutableName(pid);
        if (name.startsWith(prefix, Qt::CaseSensitive) && IsProcessAlive(pid))
            found.push_back({pid, name});
    }
    return found;
}
