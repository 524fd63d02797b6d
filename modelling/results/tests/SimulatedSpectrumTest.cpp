// The simulated instrument spectrum: the analyzer's calibrations, Poisson counts of duration × the
// stored rates, stored spectra of any length read whole, the header from the result text, and the
// .spe file that reads back and never replaces an earlier one.

#include "ResultsFixture.h"
#include "SimulatedSpectrum.h"

#include "ExampleDatabases.h"
#include "GeodraftTestFolder.h"

#include "DateTimeFormat.h"
#include "LReaderManager.h"
#include "LSpectrum.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using SuiteSchema::TSuiteBase;

namespace {

// Digests the whole file, so two calls around an action show whether its bytes changed. A file
// that cannot be opened still yields a digest, that of no data, so the failed expectation is what
// reports the problem.
QByteArray Hash(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The path decides which reader is used. Without a reader the result is null, so callers assert
// the pointer before they use it.
std::unique_ptr<TSpectrum> ReadBack(const QString& path)
{
    const ISpectraReaderPtr reader = TReaderManager::GetSpectraReader(path);
    if (!reader)
        return nullptr;
    return TSpectrum::Load(reader.get(), nullptr, path);
}

// The example databases with computed results, and connections to the two databases read here.
struct TStoredFixture
{
    // AddComputedResults works through local connections that are gone when it returns; only then
    // are the two connections kept for the test opened.
    TStoredFixture()
        : Folder(Test.CopyExampleDatabases(QStringLiteral("Databases")))
    {
        ResultsFixture::AddComputedResults(Folder);
        AppSpecs = std::make_unique<TDbConnection>(TGeodraftTestFolder::Open(Folder, TSuiteBase::AppSpecsDB));
        Analyzers = std::make_unique<TDbConnection>(TGeodraftTestFolder::Open(Folder, TSuiteBase::Analyzers));
    }
    // Declaration order matters here: Folder is initialised from Test, and the connections,
    // declared last, are destroyed before the folder object whose databases they have open.
    TGeodraftTestFolder Test;
    QString Folder;
    std::unique_ptr<TDbConnection> AppSpecs, Analyzers;
};

} // namespace

TEST(SimulatedSpectrum, CarriesTheAnalyzersEnergyAndWidthCalibrations)
{
    struct TCase
    {
        const char* name;
        TAnalyzerValues analyzer;
        // For the first case √122 = 11.045 and √1332 = 36.497, so b = (2.2 − 1.0) / 25.451 =
        // 0.04715 and a = 1.0 − 0.04715 · 11.045 = 0.4792. At 661.66 keV, where √E = 25.723, the
        // width is then 0.4792 + 0.04715 · 25.723 = 1.692 keV.
        double b, a;         // FWHM = a + b·√E
        double fwhm661;      // keV at 661.66 keV
        double energyOf1000; // keV of channel 1000
    };
    // The NaI case has a negative a, which is a valid line as long as the widths at the energies
    // used stay positive. Equal reference widths give a flat line with b = 0. Default analyzer
    // values must still give a usable energy scale, 1 keV per channel, with all widths zero.
    const TCase cases[] = {
        {"HPGe, 0.5 keV", {1, "A", 0.5, 1.0, 2.2}, 0.0471492, 0.479222, 1.692, 500.0},
        {"NaI, 1.5 keV", {2, "B", 1.5, 14.0, 62.0}, 1.8859611, -6.8311213, 41.681, 1500.0},
        {"equal widths", {3, "C", 0.25, 1.8, 1.8}, 0.0, 1.8, 1.8, 250.0},
        {"analyzer not found", {}, 0.0, 0.0, 0.0, 1000.0},
    };
    QTemporaryDir dir;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TWidthLine w = WidthThroughReferences(c.analyzer.Fwhm122, c.analyzer.Fwhm1332);
        EXPECT_NEAR(w.B, c.b, 1e-6);
        EXPECT_NEAR(w.A, c.a, 1e-6);

        // The counts themselves do not matter here; there only have to be enough channels for
        // channel 1000 to exist.
        const std::vector<std::uint32_t> counts(4096, 3);
        const std::unique_ptr<TSpectrum> made = MakeSimulatedSpectrum(counts, c.analyzer, {});
        const QString path = SaveSimulatedSpectrum(*made, dir.path());
        const std::unique_ptr<TSpectrum> read = ReadBack(path);
        ASSERT_TRUE(read);
        // The same limits hold for the spectrum in memory and the one read back, so a calibration
        // rounded when it is written to the file fails here too.
        for (const TSpectrum* s : {made.get(), read.get()}) {
            EXPECT_NEAR(ChannelToEnergy(&s->EnCLbr(), 1000), c.energyOf1000, 1e-9);
            EXPECT_NEAR(ChannelToEnergy(&s->EnCLbr(), 0), 0.0, 1e-12);
            // The limit is wider than for the reference widths because the expected value in the
            // table is itself rounded to three decimals.
            EXPECT_NEAR(EnergyToFWHM(&s->FWClbr(), 661.66), c.fwhm661, 0.005);
            // The width line passes through both reference widths.
            EXPECT_NEAR(EnergyToFWHM(&s->FWClbr(), 122), c.analyzer.Fwhm122, 1e-9);
            EXPECT_NEAR(EnergyToFWHM(&s->FWClbr(), 1332), c.analyzer.Fwhm1332, 1e-9);
        }
    }
}

