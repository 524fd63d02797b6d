// The Quillet program as the modelling program starts it for an unattended run: a copy of the
// executable in a program folder of its own (links to copies of the example databases, the photon
// data and the Response library beside it), run hidden; its exit status, its logs and the stored
// response.

#include "QuilletResponseTables.h"
#include "QuilletTestFolder.h"

#include "ExampleDatabases.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using B = SuiteSchema::TSuiteBase;

namespace {

// Adds the executable and what it loads to the test folder, so that a test can spoil its own
// setting, by removing the photon data link or a database link, without touching the build.
class TProgramFolder : public TQuilletTestFolder
{
public:
    // gtest's fatal assertions cannot stand in a constructor, so the outcome is kept in Ready,
    // which a test asserts before its first run.
    TProgramFolder()
    {
        const QString bin = QStringLiteral(SUITE_BIN_DIR);
        // The chain stops at the first failure, so Ready is true only when all three are in place.
        // Library and data are links: a test that removes LIB deletes the link and leaves the data
        // it points to.
        Ready = QFile::copy(bin + "/Quillet", File("Quillet")) &&
                QFile::link(bin + "/libResponse.so", File("libResponse.so")) &&
                QFile::link(bin + "/LIB", File("LIB"));
    }

    int Run(const QStringList& arguments) { return RunProgram(QStringLiteral("Quillet"), arguments); }

    bool Ready = false;
};

TEST(QuilletProgram, HiddenRunsEndWithAStatusTheCallerCanRead)
{
    struct
    {
        const char* Name;
        // Each entry is one argument, so the blank in DT=HPGe coaxial needs no quotes. That case
        // leaves out CALC=1 and still stores points: VI=0 is enough to start the calculation.
        QStringList Arguments;
        int Status;
        int Points; // stored for the HPGe detector, 0 for none
        const char* Logged;
    } cases[] = {
        {"CalculatesAndSaves",
         {"DN=1", "CALC=1", "VI=0", "NP=2", "EMIN=200", "EMAX=1400", "NMIN=0", "NMAX=1"},
         0,
         2,
         "Calculation completed: 2 points calculated for "},
        {"NamedWithBlanks",
         {"DN=1", "DT=HPGe coaxial", "VI=0", "NP=1", "EMIN=661.7", "EMAX=661.7", "NMIN=0", "NMAX=1"},
         0,
         2, // one point asked, the least grid of two points used
         "Key NP= value 1 is out of range; 2 is used."},
        {"UnknownDetector", {"DN=99", "VI=0"}, 1, 0, "Quillet: Attention: Detector #99 not found."},
        {"NoDetectorNamed", {"VI=0"}, 1, 0, "Quillet: Attention: Detector must be identified."},
    };
    for (const auto& c : cases) {
        // No response is stored in a new folder, so points found below come from this run alone.
        TProgramFolder folder;
        ASSERT_TRUE(folder.Ready);
        EXPECT_EQ(folder.Run(c.Arguments), c.Status) << c.Name << ": " << folder.Errors.toStdString();
        const QString log = folder.Text("Quillet.log");
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.Logged))) << c.Name << ":\n" << log.toStdString();
        EXPECT_TRUE(log.contains("\r\nLog ended: ")) << c.Name;
        // A hidden run writes its window placement at closing too.
        EXPECT_TRUE(QFile::exists(folder.File("Quillet.ini"))) << c.Name;
        TDbConnection detectors = folder.Open(B::Detectors);
        const auto stored = QuilletResponseTables::Read(detectors, Example::HpgeDetector);
        // No stored response reads as an empty optional and counts as 0 points, which is what the
        // two refused detectors expect.
        EXPECT_EQ(stored ? stored->PointsDone() : 0, c.Points) << c.Name;
    }
}

