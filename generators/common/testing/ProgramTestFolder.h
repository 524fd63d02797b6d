#pragma once
// A program folder for the generator programs' tests: copies of the example databases with the
// links of the program in a temporary folder, so that saves and deletions never touch the build's
// own databases; runs of a program copied there; and the wait for a calculation on a worker thread.

#include "DbConnection.h"
#include "DbLink.h"
#include "SuiteSchema.h"

#include <QString>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <vector>

class TProgramTestFolder
{
public:
    // bases: the links to write; every example database is copied whole.
    explicit TProgramTestFolder(const std::vector<SuiteSchema::TSuiteBase>& bases);

    // The linked databases copied into the server database that server names, and the program's
    // links made to lead there (through Server/lab.udl of the folder, which names it).
    void MoveToServer(const TDbLink& server);

    QString Path() const { return FDir.path(); }
    QString File(const QString& name) const { return FDir.filePath(name); }
    QString DatabaseFile(SuiteSchema::TSuiteBase base) const;
    // A connection to one of the copied databases, for preparing or checking rows.
    TDbConnection Open(SuiteSchema::TSuiteBase base) const;
    // The text of a file of the folder (logs are ANSI; the texts checked are ASCII).
    QString Text(const QString& name) const;
    // Runs program (a file of the folder) hidden from the screen with the arguments, in
    // workingFolder (the folder itself when empty), as the modelling program starts it; the exit
    // status, or -1 when it did not end normally. What it wrote to standard error is kept in Errors.
    int RunProgram(const QString& program, const QStringList& arguments, const QString& workingFolder = {});

    QString Errors;
    // The environment of the runs: the test's own, with the offscreen platform.
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();

private:
    QTemporaryDir FDir;
    std::vector<SuiteSchema::TSuiteBase> FBases;
};

// Processes events until done() holds or the time is up; false when it is up.
bool WaitFor(const std::function<bool()>& done, int milliseconds = 120000);
