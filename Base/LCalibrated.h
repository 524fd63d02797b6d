#pragma once
// Energy and width calibrations of a spectrum.
//
// An energy calibration turns channel positions into energies (keV) and back; a width calibration
// gives the full width at half maximum (keV) of a peak at an energy (keV). Both exist in two forms:
//   version 1 (classic): plain polynomials fitted to weighted points;
//   version 2 (zoned): zones of polynomials orthonormal under the fit weights, fitted zone by zone
//                      and, for the energy calibration, joined smoothly across their overlaps.
// The classic data and the zoned data live side by side; `Version` decides which one evaluates.
//
// Files of this unit:
//   LCalibratedZones.cpp   zone polynomials, zone list, orthonormal zone fit, joining conditions
//   LCalibratedBase.cpp    points, point lists, TCalibration, conversion routines, calibrated range
//   LCalibratedEnergy*.cpp TClEnergy: points and fits, non-linearity and corrections
//   LCalibratedWidth.cpp   TClFw
//   LCalibratedText*.cpp   text forms: zone text, calibration INI files, spectrum lines, old record

#include "FormatSettings.h"
#include "LCommon.h"
#include "LMatrixDin.h"
#include "LZoneSewing.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

class TIniFile;

// Bad calibration input or a calibration that cannot be computed (zero uncertainty of a point,
// a zone power out of range, a malformed calibration text).
class ECalibrationError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Kind of a calibration (stored as one byte).
enum TCalibrationType : std::uint8_t
{
    ctUnknown,
    ctEnergy,
    ctFW,
    ctEff,
    ctPattern
};

// Result of the calibrated-range check: usable, energy calibration unusable, width calibration
// unusable, a calibration missing.
enum TCalibrationState : std::uint8_t
{
    clsOk,
    clsEnergy,
    clsFW,
    clsEmpty
};

// Which field of a calibration point a ReWritePoint call changes.
enum TParameterChange : std::uint8_t
{
    pcEnergy,
    pcCalcEnergy,
    pcdEnergy,
    pcdCalcEnergy,
    pcLibEnergy,
    pcChannal,
    pcFW,
    pcdFW,
    pcEnable,
    pcSpectrum,
    pcNuclName,
    pcEFirstPow
};

// Which text form TZoneDataList::SaveToString produces.
enum TStringType : std::uint8_t
{
    stSpectrum,
    stConfig
};

// A value that may be absent.
struct TDefinedValue
{
    bool IsDefined = false;
    double Value = 0;
};

// The classic energy calibration. With Edge = 0 the energy of channel c is sum LowCoeff[k] c^k.
// With Edge != 0 both polynomials are in powers of (c - Edge): channels below Edge use
// HighPow/HighCoeff, channels at or above Edge use LowPow/LowCoeff.
struct TClEnRec
{
    std::int32_t LowPow = 0;
    std::int32_t HighPow = 0;
    std::int32_t Edge = 0;
    TClArray LowCoeff{};
    TClArray HighCoeff{};
};

// One row of an energy calibration's deviation table: at the energy the calibration's curve gives
// (keV), the true energy lies Deviation keV away from it.
struct TEnergyDeviation
{
    double Energy = 0;
    double Deviation = 0;
};

// Highest polynomial degree a classic calibration holds (TClArray has 13 coefficients), and the
// largest number of basis polynomials of a zone (a zone's degree is Power - 1).
inline constexpr int kMaxClassicDegree = 12;
inline constexpr int kMaxZonePower = kMaxClassicDegree + 1;

// ---------------------------------------------------------------------------------------------
// Calibration points

// An energy calibration point of the zoned form.
class TEnPoint
{
public:
    double Ch = 0;        // channel position of the peak
    double ESpe = 0;      // measured energy, keV
    double dESpe = 0;     // uncertainty of ESpe, keV; the point's weight in fits is 1/dESpe^2
    double ECl = 0;       // energy the current calibration gives at Ch, keV
    double dECl = 0;      // uncertainty of ECl, keV
    double EFirstPow = 0; // a further energy value, set only by ReWritePoint
    QString Spectrum;     // spectrum the point comes from
    bool Enable = false;  // the point takes part in fits
    QString NuclName;     // nuclide of the line
    // Correction that the joint calibration of several spectra applied to the library energy.
    double JointCorrectionCoeff = 0;

