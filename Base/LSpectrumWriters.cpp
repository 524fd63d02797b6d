// Spectrum files: the native text format (.spex UTF-16 with a byte-order mark, .spe ANSI), WSP and
// BSI text and the GreenStar binary form. The WSP and GreenStar calibrations are written over the
// channel index from 0, as other programs read them (LCalibratedNumbering.h); a calibration the
// format cannot hold (a curve in the straight GreenStar scale, a deviation table in either) is
// refused with a message rather than written wrong. BSI files are written for other programs: the
// suite reads none (they hold neither times nor a calibration). Every file is composed in memory and saved
// through QSaveFile, so a failed write leaves the previous file as it was. Number and date formats are local
// settings: no writer changes any process-wide format.

#include "LSpectrum.h"

#include "LCalibratedNumbering.h"
#include "LConfig.h"

#include "BinaryStream.h"
#include "DateTimeFormat.h"
#include "NumberFormat.h"
#include "TextCodec.h"

#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const QString CRLF = QStringLiteral("\r\n");

TFormatSettings DotSettings()
{
    return TFormatSettings().WithDecimalSeparator(u'.');
}

QString Mask(QStringView mask, double value)
{
    return FormatFloat(mask, value, DotSettings());
}
QString General7(double value)
{
    return FloatToStrF(value, TFloatFormat::ffGeneral, 7, 0, DotSettings());
}
QString NativeDate(TDateTime value)
{
    return FormatDateTime(u"dd-mm-yy hh:nn:ss.z", value, DotSettings());
}

void WriteAtomically(const QString& fileName, const QByteArray& bytes)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ESpectrumSaveError(QStringLiteral("Error writing spectrum file %1: %2")
                                     .arg(fileName, file.errorString())
                                     .toStdString());
}

QByteArray CountsBytes(const TDWordArray& data, int size)
{
    TMemoryStream s;
    for (int i = 0; i < size; ++i)
        s.WriteUInt32(data[i]);
    return QByteArray(reinterpret_cast<const char*>(s.Data().data()),
                      static_cast<qsizetype>(s.Data().size()));
}

// Energies a written scale may miss the spectrum's own by, keV: far below any line's width.
constexpr double kScaleTolerance = 0.005;

// The polynomial over the file's channel index, of degree maxDegree at most, that a file of the
// spectrum's `size` channels carries; refused (ESpectrumSaveError naming the format) when it would
// give a channel an energy more than kScaleTolerance from the spectrum's own (a deviation table,
// a curve in a straight scale, two polynomials joined at an edge). No calibration: all zero.
TClEnRec WritableScale(const TClEnergy& energy, int size, int maxDegree, const char* format)
{
    TClEnRec scale;
    scale.LowPow = 1;
    const TClEnRec& own = energy.ClEnRec();
    const bool none =
        energy.GetEmpty() || (energy.Version() == 1 && std::all_of(own.LowCoeff.begin(), own.LowCoeff.end(),
                                                                   [](double c) { return c == 0; }));
    if (none || size < 1)
        return scale;
    const auto at = [&](int index) { return ChannelToEnergy(&energy, index + FileIndexToChannel); };
    if (energy.Version() == 1 && own.Edge == 0) {
        scale = ModelRecordToFile(own);
        scale.HighPow = 0;
        scale.HighCoeff = {};
        for (int k = maxDegree + 1; k < static_cast<int>(scale.LowCoeff.size()); ++k)
            scale.LowCoeff[static_cast<std::size_t>(k)] = 0;
        scale.LowPow = std::clamp(scale.LowPow, 1, maxDegree);
    } else {
        // The chord from the first channel to the last.
        scale.LowCoeff[0] = at(0);
        scale.LowCoeff[1] = size > 1 ? (at(size - 1) - at(0)) / (size - 1) : 0;
    }
    double worst = 0;
    int worstIndex = 0;
    for (int i = 0; i < size; ++i) {
        double e = 0;
        for (int k = scale.LowPow; k >= 0; --k)
            e = e * i + scale.LowCoeff[static_cast<std::size_t>(k)];
        const double miss = std::fabs(e - at(i));
        if (!(miss <= worst)) {
            worst = miss;
            worstIndex = i;
        }
    }
    if (!(worst <= kScaleTolerance))
        throw ESpectrumSaveError(
            QStringLiteral("The %1 format cannot hold this energy calibration: written as %2 it would "
                           "move channel %3 by %4 keV. Save the spectrum in the native format instead.")
                .arg(QLatin1String(format), maxDegree == 1
                                                ? QStringLiteral("a straight line")
                                                : QStringLiteral("a polynomial without a deviation table"))
                .arg(worstIndex)
                .arg(worst, 0, 'g', 4)
                .toStdString());
    return scale;
}

