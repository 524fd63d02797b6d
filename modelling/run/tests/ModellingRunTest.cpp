// The modelling run with stand-ins for the physical and instrument spectrum programs: what one run
// stores (Config row with the detector's place and angles, Source group, scaled copies) and writes
// (Result.efr), and that a program that saves nothing or fails, or a cancel, leaves nothing behind.

#include "ModellingRun.h"
#include "RunJournal.h"

#include "DetectorGeometry.h"
#include "ExampleDatabases.h"
#include "GeodraftTestFolder.h"
#include "LumenarConfiguration.h"
#include "Orvella.h"
#include "SetupChoice.h"
#include "SetupScene.h"
#include "UsableCores.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QFile>
#include <QJsonArray>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <memory>
#include <unistd.h>
#include <iterator>
#include <numbers>

using B = SuiteSchema::TSuiteBase;

namespace {

const QString kEfficiencies = QStringLiteral("(59.541;1.234e-02;5.000e-04);(661.657;2.000e-03;4.000e-05);");

QString ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

// A program folder with the example databases, stand-ins for the two programs, and an object of
// the examples (the water cylinder unless told) with its source on the part its example
// configuration names (that of the source group given).
class TRunFixture
{
public:
    explicit TRunFixture(int object = Example::WaterObject, int sourceGroup = 2)
        : Dbs(Folder.CopyExampleDatabases(QStringLiteral("Databases")))
        , Objects(TGeodraftTestFolder::Open(Dbs, B::Objects))
        , Configs(TGeodraftTestFolder::Open(Dbs, B::Configs))
        , Orvellas(TGeodraftTestFolder::Open(Dbs, B::OrvellasDB))
        , AppSpecs(TGeodraftTestFolder::Open(Dbs, B::AppSpecsDB))
        , Materials(TGeodraftTestFolder::Open(Dbs, B::Materials))
        , Data(Objects, &Materials)
        , Applications(Folder.Path(), Folder.Path())
    {
        for (const char* name : {"Lumenar", "Wendal"})
            QFile::link(QStringLiteral(GENERATOR_STANDIN), Folder.File(QString::fromLatin1(name)));
        Applications.Init(false);
        qputenv("GEODRAFT_GENERATOR_DATABASES", Dbs.toLocal8Bit());
        qputenv("GEODRAFT_GENERATOR_EFFICIENCIES", kEfficiencies.toLocal8Bit());
        qunsetenv("GEODRAFT_GENERATOR_MODE");
        qunsetenv("GEODRAFT_GENERATOR_MODE_LUMENAR");
        qunsetenv("GEODRAFT_GENERATOR_MODE_WENDAL");

        const int root = *Data.ObjectRoot(object);
        TPartsLoad load = LoadObjectParts(Data, Objects, root, false);
        EXPECT_TRUE(load.Ok()) << load.Error.toStdString();
        Setup.SetParts(load.Parts);
        SourceSample =
            Objects.Scalar(QStringLiteral("SELECT N_Sample FROM Source WHERE N_Source = ?"), {sourceGroup}).toInt();
        for (std::size_t i = 0; i < load.Parts.size(); ++i)
            if (load.Parts[i].N_Sample == SourceSample)
                SourcePart = static_cast<int>(i);
        Attach(1, QStringLiteral("Bq"));

        Run.Detector = Example::HpgeDetector;
        Run.Collimator = Example::NoCollimator;
        Run.Analyzer = Example::Analyzer;
        Run.Object = object;
        Run.NPattern = Objects.Scalar(QStringLiteral("SELECT COALESCE(N_Pattern, 0) FROM Objects WHERE N_Object = ?"),
                                      {object})
                           .toInt();
        Run.SpectrometerName = QStringLiteral("HPGe");
        Run.ObjectName = Objects.Scalar(QStringLiteral("SELECT Name FROM Objects WHERE N_Object = ?"), {object}).toString();
        Run.CollimatorName = QStringLiteral("No collimator");
        Run.Setup = &Setup;
        Run.Sources = &Sources;
        Run.Placement.SetObject(Setup.Parts().front());
        Run.Placement.SetDetector(true, 0, 3.0);
        Run.Placement.Place(TDetectorView::Top);
    }

    // The source of the stored spectrum id attached to the source part.
    void Attach(int spectrum, const QString& unit)
    {
        TEnergySpectrum source;
        source.N_EnergySpectrum = spectrum;
        source.Name = QStringLiteral("Cs-137 + Co-60 + Am-241");
        source.LineText = Objects.Scalar(QStringLiteral("SELECT EnergySpectrum FROM SampleEnergySpectrum "
                                                        "WHERE N_EnergySpectrum = ?"),
                                         {spectrum})
                              .toString();
        source.Comment = unit;
        auto owned = std::make_unique<TEnergySpectrum>();
        *owned = source;
        const TSourceKey key = Sources.Add(std::move(owned));
        Setup.ClearParts({SourcePart});
        Setup.AttachToParts({SourcePart}, source, key);
        std::vector<TObjParam> parts = Setup.Parts();
        parts[static_cast<std::size_t>(SourcePart)].SourceUnit = unit;
        Setup.SetParts(parts);
    }

