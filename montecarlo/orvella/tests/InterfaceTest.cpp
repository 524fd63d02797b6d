// The library's interface: the exported operations over their one instance, the result codes, the
// life of the result record, the channels, and the calculation's refusal of settings and histories it
// cannot compute.

#include "OrvellaTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

namespace orvella::test {
namespace {

namespace fs = std::filesystem;

// A copy of LIB made of links to the generated files, without the files named.
class PartialLibrary
{
public:
    // Each folder is scanned and its entries linked under their bare names, so a name in missing
    // is left out of whichever folder holds it. A name that matches no entry changes nothing.
    explicit PartialLibrary(std::initializer_list<const char*> missing)
    {
        // The random suffix keeps test processes running at the same time apart. In a shared
        // folder create_symlink would throw on a link that already exists.
        std::random_device device;
        FRoot = fs::temp_directory_path() / ("orvella-lib-" + std::to_string(device()));
        for (const char* folder : {"XCOM", "ECCBINDX", "GLECS"}) {
            fs::create_directories(FRoot / folder);
            for (const fs::directory_entry& e : fs::directory_iterator(LibRoot() / folder)) {
                const std::string name = e.path().filename().string();
                if (std::find_if(missing.begin(), missing.end(), [&](const char* m) { return name == m; }) ==
                    missing.end())
                    fs::create_symlink(e.path(), FRoot / folder / name);
            }
        }
    }
    ~PartialLibrary()
    {
        // The overload with an error code does not throw on a failed removal, which in a
        // destructor would end the program. remove_all deletes the links themselves and does not
        // follow them, so the generated files stay.
        std::error_code ignored;
        fs::remove_all(FRoot, ignored);
    }
    // A copy would name the same folder, and whichever object died first would delete it under the
    // other.
    PartialLibrary(const PartialLibrary&) = delete;
    PartialLibrary& operator=(const PartialLibrary&) = delete;

