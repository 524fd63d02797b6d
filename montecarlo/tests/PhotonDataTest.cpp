// The generated photon data files against their sources, and the readers' answers to damaged files.
#include "Bindings.h"
#include "CrossSections.h"
#include "Matter.h"
#include "PhotonLibrary.h"
#include "TestSupport.h"
#include "XcomTables.h"

#include <xraylib/xraylib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace transport {
namespace {

using test::Library;

// The source tables read here are parsed by the photondata readers, while the coefficients under
// test come from the loaded library, so each comparison joins two separate reading paths.
const std::filesystem::path AttData = SUITE_PYMCA_ATTDATA_DIR;

// A pure element of density 1, so that linear coefficients equal mass coefficients.
matter Element(int Z)
{
    const int z[] = {Z};
    const double f[] = {1.0};
    return matter({z, f, 0, 1.0}, Library(), CoherentScattering::Sampled);
}

// The reference value goes second, since the difference is divided by it. A zero reference gives
// infinity or NaN, and EXPECT_LT fails on both, so the pair coefficients are compared only above
// their thresholds.
double Relative(double a, double b)
{
    return std::fabs(a - b) / std::fabs(b);
}

// The parameter is the atomic number Z.
class AttenuationAgainstXcom : public ::testing::TestWithParam<int>
{
};

TEST_P(AttenuationAgainstXcom, EqualsTheTableAtGridEnergiesWithBothValuesAtEdges)
{
    const int Z = GetParam();
    const auto extras = photondata::ReadExtraEnergies(AttData / "EGRID.TXT");
    const photondata::XcomElement xcom = photondata::ReadXcomElement(AttData, Z, extras);
    // Scattering is tabulated on XCOM's standard grid (hydrogen's energies, no edges); between its
    // points, at the edges of heavier elements, it is interpolated.
    const std::vector<double> standard = photondata::ReadXcomElement(AttData, 1, extras).Energy;
    const matter m = Element(Z);
    for (std::size_t i = 0; i < xcom.Energy.size(); ++i) {
        const double E = xcom.Energy[i];
        // The match is exact, so an energy that differs in its last bit from the standard one is
        // held only to the looser 1 percent for scattering.
        const bool onStandardGrid = std::find(standard.begin(), standard.end(), E) != standard.end();
        const double scatteringTolerance = onStandardGrid ? 1e-6 : 0.01;
        // An edge shows as two successive rows with the same energy. With rows at 0.010, 0.0111,
        // 0.0111 and 0.015 MeV, row 1 is queried at 0.0111 and row 2 at 0.0111 (1 + 1e-12), a step
        // far too small to disturb the 1e-6 tolerance. The test i > 0 keeps the first row from
        // reading before the table.
        const bool edgeAbove = i > 0 && xcom.Energy[i - 1] == E; // the value above an edge
        // Exactly at an edge the splines give the value below it; just above, the value above.
        const double at = edgeAbove ? E * (1.0 + 1e-12) : E;
        const MacroscopicCrossSections xs = m.CrossSections(at);
        EXPECT_LT(Relative(xs.Total, xcom.Total(i)), 1e-6) << "Z " << Z << " E " << E << " total";
        EXPECT_LT(Relative(xs.Photoelectric, xcom.Photoelectric[i]), 1e-6) << "Z " << Z << " E " << E;
        EXPECT_LT(Relative(xs.Incoherent, xcom.Incoherent[i]), scatteringTolerance)
            << "Z " << Z << " E " << E;
        EXPECT_LT(Relative(xs.Coherent, xcom.Coherent[i]), scatteringTolerance) << "Z " << Z << " E " << E;
        // Strictly above the threshold of two electron masses (2 x 0.511 MeV): at or below it the
        // library gives exactly 0, which another test checks without dividing.
        if (E > 1.022) {
            EXPECT_LT(Relative(xs.NuclearPair, xcom.NuclearPair[i]), 1e-6) << "Z " << Z << " E " << E;
        }
        // Pair production in an electron's field needs four electron masses, 4 x 0.511 MeV.
        if (E > 2.044) {
            EXPECT_LT(Relative(xs.ElectronPair, xcom.ElectronPair[i]), 1e-6) << "Z " << Z << " E " << E;
        }
    }
}

TEST_P(AttenuationAgainstXcom, InterpolatesBetweenGridEnergiesWithinOnePercent)
{
    // pymca's extra energies (0.45 .. 2.6 MeV) are XCOM values between the grid points.
    const int Z = GetParam();
    const auto extras = photondata::ReadExtraEnergies(AttData / "EGRID.TXT");
    const photondata::XcomElement all = photondata::ReadXcomElementWithExtras(AttData, Z);
    const matter m = Element(Z);
    int checked = 0;
    for (double e : extras) {
        if (e < 1e-3)
            continue; // below the grid
        for (std::size_t i = 0; i < all.Energy.size(); ++i) {
            // The energies come from two different readers, so they are matched within a relative
            // 1e-9 instead of bit for bit.
            if (std::fabs(all.Energy[i] - e) > 1e-9 * e)
                continue;
            EXPECT_LT(Relative(m.Total(e), all.Total(i)), 0.01) << "Z " << Z << " E " << e;
            ++checked;
            // Stopping at the first match counts an extra energy once at most, which keeps the
            // minimum asked for below meaningful.
            break;
        }
    }
    // Without this minimum, a change in units or in the energy list that left nothing to match
    // would let the test pass with no comparison made.
    EXPECT_GE(checked, 10);
}

INSTANTIATE_TEST_SUITE_P(HydrogenGermaniumLead, AttenuationAgainstXcom, ::testing::Values(1, 32, 82));

TEST(PhotonData, PairProductionVanishesBelowItsThresholds)
{
    const matter lead = Element(82);
    EXPECT_EQ(lead.NuclearPair(1.022), 0.0);
    EXPECT_EQ(lead.ElectronPair(1.5), 0.0);
    EXPECT_EQ(lead.ElectronPair(2.044), 0.0);
    EXPECT_GT(lead.NuclearPair(1.5), 0.0);
    EXPECT_GT(lead.ElectronPair(3.0), 0.0);
    // CrossSections works out all coefficients in one call, so its thresholds are checked apart
    // from those of the single methods above.
    const MacroscopicCrossSections low = lead.CrossSections(0.9);
    EXPECT_EQ(low.NuclearPair, 0.0);
    EXPECT_EQ(low.ElectronPair, 0.0);
}

TEST(PhotonData, AtomicMassesAndBindingEnergiesComeFromXraylib)
{
    const CrossSectionTables& tables = Library().Tables();
    // The tolerance is relative, so it is equally strict for hydrogen and for lawrencium.
    for (int Z : {1, 8, 32, 82, 92, 103})
        EXPECT_NEAR(tables.AtomicMass(Z), AtomicWeight(Z, nullptr), 1e-4 * AtomicWeight(Z, nullptr)) << Z;
    EXPECT_GT(tables.AtomicMass(104), 0.0);
    const eccbindx& b = Library().Bindings();
    // xraylib gives edge energies in keV and BindingEnergy must equal them as they are, whereas
    // the K shell tables hold MeV: germanium's K edge is 11.103 here and 0.011103 there.
    EXPECT_NEAR(b.BindingEnergy(32, layout::K), EdgeEnergy(32, K_SHELL, nullptr), 1e-12);
    EXPECT_NEAR(b.BindingEnergy(82, layout::M5), EdgeEnergy(82, M5_SHELL, nullptr), 1e-12);
    // An atomic number or shell index out of range is answered with -1 and no exception, so a
    // caller has to test for it before using the energy.
    EXPECT_EQ(b.BindingEnergy(0, layout::K), -1.0);
    EXPECT_EQ(b.BindingEnergy(105, layout::K), -1.0);
    EXPECT_EQ(b.BindingEnergy(32, 28), -1.0);
}

TEST(PhotonData, KShellTablesOfGermanium)
{
    const KShellTables k = Library().Bindings().KTables(32);
    EXPECT_NEAR(k.Binding, 0.011103, 2e-6);
    EXPECT_NEAR(k.LineEnergy[0], 0.009886, 5e-6); // K-L3 (K alpha 1)
    EXPECT_NEAR(k.LineEnergy[1], 0.009855, 5e-6); // K-L2 (K alpha 2)
    EXPECT_NEAR(k.LineEnergy[3], 0.010982, 5e-6); // K-M3 (K beta 1)
    const double yield = FluorYield(32, K_SHELL, nullptr);
    // Entry i is the running sum of yield times radiative rate, so a line's own probability is the
    // difference between neighbouring entries. With a yield near 0.54, the last entry must lie
    // between about 0.524 and 0.54; the rest of the K vacancies emit none of these lines.
    EXPECT_NEAR(k.Cumulated[0], yield * RadRate(32, KL3_LINE, nullptr), 1e-12);
    EXPECT_NEAR(k.Cumulated[1] - k.Cumulated[0], yield * RadRate(32, KL2_LINE, nullptr), 1e-12);
    // Not normalised: the eight lines hold nearly the whole fluorescence yield.
    EXPECT_GT(k.Cumulated[7], 0.97 * yield);
    // The small factor allows for rounding in the sum of eight products.
    EXPECT_LE(k.Cumulated[7], yield * (1.0 + 1e-12));
    for (std::size_t i = 1; i < k.Cumulated.size(); ++i)
        EXPECT_GE(k.Cumulated[i], k.Cumulated[i - 1]);
}

TEST(PhotonData, KLinesOfMissingSubshellsHaveNoEnergyAndNoProbability)
{
    // Sodium has no N and no M4/M5 electrons: K-N2N3, K-N4N5 and K-M4M5 do not exist.
    const KShellTables k = Library().Bindings().KTables(11);
    // An entry equal to the one before it leaves an interval of zero width, so a draw against the
    // running sum cannot pick a line with zero energy.
    for (int line : {4, 6, 7}) {
        EXPECT_EQ(k.LineEnergy[static_cast<std::size_t>(line)], 0.0) << line;
        EXPECT_EQ(k.Cumulated[static_cast<std::size_t>(line)],
                  k.Cumulated[static_cast<std::size_t>(line - 1)])
            << line;
    }
    // Guards against a table that is zero throughout, which would satisfy the loop above.
    EXPECT_GT(k.LineEnergy[0], 0.0);
}

// Copies of the generated folders, to be damaged one file at a time.
class DamagedData : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so every test damages its own copy and the
    // shared folders under LibRoot stay as they were.
    void SetUp() override
    {
        std::filesystem::copy(test::LibRoot(), Root(), std::filesystem::copy_options::recursive);
    }
    std::filesystem::path Root() const { return FTemp.Path() / "LIB"; }
    PhotonDataFolders Folders() const { return PhotonDataFolders::UnderRoot(Root()); }

