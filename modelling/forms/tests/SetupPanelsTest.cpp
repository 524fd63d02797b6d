// Geodraft's set-up panels on the main form with the example databases: the chosen set-up's parts,
// stored geometries (aimed or along the view) and scene; sources dropped on parts and deleted; object
// files through the panel; and pictures of the main window and of the scene.

#include "GeodraftSession.h"
#include "GeodraftTestFolder.h"
#include "MainForm.h"
#include "ObjectFile.h"
#include "RunGeometry.h"
#include "Screenshots.h"
#include "SetupPanels.h"

#include "MessageBox.h"
#include "SceneView.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QListWidget>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <cmath>

using B = SuiteSchema::TSuiteBase;

namespace {

struct TSetupFixture
{
    explicit TSetupFixture(bool russian = false)
    {
        Test.MakeTemplates();
        Folder = Test.CopyExampleDatabases(QStringLiteral("Databases"));
        {
            // Both stored geometries have results.
            TDbConnection app = TGeodraftTestFolder::Open(Folder, B::AppSpecsDB);
            for (int id : {1, 2})
                app.Execute(QStringLiteral("INSERT INTO AppSpecs (Config_ID, N_Anal) VALUES (?, 1)"), {id});
        }
        // Both detectors' responses have been computed: they are spectrometers of the set-up.
        TGeodraftTestFolder::AddResponses(Folder, {1, 2});
        TGeodraftSettings settings;
        settings.DatabasesFolder = Folder;
        settings.Russian = russian;
        settings.Save(Test.Paths().GeodraftIni);
        Session = std::make_unique<TGeodraftSession>(Test.Paths());
        Session->StartUp({});
        Form = std::make_unique<TForm2>(*Session);
        Form->FirstActivation();
        Panels = Form->SetupPanels();
        Messages.Clear();
    }

    // Spectrometer (the row of its detector in the example list), collimator row, object row.
    void Choose(int detector, int collimator, int object)
    {
        const int number = Session->DetectorList().at(static_cast<std::size_t>(detector)).Number;
        const auto& entries = Form->Spectrometers();
        const auto at = std::find_if(entries.begin(), entries.end(), [&](const TSpectrometerEntry& e) { return e.Detector == number; });
        ASSERT_NE(at, entries.end()) << "no spectrometer of detector " << number;
        Box()->setCurrentIndex(static_cast<int>(at - entries.begin()));
        List("ListColl")->setCurrentRow(collimator);
        List("ObjBox")->setCurrentRow(object);
    }
    QComboBox* Box() { return Form->findChild<QComboBox*>(QStringLiteral("SpectrBox")); }
    QListWidget* List(const char* name) { return Form->findChild<QListWidget*>(QString::fromLatin1(name)); }
    int Count(const QString& sql)
    {
        TDbConnection objects = TGeodraftTestFolder::Open(Folder, B::Objects);
        return objects.Scalar(sql).toInt();
    }

    TGeodraftTestFolder Test;
    QString Folder;
    TMessageRecorder Messages;
    std::unique_ptr<TGeodraftSession> Session;
    std::unique_ptr<TForm2> Form;
    TSetupPanels* Panels = nullptr;
};

} // namespace

