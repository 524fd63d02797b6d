#pragma once
// How the efficiency page works with the rest of Geodraft's main form: the object choice refills
// its grid (the page's tab shows only when there are rows); switching to the page hands the choice
// of the set-up to the grid's current row, whose detector, collimator, object and placement the
// scene then shows, and switching back restores the choice of the object page; the spectrum
// command (acViewSpe) makes the simulated spectrum of the grid's current row or of the object
// page's current configuration; the efficiency command (acEff) opens Result.efr written from the
// grid's selected rows, or on the object page from the configuration shown (each configuration
// choice there rewrites the file, so it never shows another configuration's efficiencies).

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
    // The object page's view: Result.efr of the configuration shown, written again and opened.
    void ViewShownConfiguration();

private:
    void RestoreRow();
    void UpdateSpectrumCommand();
    // On the object page: Result.efr rewritten for the configuration shown and acEff enabled
    // exactly while one is shown.
    void ConfigurationShown(qint64 id);
    // Result.efr of the configuration shown on the object page from its stored text; false when
    // none is shown or the file was not written (told when tell is set).
    bool WriteShownConfiguration(bool tell);

    TForm2& FForm;
    TResultsPage& FPage;
    QTabWidget& FPages;
    QListWidget* FObjects = nullptr;
    QListWidget* FConfList = nullptr;
    QAction* FViewSpe = nullptr;
    QAction* FEff = nullptr;
    QList<int> FObjectPageSizes; // the main splitter's sizes on the object page
};
