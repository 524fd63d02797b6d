// Every command of Geodraft's main form once, as the user reaches it (button, menu item, tool bar
// button), with its effect on the databases, on the programs it starts or on the form: the
// deletions after their question, the detector editor's and generators' starts, the template
// menu (one editor per item), the tool bars of the Settings menu, and what other programs left in
// the databases showing without a mode toggle.

#include "EffMainCont.h"
#include "GeodraftSession.h"
#include "GeodraftTestFolder.h"
#include "IsoAddNuclideForm.h"
#include "MainForm.h"
#include "ObjectTemplate.h"
#include "SetupPanels.h"
#include "UAboutForm.h"

#include "IniFile.h"
#include "MessageBox.h"
#include "NextModal.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <functional>

#include <gtest/gtest.h>

using B = SuiteSchema::TSuiteBase;

namespace {

// The example databases with both detectors' responses, a matrix of the first detector and the
// analyzer, stand-ins for the programs the form starts, and the form over them.
struct TCommandsFixture
{
    TCommandsFixture()
    {
        Test.MakeTemplates();
        Test.AddStandIns({"Bovral", "Quillet", "Kernmat", "Tessarin"});
        Folder = Test.CopyExampleDatabases("Databases");
        TGeodraftTestFolder::AddResponses(Folder, {1});
        TGeodraftTestFolder::Open(Folder, B::ResMatrices)
            .Execute("INSERT INTO Matrix_Main (N_Det, N_Anal, File_Name) VALUES (1, 1, 'd1a1.mtx')");
        for (const QString& dir : {Folder + "/DRMatrix", Test.Paths().MatrixFolder()}) {
            QDir().mkpath(dir);
            QFile matrix(dir + "/d1a1.mtx");
            EXPECT_TRUE(matrix.open(QIODevice::WriteOnly));
        }
        QFile cont(Test.Paths().ContIni);
        EXPECT_TRUE(cont.open(QIODevice::WriteOnly));
        cont.write("[Common]\r\nLanguage=Russian\r\n");
        cont.close();
        TGeodraftSettings settings;
        settings.DatabasesFolder = Folder;
        settings.Russian = false;
        settings.Save(Test.Paths().GeodraftIni);
        Session = std::make_unique<TGeodraftSession>(Test.Paths());
        Session->StartUp({});
        Form = std::make_unique<TForm2>(*Session);
        Form->FirstActivation();
        Messages.Clear();
    }

    template <typename T> T* Find(const char* name) const
    {
        T* found = Form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    int Count(B base, const char* sql) const { return TGeodraftTestFolder::Open(Folder, base).Scalar(sql).toInt(); }
    // The last start a stand-in recorded: its program and arguments.
    QStringList LastCall() const
    {
        const auto calls = Test.Calls();
        if (calls.empty())
            return {};
        QStringList call{calls.back()["program"].toString()};
        for (const QJsonValue& v : calls.back()["arguments"].toArray())
            call << v.toString();
        return call;
    }

    TGeodraftTestFolder Test;
    QString Folder;
    TMessageRecorder Messages;
    std::unique_ptr<TGeodraftSession> Session;
    std::unique_ptr<TForm2> Form;
};

// Counts the modal windows of type T that open while it lives, closing each one.
template <typename T> class TModalCounter
{
public:
    TModalCounter()
    {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!modal || modal->property("counted").toBool())
                return;
            modal->setProperty("counted", true);
            ++Opened;
            modal->reject();
        });
        FTimer.start();
    }
    int Opened = 0;

private:
    QTimer FTimer;
};

void Click(QObject* control)
{
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->click();
    else if (auto* action = qobject_cast<QAction*>(control))
        action->trigger();
}

using suite::test::ChooseFile;
using suite::test::OnNextDialog;

// A name dialog's answer: the name typed, confirmed.
std::function<void(QWidget*)> AnswerWithName(const QString& name)
{
    return [name](QWidget* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        ASSERT_TRUE(input) << dialog->metaObject()->className();
        input->setTextValue(name);
        input->accept();
    };
}

