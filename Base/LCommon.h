#pragma once
// The vocabulary of the shared library: enumerations stored in files and streams as one byte
// holding the member's ordinal (the member order is part of every format, never reorder), sets of
// them as one byte whose bit i is member i, point records, fixed-size spectrum arrays, the
// weighted-point list, a few numeric routines and the energy tolerance.

#include "T4Point.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

// Kind of spectrum file, as the readers detect it and the writers select it.
enum TSpType : std::uint8_t
{
    stUnknown, stSPEX, stSPC, stWSP, stTXT, stXML, stTriCarb, stBSI, stGreen, stXIA, stCHN, stCNF,
    stASCI, stAmp, stInterceptor, stIAEA, stATS, stSPM, stSPMX, stIMS, stN42, stN42v2, stSpe
};

// Kind of spectrometer a configuration describes (display names: ConfigTypeNames).
enum TConfigType : std::uint8_t
{
    ctPPD, ctScinti, ctAlpha, ctBeta, ctRadiometer, ctCZT
};

// How peaks are fitted.
enum TFitType : std::uint8_t
{
    ftNone, ftSimple, ftAllSpectrum, ftSew, ftSeparate
};

enum TPeakSearchType : std::uint8_t
{
    psSimple, psPrecision
};

// How nuclide activities are computed.
enum TActivityCalcType : std::uint8_t
{
    acNone, acAfterFit, acIdentification, acMatrix, acZoneByZone, acZoneByZonePlus, acAllZones,
    acAllZonesSew, acTemplates, acQuasiTemplates, acAlpha, acComplex
};

// Kind of change reported to zone change handlers.
enum TZoneChangeType : std::uint8_t
{
    zcAdd, zcResize, zcFit, zcMinimize, zcDelete, zcMerge
};

// Physical origin of a spectral line or peak.
enum TLineType : std::uint8_t
{
    lnGamma, lnXRay, lnAnnigl, lnCompton, lnBackScattering, lnAlpha, lnEscapeSingle, lnEscapeDouble,
    lnSummation, lnTrueSummation, lnBetaM, lnEC, lnBetaP, lnOther, lnXEscape
};

// Unit in which a half-life is held.
enum THalfLifeType : std::uint8_t
{
    hlSecond, hlMinute, hlHour, hlDay, hlYear, hlMSecond, hlUSecond, hlNSecond, hlPSecond, hlEV,
    hlUnknown, hlStable
};

// Kind of nuclide; TNucType is a set of them.
enum TNucTypes : std::uint8_t
{
    ntMedical, ntNatural, ntNuclear, ntBackground, ntAuxiliary
};

// Gamma or beta measuring tract.
enum TTractType : std::uint8_t
{
    trGamma, trBeta
};

// A set of members of an enumeration with at most 8 members, stored as one byte (bit i = member i).
template <typename E> class TEnumSet
{
public:
    constexpr TEnumSet() = default;
    constexpr TEnumSet(std::initializer_list<E> members)
    {
        for (E m : members)
            Include(m);
    }
    static constexpr TEnumSet FromByte(std::uint8_t bits)
    {
        TEnumSet s;
        s.FBits = bits;
        return s;
    }
    constexpr std::uint8_t ToByte() const { return FBits; }
    constexpr bool Contains(E m) const { return (FBits >> static_cast<unsigned>(m)) & 1u; }
    constexpr void Include(E m) { FBits = static_cast<std::uint8_t>(FBits | (1u << static_cast<unsigned>(m))); }
    constexpr void Exclude(E m) { FBits = static_cast<std::uint8_t>(FBits & ~(1u << static_cast<unsigned>(m))); }
    constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr bool operator==(const TEnumSet&) const = default;

private:
    std::uint8_t FBits = 0;
};

using TNucType = TEnumSet<TNucTypes>;

struct T2Point
{
    double X = 0;
    double Y = 0;
};
using T2PointArr = std::vector<T2Point>;

// A point with a weight.
struct T3Point
{
    double X = 0;
    double Y = 0;
    double W = 0;
};

// T4Point and T4PointArr (a point with a weight and a group) come from the numerics (T4Point.h).

using TDoubleArray = std::vector<double>;
using TIntegerArray = std::vector<std::int32_t>;

// The largest number of channels the system handles.
constexpr int MaxChannels = 32768;
using TData = std::array<double, MaxChannels>;         // one spectrum's channels
using PData = TData*;
using TDWordArray = std::array<std::uint32_t, MaxChannels>; // raw channel counts
using PDWordArray = TDWordArray*;
using TClArray = std::array<double, 13>;                // coefficients of one calibration polynomial

// Two energies closer than this are the same energy, keV.
constexpr double EnergyTolerance = 1e-5;

// Display names of the configuration kinds, indexed by TConfigType: "HPGe", "NaI", "Alpha",
// "Beta", "Radiometer", "TeCd", translated when a translation is installed.
QStringList ConfigTypeNames();
QString ConfigTypeName(TConfigType type);

// Errors of the owned lists ("List index out of bounds (%d)" and the like).
class EListError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An owned list of weighted points with an explicit capacity that grows as the classic list grew:
// by 4 up to a capacity of 8, by 16 up to 64, then by a quarter.
class T3PointList
{
public:
    static constexpr int MaxListSize = 134217727;

    int Count() const { return static_cast<int>(FList.size()); }
    void SetCount(int value);       // more points read (0, 0, 0); fewer drop from the end
    int Capacity() const { return FCapacity; }
    void SetCapacity(int value);    // not below Count
    const std::vector<T3Point>& List() const { return FList; }

    int Add(const T3Point& pt);     // appends a copy; returns its index
    T3Point Get(int index) const;
    void Put(int index, const T3Point& value);
    void Delete(int index);         // closes the gap
    void Clear();                   // count and capacity 0

private:
    void Grow();
    void CheckIndex(int index) const;

    std::vector<T3Point> FList;
    int FCapacity = 0;
};

// 1.96 for a confidence setting of 2, 3.0 for 3, else 1.0.
double SigmaCoefficient(int sigma);
// x when flag is set and x > 1, else 1.
double ValueOrOne(bool flag, double x);
inline T3Point Point3(double x, double y, double w) { return {x, y, w}; }

// q = a / d with its uncertainty dq = sqrt((da/d)^2 + ((|a| + da) dd / d^2)^2). A denominator at
// or below 1 / ((|a| + 1) 1e20) is refused: the result is false and q, dq hold (|a| + 1) 1e20 and
// (|a| + 1) 1e21.
bool DivideWithError(double& q, double& dq, double a, double da, double d, double dd);
// The activity of one line, Bq, and its uncertainty from the peak area, the yield and its
// uncertainty in per cent, the full-energy-peak efficiency with its uncertainty and the live time,
// s; every uncertainty in and out is one standard deviation. On a refused denominator both hold
// huge values.
void CombineUncertainty(double& activity, double& dActivity, double area, double dArea, double yield,
                        double dYield, double eff, double dEff, double liveTime);
// The complementary error function (rational approximation, fractional error below 1.2e-7).
double Erfc(double x);
