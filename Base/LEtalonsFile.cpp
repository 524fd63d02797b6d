// The calibration-source file (.src), its content text, the storage stream and the clipboard.
//
// The file is INI text in the system code page:
//   [General]        Sigma=<integer>
//   [Sets]           one key per set name, in order, without value
//   [S]              Geometry, Mass,g, Volume,ml, Material, Date, Time, Activity unit, Thick,mm
//   [S,structure]    one key per source name, in order
//   [S,R,Act]        Mass,g, then one key per nuclide: activity,uncertainty
// Dates and times use the program-wide short date and long time formats; numbers '.'.

#include "LEtalons.h"

#include "IniFile.h"
#include "LFormatNIVO.h"
#include "TextWords.h"

#include <QFileInfo>

namespace {

// Two writers use these section and key names: SetContentText, which builds text directly, and
// SaveToIniSection, which goes through TIniFile. CreateFromIniSection reads both forms back, so
// the three must stay in step. Changing a string makes existing files lose that value: a missing
// mass then reads as -1 and a missing unit as Bq.
const QString kGeneral = QStringLiteral("General");
const QString kSigma = QStringLiteral("Sigma");
const QString kSets = QStringLiteral("Sets");
const QString kGeometry = QStringLiteral("Geometry");
const QString kMass = QStringLiteral("Mass,g");
const QString kVolume = QStringLiteral("Volume,ml");
const QString kMaterial = QStringLiteral("Material");
const QString kDate = QStringLiteral("Date");
const QString kTime = QStringLiteral("Time");
const QString kActivityUnit = QStringLiteral("Activity unit");
const QString kThick = QStringLiteral("Thick,mm");
const QString kCrLf = QStringLiteral("\r\n");

// The program-wide formats of the file: decimal point '.', the suite's date and time formats.
const TFormatSettings& FileFormat()
{
    // Built on the first call and shared afterwards, so its use does not depend on the
    // initialisation order of statics in other source files.
    static const TFormatSettings settings;
    return settings;
}

// Digits counts significant digits, not decimals: 0.012345 with 3 digits gives 0.0123. What is cut
// here is lost to the file and to the content text.
QString General(double X, int Digits)
{
    return FloatToStrF(X, TFloatFormat::ffGeneral, Digits, 0, FileFormat());
}

// Masses and volumes: fifteen significant digits, empty when not given (negative).
QString OptionalAmount(double X)
{
    // Zero is a given amount and is written as 0. Every negative becomes an empty value, which
    // ReadOptionalAmount turns back into -1.
    return X < 0 ? QString() : General(X, 15);
}

QString StructureSection(const QString& Set)
{
    return Set + QStringLiteral(",structure");
}
// For set A and source B the section is A,B,Act. Writers and reader all build the name here, so a
// nuclide list is found only while they agree on it.
QString SourceSection(const QString& Set, const QString& Source)
{
    return Set + u',' + Source + QStringLiteral(",Act");
}

// Ok tells a failed parse from a true zero. Callers choose their own fallback from it: -1 for a
// mass or volume, 1000 for an uncertainty.
double ParseNumber(const QString& Text, bool& Ok)
{
    double value = 0;
    Ok = TryStrToFloatAnySep(Text.trimmed(), value, FileFormat());
    return value;
}

// "Mass,g" and "Volume,ml": -1 when absent, "not essential", empty or not a number.
double ReadOptionalAmount(const TIniFile& Ini, const QString& Section, const QString& Key)
{
    if (!Ini.ValueExists(Section, Key))
        return -1;
    const QString text = Ini.ReadString(Section, Key, QString());
    if (SameTextLatin(text, NotEssential))
        return -1;
    bool ok = false;
    const double value = ParseNumber(text, ok);
    // A negative number that parses is returned as it stands; OptionalAmount later writes it as
    // empty, so after a save and a load it is -1.
    return ok ? value : -1;
}

// The start of the messages raised by CreateFromIniSection; an INI access without a file name is
// described by the set alone.
QString DescribeSource(const TIniFile& Ini, const QString& Set)
{
    return Ini.FileName().isEmpty()
               ? QStringLiteral("Calibration-source set %1").arg(Set)
               : QStringLiteral("Calibration-source file %1, set %2").arg(Ini.FileName(), Set);
}

// The attestation date: the program-wide short date format, the user's regional date order with
// '.' or '-' as separator, or day-month-year with '-', '.' or '/'.
bool TryReadDate(const QString& Text, double& Date)
{
    // The first format that fits wins, so the order settles ambiguous dates such as 03.04.2020.
    // The format this program writes comes first, which keeps its own files independent of the
    // user's regional settings.
    if (TryStrToDate(Text, Date, FileFormat()))
        return true;
    TFormatSettings regional = TFormatSettings::FromLocale(QLocale::system());
    // Only the separator changes between the tries; the order of day, month and year stays the
    // user's.
    for (QChar separator : {QChar(u'.'), QChar(u'-')}) {
        regional.DateSeparator = separator;
        if (TryStrToDate(Text, Date, regional))
            return true;
    }
    return TryStrToDateAny(Text, Date, FileFormat());
}

// The attestation time: the program-wide long time format, then the user's with ':' or '.'.
bool TryReadTime(const QString& Text, double& Time)
{
    // As with dates, the written format is tried before the regional ones, but there is no further
    // fallback: a time that fits none of them is refused.
    if (TryStrToTime(Text, Time, FileFormat()))
        return true;
    TFormatSettings regional = TFormatSettings::FromLocale(QLocale::system());
    for (QChar separator : {QChar(u':'), QChar(u'.')}) {
        regional.TimeSeparator = separator;
        if (TryStrToTime(Text, Time, regional))
            return true;
    }
    return false;
}

// Gives the same keys and values as SaveToIniSection, but as plain text without an INI object. A
// field added to one must be added to the other and to CreateFromIniSection.
QString SetContentText(const TSourceSet& Set, bool Russian)
{
    QString text;
    const auto line = [&](const QString& s) { text += s + kCrLf; };
    line(u'[' + Set.SetName + u']');
    line(kGeometry + u'=' + Set.Geometry);
    line(kMass + u'=' + OptionalAmount(Set.Mass));
    line(kVolume + u'=' + OptionalAmount(Set.Volume));
    line(kMaterial + u'=' + Set.Material);
    // Date and time lines both take the whole AttDate; DateToStr formats its day part and
    // TimeToStr its time of day.
    line(kDate + u'=' + DateToStr(Set.AttDate(), FileFormat()));
    line(kTime + u'=' + TimeToStr(Set.AttDate(), FileFormat()));
    line(kActivityUnit + u'=' + ActivityUnitToText(Set.ActivityUnit, Russian));
    line(kThick + u'=' + Set.ThickAsString());
    if (Set.SourceCount() > 0) {
        line(u'[' + StructureSection(Set.SetName) + u']');
        // All source names are listed before the first source section, because each section header
        // ends the section before it. The reader finds sources only through this list.
        for (int i = 0; i < Set.SourceCount(); ++i)
            line(Set.GetSourceByIndex(i)->SourceName + u'=');
        for (int i = 0; i < Set.SourceCount(); ++i)
            text += Set.GetSourceByIndex(i)->ContentAsText(Set.SetName);
    }
    return text;
}

} // namespace

