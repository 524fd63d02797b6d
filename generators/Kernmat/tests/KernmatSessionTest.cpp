// Kernmat's run control without windows, on copies of the example databases with synthetic
// responses: keyed starts and what they report, a whole automatic run, the matrix file and its
// register, replacing and stopping, failures that must leave everything as it was, the choosers'
// and the browser's lists.

#include "KernmatSession.h"

#include "ExampleDatabases.h"
#include "MatrixMainTable.h"
#include "MessageBox.h"
#include "ResponseMatrix.h"
#include "ResponseTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <cstring>

using B = SuiteSchema::TSuiteBase;

namespace {

const std::vector<B> KernmatLinks = {B::Detectors, B::Analyzers, B::ResMatrices, B::AppSpecsDB, B::Configs};

// The program's arguments for keys typed as one line.
QStringList Line(const QString& keys)
{
    return CommandLineWords(QStringLiteral("/opt/suite/bin/Kernmat ") + keys);
}

// The example analyzer has 0.5 keV channels: a response up to 0.2 MeV gives a matrix of 400.
constexpr int N = 400;

class KernmatSession : public ::testing::Test
{
protected:
    KernmatSession()
    {
        TDbConnection db = folder.Open(B::Detectors);
        ResponseLibrary::Store(db, Example::HpgeDetector, Grid(8, 0.02, 0.2, false), GaussianPoints(8));
    }

    QString Keys() const
    {
        return QStringLiteral("DN=%1 AN=%2").arg(Example::HpgeDetector).arg(Example::Analyzer);
    }
    QString Registered() const
    {
        return MatrixMainTable::MatrixPath(folder.Path(), MatrixMainTable::MatrixFileName(Example::HpgeDetector,
                                                                                          Example::Analyzer));
    }
    // The matrix file of this process while it is written, before Save puts it in place.
    QString Part() const { return Registered() + QStringLiteral(".%1.part").arg(QCoreApplication::applicationPid()); }
    std::vector<TMatrixRow> Rows() const
    {
        TDbConnection db = folder.Open(B::ResMatrices);
        return MatrixMainTable::List(db);
    }
    std::vector<double> ReadMatrix(const QString& path) const
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = f.readAll();
        std::vector<double> values(static_cast<std::size_t>(bytes.size()) / 8);
        // An empty file gives no values, and no pointer to copy into.
        if (!values.empty())
            std::memcpy(values.data(), bytes.constData(), values.size() * 8);
        return values;
    }

    TProgramTestFolder folder{KernmatLinks};
    TMessageRecorder recorder;
};

TEST_F(KernmatSession, AutomaticRunBuildsRegistersAndEnds)
{
    TKernmatSession session(folder.Path(), Line(Keys() + " VI=0"), TEdition::English);
    std::vector<int> statuses;
    QObject::connect(&session, &TKernmatSession::QuitRequested, [&](int s) { statuses.push_back(s); });
    ASSERT_TRUE(session.Create());
    EXPECT_TRUE(session.InputsFound());
    session.FirstActivation();
    session.FirstActivation(); // a second activation does not run again
    EXPECT_EQ(statuses, std::vector<int>{0});
    EXPECT_TRUE(recorder.Messages().empty()) << recorder.Texts().join('\n').toStdString();

    const std::vector<TMatrixRow> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Number, 1);
    EXPECT_EQ(rows[0].Detector, Example::HpgeDetector);
    EXPECT_EQ(rows[0].Analyzer, Example::Analyzer);
    EXPECT_EQ(rows[0].Channels, N);
    EXPECT_DOUBLE_EQ(rows[0].KeVPerChannel, 0.5);
    EXPECT_EQ(rows[0].FileName, "d1a1.mtx");
    EXPECT_EQ(session.MatrixPath(), Registered());
    EXPECT_FALSE(QFile::exists(Part())) << "the temporary file was moved";
    EXPECT_EQ(QDir(MatrixMainTable::MatrixFolder(folder.Path())).entryList(QDir::Files), QStringList{"d1a1.mtx"});

    // n × n doubles; a Gaussian response gives rows of area 1 centred on their channel.
    const std::vector<double> m = ReadMatrix(Registered());
    ASSERT_EQ(m.size(), static_cast<std::size_t>(N) * N);
    for (int i : {40, 200, 390}) {
        double area = 0, first = 0;
        for (int k = 0; k < N; ++k) {
            area += m[static_cast<std::size_t>(i) * N + k];
            first += m[static_cast<std::size_t>(i) * N + k] * k;
        }
        EXPECT_NEAR(area, 1.0, 1e-4) << i;
        EXPECT_NEAR(first / area, i, 0.01) << i;
    }
}

