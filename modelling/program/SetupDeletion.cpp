/*
 * Deletes detectors, analyzers, collimators, objects, configurations and matrices together with
 * the rows in other databases that depend on them. Each command builds a TWork, which opens the
 * databases it names and starts a transaction on each, then checks that the record exists, runs
 * its deletions and calls Finish. Finish commits and afterwards removes the matrix files whose
 * names were collected. Leaving a command earlier, by return or exception, lets the transactions
 * roll back. The order in which a command names its databases sets the commit order, and the
 * statement log is shared by all commands and restarted by each.
 */
#include "SetupDeletion.h"

#include "MainDB.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <memory>
#include <utility>

using SuiteSchema::TSuiteBase;

namespace {

// "(?,?,?)" for n values.
QString Placeholders(std::size_t n)
{
    // For 0 the result is "()", which is no usable list for IN, so callers test for an empty
    // vector first.
    QStringList marks;
    for (std::size_t i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
}

template <typename T> QVariantList Values(const std::vector<T>& values)
{
    // The order of the values is kept, since they are bound by position to the marks from
    // Placeholders.
    QVariantList list;
    for (const T& v : values)
        list << QVariant::fromValue(v);
    return list;
}

// The template table of an object's N_Pattern that holds the object's parameters, if any.
QString PatternTable(int pattern)
{
    // A table name cannot be bound as a parameter and goes into the SQL text, so it comes from
    // these fixed names only. Other pattern numbers give an empty name, and DeleteObject then
    // skips the step.
    switch (pattern) {
    case 1: return QStringLiteral("Cone");
    case 4: return QStringLiteral("Cistern");
    case 9: return QStringLiteral("Corner");
    case 10: return QStringLiteral("DoubleTShape");
    case 15: return QStringLiteral("ExpPlate");
    default: return {};
    }
}

} // namespace

// One command: a connection to each database it touches, each with its transaction, the
// statements logged, the matrix files collected for removal after the commits.
class TSetupDeletion::TWork
{
public:
    // All connections are opened before the first transaction starts, so a database that cannot be
    // opened stops the command before any change. The order of bases is kept in both vectors, and
    // Finish relies on it.
    TWork(const TOpener& open, const std::vector<TSuiteBase>& bases, QStringList& log)
        : FLog(log)
    {
        // The log belongs to the caller and holds the statements of the latest command alone.
        log.clear();
        for (TSuiteBase base : bases)
            FDbs.emplace_back(base, std::make_unique<TDbConnection>(open(base)));
        for (auto& [base, db] : FDbs)
            FTransactions.push_back(std::make_unique<TTransaction>(*db));
    }

    QSqlQuery Query(TSuiteBase base, const QString& sql, const QVariantList& params = {})
    {
        FLog << sql;
        return Db(base).Query(sql, params);
    }
    bool Exists(TSuiteBase base, const QString& sql, const QVariantList& params)
    {
        // The SQL passed in should select a constant such as 1, because the answer comes from
        // whether a value is returned, not from what it is.
        FLog << sql;
        return Db(base).Scalar(sql, params).isValid();
    }
    void Run(TSuiteBase base, const QString& sql, const QVariantList& params)
    {
        // Logged before it runs, so a statement that throws is the last entry of the log.
        FLog << sql;
        // The row count grows here only. The reading helpers do not add to it.
        Result.Rows += Db(base).Execute(sql, params);
    }

    std::vector<qint64> Ids(TSuiteBase base, const QString& sql, const QVariantList& params)
    {
        // All ids are fetched before returning, so no query is left open on the connection when
        // the caller starts deleting.
        std::vector<qint64> ids;
        QSqlQuery q = Query(base, sql, params);
        while (q.next())
            ids.push_back(q.value(0).toLongLong());
        return ids;
    }

