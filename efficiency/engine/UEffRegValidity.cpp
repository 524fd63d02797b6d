// Which lines of the efficiency sections count: validity of lines and sections, the filters by
// geometry, material, detector, energy range and uncertainty, deleting, value ranges for the plot,
// the points of an efficiency entry, the chi-square of a fitted entry and the numbering of the
// relative nuclide groups.

#include "UEffRegTypes.h"

#include "LEfficiency.h"
#include "LFormatNIVO.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace effreg {

namespace {

// A section without lines has neither a valid nor a non-valid one, so this and HasNonValidLine are
// not opposites: an empty section answers false to both, a section with mixed lines true to both.
bool HasValidLine(const TSection& s)
{
    return std::any_of(s.Nuclide.LinesList.begin(), s.Nuclide.LinesList.end(),
                       [](const auto& l) { return l->Valid; });
}

bool HasNonValidLine(const TSection& s)
{
    return std::any_of(s.Nuclide.LinesList.begin(), s.Nuclide.LinesList.end(),
                       [](const auto& l) { return !l->Valid; });
}

// Removes Value from a filter list after the last section showing it was switched off: a list of
// fewer than two entries is emptied, otherwise the first entry Match accepts is deleted.
void DropFromFilter(std::optional<QStringList>& List, const std::function<bool(const QString&)>& Match)
{
    if (!List)
        return;
    if (List->size() < 2) {
        // The list stays created but empty, which FilteringLines reads as letting nothing through.
        // Resetting the optional instead would mean the opposite, since a missing list lets
        // everything through.
        List->clear();
        return;
    }
    for (int i = 0; i < List->size(); ++i)
        if (Match((*List)[i])) {
            // Leaves right after the removal because the later entries have moved down; a second
            // entry that also matches stays in the list.
            List->removeAt(i);
            return;
        }
}

double Extremum(const TSections& Sections, bool Max, bool ValidOnly, double (*Value)(const TNuclLine&))
{
    if (Sections.empty())
        return 0;
    // The flag makes the first accepted value the starting point whatever its sign. For the
    // logarithms -3.2 and -1.5 a maximum started from 0 would stay 0 instead of giving -1.5.
    // Callers also get 0 when no line qualifies, so 0 alone does not prove that a line was found.
    bool found = false;
    double result = 0;
    for (const auto& s : Sections)
        for (const auto& l : s->Nuclide.LinesList) {
            if (ValidOnly && !l->Valid)
                continue;
            const double v = Value(*l);
            if (!found || (Max ? v > result : v < result)) {
                result = v;
                found = true;
            }
        }
    return found ? result : 0;
}

} // namespace

void TEffEngine::SetLineValidValue(double Energy, double EffReg, int SectNo, bool Valid)
{
    for (auto& s : EffNuclideList) {
        if (s->SectNo != SectNo)
            continue;
        // Energy and efficiency are compared exactly, so callers must pass the values as read from
        // the line, not rounded ones. The break ends only the search in this section: of two
        // identical lines in it, just the first changes.
        for (auto& l : s->Nuclide.LinesList)
            if (l->LibEnergy() == Energy && l->EffReg() == EffReg) {
                l->Valid = Valid;
                break;
            }
    }
}

void TEffEngine::SetNuclValidValue(int SectNo, bool Valid)
{
    if (TSection* s = SectionByNoOrIndex(SectNo))
        for (auto& l : s->Nuclide.LinesList)
            l->Valid = Valid;
}

bool TEffEngine::CheckNuclValidValue(int ASectNo) const
{
    // The argument is used as a position in EffNuclideList and is not compared with the section's
    // own SectNo, unlike in SetLineValidValue. A position outside the list gives false.
    return ASectNo >= 0 && ASectNo < static_cast<int>(EffNuclideList.size()) &&
           HasValidLine(*EffNuclideList[static_cast<std::size_t>(ASectNo)]);
}

bool TEffEngine::CheckNuclNonValidValue(int ASectNo) const
{
    return ASectNo >= 0 && ASectNo < static_cast<int>(EffNuclideList.size()) &&
           HasNonValidLine(*EffNuclideList[static_cast<std::size_t>(ASectNo)]);
}

bool TEffEngine::CheckNuclValidValue() const
{
    return std::any_of(EffNuclideList.begin(), EffNuclideList.end(),
                       [](const auto& s) { return HasValidLine(*s); });
}

bool TEffEngine::CheckNuclNonValidValue() const
{
    return std::any_of(EffNuclideList.begin(), EffNuclideList.end(),
                       [](const auto& s) { return HasNonValidLine(*s); });
}

