#include "AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class AppPathsTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");

    void SetUp() override
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
        QDir().mkpath(home.filePath("run"));
        QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.filePath("run")));
    }
    void TearDown() override
    {
        qputenv("XDG_CONFIG_HOME", oldConfig);
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
    }
};

TEST_F(AppPathsTest, SettingsGoBesideTheProgramWhenWritable)
{
    const QString beside = QDir(ProgramDir()).filePath("apppaths-test.ini");
    QFile::remove(beside);
    const bool programDirWritable = QFileInfo(ProgramDir()).isWritable();
    const QString path = SettingsFilePath("apppaths-test.ini");
    EXPECT_EQ(path, programDirWritable ? beside : QDir(UserConfigDir()).filePath("apppaths-test.ini"));

    // a user copy that exists wins over a program folder without one
    const QString user = QDir(UserConfigDir()).filePath("apppaths-test.ini");
    QFile f(user);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(SettingsFilePath("apppaths-test.ini"), user);
    EXPECT_TRUE(UserConfigDir().startsWith(home.path()));
}

TEST_F(AppPathsTest, RegistryValuesKeepTheirPaths)
{
    EXPECT_EQ(ReadRegistryValue("\\DataBase", "Directory", "none").toString(), "none");
    WriteRegistryValue("\\DataBase", "Directory", "/data/bases");
    EXPECT_EQ(ReadRegistryValue("/DataBase/", "Directory").toString(), "/data/bases");
}

TEST_F(AppPathsTest, AConfigFolderThatCannotBeMadeStopsNothingThatOnlyReads)
{
    // A config place under a plain file can never be made (as under a read-only home).
    QFile blocker(home.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("blocker/config")));

    EXPECT_EQ(ReadRegistryValue("\\DataBase", "Directory", "none").toString(), "none");
    QString path;
    EXPECT_NO_THROW(path = SettingsFilePath("apppaths-test.ini"));
    EXPECT_EQ(path, QDir(ProgramDir()).filePath("apppaths-test.ini"));
    EXPECT_THROW(WriteRegistryValue("\\DataBase", "Directory", "/data"), EPathError);
    EXPECT_FALSE(QFileInfo::exists(home.filePath("blocker/config")));
}

TEST_F(AppPathsTest, RuntimeFolderIsPrivate)
{
    const QString dir = RuntimeDir();
    EXPECT_TRUE(dir.startsWith(home.filePath("run")));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::chmod(QFile::encodeName(dir).constData(), 0755); // opened by someone: closed again
    EXPECT_EQ(RuntimeDir(), dir);
    ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

} // namespace

namespace {

// A runtime base that another user could write into (here simulated by its mode, as a folder
// owned by another user would be), or none at all: the runtime folder is then a private folder of
// random name in the temporary folder, the same one for every later call.
TEST(RuntimeDir, ABaseOthersCanWriteIsNotUsed)
{
    QTemporaryDir temp;
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const QString open = temp.filePath("open");
    ASSERT_TRUE(QDir().mkpath(open));
    ::chmod(QFile::encodeName(open).constData(), 0777);
    struct TCase {
        const char* Name;
        bool Set;
    };
    for (const TCase& c : {TCase{"open to others", true}, TCase{"unset", false}}) {
        SCOPED_TRACE(c.Name);
        if (c.Set)
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(open));
        else
            qunsetenv("XDG_RUNTIME_DIR");
        const QString dir = RuntimeDir();
        EXPECT_FALSE(dir.startsWith(open)) << dir.toStdString();
        EXPECT_TRUE(dir.startsWith(temp.path())) << dir.toStdString();
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(dir).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, ::getuid());
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(RuntimeDir(), dir);
    }
    // A folder of that name that is not private (as one another user made) is passed over.
    const QString planted = temp.filePath(QStringLiteral("gammasuite-%1-0").arg(::getuid()));
    ASSERT_TRUE(QDir().mkpath(planted));
    ::chmod(QFile::encodeName(planted).constData(), 0777);
    EXPECT_NE(RuntimeDir(), planted);
    EXPECT_EQ(QDir(temp.path()).entryList({QStringLiteral("gammasuite-*")}, QDir::Dirs).size(), 2);
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    qputenv("TMPDIR", oldTemp);
}

