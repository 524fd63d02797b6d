/*
 * Lets the tab in front decide who drives the scene: the current row of the results grid or the
 * lists of the object page. An object choice refills the grid and shows or hides its tab, and a
 * change of tab rearranges the splitter, enables or rests commands and passes the set-up to
 * TSetupPanels from the side now in front. TSetupPanels answers through ConfigurationShown, on
 * which Result.efr is rewritten while the object page is in front. Signals of both sides arrive
 * whichever tab is current, so the handlers ask EfficiencyPageShown before they act.
 */
#include "ResultsPageLink.h"

#include "CommandGuard.h"
#include "MainForm.h"
#include "ResultFile.h"
#include "ResultsPage.h"
#include "SetupPanels.h"

#include "MessageBox.h"

#include <QAction>
#include <QListWidget>
#include <QComboBox>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>

#include <algorithm>
#include <QToolBar>

using SuiteSchema::TSuiteBase;

namespace {

// The first record with the number, as a copy. A number that is not listed gives nothing, which
// ChooseSetup takes as no choice for that part of the set-up.
std::optional<TListedRecord> Numbered(const std::vector<TListedRecord>& records, int number)
{
    for (const TListedRecord& r : records)
        if (r.Number == number)
            return r;
    return std::nullopt;
}

} // namespace

// The form is the parent and so destroys the link. Lists and actions are found by object name in
// the form, so they must exist before the link is made; one that is not found stays null and its
// connection is left out.
TResultsPageLink::TResultsPageLink(TForm2& form, TResultsPage& page, QTabWidget& pages)
    : QObject(&form)
    , FForm(form)
    , FPage(page)
    , FPages(pages)
    , FObjects(form.findChild<QListWidget*>(QStringLiteral("ObjBox")))
    , FConfList(form.findChild<QListWidget*>(QStringLiteral("ConfList")))
    , FViewSpe(form.findChild<QAction*>(QStringLiteral("acViewSpe")))
    , FEff(form.findChild<QAction*>(QStringLiteral("acEff")))
{
    CommandGuard::Connect(&FPages, &QTabWidget::currentChanged, this, [this] { PageChanged(); });
    CommandGuard::Connect(&FPage, &TResultsPage::CurrentRowChanged, this, [this] { RestoreRow(); });
    CommandGuard::Connect(&FPage, &TResultsPage::SpectrumAvailable, this, [this] { UpdateSpectrumCommand(); });
    if (FObjects)
        CommandGuard::Connect(FObjects, &QListWidget::itemSelectionChanged, this, [this] { ObjectChosen(); });
    if (FConfList)
        CommandGuard::Connect(FConfList, &QListWidget::currentRowChanged, this, [this] { UpdateSpectrumCommand(); });
    if (FViewSpe)
        CommandGuard::Connect(FViewSpe, &QAction::triggered, this, [this] { ViewSpectrum(); });
    // One action serves both pages, and the page is asked for at the moment of the click.
    if (FEff)
        CommandGuard::Connect(FEff, &QAction::triggered, this, [this] {
            if (EfficiencyPageShown())
                ViewEfficiency();
            else
                ViewShownConfiguration();
        });
    if (TSetupPanels* setup = FForm.SetupPanels())
        CommandGuard::Connect(setup, &TSetupPanels::ConfigurationShown, this, [this](qint64 id) { ConfigurationShown(id); });
}

// ChooseSetup emits 0 before it looks for configurations, so acEff is disabled first and comes
// back when a stored configuration has been shown.
void TResultsPageLink::ConfigurationShown(qint64 id)
{
    if (EfficiencyPageShown())
        return; // the grid's rows choose the set-up there
    if (FEff)
        FEff->setEnabled(id > 0);
    // A failed write stays silent here, because this runs on a mere choice in the list;
    // ViewShownConfiguration writes again and tells.
    if (id > 0)
        WriteShownConfiguration(false);
}

