#include "AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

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