TEST(SimulatedSpectrum, CountsAreDurationTimesTheStoredRatesWithinPoissonError)
{
    // 8192 channels: a stored block of 65536 bytes.
    const std::vector<double> rates = ResultsFixture::SourceRates(8192, 0.5, 1.0, 2.2, 1.0);
    ASSERT_EQ(ResultsFixture::RatesBlob(rates).size(), 65536);
    // The exact comparison is justified: RatesBlob copies the bits of the doubles, so nothing may
    // be rounded on the way back.
    const std::vector<double> stored = RatesFromBlob(ResultsFixture::RatesBlob(rates));
    ASSERT_EQ(stored, rates);
    const double summed = std::accumulate(rates.begin(), rates.end(), 0.0);
    // A fixed seed keeps the random sequence the same from run to run. The generator is passed on
    // from one duration to the next, so the samples are not repeats of one another.
    std::mt19937_64 random(44);
    for (const double duration : {1.0, 1000.0, 86400.0}) {
        SCOPED_TRACE(duration);
        const std::vector<std::uint32_t> counts = SampleCounts(stored, duration, random);
        ASSERT_EQ(counts.size(), rates.size());
        const double total = std::accumulate(counts.begin(), counts.end(), 0.0);
        const double expected = duration * summed;
        // A sum of independent Poisson counts is itself Poisson with the summed mean, so its
        // standard deviation is √expected. The limit is five of these: a mean of 1,000,000 counts
        // allows a difference of 5000.
        EXPECT_NEAR(total, expected, 5 * std::sqrt(expected));
        // A rate of zero must give no count at any duration. In these rates that concerns channels
        // 0 to 9, below 5 keV, and the channels from 3000 up, at 1500 keV and more, where the
        // peaks have underflowed to zero.
        for (std::size_t i = 0; i < rates.size(); ++i)
            if (rates[i] == 0) {
                ASSERT_EQ(counts[i], 0u) << "channel " << i;
            }
    }
    // Channel by channel the counts scatter as Poisson counts do: about one channel in three lies
    // more than one standard deviation from its mean, hardly any beyond four.
    const std::vector<std::uint32_t> counts = SampleCounts(stored, 10000.0, random);
    int beyondOne = 0, beyondFour = 0, used = 0;
    for (std::size_t i = 0; i < rates.size(); ++i) {
        const double mean = 10000.0 * rates[i];
        // With fewer than about 20 expected counts the Poisson distribution is too lopsided and
        // coarse for the normal fractions tested below.
        if (mean < 20)
            continue;
        ++used;
        // The distance from the mean in standard deviations: with a mean of 400 and 425 counts it
        // is 25 / 20 = 1.25, which adds one to beyondOne and nothing to beyondFour.
        const double z = std::abs(counts[i] - mean) / std::sqrt(mean);
        beyondOne += z > 1;
        beyondFour += z > 4;
    }
    // The fractions need enough channels to mean something. With 1000 channels the share beyond
    // one deviation has a standard error of about 0.015, so the limit of 0.05 below is more than
    // three of them.
    ASSERT_GT(used, 1000);
    EXPECT_NEAR(double(beyondOne) / used, 0.317, 0.05);
    // The integer division makes the allowance grow slowly: 2500 used channels permit 2 + 2 = 4
    // outliers.
    EXPECT_LE(beyondFour, used / 1000 + 2);
}

