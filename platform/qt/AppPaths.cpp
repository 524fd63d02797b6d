#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QDebug>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString SuiteFolder = QStringLiteral("gammasuite");

bool CanWriteFile(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.isFile() && info.isWritable();
    return QFileInfo(info.absolutePath()).isWritable();
}

QString RegistryGroupKey(const QString& key, const QString& name)
{
    QString k = key;
    k.replace(u'\\', u'/');
    const QStringList parts = k.split(u'/', Qt::SkipEmptyParts);
    return (parts + QStringList{name}).join(u'/');
}

// Where the user's config folder is, without making it: reading settings must not need a folder
// that cannot be made (a read-only home). Empty when the platform knows no such place.
QString UserConfigLocation()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base.isEmpty() ? QString() : QDir(base).filePath(SuiteFolder);
}

} // namespace

QString ProgramDir() { return QCoreApplication::applicationDirPath(); }

QString UserConfigDir()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        throw EPathError("The user's config folder is not known");
    const QString dir = QDir(base).filePath(SuiteFolder);
    if (!QDir().mkpath(dir))
        throw EPathError(("Cannot create the config folder " + dir).toStdString());
    return dir;
}

QString SettingsFilePath(const QString& fileName)
{
    const QString location = UserConfigLocation();
    const QString beside = QDir(ProgramDir()).filePath(fileName);
    if (!location.isEmpty()) {
        const QString user = QDir(location).filePath(fileName);
        if (QFileInfo::exists(user) && !QFileInfo::exists(beside))
            return user;
    }
    if (CanWriteFile(beside))
        return beside;
    // The user's folder is made only when the settings go there. When it cannot be made the
    // settings are read from beside the program (and cannot be saved) rather than the program
    // failing to start.
    try {
        return QDir(UserConfigDir()).filePath(fileName);
    } catch (const EPathError& e) {
        qWarning("%s: the settings are read from beside the program and cannot be saved", e.what());
        return beside;
    }
}

QString RegistryFile() { return QDir(UserConfigDir()).filePath(QStringLiteral("registry.ini")); }

QVariant ReadRegistryValue(const QString& key, const QString& name, const QVariant& defaultValue)
{
    // Reading makes no folder: a missing registry file simply holds no values.
    const QString location = UserConfigLocation();
    const QString file = location.isEmpty() ? QString() : QDir(location).filePath(QStringLiteral("registry.ini"));
    if (file.isEmpty() || !QFileInfo::exists(file))
        return defaultValue;
    const QSettings settings(file, QSettings::IniFormat);
    return settings.value(RegistryGroupKey(key, name), defaultValue);
}

void WriteRegistryValue(const QString& key, const QString& name, const QVariant& value)
{
    QSettings settings(RegistryFile(), QSettings::IniFormat);
    settings.setValue(RegistryGroupKey(key, name), value);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw EPathError(("Cannot write the registry file " + RegistryFile()).toStdString());
}

namespace {

// A folder fit to hold the user's runtime folder: a real folder (not a link) of this user that
// nobody else may write into. In a folder another user can write, that user could move our folder
// away and put one of theirs in its place.
bool IsPrivateBase(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode)
           && st.st_uid == getuid() && (st.st_mode & 022) == 0;
}

// A real folder of this user, mode 0700.
bool IsPrivateFolder(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()
           && (st.st_mode & 0777) == 0700;
}

// The private folder this user made in the temporary folder earlier, when there is one: the
// first in name order of "gammasuite-<uid>-*" that is a real folder of this user, mode 0700.
QString FindPrivateTempFolder(const QString& temp, const QString& prefix)
{
    const QStringList names = QDir(temp).entryList({prefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names)
        if (const QString path = QDir(temp).filePath(name); IsPrivateFolder(path))
            return path;
    return {};
}

// Opens (making it when missing) the lock file path for locking, when it is this user's own plain
// file; -1 otherwise (another user's, a link, a folder ...).
int OpenOwnLockFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The user's own folder for the lock: gammasuite in the user's cache folder, made when missing,
// when the cache folder is this user's and nobody else may write into it. Empty otherwise.
QString PrivateLockFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        return {};
    QDir().mkpath(cache);
    if (!IsPrivateBase(cache))
        return {};
    const QString folder = QDir(cache).filePath(SuiteFolder);
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return IsPrivateBase(folder) ? folder : QString();
}

