#pragma once
// A program folder for tests: copies of the example databases with their links in a temporary
// folder, so that saves and deletions never touch the build's own databases.

#include "DbConnection.h"
#include "SuiteSchema.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>

class TQuilletTestFolder
{
public:
    // bases: the links to write (all of Quillet's by default); the databases are copied whole.
    TQuilletTestFolder();
    explicit TQuilletTestFolder(const std::vector<SuiteSchema::TSuiteBase>& bases);

    QString Path() const { return FDir.path(); }
    QString File(const QString& name) const { return FDir.filePath(name); }
    QString DatabaseFile(SuiteSchema::TSuiteBase base) const;
    // A connection to one of the copied databases, for preparing or checking rows.
    TDbConnection Open(SuiteSchema::TSuiteBase base) const;
    // The text of a file of the folder (logs are ANSI; the texts checked are ASCII).
    QString Text(const QString& name) const;

    static const std::vector<SuiteSchema::TSuiteBase>& QuilletBases();

private:
    QTemporaryDir FDir;
};

// Processes events until done() holds or the time is up; false when it is up.
bool WaitFor(const std::function<bool()>& done, int milliseconds = 120000);
