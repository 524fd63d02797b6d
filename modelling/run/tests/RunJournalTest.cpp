// The clean-up of a killed modelling run at the next start: it removes a row only while the row is
// still the run's own (a later run may have taken its numbers), tells what it removed and nothing
// when it removed nothing, and first ends a program of the run that outlived it, never another
// process that has its id now.

#include "RunJournal.h"

#include "ExampleDatabases.h"
#include "GeodraftTestFolder.h"
#include "Publication.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

using B = SuiteSchema::TSuiteBase;

namespace {

// The numbers a later run stored its rows under.
constexpr int kConfig = 3, kGroup = 3, kCopy = 50;

class TJournalFixture
{
public:
    TJournalFixture()
        : Dbs(Folder.CopyExampleDatabases(QStringLiteral("Databases")))
        , Objects(TGeodraftTestFolder::Open(Dbs, B::Objects))
        , Configs(TGeodraftTestFolder::Open(Dbs, B::Configs))
        , Orvellas(TGeodraftTestFolder::Open(Dbs, B::OrvellasDB))
        , AppSpecs(TGeodraftTestFolder::Open(Dbs, B::AppSpecsDB))
        , Journals(RunJournalFolder(Dbs))
    {
        QDir().mkpath(Journals);
    }

    // A whole run stored under the numbers above: its scaled copy, its source group, its
    // configuration and both programs' rows.
    void StoreLaterRun()
    {
        Objects.Execute(QStringLiteral("INSERT INTO SampleEnergySpectrum (N_EnergySpectrum, EnergySpectrum, Comments) "
                                       "VALUES (?, '661.657:2.5 ', ?)"),
                        {kCopy, QStringLiteral("Soil___") + kScaledUnit});
        const int sample = Objects.Scalar(QStringLiteral("SELECT N_Sample FROM Source WHERE N_Source = 2")).toInt();
        Objects.Execute(QStringLiteral("INSERT INTO Source (N_Source, Name_Source, N_Sample, N_EnergySpectrum, Enabled) "
                                       "VALUES (?, 'Soil', ?, ?, 0)"),
                        {kGroup, sample, kCopy});
        Configs.Execute(QStringLiteral("INSERT INTO Config (ID, ConfigName, Det_N, Col_N, Object_N, Source_N, X, Y, Z, "
                                       "Phi, Theta, Vector) VALUES (?, 'later', 1, 1, 2, ?, 0, 0, -8, 0, 0, 1)"),
                        {kConfig, kGroup});
        Orvellas.Execute(QStringLiteral("INSERT INTO Orvellas (Config_ID, nPeaks) VALUES (?, 1)"), {kConfig});
        AppSpecs.Execute(QStringLiteral("INSERT INTO AppSpecs (Config_ID, N_Anal, Efficiencies_txt) VALUES (?, 1, '')"),
                         {kConfig});
    }

    // The journal of a run whose process has ended (started at no time any process starts).
    QString WriteJournal(int config, int group, const std::vector<int>& copies, qint64 childPid = 0,
                         quint64 childStart = 0)
    {
        QProcess ended;
        ended.start(QStringLiteral("true"), {});
        EXPECT_TRUE(ended.waitForFinished(10000));
        const qint64 pid = ended.processId() > 0 ? ended.processId() : 999999;
        QJsonObject journal{{QStringLiteral("pid"), pid},
                            {QStringLiteral("start"), QStringLiteral("1")},
                            {QStringLiteral("configId"), config},
                            {QStringLiteral("sourceGroup"), group}};
        QJsonArray list;
        for (const int copy : copies)
            list.append(copy);
        journal[QStringLiteral("copies")] = list;
        if (childPid > 0)
            journal[QStringLiteral("child")] =
                QJsonObject{{QStringLiteral("pid"), childPid}, {QStringLiteral("start"), QString::number(childStart)}};
        const QString path = QDir(Journals).filePath(QStringLiteral("run-%1.json").arg(pid));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(journal).toJson());
        return path;
    }

    QStringList Clean() { return CleanInterruptedRuns(Journals, {Objects, Configs, Orvellas, AppSpecs}, false); }

    // The rows of the later run that are there: configuration, physical and instrument spectra,
    // source rows, copy.
    std::vector<int> LaterRows()
    {
        const auto count = [](TDbConnection& db, const char* sql, int key) {
            return db.Scalar(QString::fromLatin1(sql), {key}).toInt();
        };
        return {count(Configs, "SELECT COUNT(*) FROM Config WHERE ID = ?", kConfig),
                count(Orvellas, "SELECT COUNT(*) FROM Orvellas WHERE Config_ID = ?", kConfig),
                count(AppSpecs, "SELECT COUNT(*) FROM AppSpecs WHERE Config_ID = ?", kConfig),
                count(Objects, "SELECT COUNT(*) FROM Source WHERE N_Source = ?", kGroup),
                count(Objects, "SELECT COUNT(*) FROM SampleEnergySpectrum WHERE N_EnergySpectrum = ?", kCopy)};
    }

    TGeodraftTestFolder Folder;
    QString Dbs;
    TDbConnection Objects, Configs, Orvellas, AppSpecs;
    QString Journals;
};

