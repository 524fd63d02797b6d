#pragma once
// XIA spectra, type stXIA: the ".mca" file is an array of little-endian UInt32 counts without a
// header; the companion ".ifm" file of the same name is text whose second line holds the start
// time as its fourth space-separated word and whose third line holds the end time as its third.
// Live and real time are both the time from start to end (0 when the file gives no later end).
//
// The files hold no start date: "measbegin" is not answered (the file's modification time is no
// measurement date). A missing or empty ".ifm" file, more counts than a spectrum may have, or a
// start or end that is no time of day is refused with ESpectraReaderError.

#include "LTextLines.h"
#include "LVendorSpectraReader.h"

class TVendorFile;

class TXIASpectraReader : public TVendorSpectraReader
{
public:
    TSpType GetSpectrumType() const override { return stXIA; }
    bool LoadFromFile(const QString& fileName) override;
    void FreeData() override;
    bool GetFloat(const QString& key, double& value) const override;
    bool GetDateTime(const QString& key, TDateTime& value) const override;
    void ReadEnergyCalibration(TClEnergy& calibration) const override;

    // The counts file and the lines of its companion (named ifmName in messages).
    void Load(const TVendorFile& mca, const QString& ifmName, const TTextLines& ifmLines);

    // The companion of an ".mca" file: the same path with the extension ".ifm".
    static QString CompanionName(const QString& mcaName);

private:
    double FLiveTime = 0; // s
};