// The GreenStar header: 1024 bytes, zero but for the fields below (offsets in bytes), the layout
// the instruments' own files have.
namespace green {
constexpr int kHeaderSize = 1024;
constexpr int kSize = 0;
constexpr int kCommentParts[] = {2, 67, 132, 197}; // short strings: a length byte and 64 characters
constexpr int kCommentPartLength = 64;
constexpr int kPrepDate = 262;        // year, month, day, hour, minute, second as 16-bit integers
constexpr int kMeasDate = 274;        // year, month, day
constexpr int kMeasTime = 280;        // hour, minute, second
constexpr int kSampleMassGrams = 286; // float: the sample mass in grams (the spectrum holds kilograms)
constexpr int kSampleVolume = 290;
constexpr int kOneFloat1 = 294;
constexpr int kOneBytes = 298; // three bytes 1
constexpr int kLiveTime = 301; // int32, rounded
constexpr int kRealTime = 305;
constexpr int kLiveTicks = 309; // int32: time x 2.2606, rounded
constexpr int kRealTicks = 313;
constexpr int kOneFloats2 = 317; // two floats 1.0
constexpr int kOneByte = 329;
constexpr int kDistance = 342;
constexpr int kOneShort = 346;
constexpr int kOneFloats3 = 348; // two floats 1.0
constexpr int kKeVChannel1 = 356;
constexpr int kOffset1 = 360;
constexpr int kDetector = 388; // 51 characters, zero-terminated when shorter
constexpr int kDetectorEnd = 439;
constexpr int kLevels = 439; // byte 1
constexpr int kKeVChannel2 = 440;
constexpr int kOffset2 = 444;
constexpr int kLiveTimeDouble = 448;
constexpr int kRealTimeDouble = 456;
constexpr double kTicksPerSecond = 2.2606;

template <typename T> void Put(QByteArray& h, int offset, T value)
{
    std::memcpy(h.data() + offset, &value, sizeof value);
}
void PutDate(QByteArray& h, int offset, TDateTime value)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(value, y, m, d);
    Put<std::int16_t>(h, offset, static_cast<std::int16_t>(y));
    Put<std::int16_t>(h, offset + 2, static_cast<std::int16_t>(m));
    Put<std::int16_t>(h, offset + 4, static_cast<std::int16_t>(d));
}
// Hour, minute and second; the header holds whole seconds.
void PutTime(QByteArray& h, int offset, TDateTime value)
{
    int hour = 0, minute = 0, second = 0, msec = 0;
    DecodeTime(value, hour, minute, second, msec);
    Put<std::int16_t>(h, offset, static_cast<std::int16_t>(hour));
    Put<std::int16_t>(h, offset + 2, static_cast<std::int16_t>(minute));
    Put<std::int16_t>(h, offset + 4, static_cast<std::int16_t>(second));
}
std::int32_t Rounded(double value)
{
    const double r = std::nearbyint(value);
    if (!(std::fabs(r) <= 2147483647.0))
        throw ESpectrumSaveError(
            QStringLiteral("Time %1 does not fit the GreenStar header").arg(value).toStdString());
    return static_cast<std::int32_t>(r);
}
} // namespace green

} // namespace