TEST(GeodraftMainFormCommands, EachDeletionAsksThenRemovesItsRecords)
{
    TCommandsFixture f;
    struct TCase
    {
        const char* Control;
        B Base;
        const char* Rows;
        int Before, After;
    } cases[] = {
        {"btnDeleteMatrix", B::ResMatrices, "SELECT COUNT(*) FROM Matrix_Main", 1, 0},
        {"btnResponse", B::Detectors, "SELECT COUNT(*) FROM Main_Calc_Results WHERE Det_N = 1", 1, 0},
        {"btnDeleteAnalyzer", B::Analyzers, "SELECT COUNT(*) FROM Analyzer_Data", 1, 0},
        {"btnDeleteCollimator", B::Collimators, "SELECT COUNT(*) FROM Collimators", 2, 1},
        {"btnDeleteDetector", B::Detectors, "SELECT COUNT(*) FROM Detectors", 2, 1},
        {"acDelObj", B::Objects, "SELECT COUNT(*) FROM Objects", 2, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Control);
        f.Find<QListWidget>("ListDet")->setCurrentRow(0);
        f.Find<QListWidget>("ListAnal")->setCurrentRow(0);
        f.Find<QListWidget>("ObjBox")->setCurrentRow(0);
        QObject* control = f.Form->findChild<QObject*>(QString::fromLatin1(c.Control));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(f.Count(c.Base, c.Rows), c.Before);
        f.Messages.Clear();
        f.Messages.Answer(mbNo);
        Click(control);
        EXPECT_EQ(f.Count(c.Base, c.Rows), c.Before) << "No keeps the record";
        ASSERT_EQ(f.Messages.Messages().size(), 1u);
        EXPECT_EQ(f.Messages.Messages()[0].Kind, TMsgKind::Confirmation);
        f.Messages.Answer(mbYes);
        Click(control);
        EXPECT_EQ(f.Count(c.Base, c.Rows), c.After);
    }
    EXPECT_FALSE(QFile::exists(f.Folder + "/DRMatrix/d1a1.mtx")) << "the matrix file went with its row";
    EXPECT_EQ(f.Find<QListWidget>("ListDet")->count(), 1) << "the lists follow";
}

TEST(GeodraftMainFormCommands, EachProgramCommandStartsItsProgramForTheChosenRecord)
{
    TCommandsFixture f;
    const QString detector = f.Session->DetectorList().at(1).Name;
    const QString analyzer = f.Session->AnalyzerList().at(0).Name;
    const QString collimator = f.Session->CollimatorList().at(0).Name;
    const auto number = [](const std::vector<TListedRecord>& list, std::size_t i) { return QString::number(list.at(i).Number); };
    const QString det = number(f.Session->DetectorList(), 1), anal = number(f.Session->AnalyzerList(), 0),
                  coll = number(f.Session->CollimatorList(), 0);
    const struct
    {
        const char* Control;
        QStringList Call;
    } cases[] = {
        {"btnEditCreateDetector", {"Bovral", "DN=" + det, "DT=" + detector, "DE=1"}},
        {"btnViewDetector", {"Bovral", "DN=" + det, "DT=" + detector, "DE=0"}},
        {"btnEditCreateAnalyzer", {"Bovral", "AN=" + anal, "AT=" + analyzer, "AE=1"}},
        {"btnViewAnalyzer", {"Bovral", "AN=" + anal, "AT=" + analyzer, "AE=0"}},
        {"btnEditCreateCollimator", {"Bovral", "CN=" + coll, "CT=" + collimator, "CE=1"}},
        {"btnViewCollimator", {"Bovral", "CN=" + coll, "CT=" + collimator, "CE=0"}},
        {"SpDetItem", {"Bovral", "DN=" + det, "DT=" + detector, "DE=1"}},
        {"SpAnalItem", {"Bovral", "AN=" + anal, "AT=" + analyzer, "AE=1"}},
        {"SpCollItem", {"Bovral", "CN=" + coll, "CT=" + collimator, "CE=1"}},
        {"btnResponse", {"Quillet", "DN=" + det, "DT=" + detector, "VI=1", "CALC=0"}},
        {"btnMatrix", {"Kernmat", "DN=" + det, "DT=" + detector, "AN=" + anal, "AT=" + analyzer, "VI=0"}},
        {"acMaterial", {"Tessarin"}},
    };
    std::size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Control);
        // The detector editor selects the last record of its list when it ends: choose again.
        f.Find<QListWidget>("ListDet")->setCurrentRow(1); // NaI(Tl) 63x63: no response yet
        f.Find<QListWidget>("ListAnal")->setCurrentRow(0);
        f.Find<QListWidget>("ListColl")->setCurrentRow(0);
        QObject* control = f.Form->findChild<QObject*>(QString::fromLatin1(c.Control));
        ASSERT_NE(control, nullptr);
        Click(control);
        ASSERT_TRUE(WaitFor([&] { return f.Test.Calls().size() > n; }, 10000));
        n = f.Test.Calls().size();
        EXPECT_EQ(f.LastCall(), c.Call);
        WaitFor([&] { return !f.Session->Applications().IsRunning(spQuillet) && !f.Session->Applications().IsRunning(spKernmat); });
    }
    EXPECT_TRUE(f.Messages.Messages().empty()) << f.Messages.Texts().join('\n').toStdString();
}