TEST(SetupPanels, TheChosenSetupShowsItsPartsGeometriesAndScene)
{
    TSetupFixture f;
    f.Choose(0, 1, 1); // HPGe coaxial, no collimator, the water cylinder
    const auto& parts = f.Panels->Setup().Parts();
    ASSERT_FALSE(parts.empty()) << f.Panels->LastError().toStdString();
    EXPECT_EQ(f.Panels->PartsTree()->topLevelItemCount(), 1);
    EXPECT_GT(f.Panels->PartsTree()->topLevelItem(0)->childCount(), 0);
    ASSERT_EQ(f.List("ConfList")->count(), 1);
    EXPECT_TRUE(f.List("ConfList")->item(0)->text().contains(QStringLiteral("on the detector")));
    // The stored geometry: the cylinder stands on the detector.
    EXPECT_EQ(f.Panels->Placement().View(), TDetectorView::Top);
    EXPECT_TRUE(f.Panels->Placement().Below());
    EXPECT_NEAR(f.Panels->Placement().PlaceZ(), -5.94844805047992, 1e-9);
    const scene::TSceneDescription& scene = f.Panels->Scene().Scene;
    EXPECT_GE(scene.Find(QStringLiteral("Cont0")), 0);
    EXPECT_GE(scene.Find(QStringLiteral("Detector")), 0);
    EXPECT_GE(scene.Find(QStringLiteral("Crystal")), 0);
    EXPECT_EQ(f.Panels->View()->Scene().Count(), scene.Count());
    // The source, object-file and template commands of the menus are at hand.
    for (const char* name : {"acSource", "acPasport", "TBLoadObj", "TBSaveObj", "TBICone", "TBExpPlate"})
        EXPECT_TRUE(f.Form->findChild<QAction*>(QString::fromLatin1(name))->isEnabled()) << name;
    // Only the water cylinder has results with this detector and collimator.
    EXPECT_FALSE(f.List("ObjBox")->item(0)->font().bold());
    EXPECT_TRUE(f.List("ObjBox")->item(1)->font().bold());

    // The point source with the lead collimator: its geometry 25 cm above, with a collimator.
    f.Choose(0, 0, 0);
    ASSERT_EQ(f.List("ConfList")->count(), 1);
    EXPECT_FALSE(f.Panels->Placement().Below());
    EXPECT_EQ(f.Panels->Placement().View(), TDetectorView::Top);
    EXPECT_GE(f.Panels->Scene().Scene.Find(QStringLiteral("Collimator")), 0);

    // No stored geometry for the scintillator: the detector touches the object's side.
    f.Choose(1, 1, 1);
    EXPECT_EQ(f.List("ConfList")->count(), 0);
    EXPECT_EQ(f.Panels->Placement().View(), TDetectorView::Side);
    EXPECT_EQ(f.Panels->Placement().Offsets(), (std::array<int, 3>{0, 0, 0}));
    f.Panels->SetView(TDetectorView::Top);
    f.Panels->SetOffset(0, 2.5);
    EXPECT_EQ(f.Form->findChild<QLineEdit*>(QStringLiteral("edtLX"))->text(), QStringLiteral("2.500"));
    EXPECT_EQ(f.Form->findChild<QSlider*>(QStringLiteral("DetSdwigX"))->value(), 2500);
}

