#pragma once
// Plain-text spectrum files, type stTXT: "KEY=value" lines and a channel table.
//   "DATE="  the start date         "TIME="  the time of day of the start
//   "TLIVE=" live time, s           "TREAL=" real time, s
//   "SPECTRTXT=" the channel count N; the lines after it are the table, one channel a line:
//                word 1 the channel, word 2 the count (words separated by spaces or tabs)
// A value is the text after the first occurrence of its key up to the line end. The channel
// count is lowered to the number of non-empty lines after it; an empty line gives the count 0.
//
// Everything is read at load: a missing or unreadable channel count, a count or time that does
// not read refuses the file with ESpectraReaderError naming the line (a time key with nothing
// after it is no time). A date that does not read leaves the start unanswered.

#include "LTextLines.h"
#include "LVendorSpectraReader.h"

#include <optional>

class TVendorFile;

class TTxtSpectraReader : public TVendorSpectraReader
{
public:
    TSpType GetSpectrumType() const override { return stTXT; }
    bool LoadFromFile(const QString& fileName) override;
    void FreeData() override;
    bool GetFloat(const QString& key, double& value) const override;
    bool GetDateTime(const QString& key, TDateTime& value) const override;
    void ReadEnergyCalibration(TClEnergy& calibration) const override;

    void Load(const TVendorFile& file);
    void LoadLines(const QString& fileName, const TTextLines& lines);

private:
    std::optional<double> FLiveTime, FRealTime; // s
    std::optional<TDateTime> FMeasBegin;
};
