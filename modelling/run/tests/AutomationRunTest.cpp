// The automation start without a window, over a program folder with the example databases and
// stand-ins for the physical and instrument spectrum programs: the stored configuration the command
// line names is run again at the point of measurement (the detector stood as it was stored), and
// Result.efr goes into the result folder.

#include "AutomationRun.h"
#include "RunGeometry.h"
#include "RunJournal.h"

#include "ExampleDatabases.h"
#include "GeodraftTestFolder.h"
#include "IniFile.h"
#include "Publication.h"
#include "UsableCores.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include <sched.h>
#include <unistd.h>

using B = SuiteSchema::TSuiteBase;

namespace {

const QString kWater = QStringLiteral("Water cylinder 200 ml; on the detector; No collimator");
// A point of measurement without a name keeps the stored place.
const QString kNoPoint = QStringLiteral("{}");
QString Point(const char* name, double z)
{
    return QStringLiteral(R"({"Name":"%1","Position":[{"X":0},{"Y":0},{"Z":%2}],"Side":"Bottom"})")
        .arg(QString::fromUtf8(name))
        .arg(z);
}

class TAutomationFixture
{
public:
    TAutomationFixture()
    {
        Dbs = Folder.CopyExampleDatabases(QStringLiteral("Databases"));
        for (const char* name : {"Lumenar", "Wendal"})
            QFile::link(QStringLiteral(GENERATOR_STANDIN), Folder.File(QString::fromLatin1(name)));
        qputenv("GEODRAFT_GENERATOR_DATABASES", Dbs.toLocal8Bit());
        qputenv("GEODRAFT_GENERATOR_EFFICIENCIES", "(661.657;2.000e-03;4.000e-05);");
        qunsetenv("GEODRAFT_GENERATOR_MODE");
        qunsetenv("GEODRAFT_GENERATOR_MODE_LUMENAR");
        qunsetenv("GEODRAFT_GENERATOR_MODE_WENDAL");
        // The detector's responses and the pair's matrix, as the response and matrix programs leave them.
        TDbConnection detectors = TGeodraftTestFolder::Open(Dbs, B::Detectors);
        detectors.Execute(QStringLiteral("INSERT INTO Main_Calc_Results (Det_N) VALUES (?)"), {Example::HpgeDetector});
        detectors.Execute(QStringLiteral("INSERT INTO Calc_Results (Det_N) VALUES (?)"), {Example::HpgeDetector});
        TDbConnection matrices = TGeodraftTestFolder::Open(Dbs, B::ResMatrices);
        matrices.Execute(QStringLiteral("INSERT INTO Matrix_Main (N_Det, N_Anal, File_Name) VALUES (?, ?, 'd1a1.mtx')"),
                         {Example::HpgeDetector, Example::Analyzer});
        QDir().mkpath(Folder.File(QStringLiteral("DRMatrix")));
        QFile matrix(Folder.File(QStringLiteral("DRMatrix/d1a1.mtx")));
        EXPECT_TRUE(matrix.open(QIODevice::WriteOnly));
        Results = Folder.File(QStringLiteral("results"));
        QDir().mkpath(Results);
    }

    int Run(const QString& spectrometer, const QString& point = kNoPoint, const QString& geometry = kWater)
    {
        TGeodraftSession session(Folder.Paths());
        session.StartUp({QStringLiteral("vostak"), QStringLiteral("english"), Results, point, spectrometer, geometry});
        QTextStream out(&Out), err(&Err);
        return RunAutomation(session, out, err, {QStringLiteral("NMIN=10")});
    }

    TGeodraftTestFolder Folder;
    QString Dbs, Results, Out, Err;
};

} // namespace