TEST(SetupPanels, AStoredGeometryIsShownAimedOrAlongItsViewAsItWasStored)
{
    // The water cylinder's stored geometry rewritten as runs store a detector off the object's axis:
    // the angles the run computes for an axis along the view or aimed at the object's origin, and the
    // zero angles earlier runs stored for an aimed detector. Chosen again, the window ticks "Centre"
    // for an aimed one and draws the detector's axis as it was stood.
    const scene::TVec3 side{0, 12, 8}, above{4, -3, 14};
    struct TCase
    {
        const char* What;
        scene::TVec3 Crystal;
        bool Top, Aimed, ZeroAngles;
    } cases[] = {
        {"beside, along the view", side, false, false, false},
        {"beside, aimed", side, false, true, false},
        {"beside, aimed, zero angles", side, false, true, true},
        {"above, along the view", above, true, false, false},
        {"above, aimed", above, true, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TSetupFixture f;
        const scene::TVec3 v = c.Crystal;
        const double d = std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z);
        const scene::TVec3 axis = c.Aimed ? scene::TVec3{-v.X / d, -v.Y / d, -v.Z / d}
                                  : c.Top ? scene::TVec3{0, 0, -1}
                                          : scene::TVec3{0, -1, 0};
        const TDetectorAngles angles = c.ZeroAngles ? TDetectorAngles{} : ComputeDetectorAngles(v, axis, c.Aimed);
        TGeodraftTestFolder::Open(f.Folder, B::Configs)
            .Execute(QStringLiteral("UPDATE Config SET X = ?, Y = ?, Z = ?, Phi = ?, Theta = ?, Vector = ? WHERE ID = 2"),
                     {v.X, v.Y, v.Z, angles.Phi, angles.Theta, c.Top});
        f.Choose(0, 1, 1); // HPGe coaxial, no collimator, the water cylinder
        ASSERT_EQ(f.List("ConfList")->count(), 1);
        EXPECT_EQ(f.Panels->Placement().View(), c.Top ? TDetectorView::Top : TDetectorView::Side);
        EXPECT_EQ(f.Form->findChild<QCheckBox*>(QStringLiteral("BoxCentr"))->isChecked(), c.Aimed);
        const scene::TSceneDescription& scene = f.Panels->Scene().Scene;
        const scene::TFrame detector = scene.WorldFrame(scene.Find(QStringLiteral("Detector")));
        const scene::TVec3 tip = detector.Apply({0, 0, 1});
        EXPECT_NEAR(tip.X - detector.Origin.X, axis.X, 1e-9);
        EXPECT_NEAR(tip.Y - detector.Origin.Y, axis.Y, 1e-9);
        EXPECT_NEAR(tip.Z - detector.Origin.Z, axis.Z, 1e-9);
    }
}