bool TResultsPageLink::WriteShownConfiguration(bool tell)
{
    TSetupPanels* setup = FForm.SetupPanels();
    const qint64 id = setup ? setup->ShownConfiguration() : 0;
    TGeodraftDatabases& dbs = FForm.Session().Databases();
    // No configuration shown or no connection gives false without a message, even when tell is
    // set. It also covers missing panels, where id is 0, so setup can be used below.
    if (id <= 0 || !dbs.Connected())
        return false;
    const QString detector = setup->ChosenDetector() ? setup->ChosenDetector()->Name : QString();
    TResultFileOutcome outcome;
    try {
        outcome = WriteResultFile(dbs.Get(TSuiteBase::Configs), {{id, detector}}, FForm.ResultFile());
    } catch (const std::exception& e) {
        // The text of an exception goes into the same field as that of a failed write, so one
        // message below serves both.
        outcome.Error = QString::fromUtf8(e.what());
    }
    if (!outcome.Written && tell)
        MessageBox::Error(QStringLiteral("Geodraft"), outcome.Error);
    return outcome.Written;
}

void TResultsPageLink::ViewShownConfiguration()
{
    if (WriteShownConfiguration(true))
        FForm.BtView1Click();
}

bool TResultsPageLink::EfficiencyPageShown() const
{
    return FPages.currentWidget() == &FPage;
}

std::vector<int> TResultsPageLink::ChosenObjects() const
{
    std::vector<int> objects;
    const std::vector<TListedRecord>& records = FForm.Session().ObjectList();
    if (!FObjects)
        return objects;
    // Rows of the list and records of the session run in parallel, and the loop stops at the
    // shorter one: 5 rows and 3 records give rows 0 to 2.
    for (int row = 0; row < FObjects->count() && row < static_cast<int>(records.size()); ++row)
        if (FObjects->item(row)->isSelected() || row == FObjects->currentRow())
            objects.push_back(records[static_cast<std::size_t>(row)].Number);
    return objects;
}

void TResultsPageLink::ObjectChosen()
{
    if (EfficiencyPageShown())
        return; // the objects are chosen on the object page only
    try {
        // When filling throws, the line that shows or hides the tab is not reached.
        const bool rows = FPage.FillResultsGrid(ChosenObjects());
        FPages.setTabVisible(FPages.indexOf(&FPage), rows);
    } catch (const std::exception& e) {
        // Results that cannot be read are not no results: the page and its tab stay as they were.
        MessageBox::Error(QStringLiteral("Geodraft"), QString::fromUtf8(e.what()));
    }
    UpdateSpectrumCommand();
}

void TResultsPageLink::PageChanged()
{
    const bool eff = EfficiencyPageShown();
    // While the grid chooses the set-up, the set-up lists step aside for the grid and the plot, and
    // the object and source commands rest.
    auto* split = FForm.findChild<QSplitter*>(QStringLiteral("MainSplitter"));
    QWidget* panel = FForm.findChild<QWidget*>(QStringLiteral("Panel4"));
    // True only when the panel does not yet match the page. A repeated call therefore cannot
    // overwrite the remembered sizes with those of the efficiency page.
    if (split && panel && eff != panel->isHidden()) {
        // The page and the scene share the width about evenly, also when the window is resized.
        split->setStretchFactor(1, eff ? 1 : 0);
        if (eff) {
            // Read before the panel is hidden, since a hidden widget counts as 0 in the sizes.
            FObjectPageSizes = split->sizes();
            panel->hide();
            // The larger width is used, and the second share takes the odd pixel: 1201 gives 600
            // and 601.
            const int total = std::max(split->width(), FForm.width());
            split->setSizes({0, total / 2, total - total / 2});
        } else {
            panel->show();
            if (!FObjectPageSizes.isEmpty())
                split->setSizes(FObjectPageSizes);
        }
    }
    for (const char* name : {"HObject", "HSource"})
        if (auto* menu = FForm.findChild<QMenu*>(QString::fromLatin1(name)))
            menu->menuAction()->setEnabled(!eff);
    for (const char* name : {"TBObject", "TBSource"})
        if (auto* bar = FForm.findChild<QToolBar*>(QString::fromLatin1(name)))
            bar->setEnabled(!eff);
    // The grid's rows choose the spectrometer while the efficiency page is shown.
    if (auto* box = FForm.findChild<QComboBox*>(QStringLiteral("SpectrBox")))
        box->setEnabled(!eff && box->count() > 0);
    if (eff) {
        // On the way back acEff is not set here: ChooseSetup emits ConfigurationShown, which sets
        // it.
        if (FEff)
            FEff->setEnabled(true);
        FPage.PageShown();
    } else {
        // The object page's own choice comes back into the scene.
        FForm.SetupPanels()->ChooseSetup(FForm.SpectrometerDetector(), FForm.SelectedCollimator(), FForm.SelectedObject(),
                                         FForm.SpectrometerAnalyzer());
    }
    UpdateSpectrumCommand();
}

