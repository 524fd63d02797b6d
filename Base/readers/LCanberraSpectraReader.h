#pragma once
// Canberra ".cnf" spectrum files, type stCNF. Two blocks are read: the spectrum block (identifier
// 0x00012005) and the acquisition block (identifier 0x00012000 whose word 44 places further begins
// with "PHA" or "LFC"). Where they lie comes from the file's block directory (48-byte entries from
// byte 112: identifier, and 10 bytes further the block's position as a byte offset from the start
// of the file, where the block's identifier stands again); a file without a usable directory (none,
// no positions, or positions where no such block stands) is scanned for the identifiers, blocks on 512-byte
// records first, the last match winning except inside the counts of the spectrum block already taken. Every
// value is at a fixed distance from its block:
//   spectrum block A:    A + 40 UInt16 offset D of the counts from A + 48, A + 42 UInt16 channels N,
//                        A + 48 + D the N UInt32 counts;
//   acquisition block B: B + 34 UInt16 offset C of the calibration area from B + 116, B + 36
//                        UInt16 offset T of the times from B + 57; at B + 57 + T - 8 the start and
//                        at B + 57 + T the real and the live time, Int64 in units of 100 ns;
//                        at B + 116 + C the four energy coefficients (keV over the channel index
//                        from 0, lowest order first) as PDP-11 singles (PdpSingle).
// Both blocks are required and every position derived from them must lie inside the file; a block
// the directory names beyond the end of the file refuses it, naming the block. A coefficient that
// is not a number refuses the file; the calibration's other faults are refused as in every format
// (TAbstractSpectraReader::CheckLoaded); an all-zero one leaves the spectrum uncalibrated. The calibration
// reaches the spectrum in the model's channel numbering.

#include "LVendorSpectraReader.h"

#include <optional>

class TVendorFile;

class TCanberraSpectraReader : public TVendorSpectraReader
{
public:
    static constexpr std::uint32_t SpectrumBlockId = 0x00012005;
    static constexpr std::uint32_t AcquisitionBlockId = 0x00012000;

    TSpType GetSpectrumType() const override { return stCNF; }
    bool LoadFromFile(const QString& fileName) override;
    void FreeData() override;
    bool GetFloat(const QString& key, double& value) const override;
    bool GetDateTime(const QString& key, TDateTime& value) const override;
    void ReadEnergyCalibration(TClEnergy& calibration) const override;

    void Load(const TVendorFile& file);

    // The start of measurement from its count of 100 ns units since 17 November 1858, fraction of a
    // second included; none for 0.
    static std::optional<TDateTime> StartFromTicks(std::int64_t ticks);
    // A PDP-11 single at p: two little-endian 16-bit halves, the high one first; none when its
    // exponent is out of every range a number has.
    static std::optional<double> PdpSingle(const std::byte* p);

private:
    double FLiveTime = 0, FRealTime = 0; // s
    std::optional<TDateTime> FMeasBegin;
    TClEnRec FEnergy;
};
