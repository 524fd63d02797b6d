// Corrections of the sections: sample mass and volume, another material, the absorption edge and
// the container walls (reversible, uncertainties restored exactly), and saving in the file's state.

#include "CContainers.h"
#include "LEfficiencyFunc.h"
#include "UEffRegTypes.h"

#include "../../Base/tests/MaterialsTestDatabases.h"
#include "DbLink.h"
#include "LMaterialsDataModule.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace effreg;

namespace {

// Checks the corrections that TEffEngine applies to finished sections, each of which must rescale
// the efficiencies and, where it can be undone, bring back the earlier values. Section builds a
// small section with known efficiencies, EdgeMaterial supplies an absorption table with a jump,
// and TWaterWalls adds a materials database and a water wall. The tests apply a correction,
// compare it with a short formula, and then repeat, remove or save it. The state flags and stored
// factors kept in the document decide whether a further call changes anything.
std::unique_ptr<TSection> Section(std::vector<double> Energies)
{
    auto s = std::make_unique<TSection>();
    s->SectName = QStringLiteral("[D;G;S]");
    s->Nuclide.NuclName = QStringLiteral("Eu-152");
    s->Nuclide.Activity = 100;
    for (double E : Energies) {
        auto l = std::make_unique<TNuclLine>(E);
        // A smooth curve falling as 1/E: 0.01 at 300 keV and 0.003 at 1000 keV, so each line has
        // its own recognisable value.
        l->SetEffReg(0.01 * 300 / E);
        l->SetDEffReg(3);
        l->IfIdent = true;
        l->NuclName = s->Nuclide.NuclName;
        s->Nuclide.AddLine(std::move(l));
    }
    return s;
}

// A material of one element whose table has an absorption edge at 88 keV.
TMaterial EdgeMaterial(const QString& Name, double Density)
{
    TMaterial m;
    m.SetShortNameRu(Name);
    m.SetShortNameEn(Name);
    m.SetDensity(Density);
    auto pb = std::make_unique<TElement>(QStringLiteral("Pb"), QStringLiteral("Свинец"),
                                         QStringLiteral("Lead"), 82, 207, 1.0);
    // The element's own table is filled through this reference, and that has to happen before
    // CalcAbsorption derives the material's table from it.
    TLinesList& t = pb->Absorption();
    t.AddLine(0.05, 8.0, 0);
    // Two entries share the edge energy: -1 marks the value just below it and 1 the value just
    // above. Table energies are in MeV, so 0.088 is the 88 keV of the section lines.
    t.AddLine(0.088, 1.9, 0, -1);
    t.AddLine(0.088, 7.7, 0, 1);
    t.AddLine(0.3, 0.4, 0);
    m.AddElement(std::move(pb));
    m.CalcAbsorption();
    return m;
}

// A program folder with the generated materials databases, and a document of one section behind
// half a centimetre of water.
struct TWaterWalls
{
    // Members are destroyed in reverse order, so the engine goes before the database it points to,
    // and the folder is deleted last, after its files are no longer in use.
    QTemporaryDir folder;
    TMaterialsData data;
    TEffEngine e;

