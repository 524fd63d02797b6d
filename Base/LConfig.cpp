/*
 * Holds the in-memory side of an analysis configuration: plain settings sit in one struct that is
 * copied whole, while calibrations, efficiency lists, templates and nuclide ratios are separately
 * owned objects. Edits that go through Mark add a change flag and clear the saved flag;
 * LoadEffEntryList and LoadEtalonSpectra add their flag alone, so a reload by itself does not make
 * the configuration unsaved. The file setters store the name, then drop the old list and load the
 * new one against ConfigDir, so the folder has to be set first. Inadequacy points stay sorted by
 * energy because the interpolation walks neighbouring pairs. TConfigParameters keeps no data of
 * its own and edits the configuration's name=value lines in place.
 */
#include "LConfig.h"

#include "LCalibrated.h"
#include "LConfigNameValue.h"
#include "LEfficiency.h"
#include "LEtalonFileHelper.h"
#include "LFormatNIVO.h"
#include "LNuclideRatio.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// Indexed by the ordinal of TMinimizeOption, so the order must follow the enumeration. The words
// are also the stored text form; changing a spelling would make existing texts lose that option.
constexpr const char16_t* MinimizeWords[] = {u"FWHM", u"Position", u"Step", u"Linear", u"Yeld"};

// Indexed by the ordinal of TConfigSection. The explicit size rejects surplus names at compile
// time, but a missing one would only leave a null pointer at the end.
constexpr const char16_t* SectionNames[ConfigSectionCount] = {u"General",
                                                              u"Comments",
                                                              u"MCA",
                                                              u"Spectrometer",
                                                              u"Model Inadequacy",
                                                              u"CalibrationFiles",
                                                              u"Processing",
                                                              u"Identification",
                                                              u"Representation",
                                                              u"Activity",
                                                              u"Fitting",
                                                              u"FilePaths",
                                                              u"CalibrationSettings",
                                                              u"Report",
                                                              u"MeasuringTypes",
                                                              u"SpectrumParameters",
                                                              u"CalcPlugins",
                                                              u"TemplateCalc",
                                                              u"Radiometer",
                                                              u"Detector",
                                                              u"GeneralDetector"};

// Two inadequacy energies closer than this are the same point, keV.
constexpr double InadequacyTolerance = 1e-5;

} // namespace

// Relies on the section values running from 0 without gaps, as ConfigSectionCount is the last
// member plus one.
TConfigSections AllConfigSections()
{
    TConfigSections all;
    for (int s = 0; s < ConfigSectionCount; ++s)
        all.Include(static_cast<TConfigSection>(s));
    return all;
}

// The section indexes the table directly with no range check, so it must be a real member.
QString ConfigSectionName(TConfigSection section)
{
    return QString::fromUtf16(SectionNames[section]);
}

QString MinimizeToText(TMinimizeOptions options)
{
    QStringList words;
    for (int o = moFWHM; o <= moYeld; ++o)
        if (options.Contains(static_cast<TMinimizeOption>(o)))
            words.append(QString::fromUtf16(MinimizeWords[o]));
    return words.join(u' ');
}

// Each word is searched as a case-sensitive substring, so separators and order do not matter and
// unknown words are ignored: "Step,FWHM" gives moFWHM and moStep, while "fwhm" gives nothing.
TMinimizeOptions MinimizeFromText(const QString& text)
{
    TMinimizeOptions options;
    for (int o = moFWHM; o <= moYeld; ++o)
        if (text.contains(QString::fromUtf16(MinimizeWords[o]), Qt::CaseSensitive))
            options.Include(static_cast<TMinimizeOption>(o));
    return options;
}

// ---------------------------------------------------------------------------------------------
// Construction and copies

TConfig::TConfig()
    : FClFw(std::make_unique<TClFw>()), FClEn(std::make_unique<TClEnergy>()),
      FNuclideRatios(std::make_unique<TNuclideRatios>())
{
}

// Defaulted here and not in the header, because unique_ptr needs the complete types to delete them
// and the header only forward-declares them.
TConfig::~TConfig() = default;

