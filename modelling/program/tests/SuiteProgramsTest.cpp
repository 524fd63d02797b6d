// The suite programs Geodraft starts: with stand-ins that record how they were started, each
// command starts its program in its folder with its exact arguments, waits where it should,
// refuses a second start while the first runs and tells a start that failed.

#include "DApplications.h"
#include "GeodraftSession.h"
#include "GeodraftTestFolder.h"

#include "IniFile.h"
#include "MessageBox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// An undefined or non-array value under "arguments" gives an empty list, which equals the {}
// expected of a program started without arguments.
QStringList Arguments(const QJsonObject& call)
{
    QStringList list;
    for (const QJsonValue& v : call["arguments"].toArray())
        list << v.toString();
    return list;
}

class SuitePrograms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // All six names are links to one executable. It logs the file name it was started by, so
        // the link name is what tells the calls apart later.
        Test.AddStandIns({"Bovral", "Quillet", "Kernmat", "Tessarin", "Lumenar", "Wendal"});
        const QString databases = Test.CopyExampleDatabases("Databases");
        TGeodraftSettings settings;
        settings.DatabasesFolder = databases;
        settings.Russian = false;
        settings.SpectrumProgram = Test.File("Spectra viewer/Peakview");
        // Saved before the session is made from the same paths, so that start-up can find the
        // databases folder, the language and the spectrum program there.
        settings.Save(Test.Paths().GeodraftIni);
        // QFile::copy makes no folders, so this one has to exist first. The space in its name also
        // tests that the path stays in one piece.
        QDir().mkpath(Test.File("Spectra viewer"));
        // A copy, not a link: a spectrum program counts as running while any process of its
        // executable runs, and other tests run the stand-in too.
        ASSERT_TRUE(QFile::copy(QStringLiteral(GEODRAFT_STANDIN), settings.SpectrumProgram));
        Session = std::make_unique<TGeodraftSession>(Test.Paths());
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // connected session.
        ASSERT_TRUE(Session->StartUp({}).Connected);
        Messages.Clear(); // what start-up did to the links
    }

    // The calls recorded once count of them are there (programs that run alongside end on their own).
    std::vector<QJsonObject> CallsWhenThere(std::size_t count)
    {
        // The result of the wait is not looked at: after a time-out the shorter list is returned,
        // and the caller's check of the size reports it.
        WaitFor([&] { return Test.Calls().size() >= count; }, 10000);
        return Test.Calls();
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // session ends while the folder and the message recorder still exist.
    TGeodraftTestFolder Test;
    TMessageRecorder Messages;
    std::unique_ptr<TGeodraftSession> Session;
};

TEST_F(SuitePrograms, EachCommandStartsItsProgramInItsFolderWithItsExactArguments)
{
    // The names hold quotes, spaces and a semicolon, which splitting or quoting a command line
    // could change. Each has to arrive inside one argument, as in DT=HPGe "big" 1.
    const TListedRecord detector{3, QStringLiteral("HPGe \"big\" 1"), 0};
    const TListedRecord analyzer{2, QStringLiteral("MCA 8k; 0.5 keV"), 0};
    const TListedRecord collimator{4, QStringLiteral("Lead 'type 1'"), 0};
    // Number 0 stands for no analyzer. The expected Kernmat call then drops the detector's
    // arguments as well and keeps only VI=0.
    const TListedRecord noAnalyzer{0, QStringLiteral("none"), 0};
    const QString spectrum = Test.File("result 1.spe");
    struct TCase
    {
        const char* Name;
        std::function<TStartResult()> Command;
        QString Program;
        QStringList Arguments;
        TStartOutcome Outcome;
    };
    // Finished marks programs Geodraft waits for, Started those that run alongside. The last
    // argument of EditRecord shows up as the final flag: true gives DE=1 for the detector, false
    // gives AE=0 for the analyzer. Without a record no arguments are passed at all.
    const std::vector<TCase> cases{
        {"edit a detector", [&] { return Session->EditRecord(TRecordKind::Detector, detector, true); }, "Bovral",
         {"DN=3", "DT=HPGe \"big\" 1", "DE=1"}, TStartOutcome::Finished},
        {"view an analyzer", [&] { return Session->EditRecord(TRecordKind::Analyzer, analyzer, false); }, "Bovral",
         {"AN=2", "AT=MCA 8k; 0.5 keV", "AE=0"}, TStartOutcome::Finished},
        {"edit a collimator", [&] { return Session->EditRecord(TRecordKind::Collimator, collimator, true); }, "Bovral",
         {"CN=4", "CT=Lead 'type 1'", "CE=1"}, TStartOutcome::Finished},
        {"a new detector", [&] { return Session->EditRecord(TRecordKind::Detector, std::nullopt, true); }, "Bovral",
         {}, TStartOutcome::Finished},
        {"calculate a response", [&] { return Session->CalculateResponse(detector); }, "Quillet",
         {"DN=3", "DT=HPGe \"big\" 1", "VI=1", "CALC=0"}, TStartOutcome::Started},
        {"calculate a matrix", [&] { return Session->CalculateMatrix(detector, analyzer); }, "Kernmat",
         {"DN=3", "DT=HPGe \"big\" 1", "AN=2", "AT=MCA 8k; 0.5 keV", "VI=0"}, TStartOutcome::Started},
        {"a matrix without an analyzer", [&] { return Session->CalculateMatrix(detector, noAnalyzer); }, "Kernmat",
         {"VI=0"}, TStartOutcome::Started},
        {"materials", [&] { return Session->OpenMaterials(7); }, "Tessarin", {}, TStartOutcome::Finished},
        {"a spectrum", [&] { return Session->ShowSpectrum(spectrum); }, "Peakview", {spectrum}, TStartOutcome::Started},
    };
    // The log grows over all the cases, so the case numbered n must find exactly n calls, its own
    // being the last.
    std::size_t n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Command().Outcome, c.Outcome);
        const auto calls = CallsWhenThere(++n);
        // Has to stop the test: with no call recorded, back() below would be undefined, and the
        // counts of the later cases would be off.
        ASSERT_EQ(calls.size(), n);
        EXPECT_EQ(calls.back()["program"].toString(), c.Program);
        EXPECT_EQ(Arguments(calls.back()), c.Arguments);
        const QString folder = c.Program == "Peakview" ? Test.File("Spectra viewer") : Test.Path();
        // Both sides are made canonical because the temporary folder may be reached through a
        // link, while the started program reports the resolved path.
        EXPECT_EQ(QDir(calls.back()["folder"].toString()).canonicalPath(), QDir(folder).canonicalPath());
        // Programs alongside end before the next command may start them again.
        WaitFor([&] { return !Session->Applications().IsRunning(spQuillet) && !Session->Applications().IsRunning(spKernmat); });
    }
    EXPECT_TRUE(Messages.Messages().empty());
    EXPECT_TRUE(Session->MatricesChanged());
}

