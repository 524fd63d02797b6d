// Corrections of the efficiency sections: rescaling to the sample's mass or volume, recalculation
// to another sample material, the absorption-edge and container corrections (reversible states of
// the sections) and the true-coincidence correction of the nuclide library.

#include "UEffRegTypes.h"

#include "CContainers.h"
#include "LEfficiencyFunc.h"
#include "LFormatNIVO.h"
#include "LMaterialsDataModule.h"
#include "LTcFileHelper.h"
#include "NumberFormat.h"
#include "TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace effreg {

namespace {

// Relative uncertainty of tabulated attenuation coefficients.
constexpr double kAttenuationRelUncertainty = 0.025;

// The edge of a section's material at its thickness (mm to cm).
void SectionEdge(const TSection& Section, double& Energy, double& Coefficient)
{
    EdgeSelfAbsorptionRatio(Section.CommonData.Material, Energy, Coefficient, Section.Thick / 10.0);
}

bool NotEssentialName(const QString& Name)
{
    return Name.compare(NotEssential, Qt::CaseInsensitive) == 0;
}

} // namespace

namespace {

// A specific activity (per kg or per litre) was used as the source's activity: the section takes
// the amount (g or ml) of its sample, the activity becomes the sample's and the efficiencies
// follow; the lines keep the specific activity they were computed with.
void RescaleToAmount(TSection& Section, double Amount)
{
    const double a0 = Section.Nuclide.Activity;
    Section.Nuclide.Activity = Amount * a0 / 1000.0;
    for (auto& l : Section.Nuclide.LinesList) {
        l->SetEffReg(l->EffReg() * 1000.0 / Amount);
        l->NuclAct = a0;
    }
}

} // namespace

bool TEffEngine::CorrectToWeight(TSection& ASection, double AWeight)
{
    if (!(AWeight > 0))
        return false;
    ASection.CommonData.Weight = AWeight;
    RescaleToAmount(ASection, AWeight);
    return false;
}

bool TEffEngine::CorrectToVolume(TSection& ASection, double AVolume)
{
    if (!(AVolume > 0))
        return false;
    ASection.CommonData.Volume = AVolume;
    RescaleToAmount(ASection, AVolume);
    return false;
}

void TEffEngine::RecalcToMaterial(const TMaterial& AMaterial, double ADensity, int ASectNo)
{
    const QString& ru = AMaterial.ShortNameRu();
    const QString& en = AMaterial.ShortNameEn();
    if (NotEssentialName(ru) || NotEssentialName(en) || (ru.isEmpty() && en.isEmpty()))
        return;
    for (auto& s : EffNuclideList) {
        if (ASectNo >= 0 && s->SectNo != ASectNo)
            continue;
        // A layer without thickness absorbs nothing; a density that is not given makes the
        // self-absorption of the old material meaningless.
        if (s->Thick == 0 || !(s->CommonData.Density > 0))
            continue;
        const double t = s->Thick / 10.0, dt = s->DThick / 10.0;
        bool changed = false;
        for (auto& l : s->Nuclide.LinesList) {
            if (!l->Valid)
                continue;
            const double muOld = s->CommonData.Material.GetSection(l->LibEnergy());
            const double muNew = AMaterial.GetSection(l->LibEnergy());
            // Without attenuation data at the line's energy (or a density) the ratio is undefined.
            if (!(muOld > 0) || !(muNew > 0) || !(ADensity > 0))
                continue;
            double K = 1, dK = 0;
            SelfAbsorptionRatio(K, dK, muOld, muNew, muOld * kAttenuationRelUncertainty,
                                muNew * kAttenuationRelUncertainty, s->CommonData.Density, ADensity, t, dt);
            const double E = l->EffReg();
            const double sigma = l->DEffReg() * E / 100.0;
            l->SetEffReg(E * K);
            if (E * K != 0)
                l->SetDEffReg(100.0 * std::sqrt((dK * E) * (dK * E) + (K * sigma) * (K * sigma)) / (E * K));
            changed = true;
        }
        if (changed) {
            s->CommonData.Material = AMaterial;
            s->CommonData.Density = ADensity;
        }
    }
}

bool TEffEngine::CheckMaterial(int ASectNo) const
{
    const TSection* s = SectionByNoOrIndex(ASectNo);
    return s && MaterialIsNamed(s->CommonData.Material) && s->CommonData.Density > 0;
}

