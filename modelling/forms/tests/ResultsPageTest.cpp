// The efficiency page of Geodraft's main form offscreen, over the example databases with computed
// results: the tab follows the chosen objects, the current row's spectrum is shown sampled on a
// logarithmic scale (and nothing for a row without one), each row restores its own placement, the
// lists and titles filter and sort, the spectrum command writes a new file and hands its path to
// the spectrum program, and the duration is asked and kept.

#include "GeodraftSession.h"
#include "GeodraftTestFolder.h"
#include "MainForm.h"
#include "ResultsFixture.h"
#include "ResultsPage.h"
#include "Screenshots.h"
#include "SetupPanels.h"
#include "SpectrumView.h"

#include "ExampleDatabases.h"
#include "IniFile.h"
#include "LReaderManager.h"
#include "LSpectrum.h"
#include "MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QInputDialog>
#include <QJsonArray>
#include <QListWidget>
#include <QMenu>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <QComboBox>
#include <gtest/gtest.h>

#include <numeric>

namespace {

template <typename T> T* Find(QWidget* w, const char* name)
{
    T* found = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

struct TResultsFixture
{
    explicit TResultsFixture(bool results = true, bool russian = false)
    {
        Test.MakeTemplates();
        QString folder;
        if (results) {
            folder = Test.CopyExampleDatabases("Databases");
            ResultsFixture::AddComputedResults(folder);
            // Detectors with a response are the spectrometers of the object page.
            TGeodraftTestFolder::AddResponses(folder, {Example::HpgeDetector, Example::NaiDetector});
        } else {
            folder = Test.File("Empty");
            QDir().mkpath(folder);
            for (const QString& f : QDir(Test.Paths().TemplateDatabasesFolder()).entryList(QDir::Files))
                QFile::copy(Test.Paths().TemplateDatabasesFolder() + "/" + f, folder + "/" + f);
        }
        // The spectrum program in a folder whose name has a blank (a copy: a program counts as
        // running while any process of its executable runs).
        QDir().mkpath(Test.File("Spectra viewer"));
        QFile::copy(QStringLiteral(GEODRAFT_STANDIN), Test.File("Spectra viewer/Peakview"));
        TGeodraftSettings settings;
        settings.DatabasesFolder = folder;
        settings.Russian = russian;
        settings.SpectrumProgram = Test.File("Spectra viewer/Peakview");
        settings.ObjectTag = 1; // the water cylinder
        settings.CollimatorTag = 1; // no collimator
        settings.Save(Test.Paths().GeodraftIni);
        Session = std::make_unique<TGeodraftSession>(Test.Paths());
        Session->StartUp({});
        Form = std::make_unique<TForm2>(*Session);
        Form->FirstActivation();
        Page = Form->ResultsPage();
        Page->SetOutputFolder(Test.File("my spectra"));
        Pages = Find<QTabWidget>(Form.get(), "PageControl4");
        Table = Find<QTableWidget>(Form.get(), "DBGridEh1");
        Messages.Clear();
    }

    void ShowEfficiencyPage() { Pages->setCurrentWidget(Page); }
    // Makes the row of a configuration current.
    void ChooseRow(qint64 id)
    {
        for (int r = 0; r < Table->rowCount(); ++r)
            if (Table->item(r, 0)->text() == QString::number(id)) {
                Page->SetCurrentRow(r);
                return;
            }
        ADD_FAILURE() << "no row of configuration " << id;
    }
    std::vector<qint64> ShownIds() const
    {
        std::vector<qint64> ids;
        for (int r = 0; r < Table->rowCount(); ++r)
            ids.push_back(Table->item(r, 0)->text().toLongLong());
        return ids;
    }
    QAction* Action(const char* name) { return Find<QAction>(Form.get(), name); }

    TGeodraftTestFolder Test;
    TMessageRecorder Messages;
    std::unique_ptr<TGeodraftSession> Session;
    std::unique_ptr<TForm2> Form;
    TResultsPage* Page = nullptr;
    QTabWidget* Pages = nullptr;
    QTableWidget* Table = nullptr;
};

double Total(const TSpectrum& s)
{
    double total = 0;
    for (int i = 0; i < s.Size(); ++i)
        total += s.GetChannel(i);
    return total;
}

} // namespace

TEST(ResultsPage, ItsTabShowsWhenTheChosenObjectsHaveComputedConfigurations)
{
    {
        TResultsFixture f;
        EXPECT_TRUE(f.Pages->isTabVisible(f.Pages->indexOf(f.Page)));
        EXPECT_EQ(f.Page->Grid().Rows().size(), 5u) << "the water cylinder's five configurations";
        // Both objects chosen: every configuration of either.
        auto* objects = Find<QListWidget>(f.Form.get(), "ObjBox");
        objects->selectAll();
        EXPECT_EQ(f.Page->Grid().Rows().size(), 6u);
        // The point source alone.
        objects->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
        ASSERT_EQ(f.Page->Grid().Rows().size(), 1u);
        EXPECT_EQ(f.Page->Grid().Rows()[0].N_Config, Example::PointConfig);
    }
    TResultsFixture empty(false);
    EXPECT_FALSE(empty.Pages->isTabVisible(empty.Pages->indexOf(empty.Page)));
    EXPECT_TRUE(empty.Page->Grid().Rows().empty());
}

TEST(ResultsPage, TheCurrentRowsSpectrumIsShownSampledOnALogarithmicScale)
{
    TResultsFixture f;
    f.ShowEfficiencyPage();
    // Every name of the three lists chosen; the first row current.
    EXPECT_EQ(Find<QListWidget>(f.Form.get(), "FDet")->selectedItems().size(), 2);
    EXPECT_EQ(Find<QListWidget>(f.Form.get(), "FAnal")->selectedItems().size(), 3);
    EXPECT_EQ(Find<QListWidget>(f.Form.get(), "FCol")->selectedItems().size(), 1);
    EXPECT_EQ(f.ShownIds(), (std::vector<qint64>{2, 3, 4, 5})) << "the row without a collimator found is not shown";
    ASSERT_TRUE(f.Page->CurrentRow());
    EXPECT_EQ(f.Page->CurrentRow()->N_Config, Example::WaterConfig);

    TSpectrumView* plot = Find<TSpectrumView>(f.Form.get(), "SpectrumView1");
    EXPECT_EQ(plot->Settings().ScaleType, stLog);
    EXPECT_EQ(plot->Settings().DrawStyle, dsSpots);
    EXPECT_EQ(plot->Settings().SpectrumColor, clYellow);
    EXPECT_EQ(plot->Settings().GridStyle, gsBoth);
    ASSERT_NE(plot->Spectrum(), nullptr);
    EXPECT_EQ(plot->Spectrum(), f.Page->ShownSpectrum());
    EXPECT_EQ(plot->Spectrum()->Size(), 8192);
    const std::vector<double> rates = ResultsFixture::SourceRates(8192, 0.5, 1.0, 2.2, 1.0);
    const double expected = f.Page->Duration() * std::accumulate(rates.begin(), rates.end(), 0.0);
    EXPECT_NEAR(Total(*plot->Spectrum()), expected, 5 * std::sqrt(expected));
    EXPECT_EQ(plot->ViewRange().XMax, 8193); // the whole spectrum: up to the far edge of channel 8192
    EXPECT_TRUE(f.Action("acViewSpe")->isEnabled());
    EXPECT_TRUE(f.Action("acEff")->isEnabled());
    // The set-up lists and the object commands rest while the grid chooses the set-up.
    EXPECT_TRUE(Find<QWidget>(f.Form.get(), "Panel4")->isHidden());
    EXPECT_FALSE(Find<QMenu>(f.Form.get(), "HObject")->menuAction()->isEnabled());
    EXPECT_FALSE(Find<QComboBox>(f.Form.get(), "SpectrBox")->isEnabled());

    struct TCase
    {
        qint64 id;
        int channels; // 0: nothing shown
    };
    const TCase cases[] = {{3, 2048}, {4, 0}, {5, 2048}, {2, 8192}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.id);
        f.ChooseRow(c.id);
        EXPECT_EQ(f.Page->CurrentHasSpectrum(), c.channels > 0);
        EXPECT_EQ(f.Action("acViewSpe")->isEnabled(), c.channels > 0);
        if (c.channels == 0) {
            // Nothing of the row before is left in the plot.
            EXPECT_EQ(plot->Spectrum(), nullptr);
            EXPECT_EQ(f.Page->ShownSpectrum(), nullptr);
            EXPECT_TRUE(f.Page->Status().contains("No instrument spectrum")) << f.Page->Status().toStdString();
            continue;
        }
        ASSERT_NE(plot->Spectrum(), nullptr);
        EXPECT_EQ(plot->Spectrum()->Size(), c.channels);
    }
    // A row without a results row at all: every list's names unchosen shows it.
    for (const char* name : {"FDet", "FAnal", "FCol"})
        Find<QListWidget>(f.Form.get(), name)->clearSelection();
    f.ChooseRow(6);
    EXPECT_EQ(plot->Spectrum(), nullptr);
    EXPECT_FALSE(f.Action("acViewSpe")->isEnabled());

