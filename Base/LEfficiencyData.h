#pragma once
// The two lowest layers of an efficiency calibration: the measured efficiency points (one per gamma
// line of a calibration source) and the fitted curve, a chain of zones over x = lg(E / 1 keV), each
// zone a least-squares polynomial for y = lg(efficiency) written in a basis of polynomials that are
// orthonormal over the zone's weighted points. Energies are in keV; "lg" is the decimal logarithm.

#include "LMatrixDin.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class TStream;
struct TFormatSettings;

// One measured point. Uncertainties of efficiencies are relative, in per cent.
class TEffPoint
{
public:
    TEffPoint() = default;
    TEffPoint(double energy, double eff, double deff, const QString& nuclide, double area, double darea,
              double intensity);

    // A point of the given energy whose other fields come from the comma-separated text
    // "Eff,dEff,Nuclide,Area,dArea,Intensity" of an efficiency file. Fields are taken by position, so
    // an empty nuclide name keeps the numbers after it in place; a missing or unreadable number
    // gives -1. Numbers are read with '.' or ',' as the decimal separator.
    static TEffPoint Parse(double energy, const QString& values, const TFormatSettings& settings);

    double Energy() const { return FEnergy; }
    void SetEnergy(double value) { FEnergy = value; }
    double Area() const { return FArea; }
    void SetArea(double value) { FArea = value; }
    double Intensity() const { return FIntensity; }
    void SetIntensity(double value) { FIntensity = value; }
    double dEff() const { return FdEff; }
    void SetdEff(double value) { FdEff = value; }
    double Eff() const { return FEff; }
    void SetEff(double value) { FEff = value; }
    double dArea() const { return FdArea; }
    void SetdArea(double value) { FdArea = value; }
    const QString& Nuclide() const { return FNuclide; }
    void SetNuclide(const QString& value) { FNuclide = value; }

    // Energy, Area, Intensity, dEff, Eff, dArea (doubles), then the nuclide (32-bit count of UTF-16
    // units and the units).
    void SaveToStream(TStream& stream) const;
    // Reads into a temporary first: a stream that ends early changes nothing.
    void LoadFromStream(TStream& stream);

    bool operator==(const TEffPoint&) const = default;

private:
    double FEnergy = 0;    // keV
    double FArea = 0;      // net peak area (carried)
    double FIntensity = 0; // line intensity (carried)
    double FdEff = 0;      // per cent
    double FEff = 0;
    double FdArea = 0;     // (carried)
    QString FNuclide;
};

// An owned list of points in insertion order (until Sort).
class TEffPoints
{
public:
    TEffPoints() = default;
    TEffPoints(const TEffPoints& other) { CopyFrom(other); }
    TEffPoints& operator=(const TEffPoints& other);
    TEffPoints(TEffPoints&&) noexcept = default;
    TEffPoints& operator=(TEffPoints&&) noexcept = default;

    int Count() const { return static_cast<int>(FPoints.size()); }
    // Appends the point; the list takes ownership. Returns the stored point.
    TEffPoint* AddPoint(std::unique_ptr<TEffPoint> point);
    TEffPoint* AddPoint(double energy, double eff, double deff, const QString& nuclide, double area, double darea,
                        double intensity);
    void Clear() { FPoints.clear(); }
    // Removes the first point whose energy differs from energy (keV) by less than 1e-5 keV.
    void DeletePoint(double energy);
    void CopyFrom(const TEffPoints& source);

    // Number of points with begin <= lg(Energy) <= end, on the same lg scale as the zones and
    // SlicePoints.
    int PointsBetween(double begin, double end) const;
    // Copies of the points with begin <= lg(Energy) <= end in list order; nullptr when none qualifies.
    std::unique_ptr<TEffPoints> SlicePoints(double begin, double end) const;
    // Ascending energy; points of equal energy keep their order.
    void Sort();

    // nullptr outside 0 .. Count - 1.
    TEffPoint* GetEffPoint(int idx);
    const TEffPoint* GetEffPoint(int idx) const;

