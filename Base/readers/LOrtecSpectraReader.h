#pragma once
// ORTEC spectrum files, type stCHN:
//   ".chn": a 32-byte header, the counts as Int32, a 512-byte trailer holding the energy
//           calibration (old trailer: linear; new trailer, marked by -102: quadratic) and the
//           detector and sample descriptions.
//   ".spc": 128-byte records that point to one another by 1-based record number: the header
//           (record 1), sample and detector descriptions, analysis and germanium calibration
//           records and the spectrum records of 32 counts each (Single or Int32). The calibration
//           record gives the energy unless an analysis record marks the detector as no germanium
//           one; a file without an analysis record keeps its calibration.
// Every record and field named by the file is checked against the file's size: a file whose
// header, pointers or channel count point outside it is refused with ESpectraReaderError.

#include "LVendorSpectraReader.h"

#include <optional>

class TVendorFile;

class TOrtecSpectraReader : public TVendorSpectraReader
{
public:
    enum TInnerSpeType : std::uint8_t
    {
        itChn,
        itSpcReal
    };
    enum TDataType : std::uint8_t
    {
        dtUnknown,
        dtReal,
        dtInteger
    };

    TSpType GetSpectrumType() const override { return stCHN; }
    bool LoadFromFile(const QString& fileName) override;
    void FreeData() override;
    // The names, and "comment": the sample and detector descriptions.
    bool GetString(const QString& key, QString& value) const override;
    bool GetFloat(const QString& key, double& value) const override;
    bool GetDateTime(const QString& key, TDateTime& value) const override;
    void ReadEnergyCalibration(TClEnergy& calibration) const override;

    // Loads from bytes already in memory; the extension of fileName chooses the inner format.
    void Load(const TVendorFile& file);

    // The start date of a ".chn" file from its DDMMMYYC text (C = "1" for the years 2000 on, "0"
    // for the 1900s; any other flag, a blank or a zero byte among them, reads YY below 70 as 20YY
    // and the others as 19YY): none when the month name is not one of the abbreviations of the Russian, English or German
    // regional settings, or when day and year do not form a date.
    static std::optional<TDateTime> ParseOrtecDate(const QByteArray& text);
    // The 1-based month whose abbreviated name in the locale (1049, 1033 or 1031) equals the text
    // without regard to case; -1 when none does.
    static int FindMonthByShortName(int locale, const QString& text);

    TInnerSpeType InnerType() const { return FInnerType; }
    TDataType DataType() const { return FDataType; }

private:
    void LoadChn(const TVendorFile& file);
    void LoadSpc(const TVendorFile& file);

    TInnerSpeType FInnerType = itChn;
    TDataType FDataType = dtUnknown;
    double FLiveTime = 0; // s
    double FRealTime = 0; // s
    std::optional<TDateTime> FMeasBegin;
    QString FComment;
    TClEnRec FEnergy;
    bool FHasEnergy = false; // an old .chn file without trailer has no calibration
};