TEST(Automation, RunsTheNamedGeometryAgainAndWritesResultEfrIntoTheResultFolder)
{
    TAutomationFixture f;
    ASSERT_EQ(f.Run(QStringLiteral("hpge COAXIAL--Analyzer 8192 channels")), 0) << f.Err.toStdString();
    const QString path = QDir(f.Results).filePath(QStringLiteral("Result.efr"));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(f.Out.contains(QStringLiteral("Result.efr: ") + path)) << f.Out.toStdString();
    EXPECT_TRUE(f.Out.contains(QStringLiteral("661.657"))) << f.Out.toStdString();
    EXPECT_TRUE(f.Out.contains(QStringLiteral("Lumenar"))) << f.Out.toStdString();
    // Each program's wall time and the cores it used, of the cores the process may use.
    const int usable = transport::UsableCores();
    EXPECT_TRUE(f.Out.contains(QStringLiteral("(%1 usable cores)").arg(usable))) << f.Out.toStdString();
    for (const char* program : {"Lumenar", "Wendal"}) {
        const QRegularExpression line(
            QStringLiteral("\\n  %1 +([0-9.]+) s +([0-9.]+) cores\\n").arg(QLatin1String(program)));
        const QRegularExpressionMatch m = line.match(f.Out);
        ASSERT_TRUE(m.hasMatch()) << program << " in " << f.Out.toStdString();
        EXPECT_GT(m.captured(2).toDouble(), 0) << program;
        EXPECT_LE(m.captured(2).toDouble(), usable + 0.5) << program;
    }

    // The new configuration stands where the example's stands, with the example's source on the
    // same part.
    TDbConnection configs = TGeodraftTestFolder::Open(f.Dbs, B::Configs);
    QSqlQuery stored = configs.Query(QStringLiteral("SELECT X, Y, Z, Vector, Col_N, Object_N, Source_N FROM Config "
                                                    "WHERE ID = ?"),
                                     {Example::WaterConfig});
    QSqlQuery made = configs.Query(QStringLiteral("SELECT X, Y, Z, Vector, Col_N, Object_N, Source_N, ConfigName, ID "
                                                  "FROM Config ORDER BY ID DESC LIMIT 1"));
    ASSERT_TRUE(stored.next() && made.next());
    EXPECT_GT(made.value(8).toInt(), Example::WaterConfig);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(made.value(i).toDouble(), stored.value(i).toDouble(), 1e-9) << i;
    for (int i = 3; i < 6; ++i)
        EXPECT_EQ(made.value(i).toInt(), stored.value(i).toInt()) << i;
    EXPECT_TRUE(made.value(7).toString().startsWith(QStringLiteral("Water cylinder 200 ml; ("))) << made.value(7).toString().toStdString();
    TDbConnection objects = TGeodraftTestFolder::Open(f.Dbs, B::Objects);
    auto group = [&](int n) {
        QSqlQuery q = objects.Query(QStringLiteral("SELECT N_Sample, N_EnergySpectrum, Enabled FROM Source WHERE "
                                                   "N_Source = ?"),
                                    {n});
        QStringList rows;
        while (q.next())
            rows << QStringLiteral("%1 %2 %3").arg(q.value(0).toInt()).arg(q.value(1).toInt()).arg(q.value(2).toInt());
        return rows;
    };
    EXPECT_EQ(group(made.value(6).toInt()), group(stored.value(6).toInt()));
    stored.finish();
    made.finish();

    // The instrument spectrum through the matrix, of that analyzer; the physical one computed hidden.
    QFile log(f.Folder.LogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString calls = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(calls.contains(QStringLiteral("\"VI=0\",\"CALC=1\",\"NMIN=10\""))) << calls.toStdString();
    EXPECT_TRUE(calls.contains(QStringLiteral("\"AN=1\",\"CALC=2\""))) << calls.toStdString();

    // A named point moves the detector from where it touches the object, and names the geometry.
    auto lastZ = [&] {
        return configs.Scalar(QStringLiteral("SELECT Z FROM Config ORDER BY ID DESC LIMIT 1")).toDouble();
    };
    ASSERT_EQ(f.Run(QStringLiteral("HPGe coaxial"), Point("touching", 0)), 0) << f.Err.toStdString();
    const double touching = lastZ();
    ASSERT_EQ(f.Run(QStringLiteral("HPGe coaxial"), Point("2 cm", -2)), 0) << f.Err.toStdString();
    EXPECT_NEAR(lastZ() - touching, -2, 1e-9);
    EXPECT_EQ(configs.Scalar(QStringLiteral("SELECT ConfigName FROM Config ORDER BY ID DESC LIMIT 1")).toString(),
              QStringLiteral("Water cylinder 200 ml; 2 cm"));
}

TEST(Automation, WhatCannotRunIsToldAndLeavesNothingBehind)
{
    TAutomationFixture f;
    const QString water = kWater;
    struct TCase
    {
        const char* Spectrometer;
        const char* Mode;
        QString Point;
        QString Geometry;
        const char* Told;
    } cases[] = {
        {"NaI(Tl) 63x63", "write", kNoPoint, water, "computed responses"},
        {"HPGe coaxial--No such analyzer", "write", kNoPoint, water, "no response matrix"},
        {"HPGe coaxial", "nothing", kNoPoint, water, "removed"},
        // The point of measurement (fourth word) that cannot be read.
        {"HPGe coaxial", "write", R"({"Name":"P","Position":[{"X":0},{"Y":0},{"Z":"abc"}]})", water, "holds no number \"Z\""},
        {"HPGe coaxial", "write", R"({"Name":"P","Position":[{"X":0}]})", water, "cannot be read"},
        {"HPGe coaxial", "write", R"({"Name":"P")", water, "not a JSON object"},
        {"HPGe coaxial", "write", "Z=2", water, "not a JSON object"},
        {"HPGe coaxial", "write", R"({"Position":[{"X":0},{"Y":0},{"Z":2}]})", water, "no \"Name\""},
        // A point the detector cannot reach: the window stops at ±500 cm, and so does the run.
        {"HPGe coaxial", "write", Point("far", -500.5), water, "lies beyond ±500 cm: Z = -500.5 cm"},
        {"HPGe coaxial", "write", R"({"Name":"P","Position":[{"X":1e9},{"Y":0},{"Z":0}]})", water, "X = 1e+09 cm"},
        // The geometry that is no configuration of the detector.
        {"HPGe coaxial", "write", kNoPoint, "Water cylinder 200 ml", "is unknown"},
        {"HPGe coaxial--Analyzer 8192 channels", "write", Point("2 cm", -2), "No such geometry", "is unknown"},
    };
    TDbConnection objects = TGeodraftTestFolder::Open(f.Dbs, B::Objects);
    const QString sources = QStringLiteral("SELECT COUNT(*) FROM Source");
    const int sourceRows = objects.Scalar(sources).toInt();
    for (const TCase& c : cases) {
        const std::string name = std::string(c.Spectrometer) + " / " + c.Point.toStdString() + " / " + c.Geometry.toStdString();
        qputenv("GEODRAFT_GENERATOR_MODE", c.Mode);
        f.Out.clear();
        f.Err.clear();
        EXPECT_EQ(f.Run(QString::fromUtf8(c.Spectrometer), c.Point, c.Geometry), 1) << name;
        EXPECT_TRUE(f.Err.contains(QString::fromUtf8(c.Told))) << name << ": " << f.Err.toStdString();
        EXPECT_FALSE(QFile::exists(QDir(f.Results).filePath(QStringLiteral("Result.efr")))) << name;
        TDbConnection configs = TGeodraftTestFolder::Open(f.Dbs, B::Configs);
        EXPECT_EQ(configs.Scalar(QStringLiteral("SELECT COUNT(*) FROM Config")).toInt(), 2) << name;
        EXPECT_EQ(objects.Scalar(sources).toInt(), sourceRows) << name;
    }
}

// The point of measurement moves the detector from where it touches the object: 5 cm up into the
// water cylinder standing on it puts the cap and crystal inside the water, refused with the reason
// and nothing written; touching exactly is computed, and so is the detector 5 cm up the well of a
// Marinelli beaker, but not beyond the top of the well.
TEST(Automation, ADetectorInsideTheObjectIsRefusedOneInAWellIsComputed)
{
    TAutomationFixture f;
    const QString marinelli = QStringLiteral("Marinelli 1 l; on the detector; No collimator");
    TGeodraftTestFolder::StoreMarinelli(f.Dbs, Example::HpgeDetector, Example::NoCollimator, marinelli);
    const struct
    {
        const char* What;
        QString Geometry;
        double Z;
        QStringList Told; // empty: computed
    } cases[] = {
        {"5 cm into the water", kWater, 5, {"would reach into the part", "\"Water\"", "Z = 0.000 cm"}},
        {"touching the water cylinder", kWater, 0, {}},
        {"5 cm up the Marinelli's well", marinelli, 5, {}},
        {"touching the top of the well", marinelli, 7, {}},
        {"past the top of the well", marinelli, 7.5, {"\"Well wall\"", "Z = 7.000 cm"}},
    };
    TDbConnection objects = TGeodraftTestFolder::Open(f.Dbs, B::Objects);
    TDbConnection configs = TGeodraftTestFolder::Open(f.Dbs, B::Configs);
    const QString result = QDir(f.Results).filePath(QStringLiteral("Result.efr"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        QFile::remove(result);
        const int configRows = configs.Scalar(QStringLiteral("SELECT COUNT(*) FROM Config")).toInt();
        const int sourceRows = objects.Scalar(QStringLiteral("SELECT COUNT(*) FROM Source")).toInt();
        const std::size_t calls = f.Folder.Calls().size();
        f.Out.clear();
        f.Err.clear();
        const int status = f.Run(QStringLiteral("HPGe coaxial"), Point("P", c.Z), c.Geometry);
        if (c.Told.isEmpty()) {
            EXPECT_EQ(status, 0) << f.Err.toStdString();
            EXPECT_TRUE(QFile::exists(result));
            EXPECT_EQ(configs.Scalar(QStringLiteral("SELECT COUNT(*) FROM Config")).toInt(), configRows + 1);
            continue;
        }
        EXPECT_EQ(status, 1);
        for (const QString& word : c.Told)
            EXPECT_TRUE(f.Err.contains(word)) << f.Err.toStdString() << " lacks " << word.toStdString();
        EXPECT_FALSE(QFile::exists(result));
        EXPECT_EQ(configs.Scalar(QStringLiteral("SELECT COUNT(*) FROM Config")).toInt(), configRows);
        EXPECT_EQ(objects.Scalar(QStringLiteral("SELECT COUNT(*) FROM Source")).toInt(), sourceRows);
        EXPECT_EQ(f.Folder.Calls().size(), calls) << "no program started";
    }
}

TEST(Automation, AStoredGeometryOffTheAxisIsRunAgainAimedOrAlongItsViewAsItWasStored)
{
    // The water cylinder's stored geometry rewritten as runs store a detector beside the object:
    // angles of an axis along the view, of one aimed at the object's origin, and the zero angles
    // earlier runs stored for an aimed one. Run again, the new configuration stands the detector the
    // same way: its angles are those of that axis at its place.
    const scene::TVec3 place{0, 12, 8};
    struct TCase
    {
        const char* What;
        bool Aimed, ZeroAngles;
    } cases[] = {
        {"along the view", false, false},
        {"aimed", true, false},
        {"aimed, zero angles", true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TAutomationFixture f;
        TDbConnection configs = TGeodraftTestFolder::Open(f.Dbs, B::Configs);
        const scene::TVec3 view{0, -1, 0};
        const TDetectorAngles angles = c.ZeroAngles ? TDetectorAngles{} : ComputeDetectorAngles(place, view, c.Aimed);
        configs.Execute(QStringLiteral("UPDATE Config SET X = ?, Y = ?, Z = ?, Phi = ?, Theta = ?, Vector = 0 WHERE ID = ?"),
                        {place.X, place.Y, place.Z, angles.Phi, angles.Theta, Example::WaterConfig});
        ASSERT_EQ(f.Run(QStringLiteral("HPGe coaxial")), 0) << f.Err.toStdString();
        QSqlQuery made =
            configs.Query(QStringLiteral("SELECT X, Y, Z, Phi, Theta, Vector FROM Config ORDER BY ID DESC LIMIT 1"));
        ASSERT_TRUE(made.next());
        const scene::TVec3 at{made.value(0).toDouble(), made.value(1).toDouble(), made.value(2).toDouble()};
        EXPECT_NEAR(at.Y, place.Y, 1e-3);
        EXPECT_NEAR(at.Z, place.Z, 1e-3);
        EXPECT_FALSE(made.value(5).toBool());
        const TDetectorAngles expected = ComputeDetectorAngles(at, view, c.Aimed);
        EXPECT_EQ(made.value(3).toDouble(), expected.Phi);
        EXPECT_EQ(made.value(4).toDouble(), expected.Theta);
        // The two ways of standing the detector here are told apart by their angles.
        EXPECT_NE(expected.Theta, ComputeDetectorAngles(at, view, !c.Aimed).Theta);
    }
}

TEST(Automation, WithoutAStoredGeometryTheInstallationsCollimatorAndNoSource)
{
    TAutomationFixture f;
    {
        TIniFile ini(f.Folder.Paths().GeodraftIni);
        ini.WriteString(QStringLiteral("Automation"), QStringLiteral("Collimator"), QStringLiteral("No collimator"));
    }
    EXPECT_EQ(f.Run(QStringLiteral("HPGe coaxial"), kNoPoint, QString()), 1);
    EXPECT_TRUE(f.Out.contains(QStringLiteral("; No collimator"))) << f.Out.toStdString();
    EXPECT_TRUE(f.Err.contains(QStringLiteral("No source is selected!"))) << f.Err.toStdString();
    EXPECT_EQ(TGeodraftTestFolder::Open(f.Dbs, B::Configs).Scalar(QStringLiteral("SELECT COUNT(*) FROM Config")).toInt(), 2);
}

// "Geodraft --usable-cores" prints the cores the process may use (its affinity mask capped by its
// CPU quota): the figure the automation's report and scripts/model-efficiency give.
TEST(Automation, GeodraftPrintsTheCoresTheProcessMayUse)
{
    cpu_set_t started;
    CPU_ZERO(&started);
    ASSERT_EQ(sched_getaffinity(0, sizeof started, &started), 0);
    int first = 0;
    while (!CPU_ISSET(first, &started))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    const struct
    {
        const char* What;
        const cpu_set_t* Mask;
        int Cores;
    } cases[] = {{"as started", &started, transport::UsableCores()}, {"pinned to one core", &one, 1}};
    for (const auto& c : cases) {
        // The program inherits the mask of the thread that starts it.
        ASSERT_EQ(sched_setaffinity(0, sizeof *c.Mask, c.Mask), 0) << c.What;
        QProcess program;
        program.start(QStringLiteral(GEODRAFT_PROGRAM), {QStringLiteral("--usable-cores")});
        const bool finished = program.waitForFinished(30000);
        ASSERT_EQ(sched_setaffinity(0, sizeof started, &started), 0);
        ASSERT_TRUE(finished) << c.What;
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << c.What;
        EXPECT_EQ(program.exitCode(), 0) << c.What;
        EXPECT_EQ(QString::fromLatin1(program.readAllStandardOutput()), QStringLiteral("%1\n").arg(c.Cores)) << c.What;
    }
}

// Geodraft killed while its physical or instrument spectrum program is at work: the program ends
// with it, and the next start finds no row of the run, nor does one come later (the program would
// have stored its row a second and a half after it started). Each run goes in a process of its own
// (the test below), which is killed once the program has started.
TEST(Automation, GeodraftKilledWhileAProgramRunsLeavesNoRowOfTheRun)
{
    for (const char* program : {"Lumenar", "Wendal"}) {
        SCOPED_TRACE(program);
        QTemporaryDir reportDir;
        const QString report = reportDir.filePath(QStringLiteral("report"));
        QProcess geodraft;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("AUTOMATION_SLOW_PROGRAM"), QString::fromLatin1(program));
        env.insert(QStringLiteral("AUTOMATION_REPORT"), report);
        geodraft.setProcessEnvironment(env);
        geodraft.setProcessChannelMode(QProcess::MergedChannels);
        geodraft.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_also_run_disabled_tests"),
                        QStringLiteral("--gtest_filter=Automation.DISABLED_RunWithASlowProgram")});
        ASSERT_TRUE(geodraft.waitForStarted(10000));
        // The report names the folder, its databases and the stand-ins' log; the log names the
        // program once it has started.
        QStringList lines;
        qint64 programPid = 0;
        const bool started = WaitFor(
            [&] {
                QFile file(report);
                if (lines.size() < 4 && file.open(QIODevice::ReadOnly))
                    lines = QString::fromUtf8(file.readAll()).split(u'\n');
                if (lines.size() < 4)
                    return false;
                QFile log(lines[2]);
                if (!log.open(QIODevice::ReadOnly))
                    return false;
                for (const QByteArray& line : log.readAll().split('\n')) {
                    const QJsonObject call = QJsonDocument::fromJson(line).object();
                    if (call.value(QStringLiteral("program")).toString() == QLatin1String(program))
                        programPid = call.value(QStringLiteral("pid")).toInteger();
                }
                return programPid > 0;
            },
            30000);
        ::kill(static_cast<pid_t>(geodraft.processId()), SIGKILL);
        geodraft.waitForFinished(10000);
        ASSERT_TRUE(started) << geodraft.readAll().toStdString();
        const QString folder = lines[0], dbs = lines[1];
        const std::string before = lines[3].toStdString();
        {
            TDbConnection objects = TGeodraftTestFolder::Open(dbs, B::Objects);
            TDbConnection configs = TGeodraftTestFolder::Open(dbs, B::Configs);
            TDbConnection orvellas = TGeodraftTestFolder::Open(dbs, B::OrvellasDB);
            TDbConnection appSpecs = TGeodraftTestFolder::Open(dbs, B::AppSpecsDB);
            const auto counts = [&] {
                QStringList c;
                for (const auto& [db, table] :
                     {std::pair<TDbConnection*, const char*>{&configs, "Config"}, {&objects, "Source"},
                      {&objects, "SampleEnergySpectrum"}, {&orvellas, "Orvellas"}, {&appSpecs, "AppSpecs"}})
                    c << db->Scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toString();
                return c.join(u' ').toStdString();
            };
            // The next start.
            const QStringList told =
                CleanInterruptedRuns(RunJournalFolder(dbs), {objects, configs, orvellas, appSpecs}, false);
            EXPECT_EQ(counts(), before) << told.join(u'\n').toStdString();
            EXPECT_FALSE(IsProcessAlive(programPid));
            QThread::msleep(2000);
            EXPECT_EQ(counts(), before) << "a row stored after the clean-up";
        }
        QDir(folder).removeRecursively();
    }
}

