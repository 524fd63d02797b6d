#pragma once
// Progress ".spc" spectrum files (beginning with "SF9"), type stAmp, read only through the
// Progress spectrum object ISp (a COM component of another platform). That object does not exist
// on this system: every load is refused with ESpectraReaderError saying so. Type detection still
// recognises the files, so the user learns why they do not open.

#include "LISpectraReader.h"

class TProgressSpectraReader : public TAbstractSpectraReader
{
public:
    TSpType GetSpectrumType() const override { return stAmp; }
    // Refused: "Error reading spectrum file - <file>: Progress spectrum files are read through
    // the Progress spectrum object, which is not available on this system".
    bool LoadFromFile(const QString& fileName) override;
};