void TResultsPageLink::RestoreRow()
{
    const std::optional<TResultRow> row = FPage.CurrentRow();
    if (!row || !EfficiencyPageShown())
        return;
    TGeodraftSession& session = FForm.Session();
    TSetupPanels* setup = FForm.SetupPanels();
    // ChooseSetup comes first, because it loads the parts without which RestoreConfiguration does
    // nothing. It also shows the first listed configuration, which the row's own then replaces.
    setup->ChooseSetup(Numbered(session.DetectorList(), row->Detector), Numbered(session.CollimatorList(), row->Collimator),
                       Numbered(session.ObjectList(), row->Object));
    // The row's own configuration by its number (names may differ only in case), also when it has
    // no results and so is not one of the set-up's listed configurations.
    setup->RestoreConfiguration(row->N_Config);
}

void TResultsPageLink::UpdateSpectrumCommand()
{
    if (!FViewSpe)
        return;
    bool available = false;
    if (EfficiencyPageShown()) {
        available = FPage.CurrentHasSpectrum();
    } else {
        const int row = FConfList ? FConfList->currentRow() : -1;
        const std::vector<TConfigEntry>& configs = FForm.SetupPanels()->Configurations();
        TGeodraftDatabases& dbs = FForm.Session().Databases();
        // The row is checked against the configurations too, as list and vector are filled one
        // after the other.
        if (row >= 0 && row < static_cast<int>(configs.size()) && dbs.Connected()) {
            try {
                available = ConfigurationHasSpectrum(dbs.Get(TSuiteBase::AppSpecsDB), configs[static_cast<std::size_t>(row)].Id);
            } catch (const std::exception&) {
                // A failed read disables the command instead of raising a message, since this runs
                // on row changes.
                available = false;
            }
        }
    }
    FViewSpe->setEnabled(available);
}

void TResultsPageLink::ViewSpectrum()
{
    if (EfficiencyPageShown()) {
        FPage.SpectrClick();
        return;
    }
    const int row = FConfList ? FConfList->currentRow() : -1;
    const std::vector<TConfigEntry>& configs = FForm.SetupPanels()->Configurations();
    if (row < 0 || row >= static_cast<int>(configs.size()))
        return;
    TGeodraftDatabases& dbs = FForm.Session().Databases();
    try {
        const TSetupChoice choice(dbs.Get(TSuiteBase::Configs), &dbs.Get(TSuiteBase::AppSpecsDB));
        // Name and result text are read anew by the number; a configuration no longer stored gives
        // nothing, and the command ends quietly.
        const std::optional<TConfigRow> config = choice.Configuration(configs[static_cast<std::size_t>(row)].Id);
        if (config)
            FPage.SimulatedSpectrum(config->Id, config->Name, config->Effect);
    } catch (const std::exception& e) {
        MessageBox::Error(QStringLiteral("Geodraft"), QString::fromUtf8(e.what()));
    }
}

void TResultsPageLink::ViewEfficiency()
{
    // The rows come in the grid's order, and the sections are requested in that order.
    const std::vector<TResultRow> rows = FPage.SelectedRows();
    if (rows.empty())
        return;
    // Each section names its own row's detector (and keeps the source its own run showed).
    std::vector<TStoredResult> stored;
    for (const TResultRow& r : rows)
        stored.push_back({r.N_Config, r.Det});
    TGeodraftDatabases& dbs = FForm.Session().Databases();
    const QString caption = QStringLiteral("Geodraft");
    try {
        const TResultFileOutcome outcome =
            WriteResultFile(dbs.Get(TSuiteBase::Configs), stored, FForm.ResultFile());
        if (!outcome.Written) {
            MessageBox::Error(caption, outcome.Error);
            return;
        }
        // Left-out configurations are a warning, not a failure: the file was written and is still
        // opened below.
        if (!outcome.Skipped.isEmpty())
            MessageBox::Warning(caption, FForm.Session().Text("Configurations without stored efficiencies were left out: %1",
                                                              "Конфигурации без сохранённых эффективностей пропущены: %1")
                                             .arg(outcome.Skipped.join(QStringLiteral(", "))));
    } catch (const std::exception& e) {
        MessageBox::Error(caption, QString::fromUtf8(e.what()));
        return;
    }
    FForm.BtView1Click();
}