    // Collects the matrix files of the Matrix_Main rows that match, then deletes the rows.
    void DeleteMatrixRows(const QString& where, const QVariantList& params)
    {
        // The file names have to be read first, since they are gone with the rows. The same
        // condition and parameters serve both statements, so the files collected are those of the
        // rows deleted.
        QSqlQuery q = Query(TSuiteBase::ResMatrices, QStringLiteral("SELECT File_Name FROM Matrix_Main WHERE %1").arg(where),
                            params);
        while (q.next())
            FMatrixFiles << q.value(0).toString();
        // Releases the finished query before the delete runs on the same connection and table.
        q.finish();
        Run(TSuiteBase::ResMatrices, QStringLiteral("DELETE FROM Matrix_Main WHERE %1").arg(where), params);
    }

    // The detector's response (its points go by the cascade). An older detectors database may
    // lack the table: there is no response to delete then.
    void DeleteResponseRow(int detector)
    {
        if (Db(TSuiteBase::Detectors).HasTable(QStringLiteral("Main_Calc_Results")))
            Run(TSuiteBase::Detectors, QStringLiteral("DELETE FROM Main_Calc_Results WHERE Det_N = ?"), {detector});
    }

    // The spectra of configurations, then the configurations.
    void DeleteConfigurations(const std::vector<qint64>& ids)
    {
        // Returning here avoids an empty IN list, and also means the three databases are not
        // looked up when there is nothing to delete.
        if (ids.empty())
            return;
        // One mark list and the same ids serve all three deletions. The command must have named
        // AppSpecsDB, OrvellasDB and Configs, otherwise Db throws.
        const QString in = Placeholders(ids.size());
        Run(TSuiteBase::AppSpecsDB, QStringLiteral("DELETE FROM AppSpecs WHERE Config_ID IN %1").arg(in), Values(ids));
        Run(TSuiteBase::OrvellasDB, QStringLiteral("DELETE FROM Orvellas WHERE Config_ID IN %1").arg(in), Values(ids));
        Run(TSuiteBase::Configs, QStringLiteral("DELETE FROM Config WHERE ID IN %1").arg(in), Values(ids));
    }

    // Commits the databases in the reverse of the order they were named, which puts what depends on
    // a row before the row (spectra before configurations, configurations before the detector):
    // should a later commit fail, no row is left naming one that is gone. Then removes the matrix
    // files of the deleted rows from every matrix folder.
    TDeletionResult Finish(const QStringList& matrixFolders)
    {
        // DeleteDetector names Detectors first and AppSpecsDB last, so AppSpecsDB is committed
        // first and Detectors last. When a commit throws, the file removal below is not reached.
        for (auto it = FTransactions.rbegin(); it != FTransactions.rend(); ++it)
            (*it)->Commit();
        FTransactions.clear();
        for (const QString& name : FMatrixFiles) {
            // A name from the database names a file of the matrix folder, never a path elsewhere.
            if (name.isEmpty() || QFileInfo(name).fileName() != name || name == QLatin1String(".") ||
                name == QLatin1String("..") || name.contains(QLatin1Char('\\'))) {
                // The rows are already committed at this point, so a refused name is reported in
                // the result instead of thrown.
                Result.FilesFailed << name;
                continue;
            }
            for (const QString& folder : matrixFolders) {
                const QString file = QDir(folder).filePath(name);
                // A matrix need not be present in every folder, so an absent file is no failure.
                // This also covers two rows that named the same file: once it is removed, the
                // second pass finds nothing.
                if (!QFileInfo::exists(file))
                    continue;
                if (QFile::remove(file))
                    Result.FilesRemoved << file;
                else
                    Result.FilesFailed << file;
            }
        }
        return Result;
    }

    // Public because the commands set Found themselves and Run adds to Rows. Finish returns a copy
    // with the file lists filled in.
    TDeletionResult Result;

private:
    TDbConnection& Db(TSuiteBase base)
    {
        // A base the command did not name ends in the exception below, which catches a statement
        // sent to a database that has no transaction here.
        for (auto& [b, db] : FDbs)
            if (b == base)
                return *db;
        throw EDatabaseError(QStringLiteral("The database %1 is not open for this command")
                                 .arg(SuiteSchema::Schema(base).BaseName)
                                 .toStdString());
    }

