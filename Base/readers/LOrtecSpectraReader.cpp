#include "LOrtecSpectraReader.h"

#include "LCalibratedNumbering.h"

#include "LReaderSupport.h"
#include "LVendorFile.h"
#include "LVendorText.h"

#include "DateTimeFormat.h"
#include "TextCodec.h"

#include <QFileInfo>

#include <array>
#include <cmath>
#include <vector>

namespace {

// ".chn" header
constexpr std::uint64_t ChnHeaderSize = 32;
constexpr std::uint64_t ChnStartSeconds = 6; // 2 characters SS
constexpr std::uint64_t ChnRealTime = 8;     // Int32, 20 ms ticks
constexpr std::uint64_t ChnLiveTime = 12;    // Int32, 20 ms ticks
constexpr std::uint64_t ChnStartDate = 16;   // 8 characters DDMMMYYC
constexpr std::uint64_t ChnStartTime = 24;   // 4 characters HHMM
constexpr std::uint64_t ChnChannelNumber = 30;
constexpr double ChnTick = 0.02; // s
// Two-digit years without a century flag below this are of the 2000s.
constexpr int CenturyWindow = 70;
// ".chn" trailer, from its start
constexpr std::uint64_t TrailerSize = 512;
constexpr std::int16_t NewTrailerId = -102;
constexpr std::uint64_t TrE0 = 4, TrE1 = 8, TrE2 = 12;
constexpr std::uint64_t TrDetectorLength = 256, TrDetector = 257;
constexpr std::uint64_t TrSampleLength = 320, TrSample = 321;
constexpr std::uint8_t TrTextSize = 63;

// ".spc" records
constexpr std::uint64_t RecordSize = 128;
constexpr std::uint64_t SpcInftyp = 0, SpcFiltyp = 2, SpcSamdRP = 10, SpcDetRP = 12, SpcAnaRP1 = 16,
                        SpcCalRP1 = 34, SpcSpctRP = 60, SpcSpcRcN = 62, SpcSpcChn = 64, SpcAcqTi8 = 72,
                        SpcRLTMDT = 90, SpcLVTMDT = 94;
constexpr std::uint64_t DescriptionLine = 64; // FirstLine: 64 characters at 0
constexpr std::uint64_t GeEC1 = 20, GeEC2 = 24, GeEC3 = 28;
constexpr std::uint64_t ValuesPerRecord = 32;

QString Ansi(const QByteArray& bytes)
{
    return SpectrumAnsiCodec().Decode(bytes);
}

// The byte position of record p (1-based), checked to lie wholly inside the file.
std::uint64_t RecordAt(const TVendorFile& file, std::uint16_t p, const char* what)
{
    const std::uint64_t at = (std::uint64_t(p) - 1) * RecordSize;
    file.Require(at, RecordSize, what);
    return at;
}

// Abbreviated month names of the regional settings 1049 (Russian), 1033 (English) and 1031
// (German); the German ones as those settings write them, with the common "Mär" besides "Mrz".
const std::array<const char16_t*, 12> RussianMonths = {u"янв", u"фев", u"мар", u"апр", u"май", u"июн",
                                                       u"июл", u"авг", u"сен", u"окт", u"ноя", u"дек"};
const std::array<const char16_t*, 12> EnglishMonths = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                       u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
const std::array<const char16_t*, 12> GermanMonths = {u"Jan", u"Feb", u"Mrz", u"Apr", u"Mai", u"Jun",
                                                      u"Jul", u"Aug", u"Sep", u"Okt", u"Nov", u"Dez"};

bool DigitsOnly(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

int TOrtecSpectraReader::FindMonthByShortName(int locale, const QString& text)
{
    const std::array<const char16_t*, 12>* names = locale == 1049   ? &RussianMonths
                                                   : locale == 1033 ? &EnglishMonths
                                                   : locale == 1031 ? &GermanMonths
                                                                    : nullptr;
    if (!names)
        return -1;
    for (int m = 0; m < 12; ++m)
        if (text.compare(QString::fromUtf16((*names)[m]), Qt::CaseInsensitive) == 0)
            return m + 1;
    if (locale == 1031 && text.compare(u"Mär", Qt::CaseInsensitive) == 0)
        return 3;
    return -1;
}

std::optional<TDateTime> TOrtecSpectraReader::ParseOrtecDate(const QByteArray& text)
{
    if (text.size() < 8)
        return std::nullopt;
    const QString month = Ansi(text.mid(2, 3));
    int m = -1;
    for (int locale : {1049, 1033, 1031})
        if ((m = FindMonthByShortName(locale, month)) > 0)
            break;
    // Days may be written with a leading blank (" 5JAN99").
    const QByteArray day = text.left(2).trimmed();
    const QByteArray year = text.mid(5, 2);
    if (m < 1 || !DigitsOnly(day) || !DigitsOnly(year))
        return std::nullopt;
    // The century flag: "1" the 2000s, "0" the 1900s. Converters leave it out or write a zero
    // byte or a blank: no digital spectrum is older than about 1970, so such a year is read by a
    // window (below 70 the 2000s).
    const int yy = year.toInt();
    const char flag = text[7];
    const int century = flag == '1' ? 2000 : flag == '0' ? 1900 : yy < CenturyWindow ? 2000 : 1900;
    const int y = century + yy;
    TDateTime date = 0;
    if (!TryEncodeDate(y, m, day.toInt(), date))
        return std::nullopt;
    return date;
}

bool TOrtecSpectraReader::LoadFromFile(const QString& fileName)
{
    const TVendorFile file = TVendorFile::Read(fileName);
    Load(file);
    return true;
}

void TOrtecSpectraReader::Load(const TVendorFile& file)
{
    FreeData();
    SetNames(file.FileName());
    const QString ext = QFileInfo(FFileName).suffix().toLower();
    if (ext == u"chn")
        LoadChn(file);
    else if (ext == u"spc")
        LoadSpc(file);
    else
        throw file.Error(QStringLiteral("an ORTEC spectrum file ends in .chn or .spc"));
}

void TOrtecSpectraReader::LoadChn(const TVendorFile& file)
{
    FInnerType = itChn;
    file.Require(0, ChnHeaderSize, "the header");
    // The channel count is a 16-bit field; read unsigned so that 32768 channels stay 32768.
    const std::uint64_t n = file.Get<std::uint16_t>(ChnChannelNumber, "the channel count");
    const std::uint64_t trailerAt = ChnHeaderSize + 4 * n;
    file.Require(ChnHeaderSize, 4 * n, "the counts");
    FCounts.resize(n);
    for (std::uint64_t i = 0; i < n; ++i)
        FCounts[i] = file.Get<std::uint32_t>(ChnHeaderSize + 4 * i, "a count");

    FRealTime = file.Get<std::int32_t>(ChnRealTime, "the real time") * ChnTick;
    FLiveTime = file.Get<std::int32_t>(ChnLiveTime, "the live time") * ChnTick;
    FMeasBegin = ParseOrtecDate(file.Chars(ChnStartDate, 8, "the start date").leftJustified(8, ' '));
    if (FMeasBegin) {
        // HH:MM:SS from the start time and seconds fields; an invalid time leaves midnight.
        const QByteArray hhmm = file.Chars(ChnStartTime, 4, "the start time");
        const QByteArray ss = file.Chars(ChnStartSeconds, 2, "the start seconds");
        TDateTime time = 0;
        if (hhmm.size() == 4 && ss.size() == 2 && DigitsOnly(hhmm) && DigitsOnly(ss) &&
            TryEncodeTime(hhmm.left(2).toInt(), hhmm.mid(2).toInt(), ss.toInt(), 0, time))
            *FMeasBegin = ComposeDateTime(*FMeasBegin, time);
    }

    // Old spectra may end after their counts. A trailer is read as far as the file holds it (some
    // converters write a short one); what it lacks reads as zero. A trailer that ends before the
    // slope gives no energy calibration, one that ends before the quadratic term a straight line.
    if (file.Size() == trailerAt)
        return;
    const std::uint64_t held = std::min<std::uint64_t>(file.Size() - trailerAt, TrailerSize);
    const std::span<const std::byte> heldBytes = file.Slice(trailerAt, held, "the trailer");
    std::vector<std::byte> padded(heldBytes.begin(), heldBytes.end());
    padded.resize(TrailerSize, std::byte{0});
    const TVendorFile trailer(file.FileName(), std::move(padded));
    const bool newTrailer = held >= 2 && trailer.Get<std::int16_t>(0, "the trailer id") == NewTrailerId;
    FHasEnergy = held >= TrE1 + 4;
    if (FHasEnergy) {
        FEnergy.LowPow = newTrailer && held >= TrE2 + 4 ? 2 : 1;
        FEnergy.LowCoeff[0] = trailer.Get<float>(TrE0, "E0");
        FEnergy.LowCoeff[1] = trailer.Get<float>(TrE1, "E1");
        if (FEnergy.LowPow == 2)
            FEnergy.LowCoeff[2] = trailer.Get<float>(TrE2, "E2");
    }

    const auto text = [&](std::uint64_t lengthAt, std::uint64_t textAt, const char* what) {
        const std::uint8_t length = std::min(trailer.Get<std::uint8_t>(lengthAt, what), TrTextSize);
        return Ansi(trailer.Chars(textAt, length, what));
    };
    QStringList parts;
    if (trailer.Get<std::uint8_t>(TrDetectorLength, "the detector length") != 0)
        parts << QStringLiteral("Detector: ") + text(TrDetectorLength, TrDetector, "the detector");
    if (trailer.Get<std::uint8_t>(TrSampleLength, "the sample length") != 0)
        parts << QStringLiteral("Sample: ") + text(TrSampleLength, TrSample, "the sample");
    FComment = parts.join(QStringLiteral("\r\n"));
}

void TOrtecSpectraReader::LoadSpc(const TVendorFile& file)
{
    const std::int16_t inftyp = file.Get<std::int16_t>(SpcInftyp, "the file kind");
    const std::int16_t filtyp = file.Get<std::int16_t>(SpcFiltyp, "the counts kind");
    if (inftyp == 1 && (filtyp == 5 || filtyp == 7))
        FDataType = dtReal;
    else if (inftyp == 1 && (filtyp == 1 || filtyp == 3))
        FDataType = dtInteger;
    else
        throw file.Error(
            QStringLiteral("not an ORTEC spectrum file (kind %1, counts kind %2)").arg(inftyp).arg(filtyp));
    FInnerType = itSpcReal;
    file.Require(0, RecordSize, "the header record");
    const auto word = [&](std::uint64_t at, const char* what) { return file.Get<std::uint16_t>(at, what); };

    QString detector, sample;
    if (const std::uint16_t p = word(SpcDetRP, "the detector record pointer"))
        detector =
            Ansi(file.Chars(RecordAt(file, p, "the detector record"), DescriptionLine, "the detector"));
    if (const std::uint16_t p = word(SpcSamdRP, "the sample record pointer"))
        sample = Ansi(file.Chars(RecordAt(file, p, "the sample record"), DescriptionLine, "the sample"));
    FComment = QStringLiteral("Detector :") + detector;
    if (!sample.isEmpty())
        FComment += QStringLiteral("\r\nSample :") + sample;

    // The calibration record serves unless an analysis record says the detector is no germanium
    // one; files without an analysis record carry their calibration all the same.
    bool germanium = true;
    if (const std::uint16_t p = word(SpcAnaRP1, "the analysis record pointer"))
        germanium = file.Get<std::uint8_t>(RecordAt(file, p, "the analysis record"), "GeLi") == 1;
    FEnergy.LowPow = 2;
    FHasEnergy = true;
    if (const std::uint16_t p = word(SpcCalRP1, "the calibration record pointer"); p && germanium) {
        const std::uint64_t at = RecordAt(file, p, "the calibration record");
        FEnergy.LowCoeff[0] = file.Get<float>(at + GeEC1, "EC1");
        FEnergy.LowCoeff[1] = file.Get<float>(at + GeEC2, "EC2");
        FEnergy.LowCoeff[2] = file.Get<float>(at + GeEC3, "EC3");
    }

    const double days = file.Get<double>(SpcAcqTi8, "the start of acquisition");
    if (std::isfinite(days) && std::abs(days) < 1e6)
        FMeasBegin = EncodeDate(1979, 1, 1) + days;
    FRealTime = file.Get<float>(SpcRLTMDT, "the real time");
    FLiveTime = file.Get<float>(SpcLVTMDT, "the live time");

    const std::uint16_t first = word(SpcSpctRP, "the spectrum record pointer");
    const std::uint64_t records = word(SpcSpcRcN, "the number of spectrum records");
    const std::uint64_t channels = word(SpcSpcChn, "the channel count");
    if (channels > records * ValuesPerRecord)
        throw file.Error(
            QStringLiteral("%1 channels do not fit into %2 spectrum records").arg(channels).arg(records));
    if (channels == 0)
        return;
    if (first == 0)
        throw file.Error(QStringLiteral("the spectrum record pointer is 0"));
    const std::uint64_t at = (std::uint64_t(first) - 1) * RecordSize;
    file.Require(at, records * RecordSize, "the spectrum records");
    FCounts.resize(records * ValuesPerRecord);
    for (std::uint64_t i = 0; i < FCounts.size(); ++i)
        FCounts[i] = FDataType == dtReal ? RoundCount(file.Get<float>(at + 4 * i, "a count"))
                                         : file.Get<std::uint32_t>(at + 4 * i, "a count");
    FCounts.resize(channels);
}

void TOrtecSpectraReader::FreeData()
{
    TVendorSpectraReader::FreeData();
    FComment.clear();
    FMeasBegin.reset();
    FEnergy = TClEnRec{};
    FHasEnergy = false;
    FLiveTime = FRealTime = 0;
    FDataType = dtUnknown;
    FInnerType = itChn;
}

bool TOrtecSpectraReader::GetString(const QString& key, QString& value) const
{
    if (!SameKey(key, u"comment"))
        return TVendorSpectraReader::GetString(key, value);
    value = FComment;
    return true;
}

bool TOrtecSpectraReader::GetFloat(const QString& key, double& value) const
{
    return AnswerTimes(key, FLiveTime, FRealTime, value);
}

bool TOrtecSpectraReader::GetDateTime(const QString& key, TDateTime& value) const
{
    return SameKey(key, u"measbegin") && AnswerKnown(FMeasBegin, value);
}

void TOrtecSpectraReader::ReadEnergyCalibration(TClEnergy& calibration) const
{
    if (FHasEnergy)
        // The file's coefficients are over the channel index from 0.
        calibration.SetClEnRec(FileRecordToModel(FEnergy));
}
