/*
 * Lists the results of the chosen objects in a table that can be filtered and sorted, and plots a
 * simulated spectrum for the current row. FillResultsGrid reads the rows into FGrid, the three
 * name lists narrow them through FDetClick, ShowGrid rebuilds the table, and ShowResultRow loads
 * and samples the spectrum. A table row is a position in FGrid.Shown(), which holds indexes into
 * FGrid.Rows(). FUpdating is raised while code changes the lists or the table, so their signals
 * are not taken for the user's. FCurrentId remembers the configuration shown, so that it can be
 * found again after a rebuild.
 */
#include "ResultsPage.h"

#include "CommandGuard.h"
#include "SetupChoice.h"
#include "SpectrumView.h"

#include "DateTimeFormat.h"
#include "IniFile.h"
#include "LSpectrum.h"
#include "MessageBox.h"
#include "ObjectName.h"

#include <QDir>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numeric>

using SuiteSchema::TSuiteBase;

namespace {

const QString kForm = QStringLiteral("TForm2");
const QString kDurationKey = QStringLiteral("Time.Value");
// SaveDuration writes both keys, the second as a whole number. LoadDuration reads back only the
// first.
const QString kDurationTagKey = QStringLiteral("SpectrumView1.Tag");

// Grid columns: the hidden configuration number, then the four shown ones.
constexpr TResultColumn kColumns[] = {TResultColumn::N_Config, TResultColumn::Config, TResultColumn::Det,
                                      TResultColumn::Coll, TResultColumn::Analiz};
// The column order is shared by three places that must change together: kColumns, the header
// labels in ApplyLanguage and the values array in ShowGrid.
constexpr int kColumnCount = static_cast<int>(std::size(kColumns));

QListWidget* NameList(const char* name)
{
    auto* list = Named(new QListWidget, name);
    // In this mode a click switches one name on or off and leaves the others as they are.
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    return list;
}

QGroupBox* Group(const char* name, QWidget* content)
{
    auto* box = Named(new QGroupBox, name);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->addWidget(content);
    return box;
}

// The duration as a plain decimal number (no exponent, no trailing zeros).
QString DurationText(double seconds)
{
    // The zeros are removed only down to the decimal point, which then goes too: 100 becomes
    // "100.000", "100." and "100", and 0.5 becomes "0.5". Without the point stopping the loop, 100
    // would shrink to "1". Anything finer than a millisecond is rounded away.
    QString text = QString::number(seconds, 'f', 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

} // namespace

TResultsPage::TResultsPage(TGeodraftSession& session, QWidget* parent)
    : QWidget(parent)
    , FSession(session)
{
    setObjectName(QStringLiteral("PageEff"));
    FTable = Named(new QTableWidget(0, kColumnCount), "DBGridEh1");
    FTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTable->verticalHeader()->hide();
    FTable->verticalHeader()->setDefaultSectionSize(FTable->fontMetrics().height() + 6);
    FTable->setColumnHidden(0, true);
    QHeaderView* header = FTable->horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    CommandGuard::Connect(header, &QHeaderView::sectionClicked, this, [this](int column) { TitleClick(column); });
    // Moving along a row changes only the column, and the spectrum need not be loaded again for
    // that. Changes made by ShowGrid are skipped as well; its callers refresh the spectrum
    // themselves where they need to.
    CommandGuard::Connect(FTable, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        if (!FUpdating && row != previous)
            ShowResultRow();
    });

    FDet = NameList("FDet");
    FAnal = NameList("FAnal");
    FCol = NameList("FCol");
    for (QListWidget* list : {FDet, FAnal, FCol}) {
        list->setMaximumHeight(72);
        // The three lists share one handler, since each filter is made from the selections of all
        // of them together.
        CommandGuard::Connect(list, &QListWidget::itemSelectionChanged, this, [this] {
            if (!FUpdating)
                FDetClick();
        });
    }
    FDetGroup = Group("FDetGroup", FDet);
    FAnalGroup = Group("FAnalGroup", FAnal);
    FColGroup = Group("FColGroup", FCol);

    FPlot = Named(new TSpectrumView, "SpectrumView1");
    FPlot->setMinimumHeight(180);
    FPlot->SetBgColor(clBlack);
    FPlot->SetBgImage(QString());
    FPlot->SetScaleColor(clWhite);
    FPlot->SetSpectrumColor(clYellow);
    FPlot->SetDrawStyle(dsSpots);
    FPlot->SetScaleType(stLog);
    FPlot->SetGridStyle(gsBoth);
    // Scales on both axes: counts over a logarithmic scale cannot be read without them.
    FPlot->SetLabelStyle(lsBoth);
    FPlot->SetBinScaleX(false); // channels at round decimal ticks
    FPlot->SetZoomTime(0);
    // The plot's double click is caught in eventFilter, where it opens the question about the
    // duration.
    FPlot->installEventFilter(this);

    FStatus = Named(new QLabel, "lblSpectrumStatus");
    FDuration = Named(new QLabel, "lblDuration");

    auto* lists = new QHBoxLayout;
    lists->setContentsMargins(0, 0, 0, 0);
    lists->addWidget(FDetGroup);
    lists->addWidget(FAnalGroup);
    lists->addWidget(FColGroup);
    auto* upper = new QWidget;
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->addLayout(lists);
    upperLayout->addWidget(FTable, 1);
    auto* lower = new QWidget;
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(FPlot, 1);
    auto* line = new QHBoxLayout;
    line->addWidget(FStatus, 1);
    line->addWidget(FDuration);
    lowerLayout->addLayout(line);
    auto* split = Named(new QSplitter(Qt::Vertical), "EffSplitter");
    split->addWidget(upper);
    split->addWidget(lower);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(split);

    // Read before the texts are set, because ApplyLanguage writes the duration into its label.
    LoadDuration();
    ApplyLanguage();
}

TResultsPage::~TResultsPage()
{
    // The plot holds a bare pointer to the spectrum in FShown. Members are destroyed before the
    // QWidget base deletes its child widgets, so the plot would otherwise outlive the spectrum it
    // points to.
    FPlot->SetSpectrum(nullptr, 0);
}

// Sets the texts that depend on the language and may be called again at any time. SetDuration
// relies on it too, to bring the duration label up to date.
void TResultsPage::ApplyLanguage()
{
    FTable->setHorizontalHeaderLabels({QStringLiteral("#"), Text("Geometry measurement", "Геометрия измерения"),
                                       Text("Detector", "Детектор"), Text("Collimator", "Коллиматор"),
                                       Text("Analyzer", "Анализатор")});
    FDetGroup->setTitle(Text("Detector", "Детектор"));
    FAnalGroup->setTitle(Text("Analyzer", "Анализатор"));
    FColGroup->setTitle(Text("Collimator", "Коллиматор"));
    FPlot->SetAxisTitles(Text("Channel", "Канал"), Text("Counts", "Отсчёты"));
    // The analyzer's energy calibration is known: the channel axis reads keV.
    FPlot->SetEnergyAxisTitle(Text("Energy, keV", "Энергия, кэВ"));
    FDuration->setText(Text("Duration %1 s", "Длительность %1 с").arg(DurationText(Duration())));
    FDuration->setToolTip(Text("Double-click the plot to change the duration", "Длительность меняется двойным щелчком по графику"));
    FPlot->setToolTip(Text("Double-click: the duration of the spectrum", "Двойной щелчок: длительность спектра"));
    SetStatus(FStatusText);
}

// ---------------------------------------------------------------------------------------------
// The grid

bool TResultsPage::FillResultsGrid(const std::vector<int>& objects)
{
    // Read beside the grid shown (its sort kept), which it replaces once read whole.
    TResultsGrid grid = FGrid;
    grid.Clear();
    // With no connection or no objects nothing is read, and the empty grid still replaces the old
    // one, so rows of an earlier choice do not remain.
    bool added = false;
    TGeodraftDatabases& dbs = FSession.Databases();
    if (dbs.Connected() && !objects.empty())
        added = grid.Fill(dbs.Get(TSuiteBase::Configs), dbs.Get(TSuiteBase::AppSpecsDB), objects, FSession.DetectorList(),
                          FSession.AnalyzerList(), FSession.CollimatorList());
    FGrid = std::move(grid);
    // Tells the next PageShown that these rows are new and that all names are to be chosen for
    // them.
    FFresh = true;
    // Filling a list selects its items, and each selection would otherwise run FDetClick with the
    // other lists still half filled.
    FUpdating = true;
    FillNameList(FDet, FGrid.DetectorNames(), FGrid.ChosenDetectors());
    FillNameList(FAnal, FGrid.AnalyzerNames(), FGrid.ChosenAnalyzers());
    FillNameList(FCol, FGrid.CollimatorNames(), FGrid.ChosenCollimators());
    FUpdating = false;
    ShowGrid();
    return added;
}

void TResultsPage::FillNameList(QListWidget* list, const QStringList& names, const QSet<QString>& chosen)
{
    list->clear();
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(name, list);
        // The item is already in the list, because its constructor was given the list as parent.
        // Selecting it before that would have no effect.
        item->setSelected(chosen.contains(name));
    }
}

