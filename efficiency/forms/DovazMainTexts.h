#pragma once
// The texts of the Dovazovizi main window's trees, plot, tool column and menus, in English and
// Russian (the frame's own texts are TDovazTexts in DovazMainForm.h).

#include <QString>
#include <QStringList>

namespace dovaz {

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
    QString UnableToDisplay, ErrorCaption;

    static const TMainTexts& For(const QString& language);
};

} // namespace dovaz
