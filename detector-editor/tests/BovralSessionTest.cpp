// The editor's start-up with the modelling program's command lines and the record commands of the
// three sections, as the main form drives them, with the messages the user sees.

#include "BovralSession.h"
#include "BovralLanguage.h"
#include "MessageBox.h"
#include "ProgramTestFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bovral;
using SuiteSchema::TSuiteBase;

namespace {

// The word is matched without regard to case ("English" and "english" give the same result), and a
// word that names no known language, such as "Deutsch", falls back to Russian instead of failing.
TEST(BovralLanguage, RussianUnlessTheSettingSaysEnglish)
{
    const struct
    {
        const char* Word;
        TLanguage Language;
    } cases[] = {{"English", TLanguage::English}, {"english", TLanguage::English}, {"Russian", TLanguage::Russian},
                 {"Deutsch", TLanguage::Russian}, {"", TLanguage::Russian}};
    for (const auto& c : cases)
        EXPECT_EQ(TBovralLanguage::FromName(QString::fromLatin1(c.Word)), c.Language) << c.Word;
    EXPECT_EQ(TBovralLanguage().Language(), TLanguage::Russian);
    // The pair holds the Russian wording first and the English second; calling the language object
    // with it picks one of them.
    const TText exit{"Выход", "Exit"};
    TBovralLanguage language(TLanguage::English);
    EXPECT_EQ(language(exit), QStringLiteral("Exit"));
}

TEST(BovralCommandLine, KeysAtTheStartOfTheirWord)
{
    // Expected values per argument list. -1 stands for a number whose key was not given, and the
    // editable flag is 1 unless a key sets it to 0.
    struct Case
    {
        QStringList Arguments;
        int Detector, Collimator, Analyzer;
        QString DetectorName;
        int DetectorEditable;
    };
    // A number is read from its leading digits, so "12abc" gives 12, and "x" gives 0, which stays
    // distinct from the -1 of an absent key. A key counts only where an argument begins: DN=7
    // inside a path is ignored, as is CN=5 inside a quoted name. DE=5 still reads as 1, so 0 is
    // the value that turns editing off.
    const Case cases[] = {
        {{}, -1, -1, -1, {}, 1},
        {{"DN=3", "DE=0"}, 3, -1, -1, {}, 0},
        {{"DN=3", "DT=\"HPGe 1\""}, 3, -1, -1, "HPGe 1", 1},
        {{"DN=3", "DT=HPGe 1"}, 3, -1, -1, "HPGe 1", 1}, // a shell has taken the quotes off
        {{"AN=2", "CN=4", "CE=0"}, -1, 4, 2, {}, 1},
        {{"DN=12abc"}, 12, -1, -1, {}, 1},
        {{"DN=x"}, 0, -1, -1, {}, 1},
        {{"DT=\"XCN=5\"", "DN=1"}, 1, -1, -1, "XCN=5", 1}, // a key inside a name is no key
        {{"/data/DN=7/file", "DE=5"}, -1, -1, -1, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments.join(' ').toStdString());
        const TBovralCommandLine line = ParseCommandLine(c.Arguments);
        EXPECT_EQ(line.Detector.Number, c.Detector);
        EXPECT_EQ(line.Collimator.Number, c.Collimator);
        EXPECT_EQ(line.Analyzer.Number, c.Analyzer);
        EXPECT_EQ(line.Detector.Name, c.DetectorName);
        EXPECT_EQ(line.Detector.Editable, c.DetectorEditable);
    }
    // The table compares the editable flag of the detector alone, so the CE key of the collimator
    // is checked here separately.
    EXPECT_EQ(ParseCommandLine({"CN=4", "CE=0"}).Collimator.Editable, 0);
}

// The tests share one pattern: start a session on the fixture's databases, call FirstActivation,
// drive record commands, then compare section state and recorded messages. A session held in a
// test body is destroyed before the folder, language and recorder, which are fixture members and
// outlive it.
class BovralSessionTest : public ::testing::Test
{
protected:
    BovralSessionTest() : folder({TBovralDatabases::Order.begin(), TBovralDatabases::Order.end()}) {}
    // A failed Create is reported as a test failure but does not stop the test, and the session is
    // returned all the same. A test that expects Create to fail must therefore build its session
    // itself.
    std::unique_ptr<TBovralSession> Start(const QStringList& arguments)
    {
        auto s = std::make_unique<TBovralSession>(folder.Path(), arguments, language);
        EXPECT_TRUE(s->Create());
        return s;
    }
    TProgramTestFolder folder;
    TBovralLanguage language{TLanguage::Russian};
    // Collects the messages that would be shown to the user. An answer given through Answer serves
    // one question; a question with no answer waiting comes out as a refusal, which the tests rely
    // on for the "No" path. Messages pile up until Clear, so exact counts depend on where it was
    // last called.
    TMessageRecorder recorder;
};

TEST_F(BovralSessionTest, WithoutKeysEveryRecordIsNewAndEveryPageOffered)
{
    auto s = Start({});
    const TPageLayout layout = s->FirstActivation();
    EXPECT_TRUE(layout.Detector && layout.Collimator && layout.Analyzer);
    // A new record is editable yet has nothing to save: SaveEnabled stays false until something
    // changes.
    for (TRecordKind kind : {TRecordKind::Detector, TRecordKind::Collimator, TRecordKind::Analyzer}) {
        EXPECT_EQ(s->Section(kind).Number, -1);
        EXPECT_TRUE(s->Section(kind).Editable);
        EXPECT_FALSE(s->Section(kind).SaveEnabled);
        EXPECT_FALSE(s->Section(kind).Modified);
        EXPECT_EQ(s->NameLabel(kind), "Без названия");
    }
    // The built-in defaults. Later tests build on them, for instance on the crystal diameter of
    // 7.4 that a refused edit must leave alone.
    const TBovralModel& m = s->Model();
    EXPECT_EQ(m.Detector.Type, DetectorCoaxial);
    EXPECT_EQ(m.Detector[DC_CrystalDiameter], 7.4);
    EXPECT_EQ(m.Detector[DC_DetectorCapDiameter], 9.0);
    EXPECT_EQ(m.Detector[DS_DetectorFrontPackagingThickness], 0.7);
    EXPECT_EQ(m.Layer(M_DC_Crystal).LongNameRu, "Германий");
    EXPECT_EQ(m.Layer(M_DS_Crystal).LongNameRu, "Йодид натрия");
    EXPECT_EQ(m.Colors[DC_Color_Crystal_Active], 13815650);
    EXPECT_EQ(m.Colors[DC_Color_Crystal_Inactive], 32768);
    EXPECT_EQ(m.CollimatorOuterDiameter(), 13.0);
    EXPECT_TRUE(recorder.Messages().empty()) << recorder.Texts().join("\n").toStdString();
}

TEST_F(BovralSessionTest, RequestedRecordsOpenAsTheModellingProgramAsksAndMissingOnesAreReported)
{
    {
        // Asking for one record offers its page alone; the other two pages are hidden.
        auto s = Start({"DN=1", "DE=0"});
        const TPageLayout layout = s->FirstActivation();
        EXPECT_TRUE(layout.Detector);
        EXPECT_FALSE(layout.Collimator || layout.Analyzer);
        EXPECT_EQ(layout.Selected, TRecordKind::Detector);
        EXPECT_EQ(s->Section(TRecordKind::Detector).Number, 1);
        EXPECT_EQ(s->NameLabel(TRecordKind::Detector), "HPGe coaxial");
        EXPECT_FALSE(s->Section(TRecordKind::Detector).Editable);
        EXPECT_FALSE(s->Section(TRecordKind::Detector).SaveEnabled);
        // A view-only record takes no edits.
        EXPECT_EQ(s->CommitEdit(Field(DC_CrystalDiameter), "7").Outcome, TOutcome::Refused);
        EXPECT_EQ(s->Model().Detector[DC_CrystalDiameter], 7.4);
        EXPECT_TRUE(recorder.Messages().empty());
    }
    {
        // Number and name must both match. Detector 1 exists, but as "HPGe coaxial", while the
        // name given belongs to detector 2, so neither is opened and the default record is loaded
        // under number -1.
        auto s = Start({"DN=1", "DT=\"NaI(Tl) 63x63\""});
        s->FirstActivation();
        ASSERT_EQ(recorder.Messages().size(), 1u);
        EXPECT_EQ(recorder.Messages()[0].Text,
                  "Детектор №1 \"NaI(Tl) 63x63\" не найден.\nЗагружен детектор по умолчанию.");
        EXPECT_EQ(s->Section(TRecordKind::Detector).Number, -1);
        EXPECT_EQ(s->NameLabel(TRecordKind::Detector), "Без названия");
        s->FirstActivation(); // once only
        EXPECT_EQ(recorder.Messages().size(), 1u);
        // The recorder is shared by the blocks of this test; without this the count of one in the
        // last block would come out as two.
        recorder.Clear();
    }
    {
        // The analyzer key comes first, yet the collimator page is the one selected, so the order
        // of the keys does not decide it.
        auto s = Start({"AN=1", "CN=2"});
        const TPageLayout layout = s->FirstActivation();
        EXPECT_FALSE(layout.Detector);
        EXPECT_TRUE(layout.Collimator && layout.Analyzer);
        EXPECT_EQ(layout.Selected, TRecordKind::Collimator);
        EXPECT_EQ(s->Model().Collimator.Type, CollimatorNone);
        EXPECT_EQ(s->NameLabel(TRecordKind::Analyzer), "Analyzer 8192 channels");
    }
    {
        // A record with results opens for viewing even when the command line allows editing.
        folder.Open(TSuiteBase::OrvellasDB).Execute("INSERT INTO Orvellas (Config_ID) VALUES (1)");
        auto s = Start({"DN=1", "DE=1"});
        s->FirstActivation();
        EXPECT_EQ(s->Section(TRecordKind::Detector).Number, 1);
        EXPECT_FALSE(s->Section(TRecordKind::Detector).Editable);
        // Takes the result row out again, since the databases are shared with the block that
        // follows.
        folder.Open(TSuiteBase::OrvellasDB).Execute("DELETE FROM Orvellas");
    }
    {
        auto s = Start({"CN=9"});
        s->FirstActivation();
        // Nothing was cleared since the second block, so a count of one also proves that the two
        // starts in between were silent, including the one that opened a record with results for
        // viewing. With no name on the command line the message gives the number alone.
        ASSERT_EQ(recorder.Messages().size(), 1u);
        EXPECT_EQ(recorder.Messages()[0].Text, "Коллиматор №9 не найден.\nЗагружен коллиматор по умолчанию.");
    }
}

TEST_F(BovralSessionTest, AMissingDatabaseEndsTheStartWithItsNameAndPlaceAndNothingIsCreated)
{
    // Each case breaks one step of the way to a database: the .udl link in the program folder, or
    // the file the link points to. The message must name the place that fits, the folder in the
    // first case and the file in the second.
    struct
    {
        const char* Name;
        TSuiteBase Base;
        bool RemoveLink; // else the database file behind the link
        const char* Said;
        const char* Where;
    } cases[] = {
        {"no link", TSuiteBase::Configs, true, "База данных Configs.mdb не найдена", "нет ссылки Configs.udl"},
        {"no file behind the link", TSuiteBase::Detectors, false, "База данных Detectors.mdb не найдена",
         "которого нет. Ничего не создано."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A folder per case, because the case damages it; the next one has to start with links and
        // files complete.
        TProgramTestFolder program({TBovralDatabases::Order.begin(), TBovralDatabases::Order.end()});
        const QString file = program.DatabaseFile(c.Base);
        const QString base = SuiteSchema::Schema(c.Base).BaseName;
        ASSERT_TRUE(QFile::remove(c.RemoveLink ? program.File(base + ".udl") : file));
        TMessageRecorder messages;
        TBovralSession s(program.Path(), {}, language);
        EXPECT_FALSE(s.Create());
        ASSERT_EQ(messages.Messages().size(), 1u);
        const QString text = messages.Messages()[0].Text;
        EXPECT_EQ(messages.Messages()[0].Caption, "Bovral: Ошибка");
        EXPECT_TRUE(text.startsWith(c.Said)) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.Where))) << text.toStdString();
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(c.RemoveLink ? program.Path() : file))) << text.toStdString();
        // With the link removed the database file is still in place, so its absence can be checked
        // only in the other case.
        if (!c.RemoveLink) {
            EXPECT_FALSE(QFile::exists(file)) << "an empty database was made behind the link";
        }
    }
}