// The parts tree names each part's material in the form's language, and in the other language only
// where the material has none in it; switching the language renames them. The water has both
// names, the beaker's polyethylene here only its Russian one.
TEST(SetupPanels, ThePartsTreeNamesMaterialsInTheFormsLanguage)
{
    const struct
    {
        bool Russian;
        QStringList Shown;
    } cases[] = {
        {false, {"Water", "Полиэтилен"}},
        {true, {"Вода", "Полиэтилен"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Russian ? "Russian" : "English");
        TSetupFixture f(c.Russian);
        TGeodraftTestFolder::Open(f.Folder, B::Materials)
            .Execute(QStringLiteral("UPDATE Materials SET ShortNameEn = '' WHERE ShortNameRu = 'Полиэтилен'"));
        f.Choose(0, 1, 1); // the water cylinder in its beaker
        const auto shown = [&] {
            QStringList names;
            for (const TObjParam& p : f.Panels->Setup().Parts())
                if (!names.contains(p.MaterialName))
                    names << p.MaterialName;
            QStringList texts;
            for (QTreeWidgetItemIterator it(f.Panels->PartsTree()); *it; ++it)
                texts << (*it)->text(0);
            for (const QString& name : names)
                EXPECT_TRUE(texts.filter(QStringLiteral("( ") + name + QLatin1Char(')')).size() > 0)
                    << name.toStdString() << " in " << texts.join(" | ").toStdString();
            names.sort();
            return names;
        };
        QStringList expected = c.Shown;
        expected.sort();
        EXPECT_EQ(shown(), expected);
        // The other language: the same parts renamed.
        f.Form->findChild<QAction*>(QString::fromLatin1(c.Russian ? "TBeng" : "TBRus"))->trigger();
        expected = cases[c.Russian ? 0 : 1].Shown;
        expected.sort();
        EXPECT_EQ(shown(), expected);
    }
}

TEST(SetupPanels, DeletingASourceClearsItFromEveryPart)
{
    TSetupFixture f;
    f.Choose(0, 1, 1);
    ASSERT_GT(f.Panels->Sources().Count(), 0);
    const int stored = f.Count(QStringLiteral("SELECT COUNT(*) FROM SampleEnergySpectrum"));
    QTreeWidget* sources = f.Panels->SourcesTree();
    sources->setCurrentItem(sources->topLevelItem(0));
    QTreeWidget* parts = f.Panels->PartsTree();
    parts->clearSelection();
    f.Panels->DropSource(false, 0);
    f.Panels->DropSource(false, 1);
    EXPECT_TRUE(f.Panels->Setup().Parts()[0].HasSource());
    EXPECT_TRUE(f.Panels->Setup().Parts()[1].HasSource());
    EXPECT_TRUE(parts->topLevelItem(0)->font(0).bold());

    sources->setCurrentItem(sources->topLevelItem(0));
    f.Messages.Answer(mbYes);
    f.Panels->DeleteSelectedSources();
    ASSERT_EQ(f.Messages.Messages().size(), 1u);
    EXPECT_TRUE(f.Messages.Messages()[0].Text.endsWith(QLatin1Char('?')));
    for (const TObjParam& p : f.Panels->Setup().Parts()) {
        EXPECT_FALSE(p.HasSource()) << p.Name_Sample.toStdString();
        EXPECT_EQ(p.SourceRef, 0);
    }
    EXPECT_EQ(sources->topLevelItemCount(), f.Panels->Sources().Count());
    EXPECT_EQ(f.Count(QStringLiteral("SELECT COUNT(*) FROM SampleEnergySpectrum")), stored - 1);
    // Nothing is selected any more: no command addresses a source that moved or went.
    EXPECT_FALSE(f.Form->findChild<QAction*>(QStringLiteral("acEditSource"))->isEnabled());
    EXPECT_FALSE(f.Form->findChild<QAction*>(QStringLiteral("acDelSource"))->isEnabled());
}

TEST(SetupPanels, ADetectorModelFileTheUserSuppliesIsShownAndOneThatFailsIsTold)
{
    TSetupFixture f;
    f.Choose(0, 1, 1); // the coaxial detector without collimator
    const auto modelNode = [&] {
        const scene::TSceneDescription& s = f.Panels->Scene().Scene;
        const int i = s.Find(QStringLiteral("Model"));
        return i < 0 ? QString() : s.Node(i).File;
    };
    EXPECT_EQ(modelNode(), QString());
    EXPECT_GE(f.Panels->Scene().Scene.Find(QStringLiteral("Crystal")), 0);
    EXPECT_TRUE(f.Panels->Warning().isEmpty()) << f.Panels->Warning().toStdString();

    // The user puts the model of the coaxial detector without collimator into the media folder.
    ASSERT_TRUE(QDir().mkpath(f.Panels->MediaFolder()));
    const QString file = QDir(f.Panels->MediaFolder()).filePath(QStringLiteral("detectorhg.obj"));
    QFile obj(file);
    ASSERT_TRUE(obj.open(QIODevice::WriteOnly));
    obj.write("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    obj.close();
    f.Choose(0, 1, 0);
    f.Choose(0, 1, 1);
    EXPECT_EQ(modelNode(), file);
    EXPECT_LT(f.Panels->Scene().Scene.Find(QStringLiteral("Crystal")), 0);

    // The scene loader cannot read it after all: the built detector and a warning naming it.
    emit f.Panels->View()->ModelFileFailed(file);
    EXPECT_EQ(modelNode(), QString());
    EXPECT_GE(f.Panels->Scene().Scene.Find(QStringLiteral("Crystal")), 0);
    EXPECT_TRUE(f.Panels->Warning().contains(QDir::toNativeSeparators(file))) << f.Panels->Warning().toStdString();
    EXPECT_FALSE(f.Form->findChild<QLabel*>(QStringLiteral("lblPartsWarning"))->isHidden());

    // A file the user chose that has gone: the built detector and the reason.
    const QString gone = f.Test.File(QStringLiteral("gone.3ds"));
    f.Panels->SetDetectorModelFile(gone);
    EXPECT_EQ(modelNode(), QString());
    EXPECT_TRUE(f.Panels->Warning().contains(QStringLiteral("missing"))) << f.Panels->Warning().toStdString();
    // Back to the dimensions: no warning is left.
    QFile::remove(file);
    f.Panels->SetDetectorModelFile(QString());
    EXPECT_TRUE(f.Panels->Warning().isEmpty()) << f.Panels->Warning().toStdString();
    EXPECT_TRUE(f.Form->findChild<QLabel*>(QStringLiteral("lblPartsWarning"))->isHidden());
}

TEST(SetupPanels, ObjectFilesGoThroughThePanel)
{
    TSetupFixture f;
    f.Choose(0, 1, 1);
    const QString file = f.Test.File(QStringLiteral("Cylinder.ob"));
    ASSERT_TRUE(f.Panels->ExportObjectFile(file));
    const int objects = f.List("ObjBox")->count();
    const std::size_t exported = f.Panels->Setup().Parts().size();
    const std::vector<double> net = f.Panels->Setup().NetVolumes();
    ASSERT_TRUE(f.Panels->ImportObjectFile(file));
    ASSERT_EQ(f.List("ObjBox")->count(), objects + 1);
    EXPECT_EQ(f.List("ObjBox")->currentRow(), objects);
    EXPECT_EQ(f.List("ObjBox")->currentItem()->text(), QStringLiteral("Cylinder"));
    // The imported object is chosen: the same parts with the same net volumes.
    ASSERT_EQ(f.Panels->Setup().Parts().size(), exported);
    const std::vector<double> importedNet = f.Panels->Setup().NetVolumes();
    for (std::size_t i = 0; i < exported; ++i)
        EXPECT_NEAR(importedNet[i], net[i], 1e-6 * std::max(1.0, net[i])) << i;

    // A bad file is told and changes nothing.
    QFile bad(f.Test.File(QStringLiteral("Bad.ob")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("[Sample]\n0=   0, Drum, 2, x, 0\n");
    bad.close();
    const int samples = f.Count(QStringLiteral("SELECT COUNT(*) FROM Sample"));
    EXPECT_FALSE(f.Panels->ImportObjectFile(bad.fileName()));
    ASSERT_EQ(f.Messages.Messages().size(), 1u);
    EXPECT_TRUE(f.Messages.Messages()[0].Text.contains(QStringLiteral("\"x\" is not a whole number")));
    EXPECT_EQ(f.Count(QStringLiteral("SELECT COUNT(*) FROM Sample")), samples);
    EXPECT_EQ(f.List("ObjBox")->count(), objects + 1);
}

TEST(Screenshots, GeodraftSetup)
{
    SUITE_SCREENSHOTS_OR_SKIP();
    for (bool russian : {false, true}) {
        TSetupFixture f(russian);
        f.Choose(0, 1, 1);
        f.Form->resize(1366, 740);
        f.Form->show();
        scene::TSceneView* view = f.Panels->View();
        const bool rendering = scene::TSceneView::RenderingAvailable();
        if (rendering) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(f.Form.get()));
            view->ShowStill(view->Capture());
        }
        const QString lang = russian ? QStringLiteral("ru") : QStringLiteral("en");
        suite::test::SaveScreenshot(*f.Form, QStringLiteral("Geodraft"), QStringLiteral("setup"), lang);
        if (russian || !rendering)
            continue;
        // The other example set-up: the point source 25 cm above the detector in its lead collimator.
        f.Choose(0, 0, 0);
        view->ShowStill(QImage());
        QTest::qWait(200);
        view->ShowStill(view->Capture());
        suite::test::SaveScreenshot(*f.Form, QStringLiteral("Geodraft"), QStringLiteral("setup-point-source"), lang);
        // The scene from two angles, in a larger view of the same scene and camera target: the
        // starting view and from the side, lower down.
        view->ShowStill(QImage());
        f.Form->hide();
        scene::TSceneView large;
        large.resize(900, 700);
        large.SetScene(f.Panels->Scene().Scene);
        large.SetCameraTarget(f.Panels->CameraTargetPoint());
        large.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&large));
        for (const auto& [name, pitch, turn] : {std::tuple{"setup-scene", 0.0, 0.0}, std::tuple{"setup-scene-side", -20.0, 60.0}}) {
            large.ResetCamera();
            large.MoveAroundTarget(pitch, turn);
            const QImage frame = large.Capture();
            ASSERT_FALSE(frame.isNull());
            QLabel still;
            still.setPixmap(QPixmap::fromImage(frame));
            still.resize(frame.size());
            suite::test::SaveScreenshot(still, QStringLiteral("Geodraft"), QString::fromLatin1(name), lang);
        }
    }
}