bool TEffEngine::CheckMaterials() const
{
    if (EffNuclideList.empty())
        return false;
    for (const auto& s : EffNuclideList)
        if (!MaterialIsNamed(s->CommonData.Material) || !(s->CommonData.Density > 0))
            return false;
    return true;
}

bool TEffEngine::CheckThicks() const
{
    return std::any_of(EffNuclideList.begin(), EffNuclideList.end(),
                       [](const auto& s) { return s->Thick != 0; });
}

bool TEffEngine::CanCorrectionEdge(bool& Corrected, double& Energy, double& Coefficient) const
{
    Corrected = false;
    Energy = 0;
    Coefficient = 1;
    if (!CheckMaterials())
        return false;
    double first = 0;
    for (std::size_t i = 0; i < EffNuclideList.size(); ++i) {
        const TSection& s = *EffNuclideList[i];
        SectionEdge(s, Energy, Coefficient);
        if (i == 0)
            first = Coefficient;
        if (Coefficient == 1 || Coefficient != first)
            return false;
        if (s.FEdgeCorrection)
            Corrected = true;
    }
    return true;
}

void TEffEngine::CorrectionEdge()
{
    for (auto& s : EffNuclideList) {
        double e = 0, c = 1;
        SectionEdge(*s, e, c);
        if (e <= 0 || c == 1 || s->FEdgeCorrection)
            continue;
        s->FEdgeCorrection = true;
        for (auto& l : s->Nuclide.LinesList)
            if (l->LibEnergy() >= e)
                l->SetEffReg(l->EffReg() * c);
    }
}

void TEffEngine::SkipCorrectionEdge()
{
    for (auto& s : EffNuclideList) {
        double e = 0, c = 1;
        SectionEdge(*s, e, c);
        if (e <= 0 || c == 1 || !s->FEdgeCorrection)
            continue;
        s->FEdgeCorrection = false;
        for (auto& l : s->Nuclide.LinesList)
            if (l->LibEnergy() >= e)
                l->SetEffReg(l->EffReg() / c);
    }
}

bool TEffEngine::CanCorrectionContainer(bool& Corrected) const
{
    for (const auto& s : EffNuclideList)
        if (!s->CommonData.Layers.isEmpty()) {
            Corrected = s->FContainerCorrection;
            return true;
        }
    return false;
}