// ---- texts of numbers

QString TSourceNuclide::ActivityAsString() const
{
    // The comma separates the two numbers, so the decimal sign has to be a point: 1234.5 with
    // uncertainty 12.345 becomes 1234.5,12.3. CreateFromIniSection splits at that comma.
    return General(Activity, 10) + u',' + General(dActivity, 3);
}

QString TSourceSet::ThickAsString() const
{
    return General(Thick, 10) + u',' + General(dThick, 3);
}

// ---- content texts

QString TSourceNuclide::ContentAsText() const
{
    return Name + u'=' + ActivityAsString() + kCrLf;
}

// CopyToClipboard passes an empty SetName, which leaves the first part of the header empty, as in
// [,R,Act].
QString TStandartSource::ContentAsText(const QString& SetName) const
{
    QString text = u'[' + SourceSection(SetName, SourceName) + u']' + kCrLf;
    text += kMass + u'=' + OptionalAmount(Mass) + kCrLf;
    for (const auto& n : FNuclides)
        text += n->ContentAsText();
    return text;
}

QString TSourceSet::ContentAsText(bool Russian) const
{
    return SetContentText(*this, Russian);
}

QString TSourceStorage::ContentAsText() const
{
    // An empty storage gives an empty text, not a bare [Sets] header; LoadFromStream takes an
    // empty text to mean no sets.
    if (FSets.empty())
        return {};
    QString text = u'[' + kSets + u']' + kCrLf;
    for (const auto& s : FSets)
        text += s->SetName + u'=' + kCrLf;
    for (const auto& s : FSets)
        text += s->ContentAsText(false);
    // Sigma is not part of this text. SaveToStream therefore writes it separately.
    return text;
}

