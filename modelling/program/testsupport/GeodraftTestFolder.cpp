#include "GeodraftTestFolder.h"

#include "DatabasesFolder.h"
#include "MainDB.h"

#include "IsoObjectsDataModule.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QSqlQuery>


#include <memory>
#include <stdexcept>

// The environment belongs to the process, so of two folders alive at once the one made later
// receives the log.
TGeodraftTestFolder::TGeodraftTestFolder()
{
    if (!FDir.isValid())
        throw std::runtime_error("no temporary folder");
    // Kept apart from the value because qgetenv returns an empty array both for an unset variable
    // and for an empty one.
    FHadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    FConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", File(QStringLiteral("config")).toLocal8Bit());
    qputenv("GEODRAFT_STANDIN_LOG", LogFile().toLocal8Bit());
    qunsetenv("GEODRAFT_STANDIN_SLEEP_MS");
    qunsetenv("GEODRAFT_STANDIN_EXIT");
}

// The body runs before FDir is destroyed, so the variable no longer names the folder when that is
// deleted.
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
    // Makes the databases folder and DRMatrix in one call, ahead of the copying, which creates no
    // folders itself.
    QDir().mkpath(folder + QStringLiteral("/DRMatrix"));
    // QFile::copy does not overwrite, so a second call with the same name throws once it meets a
    // file already copied.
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
        // QFile::link fails where the name is taken, so an older link or file is removed and a
        // name can be given again.
        QFile::remove(link);
        if (!QFile::link(QStringLiteral(GEODRAFT_STANDIN), link))
            throw std::runtime_error("cannot link the stand-in");
    }
}

std::vector<QJsonObject> TGeodraftTestFolder::Calls() const
{
    std::vector<QJsonObject> calls;
    QFile file(LogFile());
    // The log appears with the first recorded start; until then there are no calls.
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    // Each record ends with a newline, so the split leaves an empty last piece, which is skipped.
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
        // N_Points is 1 and the next statement adds that single point; the two have to stay in
        // step.
        db.Execute(QStringLiteral("INSERT INTO Main_Calc_Results (Det_N, N_Points) VALUES (?, 1)"), {detector});
        db.Execute(QStringLiteral("INSERT INTO Calc_Results (Det_N, Point, Energy, fep) VALUES (?, 1, 661.7, 0.01)"), {detector});
    }
}

qint64 TGeodraftTestFolder::StoreMarinelli(const QString& folder, int detector, int collimator, const QString& configName)
{
    using B = SuiteSchema::TSuiteBase;
    TDbConnection objects = Open(folder, B::Objects), materials = Open(folder, B::Materials);
    TDbConnection configs = Open(folder, B::Configs), detectors = Open(folder, B::Detectors);
    const auto material = [&](const char* name) {
        TMaterial m;
        m.SetNumber(materials.Scalar(QStringLiteral("SELECT Number FROM Materials WHERE ShortNameEn = ?"),
                                     {QString::fromLatin1(name)})
                        .toInt());
        return m;
    };
    // The parent takes ownership of the new sample, and the returned pointer lets the next part be
    // nested in it.
    const auto part = [&](TSample& parent, const char* name, double height, double radius, double z, const char* matter) {
        auto sample = std::make_unique<TSample>();
        sample->Name = QString::fromLatin1(name);
        sample->N_Form = sfCylinder;
        sample->P1 = height;
        sample->P2 = radius;
        sample->P3 = 1;
        sample->Z = z;
        sample->Material = material(matter);
        return parent.Samples.Add(std::move(sample));
    };
    TSample beaker;
    beaker.Name = QStringLiteral("Beaker");
    beaker.N_Form = sfCylinder;
    beaker.P1 = 12;
    beaker.P2 = 7.5;
    beaker.P3 = 1;
    beaker.Material = material("Polyethylene");
    // With each Z measured from the beaker's centre, the bottoms all meet at -6: water -0.1 -
    // 11.8/2, wall -2.4 - 7.2/2, well -2.5 - 7.0/2. That leaves the well open below.
    TSample* water = part(beaker, "Water", 11.8, 7.3, -0.1, "Water");
    TSample* wall = part(*water, "Well wall", 7.2, 4.8, -2.4, "Polyethylene");
    part(*wall, "Well", 7.0, 4.6, -2.5, "Air");
    TIsoObjectsData data(objects, &materials);
    const int object = data.SaveObject(beaker, 0, QStringLiteral("Marinelli 1 l"));
    // Takes the next free number, or 1 in an empty table. The source row comes after SaveObject
    // because it refers to the water by its sample number.
    const int group = objects.Scalar(QStringLiteral("SELECT COALESCE(MAX(N_Source), 0) + 1 FROM Source")).toInt();
    objects.Execute(QStringLiteral("INSERT INTO Source (N_Source, Name_Source, N_Sample, N_EnergySpectrum, Enabled) "
                                   "VALUES (?, 'Cs-137 + Co-60 + Am-241', ?, 1, 1)"),
                    {group, water->N_Sample});
    // The crystal's centre under the beaker's bottom: the front face to the crystal's centre of a
    // coaxial detector.
    QSqlQuery d = detectors.Query(QStringLiteral("SELECT DC_CrystalHeight, DC_CapToCrystalDistance, "
                                                 "DC_DetectorCapFrontThickness FROM Dimensions WHERE Det_N = ?"),
                                  {detector});
    // Half the crystal's height plus the two distances in front of it: 6, 0.5 and 0.1 would give
    // 3.6 and a Z of -9.6 below. Without a Dimensions row the depth is 0 and Z is -6, the level of
    // the beaker's bottom.
    const double depth = d.next() ? d.value(0).toDouble() / 2 + d.value(1).toDouble() + d.value(2).toDouble() : 0.0;
    const qint64 id = configs.Scalar(QStringLiteral("SELECT COALESCE(MAX(ID), 0) + 1 FROM Config")).toLongLong();
    // The 6 in the last value is half the beaker's height of 12, so the two must change together.
    configs.Execute(QStringLiteral("INSERT INTO Config (ID, ConfigName, Det_N, Col_N, Object_N, Source_N, X, Y, Z, Phi, "
                                   "Theta, Vector, Effect) VALUES (?, ?, ?, ?, ?, ?, 0, 0, ?, 0, 0, 1, '')"),
                    {id, configName, detector, collimator, object, group, -(6 + depth)});
    return id;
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
        // Keys are relative to the folder, so the maps of two copies in different places can be
        // compared. A file that cannot be opened gets no entry.
        hashes[QDir(folder).relativeFilePath(path)] = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }
    return hashes;
}
