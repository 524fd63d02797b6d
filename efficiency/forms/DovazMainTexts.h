#pragma once
// The texts of the Dovazovizi main window in English and Russian: the frame's (TDovazTexts: file
// actions, exchange actions, file dialogs, view mode, status captions) and those of the trees, the
// plot, the tool column and the menus (TMainTexts). TDovazLanguage picks the set in force.

#include <QString>
#include <QStringList>

namespace dovaz {

// The frame's texts.
struct TDovazTexts {
    QString File, Calibration, Open, AddData, Save, SaveAs, SaveEfa, OpenSrc, Clear, New, Report, Exit;
    QString SaveEfaFilterNew, SaveEfaFilterOld;
    QString StartCalibration, ApplyToSpectrum, StartSrcbook, ViewModeWarning;
    QString OpenFilter, SaveFilterNew, SaveFilterOld, SrcFilter;
    QString Geometry, Distance, ChiSquare; // status bar captions (the session's are English)
    static const TDovazTexts& For(const QString& language);
};

struct TMainTexts {
    // Menus and actions
    QString Edit, Actions, Approximation, Options, Help, View, Filters;
    QString SelectColor, CurrentNuclide, AllExcept, AllNuclides, Delete, DeleteUnchecked, HideUnchecked, Collapse,
        Expand, Copy, Paste, Undo, Redo;
    QString RecalcMenu, RecalcOne, RecalcAll, EdgeCorrection, ContainerCorrection, CalculateDialog, CalculateEfficiency;
    QString Dovazovizi, Absolute, Relative, ChangeZones, AddZone, CancelApproximation, ShowCalibrations;
    QString Preferences, Properties, About, FullScreen, CancelZoom, DisplayOptions, Scale, AdditionalScale,
        ScaleColor, BackgroundColor, CurveColor, ErrorCurveColor, Columns;
    // Trees
    QStringList LinesColumns, SourcesColumns, ManualColumns;
    QString EtalonsPage, ManualPage, Filter, Identification, Source, ActivityGroup, RelativeBox, ErrorPercent,
        AttestationDate, ActivityLabel;
    // Tool column
    QString EnergyFilter, ApplyFilter, MinEnergy, MaxEnergy, UncertaintyFilter, ApplyToAll, Apply, Skip, Geometries,
        Detectors, Materials, FilePanel, EditPanel;
    QString KeV, ChiSquare, Geometry, Distance;
    QString PlotEnergyAxis, PlotEfficiencyAxis; // the efficiency plot's axis titles
    QString UnableToDisplay, ErrorCaption;
    // The caption of the report of a number typed beyond a box's limits.
    QString Attention;

    static const TMainTexts& For(const QString& language);
};

} // namespace dovaz
