// Wendal's run control without windows, on copies of the example databases with a synthetic
// response, its registered matrix and a stored physical spectrum: keyed and hidden starts, the
// automatic runs of both modes, what is stored in AppSpecs and eff.txt, and the failures that must
// end the run without a result.

#include "WendalSession.h"

#include "ExampleDatabases.h"
#include "MatrixMainTable.h"
#include "MessageBox.h"
#include "WendalTestSetup.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <numeric>

using B = SuiteSchema::TSuiteBase;

namespace {

constexpr double W = TestChannelWidth;
constexpr int Channels = TestChannels;

// The program's arguments for keys typed as one line.
QStringList Line(const QString& keys)
{
    return CommandLineWords(QStringLiteral("/opt/suite/bin/Wendal ") + keys);
}

class WendalSession : public ::testing::Test
{
protected:
    WendalSession() : Response(PrepareWendalFolder(folder, N)) {}

    QString Keys(int calc) const
    {
        return QStringLiteral("CN=%1 AN=%2 CALC=%3").arg(Example::PointConfig).arg(TestAnalyzer).arg(calc);
    }
    std::optional<TAppSpectrum> Stored() const
    {
        TDbConnection db = folder.Open(B::AppSpecsDB);
        return AppSpecsTable::Read(db, Example::PointConfig, TestAnalyzer);
    }
    QString EffText() const
    {
        QFile f(folder.File("eff.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }
    // Runs an automatic session to its end; the exit status.
    int Run(TWendalSession& session)
    {
        int status = -1;
        QObject::connect(&session, &TWendalSession::QuitRequested, [&](int s) { status = s; });
        if (!session.Create())
            return session.ExitStatus();
        session.FirstActivation();
        return status;
    }

    TProgramTestFolder folder{WendalLinks()};
    TMessageRecorder recorder;
    int N = 0;
    respmatrix::TDetectorResponse Response;
};

TEST_F(WendalSession, FullRunStoresTheSpectrumAndTheEfficiencies)
{
    for (std::uint64_t memory : {std::uint64_t{0}, std::uint64_t{1}}) { // the whole matrix, then its rows
        TWendalSession session(folder.Path(), Line(Keys(2)), TEdition::English);
        session.SetMatrixMemoryLimit(memory);
        EXPECT_FALSE(session.Visible());
        EXPECT_EQ(Run(session), 0) << recorder.Texts().join('\n').toStdString();
        EXPECT_TRUE(recorder.Messages().empty());

        const auto row = Stored();
        ASSERT_TRUE(row);
        ASSERT_EQ(row->Energy.size(), static_cast<std::size_t>(Channels));
        ASSERT_EQ(row->Spectrum.size(), static_cast<std::size_t>(Channels));
        EXPECT_DOUBLE_EQ(row->Energy[10], 10.5 * W);
        // Channels from the matrix size on stay empty.
        EXPECT_EQ(N, 1000);
        EXPECT_EQ(std::accumulate(row->Spectrum.begin() + N, row->Spectrum.end(), 0.0), 0.0);
        // The continuum below 700 keV: density times channel width times the full-energy fraction of
        // the pure-peak response.
        const auto continuum = [&](int channel) { return 0.01 * W * Response.FepFractionAt((channel + 0.5) * W); };
        EXPECT_NEAR(row->Spectrum[200], continuum(200), 0.002 * continuum(200));
        // The Cs-137 peak: its flux times the full-energy fraction at 661.657 keV, around its channel.
        const int c = static_cast<int>(0.661657 / W);
        double peak = 0;
        for (int k = c - 6; k <= c + 6; ++k)
            peak += row->Spectrum[static_cast<std::size_t>(k)] - continuum(k);
        EXPECT_NEAR(peak, 3.0e-3 * Response.FepFractionAt(0.661657), 0.01 * peak);

        // Lines ascending, efficiency = flux x full-energy fraction / intensity.
        ASSERT_EQ(row->Efficiencies.size(), 4u);
        const double energies[] = {0.0595409, 0.661657, 1.173228, 1.332492};
        const double fluxes[] = {1.0e-3, 3.0e-3, 2.2e-3, 2.0e-3};
        const double intensities[] = {0.359, 0.851, 0.9985, 0.9998};
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_DOUBLE_EQ(row->Efficiencies[k].Energy, energies[k]);
            const double fep = Response.FepFractionAt(energies[k]);
            EXPECT_NEAR(row->Efficiencies[k].Efficiency, fluxes[k] * fep / intensities[k], 1e-15);
            EXPECT_NEAR(row->Efficiencies[k].DEfficiency, fluxes[k] * 0.01 * fep / intensities[k], 1e-15);
        }
        const QStringList lines = EffText().split("\r\n");
        ASSERT_EQ(lines.size(), 5) << EffText().toStdString();
        EXPECT_TRUE(lines[0].startsWith("59.541  ")) << lines[0].toStdString();
        EXPECT_TRUE(lines[1].startsWith("661.657  ")) << lines[1].toStdString();
        EXPECT_EQ(lines[4], "");
        TDbConnection db = folder.Open(B::AppSpecsDB);
        const QString text = db.Scalar("SELECT Efficiencies_txt FROM AppSpecs").toString();
        EXPECT_TRUE(text.startsWith("(59.541;")) << text.toStdString();
        EXPECT_EQ(text.count(");"), 4);
    }
    TDbConnection db = folder.Open(B::AppSpecsDB);
    EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM AppSpecs").toInt(), 1) << "the second run replaced the first";
}

TEST_F(WendalSession, EfficienciesOnlyRunNeedsNoMatrixAndStoresNoSpectrum)
{
    TWendalSession session(folder.Path(), Line(QStringLiteral("CN=%1 AN=77 CALC=1").arg(Example::PointConfig)),
                           TEdition::English);
    int status = -1;
    QObject::connect(&session, &TWendalSession::QuitRequested, [&](int s) { status = s; });
    ASSERT_TRUE(session.Create());
    EXPECT_TRUE(session.EfficienciesOnly());
    EXPECT_TRUE(session.InputsFound());
    session.FirstActivation();
    EXPECT_EQ(status, 0) << recorder.Texts().join('\n').toStdString();
    TDbConnection db = folder.Open(B::AppSpecsDB);
    const auto row = AppSpecsTable::Read(db, Example::PointConfig, 77);
    ASSERT_TRUE(row);
    // No spectrum was computed: the arrays are empty, not a spectrum of zeros.
    EXPECT_TRUE(row->Energy.empty());
    EXPECT_TRUE(row->Spectrum.empty());
    ASSERT_EQ(row->Efficiencies.size(), 4u);
    EXPECT_GT(row->Efficiencies[1].Efficiency, 0);
}

// Responses stored by an older version, without the share of the full-energy peak outside the
// normalising count: the efficiencies' uncertainties are the largest the points allow, and the run
// says once that the responses may be computed again; responses that keep the share say nothing.
TEST_F(WendalSession, ResponsesOfAnOlderVersionGiveTheLargestUncertaintyAndSaySoOnce)
{
    const struct
    {
        const char* What;
        std::optional<double> Share;
        int Told;
    } cases[] = {{"older responses", std::nullopt, 1}, {"responses with the share", 0.0, 0}};
    std::vector<double> fractions;
    double f = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const auto grid = respmatrix::TResponseGrid{10, 0.02, 2.0, 10, true};
        std::vector<respmatrix::TResponsePoint> points;
        for (int m = 0; m < grid.nn; ++m) {
            respmatrix::TResponsePoint p = Response.Point(m);
            p.DFep = 2.0; // 2500 counts in the peak
            p.FepOutsideShare = c.Share;
            points.push_back(p);
        }
        {
            TDbConnection detectors = folder.Open(B::Detectors);
            ResponseLibrary::Store(detectors, Example::HpgeDetector, grid, points);
        }
        QStringList told;
        TWendalSession session(folder.Path(), Line(Keys(1)), TEdition::English);
        session.Messages().SetSink([&](const QString& line) { told << line; });
        EXPECT_EQ(Run(session), 0) << told.join('\n').toStdString();
        EXPECT_EQ(told.filter("older version").size(), c.Told) << told.join('\n').toStdString();
        if (c.Told > 0) {
            EXPECT_TRUE(told.filter("older version")[0].contains("Compute the detector's responses again"));
        }
        const auto row = Stored();
        ASSERT_TRUE(row);
        ASSERT_EQ(row->Efficiencies.size(), 4u);
        // 59.5 keV: the flux's 1 % and the fraction's own.
        const respmatrix::TDetectorResponse stored(grid, points);
        fractions.push_back(folding::FepFractionRelativeUncertainty(stored, 0.0595409));
        f = stored.FepFractionAt(0.0595409);
        const folding::TEfficiency& e = row->Efficiencies[0];
        EXPECT_NEAR(e.DEfficiency / e.Efficiency, std::hypot(0.01, fractions.back()), 1e-12);
    }
    // Binomial with the share (none of the peak outside), c (1 + f) over c^2 without it: the points
    // of the older responses weigh sqrt((1 + f) / (1 - f)) times as much.
    ASSERT_EQ(fractions.size(), 2u);
    EXPECT_NEAR(fractions[0] / fractions[1], std::sqrt((1 + f) / (1 - f)), 0.03);
}

TEST_F(WendalSession, KeyedStartsReportWhatIsMissing)
{
    struct
    {
        QString Keys;
        QStringList Messages;
    } cases[] = {
        {"AN=9 CALC=2", {"Configuration must be specified."}},
        {"CN=77 AN=9 CALC=2", {"Configuration #77 not found."}},
        {"CN=2 AN=9 CALC=2", {"Configuration #2 has no physical spectrum: it has to be calculated first."}},
        {"CN=1 CT=\"Water\" AN=9 CALC=2", {"Configuration #1 \"Water\" not found."}},
        {"CN=1 CALC=2", {"Analyzer must be specified."}},
        {"CN=1 AN=1 CALC=2", {"Response matrix for analyzer #1 not found."}},
        {"CN=1 AN=9 AT=\"Other\" CALC=2", {"Response matrix for analyzer #9 \"Other\" not found."}},
    };
    for (const auto& c : cases) {
        recorder.Clear();
        TWendalSession session(folder.Path(), Line(c.Keys), TEdition::English);
        EXPECT_EQ(Run(session), 1) << c.Keys.toStdString();
        // A hidden run shows no window: the messages go to the standard error stream.
        EXPECT_TRUE(recorder.Messages().empty()) << c.Keys.toStdString();
    }
    // Shown runs tell the same through message boxes and stay open.
    for (const auto& c : cases) {
        recorder.Clear();
        TWendalSession session(folder.Path(), Line(QString(c.Keys).replace("CALC=2", "CALC=0")), TEdition::English);
        EXPECT_TRUE(session.Visible());
        EXPECT_EQ(Run(session), -1) << c.Keys.toStdString();
        EXPECT_EQ(recorder.Texts(), c.Messages) << c.Keys.toStdString();
        EXPECT_FALSE(session.Automatic());
    }
    EXPECT_FALSE(Stored());
}

TEST_F(WendalSession, FailedStepsEndTheRunWithoutAResult)
{
    // A matrix file that does not hold n x n doubles.
    {
        QFile f(MatrixMainTable::MatrixPath(folder.Path(), MatrixMainTable::MatrixFileName(Example::HpgeDetector, TestAnalyzer)));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("x");
    }
    {
        TWendalSession session(folder.Path(), Line(Keys(2) + " VI=1"), TEdition::English);
        EXPECT_EQ(Run(session), 1);
        EXPECT_FALSE(Stored());
        EXPECT_FALSE(QFile::exists(folder.File("eff.txt")));
    }
    // A physical spectrum that reaches the detector with nothing: an empty instrument spectrum is an
    // error, never a result.
    {
        TPhysicalSpectrum empty = PointSpectrum();
        std::fill(empty.SPeaks.begin(), empty.SPeaks.end(), 0.0);
        std::fill(empty.SContinuum.begin(), empty.SContinuum.end(), 0.0);
        TDbConnection orvellas = folder.Open(B::OrvellasDB);
        OrvellasTable::Replace(orvellas, empty);
        TDbConnection matrices = folder.Open(B::ResMatrices);
        WriteRegisteredMatrix(folder.Path(), matrices, Example::HpgeDetector, TestAnalyzer, Response, W, 0.001, 0.0022);
    }
    {
        TWendalSession session(folder.Path(), Line(Keys(2)), TEdition::English);
        EXPECT_EQ(Run(session), 6);
        EXPECT_FALSE(Stored());
    }
    // eff.txt cannot be written: the row is not written either.
    {
        TDbConnection orvellas = folder.Open(B::OrvellasDB);
        OrvellasTable::Replace(orvellas, PointSpectrum());
    }
    {
        TWendalSession session(folder.Path(), Line(Keys(2) + " EFFDIR=" + folder.File("missing/folder")),
                               TEdition::English);
        EXPECT_EQ(session.EffFilePath(), folder.File("missing/folder/eff.txt"));
        EXPECT_EQ(Run(session), 4);
        EXPECT_FALSE(Stored());
    }
    // The folder a key names gets eff.txt, the program folder does not.
    ASSERT_TRUE(QDir(folder.Path()).mkdir("out"));
    {
        TWendalSession session(folder.Path(), Line(Keys(2) + " EFFDIR=\"" + folder.File("out") + "\""), TEdition::English);
        EXPECT_EQ(Run(session), 0);
        EXPECT_TRUE(QFile::exists(folder.File("out/eff.txt")));
        EXPECT_FALSE(QFile::exists(folder.File("eff.txt")));
        EXPECT_TRUE(Stored());
    }
}

TEST_F(WendalSession, StopDiscardsThePartialResults)
{
    TWendalSession session(folder.Path(), Line(Keys(2)), TEdition::English);
    int steps = 0;
    session.SetEventPump([&] {
        if (++steps == 50)
            session.RequestStop();
    });
    EXPECT_EQ(Run(session), 3);
    EXPECT_FALSE(session.Result());
    EXPECT_FALSE(session.Unsaved());
    EXPECT_FALSE(Stored());
}

TEST_F(WendalSession, InteractiveRunAsksBeforeReplacing)
{
    TWendalSession session(folder.Path(), Line(QString()), TEdition::English);
    ASSERT_TRUE(session.Create());
    session.FirstActivation();
    EXPECT_TRUE(session.Controls().PhysicalSpectrum);
    const auto spectra = session.ListPhysicalSpectra();
    ASSERT_EQ(spectra.size(), 1u);
    EXPECT_EQ(spectra[0].Configuration, "Point source; 25 cm; Lead collimator type 1");
    ASSERT_TRUE(session.ChooseSpectrum(Example::PointConfig));
    const auto matrices = session.ListMatrices();
    ASSERT_EQ(matrices.size(), 1u);
    EXPECT_EQ(matrices[0].Name, "Test analyzer");
    ASSERT_TRUE(session.ChooseMatrix(TestAnalyzer));
    ASSERT_EQ(session.Calculate(), TWendalSession::TRunOutcome::Completed);
    ASSERT_FALSE(session.Result()->Spectrum.empty()) << "a shown run computes the spectrum";
    ASSERT_TRUE(session.Save());

    session.Reset();
    ASSERT_TRUE(session.ChooseSpectrum(Example::PointConfig));
    ASSERT_TRUE(session.ChooseMatrix(TestAnalyzer));
    ASSERT_EQ(session.Calculate(), TWendalSession::TRunOutcome::Completed);
    recorder.Answer(mbNo);
    EXPECT_FALSE(session.Save());
    EXPECT_EQ(recorder.Messages().back().Caption, "Attention");
    EXPECT_TRUE(session.Unsaved());
    EXPECT_EQ(session.QueryClose(), TWendalSession::TGuard::Ask);

    const auto results = session.ListResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].Analyzer, "Test analyzer");
    EXPECT_TRUE(session.DeleteResult(results[0].Key));
    EXPECT_TRUE(session.ListResults().empty());
}

