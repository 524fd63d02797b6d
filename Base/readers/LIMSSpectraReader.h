#pragma once
// IMS 2.0 messages: requires "#g_Spectrum", "#Acquisition", "#g_Energy", "#g_Resolution" and
// "#g_Efficiency"; answers "detector" and "geometry" from the line after "#Header" (the file's
// second line when there is no "#Header") and reads the width calibration from "#g_Resolution".

#include "LMarkedTextSpectraReader.h"

class TIMSSpectraReader : public TMarkedTextSpectraReader
{
public:
    TIMSSpectraReader() : TMarkedTextSpectraReader(true) {}
    TSpType GetSpectrumType() const override { return stIMS; }
};
