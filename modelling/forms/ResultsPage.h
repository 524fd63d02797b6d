#pragma once
// The efficiency page of Geodraft's main form ("Эффективность" / "Dovazovizi"): the results grid
// DBGridEh1 of the configurations computed for the chosen objects, the three lists FDet, FAnal and
// FCol that narrow it, and the plot SpectrumView1 with the Poisson-sampled instrument spectrum of
// the current row on a logarithmic count scale. It also makes the simulated spectrum of a
// configuration: saved as .spe in the user's spectra folder, shown in the plot and opened in the
// spectrum program. The rows, filters, sorting and sampling live in the classes without windows
// (ResultsGrid.h, SimulatedSpectrum.h); this page shows them.

#include "ResultsGrid.h"
#include "SimulatedSpectrum.h"

#include "GeodraftSession.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QGroupBox;
class QLabel;
class QListWidget;
class QTableWidget;
class TSpectrumView;

class TResultsPage : public QWidget
{
    Q_OBJECT
public:
    explicit TResultsPage(TGeodraftSession& session, QWidget* parent = nullptr);
    ~TResultsPage() override;

    // Refills the grid with the configurations of the objects (N_Object, in list order) and the
    // lists with their names; true when a row was added. The rows are fresh until the page is
    // next shown. A database that cannot be read throws its EDatabaseError and leaves the page as
    // it was: no results read is not the same as none stored.
    bool FillResultsGrid(const std::vector<int>& objects);
    // The page is shown: fresh rows get every name of the three lists chosen and the first row made
    // current; otherwise the current row is shown again.
    void PageShown();
    void ApplyLanguage();

    const TResultsGrid& Grid() const { return FGrid; }
    // The current row, or nothing (an empty or fully filtered grid).
    std::optional<TResultRow> CurrentRow() const;
    // The selected rows in the grid's order.
    std::vector<TResultRow> SelectedRows() const;
    // Makes the shown row current (0 the first shown).
    void SetCurrentRow(int shownRow);
    // The chosen names of the three lists become the filter.
    void FDetClick();
    // A click on the title of a grid column (1 Config, 2 Det, 3 Coll, 4 Analiz).
    void TitleClick(int column);

    // The measurement duration of the sampled spectra (s); kept in the settings.
    double Duration() const { return FSimulator.Duration(); }
    // False, the duration kept and told, unless seconds is a positive number.
    bool SetDuration(double seconds);
    // Asks for the duration (double-click on the plot).
    void SpectrumView1DblClick();

    // The current row holds an instrument spectrum with data (the spectrum command is enabled).
    bool CurrentHasSpectrum() const { return FSimulator.HasSpectrum(); }
    // The simulated spectrum of a configuration (its name and result text go into the header):
    // sampled, saved as .spe in the spectra folder, shown in the plot and opened in the spectrum
    // program. The path written, or empty (told) when the configuration has no spectrum with data or
    // the file cannot be written.
    QString SimulatedSpectrum(qint64 configId, const QString& name, const QString& resultText);
    // The same for the current row.
    QString SpectrClick();
    // The folder the spectra are saved in (the user's spectra folder unless set).
    QString OutputFolder() const;
    void SetOutputFolder(const QString& folder) { FOutputFolder = folder; }

    TSpectrumView* Plot() const { return FPlot; }
    // The spectrum the plot shows (owned by the page), or nothing.
    TSpectrum* ShownSpectrum() const { return FShown.get(); }
    // What the status line tells about the current row.
    QString Status() const;

signals:
    // Another row became current: the form restores its set-up in the scene.
    void CurrentRowChanged();
    // The spectrum command may be used (the current row holds a spectrum with data) or not.
    void SpectrumAvailable(bool available);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString Text(const char* english, const char* russian) const { return FSession.Text(english, russian); }
    void ShowGrid();
    void FillNameList(QListWidget* list, const QStringList& names, const QSet<QString>& chosen);
    // Shows the current row's spectrum (sampled anew) and tells the form.
    void ShowResultRow();
    void Show(std::unique_ptr<TSpectrum> spectrum);
    void SetStatus(const QString& text);
    void Tell(const QString& text) const;
    void LoadDuration();
    void SaveDuration() const;

    TGeodraftSession& FSession;
    TResultsGrid FGrid;
    TSpectrumSimulator FSimulator;
    std::unique_ptr<TSpectrum> FShown;
    bool FFresh = false;
    bool FUpdating = false;
    qint64 FCurrentId = -1;
    QString FOutputFolder;
    QString FStatusText;

    QTableWidget* FTable = nullptr;
    QGroupBox* FDetGroup = nullptr;
    QGroupBox* FAnalGroup = nullptr;
    QGroupBox* FColGroup = nullptr;
    QListWidget* FDet = nullptr;
    QListWidget* FAnal = nullptr;
    QListWidget* FCol = nullptr;
    TSpectrumView* FPlot = nullptr;
    QLabel* FStatus = nullptr;
    QLabel* FDuration = nullptr;
};