// Makes this configuration a deep copy of the source's lists and calibrations. Afterwards the
// efficiency and template lists exist even where the source had none, whereas a load of a missing
// file leaves them null. List pointers fetched from this object earlier are dangling after the
// call. The load errors are not copied.
void TConfig::Assign(const TConfig* Source)
{
    if (!Source || Source == this)
        return;
    const TConfig& s = *Source;
    // Settings of the owner's session that a copy does not take.
    const bool mcaBusy = F.MCABusy;
    const bool repUseFile = F.RepUseFile;
    const QString repFileName = F.RepFileName;
    const bool jointProcessing = F.EnableJointProcessing;
    const QString linkedConf = F.LinkedConf;
    const TConfigAttributes attributes = F.ConfigAttributes;
    // The whole-struct copy also brings the source's change marks, ConfigDir, Tag and the MCA
    // pointer, so both configurations then refer to the same analyser. Values to be kept must be
    // saved before this line and put back after it; a new field in TFields is copied unless it is
    // added to both groups.
    F = s.F;
    F.MCABusy = mcaBusy;
    F.RepUseFile = repUseFile;
    F.RepFileName = repFileName;
    F.EnableJointProcessing = jointProcessing;
    F.LinkedConf = linkedConf;
    F.ConfigAttributes = attributes;
    XExeDir = s.XExeDir;

    FClEn->Assign(*s.FClEn);
    FClFw->Assign(*s.FClFw);
    // The copies own lists of their own; a source without a list gives an empty one.
    FDetectorGeneralEfficiency = std::make_unique<TEffEntryList>();
    FDetectorGeneralEfficiency->CopyFrom(s.FDetectorGeneralEfficiency.get());
    FEffEntryList = std::make_unique<TEffEntryList>();
    FEffEntryList->CopyFrom(s.FEffEntryList.get());
    FEtalonSpectra = std::make_unique<TTemplateList>();
    FEtalonSpectra->CopyFrom(s.FEtalonSpectra.get());
    FNuclideRatios->CopyFrom(s.FNuclideRatios.get());
}

// ---------------------------------------------------------------------------------------------
// Marks

void TConfig::Mark(TConfigChange Change)
{
    // Marks accumulate until they are removed; setting the same one twice has no further effect.
    F.Changes.Changes.Include(Change);
    F.Changes.Saved = false;
}

void TConfig::DropChanges()
{
    F.Changes.Changes.Clear();
    F.Changes.Saved = true;
}

void TConfig::UpdateFirstKindErrorProbability()
{
    // Upper tail of the standard normal distribution at SearchSens, per cent.
    F.FirstKindErrorProbability = Erfc(F.SearchSens / std::sqrt(2.0)) / 2 * 100;
}

// Does the work of Update by hand because the derived probability has to follow the new value.
// With a sensitivity of 2 the tail beyond two standard deviations gives about 2.28 per cent.
void TConfig::SetSearchSens(double Value)
{
    if (F.SearchSens == Value)
        return;
    F.SearchSens = Value;
    Mark(ccSearch);
    UpdateFirstKindErrorProbability();
}

// ---------------------------------------------------------------------------------------------
// Loaded lists

namespace {

// A name relative to the configuration folder when the configuration has one (the process's
// current folder plays no part).
QString ResolveAgainst(const QString& name, const QString& folder)
{
    // Without a configuration folder the name passes unchanged, and a relative one is then looked
    // up from the process's current folder.
    if (name.isEmpty() || folder.isEmpty())
        return name;
    return ExpandRelativePath(name, folder);
}

// A folder of that name does not count, since isFile accepts only files and links to files.
bool FileExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

} // namespace

void TConfig::LoadEffEntryList(const QString& Value)
{
    // Freed before the load, so a missing file or a loader error leaves no list of the previous
    // file behind.
    FEffEntryList.reset();
    // Set directly and not through Mark, which would also clear Saved. The flag is added even when
    // no file is found.
    F.Changes.Changes.Include(ccEffEntry);
    const QString path = ResolveAgainst(Value, F.ConfigDir);
    if (FileExists(path))
        FEffEntryList = std::make_unique<TEffEntryList>(TEffEntryList::Load(path));
}