bool TEffEngine::DeleteNuclidesManual(const QString& FGeometry, const QString& FDetector,
                                      const TMaterial& FMaterial)
{
    bool result = false;
    // A section counts as shown while at least one of its lines is valid, so the lines must be
    // switched off before this method is called; otherwise their geometry, detector and material
    // still look in use and the filters stay as they are.
    auto shown = [this](const std::function<bool(const TSection&)>& Same) {
        return std::any_of(EffNuclideList.begin(), EffNuclideList.end(),
                           [&](const auto& s) { return Same(*s) && HasValidLine(*s); });
    };
    if (!shown([&](const TSection& s) {
            return s.CommonData.Geometry.compare(FGeometry, Qt::CaseInsensitive) == 0;
        })) {
        DropFromFilter(ValidGeometry, [&](const QString& e) { return e == FGeometry; });
        result = true;
    }
    if (!shown([&](const TSection& s) {
            return s.CommonData.Detector.compare(FDetector, Qt::CaseInsensitive) == 0;
        })) {
        DropFromFilter(ValidDetector, [&](const QString& e) { return e == FDetector; });
        result = true;
    }
    if (!shown([&](const TSection& s) { return SameMaterialName(s.CommonData.Material, FMaterial); })) {
        const QString& ru = FMaterial.ShortNameRu();
        const QString& en = FMaterial.ShortNameEn();
        // AddNuclidesManual stores one name, chosen by language, so both names are compared here.
        // A material with neither name is stored as NotEssential, hence the third case.
        DropFromFilter(ValidMaterial, [&](const QString& e) {
            return e == ru || e == en || (e == NotEssential && ru.isEmpty() && en.isEmpty());
        });
        result = true;
    }
    return result;
}

bool TEffEngine::AddNuclidesManual(const QString& FGeometry, const QString& FDetector,
                                   const TMaterial& FMaterial, const QString& Lang)
{
    bool result = false;
    // Creating a list changes its meaning: missing, it admits everything; once it exists,
    // FilteringLines admits only what it names. The entries below must therefore follow, or the
    // next filtering would switch off every section.
    if (!ValidGeometry)
        ValidGeometry.emplace();
    if (!ValidDetector)
        ValidDetector.emplace();
    if (!ValidMaterial)
        ValidMaterial.emplace();
    if (!ValidGeometry->contains(FGeometry)) {
        ValidGeometry->append(FGeometry);
        result = true;
    }
    if (!ValidDetector->contains(FDetector)) {
        ValidDetector->append(FDetector);
        result = true;
    }
    const bool named = std::any_of(ValidMaterial->begin(), ValidMaterial->end(),
                                   [&](const QString& e) { return MaterialHasName(FMaterial, e); });
    if (!named) {
        const QString& name =
            FMaterial.ShortName(Lang.contains(QStringLiteral("Russian"), Qt::CaseInsensitive));
        ValidMaterial->append(name.isEmpty() ? NotEssential : name);
        result = true;
    }
    return result;
}

bool TEffEngine::FilteringLines(int SectNo, double MaxDEff, double MinEng, double MaxEng)
{
    if (EffNuclideList.empty())
        return false;
    // Each run starts from all lines valid, so marks set by hand through SetLineValidValue or
    // SetNuclValidValue are lost, and widening a filter brings lines back.
    for (auto& s : EffNuclideList)
        for (auto& l : s->Nuclide.LinesList)
            l->Valid = true;
    for (auto& s : EffNuclideList) {
        // A filter list the form has not created lets everything through.
        const bool geometryOk = !ValidGeometry || ValidGeometry->contains(s->CommonData.Geometry);
        const bool materialOk =
            !ValidMaterial ||
            std::any_of(ValidMaterial->begin(), ValidMaterial->end(),
                        [&](const QString& e) { return MaterialHasName(s->CommonData.Material, e); });
        const bool detectorOk =
            !ValidDetector || ValidDetector->contains(s->CommonData.Detector, Qt::CaseInsensitive);
        // All three filters must accept the section. A rejected one skips the uncertainty test as
        // well, so its lines keep the Filtred marks of an earlier run.
        if (!(geometryOk && materialOk && detectorOk)) {
            for (auto& l : s->Nuclide.LinesList)
                l->Valid = false;
            continue;
        }
        for (auto& l : s->Nuclide.LinesList) {
            if (l->LibEnergy() < MinEng || l->LibEnergy() > MaxEng)
                l->Valid = false;
            // With -1 the limit applies to every accepted section and a line exactly at the limit
            // stays; with a section number it applies to that section alone and a line at the
            // limit goes. For a limit of 5, an uncertainty of 5 passes in the first case and is
            // filtered in the second.
            if (SectNo == -1)
                l->Filtred = l->DEffReg() > MaxDEff;
            else if (SectNo == s->SectNo)
                l->Filtred = l->DEffReg() >= MaxDEff;
        }
    }
    // Filtred outlives a single call, which is why it is applied in a separate pass over all
    // sections. After a run with -1 and limit 10, then one for section 2 with limit 5, the
    // accepted sections other than 2 are still held to 10.
    for (auto& s : EffNuclideList)
        for (auto& l : s->Nuclide.LinesList)
            if (l->Filtred && l->Valid)
                l->Valid = false;
    return true;
}

