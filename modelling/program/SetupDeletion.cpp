#include "SetupDeletion.h"

#include "MainDB.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <map>
#include <optional>

using SuiteSchema::TSuiteBase;

namespace {

QString Alias(TSuiteBase base)
{
    switch (base) {
    case TSuiteBase::Configs: return QStringLiteral("cfg");
    case TSuiteBase::Detectors: return QStringLiteral("det");
    case TSuiteBase::Analyzers: return QStringLiteral("anl");
    case TSuiteBase::Collimators: return QStringLiteral("col");
    case TSuiteBase::ResMatrices: return QStringLiteral("mtx");
    case TSuiteBase::OrvellasDB: return QStringLiteral("orv");
    case TSuiteBase::AppSpecsDB: return QStringLiteral("app");
    case TSuiteBase::Objects: return QStringLiteral("obj");
    case TSuiteBase::Patterns: return QStringLiteral("pat");
    default: return QStringLiteral("db%1").arg(static_cast<int>(base));
    }
}

// "(?,?,?)" for n values.
QString Placeholders(std::size_t n)
{
    QStringList marks;
    for (std::size_t i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
}

template <typename T> QVariantList Values(const std::vector<T>& values)
{
    QVariantList list;
    for (const T& v : values)
        list << QVariant::fromValue(v);
    return list;
}

// The template table of an object's N_Pattern that holds the object's parameters, if any.
QString PatternTable(int pattern)
{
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

// One command: one connection with the databases it touches attached, one transaction, the
// statements logged, the matrix files collected for removal after the commit.
class TSetupDeletion::TWork
{
public:
    TWork(const QString& folder, const std::vector<TSuiteBase>& bases, QStringList& log)
        : FLog(log)
    {
        log.clear();
        for (TSuiteBase base : bases) {
            const QString file = DatabaseFile(folder, base);
            if (!QFileInfo(file).isFile())
                throw EDatabaseMissing(QStringLiteral("The database %1 does not exist").arg(file).toStdString());
        }
        TDbLink link;
        link.DataSource = DatabaseFile(folder, bases.front());
        FDb.emplace(TDbConnection::OpenExisting(link));
        FNames[bases.front()] = QStringLiteral("main");
        for (std::size_t i = 1; i < bases.size(); ++i) {
            FDb->Execute(QStringLiteral("ATTACH DATABASE ? AS %1").arg(Alias(bases[i])),
                         {DatabaseFile(folder, bases[i])});
            FNames[bases[i]] = Alias(bases[i]);
        }
        FTransaction.emplace(*FDb);
    }

    // A table of a base, qualified for the statements.
    QString T(TSuiteBase base, const char* table) const
    {
        return FNames.at(base) + QLatin1Char('.') + QString::fromLatin1(table);
    }

    QSqlQuery Query(const QString& sql, const QVariantList& params = {})
    {
        FLog << sql;
        return FDb->Query(sql, params);
    }
    bool Exists(const QString& sql, const QVariantList& params)
    {
        FLog << sql;
        return FDb->Scalar(sql, params).isValid();
    }
    void Run(const QString& sql, const QVariantList& params)
    {
        FLog << sql;
        Result.Rows += FDb->Execute(sql, params);
    }

    std::vector<qint64> Ids(const QString& sql, const QVariantList& params)
    {
        std::vector<qint64> ids;
        QSqlQuery q = Query(sql, params);
        while (q.next())
            ids.push_back(q.value(0).toLongLong());
        return ids;
    }

    // Collects the matrix files of the Matrix_Main rows that match, then deletes the rows.
    void DeleteMatrixRows(const QString& where, const QVariantList& params)
    {
        QSqlQuery q = Query(QStringLiteral("SELECT File_Name FROM %1 WHERE %2").arg(T(TSuiteBase::ResMatrices, "Matrix_Main"), where),
                            params);
        while (q.next())
            FMatrixFiles << q.value(0).toString();
        q.finish();
        Run(QStringLiteral("DELETE FROM %1 WHERE %2").arg(T(TSuiteBase::ResMatrices, "Matrix_Main"), where), params);
    }

    // The detector's response (its points go by the cascade). An older detectors database may
    // lack the table: there is no response to delete then.
    void DeleteResponseRow(int detector)
    {
        if (Exists(QStringLiteral("SELECT 1 FROM %1 WHERE type = 'table' AND name = 'Main_Calc_Results'")
                       .arg(T(TSuiteBase::Detectors, "sqlite_master")),
                   {}))
            Run(QStringLiteral("DELETE FROM %1 WHERE Det_N = ?").arg(T(TSuiteBase::Detectors, "Main_Calc_Results")), {detector});
    }

    // The spectra of configurations, then the configurations.
    void DeleteConfigurations(const std::vector<qint64>& ids)
    {
        if (ids.empty())
            return;
        const QString in = Placeholders(ids.size());
        Run(QStringLiteral("DELETE FROM %1 WHERE Config_ID IN %2").arg(T(TSuiteBase::AppSpecsDB, "AppSpecs"), in), Values(ids));
        Run(QStringLiteral("DELETE FROM %1 WHERE Config_ID IN %2").arg(T(TSuiteBase::OrvellasDB, "Orvellas"), in), Values(ids));
        Run(QStringLiteral("DELETE FROM %1 WHERE ID IN %2").arg(T(TSuiteBase::Configs, "Config"), in), Values(ids));
    }

    // Commits, then removes the matrix files of the deleted rows from every matrix folder.
    TDeletionResult Finish(const QStringList& matrixFolders)
    {
        FTransaction->Commit();
        FTransaction.reset();
        for (const QString& name : FMatrixFiles) {
            // A name from the database names a file of the matrix folder, never a path elsewhere.
            if (name.isEmpty() || QFileInfo(name).fileName() != name || name == QLatin1String(".") ||
                name == QLatin1String("..") || name.contains(QLatin1Char('\\'))) {
                Result.FilesFailed << name;
                continue;
            }
            for (const QString& folder : matrixFolders) {
                const QString file = QDir(folder).filePath(name);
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

    TDeletionResult Result;

private:
    QStringList& FLog;
    std::optional<TDbConnection> FDb;
    std::optional<TTransaction> FTransaction;
    std::map<TSuiteBase, QString> FNames;
    QStringList FMatrixFiles;
};

TSetupDeletion::TSetupDeletion(QString databasesFolder, QStringList matrixFolders)
    : FDatabasesFolder(std::move(databasesFolder))
    , FMatrixFolders(std::move(matrixFolders))
{
}

std::vector<qint64> TSetupDeletion::ConfigIds(int detector, int collimator, int object)
{
    QStringList conditions;
    QVariantList params;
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
    if (conditions.isEmpty())
        return {};
    TWork w(FDatabasesFolder, {TSuiteBase::Configs}, FStatements);
    return w.Ids(QStringLiteral("SELECT ID FROM main.Config WHERE %1 ORDER BY ID").arg(conditions.join(QStringLiteral(" OR "))),
                 params);
}

TDeletionResult TSetupDeletion::DeleteDetector(int detector)
{
    TWork w(FDatabasesFolder,
            {TSuiteBase::Detectors, TSuiteBase::Configs, TSuiteBase::ResMatrices, TSuiteBase::OrvellasDB,
             TSuiteBase::AppSpecsDB},
            FStatements);
    if (!w.Exists(QStringLiteral("SELECT 1 FROM %1 WHERE Det_N = ?").arg(w.T(TSuiteBase::Detectors, "Detectors")), {detector}))
        return {};
    w.Result.Found = true;
    w.DeleteConfigurations(
        w.Ids(QStringLiteral("SELECT ID FROM %1 WHERE Det_N = ? ORDER BY ID").arg(w.T(TSuiteBase::Configs, "Config")), {detector}));
    w.DeleteMatrixRows(QStringLiteral("N_Det = ?"), {detector});
    w.DeleteResponseRow(detector);
    w.Run(QStringLiteral("DELETE FROM %1 WHERE Det_N = ?").arg(w.T(TSuiteBase::Detectors, "Detectors")), {detector});
    return w.Finish(FMatrixFolders);
}

TDeletionResult TSetupDeletion::DeleteResponse(int detector)
{
    TWork w(FDatabasesFolder,
            {TSuiteBase::Detectors, TSuiteBase::Configs, TSuiteBase::ResMatrices, TSuiteBase::OrvellasDB,
             TSuiteBase::AppSpecsDB},
            FStatements);
    if (!w.Exists(QStringLiteral("SELECT 1 FROM %1 WHERE Det_N = ?").arg(w.T(TSuiteBase::Detectors, "Detectors")), {detector}))
        return {};
    w.Result.Found = true;
    w.DeleteConfigurations(
        w.Ids(QStringLiteral("SELECT ID FROM %1 WHERE Det_N = ? ORDER BY ID").arg(w.T(TSuiteBase::Configs, "Config")), {detector}));
    w.DeleteMatrixRows(QStringLiteral("N_Det = ?"), {detector});
    w.DeleteResponseRow(detector);
    return w.Finish(FMatrixFolders);
}

TDeletionResult TSetupDeletion::DeleteAnalyzer(int analyzer)
{
    TWork w(FDatabasesFolder, {TSuiteBase::Analyzers, TSuiteBase::ResMatrices}, FStatements);
    if (!w.Exists(QStringLiteral("SELECT 1 FROM %1 WHERE N_Anal = ?").arg(w.T(TSuiteBase::Analyzers, "Analyzer_Data")), {analyzer}))
        return {};
    w.Result.Found = true;
    w.DeleteMatrixRows(QStringLiteral("N_Anal = ?"), {analyzer});
    w.Run(QStringLiteral("DELETE FROM %1 WHERE N_Anal = ?").arg(w.T(TSuiteBase::Analyzers, "Analyzer_Data")), {analyzer});
    return w.Finish(FMatrixFolders);
}

TDeletionResult TSetupDeletion::DeleteCollimator(int collimator)
{
    TWork w(FDatabasesFolder, {TSuiteBase::Collimators}, FStatements);
    if (!w.Exists(QStringLiteral("SELECT 1 FROM %1 WHERE Coll_N = ?").arg(w.T(TSuiteBase::Collimators, "Collimators")), {collimator}))
        return {};
    w.Result.Found = true;
    w.Run(QStringLiteral("DELETE FROM %1 WHERE Coll_N = ?").arg(w.T(TSuiteBase::Collimators, "Collimators")), {collimator});
    return w.Finish(FMatrixFolders);
}

TDeletionResult TSetupDeletion::DeleteMatrix(int detector, int analyzer)
{
    TWork w(FDatabasesFolder, {TSuiteBase::ResMatrices}, FStatements);
    if (!w.Exists(QStringLiteral("SELECT 1 FROM %1 WHERE N_Det = ? AND N_Anal = ?").arg(w.T(TSuiteBase::ResMatrices, "Matrix_Main")),
                  {detector, analyzer}))
        return {};
    w.Result.Found = true;
    w.DeleteMatrixRows(QStringLiteral("N_Det = ? AND N_Anal = ?"), {detector, analyzer});
    return w.Finish(FMatrixFolders);
}

TDeletionResult TSetupDeletion::DeleteObject(int object)
{
    TWork w(FDatabasesFolder,
            {TSuiteBase::Objects, TSuiteBase::Patterns, TSuiteBase::Configs, TSuiteBase::OrvellasDB,
             TSuiteBase::AppSpecsDB},
            FStatements);
    QSqlQuery q = w.Query(QStringLiteral("SELECT N_Pattern, N_Sample FROM %1 WHERE N_Object = ?").arg(w.T(TSuiteBase::Objects, "Objects")),
                          {object});
    if (!q.next())
        return {};
    const int pattern = q.value(0).toInt();
    const QVariant root = q.value(1);
    q.finish();
    w.Result.Found = true;

    const QString table = PatternTable(pattern);
    if (!table.isEmpty())
        w.Run(QStringLiteral("DELETE FROM pat.%1 WHERE Object_N = ?").arg(table), {object});
    w.DeleteConfigurations(
        w.Ids(QStringLiteral("SELECT ID FROM %1 WHERE Object_N = ? ORDER BY ID").arg(w.T(TSuiteBase::Configs, "Config")), {object}));

    // The samples of the object's tree: its root and every component below it.
    std::vector<qint64> parts;
    if (!root.isNull())
        parts = w.Ids(QStringLiteral("WITH RECURSIVE parts(id) AS (SELECT ? UNION SELECT c.N_SampleComponent FROM %1 c "
                                     "JOIN parts ON c.N_Sample = parts.id) SELECT id FROM parts ORDER BY id")
                          .arg(w.T(TSuiteBase::Objects, "SampleComponents")),
                      {root});
    w.Run(QStringLiteral("DELETE FROM %1 WHERE N_Object = ?").arg(w.T(TSuiteBase::Objects, "Objects")), {object});
    if (!parts.empty())
        w.Run(QStringLiteral("DELETE FROM %1 WHERE N_Sample IN %2").arg(w.T(TSuiteBase::Objects, "Sample"), Placeholders(parts.size())),
              Values(parts));
    return w.Finish(FMatrixFolders);
}

TDeletionResult TSetupDeletion::DeleteConfiguration(qint64 id)
{
    TWork w(FDatabasesFolder, {TSuiteBase::Configs, TSuiteBase::OrvellasDB, TSuiteBase::AppSpecsDB, TSuiteBase::Objects},
            FStatements);
    QSqlQuery q = w.Query(QStringLiteral("SELECT Source_N FROM %1 WHERE ID = ?").arg(w.T(TSuiteBase::Configs, "Config")), {id});
    if (!q.next())
        return {};
    const QVariant group = q.value(0);
    q.finish();
    w.Result.Found = true;
    w.DeleteConfigurations({id});
    // A source group that another configuration still uses stays.
    if (!group.isNull() &&
        !w.Exists(QStringLiteral("SELECT 1 FROM %1 WHERE Source_N = ?").arg(w.T(TSuiteBase::Configs, "Config")), {group}))
        w.Run(QStringLiteral("DELETE FROM %1 WHERE N_Source = ?").arg(w.T(TSuiteBase::Objects, "Source")), {group});
    return w.Finish(FMatrixFolders);
}

TDeletionResult TSetupDeletion::DeleteCalculations(const std::vector<int>& detectors, const std::vector<int>& analyzers)
{
    TWork w(FDatabasesFolder, {TSuiteBase::Configs, TSuiteBase::ResMatrices, TSuiteBase::OrvellasDB, TSuiteBase::AppSpecsDB},
            FStatements);
    w.Result.Found = true;
    if (detectors.empty())
        return w.Finish(FMatrixFolders);
    const QString dets = Placeholders(detectors.size());
    if (!analyzers.empty())
        w.DeleteMatrixRows(QStringLiteral("N_Det IN %1 AND N_Anal IN %2").arg(dets, Placeholders(analyzers.size())),
                           Values(detectors) + Values(analyzers));
    w.DeleteConfigurations(
        w.Ids(QStringLiteral("SELECT ID FROM %1 WHERE Det_N IN %2 ORDER BY ID").arg(w.T(TSuiteBase::Configs, "Config"), dets),
              Values(detectors)));
    return w.Finish(FMatrixFolders);
}
