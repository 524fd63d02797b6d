#pragma once
// WSP and IAEA-style ".spe" spectrum files, type stWSP: line-oriented text in which marker lines
// announce the lines that follow them:
//   "$DATE_MEA:"   next line: the start, mm/dd/yyyy hh:mm:ss (the time may be missing, carry a
//                  fraction of a second or be on a 12-hour clock with AM or PM)
//   "$MEAS_TIM:"   next line: live and real time, s
//   "$DATA:"       next line: the first and the last channel ("0 16383": 16384 channels); then
//                  the counts from the first channel on, any number a line (a marker line before
//                  the last channel, or a word that is not a whole count from 0 to 4294967295,
//                  refuses the file naming the line; one empty channel past 32768, which the
//                  suite's earlier writer added to a full spectrum, is dropped)
//   "$ENER_DATA:"  next line: the number of points P; then P lines "channel energy" (keV)
//   "$MCA_CAL:"    the second line after it: polynomial coefficients, lowest order first, then
//                  their unit ("keV" or "MeV"); without a unit MeV, unless that puts the last
//                  channel above 100 MeV: then keV, with a warning. A word that is neither a
//                  number nor the unit ("nan") refuses the file naming the line.
//   "$ENER_FIT:"   next line: offset and slope, keV over the channel index ("0.000000 3.105572",
//                  as Atomtex and Kromek instruments write their scale); "0 0" is none
//   "$ENER_TABLE:" next line: the number of rows R; then R lines "channel energy" (keV)
// "$MCA_CAL:" coefficients, when the file gives them, are taken before "$ENER_DATA:" points (the
// suite's writer gives both: the points for other programs, the coefficients for every curve),
// and the points before "$ENER_FIT:". A coefficient of either that is not a number refuses the
// file naming the line. A later marker line of the same kind wins. Channels in the file are indexes from 0; the
// calibration reaches the spectrum in the model's channel numbering (from 1). Files of the suite's
// earlier writer (a "$ENER_DATA_X:" copy of the points and no "$SPEC_ID:") gave their points in the
// channel numbering already and are read as they were written.
//
// A start whose date reads but whose time does not keeps the date at midnight; either case is
// reported with a warning naming what could not be read.
//
// Energy-scale linearisation: a file with an energy table may have its spectrum re-binned onto a
// straight energy scale through zero. The question "Convert spectrum energy calibration?" is
// asked once, when the file loads (headless: No), and the answer decides both the calibration and
// the counts, so the two always belong together whatever order the spectrum model asks them in.
// On No the file's own scale stays (for a file of an energy table and "$ENER_FIT:" alone, the
// fit's straight line).
//
// Everything is read at load: a missing marker, a line the file does not hold, or a channel
// count, time or point that does not read refuses the file with ESpectraReaderError naming the
// line.

#include "LTextLines.h"
#include "LVendorSpectraReader.h"

#include <optional>
#include <vector>

class TVendorFile;

class TWSPSpectraReader : public TVendorSpectraReader
{
public:
    // Half width of the moving average that smooths the energy table, rows.
    static constexpr int SmoothingHalfWidth = 25;

    TSpType GetSpectrumType() const override { return stWSP; }
    bool LoadFromFile(const QString& fileName) override;
    void FreeData() override;
    bool GetFloat(const QString& key, double& value) const override;
    bool GetDateTime(const QString& key, TDateTime& value) const override;
    void ReadEnergyCalibration(TClEnergy& calibration) const override;

    void Load(const TVendorFile& file);
    void LoadLines(const QString& fileName, TTextLines lines);

    // True when the counts were re-binned onto the linear energy scale.
    bool Linearized() const { return FNeedLinearize; }

    // Each value from h to m - h - 1 becomes the mean of the 2h + 1 values around it in the
    // original; fewer than 2h + 1 values stay as they are.
    static void SmoothMovingAverage(int halfWidth, std::vector<double>& values);
    // The channel of the table (X channels, Y rising energies, keV) at which the energy is E, by
    // linear interpolation between the rows around it; 0 when no row lies above E.
    static double EnergyToTableChannel(const std::vector<double>& x, const std::vector<double>& y,
                                       double energy);
    // Counts re-binned onto the scale energy = slope x channel (keV) through the table.
    static std::vector<std::uint32_t> LinearizeCounts(const std::vector<std::uint32_t>& counts, double slope,
                                                      const std::vector<double>& x,
                                                      const std::vector<double>& y);

private:
    enum TMarker : std::uint8_t
    {
        mSpecId,
        mSpecRem,
        mDate,
        mTime,
        mData,
        mEnergyData,
        mEnergyTable,
        mEnergyFit,
        mMcaCal,
        mShapeCal,
        mCount
    };
    QStringView TextLine(int line, const QString& what) const;
    double Number(int line, QStringView word, const QString& what) const;
    int Whole(int line, QStringView word, const QString& what) const;
    void ReadStart();
    void ReadCounts();
    void ReadFileCalibration();
    void ReadMcaCalibration();
    void ReadEnergyFit();
    void ApplyFileCalibration(TClEnergy& calibration) const;
    void Linearize();

    TTextLines FLines;
    std::array<int, mCount> FMarkers{};
    double FLiveTime = 0, FRealTime = 0; // s
    std::optional<TDateTime> FMeasBegin;
    std::vector<T3Point> FEnergyPoints; // X channel, Y energy (keV), W 100
    std::optional<TClEnRec> FMcaCal;
    std::optional<TClEnRec> FEnergyFit; // the file's channel index from 0
    std::vector<double> FTableChannels, FTableEnergies; // keV
    bool FNeedLinearize = false;
    bool FPointsInChannelNumbers = false;
    TClEnRec FLinearCalibr; // the model's channel numbering
};
