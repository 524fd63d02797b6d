/*
 * Keeps a tree of radioactive sources in memory: a storage owns sets, a set owns sources and a
 * source owns nuclides. Copying at one level calls the copy functions of the level below, so a
 * copy shares no objects with its original. The list operations are templates at the top, and the
 * classes add the name comparison and the choice between duplicates. Pointers returned by lookups
 * still belong to the tree and end when their element is deleted. Activity units are converted to
 * and from English and Russian text through one table.
 */
#include "LEtalons.h"

#include "LCommon.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// Both spellings of one unit are kept side by side, so output can choose a language while reading
// accepts either.
struct UnitTexts
{
    const char16_t* English;
    const char16_t* Russian;
};

// Indexed by TActivityUnit.
constexpr UnitTexts kUnitTexts[ActivityUnitCount] = {
    {u"Bq", u"Бк"},
    {u"Bq/kg", u"Бк/кг"},
    {u"Ci", u"Ки"},
    {u"Ci/kg", u"Ки/кг"},
    {u"Bq/l", u"Бк/л"},
    {u"Bq/g", u"Бк/г"},
    {u"Ci/g", u"Ки/г"},
    {u"Ci/l", u"Ки/л"},
    {u"Bq/cub.m", u"Бк/куб.м"},
    {u"Ci/cub.m", u"Ci/куб.м"},
    {u"Bq/ml", u"Бк/мл"},
    {u"Ci/ml", u"Ки/мл"},
    {u"kBq", u"кБк"},
    {u"kBq/g", u"кБк/г"},
    {u"kBq/kg", u"кБк/кг"},
};

// Older files also spell Ci per cubic metre fully in Cyrillic.
constexpr char16_t kCiCubMCyrillic[] = u"Ки/куб.м";

// Moves the element at position c of a list in front of or behind the element at position t.
template <typename List> void MoveByAttachMode(List& list, int c, int t, EEAttachMode mode)
{
    // The target is an index in the list after the element has been taken out, hence the shift by
    // one when it comes from in front of t. In A B C D, moving A behind C gives target 2 and B C A
    // D; moving D behind B also gives 2 and A B D C.
    int target = 0;
    if (mode == EEAttachMode::InsertAfter)
        target = t < c ? t + 1 : t;
    else
        target = c < t ? t - 1 : t;
    // The element is moved out before the erase, which would otherwise destroy the object it owns.
    auto item = std::move(list[static_cast<std::size_t>(c)]);
    list.erase(list.begin() + c);
    list.insert(list.begin() + target, std::move(item));
}

EListError ListIndexError(int index)
{
    return EListError(QStringLiteral("List index out of bounds (%1)").arg(index).toStdString());
}

// Compares addresses, not names, so it finds one particular object among several of the same name.
// Returns -1 if it is not in the list.
template <typename List, typename T> int IndexOfItem(const List& list, const T* item)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == item)
            return static_cast<int>(i);
    return -1;
}

// Here dest is the final position of the element: in A B C D, moving 0 to 2 gives B C A D. Equal
// indices return before the range checks, so they do not throw even when both lie outside the
// list.
template <typename List> void MoveWithin(List& list, int cur, int dest)
{
    const int count = static_cast<int>(list.size());
    if (cur == dest)
        return;
    if (dest < 0 || dest >= count)
        throw ListIndexError(dest);
    if (cur < 0 || cur >= count)
        throw ListIndexError(cur);
    auto item = std::move(list[static_cast<std::size_t>(cur)]);
    list.erase(list.begin() + cur);
    list.insert(list.begin() + dest, std::move(item));
}

// An index equal to the size is allowed and appends. The item is passed by value, so if the index
// is refused the object is destroyed with the exception.
template <typename List, typename T> void InsertAt(List& list, int ind, std::unique_ptr<T> item)
{
    if (ind < 0 || ind > static_cast<int>(list.size()))
        throw ListIndexError(ind);
    list.insert(list.begin() + ind, std::move(item));
}

// An index outside the list gives nullptr, not an exception. The lookups by name depend on this,
// as they pass on the -1 of a failed search.
template <typename List> auto* ItemAt(const List& list, int idx)
{
    return idx >= 0 && idx < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(idx)].get()
                                                           : nullptr;
}

// Searches from the back, so among duplicates the one added last wins. Sources and nuclides are
// looked up this way, sets with FirstIndexOf.
template <typename List, typename Name> int LastIndexOf(const List& list, Name name)
{
    for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i)
        if (name(*list[static_cast<std::size_t>(i)]))
            return i;
    return -1;
}

template <typename List, typename Name> int FirstIndexOf(const List& list, Name name)
{
    for (int i = 0; i < static_cast<int>(list.size()); ++i)
        if (name(*list[static_cast<std::size_t>(i)]))
            return i;
    return -1;
}