TEST_F(BovralSessionTest, SaveAsNewThenSaveOverAndQuestionsAboutUnsavedChanges)
{
    auto s = Start({});
    s->FirstActivation();
    // A decimal comma is accepted as well as a point.
    EXPECT_EQ(s->CommitEdit(Field(DC_CrystalDiameter), "7,5").Outcome, TOutcome::Stored);
    EXPECT_TRUE(s->Section(TRecordKind::Detector).Modified);
    EXPECT_FALSE(s->Section(TRecordKind::Detector).SaveEnabled); // not stored yet
    // Number is still -1, so there is no row to write over; Save returns NeedsName and leaves it
    // to the caller to get a name and call SaveAs.
    EXPECT_EQ(s->Save(TRecordKind::Detector), TSaveOutcome::NeedsName);

    EXPECT_FALSE(s->SaveAs(TRecordKind::Detector, "HPGe coaxial")); // a name in use
    EXPECT_EQ(s->Section(TRecordKind::Detector).Number, -1);
    recorder.Clear();
    ASSERT_TRUE(s->SaveAs(TRecordKind::Detector, "Ge 75"));
    const int number = s->Section(TRecordKind::Detector).Number;
    // The folder's own detectors used by these tests are 1 and 2, so the new record gets 3.
    EXPECT_EQ(number, 3);
    EXPECT_EQ(s->NameLabel(TRecordKind::Detector), "Ge 75");
    EXPECT_FALSE(s->Section(TRecordKind::Detector).Modified);

    // Now that the record is stored, an edit does enable Save, unlike the same kind of change
    // before SaveAs.
    s->StepEdit(Field(DC_CrystalHeight), +1);
    EXPECT_TRUE(s->Section(TRecordKind::Detector).SaveEnabled);
    EXPECT_EQ(s->Save(TRecordKind::Detector), TSaveOutcome::Saved);
    // Reads the row back through a connection of its own, so the check sees what reached the
    // database and not the session's model.
    TDbConnection db = folder.Open(TSuiteBase::Detectors);
    EXPECT_NEAR(db.Scalar("SELECT DC_CrystalHeight FROM Dimensions WHERE Det_N = ?", {number}).toDouble(), 5.4, 1e-12);
    EXPECT_FALSE(s->Section(TRecordKind::Detector).SaveEnabled);

    // Closing with a change asks; No keeps the program open, Yes lets it close.
    s->SetDetectorType(DetectorScintillator);
    EXPECT_FALSE(s->ConfirmClose());
    ASSERT_FALSE(recorder.Messages().empty());
    EXPECT_EQ(recorder.Messages().back().Text, "Последние изменения параметров детектора будут утеряны.\nПродолжить ?");
    EXPECT_EQ(recorder.Messages().back().Caption, "Bovral: Внимание");
    recorder.Answer(mbYes);
    // Agreeing to close does not clear the change, which is why the next call still has something
    // to ask about.
    EXPECT_TRUE(s->ConfirmClose());
    // "Создать" asks with its own text.
    EXPECT_FALSE(s->ConfirmDiscard(TRecordKind::Detector, true));
    // Differs from the closing question by one space after the line break; the texts are compared
    // exactly.
    EXPECT_EQ(recorder.Messages().back().Text, "Последние изменения параметров детектора будут утеряны.\n Продолжить ?");

    // A record deleted by another program meanwhile turns Save into Save as.
    db.Execute("DELETE FROM Detectors WHERE Det_N = ?", {number});
    EXPECT_EQ(s->Save(TRecordKind::Detector), TSaveOutcome::NeedsName);
    // The number is reset too, so that a following SaveAs creates a new record instead of aiming
    // at the deleted one.
    EXPECT_EQ(s->Section(TRecordKind::Detector).Number, -1);
}

