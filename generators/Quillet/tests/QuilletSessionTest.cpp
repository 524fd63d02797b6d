// Quillet's run control without windows, on copies of the example databases and the real Response
// library: keyed and hidden starts, whole automatic runs, saving and replacing, termination, resets
// and closing, the chooser's and browser's lists. Runs are kept short: two grid points, one pass of
// 100000 histories each.

#include "QuilletSession.h"
#include "QuilletTestFolder.h"

#include "ExampleDatabases.h"
#include "MessageBox.h"
#include "TextCodec.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using B = SuiteSchema::TSuiteBase;

namespace {

// The program's arguments for keys typed as one line.
QStringList Line(const QString& keys)
{
    // The path only fills the place of the program's own name; the session works in the folder
    // passed to it separately. Quotes in the keys keep a name with blanks, such as DT="hpge
    // coaxial", in one piece.
    return CommandLineWords(QStringLiteral("/opt/suite/bin/Quillet ") + keys);
}

// Two points, one pass each.
const QString Short = QStringLiteral(" NP=2 EMIN=300 EMAX=1500 NMIN=0 NMAX=1");

// Gives each test fresh database copies. The tests drive a session in one order: Create needs the
// database links, FirstActivation acts on the keys and starts a hidden run, Calculate starts a
// shown one, and the end of a run arrives later, as QuitRequested or as the idle state.
class QuilletSession : public ::testing::Test
{
protected:
    TQuilletTestFolder folder;
    // Takes the place of the message boxes: it keeps each caption and text and gives the answer
    // set beforehand, so no test stops at a window.
    TMessageRecorder recorder;
};

TEST_F(QuilletSession, MissingDatabaseLinkEndsTheProgramAtCreation)
{
    // AppSpecsDB is left out as well, yet a single message about ResMatrices is expected: creation
    // stops at the first link it misses.
    TQuilletTestFolder partial({B::Detectors, B::Configs});
    TQuilletSession session(partial.Path(), Line("DN=1"), TEdition::English);
    EXPECT_FALSE(session.Create());
    EXPECT_EQ(session.ExitStatus(), static_cast<int>(TExitStatus::InputMissing));
    ASSERT_EQ(recorder.Messages().size(), 1u);
    EXPECT_EQ(recorder.Messages()[0].Caption, "Quillet: Error");
    EXPECT_TRUE(recorder.Messages()[0].Text.startsWith("Database ResMatrices.mdb not found\nNo link ResMatrices.udl in "))
        << recorder.Messages()[0].Text.toStdString();
}

TEST_F(QuilletSession, KeyedStartsThatNameNoDetectorEndTheProgram)
{
    // CALC=1 without a detector fails because keys were given; a start without any keys may choose
    // one from the list instead. The third case shows that upper and lower case count in the name:
    // "HPGe coaxial" would be found.
    struct
    {
        const char* Keys;
        const char* Message;
    } cases[] = {
        {"CALC=1", "Detector must be identified."},
        {"DN=99", "Detector #99 not found."},
        {"DN=1 DT=\"hpge coaxial\"", "Detector #1 \"hpge coaxial\" not found."},
    };
    for (const auto& c : cases)
        for (bool hidden : {false, true}) {
            recorder.Clear();
            const QString keys = QString::fromLatin1(c.Keys) + (hidden ? QStringLiteral(" VI=0") : QString());
            TQuilletSession session(folder.Path(), Line(keys), TEdition::English);
            // The spy has to listen before the calls below, since the request to quit is counted
            // right after them, without waiting for events.
            QSignalSpy quit(&session, &TQuilletSession::QuitRequested);
            // An unknown detector does not make Create fail, unlike a missing database; the end
            // comes through QuitRequested with the status as its argument.
            ASSERT_TRUE(session.Create());
            EXPECT_FALSE(session.Controls().Load) << c.Keys;
            session.FirstActivation(session.Start().Texts);
            ASSERT_EQ(quit.count(), 1) << keys.toStdString();
            EXPECT_EQ(quit[0][0].toInt(), static_cast<int>(TExitStatus::InputMissing));
            if (hidden) {
                // A hidden run never waits on a window: the message goes to the log.
                EXPECT_TRUE(recorder.Messages().empty()) << keys.toStdString();
                // The log is read while the session is still open, so a line must reach the file
                // when it is written and not only at Close.
                EXPECT_TRUE(
                    folder.Text("Quillet.log").contains(QStringLiteral("Quillet: Attention: ") + c.Message));
            } else {
                ASSERT_EQ(recorder.Messages().size(), 1u) << keys.toStdString();
                EXPECT_EQ(recorder.Messages()[0].Caption, "Quillet: Attention");
                EXPECT_EQ(recorder.Messages()[0].Text, QString::fromLatin1(c.Message));
            }
        }
}

TEST_F(QuilletSession, TheRussianEditionWritesItsOwnTexts)
{
    TQuilletSession session(folder.Path(), Line("DN=99 VI=0"), TEdition::Russian);
    QSignalSpy quit(&session, &TQuilletSession::QuitRequested);
    ASSERT_TRUE(session.Create());
    session.FirstActivation(session.Start().Texts);
    ASSERT_EQ(quit.count(), 1);
    session.Close();
    // Close comes first because it writes the final line. The file holds bytes of the ANSI code
    // page, so it is decoded by that codec before the Russian texts are compared.
    QFile log(folder.File("Quillet.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = TTextCodec::DefaultAnsi().Decode(log.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("Протокол начат: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Quillet: Внимание: Детектор №99 не найден.")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nПротокол окончен: ")));
}

