#pragma once
// GreenStar ".sps" spectrum files, type stGreen: a packed 1024-byte header followed by the counts
// as UInt32 to the end of the file. The header holds four sample description lines (short
// strings), the sample and the measurement dates as Int16 fields, times, mass (grams, answered
// in kilograms as the spectrum holds it), volume,
// distance, the detector name, a linear energy calibration (energy of channel 0, keV per channel)
// and the live and real time once more as Double with their fractions of a second, which are read
// where they agree with the whole seconds.
//
// Files the suite wrote before it kept the instruments' layout have a 1657-byte header (the
// detector name at 410, the Double times at 521); they are told by their channel count at byte 0
// matching the length of the file and read with that header.

#include "LVendorSpectraReader.h"

#include <optional>

class TVendorFile;

class TGreenStarSpectraReader : public TVendorSpectraReader
{
public:
    static constexpr std::size_t HeaderSize = 1024;
    static constexpr std::size_t EarlierSuiteHeaderSize = 1657;

    TSpType GetSpectrumType() const override { return stGreen; }
    bool LoadFromFile(const QString& fileName) override;
    void FreeData() override;
    bool GetString(const QString& key, QString& value) const override;
    bool GetFloat(const QString& key, double& value) const override;
    bool GetDateTime(const QString& key, TDateTime& value) const override;
    void ReadEnergyCalibration(TClEnergy& calibration) const override;

    void Load(const TVendorFile& file);

private:
    QString FDetector, FComment;
    double FLiveTime = 0, FRealTime = 0, FDistance = 0, FVolume = 0, FMass = 0;
    std::optional<TDateTime> FMeasBegin;
    TClEnRec FEnergy;
};
