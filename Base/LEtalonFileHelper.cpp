// The calibration-source template: its values, copies and its section of the template file.

#include "LEtalonFileHelper.h"

#include "IniFile.h"
#include "LCalibrated.h"
#include "LFormatNIVO.h"
#include "NumberFormat.h"
#include "TextWords.h"

namespace {

// Keys of the template section.
const QString KeyDetector = QStringLiteral("Detector");
// These spellings belong to the file format. Changing one, even "Massa,g" or "FonTime", would make
// existing files look as if the value were absent.
const QString KeyGeometry = QStringLiteral("Geometry");
const QString KeyDateTime = QStringLiteral("DateTime");
const QString KeyVolume = QStringLiteral("Volume,ml");
const QString KeyDensity = QStringLiteral("Density,g/cm3");
const QString KeyMass = QStringLiteral("Massa,g");
const QString KeyMaterial = QStringLiteral("Material");
const QString KeyThick = QStringLiteral("Thick,mm");
const QString KeyDThick = QStringLiteral("DThick,mm");
const QString KeyDistance = QStringLiteral("Distance,mm");
const QString KeySourceSet = QStringLiteral("NuclideSourceSet");
const QString KeySource = QStringLiteral("NuclideSource");
const QString KeyNuclides = QStringLiteral("Nuclid");
const QString KeyLiveTime = QStringLiteral("LiveTime");
const QString KeyBackgroundTime = QStringLiteral("FonTime");
const QString KeyEnergy = QStringLiteral("Energy");
const QString KeyData = QStringLiteral("Data");
const QString KeyBackground = QStringLiteral("FData");

// Separates list values, nuclide names and calibration coefficients. It cannot clash with a
// decimal separator because numbers are written with PointFormat.
const QString Comma = QStringLiteral(",");

// Template files always use '.' as decimal separator.
const TFormatSettings& PointFormat()
{
    static const TFormatSettings settings = TFormatSettings().WithDecimalSeparator(u'.');
    return settings;
}

// Up to three decimals; "0" for zero, so that a reader always finds a number.
QString ThreeDecimals(double value)
{
    return FormatFloat(u"0.###", value, PointFormat());
}

// For descriptive values a failed conversion is ignored and the result starts at 0, so a missing
// or malformed volume or thickness does not stop the loading. Nuclide, calibration and channel
// values use the strict StrToFloat instead.
double TolerantFloat(const TIniFile& ini, const QString& section, const QString& key)
{
    double value = 0;
    TryStrToFloatAnySep(ini.ReadString(section, key, QString()), value);
    return value;
}

// The ','-separated values of a data key; the key named after the section is the fallback.
std::vector<double> ReadValues(const TIniFile& ini, const QString& section, const QString& key)
{
    QString text = ini.ReadString(section, key, QString());
    QStringList words = SplitWords(text, Comma);
    // The second key is tried only when the first yields no words; if both are absent the result
    // is empty, not an error.
    if (words.isEmpty()) {
        text = ini.ReadString(section, section + u';' + key, QString());
        words = SplitWords(text, Comma);
    }
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(words.size()));
    // One unreadable word raises an exception, so a spectrum is never shortened or shifted by
    // skipping a channel.
    for (const QString& w : words)
        values.push_back(StrToFloat(w, PointFormat()));
    return values;
}

// Each value is followed by a comma, the last one included: 1, 2.5 becomes "1,2.5,". ReadValues
// therefore relies on SplitWords not returning an empty last word.
QString ValuesText(const std::vector<double>& values)
{
    QString text;
    for (double v : values)
        text += FloatToStr(v, PointFormat()) + Comma;
    return text;
}

