// The main window's logic without the window: the calculation of sections from the measured
// lines with its questions, the filters, the zones and the curve, and undo / redo restoring the
// exact document.
#include "DovazDocumentCompare.h"
#include "DovazTestSupport.h"

#include "DovazMainActions.h"
#include "BinaryStream.h"
#include "Clipboard.h"
#include "LEfficiency.h"
#include "ResultStream.h"

#include <cmath>

using namespace dovaz;

namespace {

// Scripted answers to the calculation's questions.
struct ScriptedQuestions : ICalcQuestions {
    std::optional<double> weight;
    TGeometryAnswer geometry = TGeometryAnswer::FromSpectrum;
    bool geometryAlways = true;
    TReplaceAnswer replace = TReplaceAnswer::Add;
    bool continueWithoutCorrection = true;
    // The weight and geometry questions share one counter, while replacement and correction have
    // their own, so a test can tell a question asked once for a calculation from one asked for
    // each section.
    int asked = 0, replaceAsked = 0, correctionAsked = 0;
    std::optional<double> AskWeight() override { ++asked; return weight; }
    TGeometryAnswer AskGeometry(bool& always) override
    {
        ++asked;
        // An output of the question: false means that the answer is to be used from now on without
        // asking again.
        always = geometryAlways;
        return geometry;
    }
    TReplaceAnswer AskReplace(const QString&, const QString&) override
    {
        ++replaceAsked;
        return replace;
    }
    bool AskContinueWithoutCorrection() override
    {
        ++correctionAsked;
        return continueWithoutCorrection;
    }
};

class DovazMainActions : public dovaztest::DovazFixture {
protected:
    // The actions work on this session by reference, so the session is declared first and outlives
    // them. TearDown keeps the same order and lets both go before the base fixture is taken down.
    std::unique_ptr<TDovazSession> session;
    std::unique_ptr<TMainActions> actions;
    ScriptedQuestions questions;
    QString src;

    void SetUp() override
    {
        DovazFixture::SetUp();
        src = Path("sources.src");
        efftest::WriteSourceFile(src);
        session = NewSession();
        // The measured document replaces the empty one before the source file is loaded and before
        // the actions are created, so the actions start from a session that is already complete.
        session->ReplaceEngine(efftest::MeasuredDocument(src, QString()));
        ASSERT_TRUE(session->Engine().LoadSRCFile());
        actions = std::make_unique<TMainActions>(*session);
        actions->SetQuestions(&questions);
    }
    void TearDown() override
    {
        actions.reset();
        session.reset();
        DovazFixture::TearDown();
    }
    // Fetched from the session on each use, because undo, redo and loading may put another engine
    // in place. A reference kept across such a call could be left pointing to the old one.
    effreg::TEffEngine& Doc() { return session->Engine(); }

