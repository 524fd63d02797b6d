/*
 * Gives each test a throwaway program folder: the constructor copies the example databases into
 * Databases and writes links to the chosen bases. MoveToServer, when called, copies those bases
 * into a server database and rewrites the links, so it belongs before the program under test
 * starts. DatabaseFile and Open still address the local SQLite copies after such a move.
 * RunProgram runs a copied program as a child process, while WaitFor pumps events in the test's
 * own process.
 */
#include "ProgramTestFolder.h"

#include "SuiteCopy.h"
#include "SuiteLinks.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <stdexcept>

using B = SuiteSchema::TSuiteBase;

TProgramTestFolder::TProgramTestFolder(const std::vector<B>& bases) : FBases(bases)
{
    const QDir source(QStringLiteral(SUITE_BIN_DIR "/Databases"));
    const QString target = FDir.filePath(QStringLiteral("Databases"));
    QDir().mkpath(target);
    // A base without an example file is skipped; only a failed copy of an existing file throws.
    for (const SuiteSchema::TBaseSchema& schema : SuiteSchema::AllBases()) {
        const QString file = SuiteSchema::DatabaseFileName(schema.Base);
        if (source.exists(file) && !QFile::copy(source.filePath(file), QDir(target).filePath(file)))
            throw std::runtime_error("Cannot copy the example database " + file.toStdString());
    }
    SuiteLinks::WriteLinks(FDir.path(), target, bases);
}

void TProgramTestFolder::MoveToServer(const TDbLink& server)
{
    QDir().mkpath(FDir.filePath(QStringLiteral("Server")));
    const QString link = FDir.filePath(QStringLiteral("Server/lab.udl"));
    WriteLinkFile(link, server);
    // Only the linked databases: the program reaches no other.
    for (const B base : FBases) {
        // A linked base may have had no example file to copy, so there is nothing to move.
        if (!QFile::exists(DatabaseFile(base)))
            continue;
        TDbConnection from = TDbConnection::OpenSQLite(DatabaseFile(base));
        TDbLink to = server;
        // Each base goes into the schema named for it, since all share one server database.
        to.Schema = DefaultSchema(SuiteSchema::Schema(base).BaseName);
        TDbConnection target = TDbConnection::Open(to);
        SuiteCopy::CopyBase(from, target, base, {});
    }
    // Written last: if a copy throws, the links still lead to the local files.
    SuiteLinks::WriteLinks(FDir.path(), link, FBases);
}

QString TProgramTestFolder::DatabaseFile(B base) const
{
    return QDir(FDir.filePath(QStringLiteral("Databases"))).filePath(SuiteSchema::DatabaseFileName(base));
}

TDbConnection TProgramTestFolder::Open(B base) const
{
    TDbConnection db = TDbConnection::OpenSQLite(DatabaseFile(base));
    SuiteSchema::EnsureSchema(db, base);
    return db;
}

QString TProgramTestFolder::Text(const QString& name) const
{
    QFile f(File(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll());
}

int TProgramTestFolder::RunProgram(const QString& program, const QStringList& arguments, const QString& workingFolder)
{
    QProcess process;
    QProcessEnvironment env = Environment;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workingFolder.isEmpty() ? Path() : workingFolder);
    process.start(File(program), arguments);
    // A failed start, a crash or a run over 120 seconds gives -1 and leaves Errors unchanged.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    Errors = QString::fromLocal8Bit(process.readAllStandardError());
    return process.exitCode();
}

bool WaitFor(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // limit of 0.
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