void TConfig::LoadEtalonSpectra(const QString& Value)
{
    FEtalonSpectra.reset();
    F.Changes.Changes.Include(ccEtalonSpectra);
    const QString path = ResolveAgainst(Value, F.ConfigDir);
    if (!FileExists(path))
        return;
    // Kept only when every template was read: a failed load leaves no half-filled list.
    auto list = std::make_unique<TTemplateList>();
    list->Load(path);
    // Reached only if Load did not throw; otherwise the local list is destroyed and the member
    // stays null.
    FEtalonSpectra = std::move(list);
}

void TConfig::SetEffFile(const QString& Value)
{
    // Compared before the field is overwritten, since the mark depends on the old name.
    const bool changed = F.EffFile != Value;
    F.EffFile = Value;
    if (changed)
        Mark(ccFileEff);
    // Runs for an unchanged name too, which picks up a file edited on disk. If the loader throws,
    // the new name and its mark are already in place and the list is absent.
    LoadEffEntryList(Value);
}

// The name change and the reload share one flag, ccEtalonSpectra. Setting the same name again
// therefore still adds the flag, and only Saved shows that nothing was edited.
void TConfig::SetEtalonSpectraLib(const QString& Value)
{
    const bool changed = F.EtalonSpectraLib != Value;
    F.EtalonSpectraLib = Value;
    if (changed)
        Mark(ccEtalonSpectra);
    LoadEtalonSpectra(Value);
}

// Loads in place without a helper, so unlike the other two file setters a reload under the same
// name adds no flag at all.
void TConfig::SetDetectorGeneralEfficiencyFile(const QString& Value)
{
    const bool changed = F.DetectorGeneralEfficiencyFile != Value;
    F.DetectorGeneralEfficiencyFile = Value;
    if (changed)
        Mark(ccGeneralEfficiency);
    FDetectorGeneralEfficiency.reset();
    const QString path = ResolveAgainst(Value, F.ConfigDir);
    if (FileExists(path))
        FDetectorGeneralEfficiency = std::make_unique<TEffEntryList>(TEffEntryList::Load(path));
}

// Takes ownership and leaves EffFile as it was, so name and list may differ afterwards. A null
// value leaves the configuration without a list; pointers obtained earlier from EffEntryList
// dangle.
void TConfig::SetEffEntryList(std::unique_ptr<TEffEntryList> Value)
{
    FEffEntryList = std::move(Value);
}

void TConfig::SetEtalonSpectra(std::unique_ptr<TTemplateList> Value)
{
    FEtalonSpectra = std::move(Value);
}

// ---------------------------------------------------------------------------------------------
// Model inadequacy

void TConfig::CheckInadequacyIndex(int Idx) const
{
    if (Idx < 0 || Idx >= InadequacyCnt())
        throw EConfigError(QStringLiteral("Invalid inadequacy point index - %1").arg(Idx).toStdString());
}

// Returns a copy, so changing the result does not touch the stored point.
T2Point TConfig::GetInadequacy(int Idx) const
{
    CheckInadequacyIndex(Idx);
    return F.Inadequacy[Idx];
}

// Marks even when the value is equal. A new energy may move the point, so the index can name
// another one afterwards: with energies 100, 200, 300, setting index 0 to 250 gives 200, 250, 300
// and the point sits at index 1. No check for near duplicates is made here, unlike in
// AddInadequacyCoeff.
void TConfig::SetInadequacy(int Idx, const T2Point& Value)
{
    CheckInadequacyIndex(Idx);
    const bool moved = F.Inadequacy[Idx].X != Value.X;
    F.Inadequacy[Idx] = Value;
    Mark(ccInadequacy);
    if (moved)
        SortInadequacy();
}

void TConfig::SortInadequacy()
{
    // Stable: points of equal energy keep their order.
    std::stable_sort(F.Inadequacy.begin(), F.Inadequacy.end(),
                     [](const T2Point& a, const T2Point& b) { return a.X < b.X; });
}