    // A stored source with activities per kilogram attached to the source part.
    void AttachPerKilogram(const QString& lines)
    {
        TEnergySpectrum perKg;
        perKg.Name = QStringLiteral("Soil");
        perKg.LineText = lines;
        perKg.Comment = QStringLiteral("Bq/kg");
        Data.SaveEnergySpectrum(perKg);
        Attach(perKg.N_EnergySpectrum, QStringLiteral("Bq/kg"));
    }

    TRunDatabases Databases() { return {Objects, Configs, Orvellas, AppSpecs}; }

    TRunOutcome Go(std::function<std::optional<QString>(const QString&)> ask = {}, std::function<bool()> cancel = {})
    {
        TModellingRun run(Databases(), Applications, Data);
        run.AskName = std::move(ask);
        run.Cancelled = std::move(cancel);
        return run.Run(Run, ResultPath());
    }

    QString ResultPath() const { return Folder.File(QStringLiteral("Result.efr")); }

    // Row counts of every table a run writes to.
    std::vector<int> Counts()
    {
        return {Configs.Scalar(QStringLiteral("SELECT COUNT(*) FROM Config")).toInt(),
                Objects.Scalar(QStringLiteral("SELECT COUNT(*) FROM Source")).toInt(),
                Objects.Scalar(QStringLiteral("SELECT COUNT(*) FROM SampleEnergySpectrum")).toInt(),
                Objects.Scalar(QStringLiteral("SELECT COUNT(*) FROM SampleNuclides")).toInt(),
                Orvellas.Scalar(QStringLiteral("SELECT COUNT(*) FROM Orvellas")).toInt(),
                AppSpecs.Scalar(QStringLiteral("SELECT COUNT(*) FROM AppSpecs")).toInt()};
    }

    std::vector<QJsonObject> Calls() const { return Folder.Calls(); }

    TGeodraftTestFolder Folder;
    QString Dbs;
    TDbConnection Objects, Configs, Orvellas, AppSpecs, Materials;
    TIsoObjectsData Data;
    TApplications Applications;
    TObjectSetup Setup;
    TSourceList Sources;
    int SourceSample = 0, SourcePart = 0;
    TRunSetup Run;
};

} // namespace