    // Library (reference) energy, keV.
    double ELib() const { return FELib.Value; }
    bool LibEnergyIsDefined() const { return FELib.IsDefined; }
    // A different value is stored and becomes defined; the present value changes nothing.
    void SetELib(double x);
    // Stores x as a defined library energy, whatever the present value.
    void DefineELib(double x) { FELib = {true, x}; }
    // Makes the library energy absent (0, undefined).
    void UndefineELib() { FELib = {}; }

    // A copy of every field except JointCorrectionCoeff, which starts at 0.
    static TEnPoint Copy(const TEnPoint& AEnPoint);

private:
    TDefinedValue FELib;
};

// A width calibration point.
class TFWPoint
{
public:
    double Ch = 0;       // channel position of the peak
    double ESpe = 0;     // energy of the peak, keV
    double FW = 0;       // measured FWHM, keV
    double dFW = 0;      // uncertainty of FW, keV; the point's weight is 1/dFW^2
    double FWCl = 0;     // FWHM the current calibration gives at ESpe, keV
    double dFWCl = 0;    // uncertainty of FWCl, keV
    QString Spectrum;    // spectrum the point comes from
    bool Enable = false; // the point takes part in fits
};

// Owned list of energy points, sorted by Ch ascending whenever a point is added.
class TEnPointList
{
public:
    int Count() const { return static_cast<int>(FEnPointList.size()); }
    // The point at Idx, or nullptr outside 0..Count-1.
    TEnPoint* EnPoint(int Idx);
    const TEnPoint* EnPoint(int Idx) const;
    // Inserts after the points of equal or lower channel.
    void AddEnPoint(TEnPoint AEnPoint);
    // Raises EListError "List index out of bounds (%d)" outside the list and changes nothing.
    void Delete(int Idx);
    void Clear() { FEnPointList.clear(); }
    // Copies of the points of AEnPointList in the same order (TEnPoint::Copy of each).
    static TEnPointList Copy(const TEnPointList& AEnPointList);

    auto begin() { return FEnPointList.begin(); }
    auto end() { return FEnPointList.end(); }
    auto begin() const { return FEnPointList.begin(); }
    auto end() const { return FEnPointList.end(); }

private:
    std::vector<TEnPoint> FEnPointList;
};

// Owned list of width points, sorted by ESpe ascending whenever a point is added.
class TFWPointList
{
public:
    int Count() const { return static_cast<int>(FFWPointList.size()); }
    TFWPoint* FWPoint(int Idx);
    const TFWPoint* FWPoint(int Idx) const;
    void Add(TFWPoint AFWPoint);
    void Delete(int Idx);
    void Clear() { FFWPointList.clear(); }
    static TFWPointList Copy(const TFWPointList& AFWPointList) { return AFWPointList; }

    auto begin() { return FFWPointList.begin(); }
    auto end() { return FFWPointList.end(); }
    auto begin() const { return FFWPointList.begin(); }
    auto end() const { return FFWPointList.end(); }

private:
    std::vector<TFWPoint> FFWPointList;
};

// ---------------------------------------------------------------------------------------------
// Zones

class TZoneDataList;
class TCalibration;

// A value with its uncertainty.
struct TValueError
{
    double Value = 0;
    double Error = 0;
};

// One calibration zone over the abscissa range [LeftBound, RightBound]: Power basis polynomials
// (columns of Matrix; row i of column k-1 holds the coefficient of x^(k-1-i)) and their expansion
// coefficients (Vector). For the energy calibration the abscissa and the polynomial argument are
// the channel; for the width calibration the bounds are energies (keV) and the argument is sqrt(E).
class TZoneData
{
public:
    // Not added to Sender: the caller adds it.
    TZoneData(TZoneDataList* Sender, int APower, double ALeftBound, double ARightBound);
    // Same owner, bounds, power, basis, coefficients, quality and edge errors.
    TZoneData(const TZoneData& AZoneData);
    TZoneData& operator=(const TZoneData&) = delete;

