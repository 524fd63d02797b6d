/*
 * Offers the materials and densities a recalculation may use and hands the chosen pair to the
 * engine. The constructor and ChooseMaterial both gather densities through SectionDensities,
 * settle the first density as the text and finish with Evaluate, the one place that sets
 * FRecalcEnabled to its verdict. FMaterialName is what was picked, FMaterial the record that
 * should back it; the two can differ, and Recalc goes ahead only when they agree and the density
 * text reads as a number above 0.
 */
#include "EfMaterialsRecalc.h"

#include "DbLink.h"
#include "DovazSession.h"
#include "LFormatNIVO.h"
#include "LMaterialsDataModule.h"
#include "NumberFormat.h"

namespace dovaz {

namespace {

QString TextOfDensity(double d)
{
    return FloatToStr(d, TFormatSettings());
}

} // namespace

TMaterialsRecalcLogic::TMaterialsRecalcLogic(TDovazSession& session, int sectNo) : FSession(session), FSectNo(sectNo)
{
    const effreg::TEffEngine& e = session.Engine();
    FMaterials = e.ValidMaterial.value_or(QStringList());
    // Taken before the database names are appended, so it counts just the calculation's own
    // materials at the head of the list.
    FBoldMaterials = FMaterials.size();
    for (const QString& name : session.MaterialsList())
        if (!FMaterials.contains(name, Qt::CaseInsensitive) && name.compare(NotEssential, Qt::CaseInsensitive) != 0)
            FMaterials << name;
    if (FMaterials.isEmpty())
        return;

    // The densities of the first listed material, then the first section's own material density.
    FMaterialName = FMaterials.first();
    SectionDensities(FMaterialName);
    if (!e.EffNuclideList.empty()) {
        FMaterial = e.EffNuclideList.front()->CommonData.Material;
        const QString d = TextOfDensity(FMaterial.Density());
        if (!FDensities.contains(d))
            FDensities << d;
    }
    FDensityText = FDensities.isEmpty() ? QString() : FDensities.first();
    Evaluate();
}

// Appends to FDensities and raises FNumSameMat without resetting either, so ChooseMaterial clears
// both first. Densities are told apart by their text: starting from an empty list, three matching
// sections at 1, 1 and 1.2 give two items, a count of 2 and the index of the third.
int TMaterialsRecalcLogic::SectionDensities(const QString& name)
{
    const effreg::TEffEngine& e = FSession.Engine();
    int last = -1;
    for (int i = 0; i < int(e.EffNuclideList.size()); ++i)
        if (SectionHas(i, name)) {
            const QString d = TextOfDensity(e.EffNuclideList[i]->CommonData.Density);
            if (!FDensities.contains(d)) {
                FDensities << d;
                ++FNumSameMat;
            }
            last = i;
        }
    return last;
}

bool TMaterialsRecalcLogic::SectionHas(int i, const QString& name) const
{
    const TMaterial& m = FSession.Engine().EffNuclideList[i]->CommonData.Material;
    return m.ShortNameRu() == name || m.ShortNameEn() == name;
}

void TMaterialsRecalcLogic::ChooseMaterial(const QString& name)
{
    const effreg::TEffEngine& e = FSession.Engine();
    FMaterialName = name;
    FDensities.clear();
    FNumSameMat = 0;
    const int last = SectionDensities(name);
    if (last < 0) {
        if (e.MaterialsConnected()) {
            try {
                TMaterial m;
                if (m.LoadFromDB(name, *e.MaterialsDb->matConnection(), e.MaterialsDb->absConnection(), false)) {
                    const QString d = TextOfDensity(m.Density());
                    if (!FDensities.contains(d))
                        FDensities << d;
                    // Replaced only after a successful load; otherwise the earlier record stays
                    // and Evaluate compares the new name with that one.
                    FMaterial = std::move(m);
                }
            } catch (const EDatabaseUnreachable&) {
                throw; // the server away is told by the command that asked
            } catch (const std::exception&) {
                // A material the database cannot give (its rows unreadable) offers no density.
            }
        }
    } else {
        FMaterial = e.EffNuclideList[last]->CommonData.Material;
        const QString d = TextOfDensity(FMaterial.Density());
        if (!FDensities.contains(d))
            FDensities << d;
    }
    FDensityText = FDensities.isEmpty() ? QString() : FDensities.first();
    Evaluate();
}

void TMaterialsRecalcLogic::SetDensityText(const QString& text)
{
    FDensityText = text;
    Evaluate();
}

void TMaterialsRecalcLogic::Evaluate()
{
    // Only a named material whose loaded record matches the choice, and a density above 0.
    double d = 0;
    const bool named = !FMaterialName.isEmpty() && FMaterialName.compare(NotEssential, Qt::CaseInsensitive) != 0 &&
                       (FMaterial.ShortNameRu() == FMaterialName || FMaterial.ShortNameEn() == FMaterialName);
    // Parsed with the same default format settings that TextOfDensity writes with, so an offered
    // density reads back; "0" parses but leaves the flag off.
    FRecalcEnabled = named && TryStrToFloat(FDensityText.trimmed(), d, TFormatSettings()) && d > 0;
}

bool TMaterialsRecalcLogic::Recalc()
{
    // Decided afresh from the current fields, because ChooseMaterial can leave by an exception
    // before it reaches its own Evaluate.
    Evaluate();
    if (!FRecalcEnabled)
        return false;
    double d = 0;
    TryStrToFloat(FDensityText.trimmed(), d, TFormatSettings());
    FSession.Engine().RecalcToMaterial(FMaterial, d, FSectNo);
    return true;
}

} // namespace dovaz
