// The container editor window over the fixture Containers database: the kits' menus, wall edits,
// OK storing the object, the preview it hands to the three-dimensional view (rendered under a
// virtual X server), and its screenshots.

#include "EffMainCont.h"

#include "ContainersFixture.h"
#include "KilledProcess.h"
#include "MessageBox.h"
#include "SceneView.h"
#include "Screenshots.h"
#include "LanguageSwitch.h"

#include <QTemporaryDir>
#include <QFileInfo>
#include <QDir>
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace {

template <typename T> T* Find(QWidget* w, const QString& name)
{
    T* found = w->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

QAction* MenuAction(QMenu* menu, const QString& name)
{
    for (QAction* a : menu->findChildren<QAction*>(name))
        return a;
    return nullptr;
}

TEST(ContainerEditorForm, MenusEditsAndOkStoreTheShownContainer)
{
    TContainersFixture f;
    TContainerEditorSession session(f.Options());
    QString error;
    ASSERT_TRUE(session.Start(error)) << error.toStdString();
    TFormCont form(session);
    EXPECT_TRUE(Find<QRadioButton>(&form, QStringLiteral("RadioButton1"))->isChecked());
    EXPECT_EQ(Find<QLineEdit>(&form, QStringLiteral("edtSetType"))->text(), QStringLiteral("UKT-PM 1 l"));
    EXPECT_EQ(Find<QLabel>(&form, QStringLiteral("lblR"))->text(), QStringLiteral("R = 5.6"));
    EXPECT_EQ(form.Preview()->Scene().Describe(), session.Scene().Describe());

    // The kit-1 menu offers its group's containers, not the archived group's.
    EXPECT_EQ(MenuAction(form.KitMenu(1), QStringLiteral("C179")), nullptr);
    QAction* lead = MenuAction(form.KitMenu(1), QStringLiteral("C178"));
    ASSERT_NE(lead, nullptr);
    EXPECT_EQ(lead->text(), QStringLiteral("UKT-PM lead"));
    lead->trigger();
    EXPECT_EQ(session.ContainerNumber(), 178);
    EXPECT_EQ(Find<QLabel>(&form, QStringLiteral("Label_sloj3"))->text(), QStringLiteral("Lead"));
    EXPECT_TRUE(Find<QLineEdit>(&form, QStringLiteral("Edit_sloj3"))->isReadOnly());
    EXPECT_TRUE(Find<QLineEdit>(&form, QStringLiteral("Edit_sloj4"))->isHidden());

    // Editing a wall: a comma is a decimal separator; a second one is not accepted.
    Find<QCheckBox>(&form, QStringLiteral("chkEditParams"))->setChecked(true);
    QLineEdit* wall2 = Find<QLineEdit>(&form, QStringLiteral("Edit_sloj2"));
    EXPECT_FALSE(wall2->isReadOnly());
    wall2->clear();
    QTest::keyClicks(wall2, QStringLiteral("1,5,"));
    EXPECT_EQ(wall2->text(), QStringLiteral("1,5"));
    EXPECT_TRUE(form.CommitWall(2));
    EXPECT_EQ(session.Params().Wall(2).Width, 1.5);
    EXPECT_EQ(Find<QLabel>(&form, QStringLiteral("lblR"))->text(), QStringLiteral("R = 7.5"));
    EXPECT_EQ(form.Preview()->Scene().Describe(), session.Scene().Describe());

    // A wall of width 0 is refused with the parameters message.
    {
        TMessageRecorder messages;
        wall2->setText(QStringLiteral("0"));
        EXPECT_FALSE(form.CommitWall(2));
        ASSERT_EQ(messages.Messages().size(), 1u);
        EXPECT_EQ(messages.Messages()[0].Caption, QStringLiteral("Ivalid parameters"));
        wall2->setText(QStringLiteral("1.5"));
        EXPECT_TRUE(form.CommitWall(2));
    }

    TMessageRecorder answers;
    answers.Answer(mbYes);
    form.Ok();
    EXPECT_TRUE(form.Stored());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    TDbConnection objects = f.OpenObjects();
    EXPECT_EQ(objects.Scalar(QStringLiteral("SELECT Name FROM Objects")).toString(),
              QStringLiteral("UKT-PM lead"));
    EXPECT_DOUBLE_EQ(
        objects.Scalar(QStringLiteral("SELECT SampleParam2 FROM SampleParameters ORDER BY N_Sample"))
            .toDouble(),
        7.5);
    EXPECT_TRUE(f.WorkText(QStringLiteral("cont.ini")).contains(QStringLiteral("NCont=178")));
}

// Each control of the window clicked once, on a window of its own over the first container (the
// kit-1 container "UKT-PM 1 l", R = 5.6), with its effect on the session, the window, the result
// files or the Objects database. The container-list button has a test of its own (write mode).
TEST(ContainerEditorForm, EachControlDoesWhatItSays)
{
    TContainersFixture f;
    const auto objectCount = [&f] { return f.OpenObjects().Scalar(QStringLiteral("SELECT COUNT(*) FROM Objects")).toInt(); };
    const struct
    {
        const char* Control;
        std::function<void(TFormCont&)> Before;
        std::function<bool(TFormCont&)> Done;
    } cases[] = {
        {"RadioButton2", {},
         [](TFormCont& w) { return w.Session().SelectedKit() == 3 && w.Session().ContainerNumber() != 177; }},
        {"RadioButton1", [](TFormCont& w) { w.SelectKit(3); },
         [](TFormCont& w) { return w.Session().SelectedKit() == 1 && w.Session().ContainerNumber() == 177; }},
        {"btnMenuDown", {}, [](TFormCont& w) { return w.KitMenu(1)->isVisible() && !w.KitMenu(3)->isVisible(); }},
        {"chkEditParams", {},
         [](TFormCont& w) {
             return w.Session().Editing() && !w.findChild<QLineEdit*>(QStringLiteral("Edit_sloj2"))->isReadOnly();
         }},
        // The stored walls come back after an edit.
        {"btnDefualt",
         [](TFormCont& w) {
             w.SetEditing(true);
             w.findChild<QLineEdit*>(QStringLiteral("Edit_sloj2"))->setText(QStringLiteral("1.5"));
             ASSERT_TRUE(w.CommitWall(2));
             ASSERT_EQ(w.findChild<QLabel*>(QStringLiteral("lblR"))->text(), QStringLiteral("R = 6.6"));
         },
         [](TFormCont& w) {
             return w.Session().Params().Wall(2).Width == 0.5 &&
                    w.findChild<QLineEdit*>(QStringLiteral("Edit_sloj2"))->text() == QStringLiteral("0.5") &&
                    w.findChild<QLabel*>(QStringLiteral("lblR"))->text() == QStringLiteral("R = 5.6");
         }},
        // Cancel: empty result files for the caller, nothing stored, the choice kept for next time.
        {"btnCancel2", {},
         [&](TFormCont& w) {
             return w.result() == QDialog::Rejected && !w.Stored() && QFile::exists(f.WorkFile(QStringLiteral("result.txt"))) &&
                    f.WorkText(QStringLiteral("result.txt")).isEmpty() && f.WorkText(QStringLiteral("result2.txt")).isEmpty() &&
                    objectCount() == 0 && f.WorkText(QStringLiteral("cont.ini")).contains(QStringLiteral("NCont=177"));
         }},
        {"btnOk", {},
         [&](TFormCont& w) {
             return w.result() == QDialog::Accepted && w.Stored() && objectCount() == 1 &&
                    !f.WorkText(QStringLiteral("result.txt")).isEmpty() && !f.WorkText(QStringLiteral("result2.txt")).isEmpty();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Control);
        TContainerEditorSession session(f.Options());
        QString error;
        ASSERT_TRUE(session.Start(error)) << error.toStdString();
        TFormCont form(session);
        form.show();
        if (c.Before)
            c.Before(form);
        TMessageRecorder answers;
        answers.Answer(mbYes); // OK's "store the object?"
        auto* control = form.findChild<QAbstractButton*>(QString::fromLatin1(c.Control));
        ASSERT_NE(control, nullptr);
        control->click();
        EXPECT_TRUE(c.Done(form));
        form.KitMenu(1)->hide();
    }
}

TEST(ContainerEditorForm, OpeningWithoutDatabasesSaysWhyAndStoresNothing)
{
    TContainersFixture f;
    TContainerEditorOptions options = f.Options(false);
    options.DatabasesFolder = f.WorkFolder();
    TMessageRecorder messages;
    EXPECT_FALSE(ExecuteContainerEditor(options));
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_TRUE(messages.Messages()[0].Text.startsWith(QStringLiteral("Не удается соединиться с базой!")));
    EXPECT_TRUE(messages.Messages()[0].Text.contains(QStringLiteral("Containers.sqlite")));
}

// In write mode the container-list program is started with the caller's argument as one word (no
// shell), waited for, and the databases are opened again; without the program the editor says so.
TEST(ContainerEditorForm, ContainerListProgramGetsItsArgumentAndTheEditorReconnects)
{
    TContainersFixture f;
    TContainerEditorOptions options = f.Options();
    options.Mode = TContainerEditorMode::Write;
    options.ToolFolder = f.WorkFolder();
    options.ToolArgument = QStringLiteral("kit 3; echo \"$HOME\"");
    {
        TContainerEditorSession session(options);
        QString error;
        ASSERT_TRUE(session.Start(error)) << error.toStdString();
        TFormCont form(session);
        EXPECT_FALSE(Find<QPushButton>(&form, QStringLiteral("btnAddCont"))->isHidden());
        EXPECT_TRUE(Find<QCheckBox>(&form, QStringLiteral("chkEditParams"))->isHidden());
        TMessageRecorder messages;
        form.StartContainerList();
        ASSERT_EQ(messages.Messages().size(), 1u);
        EXPECT_EQ(messages.Messages()[0].Text, QStringLiteral("File Tarvick.exe not found!"));
    }
    f.WriteWorkText(QStringLiteral("Tarvick"),
                    QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/argument.txt\"\n"));
    QFile::setPermissions(f.WorkFile(QStringLiteral("Tarvick")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TContainerEditorSession session(options);
    QString error;
    ASSERT_TRUE(session.Start(error)) << error.toStdString();
    TFormCont form(session);
    TMessageRecorder messages;
    form.StartContainerList();
    EXPECT_TRUE(messages.Messages().empty()) << messages.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(f.WorkText(QStringLiteral("argument.txt")), options.ToolArgument);
    EXPECT_TRUE(form.isEnabled());
    ASSERT_NE(MenuAction(form.KitMenu(3), QStringLiteral("C65")), nullptr);
    MenuAction(form.KitMenu(3), QStringLiteral("C65"))->trigger();
    EXPECT_EQ(session.ContainerNumber(), 65) << "the databases are open again";
}

// Under a window system with OpenGL the preview renders the cylinders: the frame is not empty.
TEST(ContainerEditorRendering, PreviewFrameShowsTheContainer)
{
    QString reason;
    if (!scene::TSceneView::RenderingAvailable(&reason))
        GTEST_SKIP() << "three-dimensional views cannot render here: " << reason.toStdString();
    TContainersFixture f;
    TContainerEditorSession session(f.Options());
    QString error;
    ASSERT_TRUE(session.Start(error)) << error.toStdString();
    TFormCont form(session);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QImage frame = form.Preview()->Capture();
    ASSERT_FALSE(frame.isNull()) << "no frame within the time";
    const QColor background = frame.pixelColor(0, 0);
    int drawn = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            drawn += frame.pixelColor(x, y) != background;
    EXPECT_GT(drawn, frame.width() * frame.height() / 20) << "the frame is (nearly) empty";
    // The cavity's water (blue) is at the centre of the picture.
    const QColor centre = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    EXPECT_GT(centre.blue(), centre.red()) << centre.name().toStdString();
}

TEST(Screenshots, ContainerEditor)
{
    SUITE_SCREENSHOTS_OR_SKIP();
    TContainersFixture f;
    for (bool english : {true, false}) {
        const QString lang = english ? QStringLiteral("en") : QStringLiteral("ru");
        // Qt's own texts in the language, as inside Geodraft.
        const TLanguageSwitch qtTexts(english ? TFormLanguage::English : TFormLanguage::Russian);
        for (int container : {177, 178}) {
            TContainerEditorSession session(f.Options(english));
            QString error;
            ASSERT_TRUE(session.Start(error)) << error.toStdString();
            TFormCont form(session);
            form.ChooseContainer(container);
            if (container == 178)
                form.SetEditing(true);
            form.resize(900, 600);
            form.show();
            if (scene::TSceneView::RenderingAvailable()) {
                EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
                form.Preview()->ShowStill(form.Preview()->Capture());
            }
            suite::test::SaveScreenshot(
                form, QStringLiteral("Geodraft"),
                container == 177 ? QStringLiteral("container") : QStringLiteral("container-editing"), lang);
        }
    }
    TLanguageSwitch::ShowQtTextsIn(TFormLanguage::English); // for the tests after
}

} // namespace

namespace {

// The container chosen in the editor is kept at once: the editor killed right after the choice
// opens on it again.
TEST(ContainerEditorForm, DISABLED_ChooseThenKilled)
{
    if (!TestKill::InChild())
        GTEST_SKIP() << "run by ContainerEditorForm.AChosenContainerSurvivesAKillRightAfterIt";
    auto f = std::make_unique<TContainersFixture>();
    auto session = std::make_unique<TContainerEditorSession>(f->Options());
    QString error;
    ASSERT_TRUE(session->Start(error)) << error.toStdString();
    TFormCont form(*session);
    TestKill::Tell({QFileInfo(f->DatabasesFolder()).absolutePath()});
    MenuAction(form.KitMenu(1), QStringLiteral("C178"))->trigger();
    TestKill::Now();
}

TEST(ContainerEditorForm, AChosenContainerSurvivesAKillRightAfterIt)
{
    const QStringList told = TestKill::RunCase("ContainerEditorForm.DISABLED_ChooseThenKilled");
    ASSERT_EQ(told.size(), 1);
    const QString folder = told[0];
    {
        TContainerEditorOptions options;
        options.DatabasesFolder = folder + QStringLiteral("/Databases");
        options.WorkFolder = folder + QStringLiteral("/Work");
        TContainerEditorSession next(options);
        QString error;
        ASSERT_TRUE(next.Start(error)) << error.toStdString();
        EXPECT_EQ(next.ContainerNumber(), 178);
    }
    QDir(folder).removeRecursively(); // the killed editor left it behind
}

} // namespace