// Without a runtime base of the system's, the choice of the runtime folder in the temporary folder
// takes a lock only this user can hold. Another user can take the lock's name in the temporary
// folder, or lock the temporary folder itself (here simulated: a folder in the lock's place, and
// the temporary folder locked by this process through another descriptor), yet a start never waits.
TEST(RuntimeDir, AStartNeverWaitsOnALockAnotherUserHolds)
{
    QTemporaryDir temp;
    QTemporaryDir home;
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray oldTemp = qgetenv("TMPDIR");
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    qunsetenv("XDG_RUNTIME_DIR");
    const QString cache = home.filePath("cache");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    const QString tempLockName = QStringLiteral("gammasuite-%1.lock").arg(::getuid());
    const struct {
        const char* Name;
        bool CacheOpenToOthers;
        bool TempLockNameTaken;
        bool TempLockMade; // the lock was taken on a file of the user's own in the temporary folder
    } cases[] = {
        {"the lock's name in the temporary folder taken", false, true, false},
        {"and the user's cache folder open to others", true, true, false},
        {"the cache open to others, the name free", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir tmp(temp.filePath("tmp-XXXXXX"));
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        QDir().mkpath(cache);
        ::chmod(QFile::encodeName(cache).constData(), c.CacheOpenToOthers ? 0777 : 0700);
        if (c.TempLockNameTaken) {
            ASSERT_TRUE(QDir(tmp.path()).mkdir(tempLockName));
        }
        const int held = ::open(QFile::encodeName(tmp.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

        QElapsedTimer clock;
        clock.start();
        const QString dir = RuntimeDir();
        EXPECT_LT(clock.elapsed(), 3000) << "waited on the temporary folder's lock";
        ::close(held);
        EXPECT_TRUE(dir.startsWith(tmp.path())) << dir.toStdString();
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(dir).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(QFileInfo(tmp.filePath(tempLockName)).isFile(), c.TempLockMade);
        EXPECT_EQ(RuntimeDir(), dir);
    }
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    qputenv("TMPDIR", oldTemp);
    qputenv("XDG_CACHE_HOME", oldCache);
}

// Each test process has folders of its own: the settings a user of this machine has stored (here
// a registry naming a databases folder in a home made for the case) change nothing in a test
// process started from that home.
TEST(TestProcess, IsSealedFromTheUsersFolders)
{
    const QByteArray sealed = qgetenv("SUITE_TEST_SEALED");
    ASSERT_FALSE(sealed.isEmpty());
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        EXPECT_TRUE(qgetenv(name).startsWith(sealed)) << name;
    EXPECT_TRUE(RegistryFile().startsWith(QFile::decodeName(sealed)));
    EXPECT_EQ(ReadRegistryValue("\\DataBase", "Directory", "none").toString(), "none");

    if (qEnvironmentVariableIsSet("SUITE_TEST_PROBE"))
        return; // the child below: the assertions above are what it checks
    QTemporaryDir user;
    ASSERT_TRUE(QDir().mkpath(user.filePath(".config/gammasuite")));
    QFile registry(user.filePath(".config/gammasuite/registry.ini"));
    ASSERT_TRUE(registry.open(QIODevice::WriteOnly));
    registry.write("[DataBase]\nDirectory=/the/users/databases\n");
    registry.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"SUITE_TEST_SEALED", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), user.path());
    env.insert(QStringLiteral("SUITE_TEST_PROBE"), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TestProcess.IsSealedFromTheUsersFolders")});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    EXPECT_EQ(QDir(user.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{".config"});
}

} // namespace