    // A 32-bit count, then the points. Loading reads everything first and replaces the list only
    // when the whole list was read; a count of 0 or less gives an empty list.
    void SaveToStream(TStream& stream) const;
    void LoadFromStream(TStream& stream);

private:
    std::vector<std::unique_ptr<TEffPoint>> FPoints;
};

// One zone of the curve. Column k of the matrix holds basis polynomial P_k, its row i multiplying
// x^(k - i) (row 0 the leading coefficient); element k of the vector multiplies P_k.
class TEffData
{
public:
    // The zone keeps copies of the matrix and vector when they are given.
    TEffData(int power, double leftBound, double rightBound, double quality, const TMatrix* matrix = nullptr,
             const TVector* vector = nullptr);

    int Power() const { return FPower; }
    double LeftBound() const { return FLeftBound; }
    double RightBound() const { return FRightBound; }
    double Quality() const { return FQuality; }
    // nullptr while the zone has none.
    const TMatrix* Matrix() const { return FMatrix ? &*FMatrix : nullptr; }
    const TVector* Vector() const { return FVector ? &*FVector : nullptr; }

    // Refits the zone to the points: weights from dEff, an orthonormal basis by the three-term
    // recurrence, coefficients by projection and the quality as the smallest scaled residual.
    // Returns 0 on success; -1 when the points cannot carry the fit (none, a dEff or Eff that is not
    // positive, a basis polynomial that vanishes on the points): the zone is then unchanged.
    int Recalibrate(const TEffPoints& data);

    // Evaluation at x = lg(E / keV).
    double BasisAt(int k, double x) const;               // P_(k-1)(x)
    double ValueAt(double x) const;                     // fitted lg(efficiency)
    double PartialValueAt(int terms, double x) const;   // the first min(terms, Power) terms
    double StdDevAt(double x) const;                    // standard deviation of lg(efficiency)

    // Quality, RightBound, LeftBound (doubles), Power (32-bit), the matrix and the vector. Loading
    // reads into temporaries first: a stream that ends early changes nothing.
    void SaveToStream(TStream& stream) const;
    void LoadFromStream(TStream& stream);

private:
    double FQuality = 0;
    std::optional<TMatrix> FMatrix;
    std::optional<TVector> FVector;
    double FRightBound = 0;
    double FLeftBound = 0;
    int FPower = 0;
};

// An owned list of zones kept sorted by left bound; XEMin and XEMax are the left bound of the first
// zone and the right bound of the last (lg(E/keV)).
class TEffDataList
{
public:
    TEffDataList() = default;
    TEffDataList(const TEffDataList& other);
    TEffDataList& operator=(const TEffDataList& other);
    TEffDataList(TEffDataList&&) noexcept = default;
    TEffDataList& operator=(TEffDataList&&) noexcept = default;

    int Count() const { return static_cast<int>(FData.size()); }
    double XEMin() const { return FXEMin; }
    double XEMax() const { return FXEMax; }

    // Appends the zone (the list takes ownership), re-sorts by left bound (ties keep their order) and
    // renews XEMin and XEMax.
    TEffData* AddData(std::unique_ptr<TEffData> data);
    // Frees all zones; XEMin and XEMax keep their values.
    void Clear() { FData.clear(); }
    // nullptr outside 0 .. Count - 1.
    TEffData* GetEffData(int idx);
    const TEffData* GetEffData(int idx) const;
    // Index of the zone that governs the abscissa x = lg(E/keV); -1 for an empty list.
    int GetDataIdx(double x) const;

    // A 32-bit count, then the zones. Loading reads every zone first and replaces the list only when
    // the whole list was read.
    void SaveToStream(TStream& stream) const;
    void LoadFromStream(TStream& stream);

private:
    std::vector<std::unique_ptr<TEffData>> FData;
    double FXEMin = 0;
    double FXEMax = 0;
};
