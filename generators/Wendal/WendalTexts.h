#pragma once
// Every text Wendal shows, in its two editions.

#include "GeneratorFrame.h"

#include <QString>

struct TWendalTexts
{
    static const TWendalTexts& For(TEdition edition);

    TEdition Edition;

    // Application and main form.
    QString ApplicationTitle, MainCaption, CalculationGroup;
    QString PhysicalSpectrumLabel, ResponseMatrixLabel;
    QString SpectrumNotLoaded, MatrixNotLoaded, Loaded, LoadedFrom;
    QString PhysicalSpectrumButton, ResponseMatrixButton, Calculate, Save, Reset;
    QString ConfigurationGroup, DetectorLabel, CollimatorLabel, SampleLabel, AnalyzerLabel, None;
    QString ChartTitle, SeriesTitle, LogY, Log, Lin;
    QString EnergyAxis, CountsAxis; // axis titles with their units
    QString FileMenu, DatabaseItem, ExitItem, AboutItem;

    // Messages (%1 number, %2 name).
    QString ConfigurationRequired, ConfigurationNotFound, ConfigurationNamedNotFound;
    QString NoPhysicalSpectrum; // %1 number: the configuration is there, its physical spectrum is not
    QString AnalyzerRequired, MatrixNotFound, MatrixNamedNotFound;
    QString ResponseNotFound; // %1 detector
    QString OlderResponse;    // %1 detector: its responses lack the share outside the normalising count
    QString MemoryCaption, MemoryStatus, CalculationCaption, CalculationStatus;
    QString CalculationTerminated, Saving, ReplaceQuestion, ReplaceCaption;
    QString CalculationFailed; // %1 reason
    QString SaveFailed;        // %1 reason
    QString LoadFailed;        // %1 reason
    QString EmptySpectrum;
    QString SpectrumNotNumbers; // %1: the configuration
    QString MemoryFailed;
    QString DeleteQuestion;

    // Progress, warning and about windows.
    QString ProgressCaption;
    QString WarningCaption, ResultsWillBeLost, ContinueQuestion, No, Yes;
    QString AboutCaption, AboutTitle, AboutVersion, Ok;

    // Choosers and browser.
    QString OrvellasCaption, MatricesCaption, AppSpecsCaption;
    QString NumberHeader, ConfigurationHeader, DetectorHeader, CollimatorHeader, SampleHeader, AnalyzerHeader;
    QString MatricesOfDetector;
    QString Load, Close, ClearRecord;
};
