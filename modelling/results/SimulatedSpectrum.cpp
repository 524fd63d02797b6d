/*
 * Turns the stored channel rates of a computed configuration into a simulated measurement and
 * writes it to disk. TSpectrumSimulator::Load reads the rates and analyzer values and keeps them;
 * Sample then draws Poisson counts, parses the result text into a header and builds the calibrated
 * spectrum. SaveSimulatedSpectrum is a separate step that the caller takes with the finished
 * spectrum. Load must have found data before Sample is called, and the duration and random
 * generator live in the simulator between calls. Damaged data, unusable durations and write
 * failures are reported as ESimulatedSpectrumError.
 */
#include "SimulatedSpectrum.h"

#include "LKeyValueLine.h"
#include "LSpectrum.h"
#include "LUtils.h" // PoissonRandom

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>
#include <QtEndian>

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// The widths are given at these energies (keV).
constexpr double kLowReference = 122.0;
constexpr double kHighReference = 1332.0;

// A number of a result text: '.' as the decimal separator, blanks around it allowed.
std::optional<double> Number(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

} // namespace

TWidthLine WidthThroughReferences(double fwhm122, double fwhm1332)
{
    const double low = std::sqrt(kLowReference);
    const double high = std::sqrt(kHighReference);
    TWidthLine w;
    w.B = (fwhm1332 - fwhm122) / (high - low);
    w.A = fwhm122 - w.B * low;
    return w;
}

TClEnRec LinearEnergyRecord(double keVPerChannel)
{
    TClEnRec r;
    r.LowPow = 1;
    r.HighPow = 0;
    r.Edge = 0;
    r.LowCoeff[1] = keVPerChannel;
    return r;
}

bool HasSpectrumData(qsizetype blobBytes)
{
    // 7 bytes give false and 8 give true. Whether the size is a whole number of channels is left
    // to RatesFromBlob.
    return blobBytes >= static_cast<qsizetype>(sizeof(double));
}

// An empty block passes the size test and gives an empty vector, not an error; 24 bytes give three
// rates, and 20 bytes throw.
std::vector<double> RatesFromBlob(const QByteArray& blob)
{
    if (blob.size() % static_cast<qsizetype>(sizeof(double)) != 0)
        throw ESimulatedSpectrumError(QStringLiteral("The stored spectrum is damaged: %1 bytes are not a whole number of channels")
                                          .arg(blob.size())
                                          .toStdString());
    std::vector<double> rates(static_cast<std::size_t>(blob.size()) / sizeof(double));
    for (std::size_t i = 0; i < rates.size(); ++i) {
        // The bytes are put in host order as an integer first and then copied bit for bit into a
        // double, which avoids aliasing and alignment trouble in the byte array.
        const quint64 bits = qFromLittleEndian<quint64>(blob.constData() + i * sizeof(double));
        double v = 0;
        std::memcpy(&v, &bits, sizeof v);
        // A negative or non-finite rate must stop here, because SampleCounts uses the rate
        // directly as part of a Poisson mean.
        if (!std::isfinite(v) || v < 0)
            throw ESimulatedSpectrumError(
                QStringLiteral("The stored spectrum is damaged: channel %1 holds %2").arg(i).arg(v).toStdString());
        rates[i] = v;
    }
    return rates;
}

// An empty optional means no row; a row with an empty spectrum still returns a value, with no
// rates. Damaged rates throw before the analyzer is looked up.
std::optional<TStoredSpectrum> ReadStoredSpectrum(TDbConnection& appSpecs, TDbConnection& analyzers, qint64 configId)
{
    QSqlQuery q = appSpecs.Query(
        QStringLiteral("SELECT N_Anal, Spectrum FROM AppSpecs WHERE Config_ID = ? ORDER BY N_Anal LIMIT 1"), {configId});
    if (!q.next())
        return std::nullopt;
    TStoredSpectrum s;
    s.ConfigId = configId;
    s.Analyzer.Number = q.value(0).toInt();
    s.Rates = RatesFromBlob(q.value(1).toByteArray());
    QSqlQuery a = analyzers.Query(
        QStringLiteral("SELECT Name, keV_per_Ch, FWHM_122, FWHM_1332 FROM Analyzer_Data WHERE N_Anal = ?"),
        {s.Analyzer.Number});
    // Without a matching analyzer the number read from AppSpecs stays, and the other values keep
    // their defaults: 1 keV per channel and zero widths.
    if (a.next()) {
        s.AnalyzerFound = true;
        s.Analyzer.Name = a.value(0).toString();
        s.Analyzer.KeVPerChannel = a.value(1).toDouble();
        s.Analyzer.Fwhm122 = a.value(2).toDouble();
        s.Analyzer.Fwhm1332 = a.value(3).toDouble();
    }
    return s;
}

