// The template list: lookups, the steps over all templates, interpolation in source mass and the
// template file.

#include "LEtalonFileHelper.h"

#include "IniFile.h"
#include "LCalibrated.h"
#include "TextWords.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

// The list takes ownership. A null pointer is dropped silently, so the other methods can
// dereference each entry without a check.
void TTemplateList::AddTemplate(std::unique_ptr<TTemplateEntry> Template)
{
    if (Template)
        FList.push_back(std::move(Template));
}

// Makes a deep copy, so later changes to either list do not reach the other. A null source leaves
// the list as it was. The self check is needed because clearing comes first and would destroy the
// entries about to be copied.
void TTemplateList::CopyFrom(const TTemplateList* Source)
{
    if (!Source || Source == this)
        return;
    FList.clear();
    for (const auto& t : Source->FList)
        FList.push_back(std::make_unique<TTemplateEntry>(*t));
}

// The reference stays valid while other templates are added or the list is sorted, because the
// vector holds pointers and the entries themselves do not move. It ends when the entry is deleted
// or the list is refilled.
TTemplateEntry& TTemplateList::GetTemplate(int Idx)
{
    if (Idx < 0 || Idx >= Count())
        throw TemplateListException(QStringLiteral("Invalid template index - %1").arg(Idx).toStdString());
    return *FList[static_cast<std::size_t>(Idx)];
}

// Reuses the bounds check of the non-const overload. Casting const away is harmless here because
// that overload only reads the list.
const TTemplateEntry& TTemplateList::GetTemplate(int Idx) const
{
    return const_cast<TTemplateList*>(this)->GetTemplate(Idx);
}

// A bad index raises EListError here, not the TemplateListException of GetTemplate, so a handler
// for one may miss the other. Templates behind the deleted one move down by one index.
void TTemplateList::DeleteTemplate(int Idx)
{
    if (Idx < 0 || Idx >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Idx).toStdString());
    FList.erase(FList.begin() + Idx);
}

void TTemplateList::DeleteNuclideTemplates(const QString& NuclideName)
{
    std::erase_if(FList, [&](const auto& t) { return SameTextLatin(t->Nuclide(), NuclideName); });
}

// The list is cleared before the source is checked, so a null source gives an empty list, unlike
// CopyFrom, which then changes nothing. Both names must match for a template to be copied.
void TTemplateList::FillTemplateList(const QString& Detector, const QString& Geometry,
                                     const TTemplateList* Source)
{
    FList.clear();
    if (!Source)
        return;
    for (const auto& t : Source->FList)
        if (SameTextLatin(t->Detector(), Detector) && SameTextLatin(t->Geometry(), Geometry))
            FList.push_back(std::make_unique<TTemplateEntry>(*t));
}

bool TTemplateList::HasTemplate(const QString& Detector, const QString& Geometry) const
{
    return std::any_of(FList.begin(), FList.end(), [&](const auto& t) {
        return SameTextLatin(t->Detector(), Detector) && SameTextLatin(t->Geometry(), Geometry);
    });
}

bool TTemplateList::HasNuclideTemplate(const QString& NuclideName) const
{
    return std::any_of(FList.begin(), FList.end(),
                       [&](const auto& t) { return SameTextLatin(t->Nuclide(), NuclideName); });
}

// Returns the first match in list order, which after SortByMass is the lightest template of that
// nuclide. The list keeps ownership of the result.
TTemplateEntry* TTemplateList::GetNuclideTemplate(const QString& ANuclideName)
{
    for (const auto& t : FList)
        if (SameTextLatin(t->Nuclide(), ANuclideName))
            return t.get();
    return nullptr;
}

// Appends copies to what Target already holds, so results for several nuclides can be gathered in
// one list. Target must not be this list, since appending while iterating would invalidate the
// loop's iterators.
void TTemplateList::GetTemplatesForNuclide(const QString& NuclideName, TTemplateList* Target) const
{
    if (!Target || Target == this)
        return;
    for (const auto& t : FList)
        if (SameTextLatin(t->Nuclide(), NuclideName))
            Target->FList.push_back(std::make_unique<TTemplateEntry>(*t));
}

// Adds each nuclide once, in order of first appearance, and also skips names the caller's list
// already held.
void TTemplateList::GetNuclides(QStringList* NucList) const
{
    if (!NucList)
        return;
    for (const auto& t : FList) {
        const QString nuclide = t->Nuclide();
        if (!NucList->contains(nuclide, Qt::CaseInsensitive))
            NucList->append(nuclide);
    }
}

// Puts the list in the ascending order ApproxByMass relies on. The stable sort keeps templates of
// equal mass in their previous order.
void TTemplateList::SortByMass()
{
    std::stable_sort(FList.begin(), FList.end(),
                     [](const auto& a, const auto& b) { return a->Mass() < b->Mass(); });
}