TEST(ModellingRun, OneRunStoresTheConfigurationTheSourcesAndTheResultFile)
{
    TRunFixture f;
    const int groupsBefore = f.Objects.Scalar(QStringLiteral("SELECT MAX(N_Source) FROM Source")).toInt();
    QString asked;
    const TRunOutcome out = f.Go([&](const QString& name) {
        asked = name;
        return std::optional<QString>(QStringLiteral("Water=top"));
    });
    ASSERT_EQ(out.Status, TRunStatus::Done) << out.Message.toStdString();
    EXPECT_EQ(asked, QStringLiteral("Water cylinder 200 ml; (0.0,0.0,0.0); No collimator"));
    EXPECT_EQ(out.GeometryName, QStringLiteral("Water_top"));

    // The Config row.
    QSqlQuery c = f.Configs.Query(QStringLiteral("SELECT ConfigName, Det_N, Col_N, Object_N, Source_N, X, Y, Z, Phi, "
                                                 "Theta, Vector FROM Config WHERE ID = ?"),
                                  {out.ConfigId});
    ASSERT_TRUE(c.next());
    EXPECT_EQ(c.value(0).toString(), QStringLiteral("Water_top"));
    EXPECT_EQ(c.value(1).toInt(), Example::HpgeDetector);
    EXPECT_EQ(c.value(2).toInt(), Example::NoCollimator);
    EXPECT_EQ(c.value(3).toInt(), Example::WaterObject);
    EXPECT_EQ(c.value(4).toInt(), groupsBefore + 1);
    EXPECT_EQ(out.SourceGroup, groupsBefore + 1);
    EXPECT_DOUBLE_EQ(c.value(5).toDouble(), f.Run.Placement.PlaceX());
    EXPECT_DOUBLE_EQ(c.value(7).toDouble(), f.Run.Placement.PlaceZ());
    EXPECT_EQ(c.value(8).toDouble(), 0);
    EXPECT_EQ(c.value(9).toDouble(), 0);
    EXPECT_TRUE(c.value(10).toBool());

    // The Source group reads back as the run stored it (the activity in Bq: enabled).
    const auto stored = StoredSources(f.Objects, out.SourceGroup);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].N_Sample, f.SourceSample);
    EXPECT_EQ(stored[0].N_EnergySpectrum, 1);
    EXPECT_EQ(stored[0].Name, QStringLiteral("Cs-137 + Co-60 + Am-241"));
    EXPECT_TRUE(stored[0].Enabled);
    EXPECT_TRUE(out.Copies.empty());

    // The programs were started in turn with the new configuration.
    const auto calls = f.Calls();
    ASSERT_EQ(calls.size(), 2u);
    const QString id = QString::number(out.ConfigId);
    EXPECT_EQ(calls[0][QStringLiteral("program")].toString(), QStringLiteral("Lumenar"));
    EXPECT_EQ(calls[0][QStringLiteral("arguments")].toArray(),
              QJsonArray({QStringLiteral("CN=") + id, QStringLiteral("ON=%1").arg(Example::WaterObject)}));
    EXPECT_EQ(calls[1][QStringLiteral("arguments")].toArray(),
              QJsonArray({QStringLiteral("CN=") + id, QStringLiteral("AN=1"), QStringLiteral("CALC=1")}));

    // The result file, and the same text in the Config row.
    const QString text = ReadAll(f.ResultPath());
    EXPECT_EQ(text, ReadAll(QStringLiteral(SUITE_TEST_DATA_DIR "/water-top.efr")));
    EXPECT_EQ(f.Configs.Scalar(QStringLiteral("SELECT Effect FROM Config WHERE ID = ?"), {out.ConfigId}).toString(), text);
    ASSERT_EQ(out.Efficiencies.size(), 2u);
    EXPECT_DOUBLE_EQ(out.Efficiencies[1].Efficiency, 2.0e-3);

    // The report of each step: its wall time, and the cores its program used (processor time over
    // wall time), which cannot exceed the cores the process may use (a margin for the rounding of
    // short times); a step that runs no program used none.
    const struct
    {
        const char* Step;
        bool RanAProgram;
    } steps[] = {{"Lumenar", true}, {"Wendal", true}, {"Result.efr", false}};
    ASSERT_EQ(out.Times.size(), std::size(steps));
    const double most = transport::UsableCores() + 0.5;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const TRunStepTime& t = out.Times[i];
        EXPECT_EQ(t.Step, QString::fromLatin1(steps[i].Step));
        EXPECT_GE(t.Seconds, 0) << steps[i].Step;
        if (steps[i].RanAProgram) {
            EXPECT_GT(t.Seconds, 0) << steps[i].Step;
            EXPECT_GT(t.ProcessorSeconds, 0) << steps[i].Step;
            EXPECT_GT(t.CoresUsed(), 0) << steps[i].Step;
            EXPECT_LE(t.CoresUsed(), most) << steps[i].Step << ": " << t.ProcessorSeconds << " s over " << t.Seconds;
        } else {
            EXPECT_EQ(t.ProcessorSeconds, 0) << steps[i].Step;
            EXPECT_EQ(t.CoresUsed(), 0) << steps[i].Step;
        }
    }
}

TEST(ModellingRun, TheDetectorsPlaceAndAnglesAsStored)
{
    const double halfPi = std::numbers::pi / 2;
    struct TCase
    {
        const char* What;
        TDetectorView View;
        double X, Y, Z; // placement (crystal centre relative to the object's centre)
        bool Aimed;
        double Phi, Theta;
        bool Vector;
    } cases[] = {
        {"above", TDetectorView::Top, 0, 0, 12, false, 0, 0, true},
        {"below, looking up", TDetectorView::Top, 0, 0, -8, false, 0, 0, true},
        {"beside", TDetectorView::Side, 0, 10, 0, false, 0, halfPi, false},
        // Higher than the object with x = 0 counts as the negative side.
        {"beside and higher", TDetectorView::Side, 0, 10, 10, false, 0, -std::numbers::pi / 4, false},
        {"beside, aimed from higher up", TDetectorView::Side, 0, 10, 10, true, 0, -halfPi, false},
        {"beside, aimed from lower down", TDetectorView::Side, 0, 10, -10, true, 0, halfPi, false},
    };
    TRunFixture f;
    for (const TCase& c : cases) {
        f.Run.Placement.Show(c.View, c.X, c.Y, c.Z);
        f.Run.Aimed = c.Aimed;
        const TRunOutcome out = f.Go();
        ASSERT_EQ(out.Status, TRunStatus::Done) << c.What << ": " << out.Message.toStdString();
        QSqlQuery q = f.Configs.Query(QStringLiteral("SELECT X, Y, Z, Phi, Theta, Vector FROM Config WHERE ID = ?"),
                                      {out.ConfigId});
        ASSERT_TRUE(q.next()) << c.What;
        EXPECT_NEAR(q.value(0).toDouble(), c.X, 1e-9) << c.What;
        EXPECT_NEAR(q.value(1).toDouble(), c.Y, 1e-9) << c.What;
        EXPECT_NEAR(q.value(2).toDouble(), c.Z, 1e-9) << c.What;
        EXPECT_NEAR(q.value(3).toDouble(), c.Phi, 1e-9) << c.What;
        EXPECT_NEAR(q.value(4).toDouble(), c.Theta, 1e-9) << c.What;
        EXPECT_EQ(q.value(5).toBool(), c.Vector) << c.What;
    }
}