TEST_F(WendalSession, TheProgressWindowIsUpBeforeTheMatrixIsReadAndStaysAliveWhileItIs)
{
    TWendalSession session(folder.Path(), Line(Keys(2)), TEdition::English);
    QString stage;
    int gauge = 0;
    QObject::connect(&session, &TWendalSession::ProgressStage, [&](const QString& caption, int) {
        stage = caption;
        gauge = 0;
    });
    QObject::connect(&session, &TWendalSession::ProgressChanged, [&](int value) { gauge = value; });
    // The event loop turns (and paints the window) with the memory stage announced and nothing read
    // yet, then again and again while the rows come in.
    std::vector<int> readingTurns;
    session.SetEventPump([&] {
        if (stage == session.Texts().MemoryCaption)
            readingTurns.push_back(gauge);
    });
    EXPECT_EQ(Run(session), 0);
    ASSERT_FALSE(readingTurns.empty());
    EXPECT_EQ(readingTurns.front(), 0);
    EXPECT_GE(readingTurns.size(), static_cast<std::size_t>(N / 16)) << "the read keeps the window alive";
}

TEST_F(WendalSession, AStoredSpectrumHoldingNaNIsRefused)
{
    for (const double bad : {std::nan(""), HUGE_VAL}) {
        TPhysicalSpectrum spectrum = PointSpectrum();
        spectrum.SPeaks[1] = bad;
        {
            TDbConnection orvellas = folder.Open(B::OrvellasDB);
            OrvellasTable::Replace(orvellas, spectrum);
        }
        for (const int calc : {1, 2}) {
            recorder.Clear();
            TWendalSession session(folder.Path(), Line(Keys(calc)), TEdition::English);
            session.Messages().SetInteractive(true);
            EXPECT_EQ(Run(session), 1) << calc;
            ASSERT_EQ(recorder.Messages().size(), 1u);
            EXPECT_EQ(recorder.Messages()[0].Text,
                      QStringLiteral("The spectrum cannot be calculated: the physical spectrum of configuration #%1 "
                                     "holds values that are not numbers")
                          .arg(Example::PointConfig));
            EXPECT_FALSE(Stored());
            EXPECT_FALSE(QFile::exists(folder.File("eff.txt")));
        }
    }
}

