// Geodraft's main form and about box offscreen: the lists and commands over the session, the
// language switch, the databases folder field, the about box's history, and their screenshots.

#include "AboutInfo.h"
#include "GeodraftSession.h"
#include "GeodraftTestFolder.h"
#include "MainForm.h"
#include "Screenshots.h"
#include "SetupPanels.h"
#include "UAboutForm.h"

#include "MessageBox.h"
#include "SceneView.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Finds a child widget at any depth by its type and object name. A missing child only records a
// failure and null is still returned, so a caller that uses the result at once crashes after the
// name has been reported.
template <typename T> T* Find(QWidget* w, const char* name)
{
    T* found = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// A program folder with the example databases (or empty template databases) and the form over it.
struct TFormFixture
{
    // Prepares everything the session reads before creating it: databases folder first, then the
    // ini that names it, then session and form. With examples the folder is "Databases", which the
    // tests compare by name; without them it is "Empty", filled from the template databases.
    explicit TFormFixture(bool examples, bool russian = false)
    {
        Test.MakeTemplates();
        QString folder;
        if (examples) {
            folder = Test.CopyExampleDatabases("Databases");
        } else {
            folder = Test.File("Empty");
            QStringList copied;
            QString error;
            // QFile::copy does not create folders, so the target must exist before the loop.
            QDir().mkpath(folder);
            for (const QString& f : QDir(Test.Paths().TemplateDatabasesFolder()).entryList(QDir::Files))
                QFile::copy(Test.Paths().TemplateDatabasesFolder() + "/" + f, folder + "/" + f);
        }
        // StartUp gets no arguments below, so the folder and the language reach the session
        // through this ini; it has to be saved before the session starts.
        TGeodraftSettings settings;
        settings.DatabasesFolder = folder;
        settings.Russian = russian;
        settings.Save(Test.Paths().GeodraftIni);
        Session = std::make_unique<TGeodraftSession>(Test.Paths());
        Session->StartUp({});
        Form = std::make_unique<TForm2>(*Session);
        // Activated by a direct call: the fixture does not show the form, so a test that needs a
        // window on the screen must call show() itself.
        Form->FirstActivation();
        // Drops whatever start-up reported, so that a test can count messages from zero, as the
        // delete test does when it expects exactly one.
        Messages.Clear();
    }

    // The order of the members matters. They are destroyed from the last to the first: the form
    // before the session it was built on, the session before the recorder and the folder. The
    // recorder is also in place before the session starts, so messages of the start-up are
    // recorded.
    TGeodraftTestFolder Test;
    TMessageRecorder Messages;
    std::unique_ptr<TGeodraftSession> Session;
    std::unique_ptr<TForm2> Form;
};

TEST(GeodraftMainForm, ShowsTheListsAndDeletesTheSelectedRecordAfterAskingFirst)
{
    TFormFixture f(true);
    auto* dets = Find<QListWidget>(f.Form.get(), "ListDet");
    // Fatal on a wrong count, because item(0) of an empty list would be null.
    ASSERT_EQ(dets->count(), 2);
    EXPECT_EQ(dets->item(0)->text(), "HPGe coaxial");
    EXPECT_EQ(Find<QListWidget>(f.Form.get(), "ListAnal")->count(), 1);
    EXPECT_EQ(Find<QListWidget>(f.Form.get(), "ListColl")->count(), 2);
    EXPECT_EQ(Find<QListWidget>(f.Form.get(), "ObjBox")->count(), 2);
    EXPECT_EQ(Find<QLineEdit>(f.Form.get(), "JvSetDB")->text(), QDir::toNativeSeparators(f.Test.File("Databases")));

    // Row 1 is the second detector, the one the question below names. The answer is set before
    // each click, since the click runs the whole command, question included, before it returns.
    dets->setCurrentRow(1);
    f.Messages.Answer(mbNo);
    QTest::mouseClick(Find<QPushButton>(f.Form.get(), "btnDeleteDetector"), Qt::LeftButton);
    ASSERT_EQ(f.Messages.Messages().size(), 1u);
    EXPECT_EQ(f.Messages.Messages()[0].Text, "Do you want to delete NaI(Tl) 63x63?");
    EXPECT_EQ(dets->count(), 2);
    // Nothing is selected again: after the refusal both detectors are still listed, and the second
    // click acts on the same row. Afterwards only the former row 0 is left.
    f.Messages.Answer(mbYes);
    QTest::mouseClick(Find<QPushButton>(f.Form.get(), "btnDeleteDetector"), Qt::LeftButton);
    ASSERT_EQ(dets->count(), 1);
    EXPECT_EQ(dets->item(0)->text(), "HPGe coaxial");
}

TEST(GeodraftMainForm, TheLanguageSwitchChangesEveryCaptionAndTheProgramTable)
{
    TFormFixture f(true);
    auto* tabs = Find<QTabWidget>(f.Form.get(), "PageControl1");
    EXPECT_EQ(tabs->tabText(0), "Detector");
    EXPECT_EQ(Find<QPushButton>(f.Form.get(), "btnMatrix")->text(), "Calculate matrix");
    // The results page says what it shows, not which program shows it.
    auto* pages = Find<QTabWidget>(f.Form.get(), "PageControl4");
    // The tab is looked up by its page and not by a fixed number; the index is taken once and used
    // again after the switch, which changes the caption and not the place.
    const int results = pages->indexOf(Find<QWidget>(f.Form.get(), "PageEff"));
    EXPECT_EQ(pages->tabText(results), "Efficiency");
    f.Form->TBRusClick(true);
    EXPECT_EQ(pages->tabText(results), QString::fromUtf8("Эффективность"));
    EXPECT_EQ(tabs->tabText(0), QString::fromUtf8("Детектор"));
    EXPECT_EQ(tabs->tabText(1), QString::fromUtf8("Анализатор"));
    EXPECT_EQ(Find<QPushButton>(f.Form.get(), "btnMatrix")->text(), QString::fromUtf8("Рассчитать матрицу"));
    EXPECT_EQ(Find<QMenu>(f.Form.get(), "HAdditional")->title(), QString::fromUtf8("Дополнительно"));
    EXPECT_TRUE(f.Session->Russian());
    EXPECT_EQ(f.Session->MissingFileText(), QString::fromUtf8("Отсутствует файл"));
    // Qt's own texts (standard buttons, file dialogs) follow the program's language both ways.
    if (QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ru.qm"))) {
        // Builds a new button box at each call, so the text is the one Qt gives at that moment.
        // The mnemonic mark is removed because some platforms put an & into the caption.
        const auto cancel = [] {
            QDialogButtonBox box(QDialogButtonBox::Cancel);
            return box.button(QDialogButtonBox::Cancel)->text().remove(u'&');
        };
        EXPECT_EQ(cancel(), QString::fromUtf8("Отмена"));
        f.Form->TBRusClick(false);
        EXPECT_EQ(cancel(), QStringLiteral("Cancel"));
        f.Form->TBRusClick(true);
        EXPECT_EQ(cancel(), QString::fromUtf8("Отмена"));
    }
    // The choice is kept for the next start.
    f.Form->close();
    // Read from the file by a settings object of its own, after the form is closed, so the check
    // does not rest on what the session holds in memory.
    TGeodraftSettings stored;
    stored.Load(f.Test.Paths().GeodraftIni);
    EXPECT_TRUE(stored.Russian);
}

// In Russian no caption, title, column title, menu item or tip of any page reads English, also after
// a switch to English and back.
TEST(GeodraftMainForm, ARussianFormShowsNoEnglishTexts)
{
    TFormFixture f(true, true);
    // Brings every tab of every tab widget to the front in turn and gathers the English texts of
    // the whole form each time. Texts outside the changing page are therefore found repeatedly,
    // hence the removal of duplicates.
    const auto english = [&f] {
        QStringList found;
        for (QTabWidget* tabs : f.Form->findChildren<QTabWidget*>())
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                found << suite::test::EnglishTexts(*f.Form);
            }
        found.removeDuplicates();
        return found;
    };
    // The texts are joined and compared with an empty string, so a failure prints the offending
    // ones. This first check covers a form created in Russian, the second one a form translated
    // while open.
    EXPECT_EQ(english().join(u'\n').toStdString(), "");
    f.Form->TBRusClick(false);
    f.Form->TBRusClick(true);
    EXPECT_EQ(english().join(u'\n').toStdString(), "");
}