TEST_F(QuilletSession, HiddenRunComputesTheHpgeResponseStoresItAndEnds)
{
    {
        // An older response of the detector is replaced without a question.
        TDbConnection db = folder.Open(B::Detectors);
        // Three points against the two of the new run: if the old response were kept or mixed in,
        // the point count below would show it.
        TStoredResponse old;
        old.Detector = Example::HpgeDetector;
        old.Energies = {0.1, 0.2, 0.3};
        old.Blocks.resize(3);
        QuilletResponseTables::Replace(db, old);
    }
    TQuilletSession session(folder.Path(), Line("DN=1 VI=0 CALC=1" + Short), TEdition::English);
    QSignalSpy quit(&session, &TQuilletSession::QuitRequested);
    ASSERT_TRUE(session.Create());
    session.FirstActivation(session.Start().Texts);
    // FirstActivation has only started the calculation, which goes on after it returns; the test
    // must wait for the request to quit before it reads results.
    EXPECT_FALSE(session.Idle());
    ASSERT_TRUE(WaitFor([&] { return quit.count() > 0; }));
    EXPECT_EQ(quit[0][0].toInt(), 0);
    EXPECT_TRUE(recorder.Messages().empty());
    EXPECT_TRUE(session.ResultsSaved());

    TDbConnection db = folder.Open(B::Detectors);
    const std::optional<TStoredResponse> stored = QuilletResponseTables::Read(db, Example::HpgeDetector);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->PointsDone(), 2);
    EXPECT_EQ(stored->GridPoints, 2);
    // Keys are in keV, the stored grid in MeV: EMIN=300 becomes 0.3.
    EXPECT_DOUBLE_EQ(stored->Emin, 0.3);
    EXPECT_DOUBLE_EQ(stored->Emax, 1.5);
    EXPECT_DOUBLE_EQ(stored->Energies[0], 0.3);
    EXPECT_DOUBLE_EQ(stored->Energies[1], 1.5);
    // The limits are stored as the keys gave them, 0 and 1, not as the 100000 histories each point
    // ran.
    EXPECT_EQ(stored->Nmin, 0);
    EXPECT_EQ(stored->Nmax, 1);
    EXPECT_EQ(stored->SourceDistance, DefaultSourceDistance);
    // The stored blocks are those the library returned, byte for byte.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(response::SerialisePointBlock(stored->Blocks[i]),
                  response::SerialisePointBlock(session.Result()->Blocks[i]));
        // A precision of 0 stands for no counts, so both values above 0 show that the peak was
        // really counted.
        EXPECT_GT(stored->Blocks[i].FepEfficiency, 0.0);
        EXPECT_GT(stored->Blocks[i].FepPrecision, 0.0);
        // With the share of the peak the normalising count leaves out, as the library gave it.
        ASSERT_TRUE(stored->FepOutsideShares[i]);
        EXPECT_EQ(stored->FepOutsideShares[i], session.Result()->FepOutsideShares[i]);
        EXPECT_GE(*stored->FepOutsideShares[i], 0.0);
        EXPECT_LT(*stored->FepOutsideShares[i], 1.0);
    }
    // Above 1.022 MeV pairs are made: the 1.5 MeV point has escape peaks, the 0.3 MeV point not.
    EXPECT_GT(stored->Blocks[1].SepEfficiency, 0.0);
    // Compared exactly: at 300 keV no pair can be made, so the single escape peak must be empty
    // and not just small.
    EXPECT_EQ(stored->Blocks[0].SepEfficiency, 0.0);

    // Writes the closing lines of both logs, so it has to come before they are read.
    session.Close();
    const QString log = folder.Text("Quillet.log");
    EXPECT_TRUE(
        log.contains("\r\nCALCULATION #1\r\nDetector - HPGe coaxial\r\nSource distance - 1000 cm\r\n"))
        << log.toStdString();
    // Only the hours and minutes are matched, because the seconds differ between runs; a point has
    // to finish within a minute.
    EXPECT_TRUE(log.contains("Point 1 from 2 (300 keV) => 100000 trials for 00:00:"));
    EXPECT_TRUE(log.contains("Calculation completed: 2 points calculated for "));
    EXPECT_TRUE(log.contains("\r\nLog ended: "));
    const QString geometry = folder.Text("DRGeometry.log");
    EXPECT_TRUE(
        geometry.contains("CALCULATION #1\r\n\r\nDETECTOR: HPGe coaxial\r\nType                  : Coaxial"));
    EXPECT_TRUE(geometry.contains("\r\nLog ended: "));
}