    // The links exist as long as this object, so it has to outlive a library that still reads from
    // these folders.
    transport::PhotonDataFolders Folders() const { return transport::PhotonDataFolders::UnderRoot(FRoot); }

private:
    fs::path FRoot;
};

LibraryOptions Options(const transport::PhotonDataFolders& folders, int threads = 2)
{
    LibraryOptions o;
    o.Threads = threads;
    o.Seed = 2024;
    o.Folders = folders;
    return o;
}

// A small water cylinder with two lines in front of the coaxial detector.
void WaterSetUp(Measurement& s)
{
    s.CoaxialDetector();
    // The cylinder is 4 cm high and centred on the origin, so 4 cm from origin to cap leaves a gap
    // of 2 cm between the water and the cap's front.
    s.PlaceOnAxis(s.CoaxialCentreToFront() + 4.0);
    s.AddWaterCylinder(3.0, 4.0, {{0.662, 1.173, 1.332}, {1.0, 0.5, 0.5}});
}

TEST(Interface, ResultCodesInTheOrderOfTheChecks)
{
    struct Case
    {
        const char* Name;
        std::initializer_list<const char*> Missing;
        double Threshold;
        std::int32_t Code;
    };
    // Two of the cases combine faults to fix the order of the checks. With a threshold of 5.0 MeV
    // no line is left, and that is reported although files are missing too; a missing scattering
    // file is reported ahead of a missing eccbindx.bin. The other failing cases have one fault
    // each.
    const Case cases[] = {
        {"ready", {}, 0.02, OrvellaReady},
        {"every line below the threshold, before any file",
         {"attenuat.bin", "glecs001.dat"},
         5.0,
         OrvellaNoLines},
        {"glecs100.dat and eccbindx.bin missing",
         {"glecs100.dat", "eccbindx.bin"},
         0.02,
         OrvellaGlecsMissing},
        {"scattering file of an element in use", {"glecs008.dat"}, 0.02, OrvellaGlecsMissing},
        {"eccbindx.bin", {"eccbindx.bin"}, 0.02, OrvellaEccbindxMissing},
        {"masses.bin", {"masses.bin"}, 0.02, OrvellaXcomMissing},
        {"attenuat.bin", {"attenuat.bin"}, 0.02, OrvellaXcomMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Declared before the library, so it is destroyed after it and the links last through the
        // library's whole life.
        const PartialLibrary lib(c.Missing);
        Measurement s;
        WaterSetUp(s);
        s.Parameters.EnergyThreshold = c.Threshold;
        OrvellaLibrary library(Options(lib.Folders()));
        EXPECT_EQ(library.Prepare(s.Geometry, s.Materials, s.Parameters), c.Code) << library.Message();
        EXPECT_EQ(library.Prepared(), c.Code == OrvellaReady);
    }
    EXPECT_STREQ(OrvellaCodeText(OrvellaNoLines), "All gamma-ray energies are below threshold.");
}

TEST(Interface, SettingsTheLibraryCannotComputeAreRefused)
{
    struct Case
    {
        const char* Name;
        // A plain function pointer, so the lambdas below can capture nothing and reach the set-up
        // through their argument alone.
        void (*Spoil)(Measurement&);
    };
    const Case cases[] = {
        {"transform parameter 1",
         [](Measurement& s) {
             s.Parameters.ExpTransform = 1;
             s.Parameters.ExpTransformP = 1.0;
         }},
        {"channel width 0", [](Measurement& s) { s.Parameters.ChannelWidth = 0.0; }},
        {"channel width giving too many channels", [](Measurement& s) { s.Parameters.ChannelWidth = 1e-9; }},
        {"emitting cell of shape 9", [](Measurement& s) { s.Cells()[0].Shape = 9; }},
        {"emitting cylinder of no height", [](Measurement& s) { s.Cells()[0].Size1 = 0.0; }},
        {"inner cell beyond the table",
         [](Measurement& s) {
             // The cell stores just the pointer, and Prepare reads the array after the lambda has
             // returned, so the array must be static. Index 5 is out of range because the set-up
             // has a single cell.
             static const std::int32_t inner[] = {5};
             s.Cells()[0].InnerCount = 1;
             s.Cells()[0].InnerCells = inner;
         }},
        {"lines without an array", [](Measurement& s) { s.Cells()[0].LineEnergy = nullptr; }},
        {"element count beyond a block",
         [](Measurement& s) { s.Materials.Blocks[BlockCoaxialCap].ElementCount = 21; }},
        {"detector kind", [](Measurement& s) { s.Geometry.DetectorType = 5; }},
        {"crystal without active volume", [](Measurement& s) { s.Geometry.DC_CrystalHeight = 0.2; }},
        {"emitting cell filled by its inner cell",
         [](Measurement& s) {
             // The inner cylinder has the same radius and height as the emitting one, which leaves
             // no volume to emit from. It gets no lines itself, so cell 0 remains the source.
             const int inner = s.AddWaterCylinder(3.0, 4.0, {});
             static std::int32_t list[1];
             list[0] = inner;
             s.Cells()[0].InnerCount = 1;
             s.Cells()[0].InnerCells = list;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Measurement s;
        WaterSetUp(s);
        c.Spoil(s);
        // The full set of data files is used here, so a refusal comes from the spoiled setting and
        // not from a missing file.
        OrvellaLibrary library(Options(Folders()));
        EXPECT_EQ(library.Prepare(s.Geometry, s.Materials, s.Parameters), OrvellaInvalidSettings);
        EXPECT_FALSE(library.Message().empty());
        EXPECT_FALSE(library.Prepared());
    }
}

// Channels: n_C = trunc(Emax / w + 1) in extended precision, n_C - 1 reported, Emax at least 1 MeV.
// The doubles nearest 0.01 and 0.002 lie above them, so Emax / w falls just short of a whole number.
TEST(Interface, ContinuumChannels)
{
    struct Case
    {
        double MaxLineEnergy, Width;
        int Reported;
    };
    // For 1.5 and 0.01 the quotient is just under 150; adding 1 and truncating gives 150, so 149
    // are reported. Rounded to double the quotient would be exactly 150 and the count one higher.
    // 0.5 and 0.3 are raised to 1 MeV, giving 99 and 499, although the source has a line at 1.332
    // MeV: the setting decides, not the lines. 2.0 / 0.5 is exact: 4 + 1 - 1 = 4.
    for (const Case& c :
         {Case{1.5, 0.01, 149}, Case{0.5, 0.01, 99}, Case{0.3, 0.002, 499}, Case{2.0, 0.5, 4}}) {
        SCOPED_TRACE(c.MaxLineEnergy);
        Measurement s;
        WaterSetUp(s);
        s.Parameters.MaxLineEnergy = c.MaxLineEnergy;
        s.Parameters.ChannelWidth = c.Width;
        OrvellaLibrary library(Options(Folders()));
        ASSERT_EQ(library.Prepare(s.Geometry, s.Materials, s.Parameters), OrvellaReady);
        const FluxSpectrumResult& r = library.Result();
        ASSERT_EQ(r.ChannelCount, c.Reported);
        // The energies reported are channel midpoints, (k + 0.5) w for index k. With 149 channels
        // of 0.01 MeV the last, index 148, lies at 1.485 MeV.
        EXPECT_DOUBLE_EQ(r.ChannelEnergy[0], 0.5 * c.Width);
        EXPECT_DOUBLE_EQ(r.ChannelEnergy[c.Reported - 1], (c.Reported - 0.5) * c.Width);
    }
}

TEST(Interface, ResultsBeforeAnyHistoryAreZero)
{
    Measurement s;
    WaterSetUp(s);
    OrvellaLibrary library(Options(Folders()));
    ASSERT_EQ(library.Prepare(s.Geometry, s.Materials, s.Parameters), OrvellaReady);
    // Finishing with no histories must not divide by their number: a NaN would fail the
    // comparisons with zero below.
    const FluxSpectrumResult* r = library.Calculate(0, true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->UncollidedFlux, 0.0);
    EXPECT_EQ(r->UncollidedError, 0.0);
    EXPECT_EQ(r->CollidedFlux, 0.0);
    EXPECT_EQ(r->CollidedError, 0.0);
    for (int i = 0; i < r->LineCount; ++i)
        EXPECT_TRUE(r->LineFlux[i] == 0.0 && r->LineFluxError[i] == 0.0);
    for (int k = 0; k < r->ChannelCount; ++k)
        EXPECT_EQ(r->CollidedSpectrum[k], 0.0);
}

// A history needing more stack records than the stack holds ends the calculation cleanly: Calculate
// returns null until the next Prepare, which starts afresh.
TEST(Interface, AHistoryBeyondTheStackStopsTheCalculation)
{
    Measurement s;
    WaterSetUp(s);
    LibraryOptions options = Options(Folders());
    options.StackCapacity = 1; // a Compton scattering pushes two records
    OrvellaLibrary library(options);
    ASSERT_EQ(library.Prepare(s.Geometry, s.Materials, s.Parameters), OrvellaReady);
    EXPECT_EQ(library.Calculate(1000, true), nullptr);
    EXPECT_NE(library.Message().find("stack"), std::string::npos) << library.Message();
    // The failure persists: even a call that asks for no histories returns null.
    EXPECT_EQ(library.Calculate(0, true), nullptr);
    // The same library object is used again with the options' own stack capacity, which shows that
    // Prepare clears the failure.
    library.SetOptions(Options(Folders()));
    ASSERT_EQ(library.Prepare(s.Geometry, s.Materials, s.Parameters), OrvellaReady);
    const FluxSpectrumResult* r = library.Calculate(1000, true);
    ASSERT_NE(r, nullptr);
    EXPECT_GT(r->CollidedFlux, 0.0);
}

class EnvironmentVariable
{
public:
    EnvironmentVariable(const char* name, const char* value) : FName(name)
    {
        // The old value is copied before setenv, which may overwrite or release the storage getenv
        // points to.
        if (const char* old = std::getenv(name))
            FOld = old;
        ::setenv(name, value, 1);
    }
    ~EnvironmentVariable()
    {
        // An empty FOld stands for a variable that was not set, so one that was unset or empty
        // before is unset afterwards.
        if (FOld.empty())
            ::unsetenv(FName.c_str());
        else
            ::setenv(FName.c_str(), FOld.c_str(), 1);
    }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    std::string FName, FOld;
};

// The exported operations: one result record at one address, its lists valid from Prepare on, its
// values kept after Reset until the next Prepare; a fixed seed repeats a run.
TEST(Interface, ExportedOperationsKeepTheResultRecord)
{
    const EnvironmentVariable seed("ORVELLA_SEED", "777");
    const EnvironmentVariable threads("ORVELLA_THREADS", "2");
    // Null arguments are answered with a result code and are not dereferenced.
    EXPECT_EQ(Orvella_Prepare(nullptr, nullptr, nullptr), OrvellaInvalidSettings);

    Measurement s;
    WaterSetUp(s);
    ASSERT_EQ(Orvella_Prepare(&s.Geometry, &s.Materials, &s.Parameters), OrvellaReady);
    const FluxSpectrumResult* r = Orvella_Calculate(0, false);
    ASSERT_NE(r, nullptr);
    // The source has three lines; the annihilation line at 0.511 MeV is added and the list is in
    // ascending order. Index 1 is therefore the 0.662 MeV line, here and in the checks of
    // intensity and flux below.
    ASSERT_EQ(r->LineCount, 4);
    const double energies[] = {0.511, 0.662, 1.173, 1.332};
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(r->LineEnergy[i], energies[i]);
    EXPECT_DOUBLE_EQ(r->LineIntensity[1], 1.0);

    EXPECT_EQ(Orvella_Calculate(1500, false), r);
    EXPECT_EQ(Orvella_Calculate(1500, true), r);
    // Copies are needed because r points to the one record that later calls write to.
    const double flux = r->UncollidedFlux, collided = r->CollidedFlux, line = r->LineFlux[1];
    EXPECT_GT(flux, 0.0);
    EXPECT_GT(collided, 0.0);
    EXPECT_GT(r->UncollidedError, 0.0);
    EXPECT_EQ(Orvella_Calculate(0, true), r); // recomputed from the same histories
    EXPECT_EQ(r->UncollidedFlux, flux);

    // A repeat with the same seed and thread count gives the same numbers.
    ASSERT_EQ(Orvella_Prepare(&s.Geometry, &s.Materials, &s.Parameters), OrvellaReady);
    EXPECT_EQ(Orvella_Calculate(0, true)->UncollidedFlux, 0.0); // the first calculation is discarded
    // One call of 3000 histories has to match the two calls of 1500 above to the last bit, so the
    // comparisons are exact and not within a tolerance.
    EXPECT_EQ(Orvella_Calculate(3000, true), r);
    EXPECT_EQ(r->UncollidedFlux, flux);
    EXPECT_EQ(r->CollidedFlux, collided);

    Orvella_Reset();
    EXPECT_EQ(r->LineFlux[1], line);
    EXPECT_EQ(Orvella_Calculate(1000, true), r); // nothing runs outside a prepared calculation
    EXPECT_EQ(r->UncollidedFlux, flux);

    // A failing Prepare keeps the previous result; a successful one replaces it.
    s.Parameters.EnergyThreshold = 5.0;
    EXPECT_EQ(Orvella_Prepare(&s.Geometry, &s.Materials, &s.Parameters), OrvellaNoLines);
    EXPECT_EQ(r->UncollidedFlux, flux);
    // Of the lines at 0.511, 0.662, 1.173 and 1.332 MeV the last two lie above 1.0, hence the
    // count of 2.
    s.Parameters.EnergyThreshold = 1.0;
    ASSERT_EQ(Orvella_Prepare(&s.Geometry, &s.Materials, &s.Parameters), OrvellaReady);
    EXPECT_EQ(r->LineCount, 2);
    // Read without a Calculate in between: the successful Prepare itself has cleared the fluxes.
    EXPECT_EQ(r->UncollidedFlux, 0.0);
    // The exported instance outlives this test, so the calculation is ended here and not left
    // prepared for whatever runs next in the process.
    Orvella_Reset();
}

} // namespace
} // namespace orvella::test
