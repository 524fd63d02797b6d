#include "LCanberraSpectraReader.h"

#include "LReaderSupport.h"
#include "LVendorFile.h"
#include "LVendorText.h"

#include "DateTimeFormat.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Spectrum block, from its identifier
constexpr std::uint64_t SbCountsOffset = 40, SbChannels = 42, SbCountsBase = 48;
// Acquisition block, from its identifier
constexpr std::uint64_t AbKindWord = 44 * 4; // word 44 places further: "PHA" or "LFC"
constexpr std::uint64_t AbCalibrationOffset = 34, AbTimesOffset = 36, AbCalibrationBase = 116,
                        AbTimesBase = 57;
constexpr std::uint32_t KindPHA = 0x414850, KindLFC = 0x43464C;
constexpr int EnergyCoefficients = 4;
constexpr std::uint64_t CalibrationArea = 4 * EnergyCoefficients;
constexpr double TicksPerSecond = 1e7;       // 100 ns units
constexpr double DaysFrom1858To1899 = 15018; // 17 November 1858 to 30 December 1899

struct TCountArea
{
    std::uint64_t Begin = 0, Length = 0;
    bool Holds(std::uint64_t at) const { return at >= Begin && at - Begin < Length; }
};

// The counts a spectrum block at byte a names, when they lie inside the file.
std::optional<TCountArea> CountsOf(const TVendorFile& file, std::uint64_t a)
{
    if (!file.Contains(a, SbCountsBase))
        return std::nullopt;
    const std::uint64_t d = file.Get<std::uint16_t>(a + SbCountsOffset, "the counts offset");
    const std::uint64_t n = file.Get<std::uint16_t>(a + SbChannels, "the channel count");
    const TCountArea area{a + SbCountsBase + d, 4 * n};
    if (!file.Contains(area.Begin, area.Length))
        return std::nullopt;
    return area;
}

} // namespace

std::optional<TDateTime> TCanberraSpectraReader::StartFromTicks(std::int64_t ticks)
{
    if (ticks <= 0)
        return std::nullopt;
    // The fraction of a second is kept.
    return static_cast<double>(ticks) / TicksPerSecond / 86400.0 - DaysFrom1858To1899;
}

bool TCanberraSpectraReader::LoadFromFile(const QString& fileName)
{
    Load(TVendorFile::Read(fileName));
    return true;
}

void TCanberraSpectraReader::Load(const TVendorFile& file)
{
    FreeData();
    SetNames(file.FileName());

    const std::uint64_t words = file.Size() / 4;
    const auto word = [&](std::uint64_t i) {
        return TVendorFile::Decode<std::uint32_t>(file.Bytes().data() + 4 * i);
    };

    // The last spectrum block identifier wins, except one inside the counts of the block found
    // before it: that is a count.
    std::uint64_t a = 0;
    std::optional<TCountArea> counts;
    for (std::uint64_t i = 1; i < words; ++i)
        if (word(i) == SpectrumBlockId && !(counts && counts->Holds(4 * i))) {
            a = 4 * i;
            counts = CountsOf(file, a);
        }
    if (a == 0)
        throw file.Error(QStringLiteral("no spectrum block (identifier 0x00012005)"));
    if (!counts)
        throw file.Error(
            QStringLiteral("the counts of the spectrum block at byte %1 lie beyond the end of the file")
                .arg(a));

    std::uint64_t b = 0;
    for (std::uint64_t i = 1; i + 44 < words; ++i)
        if (word(i) == AcquisitionBlockId && !counts->Holds(4 * i)) {
            const std::uint32_t kind = word(i + 44) & 0xFFFFFF;
            if (kind == KindPHA || kind == KindLFC)
                b = 4 * i;
        }
    if (b == 0)
        throw file.Error(QStringLiteral("no acquisition block (identifier 0x00012000 with PHA or LFC)"));

    // The area lies inside the file (CountsOf): its counts are read without a check each.
    FCounts.resize(counts->Length / 4);
    const std::byte* const countBytes = file.Slice(counts->Begin, counts->Length, "the counts").data();
    for (std::size_t k = 0; k < FCounts.size(); ++k)
        FCounts[k] = TVendorFile::Decode<std::uint32_t>(countBytes + 4 * k);

    const std::uint64_t times =
        b + AbTimesBase + file.Get<std::uint16_t>(b + AbTimesOffset, "the times offset");
    file.Require(times - 8, 24, "the start, real and live times");
    FMeasBegin = StartFromTicks(file.Get<std::int64_t>(times - 8, "the start"));
    // Times are stored as negative durations: the sign is ignored.
    FRealTime =
        std::fabs(static_cast<double>(file.Get<std::int64_t>(times, "the real time"))) / TicksPerSecond;
    FLiveTime =
        std::fabs(static_cast<double>(file.Get<std::int64_t>(times + 8, "the live time"))) / TicksPerSecond;

    // The energy coefficients, lowest order first, are PDP-11 singles; the polynomial's degree is
    // that of its last coefficient that is not zero (at least a straight line).
    const std::uint64_t cal =
        b + AbCalibrationBase + file.Get<std::uint16_t>(b + AbCalibrationOffset, "the calibration offset");
    const std::span<const std::byte> area = file.Slice(cal, CalibrationArea, "the calibration area");
    FEnergy.LowPow = 1;
    for (int k = 0; k < EnergyCoefficients; ++k) {
        const std::optional<double> c = PdpSingle(area.data() + 4 * k);
        if (!c)
            throw file.Error(QStringLiteral("the energy coefficient %1 at byte %2 is not a number")
                                 .arg(k)
                                 .arg(cal + 4 * static_cast<std::uint64_t>(k)));
        FEnergy.LowCoeff[k] = *c;
        if (*c != 0)
            FEnergy.LowPow = std::max(FEnergy.LowPow, k);
    }
}

std::optional<double> TCanberraSpectraReader::PdpSingle(const std::byte* p)
{
    // The high half (sign, exponent, leading fraction) comes first. Both layouts share their bits;
    // the PDP-11 exponent counts from 0.5, the IEEE one from 1, and its bias is one higher: read as
    // an IEEE single the bits give four times the value.
    const std::uint32_t bits = std::uint32_t(TVendorFile::Decode<std::uint16_t>(p)) << 16 |
                               TVendorFile::Decode<std::uint16_t>(p + 2);
    if ((bits & 0x7F800000u) == 0) // exponent 0: zero, whatever the fraction
        return 0.0;
    const float value = std::bit_cast<float>(bits);
    if (!std::isfinite(value))
        return std::nullopt;
    return static_cast<double>(value) / 4;
}

void TCanberraSpectraReader::FreeData()
{
    TVendorSpectraReader::FreeData();
    FMeasBegin.reset();
    FEnergy = TClEnRec{};
    FLiveTime = FRealTime = 0;
}

bool TCanberraSpectraReader::GetFloat(const QString& key, double& value) const
{
    return AnswerTimes(key, FLiveTime, FRealTime, value);
}

bool TCanberraSpectraReader::GetDateTime(const QString& key, TDateTime& value) const
{
    return SameKey(key, u"measbegin") && AnswerKnown(FMeasBegin, value);
}

void TCanberraSpectraReader::ReadEnergyCalibration(TClEnergy& calibration) const
{
    calibration.SetClEnRec(FEnergy);
}
