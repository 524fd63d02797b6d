#pragma once
// The temporary files of an Access import and who owns them. An import writes its database beside
// the base's file under a hidden name of its own, ".<BaseName>.sqlite.XXXXXX.part" (with the
// ".tmp" and "-journal" files SQLite and the schema writer add), and holds its mark
// ".<BaseName>.sqlite.XXXXXX" locked while the importing program or its reading process runs:
// both take a shared lock on it, which the system drops when a process ends, however it ends.
// A killed import leaves its files behind; the next import into the folder removes the files of
// every mark nobody holds, and never those of an import that still runs.

#include "SuiteSchema.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class TImportMark
{
public:
    // A new mark for base in folder, held; EAccessError when the folder cannot be written.
    static TImportMark Create(const QString& folder, SuiteSchema::TSuiteBase base);
    // The mark of a temporary database, held by the reading process as well; nothing when the
    // database has no mark (a database path given by hand).
    static std::optional<TImportMark> HoldFor(const QString& database);

    TImportMark(TImportMark&& other) noexcept;
    TImportMark& operator=(TImportMark&&) = delete;
    ~TImportMark(); // lets the mark go; its files stay unless removed

    const QString& Path() const { return FPath; }
    // Where the import writes its database.
    QString Database() const { return FPath + QStringLiteral(".part"); }
    // Removes every file of the import (the database and what lies beside it), the mark last.
    void RemoveFiles() const;

private:
    TImportMark(QString path, int fd) : FPath(std::move(path)), FFd(fd) {}
    QString FPath;
    int FFd = -1;
};

// Removes from folder the temporary files of imports that no process runs any more, for every base
// of the suite; returns the names removed.
QStringList RemoveAbandonedImports(const QString& folder);