QString TSpectrum::HeaderText() const
{
    QString t;
    const auto line = [&](const QString& key, const QString& value) { t += key + value + CRLF; };
    line(QStringLiteral("SHIFR="), FShifr);
    line(QStringLiteral("NOMER="), QString::number(FNumber));
    if (!FMesType.isEmpty())
        line(QStringLiteral("TYPE="), FMesType);
    line(QStringLiteral("CONFIGNAME="),
         FConfig && !FConfig->Name().isEmpty() ? FConfig->Name() : FConfigName);
    line(QStringLiteral("MEASBEGIN="), NativeDate(FMesDateTime));
    line(QStringLiteral("PREPBEGIN="), NativeDate(FPrepBegin));
    line(QStringLiteral("PREPEND="), NativeDate(FPrepEnd));
    // The live time as measured, so that reading the file back and correcting again for the load
    // gives the same live time. A spectrum built in memory that was given only its live time has no
    // measured one (0): it writes that live time rather than lose it.
    line(QStringLiteral("TLIVE="),
         Mask(u"######00.00", FOriginalLiveTime != 0 ? FOriginalLiveTime : FLiveTime));
    line(QStringLiteral("TREAL="), Mask(u"######00.00", FRealTime));
    line(QStringLiteral("OPERATOR="), FOperator);
    line(QStringLiteral("GEOMETRY="), FGeometry);
    line(QStringLiteral("DETECTOR="), FDetector);
    line(QStringLiteral("SETTYPE="), FSetContainer);
    line(QStringLiteral("CONTTYPE="), FContainerName);
    line(QStringLiteral("MATERIAL="), FMaterial);
    line(QStringLiteral("DISTANCE="), FDistance.IsDefined ? Mask(u"######0.0", FDistance.Value) : QString());
    line(QStringLiteral("AMPLIFICATION="), Mask(u"######0.0", FAmplification));
    const auto pair = [&](const char* key, double v, double d) {
        line(QLatin1String(key), Mask(u"######0.0####", v) + u';' + Mask(u"######0.0####", d));
    };
    pair("RAWMASS=", FRawMass, FdRawMass);
    pair("PROBEMASS=", FProbeMass, FdProbeMass);
    pair("SAMPLEMASS=", FSampleMass, FdSampleMass);
    pair("RAWVOLUME=", FRawVolume, FdRawVolume);
    pair("PROBEVOLUME=", FProbeVolume, FdProbeVolume);
    pair("SAMPLEVOLUME=", FSampleVolume, FdSampleVolume);
    t += FEnClbr->WriteToSpectrum(stSpe);
    t += FFWClbr->WriteToSpectrum(stSpe);
    line(QStringLiteral("POINTOFMEASUREMENT="), FPOM->SaveToString());
    if (!FFWHMCalibrationFile.isEmpty())
        line(QStringLiteral("FWHMCALIBRATIONFILE="), FFWHMCalibrationFile);
    if (!FEnergyCalibrationFile.isEmpty())
        line(QStringLiteral("ENERGYCALIBRATIONFILE="), FEnergyCalibrationFile);
    if (!FAlpha.isEmpty())
        line(QStringLiteral("ALPHA="), FAlpha);
    line(QStringLiteral("CPS="), General7(CPS()));
    if (FDoseRate != 0) {
        line(QStringLiteral("DOSERATE="), General7(FDoseRate));
        line(QStringLiteral("DDOSERATE="), General7(FdDoseRate));
    }
    if (FNeutronFlux != 0)
        line(QStringLiteral("NEUTRONFLUX="), General7(FNeutronFlux));
    if (FLatitude != 0)
        line(QStringLiteral("LATITUDE="), Mask(u"######0.0####", FLatitude));
    if (FLongitude != 0)
        line(QStringLiteral("LONGITUDE="), Mask(u"######0.0####", FLongitude));
    line(QStringLiteral("COMMENT="), FComment);
    for (const QString& p : FSpeProp)
        line(QStringLiteral("ADD_"), p);
    for (const QString& p : FCalcProp)
        if (!p.startsWith(u'_'))
            line(QStringLiteral("CALC_"), p);
    if (FPeaks->Count() > 0) {
        line(QStringLiteral("PEAKS="), QString::number(FPeaks->ValidCount()));
        t += FPeaks->AsString(1, false) + CRLF;
    }
    return t;
}

