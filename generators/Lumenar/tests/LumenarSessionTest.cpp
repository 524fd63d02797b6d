// Lumenar's run control without windows, on the example databases and the real Orvella library:
// keyed and hidden starts, a whole automatic run, saving and replacing, resets and closing, the
// chooser's and browser's lists.

#include "LumenarSession.h"
#include "LumenarTestFolder.h"

#include "ExampleDatabases.h"
#include "MessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

using B = SuiteSchema::TSuiteBase;

namespace {

// The program's arguments for keys typed as one line.
QStringList Line(const QString& keys)
{
    // The words open with a program path, as a real command line does, so the typed keys start at
    // the second word.
    return CommandLineWords(QStringLiteral("/opt/suite/bin/Lumenar ") + keys);
}

// Runs of one cycle: no history minimum, the maximum reached by the first cycle.
const QString OneCycle = QStringLiteral(" NMIN=0 NMAX=1");

// GoogleTest builds the fixture anew for each test, so no test sees rows or messages left by
// another. A session made inside a test is destroyed before these members, so its folder outlives
// it.
class LumenarSession : public ::testing::Test
{
protected:
    TLumenarTestFolder folder;
    // Takes the message boxes of shown runs, so that a test can read their caption and text and
    // set the answer to a question beforehand.
    TMessageRecorder recorder;
};

// Create itself fails here, with the message already shown and the exit status set.
// FirstActivation is never reached, so the status is read from the session and not from a quit
// signal.
TEST_F(LumenarSession, MissingDatabaseLinkEndsTheProgramAtCreation)
{
    // The list names the databases the folder gets; Objects is left out, and it is the one the
    // message must name.
    TLumenarTestFolder partial({B::Detectors, B::Configs, B::Collimators});
    TLumenarSession session(partial.Path(), Line("CN=1"), TEdition::English);
    EXPECT_FALSE(session.Create());
    EXPECT_EQ(session.ExitStatus(), static_cast<int>(TExitStatus::InputMissing));
    // An ASSERT, because the checks after it index the first message.
    ASSERT_EQ(recorder.Messages().size(), 1u);
    EXPECT_EQ(recorder.Messages()[0].Caption, "Lumenar: Error");
    // The message says which database, and where and why on its second line.
    EXPECT_TRUE(recorder.Messages()[0].Text.startsWith("Database Objects.mdb not found\nNo link Objects.udl in "))
        << recorder.Messages()[0].Text.toStdString();
    EXPECT_FALSE(session.ConfigurationLoaded());
}

// A log that cannot be written (here a folder stands where it would go) is told once on the
// status line, in the edition's language, and the run goes on.
TEST_F(LumenarSession, ALogThatCannotBeWrittenIsToldOnceAndTheRunGoesOn)
{
    for (const TEdition edition : {TEdition::English, TEdition::Russian}) {
        // A folder for each edition: the log's name must still be free for mkdir, and the count
        // must start from a log not yet told of.
        TLumenarTestFolder own;
        // A directory of that name cannot be opened as a file for writing, whatever rights the
        // user running the test has.
        ASSERT_TRUE(QDir(own.Path()).mkdir(QStringLiteral("Lumenar.log")));
        TLumenarSession session(own.Path(), Line("CN=1"), edition);
        // Connected before Create, since the failure may be told while the session is being
        // created.
        QSignalSpy status(&session, &TLumenarSession::StatusText);
        ASSERT_TRUE(session.Create());
        EXPECT_TRUE(session.ConfigurationLoaded());
        const QString told = edition == TEdition::English ? QStringLiteral("The log cannot be written: ")
                                                          : QStringLiteral("Протокол не может быть записан: ");
        int tellings = 0;
        // Other status texts may arrive too, so only those that begin with the edition's sentence
        // are counted.
        for (const QList<QVariant>& s : status)
            tellings += s[0].toString().startsWith(told) ? 1 : 0;
        EXPECT_EQ(tellings, 1);
        session.Close(); // the end line goes to the same log: not told again
        // The spy still holds the signals from before Close. The whole list is counted again from
        // zero, so a total of 1 means that closing added none.
        tellings = 0;
        for (const QList<QVariant>& s : status)
            tellings += s[0].toString().startsWith(told) ? 1 : 0;
        EXPECT_EQ(tellings, 1);
    }
}

// The number identifies a configuration and the name only confirms it: CT= without CN= is refused
// even for an existing name, and CN=1 with another name does not fall back to the number. CALC=1
// alone counts as a keyed start too, so it ends the same way instead of waiting for a choice.
TEST_F(LumenarSession, KeyedStartsThatNameNoConfigurationEndTheProgram)
{
    struct
    {
        const char* Keys;
        const char* Message;
    } cases[] = {
        {"CT=\"Point source\"", "A configuration must be identified."},
        {"CN=1 CT=\"Another name\"", "Configuration #1 \"Another name\" not found."},
        {"CN=12", "Configuration #12 not found."},
        {"CALC=1", "A configuration must be identified."},
    };
    for (const auto& c : cases) {
        // The recorder belongs to the fixture and is shared by the cases; without clearing, the
        // second case would find two messages.
        recorder.Clear();
        TLumenarSession session(folder.Path(), Line(QString::fromLatin1(c.Keys)), TEdition::English);
        QSignalSpy quit(&session, &TLumenarSession::QuitRequested);
        // Unlike a missing database, a configuration that is not found does not make Create fail;
        // the program ends by the quit request checked after FirstActivation.
        ASSERT_TRUE(session.Create());
        // A keyed start offers no loading of another configuration, while a start without keys
        // does (see ShownRunAsksBeforeReplacingAndKeepsUnsavedResults).
        EXPECT_FALSE(session.Controls().LoadConfiguration) << c.Keys;
        session.FirstActivation(session.Start().Texts);
        ASSERT_EQ(recorder.Messages().size(), 1u) << c.Keys;
        EXPECT_EQ(recorder.Messages()[0].Caption, "Lumenar: Attention");
        EXPECT_EQ(recorder.Messages()[0].Text, QString::fromLatin1(c.Message));
        ASSERT_EQ(quit.count(), 1) << c.Keys;
        // The exit status travels as the first argument of the quit signal.
        EXPECT_EQ(quit[0][0].toInt(), static_cast<int>(TExitStatus::InputMissing));
    }
}

TEST_F(LumenarSession, HiddenRunLogsItsMessagesAndShowsNone)
{
    TLumenarSession session(folder.Path(), Line("CN=99 VI=0"), TEdition::English);
    QSignalSpy quit(&session, &TLumenarSession::QuitRequested);
    ASSERT_TRUE(session.Create());
    session.FirstActivation(session.Start().Texts);
    EXPECT_TRUE(recorder.Messages().empty());
    ASSERT_EQ(quit.count(), 1);
    EXPECT_EQ(quit[0][0].toInt(), static_cast<int>(TExitStatus::InputMissing));
    // Close writes the log's end line, so the log is read only after it.
    session.Close();
    const QString log = folder.Text("Lumenar.log");
    EXPECT_TRUE(log.startsWith("Log started: "));
    EXPECT_TRUE(log.contains("Lumenar: Attention: Configuration #99 not found.\r\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("\r\nLog ended: "));
}

TEST_F(LumenarSession, AutomaticRunCalculatesSavesLogsAndEnds)
{
    {
        // A spectrum stored before is replaced without a question.
        TDbConnection orvellas = folder.Open(B::OrvellasDB);
        // Func = -1 marks the old row: a calculated value is checked to be above 0, so the mark
        // cannot pass for a new result.
        TPhysicalSpectrum old;
        old.ConfigId = Example::PointConfig;
        old.Func = -1;
        OrvellasTable::Replace(orvellas, old);
    }
    // OneCycle begins with a blank, so it can follow the last key directly, and DE=5 needs its own
    // blank.
    TLumenarSession session(folder.Path(), Line("CN=1 ON=1 VI=0 CALC=1" + OneCycle + " DE=5"),
                            TEdition::English);
    QSignalSpy quit(&session, &TLumenarSession::QuitRequested);
    ASSERT_TRUE(session.Create());
    ASSERT_TRUE(session.ConfigurationLoaded());
    session.FirstActivation(session.Start().Texts);
    // FirstActivation only starts the calculation and returns while it runs; its end is seen
    // through the quit signal.
    EXPECT_FALSE(session.Idle());
    ASSERT_TRUE(WaitFor([&] { return quit.count() > 0; }));
    EXPECT_EQ(quit[0][0].toInt(), static_cast<int>(TExitStatus::Success));
    EXPECT_TRUE(recorder.Messages().empty());
    EXPECT_TRUE(session.ResultsSaved());
    session.Close();

    TDbConnection orvellas = folder.Open(B::OrvellasDB);
    const auto stored = OrvellasTable::Read(orvellas, Example::PointConfig);
    // Guards the dereferences below, which need a row to have been read.
    ASSERT_TRUE(stored.has_value());
    EXPECT_GT(stored->Func, 0.0);
    EXPECT_EQ(stored->Nmin, 0);
    EXPECT_EQ(stored->Nmax, 1);
    // PPREC= is not among the keys, so this is the default precision, 1.00.
    EXPECT_DOUBLE_EQ(stored->PrecPeak, 1.0);
    // The key's 5 is stored divided by 1000: 5 / 1000 = 0.005.
    EXPECT_DOUBLE_EQ(stored->DE, 0.005);
    EXPECT_GE(stored->NPeaks(), 5);
    EXPECT_GT(stored->NChannels(), 0);
    // One number in the list: the new spectrum took the place of the marked row and was not added
    // beside it.
    EXPECT_EQ(OrvellasTable::ConfigIds(orvellas), std::vector<int>{Example::PointConfig});

    const QString log = folder.Text("Lumenar.log");
    EXPECT_TRUE(
        log.contains("\r\nCALCULATION #1\r\n  Detector   - HPGe coaxial\r\n  Collimator - Lead collimator "
                     "type 1\r\n  Object     - Point source\r\n"))
        << log.toStdString();
    // NMAX=1 is passed within the first cycle, but a cycle is always finished: 20 batches of 1000
    // histories make 20000.
    EXPECT_TRUE(log.contains("20000 trials for 00:")) << log.toStdString();
    EXPECT_TRUE(log.contains("Calculation completed.\r\n"));
    EXPECT_TRUE(log.contains("\r\nLog ended: "));
    const QString geometry = folder.Text("PSGeometry.log");
    EXPECT_TRUE(geometry.contains("\r\nCALCULATION #1\r\n\r\nDETECTOR: HPGe coaxial\r\n"));
    EXPECT_TRUE(geometry.contains("\r\nLog ended: "));
}

// Key values outside the edits' limits are no one's meaning: the run refuses them all at once and
// ends before anything is calculated or stored.
TEST_F(LumenarSession, KeyValuesOutsideTheEditLimitsAreRefusedBeforeAnythingRuns)
{
    // Four of the five values are wrong and NMAX=1 is right, which lets the test tell a full list
    // of refusals from a blanket one.
    TLumenarSession session(folder.Path(),
                            Line("CN=1 VI=0 CALC=1 NMIN=-5 NMAX=1 DE=0 PPREC=0 CPREC=500"), TEdition::English);
    // Refused keys already fail in Create, so there is no activation and no quit signal; the
    // status is asked from the session.
    EXPECT_FALSE(session.Create());
    EXPECT_EQ(session.ExitStatus(), static_cast<int>(TExitStatus::KeyRefused));
    // The log is closed properly even after a failed Create, and its text is then complete for the
    // checks below.
    session.Close();

    TDbConnection orvellas = folder.Open(B::OrvellasDB);
    EXPECT_FALSE(OrvellasTable::Read(orvellas, Example::PointConfig).has_value());
    const QString log = folder.Text("Lumenar.log");
    for (const char* line : {"Key NMIN= value -5 is out of range: it must be from 0 to 1000000.",
                             "Key DE= value 0 is out of range: it must be from 0.1 to 100.",
                             "Key PPREC= value 0 is out of range: it must be from 0.01 to 100.",
                             "Key CPREC= value 500 is out of range: it must be from 0.01 to 100."})
        EXPECT_TRUE(log.contains(QString::fromLatin1(line))) << line << "\n" << log.toStdString();
    // The valid key must not be named, neither as out of range nor in a comparison with NMIN=.
    EXPECT_FALSE(log.contains("NMAX=")) << log.toStdString();
}

TEST_F(LumenarSession, ShownRunAsksBeforeReplacingAndKeepsUnsavedResults)
{
    // No keys: a shown run with no configuration, so Calculate stays off until one is loaded.
    TLumenarSession session(folder.Path(), Line(""), TEdition::English);
    ASSERT_TRUE(session.Create());
    session.FirstActivation(session.Start().Texts);
    EXPECT_FALSE(session.Controls().Calculate);
    EXPECT_TRUE(session.Controls().LoadConfiguration);

    // The chooser's list: both configurations, no spectrum stored yet.
    const auto configs = session.ListConfigurations();
    // Guards the indexing below; the list has the point source first and the water cylinder
    // second.
    ASSERT_EQ(configs.size(), 2u);
    EXPECT_EQ(configs[1].Collimator, "No collimator");
    EXPECT_FALSE(configs[0].Stored);
    ASSERT_TRUE(session.LoadConfiguration(Example::WaterConfig));
    EXPECT_TRUE(session.Controls().Calculate);

    TRunTexts texts;
    texts.MinTrials = "0";
    texts.MaxTrials = "1";
    ASSERT_TRUE(session.Calculate(texts));
    EXPECT_TRUE(session.Controls().Terminate);
    EXPECT_FALSE(session.Controls().Parameters);
    // While a calculation runs closing is refused outright, without a question; once it has ended
    // with unsaved results the answer becomes Ask, and after saving Proceed.
    EXPECT_EQ(session.QueryClose(), TLumenarSession::TGuard::Refuse);
    ASSERT_TRUE(WaitFor([&] { return session.Idle(); }));
    EXPECT_TRUE(session.Controls().Save);
    EXPECT_TRUE(session.Controls().Reset);
    // Results at hand block a new calculation until Reset, so they cannot be overwritten
    // unnoticed.
    EXPECT_FALSE(session.Controls().Calculate);
    EXPECT_EQ(session.QueryClose(), TLumenarSession::TGuard::Ask);
    EXPECT_EQ(session.QueryReset(), TLumenarSession::TGuard::Ask);

    ASSERT_TRUE(session.Save());
    EXPECT_TRUE(recorder.Messages().empty()); // nothing to replace yet
    EXPECT_TRUE(session.ListConfigurations()[1].Stored);
    EXPECT_EQ(session.QueryReset(), TLumenarSession::TGuard::Proceed);

    // A second calculation of the same configuration: replacing is asked, and No keeps the old row.
    session.Reset();
    EXPECT_TRUE(session.Controls().Calculate);
    TDbConnection orvellas = folder.Open(B::OrvellasDB);
    // Kept to compare exactly: after No the row must hold this very value, after Yes another one.
    // The last check relies on two calculations not giving an identical Func.
    const double stored = OrvellasTable::Read(orvellas, Example::WaterConfig)->Func;
    ASSERT_TRUE(session.Calculate(texts));
    ASSERT_TRUE(WaitFor([&] { return session.Idle(); }));
    // The answer is set before Save, which asks its question and needs the reply within the call.
    recorder.Answer(mbNo);
    EXPECT_FALSE(session.Save());
    ASSERT_EQ(recorder.Messages().size(), 1u);
    EXPECT_EQ(recorder.Messages()[0].Caption, "Lumenar: Confirm");
    EXPECT_EQ(recorder.Messages()[0].Text,
              "There are calculation results for this configuration.\nContinue ?");
    // Declining loses nothing: the results stay unsaved and can be saved again, as the next call
    // does without recalculating.
    EXPECT_TRUE(session.Controls().Save);
    EXPECT_EQ(OrvellasTable::Read(orvellas, Example::WaterConfig)->Func, stored);
    recorder.Answer(mbYes);
    EXPECT_TRUE(session.Save());
    EXPECT_NE(OrvellasTable::Read(orvellas, Example::WaterConfig)->Func, stored);

    // Two calculations in one run: two sections of the geometry log.
    session.Close();
    const QString geometry = folder.Text("PSGeometry.log");
    EXPECT_TRUE(geometry.contains("CALCULATION #1\r\n"));
    EXPECT_TRUE(geometry.contains("CALCULATION #2\r\n"));
}

TEST_F(LumenarSession, TerminatedAutomaticRunSavesNothing)
{
    // CALC=1 is not given: a hidden run with a configuration calculates by itself. The limits are
    // above those of OneCycle, to leave work for Terminate to cut short.
    TLumenarSession session(folder.Path(), Line("CN=2 VI=0 NMIN=1000 NMAX=2000"), TEdition::English);
    QSignalSpy quit(&session, &TLumenarSession::QuitRequested);
    ASSERT_TRUE(session.Create());
    session.FirstActivation(session.Start().Texts);
    session.Terminate();
    ASSERT_TRUE(WaitFor([&] { return quit.count() > 0; }));
    EXPECT_EQ(quit[0][0].toInt(), static_cast<int>(TExitStatus::Terminated));
    EXPECT_TRUE(recorder.Messages().empty());
    TDbConnection orvellas = folder.Open(B::OrvellasDB);
    // The folder is new and held no spectrum for this configuration, so a row here could only come
    // from the terminated run.
    EXPECT_FALSE(OrvellasTable::Has(orvellas, Example::WaterConfig));
    EXPECT_TRUE(folder.Text("Lumenar.log").contains("Calculation terminated.\r\n"));
}

TEST_F(LumenarSession, LibraryRefusalEndsAnAutomaticRunWithItsStatus)
{
    // Every line below the threshold: the library refuses before reading any data.
    TLumenarSession session(folder.Path(), Line("CN=1 VI=0"), TEdition::English);
    QSignalSpy quit(&session, &TLumenarSession::QuitRequested);
    ASSERT_TRUE(session.Create());
    // Set between Create and FirstActivation, because the latter starts the calculation and a
    // later change would come too late.
    session.Parameters().EnergyThreshold = 2.0;
    session.FirstActivation(session.Start().Texts);
    ASSERT_TRUE(WaitFor([&] { return quit.count() > 0; }));
    EXPECT_EQ(quit[0][0].toInt(), static_cast<int>(TExitStatus::LibraryError));
    EXPECT_TRUE(
        folder.Text("Lumenar.log").contains("Lumenar: Error: All gamma-ray energies are below threshold."));
    EXPECT_FALSE(session.HasResults());
}

TEST_F(LumenarSession, FailedSaveLeavesTheResultsUnsavedAndTheStoredRow)
{
    TDbConnection orvellas = folder.Open(B::OrvellasDB);
    // Func = 42 marks the stored row, so its survival can be told from a replacement by a
    // calculated spectrum.
    TPhysicalSpectrum old;
    old.ConfigId = Example::WaterConfig;
    old.Func = 42;
    OrvellasTable::Replace(orvellas, old);
    // The trigger is stored in the database file, so it also acts on the session's own connection.
    // It aborts the insert of any spectrum whose Func is not 42, and it is created after the
    // marked row is in place.
    orvellas.Execute("CREATE TRIGGER refuse BEFORE INSERT ON Orvellas WHEN NEW.Func <> 42 "
                     "BEGIN SELECT RAISE(ABORT, 'disk full'); END");

    TLumenarSession session(folder.Path(), Line("CN=2 VI=0" + OneCycle), TEdition::English);
    QSignalSpy quit(&session, &TLumenarSession::QuitRequested);
    ASSERT_TRUE(session.Create());
    session.FirstActivation(session.Start().Texts);
    ASSERT_TRUE(WaitFor([&] { return quit.count() > 0; }));
    EXPECT_EQ(quit[0][0].toInt(), static_cast<int>(TExitStatus::SaveFailed));
    EXPECT_FALSE(session.ResultsSaved());
    // Replacing is all or nothing: when the insert fails, the earlier row is still there.
    EXPECT_DOUBLE_EQ(OrvellasTable::Read(orvellas, Example::WaterConfig)->Func, 42);
    EXPECT_TRUE(folder.Text("Lumenar.log").contains("disk full"));
}

TEST_F(LumenarSession, BrowserListsStoredSpectraAndKeepsThoseWithInstrumentSpectra)
{
    TDbConnection orvellas = folder.Open(B::OrvellasDB);
    // 17 has a spectrum but no configuration, which gives the browser a row whose description
    // cannot be built.
    for (int id : {Example::PointConfig, Example::WaterConfig, 17}) {
        TPhysicalSpectrum s;
        s.ConfigId = id;
        OrvellasTable::Replace(orvellas, s);
    }
    TDbConnection appSpecs = folder.Open(B::AppSpecsDB);
    // One instrument spectrum that refers to the water configuration is enough to protect its
    // physical spectrum from deletion.
    appSpecs.Execute("INSERT INTO AppSpecs (Config_ID, N_Anal) VALUES (?, 1)", {Example::WaterConfig});

    TLumenarSession session(folder.Path(), Line(""), TEdition::English);
    ASSERT_TRUE(session.Create());
    const auto rows = session.ListPhysicalSpectra();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Configuration, "Point source; 25 cm; Lead collimator type 1");
    EXPECT_FALSE(rows[0].InstrumentSpectrum);
    EXPECT_TRUE(rows[1].InstrumentSpectrum);
    EXPECT_EQ(rows[2].Configuration, "Configuration does not exist");

    EXPECT_FALSE(session.DeletePhysicalSpectrum(Example::WaterConfig));
    // A spectrum without a configuration can still be deleted; the repeated call returns false
    // because no row is left.
    EXPECT_TRUE(session.DeletePhysicalSpectrum(17));
    EXPECT_FALSE(session.DeletePhysicalSpectrum(17));
    EXPECT_EQ(OrvellasTable::ConfigIds(orvellas),
              (std::vector<int>{Example::PointConfig, Example::WaterConfig}));

    // A configuration whose referenced rows are missing is listed with the missing numbers.
    TDbConnection configs = folder.Open(B::Configs);
    // Only the detector and object numbers are broken; the collimator's stays valid and must still
    // be shown by name.
    configs.Execute("UPDATE Config SET Det_N = 8, Object_N = 9 WHERE ID = 1");
    const auto listed = session.ListConfigurations();
    EXPECT_EQ(listed[0].Detector, "(missing #8)");
    EXPECT_EQ(listed[0].Object, "(missing #9)");
    EXPECT_EQ(listed[0].Collimator, "Lead collimator type 1");
    // Whether a spectrum is stored does not depend on the detector or object being found.
    EXPECT_TRUE(listed[0].Stored);

    // Such a configuration does not load; the one loaded before stays.
    ASSERT_TRUE(session.LoadConfiguration(Example::WaterConfig));
    EXPECT_FALSE(session.LoadConfiguration(Example::PointConfig));
    // Just one message in the whole test: the refused deletions above returned false without
    // showing any.
    ASSERT_EQ(recorder.Messages().size(), 1u);
    EXPECT_TRUE(recorder.Messages()[0].Text.startsWith("The configuration cannot be loaded: Detector 8"));
    EXPECT_EQ(session.Configuration()->ConfigId, Example::WaterConfig);
}

} // namespace