    f.Pages->setCurrentIndex(0);
    EXPECT_FALSE(Find<QWidget>(f.Form.get(), "Panel4")->isHidden());
    EXPECT_TRUE(Find<QMenu>(f.Form.get(), "HObject")->menuAction()->isEnabled());
    auto* spectrometers = Find<QComboBox>(f.Form.get(), "SpectrBox");
    EXPECT_EQ(spectrometers->isEnabled(), spectrometers->count() > 0);
    EXPECT_TRUE(f.Messages.Messages().empty()) << f.Messages.Texts().join("\n").toStdString();
}

TEST(ResultsPage, EachRowRestoresItsOwnPlacementEvenWhenNamesDifferOnlyInCase)
{
    TResultsFixture f;
    f.ShowEfficiencyPage();
    const TDetectorPlacement& placement = f.Form->SetupPanels()->Placement();
    // 3 "Water cylinder 200 ml; NaI; 2 cm" stands above the object, 5 "water cylinder 200 ml; NaI;
    // 2 cm" beside it.
    for (int round = 0; round < 2; ++round) {
        f.ChooseRow(3);
        EXPECT_EQ(placement.View(), TDetectorView::Top);
        EXPECT_NEAR(placement.PlaceZ(), -8.0, 1e-3);
        f.ChooseRow(5);
        EXPECT_EQ(placement.View(), TDetectorView::Side);
        EXPECT_NEAR(placement.PlaceY(), 9.0, 1e-3);
    }
    // 6 has no results, so the set-up's list of configurations does not hold it: its own row still
    // places the detector above the object.
    for (const char* name : {"FDet", "FAnal", "FCol"})
        Find<QListWidget>(f.Form.get(), name)->clearSelection();
    f.ChooseRow(6);
    EXPECT_EQ(placement.View(), TDetectorView::Top);
    EXPECT_NEAR(placement.PlaceZ(), -8.0, 1e-3);
    EXPECT_NEAR(placement.PlaceY(), 0.0, 1e-3);
    // Back on the object page, its own choice (the HPGe detector's first configuration) returns.
    f.Pages->setCurrentIndex(0);
    EXPECT_EQ(placement.View(), TDetectorView::Top);
    ASSERT_FALSE(f.Form->SetupPanels()->Configurations().empty());
    EXPECT_EQ(f.Form->SetupPanels()->Configurations().front().Id, Example::WaterConfig);
}