    // Only a reference: the list must outlive this object.
    QStringList& FLog;
    // The order is that of the command's list, and each transaction at the same position in
    // FTransactions belongs to the connection here.
    std::vector<std::pair<TSuiteBase, std::unique_ptr<TDbConnection>>> FDbs;
    // Rolled back unless committed: destroyed before the connections.
    std::vector<std::unique_ptr<TTransaction>> FTransactions;
    // File names as stored in Matrix_Main, unchecked until Finish goes through them.
    QStringList FMatrixFiles;
};

TSetupDeletion::TSetupDeletion(QString databasesFolder, QStringList matrixFolders)
    : FMatrixFolders(std::move(matrixFolders))
{
    // The folder is kept inside the function, and each command calls it once per database, so
    // connections last no longer than one command.
    FOpen = [folder = std::move(databasesFolder)](TSuiteBase base) {
        // For a file folder the missing file is reported here with its full path. A server schema
        // has no file to look for, so that case goes straight to OpenExisting.
        if (!IsServerFolder(folder)) {
            const QString file = DatabaseFile(folder, base);
            if (!QFileInfo(file).isFile())
                throw EDatabaseMissing(QStringLiteral("The database %1 does not exist").arg(file).toStdString());
        }
        return TDbConnection::OpenExisting(FolderDatabaseLink(folder, base));
    };
}

TSetupDeletion::TSetupDeletion(TOpener open, QStringList matrixFolders)
    : FOpen(std::move(open))
    , FMatrixFolders(std::move(matrixFolders))
{
}

std::vector<qint64> TSetupDeletion::ConfigIds(int detector, int collimator, int object)
{
    QStringList conditions;
    QVariantList params;
    // A negative number means the criterion is not given. Condition and parameter are added
    // together, which keeps marks and values in step. For detector 3, collimator -1 and object 7
    // the condition is "Det_N = ? OR Object_N = ?" with 3 and 7.
    if (detector >= 0) {
        conditions << QStringLiteral("Det_N = ?");
        params << detector;
    }
    if (object >= 0) {
        conditions << QStringLiteral("Object_N = ?");
        params << object;
    }
    if (collimator >= 0) {
        conditions << QStringLiteral("Col_N = ?");
        params << collimator;
    }
    // Without any criterion the answer is no configuration, not all of them, and the SQL would
    // have an empty WHERE.
    if (conditions.isEmpty())
        return {};
    // This work only reads, so it ends without Finish and its transaction is never committed.
    TWork w(FOpen, {TSuiteBase::Configs}, FStatements);
    return w.Ids(TSuiteBase::Configs,
                 QStringLiteral("SELECT ID FROM Config WHERE %1 ORDER BY ID").arg(conditions.join(QStringLiteral(" OR "))),
                 params);
}

TDeletionResult TSetupDeletion::DeleteDetector(int detector)
{
    return DeleteDetectorWork(detector, true);
}

TDeletionResult TSetupDeletion::DeleteResponse(int detector)
{
    // The detector's own row stays, but its configurations, their spectra and its matrices go
    // along with the response.
    return DeleteDetectorWork(detector, false);
}

TDeletionResult TSetupDeletion::DeleteDetectorWork(int detector, bool withDetector)
{
    // Detectors stands first so that it is committed last, after everything that refers to the
    // detector.
    TWork w(FOpen,
            {TSuiteBase::Detectors, TSuiteBase::Configs, TSuiteBase::ResMatrices, TSuiteBase::OrvellasDB,
             TSuiteBase::AppSpecsDB},
            FStatements);
    // An unknown detector returns an unfilled result. Finish is not called, so nothing is
    // committed and no file is touched.
    if (!w.Exists(TSuiteBase::Detectors, QStringLiteral("SELECT 1 FROM Detectors WHERE Det_N = ?"), {detector}))
        return {};
    w.Result.Found = true;
    w.DeleteConfigurations(
        w.Ids(TSuiteBase::Configs, QStringLiteral("SELECT ID FROM Config WHERE Det_N = ? ORDER BY ID"), {detector}));
    w.DeleteMatrixRows(QStringLiteral("N_Det = ?"), {detector});
    w.DeleteResponseRow(detector);
    // The detector's row is the last to go, after the rows that carry its number.
    if (withDetector)
        w.Run(TSuiteBase::Detectors, QStringLiteral("DELETE FROM Detectors WHERE Det_N = ?"), {detector});
    return w.Finish(FMatrixFolders);
}

TDeletionResult TSetupDeletion::DeleteAnalyzer(int analyzer)
{
    // Analyzers is named first and so committed after the matrices that carry the analyzer's
    // number.
    TWork w(FOpen, {TSuiteBase::Analyzers, TSuiteBase::ResMatrices}, FStatements);
    if (!w.Exists(TSuiteBase::Analyzers, QStringLiteral("SELECT 1 FROM Analyzer_Data WHERE N_Anal = ?"), {analyzer}))
        return {};
    w.Result.Found = true;
    w.DeleteMatrixRows(QStringLiteral("N_Anal = ?"), {analyzer});
    w.Run(TSuiteBase::Analyzers, QStringLiteral("DELETE FROM Analyzer_Data WHERE N_Anal = ?"), {analyzer});
    return w.Finish(FMatrixFolders);
}

TDeletionResult TSetupDeletion::DeleteCollimator(int collimator)
{
    // With a single database and no matrix names collected, Finish has only one commit to do.
    TWork w(FOpen, {TSuiteBase::Collimators}, FStatements);
    if (!w.Exists(TSuiteBase::Collimators, QStringLiteral("SELECT 1 FROM Collimators WHERE Coll_N = ?"), {collimator}))
        return {};
    w.Result.Found = true;
    w.Run(TSuiteBase::Collimators, QStringLiteral("DELETE FROM Collimators WHERE Coll_N = ?"), {collimator});
    return w.Finish(FMatrixFolders);
}

TDeletionResult TSetupDeletion::DeleteMatrix(int detector, int analyzer)
{
    TWork w(FOpen, {TSuiteBase::ResMatrices}, FStatements);
    if (!w.Exists(TSuiteBase::ResMatrices, QStringLiteral("SELECT 1 FROM Matrix_Main WHERE N_Det = ? AND N_Anal = ?"),
                  {detector, analyzer}))
        return {};
    w.Result.Found = true;
    // The condition covers every row of the pair, so several matrices stored for the same detector
    // and analyzer go together.
    w.DeleteMatrixRows(QStringLiteral("N_Det = ? AND N_Anal = ?"), {detector, analyzer});
    return w.Finish(FMatrixFolders);
}

TDeletionResult TSetupDeletion::DeleteObject(int object)
{
    TWork w(FOpen,
            {TSuiteBase::Objects, TSuiteBase::Patterns, TSuiteBase::Configs, TSuiteBase::OrvellasDB,
             TSuiteBase::AppSpecsDB},
            FStatements);
    // Pattern and root sample are read before any deletion, because they are lost with the
    // object's row and both are needed below.
    QSqlQuery q = w.Query(TSuiteBase::Objects, QStringLiteral("SELECT N_Pattern, N_Sample FROM Objects WHERE N_Object = ?"),
                          {object});
    if (!q.next())
        return {};
    const int pattern = q.value(0).toInt();
    // Kept as a variant so that an object without a sample, which is null, stays distinct from
    // sample number 0.
    const QVariant root = q.value(1);
    q.finish();
    w.Result.Found = true;

    const QString table = PatternTable(pattern);
    if (!table.isEmpty())
        w.Run(TSuiteBase::Patterns, QStringLiteral("DELETE FROM %1 WHERE Object_N = ?").arg(table), {object});
    w.DeleteConfigurations(
        w.Ids(TSuiteBase::Configs, QStringLiteral("SELECT ID FROM Config WHERE Object_N = ? ORDER BY ID"), {object}));

    // The samples of the object's tree: its root and every component below it.
    std::vector<qint64> parts;
    // The query starts at the root and adds components level by level: root 5 with components 6
    // and 7, and 8 below 6, gives 5, 6, 7 and 8. UNION drops ids already found, so a component
    // used twice appears once and a circular tree still ends.
    if (!root.isNull())
        parts = w.Ids(TSuiteBase::Objects,
                      QStringLiteral("WITH RECURSIVE parts(id) AS (SELECT CAST(? AS BIGINT) UNION SELECT "
                                     "c.N_SampleComponent FROM SampleComponents c JOIN parts ON c.N_Sample = parts.id) "
                                     "SELECT id FROM parts ORDER BY id"),
                      {root});
    // The object names its root sample, so its row goes before the samples do.
    w.Run(TSuiteBase::Objects, QStringLiteral("DELETE FROM Objects WHERE N_Object = ?"), {object});
    if (!parts.empty())
        w.Run(TSuiteBase::Objects, QStringLiteral("DELETE FROM Sample WHERE N_Sample IN %1").arg(Placeholders(parts.size())),
              Values(parts));
    return w.Finish(FMatrixFolders);
}

TDeletionResult TSetupDeletion::DeleteConfiguration(qint64 id)
{
    // The source group is committed last: a configuration never names a group that is gone.
    TWork w(FOpen, {TSuiteBase::Objects, TSuiteBase::Configs, TSuiteBase::OrvellasDB, TSuiteBase::AppSpecsDB},
            FStatements);
    // The source group has to be read now, as the configuration that names it is deleted below.
    QSqlQuery q = w.Query(TSuiteBase::Configs, QStringLiteral("SELECT Source_N FROM Config WHERE ID = ?"), {id});
    if (!q.next())
        return {};
    const QVariant group = q.value(0);
    q.finish();
    w.Result.Found = true;
    // Deleting comes before the check for other users of the group, so this configuration does not
    // count itself. With group 4 shared by configurations 10 and 11, deleting 10 keeps the group,
    // and deleting 11 afterwards removes it.
    w.DeleteConfigurations({id});
    // A source group that another configuration still uses stays.
    if (!group.isNull() && !w.Exists(TSuiteBase::Configs, QStringLiteral("SELECT 1 FROM Config WHERE Source_N = ?"), {group}))
        w.Run(TSuiteBase::Objects, QStringLiteral("DELETE FROM Source WHERE N_Source = ?"), {group});
    return w.Finish(FMatrixFolders);
}

TDeletionResult TSetupDeletion::DeleteCalculations(const std::vector<int>& detectors, const std::vector<int>& analyzers)
{
    TWork w(FOpen, {TSuiteBase::Configs, TSuiteBase::ResMatrices, TSuiteBase::OrvellasDB, TSuiteBase::AppSpecsDB},
            FStatements);
    // There is no single record to look for here, so Found is set even when no row matches.
    w.Result.Found = true;
    // No detectors means nothing to delete. The test also keeps an empty IN list out of the
    // statements below.
    if (detectors.empty())
        return w.Finish(FMatrixFolders);
    const QString dets = Placeholders(detectors.size());
    // Matrices need both lists, so without analyzers they stay while the configurations still go.
    // Values follow the marks: detectors 1 and 2 with analyzer 5 give "N_Det IN (?,?) AND N_Anal
    // IN (?)" bound to 1, 2, 5.
    if (!analyzers.empty())
        w.DeleteMatrixRows(QStringLiteral("N_Det IN %1 AND N_Anal IN %2").arg(dets, Placeholders(analyzers.size())),
                           Values(detectors) + Values(analyzers));
    // Configurations are chosen by detector alone, whatever analyzers were passed.
    w.DeleteConfigurations(w.Ids(TSuiteBase::Configs,
                                 QStringLiteral("SELECT ID FROM Config WHERE Det_N IN %1 ORDER BY ID").arg(dets),
                                 Values(detectors)));
    return w.Finish(FMatrixFolders);
}