    TWaterWalls()
    {
        QDir(folder.path()).mkdir(QStringLiteral("Databases"));
        for (const char* base : {"Materials", "Absorptions"}) {
            const QString name = QString::fromLatin1(base);
            const QString file =
                folder.filePath(QStringLiteral("Databases/") + name + QStringLiteral(".sqlite"));
            EXPECT_TRUE(QFile::copy(GeneratedDatabase(name), file));
            // QFile::copy carries the permissions of the source file over, so a read-only original
            // would otherwise give a read-only copy.
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
            TDbLink link;
            link.DataSource = file;
            // Each database is reached through a link file named after it in the program folder,
            // so the links must exist before OpenDatabase is called on that folder.
            WriteLinkFile(folder.filePath(name + QStringLiteral(".udl")), link);
        }
        EXPECT_EQ(data.OpenDatabase(folder.path()), 0);
        e.MaterialsDb = &data;
        auto s = Section({661.66, 1332.5});
        // One layer closed by a brace: name, thickness 0.5 cm, a third number, and density 1 in
        // the last place.
        s->CommonData.Layers = QStringLiteral("Water;0.5;0.02;1}");
        s->CommonData.Distance = 2;
        s->CommonData.EffDistanceDef = 3;
        s->CommonData.Height = 1;
        e.EffNuclideList.push_back(std::move(s));
    }
    // A snapshot of efficiency and uncertainty for each line, so that states can be compared as
    // whole values.
    std::vector<std::pair<double, double>> Values() const
    {
        std::vector<std::pair<double, double>> v;
        for (const auto& l : e.EffNuclideList[0]->Nuclide.LinesList)
            v.emplace_back(l->EffReg(), l->DEffReg());
        return v;
    }
};

} // namespace

TEST(EffRegCorrections, MassAndVolume)
{
    TEffEngine e;
    auto s = Section({121.78, 344.28});
    const double eff = s->Nuclide.LinesList[0]->EffReg();
    // An activity certified per kilogram becomes that of 500 g: 100 turns into 50. The efficiency
    // is inversely proportional to the activity, so it doubles.
    e.CorrectToWeight(*s, 500);
    EXPECT_EQ(s->Nuclide.Activity, 50);
    EXPECT_DOUBLE_EQ(s->Nuclide.LinesList[0]->EffReg(), 2 * eff);
    EXPECT_EQ(s->CommonData.Weight, 500);

    auto v = Section({121.78});
    e.CorrectToVolume(*v, 250); // ml of a sample certified per litre
    EXPECT_EQ(v->Nuclide.Activity, 25);
    // The value eff comes from the other section, which works because both have a line at 121.78
    // keV and so start from the same efficiency.
    EXPECT_DOUBLE_EQ(v->Nuclide.LinesList[0]->EffReg(), 4 * eff);
    EXPECT_EQ(v->CommonData.Volume, 250);
    e.CorrectToVolume(*v, 0); // not a volume: nothing changes
    EXPECT_EQ(v->Nuclide.Activity, 25);
}

TEST(EffRegCorrections, AnotherMaterial)
{
    TEffEngine e;
    auto s = Section({100, 1000});
    // The thickness is in millimetres, while the formula below uses 2.0 cm.
    s->Thick = 20; // mm
    s->DThick = 1;
    s->CommonData.Material = EdgeMaterial(QStringLiteral("Old"), 1.0);
    s->CommonData.Density = 1.0;
    // Marks the 1000 keV line as not valid, to show later that recalculation passes it over.
    s->Nuclide.LinesList[1]->Valid = false;
    e.EffNuclideList.push_back(std::move(s));
    const double before = e.EffNuclideList[0]->Nuclide.LinesList[0]->EffReg();

    e.RecalcToMaterial(EdgeMaterial(QStringLiteral("Old"), 1.0), 1.0, -1); // same material: K = 1
    EXPECT_EQ(e.EffNuclideList[0]->Nuclide.LinesList[0]->EffReg(), before);
    TMaterial none;
    none.SetShortNameRu(QStringLiteral("not essential"));
    none.SetShortNameEn(QStringLiteral("not essential"));
    // A material without elements has no absorption to calculate with, so the call must leave
    // everything alone, including the density, which stays 1.0 and does not become 2.0.
    e.RecalcToMaterial(none, 2.0, -1);
    EXPECT_EQ(e.EffNuclideList[0]->CommonData.Density, 1.0);

    e.RecalcToMaterial(EdgeMaterial(QStringLiteral("New"), 1.0), 1.5, -1);
    const TSection& r = *e.EffNuclideList[0];
    const double mu = EdgeMaterial(QStringLiteral("Old"), 1).GetSection(100);
    // The inverse of the slab self-absorption factor (1 - exp(-x)) / x. The efficiency is
    // multiplied by g(old) / g(new), which is below 1 here because the new sample is denser.
    auto g = [](double x) { return x / (1 - std::exp(-x)); };
    EXPECT_NEAR(r.Nuclide.LinesList[0]->EffReg(), before * g(mu * 1.0 * 2.0) / g(mu * 1.5 * 2.0), 1e-12);
    // The recalculation brings its own uncertainty, which adds to the original 3 percent.
    EXPECT_GT(r.Nuclide.LinesList[0]->DEffReg(), 3);
    EXPECT_EQ(r.Nuclide.LinesList[1]->EffReg(), 0.01 * 300 / 1000); // not valid: kept
    EXPECT_EQ(r.CommonData.Density, 1.5);
    EXPECT_EQ(r.CommonData.Material.ShortNameEn(), QStringLiteral("New"));
}

