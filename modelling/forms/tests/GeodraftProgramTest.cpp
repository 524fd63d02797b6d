// Geodraft as a program and its commands that hand work to other programs: the lists show what
// the detector editor saved, the outside object-creation library is told when it cannot serve,
// and a second start of the program activates the first instead of opening another window.

#include "GeodraftSession.h"
#include "GeodraftTestFolder.h"
#include "ContainersFixture.h"
#include "EffMainCont.h"
#include "MainDB.h"
#include "MainForm.h"
#include "ObjectTemplate.h"

#include "IniFile.h"
#include "MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(GeodraftProgram, TheListsShowWhatTheDetectorEditorSavedAndSelectItsLastRecord)
{
    TGeodraftTestFolder test;
    TMessageRecorder messages;
    const QString databases = test.CopyExampleDatabases("Databases");
    test.AddStandIns({"Bovral"});
    TGeodraftSession session(test.Paths());
    ASSERT_TRUE(session.StartUp({}).Connected);
    TForm2 form(session);
    // The form is never shown here, so the test makes the first activation itself before it reads
    // the lists.
    form.FirstActivation();
    auto* dets = form.findChild<QListWidget*>("ListDet");
    ASSERT_EQ(dets->count(), 2);

    // The editor saves a detector while Geodraft waits for it.
    qputenv("GEODRAFT_STANDIN_SLEEP_MS", "600");
    QTimer::singleShot(150, [&] {
        // A connection of the test's own plays the other process, so the row reaches the form
        // through the database alone.
        TDbConnection db = TGeodraftTestFolder::Open(databases, SuiteSchema::TSuiteBase::Detectors);
        db.Execute("INSERT INTO Detectors (Det_N, Name, Type) VALUES (3, 'HPGe new', 'Coaxial')");
    });
    QTest::mouseClick(form.findChild<QPushButton*>("btnEditCreateDetector"), Qt::LeftButton);
    qunsetenv("GEODRAFT_STANDIN_SLEEP_MS");
    ASSERT_EQ(dets->count(), 3);
    EXPECT_EQ(dets->currentItem()->text(), "HPGe new");
    ASSERT_EQ(test.Calls().size(), 1u);
}

// Two different refusals are told apart: no library file at the path, then a file that loads but
// lacks the function wanted. Each must give exactly one message.
TEST(GeodraftProgram, TheOutsideObjectLibraryIsToldWhenItCannotServe)
{
    TGeodraftTestFolder test;
    TMessageRecorder messages;
    test.CopyExampleDatabases("Databases");
    {
        // The block closes the file, which writes it out before the session reads it. It says
        // Russian so that the English found later must have been written by the session.
        QFile ini(test.Paths().KubrandIni);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Common]\r\nLanguage=Russian\r\n");
    }
    TGeodraftSession session(test.Paths());
    ASSERT_TRUE(session.StartUp({"x", "english"}).Connected);
    // Drops whatever the start reported, so that the single message counted below belongs to the
    // call.
    messages.Clear();

    session.CreateObjectOutside(TListedRecord{2, "Water", 0}, 0);
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].Text, "Loading error " + QDir::toNativeSeparators(session.ObjectLibraryPath()));
    // Read afresh after the failed load: the language and the record's number, 2, are handed over
    // in the file even though the library could not be opened.
    const TIniFile ini(test.Paths().KubrandIni);
    EXPECT_EQ(ini.ReadString("Common", "Language", ""), "English");
    EXPECT_EQ(ini.ReadInteger("Common", "NObject", 0), 2);

    // A library without the form's entry point.
    ASSERT_TRUE(QFile::copy(QStringLiteral(SUITE_BIN_DIR "/libResponse.so"), session.ObjectLibraryPath() + ".so"));
    messages.Clear();
    session.CreateObjectOutside(std::nullopt, 0);
    ASSERT_EQ(messages.Messages().size(), 1u);
    // The path in the message is the one ObjectLibraryPath() gives, without the ".so" that the
    // file carries on disk.
    EXPECT_EQ(messages.Messages()[0].Text, "Incorrect library content " + QDir::toNativeSeparators(session.ObjectLibraryPath()));
}