TEST(SetupPanels, TheSpectrometerBoxListsDetectorsWithAResponseAndRenamesThem)
{
    TSetupFixture f;
    QComboBox* box = f.Box();
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(0), QStringLiteral("HPGe coaxial"));
    f.Choose(0, 1, 1);
    ASSERT_TRUE(f.Panels->ChosenDetector());
    EXPECT_EQ(f.Panels->ChosenDetector()->Number, 1);
    // Looking at the other detector's record does not change the set-up.
    f.List("ListDet")->setCurrentRow(1);
    EXPECT_EQ(f.Panels->ChosenDetector()->Number, 1);
    // Choosing the scintillator as spectrometer does, and the detector tab follows.
    f.Choose(1, 1, 1);
    EXPECT_EQ(f.Panels->ChosenDetector()->Number, 2);
    EXPECT_EQ(f.List("ListDet")->currentRow(), 1);

    // Renaming: stored, shown everywhere, the same spectrometer stays chosen.
    EXPECT_TRUE(f.Form->RenameSpectrometerDetector(QStringLiteral("  NaI(Tl) 3\"x3\" ")));
    EXPECT_EQ(TGeodraftTestFolder::Open(f.Folder, B::Detectors)
                  .Scalar(QStringLiteral("SELECT Name FROM Detectors WHERE Det_N = 2"))
                  .toString(),
              QStringLiteral("NaI(Tl) 3\"x3\""));
    EXPECT_EQ(box->currentText(), QStringLiteral("NaI(Tl) 3\"x3\""));
    EXPECT_EQ(f.List("ListDet")->item(1)->text(), QStringLiteral("NaI(Tl) 3\"x3\""));
    EXPECT_EQ(f.Panels->ChosenDetector()->Number, 2);
    // Another detector's name (in other case) or an empty one is told and changes nothing.
    for (const char* name : {"hpge COAXIAL", "   "}) {
        f.Messages.Clear();
        EXPECT_FALSE(f.Form->RenameSpectrometerDetector(QString::fromLatin1(name)));
        ASSERT_EQ(f.Messages.Messages().size(), 1u) << name;
        EXPECT_EQ(box->currentText(), QStringLiteral("NaI(Tl) 3\"x3\""));
    }

    // A detector whose response is deleted leaves the box (the set-up then has another).
    {
        TDbConnection detectors = TGeodraftTestFolder::Open(f.Folder, B::Detectors);
        detectors.Execute(QStringLiteral("DELETE FROM Main_Calc_Results WHERE Det_N = 1"));
        detectors.Execute(QStringLiteral("DELETE FROM Calc_Results WHERE Det_N = 1"));
    }
    f.Session->ReloadHardwareLists();
    ASSERT_EQ(box->count(), 1);
    EXPECT_EQ(f.Panels->ChosenDetector()->Number, 2);
}

