#pragma once
// Every text Lumenar shows or writes, in its two editions. Forms and logs take their texts from
// here, so the editions differ in nothing else.

#include "GeneratorFrame.h"

#include <QString>

struct TLumenarTexts
{
    static const TLumenarTexts& For(TEdition edition);

    TEdition Edition;

    // Application and main form.
    QString ApplicationTitle;
    QString MainCaption;
    QString ConfigurationGroup, NameLabel, DetectorLabel, CollimatorLabel, ObjectLabel, LoadConfiguration;
    QString NoValue; // the value labels before a configuration is loaded
    QString TrialsGroup, MinimumLabel, MaximumLabel;
    QString PrecisionGroup, UncollidedPrecisionLabel, CollidedPrecisionLabel;
    QString GainGroup, GainLabel;
    QString CalculationLog;
    QString FluxGroup, UncollidedFluxLabel, CollidedFluxLabel;
    QString AchievedGroup, AchievedUncollidedLabel, AchievedCollidedLabel;
    QString Calculate, Terminate, Save, Reset;
    QString LinesChartTitle, ContinuumChartTitle, PeaksSeries;
    QString EnergyAxis, LinesAxis, ContinuumAxis; // axis titles with their units
    QString FileMenu, DatabaseItem, ExitItem, ParametersItem, AboutItem;

    // Messages and status texts.
    QString ConfigurationRequired;      // "A configuration must be identified."
    QString ConfigurationNamedNotFound; // %1 number, %2 name
    QString ConfigurationNotFound;      // %1 number
    QString TerminateQuestion;
    QString ReplaceQuestion;
    QString Saving;
    QString CalculationStarted;
    QString Executed; // %1 trials
    QString CalculationTerminatedStatus;
    QString CalculationTerminated;
    QString CalculationCompleted;
    QString TrialsFor;           // %1 trials, %2 time
    QString LoadFailed;          // %1 reason
    QString SaveFailed;          // %1 reason
    QString ValueBounded;        // %1 parameter key, %2 value given, %3 value used

    // Calculation log section.
    QString CalculationHeading;                       // %1 counter
    QString DetectorLine, CollimatorLine, ObjectLine; // %1 name

    // Progress window and about box.
    QString ProgressCaption, TrialsLabel, TimeLabel;
    QString AboutCaption, AboutTitle, AboutVersion, AboutOk;

    // Warning window.
    QString WarningCaption, ResultsWillBeLost, ContinueQuestion, No, Yes;

    // Configuration chooser.
    QString ChooserCaption, Load, Close;
    QString NumberHeader, NameHeader, DetectorHeader, CollimatorHeader, ObjectHeader, SpectrumHeader;
    QString Stored, NotStored;
    QString MissingRow; // %1 number: a referenced row that is not in its table

    // Spectra browser.
    QString BrowserCaption, ClearRecord, ConfigurationHeader, SpectrumColumnHeader;
    QString ConfigurationMissing, InstrumentSpectrumStored, DeleteQuestion;

    // Parameters window.
    QString ParametersCaption, MinimumEnergyLabel, VarianceReductionGroup, ExpTransformBox, PParameterLabel,
        Accept, Cancel;
};