void CheckIndex(int idx, std::size_t size, const char* what)
{
    // The negative test comes first, so the cast to an unsigned type only sees values from 0 up.
    if (idx < 0 || static_cast<std::size_t>(idx) >= size)
        throw TemplateListException(
            QStringLiteral("Invalid %1 data index - %2").arg(QLatin1String(what)).arg(idx).toStdString());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and copies

TTemplateEntry::TTemplateEntry(int ASpecDataSize, int ABckgDataSize)
    : FWcaLibr(std::make_unique<TClFw>()), FEnCalibr(std::make_unique<TClEnergy>())
{
    if (ASpecDataSize > 0)
        FSpeData.resize(static_cast<std::size_t>(ASpecDataSize));
    if (ABckgDataSize > 0)
        FBckgData.resize(static_cast<std::size_t>(ABckgDataSize));
}

// The energy calibration must exist before CopyFrom, which assigns through the pointer. FWcaLibr
// stays null in a copy, so callers have to set it before using it.
TTemplateEntry::TTemplateEntry(const TTemplateEntry& Source) : FEnCalibr(std::make_unique<TClEnergy>())
{
    CopyFrom(&Source);
}

// Defined here because the header only forward-declares TClFw and TClEnergy, and unique_ptr needs
// the complete types to delete them.
TTemplateEntry::~TTemplateEntry() = default;

void TTemplateEntry::CopyFrom(const TTemplateEntry* Source)
{
    // The self-copy test also keeps the nuclide list from being appended to itself below.
    if (!Source || Source == this)
        return;
    const TTemplateEntry& s = *Source;
    FDensity = s.FDensity;
    FdActivity = s.FdActivity;
    FVolume = s.FVolume;
    FdThick = s.FdThick;
    FThick = s.FThick;
    FActivity = s.FActivity;
    FMass = s.FMass;
    FDistance = s.FDistance;
    FGeometry = s.FGeometry;
    FDetector = s.FDetector;
    FMaterial = s.FMaterial;
    FNuclideSource = s.FNuclideSource;
    FNuclideSourceSet = s.FNuclideSourceSet;
    FNuclide = s.FNuclide;
    FDateTime = s.FDateTime;
    // Copies the calibration's contents into the object owned here, so references obtained from
    // EnCalibr() stay valid.
    FEnCalibr->Assign(*s.FEnCalibr);
    FSpeData = s.FSpeData;
    FBckgData = s.FBckgData;
    FLiveTime = s.FLiveTime;
    FBackgroundTime = s.FBackgroundTime;
    FNuclides.insert(FNuclides.end(), s.FNuclides.begin(), s.FNuclides.end());
}

// ---------------------------------------------------------------------------------------------
// Nuclides

QString TTemplateEntry::Nuclide() const
{
    // A single listed nuclide already overrides the stored name, unlike Activity(), which switches
    // to the list only from two nuclides on.
    return FNuclides.empty() ? FNuclide : FNuclides.front().Name;
}

double TTemplateEntry::Activity() const
{
    // With one nuclide the stored value counts, so SetActivity takes effect. With two or more the
    // first nuclide's own activity is returned and SetActivity does not show here.
    return FNuclides.size() < 2 ? FActivity : FNuclides.front().Activity;
}

double TTemplateEntry::dActivity() const
{
    return FNuclides.size() < 2 ? FdActivity : FNuclides.front().dActivity;
}

void TTemplateEntry::AddNuclide(const QString& AName, double AActivity, double AdActivity)
{
    FNuclides.emplace_back(AName, AActivity, AdActivity);
    // Tested after the append, so size 1 means this is the first nuclide.
    if (FNuclides.size() == 1) {
        FNuclide = AName;
        FActivity = AActivity;
        FdActivity = AdActivity;
    }
}

void TTemplateEntry::FillNuclides(QStringList* NuclidesList) const
{
    if (!NuclidesList)
        return;
    NuclidesList->clear();
    for (const TSourceNuclide& n : FNuclides)
        NuclidesList->append(n.Name);
}

// ---------------------------------------------------------------------------------------------
// Values

void TTemplateEntry::SetSpeDataSize(int Size)
{
    // A negative size counts as 0. Values below the new size are kept and those beyond it are
    // dropped.
    FSpeData.resize(static_cast<std::size_t>(std::max(Size, 0)));
}

void TTemplateEntry::SetBckgDataSize(int Size)
{
    FBckgData.resize(static_cast<std::size_t>(std::max(Size, 0)));
}

void TTemplateEntry::AddSpeData(double Data)
{
    FSpeData.push_back(Data);
}

void TTemplateEntry::AddBckgData(double Data)
{
    FBckgData.push_back(Data);
}

double TTemplateEntry::SpeData(int Idx) const
{
    CheckIndex(Idx, FSpeData.size(), "spectrum");
    return FSpeData[static_cast<std::size_t>(Idx)];
}

void TTemplateEntry::SetSpeData(int Idx, double Value)
{
    CheckIndex(Idx, FSpeData.size(), "spectrum");
    FSpeData[static_cast<std::size_t>(Idx)] = Value;
}

double TTemplateEntry::BckgData(int Idx) const
{
    CheckIndex(Idx, FBckgData.size(), "background");
    return FBckgData[static_cast<std::size_t>(Idx)];
}

void TTemplateEntry::SetBckgData(int Idx, double Value)
{
    CheckIndex(Idx, FBckgData.size(), "background");
    FBckgData[static_cast<std::size_t>(Idx)] = Value;
}

// ---------------------------------------------------------------------------------------------
// The template section

QString TTemplateEntry::SectionName() const
{
    // The name is built from current field values, for example "Det1;Petri;Set1,Cs-137;100;120".
    // Changing any of these fields makes Save write a different section, and templates equal in
    // all of them share one. Load takes the set and source from the third part when their keys are
    // empty.
    return FDetector + u';' + FGeometry + u';' + FNuclideSourceSet + u',' + FNuclideSource + u';' +
           FloatToStr(FVolume, PointFormat()) + u';' + FloatToStr(FMass, PointFormat());
}

// The parameter hides the method of the same name: values are read from the section as the file
// names it, not from a name built out of the fields.
void TTemplateEntry::Load(const TIniFile& IniFile, const QString& SectionName)
{
    const QString& s = SectionName;
    FDetector = IniFile.ReadString(s, KeyDetector, QString());
    FGeometry = IniFile.ReadString(s, KeyGeometry, QString());
    const double date = IniFile.ReadFloat(s, KeyDateTime, -1);
    // A missing date reads as -1, and any negative date is replaced by the current time.
    FDateTime = date < 0 ? Now() : date;
    FVolume = TolerantFloat(IniFile, s, KeyVolume);
    FDensity = TolerantFloat(IniFile, s, KeyDensity);
    FMass = TolerantFloat(IniFile, s, KeyMass);
    FMaterial = IniFile.ReadString(s, KeyMaterial, NotEssential);
    FThick = TolerantFloat(IniFile, s, KeyThick);
    FdThick = TolerantFloat(IniFile, s, KeyDThick);
    FDistance = TolerantFloat(IniFile, s, KeyDistance);
    // Older files name the set and the source only in the section name: "...;...;Set,Source;...".
    const QString setAndSource = ExtractWord(3, s, u";");
    FNuclideSourceSet = IniFile.ReadString(s, KeySourceSet, QString());
    // "Set1,Cs-137" is cut at its first comma into set "Set1" and source "Cs-137". Without a comma
    // the whole text is the set and the source stays empty.
    if (FNuclideSourceSet.isEmpty())
        FNuclideSourceSet = setAndSource.section(u',', 0, 0);
    FNuclideSource = IniFile.ReadString(s, KeySource, QString());
    if (FNuclideSource.isEmpty()) {
        const qsizetype comma = setAndSource.indexOf(u',');
        FNuclideSource = comma < 0 ? QString() : setAndSource.mid(comma + 1);
    }

    const QStringList names = IniFile.ReadString(s, KeyNuclides, QString()).split(u',', Qt::SkipEmptyParts);
    // Each name in the list is itself a key of the section holding that nuclide's values.
    for (const QString& name : names) {
        // activity, relative uncertainty in per cent
        const QString value = IniFile.ReadString(s, name, QString());
        const double activity = StrToFloat(ExtractWord(1, value, Comma), PointFormat());
        const double percent = StrToFloat(ExtractWord(2, value, Comma), PointFormat());
        // The file holds a percentage, the entry an absolute value: "200,2.5" gives 2.5 * 200 /
        // 100 = 5.
        FNuclides.emplace_back(name, activity, percent * activity / 100);
    }
    // The stored values mirror the first nuclide, as AddNuclide does, because Activity() reads
    // them while only one is listed.
    if (!FNuclides.empty()) {
        FNuclide = FNuclides.front().Name;
        FActivity = FNuclides.front().Activity;
        FdActivity = FNuclides.front().dActivity;
    }
    FLiveTime = TolerantFloat(IniFile, s, KeyLiveTime);
    FBackgroundTime = TolerantFloat(IniFile, s, KeyBackgroundTime);

    // The low polynomial of the classic energy calibration: degree, then its coefficients.
    const QString energy = IniFile.ReadString(s, KeyEnergy, QString());
    const int degree = StrToInt(ExtractWord(1, energy, Comma));
    // Must precede the loop, which uses the degree as the highest index into LowCoeff.
    if (degree < 0 || degree > kMaxClassicDegree)
        throw TemplateException(QStringLiteral("Template %1: invalid degree %2 of the energy calibration")
                                    .arg(s)
                                    .arg(degree)
                                    .toStdString());
    TClEnRec rec;
    rec.LowPow = degree;
    // Word 1 is the degree, so coefficient k is word k + 2: "1,0.5,0.25" gives LowCoeff[0] = 0.5
    // and LowCoeff[1] = 0.25. A missing coefficient raises a conversion error.
    for (int k = 0; k <= degree; ++k)
        rec.LowCoeff[static_cast<std::size_t>(k)] =
            StrToFloat(ExtractWord(k + 2, energy, Comma), PointFormat());
    FEnCalibr->SetClEnRec(rec);

    // Read before the range is determined, since the number of channels limits the calibrated
    // range.
    FSpeData = ReadValues(IniFile, s, KeyData);
    int first = 0;
    int last = 0;
    // The calibration is kept only with a usable channel range inside the spectrum; otherwise it
    // is emptied, and later steps see a template without calibration.
    if (GetCalibratedChannelRange(0, SpeDataSize() - 1, first, last, FEnCalibr.get(), nullptr) == clsOk) {
        FEnCalibr->SetClBeg(first);
        FEnCalibr->SetClEnd(last);
    } else {
        FEnCalibr->EmptyCalibration();
    }
    std::vector<double> background = ReadValues(IniFile, s, KeyBackground);
    // Without background data in the file the array held so far stays, including a size given to
    // the constructor.
    if (!background.empty())
        FBckgData = std::move(background);
}

void TTemplateEntry::Save(TIniFile& IniFile) const
{
    const QString s = SectionName();
    const auto writeFloat = [&](const QString& key, double value) {
        IniFile.WriteString(s, key, FloatToStr(value, PointFormat()));
    };
    IniFile.WriteString(s, KeyDetector, FDetector);
    IniFile.WriteString(s, KeyGeometry, FGeometry);
    writeFloat(KeyDateTime, FDateTime);
    writeFloat(KeyVolume, FVolume);
    writeFloat(KeyDensity, FDensity);
    writeFloat(KeyMass, FMass);
    IniFile.WriteString(s, KeyMaterial, FMaterial);
    writeFloat(KeyThick, FThick);
    writeFloat(KeyDThick, FdThick);
    writeFloat(KeyDistance, FDistance);
    IniFile.WriteString(s, KeySourceSet, FNuclideSourceSet);
    IniFile.WriteString(s, KeySource, FNuclideSource);
    QStringList names;
    for (const TSourceNuclide& n : FNuclides)
        names.append(n.Name);
    // Load splits this list at commas, so a nuclide name must not contain one.
    IniFile.WriteString(s, KeyNuclides, names.join(Comma));
    for (const TSourceNuclide& n : FNuclides) {
        // Guards the division below; written as a negation, it rejects NaN as well as zero and
        // negative values. The keys before it are already in IniFile when this throws, so the
        // caller must not store that file.
        if (!(n.Activity > 0))
            throw EInvaldEtalonsFile(
                QStringLiteral("Activity of nuclide %1 is zero!").arg(n.Name).toStdString());
        // Activity 200 with uncertainty 5 is written as "200,2.5", the inverse of the conversion
        // in Load.
        IniFile.WriteString(
            s, n.Name, ThreeDecimals(n.Activity) + Comma + ThreeDecimals(n.dActivity / n.Activity * 100));
    }
    writeFloat(KeyLiveTime, FLiveTime);
    writeFloat(KeyBackgroundTime, FBackgroundTime);

    // A zoned calibration is kept by its classic companion.
    const TClEnRec rec = FEnCalibr->ClassicCompanion();
    QString energy = ThreeDecimals(rec.LowPow);
    // Writes the degree and then LowPow + 1 coefficients, the layout Load expects. The second
    // bound keeps the index within the classic degree, and each coefficient is rounded to seven
    // significant digits.
    for (int k = 0; k <= rec.LowPow && k <= kMaxClassicDegree; ++k)
        energy += Comma + FloatToStrF(rec.LowCoeff[static_cast<std::size_t>(k)], TFloatFormat::ffGeneral, 7,
                                      0, PointFormat());
    IniFile.WriteString(s, KeyEnergy, energy);

    IniFile.WriteString(s, KeyData, ValuesText(FSpeData));
    // An all-zero background is left out, so a newly created template without preset sizes loads
    // it back as an empty array rather than as zeros.
    if (std::any_of(FBckgData.begin(), FBckgData.end(), [](double v) { return v != 0; }))
        IniFile.WriteString(s, KeyBackground, ValuesText(FBckgData));
}
