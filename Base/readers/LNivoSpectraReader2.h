#pragma once
// The reader of the native multi-spectrum files ".spm" (8-bit ANSI text) and ".spmx" (UTF-16LE,
// the byte-order mark once at the start): native spectra back to back, each a header that
// includes "SPECTRSIZE=" with its number of channels n, the marker "SPECTR=" and n unsigned
// 32-bit little-endian counts; the next record's header begins right after the last count.
//
// After SelectSpectrum (1-based) every answer is that of a native single spectrum for the
// selected record (LNivoHeader.h). Before any selection only "name", "filename" and "shifer" (the
// file name) are answered, and GetData gives the counts of record 1.
//
// Refused input: a record without the marker (other than blank bytes at the end), a record
// without a whole number in "SPECTRSIZE=", more than 32768 channels, or fewer counts in the file
// than announced: ESpectraReaderError naming the file and the record.

#include "LISpectraReader.h"
#include "LNivoHeader.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// One record: its header and counts.
struct TSpeRec
{
    TNivoHeader FData;
    std::vector<std::uint32_t> FSpectrumData;
};

class TNivoSpectraReader2 : public TAbstractSpectraReader2
{
public:
    TNivoSpectraReader2() = default;

    // The type of the single spectrum a record becomes: stSPEX for UTF-16, else stSpe.
    TSpType GetSpectrumType() const override;
    bool LoadFromFile(const QString& fileName) override;
    bool LoadFromStream(TStream& stream) override;
    // The whole file's bytes.
    void LoadFromBytes(std::span<const std::byte> bytes);
    void FreeData() override;

    bool GetString(const QString& key, QString& value) const override;
    bool GetInteger(const QString& key, int& value) const override;
    bool GetFloat(const QString& key, double& value) const override;
    bool GetDateTime(const QString& key, TDateTime& value) const override;
    // The counts of the selected record (record 1 before a selection). A file without records
    // raises EListError.
    int GetData(std::span<std::uint32_t> buffer) const override;
    // Those of the selected record; before a selection the calibrations stay empty.
    void ReadEnergyCalibration(TClEnergy& calibration) const override;
    void ReadFWHMCalibration(TClFw& calibration) const override;
    void GetStrings(const QString& key, QStringList& list) const override;
    void GetMeasurementPoint(TMeasurementPoint& point) const override;

    void GetExtraStrings(const QString& key, QStringList& list) const override;
    int GetSpectraCount() const override;
    int GetTractType() const override;

protected:
    // SelectSpectrum's own part: raises EListError "List index out of bounds (index)" outside
    // 1 .. GetSpectraCount.
    void DoSelectSpectrum(int index) override;
    // A time of the selected record whose text is no number.
    QString SpectrumFault() const override;

private:
    // The header of the selected record; nullptr before any selection.
    const TNivoHeader* Selected() const;

    QString FName;
    QString FShifr;
    QString FFileName;
    std::vector<TSpeRec> FSpeData;
    std::size_t FCurrentPosition = 0;
    bool FSelected = false;
    bool IsUnicode = false;
};