// Interpolates linearly, channel by channel, between the two templates whose masses enclose Mass.
// The list must be sorted by ascending mass. Outside the covered masses nothing is extrapolated:
// the nearest end template is copied. With masses 10, 20 and 40 and Mass 25, the pair is 20 and
// 40, so a is 15, d is 20, and contents of 100 and 200 give 200 - 100 * 15 / 20 = 125.
void TTemplateList::ApproxByMass(double Mass, TTemplateEntry& Template, int FromChannel, int ToChannel) const
{
    if (FList.empty())
        throw TemplateListException("Template list is empty!");
    Template.SetMass(Mass);
    const TTemplateEntry& first = *FList.front();
    const TTemplateEntry& last = *FList.back();
    if (FList.size() == 1) {
        Template.CopyFrom(&first);
        return;
    }
    Template.SetLiveTime(first.LiveTime());
    if (Mass <= first.Mass()) {
        Template.CopyFrom(&first);
        return;
    }
    if (Mass >= last.Mass()) {
        Template.CopyFrom(&last);
        return;
    }
    // The last pair is the fallback, which keeps lo + 1 a valid index if no pair encloses the
    // mass, for example when Mass is NaN.
    std::size_t lo = FList.size() - 2;
    for (std::size_t i = 0; i + 1 < FList.size(); ++i) {
        // The strict lower bound makes d greater than zero for the chosen pair, even among
        // templates of equal mass. A mass equal to the upper one gives a = 0 and so the upper
        // template's own values.
        if (FList[i]->Mass() < Mass && Mass <= FList[i + 1]->Mass()) {
            lo = i;
            break;
        }
    }
    const TTemplateEntry& low = *FList[lo];
    const TTemplateEntry& high = *FList[lo + 1];
    const double a = high.Mass() - Mass;
    const double d = high.Mass() - low.Mass();

    FromChannel = std::max(FromChannel, 0);
    // The arrays only grow, so that each channel written below exists. Channels outside the
    // requested range keep what Template held before.
    if (ToChannel > Template.SpeDataSize())
        Template.SetSpeDataSize(ToChannel);
    if (ToChannel > Template.BckgDataSize())
        Template.SetBckgDataSize(ToChannel);
    // Values beyond a template's arrays count as 0.
    const auto at = [](const std::vector<double>& v, int i) {
        return i < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(i)] : 0.0;
    };
    for (int i = FromChannel; i < ToChannel; ++i) {
        const double sh = at(high.SpeDataArray(), i);
        const double bh = at(high.BckgDataArray(), i);
        Template.SetSpeData(i, sh - (sh - at(low.SpeDataArray(), i)) * a / d);
        Template.SetBckgData(i, bh - (bh - at(low.BckgDataArray(), i)) * a / d);
    }
    const double activity = high.FActivity - (high.FActivity - low.FActivity) * a / d;
    const double dActivity = std::abs(high.FdActivity - (high.FdActivity - low.FdActivity) * a / d);
    Template.SetActivity(activity);
    Template.SetdActivity(dActivity);
    // The nuclide name comes from the first template, so the list should hold templates of one
    // nuclide. The entry is appended, not put in place of earlier ones.
    Template.FNuclides.emplace_back(first.FNuclide, activity, dActivity);
}

// ---------------------------------------------------------------------------------------------
// Steps over all templates

void TTemplateList::PrepareTemplates(const TClEnergy& EnCl, int& FromChannel, int& ToChannel,
                                     bool CorrectOnSampleMass, double SampleMass)
{
    // Each call sets the channel range anew, so the caller receives the one left by the last
    // template. If a template is refused, the exception leaves those before it already prepared
    // and those after it untouched.
    for (const auto& t : FList)
        t->PrepareTemplate(EnCl, FromChannel, ToChannel, CorrectOnSampleMass, SampleMass);
}

void TTemplateList::PrepareTemplates2(const TClEnergy&, int& FromChannel, int& ToChannel,
                                      bool CorrectOnSampleMass, double SampleMass)
{
    // Subtraction must come first: normalisation sets each live time to 1, and the background
    // factor needs the measured one. No re-binning is done, so the templates stay in their own
    // calibrations.
    SubBackgrTemplates(FromChannel, ToChannel);
    NormalizeTemplates(FromChannel, ToChannel, CorrectOnSampleMass, SampleMass);
}

void TTemplateList::SubBackgrTemplates(int& FromChannel, int& ToChannel)
{
    for (const auto& t : FList)
        t->SubBackgrTemplate(FromChannel, ToChannel);
}

void TTemplateList::NormalizeTemplates(int& FromChannel, int& ToChannel, bool CorrectOnSampleMass,
                                       double SampleMass)
{
    for (const auto& t : FList)
        t->NormalizeTemplate(FromChannel, ToChannel, CorrectOnSampleMass, SampleMass);
}

void TTemplateList::ChangeTemplatesCalibr(const TClEnergy& EnCl, int& FromChannel, int& ToChannel)
{
    for (const auto& t : FList)
        t->ChangeTemplateCalibr(EnCl, FromChannel, ToChannel);
}

void TTemplateList::SplineAndNomalizeAll(TConfigType ConfigType, const TClEnergy& EnCalibr,
                                         const TClFw& FwCalibr, int FromCh, int ToCh, int SplinePower,
                                         int SplinePoints)
{
    // The range is passed by value here, so clipping for one template does not affect the next.
    for (const auto& t : FList)
        t->SplineAndNomalize(ConfigType, EnCalibr, FwCalibr, FromCh, ToCh, SplinePower, SplinePoints);
}

// ---------------------------------------------------------------------------------------------
// The template file

void TTemplateList::Load(const QString& EtalonFileName)
{
    // Loaded templates are added behind those already in the list, one for each section of the
    // file. If a section fails to load, the entries read before it stay.
    const TIniFile ini(EtalonFileName, TIniFile::TWriteMode::Deferred);
    for (const QString& section : ini.ReadSections()) {
        auto entry = std::make_unique<TTemplateEntry>(0, 0);
        entry->Load(ini, section);
        FList.push_back(std::move(entry));
    }
}

void TTemplateList::Save(const QString& EtalonFileName) const
{
    // Written whole in memory and put in place by one rename: a template that cannot be saved
    // leaves the old file as it was.
    TIniFile ini(EtalonFileName, TIniFile::TWriteMode::Deferred);
    // Drops the sections read from the existing file, so templates no longer in the list do not
    // survive in the saved one.
    ini.Clear();
    for (const auto& t : FList)
        t->Save(ini);
    ini.UpdateFile();
}