// ---- INI forms

std::unique_ptr<TSourceSet> TSourceSet::CreateFromIniSection(const TIniFile& Ini, const QString& SectionName)
{
    const QString& s = SectionName;
    auto set = std::make_unique<TSourceSet>(
        s, Ini.ReadString(s, kGeometry, QString()), Ini.ReadString(s, kMaterial, QString()),
        ReadOptionalAmount(Ini, s, kMass), ReadOptionalAmount(Ini, s, kVolume), 0, 0, 0, TActivityUnit::auBq);
    const QString thick = Ini.ReadString(s, kThick, QString());
    bool ok = false;
    // The flag is not consulted for either number: an unreadable thickness does not reject the
    // set, unlike an unreadable date or unit.
    set->Thick = ParseNumber(ExtractWord(1, thick, u","), ok);
    set->dThick = ParseNumber(ExtractWord(2, thick, u","), ok);

    const QString dateText = Ini.ReadString(s, kDate, QString()).trimmed();
    double date = 0;
    if (!TryReadDate(dateText, date))
        throw EInvaldEtalonsFile(QStringLiteral("%1: attestation date \"%2\" cannot be read")
                                     .arg(DescribeSource(Ini, s), dateText)
                                     .toStdString());
    const QString timeText = Ini.ReadString(s, kTime, QString()).trimmed();
    double time = 0;
    // A missing or empty time is accepted and means midnight; only a text that is present and
    // unreadable rejects the set. The date has no such exemption.
    if (!timeText.isEmpty() && !TryReadTime(timeText, time))
        throw EInvaldEtalonsFile(QStringLiteral("%1: attestation time \"%2\" cannot be read")
                                     .arg(DescribeSource(Ini, s), timeText)
                                     .toStdString());
    // Only the whole days of the date and the fraction of the time are used, so a day part in
    // either parse result cannot shift the other. Date 43831 and time 0.5 make noon on 1 January
    // 2020.
    set->SetAttDate(ComposeDateTime(std::trunc(date), time - std::trunc(time)));

    const QString unitText = Ini.ReadString(s, kActivityUnit, QStringLiteral("Bq")).trimmed();
    const auto unit = TryTextToActivityUnit(unitText);
    // An unknown unit rejects the set, since falling back to Bq would change the meaning of every
    // activity in it.
    if (!unit)
        throw EInvaldEtalonsFile(QStringLiteral("%1: unknown activity unit \"%2\"")
                                     .arg(DescribeSource(Ini, s), unitText)
                                     .toStdString());
    set->ActivityUnit = *unit;

    // The structure list decides which sources exist and in what order. A listed source whose
    // section has no keys is still added, with mass -1 and no nuclides.
    for (const QString& r : Ini.ReadSection(StructureSection(s))) {
        const QString section = SourceSection(s, r);
        auto source = std::make_unique<TStandartSource>(r);
        source->Mass = ReadOptionalAmount(Ini, section, kMass);
        for (const QString& n : Ini.ReadSection(section)) {
            // The mass shares the section with the nuclides and would otherwise be taken for a
            // nuclide of that name.
            if (n == kMass)
                continue;
            const QString value = Ini.ReadString(section, n, QString());
            if (value.isEmpty())
                continue;
            bool activityOk = false, uncertaintyOk = false;
            const double activity = ParseNumber(ExtractWord(1, value, u","), activityOk);
            const double uncertainty = ParseNumber(ExtractWord(2, value, u","), uncertaintyOk);
            // A nuclide with a damaged value is kept: an unreadable activity becomes 0 and an
            // unreadable uncertainty 1000. The value 120.5,x gives activity 120.5 with uncertainty
            // 1000.
            source->AddNuclide(std::make_unique<TSourceNuclide>(n, activityOk ? activity : 0.0,
                                                                uncertaintyOk ? uncertainty : 1000.0));
        }
        set->AddSource(std::move(source));
    }
    return set;
}

