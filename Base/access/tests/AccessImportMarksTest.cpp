// What killed Access imports leave in a databases folder: removed by the next import when nothing
// holds their mark, kept while the importing program or its reading process runs; the files of
// imports killed at every point of their run are gone after the next import, which makes the
// whole database.
#include "AccessImportMarks.h"
#include "AccessImport.h"
#include "AccessTestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <optional>
#include <unistd.h>

namespace {

using SuiteSchema::TSuiteBase;

QStringList ListedFiles(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

void TouchFile(const QTemporaryDir& dir, const QString& name)
{
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// The files of an import: the mark, the database and what SQLite and the schema writer add.
QStringList FilesOfImport(const QString& mark)
{
    return {mark, mark + ".part", mark + ".part.tmp", mark + ".part.tmp-journal"};
}

TEST(AccessImportMarks, FilesOfImportsNobodyRunsAreRemovedAndNoOthers)
{
    // Files that are no import's stay whatever happens.
    const QStringList others = {"Materials.mdb",
                                "Materials.sqlite",
                                "Detectors.sqlite-journal",
                                ".Materials.sqlite.notes",
                                ".Materials.sqlite.ab.txt",
                                ".Lab.sqlite.Ab12Cd",
                                ".hidden"};
    struct TCase
    {
        const char* Name;
        QStringList Left; // files a killed import left
        bool Held;        // by a running import (the program, or its reading process only)
        bool ByReaderOnly;
    };
    const TCase cases[] = {
        {"a killed import's files", FilesOfImport(".Materials.sqlite.Ab12Cd"), false, false},
        {"files whose mark was removed already", FilesOfImport(".Materials.sqlite.Ab12Cd").mid(1), false,
         false},
        {"another base's import", FilesOfImport(".Detectors.sqlite.x9Y8z7"), false, false},
        {"an earlier release's files",
         {".Materials.sqlite.QwErTy", ".Materials.sqlite.QwErTy.tmp", ".Materials.sqlite.QwErTy-journal"},
         false,
         false},
        {"a running import's files", {}, true, false},
        {"the files of a reading process whose program was killed", {}, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        for (const QString& name : others)
            TouchFile(dir, name);
        std::optional<TImportMark> program, reader;
        QStringList left = c.Left;
        if (c.Held) {
            program.emplace(TImportMark::Create(dir.path(), TSuiteBase::Materials));
            std::optional<TImportMark> held = TImportMark::HoldFor(program->Database());
            ASSERT_TRUE(held);
            reader.emplace(std::move(*held));
            left = FilesOfImport(QFileInfo(program->Path()).fileName());
            if (c.ByReaderOnly)
                program.reset();
        }
        for (const QString& name : left)
            if (!QFileInfo::exists(dir.filePath(name)))
                TouchFile(dir, name);

        RemoveAbandonedImports(dir.path());
        QStringList expected = others;
        if (c.Held)
            expected << left;
        expected.sort();
        EXPECT_EQ(ListedFiles(dir), expected);
        if (c.Held) {
            // Once its processes are gone, the next import removes them.
            program.reset();
            reader.reset();
            RemoveAbandonedImports(dir.path());
            QStringList rest = others;
            rest.sort();
            EXPECT_EQ(ListedFiles(dir), rest);
        }
    }
}

// The command that imports a folder, killed with its reading process at every point of the
// import's run: the next import removes what they left and makes the whole database.
TEST(AccessImportMarks, AnImportKilledAtAnyPointLeavesNothingAfterTheNextImport)
{
    const QString program = QDir(QStringLiteral(SUITE_BIN_DIR)).filePath("ImportAccess");
    // A process group of its own, so that the reading process it starts dies with it.
    const auto ownGroup = [] { ::setpgid(0, 0); };
    const auto killedAt = [&](int killAfter) {
        SCOPED_TRACE(killAfter);
        QTemporaryDir dir;
        const QString access = dir.filePath("Materials.mdb");
        ASSERT_TRUE(QFile::copy(SuiteAccessFile("Materials.mdb"), access));
        QProcess import;
        import.setChildProcessModifier(ownGroup);
        import.start(program, {dir.path()});
        ASSERT_TRUE(import.waitForStarted());
        if (killAfter >= 0) {
            ::usleep(static_cast<useconds_t>(killAfter) * 1000);
        } else {
            while (import.state() == QProcess::Running && !import.readAllStandardOutput().contains("rows"))
                import.waitForReadyRead(100);
        }
        const auto group = static_cast<pid_t>(import.processId());
        ::kill(-group, SIGKILL);
        import.waitForFinished();
        // The reading process dies on its own time: the next import comes once it is gone.
        for (int waited = 0; ::kill(-group, 0) == 0 && waited < 5000; waited += 10)
            ::usleep(10000);

        const TAccessImportSummary summary = ImportAccessDatabase(access, TSuiteBase::Materials);
        EXPECT_EQ(ListedFiles(dir), (QStringList{"Materials.mdb", "Materials.sqlite"}));
        TDbLink link;
        link.DataSource = summary.Target;
        EXPECT_EQ(TDbConnection::OpenExisting(link).Scalar("SELECT count(*) FROM EnergySections").toInt(), 9365);
    };
    // Milliseconds after the start; -1: once the reading has reported its first table. Each in a
    // folder of its own, at once.
    std::vector<std::future<void>> runs;
    for (const int killAfter : {0, 40, 80, 150, 250, 400, -1})
        runs.push_back(std::async(std::launch::async, killedAt, killAfter));
    for (auto& run : runs)
        run.get();
}

} // namespace