// Moves the element named Source in front of or behind the element named Target; nothing when
// either name is missing or both name the same element. Names are found as the level's lookup
// finds them (the last or the first element of a name).
template <typename List, typename IsNamed>
void MoveByName(List& list, const QString& Source, const QString& Target, EEAttachMode Mode, IsNamed isNamed,
                bool lastOfName)
{
    const auto find = [&](const QString& name) {
        const auto matches = [&](const auto& item) { return isNamed(item, name); };
        return lastOfName ? LastIndexOf(list, matches) : FirstIndexOf(list, matches);
    };
    // Both positions are found before anything moves, so a missing name leaves the list unchanged.
    const int c = find(Source);
    const int t = find(Target);
    if (c < 0 || t < 0 || c == t)
        return;
    MoveByAttachMode(list, c, t, Mode);
}

} // namespace

// A value outside the enumeration gives an empty string and is not used to index the table.
QString ActivityUnitToText(TActivityUnit Unit, bool Russian)
{
    const int i = static_cast<int>(Unit);
    if (i < 0 || i >= ActivityUnitCount)
        return {};
    return QString::fromUtf16(Russian ? kUnitTexts[i].Russian : kUnitTexts[i].English);
}

// Accepts either language in any letter case and ignores surrounding spaces. Blank text counts as
// Bq, while unknown text gives nullopt, so a caller can tell a missing unit from a wrong one.
std::optional<TActivityUnit> TryTextToActivityUnit(const QString& Text)
{
    const QString text = Text.trimmed();
    if (text.isEmpty())
        return TActivityUnit::auBq;
    for (int i = 0; i < ActivityUnitCount; ++i)
        if (SameTextAnyCase(text, QString::fromUtf16(kUnitTexts[i].English)) ||
            SameTextAnyCase(text, QString::fromUtf16(kUnitTexts[i].Russian)))
            return static_cast<TActivityUnit>(i);
    // This spelling is not in the table, whose Russian text for the unit has a Latin Ci, so it
    // needs its own comparison.
    if (SameTextAnyCase(text, QString::fromUtf16(kCiCubMCyrillic)))
        return TActivityUnit::auCiCubM;
    return std::nullopt;
}

// The throwing form, for callers that cannot go on without a unit. The message quotes the text as
// it was passed, before trimming.
TActivityUnit TextToActivityUnit(const QString& Text)
{
    if (const auto unit = TryTextToActivityUnit(Text))
        return *unit;
    throw EInvaldEtalonsFile(QStringLiteral("Unknown activity unit \"%1\"").arg(Text).toStdString());
}

// ---- TSourceNuclide

TSourceNuclide::TSourceNuclide(const QString& Name, double Activity, double dActivity)
    : Name(Name), Activity(Activity), dActivity(dActivity)
{
}

// Never returns null: a null argument gives a nameless nuclide with zero activity.
std::unique_ptr<TSourceNuclide> TSourceNuclide::Copy(const TSourceNuclide* SourceNuclide)
{
    if (!SourceNuclide)
        return std::make_unique<TSourceNuclide>(QString(), 0, 0);
    return std::make_unique<TSourceNuclide>(*SourceNuclide);
}

// ---- TStandartSource

TStandartSource::TStandartSource(const QString& Name) : SourceName(Name) {}

// A null source gives a blank one with an empty name, because CopyFrom then changes nothing.
std::unique_ptr<TStandartSource> TStandartSource::Copy(const TStandartSource* Source)
{
    auto copy = std::make_unique<TStandartSource>(QString());
    copy->CopyFrom(Source);
    return copy;
}

// Replaces the nuclides with copies of its own. The self check matters because the clear would
// destroy the nuclides about to be copied; a null source leaves this one unchanged.
void TStandartSource::CopyFrom(const TStandartSource* Source)
{
    if (!Source || Source == this)
        return;
    SourceName = Source->SourceName;
    Mass = Source->Mass;
    FNuclides.clear();
    for (const auto& n : Source->FNuclides)
        FNuclides.push_back(TSourceNuclide::Copy(n.get()));
}

void TStandartSource::AddNuclide(std::unique_ptr<TSourceNuclide> Nuclide)
{
    if (Nuclide)
        FNuclides.push_back(std::move(Nuclide));
}

// A null nuclide is ignored before the index is looked at, so only a real one can cause the index
// exception.
void TStandartSource::InsertNuclide(int Ind, std::unique_ptr<TSourceNuclide> Nuclide)
{
    if (Nuclide)
        InsertAt(FNuclides, Ind, std::move(Nuclide));
}

