/*
 * Copies, resets and searches the calculation document and loads its source file and materials.
 * The document owns its sections, a section its nuclide and a nuclide its lines, so copying runs
 * down this chain and ends in TNuclLine::Copy, which gives the copy lines of its own.
 * Identification is undone on the measured lines, while sections are found by number, which need
 * not match their position once some have been removed. Loading goes through a temporary object
 * first, so a half-read result does not reach the document.
 */
#include "UEffRegTypes.h"

#include "LFormatNIVO.h"
#include "LMaterialsDataModule.h"
#include "NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace effreg {

// ---- TNuclLine

std::unique_ptr<TNuclLine> TNuclLine::Copy(const TNuclLine* ANuclLine)
{
    if (!ANuclLine)
        throw EArgumentNil();
    auto copy = std::make_unique<TNuclLine>(*ANuclLine);
    // Copies of nuclides, sections and whole documents get their lines through here, so none of
    // them starts with selected lines.
    copy->Selected = false;
    return copy;
}

double TNuclLine::LgLibEnergy() const
{
    // Avoids the minus infinity of log10(0). The result 0 is therefore ambiguous, as 1 keV gives
    // it too; 1000 keV gives 3.
    return FLibEnergy == 0 ? 0.0 : std::log10(FLibEnergy);
}

double TNuclLine::LgEffReg() const
{
    // An efficiency of 0.01 gives -2. A result of 0 means either no efficiency or an efficiency of
    // exactly 1.
    return FEffReg == 0 ? 0.0 : std::log10(FEffReg);
}

// ---- TNuclide

TNuclide::TNuclide()
{
    // Every nuclide gets its own draw; the colour only tells sections apart on the plot.
    std::random_device seed;
    std::mt19937 generator(seed());
    std::uniform_int_distribution<int> channel(0, 249);
    const int r = channel(generator), g = channel(generator), b = channel(generator);
    Color = RGBColor(r, g, b);
}

// Written out because a list of owned lines cannot be copied by the language. A field added to the
// class must be added here and in the assignment, or copies silently get its default. The colour
// is taken over, not drawn again.
TNuclide::TNuclide(const TNuclide& Other)
    : Expand(Other.Expand), NuclName(Other.NuclName), Activity(Other.Activity), DActivity(Other.DActivity),
      Mass(Other.Mass), IfIdent(Other.IfIdent), RelativeNucl(Other.RelativeNucl), Color(Other.Color)
{
    LinesList.reserve(Other.LinesList.size());
    // TNuclLine::Copy throws for a null entry, so a list that holds one cannot be copied.
    for (const auto& l : Other.LinesList)
        LinesList.push_back(TNuclLine::Copy(l.get()));
}

TNuclide& TNuclide::operator=(const TNuclide& Other)
{
    if (this != &Other) {
        // The full copy is made first: if copying a line throws, this nuclide is still unchanged.
        TNuclide copy(Other);
        Expand = copy.Expand;
        NuclName = copy.NuclName;
        Activity = copy.Activity;
        DActivity = copy.DActivity;
        Mass = copy.Mass;
        IfIdent = copy.IfIdent;
        RelativeNucl = copy.RelativeNucl;
        Color = copy.Color;
        LinesList = std::move(copy.LinesList);
    }
    return *this;
}

std::unique_ptr<TNuclide> TNuclide::Copy(const TNuclide* ANuclide)
{
    if (!ANuclide)
        throw EArgumentNil();
    return std::make_unique<TNuclide>(*ANuclide);
}

void TNuclide::Clear()
{
    // Expand is left as it is, and the colour becomes 0 instead of a new random one.
    NuclName.clear();
    Activity = DActivity = Mass = 0;
    IfIdent = false;
    RelativeNucl = 1;
    Color = 0;
    LinesList.clear();
}

// ---- TSection

TSection::TSection(const TSection& Other) = default;
// Memberwise, yet the lines are not shared, because TNuclide's own assignment copies them.
TSection& TSection::operator=(const TSection& Other) = default;

std::unique_ptr<TSection> TSection::Copy(const TSection* ASection)
{
    if (!ASection)
        throw EArgumentNil();
    return std::make_unique<TSection>(*ASection);
}

void TSection::SetSelNucl(bool Sel)
{
    for (auto& l : Nuclide.LinesList)
        l->Selected = Sel;
}

// ---- TEffEngine