// The automation run of the test above, in a process of its own: the program that
// AUTOMATION_SLOW_PROGRAM names stores its row only 1.5 s after it started.
TEST(Automation, DISABLED_RunWithASlowProgram)
{
    const QString slow = qEnvironmentVariable("AUTOMATION_SLOW_PROGRAM");
    if (slow.isEmpty())
        GTEST_SKIP() << "started by GeodraftKilledWhileAProgramRunsLeavesNoRowOfTheRun";
    // Its folder is left behind when the process is killed: the test above removes it.
    auto f = std::make_unique<TAutomationFixture>();
    qputenv(("GEODRAFT_GENERATOR_MODE_" + slow.toUpper()).toLatin1().constData(), "write-late");
    qputenv("GEODRAFT_GENERATOR_DELAY_MS", "1500");
    QStringList counts;
    {
        TDbConnection objects = TGeodraftTestFolder::Open(f->Dbs, B::Objects);
        TDbConnection configs = TGeodraftTestFolder::Open(f->Dbs, B::Configs);
        TDbConnection orvellas = TGeodraftTestFolder::Open(f->Dbs, B::OrvellasDB);
        TDbConnection appSpecs = TGeodraftTestFolder::Open(f->Dbs, B::AppSpecsDB);
        for (const auto& [db, table] :
             {std::pair<TDbConnection*, const char*>{&configs, "Config"}, {&objects, "Source"},
              {&objects, "SampleEnergySpectrum"}, {&orvellas, "Orvellas"}, {&appSpecs, "AppSpecs"}})
            counts << db->Scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toString();
    }
    QFile report(qEnvironmentVariable("AUTOMATION_REPORT"));
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    report.write((f->Folder.Path() + u'\n' + f->Dbs + u'\n' + f->Folder.LogFile() + u'\n' + counts.join(u' ') + u'\n')
                     .toUtf8());
    report.close();
    EXPECT_EQ(f->Run(QStringLiteral("HPGe coaxial"), Point("slow", -1)), 0) << f->Err.toStdString();
    f.reset();
}
