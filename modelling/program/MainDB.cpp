/*
 * Finds, opens and queries the suite databases, which lie either as files in a folder or as
 * schemas on a database server. The free functions hide that difference: they turn a folder and a
 * base into a link, a file name or an open connection. ConnectAll builds a full set of connections
 * and links in local maps, rewrites the link files, and only then replaces the members. The
 * queries reach their database through Get and the links kept beside it serve OpenAgain, so both
 * need a successful ConnectAll first.
 */
#include "MainDB.h"

#include "SuiteCopy.h"
#include "SuiteLinks.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

#include <algorithm>

using SuiteSchema::TSuiteBase;

namespace {

// Two paths name the same file (the links may hold relative or absolute paths).
bool SameFile(const QString& a, const QString& b)
{
    // The comparison works on path text, so neither file has to exist. "/data/x/../Configs.sqlite"
    // and "/data/Configs.sqlite" match after cleaning, while a symbolic link and its target do
    // not.
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

} // namespace

QString DatabaseFile(const QString& folder, TSuiteBase base)
{
    return QDir(folder).filePath(SuiteSchema::DatabaseFileName(base));
}

bool IsServerFolder(const QString& folder)
{
    return SuiteLinks::IsServerLink(folder);
}

QStringList DatabaseFiles(const QString& folder)
{
    // QDir takes an empty path as the current directory, so without this test the databases of an
    // unrelated folder would be listed.
    if (folder.isEmpty())
        return {};
    if (!IsServerFolder(folder))
        return QDir(folder).entryList({QStringLiteral("*.sqlite")}, QDir::Files, QDir::Name);
    QStringList held;
    try {
        // One connection answers for all bases, because the list of schemas is read instead of
        // opening each base in turn.
        TDbConnection server = TDbConnection::Open(SuiteCopy::ServerLink(folder, TSuiteBase::Materials));
        QStringList schemas;
        QSqlQuery q = server.Query(QStringLiteral("SELECT schema_name FROM information_schema.schemata"));
        while (q.next())
            schemas << q.value(0).toString();
        // Going through the known bases ignores foreign schemas. The result holds file names, as
        // for a folder, so callers can compare both kinds alike.
        for (const SuiteSchema::TBaseSchema& b : SuiteSchema::AllBases())
            if (schemas.contains(DefaultSchema(b.BaseName)))
                held << SuiteSchema::DatabaseFileName(b.Base);
    } catch (const EDatabaseError&) {
        return {}; // a server that cannot be reached holds nothing the programs could use
    }
    return held;
}

bool HoldsDatabase(const QString& folder, TSuiteBase base)
{
    // Each call on a server folder connects and reads the schema list again, so a caller asking
    // about many bases does better with one DatabaseFiles call.
    if (IsServerFolder(folder))
        return DatabaseFiles(folder).contains(SuiteSchema::DatabaseFileName(base));
    return QFileInfo::exists(DatabaseFile(folder, base));
}

std::optional<TDbLink> SuiteServerLink(const QString& suiteFolder, TSuiteBase base)
{
    const QString link = FindLinkFile(suiteFolder, SuiteSchema::Schema(base).BaseName);
    if (link.isEmpty())
        return std::nullopt;
    try {
        const TDbLink named = ReadLinkFile(link);
        // A link to an SQLite file is not a server link. It ends in the same empty result as a
        // missing or unreadable one.
        if (named.Provider != TDbProvider::SQLite)
            return named;
    } catch (const EDatabaseError&) {
    }
    return std::nullopt;
}

TDbLink FolderDatabaseLink(const QString& folder, TSuiteBase base)
{
    if (IsServerFolder(folder))
        return SuiteCopy::ServerLink(folder, base);
    TDbLink link;
    link.DataSource = DatabaseFile(folder, base);
    return link;
}

TDbConnection OpenFolderDatabase(const QString& folder, TSuiteBase base)
{
    // OpenExisting comes first so that a missing database is an error. EnsureSchema then runs
    // before any caller sees the connection.
    TDbConnection db = TDbConnection::OpenExisting(FolderDatabaseLink(folder, base));
    SuiteSchema::EnsureSchema(db, base);
    return db;
}

void CreatePatternsDatabase(const QString& folder)
{
    if (IsServerFolder(folder)) {
        // Open is used here and not OpenExisting, because the schema may still have to be created.
        TDbConnection db = TDbConnection::Open(SuiteCopy::ServerLink(folder, TSuiteBase::Patterns));
        SuiteSchema::EnsureSchema(db, TSuiteBase::Patterns);
        return;
    }
    // The empty callback adds no rows of its own to the new file.
    SuiteSchema::WriteDatabaseFile(DatabaseFile(folder, TSuiteBase::Patterns), TSuiteBase::Patterns,
                                   [](TDbConnection&) {});
}

TGeodraftDatabases::TGeodraftDatabases(TGeodraftPaths paths)
    : FPaths(std::move(paths))
{
}

const std::vector<TSuiteBase>& TGeodraftDatabases::ConnectedBases()
{
    // ConnectAll opens the bases in this order and needs every one of them, so a base added here
    // becomes required in each databases folder.
    static const std::vector<TSuiteBase> bases{TSuiteBase::Materials,  TSuiteBase::Collimators, TSuiteBase::Detectors,
                                               TSuiteBase::Objects,    TSuiteBase::AppSpecsDB,  TSuiteBase::Configs,
                                               TSuiteBase::Analyzers,  TSuiteBase::ResMatrices, TSuiteBase::OrvellasDB,
                                               TSuiteBase::Patterns};
    return bases;
}

std::vector<TSuiteBase> TGeodraftDatabases::LinkedBases()
{
    std::vector<TSuiteBase> bases;
    for (const SuiteSchema::TBaseSchema& b : SuiteSchema::AllBases())
        bases.push_back(b.Base);
    return bases;
}

bool TGeodraftDatabases::HeldOnServerLinks() const
{
    return std::all_of(ConnectedBases().begin(), ConnectedBases().end(),
                       [&](TSuiteBase base) { return SuiteServerLink(FPaths.SuiteFolder, base).has_value(); });
}

QStringList TGeodraftDatabases::ConnectAll(QString& folder, bool rewriteAllLinks)
{
    // The caller's string is changed before anything is opened, so it holds the normalised folder
    // even when a later step throws.
    folder = NormalFolder(folder);
    if (folder.isEmpty())
        folder = FPaths.DefaultDatabasesFolder();

    // A base whose link names a database server is the laboratory's choice, which the programs
    // Geodraft starts follow too: it is reached there, and its link is left as it is, unless every
    // link is written anew for the folder.
    // An unreadable link is written anew.
    const auto serverLink = [&](TSuiteBase base) -> std::optional<TDbLink> {
        return rewriteAllLinks ? std::nullopt : SuiteServerLink(FPaths.SuiteFolder, base);
    };

    std::map<TSuiteBase, std::unique_ptr<TDbConnection>> opened;
    std::map<TSuiteBase, TDbLink> links;
    for (TSuiteBase base : ConnectedBases()) {
        // A server folder overrides the single links. For a file folder "/data", a base whose link
        // names a server is opened there, and one whose link names a file is opened in "/data".
        const TDbLink link = IsServerFolder(folder) ? FolderDatabaseLink(folder, base)
                                                    : serverLink(base).value_or(FolderDatabaseLink(folder, base));
        auto db = std::make_unique<TDbConnection>(TDbConnection::OpenExisting(link));
        // The schema is brought up to date base by base, so the bases opened before a failing one
        // have already been through this step.
        SuiteSchema::EnsureSchema(*db, base);
        opened.emplace(base, std::move(db));
        links.emplace(base, link);
    }

    std::vector<TSuiteBase> toWrite;
    // This goes through all suite bases, including those Geodraft holds no connection to, since
    // the programs it starts follow the links of those too.
    for (TSuiteBase base : LinkedBases()) {
        if (rewriteAllLinks) {
            toWrite.push_back(base);
            continue;
        }
        const QString link = FindLinkFile(FPaths.SuiteFolder, SuiteSchema::Schema(base).BaseName);
        // Stays false when no link file is found, so a missing link is written.
        bool current = false;
        if (!link.isEmpty()) {
            try {
                const TDbLink named = ReadLinkFile(link);
                const TDbLink wanted = FolderDatabaseLink(folder, base);
                // For a server folder the whole connection string must agree. For a file folder a
                // link to any server counts as current and is kept, and a file link must name the
                // same file, relative or absolute.
                if (IsServerFolder(folder))
                    current = ConnectionString(named) == ConnectionString(wanted);
                else
                    current = named.Provider != TDbProvider::SQLite || SameFile(named.DataSource, wanted.DataSource);
            } catch (const EDatabaseError&) {
                current = false; // unreadable: written anew
            }
        }
        if (!current)
            toWrite.push_back(base);
    }
    // The members are still untouched here, so when writing the links throws, the former
    // connections remain in use.
    SuiteLinks::WriteLinks(FPaths.SuiteFolder, folder, toWrite);

    // Replacing the map destroys the former connections. A reference obtained from Get before this
    // call must not be used afterwards.
    FConnections = std::move(opened);
    FLinks = std::move(links);
    FFolder = folder;
    QStringList written;
    for (TSuiteBase base : toWrite)
        written << SuiteLinks::LinkFileName(base);
    return written;
}

TDbConnection TGeodraftDatabases::OpenAgain(TSuiteBase base) const
{
    // The link remembered by ConnectAll is used, not one rebuilt from FFolder, because a base may
    // have been opened on a server while the folder holds files.
    const auto it = FLinks.find(base);
    if (it == FLinks.end())
        throw EDatabaseError(QStringLiteral("The database %1 is not connected")
                                 .arg(SuiteSchema::Schema(base).BaseName)
                                 .toStdString());
    return TDbConnection::OpenExisting(it->second);
}

TDbConnection& TGeodraftDatabases::Get(TSuiteBase base)
{
    const auto it = FConnections.find(base);
    if (it == FConnections.end())
        throw EDatabaseError(QStringLiteral("The database %1 is not connected")
                                 .arg(SuiteSchema::Schema(base).BaseName)
                                 .toStdString());
    // The reference stays good until the next successful ConnectAll or the end of this object.
    return *it->second;
}

std::vector<TListedRecord> TGeodraftDatabases::List(TSuiteBase base, const QString& sql, bool withPattern)
{
    std::vector<TListedRecord> rows;
    QSqlQuery q = Get(base).Query(sql);
    // Columns are read by position: number, name and, when asked for, the pattern. A query given
    // to List must select them in that order. Without withPattern the field keeps its 0.
    while (q.next()) {
        TListedRecord r;
        r.Number = q.value(0).toInt();
        r.Name = q.value(1).toString();
        if (withPattern)
            r.Pattern = q.value(2).toInt();
        rows.push_back(r);
    }
    return rows;
}

std::vector<TListedRecord> TGeodraftDatabases::Detectors()
{
    return List(TSuiteBase::Detectors, QStringLiteral("SELECT Det_N, Name FROM Detectors ORDER BY rowid"));
}

std::vector<TListedRecord> TGeodraftDatabases::Analyzers()
{
    return List(TSuiteBase::Analyzers, QStringLiteral("SELECT N_Anal, Name FROM Analyzer_Data ORDER BY rowid"));
}

std::vector<TListedRecord> TGeodraftDatabases::Collimators()
{
    return List(TSuiteBase::Collimators, QStringLiteral("SELECT Coll_N, Name FROM Collimators ORDER BY rowid"));
}

std::vector<TListedRecord> TGeodraftDatabases::Objects()
{
    return List(TSuiteBase::Objects, QStringLiteral("SELECT N_Object, Name, N_Pattern FROM Objects ORDER BY rowid"),
                true);
}

std::optional<int> TGeodraftDatabases::CollimatorNumber(const QString& name)
{
    // The list is read afresh on each call, and of several names that differ only in case the
    // first in record order wins.
    for (const TListedRecord& c : Collimators())
        if (c.Name.compare(name, Qt::CaseInsensitive) == 0)
            return c.Number;
    return std::nullopt;
}

QString TGeodraftDatabases::FindObjectOfGeometry(const QString& geometryName, const QString& detectorName)
{
    // The search goes from detector name to number, from number and geometry name to object
    // number, and from there to the object's name. When detectors share a name, only the first by
    // rowid is followed.
    const QVariant detector =
        Get(TSuiteBase::Detectors)
            .Scalar(QStringLiteral("SELECT Det_N FROM Detectors WHERE Name = ? ORDER BY rowid"), {detectorName});
    if (!detector.isValid())
        return {};
    const QVariant object = Get(TSuiteBase::Configs)
                                .Scalar(QStringLiteral("SELECT Object_N FROM Config WHERE ConfigName = ? AND "
                                                       "Det_N = ? ORDER BY ID"),
                                        {geometryName, detector});
    // A configuration row may exist without an object, which gives a valid but null value, so both
    // tests are needed.
    if (!object.isValid() || object.isNull())
        return {};
    const QVariant name = Get(TSuiteBase::Objects)
                              .Scalar(QStringLiteral("SELECT Name FROM Objects WHERE N_Object = ?"), {object});
    return name.isValid() ? name.toString() : QString();
}

bool TGeodraftDatabases::HasResponse(int detector)
{
    // One row is enough to answer, so the query stops at the first instead of counting them.
    return Get(TSuiteBase::Detectors)
        .Scalar(QStringLiteral("SELECT 1 FROM Calc_Results WHERE Det_N = ? LIMIT 1"), {detector})
        .isValid();
}

QString TGeodraftDatabases::MatrixFile(int detector, int analyzer, const QString& matrixFolder)
{
    const QString name = Get(TSuiteBase::ResMatrices)
                             .Scalar(QStringLiteral("SELECT File_Name FROM Matrix_Main WHERE N_Det = ? AND N_Anal = ?"),
                                     {detector, analyzer})
                             .toString();
    // No matching row also ends up here as an empty name. A name with a folder part is refused:
    // for "sub/a.mat" fileName gives "a.mat", which differs.
    if (name.isEmpty() || QFileInfo(name).fileName() != name)
        return {};
    const QString file = QDir(matrixFolder).filePath(name);
    return QFileInfo(file).isFile() ? file : QString();
}
