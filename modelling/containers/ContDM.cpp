/*
 * Finds and opens the databases named in a configuration, and holds the pair of connections that
 * belong together. A location is either a folder or a link file to a PostgreSQL server, and
 * OpenFolderDatabase settles which, reporting failure by exception. TDM::Connect calls it once per
 * database and turns EDatabaseError into text for its caller. The configuration functions supply
 * and store the three strings Connect needs.
 */
#include "ContDM.h"
#include "SuiteLinks.h"

#include "DbLink.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kBaseConfig = QStringLiteral("BaseConfig");

} // namespace

TDbConnection OpenFolderDatabase(const QString& folder, const QString& baseName)
{
    // The name becomes part of a file path below, so separators and dot names are refused:
    // "../Other" fails on its slash.
    if (baseName.trimmed().isEmpty() || baseName.contains(QLatin1Char('/')) ||
        baseName.contains(QLatin1Char('\\')) || baseName == QLatin1String("..") ||
        baseName == QLatin1String("."))
        throw EDatabaseError(QStringLiteral("\"%1\" is not the name of a database of the databases folder")
                                 .arg(baseName)
                                 .toStdString());
    // The link of a database server in place of the folder: the schema of the base's name there.
    if (QFileInfo(folder).suffix().compare(QStringLiteral("udl"), Qt::CaseInsensitive) == 0 && QFileInfo(folder).isFile()) {
        // A link file with another provider falls through and ends in the exception below, because
        // a file is not a folder.
        TDbLink server = ReadLinkFile(folder);
        if (server.Provider == TDbProvider::PostgreSQL) {
            // Replaces whatever schema the link holds, so one link file serves several databases.
            server.Schema = DefaultSchema(baseName);
            return TDbConnection::OpenExisting(server);
        }
    }
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw EDatabaseMissing(QStringLiteral("The databases folder \"%1\" does not exist")
                                   .arg(QDir::toNativeSeparators(folder))
                                   .toStdString());
    // A link in the folder takes precedence over a .sqlite file of the same name.
    const QString link = FindLinkFile(folder, baseName);
    if (!link.isEmpty())
        return SuiteLinks::OpenExistingDatabase(ReadLinkFile(link), true);
    TDbLink file;
    file.DataSource = QDir(folder).absoluteFilePath(baseName + QStringLiteral(".sqlite"));
    return SuiteLinks::OpenExistingDatabase(file, true);
}

bool TDM::Connect(const QString& baseDir, const QString& baseName, const QString& materialName,
                  QString& error)
{
    // The old connections go first, so after a failed call none remain.
    Disconnect();
    try {
        // Both are opened as locals before either member is set; if the second fails, the first
        // closes with its local and the object stays disconnected.
        TDbConnection containers = OpenFolderDatabase(baseDir, baseName);
        TDbConnection materials = OpenFolderDatabase(baseDir, materialName);
        FContainers.emplace(std::move(containers));
        FMaterials.emplace(std::move(materials));
        return true;
    } catch (const EDatabaseError& e) {
        error = QString::fromStdString(e.what());
        return false;
    }
}

void TDM::Disconnect()
{
    FContainers.reset();
    FMaterials.reset();
}

bool TDM::HasColumn(const QString& table, const QString& column)
{
    if (!FContainers)
        return false;
    return FContainers->HasColumn(table, column);
}

void ReadContainerConfig(const TIniFile& ini, TContainerBases& bases)
{
    // The values already in bases are passed as defaults, so the caller can preset them.
    bases.BaseName = ini.ReadString(kBaseConfig, QStringLiteral("BaseName"), bases.BaseName);
    bases.BaseDir = ini.ReadString(kBaseConfig, QStringLiteral("BaseDir"), bases.BaseDir);
    bases.MaterialName = ini.ReadString(kBaseConfig, QStringLiteral("MaterialName"), bases.MaterialName);
    // Covers a blank name from the file or the caller. BaseDir has no such fallback, and an empty
    // one makes OpenFolderDatabase throw.
    if (bases.BaseName.trimmed().isEmpty())
        bases.BaseName = QStringLiteral("Containers");
    if (bases.MaterialName.trimmed().isEmpty())
        bases.MaterialName = QStringLiteral("Materials");
}

void WriteContainerConfig(TIniFile& ini, const TContainerBases& bases)
{
    ini.WriteString(kBaseConfig, QStringLiteral("BaseName"), bases.BaseName);
    ini.WriteString(kBaseConfig, QStringLiteral("BaseDir"), bases.BaseDir);
    ini.WriteString(kBaseConfig, QStringLiteral("MaterialName"), bases.MaterialName);
}
