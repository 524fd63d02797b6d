#pragma once
// Connections of the materials tests to the databases the build generated into the program folder,
// read-only or as private copies in a temporary folder.

#include "DbConnection.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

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