// One folder serves all cases: the first run stores a good response, and each refused run after it
// must leave that response in place.
TEST(QuilletProgram, KeysThatCannotMakeAGridNeverReplaceAStoredResponse)
{
    TProgramFolder folder;
    ASSERT_TRUE(folder.Ready);
    ASSERT_EQ(folder.Run({"DN=1", "CALC=1", "VI=0", "NP=3", "EMIN=200", "EMAX=1400", "NMIN=0", "NMAX=1"}), 0)
        << folder.Errors.toStdString();
    struct
    {
        const char* Name;
        QStringList Keys;
        const char* Told;
    } cases[] = {
        {"Inverted", {"EMIN=3000", "EMAX=40", "NP=20"}, "Key EMIN= value 3000 is above key EMAX= value 40."},
        {"NoPoints", {"EMIN=40", "EMAX=3000", "NP=0"}, "Key NP= value 0 is out of range: it must be from 1 to 10000."},
        {"NegativePoints", {"NP=-4"}, "Key NP= value -4 is out of range: it must be from 1 to 10000."},
    };
    for (const auto& c : cases) {
        // The leading keys alone would calculate and save, so only the added ones can stop the
        // run. NP=0 is refused with status 7, whereas NP=1 in the test above is raised to 2 and
        // runs.
        EXPECT_EQ(folder.Run(QStringList{"DN=1", "CALC=1", "VI=0", "NMIN=0", "NMAX=1"} + c.Keys), 7) << c.Name;
        EXPECT_TRUE(folder.Errors.contains(QString::fromLatin1(c.Told))) << c.Name << ": " << folder.Errors.toStdString();
        EXPECT_TRUE(folder.Text("Quillet.log").contains(QString::fromLatin1(c.Told))) << c.Name;
        TDbConnection detectors = folder.Open(B::Detectors);
        const auto stored = QuilletResponseTables::Read(detectors, Example::HpgeDetector);
        ASSERT_TRUE(stored) << c.Name;
        // A replacement would show here: none of the refused commands asks for 3 points starting
        // at 200 keV, as the first run did.
        EXPECT_EQ(stored->PointsDone(), 3) << c.Name;
        EXPECT_DOUBLE_EQ(stored->Emin, 0.2) << c.Name;
    }
}

TEST(QuilletProgram, MissingPhotonDataEndsTheRunWithTheLibraryStatus)
{
    TProgramFolder folder;
    ASSERT_TRUE(folder.Ready);
    ASSERT_TRUE(QFile::remove(folder.File("LIB")));
    // The status differs from the 1 of a missing database or detector, so the caller can tell the
    // cases apart.
    EXPECT_EQ(folder.Run({"DN=1", "VI=0", "CALC=1"}), 2);
    // The library names the first photon data file it misses.
    const QRegularExpression missing(QStringLiteral("Quillet: Error: Library [A-Z]+ not found\\."));
    EXPECT_TRUE(folder.Errors.contains(missing)) << folder.Errors.toStdString();
    EXPECT_TRUE(folder.Text("Quillet.log").contains(missing));
    TDbConnection detectors = folder.Open(B::Detectors);
    EXPECT_FALSE(QuilletResponseTables::Has(detectors, Example::HpgeDetector));
}

TEST(QuilletProgram, MissingDatabaseLinkEndsTheRun)
{
    TProgramFolder folder;
    ASSERT_TRUE(folder.Ready);
    ASSERT_TRUE(QFile::remove(folder.File("AppSpecsDB.udl")));
    // The message names the database, although what was removed is the link file that leads to it.
    EXPECT_EQ(folder.Run({"DN=1", "VI=0", "CALC=1"}), 1);
    EXPECT_TRUE(folder.Errors.contains("Quillet: Error: Database AppSpecsDB.mdb not found"))
        << folder.Errors.toStdString();
}

// Keys whose values no one can mean end the run before anything is calculated or stored.
TEST(QuilletProgram, KeysThatMeanNothingAreRefusedWithTheirReason)
{
    // Three kinds of refusal: text that is no number, a number out of range and a pair in the
    // wrong order. NMIN=20000 comes alone, so it is held against NMAX's default of 10000: a key
    // can clash with a value the caller never gave.
    const struct
    {
        QStringList Keys;
        const char* Said;
    } cases[] = {
        {{"EMIN=abc"}, "Quillet: Error: Key EMIN= value \"abc\" is not a number."},
        {{"EMAX=1e8"}, "Quillet: Error: Key EMAX= value 1e8 is out of range: it must be from 1 to 20000."},
        {{"NMIN=xyz"}, "Quillet: Error: Key NMIN= value \"xyz\" is not a whole number."},
        {{"NMAX=-5"}, "Quillet: Error: Key NMAX= value -5 is out of range: it must be from 1 to 1000000."},
        {{"LG=yes"}, "Quillet: Error: Key LG= value \"yes\" is not a whole number."},
        {{"PPREC=0"}, "Quillet: Error: Key PPREC= value 0 is out of range: it must be from 0.01 to 100."},
        {{"EMIN=3000", "EMAX=200"}, "Quillet: Error: Key EMIN= value 3000 is above key EMAX= value 200."},
        {{"NMIN=20000"}, "Quillet: Error: Key NMIN= value 20000 is above key NMAX= value 10000."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Keys.join(' ').toStdString());
        TProgramFolder folder;
        ASSERT_TRUE(folder.Ready);
        EXPECT_EQ(folder.Run(QStringList{"DN=1", "VI=0", "CALC=1"} + c.Keys), 7);
        EXPECT_TRUE(folder.Errors.contains(QString::fromLatin1(c.Said))) << folder.Errors.toStdString();
        TDbConnection detectors = folder.Open(B::Detectors);
        EXPECT_FALSE(QuilletResponseTables::Has(detectors, Example::HpgeDetector));
    }
}

} // namespace