TEST(EffRegCorrections, AbsorptionEdgeIsAReversibleState)
{
    TEffEngine e;
    // One line below the edge, one exactly on it and one above, to fix which side the edge energy
    // belongs to.
    auto s = Section({59.54, 88.0, 121.78});
    s->Thick = 5;
    s->CommonData.Material = EdgeMaterial(QStringLiteral("Lead glass"), 2.0);
    s->CommonData.Density = 2.0;
    e.EffNuclideList.push_back(std::move(s));
    std::vector<double> before;
    for (const auto& l : e.EffNuclideList[0]->Nuclide.LinesList)
        before.push_back(l->EffReg());

    // Starts as true so that the false expected below proves the call wrote it.
    bool corrected = true;
    double energy = 0, coefficient = 0;
    ASSERT_TRUE(e.CanCorrectionEdge(corrected, energy, coefficient));
    EXPECT_FALSE(corrected);
    EXPECT_DOUBLE_EQ(energy, 88.0);
    auto f = [](double x) { return (1 - std::exp(-x)) / x; };
    // The ratio of self-absorption just below and just above the edge. With 0.5 cm at density 2
    // the exponents are 1.9 and 7.7, which gives about 3.45.
    EXPECT_NEAR(coefficient, f(1.9 * 2.0 * 0.5) / f(7.7 * 2.0 * 0.5), 1e-12);

    e.CorrectionEdge();
    // The second call must do nothing, or the lines above the edge would be multiplied by the
    // coefficient twice.
    e.CorrectionEdge();
    const auto& lines = e.EffNuclideList[0]->Nuclide.LinesList;
    EXPECT_EQ(lines[0]->EffReg(), before[0]);
    EXPECT_DOUBLE_EQ(lines[1]->EffReg(), before[1] * coefficient); // the edge energy itself is corrected
    EXPECT_DOUBLE_EQ(lines[2]->EffReg(), before[2] * coefficient);
    ASSERT_TRUE(e.CanCorrectionEdge(corrected, energy, coefficient));
    EXPECT_TRUE(corrected);
    e.SkipCorrectionEdge();
    EXPECT_DOUBLE_EQ(lines[2]->EffReg(), before[2]);

    // Sections of materials with different edge jumps cannot be corrected together.
    auto other = Section({100});
    // The absorption table is the same, but at 1 mm the exponents drop to 0.38 and 1.54 and the
    // jump is about 1.63 instead of 3.45, so no single coefficient fits both sections.
    other->Thick = 1;
    other->CommonData.Material = EdgeMaterial(QStringLiteral("Thin"), 2.0);
    other->CommonData.Density = 2.0;
    e.EffNuclideList.push_back(std::move(other));
    EXPECT_FALSE(e.CanCorrectionEdge(corrected, energy, coefficient));
}