// Holds a lock that orders the programs of this user choosing their runtime folder in the
// temporary folder, so that programs starting at once settle on one. The lock lies where nobody
// else can take it: a lock file in the user's own cache folder, else "gammasuite-<uid>.lock" in the
// temporary folder when that is this user's plain file. Only a program of this user can hold it,
// and only for a moment, so the wait is short and bounded (it may have been stopped while holding
// it). Where neither can be had (another user took the name, and the home is not the user's own),
// the choice goes on without a lock: a start never waits on another user.
class TTempFolderLock {
public:
    explicit TTempFolderLock(const QString& temp)
    {
        if (const QString folder = PrivateLockFolder(); !folder.isEmpty())
            FFd = OpenOwnLockFile(QDir(folder).filePath(QStringLiteral("runtime-folder.lock")));
        if (FFd < 0)
            FFd = OpenOwnLockFile(QDir(temp).filePath(QStringLiteral("gammasuite-%1.lock").arg(getuid())));
        if (FFd < 0) {
            qWarning("The runtime folder is chosen without a lock: no lock of this user's own could be made in %s",
                     qPrintable(temp));
            return;
        }
        constexpr int kWaitMs = 5000;
        for (int waited = 0; waited < kWaitMs; waited += 10) {
            if (::flock(FFd, LOCK_EX | LOCK_NB) == 0)
                return;
            if (errno != EWOULDBLOCK && errno != EINTR)
                break;
            ::usleep(10000);
        }
        qWarning("The runtime folder is chosen without its lock, which another program of this user holds");
    }
    ~TTempFolderLock()
    {
        if (FFd >= 0)
            ::close(FFd); // frees the lock
    }
    TTempFolderLock(const TTempFolderLock&) = delete;
    TTempFolderLock& operator=(const TTempFolderLock&) = delete;

private:
    int FFd = -1;
};

// Without a private base ($XDG_RUNTIME_DIR unset, or open to others) the runtime folder is a
// folder of random name in the temporary folder, made by mkdtemp so that no one can have made it
// before us. Every program of the user finds the same one by its prefix: the choice (find one, or
// make one) is made under a lock, so that programs starting at once all settle on the same folder,
// and once per process, so that its sockets and records never go to two folders.
QString PrivateTempFolder()
{
    static std::mutex guard;
    static QString chosenFor; // the temporary folder the choice was made in
    static QString chosen;
    const std::lock_guard<std::mutex> lock(guard);
    const QString temp = QDir::tempPath();
    if (chosenFor == temp && IsPrivateFolder(chosen))
        return chosen;
    const QString prefix = QStringLiteral("gammasuite-%1-").arg(getuid());
    const TTempFolderLock held(temp);
    QString found = FindPrivateTempFolder(temp, prefix);
    if (found.isEmpty()) {
        QByteArray pattern = QFile::encodeName(QDir(temp).filePath(prefix + QStringLiteral("XXXXXX")));
        if (!::mkdtemp(pattern.data()))
            throw EPathError(("Cannot create a runtime folder in " + temp).toStdString());
        found = QFile::decodeName(pattern);
    }
    chosenFor = temp;
    chosen = found;
    return chosen;
}

} // namespace

QString RuntimeDir()
{
    const QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!IsPrivateBase(base)) {
        if (!base.isEmpty())
            qWarning("The runtime folder %s is not private to this user: a private one is used instead",
                     qPrintable(base));
        return PrivateTempFolder();
    }
    const QString dir = QDir(base).filePath(SuiteFolder);
    const QByteArray native = QFile::encodeName(dir);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw EPathError(("Cannot create the runtime folder " + dir).toStdString());
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw EPathError(("The runtime folder " + dir + " is not a folder").toStdString());
    if (st.st_uid != getuid())
        throw EPathError(("The runtime folder " + dir + " belongs to another user").toStdString());
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        throw EPathError(("The runtime folder " + dir + " is open to other users").toStdString());
    return dir;
}