// Nothing is erased here, so keys of sources no longer in the set stay in Ini unless the caller
// clears it first, as SaveToIni does.
void TSourceSet::SaveToIniSection(TIniFile& Ini, bool Russian) const
{
    const QString& s = SetName;
    Ini.WriteString(s, kGeometry, Geometry);
    Ini.WriteString(s, kMass, OptionalAmount(Mass));
    Ini.WriteString(s, kVolume, OptionalAmount(Volume));
    Ini.WriteString(s, kMaterial, Material);
    Ini.WriteString(s, kDate, DateToStr(AttDate(), FileFormat()));
    Ini.WriteString(s, kTime, TimeToStr(AttDate(), FileFormat()));
    Ini.WriteString(s, kActivityUnit, ActivityUnitToText(ActivityUnit, Russian));
    Ini.WriteString(s, kThick, ThickAsString());
    for (const auto& source : FSources) {
        // The source name is the key and the value stays empty; the order of these writes is the
        // order in which the sources are listed for loading.
        Ini.WriteString(StructureSection(s), source->SourceName, QString());
        const QString section = SourceSection(s, source->SourceName);
        Ini.WriteString(section, kMass, OptionalAmount(source->Mass));
        for (int i = 0; i < source->NuclideCount(); ++i) {
            const TSourceNuclide& n = *source->GetNuclideByIdx(i);
            Ini.WriteString(section, n.Name, n.ActivityAsString());
        }
    }
}

void TSourceStorage::ReadStorageIni(const TIniFile& Ini)
{
    // The sets are read before the storage changes, so that a bad set leaves it as it was.
    std::vector<std::unique_ptr<TSourceSet>> sets;
    for (const QString& name : Ini.ReadSection(kSets))
        sets.push_back(TSourceSet::CreateFromIniSection(Ini, name));
    Sigma = Ini.ReadInteger(kGeneral, kSigma, 2);
    // Sets go behind those already held, with no check for equal names, so loading the same file
    // twice gives each set twice.
    for (auto& s : sets)
        FSets.push_back(std::move(s));
}

void TSourceStorage::WriteStorageIni(TIniFile& Ini, bool Russian) const
{
    Ini.WriteInteger(kGeneral, kSigma, Sigma);
    for (const auto& s : FSets) {
        Ini.WriteString(kSets, s->SetName, QString());
        s->SaveToIniSection(Ini, Russian);
    }
}

std::unique_ptr<TSourceStorage> TSourceStorage::Load(const QString& FileName)
{
    auto storage = std::make_unique<TSourceStorage>();
    storage->LoadFromIni(FileName);
    // Only Load takes over the file name; LoadFromIni leaves it alone, so appending another file
    // does not rename the storage.
    storage->FFileName = FileName;
    return storage;
}