    double Quality() const { return FQuality; }
    void SetQuality(double Value) { FQuality = Value; }
    double LeftBound() const { return FLeftBound; }
    double RightBound() const { return FRightBound; }
    // A changed bound lets the owning list recompute MinBound/MaxBound.
    void SetLeftBound(double Value);
    void SetRightBound(double Value);
    int Power() const { return FPower; }
    // Replaces matrix and vector by zero ones of size max(Value, 1). A power outside
    // 0..kMaxZonePower raises ECalibrationError.
    void SetPower(int Value);
    const TMatrix& Matrix() const { return FMatrix; }
    TMatrix& Matrix() { return FMatrix; }
    const TVector& Vector() const { return FVector; }
    TVector& Vector() { return FVector; }
    // Error the zone's error tends to at its left/right end; -1 means none (a free end).
    double LeftdEnergy() const { return FLeftdEnergy; }
    double RightdEnergy() const { return FRightdEnergy; }
    void SetLeftdEnergy(double Value) { FLeftdEnergy = Value; }
    void SetRightdEnergy(double Value) { FRightdEnergy = Value; }
    double AverChan() const { return FAverChan; }
    TZoneDataList* DataList() const { return FDataList; }

    // Basis polynomial k (1-based, degree k - 1) at x.
    double BasisValue(int k, double x) const;
    // sum over k = 1..Power of BasisValue(k, x) V[k-1]; 0 for Power <= 0.
    double ValueAt(double x) const;
    // The same sum over k = 1..min(n, Power).
    double PartialValue(int n, double x) const;
    // sqrt(1 + sum over k = 2..Power of BasisValue(k, x)^2) * Quality for Power >= 2; 1 otherwise.
    double ErrorAt(double x) const;
    // ErrorAt, moving quadratically to the agreed edge error at a joined end.
    double BlendedError(double x) const;

    // Orthonormal fit of the zone to points (x_i, y_i) with uncertainties d_i: builds the basis
    // orthonormal under the normalised weights 1/d_i^2, the expansion coefficients by successive
    // projection and Quality. False, with the zone unchanged, when the points cannot carry Power
    // terms (fewer distinct abscissas than Power). No points, or a d_i of 0, raise
    // ECalibrationError.
    bool FitOrthonormal(std::span<const double> x, std::span<const double> y, std::span<const double> d);

private:
    friend class TZoneDataList;
    void UpdateAverChan() { FAverChan = (FLeftBound + FRightBound) / 2; }

    double FQuality = 0;
    double FRightBound = 0;
    double FLeftBound = 0;
    int FPower = 0;
    TMatrix FMatrix;
    TVector FVector;
    TZoneDataList* FDataList = nullptr; // not owned
    double FLeftdEnergy = -1;
    double FRightdEnergy = -1;
    double FAverChan = 0;
};

// The zones of a version-2 calibration, sorted by LeftBound. MinBound is the first zone's
// LeftBound and MaxBound the last zone's RightBound (recomputed when zones are added or deleted
// or a bound changes; Clear keeps the last values).
class TZoneDataList final : public ISewZoneList
{
public:
    explicit TZoneDataList(TCalibration* ACalibration) : FCalibration(ACalibration) {}
    TZoneDataList(const TZoneDataList&) = delete;
    TZoneDataList& operator=(const TZoneDataList&) = delete;

    int Count() const { return static_cast<int>(FDataList.size()); }
    // The zone at Idx, or nullptr outside the list.
    TZoneData* GetZoneData(int Idx);
    const TZoneData* GetZoneData(int Idx) const;
    double MinBound() const { return FMinBound; }
    double MaxBound() const { return FMaxBound; }
    void SetMinBound(double Value) { FMinBound = Value; }
    void SetMaxBound(double Value) { FMaxBound = Value; }
    TCalibration* Calibration() const { return FCalibration; }

    // Takes the zone, sorts by LeftBound, recomputes the bounds.
    void AddData(std::unique_ptr<TZoneData> AData);
    // Adds a copy of AData.
    void AddData(const TZoneData& AData) { AddData(std::make_unique<TZoneData>(AData)); }
    // Raises EListError "List index out of bounds (%d)" outside the list.
    void DeleteData(int Idx);
    void Clear() { FDataList.clear(); }
    // Appends copies of every zone of Source and copies its MinBound/MaxBound; does not clear.
    void Assign(const TZoneDataList& Source);
    void CopyFrom(const TZoneDataList& Source) { Assign(Source); }

    // Value and error at abscissa a: zones are compared with a, zone polynomials are evaluated
    // at p (a itself for energy, sqrt(a) for width). Outside [MinBound, MaxBound] the end zone
    // extrapolates; in a gap the two neighbours are blended linearly; in an overlap the zones are
    // blended quadratically. The list must have zones.
    TValueError Evaluate(double a, double p) const;

