// The editor's windows driven as a user drives them: typing, stepping and refusing values, the list
// forms that load, save as and delete, the layer material editor, the view-only start and the
// language switch; and the pictures of every window in both languages.

#include "BovralDialogs.h"
#include "BovralFormsFixture.h"
#include "BovralListForm.h"
#include "BovralMaterialForm.h"
#include "DialogExits.h"
#include "Screenshots.h"

#include "EventWait.h"
#include "KilledProcess.h"
#include "SettingsKeeper.h"
#include "WindowPlacement.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace bovral;
using SuiteSchema::TSuiteBase;

namespace {

using bovral::test::BovralForms;
using bovral::test::Child;

TEST_F(BovralForms, TypedValuesAreStoredOrRefusedWithTheReason)
{
    Start({"DN=1"}, TLanguage::English);
    auto* diameter = Child<TValueEdit>(form.get(), "Edit1");
    auto* refusal = Child<QLabel>(form.get(), "RefusalDetector");
    auto* save = Child<QPushButton>(form.get(), "Button1");
    EXPECT_EQ(diameter->text(), "7.4");
    EXPECT_FALSE(refusal->isVisible());
    // A refused value never stays in the edit, so the views' labels and Save see the stored value.
    for (const char* typed : {"8.6", "abc", "1e9"}) {
        SCOPED_TRACE(typed);
        Type("Edit1", typed);
        EXPECT_EQ(diameter->text(), "7.4");
        EXPECT_EQ(session->Model().Detector[DC_CrystalDiameter], 7.4);
        EXPECT_TRUE(refusal->isVisible());
        EXPECT_FALSE(save->isEnabled());
    }
    EXPECT_TRUE(refusal->text().contains("less than 8.5 cm (the inner diameter of the cap")) << refusal->text().toStdString();
    diameter->setFocus();
    QTest::keyClicks(diameter, "5");
    QTest::keyClick(diameter, Qt::Key_Escape);
    EXPECT_FALSE(refusal->isVisible());
    EXPECT_EQ(diameter->text(), "7.4");
    Type("Edit1", "8,4");
    EXPECT_FALSE(refusal->isVisible());
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(diameter->text(), "8.4");
    EXPECT_EQ(session->Model().Detector[DC_CrystalDiameter], 8.4);
    QTest::keyClick(diameter, Qt::Key_Up); // 8.5 reaches the cap's inside: refused
    EXPECT_EQ(diameter->text(), "8.4");
    QTest::keyClick(diameter, Qt::Key_Down);
    EXPECT_EQ(diameter->text(), "8.3");
    // A forward turn of the wheel steps up, a backward one down.
    for (auto [delta, shown] : {std::pair{120, "8.4"}, {-120, "8.3"}}) {
        QWheelEvent wheel(QPointF(5, 5), diameter->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(diameter, &wheel);
        EXPECT_EQ(diameter->text(), shown);
    }
    Type("Edit9", "-1");
    EXPECT_EQ(Child<TValueEdit>(form.get(), "Edit9")->text(), "0");
    EXPECT_TRUE(session->Section(TRecordKind::Detector).Modified);

    // The type box switches the groups; the scintillator keeps its own values.
    auto* type = Child<QComboBox>(form.get(), "ComboBox1");
    type->setCurrentIndex(1);
    emit type->activated(1);
    EXPECT_EQ(session->Model().Detector.Type, DetectorScintillator);
    EXPECT_TRUE(Child<TValueEdit>(form.get(), "Edit2")->isVisible());
    EXPECT_FALSE(diameter->isVisible());
}

TEST_F(BovralForms, AViewOnlyStartShowsOnlyItsPageWithEveryChangeDisabled)
{
    Start({"DN=1", "DE=0"});
    auto* pages = Child<QTabWidget>(form.get(), "PageControl1");
    EXPECT_TRUE(pages->isTabVisible(0));
    EXPECT_FALSE(pages->isTabVisible(1));
    EXPECT_FALSE(pages->isTabVisible(2));
    EXPECT_EQ(Child<QLabel>(form.get(), "Label2")->text(), "HPGe coaxial");
    for (const char* name : {"Edit1", "Edit16", "UpDown1", "ComboBox1"})
        EXPECT_FALSE(Child<QWidget>(form.get(), name)->isEnabled()) << name;
    EXPECT_FALSE(Child<QAction>(form.get(), "N8")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(form.get(), "Button1")->isEnabled());
    EXPECT_FALSE(Child<QMenu>(form.get(), "CollimatorMenu")->isEnabled());
}

TEST_F(BovralForms, SaveAsListStoresTheRecordUnderAFreeName)
{
    Start({});
    form->Save(TRecordKind::Detector); // not stored: opens the save-as list
    auto* list = qobject_cast<TBovralListForm*>(form->findChild<QWidget*>("Form10"));
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(form->isEnabled());
    auto* name = Child<QLineEdit>(list, "Edit1");
    auto* save = Child<QPushButton>(list, "Button1");
    EXPECT_EQ(list->SelectedRow(), 0);
    QTest::keyClicks(name, "HPGe coaxial");
    EXPECT_FALSE(save->isEnabled());
    QTest::keyClicks(name, " 2");
    EXPECT_TRUE(save->isEnabled());
    list->SelectRow(1); // an existing record's row: no save over it
    EXPECT_FALSE(save->isEnabled());
    list->SelectRow(3);
    QTest::keyClicks(name, "Ge 2");
    QTest::mouseClick(save, Qt::LeftButton);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form->findChild<QWidget*>("Form10"), nullptr);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(Child<QLabel>(form.get(), "Label2")->text(), "Ge 2");
    EXPECT_EQ(session->Section(TRecordKind::Detector).Number, 3);
}

TEST_F(BovralForms, LoadAndDeleteListsFollowTheResultMarks)
{
    folder.Open(TSuiteBase::OrvellasDB).Execute("INSERT INTO Orvellas (Config_ID) VALUES (1)");
    Start({});
    auto* del = qobject_cast<TBovralListForm*>(form->OpenList(TRecordKind::Detector, TListFunction::Delete));
    auto* grid = Child<QTableWidget>(del, "StringGrid1");
    EXPECT_EQ(grid->rowCount(), 19); // two records and empty rows below
    EXPECT_EQ(grid->item(0, 4)->text(), "Есть");
    auto* button = Child<QPushButton>(del, "Button1");
    EXPECT_FALSE(button->isEnabled()); // row 1 has results
    del->SelectRow(2);
    EXPECT_TRUE(button->isEnabled());
    recorder.Answer(mbYes);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(grid->item(1, 1), nullptr); // the list has one record left
    EXPECT_FALSE(button->isEnabled());
    del->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    recorder.Clear();
    auto* load = qobject_cast<TBovralListForm*>(form->OpenList(TRecordKind::Detector, TListFunction::Load));
    load->SelectRow(1);
    load->Act();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Child<QLabel>(form.get(), "Label2")->text(), "HPGe coaxial");
    EXPECT_FALSE(Child<QWidget>(form.get(), "Edit1")->isEnabled());
    ASSERT_EQ(recorder.Messages().size(), 1u);
    EXPECT_EQ(recorder.Messages()[0].Caption, "Bovral: Внимание");
}

