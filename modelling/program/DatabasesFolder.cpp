/*
 * Copies databases folders and response matrices, checking each file that is copied rather than
 * linked. Such a file goes through a ".part" file that is compared with its source by hash.
 * ReplaceFolderCopy and CreateDBCopyWithoutCalc build a whole folder under a sibling name and
 * rename it at the end. CreateDBCopyWithoutCalc also deletes the calculations inside that
 * temporary folder first, working only on the copy. Failures come back as an error text, except
 * from WriteTemplateDatabases, which throws.
 */
#include "DatabasesFolder.h"

#include "GeodraftPaths.h"
#include "MainDB.h"
#include "SetupDeletion.h"
#include "SuiteCopy.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <stdexcept>

#include <unistd.h>

namespace {

// The result counts only while ok is true: a file that cannot be opened gives an empty array, but
// a read error part way still returns a hash.
QByteArray FileHash(const QString& path, bool& ok)
{
    QFile file(path);
    ok = file.open(QIODevice::ReadOnly);
    if (!ok)
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    ok = hash.addData(&file);
    return hash.result();
}

// Copies one file and checks the copy against the source.
bool CopyCheckedFile(const QString& from, const QString& to, QString& error)
{
    // The copy grows under the .part name, so one that stops early or differs never stands under
    // the final name.
    const QString part = to + QStringLiteral(".part");
    // QFile::copy does not overwrite, so a .part file left by an interrupted run would make the
    // next copy fail.
    QFile::remove(part);
    if (!QFile::copy(from, part)) {
        error = QStringLiteral("Cannot copy %1 to %2").arg(from, to);
        return false;
    }
    bool okFrom = false;
    bool okTo = false;
    const QByteArray a = FileHash(from, okFrom);
    const QByteArray b = FileHash(part, okTo);
    if (!okFrom || !okTo || a != b) {
        QFile::remove(part);
        error = QStringLiteral("The copy of %1 differs from the file").arg(from);
        return false;
    }
    // QFile::rename does not overwrite either, so the old file has to go first; that happens only
    // after the new one has passed the comparison.
    QFile::remove(to);
    if (!QFile::rename(part, to)) {
        QFile::remove(part);
        error = QStringLiteral("Cannot write %1").arg(to);
        return false;
    }
    return true;
}

// For "/data/DRMatrix", tag "new" and process 4711 this gives "/data/DRMatrix.new-4711". The
// folder must come without a trailing slash, or the name would lie inside it. It is joined on
// outside the pattern, so a % in a folder name is not taken for a placeholder.
QString TemporarySibling(const QString& folder, const QString& tag)
{
    return folder + QStringLiteral(".%1-%2").arg(tag).arg(getpid());
}

} // namespace

// On failure the files copied so far stay in destination. ReplaceFolderCopy and
// CreateDBCopyWithoutCalc therefore pass a temporary folder and remove it themselves.
bool CopyFolderFiles(const QString& source, const QString& destination, bool replace, QString& error)
{
    const QDir from(source);
    if (!from.exists()) {
        error = QStringLiteral("The folder %1 does not exist").arg(source);
        return false;
    }
    if (!QDir().mkpath(destination)) {
        error = QStringLiteral("Cannot create the folder %1").arg(destination);
        return false;
    }
    // Folders are listed as well as files, so that empty ones also appear in the copy.
    QDirIterator it(source, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // With source /a and destination /b, the file /a/DRMatrix/x.mtx goes to /b/DRMatrix/x.mtx.
        const QString target = QDir(destination).filePath(from.relativeFilePath(path));
        if (info.isDir()) {
            if (!QDir().mkpath(target)) {
                error = QStringLiteral("Cannot create the folder %1").arg(target);
                return false;
            }
            continue;
        }
        if (!replace && QFileInfo::exists(target))
            continue;
        if (!QDir().mkpath(QFileInfo(target).path()) || !CopyCheckedFile(path, target, error)) {
            // CopyCheckedFile sets its own text and mkpath sets none, so an empty error means the
            // folder failed. This needs error to be empty on entry.
            if (error.isEmpty())
                error = QStringLiteral("Cannot create the folder %1").arg(QFileInfo(target).path());
            return false;
        }
    }
    return true;
}