// 20 and 21 keV photons stop in the example detector's 0.7 mm front dead layer: each point runs to
// Nmax (no full-energy event never satisfies the peak rule) and the log names the points whose
// fractions rest on too few events. A response without a single full-energy event is of no use: it
// is not saved, and the run ends with the calculation's failure.
TEST_F(QuilletSession, PointsWithTooFewFullEnergyEventsRunToNmaxAndAreNamedInTheLog)
{
    TQuilletSession session(folder.Path(), Line("DN=1 VI=0 CALC=1 NP=2 EMIN=20 EMAX=21 NMIN=0 NMAX=1"),
                            TEdition::English);
    QSignalSpy quit(&session, &TQuilletSession::QuitRequested);
    ASSERT_TRUE(session.Create());
    session.FirstActivation(session.Start().Texts);
    ASSERT_TRUE(WaitFor([&] { return quit.count() > 0; }));
    EXPECT_EQ(quit[0][0].toInt(), static_cast<int>(TExitStatus::CalculationFailed));
    ASSERT_TRUE(session.Result());
    // The run fails as a whole, but the session still holds both computed points as its result.
    ASSERT_EQ(session.Result()->PointsDone(), 2);
    // FullEnergyEvents works the count back from the block's precision p in percent as (100 / p)
    // squared: 50 % gives 4 events, 0.5 % gives 40000, and 0 stands for none.
    for (const response::ResponsePointBlock& b : session.Result()->Blocks)
        EXPECT_EQ(FullEnergyEvents(b), 0);
    EXPECT_FALSE(session.ResultsSaved());
    // The refusal lies in Save itself, so a direct call stores nothing either, not only the
    // automatic save.
    EXPECT_FALSE(session.Save());
    TDbConnection detectors = folder.Open(B::Detectors);
    EXPECT_FALSE(QuilletResponseTables::Has(detectors, Example::HpgeDetector));
    session.Close();
    const QString log = folder.Text("Quillet.log");
    // The texts are matched in pieces around the event counts and run times. 100 events mean a
    // Poisson precision of 100 / sqrt(100) = 10 %; below that count the log calls the fractions
    // unreliable.
    for (const char* point : {"Point 1 from 2 (20 keV) => 100000 trials for ", "Point 2 from 2 (21 keV) => 100000 trials for ",
                              "Point 1 (20 keV): only ", "Point 2 (21 keV): only ",
                              " full-energy events in 100000 trials; its fractions are not reliable",
                              "2 points counted fewer than 100 full-energy events",
                              "No point of the calculation counted a full-energy event: such a response is of no "
                              "use and is not saved."})
        EXPECT_TRUE(log.contains(QString::fromUtf8(point))) << point << "\n" << log.toStdString();
}

