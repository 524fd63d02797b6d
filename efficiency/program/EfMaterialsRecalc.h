#pragma once
// The choice of a sample material and density to recalculate the measured efficiencies to,
// without the window. The materials of the calculation come first (drawn bold), then those of the
// materials database; the densities of the sections of the chosen material come first (bold),
// then the material's own. "Recalc" is offered only for a named material and a density above 0.

#include "LMaterials.h"

#include <QStringList>

namespace dovaz {

class TDovazSession;

class TMaterialsRecalcLogic
{
public:
    // sectNo: the section to recalculate, -1 for all.
    TMaterialsRecalcLogic(TDovazSession& session, int sectNo = -1);

    const QStringList& Materials() const { return FMaterials; }
    int BoldMaterials() const { return FBoldMaterials; }
    const QStringList& Densities() const { return FDensities; }
    int NumSameMat() const { return FNumSameMat; }
    int SectNo() const { return FSectNo; }

    const QString& MaterialName() const { return FMaterialName; }
    const TMaterial& Material() const { return FMaterial; }
    const QString& DensityText() const { return FDensityText; }
    bool RecalcEnabled() const { return FRecalcEnabled; }

    // A material chosen from the list: its densities are offered and the first is chosen.
    void ChooseMaterial(const QString& name);
    void SetDensityText(const QString& text);
    // Recalculates with the chosen material and density; false (nothing done) when they may not.
    bool Recalc();

private:
    void Evaluate();
    bool SectionHas(int i, const QString& name) const;
    // Adds the distinct densities of the sections of the material (counted in NumSameMat); the
    // index of the last such section, -1 for none.
    int SectionDensities(const QString& name);

    TDovazSession& FSession;
    int FSectNo;
    QStringList FMaterials;
    int FBoldMaterials = 0;
    QStringList FDensities;
    int FNumSameMat = 0;
    QString FMaterialName;
    TMaterial FMaterial;
    QString FDensityText;
    bool FRecalcEnabled = false;
};

} // namespace dovaz