TEST_F(SuitePrograms, TheMaterialsEditorGetsItsLanguageAndMaterialInItsOwnSections)
{
    {
        // The inner block closes the file, which writes it out, before the session uses the same
        // path.
        QFile ini(Test.Paths().ContIni);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The same key stands in two sections. Only the one in Common may change, and it starts as
        // Russian so that English can only come from the session.
        ini.write("[BaseConfig]\r\nLanguage=keep me\r\n[Common]\r\nLanguage=Russian\r\n");
    }
    Session->SetRussian(false);
    EXPECT_EQ(Session->OpenMaterials(12).Outcome, TStartOutcome::Finished);
    const TIniFile ini(Test.Paths().ContIni);
    // The defaults given to these reads differ from the expected values, so a missing key fails
    // the test.
    EXPECT_EQ(ini.ReadString("BaseConfig", "Language", ""), "keep me");
    EXPECT_EQ(ini.ReadString("Common", "Language", ""), "English");
    EXPECT_EQ(ini.ReadInteger("MatterConfig", "N_Matter", 0), 12);

    QFile::remove(Test.Paths().ContIni);
    EXPECT_EQ(Session->OpenMaterials(3).Outcome, TStartOutcome::Finished);
    EXPECT_FALSE(QFile::exists(Test.Paths().ContIni)) << "no settings file is made for it";
}

TEST_F(SuitePrograms, GeodraftWaitsForTheEditorAndRefusesASecondStartWhileAProgramRuns)
{
    qputenv("GEODRAFT_STANDIN_SLEEP_MS", "1200");
    TStartResult second;
    // Fires 150 ms into the 1200 ms run of the editor. This works only if EditRecord keeps
    // handling events while it waits; otherwise the second start would come after the editor had
    // ended.
    QTimer::singleShot(150, [&] { second = Session->Applications().Run(spBovral, {"DN=1"}, Session->MissingFileText()); });
    QElapsedTimer clock;
    clock.start();
    const TStartResult first = Session->EditRecord(TRecordKind::Detector, Session->DetectorList().front(), true);
    EXPECT_GE(clock.elapsed(), 1200) << "waited for the editor to end";
    EXPECT_EQ(first.Outcome, TStartOutcome::Finished);
    EXPECT_EQ(second.Outcome, TStartOutcome::AlreadyRunning);
    // Two starts were asked for and one was logged: the refused one launched nothing.
    EXPECT_EQ(Test.Calls().size(), 1u);

    // A generator that runs alongside: started at once, refused while it runs, started again after.
    clock.restart();
    EXPECT_EQ(Session->CalculateResponse(std::nullopt).Outcome, TStartOutcome::Started);
    // The limit lies below the 1200 ms the program sleeps, so a start that waited for the end
    // could not pass.
    EXPECT_LT(clock.elapsed(), 1000) << "not waited for";
    EXPECT_EQ(Session->CalculateResponse(std::nullopt).Outcome, TStartOutcome::AlreadyRunning);
    ASSERT_TRUE(WaitFor([&] { return !Session->Applications().IsRunning(spQuillet); }, 10000));
    qunsetenv("GEODRAFT_STANDIN_SLEEP_MS");
    EXPECT_EQ(Session->CalculateResponse(std::nullopt).Outcome, TStartOutcome::Started);
    // One call of Bovral and two of Quillet; the refused starts leave no line. Index 2 is
    // therefore the restart, which without a detector gets only VI=1 and CALC=0.
    const auto calls = CallsWhenThere(3);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(Arguments(calls[2]), (QStringList{"VI=1", "CALC=0"}));
}