TEffEngine::TEffEngine(const QString& ALaunchDir)
    : SourceSets(std::make_unique<TSourceStorage>()),
      NonCorrectNuclLibrary(std::make_unique<TLibrary>(QStringLiteral("Library")))
{
    // NuclLibrary is still null at this point, unlike NonCorrectNuclLibrary, so code that uses it
    // must test it first.
    CommonData.LaunchDir = ALaunchDir;
}

namespace {

// Null stays null, which lets a copied document still say that no library was loaded.
std::unique_ptr<TLibrary> CopyLibrary(const TLibrary* Library)
{
    if (!Library)
        return nullptr;
    auto copy = std::make_unique<TLibrary>(Library->Name);
    copy->CopyFrom(Library);
    return copy;
}

} // namespace

// The colour scheme of the copy stays null, so destroying an undo copy does not write the settings
// file. The materials database is not owned, and both documents point to the same one.
TEffEngine::TEffEngine(const TEffEngine& Other)
    : EffState(Other.EffState), ZonesList(Other.ZonesList),
      SourceSets(TSourceStorage::Copy(Other.SourceSets.get())),
      // The form creates the filter lists on its own document; a copy always has all six.
      GeometrList(Other.GeometrList.value_or(QStringList())),
      ValidGeometry(Other.ValidGeometry.value_or(QStringList())),
      MaterialList(Other.MaterialList.value_or(QStringList())),
      ValidMaterial(Other.ValidMaterial.value_or(QStringList())),
      DetectorList(Other.DetectorList.value_or(QStringList())),
      ValidDetector(Other.ValidDetector.value_or(QStringList())), CommonData(Other.CommonData),
      NuclLibrary(CopyLibrary(Other.NuclLibrary.get())),
      NonCorrectNuclLibrary(CopyLibrary(Other.NonCorrectNuclLibrary.get())), MaterialsDb(Other.MaterialsDb)
{
    // A copy has an uncorrected library even when the source had none; NuclLibrary, in contrast,
    // may stay null.
    if (!NonCorrectNuclLibrary)
        NonCorrectNuclLibrary = std::make_unique<TLibrary>(QStringLiteral("Library"));
    NuclLinesList.reserve(Other.NuclLinesList.size());
    for (const auto& l : Other.NuclLinesList)
        NuclLinesList.push_back(TNuclLine::Copy(l.get()));
    EffNuclideList.reserve(Other.EffNuclideList.size());
    for (const auto& s : Other.EffNuclideList)
        EffNuclideList.push_back(TSection::Copy(s.get()));
    if (Other.FDeclareSs)
        FDeclareSs = TSourceStorage::Copy(Other.FDeclareSs.get());
}

TEffEngine::~TEffEngine()
{
    // Only a scheme of type stLoad is written back. Exceptions must not leave this block, because
    // one that escapes a destructor ends the program.
    if (ColorScheme && ColorScheme->SchemeType() == TSchemeType::stLoad) {
        try {
            ColorScheme->SaveSheme();
        } catch (const std::exception&) {
            // The colours are a convenience; a settings file that cannot be written loses them.
        }
    }
}

void TEffEngine::ClearEffNuclidesList()
{
    // Releases the sections from the last to the first. Pointers obtained from SectionByNo are
    // invalid afterwards.
    while (!EffNuclideList.empty())
        EffNuclideList.pop_back();
}

bool TEffEngine::CheckAllEffLines()
{
    if (EffNuclideList.empty())
        return false;
    // The remaining sections keep their numbers, so from here on a number may differ from the
    // position in the list.
    std::erase_if(EffNuclideList, [](const auto& s) { return s->Nuclide.LinesList.empty(); });
    return !EffNuclideList.empty();
}

// Both texts must match exactly, including case. The same nuclide under another section name does
// not count.
bool TEffEngine::FindNuclide(const QString& SectName, const QString& NuclideName) const
{
    return std::any_of(EffNuclideList.begin(), EffNuclideList.end(), [&](const auto& s) {
        return s->Nuclide.NuclName == NuclideName && s->SectName == SectName;
    });
}

void TEffEngine::UnSelNuclides(int SectNo)
{
    // Selects the lines of the section with this number and deselects those of the others. A
    // number that is not in use therefore deselects everything.
    for (auto& s : EffNuclideList)
        s->SetSelNucl(s->SectNo == SectNo);
}

void TEffEngine::ResetIdentification()
{
    for (auto& l : NuclLinesList) {
        l->IfIdent = false;
        l->AddToEff = false;
        // Names that came with the peak stay; the others were given by identification and go with
        // it.
        if (!l->AprIdent)
            l->NuclName.clear();
    }
}

