#pragma once
// The simulated instrument spectrum of a computed configuration. The instrument-spectrum program
// stores for each configuration the expected count rate of every channel (AppSpecs.Spectrum, a
// block of little-endian doubles, counts per second). A measurement of a given duration records
// Poisson-distributed counts around duration × rate; the spectrum made from them carries the
// analyzer's energy calibration (E = keV_per_Ch × channel), a width calibration through the
// analyzer's two reference widths (FWHM(E) = a + b·√E through FWHM_122 and FWHM_1332) and, in its
// header, the set-up that the configuration's result text names. It is saved as a native .spe
// file under a name no earlier file has, in a folder of the user's own.

#include "LCalibrated.h"
#include "LCommon.h"

#include "DateTimeFormat.h" // TDateTime
#include "DbConnection.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <vector>

class TSpectrum;

class ESimulatedSpectrumError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The values of the analyzer that recorded a configuration's spectrum (Analyzer_Data).
struct TAnalyzerValues
{
    int Number = 0;
    QString Name;
    double KeVPerChannel = 1; // 1 keV per channel when the analyzer is not found
    double Fwhm122 = 0;       // keV at 122 keV; 0 when not found
    double Fwhm1332 = 0;      // keV at 1332 keV
};

// FWHM(E) = A + B·√E (keV, E in keV), through the widths at 122 and 1332 keV.
struct TWidthLine
{
    double A = 0;
    double B = 0;
};
TWidthLine WidthThroughReferences(double fwhm122, double fwhm1332);
// E(channel) = keVPerChannel × channel.
TClEnRec LinearEnergyRecord(double keVPerChannel);

// A stored spectrum holds data when it has at least one channel (eight bytes); the one rule by
// which the grid names the analyzer and the spectrum command is enabled.
bool HasSpectrumData(qsizetype blobBytes);
// The rates of a stored spectrum, one per channel, as many as the block holds. A block whose size
// is not a whole number of doubles, or a rate that is not a finite number of 0 or more, is refused.
std::vector<double> RatesFromBlob(const QByteArray& blob);

// What a configuration stored: its rates (empty when its spectrum holds no data) and the analyzer.
struct TStoredSpectrum
{
    qint64 ConfigId = 0;
    std::vector<double> Rates;
    TAnalyzerValues Analyzer;
    bool AnalyzerFound = false;
};
// The first AppSpecs row of the configuration (the lowest analyzer number) with its analyzer from
// the Analyzers database; nothing when the configuration has no row.
std::optional<TStoredSpectrum> ReadStoredSpectrum(TDbConnection& appSpecs, TDbConnection& analyzers, qint64 configId);
// The configuration's stored spectrum (the row ReadStoredSpectrum reads) holds data.
bool ConfigurationHasSpectrum(TDbConnection& appSpecs, qint64 configId);

// Counts of a measurement of duration seconds: count[i] ~ Poisson(duration × rates[i]); a channel
// of rate 0 always counts 0. Refused when duration is not a positive finite number or when an
// expected count would not fit a channel of the spectrum model.
std::vector<std::uint32_t> SampleCounts(std::span<const double> rates, double duration, std::mt19937_64& random);

// The header of a simulated spectrum: the duration as live and real time, the start, the code (the
// configuration's name) and what the configuration's result text tells of the set-up.
struct TSimulatedHeader
{
    double Duration = 0;  // s
    TDateTime Start = 0;
    QString Code;
    QString Geometry, Detector, Material;
    std::optional<double> Distance; // cm
    std::optional<double> Volume;   // cm3
    std::optional<double> Mass;     // g: density × volume
};
// Geometry, Detector, Material, "Distance,cm", "Volume,ml" and "Density,g/cm3" of a result text
// (key=value lines; numbers with '.' as the decimal separator). A missing or unreadable number
// leaves its field (and the mass, which needs volume and density) unset.
TSimulatedHeader HeaderFromResultText(const QString& resultText);

// A spectrum of the counts with the analyzer's calibrations and the header. Refused when there
// are no counts or more channels than a spectrum holds (MaxChannels).
std::unique_ptr<TSpectrum> MakeSimulatedSpectrum(std::span<const std::uint32_t> counts,
                                                 const TAnalyzerValues& analyzer, const TSimulatedHeader& header);

// The folder of the user's simulated spectra (created when missing).
QString SimulatedSpectraFolder();
// Saves the spectrum as native text (.spe) in folder as "result_<n>.spe" with the smallest n whose
// name is free: no earlier file is ever replaced. The path written; ESimulatedSpectrumError (no
// file left behind) when the folder or the file cannot be written.
QString SaveSimulatedSpectrum(TSpectrum& spectrum, const QString& folder);

// The stored spectrum of the configuration in hand and the duration of the measurements made of it.
class TSpectrumSimulator
{
public:
    static constexpr double DefaultDuration = 1000.0; // s

    explicit TSpectrumSimulator(std::uint64_t seed = std::random_device{}()) : FRandom(seed) {}

    double Duration() const { return FDuration; }
    // ESimulatedSpectrumError, the duration kept, unless seconds is a positive finite number.
    void SetDuration(double seconds);

    // Takes the configuration's stored spectrum; true when it holds data. What was loaded before is
    // dropped first, so a configuration without a spectrum never shows another one's.
    // ESimulatedSpectrumError (nothing loaded) for a damaged spectrum.
    bool Load(TDbConnection& appSpecs, TDbConnection& analyzers, qint64 configId);
    void Clear() { FStored.reset(); }
    bool HasSpectrum() const { return FStored && !FStored->Rates.empty(); }
    const std::optional<TStoredSpectrum>& Stored() const { return FStored; }

    // A measurement of Duration seconds of the loaded spectrum, with the analyzer's calibrations and
    // a header of the code (the configuration's name), the result text's set-up and the start.
    // ESimulatedSpectrumError without a spectrum with data.
    std::unique_ptr<TSpectrum> Sample(const QString& code, const QString& resultText, TDateTime start);

private:
    std::mt19937_64 FRandom;
    double FDuration = DefaultDuration;
    std::optional<TStoredSpectrum> FStored;
};