TEST_F(BovralSessionTest, ARecordWithResultsOpensForViewingAndDeletingTheCurrentRecordLeavesItUnstored)
{
    folder.Open(TSuiteBase::OrvellasDB).Execute("INSERT INTO Orvellas (Config_ID) VALUES (1)");
    auto s = Start({});
    s->FirstActivation();
    // Loading succeeds in spite of the message: the user is told, and the record opens with
    // Editable false.
    ASSERT_TRUE(s->LoadFromList(TRecordKind::Detector, 1));
    EXPECT_FALSE(s->Section(TRecordKind::Detector).Editable);
    ASSERT_EQ(recorder.Messages().size(), 1u);
    EXPECT_EQ(recorder.Messages()[0].Text, "Для выбранного детектора имеются расчеты.\nИзменение его параметров "
                                           "невозможно.\nДетектор будет открыт в режиме просмотра.");
    ASSERT_TRUE(s->LoadFromList(TRecordKind::Detector, 2));
    EXPECT_TRUE(s->Section(TRecordKind::Detector).Editable);
    EXPECT_EQ(s->Model().Detector.Type, DetectorScintillator);

    // No keeps the record; Yes deletes it and the editor keeps its values as a record not stored.
    recorder.Clear();
    EXPECT_FALSE(s->DeleteFromList(TRecordKind::Detector, 2, "NaI(Tl) 63x63"));
    EXPECT_EQ(recorder.Messages()[0].Text, "Удалить детектор NaI(Tl) 63x63?");
    EXPECT_EQ(recorder.Messages()[0].Caption, "Bovral: Подтверждение");
    EXPECT_EQ(s->Section(TRecordKind::Detector).Number, 2);
    recorder.Answer(mbYes);
    EXPECT_TRUE(s->DeleteFromList(TRecordKind::Detector, 2, "NaI(Tl) 63x63"));
    EXPECT_EQ(s->Section(TRecordKind::Detector).Number, -1);
    EXPECT_EQ(s->NameLabel(TRecordKind::Detector), "Без названия");
    EXPECT_EQ(s->Model().Detector.Type, DetectorScintillator);
    // The detector with results cannot be deleted.
    recorder.Answer(mbYes);
    // A Yes is waiting, so the refusal comes from the existing results and not from an unanswered
    // question.
    EXPECT_FALSE(s->DeleteFromList(TRecordKind::Detector, 1, "HPGe coaxial"));
    EXPECT_EQ(folder.Open(TSuiteBase::Detectors).Scalar("SELECT COUNT(*) FROM Detectors WHERE Det_N = 1").toInt(), 1);
}