// Goes through AddNuclide one by one, so null elements of the vector are left out.
void TStandartSource::AddNuclides(std::vector<std::unique_ptr<TSourceNuclide>> Nuclides)
{
    for (auto& n : Nuclides)
        AddNuclide(std::move(n));
}

// Deletes every nuclide of that name, whereas GetNuclideByName returns only the last. To remove
// one of several duplicates, use RemoveNuclide.
void TStandartSource::DeleteNuclide(const QString& NuclideName)
{
    std::erase_if(FNuclides, [&](const auto& n) { return SameTextLatin(n->Name, NuclideName); });
}

// Destroys the nuclide it finds, so the caller's pointer must not be used after a result of true.
// A result of false means the object was not in this source and still exists as before.
bool TStandartSource::RemoveNuclide(const TSourceNuclide* Nuclide)
{
    return std::erase_if(FNuclides, [&](const auto& n) { return n.get() == Nuclide; }) > 0;
}

int TStandartSource::IndexOfNuclide(const TSourceNuclide* Nuclide) const
{
    return IndexOfItem(FNuclides, Nuclide);
}

TSourceNuclide* TStandartSource::GetNuclideByIdx(int Idx) const
{
    return ItemAt(FNuclides, Idx);
}

TSourceNuclide* TStandartSource::GetNuclideByName(const QString& Name) const
{
    return ItemAt(FNuclides, LastIndexOf(FNuclides, [&](const TSourceNuclide& n) {
                      return SameTextLatin(n.Name, Name);
                  }));
}

void TStandartSource::MoveNuclide(int CurInd, int NewInd)
{
    MoveWithin(FNuclides, CurInd, NewInd);
}

// The final argument selects the last element of a name, which keeps the move in step with
// GetNuclideByName when names repeat.
void TStandartSource::MoveNuclideByName(const QString& Source, const QString& Target, EEAttachMode AttachMode)
{
    MoveByName(
        FNuclides, Source, Target, AttachMode,
        [](const TSourceNuclide& n, const QString& name) { return SameTextLatin(n.Name, name); }, true);
}

// ---- TSourceSet

TSourceSet::TSourceSet(const QString& SetName, const QString& Geometry, const QString& Material, double Mass,
                       double Volume, double Thick, double dThick, double Date, TActivityUnit Unit)
    : SetName(SetName), Geometry(Geometry), Material(Material), Volume(Volume), Mass(Mass),
      ActivityUnit(Unit), Thick(Thick), dThick(dThick)
{
    // The setter splits the value into FDate and FTime, so the rule for dates is kept in one
    // place.
    SetAttDate(Date);
}

std::unique_ptr<TSourceSet> TSourceSet::Copy(const TSourceSet* Set)
{
    // These arguments matter only when Set is null: the result is then a nameless set with mass
    // and volume -1. Otherwise CopyFrom overwrites them all.
    auto copy =
        std::make_unique<TSourceSet>(QString(), QString(), QString(), -1, -1, 0, 0, 0, TActivityUnit::auBq);
    copy->CopyFrom(Set);
    return copy;
}

// Fields are copied one by one, so a new field has to be added here too or copies will lose it.
// Date and time are taken directly, without a round trip through AttDate.
void TSourceSet::CopyFrom(const TSourceSet* Set)
{
    if (!Set || Set == this)
        return;
    SetName = Set->SetName;
    Geometry = Set->Geometry;
    Material = Set->Material;
    Volume = Set->Volume;
    Mass = Set->Mass;
    Thick = Set->Thick;
    dThick = Set->dThick;
    FDate = Set->FDate;
    FTime = Set->FTime;
    ActivityUnit = Set->ActivityUnit;
    FSources.clear();
    for (const auto& s : Set->FSources)
        FSources.push_back(TStandartSource::Copy(s.get()));
}

double TSourceSet::AttDate() const
{
    // A date before 30 Dec 1899 counts its time of day towards the past, as the date-time type does.
    return FDate >= 0 ? FDate + FTime : FDate - FTime;
}

// Splits the value into whole days and a non-negative part of a day, the form AttDate puts
// together again. 1.25 is stored as 1 and 0.25, and -1.25 as -1 and 0.25, which AttDate joins as
// -1 - 0.25.
void TSourceSet::SetAttDate(double Value)
{
    FDate = std::trunc(Value);
    FTime = std::fabs(Value - FDate);
}

void TSourceSet::AddSource(std::unique_ptr<TStandartSource> Source)
{
    if (Source)
        FSources.push_back(std::move(Source));
}

void TSourceSet::InsertSource(int Ind, std::unique_ptr<TStandartSource> Source)
{
    if (Source)
        InsertAt(FSources, Ind, std::move(Source));
}

