// Calibration files (INI) and the calibration fields of the old binary configuration record.
//
// Energy file: [General] Version; classic form [Spectra] Spectrum1.., [CalibrationData]
// channel=energy, [Calibration] ZONESCOUNT, ZonesBound, LowZonePower, LowZoneCoeff, HighZonePower,
// HighZoneCoeff; zoned form [SpectraOrt], [CalibrationDataOrt] channel=<tab>energy<tab>uncertainty
// <tab>library energy or -<tab>No when disabled, [CalibrationOrt] the zone lines. A zoned file also
// holds the classic companion for programs that read only the classic form.
// Width file: the same sections; [Calibration] Power, Coeff; [CalibrationDataOrt]
// channel=<tab>energy<tab>FWHM<tab>uncertainty<tab>No; no classic companion.

#include "LCalibrated.h"

#include "IniFile.h"
#include "LCalibratedFormat.h"
#include "LCalibratedText.h"
#include "TextWords.h"

#include <cstring>

namespace {

namespace fmt = calibrated_format;
namespace text = calibrated_text;

// Moves energy and width calibrations between memory and INI files, and loads their coefficients
// from a binary record. WriteToConfig picks the classic or the zoned writer by FVersion and runs
// it inside WithConfigFile, which supplies the TIniFile. ReadFromConfig takes the binary record
// when one is given; otherwise it fills a temporary copy through ReadConfigFile and takes that
// over at the end, so a read error leaves the object as it was. General/Version ties the two
// directions together: writers set it and readers choose the form by it. The section helpers serve
// both calibrations, so changing one changes both formats.
const QString kGeneral = QStringLiteral("General");
const QString kVersion = QStringLiteral("Version");
const QString kSpectra = QStringLiteral("Spectra");
const QString kData = QStringLiteral("CalibrationData");
const QString kCalibration = QStringLiteral("Calibration");
const QString kSpectraOrt = QStringLiteral("SpectraOrt");
const QString kDataOrt = QStringLiteral("CalibrationDataOrt");
const QString kCalibrationOrt = QStringLiteral("CalibrationOrt");

void WriteSpectraSection(TIniFile& ini, const QString& section, const QStringList& names)
{
    // The reader takes every key it finds in this section. Without the erase, saving one name over
    // an earlier three would leave Spectrum2 and Spectrum3 to be read back as current.
    ini.EraseSection(section);
    for (int i = 0; i < names.size(); ++i)
        ini.WriteString(section, QStringLiteral("Spectrum") + QString::number(i + 1), names[i]);
}

// Key names are ignored: the values come back in the order in which ReadSection lists the keys, so
// a gap in the numbering does not matter.
QStringList ReadSectionValuesOnly(const TIniFile& ini, const QString& section)
{
    QStringList values;
    for (const QString& key : ini.ReadSection(section))
        values.append(ini.ReadString(section, key, QString()));
    return values;
}

// Stores X and Y with three decimals; the weight W is not written. The X text becomes the key and
// is therefore trimmed of padding.
void WriteClassicData(TIniFile& ini, const T3PointList& data)
{
    // Points are keyed by X, so a point moved or deleted since the last save would stay in the
    // file under its old key without this.
    ini.EraseSection(kData);
    for (int i = 0; i < data.Count(); ++i) {
        const T3Point p = data.Get(i);
        ini.WriteString(kData, fmt::Fixed(p.X, 8, 3).trimmed(), fmt::Fixed(p.Y, 8, 3));
    }
}

// Appends to data without clearing it, so the caller must pass an empty list. W is not in the file
// and is set to 0.
void ReadClassicData(const TIniFile& ini, T3PointList& data)
{
    for (const QString& key : ini.ReadSection(kData)) {
        double x = 0;
        if (!fmt::TryFloat(key, x))
            continue; // a key that is not a number is skipped
        // A Y that is not a number becomes 1. It is assigned again after a failed conversion, so
        // the result does not depend on what TryFloat leaves in y.
        double y = 1;
        if (!fmt::TryFloat(ini.ReadString(kData, key, QString()), y))
            y = 1;
        data.Add(Point3(x, y, 0));
    }
}

// General/Version is set by the classic writer only while the file says version 1 (or nothing),
// so that the zoned writer's 2 stays.
void WriteClassicVersion(TIniFile& ini, int version)
{
    if (ini.ReadInteger(kGeneral, kVersion, 1) == 1)
        ini.WriteInteger(kGeneral, kVersion, version);
}

void WriteZoneSection(TIniFile& ini, const TZoneDataList& zones)
{
    // ZoneLines covers the present zones only; going from three zones to one would otherwise leave
    // lines of the dropped zones behind.
    ini.EraseSection(kCalibrationOrt);
    for (const text::TKeyValue& kv : text::ZoneLines(zones, QString()))
        ini.WriteString(kCalibrationOrt, kv.Key, kv.Value);
}

// ReadZones adds to the list, so zones must be empty on entry. A file without ZONESCOUNT gives 0
// zones and no error.
void ReadZoneSection(const TIniFile& ini, TZoneDataList& zones)
{
    text::ReadZones(
        zones, ini.ReadInteger(kCalibrationOrt, QStringLiteral("ZONESCOUNT"), 0),
        [&](const QString& key) -> std::optional<QString> {
            // ReadString alone would make an absent key look like an empty value. ReadZones needs
            // the difference: an absent zone line is an error, an absent curve value is 0.
            if (!ini.ValueExists(kCalibrationOrt, key))
                return std::nullopt;
            return ini.ReadString(kCalibrationOrt, key, QString());
        },
        QString(), QStringLiteral("Zone_"));
}

// Fields of one CalibrationDataOrt line: the key and the value split at tabs (and '=').
QStringList DataOrtWords(const TIniFile& ini, const QString& key)
{
    // The key is put back in front so that word 0 is the channel. Key 1022.5000 with the fields
    // 511.0000, 0.0100, - and No gives five words in that order; the readers count on '=' and the
    // tab after it acting as one separator.
    return SplitWords(key + u'=' + ini.ReadString(kDataOrt, key, QString()), u"\t=");
}

QString DataOrtError(const QString& fileName, const QString& key, const char* what)
{
    // The three texts go into one arg call, which replaces all markers in a single pass. With
    // chained calls, a "%2" inside the file name would be taken for a marker.
    return QStringLiteral("Calibration file %1: line '%2' of [CalibrationDataOrt]: %3")
        .arg(fileName, key, QString::fromLatin1(what));
}

// Degree d gives d + 1 numbers, constant term first. The cap keeps the index within the classic
// coefficients.
QString CoeffList(const TClArray& c, int degree, QString (*format)(double))
{
    QStringList words;
    for (int k = 0; k <= std::min(degree, kMaxClassicDegree); ++k)
        words.append(format(c[k]));
    return words.join(u',');
}

// Sets c[0] to c[degree] and leaves higher entries alone, so the caller clears the array first.
// Missing words give 0: "0.5,0.04" with degree 3 becomes 0.5, 0.04, 0, 0.
void ReadCoeffList(const QString& value, int degree, TClArray& c)
{
    const QStringList w = SplitWords(value, u",");
    for (int k = 0; k <= degree && k < static_cast<int>(c.size()); ++k) {
        double v = 0;
        if (k < w.size())
            fmt::TryFloat(w[k], v);
        c[k] = v;
    }
}

// The degree later bounds loops that index a coefficient array. A value out of range is raised as
// an error, because clamping it would silently change the curve.
int CheckedDegree(int degree, const char* what)
{
    if (degree < 0 || degree > kMaxClassicDegree)
        throw ECalibrationError(std::string("Invalid ") + what + " " + std::to_string(degree) +
                                " in the calibration file");
    return degree;
}

// Little-endian fields of the old binary configuration record.
template <typename T> T RecordField(std::span<const std::byte> rec, std::size_t offset)
{
    // Copying byte by byte puts no demand on alignment, which the record does not offer: the
    // float64 at 474 is not on a multiple of 8. The offset is not tested here, so RequireRecord
    // must have passed first.
    unsigned char bytes[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<unsigned char>(rec[offset + i]);
    if constexpr (std::endian::native == std::endian::big)
        std::reverse(std::begin(bytes), std::end(bytes));
    T value;
    // memcpy turns the bytes into a T without breaking the aliasing rules, as a pointer cast
    // would.
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

// Byte offsets of the calibration fields in the old configuration record.
constexpr std::size_t kOldEnergyC0 = 20;        // float32 LowCoeff[0]
constexpr std::size_t kOldEnergyC1 = 24;        // float32 LowCoeff[1]
constexpr std::size_t kOldEnergyC2 = 474;       // float64 LowCoeff[2]
constexpr std::size_t kOldEnergyC3 = 482;       // float64 LowCoeff[3]
constexpr std::size_t kOldEnergyEdge = 1402;    // int32 Edge
constexpr std::size_t kOldEnergyHighPow = 1482; // int16 HighPow
constexpr std::size_t kOldEnergyHigh = 1484;    // 7 x float64 HighCoeff[0..6]
// Also limits the degree: seven coefficients allow degrees 0 to 6.
constexpr int kOldEnergyHighCount = 7;
constexpr std::size_t kOldWidthPower = 1668; // int16 Power
constexpr std::size_t kOldWidthCoeff = 1670; // 5 x float32 Coeff[0..4]
constexpr int kOldWidthCount = 5;

// The argument needed is the end offset of the last field to be read; a longer record is accepted.
void RequireRecord(std::span<const std::byte> rec, std::size_t needed)
{
    if (rec.size() < needed)
        throw ECalibrationError("The configuration record holds " + std::to_string(rec.size()) +
                                " bytes; its calibration fields need " + std::to_string(needed));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Opening the file of a calibration

void TCalibration::WithConfigFile(TIniFile* AConfFile, const std::function<void(TIniFile&)>& Write)
{
    // A file object passed in stays under the caller's control: it is written to, but UpdateFile
    // is not called on it here.
    if (AConfFile) {
        Write(*AConfFile);
        return;
    }
    // With neither a file object nor a file name, nothing is written and no error is raised.
    if (FFileName.isEmpty())
        return;
    // Changes are held back until UpdateFile, and an exception from Write skips that call.
    TIniFile ini(FFileName, TIniFile::TWriteMode::Deferred);
    Write(ini);
    ini.UpdateFile(); // a temporary file renamed over the old one
}

// Read is called exactly once on every path, so callers can do their whole set-up inside it.
void TCalibration::ReadConfigFile(TIniFile* AConfFile, const std::function<void(TIniFile&)>& Read)
{
    if (AConfFile) {
        Read(*AConfFile);
        return;
    }
    if (FFileName.isEmpty()) {
        TIniFile nothing; // no file: the calibration reads as empty
        Read(nothing);
        return;
    }
    TIniFile ini(FFileName, TIniFile::TWriteMode::Deferred);
    Read(ini);
}

// ---------------------------------------------------------------------------------------------
// Energy

void TClEnergy::WriteToConfigV1(TIniFile& AConfFile) const
{
    WriteClassicVersion(AConfFile, FVersion);
    WriteSpectraSection(AConfFile, kSpectra, FSpectra);
    WriteClassicData(AConfFile, FData);
    const TClEnRec& r = FClEnRec;
    // Edge 0 stands for a single polynomial and writes ZONESCOUNT 1. An Edge of 1000 writes
    // ZONESCOUNT 2 and the two high-zone keys as well.
    AConfFile.WriteInteger(kCalibration, QStringLiteral("ZONESCOUNT"), r.Edge != 0 ? 2 : 1);
    AConfFile.WriteInteger(kCalibration, QStringLiteral("ZonesBound"), r.Edge);
    AConfFile.WriteInteger(kCalibration, QStringLiteral("LowZonePower"), r.LowPow);
    AConfFile.WriteString(kCalibration, QStringLiteral("LowZoneCoeff"),
                          CoeffList(r.LowCoeff, r.LowPow, fmt::Coeff7));
    if (r.Edge != 0) {
        AConfFile.WriteInteger(kCalibration, QStringLiteral("HighZonePower"), r.HighPow);
        AConfFile.WriteString(kCalibration, QStringLiteral("HighZoneCoeff"),
                              CoeffList(r.HighCoeff, r.HighPow, fmt::Coeff7));
    }
}

void TClEnergy::WriteToConfigV2(TIniFile& AConfFile) const
{
    AConfFile.WriteInteger(kGeneral, kVersion, FVersion);
    WriteSpectraSection(AConfFile, kSpectraOrt, FOSpectra);
    AConfFile.EraseSection(kDataOrt);
    for (const TEnPoint& p : FEnPointList) {
        // The "-" holds the place of an undefined library energy, so that "No" stays the fifth
        // word, where ReadFromConfigV2 looks for it.
        const QString value = u'\t' + fmt::Fixed(p.ESpe, 8, 4) + u'\t' + fmt::Fixed(p.dESpe, 8, 4) + u'\t' +
                              (p.LibEnergyIsDefined() ? fmt::Fixed(p.ELib(), 8, 4) : QStringLiteral("-")) +
                              u'\t' + (p.Enable ? QString() : QStringLiteral("No"));
        AConfFile.WriteString(kDataOrt, fmt::Fixed(p.Ch, 8, 4).trimmed(), value);
    }
    WriteZoneSection(AConfFile, FZoneDataList);
}

void TClEnergy::WriteToConfig(TIniFile* AConfFile)
{
    WithConfigFile(AConfFile, [&](TIniFile& ini) {
        // A version other than 1 or 2 writes nothing.
        if (FVersion == 2) {
            WriteToConfigV2(ini);
            // The classic companion for programs that read only the classic form.
            PrepareClassicCalibration();
            // WriteToConfigV2 must have run before this. It has set General/Version to 2, so
            // WriteClassicVersion leaves the number alone and the file still reads as zoned.
            WriteToConfigV1(ini);
            // The companion is prepared in this object, not in a copy, which is why the method is
            // not const. The zoned form has to be selected again before the caller goes on using
            // the object.
            SetOrtogonalPol(true);
            WriteZoneSection(ini, FZoneDataList); // the zoned section comes last
        } else if (FVersion == 1) {
            WriteToConfigV1(ini);
        }
    });
}

void TClEnergy::ReadFromConfigV1(TIniFile& AConfFile)
{
    // Must come first: ReadClassicData appends, and the second polynomial is read only when the
    // file names more than one zone.
    EmptyCalibration();
    FSpectra = ReadSectionValuesOnly(AConfFile, kSpectra);
    ReadClassicData(AConfFile, FData);
    TClEnRec& r = FClEnRec;
    r.LowPow =
        CheckedDegree(AConfFile.ReadInteger(kCalibration, QStringLiteral("LowZonePower"), 0), "LowZonePower");
    ReadCoeffList(AConfFile.ReadString(kCalibration, QStringLiteral("LowZoneCoeff"), QString()), r.LowPow,
                  r.LowCoeff);
    if (AConfFile.ReadInteger(kCalibration, QStringLiteral("ZONESCOUNT"), 1) > 1) {
        r.Edge = AConfFile.ReadInteger(kCalibration, QStringLiteral("ZonesBound"), 0);
        r.HighPow = CheckedDegree(AConfFile.ReadInteger(kCalibration, QStringLiteral("HighZonePower"), 0),
                                  "HighZonePower");
        ReadCoeffList(AConfFile.ReadString(kCalibration, QStringLiteral("HighZoneCoeff"), QString()),
                      r.HighPow, r.HighCoeff);
    }
}

void TClEnergy::ReadFromConfigV2(TIniFile& AConfFile)
{
    FOSpectra = ReadSectionValuesOnly(AConfFile, kSpectraOrt);
    FEnPointList.Clear();
    for (const QString& key : AConfFile.ReadSection(kDataOrt)) {
        const QStringList w = DataOrtWords(AConfFile, key);
        TEnPoint p;
        // The first three words are required, and a single bad line ends the whole read.
        if (w.size() < 3 || !fmt::TryFloat(w[0], p.Ch) || !fmt::TryFloat(w[1], p.ESpe) ||
            !fmt::TryFloat(w[2], p.dESpe))
            throw ECalibrationError(
                DataOrtError(AConfFile.FileName(), key, "channel, energy and uncertainty must be numbers")
                    .toStdString());
        double lib = 0;
        // The conversion doubles as the test: "-" is not a number, so the library energy stays
        // undefined.
        if (w.size() > 3 && fmt::TryFloat(w[3], lib))
            p.DefineELib(lib);
        // A point is enabled unless its fifth word is "No" in upper or lower case. An enabled
        // point is written with nothing after the last tab, so the word is simply absent.
        p.Enable = !(w.size() > 4 && w[4].trimmed().compare(QStringLiteral("No"), Qt::CaseInsensitive) == 0);
        FEnPointList.AddEnPoint(std::move(p));
    }
    ReadZoneSection(AConfFile, FZoneDataList);
}

void TClEnergy::ReadFromConfig(TIniFile* AConfFile, std::span<const std::byte> AOldCR)
{
    // A binary record takes precedence: when it is not empty, the INI file is not opened.
    if (!AOldCR.empty()) {
        ReadFromOldRecord(AOldCR);
        return;
    }
    // Read into a copy and take it over only when the whole file was read.
    TClEnergy work;
    work.CopyStateFrom(*this);
    ReadConfigFile(AConfFile, [&](TIniFile& ini) {
        // The classic sections are read for both forms, and the zoned ones on top when
        // General/Version is 2. Any other number means classic.
        work.FVersion = 1;
        work.ReadFromConfigV1(ini);
        work.SetOrtogonalPol(ini.ReadInteger(kGeneral, kVersion, 1) == 2);
        if (work.FVersion == 2)
            work.ReadFromConfigV2(ini);
    });
    CopyStateFrom(work);
}

void TClEnergy::ReadFromOldRecord(std::span<const std::byte> AOldCR)
{
    // The last field ends at 1484 + 7 * 8 = 1540 bytes. Both this check and the degree check come
    // before the first assignment, so a rejected record changes nothing.
    RequireRecord(AOldCR, kOldEnergyHigh + kOldEnergyHighCount * sizeof(double));
    const int highPow = RecordField<std::int16_t>(AOldCR, kOldEnergyHighPow);
    if (highPow < 0 || highPow >= kOldEnergyHighCount)
        throw ECalibrationError("Invalid degree " + std::to_string(highPow) +
                                " of the second energy polynomial in the configuration record");
    TClEnRec& r = FClEnRec;
    r.LowCoeff[0] = RecordField<float>(AOldCR, kOldEnergyC0);
    r.LowCoeff[1] = RecordField<float>(AOldCR, kOldEnergyC1);
    r.LowCoeff[2] = RecordField<double>(AOldCR, kOldEnergyC2);
    r.LowCoeff[3] = RecordField<double>(AOldCR, kOldEnergyC3);
    // The low degree is derived from the highest coefficient that is not zero, with 1 as the
    // minimum. C2 = 0.001 and C3 = 0 give degree 2; both zero give 1.
    r.LowPow = r.LowCoeff[3] != 0 ? 3 : (r.LowCoeff[2] != 0 ? 2 : 1);
    r.Edge = RecordField<std::int32_t>(AOldCR, kOldEnergyEdge);
    r.HighPow = highPow;
    for (int k = 0; k < kOldEnergyHighCount; ++k)
        r.HighCoeff[k] = RecordField<double>(AOldCR, kOldEnergyHigh + k * sizeof(double));
}

// ---------------------------------------------------------------------------------------------
// Width

void TClFw::WriteToConfigV1(TIniFile& AConfFile) const
{
    WriteClassicVersion(AConfFile, FVersion);
    WriteSpectraSection(AConfFile, kSpectra, FSpectra);
    WriteClassicData(AConfFile, FData);
    AConfFile.EraseSection(kCalibration);
    AConfFile.WriteInteger(kCalibration, QStringLiteral("Power"), FPower);
    AConfFile.WriteString(kCalibration, QStringLiteral("Coeff"),
                          CoeffList(FCoeff, FPower, [](double x) { return fmt::Fixed(x, 15, 13); }));
}

void TClFw::WriteToConfigV2(TIniFile& AConfFile) const
{
    AConfFile.WriteInteger(kGeneral, kVersion, 2);
    WriteSpectraSection(AConfFile, kSpectraOrt, FOSpectra);
    AConfFile.EraseSection(kDataOrt);
    for (const TFWPoint& p : FFWPointList) {
        const QString value = u'\t' + fmt::Fixed(p.ESpe, 8, 4) + u'\t' + fmt::Fixed(p.FW, 8, 4) + u'\t' +
                              fmt::Fixed(p.dFW, 8, 4) + u'\t' + (p.Enable ? QString() : QStringLiteral("No"));
        AConfFile.WriteString(kDataOrt, fmt::Fixed(p.Ch, 8, 4).trimmed(), value);
    }
    WriteZoneSection(AConfFile, FZoneDataList);
}

void TClFw::WriteToConfig(TIniFile* AConfFile)
{
    WithConfigFile(AConfFile, [&](TIniFile& ini) {
        if (FVersion == 2)
            WriteToConfigV2(ini);
        else if (FVersion == 1)
            WriteToConfigV1(ini);
    });
}

// Relies on ReadFromConfig having emptied the calibration, since ReadClassicData appends.
void TClFw::ReadFromConfigV1(TIniFile& AConfFile)
{
    FSpectra = ReadSectionValuesOnly(AConfFile, kSpectra);
    ReadClassicData(AConfFile, FData);
    FPower = CheckedDegree(AConfFile.ReadInteger(kCalibration, QStringLiteral("Power"), 0), "Power");
    // ReadCoeffList sets entries up to FPower only, so the rest is zeroed here.
    FCoeff = TClArray{};
    ReadCoeffList(AConfFile.ReadString(kCalibration, QStringLiteral("Coeff"), QString()), FPower, FCoeff);
}

void TClFw::ReadFromConfigV2(TIniFile& AConfFile)
{
    FOSpectra = ReadSectionValuesOnly(AConfFile, kSpectraOrt);
    // AddFwPoint refills this list together with FFWPointList, which ReadFromConfig has already
    // emptied; both must start empty for their indices to match.
    FData.Clear();
    for (const QString& key : AConfFile.ReadSection(kDataOrt)) {
        const QStringList w = DataOrtWords(AConfFile, key);
        TFWPoint p;
        if (w.size() < 4 || !fmt::TryFloat(w[0], p.Ch) || !fmt::TryFloat(w[1], p.ESpe) ||
            !fmt::TryFloat(w[2], p.FW) || !fmt::TryFloat(w[3], p.dFW))
            throw ECalibrationError(DataOrtError(AConfFile.FileName(), key,
                                                 "channel, energy, FWHM and uncertainty must be numbers")
                                        .toStdString());
        p.Enable = !(w.size() > 4 && w[4].trimmed().compare(QStringLiteral("No"), Qt::CaseInsensitive) == 0);
        // Besides storing the point, this computes its weight. An uncertainty of zero raises an
        // error there and ends the read.
        AddFwPoint(p);
    }
    ReadZoneSection(AConfFile, FZoneDataList);
}

void TClFw::ReadFromConfig(TIniFile* AConfFile, std::span<const std::byte> AOldCR)
{
    if (!AOldCR.empty()) {
        ReadFromOldRecord(AOldCR);
        return;
    }
    TClFw work;
    work.CopyStateFrom(*this);
    ReadConfigFile(AConfFile, [&](TIniFile& ini) {
        // The working copy starts with the present points and zones, and the readers append, so
        // they must go first. Unlike the energy calibration, just one of the two forms is read
        // afterwards.
        work.EmptyCalibration();
        work.SetOrtogonalPol(ini.ReadInteger(kGeneral, kVersion, 1) == 2);
        if (work.FVersion == 2)
            work.ReadFromConfigV2(ini);
        else
            work.ReadFromConfigV1(ini);
    });
    CopyStateFrom(work);
}

void TClFw::ReadFromOldRecord(std::span<const std::byte> AOldCR)
{
    // The last field ends at 1670 + 5 * 4 = 1690 bytes. As for energy, all checks precede the
    // first assignment.
    RequireRecord(AOldCR, kOldWidthCoeff + kOldWidthCount * sizeof(float));
    const int power = RecordField<std::int16_t>(AOldCR, kOldWidthPower);
    if (power < 0 || power >= kOldWidthCount)
        throw ECalibrationError("Invalid degree " + std::to_string(power) +
                                " of the width polynomial in the configuration record");
    FPower = power;
    for (int k = 0; k < kOldWidthCount; ++k)
        FCoeff[k] = RecordField<float>(AOldCR, kOldWidthCoeff + k * sizeof(float));
}