TEST(ModellingRun, AProgramThatSavesNothingOrFailsLeavesNothingBehind)
{
    struct TCase
    {
        const char* Lumenar;
        const char* Wendal;
        TRunStatus Status;
    } cases[] = {
        {"nothing", "write", TRunStatus::PhysicalFailed},    {"fail", "write", TRunStatus::PhysicalFailed},
        {"write-fail", "write", TRunStatus::PhysicalFailed}, {"write", "nothing", TRunStatus::InstrumentFailed},
        {"write", "fail", TRunStatus::InstrumentFailed},     {"write", "write-fail", TRunStatus::InstrumentFailed},
        {"missing", "write", TRunStatus::PhysicalFailed},    {"write", "missing", TRunStatus::InstrumentFailed},
    };
    TRunFixture f;
    // An activity per kilogram, so that the run also makes a scaled copy.
    f.AttachPerKilogram(QStringLiteral("661.657:0.851"));
    const std::vector<int> before = f.Counts();
    for (const TCase& c : cases) {
        qputenv("GEODRAFT_GENERATOR_MODE_LUMENAR", c.Lumenar);
        qputenv("GEODRAFT_GENERATOR_MODE_WENDAL", c.Wendal);
        for (const char* name : {"Lumenar", "Wendal"}) {
            const QString link = f.Folder.File(QString::fromLatin1(name));
            QFile::remove(link);
            if (std::string(name) == "Lumenar" ? std::string(c.Lumenar) != "missing" : std::string(c.Wendal) != "missing")
                QFile::link(QStringLiteral(GENERATOR_STANDIN), link);
        }
        QFile::remove(f.ResultPath());
        const TRunOutcome out = f.Go();
        const std::string what = std::string(c.Lumenar) + " / " + c.Wendal;
        EXPECT_EQ(out.Status, c.Status) << what;
        EXPECT_FALSE(out.Message.isEmpty()) << what;
        EXPECT_TRUE(out.Message.contains(QStringLiteral("removed"))) << what << ": " << out.Message.toStdString();
        EXPECT_EQ(f.Counts(), before) << what;
        EXPECT_EQ(out.ConfigId, 0) << what;
        EXPECT_FALSE(QFile::exists(f.ResultPath())) << what;
    }
}

TEST(ModellingRun, ACancelledRunLeavesNothingBehind)
{
    TRunFixture f;
    f.AttachPerKilogram(QStringLiteral("661.657:0.851"));
    const std::vector<int> before = f.Counts();

    // The name not confirmed: no program starts.
    TRunOutcome out = f.Go([](const QString&) { return std::optional<QString>(); });
    EXPECT_EQ(out.Status, TRunStatus::Cancelled);
    EXPECT_EQ(f.Counts(), before);
    EXPECT_TRUE(f.Calls().empty());

    // Stopped after each program: what the programs saved goes too.
    for (int stopAfter : {1, 2}) {
        int asked = 0;
        out = f.Go({}, [&] { return ++asked == stopAfter; });
        EXPECT_EQ(out.Status, TRunStatus::Cancelled) << stopAfter;
        EXPECT_EQ(f.Counts(), before) << stopAfter;
        EXPECT_FALSE(QFile::exists(f.ResultPath())) << stopAfter;
    }
}

TEST(ModellingRun, PerKilogramSourcesAreScaledByTheirPartsMassOnce)
{
    TRunFixture f;
    f.AttachPerKilogram(QStringLiteral("661.657:0.851 1460.82:12.5"));
    const TObjParam& part = f.Setup.Parts()[static_cast<std::size_t>(f.SourcePart)];
    const double kg = f.Setup.NetVolumes()[static_cast<std::size_t>(f.SourcePart)] * part.Density / 1000;
    ASSERT_GT(kg, 0);

    const TRunOutcome out = f.Go();
    ASSERT_EQ(out.Status, TRunStatus::Done) << out.Message.toStdString();
    ASSERT_EQ(out.Copies.size(), 1u);
    const auto stored = StoredSources(f.Objects, out.SourceGroup);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].N_EnergySpectrum, out.Copies[0]);
    EXPECT_FALSE(stored[0].Enabled); // read back as "Bq/kg"
    const QString text = f.Objects.Scalar(QStringLiteral("SELECT EnergySpectrum FROM SampleEnergySpectrum WHERE "
                                                         "N_EnergySpectrum = ?"),
                                          {out.Copies[0]})
                             .toString();
    EXPECT_EQ(text, QStringLiteral("661.657:%1 1460.82:%2 ")
                        .arg(QString::number(0.851 * kg, 'g', 6), QString::number(12.5 * kg, 'g', 6)));
    EXPECT_NEAR(out.Section.Volume, f.Setup.NetVolumes()[static_cast<std::size_t>(f.SourcePart)], 1e-9);

    // The stored configuration chosen again and run once more: its copy already holds the part's
    // activities and is used as it is.
    f.Setup.SetStoredSources(stored, TSourceList());
    const TRunOutcome again = f.Go();
    ASSERT_EQ(again.Status, TRunStatus::Done) << again.Message.toStdString();
    EXPECT_TRUE(again.Copies.empty());
    EXPECT_EQ(StoredSources(f.Objects, again.SourceGroup)[0].N_EnergySpectrum, out.Copies[0]);
}