TEST(SetupPanels, InTheGenerateSpectraModeASpectrometerIsADetectorWithAnAnalyzerThatHasItsMatrix)
{
    TSetupFixture f;
    ASSERT_FALSE(f.Session->AnalyzerList().empty());
    const TListedRecord analyzer = f.Session->AnalyzerList().front();
    {
        TDbConnection matrices = TGeodraftTestFolder::Open(f.Folder, B::ResMatrices);
        matrices.Execute(QStringLiteral("INSERT INTO Matrix_Main (N_Det, N_Anal, N_Ch, File_Name) VALUES (1, ?, 4096, 'm1.mtx'), "
                                        "(2, ?, 4096, 'gone.mtx')"),
                         {analyzer.Number, analyzer.Number});
    }
    ASSERT_TRUE(QDir().mkpath(f.Test.Paths().MatrixFolder()));
    QFile matrix(QDir(f.Test.Paths().MatrixFolder()).filePath(QStringLiteral("m1.mtx")));
    ASSERT_TRUE(matrix.open(QIODevice::WriteOnly));
    matrix.write("matrix");
    matrix.close();
    f.Form->findChild<QAction*>(QStringLiteral("TBOnSpectr"))->setChecked(true);
    ASSERT_TRUE(f.Form->GenerateSpectra());
    // Only the pair whose matrix file is there.
    ASSERT_EQ(f.Box()->count(), 1);
    EXPECT_EQ(f.Box()->itemText(0), QStringLiteral("HPGe coaxial--") + analyzer.Name);
    EXPECT_EQ(f.Form->SpectrometerAnalyzer(), analyzer.Number);
    EXPECT_EQ(f.Panels->ChosenAnalyzer(), analyzer.Number);
    f.Form->findChild<QAction*>(QStringLiteral("TBOnSpectr"))->setChecked(false);
    EXPECT_EQ(f.Box()->count(), 2);
    EXPECT_FALSE(f.Panels->ChosenAnalyzer());
}

