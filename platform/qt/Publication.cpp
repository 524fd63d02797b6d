/*
 * Lets programs of one user find each other through small text files in the runtime folder, each
 * naming a process and the handle of its message channel. Publishing clears out leftovers, then
 * puts a complete new record in place; reading parses a record and gives it out only while the
 * process it names runs. Both sides depend on the same liveness test, which combines a signal
 * probe with the state and start time from /proc. The programs share no memory here, so the files
 * themselves are the shared state and may change between any two steps. A separate search lists
 * running processes by executable name.
 */
#include "Publication.h"

#include "AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds the record's path and also selects the files the sweep looks at, so both change together.
// Names that merely contain it, such as "X.rec.lock" or a temporary "X.rec.Ab12Cd", do not match
// the sweep's pattern.
const QString RecordSuffix = QStringLiteral(".rec");
constexpr qint64 MaxRecordSize = 4096;

// The name becomes part of a path, so anything that could lead out of the folder or cut the path
// short is refused. An ASCII name of 200 characters with ".rec" and the 7 characters of the
// temporary ending makes 211, below the usual 255-byte limit for a file name.
bool IsPlainName(const QString& name)
{
    return !name.isEmpty() && name.size() <= 200 && !name.contains(u'/') && !name.contains(u'\\')
           && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QChar(0));
}

// A file that cannot be opened and an empty one both give an empty array, which the parsers below
// take as "nothing known". The limit bounds the read because files in /proc report no useful size.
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
    // Searching from the end copes with a ')' inside the command name: in "7 (a) b) S 1" the last
    // one closes the name.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return 0;
    // Two characters on, past ") ", the state begins, so "7 (a) b) S 1" gives the fields "S", "1".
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
    // Linux adds " (deleted)", 10 characters, to the link's target when the running program's file
    // has been removed or replaced, as an update does. Cutting it off lets "/opt/app (deleted)"
    // still count as "app".
    if (!exe.isEmpty())
        return QFileInfo(exe.endsWith(QLatin1String(" (deleted)")) ? exe.chopped(10) : exe).fileName();
    const QByteArray cmdline = ReadSmallFile(proc + QStringLiteral("cmdline"), 4096);
    const QByteArray argv0 = cmdline.left(cmdline.indexOf('\0'));
    if (!argv0.isEmpty())
        return QFileInfo(QFile::decodeName(argv0)).fileName();
    // The last resort, for processes with neither a readable link nor a command line; the kernel
    // keeps at most 15 characters of this name and ends it with a newline.
    return QString::fromUtf8(ReadSmallFile(proc + QStringLiteral("comm"), 256)).trimmed();
}

// The pid and start time a record names; false when it names no process.
bool RecordProcess(const QByteArray& text, std::int64_t& pid, std::uint64_t& start, std::uint32_t& handle)
{
    // Cleared first, so that a key missing from the record reads as 0, "unknown", rather than as
    // what the caller had there.
    pid = 0;
    start = 0;
    handle = 0;
    // Order does not matter here, unknown keys are passed over, and of a repeated key the last one
    // counts.
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq);
        const QByteArray value = line.mid(eq + 1).trimmed();
        bool ok = false;
        if (key == "pid") {
            pid = value.toLongLong(&ok);
            if (!ok)
                pid = 0;
        } else if (key == "start") {
            start = value.toULongLong(&ok);
            if (!ok)
                start = 0;
        } else if (key == "handle") {
            handle = value.toUInt(&ok);
            if (!ok)
                handle = 0;
        }
    }
    // Only the process id is required. A start of 0 makes IsProcessAlive skip its comparison of
    // start times, and callers check the handle for 0 themselves.
    return pid > 0;
}

// True when nothing listens on the socket file any more (its program ended without closing it).
bool IsDeadSocket(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address {};
    // The path must leave room for the terminating zero, which the zeroed address supplies. A
    // longer path cannot be probed and counts as not dead, so its file stays.
    if (native.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), static_cast<size_t>(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Only a refused connection proves that no one listens; any other error leaves the file alone.
    // The result is stored before close, which may change errno. A live listener sees a connection
    // that ends without data.
    const bool refused = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno == ECONNREFUSED;
    ::close(fd);
    return refused;
}

} // namespace

void SweepRuntimeDir()
{
    QString dir;
    try {
        dir = RuntimeDir();
    } catch (const EPathError&) {
        // Without a runtime folder there is nothing to sweep, so this is no error here.
        return;
    }
    const QDir folder(dir);
    const uid_t me = ::getuid();
    QStringList live; // the sockets of running publishers are left alone
    for (const QString& name : folder.entryList({u'*' + RecordSuffix}, QDir::Files | QDir::System | QDir::Hidden)) {
        const QString path = folder.filePath(name);
        struct stat st {};
        // lstat looks at the entry itself, so a link is skipped instead of followed, as are files
        // of other users.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me)
            continue;
        std::int64_t pid = 0;
        std::uint64_t start = 0;
        std::uint32_t handle = 0;
        // A record that names no process cannot be judged, so it stays.
        if (!RecordProcess(ReadSmallFile(path, MaxRecordSize), pid, start, handle))
            continue;
        if (IsProcessAlive(pid, start)) {
            // The socket's name follows from the handle: handle=7 stands for "wnd-7".
            live << QStringLiteral("wnd-%1").arg(handle);
            continue;
        }
        QFile::remove(path);
        if (handle != 0)
            QFile::remove(folder.filePath(QStringLiteral("wnd-%1").arg(handle)));
    }
    // The second pass finds sockets that no removed record led to. QDir::System is needed because
    // Qt lists sockets as system files.
    for (const QString& name : folder.entryList({QStringLiteral("wnd-*")}, QDir::System | QDir::Files | QDir::Hidden)) {
        const QString path = folder.filePath(name);
        struct stat st {};
        // The conditions run from cheap to costly: the probe connects to the socket, so it comes
        // last and is not tried on sockets of live records, on other file types or on files of
        // other users.
        if (!live.contains(name) && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode)
            && st.st_uid == me && IsDeadSocket(path))
            QFile::remove(path);
    }
}