bool ConfigurationHasSpectrum(TDbConnection& appSpecs, qint64 configId)
{
    // Asks for the length alone, so the block itself is not fetched. The condition and ordering
    // must match those in ReadStoredSpectrum, or the two could judge different rows. A null length
    // converts to 0 and so counts as no data.
    const QVariant bytes = appSpecs.Scalar(
        QStringLiteral("SELECT length(Spectrum) FROM AppSpecs WHERE Config_ID = ? ORDER BY N_Anal LIMIT 1"), {configId});
    return HasSpectrumData(bytes.toLongLong());
}

std::vector<std::uint32_t> SampleCounts(std::span<const double> rates, double duration, std::mt19937_64& random)
{
    // Written as a negated comparison so that NaN, for which every ordering test is false, is
    // refused too.
    if (!(duration > 0) || !std::isfinite(duration))
        throw ESimulatedSpectrumError(
            QStringLiteral("The duration must be a positive number of seconds, not %1").arg(duration).toStdString());
    // The sampler returns an int; the largest mean keeps its draws (mean + 6·√mean at most) inside it.
    constexpr double kLargestMean = 2.0e9;
    std::vector<std::uint32_t> counts(rates.size());
    for (std::size_t i = 0; i < rates.size(); ++i) {
        const double mean = duration * rates[i];
        // At the limit, 2.0e9 + 6 × 44721 ≈ 2000268000, still below the int maximum of 2147483647.
        // A product that overflows to infinity is caught here as well.
        if (mean > kLargestMean)
            throw ESimulatedSpectrumError(
                QStringLiteral("Channel %1 would count about %2 in %3 s, more than a channel holds: choose a shorter duration")
                    .arg(i)
                    .arg(mean, 0, 'g', 4)
                    .arg(duration)
                    .toStdString());
        counts[i] = static_cast<std::uint32_t>(PoissonRandom(mean, random));
    }
    return counts;
}

// Lines may come in any order and unknown keys are skipped. When a key repeats, the last line
// wins, even if its number is unreadable and clears the earlier one.
TSimulatedHeader HeaderFromResultText(const QString& resultText)
{
    TSimulatedHeader h;
    std::optional<double> density;
    for (const QString& line : resultText.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
        const QString key = key_value_line::KeyOf(line);
        const QString value = key_value_line::ValueOf(line);
        if (key == u"Geometry")
            h.Geometry = value;
        else if (key == u"Detector")
            h.Detector = value;
        else if (key == u"Material")
            h.Material = value;
        else if (key == u"Distance,cm")
            h.Distance = Number(value);
        else if (key == u"Volume,ml")
            h.Volume = Number(value);
        else if (key == u"Density,g/cm3")
            density = Number(value);
    }
    // Computed after the loop because density may precede or follow volume. With 200 ml and 1.05
    // g/cm3 the mass is 210 g; ml and cm3 are equal, so no conversion is needed.
    if (h.Volume && density)
        h.Mass = *density * *h.Volume;
    return h;
}

std::unique_ptr<TSpectrum> MakeSimulatedSpectrum(std::span<const std::uint32_t> counts,
                                                 const TAnalyzerValues& analyzer, const TSimulatedHeader& header)
{
    if (counts.empty())
        throw ESimulatedSpectrumError("The stored spectrum has no channels");
    // Checked before the size is narrowed to int for the spectrum's constructor.
    if (counts.size() > static_cast<std::size_t>(MaxChannels))
        throw ESimulatedSpectrumError(QStringLiteral("The stored spectrum has %1 channels; a spectrum holds at most %2")
                                          .arg(counts.size())
                                          .arg(MaxChannels)
                                          .toStdString());
    auto s = std::make_unique<TSpectrum>(counts.data(), static_cast<int>(counts.size()));
    s->EnCLbr().SetClEnRec(LinearEnergyRecord(analyzer.KeVPerChannel));
    const TWidthLine w = WidthThroughReferences(analyzer.Fwhm122, analyzer.Fwhm1332);
    TClArray coeff{};
    // The coefficients run from the constant term upwards, and the variable is √E, not E.
    coeff[0] = w.A;
    coeff[1] = w.B;
    s->FWClbr().SetPower(1);
    s->FWClbr().SetCoeff(coeff);
    // All three times get the same duration, so the simulated measurement has no dead time.
    s->SetLiveTime(header.Duration);
    s->SetOriginalLiveTime(header.Duration);
    s->SetRealTime(header.Duration);
    s->SetMesDateTime(header.Start);
    s->SetShifr(header.Code);
    s->SetGeometry(header.Geometry);
    s->SetDetector(header.Detector);
    s->SetMaterial(header.Material);
    // Unset values skip their setters, so an unknown quantity is not written as 0.
    if (header.Distance)
        s->SetDistance(*header.Distance);
    if (header.Volume)
        s->SetVolumeValue(*header.Volume, 0, stSample);
    if (header.Mass)
        s->SetMassValue(*header.Mass, 0, stSample);
    return s;
}

