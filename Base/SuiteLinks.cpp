/*
 * Decides which database each base of the suite uses and opens it. WriteLinks stores one link per
 * base, pointing to a file in the databases folder or to a schema on a server; the opening
 * functions follow such a link. Both first give ImportAccessBehind the chance to fill a missing
 * SQLite file from an Access file, and connect afterwards.
 */
#include "SuiteLinks.h"

#include "AccessImport.h"
#include "AppPaths.h"
#include "DbLink.h"
#include "MessageBox.h"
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
    // Goes by the suffix alone, in any letter case, without looking at the disk: Lab.UDL counts as
    // a server link whether or not it exists.
    return QFileInfo(databasesFolder).suffix().compare(QStringLiteral("udl"), Qt::CaseInsensitive) == 0;
}

void WriteLinks(const QString& linkFolder, const QString& databasesFolder,
                const std::vector<TSuiteBase>& bases)
{
    if (!QDir().mkpath(linkFolder))
        throw EDatabaseError(QStringLiteral("Cannot create the folder %1").arg(linkFolder).toStdString());
    // Made absolute so that the target does not depend on the current directory.
    const QDir databases(QFileInfo(databasesFolder).absoluteFilePath());
    for (TSuiteBase base : bases) {
        // A link that differs only in letter case would shadow this one for a program that looks the
        // name up ignoring case.
        const QString other = FindLinkFile(linkFolder, SuiteSchema::Schema(base).BaseName);
        if (!other.isEmpty() && QFileInfo(other).fileName() != LinkFileName(base) && !QFile::remove(other))
            throw EDatabaseError(QStringLiteral("Cannot remove the old link %1").arg(other).toStdString());
        TDbLink link;
        if (IsServerLink(databasesFolder)) {
            // Throws when the file names no PostgreSQL server; links already written for earlier
            // bases then remain.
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
    // A setting that reads as empty counts as unset.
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
    const TDbLink link = ReadLinkFile(linkFile);
    // Must precede Open: once a database file exists at that place, the import step returns early
    // and the Access data would stay behind.
    ImportAccessBehind(link, false);
    TDbConnection db = TDbConnection::Open(link);
    SuiteSchema::EnsureSchema(db, base);
    return db;
}

QStringList ImportAccessBehind(const TDbLink& link, bool tell)
{
    if (link.Provider != TDbProvider::SQLite || link.DataSource.isEmpty())
        return {};
    const QFileInfo database(link.DataSource);
    // Any file already there, even an empty one, ends the step, so an import never overwrites a
    // database.
    if (database.exists() || database.suffix().compare(QStringLiteral("sqlite"), Qt::CaseInsensitive) != 0)
        return {};
    // The base is recognised by the file name alone; a name that matches none is left to the open
    // call.
    const std::optional<TSuiteBase> base = SuiteSchema::FindBase(database.completeBaseName());
    if (!base)
        return {};
    const std::optional<QString> access = FindAccessFile(database.absolutePath(), database.completeBaseName());
    if (!access)
        return {};
    TAccessImportSummary summary;
    try {
        summary = ImportAccessDatabase(*access, *base, [](const QString& line) { qInfo("%s", qPrintable(line)); });
    } catch (const std::exception& e) {
        // Whatever the import throws becomes one exception type that names the Access file, so
        // callers need to catch only that.
        throw EAccessImportError(QStringLiteral("The Access database %1 could not be imported: %2")
                                 .arg(QDir::toNativeSeparators(*access), QString::fromUtf8(e.what()))
                                 .toStdString());
    }
    QStringList lines = summary.Lines();
    if (!summary.MadeElsewhere)
        lines << QStringLiteral("From now on the suite works on %1; %2 is left as it was.")
                     .arg(QDir::toNativeSeparators(summary.Target), QDir::toNativeSeparators(*access));
    qInfo("%s", qPrintable(lines.join(u'\n')));
    if (tell && !summary.MadeElsewhere)
        MessageBox::Information(QStringLiteral("Import"), lines.join(u'\n'));
    return lines;
}

TDbConnection OpenExistingDatabase(const TDbLink& link, bool tell)
{
    // The returned lines can be dropped, since they have already gone to the log.
    ImportAccessBehind(link, tell);
    return TDbConnection::OpenExisting(link);
}

} // namespace SuiteLinks
