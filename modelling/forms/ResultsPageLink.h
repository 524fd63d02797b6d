#pragma once
// How the efficiency page works with the rest of Geodraft's main form: the object choice refills
// its grid (the page's tab shows only when there are rows); switching to the page hands the choice
// of the set-up to the grid's current row, whose detector, collimator, object and placement the
// scene then shows, and switching back restores the choice of the object page; the spectrum
// command (acViewSpe) makes the simulated spectrum of the grid's current row or of the object
// page's current configuration.

#include <QList>
#include <QObject>

#include <vector>

class QAction;
class QListWidget;
class QTabWidget;
class TForm2;
class TResultsPage;
class TSetupPanels;

class TResultsPageLink : public QObject
{
    Q_OBJECT
public:
    TResultsPageLink(TForm2& form, TResultsPage& page, QTabWidget& pages);

    // After every set-up choice of the form: the grid is refilled from the chosen objects.
    void ObjectChosen();
    // The objects (N_Object) chosen in the object list, in list order; the current one counts as
    // chosen.
    std::vector<int> ChosenObjects() const;
    bool EfficiencyPageShown() const;

    // Commands (also driven by tests).
    void PageChanged();
    void ViewSpectrum();
    void ViewEfficiency();

private:
    void RestoreRow();
    void UpdateSpectrumCommand();

    TForm2& FForm;
    TResultsPage& FPage;
    QTabWidget& FPages;
    QListWidget* FObjects = nullptr;
    QListWidget* FConfList = nullptr;
    QAction* FViewSpe = nullptr;
    QAction* FEff = nullptr;
    QList<int> FObjectPageSizes; // the main splitter's sizes on the object page
};
