/*
 * Checks that link files lead from a program folder to the suite's databases, whether these are
 * SQLite files or schemas on a PostgreSQL server. Links are written with WriteLinks into a
 * temporary folder and then examined by listing them, by reading them back parsed or raw, or by
 * opening a database through OpenSuiteDatabase. The last test deals with the setting for the
 * databases folder instead; it changes the environment of the whole process and has to put it
 * back.
 */
#include "SuiteLinks.h"

#include "DbLink.h"
#include "TestPgServer.h"

#include <QDir>
#include <QFile>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using SuiteSchema::TSuiteBase;

namespace {

std::vector<TSuiteBase> allBases()
{
    std::vector<TSuiteBase> bases;
    for (const SuiteSchema::TBaseSchema& b : SuiteSchema::AllBases())
        bases.push_back(b.Base);
    return bases;
}

// Gives the data source as it is stored. ReadLinkFile returns the resolved path, so it cannot show
// whether a link is relative. The result is null when the key is absent.
QString rawDataSource(const QString& linkFile)
{
    QFile f(linkFile);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll().mid(2); // after the byte-order mark
    // The size counts bytes while fromUtf16 wants 16-bit units, hence the halving. With the mark
    // cut off, the units are read in the machine's own byte order.
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    const qsizetype at = text.indexOf(QStringLiteral("Data Source="));
    // 12 is the length of "Data Source=". The value runs to the first carriage return, or to the
    // end of the text if there is none.
    return at < 0 ? QString() : text.mid(at + 12).section(QLatin1Char('\r'), 0, 0);
}

// Links name the databases folder relative to the program folder when it lies inside it, so that a
// moved program folder keeps its links, and by its absolute path when it lies elsewhere.
TEST(SuiteLinks, LinksNameEveryDatabaseOfTheFolder)
{
    QTemporaryDir program, elsewhere;
    struct Case
    {
        QString Databases;
        QString Written; // what the link holds for Detectors
    };
    const std::vector<Case> cases = {
        {program.filePath(QStringLiteral("Databases")), QStringLiteral("Databases/Detectors.sqlite")},
        {elsewhere.path(), QDir(elsewhere.path()).filePath(QStringLiteral("Detectors.sqlite"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Databases.toStdString());
        SuiteLinks::WriteLinks(program.path(), c.Databases, allBases());
        for (const SuiteSchema::TBaseSchema& b : SuiteSchema::AllBases()) {
            const TDbLink link =
                ReadLinkFile(QDir(program.path()).filePath(b.BaseName + QStringLiteral(".udl")));
            EXPECT_EQ(link.Provider, TDbProvider::SQLite);
            // Both cases read back as full paths; the relative form shows only in the raw text
            // checked after the loop.
            EXPECT_EQ(link.DataSource, QDir(c.Databases).filePath(b.BaseName + QStringLiteral(".sqlite")));
        }
        EXPECT_EQ(rawDataSource(QDir(program.path()).filePath(QStringLiteral("Detectors.udl"))), c.Written);
    }
}

TEST(SuiteLinks, LinkInOtherLetterCaseIsReplaced)
{
    QTemporaryDir program;
    QFile old(QDir(program.path()).filePath(QStringLiteral("detectors.udl")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("Provider=SQLite;Data Source=/nowhere/Detectors.sqlite\n");
    old.close();
    SuiteLinks::WriteLinks(program.path(), program.filePath(QStringLiteral("Databases")),
                           {TSuiteBase::Detectors});
    // Where the file system tells letter case apart, a plain write would leave detectors.udl
    // beside Detectors.udl, so the folder must list the new name alone.
    EXPECT_EQ(QDir(program.path()).entryList({QStringLiteral("*.udl")}, QDir::Files),
              QStringList{QStringLiteral("Detectors.udl")});
}

// A program opens a database through its link whatever the letter case of the link's name, and
// finds it with the suite's tables.
TEST(SuiteLinks, OpeningThroughALinkBringsTheDatabaseToTheSchema)
{
    QTemporaryDir program, databases;
    SuiteLinks::WriteLinks(program.path(), databases.path(), {TSuiteBase::Objects});
    // Name and extension both change case, so a lookup by the exact name would miss the file on a
    // case-sensitive file system.
    QDir(program.path()).rename(QStringLiteral("Objects.udl"), QStringLiteral("objects.UDL"));
    TDbConnection db = SuiteLinks::OpenSuiteDatabase(program.path(), TSuiteBase::Objects);
    EXPECT_EQ(db.Description(), QDir(databases.path()).filePath(QStringLiteral("Objects.sqlite")));
    EXPECT_GE(db.Database().record(QStringLiteral("Objects")).indexOf(QStringLiteral("N_Pattern")), 0);

    try {
        // Only the Objects link was written above, so this must fail, and the message must name
        // the link file that was wanted.
        SuiteLinks::OpenSuiteDatabase(program.path(), TSuiteBase::Configs);
        ADD_FAILURE() << "a missing link must be an error";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf(QStringLiteral("Configs.udl")), -1) << e.what();
    }
}

// Every database of the suite may be kept on a server: its link naming the server's schema opens,
// the first time with the schema made, and then as an existing database with its tables.
TEST(SuiteLinks, EveryDatabasesLinkAcceptsAServer)
{
    SUITE_REQUIRE_PG();
    QTemporaryDir program;
    const QString server = program.filePath(QStringLiteral("lab.udl"));
    WriteLinkFile(server, TestPg::NewDatabase());
    // The second argument is a link file here, not a folder: the links written from it must carry
    // the server over.
    SuiteLinks::WriteLinks(program.path(), server, allBases());
    for (const SuiteSchema::TBaseSchema& b : SuiteSchema::AllBases()) {
        SCOPED_TRACE(b.BaseName.toStdString());
        const QString linkFile = QDir(program.path()).filePath(SuiteLinks::LinkFileName(b.Base));
        ASSERT_EQ(ReadLinkFile(linkFile).Provider, TDbProvider::PostgreSQL);
        // The returned connection is a temporary, closed before OpenExisting connects to the same
        // schema on the next line.
        SuiteLinks::OpenSuiteDatabase(program.path(), b.Base);
        TDbConnection db = TDbConnection::OpenExisting(ReadLinkFile(linkFile));
        EXPECT_TRUE(db.IsServer());
        EXPECT_TRUE(db.Description().contains(u'.' + b.BaseName.toLower() + QStringLiteral(" on the server ")))
            << db.Description().toStdString();
        const QStringList tables = db.Tables();
        for (const SuiteSchema::TTable& t : b.Tables)
            EXPECT_TRUE(tables.contains(t.Name, Qt::CaseInsensitive)) << t.Name.toStdString();
        // The loop above checks nothing for a base that lists no tables, so an empty server schema
        // has to be caught here.
        EXPECT_FALSE(tables.isEmpty());
    }
}

TEST(SuiteLinks, DatabasesFolderIsASettingWithTheProgramFolderDefault)
{
    QTemporaryDir home;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // Settings are now looked up under a new, empty folder, so the first check sees the default
    // whatever the user has configured.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    EXPECT_EQ(SuiteLinks::DatabasesFolder(), SuiteLinks::DefaultDatabasesFolder());
    EXPECT_TRUE(SuiteLinks::DefaultDatabasesFolder().endsWith(QStringLiteral("/Databases")));
    // The trailing slash must be gone when the folder is read back.
    SuiteLinks::SetDatabasesFolder(home.filePath(QStringLiteral("lab/DataBases/")));
    EXPECT_EQ(SuiteLinks::DatabasesFolder(), home.filePath(QStringLiteral("lab/DataBases")));
    // A null value means the variable was not set at all, which differs from set but empty, so it
    // is removed rather than set to an empty string.
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

} // namespace
