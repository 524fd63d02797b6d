/*
 * Decodes a GreenStar spectrum from fixed byte offsets into members, from which keyed queries are
 * then answered without going back to the bytes. LoadFromFile hands the file to Load, which drops
 * the previous spectrum, tells the header layout from the file's length and fills texts, times,
 * date, calibration and counts. The getters therefore have meaningful answers only after a load.
 */
#include "LGreenStarSpectraReader.h"

#include "LCalibratedNumbering.h"

#include "LReaderSupport.h"
#include "LVendorFile.h"

#include "DateTimeFormat.h"
#include "TextCodec.h"

#include <cmath>

namespace {

// Each line takes 65 bytes, a length byte and up to 64 characters, so the four start at 2, 67, 132
// and 197 and end where SampleDate begins, at 262.
constexpr std::uint64_t Proba = 2, ShortString = 65, ProbaLines = 4;
constexpr std::uint64_t SampleDate = 262,
                        MeasurementDate = 274; // six Int16: year, month, day, hour, minute, second
constexpr std::uint64_t Mass = 286, Volum = 290, LTime = 301, RTime = 305, PrDet = 342, De = 356,
                        Aenerg = 360;
constexpr std::uint64_t SDet = 388, SDetSize = 51, RLTime = 448, RRTime = 456;
// The same fields in the suite's earlier 1657-byte header.
constexpr std::uint64_t EarlierSDet = 410, EarlierSDetSize = 102, EarlierRLTime = 521, EarlierRRTime = 529;
constexpr std::uint64_t NCh = 0;
constexpr double GramsPerKilogram = 1000;

// The Double copy of a time where it agrees with the whole seconds (files that leave it zero or
// hold something else there keep the whole seconds).
double PreciseTime(const TVendorFile& file, std::uint64_t at, double wholeSeconds)
{
    const double precise = file.Get<double>(at, "a time");
    // With 100 whole seconds, 100.4 is taken, while 0 or 250 falls back to 100.
    return std::isfinite(precise) && precise >= 0 && std::fabs(precise - wholeSeconds) <= 0.5 ? precise
                                                                                              : wholeSeconds;
}

std::optional<TDateTime> DateAt(const TVendorFile& file, std::uint64_t at)
{
    int f[6];
    for (int i = 0; i < 6; ++i)
        f[i] = file.Get<std::int16_t>(at + 2 * std::uint64_t(i), "a date");
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(f[0], f[1], f[2], date) || !TryEncodeTime(f[3], f[4], f[5], 0, time))
        return std::nullopt;
    return ComposeDateTime(date, time);
}

} // namespace

bool TGreenStarSpectraReader::LoadFromFile(const QString& fileName)
{
    // The file is read before Load clears anything, so a failed read leaves the previous spectrum
    // in place.
    Load(TVendorFile::Read(fileName));
    return true;
}

void TGreenStarSpectraReader::Load(const TVendorFile& file)
{
    // Needed before the sample lines, which are appended to FComment: a second load would
    // otherwise extend the old text.
    FreeData();
    SetNames(file.FileName());
    file.Require(0, HeaderSize, "the header");
    const std::uint64_t channels = file.Get<std::uint16_t>(NCh, "the channel count");
    // For 1024 channels the lengths are 1024 + 4096 = 5120 and 1657 + 4096 = 5753. A length that
    // fits neither is read with the 1024-byte header.
    const bool earlier =
        file.Size() != HeaderSize + 4 * channels && file.Size() == EarlierSuiteHeaderSize + 4 * channels;
    const std::uint64_t header = earlier ? EarlierSuiteHeaderSize : HeaderSize;
    const TTextCodec& ansi = SpectrumAnsiCodec();
    for (std::uint64_t k = 0; k < ProbaLines; ++k) {
        const std::uint64_t at = Proba + k * ShortString;
        // The cap of 64 keeps a damaged length byte from drawing in the next line's bytes.
        const std::uint8_t length =
            std::min<std::uint8_t>(file.Get<std::uint8_t>(at, "a sample line"), ShortString - 1);
        FComment += ansi.Decode(file.Chars(at + 1, length, "a sample line"));
    }
    FDetector = earlier ? ansi.Decode(file.Chars(EarlierSDet, EarlierSDetSize, "the detector"))
                        : ansi.Decode(file.Chars(SDet, SDetSize, "the detector"));
    // The instruments (and the suite's writer) keep grams; the spectrum holds kilograms.
    FMass = file.Get<float>(Mass, "the mass") / GramsPerKilogram;
    FVolume = file.Get<float>(Volum, "the volume");
    FLiveTime =
        PreciseTime(file, earlier ? EarlierRLTime : RLTime, file.Get<std::int32_t>(LTime, "the live time"));
    FRealTime =
        PreciseTime(file, earlier ? EarlierRRTime : RRTime, file.Get<std::int32_t>(RTime, "the real time"));
    FDistance = file.Get<float>(PrDet, "the distance");
    FMeasBegin = DateAt(file, MeasurementDate);
    // The sample date stands in for a measurement date that does not encode; if both fail,
    // GetDateTime answers false.
    if (!FMeasBegin)
        FMeasBegin = DateAt(file, SampleDate);
    FEnergy = TClEnRec{};
    FEnergy.LowPow = 1;
    FEnergy.LowCoeff[0] = file.Get<float>(Aenerg, "the energy of channel 0");
    FEnergy.LowCoeff[1] = file.Get<float>(De, "the energy per channel");

    // The count comes from the file's length, not from NCh, and one to three trailing bytes are
    // dropped by the division. The subtraction relies on the header check above.
    const std::uint64_t n = (file.Size() - header) / 4;
    FCounts.resize(n);
    for (std::uint64_t i = 0; i < n; ++i)
        FCounts[i] = file.Get<std::uint32_t>(header + 4 * i, "a count");
}

void TGreenStarSpectraReader::FreeData()
{
    TVendorSpectraReader::FreeData();
    FDetector.clear();
    FComment.clear();
    FMeasBegin.reset();
}

bool TGreenStarSpectraReader::GetString(const QString& key, QString& value) const
{
    if (SameKey(key, u"detector"))
        value = FDetector;
    else if (SameKey(key, u"comment"))
        value = FComment;
    else
        return TVendorSpectraReader::GetString(key, value);
    return true;
}

bool TGreenStarSpectraReader::GetFloat(const QString& key, double& value) const
{
    const std::pair<const char16_t*, double> values[] = {{u"livetime", FLiveTime},
                                                         {u"realtime", FRealTime},
                                                         {u"distance", FDistance},
                                                         {u"samplevolume", FVolume},
                                                         {u"samplemass", FMass}};
    for (const auto& [name, v] : values)
        if (SameKey(key, name)) {
            // A matched key must write its value even when it is 0: CheckSpectrum's time query
            // treats a value left unchanged as no time.
            value = v;
            return true;
        }
    return false;
}

bool TGreenStarSpectraReader::GetDateTime(const QString& key, TDateTime& value) const
{
    if (!SameKey(key, u"measbegin") || !FMeasBegin)
        return false;
    value = *FMeasBegin;
    return true;
}

// FEnergy stays in the file's numbering and is converted at each call; converting it in Load as
// well would apply the change twice.
void TGreenStarSpectraReader::ReadEnergyCalibration(TClEnergy& calibration) const
{
    // The file's coefficients are over the channel index from 0.
    calibration.SetClEnRec(FileRecordToModel(FEnergy));
}
