#pragma once
// ".iaea" text spectra: requires "#g_Spectrum", "#Acquisition" and "#Collection"; lines are split
// into space-separated words.

#include "LMarkedTextSpectraReader.h"

class TIAEASpectraReader : public TMarkedTextSpectraReader
{
public:
    TIAEASpectraReader() : TMarkedTextSpectraReader(false) {}
    TSpType GetSpectrumType() const override { return stIAEA; }
};