TEST(SetupPanels, TheCameraFollowsItsTargetAndADeletedConfigurationLeavesTheList)
{
    TSetupFixture f;
    f.Choose(0, 1, 1);
    scene::TSceneView* view = f.Panels->View();
    const auto same = [](scene::TVec3 a, scene::TVec3 b) {
        return std::abs(a.X - b.X) < 1e-9 && std::abs(a.Y - b.Y) < 1e-9 && std::abs(a.Z - b.Z) < 1e-9;
    };
    EXPECT_TRUE(same(view->Camera().Target(), f.Panels->Scene().RootPosition));
    auto* kamDet = f.Form->findChild<QToolButton*>(QStringLiteral("KamDet"));
    ASSERT_TRUE(kamDet);
    kamDet->click();
    EXPECT_EQ(f.Panels->CameraTarget(), TCameraTarget::Detector);
    EXPECT_TRUE(f.Form->findChild<QAction*>(QStringLiteral("TBDet"))->isChecked());
    const scene::TSceneDescription& s = f.Panels->Scene().Scene;
    EXPECT_TRUE(same(view->Camera().Target(), s.WorldFrame(s.Find(QStringLiteral("Detector"))).Origin));
    // The camera moves with the detector.
    f.Panels->SetView(TDetectorView::Side);
    const scene::TSceneDescription& moved = f.Panels->Scene().Scene;
    EXPECT_TRUE(same(view->Camera().Target(), moved.WorldFrame(moved.Find(QStringLiteral("Detector"))).Origin));
    f.Form->findChild<QAction*>(QStringLiteral("TBObj"))->trigger();
    EXPECT_TRUE(same(view->Camera().Target(), f.Panels->Scene().RootPosition));

    // Deleting the shown configuration: asked first; No keeps it, Yes deletes it with its results.
    const auto rows = [&](B base, const char* sql) { return TGeodraftTestFolder::Open(f.Folder, base).Scalar(QString::fromLatin1(sql)).toInt(); };
    ASSERT_EQ(f.List("ConfList")->count(), 1);
    QAction* remove = f.List("ConfList")->findChild<QAction*>(QStringLiteral("DelConf"));
    ASSERT_TRUE(remove && remove->isEnabled());
    f.Messages.Answer(mbNo);
    remove->trigger();
    EXPECT_EQ(rows(B::Configs, "SELECT COUNT(*) FROM Config WHERE ID = 2"), 1);
    f.Messages.Answer(mbYes);
    remove->trigger();
    EXPECT_EQ(rows(B::Configs, "SELECT COUNT(*) FROM Config WHERE ID = 2"), 0);
    EXPECT_EQ(rows(B::AppSpecsDB, "SELECT COUNT(*) FROM AppSpecs WHERE Config_ID = 2"), 0);
    EXPECT_EQ(f.List("ConfList")->count(), 0);
    // The object without configurations: the detector beside it again.
    EXPECT_EQ(f.Panels->Placement().View(), TDetectorView::Side);
    EXPECT_FALSE(remove->isEnabled());
}