void TSpectrum::SaveHeaderToStream(TStream& Stream, bool Unicode) const
{
    const QString text = HeaderText();
    const QByteArray bytes = Unicode ? EncodeUtf16LE(text) : TTextCodec::DefaultAnsi().Encode(text);
    Stream.Write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void TSpectrum::Save(const QString& AName, TSpType sptype)
{
    const bool native = sptype == stSPEX || sptype == stSpe;
    if (!native && sptype != stWSP && sptype != stBSI && sptype != stGreen)
        throw ESpectrumSaveError("Not implemented!");
    QString fileName = AName;
    if (fileName.isEmpty()) {
        if (FFileName.isEmpty())
            throw ESpectrumSaveError("Spectrum file name empty!");
        fileName = FFileName;
        if (native) {
            const QString ext = sptype == stSPEX ? QStringLiteral("spex") : QStringLiteral("spe");
            const QFileInfo info(fileName);
            if (info.suffix() != ext)
                fileName = (info.suffix().isEmpty() && !fileName.endsWith(u'.')
                                ? fileName
                                : fileName.left(fileName.size() - info.suffix().size() - 1)) +
                           u'.' + ext;
        }
    }
    switch (sptype) {
    case stSPEX:
    case stSpe:
        SaveNative(fileName, sptype == stSPEX);
        FFileName = fileName;
        break;
    case stWSP:
        SaveWSP(fileName);
        break;
    case stBSI:
        SaveBSI(fileName);
        break;
    default:
        SaveGreen(fileName);
        break;
    }
    FChanges = {};
}

void TSpectrum::SaveNative(const QString& FileName, bool Unicode) const
{
    QByteArray bytes;
    if (Unicode) {
        bytes += QByteArray("\xFF\xFE", 2);
        bytes += EncodeUtf16LE(HeaderText() + QStringLiteral("SPECTR="));
    } else {
        bytes += TTextCodec::DefaultAnsi().Encode(HeaderText() + QStringLiteral("SPECTR="));
    }
    bytes += CountsBytes(*FData, FSize);
    WriteAtomically(FileName, bytes);
}

void TSpectrum::SaveWSP(const QString& FileName) const
{
    // The channel range of a WSP file cannot name no channel at all.
    if (FSize < 1)
        throw ESpectrumSaveError("A spectrum without channels cannot be written as a WSP file");
    TFormatSettings fs = DotSettings();
    fs.DateSeparator = u'/';
    fs.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
    fs.ShortTimeFormat = QStringLiteral("hh:nn:ss");
    fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
    QString t;
    const auto line = [&](const QString& s) { t += s + CRLF; };
    // "$SPEC_ID:" also tells this writer's files from those of its earlier versions, which gave
    // the energy points in the spectrum's own channel numbers.
    line(QStringLiteral("$SPEC_ID:"));
    line(FShifr);
    const TClEnRec scale = WritableScale(*FEnClbr, FSize, kMaxClassicDegree, "WSP");
    line(QStringLiteral("$DATE_MEA:"));
    // Fractions of a second are kept: the reader takes "hh:mm:ss.zzz".
    int hour = 0, minute = 0, second = 0, msec = 0;
    DecodeTime(FMesDateTime, hour, minute, second, msec);
    line(msec == 0 ? DateTimeToStr(FMesDateTime, fs)
                   : DateToStr(FMesDateTime, fs) + u' ' + FormatDateTime(u"hh:nn:ss.zzz", FMesDateTime, fs));
    line(QStringLiteral("$MEAS_TIM:"));
    // The times with every decimal they have: whole seconds would change an activity by their
    // fraction.
    line(FloatToStr(FLiveTime, fs) + u' ' + FloatToStr(FRealTime, fs));
    // The line after "$DATA:" names the first and the last channel, so the file reads back with
    // the spectrum's own channel count (an empty channel after the last would add one).
    line(QStringLiteral("$DATA:"));
    line(QStringLiteral("0 ") + QString::number(FSize - 1));
    for (int i = 0; i < FSize; ++i)
        line(QString::number((*FData)[i]));
    // Three points on the scale for the programs that read them; the points name channels by their
    // index from 0, as the counts do (the spectrum numbers them from 1).
    const auto energyLines = [&](const char* caption) {
        line(QLatin1String(caption));
        line(QStringLiteral("  3"));
        const auto point = [&](const QString& prefix, int n) {
            line(prefix + FloatToStr(ChannelToEnergy(FEnClbr.get(), n + FileIndexToChannel), fs));
        };
        point(QStringLiteral(" 10 "), 10);
        point(QString::number(FSize / 2) + u' ', FSize / 2);
        point(QString::number(FSize - 10) + u' ', FSize - 10);
    };
    energyLines("$ENER_DATA:");
    energyLines("$ENER_DATA_X:");
    // Every coefficient of the polynomial, over the channel index from 0, in keV: points fitted
    // back with a straight line would lose a curve. Readers take these before the points.
    line(QStringLiteral("$MCA_CAL:"));
    line(QString::number(scale.LowPow + 1));
    QString coefficients;
    for (int k = 0; k <= scale.LowPow; ++k)
        coefficients += QString::number(scale.LowCoeff[static_cast<std::size_t>(k)], 'g', 17) + u' ';
    line(coefficients + QStringLiteral("keV"));
    WriteAtomically(FileName, TTextCodec::DefaultAnsi().Encode(t));
}

void TSpectrum::SaveBSI(const QString& FileName) const
{
    // Day-month-year with a two-digit year, for this file only.
    TFormatSettings fs = DotSettings();
    fs.DateSeparator = u'-';
    fs.ShortDateFormat = QStringLiteral("dd-mm-yy");
    QStringList lines;
    lines << QStringLiteral("_Sample =") + FShifr << QStringLiteral("_Operator = ")
          << QStringLiteral("_Measured = ") + DateToStr(FMesDateTime, fs) + TimeToStr(FMesDateTime, fs);
    for (const char* fixed : {"_Anode = Cu", "_TakeOff = 6", "_Incidence = 135", "_Window = 400",
                              "_Serial = 10000", "_RunTime = 0"})
        lines << QLatin1String(fixed);
    lines << QStringLiteral("_RunDate = ") + FloatToStr(FMesDateTime, fs) << QStringLiteral("_BeginRange = 1")
          << QStringLiteral("_StepCount = ") + QString::number(FSize);
    for (const char* fixed :
         {"_Type = 8", "_StepTime = 259", "_StepSize = 0.001", "_StartAt = 0.001", "_Channel = 1",
          "_Detection = Si", "_DetParam1 = -32768", "_DetParam2 = -32768", "_Dtime1 = 0", "_Dtime2 = 0",
          "_Soller = EDX1", "_Mask = EDX 4 mm", "_Filter = None", "_TakeOff = 90", "_KV = 40", "_MA = 40",
          "_Temperature = 25", "_Pressure = 1000", "_X-Counts"})
        lines << QLatin1String(fixed);
    for (int i = 0; i < FSize; ++i)
        lines << QString::asprintf("%-6.3f  %-u", (i + 1) / 1000.0, static_cast<unsigned>((*FData)[i]));
    lines << QStringLiteral("_EndFile = 1");
    WriteAtomically(FileName, TTextCodec::DefaultAnsi().Encode(lines.join(CRLF)));
}

void TSpectrum::SaveGreen(const QString& FileName) const
{
    using namespace green;
    QByteArray h(kHeaderSize, '\0');
    const TTextCodec ansi = TTextCodec::DefaultAnsi();
    Put<std::int16_t>(h, kSize, static_cast<std::int16_t>(FSize));
    for (int part = 0; part < 4; ++part) {
        const QString piece = FComment.mid(part * kCommentPartLength, kCommentPartLength);
        if (piece.isEmpty())
            break;
        const QByteArray bytes = ansi.Encode(piece);
        h[kCommentParts[part]] = static_cast<char>(bytes.size());
        std::memcpy(h.data() + kCommentParts[part] + 1, bytes.constData(),
                    static_cast<std::size_t>(bytes.size()));
    }
    PutDate(h, kPrepDate, FPrepBegin);
    PutTime(h, kPrepDate + 6, FPrepBegin);
    PutDate(h, kMeasDate, FMesDateTime);
    PutTime(h, kMeasTime, FMesDateTime);
    Put<float>(h, kSampleMassGrams, static_cast<float>(FSampleMass * 1000));
    Put<float>(h, kSampleVolume, static_cast<float>(FSampleVolume));
    Put<float>(h, kOneFloat1, 1.0f);
    for (int i = 0; i < 3; ++i)
        h[kOneBytes + i] = 1;
    Put<std::int32_t>(h, kLiveTime, Rounded(FLiveTime));
    Put<std::int32_t>(h, kRealTime, Rounded(FRealTime));
    Put<std::int32_t>(h, kLiveTicks, Rounded(FLiveTime * kTicksPerSecond));
    Put<std::int32_t>(h, kRealTicks, Rounded(FRealTime * kTicksPerSecond));
    Put<float>(h, kOneFloats2, 1.0f);
    Put<float>(h, kOneFloats2 + 4, 1.0f);
    h[kOneByte] = 1;
    Put<float>(h, kDistance, static_cast<float>(FDistance.Value));
    Put<std::int16_t>(h, kOneShort, 1);
    Put<float>(h, kOneFloats3, 1.0f);
    Put<float>(h, kOneFloats3 + 4, 1.0f);
    // The file's straight scale is over the channel index from 0.
    const TClEnRec scale = WritableScale(*FEnClbr, FSize, 1, "GreenStar");
    const auto keVChannel = static_cast<float>(scale.LowCoeff[1]);
    const auto offset = static_cast<float>(scale.LowCoeff[0]);
    Put<float>(h, kKeVChannel1, keVChannel);
    Put<float>(h, kOffset1, offset);
    // The detector name ends with a zero byte inside its field.
    const QByteArray detector = ansi.Encode(FDetector).left(kDetectorEnd - kDetector - 1);
    std::memcpy(h.data() + kDetector, detector.constData(), static_cast<std::size_t>(detector.size()));
    h[kLevels] = 1;
    Put<float>(h, kKeVChannel2, keVChannel);
    Put<float>(h, kOffset2, offset);
    Put<double>(h, kLiveTimeDouble, FLiveTime);
    Put<double>(h, kRealTimeDouble, FRealTime);
    WriteAtomically(FileName, h + CountsBytes(*FData, FSize));
}