QString SimulatedSpectraFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString folder = QDir(base.isEmpty() ? QDir::homePath() : base).filePath(QStringLiteral("gammasuite/Spectra"));
    // The result is not checked here; SaveSimulatedSpectrum creates its folder again and throws
    // when that fails.
    QDir().mkpath(folder);
    return folder;
}

QString SaveSimulatedSpectrum(TSpectrum& spectrum, const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw ESimulatedSpectrumError(
            QStringLiteral("The folder %1 cannot be created").arg(QDir::toNativeSeparators(folder)).toStdString());
    const QDir dir(folder);
    for (int n = 0; n < INT_MAX; ++n) {
        const QString path = dir.filePath(QStringLiteral("result_%1.spe").arg(n));
        // A cheap skip of taken names; with result_0 and result_2 present, n = 1 is chosen. The
        // exclusive creation below is what really decides.
        if (QFileInfo::exists(path))
            continue;
        // The name is taken by creating the file, so that no other writer gets it meanwhile; the
        // spectrum's writer then replaces this empty file whole.
        QFile reserve(path);
        if (!reserve.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // If the file exists now, another writer took the name after the first check, so the
            // next number is tried. Otherwise the folder itself refuses the file, and trying
            // further numbers would be pointless.
            if (QFileInfo::exists(path))
                continue;
            throw ESimulatedSpectrumError(QStringLiteral("%1 cannot be written: %2")
                                              .arg(QDir::toNativeSeparators(path), reserve.errorString())
                                              .toStdString());
        }
        reserve.close();
        try {
            spectrum.Save(path, stSpe);
        } catch (const std::exception& e) {
            // Removes the reserved file, so a failed save leaves neither an empty nor a partial
            // spectrum and the number is free again.
            QFile::remove(path);
            throw ESimulatedSpectrumError(
                QStringLiteral("%1 cannot be written: %2").arg(QDir::toNativeSeparators(path), QString::fromUtf8(e.what())).toStdString());
        }
        return path;
    }
    throw ESimulatedSpectrumError("No free spectrum file name is left");
}

void TSpectrumSimulator::SetDuration(double seconds)
{
    if (!(seconds > 0) || !std::isfinite(seconds))
        throw ESimulatedSpectrumError(
            QStringLiteral("The duration must be a positive number of seconds, not %1").arg(seconds).toStdString());
    FDuration = seconds;
}

bool TSpectrumSimulator::Load(TDbConnection& appSpecs, TDbConnection& analyzers, qint64 configId)
{
    // Needed because ReadStoredSpectrum can throw, in which case the assignment never happens and
    // the previous configuration's spectrum would remain.
    FStored.reset();
    FStored = ReadStoredSpectrum(appSpecs, analyzers, configId);
    return HasSpectrum();
}

// Each call advances the generator, so repeated samples of one configuration differ, while the
// same seed and sequence of calls repeat them.
std::unique_ptr<TSpectrum> TSpectrumSimulator::Sample(const QString& code, const QString& resultText, TDateTime start)
{
    if (!HasSpectrum())
        throw ESimulatedSpectrumError("The configuration has no instrument spectrum");
    TSimulatedHeader header = HeaderFromResultText(resultText);
    // The header takes the same FDuration that scales the counts below, so count divided by live
    // time estimates the stored rate.
    header.Duration = FDuration;
    header.Start = start;
    header.Code = code;
    const std::vector<std::uint32_t> counts = SampleCounts(FStored->Rates, FDuration, FRandom);
    return MakeSimulatedSpectrum(counts, FStored->Analyzer, header);
}
