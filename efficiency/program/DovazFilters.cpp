/*
 * Keeps two string lists per filter kind in the engine, the values found in the sections and the
 * values let through, and starts the engine's line filtering. BuildFilterList walks
 * EffNuclideList, taking each section's text from ValueOf and skipping repeats with Holds;
 * SetValidValues stores the user's ticks before calling it. RunFilters hands only a section number
 * and numeric limits to FilteringLines, so the lists must already be up to date in the engine.
 */
#include "DovazFilters.h"

#include "LFormatNIVO.h"

namespace dovaz {

QString MaterialDisplayName(const TMaterial& material, const QString& language)
{
    // The comparison ignores case, so "russian" also selects the Russian name; any other language
    // text asks for the other one.
    const QString& name = material.ShortName(language.compare(QLatin1String("Russian"), Qt::CaseInsensitive) == 0);
    return name.isEmpty() ? NotEssential : name;
}

namespace {

std::optional<QStringList>& AllOf(effreg::TEffEngine& e, TFilterKind kind)
{
    switch (kind) {
    case TFilterKind::Geometry:
        return e.GeometrList;
    case TFilterKind::Detector:
        return e.DetectorList;
    case TFilterKind::Material:
        break;
    }
    return e.MaterialList;
}

std::optional<QStringList>& ValidOf(effreg::TEffEngine& e, TFilterKind kind)
{
    switch (kind) {
    case TFilterKind::Geometry:
        return e.ValidGeometry;
    case TFilterKind::Detector:
        return e.ValidDetector;
    case TFilterKind::Material:
        break;
    }
    return e.ValidMaterial;
}

// Whether a list holds the section's value: geometries and detectors exactly, a material by
// either short name without regard to case.
bool Holds(const QStringList& list, const effreg::TSection& s, TFilterKind kind)
{
    switch (kind) {
    case TFilterKind::Geometry:
        return list.contains(s.CommonData.Geometry);
    case TFilterKind::Detector:
        return list.contains(s.CommonData.Detector);
    case TFilterKind::Material:
        break;
    }
    // Matching either name keeps a list filled in one language usable after the language is
    // switched.
    for (const QString& entry : list)
        if (MaterialHasName(s.CommonData.Material, entry))
            return true;
    return false;
}

QString ValueOf(const effreg::TSection& s, TFilterKind kind, const QString& language)
{
    switch (kind) {
    case TFilterKind::Geometry:
        return s.CommonData.Geometry;
    case TFilterKind::Detector:
        return s.CommonData.Detector;
    case TFilterKind::Material:
        break;
    }
    return MaterialDisplayName(s.CommonData.Material, language);
}

} // namespace

const std::optional<QStringList>& FilterList(const effreg::TEffEngine& engine, TFilterKind kind)
{
    // The cast lets const callers share AllOf; the result goes out as a const reference, so
    // nothing is written through it.
    return AllOf(const_cast<effreg::TEffEngine&>(engine), kind);
}

const std::optional<QStringList>& ValidList(const effreg::TEffEngine& engine, TFilterKind kind)
{
    return ValidOf(const_cast<effreg::TEffEngine&>(engine), kind);
}

void BuildFilterList(effreg::TEffEngine& engine, TFilterKind kind, int mode, const QString& language)
{
    std::optional<QStringList>& all = AllOf(engine, kind);
    std::optional<QStringList>& valid = ValidOf(engine, kind);
    // The previous full list must be copied before it is emptied below: mode 1 needs it to tell a
    // new value from one the user has unticked.
    const QStringList old = mode == 1 && all ? *all : QStringList();
    all = QStringList();
    bool fresh = false;
    if (!valid || mode == 0) {
        valid = QStringList();
        fresh = true;
    }
    for (const auto& s : engine.EffNuclideList) {
        const QString value = ValueOf(*s, kind, language);
        if (!Holds(*all, *s, kind))
            all->append(value);
        if (fresh) {
            // With old list A, B and only A let through, sections A, B, C give A, C in mode 1: B
            // was known and stays out, C is new. Mode 2 leaves just A.
            if (!Holds(*valid, *s, kind))
                valid->append(value);
        } else if (mode == 1 && !Holds(old, *s, kind) && !Holds(*valid, *s, kind)) {
            valid->append(value);
        }
    }
    for (qsizetype i = 0; i < valid->size(); ++i)
        if (!all->contains((*valid)[i])) {
            valid->removeAt(i);
            break;
        }
}

void RefreshFilterLists(effreg::TEffEngine& engine, int mode, const QString& language)
{
    for (const TFilterKind kind : {TFilterKind::Geometry, TFilterKind::Detector, TFilterKind::Material})
        BuildFilterList(engine, kind, mode, language);
}

void SetValidValues(effreg::TEffEngine& engine, TFilterKind kind, const QStringList& ticked, const QString& language)
{
    ValidOf(engine, kind) = ticked;
    // Without sections the ticks are stored as given and the full list is left as it was.
    if (engine.CheckEffNuclideList())
        BuildFilterList(engine, kind, 2, language);
}

void RunFilters(effreg::TEffEngine& engine, const TSettings& settings, int selNucl)
{
    int sectNo = -1;
    // With the uncertainty filter off, the limit lies one above the engine's extremum: 12 gives
    // 13.
    double maxDEff = engine.ExtremumdEff(true) + 1;
    if (settings.FilterDEff) {
        sectNo = settings.FilterApplyAllNuclide ? -1 : selNucl;
        maxDEff = settings.FilterMaxdEff;
    }
    double minEng = 0, maxEng = engine.ExtremumLibEn(true) + 1;
    if (settings.FilterEnergy) {
        minEng = settings.FilterMinEng;
        maxEng = settings.FilterMaxEng;
    }
    engine.FilteringLines(sectNo, maxDEff, minEng, maxEng);
}

} // namespace dovaz