bool FillFromTemplate(const QString& templateFolder, const QString& folder, QStringList& copied, QString& error)
{
    const QDir from(templateFolder);
    if (!from.exists() || from.isEmpty(QDir::Files)) {
        error = QStringLiteral("The template databases folder %1 does not exist or is empty").arg(templateFolder);
        return false;
    }
    if (IsServerFolder(folder)) {
        // A server gets the rows of the template databases it lacks, each in one transaction.
        const QStringList before = DatabaseFiles(folder);
        try {
            for (const QString& name : from.entryList({QStringLiteral("*.sqlite")}, QDir::Files, QDir::Name)) {
                // The schema is found from the file name without its extension; a name that
                // belongs to no known schema is passed over, as is one the server already has.
                const std::optional<SuiteSchema::TSuiteBase> base = SuiteSchema::FindBase(QFileInfo(name).completeBaseName());
                if (!base || before.contains(name))
                    continue;
                TDbConnection source = TDbConnection::OpenExisting(FolderDatabaseLink(templateFolder, *base));
                TDbConnection target = TDbConnection::Open(FolderDatabaseLink(folder, *base));
                SaveWithRetries(target, [&] { SuiteCopy::CopyBase(source, target, *base, {}); });
                // The name is added only after its save went through, so after a failure copied
                // still names the databases that were finished.
                copied << name;
            }
        } catch (const std::exception& e) {
            error = QString::fromStdString(e.what());
            return false;
        }
    } else {
        // Taken before the copy, to tell new files from kept ones afterwards. A folder that does
        // not exist yet gives an empty list, so every top-level template file counts as copied;
        // files in subfolders are copied but not named.
        const QStringList before = QDir(folder).entryList(QDir::Files);
        if (!CopyFolderFiles(templateFolder, folder, false, error))
            return false;
        for (const QString& name : from.entryList(QDir::Files, QDir::Name))
            if (!before.contains(name))
                copied << name;
    }
    if (!QDir().mkpath(DatabasesMatrixFolder(folder))) {
        error = QStringLiteral("Cannot create the folder %1").arg(DatabasesMatrixFolder(folder));
        return false;
    }
    return true;
}

void WriteTemplateDatabases(const QString& templateFolder, const QString& referenceFolder)
{
    using SuiteSchema::TSuiteBase;
    if (!QDir().mkpath(templateFolder))
        throw std::runtime_error(QStringLiteral("Cannot create the folder %1").arg(templateFolder).toStdString());
    for (const SuiteSchema::TBaseSchema& b : SuiteSchema::AllBases()) {
        const QString file = DatabaseFile(templateFolder, b.Base);
        // Any owner other than Suite marks a reference database, whose rows must come from
        // referenceFolder; the others are written with a fill function that adds no rows.
        const bool reference = b.Owner != SuiteSchema::TBaseOwner::Suite;
        if (!reference) {
            SuiteSchema::WriteDatabaseFile(file, b.Base, [](TDbConnection&) {});
            continue;
        }
        QString error;
        if (!CopyCheckedFile(DatabaseFile(referenceFolder, b.Base), file, error))
            throw std::runtime_error(error.toStdString());
    }
}

// A folder that does not exist gives an empty map, so everything found there later counts as new.
TMatrixFolderState ReadMatrixFolderState(const QString& folder)
{
    TMatrixFolderState state;
    const QDir dir(folder);
    for (const QFileInfo& f : dir.entryInfoList({QStringLiteral("*.mtx")}, QDir::Files, QDir::Name))
        state.insert(f.fileName(), {f.size(), f.lastModified().toMSecsSinceEpoch()});
    return state;
}

