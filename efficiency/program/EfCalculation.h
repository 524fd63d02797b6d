#pragma once
// The efficiency of a calibration at chosen energies, without the window: at one energy, or as a
// table over a range spaced by a step, by a number of points (linearly or logarithmically) or by a
// loaded energy scale; the table saved as text or as a calculated section of a registration file
// (.efr), and the spacing stored as, and read back from, an energy scale file (.enx).
//
// The scale file is laid out like a decay data set of the ENSDF format (identification, parent,
// normalisation, level, beta and gamma records) with one level, beta and gamma record per energy
// and equal intensities; line 2 carries the number of points, the spacing (1 logarithmic, 2
// linear) and the state (1 points count, 2 step), which is how a scale of this program reloads.
//
// Energies keV; efficiencies fractions; uncertainties relative, per cent.

#include "UEffRegTypes.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class TEffEntry;
class TSpectrum;

namespace dovaz {

enum class TScaleState
{
    ssStep,   // from the begin by a step
    ssCount,  // a number of points, linear or logarithmic
    ssManual, // the energies of a loaded scale
};

// The captions of the table's header line.
struct TEffCalcHeader
{
    QString Energy = QStringLiteral("Energy, keV");
    QString Efficiency = QStringLiteral("Efficiency");
    QString Uncertainty = QStringLiteral("Uncertainty, %");
};

// What the summary shows.
struct TEffCalcSummary
{
    int Points = 0;
    double MaxErr = 0, MinErr = 0;             // per cent
    double EnergyMinErr = 0, EnergyMaxErr = 0; // keV
    int Outside = 0; // rows whose energy lies outside the calibrated range
};

// An energy interval, keV.
struct TEnergyRange
{
    double From = 0, To = 0;
};

class TEffCalculation
{
public:
    // The limits of every energy field, keV.
    static constexpr double MinEnergy = 0.01;
    static constexpr double MaxEnergy = 10000000;
    // A table never grows beyond this many rows (a tiny step over a wide range).
    static constexpr int MaxRows = 100000;

    // The entry evaluated (owned copy), the range (keV), whether the entry's edge correction
    // applies, and a measured spectrum whose corrections apply (not owned, may be null).
    TEffCalculation(std::unique_ptr<TEffEntry> entry, double minEn, double maxEn, bool correct,
                    TSpectrum* correctSpe = nullptr);
    ~TEffCalculation();

    // The entry of a calculation that has no zones: one point per valid line, sorted by energy,
    // one zone of Power 2 over the points and the values form; range = first to last point (keV).
    // Null when the calculation has no valid line.
    static std::unique_ptr<TEffEntry> EntryFromEngine(const effreg::TEffEngine& engine, double& minEn,
                                                      double& maxEn);

    const TEffEntry& Entry() const { return *FEntry; }

    // Efficiency and its relative uncertainty (per cent) at lg E; false when the entry has nothing
    // to evaluate (both then 0).
    bool EfficiencyAt(double lgE, double& eff, double& deff) const;

    // The energies the calibration covers: its zones (overlapping or touching ones joined), or
    // the span of its points when it has no zone; none when it has neither. Beyond them an
    // efficiency is the curve carried on past what was measured, and is said to be.
    const std::vector<TEnergyRange>& CalibratedRanges() const { return FCalibrated; }
    bool Calibrated(double energy) const;
    // "59.5–2000.0 keV" (several ranges joined by ", "; units as given).
    QString CalibratedRangeText(const QString& keV) const;

    // ---- one energy
    static double ClampEnergy(double energy);
    struct TSingle
    {
        double Energy = 0; // clamped
        QString Eff, EffErr;
        bool Outside = false; // the energy lies outside the calibrated range
    };
    TSingle AtEnergy(double energy) const;

    // ---- the table
    double MinValue = 0, MaxValue = 0; // keV
    double StepKeV = 50;               // the step of state ssStep, keV
    int Count = 10;                    // the number of points of state ssCount
    bool LogCalc = false;
    TScaleState State = TScaleState::ssStep;
    TEffCalcHeader Header;

    // Logarithmic spacing always counts points: on makes the state ssCount.
    void SetLogCalc(bool on);
    // A loaded scale (ssManual) switches logarithmic spacing off.
    void SetState(TScaleState state);
    // The largest number of points: the range width rounded to whole keV (at least 1).
    int MaxCount() const;
    // Recomputes the table and the summary. The begin and end are clamped into the energy limits
    // and put in order first.
    void Compute();
    // The table as text: the header line, then one line per energy ("E\t\t\tEff\t\tdEff").
    const QStringList& Lines() const { return FLines; }
    // The rows as the three texts of the grid.
    const std::vector<std::array<QString, 3>>& Rows() const { return FRows; }
    // Whether row r's energy lies outside the calibrated range.
    bool RowOutside(std::size_t r) const { return r < FOutside.size() && FOutside[r]; }
    const TEffCalcSummary& Summary() const { return FSummary; }
    bool Computed() const { return FComputed; }
    // Whether the last computation stopped at MaxRows.
    bool Truncated() const { return FTruncated; }

    // ---- files
    // The table as 8-bit text (the system code page), line by line; false with the reason.
    bool SaveText(const QString& fileName, QString& error) const;
    // The section name of the table in a registration file: detector;geometry;Calc.
    QString EfrSectionName() const;
    // Writes the table as a calculated section of the registration file. An existing section of
    // that name is replaced only when replace is set; otherwise nothing is written and the result
    // is false with error empty. The file is saved whole under a temporary name.
    bool SaveEfrSection(const QString& fileName, bool replace, QString& error) const;

    // The scale file's text for the current spacing (CR LF lines).
    QString ScaleText() const;
    bool SaveScaleFile(const QString& fileName, QString& error) const;
    // Reads a scale: its spacing and state replace the current ones and the table is recomputed;
    // false (nothing changed) for a file that is not a scale.
    bool LoadScaleText(const QString& text);
    // False with the reason when the file does not read; false with error empty when it reads but
    // is not a scale.
    bool LoadScaleFile(const QString& fileName, QString& error);

    // Text forms of the table.
    static QString EnergyText(double e);     // "###0.0###"
    static QString EffText(double eff);      // "#.0####E+00"
    static QString SingleEffText(double eff); // "#.####E+00"
    static QString ErrText(double deff);     // by magnitude
    static QString SummaryText(double v);    // "#0.0#"

private:
    void AddRow(double e, TEffCalcSummary& s, bool first);
    int PointsOfSpacing() const;

    std::unique_ptr<TEffEntry> FEntry;
    TSpectrum* FCorrectSpe;
    bool FCorrect;
    QStringList FLines;
    std::vector<std::array<QString, 3>> FRows;
    std::vector<bool> FOutside;
    std::vector<TEnergyRange> FCalibrated;
    TEffCalcSummary FSummary;
    bool FComputed = false;
    bool FTruncated = false;
};

class TDovazSession;

// The calculation the main window's "Calculate efficiency..." opens: while calibration files are
// viewed, the first shown entry over its zones with the edge correction and the session's
// correction spectrum; while the calculation has zones, the current entry over the zones; else an
// entry built from the valid lines. Null when there is nothing to evaluate.
std::unique_ptr<TEffCalculation> CalculationForSession(TDovazSession& session);

} // namespace dovaz
