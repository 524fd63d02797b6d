#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <QFile>

#include <cerrno>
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
    const QString user = QDir(UserConfigDir()).filePath(fileName);
    const QString beside = QDir(ProgramDir()).filePath(fileName);
    if (QFileInfo::exists(user) && !QFileInfo::exists(beside))
        return user;
    return CanWriteFile(beside) ? beside : user;
}

QString RegistryFile() { return QDir(UserConfigDir()).filePath(QStringLiteral("registry.ini")); }

QVariant ReadRegistryValue(const QString& key, const QString& name, const QVariant& defaultValue)
{
    const QSettings settings(RegistryFile(), QSettings::IniFormat);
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

QString RuntimeDir()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QDir::temp().filePath(QStringLiteral("runtime-%1").arg(getuid()));
    const QString dir = QDir(base).filePath(SuiteFolder);
    const QByteArray native = QFile::encodeName(dir);
    if (::mkdir(QFile::encodeName(base).constData(), 0700) != 0 && errno != EEXIST)
        throw EPathError(("Cannot create the runtime folder " + base).toStdString());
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