TEST_F(KernmatSession, KeyedStartsReportWhatIsMissing)
{
    {
        TDbConnection db = folder.Open(B::Detectors);
        db.Execute("DELETE FROM Main_Calc_Results WHERE Det_N = ?", {Example::NaiDetector});
    }
    struct
    {
        const char* Keys;
        QStringList Messages;
    } cases[] = {
        {"AN=1", {"Detector must be specified."}},
        {"DN=99 AN=1", {"Detector #99 not found."}},
        {"DN=1 DT=\"NaI\" AN=1", {"Detector #1 \"NaI\" not found."}},
        {"DN=2 AN=1", {"Response for detector #2 not found."}},
        {"DN=1", {"Analyzer must be specified."}},
        {"DN=1 AN=7 AT=\"Other\"", {"Analyzer #7 \"Other\" not found."}},
        {"DN=99 AN=7", {"Detector #99 not found.", "Analyzer #7 not found."}},
    };
    for (const auto& c : cases) {
        recorder.Clear();
        TKernmatSession session(folder.Path(), Line(QString::fromLatin1(c.Keys)), TEdition::English);
        int status = -1;
        QObject::connect(&session, &TKernmatSession::QuitRequested, [&](int s) { status = s; });
        ASSERT_TRUE(session.Create());
        session.FirstActivation();
        EXPECT_EQ(status, 1) << c.Keys;
        EXPECT_EQ(recorder.Texts(), c.Messages) << c.Keys;
        for (const TMessage& m : recorder.Messages())
            EXPECT_EQ(m.Caption, "Kernmat: Attention") << c.Keys;
    }
    EXPECT_TRUE(Rows().empty());

    // An empty quoted name matches by number alone; the Russian edition speaks Russian.
    recorder.Clear();
    TKernmatSession russian(folder.Path(), Line("DN=99 DT=\"\" AN=1"), TEdition::Russian);
    ASSERT_TRUE(russian.Create());
    russian.FirstActivation();
    EXPECT_EQ(recorder.Texts(), QStringList{QString::fromUtf8("Детектор №99 не найден.")});
    EXPECT_EQ(recorder.Messages()[0].Caption, QString::fromUtf8("Kernmat: Внимание"));
}

TEST_F(KernmatSession, ResponseWithAHoleIsRefusedNamingThePoint)
{
    {
        TDbConnection db = folder.Open(B::Detectors);
        db.Execute("DELETE FROM Calc_Results WHERE Det_N = ? AND Point = 3", {Example::HpgeDetector});
    }
    TKernmatSession session(folder.Path(), Line(Keys()), TEdition::English);
    int status = -1;
    QObject::connect(&session, &TKernmatSession::QuitRequested, [&](int s) { status = s; });
    ASSERT_TRUE(session.Create());
    session.FirstActivation();
    EXPECT_EQ(status, 1);
    ASSERT_EQ(recorder.Messages().size(), 1u);
    EXPECT_TRUE(recorder.Messages()[0].Text.contains("point 3 of 8 is missing")) << recorder.Messages()[0].Text.toStdString();
    EXPECT_TRUE(Rows().empty());
}

