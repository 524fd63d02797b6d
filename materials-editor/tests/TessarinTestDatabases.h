#pragma once
// A program folder for the tests: copies of the example materials, absorption, detectors and
// collimators databases with their links, in a temporary folder.

#include "DbConnection.h"
#include "DbLink.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class TTessarinFolder {
public:
    TTessarinFolder()
    {
        const QString source = QStringLiteral(SUITE_BIN_DIR "/Databases");
        QDir().mkpath(FDir.filePath(QStringLiteral("Databases")));
        for (const char* name : {"Materials", "Absorptions", "Detectors", "Collimators"}) {
            const QString base = QString::fromLatin1(name);
            const QString file = QStringLiteral("Databases/%1.sqlite").arg(base);
            EXPECT_TRUE(QFile::copy(source + QStringLiteral("/%1.sqlite").arg(base), FDir.filePath(file)))
                << "example database " << name << " (build the example_databases target)";
            TDbLink link;
            link.DataSource = FDir.filePath(file);
            WriteLinkFile(FDir.filePath(base + QStringLiteral(".udl")), link);
        }
    }
    QString Path() const { return FDir.path(); }
    QString File(const QString& name) const { return FDir.filePath(name); }
    TDbConnection Open(const QString& base) const
    {
        return TDbConnection::OpenSQLite(FDir.filePath(QStringLiteral("Databases/%1.sqlite").arg(base)));
    }

private:
    QTemporaryDir FDir;
};