// If before holds a.mtx with 100 bytes and now there are a.mtx with 120 bytes and b.mtx, both are
// returned. A matrix that has vanished since is not reported.
QStringList MatricesMadeSince(const TMatrixFolderState& before, const QString& folder)
{
    QStringList made;
    const TMatrixFolderState now = ReadMatrixFolderState(folder);
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (!before.contains(it.key()) || before.value(it.key()) != it.value())
            made << it.key();
    return made;
}

bool CopyMissingMatrices(const QString& sourceFolder, const QString& destinationFolder, QStringList& copied,
                         QString& error, const TMatrixTransfer& transfer)
{
    const QDir from(sourceFolder);
    if (!from.exists())
        return true;
    QStringList names = from.entryList({QStringLiteral("*.mtx")}, QDir::Files, QDir::Name);
    // An Only that holds an empty list lets nothing through, unlike an Only without a value, which
    // lets every matrix through.
    if (transfer.Only)
        names.removeIf([&](const QString& name) { return !transfer.Only->contains(name); });
    if (names.isEmpty())
        return true;
    if (!QDir().mkpath(destinationFolder)) {
        error = QStringLiteral("Cannot create the folder %1").arg(destinationFolder);
        return false;
    }
    bool copying = false;
    for (const QString& name : names) {
        const QString source = from.filePath(name);
        const QString target = QDir(destinationFolder).filePath(name);
        if (QFileInfo::exists(target))
            continue;
        // A matrix is hundreds of megabytes: on one file system both folders share the file.
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0) {
            // A linked name goes into both lists, so copied names everything brought over and
            // Linked the part that shares its file with the source.
            copied << name;
            if (transfer.Linked)
                *transfer.Linked << name;
            continue;
        }
        // Reached when the link fails, for instance between two file systems. The flag keeps
        // BeforeCopy to the first such file, and a transfer made of links alone never calls it.
        if (!copying && transfer.BeforeCopy)
            transfer.BeforeCopy();
        copying = true;
        if (!CopyCheckedFile(source, target, error))
            return false;
        copied << name;
    }
    return true;
}

bool ReplaceFolderCopy(const QString& source, const QString& target, QString& error)
{
    const QString fresh = TemporarySibling(target, QStringLiteral("new"));
    const QString old = TemporarySibling(target, QStringLiteral("old"));
    // Remains of an earlier run that had the same process number would otherwise mix with the new
    // copy.
    QDir(fresh).removeRecursively();
    if (!CopyFolderFiles(source, fresh, true, error)) {
        QDir(fresh).removeRecursively();
        return false;
    }
    QDir(old).removeRecursively();
    // The old folder is moved aside rather than deleted, so that it can return if the next rename
    // fails. A target that does not exist yet skips this step.
    if (QFileInfo::exists(target) && !QDir().rename(target, old)) {
        QDir(fresh).removeRecursively();
        error = QStringLiteral("Cannot replace the folder %1").arg(target);
        return false;
    }
    if (!QDir().rename(fresh, target)) {
        // Brings the previous folder back under its name; when there was none, this rename simply
        // fails.
        QDir().rename(old, target);
        QDir(fresh).removeRecursively();
        error = QStringLiteral("Cannot replace the folder %1").arg(target);
        return false;
    }
    QDir(old).removeRecursively();
    return true;
}

// "/data/Databases/" gives "/data/DatabasesCopy" and the link "/data/lab.udl" gives
// "/data/labCopy". NormalFolder has to drop the trailing slash first, or the copy would be named
// "Copy" inside the folder itself.
QString CopyFolderName(const QString& databasesFolder)
{
    if (IsServerFolder(databasesFolder)) {
        const QFileInfo link(NormalFolder(databasesFolder));
        return QDir(link.absolutePath()).filePath(link.completeBaseName() + QStringLiteral("Copy"));
    }
    return NormalFolder(databasesFolder) + QStringLiteral("Copy");
}

