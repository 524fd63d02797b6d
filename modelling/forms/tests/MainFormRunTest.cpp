// The main form's "Calculate the efficiency" over the example databases, with stand-ins for the
// physical and instrument spectrum programs: the set-up on the form is run, the new configuration
// becomes the current one, and a program that saves nothing is told and leaves nothing behind.

#include "GeodraftSession.h"
#include "GeodraftTestFolder.h"
#include "MainForm.h"
#include "SetupPanels.h"

#include "MessageBox.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>

#include <gtest/gtest.h>

using B = SuiteSchema::TSuiteBase;

namespace {

struct TRunFormFixture
{
    TRunFormFixture()
    {
        Test.MakeTemplates();
        Folder = Test.CopyExampleDatabases(QStringLiteral("Databases"));
        {
            TDbConnection app = TGeodraftTestFolder::Open(Folder, B::AppSpecsDB);
            for (int id : {1, 2})
                app.Execute(QStringLiteral("INSERT INTO AppSpecs (Config_ID, N_Anal) VALUES (?, 1)"), {id});
        }
        TGeodraftTestFolder::AddResponses(Folder, {1, 2}); // the spectrometers of the set-up
        const QString standIn = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("geodraft_generator_standin"));
        for (const char* name : {"Lumenar", "Wendal"})
            QFile::link(standIn, Test.File(QString::fromLatin1(name)));
        qputenv("GEODRAFT_GENERATOR_DATABASES", Folder.toLocal8Bit());
        qputenv("GEODRAFT_GENERATOR_EFFICIENCIES", "(661.657;2.000e-03;4.000e-05);");
        qunsetenv("GEODRAFT_GENERATOR_MODE");
        TGeodraftSettings settings;
        settings.DatabasesFolder = Folder;
        settings.Russian = false;
        settings.Save(Test.Paths().GeodraftIni);
        Session = std::make_unique<TGeodraftSession>(Test.Paths());
        Session->StartUp({});
        Form = std::make_unique<TForm2>(*Session);
        Form->FirstActivation();
        // The HPGe detector, no collimator, the water cylinder: its stored geometry with its source.
        List("ListDet")->setCurrentRow(0);
        List("ListColl")->setCurrentRow(1);
        List("ObjBox")->setCurrentRow(1);
        Messages.Clear();
    }
    QListWidget* List(const char* name) { return Form->findChild<QListWidget*>(QString::fromLatin1(name)); }
    int Configs()
    {
        return TGeodraftTestFolder::Open(Folder, B::Configs).Scalar(QStringLiteral("SELECT COUNT(*) FROM Config")).toInt();
    }

    TGeodraftTestFolder Test;
    QString Folder;
    TMessageRecorder Messages;
    std::unique_ptr<TGeodraftSession> Session;
    std::unique_ptr<TForm2> Form;
};

} // namespace

TEST(MainFormRun, TheSetupOnTheFormIsRunAndItsConfigurationBecomesCurrent)
{
    TRunFormFixture f;
    QAction* calc = f.Form->findChild<QAction*>(QStringLiteral("acCalcEff"));
    ASSERT_TRUE(calc && calc->isEnabled());
    ASSERT_FALSE(f.Form->SetupPanels()->Setup().Parts().empty());
    const TRunOutcome out = f.Form->RaschClick();
    ASSERT_EQ(out.Status, TRunStatus::Done) << out.Message.toStdString() << f.Messages.Texts().join(u'\n').toStdString();
    EXPECT_EQ(f.Configs(), 3);
    EXPECT_TRUE(QFile::exists(f.Test.File(QStringLiteral("Result.efr"))));
    EXPECT_TRUE(f.Form->findChild<QAction*>(QStringLiteral("acEff"))->isEnabled());
    bool listed = false;
    for (const TConfigEntry& c : f.Form->SetupPanels()->Configurations())
        listed = listed || c.Id == out.ConfigId;
    EXPECT_TRUE(listed);
    EXPECT_TRUE(f.Messages.Texts().isEmpty()) << f.Messages.Texts().join(u'\n').toStdString();
}

TEST(MainFormRun, AProgramThatSavesNothingIsToldAndLeavesNothingBehind)
{
    TRunFormFixture f;
    qputenv("GEODRAFT_GENERATOR_MODE_WENDAL", "nothing");
    const TRunOutcome out = f.Form->RaschClick();
    qunsetenv("GEODRAFT_GENERATOR_MODE_WENDAL");
    EXPECT_EQ(out.Status, TRunStatus::InstrumentFailed);
    EXPECT_EQ(f.Configs(), 2);
    ASSERT_EQ(f.Messages.Messages().size(), 1u);
    EXPECT_TRUE(f.Messages.Texts().front().contains(QStringLiteral("Wendal saved no instrument spectrum")))
        << f.Messages.Texts().front().toStdString();
}