// The container editor has a session of its own, which must take its folder and language from
// Geodraft's. Both are read while the editor is open, since the call that opens it returns only
// after it closes.
TEST(GeodraftProgram, TheContainerEditorOpensOnTheDatabasesFolderInUse)
{
    TGeodraftTestFolder test;
    TMessageRecorder messages;
    const QString databases = test.CopyExampleDatabases("Databases");
    const TContainersFixture containers;
    const QString file = DatabaseFile(databases, SuiteSchema::TSuiteBase::Containers);
    // QFile::copy does not overwrite, so the example file has to go before the fixture's takes its
    // name.
    QFile::remove(file);
    ASSERT_TRUE(QFile::copy(DatabaseFile(containers.DatabasesFolder(), SuiteSchema::TSuiteBase::Containers), file));
    TGeodraftSession session(test.Paths());
    ASSERT_TRUE(session.StartUp({"x", "russian"}).Connected);
    TForm2 form(session);
    form.FirstActivation();

    QString folder;
    // Starts as the opposite of what is expected: if no editor ever opens, this and the empty
    // folder both fail the checks.
    bool english = true;
    // The editor is modal: a timer looks for it and closes it.
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Ticks before the editor opens find no modal widget and do nothing. The reject() ends the
        // modal loop; without it TBContClick() would not return.
        if (auto* editor = qobject_cast<TFormCont*>(QApplication::activeModalWidget())) {
            folder = editor->Session().Options().DatabasesFolder;
            english = editor->Session().Options().English;
            editor->reject();
        }
    });
    watch.start();
    form.TBContClick();
    watch.stop();
    EXPECT_EQ(folder, databases) << "the editor was shown on the folder in use";
    EXPECT_FALSE(english);
}

TEST(GeodraftProgram, TheTemplateEditorOpensOnANewObjectOfTheKindAndOnATemplateObject)
{
    TGeodraftTestFolder test;
    TMessageRecorder messages;
    test.CopyExampleDatabases("Databases");
    TGeodraftSession session(test.Paths());
    ASSERT_TRUE(session.StartUp({"x", "english"}).Connected);
    TForm2 form(session);
    form.FirstActivation();

    // One title per editor closed, so the size counts the windows opened and a failure names them.
    QStringList opened;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* editor = qobject_cast<TfrmObjectTemplate*>(QApplication::activeModalWidget())) {
            opened << editor->windowTitle();
            editor->reject();
        }
    });
    watch.start();
    form.TemplateClick(8); // the angle bar
    auto* objects = form.findChild<QListWidget*>("ObjBox");
    objects->setCurrentRow(1); // the water cylinder, made from a template
    // A Pattern above zero marks an object made from a template. Checked before the click because
    // the timer closes only the template editor; a modal window of another type would stay open
    // and hang the test.
    ASSERT_GT(session.ObjectList()[1].Pattern, 0);
    form.CreateBtnClick();
    watch.stop();
    EXPECT_EQ(opened.size(), 2) << opened.join(" | ").toStdString();
    EXPECT_EQ(objects->currentRow(), 1) << "the object chosen stays chosen";
    EXPECT_EQ(session.ObjectList().size(), 2u) << "nothing saved";
}

