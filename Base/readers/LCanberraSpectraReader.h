#pragma once
// Canberra ".cnf" spectrum files, type stCNF. The reader does not walk the file's block
// structure: it finds the spectrum block (identifier 0x00012005) and the acquisition block
// (identifier 0x00012000 whose word 44 places further begins with "PHA" or "LFC") by scanning the
// file's 32-bit words, and takes every value at fixed distances from them:
//   spectrum block A:    A + 40 UInt16 offset D of the counts from A + 48, A + 42 UInt16 channels N,
//                        A + 48 + D the N UInt32 counts;
//   acquisition block B: B + 34 UInt16 offset C of the calibration area from B + 116, B + 36
//                        UInt16 offset T of the times from B + 57; at B + 57 + T - 8 the start and
//                        at B + 57 + T the real and the live time, Int64 in units of 100 ns;
//                        at B + 116 + C the four energy coefficients (keV, lowest order first) as
//                        PDP-11 singles (PdpSingle).
// Both blocks are required and every position derived from them must lie inside the file; a
// word that matches an identifier inside the counts of the block already found is a count, not
// a block.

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