TEST_F(QuilletSession, AHiddenRunWhoseSaveFailsEndsWithTheSaveStatusAndKeepsTheOldResponse)
{
    TDbConnection db = folder.Open(B::Detectors);
    TStoredResponse old;
    old.Detector = Example::HpgeDetector;
    old.Energies = {0.1, 0.2, 0.3};
    old.Blocks.resize(3);
    // Stored before the trigger exists, which would otherwise refuse this response's own second
    // point.
    QuilletResponseTables::Replace(db, old);
    // The second point cannot be written: the whole replacement is rolled back.
    db.Execute(QStringLiteral("CREATE TRIGGER refuse_second BEFORE INSERT ON Calc_Results WHEN NEW.Point = 2 "
                              "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    // No CALC key: a hidden start calculates on its own and then saves, and here the save fails at
    // point 2, after point 1 has gone in.
    TQuilletSession session(folder.Path(), Line("DN=1 VI=0" + Short), TEdition::English);
    QSignalSpy quit(&session, &TQuilletSession::QuitRequested);
    ASSERT_TRUE(session.Create());
    session.FirstActivation(session.Start().Texts);
    ASSERT_TRUE(WaitFor([&] { return quit.count() > 0; }));
    EXPECT_EQ(quit[0][0].toInt(), static_cast<int>(TExitStatus::SaveFailed));
    EXPECT_TRUE(recorder.Messages().empty());
    EXPECT_TRUE(folder.Text("Quillet.log").contains("Quillet: Error: The response cannot be saved: "));
    // The count tells the outcomes apart: 3 is the old response, 2 would be the new one and 1 a
    // half-written one.
    EXPECT_EQ(QuilletResponseTables::Read(db, Example::HpgeDetector)->PointsDone(), 3);
}

TEST_F(QuilletSession, SaveAsksWhenTheDetectorHasAResponseMatrixOrSpectrum)
{
    TQuilletSession session(folder.Path(), Line("DN=1" + Short), TEdition::English);
    ASSERT_TRUE(session.Create());
    session.FirstActivation(session.Start().Texts);
    EXPECT_TRUE(session.Idle()); // a shown keyed start waits for Calculate
    ASSERT_TRUE(session.Controls().Calculate);
    ASSERT_TRUE(session.Calculate(session.Start().Texts));
    ASSERT_TRUE(WaitFor([&] { return session.Idle(); }));
    ASSERT_TRUE(session.Controls().Save);

    TDbConnection detectors = folder.Open(B::Detectors);
    TDbConnection matrices = folder.Open(B::ResMatrices);
    TDbConnection spectra = folder.Open(B::AppSpecsDB);
    // Each of these makes Save ask first; "No" stores nothing.
    const std::function<void()> earlier[] = {
        [&] {
            matrices.Execute(QStringLiteral(
                "INSERT INTO Matrix_Main (N_Matrix, N_Det, N_Anal, N_Ch) VALUES (7, 1, 1, 8)"));
        },
        [&] {
            // The matrix goes first, so that the spectrum alone must bring up the question.
            matrices.Execute(QStringLiteral("DELETE FROM Matrix_Main"));
            // The instrument spectrum of the point-source configuration, whose detector is 1.
            spectra.Execute(QStringLiteral("INSERT INTO AppSpecs (Config_ID, N_Anal) VALUES (?, 1)"),
                            {Example::PointConfig});
        },
    };
    for (const auto& prepare : earlier) {
        prepare();
        recorder.Clear();
        // Set before Save, because the question is put and answered inside that call.
        recorder.Answer(mbNo);
        EXPECT_FALSE(session.Save());
        ASSERT_EQ(recorder.Messages().size(), 1u);
        EXPECT_EQ(recorder.Messages()[0].Caption, "Quillet: Confirm");
        EXPECT_EQ(recorder.Messages()[0].Text,
                  "There are calculation results for this detector.\nContinue ?");
        EXPECT_FALSE(QuilletResponseTables::Has(detectors, Example::HpgeDetector));
        EXPECT_FALSE(session.ResultsSaved());
    }
    spectra.Execute(QStringLiteral("DELETE FROM AppSpecs"));
    recorder.Clear();
    EXPECT_TRUE(session.Save()); // nothing earlier: no question
    EXPECT_TRUE(recorder.Messages().empty());
    EXPECT_TRUE(QuilletResponseTables::Has(detectors, Example::HpgeDetector));
    // Once saved, the results need no second save, and a reset may go ahead without a question.
    // QueryReset only gives the verdict; Reset does the work.
    EXPECT_FALSE(session.Controls().Save);
    EXPECT_TRUE(session.Controls().Reset);
    EXPECT_EQ(session.QueryReset(), TQuilletSession::TGuard::Proceed);
    session.Reset();
    EXPECT_TRUE(session.Controls().Calculate);
    EXPECT_FALSE(session.Controls().Load); // a keyed start keeps its detector
}

TEST_F(QuilletSession, TheChooserPutsTheSource25cmFromTheDetectorAndTheKeys1000cm)
{
    // Without keys no detector is loaded, so Calculate is off, and Load is on because the detector
    // has to come from the list.
    TQuilletSession chosen(folder.Path(), Line(QString()), TEdition::English);
    ASSERT_TRUE(chosen.Create());
    EXPECT_FALSE(chosen.Controls().Calculate);
    ASSERT_TRUE(chosen.Controls().Load);
    const auto detectors = chosen.ListDetectors();
    ASSERT_EQ(detectors.size(), 2u);
    EXPECT_EQ(detectors[0].Name, "HPGe coaxial");
    EXPECT_EQ(detectors[1].Type, "Scintillator");
    ASSERT_TRUE(chosen.LoadDetector(detectors[0].Number));
    EXPECT_EQ(chosen.SourceDistance(), ChooserSourceDistance);
    TRunTexts texts;
    texts.Points = "2";
    texts.Emin = "661";
    texts.Emax = "662";
    texts.Nmin = "0";
    texts.Nmax = "1";
    ASSERT_TRUE(chosen.Calculate(texts));
    ASSERT_TRUE(WaitFor([&] { return chosen.Idle(); }));
    ASSERT_TRUE(chosen.Result());
    // The literal pins the distance to 25 cm, which comparing with the constant alone would not.
    EXPECT_EQ(chosen.Result()->SourceDistance, 25.0);
    // Results not yet saved make closing ask; after Save it proceeds.
    EXPECT_EQ(chosen.QueryClose(), TQuilletSession::TGuard::Ask);
    ASSERT_TRUE(chosen.Save());
    EXPECT_EQ(chosen.QueryClose(), TQuilletSession::TGuard::Proceed);

    const auto responses = chosen.ListResponses();
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].Name, "HPGe coaxial");
    EXPECT_EQ(responses[0].Points, 2);
    // The list is read anew, since the one fetched at the start was made before the response was
    // stored.
    EXPECT_TRUE(chosen.ListDetectors()[0].Response);
    TDbConnection db = folder.Open(B::Detectors);
    EXPECT_EQ(
        db.Scalar(QStringLiteral("SELECT Source_Distance FROM Main_Calc_Results WHERE Det_N = 1")).toDouble(),
        ChooserSourceDistance);
    // A response a matrix was made from is not deleted.
    folder.Open(B::ResMatrices)
        .Execute(
            QStringLiteral("INSERT INTO Matrix_Main (N_Matrix, N_Det, N_Anal, N_Ch) VALUES (7, 1, 1, 8)"));
    EXPECT_FALSE(chosen.DeleteResponse(Example::HpgeDetector));
    // With the matrix gone the same deletion succeeds, which shows that it alone stood in the way.
    folder.Open(B::ResMatrices).Execute(QStringLiteral("DELETE FROM Matrix_Main"));
    EXPECT_TRUE(chosen.DeleteResponse(Example::HpgeDetector));
    EXPECT_TRUE(chosen.ListResponses().empty());
}

