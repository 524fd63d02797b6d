#pragma once
// The look and the options of a spectrum plot and their keys in a settings file: the view's own
// section (given by the host, e.g. "SpeWindow") and the fixed section "Preferences" for the zone
// and fit options that all plots of a program share.

#include "SpectrumViewTypes.h"

#include <QString>

class TIniFile;

struct TSpectrumViewSettings
{
    // ---- kept in the view's section
    TColor SpectrumColor = clWhite;
    TDrawStyle DrawStyle = dsPoints;
    TColor BgColor = clBlack;
    TColor BgColor2 = clBlue;
    TBgStyle BgStyle = bgsSolid;
    QString BgImage;
    TColor ScaleColor = clGray;
    TColor PeaksColor = clGreen;
    TColor ActivePeakColor = clRed;
    TColor ZonesColor = clLime;
    TLabelStyle LabelStyle = lsBoth;
    TGridStyle GridStyle = gsNone;
    bool BinScaleX = false;  // channel ticks by powers of two instead of round decimal steps
    bool FullSelect = false; // zoom rectangles span the full height
    bool AutoScale = true;   // zoom rectangles take YMax from the data
    bool ShowPane = false;   // overview pane above the plot
    double PaneHeight = 0.25; // fraction of the control's height, 0.1 .. 0.5 when used
    // ---- kept in "Preferences"
    bool DragAllPeaks = true; // Alt-drag carries all peaks
    bool DrawZoneEdge = true; // zone channels coloured and edge flags drawn
    bool MergeZones = true;   // passed to the zone rearrangement after an edit
    bool ShowFitting = true;  // fitted zone curves
    bool ShowBackground = true; // fitted background curves
    // ---- not stored
    TScaleType ScaleType = stLinear;
    int ZoomTime = -1; // ms of a zoom animation; 0 or less shows the new range at once
    TColor HintFgColor = clBlue;
    TColor HintBgColor = clGray;
    TColor ActiveHintBgColor = clSilver;

    // The values a settings file stands for where it lacks a key: a fresh view's, except that a
    // file's spectrum is yellow spots on a silver scale where a fresh view draws white points on a
    // gray one, as the programs' settings files have always read.
    static TSpectrumViewSettings FileDefaults();
    // Reads every stored key; a missing key, or a value that is no member of its enumeration,
    // gives the key's value in FileDefaults().
    void Load(const TIniFile& Ini, const QString& Section);
    void Save(TIniFile& Ini, const QString& Section) const;
};

inline const QString kPreferencesSection = QStringLiteral("Preferences");
