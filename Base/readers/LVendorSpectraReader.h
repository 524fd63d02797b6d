#pragma once
// The common part of the vendor single-spectrum readers: the file's names ("name" and "shifer":
// the file name without folder and extension; "filename": the path as passed in), the counts read
// at load, and the operations most vendor formats leave empty (no integer keys, no width
// calibration, no name=value lists, no point of measurement).

#include "LCalibrated.h"
#include "LISpectraReader.h"

#include <vector>

class TVendorSpectraReader : public TAbstractSpectraReader
{
public:
    void FreeData() override;
    // "name", "filename", "shifer".
    bool GetString(const QString& key, QString& value) const override;
    bool GetInteger(const QString& key, int& value) const override;
    int GetData(std::span<std::uint32_t> buffer) const override;
    void ReadFWHMCalibration(TClFw& calibration) const override;
    void GetStrings(const QString& key, QStringList& list) const override;
    void GetMeasurementPoint(TMeasurementPoint& point) const override;

protected:
    TVendorSpectraReader() = default;
    void SetNames(const QString& fileName);

    QString FName, FShifr, FFileName;
    std::vector<std::uint32_t> FCounts;
};