void TEffEngine::DeleteNonValid()
{
    // Lines go first, so that sections emptied by this step are caught by the second one.
    for (auto& s : EffNuclideList)
        std::erase_if(s->Nuclide.LinesList, [](const auto& l) { return !l->Valid; });
    std::erase_if(EffNuclideList, [](const auto& s) { return s->Nuclide.LinesList.empty(); });
}

void TEffEngine::DeleteLine(double Energy, double EffReg, int SectNo)
{
    for (std::size_t i = 0; i < EffNuclideList.size(); ++i) {
        TSection& s = *EffNuclideList[i];
        if (s.SectNo != SectNo)
            continue;
        auto& lines = s.Nuclide.LinesList;
        auto it = std::find_if(lines.begin(), lines.end(), [&](const auto& l) {
            return l->LibEnergy() == Energy && l->EffReg() == EffReg;
        });
        if (it == lines.end())
            continue;
        lines.erase(it);
        if (lines.empty()) {
            // Dropping the section destroys the object that s and lines refer to and shifts the
            // list, so the loop must not go on.
            DeleteNuclide(SectNo);
            return;
        }
    }
}

void TEffEngine::DeleteNuclide(int SectNo)
{
    auto it = std::find_if(EffNuclideList.begin(), EffNuclideList.end(),
                           [&](const auto& s) { return s->SectNo == SectNo; });
    if (it != EffNuclideList.end())
        EffNuclideList.erase(it);
}

void TEffEngine::RestoreDeleteLine(double Energy)
{
    for (auto& l : NuclLinesList) {
        if (l->LibEnergy() != Energy)
            continue;
        // Every line of this energy is released from the efficiency. The name and library
        // intensity are wiped only when AprIdent is not set; otherwise they are kept.
        l->IfIdent = false;
        l->AddToEff = false;
        if (!l->AprIdent) {
            l->NuclName.clear();
            l->LibIntensity = 0;
        }
    }
}

double TEffEngine::ExtremumValidLgLibEn(bool Max) const
{
    return Extremum(EffNuclideList, Max, true, [](const TNuclLine& l) { return l.LgLibEnergy(); });
}

double TEffEngine::ExtremumValidLgEfReg(bool Max) const
{
    return Extremum(EffNuclideList, Max, true, [](const TNuclLine& l) { return l.LgEffReg(); });
}

double TEffEngine::ExtremumValidLgEffError(bool Max) const
{
    return Extremum(EffNuclideList, Max, true, [](const TNuclLine& l) { return l.LgDEffReg(); });
}

double TEffEngine::ExtremumLibEn(bool Max) const
{
    return Extremum(EffNuclideList, Max, false, [](const TNuclLine& l) { return l.LibEnergy(); });
}

double TEffEngine::ExtremumdEff(bool Max) const
{
    return Extremum(EffNuclideList, Max, false, [](const TNuclLine& l) { return l.DEffReg(); });
}

void TEffEngine::AddEffPointsToEntry(TEffEntry& AEntry, double ASigma, const QString& ALang)
{
    bool edgeCorrected = false, containerCorrected = false;
    double edgeEnergy = 0, edgeCoefficient = 1;
    const bool edgePossible = CanCorrectionEdge(edgeCorrected, edgeEnergy, edgeCoefficient);
    const bool edgeRemoved = edgePossible && edgeCorrected;
    // The container's correction comes off first: it may need the materials database and throws
    // with nothing changed.
    const bool containerChanged = CanCorrectionContainer(containerCorrected) && containerCorrected;
    if (containerChanged)
        CorrectionContainer(ALang, false);
    if (edgeRemoved)
        SkipCorrectionEdge();

    for (const auto& s : EffNuclideList)
        for (const auto& l : s->Nuclide.LinesList)
            if (l->Valid)
                AEntry.EffPoints().AddPoint(l->LibEnergy(), l->EffReg(), l->DEffReg() * ASigma, l->NuclName,
                                            l->Area, l->DArea * ASigma, l->LibIntensity);

    // The points were taken with the corrections off; now they are put back in reverse order, edge
    // before container, so the engine's lines end up corrected as before. The entry receives the
    // edge energy and coefficient separately, because its points do not contain that correction.
    if (edgeRemoved) {
        CorrectionEdge();
        AEntry.SetEdgeCorrectionCoefficient(edgeEnergy, edgeCoefficient);
    }
    if (containerChanged)
        CorrectionContainer(ALang, true, true);
}

