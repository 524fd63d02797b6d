/*
 * Checks how ConnectToBase finds and opens a database: through a link file, a database file in the
 * given folder, the folder kept in the registry, or a file the user picks. The tests build small
 * SQLite files whose one Marker row holds the file's own name, so reading that row through the
 * returned connection tells which file was opened. TScriptedChooser takes the place of the dialogs
 * and TMessageRecorder collects the messages, so each test can also check what the user would have
 * seen. TPrivateConfig has to come first in a test, because the registry lives in the config
 * folder it redirects.
 */
#include "CConnectedToBase.h"

#include "AppPaths.h"
#include "MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Opening a path that does not exist yet creates the file, but its folder must already be there.
void MakeDatabase(const QString& file)
{
    TDbConnection db = TDbConnection::OpenSQLite(file);
    db.Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS Marker (Name TEXT)"));
    // Emptying the table keeps it at one row if the same file is prepared twice, so Marker cannot
    // read an old name.
    db.Execute(QStringLiteral("DELETE FROM Marker"));
    db.Execute(QStringLiteral("INSERT INTO Marker (Name) VALUES (?)"), {QFileInfo(file).fileName()});
}

// Works only on files prepared by MakeDatabase; for dir/Other.sqlite it gives "Other.sqlite",
// without the folder.
QString Marker(TDbConnection& db) { return db.Scalar(QStringLiteral("SELECT Name FROM Marker")).toString(); }

// Sets nothing but the data source, and does not check that the database exists, which lets tests
// write links that lead nowhere.
void MakeLink(const QString& link, const QString& database)
{
    TDbLink l;
    l.DataSource = database;
    WriteLinkFile(link, l);
}

// A chooser with a scripted answer that records what it was asked.
class TScriptedChooser final : public IDatabaseChooser {
public:
    // Construction puts this object in force and remembers the chooser before it, which the
    // destructor puts back. Nested choosers must therefore end in reverse order, as local
    // variables do.
    explicit TScriptedChooser(QString answer) : FAnswer(std::move(answer)) { FOld = SetDatabaseChooser(this); }
    ~TScriptedChooser() override { SetDatabaseChooser(FOld); }
    QString ChooseDatabaseFile(const QString& title, const QString&) override
    {
        // Recorded before answering, so a test can check both the wording and how many times the
        // question was asked.
        Titles << title;
        return FAnswer;
    }
    void EditLink(const QString& linkFile) override
    {
        Edited << linkFile;
        // Without a handler the link file stays as it was, like an editor closed with no change
        // made.
        if (OnEdit)
            OnEdit(linkFile);
    }
    QStringList Titles;
    QStringList Edited;
    std::function<void(const QString&)> OnEdit;

private:
    QString FAnswer;
    // Not owned, only kept to be put back.
    IDatabaseChooser* FOld;
};

// The user's config folder (where the suite's registry lives) moved into a temporary folder.
class TPrivateConfig {
public:
    TPrivateConfig() : FOld(qgetenv("XDG_CONFIG_HOME")) { qputenv("XDG_CONFIG_HOME", QFile::encodeName(FDir.path())); }
    // The destructor body runs before the members are destroyed, so the variable stops naming the
    // temporary folder before that folder is deleted.
    ~TPrivateConfig() { qputenv("XDG_CONFIG_HOME", FOld); }

private:
    QTemporaryDir FDir;
    QByteArray FOld;
};

// With both a link and a database file in the folder the link wins. Once it is deleted, the same
// call falls through to Materials.sqlite.
TEST(ConnectToBase, FindsTheLinkBeforeTheDatabaseFileBesideTheProgram)
{
    TPrivateConfig config;
    QTemporaryDir dir;
    MakeDatabase(dir.filePath(QStringLiteral("Materials.sqlite")));
    MakeDatabase(dir.filePath(QStringLiteral("Other.sqlite")));
    // The odd case is deliberate: a search for "Materials" has to find materials.UDL even where
    // file names are case-sensitive.
    MakeLink(dir.filePath(QStringLiteral("materials.UDL")), dir.filePath(QStringLiteral("Other.sqlite")));

    TMessageRecorder messages;
    QString name = QStringLiteral("Materials");
    QString folder = dir.path();
    std::optional<TDbConnection> db;
    ASSERT_TRUE(ConnectToBase(name, folder, QStringLiteral("secret"), QString(), db, false));
    EXPECT_EQ(Marker(*db), QStringLiteral("Other.sqlite"));

    QFile::remove(dir.filePath(QStringLiteral("materials.UDL")));
    // db still holds the first connection here, so success has to replace it, which the marker
    // then proves.
    ASSERT_TRUE(ConnectToBase(name, folder, QString(), QString(), db, false));
    EXPECT_EQ(Marker(*db), QStringLiteral("Materials.sqlite"));
    EXPECT_TRUE(messages.Messages().empty());
}

