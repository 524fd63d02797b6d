#include "LCanberraSpectraReader.h"

#include "LCalibratedNumbering.h"
#include "LReaderSupport.h"
#include "LVendorFile.h"
#include "LVendorText.h"

#include "DateTimeFormat.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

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
// The block directory: 48-byte entries from byte 112, the block's position (a byte offset from
// the start of the file, where the block's identifier stands again) 10 bytes into an entry.
// Blocks begin on 512-byte records.
constexpr std::uint64_t DirectoryStart = 112, DirectoryEntry = 48, DirectoryPosition = 10,
                        RecordSize = 512;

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

// The blocks of a file: the byte of the acquisition block's identifier and the counts of the
// spectrum block.
struct TBlocks
{
    std::uint64_t Acquisition = 0;
    TCountArea Counts;
};

std::uint32_t WordAt(const TVendorFile& file, std::uint64_t at)
{
    return TVendorFile::Decode<std::uint32_t>(file.Bytes().data() + at);
}

bool IsAcquisitionAt(const TVendorFile& file, std::uint64_t at)
{
    if (!file.Contains(at, AbKindWord + 4) || WordAt(file, at) != TCanberraSpectraReader::AcquisitionBlockId)
        return false;
    const std::uint32_t kind = WordAt(file, at + AbKindWord) & 0xFFFFFF;
    return kind == KindPHA || kind == KindLFC;
}

QString Hex(std::uint32_t id)
{
    return QStringLiteral("0x%1").arg(id, 8, 16, QLatin1Char('0'));
}

// The block directory at the start of the file: entries of 48 bytes from byte 112, each the
// block's identifier and, 10 bytes further, its position as a byte offset from the start of the
// file; an identifier of 0 ends it. Where the directory names a block, the block lies there or the file is
// refused (truncated files end before the blocks their directory names). Nothing when the file has no
// directory that names a spectrum block.
std::optional<TBlocks> BlocksFromDirectory(const TVendorFile& file)
{
    std::optional<std::uint64_t> spectrum, acquisition;
    for (std::uint64_t e = DirectoryStart; file.Contains(e, DirectoryEntry); e += DirectoryEntry) {
        const std::uint32_t id = WordAt(file, e);
        if (id == 0)
            break;
        const std::uint64_t at = WordAt(file, e + DirectoryPosition);
        if (id == TCanberraSpectraReader::SpectrumBlockId && !spectrum)
            spectrum = at;
        else if (id == TCanberraSpectraReader::AcquisitionBlockId && !acquisition)
            acquisition = at;
    }
    // A directory whose entry points at no block of its kind (no position, or one that holds
    // something else) is no directory: the blocks are looked for instead.
    const auto named = [&](const std::optional<std::uint64_t>& at, std::uint32_t id) {
        return at && *at != 0 && (!file.Contains(*at, 4) || WordAt(file, *at) == id);
    };
    if (!named(spectrum, TCanberraSpectraReader::SpectrumBlockId))
        return std::nullopt;
    const auto missing = [&](const char* block, std::uint32_t id, std::uint64_t at) {
        return file.Error(QStringLiteral("the %1 block (identifier %2) that the block directory places at byte "
                                         "%3 lies beyond the end of the file (%4 bytes)")
                              .arg(QLatin1String(block), Hex(id))
                              .arg(at)
                              .arg(file.Size()));
    };
    if (acquisition && named(acquisition, TCanberraSpectraReader::AcquisitionBlockId) &&
        !file.Contains(*acquisition, AbKindWord + 4))
        throw missing("acquisition", TCanberraSpectraReader::AcquisitionBlockId, *acquisition);
    if (!file.Contains(*spectrum, SbCountsBase))
        throw missing("spectrum", TCanberraSpectraReader::SpectrumBlockId, *spectrum);
    TBlocks blocks;
    const std::optional<TCountArea> counts = CountsOf(file, *spectrum);
    if (!counts)
        throw file.Error(
            QStringLiteral("the counts of the spectrum block at byte %1 lie beyond the end of the file")
                .arg(*spectrum));
    blocks.Counts = *counts;
    if (acquisition && named(acquisition, TCanberraSpectraReader::AcquisitionBlockId))
        blocks.Acquisition = *acquisition;
    return blocks;
}