TEST(GeodraftMainForm, EnglishOnlyHidesTheLanguageMenu)
{
    TFormFixture f(true);
    // Asks the menu's action, not the menu: a menu widget is visible only while popped up, while
    // the action tells whether the menu bar offers it.
    EXPECT_TRUE(f.Form->findChild<QMenu*>("TBLang")->menuAction()->isVisible());
    // Appended, so the databases folder saved by the fixture stays in the ini. The file is closed
    // before the second session starts, as buffered text might not be on the disk yet; the
    // fixture's own session started before the entry existed.
    QFile ini(f.Test.Paths().GeodraftIni);
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("[General]\r\nEnglishOnly=1\r\n");
    ini.close();
    TGeodraftSession session(f.Test.Paths());
    session.StartUp({});
    TForm2 form(session);
    form.FirstActivation();
    EXPECT_FALSE(form.findChild<QMenu*>("TBLang")->menuAction()->isVisible());
}

TEST(GeodraftMainForm, AConfirmedFolderEntrySwitchesAndARefusedOneShowsTheFolderInUse)
{
    TFormFixture f(true);
    const QString other = f.Test.CopyExampleDatabases("Other");
    auto* field = Find<QLineEdit>(f.Form.get(), "JvSetDB");
    // Refused entry: the question is answered with No, so the field must go back to the folder in
    // use and the folder typed must not be created.
    field->setText(f.Test.File("Nowhere"));
    f.Messages.Answer(mbNo); // no template databases for it
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QDir::toNativeSeparators(f.Test.File("Databases")));
    EXPECT_FALSE(QFileInfo::exists(f.Test.File("Nowhere")));

    // This folder already has databases, so no answer is prepared. The session keeps the path as
    // given, while the field shows it with the platform's separators.
    field->setText(other);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(f.Session->Databases().Folder(), other);
    EXPECT_EQ(field->text(), QDir::toNativeSeparators(other));
}