    void Edit(const std::filesystem::path& file, const std::function<void(std::string&)>& change) const
    {
        std::string bytes = test::ReadText(file);
        change(bytes);
        test::WriteText(file, bytes);
    }

    // The code and message of loading the library for the given elements.
    std::pair<int, std::string> Load(std::vector<int> elements = {32}) const
    {
        // Only EPhotonDataError is turned into a code and message. Any other exception escapes and
        // fails the test, so a reader that breaks on damaged input in some other way is noticed.
        try {
            PhotonLibrary::Load(Folders(), elements);
            return {DataReady, ""};
        } catch (const EPhotonDataError& e) {
            return {e.Code(), e.what()};
        }
    }

    test::TempFolder FTemp;
};

// The baseline for the tests below: if the plain copy failed to load, their error codes would say
// nothing about the damage.
TEST_F(DamagedData, IntactCopyLoads)
{
    EXPECT_EQ(Load().first, DataReady);
}

TEST_F(DamagedData, EachDamageGivesItsFilesCode)
{
    struct Case
    {
        const char* Name;
        std::filesystem::path File;
        std::function<void(std::string&)> Change;
        int Code;
        // A part of the expected message. Several damages share one code, so the text is what
        // shows that the intended check caught them.
        const char* Says;
    };
    const auto xcom = Root() / "XCOM", ecc = Root() / "ECCBINDX", glecs = Root() / "GLECS";
    const Case cases[] = {
        {"attenuat.bin one byte short", xcom / "attenuat.bin", [](std::string& b) { b.pop_back(); },
         DataXcomMissing, "inside the table of Z = 100"},
        {"attenuat.bin with trailing bytes", xcom / "attenuat.bin", [](std::string& b) { b += "xx"; },
         DataXcomMissing, "bytes follow"},
        {"attenuat.bin cut inside the shared tables", xcom / "attenuat.bin",
         [](std::string& b) { b.resize(1000); }, DataXcomMissing, "expected at least"},
        {"attenuat.bin with 116 points for hydrogen", xcom / "attenuat.bin",
         [](std::string& b) { b[layout::ElementTablesOffset] = static_cast<char>(116); }, DataXcomMissing,
         "116 points"},
        {"attenuat.bin with a NaN", xcom / "attenuat.bin",
         [](std::string& b) {
             const double nan = std::numeric_limits<double>::quiet_NaN();
             // Overwrites the third 8-byte value of the scattering block (offset 16 = 2 x 8).
             // Copying bytes avoids writing a double through an address that may not be aligned
             // for it.
             std::memcpy(&b[layout::ScatteringValuesOffset + 16], &nan, 8);
         },
         DataXcomMissing, "not a number"},
        {"masses.bin short", xcom / "masses.bin", [](std::string& b) { b.resize(412); }, DataXcomMissing,
         "expected 416 bytes"},
        {"eccbindx.bin short", ecc / "eccbindx.bin", [](std::string& b) { b.resize(b.size() - 8); },
         DataEccbindxMissing, "expected 394816 bytes"},
        {"glecs032.dat cut short", glecs / "glecs032.dat", [](std::string& b) { b.resize(b.size() / 2); },
         DataGlecsMissing, "glecs032.dat is damaged"},
        {"glecs032.dat with a word among the numbers", glecs / "glecs032.dat",
         [](std::string& b) { b.replace(b.find("E-0", 2000) - 8, 4, "oops"); }, DataGlecsMissing, "oops"},
        {"glecs032.dat with 31 shells", glecs / "glecs032.dat",
         [](std::string& b) {
             // The 18 characters are the heading and its line break, so the position is the start
             // of the next line. Everything up to that line's end is replaced, however many digits
             // the count has.
             const auto at = b.find("number of shells:\n") + 18;
             b.replace(at, b.find('\n', at) - at, "31");
         },
         DataGlecsMissing, "shell count"},
    };
    for (const Case& c : cases) {
        // The cases share one copy of the folders, so each file is put back after its case;
        // otherwise an earlier damage could be reported in place of the next one.
        const std::string original = test::ReadText(c.File);
        Edit(c.File, c.Change);
        // Loads germanium, the default, because the scattering cases damage glecs032.dat. The
        // attenuation cases name hydrogen or Z = 100 and must fail all the same, so that file is
        // checked beyond the elements asked for.
        const auto [code, message] = Load();
        EXPECT_EQ(code, c.Code) << c.Name;
        EXPECT_NE(message.find(c.Says), std::string::npos) << c.Name << ": " << message;
        test::WriteText(c.File, original);
    }
    EXPECT_EQ(Load().first, DataReady);
}