    // The text form of the zones (see LCalibratedText.cpp).
    QString SaveToString(TStringType strType) const;

    // ISewZoneList
    int SewZoneCount() const override { return Count(); }
    int SewZonePower(int index) const override { return FDataList.at(index)->Power(); }
    TVector& SewZoneVector(int index) override { return FDataList.at(index)->Vector(); }

private:
    friend class TZoneData;
    void RecalcBounds();
    void SortZones();

    std::vector<std::unique_ptr<TZoneData>> FDataList;
    TCalibration* FCalibration; // owner, decides the key prefix of the spectrum text form
    double FMinBound = 0;
    double FMaxBound = 0;
};

// Joining conditions of a zoned energy calibration: one column per expansion coefficient of all
// zones in order; for each pair of touching or overlapping neighbours a value row at the middle of
// the overlap and, when both zones have Power > 1, a slope row. Empty with fewer than 2 zones.
TReal2DArray BuildSewConstraints(const TZoneDataList& ZoneList);

// ---------------------------------------------------------------------------------------------
// Calibrations

// The common part of the energy and the width calibration.
class TCalibration
{
public:
    using TNotifyEvent = std::function<void(TCalibration& Sender)>;

    virtual ~TCalibration() = default;
    TCalibration(const TCalibration&) = delete;
    TCalibration& operator=(const TCalibration&) = delete;

    // Copies the common fields and fires OnChange (the descendants copy everything else first).
    virtual void Assign(const TCalibration& Source);
    virtual bool Calibrate() = 0;
    virtual bool CalibrateV2() = 0;
    // For stSPEX and stSpe reads the calibration from the whole spectrum text; other types nothing.
    virtual void ReadFromSpectrum(const QString& Buffer, TSpType SpType);
    // For stSPEX and stSpe the calibration's spectrum lines; other types an empty text.
    virtual QString WriteToSpectrum(TSpType SpType) const;
    // Reads the calibration from an INI object (or, when AConfFile is null, from FileName), or,
    // when AOldCR holds the old binary configuration record, from its calibration fields.
    virtual void ReadFromConfig(TIniFile* AConfFile, std::span<const std::byte> AOldCR = {}) = 0;
    // Writes the calibration into an INI object (or, when AConfFile is null, into FileName).
    virtual void WriteToConfig(TIniFile* AConfFile) = 0;
    virtual void ReadFromConfigV1(TIniFile& AConfFile) = 0;
    virtual void ReadFromConfigV2(TIniFile& AConfFile) = 0;
    virtual bool GetEmpty() const;
    virtual void ClearData();
    virtual QString CoeffToString() const = 0;
    virtual QString AsString() const = 0;
    virtual void EmptyCalibration();
    virtual void EmptyCalibrationCoeff() = 0;
    virtual int PointsInZone(int AZoneIndex, bool EnableOnly) const = 0;
    virtual int PointsInZone(double ALeftBound, double ARightBound, bool EnableOnly) const = 0;
    virtual int GetCalibrationCount() const = 0;
    // The native spectrum text forms.
    virtual void ReadFromSpeText(const QString& Buffer) = 0;
    virtual QString WriteToSpeText() const = 0;

    void SaveToFile(const QString& FileName);
    void LoadFromFile(const QString& FileName);

    const QString& Name() const { return FName; }
    void SetName(const QString& Value) { FName = Value; }
    int Version() const { return FVersion; }
    bool OrtogonalPol() const { return FOrtogonalPol; }
    // Selects the zoned form (Version 2) or the classic one (Version 1).
    void SetOrtogonalPol(bool Value);
    TCalibrationType CType() const { return FCType; }
    // FSpectra in version 1, FOSpectra otherwise.
    const QStringList& Spectra() const { return FVersion == 1 ? FSpectra : FOSpectra; }
    const QStringList& ClassicSpectra() const { return FSpectra; }
    const QStringList& OrtSpectra() const { return FOSpectra; }
    bool Changed() const { return FChanged; }
    void SetChanged(bool Value) { FChanged = Value; }
    // Points of the classic fit: X abscissa, Y value, W weight.
    const T3PointList& Data() const { return FData; }
    T3PointList& Data() { return FData; }
    int DataLength() const { return FData.Count(); }
    void SetDataLength(int Value) { FData.SetCount(Value); }
    // Zoned: the zone list's bounds rounded to whole numbers (halves to even); classic: FClBeg,
    // FClEnd. Writing moves the first zone's left (last zone's right) bound in the zoned form.
    int ClBeg() const;
    int ClEnd() const;
    void SetClBeg(int Value);
    void SetClEnd(int Value);
    bool Empty() const { return GetEmpty(); }
    const TZoneDataList& ZoneDataList() const { return FZoneDataList; }
    TZoneDataList& ZoneDataList() { return FZoneDataList; }
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& Value) { FFileName = Value; }
    const QStringList& NuclideNames() const { return FNuclides; }
    QStringList& NuclideNames() { return FNuclides; }
    const TNotifyEvent& OnChange() const { return FOnChange; }
    void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

    // Appends a spectrum name to FSpectra (version 1) or FOSpectra (otherwise).
    void AddSpectra(const QString& Spectra);
    // Appends a non-empty name unless NuclideNames already holds it.
    void AddNuclide(const QString& Name);
    // The file names of Spectra without folder, cut before their first '.', joined by '+'; at most
    // 255 characters; "Noname" without spectra.
    QString GetSaveName() const;

