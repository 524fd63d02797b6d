#include "ResponseTestSupport.h"

#include "SuiteLinks.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

TGeneratorTestFolder::TGeneratorTestFolder(const std::vector<SuiteSchema::TSuiteBase>& bases)
{
    const QDir source(QStringLiteral(SUITE_BIN_DIR "/Databases"));
    const QString target = FDir.filePath(QStringLiteral("Databases"));
    QDir().mkpath(target);
    for (const SuiteSchema::TBaseSchema& schema : SuiteSchema::AllBases()) {
        const QString file = SuiteSchema::DatabaseFileName(schema.Base);
        if (source.exists(file) && !QFile::copy(source.filePath(file), QDir(target).filePath(file)))
            throw std::runtime_error("Cannot copy the example database " + file.toStdString());
    }
    SuiteLinks::WriteLinks(FDir.path(), target, bases);
}

QString TGeneratorTestFolder::DatabaseFile(SuiteSchema::TSuiteBase base) const
{
    return QDir(FDir.filePath(QStringLiteral("Databases"))).filePath(SuiteSchema::DatabaseFileName(base));
}

TDbConnection TGeneratorTestFolder::Open(SuiteSchema::TSuiteBase base) const
{
    TDbConnection db = TDbConnection::OpenSQLite(DatabaseFile(base));
    SuiteSchema::EnsureSchema(db, base);
    return db;
}

std::vector<respmatrix::TResponsePoint> GaussianPoints(int count, double fep)
{
    std::vector<respmatrix::TResponsePoint> points(static_cast<std::size_t>(count));
    for (auto& p : points) {
        p.Fep = fep * 0.01;
        p.FepFraction = fep;
    }
    return points;
}

respmatrix::TResponseGrid Grid(int count, double emin, double emax, bool logScale)
{
    return respmatrix::TResponseGrid{count, emin, emax, count, logScale};
}
