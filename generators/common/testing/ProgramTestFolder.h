#pragma once
// A program folder for the generator programs' tests: copies of the example databases with the
// links of the program in a temporary folder, so that saves and deletions never touch the build's
// own databases; and the wait for a calculation on a worker thread.

#include "DbConnection.h"
#include "SuiteSchema.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <vector>

class TProgramTestFolder
{
public:
    // bases: the links to write; every example database is copied whole.
    explicit TProgramTestFolder(const std::vector<SuiteSchema::TSuiteBase>& bases);

    QString Path() const { return FDir.path(); }
    QString File(const QString& name) const { return FDir.filePath(name); }
    QString DatabaseFile(SuiteSchema::TSuiteBase base) const;
    // A connection to one of the copied databases, for preparing or checking rows.
    TDbConnection Open(SuiteSchema::TSuiteBase base) const;
    // The text of a file of the folder (logs are ANSI; the texts checked are ASCII).
    QString Text(const QString& name) const;

private:
    QTemporaryDir FDir;
};

// Processes events until done() holds or the time is up; false when it is up.
bool WaitFor(const std::function<bool()>& done, int milliseconds = 120000);