TEST(ConnectToBase, FallsBackToTheRegistryFolderKeepingDir)
{
    TPrivateConfig config;
    QTemporaryDir program, databases;
    MakeDatabase(databases.filePath(QStringLiteral("Materials.sqlite")));
    // The key is the fourth argument of ConnectToBase with \DataBase added: "\Suite" leads to
    // "\Suite\DataBase".
    WriteRegistryValue(QStringLiteral("\\Suite\\DataBase"), QStringLiteral("Directory"), databases.path());

    QString name = QStringLiteral("Materials");
    QString folder = program.path();
    std::optional<TDbConnection> db;
    ASSERT_TRUE(ConnectToBase(name, folder, QString(), QStringLiteral("\\Suite"), db, true));
    EXPECT_EQ(Marker(*db), QStringLiteral("Materials.sqlite"));
    // The folder is passed by reference and may be changed, as it is for a chosen file; a hit in
    // the registry folder must leave it alone.
    EXPECT_EQ(folder, program.path());
}

TEST(ConnectToBase, NothingFoundSilentlyAsksNothing)
{
    TPrivateConfig config;
    QTemporaryDir dir;
    TMessageRecorder messages;
    // The chooser has an answer ready, so an empty Titles list shows that the silent flag
    // suppressed the question itself.
    TScriptedChooser chooser(dir.filePath(QStringLiteral("x.sqlite")));
    QString name = QStringLiteral("Materials");
    QString folder = dir.path();
    std::optional<TDbConnection> db;
    EXPECT_FALSE(ConnectToBase(name, folder, QString(), QString(), db, true));
    EXPECT_FALSE(db.has_value());
    EXPECT_TRUE(chooser.Titles.isEmpty());
    EXPECT_TRUE(messages.Messages().empty());
}

// Only the extension decides. Mat.old.sqlite connects and cuts the name at the first dot, giving
// "Mat"; readme.txt is refused although its folder is called "mdb and udl"; an .mdb file is
// refused too. A refusal leaves name and folder as they were.
TEST(ConnectToBase, AChosenFileIsClassifiedByItsExtension)
{
    TPrivateConfig config;
    QTemporaryDir empty, data;
    MakeDatabase(data.filePath(QStringLiteral("Mat.old.sqlite")));
    QDir(data.path()).mkdir(QStringLiteral("mdb and udl"));
    struct Case {
        QString chosen;
        bool connected;
        QString name, folder;
    };
    const Case cases[] = {
        {data.filePath(QStringLiteral("Mat.old.sqlite")), true, QStringLiteral("Mat"), data.path()},
        {data.filePath(QStringLiteral("mdb and udl/readme.txt")), false, QStringLiteral("Materials"), empty.path()},
        {data.filePath(QStringLiteral("Materials.mdb")), false, QStringLiteral("Materials"), empty.path()},
    };
    for (const Case& c : cases) {
        TMessageRecorder messages;
        TScriptedChooser chooser(c.chosen);
        QString name = QStringLiteral("Materials");
        QString folder = empty.path();
        std::optional<TDbConnection> db;
        EXPECT_EQ(ConnectToBase(name, folder, QString(), QString(), db, false), c.connected) << c.chosen.toStdString();
        // Comparing with a one-element list also proves that a refused choice is not followed by a
        // second question.
        EXPECT_EQ(chooser.Titles, QStringList{QStringLiteral("Select database file or udl file for Materials.mdb")});
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(folder, c.folder);
        if (!c.connected) {
            // The message names the files that were looked for and are missing.
            ASSERT_EQ(messages.Texts().size(), 1);
            const QString text = messages.Texts().constFirst();
            EXPECT_TRUE(text.startsWith(QStringLiteral("Error connection to Materials.mdb database\n"))) << text.toStdString();
            for (const char* file : {"Materials.udl", "Materials.sqlite"})
                EXPECT_TRUE(text.contains(QDir::toNativeSeparators(QDir(empty.path()).filePath(QString::fromLatin1(file)))))
                    << text.toStdString();
        }
    }
    // The case of the extension does not matter, and "udl" or "sqlite" elsewhere in the path
    // counts for nothing.
    EXPECT_EQ(ClassifyDatabaseFile(QStringLiteral("a/B.UDL")), TDatabaseFileKind::Link);
    EXPECT_EQ(ClassifyDatabaseFile(QStringLiteral("a/B.Sqlite")), TDatabaseFileKind::Database);
    EXPECT_EQ(ClassifyDatabaseFile(QStringLiteral("udl/sqlite.txt")), TDatabaseFileKind::None);
}