TEST(ResultsPage, ItsListsFilterAndItsTitlesSort)
{
    TResultsFixture f;
    f.ShowEfficiencyPage();
    auto* detectors = Find<QListWidget>(f.Form.get(), "FDet");
    ASSERT_EQ(detectors->count(), 2);
    EXPECT_EQ(detectors->item(1)->text(), "NaI(Tl) 63x63");
    detectors->item(1)->setSelected(false);
    EXPECT_EQ(f.ShownIds(), (std::vector<qint64>{2, 4}));
    detectors->item(1)->setSelected(true);
    auto* analyzers = Find<QListWidget>(f.Form.get(), "FAnal");
    EXPECT_EQ(analyzers->item(0)->text(), "---");
    analyzers->item(0)->setSelected(false);
    EXPECT_EQ(f.ShownIds(), (std::vector<qint64>{2, 3, 5}));
    analyzers->item(0)->setSelected(true);

    // The title of the configuration column: descending, ascending, descending.
    QHeaderView* header = f.Table->horizontalHeader();
    const std::vector<qint64> descending{2, 5, 3, 4}, ascending{4, 3, 5, 2};
    for (const auto& expected : {descending, ascending, descending}) {
        emit header->sectionClicked(1);
        EXPECT_EQ(f.ShownIds(), expected);
    }
    EXPECT_EQ(f.Page->Grid().SortOrder(), "CONFIG DESC");
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // The current row stays current through sorting and shows its own spectrum.
    f.ChooseRow(3);
    f.Page->TitleClick(2);
    EXPECT_EQ(f.Page->Grid().SortOrder(), "DET DESC");
    ASSERT_TRUE(f.Page->CurrentRow());
    EXPECT_EQ(f.Page->CurrentRow()->N_Config, 3);
}