TEST_F(WendalSession, EffFileNeverTellsOfAResultTheDatabaseDoesNotHold)
{
    {
        TWendalSession first(folder.Path(), Line(Keys(1)), TEdition::English);
        ASSERT_EQ(Run(first), 0);
    }
    const QString oldEff = EffText();
    ASSERT_FALSE(oldEff.isEmpty());
    // A second result with doubled line fluxes: stopped between its two writes, the row is new and
    // the file still the old one.
    TPhysicalSpectrum doubled = PointSpectrum();
    for (double& s : doubled.SPeaks)
        s *= 2;
    {
        TDbConnection orvellas = folder.Open(B::OrvellasDB);
        OrvellasTable::Replace(orvellas, doubled);
    }
    TWendalSession second(folder.Path(), Line(Keys(1)), TEdition::English);
    bool probed = false;
    second.SetSaveProbe([&] {
        probed = true;
        const auto row = Stored();
        ASSERT_TRUE(row);
        EXPECT_EQ(AppSpecsTable::EffFileText(row->Efficiencies), AppSpecsTable::EffFileText(second.Result()->Efficiencies));
        EXPECT_EQ(EffText(), oldEff);
    });
    ASSERT_EQ(Run(second), 0);
    EXPECT_TRUE(probed);
    EXPECT_NE(EffText(), oldEff);
    EXPECT_EQ(EffText().toLatin1(), AppSpecsTable::EffFileText(Stored()->Efficiencies));
}

