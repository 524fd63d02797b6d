#include "GeodraftTestFolder.h"

#include "DatabasesFolder.h"
#include "MainDB.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>


#include <stdexcept>

TGeodraftTestFolder::TGeodraftTestFolder()
{
    if (!FDir.isValid())
        throw std::runtime_error("no temporary folder");
    FHadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    FConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", File(QStringLiteral("config")).toLocal8Bit());
    qputenv("GEODRAFT_STANDIN_LOG", LogFile().toLocal8Bit());
    qunsetenv("GEODRAFT_STANDIN_SLEEP_MS");
    qunsetenv("GEODRAFT_STANDIN_EXIT");
}

TGeodraftTestFolder::~TGeodraftTestFolder()
{
    if (FHadConfigHome)
        qputenv("XDG_CONFIG_HOME", FConfigHome);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

QString TGeodraftTestFolder::CopyExampleDatabases(const QString& name)
{
    const QDir example(QStringLiteral(SUITE_BIN_DIR "/Databases"));
    const QString folder = File(name);
    QDir().mkpath(folder + QStringLiteral("/DRMatrix"));
    for (const QString& file : example.entryList({QStringLiteral("*.sqlite")}, QDir::Files))
        if (!QFile::copy(example.filePath(file), QDir(folder).filePath(file)))
            throw std::runtime_error("cannot copy the example databases");
    return folder;
}

void TGeodraftTestFolder::MakeTemplates()
{
    WriteTemplateDatabases(Paths().TemplateDatabasesFolder(), QStringLiteral(SUITE_BIN_DIR "/Databases"));
}

void TGeodraftTestFolder::AddStandIns(const QStringList& names)
{
    for (const QString& name : names) {
        const QString link = File(name);
        QFile::remove(link);
        if (!QFile::link(QStringLiteral(GEODRAFT_STANDIN), link))
            throw std::runtime_error("cannot link the stand-in");
    }
}

std::vector<QJsonObject> TGeodraftTestFolder::Calls() const
{
    std::vector<QJsonObject> calls;
    QFile file(LogFile());
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            calls.push_back(QJsonDocument::fromJson(line).object());
    return calls;
}

TDbConnection TGeodraftTestFolder::Open(const QString& folder, SuiteSchema::TSuiteBase base)
{
    return TDbConnection::OpenExisting(FolderDatabaseLink(folder, base));
}

void TGeodraftTestFolder::AddResponses(const QString& folder, const std::vector<int>& detectors)
{
    TDbConnection db = Open(folder, SuiteSchema::TSuiteBase::Detectors);
    for (int detector : detectors) {
        db.Execute(QStringLiteral("INSERT INTO Main_Calc_Results (Det_N, N_Points) VALUES (?, 1)"), {detector});
        db.Execute(QStringLiteral("INSERT INTO Calc_Results (Det_N, Point, Energy, fep) VALUES (?, 1, 661.7, 0.01)"), {detector});
    }
}

QMap<QString, QByteArray> TGeodraftTestFolder::Hashes(const QString& folder)
{
    QMap<QString, QByteArray> hashes;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        hashes[QDir(folder).relativeFilePath(path)] = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }
    return hashes;
}
