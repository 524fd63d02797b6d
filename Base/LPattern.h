#pragma once
// Peak-shape pattern of a detector: tabulated peak shapes ("sections"), each valid at one energy
// (keV) and for one line type. The fit zones ask the pattern for the height, per unit peak area, of
// a peak of given position, width (FWHM, channels) and energy at a channel, with or without the
// smoothed background step under it. The answer comes from the section nearest in energy or from
// two sections interpolated in ln E.
//
// Pattern files are XML ("patternfile" root, encoding windows-1251); see LPatternFile.cpp.
// Files of this unit: LPattern.cpp (sections, evaluation), LPatternFile.cpp (XML forms).

#include "LCommon.h"

#include <QString>

#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

namespace pugi {
class xml_node;
}

class EPatternError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The value at x of the straight line through (x1, y1) and (x2, y2) in ln x. x, x1 or x2 not above
// 0 raises std::invalid_argument "Values must be greather then 0".
double LnInterpolate(double y2, double y1, double x2, double x1, double x);

// The background step under a peak at channel number PeakPos with width PeakFW (channels), at
// channel index ACh: with d = ACh - (PeakPos - 1), the distance from the peak's own channel index
// where the pattern centres the peak, (1 - (2/pi) atan(4 d / PeakFW)) h / 2 with
// h = P[0] + sum over e = 1..StepPow of P[e] d^e left of the peak (d < 0); 0 when its sign differs
// from P[0], StepPow < 0 or PeakFW <= 0. Its half-height point is the peak's centre.
double PatternStep(int StepPow, std::span<const double> StepParam, double ACh, double PeakPos, double PeakFW);
// The factor of P[e] in PatternStep (without the sign clamp).
double PatternStepBasis(int Exponent, double PeakFW, double PeakPos, double ACh);

// Largest shape length a pattern file may announce.
inline constexpr int kMaxPatternLength = 1 << 22;

// One tabulated peak shape.
class TPatternSection
{
public:
    // Scaling 3, RawDataLength = ALength (raw data and weights zero), PatLength = 3 ALength zeros.
    explicit TPatternSection(int ALength);
    virtual ~TPatternSection() = default;
    TPatternSection& operator=(const TPatternSection&) = delete;

    // A copy of the same class (shape and fields, raw data not copied).
    virtual std::unique_ptr<TPatternSection> Copy() const = 0;
    // Copies the shape and the section fields (raw data, raw weights and RawDataLength are not
    // copied); descendants add their own fields when Source is of their class.
    virtual void Assign(const TPatternSection& Source) { CopyFrom(Source); }
    // The section fields only.
    void CopyFrom(const TPatternSection& Source);

    // Value at channel index ACh of a peak at channel number PeakPos with FWHM PeakFW (channels)
    // and energy PeakEn (keV), per unit area; with the section's own step; with a given step; the
    // step alone. The shape point Position - 1 falls on channel index PeakPos - 1, so that the
    // peak of a shape whose centre is that point is centred there, as is its step.
    virtual double Pattern(double ACh, double PeakPos, double PeakFW, double PeakEn) const = 0;
    virtual double PatternAndStep(double ACh, double PeakPos, double PeakFW, double PeakEn) const = 0;
    virtual double PatternAndStep(int StepPow, std::span<const double> StepParam, double ACh, double PeakPos,
                                  double PeakFW, double PeakEn) const = 0;
    virtual double PatternParameter(double ACh, std::span<const double> Parameters) const = 0;
    virtual double Step(double ACh, double PeakPos, double PeakFW, double PeakEn) const = 0;

    // The "pattern" element of the section in a file of the given version.
    QString AsXML(int Version) const;
    virtual void WriteXML(pugi::xml_node& Parent, int Version) const;
    // Reads the section from a "pattern" element; a missing required element raises
    // EPatternError "Can not read %s value from pattern file".
    void FromXML(const QString& Text, int Version);
    virtual void ReadXML(const pugi::xml_node& Node, int Version);

    // Shape value; 0 outside 0..PatLength-1.
    double GetPatValue(int Index) const;
    // Raise EPatternError "Index %d is out of pattern range" outside their arrays.
    void SetPatValue(int Index, double Value);
    double GetRawData(int Index) const;
    void SetRawData(int Index, double Value);
    double GetRawWeight(int Index) const;
    void SetRawWeight(int Index, double Value);