TEST_F(KernmatSession, InteractiveRunSavesReplacesAndResets)
{
    TKernmatSession session(folder.Path(), Line(QString()), TEdition::English);
    ASSERT_TRUE(session.Create());
    session.FirstActivation(); // not automatic: nothing happens
    EXPECT_FALSE(session.Controls().Calculate);
    EXPECT_EQ(session.DetectorLabel().Text, "Not loaded");

    // The chooser lists every detector and only those with a response can be loaded.
    const auto detectors = session.ListDetectors();
    ASSERT_EQ(detectors.size(), 2u);
    EXPECT_TRUE(detectors[0].Response);
    EXPECT_FALSE(detectors[1].Response);
    EXPECT_FALSE(session.ChooseDetector(Example::NaiDetector));
    recorder.Clear();
    ASSERT_TRUE(session.ChooseDetector(Example::HpgeDetector));
    ASSERT_EQ(session.ListAnalyzers().size(), 1u);
    ASSERT_TRUE(session.ChooseAnalyzer(Example::Analyzer));
    EXPECT_TRUE(session.Controls().Calculate);
    EXPECT_TRUE(session.DetectorLabel().Loaded);

    ASSERT_EQ(session.Calculate(), TKernmatSession::TRunOutcome::Completed);
    EXPECT_EQ(session.MatrixLabel().Text, "Calculated");
    EXPECT_TRUE(QFile::exists(Part()));
    EXPECT_EQ(session.QueryClose(), TKernmatSession::TGuard::Ask);
    ASSERT_TRUE(session.Save());
    EXPECT_EQ(session.MatrixLabel().Text, "Saved in ResMatrices.mdb");
    EXPECT_EQ(session.QueryClose(), TKernmatSession::TGuard::Proceed);

    // A second matrix of the same pair: "No" keeps it unsaved, "Yes" replaces row and file.
    session.Reset();
    EXPECT_TRUE(QFile::exists(Registered())) << "a reset never deletes a saved matrix";
    {
        TDbConnection db = folder.Open(B::Detectors);
        ResponseLibrary::Store(db, Example::HpgeDetector, Grid(8, 0.02, 0.1, false), GaussianPoints(8, 0.5));
    }
    ASSERT_TRUE(session.ChooseDetector(Example::HpgeDetector));
    ASSERT_TRUE(session.ChooseAnalyzer(Example::Analyzer));
    ASSERT_EQ(session.Calculate(), TKernmatSession::TRunOutcome::Completed);
    recorder.Clear();
    recorder.Answer(mbNo);
    EXPECT_FALSE(session.Save());
    EXPECT_EQ(recorder.Messages().at(0).Caption, "Attention");
    EXPECT_TRUE(session.Unsaved());
    EXPECT_EQ(ReadMatrix(Registered()).size(), static_cast<std::size_t>(N) * N);
    recorder.Answer(mbYes);
    ASSERT_TRUE(session.Save());
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Channels, 200);
    EXPECT_EQ(ReadMatrix(Registered()).size(), 200u * 200u);
    EXPECT_FALSE(QFile::exists(Registered() + ".old"));

    // A calculated matrix that is reset is deleted with its temporary file.
    session.Reset();
    ASSERT_TRUE(session.ChooseDetector(Example::HpgeDetector));
    ASSERT_TRUE(session.ChooseAnalyzer(Example::Analyzer));
    ASSERT_EQ(session.Calculate(), TKernmatSession::TRunOutcome::Completed);
    EXPECT_EQ(session.QueryReset(), TKernmatSession::TGuard::Ask);
    session.Reset();
    EXPECT_FALSE(QFile::exists(Part()));
    EXPECT_TRUE(QFile::exists(Registered()));
}

TEST_F(KernmatSession, StopDuringTheRunDiscardsTheMatrix)
{
    TKernmatSession session(folder.Path(), Line(Keys()), TEdition::English);
    int rows = 0;
    QObject::connect(&session, &TKernmatSession::ProgressChanged, [&](int done, int, const QString&) { rows = done; });
    session.SetEventPump([&] {
        if (rows == 10)
            session.RequestStop();
    });
    int status = -1;
    QObject::connect(&session, &TKernmatSession::QuitRequested, [&](int s) { status = s; });
    ASSERT_TRUE(session.Create());
    session.FirstActivation();
    EXPECT_EQ(status, 3);
    EXPECT_EQ(recorder.Texts(), QStringList{"Calculation terminated."});
    EXPECT_FALSE(QFile::exists(Part()));
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(session.Unsaved());
}

