// Geodraft's command line, settings files and the generator run's evidence of a saved result.

#include "GeneratorResults.h"
#include "GeodraftCommandLine.h"
#include "GeodraftSession.h"
#include "GeodraftSettings.h"
#include "GeodraftTestFolder.h"

#include "IniFile.h"
#include "MessageBox.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The words count by position. The first one starts the automation when it is VOSTAK in any case,
// the second is the language, and the fifth and sixth name the spectrometer and the geometry. In
// the other cases "x" only fills the first place.
TEST(GeodraftCommandLine, WordsOfTheAutomationStartAndTheLanguage)
{
    struct TCase
    {
        QStringList Words;
        bool Automation;
        std::optional<bool> Russian;
        const char* Spectrometer;
        const char* Geometry;
    };
    // An unknown language is treated in two ways: German gives no language in an ordinary start,
    // which leaves the choice to the stored setting, but false, that is English, in an automation
    // start. A missing sixth word gives an empty geometry name.
    const TCase cases[] = {
        {{}, false, std::nullopt, "", ""},
        {{"x", "English"}, false, false, "", ""},
        {{"x", "RUSSIAN"}, false, true, "", ""},
        {{"x", "German"}, false, std::nullopt, "", ""},
        {{"VOSTAK", "Russian", "/tmp/r", "{}", "HPGe 1", "Point; 25 cm"}, true, true, "HPGe 1", "Point; 25 cm"},
        {{"vostak", "German", "/tmp/r", "{}", "HPGe 1"}, true, false, "HPGe 1", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Words.join(' ').toStdString());
        const TGeodraftCommandLine line = TGeodraftCommandLine::Parse(c.Words);
        EXPECT_EQ(line.Automation, c.Automation);
        EXPECT_EQ(line.Russian, c.Russian);
        EXPECT_EQ(line.SpectrometerName, c.Spectrometer);
        EXPECT_EQ(line.GeometryName, c.Geometry);
    }
}

TEST(GeodraftStart, TheCommandLineLanguageWinsOverTheStoredOneAndEnglishOnlyIsPassedOn)
{
    TGeodraftTestFolder test;
    TMessageRecorder messages;
    test.CopyExampleDatabases("Databases");
    {
        // The file is written by hand to fix the exact sections and keys. The block closes it, so
        // its bytes are on disk before the session reads them.
        QFile ini(test.Paths().GeodraftIni);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[General]\r\nEnglishOnly=1\r\n[TForm2]\r\nTBRus.Checked=1\r\n");
    }
    TGeodraftSession stored(test.Paths());
    stored.StartUp({});
    EXPECT_TRUE(stored.Russian()) << "the stored check gives Russian, also with English only";
    // The default of -1 differs from both 0 and 1, so a key that StartUp did not write fails the
    // check instead of passing for a value.
    EXPECT_EQ(TIniFile(test.Paths().KubrandIni).ReadInteger("Common", "EnglishOnly", -1), 1);

    // A second session on the same settings file, where Russian is still checked: only the second
    // word of the command line can make it English.
    TGeodraftSession named(test.Paths());
    named.StartUp({"open", "English"});
    EXPECT_FALSE(named.Russian());
    EXPECT_EQ(named.MissingFileText(), "Missing file ");
}

