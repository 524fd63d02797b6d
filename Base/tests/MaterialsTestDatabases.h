#pragma once
// Connections of the materials tests to the databases the build generated into the program folder,
// read-only or as private copies in a temporary folder.

#include "DbConnection.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

// Water's mass attenuation coefficient (cm2/g) from NIST's tabulation (Hubbell and Seltzer, XCOM
// grid: 0.6 MeV 8.956e-2, 0.8 MeV 7.865e-2, 1.25 MeV 6.323e-2, 1.5 MeV 5.754e-2), log-log
// interpolated; for energies (keV) between 600 and 1500.
inline double NistWater(double energyKeV)
{
    const double e = energyKeV / 1000;
    auto loglog = [e](double e0, double m0, double e1, double m1) {
        return std::exp(std::log(m0) + (std::log(m1) - std::log(m0)) * std::log(e / e0) / std::log(e1 / e0));
    };
    return e < 1 ? loglog(0.6, 8.956e-2, 0.8, 7.865e-2) : loglog(1.25, 6.323e-2, 1.5, 5.754e-2);
}

inline QString GeneratedDatabase(const QString& name)
{
    return QDir(QStringLiteral(SUITE_BIN_DIR)).filePath(QStringLiteral("Databases/") + name + QStringLiteral(".sqlite"));
}

// A platform connection to a database file, read-only or writable.
class TTestConnection {
public:
    TTestConnection(const QString& file, bool readOnly)
    {
        TDbLink link;
        link.DataSource = file;
        if (readOnly)
            link.Options = QStringLiteral("QSQLITE_OPEN_READONLY");
        if (readOnly && !QFile::exists(file))
            ADD_FAILURE() << "missing database " << file.toStdString();
        else
            FConnection.emplace(TDbConnection::Open(link));
    }
    TDbConnection& Db() { return *FConnection; }
    TDbConnection* operator->() { return &*FConnection; }

private:
    std::optional<TDbConnection> FConnection;
};

// A private, writable copy of a generated database.
class TDatabaseCopy {
public:
    explicit TDatabaseCopy(const QString& name)
    {
        FFile = FDir.filePath(name + QStringLiteral(".sqlite"));
        if (!QFile::copy(GeneratedDatabase(name), FFile))
            ADD_FAILURE() << "cannot copy " << GeneratedDatabase(name).toStdString();
        QFile::setPermissions(FFile, QFile::ReadOwner | QFile::WriteOwner);
    }
    const QString& File() const { return FFile; }

private:
    QTemporaryDir FDir;
    QString FFile;
};