TEST_F(DamagedData, MissingFilesAreReportedInTheLibrariesOrder)
{
    // Every element in use is checked, not only hydrogen and Z = 100.
    std::filesystem::remove(Root() / "GLECS" / "glecs032.dat");
    auto [code, message] = Load({1, 32});
    EXPECT_EQ(code, DataGlecsMissing);
    EXPECT_NE(message.find("glecs032.dat"), std::string::npos) << message;
    // glecs032.dat is still missing here, but neither element needs it, so loading succeeds.
    EXPECT_EQ(Load({1, 8}).first, DataReady);

    // glecs100.dat and eccbindx.bin both missing: the scattering files are checked first.
    std::filesystem::remove(Root() / "GLECS" / "glecs100.dat");
    std::filesystem::remove(Root() / "ECCBINDX" / "eccbindx.bin");
    // Only oxygen is asked for, yet the missing glecs100.dat is reported: that file is required
    // whatever the elements. Putting it back then brings the missing binding energies to light.
    EXPECT_EQ(Load({8}).first, DataGlecsMissing);
    std::filesystem::copy(test::LibRoot() / "GLECS" / "glecs100.dat", Root() / "GLECS" / "glecs100.dat");
    EXPECT_EQ(Load({8}).first, DataEccbindxMissing);
    std::filesystem::copy(test::LibRoot() / "ECCBINDX" / "eccbindx.bin",
                          Root() / "ECCBINDX" / "eccbindx.bin");
    std::filesystem::remove(Root() / "XCOM" / "masses.bin");
    std::tie(code, message) = Load({8});
    EXPECT_EQ(code, DataXcomMissing);
    EXPECT_NE(message.find("masses.bin cannot be read"), std::string::npos) << message;
}