TEST(GeodraftSettings, TheSpectrumProgramsConfigurationsAreTheKeysOfItsNivoIni)
{
    TGeodraftTestFolder test;
    QDir().mkpath(test.File("viewer"));
    // The argument is the path of the program, and the ini file is looked for in that program's
    // folder. The program itself is never created here, so it need not exist.
    EXPECT_TRUE(AnalysisConfigurations(test.File("viewer/Peakview")).isEmpty()) << "no NIVO.INI";
    QFile ini(test.File("viewer/nivo.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Main]\r\nA=1\r\n[Configurations]\r\nHPGe lab=c:\\x.cnf\r\nNaI field=\r\n");
    // Closing writes the buffered text out; without it the next call could read an empty file.
    ini.close();
    // Only the keys under Configurations count. A from Main is left out, and "NaI field" is listed
    // although its value is empty.
    EXPECT_EQ(AnalysisConfigurations(test.File("viewer/Peakview")), (QStringList{"HPGe lab", "NaI field"}));
    EXPECT_TRUE(AnalysisConfigurations(QString()).isEmpty());
}

TEST(GeodraftDatabases, TheObjectOfAStoredGeometryIsFoundByItsNameAndDetector)
{
    TGeodraftTestFolder test;
    TMessageRecorder messages;
    test.CopyExampleDatabases("Databases");
    TGeodraftSession session(test.Paths());
    ASSERT_TRUE(session.StartUp({}).Connected);
    TGeodraftDatabases& db = session.Databases();
    // A geometry's name holds the object, the distance and the collimator, separated by
    // semicolons. The lookup returns the first part, and only when the named detector has that
    // geometry; otherwise it returns an empty string.
    const QString water = "Water cylinder 200 ml; on the detector; No collimator";
    EXPECT_EQ(db.FindObjectOfGeometry(water, "HPGe coaxial"), "Water cylinder 200 ml");
    EXPECT_EQ(db.FindObjectOfGeometry(water, "NaI(Tl) 63x63"), "") << "a geometry of another detector";
    EXPECT_EQ(db.FindObjectOfGeometry(water, "No such detector"), "");
    EXPECT_EQ(db.FindObjectOfGeometry("x' OR '1'='1", "HPGe coaxial"), "") << "names are values, never SQL";
    // A collimator that is not found would become -1 and so differ from the number of the first
    // one in the list.
    EXPECT_EQ(db.CollimatorNumber("LEAD COLLIMATOR TYPE 1").value_or(-1), db.Collimators().front().Number);
}

// Follows the way a run is judged: the row's stamp is taken before and after, and RunSavedRow
// compares the two together with the exit code. The row must exist afterwards, its stamp must
// differ from the earlier one, and the exit code must be 0.
TEST(GeneratorResults, ARunSavedOnlyWhenItsRowIsThereAndNew)
{
    TGeodraftTestFolder test;
    const QString folder = test.CopyExampleDatabases("Databases");
    TDbConnection orv = TGeodraftTestFolder::Open(folder, SuiteSchema::TSuiteBase::OrvellasDB);
    TDbConnection app = TGeodraftTestFolder::Open(folder, SuiteSchema::TSuiteBase::AppSpecsDB);

    const auto none = OrvellasRowStamp(orv, 1);
    EXPECT_FALSE(none.has_value());
    EXPECT_FALSE(RunSavedRow(0, none, OrvellasRowStamp(orv, 1))) << "nothing written, whatever the file's date";
    orv.Execute("INSERT INTO Orvellas (Config_ID, nChannels) VALUES (1, 10)");
    const auto written = OrvellasRowStamp(orv, 1);
    EXPECT_TRUE(RunSavedRow(0, none, written));
    EXPECT_FALSE(RunSavedRow(4, none, written)) << "a run that failed";
    EXPECT_FALSE(RunSavedRow(0, written, OrvellasRowStamp(orv, 1))) << "the row of an earlier run";
    // Changing nChannels from 10 to 20 keeps the row's key, so the stamp has to depend on more
    // than the configuration number for a replaced row to count as saved.
    orv.Execute("UPDATE Orvellas SET nChannels = 20 WHERE Config_ID = 1");
    EXPECT_TRUE(RunSavedRow(0, written, OrvellasRowStamp(orv, 1))) << "replaced by this run";

    // The stored row is for configuration 1 and analyzer 2. Asking for configuration 1 with
    // analyzer 1 must find nothing, or another analyzer's result would pass for this run's.
    app.Execute("INSERT INTO AppSpecs (Config_ID, N_Anal) VALUES (1, 2)");
    EXPECT_TRUE(AppSpecsRowStamp(app, 1, 2).has_value());
    EXPECT_FALSE(AppSpecsRowStamp(app, 1, 1).has_value()) << "the pair counts";
}

} // namespace