TEST(EffRegCorrections, ContainerWallsRoundTripAndSavedUncorrected)
{
    TWaterWalls w;
    TEffEngine& e = w.e;
    const QTemporaryDir& folder = w.folder;
    std::vector<double> eff, deff;
    for (const auto& l : e.EffNuclideList[0]->Nuclide.LinesList) {
        eff.push_back(l->EffReg());
        deff.push_back(l->DEffReg());
    }

    bool corrected = true;
    ASSERT_TRUE(e.CanCorrectionContainer(corrected));
    EXPECT_FALSE(corrected);
    e.CorrectionContainer(QStringLiteral("English"), true);
    // L adds the wall thickness, the distance and the effective depth to 5.5. Photons cross the
    // wall at a slant, which lengthens their path by sqrt(31.25) / 5.5, about 1.016.
    const double L = 0.5 + 2 + 3, obliquity = std::sqrt(L * L + 1) / L;
    const auto& lines = e.EffNuclideList[0]->Nuclide.LinesList;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double K = std::exp(-NistWater(lines[i]->Energy) * 1.0 * 0.5 * obliquity);
        // K is the share of photons the wall lets through, so taking the wall out of the
        // efficiency means dividing by it.
        EXPECT_NEAR(lines[i]->EffReg() / (eff[i] / K), 1.0, 1e-3) << lines[i]->Energy;
        EXPECT_GT(lines[i]->DEffReg(), deff[i]);
    }

    // The file holds the efficiencies without the walls; the document keeps its state.
    const QString path = folder.filePath("c.efr");
    ASSERT_TRUE(e.SaveEfrFile(path, TMaterialFormat::FMOld, QStringLiteral("English")));
    // Saving removes the correction for the file and applies it again afterwards, so the flag has
    // to be set once more.
    EXPECT_TRUE(e.EffNuclideList[0]->FContainerCorrection);
    TEffEngine read;
    read.CommonData.EfrFile = path;
    ASSERT_TRUE(read.LoadEfrFile());
    EXPECT_NEAR(read.EffNuclideList[0]->Nuclide.LinesList[0]->EffReg() / eff[0], 1.0, 1e-6);
    EXPECT_EQ(read.EffNuclideList[0]->Nuclide.LinesList[0]->DEffReg(), 3);

    // Removing and applying again, as saving does, leaves the uncertainties as they were.
    const double corrected0 = lines[0]->DEffReg();
    // Repeated rounds would show any uncertainty that is added on applying but not fully taken
    // back on removal.
    for (int i = 0; i < 5; ++i) {
        e.CorrectionContainer(QStringLiteral("English"), false);
        EXPECT_NEAR(lines[0]->DEffReg(), deff[0], 1e-12);
        e.CorrectionContainer(QStringLiteral("English"), true);
    }
    EXPECT_NEAR(lines[0]->DEffReg(), corrected0, 1e-12);
}

TEST(EffRegCorrections, WallAndSelfAbsorptionFactors)
{
    double K = 0, dK = 0;
    // Old and new absorption, density and thickness agree, so the ratio is exactly 1 and the
    // thickness uncertainty must not contribute.
    SelfAbsorptionRatio(K, dK, 0.2, 0.2, 0.005, 0.005, 1.0, 1.0, 2.0, 0.1);
    EXPECT_EQ(K, 1);
    EXPECT_EQ(dK, 0);
    TLayersList none;
    // An empty list of layers has to overwrite K and dK with 1 and 0, not leave them unset.
    LayersTransmissionCorrection(none, false, K, 661, 3, 2, 1, dK);
    EXPECT_EQ(K, 1);
    EXPECT_EQ(dK, 0);

    TLayersList layers;
    layers.LoadFromString(QStringLiteral("A;0.4;0;2}B;0.1;0;1}"), QStringLiteral("English"));
    // Both table points carry the same value, so at 500 keV, between 0.1 and 1.0 MeV, the
    // coefficient is 0.5 however the table is interpolated.
    layers.GetLayerByIdx(0)->LinesList().AddLine(0.1, 0.5, 0);
    layers.GetLayerByIdx(0)->LinesList().AddLine(1.0, 0.5, 0);
    layers.GetLayerByIdx(1)->LinesList().AddLine(0.1, 0.2, 0);
    layers.GetLayerByIdx(1)->LinesList().AddLine(1.0, 0.2, 0);
    // The source fills the first layer: only the second attenuates, the first self-absorbs.
    LayersTransmissionCorrection(layers, true, K, 500, 1, 1, 0, dK);
    // Coefficient 0.2, density 1 and thickness 0.1 give exp(-0.02), about 0.980; including layer A
    // would lower it clearly.
    EXPECT_NEAR(K, std::exp(-0.2 * 1 * 0.1), 1e-12);
    // Seen from right above the layer (distance 0) its factor is the plain slab factor.
    FirstLayerCorrection(layers, true, K, dK, 500, 0);
    // Coefficient, density and thickness of layer A give 0.4, and the slab factor is then about
    // 0.824.
    const double x = 0.5 * 2 * 0.4;
    EXPECT_NEAR(K, (1 - std::exp(-x)) / x, 1e-12);
    EXPECT_GT(dK, 0);
}

