#pragma once
// Every text Quillet shows or writes, in its two editions. Forms and logs take their texts from
// here, so the editions differ in nothing else.

#include "GeneratorFrame.h"

#include <QString>

struct TQuilletTexts
{
    static const TQuilletTexts& For(TEdition edition);

    TEdition Edition;

    // Application and main form.
    QString ApplicationTitle;
    QString MainCaption;
    QString DetectorGroup, Load, DetectorLabel, NotLoaded;
    QString GridGroup, EminLabel, EmaxLabel, PointsLabel, Logarithmic;
    QString TrialsGroup, NminLabel, NmaxLabel;
    QString PrecisionGroup, PeaksLabel, ContinuumLabel, AllPeaks, AllRegions;
    QString Calculate, Terminate, Save, Reset;
    QString CalculationLog;
    QString EfficienciesGroup, AchievedGroup, AchievedPeaks, AchievedContinuum;
    QString FepLabel, SepLabel, DepLabel, AnnihilationLabel, XepLabel;
    QString FepHint, SepHint, DepHint, AnnihilationHint, XepHint;
    QString RegionLabel; // %1 region number
    QString WholeRangeLabel;
    QString ContinuumChartTitle, GridChartTitle, LogX, LinX;
    QString EnergyAxis, ContinuumAxis; // axis titles with their units
    QString FileMenu, DatabaseItem, ExitItem, ParametersItem, AboutItem;

    // Messages and status texts.
    QString DetectorRequired;      // "Detector must be identified."
    QString DetectorNotFound;      // %1 number
    QString DetectorNamedNotFound; // %1 number, %2 name
    QString LoadFailed;            // %1 reason
    QString TerminateQuestion;
    QString ReplaceQuestion;
    QString Saving;
    QString SaveFailed; // %1 reason
    QString NothingToSave; // no point counted a full-energy event
    QString CalculationStarted;
    QString Executed; // %1 energy keV (already formatted), %2 trials
    QString CalculationTerminatedStatus;
    QString CalculationTerminated;
    QString PointLine;                           // %1 point, %2 points, %3 keV, %4 trials, %5 time
    QString TimeLeft;                            // %1 time
    QString FewFullEnergyEvents;                 // %1 point, %2 keV, %3 events, %4 trials
    QString FewFullEnergyPoints;                 // %1 points, %2 the least events a point needs
    QString ClosingTerminated, ClosingCompleted; // %1 points, %2 time
    QString KeyIgnored;                          // %1 key, %2 value given, %3 value used
    QString GridPointsRefused; // %1: the points given
    QString GridRangeRefused;  // %1, %2: Emin and Emax given, keV

    // Calculation log section.
    QString CalculationHeading; // %1 counter
    QString DetectorLine;       // %1 name
    QString SourceDistanceLine; // %1 cm

    // Progress window.
    QString ProgressCaption, CurrentPointLabel, CalculatedLabel, TrialsLabel, TimeLabel;
    QString CalculatedValue; // %1 done, %2 points

    // Attention window and about box.
    QString AttentionCaption, ResultsWillBeLost, ContinueQuestion, No, Yes;
    QString AboutCaption, AboutTitle, AboutVersion, AboutOk;

    // Detector chooser and response browser.
    QString ChooserCaption, Cancel;
    QString NumberHeader, NameHeader, TypeHeader, ResponseHeader, ResMatrixHeader, SpectrumHeader;
    QString BrowserCaption, DeleteResponse, Close;
    QString DetectorHeader, PointsHeader, RangeHeader;
    QString Stored; // "Yes" in the chooser's and browser's columns
    QString DeleteQuestion;

    // Calculation parameters window.
    QString ParametersCaption, ThresholdsGroup, ContinuumEminLabel, AnnihilationEminLabel, XRayEmaxLabel,
        Accept, ParameterRejected; // %1 field label, %2 text
    QString AnnihilationRaised;                         // %1 keV given, %2 keV used
};
