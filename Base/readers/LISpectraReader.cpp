#include "LISpectraReader.h"

#include "LCalibrated.h"
#include "LReaderSupport.h"
#include "MessageBox.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

ESpectraReaderError::ESpectraReaderError(const QString& message) : std::runtime_error(message.toStdString()) {}

ESpectraReaderError TAbstractSpectraReader::FileError(const QString& fileName)
{
    return ESpectraReaderError(QStringLiteral("Error reading spectrum file - %1").arg(fileName));
}

ESpectraReaderError TAbstractSpectraReader::StreamError()
{
    return ESpectraReaderError(QStringLiteral("Error reading stream"));
}

namespace {

// The time a reader gives for the key. Some readers answer a key whose text holds no number (an
// empty value of an older native file) and leave the value as it was: asked from two different
// starting values, such a key keeps each, and gives no time.
// None, too, from a reader that gives no times.
std::optional<double> GivenTime(const ISpectraReader& reader, const QString& key)
{
    constexpr double first = -1.5, second = -2.5;
    double a = first, b = second;
    try {
        if (!reader.GetFloat(key, a) || !reader.GetFloat(key, b))
            return std::nullopt;
    } catch (const EAbstractError&) {
        return std::nullopt;
    }
    if (a == first && b == second)
        return std::nullopt;
    return a;
}

bool IsNativeType(TSpType type)
{
    return type == stSpe || type == stSPEX || type == stSPM || type == stSPMX;
}

} // namespace

void TAbstractSpectraReader::CheckLoaded(const ISpectraReader& reader, const QString& fileName)
{
    // A file of several spectra is checked in the spectrum it answers for first, named when the
    // file holds others; one of none has nothing to check.
    QString spectrum;
    if (const auto* several = dynamic_cast<const ISpectraReader2*>(&reader)) {
        if (several->GetSpectraCount() < 1)
            return;
        if (several->GetSpectraCount() > 1)
            spectrum = QStringLiteral("spectrum 1");
    }
    CheckSpectrum(reader, fileName, spectrum);
}

void TAbstractSpectraReader::CheckSpectrum(const ISpectraReader& reader, const QString& fileName,
                                           const QString& spectrum)
{
    const auto refuse = [&](const QString& why) {
        return ReaderError(fileName, spectrum.isEmpty() ? why : spectrum + QStringLiteral(": ") + why);
    };
    // The times first: every reader answers them from what it read at load.
    if (const auto* own = dynamic_cast<const TAbstractSpectraReader*>(&reader))
        if (const QString fault = own->SpectrumFault(); !fault.isEmpty())
            throw refuse(fault);
    const TTimesVerdict times = MeasurementTimesVerdict(GivenTime(reader, QStringLiteral("livetime")),
                                                        GivenTime(reader, QStringLiteral("realtime")));
    if (!times.Fault.isEmpty())
        throw refuse(QStringLiteral("its times cannot be those of a measurement: %1").arg(times.Fault));
    // The suite's own spectra may have no real time (one whose live time alone was given): only the
    // files of instruments are told of.
    if (!times.Warning.isEmpty() && !IsNativeType(reader.GetSpectrumType()))
        MessageBox::Warning(QStringLiteral("Attention"),
                            QStringLiteral("%1%2 %3.")
                                .arg(fileName.isEmpty() ? QStringLiteral("The stream") : fileName,
                                     spectrum.isEmpty() ? QString() : QStringLiteral(", ") + spectrum,
                                     times.Warning));

    // Only the channel count is wanted: one buffer serves every check of the thread.
    thread_local std::vector<std::uint32_t> counts(MaxChannels);
    TClEnergy energy;
    int channels = 0;
    try {
        channels = reader.GetData(counts);
        reader.ReadEnergyCalibration(energy);
    } catch (const EAbstractError&) {
        return; // a reader that gives no counts or no calibration
    } catch (const ESpectraReaderError&) {
        return; // a calibration that does not read is reported where it is read, naming its line
    }
    const QString fault = EnergyCalibrationFault(energy, channels);
    if (!fault.isEmpty())
        throw refuse(QStringLiteral("the energy calibration cannot serve the spectrum: %1").arg(fault));
}

void TAbstractSpectraReader::Abstract(const char* operation)
{
    throw EAbstractError(std::string("Abstract Error: this spectrum reader does not provide ") + operation);
}

bool TAbstractSpectraReader::SameKey(QStringView key, QStringView name)
{
    if (key.size() != name.size())
        return false;
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    for (qsizetype i = 0; i < key.size(); ++i)
        if (lower(key[i].unicode()) != lower(name[i].unicode()))
            return false;
    return true;
}

int TAbstractSpectraReader::CopyCounts(std::span<const std::uint32_t> counts, std::span<std::uint32_t> buffer)
{
    const std::size_t n = std::min({counts.size(), buffer.size(), static_cast<std::size_t>(MaxChannels)});
    std::copy_n(counts.begin(), n, buffer.begin());
    return static_cast<int>(n);
}

TSpType TAbstractSpectraReader::GetSpectrumType() const
{
    Abstract("GetSpectrumType");
}

bool TAbstractSpectraReader::LoadFromFile(const QString&)
{
    Abstract("LoadFromFile");
}

bool TAbstractSpectraReader::LoadFromStream(TStream&)
{
    Abstract("LoadFromStream");
}

void TAbstractSpectraReader::FreeData()
{
    // Not abstract: destruction always runs it, and a reader whose data are its own members has
    // nothing else to release.
}

bool TAbstractSpectraReader::GetString(const QString&, QString&) const
{
    Abstract("GetString");
}

bool TAbstractSpectraReader::GetInteger(const QString&, int&) const
{
    Abstract("GetInteger");
}

bool TAbstractSpectraReader::GetFloat(const QString&, double&) const
{
    Abstract("GetFloat");
}

bool TAbstractSpectraReader::GetDateTime(const QString&, TDateTime&) const
{
    Abstract("GetDateTime");
}

int TAbstractSpectraReader::GetData(std::span<std::uint32_t>) const
{
    Abstract("GetData");
}

void TAbstractSpectraReader::ReadEnergyCalibration(TClEnergy&) const
{
    Abstract("ReadEnergyCalibration");
}

void TAbstractSpectraReader::ReadFWHMCalibration(TClFw&) const
{
    Abstract("ReadFWHMCalibration");
}

void TAbstractSpectraReader::GetStrings(const QString&, QStringList&) const
{
    Abstract("GetStrings");
}

void TAbstractSpectraReader::GetMeasurementPoint(TMeasurementPoint&) const
{
    Abstract("GetMeasurementPoint");
}

void TAbstractSpectraReader2::GetExtraStrings(const QString&, QStringList&) const
{
    Abstract("GetExtraStrings");
}

int TAbstractSpectraReader2::GetSpectraCount() const
{
    Abstract("GetSpectraCount");
}

void TAbstractSpectraReader2::SelectSpectrum(int index)
{
    DoSelectSpectrum(index);
    CheckSpectrum(*this, SourceName(), QStringLiteral("spectrum %1").arg(index));
}

void TAbstractSpectraReader2::DoSelectSpectrum(int)
{
    Abstract("SelectSpectrum");
}

int TAbstractSpectraReader2::GetTractType() const
{
    Abstract("GetTractType");
}
