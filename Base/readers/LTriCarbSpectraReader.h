#pragma once
// TriCarb liquid-scintillation counter reports, type stTriCarb: text whose line starting at
// "CTime=" gives the counting time (its second field when split at ',', ';' and '='), and whose
// 4000 lines after the first line holding "COUNTS" give one count each.
//
// The report holds no start date: "measbegin" is not answered (the file's modification time is
// no measurement date). Everything is read at load: a report without the counting time, without
// the "COUNTS" line or with fewer than 4000 count lines is refused with ESpectraReaderError.

#include "LTextLines.h"
#include "LVendorSpectraReader.h"

class TVendorFile;

class TTriCarbSpectraReader : public TVendorSpectraReader
{
public:
    // The fixed channel count of the counter.
    static constexpr int Channels = 4000;

    TSpType GetSpectrumType() const override { return stTriCarb; }
    bool LoadFromFile(const QString& fileName) override;
    void FreeData() override;
    bool GetString(const QString& key, QString& value) const override;
    bool GetFloat(const QString& key, double& value) const override;
    bool GetDateTime(const QString& key, TDateTime& value) const override;
    void ReadEnergyCalibration(TClEnergy& calibration) const override;

    void Load(const TVendorFile& file);
    void LoadLines(const QString& fileName, const TTextLines& lines);

private:
    double FLiveTime = 0; // s
    QString FComment;
};
