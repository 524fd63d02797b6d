#pragma once
// Interceptor spectrum files, type stInterceptor: text of labelled lines, each label 14
// characters (the name padded with spaces, then ':'), the value after it, and a block of counts
// after the "SpectrumText :" line, eight comma-separated counts a line to the end of the file:
//   "Length       :" channel count       "Starttime    :" dd.mm.yyyy hh:mm:ss
//   "Livetime     :" live time, s        "Realtime     :" real time, s
//   "CalibCoeff   :" a=.. b=.. c=<keV per channel>
//   "Comment      :" comment
// A label's value is the rest of the first line that begins with it, spaces trimmed.
//
// Everything is read at load: a file without a whole-number channel count, with more channels
// than a spectrum may have, with a start that is no date and time, or with a time that is not a
// number is refused with ESpectraReaderError naming the line.

#include "LTextLines.h"
#include "LVendorSpectraReader.h"

#include <optional>

class TVendorFile;

class TInterceptorSpectraReader : public TVendorSpectraReader
{
public:
    TSpType GetSpectrumType() const override { return stInterceptor; }
    bool LoadFromFile(const QString& fileName) override;
    void FreeData() override;
    bool GetString(const QString& key, QString& value) const override;
    bool GetFloat(const QString& key, double& value) const override;
    bool GetDateTime(const QString& key, TDateTime& value) const override;
    void ReadEnergyCalibration(TClEnergy& calibration) const override;

    void Load(const TVendorFile& file);
    void LoadLines(const QString& fileName, TTextLines lines);

private:
    // The value of the first line beginning with the label and that line; line -1 without one.
    std::pair<QString, int> Value(QStringView label) const;

    TTextLines FLines;
    QString FComment;
    std::optional<double> FLiveTime, FRealTime; // s
    std::optional<TDateTime> FMeasBegin;
    TClEnRec FEnergy;
};
