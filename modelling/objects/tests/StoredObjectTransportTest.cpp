// An object made by a template and stored in the Objects database is the geometry the physical
// spectrum generator computes: the water cylinder in its beaker, stored here and loaded by the
// generator's loader, gives the cells of the same geometry built by hand, and Orvella's spectrum of
// both agrees within the statistical uncertainty.

#include "IsoObjectsDataModule.h"

#include "ExampleDatabases.h"
#include "ExampleRows.h"
#include "LumenarConfiguration.h"
#include "Orvella.h"
#include "ProgramTestFolder.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace orvella;
using B = SuiteSchema::TSuiteBase;

namespace {

constexpr int Config = 77;
constexpr int SourceGroup = 77;

struct TResult
{
    std::vector<double> Energy, Flux, Error; // per line: MeV, flux, absolute error
    double Collided = 0, CollidedError = 0;  // total and its absolute error
};

TResult Transport(TLumenarConfiguration& c, int seed, int histories)
{
    c.LinkCells();
    CalculationParameters p = StartParameters();
    p.MaxLineEnergy = std::max(p.MaxLineEnergy, c.HighestLineEnergy);
    setenv("ORVELLA_SEED", std::to_string(seed).c_str(), 1);
    EXPECT_EQ(Orvella_Prepare(&c.Geometry, &c.Materials, &p), OrvellaReady);
    const FluxSpectrumResult* r = Orvella_Calculate(histories, true);
    TResult out;
    if (r) {
        for (int i = 0; i < r->LineCount; ++i) {
            out.Energy.push_back(r->LineEnergy[i]);
            out.Flux.push_back(r->LineFlux[i]);
            out.Error.push_back(r->LineFluxError[i]);
        }
        out.Collided = r->CollidedFlux;
        out.CollidedError = r->CollidedFlux * r->CollidedError / 100;
    }
    Orvella_Reset();
    unsetenv("ORVELLA_SEED");
    return out;
}

// A cylinder cell on the axis of a material given by mass fractions.
void HandCell(TLumenarConfiguration& c, int outer, double height, double radius, double density,
              std::vector<std::pair<int, double>> elements)
{
    ObjectCell cell{};
    cell.OuterCell = outer;
    cell.Shape = ShapeCylinder;
    cell.Size1 = height;
    cell.Size2 = radius;
    cell.Size3 = 1.0;
    cell.Density = density;
    c.Cells.push_back(cell);
    TLumenarConfiguration::TCellArrays arrays;
    for (const auto& [z, fraction] : elements) {
        arrays.ElementZ.push_back(z);
        arrays.ElementFraction.push_back(fraction);
    }
    c.CellArrays.push_back(arrays);
    if (outer >= 0)
        c.CellArrays[static_cast<std::size_t>(outer)].InnerCells.push_back(static_cast<std::int32_t>(c.Cells.size() - 1));
}

TEST(StoredObject, TheGeneratorComputesItAsTheSameGeometryBuiltByHand)
{
    TProgramTestFolder folder(std::vector<B>{});
    TDbConnection configs = folder.Open(B::Configs), detectors = folder.Open(B::Detectors),
                  collimators = folder.Open(B::Collimators), objects = folder.Open(B::Objects),
                  materials = folder.Open(B::Materials);

    // The template editor's way: a barrel of polyethylene with 1 mm walls and covers, full of water.
    TSimpleCylinder beaker;
    ASSERT_TRUE(beaker.Air.LoadFromDB(QStringLiteral("Air"), materials, nullptr, false));
    ASSERT_TRUE(beaker.BarrelMaterial.LoadFromDB(QStringLiteral("Polyethylene"), materials, nullptr, false));
    ASSERT_TRUE(beaker.ContentMaterial.LoadFromDB(QStringLiteral("Water"), materials, nullptr, false));
    const double wall = Example::BeakerWall;
    beaker.SetDimensions(Example::BeakerHeight(), Example::WaterRadius + wall, wall, wall, wall);
    beaker.SetNames(QStringLiteral("Beaker"), QStringLiteral("Water"));
    TIsoObjectsData data(objects, &materials);
    const int object = data.StoreTemplate(beaker, -1, QStringLiteral("Water by template"));
    const int water = beaker.Samples.GetItem(0)->N_Sample;

    // The example source in the water, and the example's water configuration for the object.
    objects.Execute(QStringLiteral("INSERT INTO Source (N_Source, Name_Source, N_Sample, N_EnergySpectrum, Enabled) "
                                   "VALUES (?, 'Cs-137 + Co-60 + Am-241', ?, 1, 1)"),
                    {SourceGroup, water});
    configs.Execute(QStringLiteral("INSERT INTO Config (ID, ConfigName, Det_N, Col_N, Object_N, Source_N, X, Y, Z, Phi, "
                                   "Theta, Vector, Effect) SELECT ?, 'By template', Det_N, Col_N, ?, ?, X, Y, Z, Phi, "
                                   "Theta, Vector, Effect FROM Config WHERE ID = ?"),
                    {Config, object, SourceGroup, Example::WaterConfig});

    const TLoaderBases bases{configs, detectors, collimators, objects, materials};
    std::unique_ptr<TLumenarConfiguration> stored = LoadConfiguration(bases, Config);
    ASSERT_TRUE(stored);
    std::unique_ptr<TLumenarConfiguration> byHand = LoadConfiguration(bases, Config);
    ASSERT_TRUE(byHand);

    // By hand: polyethylene (C2H4)n of 0.94 g/cm3 around water of 1 g/cm3, both centred at 0.
    const double mH = 1.008, mC = 12.011, mO = 15.999;
    const std::vector<TGammaLine> lines = ParseEnergySpectrum(
        objects.Scalar(QStringLiteral("SELECT EnergySpectrum FROM SampleEnergySpectrum WHERE N_EnergySpectrum = 1"))
            .toString());
    byHand->Cells.clear();
    byHand->CellArrays.clear();
    HandCell(*byHand, -1, Example::BeakerHeight(), Example::WaterRadius + wall, 0.94,
             {{1, 4 * mH / (4 * mH + 2 * mC)}, {6, 2 * mC / (4 * mH + 2 * mC)}});
    HandCell(*byHand, 0, Example::WaterHeight(), Example::WaterRadius, 1.0,
             {{1, 2 * mH / (2 * mH + mO)}, {8, mO / (2 * mH + mO)}});
    for (const TGammaLine& line : lines) {
        byHand->CellArrays[1].LineEnergy.push_back(line.Energy);
        byHand->CellArrays[1].LineIntensity.push_back(line.Intensity);
    }

    // The stored object gives the same cells.
    ASSERT_EQ(stored->Cells.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const ObjectCell& a = stored->Cells[i];
        const ObjectCell& b = byHand->Cells[i];
        EXPECT_EQ(a.Shape, b.Shape);
        EXPECT_NEAR(a.Size1, b.Size1, 1e-12);
        EXPECT_NEAR(a.Size2, b.Size2, 1e-12);
        EXPECT_NEAR(std::hypot(a.PosX, a.PosY), 0, 1e-12);
        EXPECT_NEAR(a.PosZ, 0, 1e-12);
        EXPECT_NEAR(a.Density, b.Density, 1e-9);
        EXPECT_EQ(stored->CellArrays[i].LineEnergy, byHand->CellArrays[i].LineEnergy);
    }

    // Independent random streams: every line's flux and the collided flux agree within 4 sigma.
    const int histories = 200000;
    const TResult a = Transport(*stored, 1234567, histories);
    const TResult b = Transport(*byHand, 7654321, histories);
    ASSERT_EQ(a.Flux.size(), b.Flux.size());
    ASSERT_EQ(a.Flux.size(), lines.size() + 1); // and the annihilation line
    for (std::size_t i = 0; i < a.Flux.size(); ++i) {
        EXPECT_DOUBLE_EQ(a.Energy[i], b.Energy[i]);
        if (a.Energy[i] != 0.511) {
            EXPECT_GT(a.Flux[i], 0) << a.Energy[i];
        }
        EXPECT_LE(std::fabs(a.Flux[i] - b.Flux[i]), 4 * std::hypot(a.Error[i], b.Error[i]))
            << a.Energy[i] << " MeV: " << a.Flux[i] << " +- " << a.Error[i] << " and " << b.Flux[i] << " +- "
            << b.Error[i];
    }
    EXPECT_GT(a.Collided, 0);
    EXPECT_LE(std::fabs(a.Collided - b.Collided), 4 * std::hypot(a.CollidedError, b.CollidedError))
        << a.Collided << " and " << b.Collided;
}

} // namespace
