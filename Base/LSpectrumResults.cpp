// Calibration-source templates of a spectrum and the results kept with it for the programs.

#include "LSpectrum.h"

#include "LEtalonFileHelper.h"

void TSpectrum::SetEtalonSpectra(const TTemplateList* TemplateList)
{
    if (!FEtalonSpectra)
        FEtalonSpectra = std::make_unique<TTemplateList>();
    if (TemplateList)
        FEtalonSpectra->FillTemplateList(FDetector, FGeometry, TemplateList);
}

void TSpectrum::SetBackgroundNuclide(const TLibNuclide* Value)
{
    // The copy is made before the old nuclide goes, so a nuclide of this spectrum may be given.
    std::unique_ptr<TLibNuclide> copy = Value ? TLibNuclide::Copy(Value) : nullptr;
    FBackgroundNuclide = std::move(copy);
}