void TSourceStorage::LoadFromIni(const QString& IniFileName)
{
    try {
        const TIniFile ini(IniFileName, TIniFile::TWriteMode::Deferred);
        ReadStorageIni(ini);
    } catch (const EIniFileError& e) {
        // INI access errors are turned into the exception used for bad set data, so callers handle
        // one type for both.
        throw EInvaldEtalonsFile(e.what());
    }
}

void TSourceStorage::SaveToIni(const QString& IniFileName, bool Russian) const
{
    // All sections are replaced in memory and the file is written once, through a temporary
    // file renamed over the old one: a failing save leaves the old file as it was.
    try {
        TIniFile ini(IniFileName, TIniFile::TWriteMode::Deferred);
        // Without this, sections of deleted or renamed sets would survive in the file.
        for (const QString& section : ini.ReadSections())
            ini.EraseSection(section);
        WriteStorageIni(ini, Russian);
        ini.UpdateFile();
    } catch (const EIniFileError& e) {
        throw EInvaldEtalonsFile(e.what());
    }
}

void TSourceStorage::ContentFromText(const QString& Text)
{
    TIniFile ini;
    ini.SetText(Text);
    // Text made by ContentAsText has no [General], so this sets Sigma to 2. A caller that needs
    // another value must restore it afterwards, as LoadFromStream does.
    ReadStorageIni(ini);
}

// ---- storage stream: Sigma, file name, content text (UTF-16LE, 32-bit counts of code units)

void TSourceStorage::SaveToStream(TStream& Stream) const
{
    Stream.WriteInt32(Sigma);
    Stream.WriteString(FFileName.toStdU16String());
    Stream.WriteString(ContentAsText().toStdU16String());
}

void TSourceStorage::LoadFromStream(TStream& Stream)
{
    const std::int32_t sigma = Stream.ReadInt32();
    const QString fileName = QString::fromStdU16String(Stream.ReadString());
    const QString text = QString::fromStdU16String(Stream.ReadString());
    // Everything is read into a separate storage first, so an exception from a damaged text leaves
    // this one unchanged.
    TSourceStorage read;
    read.Sigma = sigma;
    if (!text.isEmpty()) {
        TIniFile ini;
        ini.SetText(text);
        read.ReadStorageIni(ini);
        // ReadStorageIni has just set Sigma to 2 if the text names none, so the streamed value is
        // put back: 3 in the stream becomes 2 and then 3 again. A Sigma in the text takes
        // precedence.
        if (!ini.ValueExists(kGeneral, kSigma))
            read.Sigma = sigma;
    }
    // Clear also removes the file name, so it has to run before the new name is assigned.
    Clear();
    Sigma = read.Sigma;
    FFileName = fileName;
    FSets = std::move(read.FSets);
}

// ---- object streams of the "CF_OneOb" clipboard copy

namespace {

void WriteText(TStream& Stream, const QString& Text)
{
    Stream.WriteString(Text.toStdU16String());
}
QString ReadText(TStream& Stream)
{
    return QString::fromStdU16String(Stream.ReadString());
}

// Exclusive bounds of a date-time that has a calendar date: 0001-01-01 to 9999-12-31.
constexpr double kFirstDateTime = -693594.0;
// The day after 9999-12-31, which is day 2958465, so that every time on the last day still passes:
// 2958465.5 is accepted, 2958466 is not.
constexpr double kPastLastDateTime = 2958466.0;

// A count of items of at least MinSize bytes each that the stream can still hold.
int ReadCount(TStream& Stream, std::size_t MinSize, const char* What)
{
    // The count is checked before any item is built, so a damaged one cannot drive the reading
    // loop. With 100 bytes left and items of at least 20, no more than 5 are possible.
    const std::int32_t count = Stream.ReadInt32();
    Stream.RequireAvailable(count, MinSize, What);
    return count;
}

} // namespace