TEST(GeodraftMainForm, TheAutomationStartTakesItsLanguageAndPointOfMeasurement)
{
    TGeodraftTestFolder test;
    TMessageRecorder messages;
    test.CopyExampleDatabases("Databases");
    TGeodraftSession session(test.Paths());
    // No ini is written here, so language and point come from these arguments. The position is a
    // list of objects with one coordinate each, and the fields must show the numbers without
    // padding: 1.5, -2 and 25.
    session.StartUp({"VOSTAK", "Russian", test.Path(),
                     R"({"Name":"P1","Position":[{"X":1.5},{"Y":-2},{"Z":25}],"Side":"Top"})", "HPGe coaxial"});
    TForm2 form(session);
    form.FirstActivation();
    EXPECT_TRUE(session.Automation());
    EXPECT_TRUE(session.Russian());
    EXPECT_EQ(session.MeasurementPoint().Name(), "P1");
    EXPECT_EQ(form.findChild<QLineEdit*>("edtLX")->text(), "1.5");
    EXPECT_EQ(form.findChild<QLineEdit*>("edtLY")->text(), "-2");
    EXPECT_EQ(form.findChild<QLineEdit*>("edtLZ")->text(), "25");
    EXPECT_EQ(form.findChild<QTabWidget*>("PageControl1")->tabText(0), QString::fromUtf8("Детектор"));
}

