#pragma once
// What the numerics need of the spectrum model's peak-shape pattern: the value at a channel of the
// peak-shape model (pattern plus step function) of a peak, per unit of peak area. The spectrum
// model's pattern implements it (or is wrapped by a small adapter).

#include "Uf_ActBaseTypes.h"

#include <vector>

class IPeakShapeModel
{
public:
    virtual ~IPeakShapeModel() = default;
    // StepPow: the step degree (-1: no step), StepParam: its StepPow + 1 parameters, LineType: the
    // ordinal of the line type, PeakEn: the peak's energy (keV), PeakFW: its FWHM (channels),
    // PeakPos: its position (channel), ACh: the channel. 0 when the pattern has no section.
    virtual double PatternAndStep(int StepPow, const std::vector<double>& StepParam,
                                  TLineTypeOrdinal LineType, double PeakEn, double PeakFW, double PeakPos,
                                  double ACh) const = 0;
};