TEST_F(KernmatSession, FailuresLeaveTheRegisterAndTheFilesAsTheyWere)
{
    // A response ending below one channel gives no matrix: reported, nothing registered.
    {
        TDbConnection db = folder.Open(B::Detectors);
        ResponseLibrary::Store(db, Example::NaiDetector, Grid(2, 0.0001, 0.0004, false), GaussianPoints(2));
    }
    {
        TKernmatSession session(folder.Path(), Line("DN=2 AN=1"), TEdition::English);
        int status = -1;
        QObject::connect(&session, &TKernmatSession::QuitRequested, [&](int s) { status = s; });
        ASSERT_TRUE(session.Create());
        session.FirstActivation();
        EXPECT_EQ(status, 1);
        ASSERT_EQ(recorder.Messages().size(), 1u);
        EXPECT_EQ(recorder.Messages()[0].Caption, "Kernmat: Error");
        EXPECT_TRUE(recorder.Messages()[0].Text.contains("below one channel"));
    }
    // The temporary file cannot be created (a folder stands in its place).
    recorder.Clear();
    ASSERT_TRUE(QDir().mkpath(Part()));
    {
        TKernmatSession session(folder.Path(), Line(Keys()), TEdition::English);
        int status = -1;
        QObject::connect(&session, &TKernmatSession::QuitRequested, [&](int s) { status = s; });
        ASSERT_TRUE(session.Create());
        session.FirstActivation();
        EXPECT_EQ(status, 4);
        EXPECT_EQ(recorder.Messages().size(), 1u);
        EXPECT_FALSE(session.Unsaved());
    }
    ASSERT_TRUE(QDir().rmdir(Part()));
    EXPECT_TRUE(Rows().empty());

    // The register cannot be written: the stored matrix and its row stay, the new one stays unsaved.
    recorder.Clear();
    TKernmatSession first(folder.Path(), Line(Keys()), TEdition::English);
    ASSERT_TRUE(first.Create());
    first.FirstActivation();
    ASSERT_EQ(Rows().size(), 1u);
    const std::vector<double> saved = ReadMatrix(Registered());

    TKernmatSession second(folder.Path(), Line(QString()), TEdition::English);
    ASSERT_TRUE(second.Create());
    ASSERT_TRUE(second.ChooseDetector(Example::HpgeDetector));
    ASSERT_TRUE(second.ChooseAnalyzer(Example::Analyzer));
    ASSERT_EQ(second.Calculate(), TKernmatSession::TRunOutcome::Completed);
    {
        TDbConnection db = folder.Open(B::ResMatrices);
        // A trigger that refuses every new row stands for a database that fails in the middle of the save.
        db.Execute("CREATE TRIGGER refuse BEFORE INSERT ON Matrix_Main BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    recorder.Clear();
    recorder.Answer(mbYes);
    EXPECT_FALSE(second.Save());
    EXPECT_TRUE(second.Unsaved());
    EXPECT_EQ(recorder.Messages().back().Caption, "Kernmat: Error");
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_EQ(ReadMatrix(Registered()), saved);
    EXPECT_TRUE(QFile::exists(Part())) << "the new matrix waits in its temporary file";
}

TEST_F(KernmatSession, AShownAutomaticRunKeepsItsMatrixWhenTheSaveIsRefused)
{
    {
        TDbConnection db = folder.Open(B::ResMatrices);
        // A trigger that refuses every row stands for a database another program keeps locked.
        db.Execute("CREATE TRIGGER refuse BEFORE INSERT ON Matrix_Main BEGIN SELECT RAISE(ABORT, 'database is locked'); END");
    }
    TKernmatSession session(folder.Path(), Line(Keys()), TEdition::English);
    std::vector<int> statuses;
    QObject::connect(&session, &TKernmatSession::QuitRequested, [&](int s) { statuses.push_back(s); });
    ASSERT_TRUE(session.Create());
    recorder.Answer(mbOk);  // the failure
    recorder.Answer(mbYes); // try again
    recorder.Answer(mbOk);  // the same failure
    recorder.Answer(mbNo);  // give up for now
    session.FirstActivation();
    EXPECT_TRUE(statuses.empty()) << "the window stays with its matrix";
    EXPECT_EQ(recorder.Texts().count("The results are not saved. Try again?"), 2);
    EXPECT_TRUE(session.Unsaved());
    EXPECT_TRUE(session.Controls().Save);
    EXPECT_TRUE(QFile::exists(Part()));
    {
        TDbConnection db = folder.Open(B::ResMatrices);
        db.Execute("DROP TRIGGER refuse");
    }
    ASSERT_TRUE(session.Save());
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_EQ(ReadMatrix(Registered()).size(), static_cast<std::size_t>(N) * N);
}

TEST_F(KernmatSession, ASaveStoppedAnywhereLeavesAWholeRegisteredMatrix)
{
    TKernmatSession first(folder.Path(), Line(Keys()), TEdition::English);
    ASSERT_TRUE(first.Create());
    first.FirstActivation();
    const std::vector<double> saved = ReadMatrix(Registered());
    ASSERT_EQ(saved.size(), static_cast<std::size_t>(N) * N);

    // While the matrix is written, the only file beside the registered one is the process's own.
    TKernmatSession second(folder.Path(), Line(QString()), TEdition::English);
    ASSERT_TRUE(second.Create());
    ASSERT_TRUE(second.ChooseDetector(Example::HpgeDetector));
    ASSERT_TRUE(second.ChooseAnalyzer(Example::Analyzer));
    QStringList duringWrite;
    second.SetEventPump([&] {
        if (duringWrite.isEmpty() && QFile::exists(Part()))
            duringWrite = QDir(MatrixMainTable::MatrixFolder(folder.Path())).entryList(QDir::Files);
    });
    ASSERT_EQ(second.Calculate(), TKernmatSession::TRunOutcome::Completed);
    EXPECT_EQ(duringWrite, QStringList({"d1a1.mtx", QFileInfo(Part()).fileName()}));
    EXPECT_EQ(ReadMatrix(Registered()), saved) << "the registered matrix is untouched until the save";

    // Stopped once the new file is in place and before its row is committed: the place holds a
    // whole matrix and the row names it.
    bool probed = false;
    second.SetSaveProbe([&] {
        probed = true;
        EXPECT_EQ(ReadMatrix(Registered()).size(), static_cast<std::size_t>(N) * N);
        EXPECT_FALSE(QFile::exists(Part()));
        EXPECT_EQ(Rows().size(), 1u);
    });
    recorder.Answer(mbYes);
    ASSERT_TRUE(second.Save());
    EXPECT_TRUE(probed);
    EXPECT_EQ(QDir(MatrixMainTable::MatrixFolder(folder.Path())).entryList(QDir::Files), QStringList{"d1a1.mtx"});

    // A process killed while writing leaves its part behind; the next start clears it, but never
    // the part of a process that still runs.
    const QString dead = Registered() + ".999999999.part";
    {
        QFile f(dead);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("half a matrix");
    }
    {
        QFile f(Part());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TKernmatSession third(folder.Path(), Line(QString()), TEdition::English);
    ASSERT_TRUE(third.Create());
    EXPECT_FALSE(QFile::exists(dead));
    EXPECT_TRUE(QFile::exists(Part()));
    QFile::remove(Part());
}

TEST_F(KernmatSession, BrowserKeepsMatricesThatASpectrumUses)
{
    TKernmatSession first(folder.Path(), Line(Keys()), TEdition::English);
    ASSERT_TRUE(first.Create());
    first.FirstActivation();

    TKernmatSession session(folder.Path(), Line(QString()), TEdition::English);
    ASSERT_TRUE(session.Create());
    auto rows = session.ListMatrices();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Size, QStringLiteral("%1 x %1").arg(N));
    EXPECT_FALSE(rows[0].Detector.isEmpty());
    EXPECT_EQ(rows[0].Analyzer, "Analyzer 8192 channels");
    EXPECT_FALSE(rows[0].Spectrum);

    {
        TDbConnection db = folder.Open(B::AppSpecsDB);
        db.Execute("INSERT INTO AppSpecs (Config_ID, N_Anal, NPeaks) VALUES (?, ?, 0)",
                   {Example::PointConfig, Example::Analyzer});
    }
    rows = session.ListMatrices();
    EXPECT_TRUE(rows[0].Spectrum);
    EXPECT_FALSE(session.ClearMatrix(rows[0].Number));
    EXPECT_TRUE(QFile::exists(Registered()));

    {
        TDbConnection db = folder.Open(B::AppSpecsDB);
        db.Execute("DELETE FROM AppSpecs");
    }
    EXPECT_TRUE(session.ClearMatrix(rows[0].Number));
    EXPECT_FALSE(QFile::exists(Registered()));
    EXPECT_TRUE(session.ListMatrices().empty());
}

} // namespace