protected:
    explicit TCalibration(TCalibrationType AType) : FZoneDataList(this), FCType(AType) {}
    void DoChange();
    // Copies every common field from Source (no notification, NuclideNames included).
    void CopyBaseState(const TCalibration& Source);
    // Writes through the INI object, or opens FileName (creating it) and saves it atomically.
    void WithConfigFile(TIniFile* AConfFile, const std::function<void(TIniFile&)>& Write);
    // Reads through the INI object, or from FileName.
    void ReadConfigFile(TIniFile* AConfFile, const std::function<void(TIniFile&)>& Read);

    TZoneDataList FZoneDataList;
    QString FName;
    int FVersion = 1;
    bool FOrtogonalPol = false;
    TCalibrationType FCType;
    QStringList FSpectra;
    QStringList FOSpectra;
    bool FChanged = false;
    T3PointList FData;
    int FClBeg = 0;
    int FClEnd = 0;
    TNotifyEvent FOnChange;
    QString FFileName;
    QStringList FNuclides;
};

// Channel <-> energy calibration.
class TClEnergy final : public TCalibration
{
public:
    TClEnergy() : TCalibration(ctEnergy) {}
    // Deep copies of the whole calibration; the change handler is not copied.
    TClEnergy(const TClEnergy& Source) : TCalibration(ctEnergy) { CopyStateFrom(Source); }
    TClEnergy& operator=(const TClEnergy& Source)
    {
        CopyStateFrom(Source);
        return *this;
    }

    // A deep copy of Source's calibration (points without their joint corrections, NuclideNames
    // not copied); fires OnChange.
    void Assign(const TCalibration& Source) override;
    // Version 1: CalibrateV1; version 2: CalibrateV2; otherwise false.
    bool Calibrate() override;
    bool CalibrateV2() override;
    void ReadFromConfig(TIniFile* AConfFile, std::span<const std::byte> AOldCR = {}) override;
    void WriteToConfig(TIniFile* AConfFile) override;
    void ReadFromConfigV1(TIniFile& AConfFile) override;
    void ReadFromConfigV2(TIniFile& AConfFile) override;
    bool GetEmpty() const override;
    void ClearData() override;
    QString CoeffToString() const override;
    QString AsString() const override;
    void EmptyCalibration() override;
    void EmptyCalibrationCoeff() override;
    int PointsInZone(int AZoneIndex, bool EnableOnly) const override;
    int PointsInZone(double ALeftBound, double ARightBound, bool EnableOnly) const override;
    int GetCalibrationCount() const override;
    void ReadFromSpeText(const QString& Buffer) override;
    QString WriteToSpeText() const override;

    void WriteToConfigV1(TIniFile& AConfFile) const;
    void WriteToConfigV2(TIniFile& AConfFile) const;
    // Copies the calibration fields of the old binary configuration record into ClEnRec.
    void ReadFromOldRecord(std::span<const std::byte> AOldCR);

    const TEnPointList& EnPointList() const { return FEnPointList; }
    TEnPointList& EnPointList() { return FEnPointList; }
    const TClEnRec& ClEnRec() const { return FClEnRec; }
    // In version 2 clears FSpectra and Data first; then Version := 1 (OrtogonalPol untouched),
    // stores the record, Changed := true and fires OnChange.
    void SetClEnRec(const TClEnRec& Value);
    bool OldStyle() const { return FOldStyle; }
    void SetOldStyle(bool Value) { FOldStyle = Value; }
    double Xi2() const { return FXi2; }
    double keVChannel() const;

