#pragma once
// Fit zones of a spectrum: the channel range a fit covers with the peaks it holds, and the
// spectrum's owned list of zones. This is the part the spectrum, its peaks and its mark-up stream
// rely on: zone identity, bounds, the zone's own peaks and the list's ids and look-ups. The zone
// fit itself (data, weights, background, steps) builds on these classes.

#include "LPeaks.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

class TSpectrum;
class TStream;

class EZoneError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TZone
{
public:
    // Channel indices of the first and last channel of the zone.
    TZone(int AChBegin, int AChEnd) : FChBegin(AChBegin), FChEnd(AChEnd) {}
    virtual ~TZone() = default;
    TZone(const TZone&) = delete;
    TZone& operator=(const TZone&) = delete;

    int ChBegin() const { return FChBegin; }
    int ChEnd() const { return FChEnd; }
    void SetChBegin(int Value) { FChBegin = Value; }
    void SetChEnd(int Value) { FChEnd = Value; }
    int Length() const { return FChEnd - FChBegin + 1; }
    // Unique within the zones list; -1 until assigned. The setter writes only while it is -1.
    int ZoneId() const { return FZoneId; }
    void SetZoneId(int Value)
    {
        if (FZoneId == -1)
            FZoneId = Value;
    }
    // A copy with the same bounds, id and own peaks (copies of them).
    virtual std::unique_ptr<TZone> Clone() const;
    // The zone's own peaks.
    TPeaksList& Peaks() { return FPeaks; }
    const TPeaksList& Peaks() const { return FPeaks; }

private:
    int FChBegin;
    int FChEnd;
    int FZoneId = -1;
    TPeaksList FPeaks;
};

// The spectrum's zones, kept sorted by ChBegin, then ChEnd.
class TZonesList
{
public:
    explicit TZonesList(TSpectrum* ASpectrum) : FSpectrum(ASpectrum) {}
    virtual ~TZonesList() = default;
    TZonesList(const TZonesList&) = delete;
    TZonesList& operator=(const TZonesList&) = delete;

    TSpectrum* Spectrum() const { return FSpectrum; }
    int ZonesCount() const { return static_cast<int>(FZonesList.size()); }
    // nullptr outside 0 .. ZonesCount - 1.
    TZone* GetZone(int Idx) const;
    // The first zone with that id, nullptr when none.
    TZone* GetZoneById(int Id) const;
    int IndexOfZone(const TZone* Zone) const;
    // Takes the zone; a zone without id gets one more than the largest id present (the first 1).
    TZone* AddZone(std::unique_ptr<TZone> Zone);
    // Drops every zone from the spectrum's peaks (their state kept) and frees the zones.
    void ClearAll();

    TFitType FitType() const { return FFitType; }
    void SetFitType(TFitType Value) { FFitType = Value; }

    // The stream form: the number of zones, then each zone's record.
    void SaveToStream(TStream& Stream) const;
    void LoadFromStream(TStream& Stream);

private:
    void SortZones();

    std::vector<std::unique_ptr<TZone>> FZonesList;
    TSpectrum* FSpectrum;
    TFitType FFitType = ftNone;
};
