/*
 * Turns a binary spectrum file into the fields that the key-based getters answer from. Load clears
 * the previous state, checks that the whole header is there, decodes the header fields at fixed
 * offsets and then takes the rest of the file as counts. The device name is read before the times
 * because it decides their unit. Mass, volume and dates that do not parse stay unset, and their
 * getters then return false instead of failing the load.
 */
#include "LAspectSpectraReader.h"

#include "LCalibratedNumbering.h"

#include "LReaderSupport.h"
#include "LVendorFile.h"

#include "DateTimeFormat.h"
#include "LFormatNIVO.h"
#include "TextCodec.h"

namespace {

constexpr std::uint64_t Device = 0, DeviceSize = 16;
constexpr std::uint64_t SampleTime = 18, Weight = 24, Volume = 40, TextSize = 16, StartTime = 56;
constexpr std::uint64_t LiveTime = 62, RealTime = 66;
constexpr std::uint64_t Energy = 128, Comment = 256, CommentLine = 64, CommentLines = 4;
constexpr int EnergyTerms = 4;

// The Latin spelling is compared as raw bytes. The Cyrillic one has different bytes in the ANSI
// and OEM code pages, so both decodings are tried.
bool IsMksDevice(const QByteArray& device)
{
    // The device name is written in Latin or in Cyrillic letters ("МКС-А03").
    if (device == "MKC-A03")
        return true;
    for (const TTextCodec* codec : {&SpectrumAnsiCodec(), &SpectrumOemCodec()})
        if (codec->Decode(device) == QStringLiteral(u"МКС-А03"))
            return true;
    return false;
}

const TFormatSettings& PointSettings()
{
    // Built once and shared by all calls; it fixes the decimal separator to a point whatever the
    // system locale says.
    static const TFormatSettings s = TFormatSettings().WithDecimalSeparator(u'.');
    return s;
}

} // namespace

// Needs at least three bytes, or six when withTime is set; the span's length is not checked here.
std::optional<TDateTime> TAspectSpectraReader::DateOf(std::span<const std::byte> b, bool withTime,
                                                      int currentYear)
{
    const auto at = [&](int i) { return std::to_integer<int>(b[static_cast<std::size_t>(i)]); };
    int yy = at(2);
    if (yy >= 100)
        yy -= 100;
    // The two-digit year lands in the hundred years that start 50 years before currentYear. For
    // 2024 the window starts at 1974: 98 gives 1998, while 10 gives 1910, which is too early and
    // becomes 2010.
    const int first = currentYear - 50;
    int year = first - first % 100 + yy;
    if (year < first)
        year += 100;
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(year, at(1), at(0), date))
        return std::nullopt;
    if (!withTime)
        return date;
    if (!TryEncodeTime(at(3), at(4), at(5), 0, time))
        return std::nullopt;
    return ComposeDateTime(date, time);
}

bool TAspectSpectraReader::LoadFromFile(const QString& fileName)
{
    Load(TVendorFile::Read(fileName));
    return true;
}