TEST(ResultsPage, TheSpectrumCommandWritesANewFileAndHandsItsPathToTheSpectrumProgram)
{
    TResultsFixture f;
    f.ShowEfficiencyPage();
    f.ChooseRow(3);
    // A spectrum program still running from an earlier start is not started again.
    auto startedAndEnded = [&](std::size_t starts) {
        WaitFor([&] { return f.Test.Calls().size() >= starts && !f.Session->Applications().IsRunning(spSpectrum); }, 10000);
    };
    f.Action("acViewSpe")->trigger();
    startedAndEnded(1);
    f.Action("acViewSpe")->trigger();
    startedAndEnded(2);
    const QString first = f.Test.File("my spectra/result_0.spe");
    const QString second = f.Test.File("my spectra/result_1.spe");
    ASSERT_TRUE(QFileInfo(first).isFile());
    ASSERT_TRUE(QFileInfo(second).isFile());
    const auto calls = f.Test.Calls();
    ASSERT_EQ(calls.size(), 2u);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i]["program"].toString(), "Peakview");
        // The path, blanks and all, arrives as one argument.
        EXPECT_EQ(calls[i]["arguments"].toArray(), QJsonArray({i == 0 ? first : second}));
    }
    const ISpectraReaderPtr reader = TReaderManager::GetSpectraReader(second);
    ASSERT_TRUE(reader);
    const std::unique_ptr<TSpectrum> read = TSpectrum::Load(reader.get(), nullptr, second);
    EXPECT_EQ(read->Size(), 2048);
    EXPECT_EQ(read->Shifr(), "Water cylinder 200 ml; NaI; 2 cm");
    EXPECT_EQ(read->Detector(), "NaI(Tl) 63x63");
    EXPECT_NEAR(read->LiveTime(), f.Page->Duration(), 1e-3);
    EXPECT_NEAR(ChannelToEnergy(&read->EnCLbr(), 100), 150.0, 1e-9);
    // The plot shows the spectrum written.
    EXPECT_EQ(f.Page->ShownSpectrum()->Size(), 2048);

    // On the object page the command takes the object page's configuration (the HPGe detector's
    // first one, the water cylinder on the detector).
    f.Pages->setCurrentIndex(0);
    auto* configurations = Find<QListWidget>(f.Form.get(), "ConfList");
    ASSERT_EQ(configurations->count(), 2);
    configurations->setCurrentRow(0);
    ASSERT_TRUE(f.Action("acViewSpe")->isEnabled());
    f.Action("acViewSpe")->trigger();
    startedAndEnded(3);
    const std::unique_ptr<TSpectrum> objectPage =
        TSpectrum::Load(TReaderManager::GetSpectraReader(f.Test.File("my spectra/result_2.spe")).get());
    EXPECT_EQ(objectPage->Size(), 8192);
    EXPECT_EQ(objectPage->Shifr(), "Water cylinder 200 ml; on the detector; No collimator");
    // Its second configuration holds no spectrum data: the command rests.
    configurations->setCurrentRow(1);
    EXPECT_FALSE(f.Action("acViewSpe")->isEnabled());

    // Without the spectrum program the file is still written, and the missing program is told.
    f.Session->SetSpectrumProgram(f.Test.File("Spectra viewer/missing"));
    f.Messages.Clear();
    f.ShowEfficiencyPage();
    f.ChooseRow(2);
    const QString written = f.Page->SpectrClick();
    EXPECT_EQ(QFileInfo(written).fileName(), "result_3.spe");
    EXPECT_TRUE(QFileInfo(written).isFile());
    ASSERT_EQ(f.Messages.Messages().size(), 1u);
    EXPECT_TRUE(f.Messages.Messages()[0].Text.contains("missing")) << f.Messages.Messages()[0].Text.toStdString();
}

