#pragma once
// The Access files of the tests and the bytes of files, for the Access tests.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdlib>

// The programs read Access files through the ImportAccess beside them; the test programs lie
// elsewhere, and find it through SUITE_BIN_DIR.
inline const bool AccessReaderFolderSet = ::setenv("SUITE_BIN_DIR", SUITE_BIN_DIR, 1) == 0;

// A file of data/suite: Access files holding the suite's own tables.
inline QString SuiteAccessFile(const QString& name)
{
    return QDir(QStringLiteral(SUITE_TEST_DATA_DIR)).filePath(QStringLiteral("suite/") + name);
}

// The bytes of a file; empty when it cannot be read.
inline QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes bytes as the whole file; false when it cannot.
inline bool WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