TEST(GeodraftAbout, VersionLinkAndTheHistoryOfTheLanguage)
{
    EXPECT_EQ(VersionText("3.5.9.1"), "Version 3.5.175");
    EXPECT_EQ(VersionText("7"), "Version 7.0.175");
    EXPECT_EQ(VersionText("3.5.9.1", true), QString::fromUtf8("Версия 3.5.175"));

    TGeodraftTestFolder test;
    {
        // Has to come before the Doc folder is made below, since the box without a history is the
        // case checked here.
        TFrmAbout bare(test.Paths(), false);
        EXPECT_EQ(bare.findChild<QPushButton*>("btnVersionsHistory"), nullptr) << "no Doc folder, no history";
        EXPECT_NE(bare.findChild<QPushButton*>("btnClose"), nullptr);
        EXPECT_EQ(bare.windowTitle(), "About");
    }
    QDir().mkpath(test.File("Doc"));
    QFile en(test.File("Doc/VersionsHistoryEN.txt"));
    ASSERT_TRUE(en.open(QIODevice::WriteOnly));
    en.write("1.0 first version\r\n");
    en.close();
    QFile ru(test.File("Doc/VersionsHistoryRU.txt"));
    ASSERT_TRUE(ru.open(QIODevice::WriteOnly));
    ru.write("1.0 \xcf\xe5\xf0\xe2\xe0\xff \xe2\xe5\xf0\xf1\xe8\xff\r\n"); // windows-1251
    ru.close();

    TFrmAbout english(test.Paths(), false);
    auto* history = Find<QPushButton>(&english, "btnVersionsHistory");
    EXPECT_EQ(history->text(), "History of versions");
    auto* memo = Find<QPlainTextEdit>(&english, "mmoVersionsHistory");
    EXPECT_TRUE(memo->toPlainText().startsWith("1.0 first version"));
    // The button toggles: 160 high when closed, 444 with the history open, and 160 again. The text
    // is already loaded while the memo is hidden. The box is not shown, so isHidden is asked;
    // isVisible would be false in both states.
    EXPECT_EQ(english.height(), 160);
    english.btnVersionsHistoryClick();
    EXPECT_EQ(english.height(), 444);
    EXPECT_FALSE(memo->isHidden());
    english.btnVersionsHistoryClick();
    EXPECT_EQ(english.height(), 160);
    EXPECT_TRUE(memo->isHidden());

    TFrmAbout russian(test.Paths(), true);
    EXPECT_EQ(Find<QPushButton>(&russian, "btnVersionsHistory")->text(), QString::fromUtf8("История версий"));
    EXPECT_EQ(russian.windowTitle(), QString::fromUtf8("О программе"));
    EXPECT_TRUE(Find<QLabel>(&russian, "lblVersion")->text().startsWith(QString::fromUtf8("Версия ")));
    // The file holds single-byte Cyrillic, which is not valid UTF-8, so this start matches only if
    // the box decodes it as windows-1251.
    EXPECT_TRUE(Find<QPlainTextEdit>(&russian, "mmoVersionsHistory")->toPlainText().startsWith(QString::fromUtf8("1.0 Первая версия")));
}

TEST(Screenshots, GeodraftMainForm)
{
    SUITE_SCREENSHOTS_OR_SKIP();
    for (const bool russian : {false, true}) {
        const QString language = russian ? "ru" : "en";
        {
            // Each fixture has a block of its own, so its form, session and folder are gone before
            // the next one starts.
            TFormFixture f(false, russian);
            f.Form->resize(1366, 740);
            EXPECT_FALSE(suite::test::SaveScreenshot(*f.Form, "Geodraft", "main-empty", language).isEmpty());
        }
        {
            TFormFixture f(true, russian);
            f.Form->resize(1366, 740);
            // The set-up scene as a still: pictures of a window cannot read a live view.
            if (scene::TSceneView::RenderingAvailable()) {
                // The view can give a frame only once its window is exposed, so the form is shown
                // and waited for before the capture. Where rendering is not available the picture
                // is taken without this step.
                f.Form->show();
                EXPECT_TRUE(QTest::qWaitForWindowExposed(f.Form.get()));
                scene::TSceneView* view = f.Form->SetupPanels()->View();
                view->ShowStill(view->Capture());
            }
            EXPECT_FALSE(suite::test::SaveScreenshot(*f.Form, "Geodraft", "main", language).isEmpty());
        }
    }
}

TEST(Screenshots, GeodraftAbout)
{
    SUITE_SCREENSHOTS_OR_SKIP();
    TGeodraftTestFolder test;
    QDir().mkpath(test.File("Doc"));
    // Both languages get a file, as each box reads the history of its own language. Each file is
    // closed at the end of its pass, before a box is built.
    for (const char* name : {"Doc/VersionsHistoryEN.txt", "Doc/VersionsHistoryRU.txt"}) {
        QFile f(test.File(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1.0.175  The set-up panel, the databases folder and the suite programs.\r\n");
    }
    QFile ini(test.Paths().GeodraftIni);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[General]\r\nWebSite=https://gamma.example.org\r\n");
    ini.close();
    for (const bool russian : {false, true}) {
        TFrmAbout about(test.Paths(), russian);
        EXPECT_FALSE(suite::test::SaveScreenshot(about, "Geodraft", "about", russian ? "ru" : "en").isEmpty());
        // A new box starts with the history closed, so one click opens it for the second picture.
        about.btnVersionsHistoryClick();
        EXPECT_FALSE(suite::test::SaveScreenshot(about, "Geodraft", "about-history", russian ? "ru" : "en").isEmpty());
    }
}

} // namespace
