#include "SuiteLinks.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

using SuiteSchema::TSuiteBase;

namespace SuiteLinks {

QString LinkFileName(TSuiteBase base)
{
    return SuiteSchema::Schema(base).BaseName + QStringLiteral(".udl");
}

QString LinkText(const QString& linkFolder, const QString& databasesFolder, TSuiteBase base)
{
    const QDir links(QFileInfo(linkFolder).absoluteFilePath());
    const QString database =
        QDir(QFileInfo(databasesFolder).absoluteFilePath()).filePath(SuiteSchema::DatabaseFileName(base));
    const QString relative = QDir::cleanPath(links.relativeFilePath(database));
    const bool inside = !relative.startsWith(QStringLiteral("../")) && !QDir::isAbsolutePath(relative);
    return QStringLiteral("Provider=SQLite;Data Source=%1\n")
        .arg(inside ? relative : QDir::cleanPath(database));
}

QString FindLinkFile(const QString& folder, const QString& baseName)
{
    const QString wanted = baseName + QStringLiteral(".udl");
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files))
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    return {};
}

void WriteLinks(const QString& linkFolder, const QString& databasesFolder,
                const std::vector<TSuiteBase>& bases)
{
    if (!QDir().mkpath(linkFolder))
        throw ELinkError(QStringLiteral("Cannot create the folder %1").arg(linkFolder).toStdString());
    for (TSuiteBase base : bases) {
        const QString path = QDir(linkFolder).filePath(LinkFileName(base));
        // A link that differs only in letter case would shadow this one for a program that looks
        // names up ignoring case.
        const QString other = FindLinkFile(linkFolder, SuiteSchema::Schema(base).BaseName);
        if (!other.isEmpty() && QFileInfo(other).fileName() != LinkFileName(base) && !QFile::remove(other))
            throw ELinkError(QStringLiteral("Cannot remove the old link %1").arg(other).toStdString());
        QSaveFile file(path);
        const QByteArray text = LinkText(linkFolder, databasesFolder, base).toUtf8();
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
            throw ELinkError(
                QStringLiteral("Cannot write the link %1: %2").arg(path, file.errorString()).toStdString());
    }
}

} // namespace SuiteLinks
