#pragma once
// The common part of the IAEA and IMS 2.0 text spectrum readers: line-oriented text whose blocks
// are announced by marker lines beginning with "#" ("#Comment", "#Collection", "#Acquisition",
// "#g_Energy", "#g_Resolution", "#g_Efficiency", "#g_Spectrum"; IMS also "#Header"). The two
// differ in how a line is split (IAEA by space-separated words, IMS by fixed columns), in the
// markers they require and in the keys they answer.
//
// Everything is read when the file loads: a date, time, number or count that does not read, or a
// block that ends before the lines it announces, refuses the file with ESpectraReaderError naming
// the file, the line and the field. A loaded reader answers from what it read.

#include "LCalibrated.h"
#include "LISpectraReader.h"
#include "LTextLines.h"

#include <optional>
#include <vector>

class TVendorFile;

class TMarkedTextSpectraReader : public TAbstractSpectraReader
{
public:
    bool LoadFromFile(const QString& fileName) override;
    void FreeData() override;
    bool GetString(const QString& key, QString& value) const override;
    bool GetInteger(const QString& key, int& value) const override;
    bool GetFloat(const QString& key, double& value) const override;
    bool GetDateTime(const QString& key, TDateTime& value) const override;
    int GetData(std::span<std::uint32_t> buffer) const override;
    void ReadEnergyCalibration(TClEnergy& calibration) const override;
    void ReadFWHMCalibration(TClFw& calibration) const override;
    void GetStrings(const QString& key, QStringList& list) const override;
    void GetMeasurementPoint(TMeasurementPoint& point) const override;

    // Loads from bytes already read (tests, fuzzing, benchmarks).
    void Load(const TVendorFile& file);
    // Loads from lines already read; fileName names the file in messages.
    void LoadLines(const QString& fileName, TTextLines lines);

protected:
    enum TMarker : std::uint8_t
    {
        mHeader,
        mComment,
        mCollection,
        mAcquisition,
        mEnergy,
        mResolution,
        mEfficiency,
        mSpectrum,
        mCount
    };
    explicit TMarkedTextSpectraReader(bool ims) : FIms(ims) {}

    int Line(TMarker m) const { return FMarkers[m]; }
    ESpectraReaderError Error(int line, const QString& what) const;
    QStringView TextLine(int line, const QString& what) const;

    QString FName, FShifr, FFileName;
    QString FDetector, FGeometry;
    bool FHasHeaderLine = false;

private:
    std::vector<std::uint32_t> ReadCounts() const;
    TDateTime ReadDateTime(int line, int dateColumn, int timeColumn, const QString& what) const;
    double ReadNumber(int line, QStringView text, const QString& what) const;
    std::vector<T3Point> ReadPoints(TMarker from, TMarker to, bool energyFirst) const;

    bool FIms;
    TTextLines FLines;
    std::array<int, mCount> FMarkers{};
    std::vector<std::uint32_t> FCounts;
    double FLiveTime = 0, FRealTime = 0; // s
    TDateTime FMeasBegin = 0;
    std::optional<TDateTime> FPrepBegin, FPrepEnd;
    QString FComment;
    std::vector<T3Point> FEnergyPoints; // X channel, Y energy (keV), W 1
    std::vector<T3Point> FWidthPoints;  // X energy (keV), Y FWHM (keV), W 1; IMS only
};