void TEffEngine::ResetIdentificationNotAdd()
{
    for (auto& l : NuclLinesList) {
        // Lines already taken into the efficiencies keep their identification and name, unlike in
        // ResetIdentification.
        if (l->IfIdent && !l->AddToEff) {
            l->IfIdent = false;
            if (!l->AprIdent)
                l->NuclName.clear();
        }
    }
}

double TEffEngine::EssentialValue(const QString& Value)
{
    // This test has to come before the number is parsed, since the text would otherwise end as 0
    // and not as "not given". "12.5" gives 12.5 and "abc" gives 0.
    if (Value.isEmpty() || Value.toLower().contains(NotEssential))
        return -1;
    double v = 0;
    if (TryStrToFloat(Value.trimmed(), v, TFormatSettings()))
        return v;
    return 0;
}

bool TEffEngine::LoadSRCFile()
{
    try {
        auto storage = TSourceStorage::Load(CommonData.SRCFile);
        // The old storage is released only once the new one has been read; pointers into it end
        // here.
        SourceSets = std::move(storage);
        return true;
    } catch (const std::exception&) {
        // The storage of the old file no longer matches SRCFile: the sources tree shows none.
        SourceSets = std::make_unique<TSourceStorage>();
        return false;
    }
}

TSection* TEffEngine::SectionByNo(int SectNo) const
{
    for (const auto& s : EffNuclideList)
        if (s->SectNo == SectNo)
            return s.get();
    return nullptr;
}

// The number goes before the position. With sections numbered 1, 2 and 3, the value 2 gives
// section 2, while 0 matches no number and gives the first in the list.
TSection* TEffEngine::SectionByNoOrIndex(int SectNo) const
{
    if (TSection* s = SectionByNo(SectNo))
        return s;
    if (SectNo >= 0 && SectNo < static_cast<int>(EffNuclideList.size()))
        return EffNuclideList[static_cast<std::size_t>(SectNo)].get();
    return nullptr;
}

int TEffEngine::NextSectNo() const
{
    // Sections numbered 1 and 5 start with 2 + 1 = 3 and end at 6; an empty list gives 1. Gaps are
    // not filled.
    int next = static_cast<int>(EffNuclideList.size()) + 1;
    for (const auto& s : EffNuclideList)
        next = std::max(next, s->SectNo + 1);
    return next;
}

bool TEffEngine::MaterialsConnected() const
{
    return MaterialsDb && MaterialsDb->OpenedDatabase();
}

bool TEffEngine::LoadMaterial(const QString& Text, TMaterial& Material) const
{
    if (!TMaterialsData::UseMaterial(Text))
        return false;
    if (MaterialsConnected()) {
        try {
            TMaterial loaded;
            // Reads into a temporary material, so a failed or interrupted load leaves the caller's
            // material unchanged for the fallback.
            if (loaded.Load(Text, *MaterialsDb->matConnection(), MaterialsDb->absConnection(), false)) {
                Material = std::move(loaded);
                return true;
            }
        } catch (const std::exception&) {
            // A database error: fall back to the text itself below.
        }
    }
    // Without the database the material keeps at least what the text says: a JSON description
    // with its composition, or the name, so that nothing is lost when the file is written again.
    TMaterial named;
    // A text that cannot be read as a description becomes both short names, because
    // MaterialIsNamed needs both to be filled.
    if (!named.LoadFromString(Text, nullptr, nullptr, false)) {
        named.SetShortNameRu(Text);
        named.SetShortNameEn(Text);
    }
    Material = std::move(named);
    return true;
}

double IdentificationWindow(double E, double IdWin)
{
    // The window grows with the root of the energy. With IdWin = 2 keV it is 2 keV at 661 keV and
    // 4 keV at 2644 keV.
    return std::sqrt(E / 661.0) * IdWin;
}

bool MaterialIsNamed(const TMaterial& Material)
{
    const QString& ru = Material.ShortNameRu();
    const QString& en = Material.ShortNameEn();
    if (ru.isEmpty() || en.isEmpty())
        return false;
    // A material is unnamed only if both names say "not essential"; one such name beside a real
    // one still counts as named.
    return !(ru.compare(NotEssential, Qt::CaseInsensitive) == 0 &&
             en.compare(NotEssential, Qt::CaseInsensitive) == 0);
}

} // namespace effreg