void TResultsPage::PageShown()
{
    if (FFresh) {
        FFresh = false;
        // New rows start unfiltered. The filter in the grid and the selections in the lists are
        // set separately, so both have to be brought to the same state here.
        FGrid.ChooseAll();
        FUpdating = true;
        for (QListWidget* list : {FDet, FAnal, FCol})
            list->selectAll();
        FUpdating = false;
        ShowGrid();
        // ShowGrid ends by lowering the flag, so it must be raised again. Otherwise choosing the
        // first row would load the spectrum here and once more at the end of this method.
        FUpdating = true;
        SetCurrentRow(0);
        FUpdating = false;
    }
    // The scene showed the object page's choice: the current row's set-up comes back with it.
    FCurrentId = -1;
    // As the remembered number was just reset to -1, a current row counts as changed, and
    // CurrentRowChanged is emitted even if it is the same row as before.
    ShowResultRow();
}

void TResultsPage::FDetClick()
{
    auto chosen = [](const QListWidget* list) {
        QSet<QString> names;
        for (const QListWidgetItem* item : list->selectedItems())
            names.insert(item->text());
        return names;
    };
    // The sets hold names and not list positions, so the grid does not depend on the order of the
    // lists. A list with nothing selected passes an empty set.
    FGrid.SetFilter(chosen(FDet), chosen(FAnal), chosen(FCol));
    ShowGrid();
    // ShowGrid may have put another row in place of one filtered out, and it does so silently, so
    // the plot has to be brought into line here.
    ShowResultRow();
}