bool TConfig::AddInadequacyCoeff(double AEnergy, double ACoeff)
{
    // With a point at 100 keV, 100.000005 is refused because the gap of 5e-6 is below the
    // tolerance.
    for (const T2Point& p : F.Inadequacy)
        if (std::abs(p.X - AEnergy) < InadequacyTolerance)
            return false;
    F.Inadequacy.push_back({AEnergy, ACoeff});
    Mark(ccInadequacy);
    SortInadequacy();
    return true;
}

// Removes the first point within the tolerance and does nothing when none matches. Erasing keeps
// the remaining order, so no sort is needed.
void TConfig::DeleteInadequacyCoeff(double AEnergy)
{
    const auto it = std::find_if(F.Inadequacy.begin(), F.Inadequacy.end(), [&](const T2Point& p) {
        return std::abs(p.X - AEnergy) < InadequacyTolerance;
    });
    if (it == F.Inadequacy.end())
        return;
    F.Inadequacy.erase(it);
    Mark(ccInadequacy);
}

void TConfig::DeleteAllInadequacy()
{
    F.Inadequacy.clear();
    Mark(ccInadequacy);
}

// Needs the points sorted by energy. Coefficients are stored in per cent, hence the division by
// 100: with points (100, 2) and (200, 4), 150 keV gives 2 + 50 * 2 / 100 = 3, returned as 0.03. No
// points means no inadequacy, 0.
double TConfig::InadequacyValue(double E) const
{
    const std::size_t n = F.Inadequacy.size();
    if (n == 0)
        return 0;
    if (E < F.Inadequacy.front().X)
        return F.Inadequacy.front().Y / 100;
    // A single point has no segment to interpolate, so it must be answered here; the loop below
    // would leave 0.
    if (E > F.Inadequacy.back().X || n == 1)
        return F.Inadequacy.back().Y / 100;
    double v = 0;
    // There is no early exit, so the last matching segment wins. At an energy held by two points,
    // such as (200, 4) and (200, 6), the result is that of the later point, 6 per cent.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const T2Point& a = F.Inadequacy[i];
        const T2Point& b = F.Inadequacy[i + 1];
        if (a.X <= E && E <= b.X) {
            // A segment of zero width (equal energies set through SetInadequacy) gives its right end.
            v = b.X == a.X ? b.Y : a.Y + (E - a.X) * (b.Y - a.Y) / (b.X - a.X);
        }
    }
    return v / 100;
}

// ---------------------------------------------------------------------------------------------
// Fit options and lists

TMinimizeOptions TConfig::SupportedMinimize() const
{
    // moYeld is in no returned set, although the text form can carry it.
    switch (F.ConfigType) {
    case ctPPD:
    case ctScinti:
    case ctAlpha:
    case ctCZT:
        return {moFWHM, moPosition, moStep, moLinear};
    case ctBeta:
    case ctRadiometer:
        break;
    }
    return {};
}

void TConfig::AddMeasType(const QString& MeasType)
{
    if (F.MesTypes.contains(MeasType, Qt::CaseInsensitive))
        return;
    F.MesTypes.append(MeasType);
    Mark(ccMesType);
}

void TConfig::DeleteMeasType(const QString& MeasType)
{
    for (qsizetype k = 0; k < F.MesTypes.size(); ++k) {
        if (F.MesTypes[k].compare(MeasType, Qt::CaseInsensitive) == 0) {
            // Leaves at once, as removal shifts the following indices; AddMeasType admits no
            // duplicates, so one removal is enough for types added through it.
            F.MesTypes.removeAt(k);
            Mark(ccMesType);
            return;
        }
    }
}

// Copies the list, so the caller keeps its own. An equal list is marked as changed too.
void TConfig::SetCalcPluginsName(const QStringList* List)
{
    if (!List)
        return;
    F.CalcPluginsName = *List;
    Mark(ccCalcPlugin);
}

// Each call makes a new view, but all views edit the same lines and see each other's changes at
// once.
std::shared_ptr<IParametersList> TConfig::Parameters()
{
    return std::make_shared<TConfigParameters>(this);
}

