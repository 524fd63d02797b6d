#include "SuiteLinks.h"

#include "AppPaths.h"
#include "DbLink.h"
#include "SuiteCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using SuiteSchema::TSuiteBase;

namespace SuiteLinks {
namespace {

const QString kRegistryKey = QStringLiteral("\\DataBase");
const QString kRegistryValue = QStringLiteral("Directory");

} // namespace

QString LinkFileName(TSuiteBase base)
{
    return SuiteSchema::Schema(base).BaseName + QStringLiteral(".udl");
}

bool IsServerLink(const QString& databasesFolder)
{
    return QFileInfo(databasesFolder).suffix().compare(QStringLiteral("udl"), Qt::CaseInsensitive) == 0;
}

void WriteLinks(const QString& linkFolder, const QString& databasesFolder,
                const std::vector<TSuiteBase>& bases)
{
    if (!QDir().mkpath(linkFolder))
        throw EDatabaseError(QStringLiteral("Cannot create the folder %1").arg(linkFolder).toStdString());
    const QDir databases(QFileInfo(databasesFolder).absoluteFilePath());
    for (TSuiteBase base : bases) {
        // A link that differs only in letter case would shadow this one for a program that looks the
        // name up ignoring case.
        const QString other = FindLinkFile(linkFolder, SuiteSchema::Schema(base).BaseName);
        if (!other.isEmpty() && QFileInfo(other).fileName() != LinkFileName(base) && !QFile::remove(other))
            throw EDatabaseError(QStringLiteral("Cannot remove the old link %1").arg(other).toStdString());
        TDbLink link;
        if (IsServerLink(databasesFolder)) {
            link = SuiteCopy::ServerLink(databasesFolder, base);
        } else {
            link.Provider = TDbProvider::SQLite;
            link.DataSource = databases.filePath(SuiteSchema::DatabaseFileName(base));
        }
        WriteLinkFile(QDir(linkFolder).filePath(LinkFileName(base)), link);
    }
}

QString DefaultDatabasesFolder()
{
    return QDir(ProgramDir()).filePath(QStringLiteral("Databases"));
}

QString DatabasesFolder()
{
    const QString folder = ReadRegistryValue(kRegistryKey, kRegistryValue).toString();
    return folder.isEmpty() ? DefaultDatabasesFolder() : QDir::cleanPath(folder);
}

void SetDatabasesFolder(const QString& folder)
{
    WriteRegistryValue(kRegistryKey, kRegistryValue, QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
}

TDbConnection OpenSuiteDatabase(const QString& linkFolder, TSuiteBase base)
{
    const QString& name = SuiteSchema::Schema(base).BaseName;
    const QString linkFile = FindLinkFile(linkFolder, name);
    if (linkFile.isEmpty())
        throw EDatabaseError(QStringLiteral("No link %1.udl in %2").arg(name, linkFolder).toStdString());
    TDbConnection db = TDbConnection::Open(ReadLinkFile(linkFile));
    SuiteSchema::EnsureSchema(db, base);
    return db;
}

} // namespace SuiteLinks