void TResultsPage::TitleClick(int column)
{
    if (column < 0 || column >= kColumnCount)
        return;
    // The grid decides the new order and direction. The header's arrow is set afterwards from what
    // the grid reports and does not sort anything itself.
    FGrid.TitleClick(kColumns[column]);
    FTable->horizontalHeader()->setSortIndicatorShown(true);
    FTable->horizontalHeader()->setSortIndicator(column, FGrid.SortDescending() ? Qt::DescendingOrder : Qt::AscendingOrder);
    ShowGrid();
}

void TResultsPage::ShowGrid()
{
    // The current row stays current when it is still shown.
    const qint64 keep = FCurrentId;
    // Emptying the table and setting the current cell emit currentCellChanged. Without the flag
    // each of these would load a spectrum for a row that is only passing by.
    FUpdating = true;
    FTable->setUpdatesEnabled(false);
    FTable->clearContents();
    FTable->setRowCount(static_cast<int>(FGrid.Shown().size()));
    int current = -1;
    for (int r = 0; r < FTable->rowCount(); ++r) {
        // Two steps lead to the row: if Shown() begins 4, 1, the first table row displays
        // Rows()[4] and the second Rows()[1].
        const TResultRow& row = FGrid.Rows()[static_cast<std::size_t>(FGrid.Shown()[static_cast<std::size_t>(r)])];
        const QString values[] = {QString::number(row.N_Config), row.Config, row.Det, row.Coll, row.Analiz};
        for (int c = 0; c < kColumnCount; ++c) {
            auto* item = new QTableWidgetItem(values[c]);
            item->setTextAlignment(c == 1 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
            item->setToolTip(values[c]);
            FTable->setItem(r, c, item);
        }
        if (row.N_Config == keep)
            current = r;
    }
    // The names fit their columns (a very long configuration name is cut; its tip shows it whole).
    for (int c = 1; c < kColumnCount - 1; ++c) {
        FTable->resizeColumnToContents(c);
        // The fitted width is held between 90 and 180 pixels, or 340 for the configuration name: a
        // name needing 500 gets 340, a detector needing 60 gets 90. The last column is not in the
        // loop because it stretches to fill the table.
        FTable->setColumnWidth(c, std::clamp(FTable->columnWidth(c), 90, c == 1 ? 340 : 180));
    }
    // If the remembered configuration was filtered out, the first row takes its place. Column 1 is
    // used because column 0 is hidden.
    if (current >= 0)
        FTable->setCurrentCell(current, 1);
    else if (FTable->rowCount() > 0)
        FTable->setCurrentCell(0, 1);
    FTable->setUpdatesEnabled(true);
    FUpdating = false;
}

std::optional<TResultRow> TResultsPage::CurrentRow() const
{
    // The table reports -1 when it has no current cell, for instance when it is empty; that and a
    // position beyond the shown rows give no result.
    const int r = FTable->currentRow();
    if (r < 0 || r >= static_cast<int>(FGrid.Shown().size()))
        return std::nullopt;
    return FGrid.Rows()[static_cast<std::size_t>(FGrid.Shown()[static_cast<std::size_t>(r)])];
}

std::vector<TResultRow> TResultsPage::SelectedRows() const
{
    // The table is walked from top to bottom, so the rows come in the order shown and not in the
    // order they were clicked.
    std::vector<TResultRow> rows;
    for (int r = 0; r < FTable->rowCount(); ++r)
        if (FTable->selectionModel()->isRowSelected(r, QModelIndex()))
            rows.push_back(FGrid.Rows()[static_cast<std::size_t>(FGrid.Shown()[static_cast<std::size_t>(r)])]);
    return rows;
}

void TResultsPage::SetCurrentRow(int shownRow)
{
    // A position outside the table is ignored, so asking for row 0 of an empty table does nothing.
    if (shownRow < 0 || shownRow >= FTable->rowCount())
        return;
    FTable->setCurrentCell(shownRow, 1);
}

// ---------------------------------------------------------------------------------------------
// The current row's spectrum

void TResultsPage::ShowResultRow()
{
    // Brings the simulator, the plot and the status line to the current row. Every outcome, from
    // no row to a failed reading, sets all of them and then reaches the signals at the end.
    const std::optional<TResultRow> row = CurrentRow();
    const qint64 id = row ? row->N_Config : -1;
    // Compared before FCurrentId is overwritten. The result is used only at the end, so that
    // listeners to CurrentRowChanged find the new spectrum and status in place.
    const bool changed = id != FCurrentId;
    FCurrentId = id;
    // Whatever happens below, nothing of an earlier row is left to be shown or saved.
    FSimulator.Clear();
    if (!row) {
        Show(nullptr);
        SetStatus(FGrid.Rows().empty() ? QString() : Text("No row is shown", "Нет показанных строк"));
    } else {
        TGeodraftDatabases& dbs = FSession.Databases();
        try {
            if (FSimulator.Load(dbs.Get(TSuiteBase::AppSpecsDB), dbs.Get(TSuiteBase::Analyzers), row->N_Config)) {
                // The sample must be shown before the status is written: the count total is summed
                // from FShown, which Show has just filled.
                Show(FSimulator.Sample(row->Config, row->Eff, Now()));
                const TStoredSpectrum& s = *FSimulator.Stored();
                SetStatus(Text("%1: %2 channels of %3 keV, %4 counts", "%1: %2 каналов по %3 кэВ, %4 отсчётов")
                              .arg(s.AnalyzerFound ? s.Analyzer.Name : QStringLiteral("---"))
                              .arg(s.Rates.size())
                              .arg(s.Analyzer.KeVPerChannel)
                              .arg(std::accumulate(FShown->Data().begin(), FShown->Data().begin() + FShown->Size(), 0.0), 0, 'f', 0));
            } else {
                Show(nullptr);
                SetStatus(Text("No instrument spectrum was computed for this configuration",
                               "Для этой конфигурации аппаратурный спектр не рассчитан"));
            }
        } catch (const std::exception& e) {
            // Loading may have succeeded before the sampling failed. Clearing again keeps a
            // half-prepared row from being offered as available.
            FSimulator.Clear();
            Show(nullptr);
            SetStatus(QString::fromUtf8(e.what()));
        }
    }
    emit SpectrumAvailable(FSimulator.HasSpectrum());
    if (changed && row)
        emit CurrentRowChanged();
}

// Takes ownership of the spectrum and hands the plot a plain pointer to it. A null spectrum leaves
// the plot empty. Nothing else may free what FShown holds while the plot uses it.
void TResultsPage::Show(std::unique_ptr<TSpectrum> spectrum)
{
    // The plot lets go of the old spectrum before it is freed.
    FPlot->SetSpectrum(spectrum.get(), 3);
    FShown = std::move(spectrum);
    FPlot->update();
}

void TResultsPage::SetStatus(const QString& text)
{
    FStatusText = text;
    FStatus->setText(text);
}

QString TResultsPage::Status() const
{
    return FStatusText;
}

void TResultsPage::Tell(const QString& text) const
{
    MessageBox::Error(QStringLiteral("Geodraft"), text);
}

// ---------------------------------------------------------------------------------------------
// Duration

void TResultsPage::LoadDuration()
{
    const TIniFile ini(FSession.Paths().GeodraftIni);
    // A file without this key gives the simulator's default duration.
    const double stored = ini.ReadFloat(kForm, kDurationKey, TSpectrumSimulator::DefaultDuration);
    try {
        FSimulator.SetDuration(stored);
    } catch (const ESimulatedSpectrumError&) {
        // A damaged setting: the default duration.
    }
}

void TResultsPage::SaveDuration() const
{
    try {
        TIniFile ini(FSession.Paths().GeodraftIni, TIniFile::TWriteMode::Deferred);
        ini.WriteFloat(kForm, kDurationKey, Duration());
        // The whole-number copy is limited to two thousand million so that it fits an int, whose
        // largest value is 2147483647. A duration of 3600.4 is stored as 3600, one of 5e9 as
        // 2000000000.
        ini.WriteInteger(kForm, kDurationTagKey, static_cast<int>(std::nearbyint(std::min(Duration(), 2.0e9))));
        ini.UpdateFile();
    } catch (const std::exception& e) {
        Tell(QString::fromUtf8(e.what()));
    }
}

bool TResultsPage::SetDuration(double seconds)
{
    // The simulator judges the value. A refused duration is reported and leaves the settings file
    // and the label untouched.
    try {
        FSimulator.SetDuration(seconds);
    } catch (const ESimulatedSpectrumError& e) {
        Tell(QString::fromUtf8(e.what()));
        return false;
    }
    SaveDuration();
    ApplyLanguage();
    return true;
}

void TResultsPage::SpectrumView1DblClick()
{
    bool ok = false;
    const QString answer = QInputDialog::getText(this, Text("Spectrum duration", "Длительность спектра"), QString(),
                                                 QLineEdit::Normal, DurationText(Duration()), &ok);
    if (!ok)
        return;
    QString text = answer.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool number = false;
    const double seconds = text.toDouble(&number);
    if (!number) {
        Tell(Text("'%1' is not a number of seconds", "'%1' не является числом секунд").arg(answer));
        return;
    }
    SetDuration(seconds);
}

bool TResultsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FPlot && event->type() == QEvent::MouseButtonDblClick) {
        CommandGuard::Run(this, [this] { SpectrumView1DblClick(); });
        // The event counts as handled, so the plot itself does not react to the double click.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// The simulated spectrum

QString TResultsPage::OutputFolder() const
{
    // A folder set for this page takes precedence; the common folder for simulated spectra is used
    // when none is set.
    return FOutputFolder.isEmpty() ? SimulatedSpectraFolder() : FOutputFolder;
}

// Samples a new spectrum for one configuration, saves it, plots it and starts the spectrum program
// on the file. Returns the file's path, or an empty string when there was nothing to simulate or a
// step up to the saving and plotting failed.
QString TResultsPage::SimulatedSpectrum(qint64 configId, const QString& name, const QString& resultText)
{
    TGeodraftDatabases& dbs = FSession.Databases();
    // A simulator of its own lets any configuration be saved without touching FSimulator, which
    // belongs to the current row. It must be given the page's duration, as it does not share it.
    TSpectrumSimulator simulator;
    QString path;
    try {
        simulator.SetDuration(Duration());
        if (!simulator.Load(dbs.Get(TSuiteBase::AppSpecsDB), dbs.Get(TSuiteBase::Analyzers), configId)) {
            Tell(Text("No instrument spectrum was computed for the configuration %1",
                      "Для конфигурации %1 аппаратурный спектр не рассчитан")
                     .arg(name));
            return {};
        }
        std::unique_ptr<TSpectrum> spectrum = simulator.Sample(name, resultText, Now());
        // Saved before it is shown, because Show takes the spectrum over and the local pointer is
        // empty afterwards. The plot then displays the very counts that went into the file.
        path = SaveSimulatedSpectrum(*spectrum, OutputFolder());
        Show(std::move(spectrum));
    } catch (const std::exception& e) {
        Tell(QString::fromUtf8(e.what()));
        return {};
    }
    // The file is there whether or not the spectrum program starts (a missing one is told).
    if (FSession.ShowSpectrum(path).Outcome == TStartOutcome::AlreadyRunning)
        MessageBox::Information(QStringLiteral("Geodraft"),
                                Text("The spectrum program is still running; the spectrum was saved as %1",
                                     "Программа обработки спектров ещё работает; спектр сохранён в %1")
                                    .arg(QDir::toNativeSeparators(path)));
    return path;
}

QString TResultsPage::SpectrClick()
{
    // Without a current row there is nothing to save, and the empty path says so without a
    // message.
    const std::optional<TResultRow> row = CurrentRow();
    if (!row)
        return {};
    return SimulatedSpectrum(row->N_Config, row->Config, row->Eff);
}