TEST(SetupPanels, TheFormKeepsThePlacementWholeAndFitsTheScreen)
{
    for (bool russian : {false, true}) {
        TSetupFixture f(russian);
        f.Choose(0, 1, 1);
        const QSize minimum = f.Form->minimumSize();
        EXPECT_LE(minimum.width(), 1366) << russian;
        EXPECT_LE(minimum.height(), 740) << russian;
        auto* group = f.Form->findChild<QWidget*>(QStringLiteral("DetGroup"));
        EXPECT_GE(minimum.width(), group->minimumSizeHint().width() + 400);
        EXPECT_GE(minimum.height(), group->sizeHint().height() + 105);
        f.Form->resize(200, 150); // refused below the minimum
        EXPECT_EQ(f.Form->size().expandedTo(minimum), f.Form->size());
        EXPECT_GE(f.Panels->View()->minimumHeight(), 105);
        // The screen's size is allowed.
        f.Form->resize(1366, 740);
        EXPECT_EQ(f.Form->size(), QSize(1366, 740));
    }
}

// The detector's place as the user types it: a value within ±500 cm moves the detector, one beyond
// is refused with a word and the box shows the place kept; no box or label ever reads "-0.0".
TEST(SetupPanels, APlacementBeyondTheLimitsIsRefusedAndSaidSo)
{
    TSetupFixture f;
    f.Choose(1, 1, 1); // the scintillator beside the water cylinder
    auto* x = f.Form->findChild<QLineEdit*>(QStringLiteral("edtLX"));
    const struct
    {
        const char* Typed;
        const char* Shown;
        bool Told;
    } cases[] = {{"-2.5", "-2.500", false}, {"600", "-2.500", true}, {"-500.5", "-2.500", true}, {"500", "500.000", false},
                 {"-0.0001", "0.000", false}};
    for (const auto& c : cases) {
        f.Messages.Clear();
        x->setText(QString::fromLatin1(c.Typed));
        QTest::keyClick(x, Qt::Key_Return);
        EXPECT_EQ(x->text(), QString::fromLatin1(c.Shown)) << c.Typed;
        EXPECT_EQ(f.Messages.Messages().size(), c.Told ? 1u : 0u) << c.Typed;
        if (c.Told && !f.Messages.Messages().empty()) {
            EXPECT_TRUE(f.Messages.Messages()[0].Text.contains(QStringLiteral("500"))) << c.Typed;
        }
    }
    const QString distance = f.Form->findChild<QLabel*>(QStringLiteral("lblObjDetDist"))->text();
    EXPECT_FALSE(distance.startsWith(QStringLiteral("-0.0"))) << distance.toStdString();
    // The detector opposite the object, then aimed at its centre.
    f.Form->findChild<QPushButton*>(QStringLiteral("btnDetOppositeObj"))->click();
    EXPECT_EQ(x->text(), QStringLiteral("0.000"));
    f.Form->findChild<QCheckBox*>(QStringLiteral("BoxCentr"))->click();
    EXPECT_TRUE(f.Form->findChild<QCheckBox*>(QStringLiteral("BoxCentr"))->isChecked());
}