    // The deviation table some detectors' files carry with their polynomial: the energy of a
    // channel is the curve's energy E plus the deviation interpolated linearly at E between the
    // rows (the end rows' deviations beyond them). Rows are kept sorted by energy; a table of no
    // rows changes nothing. Handing over a record (SetClEnRec), a successful fit and emptying the
    // calibration drop the table: it belongs to the curve it was measured for.
    const std::vector<TEnergyDeviation>& Deviations() const { return FDeviations; }
    // Rows that are not finite numbers raise ECalibrationError and change nothing; fires OnChange.
    void SetDeviations(std::vector<TEnergyDeviation> Rows);
    // The deviation at a curve energy (0 without a table).
    double DeviationAt(double Energy) const;

    // Points. The version decides where a point goes. The overloads with an uncertainty argument
    // refuse an uncertainty of 0 with ECalibrationError.
    void AddEnPoint(const TEnPoint& AEnPoint);
    void AddEnPoint(double AEnergy, double AdEnergy, double AChannel, const QString& ASpe,
                    const QString& ANuclName, bool AMan);
    void AddEnPoint(double AEnergy, double AdEnergy, double ALibEnergy, double AChannel, const QString& ASpe,
                    const QString& ANuclName, bool AMan);
    void AddEnPoint(double AEnergy, double AdEnergy, double ALibEnergy, double AChannel, const QString& ASpe,
                    const QString& ANuclName, bool AMan, double ACalcEnergy, double ACalcdEnergy);
    void ReWritePoint(int Idx, TParameterChange AParameter, double AValue);
    void ReWritePoint(int Idx, TParameterChange AParameter, bool AValue);
    void ReWritePoint(int Idx, TParameterChange AParameter, const QString& AValue);
    void UndefineLibEnergy(int Idx);
    void DeleteEnPoint(int Idx);
    // Points with Enable and a defined library energy.
    int EnablePointsCount() const;
    int IndexByChannel(double Channel, double Precision) const;

    // The classic fit of ClEnRec to Data; false when the normal matrix is not positive definite
    // (the coefficients then stay).
    bool CalibrateV1();
    // Builds the classic calibration from the zoned points (version 2 only; true otherwise).
    bool PrepareClassicCalibration();
    // The classic companion of a zoned calibration, computed on a copy: this calibration, its
    // lists and its handlers are left as they are. For version 1 the present record.
    TClEnRec ClassicCompanion() const;
    // Energy and its error at a channel from the zones.
    void EvalEn(double Channel, double& En, double& DEn) const;
    // The classic record at a channel.
    double EvalClassic(double Channel) const;
    // True when both LowPow agree and every LowCoeff pair differs by at most 0.00001.
    bool IsEqual(const TClEnergy& AClEn) const;
    // Integral non-linearity, percent.
    double INL() const;
    // Non-linearity over a channel range, percent.
    double NL(int MinChannel, int MaxChannel) const;
    // Adds a fitted linear correction to every zone (version 2 only).
    void SubCalibration(const TEnPointList& PointList);
    // Joint calibration of several spectra onto BaseSpectra and its undoing.
    bool SewCalibration(const QString& BaseSpectra, int SewPower);
    void SkipSewCalibration();
    // The point table as text, lines ending with CR LF.
    QString PointsToClipboard(const TFormatSettings& Settings) const;

private:
    void CopyStateFrom(const TClEnergy& Source);
    double CalcXi2() const;
    TValueError EvalZones(double Channel) const;

    TEnPointList FEnPointList;
    TClEnRec FClEnRec;
    bool FOldStyle = false;
    double FXi2 = 0;
    std::vector<TEnergyDeviation> FDeviations;
};

// Energy -> FWHM calibration.
class TClFw final : public TCalibration
{
public:
    TClFw() : TCalibration(ctFW) {}
    // Deep copies of the whole calibration; the change handler is not copied.
    TClFw(const TClFw& Source) : TCalibration(ctFW) { CopyStateFrom(Source); }
    TClFw& operator=(const TClFw& Source)
    {
        CopyStateFrom(Source);
        return *this;
    }