TEST_F(BovralForms, TheLayerEditorMixesAndHandsTheMaterialToTheLayer)
{
    Start({});
    auto* editor = qobject_cast<TBovralMaterialForm*>(form->OpenMaterialEditor(M_DC_Crystal));
    ASSERT_NE(editor, nullptr);
    // "Добавить" opens the chooser over the editor.
    auto* chooser = qobject_cast<TForm5*>(editor->OpenChooser());
    ASSERT_NE(chooser, nullptr);
    EXPECT_FALSE(editor->isEnabled());
    chooser->ChooseRow(*session->Library().FindByName("Свинец"));
    auto* weight = Child<QLineEdit>(chooser, "Edit4");
    weight->setText("0");
    QTest::mouseClick(Child<QPushButton>(chooser, "Button1"), Qt::LeftButton);
    EXPECT_EQ(editor->Editor().Material().ComponentCount(), 1); // weight 0 refused
    weight->setText("0,5");
    QTest::mouseClick(Child<QPushButton>(chooser, "Button1"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editor->isEnabled());
    EXPECT_EQ(editor->Editor().Material().ComponentCount(), 2);
    EXPECT_EQ(Child<QLineEdit>(editor, "Edit1")->text(), "Смесь");
    EXPECT_EQ(Child<QTableWidget>(editor, "StringGrid2")->item(1, 2)->text(), "Pb");
    // Nothing reaches the layer before "Принять".
    EXPECT_EQ(session->Model().Layer(M_DC_Crystal).ComponentCount(), 1);
    QTest::mouseClick(Child<QPushButton>(editor, "Button4"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(session->Model().Layer(M_DC_Crystal).ComponentCount(), 2);
    EXPECT_TRUE(Child<QPushButton>(form.get(), "Button1")->isEnabled());
}

// The layer material editor, the chooser and the add-to-library dialog, each field changed and the
// window left by every road ("Отмена" closes as the close box does): the change is handed on, asked
// about or kept, never dropped without a word.
TEST_F(BovralForms, NoRoadOutOfALayerDialogDropsAChangeSilently)
{
    Start({}, TLanguage::English);
    const auto layer = [this] { return session->Model().Layer(M_DC_Crystal); };
    MatWorking opened;
    std::size_t libraryOpened = 0;
    TBovralMaterialForm* editor = nullptr; // the chooser's owner
    int componentsOpened = 0;
    std::unique_ptr<TBovralMaterialForm> owner;
    const std::vector<suite::test::TDialogCase> cases = {
        {"layer material",
         [&] {
             opened = layer();
             return std::make_unique<TBovralMaterialForm>(*session, M_DC_Crystal, false, form.get());
         },
         "Button4", "Button5", {{"Edit3"}, {"Edit1"}},
         [&](QDialog&) { return layer().Density() != opened.Density() || layer().LongNameEn != opened.LongNameEn ||
                                layer().LongNameRu != opened.LongNameRu; }},
        {"add to library",
         [&] {
             libraryOpened = session->Library().Materials().size();
             return std::make_unique<TConfirm>(session->Language(), session->Library(), layer(), form.get());
         },
         "Button1", "Button2", {{"Edit1"}, {"Edit2"}},
         [&](QDialog&) { return session->Library().Materials().size() > libraryOpened; }},
        {"chooser",
         [&] {
             owner = std::make_unique<TBovralMaterialForm>(*session, M_DC_Crystal, false, form.get());
             editor = owner.get();
             componentsOpened = editor->Editor().Material().ComponentCount();
             auto chooser = std::make_unique<TForm5>(session->Language(), session->Library(), editor->Editor(),
                                                     QString(), form.get());
             chooser->ChooseRow(*session->Library().FindByName("Свинец"));
             return chooser;
         },
         "Button1", "Button2", {{"Edit4"}},
         [&](QDialog&) { return editor->Editor().Material().ComponentCount() > componentsOpened; }},
    };
    suite::test::ExpectNoChangeDroppedSilently(cases);
}

// A value typed into the main window and not yet taken (no Return, the edit not left) is taken
// before the close box or Save acts: a taken value is saved or asked about, a
// refused one keeps the window open with the reason shown.
TEST_F(BovralForms, AValueBeingTypedIsTakenBeforeTheWindowActs)
{
    const struct
    {
        const char* Name;
        const char* Typed;
        std::function<void(TBovralMainForm&)> Act;
        bool Refused;
    } cases[] = {
        {"close box", "8,4", [](TBovralMainForm& f) { f.close(); }, false},
        {"close box, refused", "8.6", [](TBovralMainForm& f) { f.close(); }, true},
        {"Save", "8,4", [](TBovralMainForm& f) { QTest::mouseClick(Child<QPushButton>(&f, "Button1"), Qt::LeftButton); },
         false}, // last: it stores the value for the cases after it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Start({"DN=1"}, TLanguage::English);
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        auto* diameter = Child<TValueEdit>(form.get(), "Edit1");
        diameter->setFocus();
        diameter->selectAll();
        QTest::keyClicks(diameter, QString::fromLatin1(c.Typed));
        recorder.Clear();
        c.Act(*form);
        QCoreApplication::processEvents();
        if (c.Refused) {
            EXPECT_TRUE(form->isVisible());
            EXPECT_TRUE(Child<QLabel>(form.get(), "RefusalDetector")->isVisible());
            EXPECT_EQ(diameter->text(), "7.4");
            EXPECT_DOUBLE_EQ(session->Model().Detector[DC_CrystalDiameter], 7.4);
        } else {
            EXPECT_DOUBLE_EQ(session->Model().Detector[DC_CrystalDiameter], 8.4);
            const bool saved = !session->Section(TRecordKind::Detector).Modified;
            EXPECT_TRUE(saved || !recorder.Messages().empty()) << "neither saved nor asked";
        }
        form->hide();
        TearDown();
    }
}

// Every window names the detector's materials in its language: the layers of the main window, the
// layer editor's name and components, the chooser's list and second name, and the name the library
// would take. The layer keeps the one name it is stored under unless a name is typed over it.
TEST_F(BovralForms, MaterialsAreNamedInTheWindowsLanguage)
{
    const struct
    {
        TLanguage Language;
        const char *Crystal, *Lead, *LeadSecond, *OtherLead;
    } cases[] = {
        {TLanguage::English, "Germanium", "Lead", "Lead", "Свинец"},
        {TLanguage::Russian, "Германий", "Свинец", "Свинец", "Lead"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Crystal);
        Start({"DN=1"}, c.Language);
        EXPECT_EQ(Child<QLabel>(form.get(), "Name_M_DC_Crystal")->text(), c.Crystal);
        auto* editor = qobject_cast<TBovralMaterialForm*>(form->OpenMaterialEditor(M_DC_Crystal));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(Child<QLineEdit>(editor, "Edit1")->text(), c.Crystal);
        EXPECT_EQ(Child<QTableWidget>(editor, "StringGrid1")->item(0, 1)->text(), c.Crystal);
        auto* chooser = qobject_cast<TForm5*>(editor->OpenChooser());
        ASSERT_NE(chooser, nullptr);
        auto* list = Child<QComboBox>(chooser, "ComboBox1");
        EXPECT_GE(list->findText(c.Lead), 0);
        EXPECT_EQ(list->findText(c.OtherLead), -1);
        EXPECT_EQ(list->findText(c.Crystal), -1) << "the material being edited is not offered";
        chooser->ChooseRow(*session->Library().FindByName("Свинец"));
        EXPECT_EQ(Child<QLineEdit>(chooser, "Edit1")->text(), c.LeadSecond);
        QTest::mouseClick(Child<QPushButton>(chooser, "Button2"), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Accepted without a typed name: the layer keeps its stored (Russian) name.
        QTest::mouseClick(Child<QPushButton>(editor, "Button4"), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(session->Model().Layer(M_DC_Crystal).LongNameRu, "Германий");
        TearDown();
    }
    // A typed name is the layer's own in both languages, and the library would take it.
    Start({"DN=1"}, TLanguage::English);
    auto* editor = qobject_cast<TBovralMaterialForm*>(form->OpenMaterialEditor(M_DC_Crystal));
    ASSERT_NE(editor, nullptr);
    auto* name = Child<QLineEdit>(editor, "Edit1");
    name->setText("HPGe crystal");
    emit name->editingFinished();
    EXPECT_EQ(name->text(), "HPGe crystal");
    auto* confirm = editor->AddToLibrary();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(Child<QLineEdit>(confirm, "Edit3")->text(), "HPGe crystal");
    QTest::mouseClick(Child<QPushButton>(confirm, "Button2"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::mouseClick(Child<QPushButton>(editor, "Button4"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(session->Model().Layer(M_DC_Crystal).LongNameRu, "HPGe crystal");
    EXPECT_EQ(Child<QLabel>(form.get(), "Name_M_DC_Crystal")->text(), "HPGe crystal");
}

TEST_F(BovralForms, TheLanguageSwitchesAtRunTime)
{
    Start({});
    auto* pages = Child<QTabWidget>(form.get(), "PageControl1");
    EXPECT_EQ(pages->tabText(0), "Детектор");
    language.SetLanguage(TLanguage::English);
    EXPECT_EQ(pages->tabText(0), "Detector");
    EXPECT_EQ(Child<QLabel>(form.get(), "Label2")->text(), "Untitled");
    EXPECT_EQ(Child<QPushButton>(form.get(), "Button3")->text(), "Save as");
}

// ---- pictures ----

// Every window of the program in a language, each handed to Shoot: saved as a picture when pictures
// are asked for, and in Russian checked for English texts.
class Screenshots : public BovralForms
{
protected:
    void Shoot(QWidget& window, const char* name, TLanguage lang)
    {
        if (lang == TLanguage::Russian) {
            EXPECT_EQ(suite::test::EnglishTexts(window).join(u'\n').toStdString(), "") << name;
        }
        if (suite::test::ScreenshotsDir().isEmpty())
            return;
        const QString file = suite::test::SaveScreenshot(window, "Bovral", QString::fromLatin1(name),
                                                         lang == TLanguage::Russian ? "ru" : "en");
        EXPECT_FALSE(file.isEmpty()) << name;
    }
    void EveryWindow(TLanguage lang);
};

TEST_F(Screenshots, EveryWindowInBothLanguages)
{
    SUITE_SCREENSHOTS_OR_SKIP();
    for (TLanguage lang : {TLanguage::Russian, TLanguage::English})
        EveryWindow(lang);
}

using BovralRussian = Screenshots;

// In Russian no caption, title, column title, menu item or tip of any window reads English.
TEST_F(BovralRussian, NoWindowReadsEnglish)
{
    EveryWindow(TLanguage::Russian);
}

void Screenshots::EveryWindow(TLanguage lang)
{
    {
        Start({}, lang);
        form->resize(1040, 680);
        Shoot(*form, "main-detector", lang);
        Type("Edit1", "9.2");
        Shoot(*form, "main-detector-refused", lang);
        QTest::keyClick(Child<TValueEdit>(form.get(), "Edit1"), Qt::Key_Escape);
        Child<QTabWidget>(form.get(), "PageControl2")->setCurrentIndex(1);
        Shoot(*form, "main-detector-materials", lang);
        session->SetDetectorType(DetectorScintillator);
        Child<QTabWidget>(form.get(), "PageControl2")->setCurrentIndex(0);
        Shoot(*form, "main-scintillator", lang);
        Child<QTabWidget>(form.get(), "PageControl2")->setCurrentIndex(1);
        Shoot(*form, "main-scintillator-materials", lang);
        form->ShowPage(TRecordKind::Collimator);
        Shoot(*form, "main-collimator", lang);
        session->SetCollimatorType(CollimatorType2);
        Shoot(*form, "main-collimator-type2", lang);
        form->ShowPage(TRecordKind::Analyzer);
        Shoot(*form, "main-analyzer", lang);
        for (auto [kind, function, name] :
             {std::tuple{TRecordKind::Detector, TListFunction::Load, "list-detectors-load"},
              {TRecordKind::Detector, TListFunction::SaveAs, "list-detectors-save"},
              {TRecordKind::Collimator, TListFunction::Delete, "list-collimators-delete"},
              {TRecordKind::Analyzer, TListFunction::Load, "list-analyzers-load"}}) {
            QWidget* list = form->OpenList(kind, function);
            Shoot(*list, name, lang);
            list->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        auto* editor = qobject_cast<TBovralMaterialForm*>(form->OpenMaterialEditor(M_DS_Crystal_Packaging));
        auto* chooser = qobject_cast<TForm5*>(editor->OpenChooser());
        chooser->ChooseRow(*session->Library().FindByName("Aluminium"));
        Child<QLineEdit>(chooser, "Edit4")->setText("0.25");
        Shoot(*chooser, "material-chooser", lang);
        QTest::mouseClick(Child<QPushButton>(chooser, "Button1"), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Shoot(*editor, "material-editor", lang);
        Child<QLineEdit>(editor, "Edit1")->setText(lang == TLanguage::Russian ? "Полиэтилен с алюминием" : "Polyethylene with aluminium");
        QWidget* confirm = editor->AddToLibrary();
        ASSERT_NE(confirm, nullptr);
        Shoot(*confirm, "add-to-library", lang);
        confirm->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        editor->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TearDown();
    }
}

// The window's place is saved as the user moves the window: a Bovral killed right after the move
// starts where it was left.
TEST_F(BovralForms, DISABLED_MoveThenKilled)
{
    if (!TestKill::InChild())
        GTEST_SKIP() << "run by BovralForms.AMovedWindowSurvivesAKillRightAfterTheMove";
    Start({"DN=1"}, TLanguage::English);
    TestKill::Tell({folder.Path()});
    form->setGeometry(QRect(70, 40, 1100, 680));
    suite::test::WaitUntil([] { return false; }, 3 * TSettingsKeeper::PauseMs); // saved once the move pauses
    TestKill::Now();
}

TEST_F(BovralForms, AMovedWindowSurvivesAKillRightAfterTheMove)
{
    const QStringList told = TestKill::RunCase("BovralForms.DISABLED_MoveThenKilled");
    ASSERT_EQ(told.size(), 1);
    const QString killed = told[0];
    WWindowPlacement placement;
    ASSERT_TRUE(ReadPlacementFile(QDir(killed).filePath("Bovral.ini"), placement));
    EXPECT_EQ(placement.rcNormalPosition.Left, 70);
    EXPECT_EQ(placement.rcNormalPosition.Top, 40);
    EXPECT_EQ(placement.rcNormalPosition.Right, 1170);
    EXPECT_EQ(placement.rcNormalPosition.Bottom, 720);
    QDir(killed).removeRecursively(); // the killed program left it behind
}

} // namespace