TEST_F(BovralSessionTest, ImportsAndExportsOfTheDetectorTextFile)
{
    auto s = Start({});
    s->FirstActivation();
    s->SetDetectorType(DetectorScintillator);
    const QString path = folder.File("det12");
    ASSERT_TRUE(s->Export(path)); // ".in" is added
    ASSERT_TRUE(QFile::exists(path + ".in"));
    // Replaces the scintillator record in the editor, so that the type checked after the import
    // comes from the file.
    s->NewRecord(TRecordKind::Detector);
    ASSERT_TRUE(s->Import(path + ".in"));
    EXPECT_EQ(s->Model().Detector.Type, DetectorScintillator);
    // The imported record is named after the file without its extension. It has no number and
    // counts as unmodified, since nothing was stored and nothing edited.
    EXPECT_EQ(s->NameLabel(TRecordKind::Detector), "det12");
    EXPECT_EQ(s->Section(TRecordKind::Detector).Number, -1);
    EXPECT_FALSE(s->Section(TRecordKind::Detector).Modified);
    EXPECT_FALSE(s->Section(TRecordKind::Detector).SaveEnabled);
    EXPECT_EQ(s->Model().Layer(M_DS_Crystal).LongNameRu, "Йодид натрия");

    // A component the library lacks is reported by name; an unreadable file with its reason.
    QFile file(folder.File("odd.in"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("DetectorType = COAXIAL\r\nM_DC_Crystal.Nmaterials = 1\r\nM_DC_Crystal.Name[0] = Kryptonite\r\n");
    file.close();
    recorder.Clear();
    // An unknown component does not fail the import; it returns true and only reports the name.
    ASSERT_TRUE(s->Import(folder.File("odd.in")));
    ASSERT_EQ(recorder.Messages().size(), 1u);
    EXPECT_EQ(recorder.Messages()[0].Text, "Материал \"Kryptonite\" не найден.");
    // A damaged file naming a thousand unknown components: the first ten by name, and one message
    // counting the others.
    QByteArray many = "DetectorType = COAXIAL\r\nM_DC_Crystal.Nmaterials = 1000\r\n";
    // The names repeat after 25, but each entry counts: ten are reported by name, "Stuff 0" to
    // "Stuff 9", and the eleventh message gives 1000 − 10 = 990, not the number of distinct names
    // left.
    for (int k = 0; k < 1000; ++k)
        many += QStringLiteral("M_DC_Crystal.Name[%1] = Stuff %2\r\n").arg(k).arg(k % 25).toLatin1();
    // Opening for writing alone truncates the file, so nothing of the Kryptonite text remains.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(many);
    file.close();
    recorder.Clear();
    ASSERT_TRUE(s->Import(folder.File("odd.in")));
    ASSERT_EQ(recorder.Messages().size(), 11u);
    EXPECT_EQ(recorder.Messages()[9].Text, "Материал \"Stuff 9\" не найден.");
    EXPECT_EQ(recorder.Messages()[10].Text, "Не найдено ещё компонентов: 990.");
    EXPECT_FALSE(s->Import(folder.File("none.in")));
    EXPECT_EQ(recorder.Messages().back().Caption, "Bovral: Ошибка");
}

TEST_F(BovralSessionTest, AMaterialAcceptedInTheLayerEditorEnablesSave)
{
    auto s = Start({});
    s->FirstActivation();
    MatWorking lead;
    // The material is looked up by its English name, while the layer below is checked by its
    // Russian one. The lookup result is dereferenced unchecked, so the library must contain
    // "Lead".
    lead.AddComponent(s->Library().Material(*s->Library().FindByName("Lead")), 1.0);
    s->AcceptLayerMaterial(M_DC_Detector_Cap, lead);
    EXPECT_TRUE(s->Section(TRecordKind::Detector).Modified);
    // Unlike a changed dimension, an accepted material enables Save even for a record not yet
    // stored; Save itself still answers NeedsName.
    EXPECT_TRUE(s->Section(TRecordKind::Detector).SaveEnabled);
    EXPECT_EQ(s->Model().Layer(M_DC_Detector_Cap).LongNameRu, "Свинец");
    EXPECT_EQ(s->Save(TRecordKind::Detector), TSaveOutcome::NeedsName);
    EXPECT_FALSE(s->Section(TRecordKind::Collimator).Modified);
}

TEST_F(BovralSessionTest, ShowingTheCollimatorFitsItToTheDetector)
{
    auto s = Start({});
    s->FirstActivation();
    s->SetDetectorType(DetectorScintillator);
    EXPECT_EQ(s->CommitEdit(FieldT1Hole, "8.25").Outcome, TOutcome::Stored); // < 8.3 − 0.01
    s->SetDetectorType(DetectorCoaxial);
    EXPECT_EQ(s->CommitEdit(Field(DC_DetectorCapDiameter), "8").Outcome, TOutcome::Stored);
    // The hole of 8.25 was accepted against the scintillator's 8.3, but the coaxial cap is now 8,
    // so the hole is wider than the detector. Fitting brings it down to 7.9, which is 0.1 below
    // the cap.
    s->FitCollimator();
    EXPECT_NEAR(s->Model().Collimator[T1_CollHoleDiameter], 7.9, 1e-12);
}

} // namespace
