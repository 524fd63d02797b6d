#pragma once
// Atomtex ".ats" spectrum files, type stATS: a gamma and a beta spectrum of one measurement,
// read only through the maker's ATAS spectrum object (a COM component of another platform). That
// object does not exist on this system: every load is refused with ESpectraReaderError saying
// so. Type detection still recognises the files, so the user learns why they do not open.

#include "LISpectraReader.h"

class TAtomtexSpectraReader : public TAbstractSpectraReader2
{
public:
    TSpType GetSpectrumType() const override { return stATS; }
    // Refused: "Error reading spectrum file - <file>: Atomtex spectrum files are read through the
    // Atomtex ATAS spectrum object, which is not available on this system".
    bool LoadFromFile(const QString& fileName) override;
    bool LoadFromStream(TStream& stream) override;
    int GetSpectraCount() const override { return 0; }
};