QString PublicationPath(const QString& name)
{
    if (!IsPlainName(name))
        throw EPublicationError(("Invalid publication name \"" + name + "\"").toStdString());
    // A folder error is turned into the publication error, so callers have one type to catch for a
    // bad name and an unusable folder.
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
    // kill gives 0 and negative ids a meaning of their own (process groups), and an id beyond
    // pid_t would be changed by the cast below into that of another process.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    // Signal 0 delivers nothing and just tests for existence; EPERM means the process exists but
    // may not be signalled by this user.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
    // A zombie has ended already.
    const QByteArray stat = ReadSmallFile(QStringLiteral("/proc/%1/stat").arg(pid), 4096);
    const qsizetype close = stat.lastIndexOf(')');
    // The state letter stands two characters after the ')'. When stat could not be read, the
    // answer from kill stands.
    if (close >= 0 && close + 2 < stat.size() && (stat[close + 2] == 'Z' || stat[close + 2] == 'X'))
        return false;
    if (startTicks != 0) {
        const std::uint64_t now = StartTicksFromStat(stat);
        // Both times must be known to differ: a record with start=5000 and a process started at
        // 9000 means the id was reused, while an unreadable time leaves the process counted as
        // alive.
        if (now != 0 && now != startTicks)
            return false;
    }
    return true;
}

TPublication::TPublication(QString name, QString path) : FName(std::move(name)), FPath(std::move(path)) {}

std::unique_ptr<TPublication> TPublication::Publish(const QString& name, std::uint32_t handle)
{
    // Taken before the sweep, so an invalid name throws before any file is touched.
    const QString path = PublicationPath(name);
    SweepRuntimeDir();
    const QByteArray native = QFile::encodeName(path);
    // A record is written only as a file of its own: a link in its place would have the record
    // written through it to whatever file it names.
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        throw EPublicationError(("Cannot write the record " + path + ": it is not a plain file (a link or a folder)").toStdString());
    const std::int64_t pid = ::getpid();
    // The pid line must stay first, and end with its newline: the destructor recognises its own
    // record by it.
    const QByteArray text = QStringLiteral("pid=%1\nstart=%2\nhandle=%3\n")
                                .arg(pid).arg(ProcessStartTicks(pid)).arg(handle).toUtf8();
    // Written whole beside it, then renamed over it: a reader never sees half a record, and the
    // rename replaces a name, never writes through one.
    QByteArray temporary = native + ".XXXXXX";
    // mkstemp creates a new file under an unused name in the same folder, and rename is atomic
    // only within one file system.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        throw EPublicationError(("Cannot write the record " + path + ": " + QString::fromLocal8Bit(std::strerror(errno))).toStdString());
    // A short write counts as failure too, so an incomplete record is not renamed into place.
    const bool written = ::fchmod(fd, 0600) == 0 && ::write(fd, text.constData(), static_cast<size_t>(text.size())) == text.size();
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.constData(), native.constData()) != 0) {
        // The reason is taken before unlink, which may overwrite errno.
        const QString error = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(temporary.constData());
        throw EPublicationError(("Cannot write the record " + path + ": " + error).toStdString());
    }
    return std::unique_ptr<TPublication>(new TPublication(name, path));
}

TPublication::~TPublication()
{
    // Another process may have published under the same name since: leave its record alone.
    const QByteArray text = ReadSmallFile(FPath, MaxRecordSize);
    // The newline belongs to the comparison: without it process 12 would take the record of
    // process 123 for its own. A record already gone reads as empty and matches nothing.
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
    const bool havePid = RecordProcess(text, record.Pid, start, record.Handle);
    const bool haveHandle = record.Handle != 0;
    // A handle of 0 reaches no channel, so such a record is as useless to the caller as one of an
    // ended process.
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
    // The folder listing is sorted as text, which puts "10" before "9"; the caller is promised
    // numeric order.
    std::sort(pids.begin(), pids.end());
    for (const std::int64_t pid : pids) {
        struct stat st {};
        // The owner of the /proc folder tells whose process it is. A process that ended since the
        // listing fails here and is passed over.
        if (::stat(QStringLiteral("/proc/%1").arg(pid).toLocal8Bit().constData(), &st) != 0 || st.st_uid != me)
            continue;
        const QString name = ExecutableName(pid);
        // The second test drops zombies and processes that ended while their name was being read.
        if (name.startsWith(prefix, Qt::CaseSensitive) && IsProcessAlive(pid))
            found.push_back({pid, name});
    }
    return found;
}