    // Divides the shape by its sum (false and unchanged when the sum is not positive); Max is the
    // largest value afterwards.
    bool Normalize();
    // Position and Fw from the shape (and a rescaling of the shape for sections without a step).
    void CalcFwAndPos();

    int PatLength() const { return static_cast<int>(FPatternData.size()); }
    // Resizes the shape (existing values kept, new ones 0).
    void SetPatLength(int Value);
    int RawDataLength() const { return static_cast<int>(FRawData.size()); }
    void SetRawDataLength(int Value);
    int Scaling() const { return FScaling; }
    // PatLength := RawDataLength * Scaling.
    void SetScaling(int Value);
    // Position and width in raw-data points; 0 when Scaling <= 0.
    double TruePosition() const;
    double TrueFw() const;

    double Position = 0;  // peak position in shape points (the evaluation's centre is point Position - 1)
    double Fw = 0;        // FWHM in shape points
    double Energy = 0;    // keV
    double Max = 0;       // largest shape value
    int SmoothPoint = 0;  // smoothing points used when the section was built
    int Background = 0;   // background setting used when the section was built
    double LeftBound = 0; // extents of the peak left and right of its position, FWHM units
    double RightBound = 0;
    TLineType SectionLineType = lnGamma;
    int SplinePower = 0;
    double LeftPoint = 0;
    double RightPoint = 0;
    double Loading = 0;     // loading of the measurement the section was built from
    bool PatCalibr = false; // not stored in the file
    TConfigType SectionType() const { return FSectionType; }

protected:
    TPatternSection(const TPatternSection& Source);
    // Whether CalcFwAndPos rescales the shape after finding position and width.
    virtual bool RescalesShape() const { return true; }

    TConfigType FSectionType = ctPPD;

private:
    std::vector<double> FPatternData;
    int FScaling = 3;
    std::vector<double> FRawData;
    std::vector<double> FRawWeight;
};

// The section with a background step: StepPower + 1 step parameters and the keV per channel of the
// spectrum the pattern serves (the file's version 2 stores the parameters per keV).
class TPPDPatternSection final : public TPatternSection
{
public:
    explicit TPPDPatternSection(int ALength);
    TPPDPatternSection(const TPPDPatternSection& Source);

    std::unique_ptr<TPatternSection> Copy() const override;
    void Assign(const TPatternSection& Source) override;

    double Pattern(double ACh, double PeakPos, double PeakFW, double PeakEn) const override;
    double PatternAndStep(double ACh, double PeakPos, double PeakFW, double PeakEn) const override;
    double PatternAndStep(int StepPow, std::span<const double> StepParam, double ACh, double PeakPos,
                          double PeakFW, double PeakEn) const override;
    double PatternParameter(double ACh, std::span<const double> Parameters) const override;
    double Step(double ACh, double PeakPos, double PeakFW, double PeakEn) const override;

    void WriteXML(pugi::xml_node& Parent, int Version) const override;
    void ReadXML(const pugi::xml_node& Node, int Version) override;

    int StepPower() const { return FStepPower; }
    // A new power reallocates the parameters as StepPower + 1 zeros.
    void SetStepPower(int Value);
    double GetStepParameters(int Index) const;
    void SetStepParameters(int Index, double Value);
    const std::vector<double>& StepParameters() const { return FStepParameters; }
    double keVChannel() const { return FkeVChannel; }
    void SetkeVChannel(double Value) { FkeVChannel = Value; }

protected:
    bool RescalesShape() const override { return FStepPower < 0; }

private:
    std::vector<double> FStepParameters{0.0};
    int FStepPower = 0;
    double FkeVChannel = 0;
};

// The pattern of one detector type.
class TPeakPattern
{
public:
    explicit TPeakPattern(TConfigType PatternType = ctPPD);
    // Loads a pattern file; every section gets keVChannel before it reads itself. Any failure
    // raises EPatternError "Error loading pattern file %s".
    TPeakPattern(const QString& AFileName, double keVChannel);
    virtual ~TPeakPattern() = default;
    // Copies as Assign does.
    TPeakPattern(const TPeakPattern& Source) { Assign(Source); }
    TPeakPattern& operator=(const TPeakPattern& Source)
    {
        Assign(Source);
        return *this;
    }

