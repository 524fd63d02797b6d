#pragma once
// The reader of the system's own single-spectrum file: ".spe" (8-bit text in the ANSI code page)
// and ".spex" (UTF-16LE after the byte-order mark FF FE). Layout: the header lines (see
// LNivoHeader.h), the marker "SPECTR=" in the file's encoding, then one unsigned 32-bit
// little-endian count per channel up to the end of the file. The same form arrives as a stream
// in the spectrum program's hand-over of a spectrum header.
//
// The core reads the whole file's bytes (LoadFromBytes); LoadFromStream reads the stream from
// its first byte and LoadFromFile only opens the file. Refused input (fewer than two bytes, more
// than 32768 counts) raises ESpectraReaderError naming the file. A text without the marker is all
// header and gives no counts; stray bytes after the last whole count are ignored.

#include "LISpectraReader.h"
#include "LNivoHeader.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Where the parts of one native spectrum lie in a file's bytes.
struct TNivoLayout
{
    bool HasMarker = false;
    std::size_t HeaderEnd = 0;   // byte offset of the marker (or of the end of the text)
    std::size_t CountsStart = 0; // byte offset right after the marker
};

// Finds the marker "SPECTR=" in the text that begins at byte `from` (UTF-16LE when unicode),
// searching only up to the text's first zero character.
TNivoLayout FindNivoMarker(std::span<const std::byte> bytes, std::size_t from, bool unicode);
// The header text of bytes [from, end) in the file's encoding.
QString DecodeNivoHeader(std::span<const std::byte> bytes, std::size_t from, std::size_t end, bool unicode);

class TNivoSpectraReader : public TAbstractSpectraReader
{
public:
    TNivoSpectraReader() = default;

    // stSPEX for a UTF-16 file, stSpe otherwise.
    TSpType GetSpectrumType() const override;
    bool LoadFromFile(const QString& fileName) override;
    bool LoadFromStream(TStream& stream) override;
    // The whole file's bytes; names of an earlier LoadFromFile are kept for messages and keys.
    void LoadFromBytes(std::span<const std::byte> bytes);
    void FreeData() override;

    // name: the file name without folder and extension; filename: the path as passed (both
    // empty over a stream); shifer: "SHIFR=", else the file name.
    bool GetString(const QString& key, QString& value) const override;
    bool GetInteger(const QString& key, int& value) const override;
    bool GetFloat(const QString& key, double& value) const override;
    bool GetDateTime(const QString& key, TDateTime& value) const override;
    int GetData(std::span<std::uint32_t> buffer) const override;
    // The calibration lines of the header, read by the calibrations themselves.
    void ReadEnergyCalibration(TClEnergy& calibration) const override;
    void ReadFWHMCalibration(TClFw& calibration) const override;
    void GetStrings(const QString& key, QStringList& list) const override;
    void GetMeasurementPoint(TMeasurementPoint& point) const override;

    const TNivoHeader& Header() const { return FData; }

protected:
    // A time whose text is no number.
    QString SpectrumFault() const override { return FData.TimeTextFault(); }

private:
    QString FName;
    QString FShifr;
    QString FFileName;
    TNivoHeader FData;
    std::vector<std::uint32_t> FCounts;
    bool IsUnicode = false;
};