TEST_F(WendalSession, ASaveTheDatabaseRefusesKeepsTheResultForARetry)
{
    {
        TDbConnection db = folder.Open(B::AppSpecsDB);
        // A trigger that refuses every row stands for a database another program keeps locked.
        db.Execute("CREATE TRIGGER refuse BEFORE INSERT ON AppSpecs BEGIN SELECT RAISE(ABORT, 'database is locked'); END");
    }
    struct
    {
        const char* Name;
        bool Interactive;
        std::vector<TMsgButton> Answers;
        int Errors;    // save failures told
        int Questions; // "Try again?" asked
    } cases[] = {
        {"NobodyThere", false, {}, 1, 0},
        {"TriesAgainThenGivesUp", true, {mbOk, mbYes, mbOk, mbNo}, 2, 2},
        {"GivesUpAtOnce", true, {mbOk, mbNo}, 1, 1},
    };
    for (const auto& c : cases) {
        recorder.Clear();
        for (TMsgButton answer : c.Answers)
            recorder.Answer(answer);
        TWendalSession session(folder.Path(), Line(Keys(2)), TEdition::English);
        session.Messages().SetInteractive(c.Interactive);
        EXPECT_EQ(Run(session), 4) << c.Name;
        int errors = 0, questions = 0;
        for (const TMessage& m : recorder.Messages()) {
            errors += m.Text.startsWith("The results cannot be saved: ") && m.Text.contains("database is locked");
            questions += m.Text == "The results are not saved. Try again?";
        }
        EXPECT_EQ(errors, c.Interactive ? c.Errors : 0) << c.Name; // no box without a person
        EXPECT_EQ(questions, c.Questions) << c.Name;
        EXPECT_FALSE(Stored()) << c.Name;
        EXPECT_FALSE(QFile::exists(folder.File("eff.txt"))) << c.Name;
    }
}

} // namespace