void TSourceSet::AddSources(std::vector<std::unique_ptr<TStandartSource>> Sources)
{
    for (auto& s : Sources)
        AddSource(std::move(s));
}

// Deletes every source of that name. Source names are compared with SameTextAnyCase, nuclide names
// with SameTextLatin, so the two levels need not match text in the same way.
void TSourceSet::DeleteSource(const QString& SourceName)
{
    std::erase_if(FSources, [&](const auto& s) { return SameTextAnyCase(s->SourceName, SourceName); });
}

// Identifies the source by address, so others of the same name stay. The source and its nuclides
// are destroyed.
bool TSourceSet::RemoveSource(const TStandartSource* Source)
{
    return std::erase_if(FSources, [&](const auto& s) { return s.get() == Source; }) > 0;
}

int TSourceSet::IndexOfSource(const TStandartSource* Source) const
{
    return IndexOfItem(FSources, Source);
}

TStandartSource* TSourceSet::GetSourceByIndex(int Idx) const
{
    return ItemAt(FSources, Idx);
}

// Returns the last source of that name, or nullptr if there is none.
TStandartSource* TSourceSet::GetSourceByName(const QString& Name) const
{
    return ItemAt(FSources, LastIndexOf(FSources, [&](const TStandartSource& s) {
                      return SameTextAnyCase(s.SourceName, Name);
                  }));
}

void TSourceSet::MoveSource(int CurInd, int NewInd)
{
    MoveWithin(FSources, CurInd, NewInd);
}

void TSourceSet::MoveSourceByName(const QString& Source, const QString& Target, EEAttachMode AttachMode)
{
    MoveByName(
        FSources, Source, Target, AttachMode,
        [](const TStandartSource& s, const QString& name) { return SameTextAnyCase(s.SourceName, name); },
        true);
}

// ---- TSourceStorage

std::unique_ptr<TSourceStorage> TSourceStorage::Copy(const TSourceStorage* Storage)
{
    auto copy = std::make_unique<TSourceStorage>();
    copy->CopyFrom(Storage);
    return copy;
}

// Takes over the file name and Sigma along with copies of the sets. A null storage, or this one
// itself, changes nothing.
void TSourceStorage::CopyFrom(const TSourceStorage* Storage)
{
    if (!Storage || Storage == this)
        return;
    FFileName = Storage->FFileName;
    Sigma = Storage->Sigma;
    FSets.clear();
    for (const auto& s : Storage->FSets)
        FSets.push_back(TSourceSet::Copy(s.get()));
}

// Empties the sets and forgets the file name, but Sigma keeps its value.
void TSourceStorage::Clear()
{
    FSets.clear();
    FFileName.clear();
}

void TSourceStorage::AddSet(std::unique_ptr<TSourceSet> Set)
{
    if (Set)
        FSets.push_back(std::move(Set));
}

// A position equal to the number of sets appends; one beyond it throws, unless Set is null, which
// is ignored.
void TSourceStorage::InsertSet(int Ind, std::unique_ptr<TSourceSet> Set)
{
    if (Set)
        InsertAt(FSets, Ind, std::move(Set));
}

void TSourceStorage::DeleteSet(const QString& SetName)
{
    std::erase_if(FSets, [&](const auto& s) { return SameTextAnyCase(s->SetName, SetName); });
}

// Destroys the set with all its sources and nuclides, so pointers into any of them end here.
bool TSourceStorage::RemoveSet(const TSourceSet* Set)
{
    return std::erase_if(FSets, [&](const auto& s) { return s.get() == Set; }) > 0;
}

int TSourceStorage::IndexOfSet(const TSourceSet* Set) const
{
    return IndexOfItem(FSets, Set);
}

TSourceSet* TSourceStorage::GetSetByIndex(int Idx) const
{
    return ItemAt(FSets, Idx);
}

// Returns the first set of that name, unlike the lookups of sources and nuclides, which return the
// last.
TSourceSet* TSourceStorage::GetSetByName(const QString& Name) const
{
    return ItemAt(FSets,
                  FirstIndexOf(FSets, [&](const TSourceSet& s) { return SameTextAnyCase(s.SetName, Name); }));
}

void TSourceStorage::MoveSet(int CurInd, int NewInd)
{
    MoveWithin(FSets, CurInd, NewInd);
}

// Passes false so that repeated names resolve to the first set, the one GetSetByName returns.
void TSourceStorage::MoveSetByName(const QString& SourceName, const QString& TargetName,
                                   EEAttachMode AttachMode)
{
    MoveByName(
        FSets, SourceName, TargetName, AttachMode,
        [](const TSourceSet& s, const QString& name) { return SameTextAnyCase(s.SetName, name); }, false);
}