TCopyWithoutCalculations CreateDBCopyWithoutCalc(const QString& source)
{
    TCopyWithoutCalculations result;
    const QString from = NormalFolder(source);
    result.Copy = CopyFolderName(from);
    if (from.isEmpty() || DatabaseFiles(from).isEmpty()) {
        result.Error = QStringLiteral("The folder %1 holds no databases").arg(from);
        // A server that cannot be reached is not one without databases: its reason is told.
        if (IsServerFolder(from)) {
            try {
                // The connection is opened only for the message of its exception and is dropped at
                // once; if it opens, the text set above stays.
                TDbConnection::Open(SuiteCopy::ServerLink(from, SuiteSchema::TSuiteBase::Materials));
            } catch (const EDatabaseError& e) {
                result.Error = QString::fromUtf8(e.what());
            }
        }
        return result;
    }
    if (QFileInfo::exists(result.Copy)) {
        result.Error = QStringLiteral("The folder %1 exists already").arg(result.Copy);
        return result;
    }
    // Lying beside the final folder, the working folder can be renamed into place without moving
    // file contents again.
    const QString work = TemporarySibling(result.Copy, QStringLiteral("part"));
    QDir(work).removeRecursively();
    QString error;
    bool ok = true;
    if (IsServerFolder(from)) {
        // The server's rows go into database files of the copy; the matrices lie beside the link.
        try {
            SuiteCopy::CopyDatabases(from, work, {});
        } catch (const std::exception& e) {
            ok = false;
            error = QString::fromStdString(e.what());
        }
        const QString matrices = DatabasesMatrixFolder(from);
        if (ok && QFileInfo(matrices).isDir())
            ok = CopyFolderFiles(matrices, DatabasesMatrixFolder(work), true, error);
    } else {
        ok = CopyFolderFiles(from, work, true, error);
    }
    if (ok) {
        try {
            // A table dropped from a database of the folder is made again in the copy (empty), as
            // a connection of the folder would; the deletions below reach every table.
            for (SuiteSchema::TSuiteBase base : TGeodraftDatabases::ConnectedBases())
                if (QFileInfo::exists(DatabaseFile(work, base)))
                    OpenFolderDatabase(work, base);
            // The numbers are gathered in a block of their own, so that both connections and their
            // queries are gone before the deletion works on the same files.
            std::vector<int> detectors;
            std::vector<int> analyzers;
            {
                // The lists as the copy holds them: the source is never opened here.
                TDbConnection det = OpenFolderDatabase(work, SuiteSchema::TSuiteBase::Detectors);
                QSqlQuery q = det.Query(QStringLiteral("SELECT Det_N FROM Detectors ORDER BY rowid"));
                while (q.next())
                    detectors.push_back(q.value(0).toInt());
                TDbConnection anl = OpenFolderDatabase(work, SuiteSchema::TSuiteBase::Analyzers);
                QSqlQuery a = anl.Query(QStringLiteral("SELECT N_Anal FROM Analyzer_Data ORDER BY rowid"));
                while (a.next())
                    analyzers.push_back(a.value(0).toInt());
            }
            // Only the matrix folder of the copy is handed over, so the deletion is not given the
            // source's matrix files.
            TSetupDeletion deletion(work, {DatabasesMatrixFolder(work)});
            const TDeletionResult done = deletion.DeleteCalculations(detectors, analyzers);
            // A matrix file that stays behind would leave a calculation in the copy, so this
            // counts as a failure of the whole copy although the rows are gone.
            if (!done.FilesFailed.isEmpty()) {
                ok = false;
                error = QStringLiteral("Cannot remove the matrix files %1").arg(done.FilesFailed.join(QStringLiteral(", ")));
            }
        } catch (const std::exception& e) {
            ok = false;
            error = QString::fromStdString(e.what());
        }
    }
    if (ok && !QDir().rename(work, result.Copy)) {
        ok = false;
        error = QStringLiteral("Cannot create the folder %1").arg(result.Copy);
    }
    if (!ok) {
        QDir(work).removeRecursively();
        result.Error = error;
        return result;
    }
    result.Created = true;
    return result;
}
