// The records that cross the library boundary, the stored point block and the exported operations.
#include "ResponseTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace response {
namespace {

// Copies the bytes out with memcpy, so an offset need not suit T's alignment. T must be trivially
// copyable, and the caller keeps offset + sizeof(T) within the block, as nothing here checks it.
template <typename T> T ReadAt(const std::array<std::byte, PointBlockSize>& bytes, std::size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Gives each checked field its own value, so two swapped fields show up as a mismatch at a
// definite offset. The values are halves, which a double holds exactly, so they can be compared
// with ==.
TEST(ResponseRecords, PointBlockSerialisesAtTheStoredOffsets)
{
    ResponsePointBlock block{};
    block.FepEfficiency = 1.5;
    block.SepPrecision = 2.5;
    block.AnnihilationFraction = 3.5;
    block.ContinuumCoefficients[0][0] = 4.5;
    block.ContinuumCoefficients[5][8] = 5.5;
    block.XepCount = 16;
    block.Padding0 = 0x7f7f7f7f; // never stored
    block.XepEnergy[0] = 6.5;
    block.XepEfficiency[0] = 7.5;
    block.XepPrecision[0] = 8.5;
    block.XepFraction[159] = 9.5;
    block.XepTotalEfficiency = 10.5;
    block.XepTotalPrecision = 11.5;
    block.XepTotalFraction = 12.5;
    block.BackscatterCoefficients[0][0] = 13.5;
    block.BackscatterCoefficients[1][8] = 14.5;

    const std::array<std::byte, PointBlockSize> bytes = SerialisePointBlock(block);
    ASSERT_EQ(bytes.size(), 5824u);
    // Offsets follow from the field sizes. A row of continuum coefficients holds nine doubles, so
    // [5][8] is number 5 * 9 + 8 = 53 and the table ends at 96 + 54 * 8 = 528, where XepCount
    // sits. The X-ray arrays hold 160 doubles each, 1280 bytes: 536, 1816, 3096, 4376, then the
    // totals from 5656.
    const struct
    {
        std::size_t offset;
        double value;
    } doubles[] = {{0, 1.5},
                   {40, 2.5},
                   {88, 3.5},
                   {96, 4.5},
                   {96 + 53 * 8, 5.5},
                   {536, 6.5},
                   {1816, 7.5},
                   {3096, 8.5},
                   {4376 + 159 * 8, 9.5},
                   {5656, 10.5},
                   {5664, 11.5},
                   {5672, 12.5},
                   {5680, 13.5},
                   {5680 + 17 * 8, 14.5}};
    for (const auto& d : doubles)
        EXPECT_EQ(ReadAt<double>(bytes, d.offset), d.value) << "offset " << d.offset;
    EXPECT_EQ(ReadAt<std::int32_t>(bytes, 528), 16);
    // The four bytes after the count must read zero although Padding0 was set above.
    EXPECT_EQ(ReadAt<std::int32_t>(bytes, 532), 0);
    // Two rows of nine backscatter coefficients close the block: 5680 + 144 = 5824, with no bytes
    // after them.
    EXPECT_EQ(5680u + 18 * 8, PointBlockSize);

    const ResponsePointBlock back = ParsePointBlock(bytes);
    // Compares serialised bytes rather than the structs, because the padding set above is not
    // stored and need not survive the round trip.
    EXPECT_EQ(std::memcmp(SerialisePointBlock(back).data(), bytes.data(), PointBlockSize), 0);
}

// Each case spoils one setting of an otherwise accepted example, so the returned code can only
// come from that change.
TEST(ResponseRecords, SettingsTheLibraryCannotModelAreRefusedWithTheirCodes)
{
    const struct
    {
        const char* what;
        // The lambdas capture nothing, so they convert to this plain function pointer.
        void (*change)(GeometrySettings&, MaterialSettings&);
        int code;
    } cases[] = {
        {"collimator", [](GeometrySettings& g, MaterialSettings&) { g.CollimatorType = 2; },
         ResponseCollimated},
        {"detector kind", [](GeometrySettings& g, MaterialSettings&) { g.DetectorType = 3; },
         ResponseInvalidSettings},
        {"element count",
         [](GeometrySettings&, MaterialSettings& m) { m.Blocks[BlockCoaxialCap].ElementCount = 21; },
         ResponseInvalidSettings},
        {"atomic number",
         [](GeometrySettings&, MaterialSettings& m) { m.Blocks[BlockCoaxialCrystal].Z[0] = 104; },
         ResponseInvalidSettings},
        {"density", [](GeometrySettings&, MaterialSettings& m) { m.Blocks[BlockEnvironment].Density = -1.0; },
         ResponseInvalidSettings},
    };
    for (const auto& c : cases) {
        GeometrySettings g = ExampleCoaxialGeometry(25.0);
        MaterialSettings m = ExampleCoaxialMaterials();
        c.change(g, m);
        const CalculationParameters p = test::Thresholds();
        // The exported function and the class must give the same code for the same settings.
        EXPECT_EQ(Response_Prepare(&g, &m, &p), c.code) << c.what;
        ResponseLibrary library(test::Options(1));
        EXPECT_EQ(library.Prepare(g, m, p), c.code) << c.what;
        EXPECT_FALSE(library.Prepared()) << c.what;
        EXPECT_FALSE(library.Message().empty()) << c.what;
    }
    EXPECT_STREQ(ResponseCodeText(ResponseCollimated),
                 "Detectors with a collimator are not supported by the response calculation.");
    EXPECT_STREQ(ResponseCodeText(ResponseGlecsMissing), "Library GLECS not found.");
    // A block the detector kind does not read may hold anything.
    GeometrySettings g = ExampleCoaxialGeometry(25.0);
    MaterialSettings m = ExampleCoaxialMaterials();
    // A count of 21 is refused above in a block the coaxial detector uses; 99 passes here because
    // this block belongs to the other detector kind.
    m.Blocks[BlockScintillationCrystal].ElementCount = 99;
    const CalculationParameters p = test::Thresholds();
    EXPECT_EQ(Response_Prepare(&g, &m, &p), ResponseReady);
    // The exported operations take no handle, so what they prepared outlives this test unless it
    // is reset.
    Response_Reset();
}

// Cases that remove two files fix the order of the checks: GLECS is reported before ECCBINDX, and
// ECCBINDX before XCOM.
TEST(ResponseRecords, MissingDataFilesGiveTheirCodesInTheOrderOfTheChecks)
{
    namespace fs = std::filesystem;
    const struct
    {
        // The first entry is the file whose absence the code reports; it also labels a failure.
        std::vector<const char*> removed;
        int code;
    } cases[] = {
        {{"GLECS/glecs100.dat", "ECCBINDX/eccbindx.bin"}, ResponseGlecsMissing},
        {{"GLECS/glecs032.dat"}, ResponseGlecsMissing}, // an element of the crystal
        {{"ECCBINDX/eccbindx.bin", "XCOM/masses.bin"}, ResponseEccbindxMissing},
        {{"XCOM/attenuat.bin"}, ResponseXcomMissing},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps one case's removals out of the next and leaves the
        // generated data untouched.
        transport::test::TempFolder folder;
        test::CopyPhotonData(folder.Path(), {6, 7, 8, 13, 18, 32});
        for (const char* file : c.removed)
            fs::remove(folder.Path() / file);
        ResponseLibrary library(
            test::Options(1, 1, transport::PhotonDataFolders::UnderRoot(folder.Path())));
        EXPECT_EQ(
            library.Prepare(ExampleCoaxialGeometry(25.0), ExampleCoaxialMaterials(), test::Thresholds()),
            c.code)
            << c.removed.front();
        EXPECT_FALSE(library.Prepared());
        // Nothing is calculated without a geometry.
        const ResponseResult* r = library.Calculate(100, 0.6617, 0.001);
        // A failed calculation still returns a record; LastChannel -1 stands for no channels, so a
        // loop up to it does nothing.
        EXPECT_EQ(r->LastChannel, -1);
        EXPECT_EQ(r->Spectrum, nullptr);
    }
}

TEST(ResponseRecords, ExportedOperationsCalculateWithTheDataBesideTheProgram)
{
    const GeometrySettings g = ExampleCoaxialGeometry(25.0);
    const MaterialSettings m = ExampleCoaxialMaterials();
    const CalculationParameters p = test::Thresholds();
    ASSERT_EQ(Response_Prepare(&g, &m, &p), ResponseReady);
    const ResponseResult* r = Response_Calculate(2000, 0.6617, 0.001);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->LastChannel, 661); // trunc(661.7 + 1) = 662 channels
    EXPECT_NE(r->Spectrum, nullptr);
    // Channel energies are midpoints, (k + 0.5) * width: 0.5 * 0.001 = 0.0005 and 661.5 * 0.001 =
    // 0.6615.
    EXPECT_DOUBLE_EQ(r->ChannelEnergy[0], 0.0005);
    EXPECT_DOUBLE_EQ(r->ChannelEnergy[661], 0.6615);
    EXPECT_GT(r->Point.FepEfficiency, 0.0);
    // Copied before the reset because r points at the library's own record, which Response_Reset
    // changes in place.
    const double fep = r->Point.FepEfficiency;
    Response_Reset();
    // Reset frees the arrays and keeps the values.
    EXPECT_EQ(r->Spectrum, nullptr);
    EXPECT_EQ(r->LastChannel, -1);
    EXPECT_EQ(r->Point.FepEfficiency, fep);
    // Calculating after a reset returns the same record, still without channels, instead of a null
    // pointer.
    EXPECT_EQ(Response_Calculate(10, 0.6617, 0.001), r);
    EXPECT_EQ(r->LastChannel, -1);
    EXPECT_EQ(Response_Prepare(nullptr, &m, &p), ResponseInvalidSettings);
}

// Sets an environment variable for the life of the object and restores the earlier value.
class EnvironmentVariable
{
public:
    EnvironmentVariable(const char* name, const char* value) : FName(name)
    {
        // The old value is copied before the variable changes, since the pointer from getenv may
        // not survive setenv or unsetenv.
        if (const char* old = std::getenv(name))
            FOld = old;
        // A null value removes the variable for the object's lifetime.
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvironmentVariable()
    {
        if (FOld)
            ::setenv(FName.c_str(), FOld->c_str(), 1);
        else
            ::unsetenv(FName.c_str());
    }
    // A copy would restore the variable a second time, possibly over a later setting.
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    std::string FName;
    // Empty when the variable was not set, which differs from being set to an empty string: the
    // destructor then unsets it.
    std::optional<std::string> FOld;
};

TEST(ResponseRecords, ExportedRunsRepeatWithTheSeedAndThreadsOfTheEnvironment)
{
    const GeometrySettings g = ExampleCoaxialGeometry(10.0);
    const MaterialSettings m = ExampleCoaxialMaterials();
    const CalculationParameters p = ExampleParameters();
    // Prepares anew on each run, so the second starts its streams and tallies from the beginning
    // instead of adding to the first. The result is returned as serialised bytes, which compare
    // without regard to padding.
    const auto run = [&] {
        EXPECT_EQ(Response_Prepare(&g, &m, &p), ResponseReady);
        const ResponsePointBlock block = Response_Calculate(3000, 0.6617, 0.001)->Point;
        Response_Reset();
        return SerialisePointBlock(block);
    };
    const EnvironmentVariable threads("RESPONSE_THREADS", "2");
    {
        // The inner scope restores the seed variable before noSeed saves and clears it, so the two
        // objects never overlap.
        const EnvironmentVariable seed("RESPONSE_SEED", "4242");
        EXPECT_EQ(run(), run());
    }
    // Without a seed every Prepare starts from a fresh one.
    const EnvironmentVariable noSeed("RESPONSE_SEED", nullptr);
    EXPECT_NE(run(), run());
}

} // namespace
} // namespace response