// The positions from `step` on, every `step` bytes, whose word is the identifier and that `accept`
// takes.
template <typename TAccept>
std::vector<std::uint64_t> WordsOf(const TVendorFile& file, std::uint64_t step, std::uint32_t id,
                                   TAccept accept)
{
    std::vector<std::uint64_t> found;
    for (std::uint64_t at = step; at + 4 <= file.Size(); at += step)
        if (WordAt(file, at) == id && accept(at))
            found.push_back(at);
    return found;
}

// The candidates of a kind: those on 512-byte records where there are any (blocks begin on
// records), otherwise every word of the file after the first. Records are looked at first, so a
// file whose blocks lie on records is not read word by word.
template <typename TAccept>
std::vector<std::uint64_t> CandidatesOf(const TVendorFile& file, std::uint32_t id, TAccept accept)
{
    std::vector<std::uint64_t> onRecords = WordsOf(file, RecordSize, id, accept);
    return onRecords.empty() ? WordsOf(file, 4, id, accept) : onRecords;
}

// Without a directory: every word that is a block identifier is a candidate. Blocks begin on
// 512-byte records, so candidates there are preferred to others (a copy of an identifier in the
// directory or the header never hides a block). Among them the last wins, except one inside the
// counts of the spectrum block taken before it: that is a count.
TBlocks BlocksFromScan(const TVendorFile& file)
{
    const std::vector<std::uint64_t> spectra =
        CandidatesOf(file, TCanberraSpectraReader::SpectrumBlockId, [](std::uint64_t) { return true; });
    const std::vector<std::uint64_t> acquisitions =
        CandidatesOf(file, TCanberraSpectraReader::AcquisitionBlockId,
                     [&](std::uint64_t at) { return IsAcquisitionAt(file, at); });

    std::uint64_t a = 0;
    std::optional<TCountArea> counts;
    for (std::uint64_t at : spectra)
        if (!(counts && counts->Holds(at))) {
            a = at;
            counts = CountsOf(file, at);
        }
    if (a == 0)
        throw file.Error(QStringLiteral("no spectrum block (identifier %1)")
                             .arg(Hex(TCanberraSpectraReader::SpectrumBlockId)));
    if (!counts)
        throw file.Error(
            QStringLiteral("the counts of the spectrum block at byte %1 lie beyond the end of the file")
                .arg(a));
    TBlocks blocks;
    blocks.Counts = *counts;
    for (std::uint64_t at : acquisitions)
        if (!counts->Holds(at))
            blocks.Acquisition = at;
    return blocks;
}

TBlocks FindBlocks(const TVendorFile& file)
{
    const std::optional<TBlocks> named = BlocksFromDirectory(file);
    TBlocks blocks = named ? *named : BlocksFromScan(file);
    if (named && blocks.Acquisition == 0) {
        // A directory that names no acquisition block: the one on a record outside the counts.
        for (std::uint64_t at = RecordSize; file.Contains(at, 4); at += RecordSize)
            if (IsAcquisitionAt(file, at) && !blocks.Counts.Holds(at))
                blocks.Acquisition = at;
    }
    if (blocks.Acquisition == 0)
        throw file.Error(QStringLiteral("no acquisition block (identifier %1 with PHA or LFC)")
                             .arg(Hex(TCanberraSpectraReader::AcquisitionBlockId)));
    return blocks;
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

    const TBlocks blocks = FindBlocks(file);
    const TCountArea* const counts = &blocks.Counts;
    const std::uint64_t b = blocks.Acquisition;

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
    TClEnRec energy;
    energy.LowPow = 1;
    bool calibrated = false;
    for (int k = 0; k < EnergyCoefficients; ++k) {
        const std::optional<double> c = PdpSingle(area.data() + 4 * k);
        if (!c)
            throw file.Error(QStringLiteral("the energy coefficient %1 at byte %2 is not a number")
                                 .arg(k)
                                 .arg(cal + 4 * static_cast<std::uint64_t>(k)));
        energy.LowCoeff[k] = *c;
        if (*c != 0) {
            energy.LowPow = std::max(energy.LowPow, k);
            calibrated = true;
        }
    }
    // An all-zero area is an uncalibrated spectrum; a calibration that cannot serve one is refused
    // with every reader's (TAbstractSpectraReader::CheckLoaded).
    if (!calibrated)
        return;
    // The file's coefficients are over the channel index from 0.
    FEnergy = FileRecordToModel(energy);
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
