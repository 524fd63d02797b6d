// Geodraft's results with the configurations and instrument spectra kept on a PostgreSQL server:
// the results grid lists the same rows with the same names, sorted the same, and the simulated
// spectrum loads the same stored spectra as from the files.

#include "ResultsFixture.h"
#include "ResultsGrid.h"
#include "SimulatedSpectrum.h"

#include "ExampleDatabases.h"
#include "GeodraftServerFolder.h"
#include "LSpectrum.h"

#include <gtest/gtest.h>

using SuiteSchema::TSuiteBase;

namespace {

// The example databases with computed results; on the server, the configurations and the instrument
// spectra.
struct TResults
{
    explicit TResults(bool onServer) : Folder(Test.CopyExampleDatabases(QStringLiteral("Databases")))
    {
        ResultsFixture::AddComputedResults(Folder);
        Where = onServer ? MoveDatabasesToServer(Test, Folder, {TSuiteBase::Configs, TSuiteBase::AppSpecsDB})
                         : Folder;
        Configs = std::make_unique<TDbConnection>(TGeodraftTestFolder::Open(Where, TSuiteBase::Configs));
        AppSpecs = std::make_unique<TDbConnection>(TGeodraftTestFolder::Open(Where, TSuiteBase::AppSpecsDB));
        Analyzers = std::make_unique<TDbConnection>(TGeodraftTestFolder::Open(Folder, TSuiteBase::Analyzers));
    }

    // Every row of the grid of both objects as text, in the order shown after sorting by column.
    QStringList Grid(std::optional<TResultColumn> sortBy = std::nullopt)
    {
        TResultsGrid grid;
        EXPECT_TRUE(grid.Fill(
            *Configs, *AppSpecs, {Example::WaterObject, Example::PointObject},
            {{Example::HpgeDetector, "HPGe coaxial"}, {Example::NaiDetector, "NaI(Tl) 63x63"}},
            {{Example::Analyzer, "Analyzer 8192 channels"},
             {ResultsFixture::NaiAnalyzer, "Analyzer 2048 channels"}},
            {{Example::LeadCollimator, "Lead collimator type 1"}, {Example::NoCollimator, "No collimator"}}));
        if (sortBy)
            grid.TitleClick(*sortBy);
        QStringList lines{grid.DetectorNames().join(u'|'), grid.AnalyzerNames().join(u'|'),
                          grid.CollimatorNames().join(u'|')};
        for (const int i : grid.Shown()) {
            const TResultRow& r = grid.Rows()[static_cast<std::size_t>(i)];
            lines << QStringLiteral("%1 %2 | %3 | %4 | %5 | %6 | %7 %8 %9")
                         .arg(r.N_Config)
                         .arg(r.Config, r.Det, r.Coll, r.Analiz, r.Eff)
                         .arg(r.Analyzer.value_or(-1))
                         .arg(r.HasSpectrum)
                         .arg(r.Object);
        }
        return lines;
    }

    // What the simulated spectrum of a configuration loads: its channels and calibration, or nothing.
    QString Spectrum(qint64 config)
    {
        TSpectrumSimulator simulator(7);
        if (!simulator.Load(*AppSpecs, *Analyzers, config))
            return QStringLiteral("none");
        const std::unique_ptr<TSpectrum> s = simulator.Sample("x", {}, 0);
        qint64 total = 0;
        for (int c = 0; c < s->Size(); ++c)
            total += s->Data()[static_cast<std::size_t>(c)];
        return QStringLiteral("%1 channels, %2 keV at 100, %3 counts")
            .arg(s->Size())
            .arg(ChannelToEnergy(&s->EnCLbr(), 100), 0, 'g', 12)
            .arg(total);
    }

    TGeodraftTestFolder Test;
    QString Folder, Where;
    std::unique_ptr<TDbConnection> Configs, AppSpecs, Analyzers;
};

} // namespace

TEST(ResultsOnServer, GridAndSimulatedSpectraReadAsFromTheFiles)
{
    SUITE_REQUIRE_PG();
    TResults files(false), server(true);
    for (const auto sortBy : {std::optional<TResultColumn>(), std::optional(TResultColumn::Config),
                              std::optional(TResultColumn::Analiz), std::optional(TResultColumn::N_Config)}) {
        const QStringList expected = files.Grid(sortBy);
        ASSERT_GT(expected.size(), 3);
        EXPECT_EQ(server.Grid(sortBy).join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    }
    for (const qint64 config : {1, 2, 3, 4, 6, 99})
        EXPECT_EQ(server.Spectrum(config).toStdString(), files.Spectrum(config).toStdString()) << config;
    EXPECT_EQ(server.Spectrum(6), QStringLiteral("none"));
}