// ---------------------------------------------------------------------------------------------
// Parameter view

QString TConfigParameters::GetCaption() const
{
    return QCoreApplication::translate("LConfig", "Additional spectrum parameters for: ") + FConfig->Name();
}

int TConfigParameters::GetCount() const
{
    return static_cast<int>(FConfig->F.Parameters.size());
}

QString TConfigParameters::GetValue(const QString& Name) const
{
    return config_lines::ValueOfName(FConfig->F.Parameters, Name.toUpper());
}

// Replaces or adds a line. An equal value returns early, leaving both the old spelling and the
// marks alone: for "MASS=1", setting Mass to 1 changes nothing, while setting it to 2 gives
// "Mass=2".
void TConfigParameters::SetValue(const QString& Name, const QString& Value)
{
    QStringList& lines = FConfig->F.Parameters;
    const int i = config_lines::IndexOfName(lines, Name);
    if (i >= 0 && config_lines::ValueOf(lines[i]) == Value)
        return;
    // The line takes the caller's spelling of the name.
    if (i >= 0 && !Value.isEmpty())
        lines[i] = Name + u'=' + Value;
    else
        config_lines::SetValueOfName(lines, Name, Value);
    FConfig->Mark(ccParamList);
}

// An index out of range gives an empty string, which looks the same as a parameter with an empty
// value.
QString TConfigParameters::GetValueFromIndex(int Index) const
{
    const QStringList& lines = FConfig->F.Parameters;
    return Index >= 0 && Index < lines.size() ? config_lines::ValueOf(lines[Index]) : QString();
}

// An empty value removes the line, so later parameters move down by one index; a caller looping
// upwards must allow for that.
void TConfigParameters::SetValueFromIndex(int Index, const QString& Value)
{
    QStringList& lines = FConfig->F.Parameters;
    if (Index < 0 || Index >= lines.size())
        return;
    if (Value.isEmpty())
        lines.removeAt(Index);
    else
        lines[Index] = config_lines::NameOf(lines[Index]) + u'=' + Value;
}

QString TConfigParameters::GetName(int Index) const
{
    const QStringList& lines = FConfig->F.Parameters;
    return Index >= 0 && Index < lines.size() ? config_lines::NameOf(lines[Index]) : QString();
}

// Never overwrites: if the name exists in any case, its value stays. Use SetValue to replace one.
void TConfigParameters::Add(const QString& Name, const QString& Value)
{
    const QString name = Name.toUpper();
    if (config_lines::IndexOfName(FConfig->F.Parameters, name) >= 0)
        return;
    config_lines::SetValueOfName(FConfig->F.Parameters, name, Value);
    FConfig->Mark(ccParamList);
}

void TConfigParameters::Delete(const QString& Name)
{
    const int i = config_lines::IndexOfName(FConfig->F.Parameters, Name.toUpper());
    if (i < 0)
        return;
    FConfig->F.Parameters.removeAt(i);
    FConfig->Mark(ccParamList);
}

bool TConfigParameters::Exists(const QString& Name) const
{
    return config_lines::IndexOfName(FConfig->F.Parameters, Name.toUpper()) >= 0;
}

// Replaces the whole list. Names end up in upper case because they go through Add, and of names
// differing only in case the first one wins.
void TConfigParameters::Assign(const IParametersList* Source)
{
    if (!Source)
        return;
    // Read the source first: it may be a view of this same list.
    QStringList names;
    QStringList values;
    for (int i = 0; i < Source->GetCount(); ++i) {
        names.append(Source->GetName(i));
        values.append(Source->GetValueFromIndex(i));
    }
    // Empties the list behind a source that views this same configuration, which is why the copies
    // above must be complete by now.
    Clear();
    for (qsizetype i = 0; i < names.size(); ++i)
        Add(names[i], values[i]);
}

// Marks even when the list was already empty, so assigning an empty source also counts as an edit.
void TConfigParameters::Clear()
{
    FConfig->F.Parameters.clear();
    FConfig->Mark(ccParamList);
}
