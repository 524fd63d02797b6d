#pragma once
// Types of the spectrum plot: its look enumerations (their ordinal order is the settings file's
// format), the view range, the marker report and the colour constants the plot's defaults name.
// Colours are 32-bit values with red in the lowest byte (TColor of the spectrum model).

#include "LContrastColor.h" // TColor, RGBColor

#include <cstdint>

enum TDrawStyle : std::uint8_t
{
    dsPoints,
    dsSpots,
    dsLines,
    dsHist
};

enum TScaleType : std::uint8_t
{
    stLinear,
    stLog
};

enum TBgStyle : std::uint8_t
{
    bgsSolid,
    bgsLineHoriz,
    bgsLineVert,
    bgsImageStretch,
    bgsImageTile
};

enum TLabelStyle : std::uint8_t
{
    lsNone,
    lsX,
    lsY,
    lsBoth
};

enum TGridStyle : std::uint8_t
{
    gsNone,
    gsX,
    gsY,
    gsBoth
};

// The X units of the plot's channel conversion: its own channels, and keV.
enum TXUnit : std::uint8_t
{
    xuChannel,
    xuEnergy
};

// The three steps of a Ctrl-drag zone selection.
enum TZoneSelectState : std::uint8_t
{
    ssStart,
    ssMove,
    ssEnd
};

// What the plot shows: X in channels (1-based, fractional allowed), Y in counts.
struct TViewRange
{
    double XMin = 1;
    double YMax = 10;
    double XMax = 1024;
    double YMin = 0;
    bool operator==(const TViewRange&) const = default;
};

// The marker report of markerChange; cleared to zero before it is filled.
struct TMarkerStatusRec
{
    std::int32_t Channel = 0;    // marker channel; the first channel of a zoom rectangle
    std::int32_t Counts = 0;     // counts of Channel (background-subtracted when shown so)
    double Position = 0;         // fractional marker position (IsFractional only)
    double Energy = 0;           // keV, of Position or Channel
    double FWHM = 0;             // keV, peak width at Energy
    bool IsFractional = false;
    bool IsRange = false;        // a zoom rectangle is being drawn
    std::int32_t EndChannel = 0; // last channel of the zoom rectangle (IsRange only)
    double EndEnergy = 0;        // keV (IsRange only)
};

// The standard colour constants the plot's defaults use.
inline constexpr TColor clBlack = RGBColor(0, 0, 0);
inline constexpr TColor clWhite = RGBColor(255, 255, 255);
inline constexpr TColor clRed = RGBColor(255, 0, 0);
inline constexpr TColor clLime = RGBColor(0, 255, 0);
inline constexpr TColor clGreen = RGBColor(0, 128, 0);
inline constexpr TColor clBlue = RGBColor(0, 0, 255);
inline constexpr TColor clYellow = RGBColor(255, 255, 0);
inline constexpr TColor clGray = RGBColor(128, 128, 128);
inline constexpr TColor clSilver = RGBColor(192, 192, 192);
inline constexpr TColor clFuchsia = RGBColor(255, 0, 255);