    // Reads a pattern from the bytes of a file (Name names it in errors); replaces the sections,
    // type and version only when the whole file was read.
    void LoadFromBytes(const QByteArray& Bytes, const QString& Name, double keVChannel);
    // Sets Version, gives every section keVChannel, writes the file anew (a temporary file renamed
    // over the old one) and clears Changed.
    void Save(const QString& AFileName, int Version, double keVChannel);
    // The file text (XML declaration with windows-1251; callers encode it).
    QString SaveToText(int Version, double keVChannel);

    // Stores a copy of the section and re-sorts by energy. A section of another type raises
    // EPatternError "Trying to add section with invalid pattern type".
    void AddSection(const TPatternSection& Section);
    // Removes and frees the section (nullptr is ignored).
    void DeleteSection(const TPatternSection* Section);
    // The section at SecIdx takes all values of Section (no re-sort).
    void ReplaceSection(int SecIdx, const TPatternSection& Section);
    void ClearAllSections();
    // Copies type, version, sections (with their step parameters) and Changed.
    void Assign(const TPeakPattern& Source);
    // The same, but the sections keep default step parameters.
    void CopyFrom(const TPeakPattern& APattern);
    // A new section for the pattern's type (ctPPD and ctAlpha), nullptr for the others.
    std::unique_ptr<TPatternSection> CreatePatternSection(int ALength) const;

    int SectionCount() const { return static_cast<int>(FSections.size()); }
    // nullptr outside the list.
    TPatternSection* GetPatternSection(int Idx);
    const TPatternSection* GetPatternSection(int Idx) const;

    // The sections of LineType around AEnergy (falling back to the gamma sections); -1 where none.
    void GetSectionsIndexes(double AEnergy, TLineType LineType, int& LeftIdx, int& RightIdx) const;
    // The same, but the fallback to gamma sections only for X-ray, annihilation, summation and
    // X-ray escape lines. Loading is not used.
    void GetSectionsIndexesWithLoading(double AEnergy, TLineType LineType, double Loading, int& LeftIdx,
                                       int& RightIdx) const;
    // The section (any line type) nearest AEnergy within AEnWindow, the earliest on ties; -1.
    int SectionWithEnergy(double AEnergy, double AEnWindow) const;
    bool HasSectionWithType(TLineType SectionLineType) const;
    bool HasAnniglSection() const { return HasSectionWithType(lnAnnigl); }
    bool HasComptonSection() const { return HasSectionWithType(lnCompton); }
    bool HasBackScatteringSection() const { return HasSectionWithType(lnBackScattering); }
    // The gamma section nearest AEnergy (earliest on ties); nullptr when there is none.
    const TPatternSection* NearestGammaSection(double AEnergy) const;
    // Gives keVChannel to every section whose keVChannel is still 0.
    void SetkeVChannel(double keVChannel);
    // Adds a Gaussian gamma section at AEnergy with FWHM AFwChannel (shape points).
    void AddGaussSection(double AEnergy, int AFwChannel);

    // Values at channel ACh of a peak at PeakPos with FWHM PeakFW (channels) and energy PeakEn
    // (keV), per unit area. A pattern without sections gives 0.
    virtual double Pattern(double ACh, double PeakPos, double PeakFW, double PeakEn,
                           TLineType LineType) const;
    virtual double PatternAndStep(double ACh, double PeakPos, double PeakFW, double PeakEn,
                                  TLineType LineType) const;
    virtual double PatternAndStep(int StepPow, std::span<const double> StepParam, double ACh, double PeakPos,
                                  double PeakFW, double PeakEn, TLineType LineType) const;
    virtual double Step(double ACh, double PeakPos, double PeakFW, double PeakEn, TLineType LineType) const;
    // The first section's PatternParameter; 0 without sections.
    virtual double Pattern(double ACh, std::span<const double> Parameters, TLineType LineType) const;

    TConfigType PatternType() const { return FPatternType; }
    bool Changed() const { return FChanged; }
    int Version() const { return FVersion; }

private:
    template <typename Eval> double Interpolated(double PeakEn, TLineType LineType, Eval eval) const;
    void SortSections();

    std::vector<std::unique_ptr<TPatternSection>> FSections;
    TConfigType FPatternType = ctPPD;
    bool FChanged = false;
    int FVersion = 2;
};