TEST(ModellingRun, WithoutASourceNothingIsWritten)
{
    TRunFixture f;
    f.Setup.ClearParts({f.SourcePart});
    const std::vector<int> before = f.Counts();
    const TRunOutcome out = f.Go();
    EXPECT_EQ(out.Status, TRunStatus::NoSource);
    EXPECT_EQ(out.Message, QStringLiteral("No source is selected!"));
    EXPECT_EQ(f.Counts(), before);
    EXPECT_TRUE(f.Calls().empty());
}

TEST(ModellingRun, AnObjectWhoseTemplateRecordIsMissingIsRefusedBeforeAnythingIsWritten)
{
    TRunFixture f;
    TDbConnection patterns = TGeodraftTestFolder::Open(f.Dbs, B::Patterns);
    const std::vector<int> before = f.Counts();
    struct TCase
    {
        int NPattern;
        bool PatternsConnected;
        QStringList Told; // what the message names
    } cases[] = {
        {tkExpPlate + 1, true, {"\"Water cylinder 200 ml\"", "ExpPlate", "missing"}},
        {tkCone + 1, true, {"\"Water cylinder 200 ml\"", "Cone"}},
        {tkPartlyFilledCistern + 1, false, {"\"Water cylinder 200 ml\"", "Cistern", "not connected"}},
        {40, true, {"\"Water cylinder 200 ml\"", "template 40", "does not exist"}},
    };
    for (const TCase& c : cases) {
        f.Data.SetPatterns(c.PatternsConnected ? &patterns : nullptr);
        f.Run.NPattern = c.NPattern;
        bool asked = false;
        const TRunOutcome out = f.Go([&](const QString& name) {
            asked = true;
            return std::optional<QString>(name);
        });
        EXPECT_EQ(out.Status, TRunStatus::TemplateMissing) << c.NPattern;
        for (const QString& word : c.Told)
            EXPECT_TRUE(out.Message.contains(word)) << out.Message.toStdString();
        EXPECT_TRUE(out.Message.contains(QString::number(Example::WaterObject))) << out.Message.toStdString();
        EXPECT_FALSE(asked) << "refused before the name is asked";
        EXPECT_EQ(f.Counts(), before) << c.NPattern;
        EXPECT_TRUE(f.Calls().empty()) << c.NPattern;
        EXPECT_FALSE(QFile::exists(f.ResultPath())) << c.NPattern;
    }

    // With the plate's record stored the same set-up runs.
    f.Data.SetPatterns(&patterns);
    patterns.Execute(QStringLiteral("INSERT INTO ExpPlate (Object_N, ObjectName, Height, Radius, alpha, increase, "
                                    "NPlates) VALUES (?, 'Plate', 2, 5, 0.5, 1, 4)"),
                     {Example::WaterObject});
    f.Run.NPattern = tkExpPlate + 1;
    const TRunOutcome out = f.Go();
    EXPECT_EQ(out.Status, TRunStatus::Done) << out.Message.toStdString();
}

TEST(ModellingRun, TheEfficiencyProgramGetsThePathAndLanguageAsTwoWholeArguments)
{
    TRunFixture f;
    f.Folder.AddStandIns({QStringLiteral("Dovazovizi")});
    f.Applications.Init(true);
    const QString path = f.Folder.File(QStringLiteral("my \"results\" & more/Result.efr"));
    ASSERT_TRUE(OpenResultFile(f.Applications, path, true));
    // The start is not waited for: wait for its record.
    std::vector<QJsonObject> calls;
    ASSERT_TRUE(WaitFor([&] {
        calls = f.Calls();
        return !calls.empty();
    }));
    EXPECT_EQ(calls[0][QStringLiteral("arguments")].toArray(), QJsonArray({path, QStringLiteral("Russian")}));
}