// Two real processes share one environment, and the second must find the first through what it
// published in the runtime folder. Seen from outside, that means the second ends with code 0 while
// the first is still running.
TEST(GeodraftProgram, ASecondStartActivatesTheRunningProgramAndEnds)
{
    TGeodraftTestFolder test;
    test.CopyExampleDatabases("Databases");
    const QString program = test.File("Geodraft");
    // The copy runs from the test's folder, which is where its Detectors.udl is looked for below.
    ASSERT_TRUE(QFile::copy(QStringLiteral(GEODRAFT_PROGRAM), program));
    QDir().mkpath(test.File("run"));
    // Owner-only access, as the XDG rules demand of a runtime folder.
    QFile::setPermissions(test.File("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SUITE_NONINTERACTIVE", "1");
    // A private runtime folder keeps both starts away from a Geodraft already open on the machine.
    // Both processes must get the same one, or they would not meet.
    env.insert("XDG_RUNTIME_DIR", test.File("run"));
    env.insert("XDG_CONFIG_HOME", test.File("config"));

    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(10000));
    const QString record = test.File("run/gammasuite/Geodraft.rec");
    // Without this wait the second start could come before there is anything to find, and would
    // open as a first instance.
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(record); }, 30000)) << "the first instance publishes itself";

    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    clock.start();
    second.start(program, {"open", "english"});
    ASSERT_TRUE(second.waitForFinished(20000)) << "the second start ends by itself";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running) << "the first instance goes on";
    EXPECT_TRUE(QFile::exists(test.File("Detectors.udl")))
        << "the first instance made its links";

    // Asks the program to end and kills it only after ten seconds, so that it is gone before its
    // folder is removed.
    first.terminate();
    if (!first.waitForFinished(10000)) {
        first.kill();
        first.waitForFinished(5000);
    }
}

// A run killed midway (here while the instrument spectrum program runs) leaves the rows it wrote
// and its journal; the next start removes them and says so.
TEST(GeodraftProgram, TheRowsOfAKilledRunAreRemovedAtTheNextStart)
{
    using B = SuiteSchema::TSuiteBase;
    TGeodraftTestFolder test;
    const QString databases = test.CopyExampleDatabases("Databases");
    TGeodraftTestFolder::AddResponses(databases, {1});
    const QString program = test.File("Geodraft");
    ASSERT_TRUE(QFile::copy(QStringLiteral(GEODRAFT_PROGRAM), program));
    for (const char* name : {"Lumenar", "Wendal"})
        ASSERT_TRUE(QFile::link(QStringLiteral(GENERATOR_STANDIN), test.File(name)));
    QDir().mkpath(test.File("run"));
    QFile::setPermissions(test.File("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", test.File("run"));
    env.insert("XDG_CONFIG_HOME", test.File("config"));
    env.insert("GEODRAFT_GENERATOR_DATABASES", databases);
    env.insert("GEODRAFT_GENERATOR_EFFICIENCIES", "(661.657;2.000e-03;4.000e-05);");
    env.insert("GEODRAFT_GENERATOR_MODE_WENDAL", "write-kill");

    const std::pair<B, const char*> tables[] = {{B::Configs, "Config"},       {B::Objects, "Source"},
                                                {B::Objects, "SampleEnergySpectrum"}, {B::OrvellasDB, "Orvellas"},
                                                {B::AppSpecsDB, "AppSpecs"}};
    // Opens the databases anew at each call, so it sees rows written by another process. Each
    // entry pairs table and count, such as "Config 3", so a failed comparison shows which table
    // differs.
    const auto rows = [&] {
        QStringList counts;
        for (const auto& [base, table] : tables)
            counts << QStringLiteral("%1 %2").arg(QLatin1String(table)).arg(
                          TGeodraftTestFolder::Open(databases, base)
                              .Scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)))
                              .toInt());
        return counts;
    };
    // The example databases may hold rows already, so the clean-up is measured against this state
    // and not against zero: removing too many rows would fail as well.
    const QStringList before = rows();

    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(program, {"vostak", "english", test.Path(), "{}", "HPGe coaxial",
                        "Water cylinder 200 ml; on the detector; No collimator"});
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitStatus(), QProcess::CrashExit) << "killed";
    EXPECT_NE(rows(), before) << "the killed run left its rows";
    EXPECT_EQ(QDir(databases + "/RunJournal").entryList(QDir::Files).size(), 1);

    TMessageRecorder messages;
    // The next start happens inside the test process, over the same folder, so that its messages
    // can be recorded.
    TGeodraftSession session(test.Paths());
    ASSERT_TRUE(session.StartUp({"x", "english"}).Connected);
    TForm2 form(session);
    form.FirstActivation();
    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(QDir(databases + "/RunJournal").entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(messages.Texts().join('\n').contains("interrupted modelling run")) << messages.Texts().join('\n').toStdString();
}

} // namespace