// Returns -1 whenever no value can be formed: no zones, no valid line strictly inside them, a
// residual that cannot be computed, or too few points for the coefficients.
long double TEffEngine::ChiSguare(const TEffEntry& AEntry) const
{
    if (ZonesList.Count() == 0)
        return -1;
    const double min = ZonesList.Min(), max = ZonesList.Max();
    std::vector<const TNuclLine*> inside, all;
    bool outside = false;
    for (const auto& s : EffNuclideList)
        for (const auto& l : s->Nuclide.LinesList) {
            if (!l->Valid)
                continue;
            all.push_back(l.get());
            // A line exactly on Min or Max is neither outside nor inside; it appears only in the
            // full list.
            if (l->LgLibEnergy() < min || l->LgLibEnergy() > max)
                outside = true;
            if (min < l->LgLibEnergy() && l->LgLibEnergy() < max)
                inside.push_back(l.get());
        }
    const long double n = static_cast<long double>(inside.size());
    if (inside.empty())
        return -1;

    // Sum of squared normalised residuals; nothing when a line has no uncertainty or the curve
    // gives no positive efficiency there.
    auto chi2 = [&AEntry](const std::vector<const TNuclLine*>& Lines, long double& Sum) {
        Sum = 0;
        for (const TNuclLine* l : Lines) {
            double eff = 0, deff = 0;
            try {
                AEntry.Dovazovizi(l->LgLibEnergy(), eff, deff);
            } catch (const std::exception&) {
                return false;
            }
            if (!(eff > 0) || l->LgDEffReg() == 0)
                return false;
            // Residual in units of the line's own uncertainty, on the lg scale. A curve value of
            // 0.01 gives -2; against a line at -2.1 with uncertainty 0.05 the residual is 2 and
            // adds 4 to the sum.
            const long double r =
                (std::log10(static_cast<long double>(eff)) - l->LgEffReg()) / l->LgDEffReg();
            Sum += r * r;
        }
        return true;
    };
    auto rounded = [](long double Value) { return std::round(Value * 1e5L) / 1e5L; };

    long double sum = 0, denominator = 0;
    if (ZonesList.Count() == 1) {
        const TZone& z = *ZonesList.GetZone(0);
        if (!chi2(inside, sum))
            return -1;
        // PointsCount comes from the zone, not from the lines gathered above, so it must be up to
        // date before the call. With 10 points and power 3 this gives 8.
        denominator = static_cast<long double>(z.PointsCount()) - z.Power() + 1;
    } else {
        long double S = 0, weighted = 0;
        for (int i = 0; i < ZonesList.Count(); ++i) {
            S += ZonesList.GetZone(i)->PointsCount();
            weighted +=
                static_cast<long double>(ZonesList.GetZone(i)->Power()) * ZonesList.GetZone(i)->PointsCount();
        }
        if (S == 0)
            return -1;
        // Mean power weighted by the points of each zone: powers 3 and 5 with 10 and 30 points
        // give (30 + 150) / 40 = 4.5. With 40 lines inside, the denominator is then 36.5.
        const long double pMean = weighted / S;
        // With no line beyond the bounds, lines lying exactly on them join the sum, while n still
        // counts only those strictly inside.
        if (!chi2(outside ? inside : all, sum))
            return -1;
        denominator = n - pMean + 1;
    }
    // No degrees of freedom: the chi-square per degree of freedom cannot be formed.
    if (!(denominator > 0))
        return -1;
    return rounded(sum / denominator);
}

// Returns -1 when no section with a valid line is absolute (RelativeNucl 1), 1 when absolute and
// relative ones occur together, and 0 when all of them are absolute.
int TEffEngine::CheckRelativeNucls()
{
    if (EffNuclideList.empty())
        return -1;
    bool absolute = false, relative = false;
    int next = 2;
    for (auto& s : EffNuclideList) {
        if (!HasValidLine(*s))
            continue;
        if (s->Nuclide.RelativeNucl == 1) {
            absolute = true;
        } else {
            // Numbers follow list order and replace earlier ones, even when the result is -1: 1,
            // 0, 0 becomes 1, 2, 3. Sections without a valid line are skipped and keep their old
            // number.
            s->Nuclide.RelativeNucl = static_cast<std::uint8_t>(next++);
            relative = true;
        }
    }
    if (!absolute)
        return -1;
    return relative ? 1 : 0;
}

} // namespace effreg