void TAspectSpectraReader::Load(const TVendorFile& file)
{
    FreeData();
    SetNames(file.FileName());
    // This check also keeps the subtraction of HeaderSize in the channel count below from wrapping
    // around.
    file.Require(0, HeaderSize, "the header");
    const QByteArray device = file.Chars(Device, DeviceSize, "the device");
    FDevice = SpectrumAnsiCodec().Decode(device);
    FMKSDevice = IsMksDevice(device);
    const double timeUnit = FMKSDevice ? 0.001 : 1; // s
    FLiveTime = file.Get<std::uint32_t>(LiveTime, "the live time") * timeUnit;
    FRealTime = file.Get<std::uint32_t>(RealTime, "the real time") * timeUnit;

    // Accepts either decimal separator and scales by 1000, so "0.5" becomes 500. Text that is not
    // a number gives no value, which stays distinct from a written 0.
    const auto number = [&](std::uint64_t at, const char* what) -> std::optional<double> {
        double v = 0;
        if (!TryStrToFloatAnySep(QString::fromLatin1(file.Chars(at, TextSize, what)).trimmed(), v))
            return std::nullopt;
        return v * 1000;
    };
    FMass = number(Weight, "the mass");
    FVolume = number(Volume, "the volume");

    const int year = DateTimeToQDate(Now()).year();
    FMeasBegin = DateOf(file.Slice(StartTime, 6, "the start"), true, year);
    // Only the day, month and year bytes are used here; the time bytes are ignored.
    FPrepBegin = DateOf(file.Slice(SampleTime, 6, "the sample time"), false, year);

    // Each comment line keeps at most 63 characters: its 64th byte ends it.
    for (std::uint64_t k = 0; k < CommentLines; ++k)
        FComment +=
            SpectrumOemCodec().Decode(file.Chars(Comment + k * CommentLine, CommentLine - 1, "the comment"));

    // Coefficients c0..c3; the degree stops at the first of c1..c3 that is not positive.
    FEnergy = TClEnRec{};
    // Once a coefficient is not positive, later ones no longer raise the degree, though they are
    // still stored. With c1 = 3, c2 = 0 and c3 = 0.001 the degree stays 1. Unreadable text counts
    // as 0 and so ends the rise too.
    bool rising = true;
    for (int k = 0; k < EnergyTerms; ++k) {
        double c = 0;
        if (!TryStrToFloat(
                QString::fromLatin1(file.Chars(Energy + k * TextSize, TextSize, "the energy calibration"))
                    .trimmed(),
                c, PointSettings()))
            c = 0;
        FEnergy.LowCoeff[k] = c;
        if (k > 0 && rising && c > 0)
            FEnergy.LowPow = k;
        else if (k > 0)
            rising = false;
    }

    // The division drops an incomplete last count: a file of 4610 bytes gives 4098 / 4 = 1024
    // channels.
    const std::uint64_t n = (file.Size() - HeaderSize) / 4;
    FCounts.resize(n);
    for (std::uint64_t i = 0; i < n; ++i)
        FCounts[i] = file.Get<std::uint32_t>(HeaderSize + 4 * i, "a count");
}

void TAspectSpectraReader::FreeData()
{
    TVendorSpectraReader::FreeData();
    FDevice.clear();
    FComment.clear();
    FMass.reset();
    FVolume.reset();
    FMeasBegin.reset();
    FPrepBegin.reset();
}

bool TAspectSpectraReader::GetString(const QString& key, QString& value) const
{
    if (SameKey(key, u"detector"))
        value = FDevice;
    else if (SameKey(key, u"comment"))
        value = FComment;
    else
        return TVendorSpectraReader::GetString(key, value);
    return true;
}

// Unlike GetString, this does not pass unknown keys to the base class: they return false and leave
// value untouched.
bool TAspectSpectraReader::GetFloat(const QString& key, double& value) const
{
    std::optional<double> v;
    if (SameKey(key, u"livetime"))
        v = FLiveTime;
    else if (SameKey(key, u"realtime"))
        v = FRealTime;
    else if (SameKey(key, u"samplemass"))
        v = FMass;
    else if (SameKey(key, u"samplevolume"))
        v = FVolume;
    if (!v)
        return false;
    value = *v;
    return true;
}

bool TAspectSpectraReader::GetDateTime(const QString& key, TDateTime& value) const
{
    const std::optional<TDateTime> v = SameKey(key, u"measbegin")   ? FMeasBegin
                                       : SameKey(key, u"prepbegin") ? FPrepBegin
                                                                    : std::nullopt;
    if (!v)
        return false;
    value = *v;
    return true;
}

void TAspectSpectraReader::ReadEnergyCalibration(TClEnergy& calibration) const
{
    // The file's coefficients are over the channel index from 0.
    calibration.SetClEnRec(FileRecordToModel(FEnergy));
}