// The materials editor opens on the material of the part clicked last.
TEST(GeodraftMainFormCommands, MaterialsOpenOnThePartClickedLast)
{
    TCommandsFixture f;
    auto* tree = f.Find<QTreeWidget>("VST");
    const auto& parts = f.Form->SetupPanels()->Setup().Parts();
    ASSERT_FALSE(parts.empty());
    QTreeWidgetItem* last = tree->topLevelItem(0);
    while (last->childCount() > 0)
        last = last->child(last->childCount() - 1);
    const int part = last->data(0, Qt::UserRole).toInt();
    emit tree->itemClicked(last, 0);
    f.Find<QAction>("acMaterial")->trigger();
    const TIniFile ini(f.Test.Paths().ContIni);
    EXPECT_EQ(ini.ReadInteger("MatterConfig", "N_Matter", -1), parts.at(static_cast<std::size_t>(part)).N_Matter);
    EXPECT_NE(parts.at(static_cast<std::size_t>(part)).N_Matter, 0);
}

// Every Objects > Template item opens one template editor (a second one would store the object
// twice).
TEST(GeodraftMainFormCommands, EachTemplateItemOpensOneTemplateEditor)
{
    TCommandsFixture f;
    TModalCounter<TfrmObjectTemplate> editors;
    for (const char* item : {"TBICone", "TBSimpleCylinder", "TBBohka", "TBCist", "TBpro", "TBItem8", "TBItem13", "TBItem14",
                             "TBItem15", "TBItem16", "TBComplexBox", "TBRectPlate", "TBComplexCylinder", "TBRoundPlate",
                             "TBExpPlate"}) {
        editors.Opened = 0;
        f.Find<QAction>(item)->trigger();
        EXPECT_EQ(editors.Opened, 1) << item;
    }
    EXPECT_EQ(f.Count(B::Objects, "SELECT COUNT(*) FROM Objects"), 2) << "cancelled editors store nothing";
}

// A template item whose editor is saved stores one object, which becomes the chosen one; its
// containers (the cone's layers) take a dropped source and give it up through the containers
// tree's delete command.
TEST(GeodraftMainFormCommands, ATemplateSavedStoresOneObjectWhoseContainersTakeAndLoseASource)
{
    TCommandsFixture f;
    f.Form->show();
    TSetupPanels* panels = f.Form->SetupPanels();
    const int objects = f.Count(B::Objects, "SELECT COUNT(*) FROM Objects");
    OnNextDialog([](QWidget* dialog) {
        auto* editor = qobject_cast<TfrmObjectTemplate*>(dialog);
        ASSERT_TRUE(editor) << dialog->metaObject()->className();
        editor->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
    });
    f.Find<QAction>("TBICone")->trigger();
    EXPECT_EQ(f.Count(B::Objects, "SELECT COUNT(*) FROM Objects"), objects + 1) << "one object per Save";
    auto* list = f.Find<QListWidget>("ObjBox");
    ASSERT_EQ(list->count(), objects + 1);
    EXPECT_EQ(list->currentRow(), objects) << "the new object is chosen";
    ASSERT_FALSE(panels->Setup().Containers().empty()) << panels->LastError().toStdString();

    QTreeWidget* containers = panels->ContainersTree();
    EXPECT_TRUE(containers->isVisibleTo(f.Form.get()));
    ASSERT_GT(panels->Sources().Count(), 0);
    panels->SourcesTree()->setCurrentItem(panels->SourcesTree()->topLevelItem(0));
    containers->clearSelection();
    panels->DropSource(true, 0);
    ASSERT_TRUE(panels->Setup().Containers().at(0).HasSource());
    containers->setCurrentItem(containers->topLevelItem(0));
    QAction* remove = containers->findChild<QAction*>(QStringLiteral("MDelSource"));
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    EXPECT_FALSE(panels->Setup().Containers().at(0).HasSource());
}