TEST(SimulatedSpectrum, BadDurationsAndOverfullChannelsAreRefused)
{
    // The last rate decides the overflow cases. Counts are 32-bit, at most 4,294,967,295: 1000 s
    // would need about 1e10 and is refused, while 100 s needs about 1e9 and fits.
    const std::vector<double> rates{0.0, 5.0, 1.0e7};
    std::mt19937_64 random(1);
    for (const double duration : {0.0, -10.0, std::nan(""), HUGE_VAL})
        EXPECT_THROW(SampleCounts(rates, duration, random), ESimulatedSpectrumError) << duration;
    // 1e7 /s for 1000 s is more than a channel of the spectrum holds.
    EXPECT_THROW(SampleCounts(rates, 1000.0, random), ESimulatedSpectrumError);
    EXPECT_NO_THROW(SampleCounts(rates, 100.0, random));

    TSpectrumSimulator simulator(1);
    for (const double duration : {0.0, -1.0, std::nan("")})
        EXPECT_THROW(simulator.SetDuration(duration), ESimulatedSpectrumError);
    // A refused duration must leave the previous one in force, here still the default.
    EXPECT_EQ(simulator.Duration(), TSpectrumSimulator::DefaultDuration);
    simulator.SetDuration(250.5);
    EXPECT_EQ(simulator.Duration(), 250.5);
}