// A run killed at any point of its writes (after a write and before its journal entry, after the
// entry and before the commit, after the commit) leaves nothing the next start does not remove:
// each point is reached in a process of its own (the test below), killed there, and the clean-up
// then finds every table as before the run and no journal, nor a temporary of one, left.
TEST(ModellingRun, ARunKilledAtAnyWriteLeavesNoRowAfterTheNextStart)
{
    const QString bin = QCoreApplication::applicationFilePath();
    for (int stop = 1;; ++stop) {
        SCOPED_TRACE(stop);
        ASSERT_LE(stop, 20) << "the run never ends";
        QTemporaryDir reportDir;
        const QString report = reportDir.filePath(QStringLiteral("report"));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RUN_STOP_AT"), QString::number(stop));
        env.insert(QStringLiteral("RUN_STOP_REPORT"), report);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(bin, {QStringLiteral("--gtest_also_run_disabled_tests"),
                          QStringLiteral("--gtest_filter=ModellingRun.DISABLED_RunStoppedAtAWritePoint")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const std::string output = child.readAll().toStdString();
        QFile file(report);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << output;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        ASSERT_GE(lines.size(), 3);
        const QString folder = lines[0], dbs = lines[1];
        const QStringList before = lines[2].split(u' ');
        if (child.exitStatus() == QProcess::NormalExit) { // no write point left: the run ended
            EXPECT_EQ(child.exitCode(), 0) << output;
            EXPECT_GT(stop, 9) << "three writes with three points each";
            QDir(folder).removeRecursively();
            break;
        }
        {
            TDbConnection objects = TGeodraftTestFolder::Open(dbs, B::Objects);
            TDbConnection configs = TGeodraftTestFolder::Open(dbs, B::Configs);
            TDbConnection orvellas = TGeodraftTestFolder::Open(dbs, B::OrvellasDB);
            TDbConnection appSpecs = TGeodraftTestFolder::Open(dbs, B::AppSpecsDB);
            const auto counts = [&] {
                QStringList c;
                for (const auto& [db, table] :
                     {std::pair<TDbConnection*, const char*>{&configs, "Config"}, {&objects, "Source"},
                      {&objects, "SampleEnergySpectrum"}, {&objects, "SampleNuclides"}, {&orvellas, "Orvellas"},
                      {&appSpecs, "AppSpecs"}})
                    c << db->Scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toString();
                return c;
            };
            if (stop % 3 == 0) {
                EXPECT_NE(counts(), before) << "a committed write is in the tables";
            }
            const QString journals = RunJournalFolder(dbs);
            const QStringList told = CleanInterruptedRuns(journals, {objects, configs, orvellas, appSpecs}, false);
            EXPECT_EQ(counts(), before) << told.join(u'\n').toStdString();
            EXPECT_TRUE(QDir(journals).entryList(QDir::Files | QDir::Hidden).isEmpty())
                << QDir(journals).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString();
            EXPECT_FALSE(told.join(u'\n').contains(QStringLiteral("configuration 0"))) << told.join(u'\n').toStdString();
            EXPECT_TRUE(CleanInterruptedRuns(journals, {objects, configs, orvellas, appSpecs}, false).isEmpty());
        }
        QDir(folder).removeRecursively();
    }
}

// The run of the test above, in a process of its own: killed at the RUN_STOP_AT-th write point.
TEST(ModellingRun, DISABLED_RunStoppedAtAWritePoint)
{
    const int stopAt = qEnvironmentVariableIntValue("RUN_STOP_AT");
    if (stopAt <= 0)
        GTEST_SKIP() << "started by ARunKilledAtAnyWriteLeavesNoRowAfterTheNextStart";
    // Its folder is left behind when the process is killed: the test above removes it.
    auto f = std::make_unique<TRunFixture>();
    f->AttachPerKilogram(QStringLiteral("661.657:0.851 1460.82:12.5")); // so that a scaled copy is written
    std::vector<int> before = f->Counts();
    QStringList counts;
    for (const int n : before)
        counts << QString::number(n);
    QFile report(qEnvironmentVariable("RUN_STOP_REPORT"));
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    report.write((f->Folder.Path() + u'\n' + f->Dbs + u'\n' + counts.join(u' ') + u'\n').toUtf8());
    report.close();
    TModellingRun run(f->Databases(), f->Applications, f->Data);
    run.JournalFolder = RunJournalFolder(f->Dbs);
    int reached = 0;
    run.WritePoint = [&](const char*) {
        if (++reached == stopAt)
            ::kill(::getpid(), SIGKILL);
    };
    const TRunOutcome out = run.Run(f->Run, f->ResultPath());
    EXPECT_EQ(out.Status, TRunStatus::Done) << out.Message.toStdString();
    f.reset();
}

namespace {

// The example detector as the window places it, with its stored dimensions (so that the run checks
// where it stands and the scene draws its crystal), and the place of a case.
void PlaceExampleDetector(TRunFixture& f, TDetectorView view, double x, double y, double z, bool aimed)
{
    TDbConnection detectors = TGeodraftTestFolder::Open(f.Dbs, B::Detectors);
    TDbConnection collimators = TGeodraftTestFolder::Open(f.Dbs, B::Collimators);
    f.Run.Shape = ReadDetectorShape(detectors, Example::HpgeDetector, &collimators, Example::NoCollimator);
    f.Run.Placement.SetDetector(f.Run.Shape.Coaxial, f.Run.Shape.CollimatorKind, CrystalDepth(f.Run.Shape));
    f.Run.Placement.Show(view, x, y, z);
    f.Run.Aimed = aimed;
}

// The configuration a run stored, as the physical spectrum program loads it.
std::unique_ptr<TLumenarConfiguration> LoadedByLumenar(TRunFixture& f, qint64 id)
{
    TDbConnection detectors = TGeodraftTestFolder::Open(f.Dbs, B::Detectors);
    TDbConnection collimators = TGeodraftTestFolder::Open(f.Dbs, B::Collimators);
    const TLoaderBases bases{f.Configs, detectors, collimators, f.Objects, f.Materials};
    return LoadConfiguration(bases, static_cast<int>(id));
}

// The line fluxes the transport gives for a loaded configuration (fixed seed).
struct TLineFluxes
{
    std::vector<double> Energy, Flux, Error; // MeV; flux and its absolute standard error
};

TLineFluxes LineFluxes(TLumenarConfiguration& c, int seed, int histories)
{
    c.LinkCells();
    orvella::CalculationParameters p = StartParameters();
    p.MaxLineEnergy = std::max(p.MaxLineEnergy, c.HighestLineEnergy);
    qputenv("ORVELLA_SEED", QByteArray::number(seed));
    TLineFluxes out;
    EXPECT_EQ(::Orvella_Prepare(&c.Geometry, &c.Materials, &p), orvella::OrvellaReady);
    if (const orvella::FluxSpectrumResult* r = ::Orvella_Calculate(histories, true))
        for (int i = 0; i < r->LineCount; ++i) {
            out.Energy.push_back(r->LineEnergy[i]);
            out.Flux.push_back(r->LineFlux[i]);
            out.Error.push_back(r->LineFluxError[i]);
        }
    ::Orvella_Reset();
    qunsetenv("ORVELLA_SEED");
    return out;
}

scene::TVec3 Minus(const scene::TVec3& a, const scene::TVec3& b)
{
    return {a.X - b.X, a.Y - b.Y, a.Z - b.Z};
}

} // namespace

TEST(ModellingRun, TheStoredDetectorStandsAndPointsAsPlacedInTheTransportAndInTheWindow)
{
    struct TCase
    {
        const char* What;
        TDetectorView View;
        double X, Y, Z; // the crystal's centre relative to the object's centre, cm
        bool Aimed;
    } cases[] = {
        {"beside", TDetectorView::Side, 0, 12, 0, false},
        {"beside, shifted along x and up", TDetectorView::Side, 4, 12, 3, false},
        {"beside, aimed from higher up", TDetectorView::Side, 0, 10, 10, true},
        {"beside, aimed from lower down on the negative x side", TDetectorView::Side, -4, 9, -6, true},
        {"above", TDetectorView::Top, 0, 0, 12, false},
        {"above, shifted", TDetectorView::Top, 3, -2, 12, false},
        {"above, aimed from aside", TDetectorView::Top, 6, -4, 11, true},
        {"below, looking up", TDetectorView::Top, 0, 0, -9, false},
        {"below, aimed from aside", TDetectorView::Top, 2, 5, -10, true},
    };
    TRunFixture f;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        PlaceExampleDetector(f, c.View, c.X, c.Y, c.Z, c.Aimed);
        const TRunOutcome out = f.Go();
        ASSERT_EQ(out.Status, TRunStatus::Done) << out.Message.toStdString();
        // The axis the window stood the detector with: along the view, or from the crystal at the
        // object's centre.
        const double d = std::sqrt(c.X * c.X + c.Y * c.Y + c.Z * c.Z);
        const scene::TVec3 axis = c.Aimed ? scene::TVec3{-c.X / d, -c.Y / d, -c.Z / d} : f.Run.Placement.Direction();
        // Its front faces the object in every case.
        ASSERT_LT(axis.X * c.X + axis.Y * c.Y + axis.Z * c.Z, 0);

        // The physical spectrum program's road: the row loaded into the transport's placement,
        // whose detector frame has its front face towards +z.
        const std::unique_ptr<TLumenarConfiguration> loaded = LoadedByLumenar(f, out.ConfigId);
        ASSERT_TRUE(loaded);
        const orvella::DetectorPlacement transport(loaded->Geometry);
        const transport::Vec3 crystal = transport.Position();
        const transport::Vec3 front = transport.ToObject({0, 0, 1}) - crystal;
        EXPECT_NEAR(crystal.x, c.X, 1e-9);
        EXPECT_NEAR(crystal.y, c.Y, 1e-9);
        EXPECT_NEAR(crystal.z, c.Z, 1e-9);
        EXPECT_NEAR(front.x, axis.X, 1e-9);
        EXPECT_NEAR(front.y, axis.Y, 1e-9);
        EXPECT_NEAR(front.z, axis.Z, 1e-9);

        // The window's road: the row chosen again and drawn in the set-up scene.
        const std::optional<TConfigRow> row = TSetupChoice(f.Configs, nullptr).Configuration(out.ConfigId);
        ASSERT_TRUE(row);
        if (c.X != 0 || c.Y != 0) { // on the z axis the two ways are one
            EXPECT_EQ(row->Aimed(), c.Aimed);
        }
        TDetectorPlacement shown = f.Run.Placement;
        shown.Show(row->Above ? TDetectorView::Top : TDetectorView::Side, row->X, row->Y, row->Z);
        EXPECT_EQ(shown.View(), c.View);
        TSetupSceneInput in;
        in.Parts = f.Setup.Parts();
        in.Detector = shown;
        in.Shape = f.Run.Shape;
        in.Aimed = row->Aimed();
        const TSetupScene s = BuildSetupScene(in);
        const scene::TFrame group = s.Scene.WorldFrame(s.Scene.Find(QStringLiteral("Detector")));
        const scene::TVec3 drawn = Minus(group.Apply({0, 0, 1}), group.Origin);
        EXPECT_NEAR(drawn.X, axis.X, 1e-9);
        EXPECT_NEAR(drawn.Y, axis.Y, 1e-9);
        EXPECT_NEAR(drawn.Z, axis.Z, 1e-9);
        // Along the view the window draws the detector at its offsets, whole 1/1000 cm.
        const scene::TVec3 drawnCrystal =
            Minus(s.Scene.WorldFrame(s.Scene.Find(QStringLiteral("Crystal"))).Origin, shown.ObjectCentre());
        EXPECT_NEAR(drawnCrystal.X, c.X, 5e-4);
        EXPECT_NEAR(drawnCrystal.Y, c.Y, 5e-4);
        EXPECT_NEAR(drawnCrystal.Z, c.Z, 5e-4);
    }
}

TEST(ModellingRun, ADetectorBesideAPointSourceCountsAsOneAboveItAtTheSameDistance)
{
    // The point source of the examples, the crystal's centre 12 cm from it beside it, above it and
    // aimed from higher up. The full-energy efficiency of a line is the flux the transport gives
    // times the detector response's full-energy share at the line's energy, the same for the three:
    // their fluxes agree. A detector turned 90 degrees or away counts far fewer at 59.5 keV, where the
    // side dead layer or the housing behind the crystal stops most photons.
    struct TCase
    {
        const char* What;
        TDetectorView View;
        double X, Y, Z;
        bool Aimed;
        int Seed;
    } cases[] = {
        {"above", TDetectorView::Top, 0, 0, 12, false, 1234567},
        {"beside", TDetectorView::Side, 0, 12, 0, false, 7654321},
        {"aimed from higher up", TDetectorView::Side, 0, 12 / std::sqrt(2.0), 12 / std::sqrt(2.0), true, 2345678},
    };
    TRunFixture f(Example::PointObject, 1);
    std::vector<TLineFluxes> fluxes;
    for (const TCase& c : cases) {
        PlaceExampleDetector(f, c.View, c.X, c.Y, c.Z, c.Aimed);
        const TRunOutcome out = f.Go();
        ASSERT_EQ(out.Status, TRunStatus::Done) << c.What << ": " << out.Message.toStdString();
        const std::unique_ptr<TLumenarConfiguration> loaded = LoadedByLumenar(f, out.ConfigId);
        ASSERT_TRUE(loaded) << c.What;
        fluxes.push_back(LineFluxes(*loaded, c.Seed, 20000));
        ASSERT_FALSE(fluxes.back().Flux.empty()) << c.What;
    }
    for (std::size_t k = 1; k < fluxes.size(); ++k) {
        const TLineFluxes& a = fluxes[0];
        const TLineFluxes& b = fluxes[k];
        ASSERT_EQ(a.Energy, b.Energy) << cases[k].What;
        for (std::size_t i = 0; i < a.Flux.size(); ++i) {
            if (a.Flux[i] == 0 && b.Flux[i] == 0)
                continue; // the annihilation line of a source without positrons
            EXPECT_LE(std::fabs(a.Flux[i] - b.Flux[i]), 4 * std::hypot(a.Error[i], b.Error[i]) + 0.02 * a.Flux[i])
                << cases[k].What << " at " << a.Energy[i] << " MeV: " << b.Flux[i] << " +- " << b.Error[i]
                << " against " << a.Flux[i] << " +- " << a.Error[i];
        }
    }
}
