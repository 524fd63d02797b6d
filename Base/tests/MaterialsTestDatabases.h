#pragma once
// Connections of the materials tests to the databases the build generated into the program folder,
// read-only or as private copies in a temporary folder.

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

inline QString GeneratedDatabase(const QString& name)
{
    return QDir(QStringLiteral(SUITE_BIN_DIR)).filePath(QStringLiteral("Databases/") + name + QStringLiteral(".sqlite"));
}

// One named SQLite connection, closed and removed with the object.
class TTestConnection {
public:
    TTestConnection(const QString& file, bool readOnly, const QString& name = {})
        : FName(name.isEmpty() ? QUuid::createUuid().toString() : name)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
        db.setDatabaseName(file);
        db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY")
                                      : QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!QFile::exists(file) && readOnly)
            ADD_FAILURE() << "missing database " << file.toStdString();
        else if (!db.open())
            ADD_FAILURE() << "cannot open " << file.toStdString() << ": " << db.lastError().text().toStdString();
    }
    ~TTestConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(FName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(FName);
    }
    TTestConnection(const TTestConnection&) = delete;
    TTestConnection& operator=(const TTestConnection&) = delete;

    QSqlDatabase Db() const { return QSqlDatabase::database(FName, false); }
    void Exec(const QString& sql) const
    {
        QSqlQuery q(Db());
        if (!q.exec(sql))
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }

private:
    QString FName;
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
