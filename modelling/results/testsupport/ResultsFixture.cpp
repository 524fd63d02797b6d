/*
 * Builds made-up but physically shaped results and writes them into a copy of the example
 * databases. SourceRates computes the expected rates of a spectrum, RatesBlob packs them into the
 * bytes a row stores, and ResultText writes the matching text of a run. AddComputedResults
 * combines the three: analyzer first, then configurations with their texts, then the spectra that
 * refer to both by number. Nothing here is random, so the same arguments give the same rows.
 */
#include "ResultsFixture.h"

#include "ExampleDatabases.h"
#include "ExampleRows.h"
#include "GeodraftTestFolder.h"
#include "SimulatedSpectrum.h" // WidthThroughReferences

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <numbers>

using SuiteSchema::TSuiteBase;

namespace ResultsFixture {

namespace {

struct TLine
{
    double Energy; // keV
    double Rate;   // full-energy counts per second at scale 1
};

// The example source's lines as a detector a few centimetres away records them.
const TLine kLines[] = {{26.34, 0.6}, {59.54, 9.5}, {661.66, 12.0}, {1173.23, 6.1}, {1332.49, 5.4}};

} // namespace

// Adds up, channel by channel, a background and three parts for each line: peak, continuum and
// backscatter bump. The scale multiplies the parts of the lines but not the background, so
// doubling it does not quite double the spectrum.
std::vector<double> SourceRates(int channels, double keVPerChannel, double fwhm122, double fwhm1332, double scale)
{
    const TWidthLine width = WidthThroughReferences(fwhm122, fwhm1332);
    std::vector<double> rates(static_cast<std::size_t>(channels));
    for (int i = 0; i < channels; ++i) {
        // Channel 0 lies at 0 keV, with no offset, as the simulated spectrum's energy calibration
        // has it.
        const double e = keVPerChannel * i;
        // A background falling with energy, up to the highest line.
        double r = e > 10 && e < 1500 ? 0.02 * std::exp(-e / 400.0) * keVPerChannel : 0.0;
        for (const TLine& line : kLines) {
            // Converts FWHM to the standard deviation, dividing by 2√(2 ln 2) = 2.355. With widths
            // of 1.0 and 2.2 keV the 661.66 keV line has 1.692 / 2.355 = 0.72 keV. The width must
            // be positive at the lowest line too, as sigma is a divisor; the NaI widths still give
            // 2.85 keV at 26.34 keV.
            const double sigma = (width.A + width.B * std::sqrt(line.Energy)) / (2 * std::sqrt(2 * std::numbers::ln2));
            const double area = line.Rate * scale;
            // The peak, its Compton continuum up to the edge and a backscatter bump.
            const double z = (e - line.Energy) / sigma;
            // A Gaussian of unit area times the channel width, so the channels of a peak add up to
            // about its area, 12 counts per second for 661.66 keV at scale 1, whatever the channel
            // width.
            r += area * keVPerChannel / (sigma * std::sqrt(2 * std::numbers::pi)) * std::exp(-0.5 * z * z);
            // The largest energy a photon can give an electron in one Compton scattering, with 511
            // keV as the electron's rest energy. For 661.66 keV it is 661.66 · (1 − 1 / 3.590) =
            // 477.3 keV.
            const double edge = line.Energy * (1 - 1 / (1 + 2 * line.Energy / 511.0));
            // The continuum rises slightly towards the edge, while the logistic divisor brings it
            // down to about half just below the edge, where it stops.
            if (e > 5 && e < edge)
                r += 2.5 * area * keVPerChannel / line.Energy * (0.6 + 0.4 * e / edge) /
                     (1 + std::exp((e - edge) / (sigma + 1)));
            // What is left to a photon scattered straight back: 661.66 − 477.3 = 184.3 keV. The
            // bump is much broader than a peak, at least 10 keV.
            const double back = line.Energy - edge;
            const double zb = (e - back) / (3 * sigma + 10);
            r += 0.08 * area * keVPerChannel / 20 * std::exp(-0.5 * zb * zb);
        }
        // Everything below 5 keV is set to exactly zero, including the tails of the bumps, which
        // gives the tests channels that must stay without counts.
        rates[static_cast<std::size_t>(i)] = e < 5 ? 0.0 : r;
    }
    return rates;
}

// Packs one little-endian double of eight bytes per channel, without a header. Values are not
// checked: the tests rely on NaN and negative rates passing through to make damaged blobs. No
// rates give an empty array.
QByteArray RatesBlob(const std::vector<double>& rates)
{
    QByteArray blob(static_cast<qsizetype>(rates.size() * sizeof(double)), Qt::Uninitialized);
    for (std::size_t i = 0; i < rates.size(); ++i) {
        // The byte order is changed on an integer holding the same bits; memcpy moves them over
        // without rounding and without breaking the aliasing rules.
        quint64 bits = 0;
        std::memcpy(&bits, &rates[i], sizeof bits);
        qToLittleEndian(bits, blob.data() + i * sizeof(double));
    }
    return blob;
}

QString ResultText(const QString& detector, const QString& geometry, double volume, double density,
                   const QString& material, double distance)
{
    // All values go into one arg call, which replaces the markers in a single pass, so a percent
    // sign and digit inside a name is not taken for another marker. Numbers are padded to four
    // characters: 2.5 becomes " 2.5" and 200 becomes "200.0".
    return QStringLiteral("[%1;%2;Cs-137 + Co-60 + Am-241]\r\n"
                          "Detector=%1\r\n"
                          "Geometry=%2\r\n"
                          "Volume,ml=%3\r\n"
                          "Density,g/cm3=%4\r\n"
                          "Material=%5\r\n"
                          "Thick,mm= 0.0\r\n"
                          "DThick,mm= 0.0\r\n"
                          "Distance,cm=%6\r\n"
                          "CorrectionFile=\r\n"
                          "N=1000,3,1\r\n"
                          "59.54 = 1.2340E-002 ,4.0519E+000,N,1,3,0\r\n"
                          "661.66 = 2.0000E-003 ,1.5000E+000,N,1,3,0\r\n")
        .arg(detector, geometry, QString::asprintf("%4.1f", volume), QString::asprintf("%4.3f", density), material,
             QString::asprintf("%4.1f", distance));
}

// Rows are inserted without looking for existing ones, so this is meant to run once on a fresh
// copy.
void AddComputedResults(const QString& databasesFolder)
{
    TDbConnection analyzers = TGeodraftTestFolder::Open(databasesFolder, TSuiteBase::Analyzers);
    Example::Insert(analyzers, QStringLiteral("Analyzer_Data"),
                    {{QStringLiteral("N_Anal"), NaiAnalyzer},
                     {QStringLiteral("Name"), QStringLiteral("Analyzer 2048 channels")},
                     {QStringLiteral("N_Ch"), 2048},
                     {QStringLiteral("keV_per_Ch"), NaiKeVPerChannel},
                     {QStringLiteral("FWHM_122"), NaiFwhm122},
                     {QStringLiteral("FWHM_1332"), NaiFwhm1332}});

    TDbConnection configs = TGeodraftTestFolder::Open(databasesFolder, TSuiteBase::Configs);
    const QString point = QStringLiteral("Point source; 25 cm; Lead collimator type 1");
    const QString water = QStringLiteral("Water cylinder 200 ml; on the detector; No collimator");
    const QString hpge = QStringLiteral("HPGe coaxial");
    const QString nai = QStringLiteral("NaI(Tl) 63x63");
    // The two example configurations already exist and only receive their texts; an UPDATE that
    // matches no row would change nothing and raise no error.
    configs.Execute(QStringLiteral("UPDATE Config SET Effect = ? WHERE ID = ?"),
                    {ResultText(hpge, point, 0, 0.001, QStringLiteral("Air"), 25.0), Example::PointConfig});
    configs.Execute(QStringLiteral("UPDATE Config SET Effect = ? WHERE ID = ?"),
                    {ResultText(hpge, water, 200, 1.0, QStringLiteral("Water"), 0.1), Example::WaterConfig});
    struct TMore
    {
        int Id;
        const char* Name;
        int Detector, Collimator;
        double Z;
        // Selects both the stored Vector flag and the Y coordinate: 0 when set, 9 when not.
        bool Above;
    };
    const TMore more[] = {
        {3, "Water cylinder 200 ml; NaI; 2 cm", Example::NaiDetector, Example::NoCollimator, -8.0, true},
        {4, "Water cylinder 200 ml; efficiencies only", Example::HpgeDetector, Example::NoCollimator, -6.0, true},
        {5, "water cylinder 200 ml; NaI; 2 cm", Example::NaiDetector, Example::NoCollimator, 0.0, false},
        {6, "Water cylinder 200 ml; no results", Example::NaiDetector, 77, -8.0, true},
    };
    for (const TMore& m : more)
        Example::Insert(configs, QStringLiteral("Config"),
                        {{QStringLiteral("ID"), m.Id},
                         {QStringLiteral("ConfigName"), QString::fromLatin1(m.Name)},
                         {QStringLiteral("Det_N"), m.Detector},
                         {QStringLiteral("Col_N"), m.Collimator},
                         {QStringLiteral("Object_N"), Example::WaterObject},
                         {QStringLiteral("Source_N"), 2},
                         {QStringLiteral("X"), 0.0},
                         {QStringLiteral("Y"), m.Above ? 0.0 : 9.0},
                         {QStringLiteral("Z"), m.Z},
                         {QStringLiteral("Phi"), 0.0},
                         {QStringLiteral("Theta"), 0.0},
                         {QStringLiteral("Vector"), m.Above},
                         {QStringLiteral("Effect"),
                          ResultText(m.Detector == Example::NaiDetector ? nai : hpge, QString::fromLatin1(m.Name), 200,
                                     1.0, QStringLiteral("Water"), 2.0)}});

    TDbConnection app = TGeodraftTestFolder::Open(databasesFolder, TSuiteBase::AppSpecsDB);
    auto spectrum = [&](int config, int analyzer, const QByteArray& blob) {
        app.Execute(QStringLiteral("INSERT INTO AppSpecs (Config_ID, N_Anal, Spectrum, Efficiencies_txt) VALUES (?, ?, ?, ?)"),
                    {config, analyzer, blob, QStringLiteral("(59.540;1.234e-02;5.000e-04);(661.657;2.000e-03;3.000e-05);")});
    };
    // Channel count, channel width and peak widths must agree with the row of this analyzer, or
    // the peaks would not lie where its calibration puts them. The lines of the point source are
    // twenty times weaker than those of the water cylinder.
    spectrum(Example::PointConfig, Example::Analyzer, RatesBlob(SourceRates(8192, 0.5, 1.0, 2.2, 0.05)));
    spectrum(Example::WaterConfig, Example::Analyzer, RatesBlob(SourceRates(8192, 0.5, 1.0, 2.2, 1.0)));
    spectrum(3, NaiAnalyzer, RatesBlob(SourceRates(2048, NaiKeVPerChannel, NaiFwhm122, NaiFwhm1332, 2.0)));
    // A row with an empty spectrum is a different case from configuration 6, which gets no row at
    // all.
    spectrum(4, NaiAnalyzer, QByteArray());
    spectrum(5, NaiAnalyzer, RatesBlob(SourceRates(2048, NaiKeVPerChannel, NaiFwhm122, NaiFwhm1332, 0.5)));
}

} // namespace ResultsFixture