// The Settings and Objects toggles, the copy of the databases, the about box and Exit.
TEST(GeodraftMainFormCommands, TogglesCopyAboutAndExitDoWhatTheySay)
{
    TCommandsFixture f;
    auto* spectr = f.Find<QToolBar>("TBSpectr");
    auto* source = f.Find<QToolBar>("TBSource");
    EXPECT_FALSE(spectr->isVisibleTo(f.Form.get())) << "hidden until asked for";
    EXPECT_TRUE(source->isVisibleTo(f.Form.get()));
    for (const char* name : {"acSource", "acEnerg", "acDelSource"})
        EXPECT_TRUE(source->actions().contains(f.Find<QAction>(name))) << name;
    TModalCounter<TFrmAbout> about;
    const struct
    {
        const char* Action;
        std::function<bool()> Done;
    } cases[] = {
        {"TBEdCr", [&] { return spectr->isVisibleTo(f.Form.get()); }},
        {"TBRus", [&] { return f.Session->Russian(); }},
        {"TBeng", [&] { return !f.Session->Russian(); }},
        {"TBOnSpectr", [&] { return f.Find<QAction>("TBOnSpectr")->isChecked(); }},
        {"TBDBCopyWithoutCalc", [&] { return QFileInfo::exists(f.Folder + "Copy"); }},
        {"HAbout", [&] { return about.Opened == 1; }},
        {"TBEdCr", [&] { return !spectr->isVisibleTo(f.Form.get()); }},
        {"TBExit", [&] { return f.Form->isHidden(); }},
    };
    f.Form->show();
    for (const auto& c : cases) {
        f.Find<QAction>(c.Action)->trigger();
        EXPECT_TRUE(c.Done()) << c.Action;
    }
    TGeodraftSettings stored;
    stored.Load(f.Test.Paths().GeodraftIni);
    EXPECT_FALSE(stored.Russian) << "Exit saved the settings";
}

