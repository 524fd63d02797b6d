#pragma once
// A program folder for the modelling program's tests: a temporary folder that holds Geodraft's
// settings, a databases folder copied from the example databases, template databases, and stand-in
// programs that record how they were started.

#include "GeodraftPaths.h"
#include "ProgramTestFolder.h" // WaitFor
#include "SuiteSchema.h"

#include "DbConnection.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <vector>

class TGeodraftTestFolder
{
public:
    // Also points the user's config folder (the suite's registry) into the folder while it lives.
    TGeodraftTestFolder();
    ~TGeodraftTestFolder();
    TGeodraftTestFolder(const TGeodraftTestFolder&) = delete;
    TGeodraftTestFolder& operator=(const TGeodraftTestFolder&) = delete;

    QString Path() const { return FDir.path(); }
    QString File(const QString& name) const { return FDir.filePath(name); }
    TGeodraftPaths Paths() const { return TGeodraftPaths::ForFolder(FDir.path()); }

    // A copy of the example databases (and an empty DRMatrix) in the folder name of this folder.
    QString CopyExampleDatabases(const QString& name);
    // Template databases in Data/Databases: empty suite databases and the example's materials.
    void MakeTemplates();
    // Stand-in programs of these names in the folder (links to the recording program).
    void AddStandIns(const QStringList& names);
    // The starts the stand-ins recorded, in order.
    std::vector<QJsonObject> Calls() const;
    QString LogFile() const { return File(QStringLiteral("standin.log")); }

    // A connection to a database of a databases folder (or of a database server's link).
    static TDbConnection Open(const QString& folder, SuiteSchema::TSuiteBase base);
    // A computed response (one point) for each detector in the Detectors database of a databases
    // folder: the detectors become spectrometers of the set-up.
    static void AddResponses(const QString& folder, const std::vector<int>& detectors);
    // A Marinelli beaker stored in a databases folder: polyethylene (r 7.5 cm, h 12 cm) holding
    // water with the examples' source around a well of air open at the bottom (r 4.6 cm, 7 cm
    // deep, in a polyethylene wall r 4.8 cm up to 7.2 cm), and a configuration named configName of
    // the coaxial detector under it, touching, with the collimator given. The configuration's ID.
    static qint64 StoreMarinelli(const QString& folder, int detector, int collimator, const QString& configName);
    // Every file below a folder with its SHA-256, to tell that nothing changed.
    static QMap<QString, QByteArray> Hashes(const QString& folder);

private:
    QTemporaryDir FDir;
    QByteArray FConfigHome;
    bool FHadConfigHome = false;
};