TEST(ResultsPage, TheEfficiencyCommandOpensTheSelectedRowsInTheEfficiencyProgram)
{
    TResultsFixture f;
    f.Test.AddStandIns({"Dovazovizi"});
    f.Form->show(); // the object page's own command acts only while the page is hidden
    f.ShowEfficiencyPage();
    f.ChooseRow(2);
    // Rows 2 and 5 selected (5 with the stored text of its own run), 2 current.
    for (int r = 0; r < f.Table->rowCount(); ++r)
        if (f.Table->item(r, 0)->text() == "5")
            f.Table->selectionModel()->select(f.Table->model()->index(r, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(f.Page->SelectedRows().size(), 2u);
    f.Action("acEff")->trigger();

    QFile file(f.Form->ResultFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << f.Form->ResultFile().toStdString();
    const QStringList lines = QString::fromLatin1(file.readAll()).split("\r\n");
    EXPECT_EQ(lines.value(0), "[HPGe coaxial;Water cylinder 200 ml; on the detector; No collimator;Cs-137 + Co-60 + Am-241]");
    // Row 5 was computed with the scintillator: its section names it, not the current row's detector.
    EXPECT_EQ(lines.count("[NaI(Tl) 63x63;water cylinder 200 ml; NaI; 2 cm;Cs-137 + Co-60 + Am-241]"), 1);
    EXPECT_EQ(lines.filter("[HPGe coaxial;").size(), 1);
    EXPECT_EQ(lines.count("59.54 = 1.2340E-002 ,4.0519E+000,N,1,3,0"), 2) << "one section per selected row";
    WaitFor([&] { return !f.Test.Calls().empty(); }, 10000);
    const auto calls = f.Test.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["program"].toString(), "Dovazovizi");
    EXPECT_EQ(calls[0]["arguments"].toArray(), QJsonArray({f.Form->ResultFile(), "English"}));
    EXPECT_TRUE(f.Messages.Messages().empty()) << f.Messages.Texts().join("\n").toStdString();
}

TEST(ResultsPage, OnTheObjectPageTheEfficiencyCommandOpensTheConfigurationShown)
{
    TResultsFixture f;
    f.Test.AddStandIns({"Dovazovizi"});
    f.Form->show();
    QAction* eff = f.Action("acEff");
    auto firstLine = [&] {
        QFile file(f.Form->ResultFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section("\r\n", 0, 0) : QString();
    };
    auto sections = [&] {
        QFile file(f.Form->ResultFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).count("\r\nDetector=") : -1;
    };
    const QString water = "[HPGe coaxial;Water cylinder 200 ml; on the detector; No collimator;Cs-137 + Co-60 + Am-241]";
    const QString efficienciesOnly =
        "[HPGe coaxial;Water cylinder 200 ml; efficiencies only;Cs-137 + Co-60 + Am-241]";
    // Each configuration chosen rewrites the file for itself.
    EXPECT_TRUE(eff->isEnabled());
    EXPECT_EQ(firstLine(), water);
    auto* configurations = Find<QListWidget>(f.Form.get(), "ConfList");
    ASSERT_EQ(configurations->count(), 2);
    configurations->setCurrentRow(1);
    EXPECT_EQ(firstLine(), efficienciesOnly);
    configurations->setCurrentRow(0);

    // The grid's selected rows write their file; back on the object page the configuration shown
    // there is what the command opens, not the grid's file.
    f.ShowEfficiencyPage();
    f.ChooseRow(3);
    f.Action("acEff")->trigger();
    EXPECT_EQ(sections(), 1);
    EXPECT_TRUE(firstLine().startsWith("[NaI(Tl) 63x63;")) << firstLine().toStdString();
    f.Pages->setCurrentIndex(0);
    eff->trigger();
    EXPECT_EQ(firstLine(), water);
    EXPECT_EQ(sections(), 1);
    WaitFor([&] { return f.Test.Calls().size() >= 2; }, 10000);
    ASSERT_EQ(f.Test.Calls().size(), 2u);
    EXPECT_EQ(f.Test.Calls()[1]["arguments"].toArray(), QJsonArray({f.Form->ResultFile(), "English"}));

    // A set-up without a stored configuration: nothing to show.
    Find<QListWidget>(f.Form.get(), "ObjBox")->setCurrentRow(0); // the point source has none without a collimator
    EXPECT_FALSE(eff->isEnabled());
    EXPECT_TRUE(f.Messages.Messages().empty()) << f.Messages.Texts().join("\n").toStdString();
}

TEST(ResultsPage, TheDurationIsAskedOnADoubleClickAndKept)
{
    TResultsFixture f;
    f.ShowEfficiencyPage();
    EXPECT_EQ(f.Page->Duration(), 1000.0);
    TSpectrumView* plot = Find<TSpectrumView>(f.Form.get(), "SpectrumView1");
    // Each answer of the dialog, typed into it; an empty answer cancels.
    struct TCase
    {
        const char* answer;
        double duration;
        bool told;
    };
    const TCase cases[] = {{"60", 60, false}, {"", 60, false}, {"abc", 60, true}, {"-5", 60, true}, {"2,5", 2.5, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.answer);
        f.Messages.Clear();
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QInputDialog*>(w); dialog && dialog->isVisible()) {
                    EXPECT_EQ(dialog->windowTitle(), "Spectrum duration");
                    if (QByteArray(c.answer).isEmpty()) {
                        dialog->reject();
                    } else {
                        dialog->setTextValue(QString::fromLatin1(c.answer));
                        dialog->accept();
                    }
                }
        });
        QTest::mouseDClick(plot, Qt::LeftButton, {}, plot->rect().center());
        EXPECT_EQ(f.Page->Duration(), c.duration);
        EXPECT_EQ(f.Messages.Messages().size(), c.told ? 1u : 0u);
    }
    // The next sampling takes the new duration; the duration is kept for the next start.
    f.ChooseRow(5);
    EXPECT_NEAR(f.Page->ShownSpectrum()->LiveTime(), 2.5, 1e-9);
    TIniFile ini(f.Test.Paths().GeodraftIni);
    EXPECT_EQ(ini.ReadFloat("TForm2", "Time.Value", 0), 2.5);
    EXPECT_EQ(ini.ReadInteger("TForm2", "SpectrumView1.Tag", 0), 2) << "rounded half to even";
    TResultsPage again(*f.Session);
    EXPECT_EQ(again.Duration(), 2.5);
}

TEST(Screenshots, GeodraftResults)
{
    SUITE_SCREENSHOTS_OR_SKIP();
    for (const bool russian : {false, true}) {
        TResultsFixture f(true, russian);
        f.Form->resize(1366, 740);
        f.ShowEfficiencyPage();
        f.ChooseRow(2);
        EXPECT_FALSE(suite::test::SaveScreenshot(*f.Form, "Geodraft", "results", russian ? "ru" : "en").isEmpty());
    }
}