// The commands of the set-up panels, of the spectrometer box, of the Settings and Objects menus and
// of the databases tool bar that the tables above leave, each once as the user reaches it, its
// dialog answered, with its effect.
TEST(GeodraftMainFormCommands, TheSetupMenuAndToolBarCommandsDoWhatTheySay)
{
    TCommandsFixture f;
    f.Form->show();
    TSetupPanels* panels = f.Form->SetupPanels();
    ASSERT_FALSE(panels->Setup().Parts().empty()) << panels->LastError().toStdString();
    const QString program = f.Test.File("Viewer");
    const QString model = f.Test.File("detector.obj");
    for (const auto& [file, text] : {std::pair{program, "#!/bin/sh\n"}, std::pair{model, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"}}) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }
    {
        // The spectrum program's analysis configurations, beside it.
        QFile out(f.Test.File("NIVO.INI"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("[Configurations]\r\nHPGe daily=\r\nHPGe weekly=\r\n");
    }
    const QString junkLink = f.Test.File("junk.udl");
    {
        QFile out(junkLink);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("not a link");
    }
    const QString other = f.Test.CopyExampleDatabases("Other");
    const QString exported = f.Test.File("exported.in");
    const auto detectorName = [&] {
        return TGeodraftTestFolder::Open(f.Folder, B::Detectors).Scalar("SELECT Name FROM Detectors WHERE Det_N = 1").toString();
    };
    const auto modelFile = [&] {
        const scene::TSceneDescription& scene = panels->Scene().Scene;
        const int i = scene.Find(QStringLiteral("Model"));
        return i < 0 ? QString() : scene.Node(i).File;
    };
    TModalCounter<TfrmObjectTemplate> editors;
    f.Find<QListWidget>("ObjBox")->setCurrentRow(1); // the water cylinder, made from a template
    int part = -1;
    const struct
    {
        const char* Control;
        std::function<void(QWidget*)> Answer; // none: no dialog
        std::function<bool()> Done;
    } cases[] = {
        {"TBItem1", ChooseFile(program), [&] { return f.Session->Applications().GetPath(spSpectrum) == program; }},
        {"acRenameDetector", AnswerWithName("HPGe renamed"), [&] { return detectorName() == "HPGe renamed"; }},
        {"btnSaveIni", ChooseFile(exported), [&] { return QFileInfo(exported).size() > 0; }},
        {"DetPol0", {}, [&] { return panels->Placement().View() == TDetectorView::Side; }},
        {"DetPol1", {}, [&] { return panels->Placement().View() == TDetectorView::Top; }},
        {"rdgAxesCenter0", {}, [&] { return panels->Placement().CentreOrigin(); }},
        {"rdgAxesCenter1", {}, [&] { return !panels->Placement().CentreOrigin(); }},
        {"TBDet", {}, [&] { return panels->CameraTarget() == TCameraTarget::Detector; }},
        {"TBObj", {}, [&] { return panels->CameraTarget() == TCameraTarget::Object; }},
        {"acDetModelFile", ChooseFile(model), [&] { return modelFile() == model; }},
        {"acDetModelBuilt", {}, [&] { return modelFile().isEmpty(); }},
        {"MDelSource", {}, [&] { return part >= 0 && !panels->Setup().Parts().at(static_cast<std::size_t>(part)).HasSource(); }},
        {"acObjCreate", {}, [&] { return editors.Opened == 1; }},
        // A link that cannot be read is told, and the databases in use stay.
        {"JvSetDBServer", ChooseFile(junkLink),
         [&] { return f.Session->Databases().Folder() == f.Folder && f.Messages.Messages().size() == 1; }},
        {"JvSetDBBrowse", ChooseFile(other), [&] { return f.Session->Databases().Folder() == other; }},
    };
    // The first part carries the first source, and is selected in the parts tree for the delete
    // command.
    ASSERT_GT(panels->Sources().Count(), 0);
    panels->SourcesTree()->setCurrentItem(panels->SourcesTree()->topLevelItem(0));
    panels->DropSource(false, 0);
    auto* tree = f.Find<QTreeWidget>("VST");
    tree->clearSelection();
    tree->setCurrentItem(tree->topLevelItem(0));
    part = tree->topLevelItem(0)->data(0, Qt::UserRole).toInt();
    ASSERT_TRUE(panels->Setup().Parts().at(static_cast<std::size_t>(part)).HasSource());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Control);
        f.Messages.Clear();
        f.Messages.Answer(mbNo);
        // Both trees of parts carry a delete command of that name: the one of the parts tree.
        QObject* control = (std::string(c.Control) == "MDelSource" ? static_cast<QObject*>(tree) : f.Form.get())
                               ->findChild<QObject*>(QString::fromLatin1(c.Control));
        ASSERT_NE(control, nullptr);
        if (c.Answer)
            OnNextDialog(c.Answer);
        Click(control);
        QCoreApplication::processEvents();
        EXPECT_TRUE(c.Done()) << f.Messages.Texts().join('\n').toStdString();
    }

    // The analysis configuration chosen for the spectrum program is kept in the settings.
    auto* configurations = f.Find<QComboBox>("Conf_L");
    ASSERT_EQ(configurations->count(), 2);
    EXPECT_TRUE(f.Find<QToolBar>("TBConf")->isVisibleTo(f.Form.get()));
    configurations->setCurrentIndex(1);
    EXPECT_EQ(f.Session->Settings().ConfigurationTag, 1);

    // A folder typed into the databases box and confirmed with Return: one with databases is taken;
    // an empty one whose databases the user does not want made leaves the folder in use, shown.
    auto* typed = f.Find<QLineEdit>("JvSetDB");
    const QString empty = f.Test.File("Empty");
    QDir().mkpath(empty);
    const struct
    {
        QString Typed, Used;
    } typings[] = {{f.Folder, f.Folder}, {empty, f.Folder}};
    for (const auto& t : typings) {
        SCOPED_TRACE(t.Typed.toStdString());
        f.Messages.Clear();
        f.Messages.Answer(mbNo);
        typed->setText(QDir::toNativeSeparators(t.Typed));
        QTest::keyClick(typed, Qt::Key_Return);
        EXPECT_EQ(f.Session->Databases().Folder(), t.Used) << f.Messages.Texts().join('\n').toStdString();
        EXPECT_EQ(typed->text(), QDir::toNativeSeparators(t.Used));
    }
}

// The source dialog's answer: the nuclides added (none: the energy grid page), the activity and
// the grid's points set, accepted, and the name question that follows answered with the name.
std::function<void(QWidget*)> AnswerWithSource(QStringList nuclides, double activity, int points, const QString& name)
{
    return [=](QWidget* dialog) {
        auto* source = qobject_cast<TfrmAddNuclide*>(dialog);
        ASSERT_TRUE(source) << dialog->metaObject()->className();
        for (const QString& nuclide : nuclides) {
            source->Locate(nuclide);
            source->findChild<QPushButton*>(QStringLiteral("AddNuc"))->click();
        }
        source->findChild<QDoubleSpinBox*>(QStringLiteral("edtActivity"))->setValue(activity);
        source->findChild<QSpinBox*>(QStringLiteral("edtNPoints"))->setValue(points);
        OnNextDialog(AnswerWithName(name));
        source->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    };
}

// The Source menu's and tool bar's commands, the object file commands and the container editor of
// the Template menu, each once with its dialog answered, with its effect on the sources, the
// databases or the files; the source dialog opens again, in a later Geodraft too, on the activity
// and points given last.
TEST(GeodraftMainFormCommands, TheSourceObjectFileAndContainerCommandsDoWhatTheySay)
{
    TCommandsFixture f;
    f.Form->show();
    TSetupPanels* panels = f.Form->SetupPanels();
    f.Find<QListWidget>("ObjBox")->setCurrentRow(1); // the water cylinder
    ASSERT_FALSE(panels->Setup().Parts().empty()) << panels->LastError().toStdString();
    const auto sourceRows = [&] { return f.Count(B::Objects, "SELECT COUNT(*) FROM SampleEnergySpectrum"); };
    const auto sources = [&] { return panels->Sources().Count(); };
    const auto selectLastSource = [&] {
        QTreeWidget* tree = panels->SourcesTree();
        tree->clearSelection();
        tree->setCurrentItem(tree->topLevelItem(tree->topLevelItemCount() - 1));
    };
    const QString sourceFile = f.Test.File("Reference.src");
    {
        QFile out(sourceFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("[Sets]\nRef2024=\n[Ref2024]\nActivity unit=Bq\nDate=01.03.2024\n[Ref2024,structure]\nA1=\nB2=\n"
                  "[Ref2024,A1,Act]\nMass=1.0\nCs-137=1000.5,3\n[Ref2024,B2,Act]\nMass=2.0\nCo-60=250,2\n");
    }
    const QString objectFile = f.Test.File("Cylinder.ob");
    TModalCounter<TFormCont> containerEditors;
    const int sources0 = sources(), rows0 = sourceRows(), objects0 = f.Find<QListWidget>("ObjBox")->count();
    const struct
    {
        const char* Control;
        std::function<void()> Before; // may be empty
        std::function<void(QWidget*)> Answer; // none: no dialog
        std::function<bool()> Done;
    } cases[] = {
        {"acSource", {}, AnswerWithSource({"Co-60"}, 2500, 10, "Check source"),
         [&] {
             return sources() == sources0 + 1 && sourceRows() == rows0 + 1 &&
                    panels->Sources().Source(sources0)->Name == "Check source" && f.Session->Settings().SourceActivity == 2500;
         }},
        {"acEnerg", {}, AnswerWithSource({}, 2500, 3, "Grid"),
         [&] { return sources() == sources0 + 2 && sourceRows() == rows0 + 2 && f.Session->Settings().SourcePoints == 3; }},
        {"acEditSource", [&] { panels->SourcesTree()->clearSelection(); panels->SourcesTree()->setCurrentItem(panels->SourcesTree()->topLevelItem(sources0)); },
         AnswerWithSource({"Am-241"}, 2500, 3, "Edited"),
         [&] {
             const TEnergySpectrum* s = panels->Sources().Source(sources0);
             return sources() == sources0 + 2 && s->Name == "Edited" && s->Nuclides.Count() == 2;
         }},
        {"acDelSource",
         [&] {
             selectLastSource();
             f.Messages.Answer(mbYes);
         },
         {}, [&] { return sources() == sources0 + 1 && sourceRows() == rows0 + 1; }},
        {"acPasport", {}, ChooseFile(sourceFile), [&] { return sources() == sources0 + 3; }},
        {"TBSaveObj", {}, ChooseFile(objectFile), [&] { return QFileInfo(objectFile).size() > 0; }},
        {"TBLoadObj", {}, ChooseFile(objectFile),
         [&] { return f.Find<QListWidget>("ObjBox")->count() == objects0 + 1 && f.Count(B::Objects, "SELECT COUNT(*) FROM Objects") == objects0 + 1; }},
        {"TBCont", {}, {}, [&] { return containerEditors.Opened == 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Control);
        f.Messages.Clear();
        if (c.Before)
            c.Before();
        QAction* action = f.Find<QAction>(c.Control);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        if (c.Answer)
            OnNextDialog(c.Answer);
        action->trigger();
        QCoreApplication::processEvents();
        EXPECT_TRUE(c.Done()) << "sources " << sources() - sources0 << ", rows " << sourceRows() - rows0 << "; "
                              << f.Messages.Texts().join('\n').toStdString();
    }

    // The activity and points given last are kept in the settings and shown by the next dialog.
    f.Find<QAction>("TBExit")->trigger();
    f.Form.reset();
    f.Session.reset();
    TGeodraftSession again(f.Test.Paths());
    again.StartUp({});
    TForm2 form(again);
    form.FirstActivation();
    double activity = 0;
    int points = 0;
    OnNextDialog([&](QWidget* dialog) {
        activity = dialog->findChild<QDoubleSpinBox*>(QStringLiteral("edtActivity"))->value();
        points = dialog->findChild<QSpinBox*>(QStringLiteral("edtNPoints"))->value();
        static_cast<QDialog*>(dialog)->reject();
    });
    form.findChild<QAction*>(QStringLiteral("acSource"))->trigger();
    EXPECT_EQ(activity, 2500);
    EXPECT_EQ(points, 3);
}

// A response, matrix or detector that another program saved shows when Geodraft is activated or
// when the program it started alongside ends, without toggling a mode.
TEST(GeodraftMainFormCommands, WhatOtherProgramsSavedShowsWithoutAToggle)
{
    TCommandsFixture f;
    auto* spectrometers = f.Find<QComboBox>("SpectrBox");
    ASSERT_EQ(spectrometers->count(), 1) << "only the first detector has a response";
    // The response program saves while it runs; it ends, and the list follows.
    f.Find<QListWidget>("ListDet")->setCurrentRow(1);
    TGeodraftTestFolder::AddResponses(f.Folder, {2});
    f.Find<QPushButton>("btnResponse")->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return spectrometers->count() == 2; }, 10000));
    // A detector another program made shows when the user comes back to Geodraft's window.
    f.Form->show();
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    TGeodraftTestFolder::Open(f.Folder, B::Detectors)
        .Execute("INSERT INTO Detectors (Det_N, Name, Type) VALUES (3, 'HPGe new', 'Coaxial')");
    EXPECT_EQ(f.Find<QListWidget>("ListDet")->count(), 2);
    f.Form->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.Find<QListWidget>("ListDet")->count() == 3; }, 5000));
}

} // namespace
