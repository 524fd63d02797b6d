#pragma once
// Zones of the efficiency curve of a calibration: the range of x = lg(E / 1 keV) is cut into zones,
// each carrying a polynomial for lg(efficiency) with Power coefficients (degree + 1). These are the
// efficiency calculation's zones; the spectrum model's fit zones of the same names are unrelated and
// live outside this namespace.

#include "LEfficiencyData.h"
#include "LMatrixDin.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace effreg {

// A nil argument where a copy source is required.
class EArgumentNil : public std::invalid_argument
{
public:
    EArgumentNil() : std::invalid_argument("Argument can'not be nil") {}
};

class TZone
{
public:
    // Quality 0, a zero matrix of (APower + 1) x (APower + 1) and a zero vector of APower + 1
    // elements (one more than the coefficients), PointsCount 0.
    TZone(int APower, double ALeftBound, double ARightBound);
    static std::unique_ptr<TZone> Copy(const TZone* AZone);

    int Power() const { return FPower; }
    void SetPower(int Value) { FPower = Value; }
    double LeftBound() const { return FLeftBound; }
    void SetLeftBound(double Value) { FLeftBound = Value; }
    double RightBound() const { return FRightBound; }
    void SetRightBound(double Value) { FRightBound = Value; }
    double Quality() const { return FQuality; }
    const TMatrix& Matrix() const { return FMatrix; }
    const TVector& Vector() const { return FVector; }
    // Number of plotted points strictly inside the zone (counted by whoever draws the curve).
    int PointsCount() const { return FPointsCount; }
    void SetPointsCount(int Value) { FPointsCount = Value; }

    // Room this zone gave up for a zone added after it: its right bound was Before when the list
    // grew to ZonesAfter zones. Deleting that added zone gives the room back; a bound the user
    // moves forgets it.
    struct TGivenRoom {
        int ZonesAfter = 0;
        double Before = 0;
    };
    void GiveRoom(int zonesAfter, double before) { FGivenRoom.push_back({zonesAfter, before}); }
    // The right bound before the room for the list of zonesAfter zones was given (none when no
    // room was given for it); forgotten then.
    std::optional<double> TakeRoomBack(int zonesAfter);
    void ForgetRoom() { FGivenRoom.clear(); }

    // The zone as an efficiency-entry zone (same power, bounds, quality, matrix and vector), the
    // form the entry refits from its points.
    std::unique_ptr<TEffData> ToEffData() const;

private:
    double FQuality = 0;
    TMatrix FMatrix;
    TVector FVector;
    double FRightBound = 0;
    double FLeftBound = 0;
    int FPower = 0;
    int FPointsCount = 0;
    std::vector<TGivenRoom> FGivenRoom;
};

// The zones of one curve in the order the callers add them (ascending bounds); Min is the left
// bound of the first zone and Max the right bound of the last, renewed after every change that
// leaves zones in the list.
class TZonesList
{
public:
    TZonesList() = default;
    TZonesList(const TZonesList& Other);
    TZonesList& operator=(const TZonesList& Other);
    TZonesList(TZonesList&&) noexcept = default;
    TZonesList& operator=(TZonesList&&) noexcept = default;

    // A copy of every zone and of Min and Max; EArgumentNil for no list.
    static std::unique_ptr<TZonesList> Copy(const TZonesList* AZonesList);

    int Count() const { return static_cast<int>(FZonesList.size()); }
    int GetCount() const { return Count(); }
    double Min() const { return FMin; }
    double Max() const { return FMax; }

    TZone* AddZone(std::unique_ptr<TZone> AZone);
    TZone* AddZone(int APower, double ALeftBound, double ARightBound);
    // Frees all zones; Min and Max keep their values.
    void Clear() { FZonesList.clear(); }
    // Nothing for an index outside the list.
    void DeleteZone(int Idx);
    // std::out_of_range for an index outside the list.
    void SetLeftBound(int Idx, double ALeftBound);
    void SetRightBound(int Idx, double ARightBound);
    // nullptr for Idx < 0 or Idx >= Count.
    TZone* GetZone(int Idx);
    const TZone* GetZone(int Idx) const;

    // An efficiency-entry zone list with one zone per zone of this list.
    std::unique_ptr<TEffDataList> ToEffDataList() const;

private:
    void RenewBounds();
    TZone& ZoneAt(int Idx);

    std::vector<std::unique_ptr<TZone>> FZonesList;
    double FMin = 0;
    double FMax = 0;
};

} // namespace effreg
