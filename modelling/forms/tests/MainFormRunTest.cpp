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
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

using B = SuiteSchema::TSuiteBase;

namespace {

struct TRunFormFixture
{
    // marinelli: a Marinelli beaker with a configuration of the HPGe under it (the third object).
    explicit TRunFormFixture(bool marinelli = false)
    {
        Test.MakeTemplates();
        Folder = Test.CopyExampleDatabases(QStringLiteral("Databases"));
        std::vector<qint64> computed{1, 2};
        if (marinelli)
            computed.push_back(TGeodraftTestFolder::StoreMarinelli(Folder, 1, 2, QStringLiteral("Marinelli 1 l; on the detector")));
        {
            // The stored geometries have results: the configuration lists show them.
            TDbConnection app = TGeodraftTestFolder::Open(Folder, B::AppSpecsDB);
            for (const qint64 id : computed)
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

// The detector's place on the form, typed into the point of measurement or slid: 5 cm up into the
// water cylinder standing on the detector is refused with the reason and the nearest free offset,
// and the detector stays where it was; touching is taken, and so is 5 cm up a Marinelli beaker's
// well, but not past the top of the well. The run then computes the place kept. A stored
// configuration whose detector stands in the object is refused by the run, and nothing is written.
TEST(MainFormRun, ADetectorPlacedInTheObjectIsRefusedOneInAWellIsComputed)
{
    const struct
    {
        const char* What;
        int Object;        // row of ObjBox: 1 the water cylinder, 2 the Marinelli beaker
        const char* Input; // the box typed into or the slider moved
        double Z;          // cm
        QStringList Told;  // empty: taken
    } cases[] = {
        {"5 cm into the water, typed", 1, "edtLZ", 5, {"would reach into the part", "\"Water\"", "Z = 0.000 cm"}},
        {"5 cm into the water, slid", 1, "DetSdwigZ", 5, {"\"Water\"", "Z = 0.000 cm"}},
        {"touching the water cylinder", 1, "edtLZ", 0, {}},
        {"5 cm up the Marinelli's well", 2, "edtLZ", 5, {}},
        {"past the top of the well, slid", 2, "DetSdwigZ", 7.5, {"\"Well wall\"", "Z = 7.000 cm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TRunFormFixture f(true);
        f.List("ObjBox")->setCurrentRow(c.Object);
        TSetupPanels* panels = f.Form->SetupPanels();
        ASSERT_TRUE(panels->Placement().Below());
        const int before = panels->Placement().Offsets()[2];
        auto* edit = f.Form->findChild<QLineEdit*>(QStringLiteral("edtLZ"));
        const QString shown = edit->text();
        f.Messages.Clear();
        if (QString::fromLatin1(c.Input) == QLatin1String("edtLZ")) {
            edit->setText(QString::number(c.Z, 'f', 3));
            QTest::keyClick(edit, Qt::Key_Return);
        } else {
            f.Form->findChild<QSlider*>(QString::fromLatin1(c.Input))->setValue(static_cast<int>(c.Z * 1000));
        }
        if (c.Told.isEmpty()) {
            EXPECT_TRUE(f.Messages.Texts().isEmpty()) << f.Messages.Texts().join(u'\n').toStdString();
            EXPECT_EQ(panels->Placement().Offsets()[2], static_cast<int>(c.Z * 1000));
        } else {
            ASSERT_EQ(f.Messages.Messages().size(), 1u);
            for (const QString& word : c.Told)
                EXPECT_TRUE(f.Messages.Texts()[0].contains(word))
                    << f.Messages.Texts()[0].toStdString() << " lacks " << word.toStdString();
            EXPECT_EQ(panels->Placement().Offsets()[2], before);
            EXPECT_EQ(edit->text(), shown);
            EXPECT_EQ(f.Form->findChild<QSlider*>(QStringLiteral("DetSdwigZ"))->value(), before);
        }
        f.Messages.Clear();
        const int configs = f.Configs();
        const TRunOutcome out = f.Form->RaschClick();
        EXPECT_EQ(out.Status, TRunStatus::Done) << out.Message.toStdString();
        EXPECT_EQ(f.Configs(), configs + 1);
    }

    // The water cylinder's stored configuration moved 5 cm up into the water.
    TRunFormFixture f;
    TGeodraftTestFolder::Open(f.Folder, B::Configs).Execute(QStringLiteral("UPDATE Config SET Z = Z + 5 WHERE ID = 2"));
    f.List("ObjBox")->setCurrentRow(0);
    f.List("ObjBox")->setCurrentRow(1);
    f.Messages.Clear();
    const TRunOutcome out = f.Form->RaschClick();
    EXPECT_EQ(out.Status, TRunStatus::PlaceRefused);
    ASSERT_EQ(f.Messages.Messages().size(), 1u);
    EXPECT_TRUE(f.Messages.Texts()[0].contains(QStringLiteral("\"Water\""))) << f.Messages.Texts()[0].toStdString();
    EXPECT_EQ(f.Configs(), 2);
    EXPECT_FALSE(QFile::exists(f.Test.File(QStringLiteral("Result.efr"))));
    EXPECT_TRUE(f.Test.Calls().empty());
}