TEST(ConnectToBase, ABrokenLinkIsOfferedForEditingAndTriedOnceMore)
{
    TPrivateConfig config;
    QTemporaryDir dir;
    MakeDatabase(dir.filePath(QStringLiteral("Good.sqlite")));
    const QString link = dir.filePath(QStringLiteral("Materials.udl"));
    // The link itself is found but its target is not, so the failure leads to editing the link
    // rather than to choosing another file.
    MakeLink(link, dir.filePath(QStringLiteral("missing/Nowhere.sqlite")));

    TMessageRecorder messages;
    TScriptedChooser chooser{QString()};
    // Plays the user who corrects the link in the editor; the second attempt then reads the
    // rewritten file.
    chooser.OnEdit = [&](const QString& file) { MakeLink(file, dir.filePath(QStringLiteral("Good.sqlite"))); };
    QString name = QStringLiteral("Materials");
    QString folder = dir.path();
    std::optional<TDbConnection> db;
    ASSERT_TRUE(ConnectToBase(name, folder, QString(), QString(), db, false));
    EXPECT_EQ(Marker(*db), QStringLiteral("Good.sqlite"));
    // One entry means the editor was opened once, for the link that failed.
    EXPECT_EQ(chooser.Edited, QStringList{link});
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Please, check parameters for Materials.mdb connection!")});
}

// A link names where its database lives: when that file is missing (or is no database) nothing is
// created there, the database of the registry's folder does not take its place, and the failure
// names the link and the file.
TEST(ConnectToBase, ALinkToAMissingDatabaseCreatesNothingAndLooksNowhereElse)
{
    TPrivateConfig config;
    QTemporaryDir program, databases, elsewhere;
    // A usable database of the right name in the registry folder is the bait: if the search went
    // on after the broken link, the call would succeed.
    MakeDatabase(elsewhere.filePath(QStringLiteral("Materials.sqlite")));
    // An empty fourth argument to ConnectToBase leaves just "\DataBase" as the key.
    WriteRegistryValue(QStringLiteral("\\DataBase"), QStringLiteral("Directory"), elsewhere.path());
    // SQLite itself accepts a file of zero bytes as a new, empty database, so this case needs a
    // check of its own before opening.
    QFile empty(databases.filePath(QStringLiteral("Empty.sqlite")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    struct Case {
        const char* What;
        QString Target;
        const char* Reason;
    };
    const Case cases[] = {
        {"missing", databases.filePath(QStringLiteral("Materials.sqlite")), "does not exist"},
        {"empty file", empty.fileName(), "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        MakeLink(program.filePath(QStringLiteral("Materials.udl")), c.Target);
        for (const bool silent : {true, false}) {
            TMessageRecorder messages;
            QString name = QStringLiteral("Materials");
            QString folder = program.path();
            std::optional<TDbConnection> db;
            EXPECT_FALSE(ConnectToBase(name, folder, QString(), QString(), db, silent));
            EXPECT_FALSE(db.has_value());
            // The reason is kept for the caller even in silent mode, where no message would carry
            // it.
            const QString why = ConnectToBaseFailure();
            EXPECT_TRUE(why.contains(QDir::toNativeSeparators(program.filePath(QStringLiteral("Materials.udl")))))
                << why.toStdString();
            EXPECT_TRUE(why.contains(c.Target) && why.contains(QString::fromLatin1(c.Reason))) << why.toStdString();
            if (!silent) {
                EXPECT_TRUE(messages.Texts().last().contains(why)) << messages.Texts().join('|').toStdString();
            }
        }
    }
    // Opening a missing SQLite file would normally create it; after both silent and loud attempts
    // it must still be absent, and the empty file still empty.
    EXPECT_FALSE(QFileInfo::exists(databases.filePath(QStringLiteral("Materials.sqlite"))));
    EXPECT_EQ(QFileInfo(empty.fileName()).size(), 0);
}

} // namespace