TEST_F(QuilletSession, TerminationKeepsTheCutShortPointAndAHiddenRunSavesNothing)
{
    for (bool hidden : {false, true}) {
        recorder.Clear();
        // The shown run goes first and saves its response, so in a shared folder the hidden run's
        // check that nothing is stored would find it.
        TQuilletTestFolder own;
        // Below NMIN another pass follows whatever the precision rules say, and 20 points lie
        // ahead, so the run is still going when it is cut short.
        const QString keys = QStringLiteral("DN=1 NP=20 NMIN=100000 NMAX=100000") + (hidden ? " VI=0" : "");
        TQuilletSession session(own.Path(), Line(keys), TEdition::English);
        QSignalSpy quit(&session, &TQuilletSession::QuitRequested);
        ASSERT_TRUE(session.Create());
        session.FirstActivation(session.Start().Texts);
        // A hidden start is already calculating after FirstActivation; a shown one waits for this
        // call.
        if (!hidden) {
            ASSERT_TRUE(session.Calculate(session.Start().Texts));
        }
        ASSERT_FALSE(session.Idle());
        // The run may need time to stop, so the test waits for the idle state before it looks at
        // the result.
        session.Terminate();
        ASSERT_TRUE(WaitFor([&] { return session.Idle(); }));
        ASSERT_TRUE(session.Result());
        // The cut-short point counts as done, 1 of 20, while GridPoints keeps the size of the grid
        // asked for.
        EXPECT_EQ(session.Result()->PointsDone(), 1);
        EXPECT_EQ(session.Result()->GridPoints, 20);
        EXPECT_TRUE(own.Text("Quillet.log").contains("Calculation terminated: 1 points calculated for "));
        TDbConnection db = own.Open(B::Detectors);
        if (hidden) {
            ASSERT_EQ(quit.count(), 1);
            EXPECT_EQ(quit[0][0].toInt(), static_cast<int>(TExitStatus::Terminated));
            EXPECT_FALSE(QuilletResponseTables::Has(db, Example::HpgeDetector));
            EXPECT_TRUE(recorder.Messages().empty());
        } else {
            // A shown keyed run tells the user; the cut-short response can still be saved.
            ASSERT_EQ(recorder.Messages().size(), 1u);
            EXPECT_EQ(recorder.Messages()[0].Text, "Calculation terminated.");
            ASSERT_TRUE(session.Save());
            EXPECT_EQ(QuilletResponseTables::Read(db, Example::HpgeDetector)->PointsDone(), 1);
        }
    }
}

} // namespace