TEST_F(SuitePrograms, AMissingProgramOrAFailedStartIsToldAndStartsNothing)
{
    QFile::remove(Test.File("Tessarin"));
    Session->SetRussian(false);
    EXPECT_EQ(Session->OpenMaterials(1).Outcome, TStartOutcome::Missing);
    ASSERT_EQ(Messages.Messages().size(), 1u);
    EXPECT_EQ(Messages.Messages()[0].Text, "Missing file " + QDir::toNativeSeparators(Test.File("Tessarin")));
    Session->SetRussian(true);
    EXPECT_EQ(Session->OpenMaterials(1).Outcome, TStartOutcome::Missing);
    EXPECT_EQ(Messages.Messages().back().Text, QString::fromUtf8("Отсутствует файл") + QDir::toNativeSeparators(Test.File("Tessarin")));

    // Files that are there but cannot be run: waited and alongside.
    for (const char* name : {"Bovral", "Quillet"}) {
        QFile::remove(Test.File(name));
        QFile f(Test.File(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a program");
        f.close();
        // No execute permission, so the file is found but the system refuses to run it. That
        // separates Failed from Missing.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    Session->SetRussian(false);
    // Drops the two messages about the missing file, so the count below covers just the two failed
    // starts.
    Messages.Clear();
    EXPECT_EQ(Session->EditRecord(TRecordKind::Detector, std::nullopt, true).Outcome, TStartOutcome::Failed);
    EXPECT_EQ(Session->CalculateResponse(std::nullopt).Outcome, TStartOutcome::Failed);
    ASSERT_EQ(Messages.Messages().size(), 2u);
    for (const TMessage& m : Messages.Messages()) {
        EXPECT_EQ(m.Kind, TMsgKind::Error);
        EXPECT_TRUE(m.Text.startsWith("The program ")) << m.Text.toStdString();
        EXPECT_TRUE(m.Text.contains("could not be started")) << m.Text.toStdString();
    }
    // Nothing was started in this whole test, so the log was never written.
    EXPECT_TRUE(Test.Calls().empty());
    // A failed start must not leave the program marked as running, or later starts would be
    // refused.
    EXPECT_FALSE(Session->Applications().IsRunning(spBovral));
}

TEST(SuiteProgramTable, TheLanguageChoosesTheEnglishBuildsWhereThereAreAny)
{
    TGeodraftTestFolder test;
    // Covers three situations: Bovral has both builds, Quillet only the plain one and Wendal only
    // the English one.
    test.AddStandIns({"Bovral", "Bovral_En", "Quillet", "Wendal_En", "Tessarin"});
    TApplications table(test.Path(), test.Path());
    table.Init(false);
    EXPECT_EQ(table.GetPath(spBovral), test.File("Bovral_En"));
    EXPECT_EQ(table.GetPath(spQuillet), test.File("Quillet")) << "one build for both languages";
    EXPECT_EQ(table.GetPath(spWendal), test.File("Wendal_En"));
    EXPECT_EQ(table.GetPath(spTessarin), test.File("Tessarin"));
    // No such file was made here: the table gives the path where a program belongs, whether or not
    // it is there.
    EXPECT_EQ(table.GetPath(spLumora), test.File("Tressel/Lumora"));
    EXPECT_EQ(table.GetPath(spSpectrum), test.File("Peakview")) << "the default spectrum program";
    // A number without a program gives an empty path, and Run answers NoProgram instead of
    // Missing.
    EXPECT_EQ(table.GetPath(11), QString());
    EXPECT_EQ(table.Run(11, {}, "Missing ").Outcome, TStartOutcome::NoProgram);
    table.Init(true);
    EXPECT_EQ(table.GetPath(spBovral), test.File("Bovral"));
    // Only Wendal_En exists, yet Russian still gives the plain name: the table does not fall back
    // to the English build.
    EXPECT_EQ(table.GetPath(spWendal), test.File("Wendal"));
    table.SetSpectrumProgramPath(test.File("Other/viewer"));
    table.Init(false);
    EXPECT_EQ(table.GetPath(spSpectrum), test.File("Other/viewer")) << "a chosen program stays";
}

} // namespace