const std::vector<int> kAllThere{1, 1, 1, 1, 1};
const std::vector<int> kNoneThere{0, 0, 0, 0, 0};

} // namespace

// A journal names the rows a killed run wrote, or meant to write: a write it journalled but never
// committed left a number that a later run may have taken since. Only the rows that are still the
// killed run's own go, and the clean-up tells what it removed, or nothing.
TEST(RunJournal, TheCleanUpRemovesOnlyWhatIsStillTheKilledRunsOwn)
{
    const struct
    {
        const char* What;
        int Config, Group;
        std::vector<int> Copies;
        std::vector<int> Left; // the later run's rows after the clean-up
        QStringList Told;      // what the clean-up names; empty: it says nothing
    } cases[] = {
        {"the run's own rows", kConfig, kGroup, {kCopy}, kNoneThere,
         {"configuration 3", "the physical spectrum of configuration 3", "instrument spectra of configuration 3: 1",
          "source group 3 (rows: 1)", "scaled source copies: 1"}},
        {"a later run took the configuration's number", kConfig, kGroup + 1, {}, kAllThere, {}},
        {"a later run took the group's number", kConfig + 1, kGroup, {}, kAllThere, {}},
        {"a later run took the group's number before any configuration", 0, kGroup, {}, kAllThere, {}},
        {"a later run took the copy's number", 0, 0, {kCopy}, kAllThere, {}},
        {"the copy's number is the user's own source", 0, 0, {1}, kAllThere, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TJournalFixture f;
        f.StoreLaterRun();
        const int userSources = f.Objects.Scalar(QStringLiteral("SELECT COUNT(*) FROM SampleEnergySpectrum")).toInt() - 1;
        const QString journal = f.WriteJournal(c.Config, c.Group, c.Copies);
        const QStringList told = f.Clean();
        EXPECT_EQ(f.LaterRows(), c.Left);
        EXPECT_EQ(f.Objects.Scalar(QStringLiteral("SELECT COUNT(*) FROM SampleEnergySpectrum")).toInt() - c.Left[4],
                  userSources);
        EXPECT_EQ(f.Configs.Scalar(QStringLiteral("SELECT COUNT(*) FROM Config WHERE ID <> ?"), {kConfig}).toInt(), 2);
        EXPECT_FALSE(QFile::exists(journal));
        if (c.Told.isEmpty()) {
            EXPECT_TRUE(told.isEmpty()) << told.join(u'\n').toStdString();
        } else {
            ASSERT_EQ(told.size(), 1);
            for (const QString& part : c.Told)
                EXPECT_TRUE(told[0].contains(part)) << told[0].toStdString() << " lacks " << part.toStdString();
        }
        EXPECT_TRUE(f.Clean().isEmpty()) << "a second clean-up finds nothing";
    }
}

// The killed run's program (a stand-in that stores its row a while after it starts) is ended before
// the clean-up, so that its row never comes after; a process that has the journalled id but
// started at another time is another program and goes on.
TEST(RunJournal, AProgramOfTheKilledRunIsEndedBeforeTheCleanUpAnotherProcessIsNot)
{
    const struct
    {
        const char* What;
        bool SameStart;
    } cases[] = {{"the run's program", true}, {"another process with the program's id", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TJournalFixture f;
        f.StoreLaterRun();
        f.Orvellas.Execute(QStringLiteral("DELETE FROM Orvellas"));
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GEODRAFT_GENERATOR_DATABASES"), f.Dbs);
        env.insert(QStringLiteral("GEODRAFT_GENERATOR_MODE"), QStringLiteral("write-late"));
        env.insert(QStringLiteral("GEODRAFT_GENERATOR_DELAY_MS"), QStringLiteral("1500"));
        program.setProcessEnvironment(env);
        const QString lumenar = f.Folder.File(QStringLiteral("Lumenar"));
        ASSERT_TRUE(QFile::link(QStringLiteral(GENERATOR_STANDIN), lumenar));
        program.start(lumenar, {QStringLiteral("CN=%1").arg(kConfig)});
        ASSERT_TRUE(program.waitForStarted(10000));
        const quint64 start = ProcessStartTicks(program.processId());
        ASSERT_GT(start, 0u);
        f.WriteJournal(kConfig, kGroup, {kCopy}, program.processId(), c.SameStart ? start : start + 1);

        const QStringList told = f.Clean();
        EXPECT_EQ(f.LaterRows(), kNoneThere) << told.join(u'\n').toStdString();
        if (c.SameStart) {
            EXPECT_FALSE(IsProcessAlive(program.processId(), start));
            ASSERT_TRUE(program.waitForFinished(10000));
            EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
            // Longer than the program would have waited before storing its row.
            QThread::msleep(2000);
            EXPECT_EQ(f.Orvellas.Scalar(QStringLiteral("SELECT COUNT(*) FROM Orvellas")).toInt(), 0);
        } else {
            EXPECT_TRUE(IsProcessAlive(program.processId(), start));
            ASSERT_TRUE(program.waitForFinished(10000));
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(program.exitCode(), 0);
        }
    }
}
