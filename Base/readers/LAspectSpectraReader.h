#pragma once
// Aspect ".spc" spectrum files, type stSPC: a 512-byte header followed by the counts as UInt32 to
// the end of the file. Files of the device "MKC-A03" keep their times in milliseconds, others in
// seconds. Dates are six bytes: day, month, two-digit year (100 and more: minus 100), hours,
// minutes, seconds; the year lies within 50 years before the current year.

#include "LVendorSpectraReader.h"

#include <optional>

class TVendorFile;

class TAspectSpectraReader : public TVendorSpectraReader
{
public:
    static constexpr std::size_t HeaderSize = 512;

    TSpType GetSpectrumType() const override { return stSPC; }
    bool LoadFromFile(const QString& fileName) override;
    void FreeData() override;
    bool GetString(const QString& key, QString& value) const override;
    bool GetFloat(const QString& key, double& value) const override;
    bool GetDateTime(const QString& key, TDateTime& value) const override;
    void ReadEnergyCalibration(TClEnergy& calibration) const override;

    void Load(const TVendorFile& file);

    // The date of six date bytes (with the time of day when withTime); none when they do not form
    // one. currentYear places the two-digit year.
    static std::optional<TDateTime> DateOf(std::span<const std::byte> bytes, bool withTime, int currentYear);

private:
    QString FDevice, FComment;
    bool FMKSDevice = false;
    double FLiveTime = 0, FRealTime = 0; // s
    std::optional<double> FMass, FVolume;
    std::optional<TDateTime> FMeasBegin, FPrepBegin;
    TClEnRec FEnergy;
};