// Wall factors are stored with the lines when they are applied. Removing them uses the stored
// values, while applying them afresh needs the database and must throw before it changes anything.
TEST(EffRegCorrections, ContainerWallsNeverTakeAFactorTheDatabaseCouldNotGive)
{
    TWaterWalls w;
    const QString english = QStringLiteral("English");
    const auto bare = w.Values();
    w.e.CorrectionContainer(english, true);
    const auto corrected = w.Values();
    // Makes sure the walls really changed something; otherwise the comparisons that follow would
    // prove nothing.
    ASSERT_NE(corrected[0].first, bare[0].first);
    // From here on a table lookup cannot succeed, so whatever still works does so from the stored
    // factors.
    w.data.CloseDatabase();

    // Saving takes the walls off and puts them back with the factors they were put on with.
    const QString path = w.folder.filePath("closed.efr");
    ASSERT_TRUE(w.e.SaveEfrFile(path, TMaterialFormat::FMOld, english));
    // Efficiencies are compared as ratios and uncertainties as differences, with a small tolerance
    // because removing and applying a factor may round.
    const auto same = [&](const std::vector<std::pair<double, double>>& expected) {
        const auto now = w.Values();
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(now[i].first / expected[i].first, 1.0, 1e-12) << i;
            EXPECT_NEAR(now[i].second, expected[i].second, 1e-12) << i;
        }
    };
    same(corrected);
    TEffEngine read;
    read.CommonData.EfrFile = path;
    ASSERT_TRUE(read.LoadEfrFile());
    EXPECT_NEAR(read.EffNuclideList[0]->Nuclide.LinesList[0]->EffReg() / bare[0].first, 1.0, 1e-6);

    // Taking them off needs no table; putting them on afresh refuses with nothing changed.
    w.e.CorrectionContainer(english, false);
    same(bare);
    // Taken anew instead of reusing bare, since the check after the throw is for exact equality
    // and removal may have left rounding differences.
    const auto off = w.Values();
    EXPECT_THROW(w.e.CorrectionContainer(english, true), EDatabaseError);
    EXPECT_EQ(w.Values(), off);
    // The flag must still match the values: after a refused correction the section counts as
    // uncorrected.
    EXPECT_FALSE(w.e.EffNuclideList[0]->FContainerCorrection);

    // A document read corrected from a file has no factors yet: taking the walls off refuses too.
    TWaterWalls fresh;
    fresh.e.CorrectionContainer(english, true);
    // A factor of 0 stands for "not known", which imitates a section that is marked corrected but
    // has no stored factors to divide out.
    for (auto& l : fresh.e.EffNuclideList[0]->Nuclide.LinesList)
        l->ContainerFactor = 0;
    fresh.data.CloseDatabase();
    const auto before = fresh.Values();
    EXPECT_THROW(fresh.e.CorrectionContainer(english, false), EDatabaseError);
    EXPECT_EQ(fresh.Values(), before);
    // The refusal leaves the section marked as corrected, in step with its unchanged values.
    EXPECT_TRUE(fresh.e.EffNuclideList[0]->FContainerCorrection);
}
