#pragma once
// Every text Kernmat shows, in its two editions. The forms and the session take their texts from
// here, so the editions differ in nothing else.

#include "GeneratorFrame.h"

#include <QString>

struct TKernmatTexts
{
    static const TKernmatTexts& For(TEdition edition);

    TEdition Edition;

    // Application and main form.
    QString ApplicationTitle, MainCaption, CalculationGroup;
    QString DetectorLabel, AnalyzerLabel, MatrixLabel;
    QString NotLoaded, NotCalculated, Calculated, SavedIn;
    QString DetectorButton, AnalyzerButton, Calculate, Save, Reset;
    QString FileMenu, DatabaseItem, ExitItem, AboutItem;

    // Messages (%1 number, %2 name).
    QString DetectorRequired, DetectorNotFound, DetectorNamedNotFound, ResponseNotFound;
    QString AnalyzerRequired, AnalyzerNotFound, AnalyzerNamedNotFound;
    QString CalculationStatus; // %1 x %2
    QString CalculationTerminated;
    QString ReplaceQuestion, ReplaceCaption;
    QString CalculationFailed; // %1 reason
    QString SaveFailed;        // %1 reason
    QString LoadFailed;        // %1 reason
    QString DeleteQuestion;

    // Progress, warning and about windows.
    QString ProgressCaption, RowsLabel, TimeLabel;
    QString RowsOfNone; // "0 из %1"
    QString RowsOf;     // "%1 из %2"
    QString WarningCaption, ResultsWillBeLost, ContinueQuestion, No, Yes;
    QString AboutCaption, AboutTitle, AboutVersion, Ok;

    // Choosers and browser.
    QString AnalyzersCaption, DetectorsCaption, MatricesCaption;
    QString Load, Close, ClearRecord;
    QString NumberHeader, NameHeader, ChannelsHeader, KeVHeader, Fwhm122Header, Fwhm1332Header;
    QString TypeHeader, ResponseHeader, HasResponse, NoResponse;
    QString DetectorHeader, AnalyzerHeader, MatrixHeader, SpectrumHeader, SpectrumStored;
};