// The stored length alone tells the number of channels: eight bytes each, with no fixed size and
// no power of two required. What cannot be a list of rates is refused as a whole.
TEST(SimulatedSpectrum, StoredSpectraAreReadWholeWhateverTheirLength)
{
    struct TCase
    {
        const char* name;
        QByteArray blob;
        qsizetype channels; // -1: refused as damaged
    };
    const double nan = std::nan("");
    const TCase cases[] = {
        {"empty", QByteArray(), 0},
        {"one channel", ResultsFixture::RatesBlob({2.5}), 1},
        {"257 channels", ResultsFixture::RatesBlob(std::vector<double>(257, 1.0)), 257},
        {"40000 channels", ResultsFixture::RatesBlob(std::vector<double>(40000, 0.5)), 40000},
        {"a torn channel", QByteArray(2051, '\0'), -1},
        {"not a number", ResultsFixture::RatesBlob({1.0, nan}), -1},
        {"a negative rate", ResultsFixture::RatesBlob({1.0, -3.0}), -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The argument is a size in bytes, and one complete double is enough. The torn blob of
        // 2051 bytes, 256 doubles and 3 bytes more, therefore counts as having data and is refused
        // only when it is decoded.
        EXPECT_EQ(HasSpectrumData(c.blob.size()), c.blob.size() >= 8);
        if (c.channels < 0) {
            EXPECT_THROW(RatesFromBlob(c.blob), ESimulatedSpectrumError);
            continue;
        }
        const std::vector<double> rates = RatesFromBlob(c.blob);
        EXPECT_EQ(static_cast<qsizetype>(rates.size()), c.channels);
    }
    // A spectrum longer than the spectrum model holds is told, not cut.
    std::mt19937_64 random(2);
    // The index relies on the order of the table: entry 3 is the one with 40000 channels. Sampling
    // has no limit on length, so the refusal has to come from MakeSimulatedSpectrum.
    const std::vector<std::uint32_t> counts = SampleCounts(RatesFromBlob(cases[3].blob), 10, random);
    ASSERT_EQ(counts.size(), 40000u);
    // Written out instead of EXPECT_THROW because the message must also name the actual number of
    // channels.
    try {
        MakeSimulatedSpectrum(counts, {}, {});
        ADD_FAILURE() << "a spectrum of 40000 channels was made";
    } catch (const ESimulatedSpectrumError& e) {
        EXPECT_NE(std::string(e.what()).find("40000 channels"), std::string::npos) << e.what();
    }
    EXPECT_THROW(MakeSimulatedSpectrum({}, {}, {}), ESimulatedSpectrumError);
}

TEST(SimulatedSpectrum, AConfigurationWithoutASpectrumNeverShowsTheOneBefore)
{
    TStoredFixture f;
    TSpectrumSimulator simulator(7);
    struct TCase
    {
        qint64 config;
        bool hasSpectrum;
        std::size_t channels;
        double keVPerChannel;
    };
    // Configurations with a spectrum alternate with ones without, so anything kept from the load
    // before would show up in the next case.
    const TCase cases[] = {
        {1, true, 8192, 0.5},
        {6, false, 0, 0},    // no AppSpecs row
        {3, true, 2048, 1.5},
        {4, false, 0, 0},    // a row whose spectrum holds no data
        {99, false, 0, 0},   // no such configuration
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.config);
        EXPECT_EQ(simulator.Load(*f.AppSpecs, *f.Analyzers, c.config), c.hasSpectrum);
        EXPECT_EQ(simulator.HasSpectrum(), c.hasSpectrum);
        if (!c.hasSpectrum) {
            // The return value of Load may be ignored by a caller, so sampling with nothing loaded
            // must itself refuse.
            EXPECT_THROW(simulator.Sample("x", {}, 0), ESimulatedSpectrumError);
            continue;
        }
        const std::unique_ptr<TSpectrum> s = simulator.Sample("x", {}, 0);
        EXPECT_EQ(s->Size(), static_cast<int>(c.channels));
        // Channel 100 lies at 50 keV for the first analyzer and at 150 keV for the second, which
        // shows that the calibration is exchanged together with the rates.
        EXPECT_NEAR(ChannelToEnergy(&s->EnCLbr(), 100), 100 * c.keVPerChannel, 1e-9);
    }
    // A damaged stored spectrum is told and leaves nothing loaded.
    ASSERT_TRUE(simulator.Load(*f.AppSpecs, *f.Analyzers, 1));
    f.AppSpecs->Execute("UPDATE AppSpecs SET Spectrum = ? WHERE Config_ID = 2", {QByteArray(12, '\1')});
    EXPECT_THROW(simulator.Load(*f.AppSpecs, *f.Analyzers, 2), ESimulatedSpectrumError);
    EXPECT_FALSE(simulator.HasSpectrum());
}