// Effective-distance table: one pair per line, energy (MeV) and distance, separated by TAB,
// blank, ',' or ';' (runs count as one); a field that is not a number gives 0.
void LoadEffDistanceTable(const TCommonData& CommonData, TLinesList& Table)
{
    Table.Clear();
    if (CommonData.EffDistanceFile.isEmpty() || !QFileInfo(CommonData.EffDistanceFile).isFile())
        return;
    QFile file(CommonData.EffDistanceFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QString text;
    try {
        text = DecodeText(file.readAll(), TTextCodec::DefaultAnsi()).Text;
    } catch (const ETextCodecError&) {
        return; // an undecodable table is no table, as an unreadable one
    }
    static const QRegularExpression separators(QStringLiteral("[\\t ,;]+"));
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    for (const QString& line : text.split(lineBreak, Qt::SkipEmptyParts)) {
        const QStringList f = line.split(separators, Qt::SkipEmptyParts);
        if (f.isEmpty())
            continue;
        const double energy = StrToFloatDef(f[0], 0, TFormatSettings());
        const double distance = f.size() > 1 ? StrToFloatDef(f[1], 0, TFormatSettings()) : 0.0;
        Table.AddLine(energy, distance, 0);
    }
    Table.SortByEnergy();
}

double EffDistanceAt(const TCommonData& CommonData, const TLinesList& Table, double Energy)
{
    const double d = Table.Count() == 0 ? CommonData.EffDistanceDef : Table.InterpolateSection(Energy);
    return d > 0 ? d : 0.1;
}

void TEffEngine::CorrectionContainer(const QString& ALang, bool ASkip, bool AAgain)
{
    struct TFactor
    {
        double K = 1, Term = 0;
    };
    // Every factor is known before any line changes, so that a table the database cannot give
    // stops here with the document as it was: a wrong factor silently taken as 1 would be saved
    // as an efficiency without the walls.
    const bool remembered = !ASkip || AAgain;
    const bool russian = ALang == QStringLiteral("Russian");
    std::vector<std::vector<TFactor>> factors;
    for (auto& s : EffNuclideList) {
        auto& sectionFactors = factors.emplace_back();
        const auto known = [&](const TNuclLine& l) { return remembered && l.ContainerFactor > 0; };
        const bool allKnown = std::all_of(s->Nuclide.LinesList.begin(), s->Nuclide.LinesList.end(),
                                          [&](const auto& l) { return known(*l); });
        TLayersList layers;
        TLinesList table;
        if (!allKnown) {
            layers.LoadFromString(s->CommonData.Layers, ALang);
            if (MaterialsDb) {
                for (int i = 0; i < layers.Count(); ++i) {
                    TLayer& layer = *layers.GetLayerByIdx(i);
                    const QString name = russian ? layer.Name_Matter_Ru() : layer.Name_Matter_En();
                    MaterialsDb->ReadSection(name, &layer.LinesList());
                    if (layer.Ro() <= 0 && TMaterialsData::UseMaterial(name)) {
                        double ro = 0;
                        if (MaterialsDb->GetMaterialDensity(name, ro))
                            layer.SetRo(ro);
                    }
                }
            }
            LoadEffDistanceTable(s->CommonData, table);
        }
        for (const auto& l : s->Nuclide.LinesList) {
            if (known(*l)) {
                sectionFactors.push_back({l->ContainerFactor, l->ContainerFactorDEff});
                continue;
            }
            const double E = l->Energy;
            const double d = EffDistanceAt(s->CommonData, table, E);
            double K1 = 1, dK1 = 0;
            LayersTransmissionCorrection(layers, s->CommonData.SourceInLayer, K1, E, d,
                                         s->CommonData.Distance, s->CommonData.Height, dK1);
            double K2 = 1, dK2 = 0;
            FirstLayerCorrection(layers, s->CommonData.SourceInLayer, K2, dK2, E, s->CommonData.Distance);
            const double r1 = K1 != 0 ? dK1 / K1 : 0.0, r2 = K2 != 0 ? dK2 / K2 : 0.0;
            sectionFactors.push_back({K1 * K2, 100.0 * std::sqrt(r1 * r1 + r2 * r2)});
        }
    }

    for (std::size_t i = 0; i < EffNuclideList.size(); ++i) {
        auto& s = EffNuclideList[i];
        s->FContainerCorrection = ASkip;
        for (std::size_t j = 0; j < s->Nuclide.LinesList.size(); ++j) {
            TNuclLine& l = *s->Nuclide.LinesList[j];
            const auto [K, term] = factors[i][j];
            l.ContainerFactor = K;
            l.ContainerFactorDEff = term;
            if (K == 1)
                continue;
            if (ASkip) {
                // Corrected: the factor's relative uncertainty joins DEffReg in quadrature and is
                // remembered, so that removing the correction gives the old DEffReg back.
                l.SetEffReg(l.EffReg() / K);
                l.SetDEffReg(std::sqrt(l.DEffReg() * l.DEffReg() + term * term));
                l.ContainerDEff = term;
            } else {
                l.SetEffReg(l.EffReg() * K);
                if (l.ContainerDEff != 0) {
                    const double rest = l.DEffReg() * l.DEffReg() - l.ContainerDEff * l.ContainerDEff;
                    l.SetDEffReg(std::sqrt(std::max(rest, 0.0)));
                    l.ContainerDEff = 0;
                }
            }
        }
    }
}

bool TEffEngine::CorrectLibrary()
{
    if (!CommonData.TcCorrection)
        return false;
    // The correction divides the yields: it always starts from the library as loaded, so that a
    // second call never corrects twice.
    if (NonCorrectNuclLibrary && NonCorrectNuclLibrary->NucCount() > 0) {
        if (!NuclLibrary)
            NuclLibrary = std::make_unique<TLibrary>(NonCorrectNuclLibrary->Name);
        NuclLibrary->CopyFrom(NonCorrectNuclLibrary.get());
    } else if (NuclLibrary) {
        NonCorrectNuclLibrary = std::make_unique<TLibrary>(NuclLibrary->Name);
        NonCorrectNuclLibrary->CopyFrom(NuclLibrary.get());
    }
    if (!NuclLibrary)
        return false;
    TTcFile file;
    file.LoadFromFile(CommonData.TcFileName);
    return file.CorrectLibraryOnCascade(CommonData.Detector, CommonData.Geometry, *NuclLibrary);
}

} // namespace effreg