    void Assign(const TCalibration& Source) override;
    // Version 1: the classic fit; otherwise CalibrateV2.
    bool Calibrate() override;
    bool CalibrateV2() override;
    void ReadFromConfig(TIniFile* AConfFile, std::span<const std::byte> AOldCR = {}) override;
    void WriteToConfig(TIniFile* AConfFile) override;
    void ReadFromConfigV1(TIniFile& AConfFile) override;
    void ReadFromConfigV2(TIniFile& AConfFile) override;
    bool GetEmpty() const override;
    QString CoeffToString() const override;
    QString AsString() const override;
    void EmptyCalibration() override;
    void EmptyCalibrationCoeff() override;
    int PointsInZone(int AZoneIndex, bool EnableOnly) const override;
    int PointsInZone(double ALeftBound, double ARightBound, bool EnableOnly) const override;
    int GetCalibrationCount() const override { return 1; }
    void ReadFromSpeText(const QString& Buffer) override;
    QString WriteToSpeText() const override;

    void WriteToConfigV1(TIniFile& AConfFile) const;
    void WriteToConfigV2(TIniFile& AConfFile) const;
    // Copies the width fields of the old binary configuration record into Power and Coeff.
    void ReadFromOldRecord(std::span<const std::byte> AOldCR);

    const TFWPointList& FWPointList() const { return FFWPointList; }
    bool OldStyle() const { return FOldStyle; }
    void SetOldStyle(bool Value) { FOldStyle = Value; }
    int Power() const { return FPower; }
    // A degree outside 0..kMaxClassicDegree raises ECalibrationError.
    void SetPower(int Value);
    const TClArray& Coeff() const { return FCoeff; }
    // Stores the coefficients, Changed := true, fires OnChange.
    void SetCoeff(const TClArray& Value);
    double Xi2() const { return FXi2; }

    // Adds a copy of the point (sorted by energy) and (ESpe, FW, 1/dFW^2) to Data, whatever the
    // version. A dFW of 0 raises ECalibrationError.
    void AddFwPoint(const TFWPoint& AFWPoint);
    void AddFwPoint(double AChannel, double AEnergy, double AFW, double AdFW, const QString& ASpectrum,
                    bool AEnable);
    // Deletes point Idx of the point list and entry Idx of Data.
    void DeleteFWPoint(int Idx);
    void ClearFWPointsList();
    void ReWritePoint(int Idx, TParameterChange AParameter, double AValue);
    void ReWritePoint(int Idx, TParameterChange AParameter, bool AValue);
    int IndexByChannel(double Channel, double Precision) const;

    // FWHM and its error at an energy from the zones (a negative energy is taken as 0).
    void EvalFWHM(double Energy, double& FW, double& dFW) const;
    // The classic width at an energy.
    double EvalClassic(double Energy) const;

private:
    void CopyStateFrom(const TClFw& Source);
    bool CalibrateV1();
    double CalcXi2() const;

    TFWPointList FFWPointList;
    bool FOldStyle = false;
    int FPower = 0;
    TClArray FCoeff{};
    double FXi2 = 0;
};

// ---------------------------------------------------------------------------------------------
// Conversion routines through which the shared library converts channels, energies and widths.
// Each gives 0 for a missing calibration or one of the wrong kind.

// Energy (keV) of a channel.
double ChannelToEnergy(const TCalibration* Calibration, double Channel);
// Width in keV of a width given in channels.
double ChannelWidthToEnergy(const TCalibration* Calibration, double Width);
// Channel of an energy (keV): the linear shortcut or a bracketing search to 0.001 channel.
double EnergyToChannel(const TCalibration* Calibration, double Energy);
// FWHM (keV) at an energy (keV).
double EnergyToFWHM(const TCalibration* Calibration, double Energy);
// FWHM in channels at a channel.
double FWHMInChannels(const TCalibration* EnergyCal, const TCalibration* WidthCal, double Channel);

// The range of channels AFirst..ALast in which the calibrations are usable: energies from 0 up
// and still rising, and (with a width calibration) widths of at least 0.1 keV. On clsOk sets ABeg
// (at least 1) and AEnd; otherwise leaves them.
TCalibrationState GetCalibratedChannelRange(int AFirst, int ALast, int& ABeg, int& AEnd,
                                            const TClEnergy* AEnergy, const TClFw* AFw);

// The signed square root: sqrt(|x|) for x > 0, -sqrt(|x|) otherwise.
double SignedSqrt(double x);