TEST(SimulatedSpectrum, HeaderComesFromTheResultText)
{
    struct TCase
    {
        const char* name;
        QString text;
        QString geometry, detector, material;
        std::optional<double> distance, volume, mass;
    };
    // The mass is not in the text; it is volume times density, 200 ml · 1.2 g/cm³ = 240 g.
    const QString full = ResultsFixture::ResultText("HPGe coaxial", "Beaker 200", 200, 1.2, "Water", 2.5);
    // The altered texts are made from copies, since replace changes its string in place. A field
    // that is missing or does not parse stays empty and leaves the others alone, except that
    // without a volume there is no mass either.
    const TCase cases[] = {
        {"a run's text", full, "Beaker 200", "HPGe coaxial", "Water", 2.5, 200.0, 240.0},
        {"no distance", QString(full).replace("Distance,cm=", "Dist="), "Beaker 200", "HPGe coaxial", "Water",
         std::nullopt, 200.0, 240.0},
        {"a volume with a comma", QString(full).replace("Volume,ml=200.0", "Volume,ml=12,5"), "Beaker 200",
         "HPGe coaxial", "Water", 2.5, std::nullopt, std::nullopt},
        {"empty", QString(), "", "", "", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TSimulatedHeader h = HeaderFromResultText(c.text);
        EXPECT_EQ(h.Geometry, c.geometry);
        EXPECT_EQ(h.Detector, c.detector);
        EXPECT_EQ(h.Material, c.material);
        EXPECT_EQ(h.Distance.has_value(), c.distance.has_value());
        // Presence is compared first; the values are read only when both sides have one, because
        // dereferencing an empty optional is undefined.
        if (h.Distance && c.distance) {
            EXPECT_DOUBLE_EQ(*h.Distance, *c.distance);
        }
        EXPECT_EQ(h.Volume.has_value(), c.volume.has_value());
        if (h.Volume && c.volume) {
            EXPECT_DOUBLE_EQ(*h.Volume, *c.volume);
        }
        EXPECT_EQ(h.Mass.has_value(), c.mass.has_value());
        if (h.Mass && c.mass) {
            EXPECT_NEAR(*h.Mass, *c.mass, 1e-9);
        }
    }
}

TEST(SimulatedSpectrum, SavedAsSpeReadsBackAndNeverReplacesAnEarlierFile)
{
    TStoredFixture f;
    TSpectrumSimulator simulator(11);
    simulator.SetDuration(3600);
    ASSERT_TRUE(simulator.Load(*f.AppSpecs, *f.Analyzers, Example::WaterConfig));
    const QString text = ResultsFixture::ResultText("HPGe coaxial", "Water cylinder", 200, 1.0, "Water", 0.1);
    const TDateTime start = EncodeDate(2026, 12, 16) + EncodeTime(20, 15, 0, 0);
    const std::unique_ptr<TSpectrum> first = simulator.Sample("Water cylinder 200 ml", text, start);

    const QString folder = f.Test.File("spectra/of the user");
    const QString path0 = SaveSimulatedSpectrum(*first, folder);
    EXPECT_EQ(QFileInfo(path0).fileName(), "result_0.spe");
    const std::unique_ptr<TSpectrum> read = ReadBack(path0);
    ASSERT_TRUE(read);
    // Asserted, not just expected, because the comparison that follows reads 8192 channels from
    // both spectra.
    ASSERT_EQ(read->Size(), 8192);
    EXPECT_TRUE(std::equal(first->Data().begin(), first->Data().begin() + 8192, read->Data().begin()));
    // Live and real time are both the chosen duration: the simulated measurement has no dead time.
    EXPECT_NEAR(read->LiveTime(), 3600, 1e-3);
    EXPECT_NEAR(read->RealTime(), 3600, 1e-3);
    // Dates count in days, so 1 / 86400 allows a difference of one second.
    EXPECT_NEAR(read->MesDateTime(), start, 1.0 / 86400);
    EXPECT_EQ(read->Shifr(), "Water cylinder 200 ml");
    EXPECT_EQ(read->Geometry(), "Water cylinder");
    EXPECT_EQ(read->Detector(), "HPGe coaxial");
    EXPECT_EQ(read->Material(), "Water");
    EXPECT_NEAR(read->Distance(), 0.1, 1e-9);
    EXPECT_NEAR(read->SampleVolume(), 200, 1e-9);
    EXPECT_NEAR(read->SampleMass(), 200, 1e-9);

    // Later spectra take the next free names; files already there, the user's own among them, stay.
    QFile own(QDir(folder).filePath("result_1.spe"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("a spectrum the user keeps\n");
    own.close();
    // Both digests are taken before the next saves, so they describe the files as they must
    // remain.
    const QByteArray kept0 = Hash(path0), kept1 = Hash(own.fileName());
    const QString path2 = SaveSimulatedSpectrum(*simulator.Sample("again", text, start), folder);
    const QString path3 = SaveSimulatedSpectrum(*simulator.Sample("again", text, start), folder);
    EXPECT_EQ(QFileInfo(path2).fileName(), "result_2.spe");
    EXPECT_EQ(QFileInfo(path3).fileName(), "result_3.spe");
    EXPECT_EQ(Hash(path0), kept0);
    EXPECT_EQ(Hash(own.fileName()), kept1);

    // A folder that cannot be made is told and leaves nothing behind.
    QFile blocker(f.Test.File("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(SaveSimulatedSpectrum(*first, f.Test.File("blocker/spectra")), ESimulatedSpectrumError);
    EXPECT_TRUE(QFileInfo(f.Test.File("blocker")).isFile());
}