    // Counts the measured lines that carry this name, whether or not a section has taken them,
    // which gives the full number a section should hold.
    int CountLines(const QString& nuclide)
    {
        int n = 0;
        for (const auto& l : Doc().NuclLinesList)
            n += l->NuclName == nuclide ? 1 : 0;
        return n;
    }
};

TEST_F(DovazMainActions, ASourceBecomesOneSectionPerNuclideAndIsNotCalculatedTwice)
{
    ASSERT_TRUE(actions->CalculateFromSource(efftest::SetName, efftest::SourceName));
    effreg::TEffEngine& e = Doc();
    ASSERT_EQ(e.EffNuclideList.size(), 4u);
    QStringList names;
    // A set drops duplicates, so its size equals the number of sections only if the section
    // numbers are distinct.
    std::set<int> numbers;
    for (const auto& s : e.EffNuclideList) {
        names << s->Nuclide.NuclName;
        numbers.insert(s->SectNo);
        EXPECT_EQ(s->SectName, QStringLiteral("[%1;%2;%3]").arg(efftest::Detector, efftest::Geometry, efftest::SourceName));
        // Group 1 is that of the absolute sections; relative ones get higher numbers, as the
        // manual calculation below shows.
        EXPECT_EQ(s->Nuclide.RelativeNucl, 1);
        EXPECT_GT(s->Nuclide.Activity, 0);
        EXPECT_EQ(static_cast<int>(s->Nuclide.LinesList.size()), CountLines(s->Nuclide.NuclName));
    }
    names.sort();
    EXPECT_EQ(names, QStringList({"Am-241", "Co-60", "Cs-137", "Eu-152"}));
    EXPECT_EQ(numbers.size(), 4u);
    EXPECT_EQ(*e.GeometrList, QStringList{efftest::Geometry});
    EXPECT_EQ(*e.ValidGeometry, QStringList{efftest::Geometry});
    EXPECT_TRUE(session->HasUndo());

    // The same source again: every line is in a section already; nothing, and no message.
    messages->Clear();
    // False without a message, unlike a source with no data at all, which is reported. Having
    // already used the lines is not an error.
    EXPECT_FALSE(actions->CalculateFromSource(efftest::SetName, efftest::SourceName));
    EXPECT_EQ(e.EffNuclideList.size(), 4u);
    EXPECT_TRUE(messages->Texts().isEmpty()) << messages->Texts().join('\n').toStdString();

    // A deleted section frees its lines; the new section gets a number never used before.
    const int deleted = e.EffNuclideList[1]->SectNo;
    const QString nuclide = e.EffNuclideList[1]->Nuclide.NuclName;
    actions->DeleteSection(deleted);
    ASSERT_EQ(e.EffNuclideList.size(), 3u);
    ASSERT_TRUE(actions->CalculateFromSource(efftest::SetName, efftest::SourceName));
    ASSERT_EQ(e.EffNuclideList.size(), 4u);
    // Only the freed nuclide is calculated again. Its section goes to the end of the list, not
    // back to its old second place.
    EXPECT_EQ(e.EffNuclideList.back()->Nuclide.NuclName, nuclide);
    std::set<int> after;
    for (const auto& s : e.EffNuclideList)
        after.insert(s->SectNo);
    EXPECT_EQ(after.size(), 4u) << "numbers stay distinct after deletions";
}

// A Russian interface asks and tells in Russian, the reasons the program gives included.
TEST_F(DovazMainActions, MessagesFollowTheInterfaceLanguage)
{
    TMemoryClipboard clipboard; // empty
    struct Case {
        const char* language;
        const char* noData;      // a source without data: the text's start
        const char* hint;        // its hint about "Identify lines"
        const char* nothingPasted;
    };
    const Case cases[] = {
        {"English", "There is no data to calculate the efficiency registration with the selected source 'Nobody'!",
         "\"Option\" -> \"Preferences\" -> \"Effitsientsy calculation\" -> \"Identify lines\".",
         "Nothing was pasted: the clipboard holds no efficiency sections (it holds no text)."},
        {"Russian", "Нет данных для расчёта регистрации эффективности по выбранному источнику 'Nobody'!",
         "\"Настройки\" -> \"Параметры...\" -> \"Расчёт эффективности\" -> \"Идентифицировать линии\".",
         "Ничего не вставлено: в буфере обмена нет секций эффективности (в нём нет текста)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        session->Settings.Language = QString::fromUtf8(c.language);
        // With identification switched off the message closes with the hint naming that option.
        // Only the start and the end of the text are compared, so the part between them is left
        // open.
        session->Settings.IdentifyLines = false;
        messages->Clear();
        EXPECT_FALSE(actions->CalculateFromSource(efftest::SetName, QStringLiteral("Nobody")));
        EXPECT_FALSE(actions->PasteSections());
        ASSERT_EQ(messages->Messages().size(), 2u);
        EXPECT_EQ(messages->Messages()[0].Caption, session->Tr(AttentionCaption));
        EXPECT_TRUE(messages->Texts()[0].startsWith(QString::fromUtf8(c.noData))) << messages->Texts()[0].toStdString();
        EXPECT_TRUE(messages->Texts()[0].endsWith(QString::fromUtf8(c.hint))) << messages->Texts()[0].toStdString();
        EXPECT_EQ(messages->Texts()[1], QString::fromUtf8(c.nothingPasted));
    }
    // The loop ended with Russian, and the setting is still in force here.
    EXPECT_EQ(session->Tr(AttentionCaption), QStringLiteral("Внимание"));
}

TEST_F(DovazMainActions, TheEnginesCodesAreAnsweredWithMessagesAndQuestions)
{
    // Nothing to calculate: the message names the source in single quotes.
    EXPECT_FALSE(actions->CalculateFromSource(efftest::SetName, QStringLiteral("Nobody")));
    ASSERT_EQ(messages->Texts().size(), 1);
    EXPECT_TRUE(messages->Texts()[0].contains("'Nobody'"));
    EXPECT_TRUE(Doc().EffNuclideList.empty());

    // Another geometry: cancelled, nothing is built and no line stays identified.
    Doc().CommonData.Geometry = QStringLiteral("Marinelli");
    questions.geometry = ICalcQuestions::TGeometryAnswer::Cancel;
    EXPECT_FALSE(actions->CalculateFromSource(efftest::SetName, efftest::SourceName));
    EXPECT_TRUE(Doc().EffNuclideList.empty());
    // Lines are identified on the way to the question, so a cancel has to undo that as well.
    // Otherwise they would stay marked without belonging to a section.
    for (const auto& l : Doc().NuclLinesList)
        EXPECT_FALSE(l->IfIdent);

    // "From etalons file" without "always show": the set's geometry, and no question next time.
    questions.geometry = ICalcQuestions::TGeometryAnswer::FromSourceFile;
    questions.geometryAlways = false;
    questions.asked = 0;
    ASSERT_TRUE(actions->CalculateFromSource(efftest::SetName, efftest::SourceName));
    EXPECT_EQ(questions.asked, 1);
    // The driver stores the chosen geometry as its setting, so the next calculation finds the
    // answer there and does not ask.
    EXPECT_EQ(actions->Driver().DiffGeometry, 3);
    for (const auto& s : Doc().EffNuclideList) {
        EXPECT_EQ(s->CommonData.Geometry, efftest::Geometry);
        EXPECT_TRUE(s->SectName.contains(efftest::Geometry));
    }
    // Gives the lines back. Without it the second calculation would find them all in sections,
    // return false and never reach the point where the question could be asked.
    Doc().ResetIdentification();
    ASSERT_TRUE(actions->CalculateFromSource(efftest::SetName, efftest::SourceName));
    EXPECT_EQ(questions.asked, 1) << "not asked again";
}

TEST_F(DovazMainActions, CancellingAReplacementGivesBackOnlyThisCallsLines)
{
    ASSERT_TRUE(actions->CalculateFromSource(efftest::SetName, efftest::SourceName));
    ASSERT_EQ(Doc().EffNuclideList.size(), 4u);
    // The Cs-137 lines free again (as for a second measurement of them): their section exists.
    for (const auto& l : Doc().NuclLinesList)
        if (l->NuclName == "Cs-137")
            l->AddToEff = false;
    questions.replace = ICalcQuestions::TReplaceAnswer::Cancel;
    EXPECT_FALSE(actions->CalculateFromSource(efftest::SetName, efftest::SourceName));
    // One question only: the other three nuclides have no free lines, so their sections are not
    // touched.
    EXPECT_EQ(questions.replaceAsked, 1);
    EXPECT_EQ(Doc().EffNuclideList.size(), 4u);
    // Only this call's lines are given back; the lines of the other sections stay theirs, so the
    // next calculation builds no second section of them.
    for (const auto& l : Doc().NuclLinesList)
        if (l->NuclName != "Cs-137" && !l->NuclName.isEmpty()) {
            // If a cancel cleared the flag on every line, the next calculation would build the
            // other three nuclides a second time and give eight sections instead of five.
            EXPECT_TRUE(l->AddToEff) << l->NuclName.toStdString();
        }
    questions.replace = ICalcQuestions::TReplaceAnswer::Add;
    ASSERT_TRUE(actions->CalculateFromSource(efftest::SetName, efftest::SourceName));
    ASSERT_EQ(Doc().EffNuclideList.size(), 5u);
    EXPECT_EQ(Doc().EffNuclideList.back()->Nuclide.NuclName, "Cs-137");
    // Removes the second Cs-137 section, so the replacement below starts with one section for each
    // nuclide.
    Doc().DeleteNuclide(Doc().EffNuclideList.back()->SectNo);

    // Replace: the old section goes, the new one takes its number.
    for (const auto& l : Doc().NuclLinesList)
        l->AddToEff = false;
    const int firstNo = Doc().EffNuclideList.front()->SectNo;
    questions.replaceAsked = 0;
    questions.replace = ICalcQuestions::TReplaceAnswer::Replace;
    ASSERT_TRUE(actions->CalculateFromSource(efftest::SetName, efftest::SourceName));
    EXPECT_EQ(Doc().EffNuclideList.size(), 4u);
    std::set<int> numbers;
    for (const auto& s : Doc().EffNuclideList)
        numbers.insert(s->SectNo);
    // The first section was replaced, yet its number is still in use, so the number passes from
    // the old section to the new one. Four distinct numbers also show that none was given twice.
    EXPECT_TRUE(numbers.contains(firstNo));
    EXPECT_EQ(numbers.size(), 4u);
    EXPECT_EQ(questions.replaceAsked, 4);
}

TEST_F(DovazMainActions, ATrueCoincidenceFileWithoutThisDetectorsBlockIsNeverUsedSilently)
{
    // The file holds a block of the same geometry for another detector only.
    const QString tc = Path("tc.txt");
    // The geometry matches on purpose and only the detector differs. A search that went by
    // geometry alone would take this block and change the yield of Co-60.
    efftest::WriteText(tc, QStringLiteral("***\r\nDetectorName=Other\r\nGeometryName=%1\r\n-\r\ntext\r\n\r\n"
                                          "CO-60 7\r\n 1 1173.2280 10 0.1 0.5 1 0.01 1\r\n")
                               .arg(efftest::Geometry));
    Doc().CommonData.TcCorrection = true;
    Doc().CommonData.TcFileName = tc;
    // The library stays as loaded: the other detector's factors are not applied.
    EXPECT_FALSE(Doc().CorrectLibrary());
    // Two libraries are compared: the working one, to which the correction would apply, and the
    // one kept as loaded. The first Co-60 line is read from both.
    double yield = 0;
    for (int i = 0; i < Doc().NuclLibrary->NucCount(); ++i)
        if (Doc().NuclLibrary->GetNuclideByIdx(i)->Name() == "Co-60")
            yield = Doc().NuclLibrary->GetNuclideByIdx(i)->GetNucLine(0).LibYeld;
    double loaded = 0;
    for (int i = 0; i < Doc().NonCorrectNuclLibrary->NucCount(); ++i)
        if (Doc().NonCorrectNuclLibrary->GetNuclideByIdx(i)->Name() == "Co-60")
            loaded = Doc().NonCorrectNuclLibrary->GetNuclideByIdx(i)->GetNucLine(0).LibYeld;
    // Compared exactly, since a value that was not multiplied by any factor must be the very same
    // number.
    EXPECT_EQ(yield, loaded);

    // "No": the section is not built and its lines can be calculated again.
    questions.continueWithoutCorrection = false;
    EXPECT_FALSE(actions->CalculateFromSource(efftest::SetName, efftest::SourceName));
    // Asked once for the whole calculation, not once for each of the four nuclides.
    EXPECT_EQ(questions.correctionAsked, 1);
    EXPECT_TRUE(Doc().EffNuclideList.empty());
    for (const auto& l : Doc().NuclLinesList)
        EXPECT_FALSE(l->AddToEff);
    questions.continueWithoutCorrection = true;
    ASSERT_TRUE(actions->CalculateFromSource(efftest::SetName, efftest::SourceName));
    EXPECT_EQ(Doc().EffNuclideList.size(), 4u);
}

TEST_F(DovazMainActions, ManualLinesTakeTheIdentificationAndRelativeGroups)
{
    // Two lines of Cs-137 and Co-60 identified by hand as if they came unnamed.
    std::vector<effreg::TNuclLine*> chosen;
    for (const auto& l : Doc().NuclLinesList)
        if (std::abs(l->Energy - (661.657 + efftest::EnergyShift)) < 0.01) {
            l->NuclName = QStringLiteral("Undefined");
            // The library energy is set by hand, as a manual identification would do, since the
            // line no longer has a name that would lead to it.
            l->SetLibEnergy(661.657);
            chosen.push_back(l.get());
        }
    ASSERT_EQ(chosen.size(), 1u);
    actions->Driver().ManualySourceName = QStringLiteral("Manual");
    ASSERT_TRUE(actions->CalculateManually(chosen, QStringLiteral("Cs-137"), true, 1000, 5, efftest::AttDate()));
    ASSERT_EQ(Doc().EffNuclideList.size(), 1u);
    const effreg::TSection& s = *Doc().EffNuclideList[0];
    EXPECT_EQ(s.Nuclide.NuclName, "Cs-137");
    EXPECT_EQ(s.SourceName, "Manual");
    EXPECT_EQ(s.Nuclide.RelativeNucl, 2) << "relative: a new group above the highest (1)";
    EXPECT_EQ(s.Thick, 0);
    // The activity typed in is kept in the settings, besides being used for this section.
    EXPECT_DOUBLE_EQ(session->Settings.MActivity, 1000);
}

TEST_F(DovazMainActions, FiltersLetThroughTheTickedValuesOnly)
{
    ASSERT_TRUE(actions->CalculateFromSource(efftest::SetName, efftest::SourceName));
    effreg::TEffEngine& e = Doc();
    // Written straight into the section, so the filter lists know nothing of G2 until they are
    // built again.
    e.EffNuclideList[0]->CommonData.Geometry = QStringLiteral("G2");
    BuildFilterList(e, TFilterKind::Geometry, 1, "English");
    // The two lists are ordered differently. The full list follows the sections, and G2 is in the
    // first of them. The valid list keeps what it had and appends the new value, so G2 comes last.
    EXPECT_EQ(*e.GeometrList, QStringList({"G2", efftest::Geometry}));
    EXPECT_EQ(*e.ValidGeometry, QStringList({efftest::Geometry, "G2"})) << "mode 1 lets a new value through";

    actions->FilterListTicked(TFilterKind::Geometry, {efftest::Geometry});
    for (const auto& s : e.EffNuclideList)
        for (const auto& l : s->Nuclide.LinesList)
            EXPECT_EQ(l->Valid, s->CommonData.Geometry == efftest::Geometry);
    BuildFilterList(e, TFilterKind::Geometry, 2, "English");
    EXPECT_EQ(*e.ValidGeometry, QStringList({efftest::Geometry})) << "mode 2 adds nothing";
    BuildFilterList(e, TFilterKind::Geometry, 0, "English");
    EXPECT_EQ(e.ValidGeometry->size(), 2) << "mode 0 lets everything through";

    // The energy filter acts only while it is on.
    actions->FilterListTicked(TFilterKind::Geometry, *e.GeometrList);
    // Setting the limits alone leaves every line valid; they take effect with the switch below.
    actions->SetEnergyLimits(100, 1000, true);
    for (const auto& s : e.EffNuclideList)
        for (const auto& l : s->Nuclide.LinesList)
            EXPECT_TRUE(l->Valid);
    actions->SetEnergyFilter(true);
    for (const auto& s : e.EffNuclideList)
        for (const auto& l : s->Nuclide.LinesList)
            EXPECT_EQ(l->Valid, l->LibEnergy() >= 100 && l->LibEnergy() <= 1000) << l->LibEnergy();
    // A material without names is shown with this fixed English text, even when Russian is asked
    // for.
    EXPECT_EQ(MaterialDisplayName(TMaterial(), "Russian"), "not essential");
}

TEST_F(DovazMainActions, TheCurveFollowsTheZonesAndPaintingNeedsNoRefit)
{
    ASSERT_TRUE(actions->CalculateFromSource(efftest::SetName, efftest::SourceName));
    TPlotView view;
    // The horizontal axis is the decimal logarithm of energy, the same scale as the zone bounds:
    // 1.6 to 3.3 is about 40 to 2000.
    view.MinX = 1.6;
    view.MaxX = 3.3;
    view.W = 850;
    view.H = 400;
    // The scales are derived from the ranges and the size in pixels, so they are computed after
    // all four fields are set.
    view.ComputeScales();
    // Starts the approximation from a document without zones: one zone is created and the curve is
    // fitted at once.
    actions->ChangeZones(view);
    EXPECT_TRUE(actions->Approximating());
    ASSERT_EQ(Doc().ZonesList.Count(), 1);
    EXPECT_EQ(Doc().EffState, effreg::TEffState::esApprox);
    ASSERT_NE(actions->Curve(), nullptr);
    EXPECT_EQ(actions->Curve()->EntryType(), effCurve);
    EXPECT_GT(actions->ChiSquare(), 0);
    EXPECT_TRUE(actions->ChiSquareText().startsWith(" Chi-square: "));
    EXPECT_GT(actions->ChiSquareText().size(), QStringLiteral(" Chi-square: ").size());

    // A relative section makes it a sewing state: no curve.
    actions->SetRelative(Doc().EffNuclideList[0]->SectNo);
    EXPECT_EQ(Doc().EffState, effreg::TEffState::esSew);
    EXPECT_EQ(actions->Curve(), nullptr);
    actions->SetAbsolute(Doc().EffNuclideList[0]->SectNo);
    EXPECT_EQ(Doc().EffState, effreg::TEffState::esApprox);

    // A zone without points turns the curve into a list of points; its power stays usable.
    Doc().ZonesList.AddZone(0, 3.25, 3.3);
    // The zone was added directly to the list, so the refit has to be requested here.
    actions->DocumentChanged();
    EXPECT_EQ(Doc().ZonesList.GetZone(1)->Power(), 1);
    ASSERT_NE(actions->Curve(), nullptr);
    EXPECT_EQ(actions->Curve()->EntryType(), effValues);

    actions->CancelApproximation();
    EXPECT_EQ(Doc().ZonesList.Count(), 0);
    EXPECT_EQ(Doc().EffState, effreg::TEffState::esNormal);
    EXPECT_FALSE(actions->Approximating());
    // Chi-square is -1 when there is no fit, a value a real fit cannot give.
    EXPECT_EQ(actions->ChiSquare(), -1);
}

} // namespace

namespace {

using dovaztest::ExpectSameDocument;

TEST_F(DovazMainActions, UndoAndRedoRestoreTheExactDocumentAcrossADozenChanges)
{
    TPlotView view;
    view.MinX = 1.6;
    view.MaxX = 3.3;
    view.W = 850;
    view.H = 400;
    view.ComputeScales();
    // Each change below takes one undo step; the document before each is kept for comparison.
    std::vector<std::unique_ptr<effreg::TEffEngine>> before;
    // Copies the document first and runs the change second, so before[i] is the document just
    // ahead of change i. The copy has to be independent of the document, or later changes would
    // show up in it too.
    auto change = [&](const std::function<void()>& f) {
        before.push_back(effreg::TEffEngine::Copy(Doc()));
        f();
    };
    change([&] { actions->CalculateFromSource(efftest::SetName, efftest::SourceName); });
    // Sections are addressed by number throughout, because numbers stay valid when the list
    // changes or when undo puts another document in place.
    const int first = Doc().EffNuclideList[0]->SectNo, second = Doc().EffNuclideList[1]->SectNo;
    change([&] { actions->SetRelative(first); });
    change([&] { actions->SetAbsolute(first); });
    change([&] { actions->EditSectionCell(second, 2, "G2"); });
    change([&] { actions->FilterListTicked(TFilterKind::Geometry, {efftest::Geometry}); });
    change([&] { actions->ApplyUncertaintyFilter(); });
    change([&] { actions->EditSectionCell(second, 4, "HPGe-2"); });
    // Picks the last section with more than two lines, so that deleting one of them leaves a
    // section that still has lines.
    int several = -1;
    for (const auto& s : Doc().EffNuclideList)
        if (s->Nuclide.LinesList.size() > 2)
            several = s->SectNo;
    ASSERT_GE(several, 0);
    // The line is named by its section, energy and efficiency value, not by a pointer, which would
    // not survive a restored document.
    change([&] { actions->DeleteLine(several, Doc().SectionByNo(several)->Nuclide.LinesList[1]->LibEnergy(),
                                     Doc().SectionByNo(several)->Nuclide.LinesList[1]->EffReg()); });
    change([&] { actions->AddZone(view); });
    change([&] { actions->AddZone(view); });
    // A drag is one undo step from begin to end, however many moves it takes. If each move took a
    // step, the count of twelve would not hold.
    change([&] {
        actions->BeginMarkerDrag();
        actions->DragMarker(TMarkerKind::Right, 0, 500, 16, view);
        actions->EndMarkerDrag();
    });
    change([&] { actions->DeleteZone(0); });
    const auto last = effreg::TEffEngine::Copy(Doc());
    EXPECT_EQ(Doc().EffNuclideList.size(), 4u);
    // Two zones were added and one deleted.
    EXPECT_EQ(Doc().ZonesList.Count(), 1);

    // Ten steps back at most: each restores the document as it was before its change.
    ASSERT_EQ(before.size(), 12u);
    // Undo keeps ten steps. Of the changes 0 to 11 the last ten can be taken back, which ends at
    // before[2]; the steps for changes 0 and 1 were pushed out.
    for (int i = 11; i >= 2; --i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(actions->Undo());
        ExpectSameDocument(Doc(), *before[static_cast<std::size_t>(i)]);
    }
    EXPECT_FALSE(actions->Undo()) << "the state before the first two changes is gone";
    // The first zone came with change 8, so before[2] has none and the approximation has to be
    // off.
    EXPECT_FALSE(actions->Approximating()) << "undone to a document without zones";
    // ... and forward again to the last one.
    for (int i = 3; i <= 11; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(actions->Redo());
        ExpectSameDocument(Doc(), *before[static_cast<std::size_t>(i)]);
    }
    ASSERT_TRUE(actions->Redo());
    ExpectSameDocument(Doc(), *last);
    EXPECT_TRUE(actions->Approximating()) << "a document with zones is edited in approximation";
    EXPECT_FALSE(actions->Redo());

    // A new change after an undo loses the redo steps.
    ASSERT_TRUE(actions->Undo());
    // A redo step exists at this point thanks to the undo above. The new change starts another
    // branch, on which that step would no longer fit.
    actions->SetRelative(first);
    EXPECT_FALSE(session->HasRedo());
    // No line is selected after a restore.
    ASSERT_TRUE(actions->Undo());
    for (const auto& s : Doc().EffNuclideList)
        for (const auto& l : s->Nuclide.LinesList)
            EXPECT_FALSE(l->Selected);
}

} // namespace

namespace {

TEST_F(DovazMainActions, SourcesDeclaredByTheSpectrumProgramAreCalculatedWithTheirActivity)
{
    // The spectrum program names the Cs-137 and Co-60 peaks and declares a source for each.
    const auto library = testlib::BuildCalibrationLibrary();
    TSourceStorage declared;
    // The uncertainty is given in the unit of the activity, not in percent: 30 for Cs-137, and 0
    // for Co-60, which stands for an unknown uncertainty and leads to another group below.
    for (const auto& [name, activity, uncertainty] :
         {std::tuple{"Cs-137", 1000.0, 30.0}, std::tuple{"Co-60", 2000.0, 0.0}}) {
        auto set = std::make_unique<TSourceSet>(QString::fromLatin1(name), efftest::Geometry, QString(), -1, -1, 0, 0,
                                                efftest::AttDate(), TActivityUnit::auBq);
        auto source = std::make_unique<TStandartSource>(QString::fromLatin1(name));
        source->AddNuclide(std::make_unique<TSourceNuclide>(QString::fromLatin1(name), activity, uncertainty));
        // Ownership moves inwards out: the nuclide goes to its source, the source to its set and
        // the set to the storage. The local pointers are empty afterwards.
        set->AddSource(std::move(source));
        declared.AddSet(std::move(set));
    }
    // A set without a source is passed over.
    declared.AddSet(std::make_unique<TSourceSet>("Empty", efftest::Geometry, QString(), -1, -1, 0, 0, efftest::AttDate(),
                                                 TActivityUnit::auBq));
    // The measurement only points to the library and the declared sources, so both must live until
    // the stream has been written.
    TResultMeasurement m;
    m.LiveTime = efftest::LiveTime;
    m.RealTime = efftest::RealTime;
    m.Start = efftest::MesStart();
    m.IdWin = efftest::IdWin;
    m.Geometry = efftest::Geometry;
    m.Detector = efftest::Detector;
    m.Library = library.get();
    m.Declared = &declared;
    // The last peak, at 300, has no nuclide. It travels with the measurement but must not end up
    // in a section.
    for (const auto& [nuclide, energy] : {std::pair{"Cs-137", 661.657}, std::pair{"Co-60", 1173.228},
                                          std::pair{"Co-60", 1332.492}, std::pair{"", 300.0}}) {
        TResultPeak p;
        p.Energy = energy;
        p.Area = 1e5;
        p.DArea = 400;
        p.Nuclide = QString::fromLatin1(nuclide);
        m.Peaks.push_back(p);
    }
    TMemoryStream stream;
    WriteResultStream(stream, m, 4);
    // Writing leaves the position at the end of the stream, so it is set back before reading.
    stream.Seek(0);
    QString error;
    ASSERT_TRUE(Doc().LoadResultFromStream(stream, &error)) << error.toStdString();
    // The set without a source is carried over as well, which makes three. It is passed over only
    // when the sections are calculated, giving two.
    ASSERT_EQ(Doc().DeclareSs()->SetsCount(), 3);
    // Taking the measurement clears its mark, so the second call returns false and the same result
    // is not handled twice.
    EXPECT_TRUE(actions->TakeNewMeasurement());
    EXPECT_FALSE(actions->TakeNewMeasurement()) << "once per measurement";

    ASSERT_TRUE(actions->CalculateDeclared());
    ASSERT_EQ(Doc().EffNuclideList.size(), 2u);
    const effreg::TSection& cs = *Doc().EffNuclideList[0];
    EXPECT_EQ(cs.Nuclide.NuclName, "Cs-137");
    EXPECT_EQ(cs.SourceName, "Cs-137");
    EXPECT_DOUBLE_EQ(cs.Nuclide.Activity, 1000);
    EXPECT_DOUBLE_EQ(cs.Nuclide.DActivity, 3) << "30 Bq of 1000 Bq: 3 %";
    const effreg::TSection& co = *Doc().EffNuclideList[1];
    EXPECT_EQ(co.Nuclide.LinesList.size(), 2u);
    // Without a known uncertainty the activity cannot serve as an absolute level, so the section
    // becomes relative, in a group above 1.
    EXPECT_GT(co.Nuclide.RelativeNucl, 1) << "without an activity uncertainty: a group of its own";
    EXPECT_TRUE(session->HasUndo());
}

} // namespace

namespace {

TEST_F(DovazMainActions, EditingASectionsCellsRenamesItAndKeepsTheFilters)
{
    ASSERT_TRUE(actions->CalculateFromSource(efftest::SetName, efftest::SourceName));
    effreg::TSection& s = *Doc().EffNuclideList[0];
    // The detector in this name differs from the one held by the section. After the edit the first
    // part must come from the section and the third, Src1, from the old name, which shows where
    // each part is taken from.
    s.SectName = QStringLiteral("[D1;G1;Src1]");
    actions->EditSectionCell(s.SectNo, 2, "G2");
    EXPECT_EQ(Doc().EffNuclideList[0]->CommonData.Geometry, "G2");
    EXPECT_EQ(Doc().EffNuclideList[0]->SectName, QStringLiteral("[%1;G2;Src1]").arg(efftest::Detector));
    EXPECT_TRUE(Doc().ValidGeometry->contains("G2")) << "a new value is let through";
    // The empty middle part must still count as a part. If it were dropped, Src1 would move to
    // second place and be lost when the name is rebuilt.
    Doc().EffNuclideList[0]->SectName = QStringLiteral("[D1;;Src1]");
    actions->EditSectionCell(s.SectNo, 4, "D1");
    EXPECT_EQ(Doc().EffNuclideList[0]->SectName, "[D1;G2;Src1]");
    // Cells other than geometry, material and detector are not edited.
    actions->EditSectionCell(s.SectNo, 5, "x");
    EXPECT_EQ(Doc().EffNuclideList[0]->SectName, "[D1;G2;Src1]");
    // The same material in another letter case changes nothing (no undo step either).
    Doc().EffNuclideList[0]->CommonData.Material.SetShortNameEn("Water");
    // Remembers that the edits above did leave undo steps. The list is then cleared, so a step
    // found after the next edit could come only from that edit.
    const bool before = session->HasUndo();
    session->ClearUndoRedo();
    // Letter case is ignored in the comparison, and the stored spelling is kept, not replaced by
    // the one typed in.
    actions->EditSectionCell(s.SectNo, 3, "WATER");
    EXPECT_EQ(Doc().EffNuclideList[0]->CommonData.Material.ShortNameEn(), "Water");
    EXPECT_FALSE(session->HasUndo());
    EXPECT_TRUE(before);
}

} // namespace