TEST_F(DamagedData, AnElementOutsideTheTablesHasNoScatteringFile)
{
    // 0 and 101 are the nearest values on either side of the range 1 to 100.
    EXPECT_EQ(Load({0}).first, DataGlecsMissing);
    EXPECT_EQ(Load({101}).first, DataGlecsMissing);
}

TEST(PhotonData, AnElementWithoutPhotoelectricPointsHasEmptySplines)
{
    // Hydrogen's table rewritten with n_Z = 0: everything after it moves up.
    const auto bytes = test::ReadText(test::LibRoot() / "XCOM" / "attenuat.bin");
    // The table starts with its point count in one byte. Through a signed char, a count above 127
    // would turn into a huge size.
    const std::size_t hydrogenPoints = static_cast<unsigned char>(bytes[layout::ElementTablesOffset]);
    // Keeps the shared tables, writes a zero count and continues with helium. ElementTableBytes
    // includes the count byte, so the cut ends exactly where the next element begins.
    std::string changed = bytes.substr(0, layout::ElementTablesOffset) + std::string(1, '\0') +
                          bytes.substr(layout::ElementTablesOffset +
                                       layout::ElementTableBytes(static_cast<int>(hydrogenPoints)));
    const auto masses = test::ReadText(test::LibRoot() / "XCOM" / "masses.bin");
    // The span only views the string's memory, so the strings passed must be named variables that
    // live through Parse, not temporaries.
    const auto asBytes = [](const std::string& s) {
        return std::span<const std::byte>(reinterpret_cast<const std::byte*>(s.data()), s.size());
    };
    const auto tables = CrossSectionTables::Parse(asBytes(changed), asBytes(masses));
    const Attenuation hydrogen(*tables, 1);
    EXPECT_TRUE(hydrogen.PhotoelectricSpline().Empty());
    EXPECT_TRUE(hydrogen.TotalSpline().Empty());
    const ElementCoefficients c = hydrogen.At(0.1, -1.0);
    EXPECT_EQ(c.Photoelectric, 0.0);
    EXPECT_EQ(c.Total, 0.0);
    // Scattering is stored apart from the element's own table, so it survives. The total has its
    // own spline and is not the sum of the parts, hence 0 beside a positive incoherent
    // coefficient.
    EXPECT_GT(c.Incoherent, 0.0);
    // Helium's table now starts earlier in the file. Finding its usual number of intervals shows
    // that the reader steps on by each element's actual count.
    EXPECT_EQ(Attenuation(*tables, 2).TotalSpline().Intervals(),
              Attenuation(Library().Tables(), 2).TotalSpline().Intervals());
}

} // namespace
} // namespace transport
