/*
 * Derives every path of the program from one folder, either the installation's or a given one, and
 * brings folder names into the one form in which other code compares and stores them.
 */
#include "GeodraftPaths.h"

#include "AppPaths.h"

#include <QDir>
#include <QFileInfo>

TGeodraftPaths TGeodraftPaths::ForProgram()
{
    TGeodraftPaths p;
    p.ProgramFolder = ProgramDir();
    p.SuiteFolder = p.ProgramFolder;
    p.GeodraftIni = SettingsFilePath(QStringLiteral("Geodraft.ini"));
    p.KubrandIni = SettingsFilePath(QStringLiteral("Kubrand.ini"));
    p.ContIni = SettingsFilePath(QStringLiteral("cont.ini"));
    return p;
}

TGeodraftPaths TGeodraftPaths::ForFolder(const QString& folder)
{
    TGeodraftPaths p;
    const QDir dir(folder);
    p.ProgramFolder = NormalFolder(folder);
    p.SuiteFolder = p.ProgramFolder;
    p.GeodraftIni = dir.filePath(QStringLiteral("Geodraft.ini"));
    p.KubrandIni = dir.filePath(QStringLiteral("Kubrand.ini"));
    p.ContIni = dir.filePath(QStringLiteral("cont.ini"));
    return p;
}

QString TGeodraftPaths::DefaultDatabasesFolder() const
{
    return QDir(ProgramFolder).filePath(QStringLiteral("Databases"));
}

QString TGeodraftPaths::TemplateDatabasesFolder() const
{
    return QDir(ProgramFolder).filePath(QStringLiteral("Data/Databases"));
}

QString TGeodraftPaths::MatrixFolder() const
{
    return QDir(SuiteFolder).filePath(QStringLiteral("DRMatrix"));
}

QString TGeodraftPaths::SuiteProgram(const QString& name) const
{
    return QDir(SuiteFolder).filePath(name);
}

// " /data/db/ " becomes "/data/db", and a relative name is taken from the current folder. The loop
// stops at one character so that the root "/" survives. Empty input must return early, since it
// would otherwise turn into the current folder.
QString NormalFolder(const QString& folder)
{
    const QString trimmed = folder.trimmed();
    if (trimmed.isEmpty())
        return {};
    QString clean = QDir::cleanPath(QFileInfo(trimmed).absoluteFilePath());
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    return clean;
}

// "/data/lab.udl" gives "/data/DRMatrix", while "/data/Databases" gives
// "/data/Databases/DRMatrix". Only the extension decides, in any letter case; the disk is not
// looked at.
QString DatabasesMatrixFolder(const QString& databasesFolder)
{
    // A database server's link: the matrix files lie beside it.
    const QFileInfo info(databasesFolder);
    if (info.suffix().compare(QStringLiteral("udl"), Qt::CaseInsensitive) == 0)
        return QDir(info.absolutePath()).filePath(QStringLiteral("DRMatrix"));
    return QDir(databasesFolder).filePath(QStringLiteral("DRMatrix"));
}