void TSourceNuclide::SaveToStream(TStream& Stream) const
{
    WriteText(Stream, Name);
    Stream.WriteDouble(Activity);
    Stream.WriteDouble(dActivity);
}

std::unique_ptr<TSourceNuclide> TSourceNuclide::ReadFromStream(TStream& Stream)
{
    // Read into named variables because C++ does not fix the order in which function arguments are
    // evaluated; reading inside the constructor call could swap the fields.
    const QString name = ReadText(Stream);
    const double activity = Stream.ReadDouble();
    const double dActivity = Stream.ReadDouble();
    return std::make_unique<TSourceNuclide>(name, activity, dActivity);
}

void TStandartSource::SaveToStream(TStream& Stream) const
{
    WriteText(Stream, SourceName);
    Stream.WriteDouble(Mass);
    Stream.WriteInt32(NuclideCount());
    for (const auto& n : FNuclides)
        n->SaveToStream(Stream);
}

std::unique_ptr<TStandartSource> TStandartSource::ReadFromStream(TStream& Stream)
{
    auto source = std::make_unique<TStandartSource>(ReadText(Stream));
    source->Mass = Stream.ReadDouble();
    // The smallest nuclide takes 20 bytes: a 4-byte length for an empty name and two 8-byte
    // numbers. The figure must follow any change to TSourceNuclide::SaveToStream.
    const int count = ReadCount(Stream, 20, "source nuclides");
    for (int i = 0; i < count; ++i)
        source->AddNuclide(TSourceNuclide::ReadFromStream(Stream));
    return source;
}

void TSourceSet::SaveToStream(TStream& Stream) const
{
    WriteText(Stream, SetName);
    WriteText(Stream, Geometry);
    WriteText(Stream, Material);
    // Volume comes before Mass here, the reverse of the constructor. The days and the time of day
    // go out as stored, without being combined. ReadFromStream must list the same six in the same
    // order.
    for (double v : {Volume, Mass, FDate, FTime, Thick, dThick})
        Stream.WriteDouble(v);
    Stream.WriteEnum(ActivityUnit);
    Stream.WriteInt32(SourceCount());
    for (const auto& s : FSources)
        s->SaveToStream(Stream);
}

std::unique_ptr<TSourceSet> TSourceSet::ReadFromStream(TStream& Stream)
{
    // Placeholder values only; each field is overwritten from the stream below.
    auto set =
        std::make_unique<TSourceSet>(QString(), QString(), QString(), -1, -1, 0, 0, 0, TActivityUnit::auBq);
    set->SetName = ReadText(Stream);
    set->Geometry = ReadText(Stream);
    set->Material = ReadText(Stream);
    for (double* v : {&set->Volume, &set->Mass, &set->FDate, &set->FTime, &set->Thick, &set->dThick})
        *v = Stream.ReadDouble();
    // Only a damaged object holds an attestation date outside 0001-01-01 .. 9999-12-31 (or none at
    // all): refused here, before the set's text is made from it.
    const double attested = set->AttDate();
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused as well.
    if (!(attested > kFirstDateTime && attested < kPastLastDateTime))
        throw EStreamError("The attestation date of the source set \"" + set->SetName.toStdString() +
                           "\" is out of range");
    // The last enumerator is passed as the upper limit, so a unit appended to TActivityUnit must
    // replace it here.
    set->ActivityUnit = Stream.ReadEnum(TActivityUnit::aukBqKg);
    // The smallest source takes 16 bytes: a 4-byte name length, an 8-byte mass and a 4-byte
    // nuclide count.
    const int count = ReadCount(Stream, 16, "set sources");
    for (int i = 0; i < count; ++i)
        set->AddSource(TStandartSource::ReadFromStream(Stream));
    return set;
}
