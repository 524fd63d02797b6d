// The properties of calibration data: lists from the sections and the measurement, Apply that
// checks every field before writing any, remembered values, the entry and view modes; the
// point-of-measurement frame and the editable owner-drawn combo box.

#include "DovazDialogTestData.h"
#include "DovazTestSupport.h"

#include "EfNuclProperties.h"
#include "EfNuclPropertiesForm.h"
#include "DialogExits.h"
#include "IniFile.h"
#include "LComboBoxEdit.h"
#include "LEfficiency.h"
#include "LMeasPointFrm.h"
#include "Screenshots.h"
#include "TypeIntoBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTest>

using namespace dovaz;

namespace {

class EfNuclProperties : public dovaztest::DovazFixture {
protected:
    // Declared before session, so it is destroyed after it: the directory the sections were read
    // from outlives the session that holds them.
    QTemporaryDir data;
    std::unique_ptr<TDovazSession> session;

    void SetUp() override
    {
        // The base fixture is set up first, since the session is then made with its NewSession.
        DovazFixture::SetUp();
        session = NewSession();
        auto doc = dialogtest::SectionDocument(data);
        effreg::TEffEngine& e = session->Engine();
        // All sections start with the same distance, point and side, and with -1 for a volume and
        // density not given. The values are set before the move, which leaves doc's pointers null.
        for (auto& s : doc->EffNuclideList) {
            s->CommonData.Distance = 10;
            s->CommonData.Volume = -1;
            s->CommonData.Density = -1;
            s->POM.SetName("Shelf");
            s->POM.SetSide("top");
            s->POM.SetX(1);
            e.EffNuclideList.push_back(std::move(s));
        }
        // Only the second section differs, so the tests get exactly two distances, 10 and 25, and
        // two points, "Shelf" at the top and at the front. This has to follow the loop that fills
        // the list.
        e.EffNuclideList[1]->CommonData.Distance = 25;
        e.EffNuclideList[1]->POM.SetSide("front");
        e.CommonData.Detector = efftest::Detector;
        e.CommonData.Geometry = efftest::Geometry;
        e.DetectorList = QStringList{efftest::Detector};
        e.GeometrList = QStringList{efftest::Geometry};
        // With no real material on offer, a thickness above 0 has nothing to belong to; the tests
        // of the refused combination depend on this.
        e.MaterialList = QStringList{NotEssential};
        e.ValidMaterial = QStringList{NotEssential};
        e.ValidDetector = QStringList{efftest::Detector};
        e.ValidGeometry = QStringList{efftest::Geometry};
    }

    // A copy of the section's values that Apply could change. The defaulted comparison goes
    // through every member and compares the doubles exactly, so a new property that Apply writes
    // should be added here too, or a partial write of it would go unnoticed.
    struct TState
    {
        QString Name, Detector, Geometry, Pom;
        double Volume, Density, Distance, Thick, DThick;
        bool operator==(const TState&) const = default;
    };
    TState State(int i) const
    {
        const effreg::TSection& s = *session->Engine().EffNuclideList[i];
        return {s.SectName, s.CommonData.Detector, s.CommonData.Geometry, s.POM.SaveToString(), s.CommonData.Volume,
                s.CommonData.Density, s.CommonData.Distance, s.Thick, s.DThick};
    }
    // The logic and the form pick a section by its SectNo, not by its place in the list, so the
    // tests translate the index here.
    int SectNo(int i) const { return session->Engine().EffNuclideList[i]->SectNo; }
};

} // namespace

TEST_F(EfNuclProperties, ApplyChecksEveryFieldBeforeItWritesAny)
{
    struct Case
    {
        const char* Name;
        // Serves twice: the field that gets the bad text, and the field Apply has to name in its
        // refusal.
        TPropField Field;
        QString Text;
        // Whether the refusal also asks for the advanced part to be shown. It is expected only for
        // a thickness without a material, where the number itself is valid and the combination is
        // wrong.
        bool Advanced;
    };
    const Case cases[] = {
        {"distance not a number", pfDistance, NotEssential, false},
        {"thickness not a number", pfThick, "abc", false},
        {"error not a number", pfDThick, "1,5,", false},
        {"volume word with a capital", pfVolume, "Not essential", false},
        {"empty density", pfDensity, "", false},
        {"empty detector", pfDetector, "", false},
        {"thickness without material", pfThick, "0.5", true},
        {"negative volume", pfVolume, "-5", false},
        {"zero density", pfDensity, "0", false},
        {"negative distance", pfDistance, "-2", false},
        {"negative thickness error", pfDThick, "-0.1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TState before = State(0);
        // The stored strings are copied whole, so a value remembered before the refusal would show
        // up as a difference.
        const QStringList recentBefore = session->Ini().GetStrings();
        // A new logic for each case, so that no text from the case before is left in a field.
        TNuclPropLogic logic(*session);
        logic.FillSection(SectNo(0), &session->Ini());
        // Other fields changed too: none of them may be written.
        logic.TakeText(pfGeometry, "Typed geometry");
        logic.TakeText(pfVolume, "500");
        // Taken last, so that in the volume cases the bad text replaces the valid 500 typed just
        // above.
        logic.TakeText(c.Field, c.Text);
        // The real settings are passed, not null, because only then could a refused Apply have
        // remembered something.
        const TPropApply r = logic.Apply(TMeasurementPoint(), &session->Ini());
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.Field, c.Field);
        EXPECT_EQ(r.ShowAdvanced, c.Advanced);
        EXPECT_FALSE(r.Message.isEmpty());
        EXPECT_EQ(State(0), before);
        EXPECT_EQ(session->Ini().GetStrings(), recentBefore) << "not even a remembered value";
    }
    // -1 still says "not given" and is taken; OK follows the same rule while typing.
    struct Typed
    {
        TPropField Field;
        const char* Text;
        bool Ok;
    };
    // The lower limit depends on the field: 0 is refused as a volume but accepted as a distance.
    // -1 passes for the volume although -5 is refused above, and 1e400 is beyond the range of a
    // double, so it does not count as a number.
    for (const Typed& t : {Typed{pfVolume, "-1", true}, Typed{pfVolume, "0", false}, Typed{pfVolume, "0.5", true},
                           Typed{pfDistance, "0", true}, Typed{pfDistance, "-0.5", false}, Typed{pfDensity, "1e400", false}})
        EXPECT_EQ(TNuclPropLogic::Acceptable(t.Field, t.Text), t.Ok) << t.Text;
    TNuclPropLogic logic(*session);
    logic.FillSection(SectNo(0), &session->Ini());
    // The material stays at "not essential", so 0.5 is refused for the combination and not as a
    // number.
    logic.TakeText(pfThick, "0.5");
    EXPECT_EQ(logic.Apply(TMeasurementPoint(), nullptr).Message,
              "Invalid combination of the \"Material\" and \"Thick, mm\".\n\r Set zero \"Thick, mm\" or select material.");
    // The reasons speak the interface language.
    session->Settings.Language = QStringLiteral("Russian");
    // The same logic answers in the new language, so the language is read when Apply runs and not
    // kept from when the logic was built.
    EXPECT_EQ(logic.Apply(TMeasurementPoint(), nullptr).Message,
              "Недопустимое сочетание \"Материал\" и \"Толщина, мм\".\n\r Задайте нулевую \"Толщина, мм\" или выберите "
              "материал.");
    // The thickness of 0.5 is still in place, yet the message is now about the distance: the
    // single fields are checked before the combination of material and thickness.
    logic.TakeText(pfDistance, "-2");
    EXPECT_EQ(logic.Apply(TMeasurementPoint(), nullptr).Message, "\"-2\" не является числом от 0 и больше.");
}

TEST_F(EfNuclProperties, ApplyWritesTheSectionAndRemembersTypedValues)
{
    TNuclPropLogic logic(*session);
    logic.FillSection(SectNo(0), &session->Ini());
    EXPECT_EQ(logic.OkCaption(), "Apply");
    EXPECT_TRUE(logic.ColorVisible());
    // Each different distance is listed once, however many sections share the 10; the text below
    // is the value of the section being edited.
    EXPECT_EQ(logic.Field(pfDistance).Items, QStringList({"10", "25"}));
    EXPECT_EQ(logic.Field(pfDistance).Text, "10");
    // A volume of -1 is shown as the words "not essential"; the number itself does not appear in
    // the list.
    EXPECT_EQ(logic.Field(pfVolume).Items, QStringList({NotEssential}));
    EXPECT_EQ(logic.Field(pfThick).Text, "0");
    // Two points: the same name on two sides.
    ASSERT_EQ(logic.Points().Count(), 2);
    EXPECT_EQ(logic.PointToSelect(), 0);

    logic.TakeText(pfDetector, "D2");
    logic.TakeText(pfGeometry, "point 10CM"); // in the list but for the case: not remembered
    logic.TakeText(pfDistance, "42.5");
    // The way back: the words are written to the section as -1, which is checked below.
    logic.TakeText(pfVolume, NotEssential);
    logic.TakeText(pfDensity, "1.25");
    logic.SetColor(0x00FF00);
    // Asserted because all checks below read what this call wrote. The empty point passed here
    // replaces the section's "Shelf", so a caller that wants to keep the point has to pass it in.
    ASSERT_TRUE(logic.Apply(TMeasurementPoint(), &session->Ini()).Ok);
    const effreg::TSection& s = *session->Engine().EffNuclideList[0];
    // The section's name is rebuilt from the new detector and geometry, with the typed case kept;
    // the third part was not edited and stays.
    EXPECT_EQ(s.SectName, "[D2;point 10CM;OSGI-4]");
    EXPECT_EQ(s.CommonData.Detector, "D2");
    EXPECT_EQ(s.CommonData.Distance, 42.5);
    EXPECT_EQ(s.CommonData.Volume, -1);
    EXPECT_EQ(s.CommonData.Density, 1.25);
    EXPECT_EQ(s.Nuclide.Color, 0x00FF00u);
    EXPECT_TRUE(s.POM.Name().isEmpty()) << "no point given";
    EXPECT_EQ(s.POM.X(), 0);

    EXPECT_EQ(session->Ini().ReadSection("RecentDetectors"), QStringList{"D2"});
    // 42.5 is remembered because it was not in the list of 10 and 25.
    EXPECT_EQ(session->Ini().ReadSection("RecentDistances"), QStringList{"42.5"});
    EXPECT_TRUE(session->Ini().ReadSection("RecentGeometries").isEmpty());

    // Next time the remembered detector follows the sections' values, not bold.
    TNuclPropLogic next(*session);
    // Another section than the one just changed, so "D2" can only be offered here from the rest of
    // the data or from the settings, not as this section's own detector.
    next.FillSection(SectNo(1), &session->Ini());
    const TPropList& det = next.Field(pfDetector);
    EXPECT_EQ(det.Items.last(), "D2");
    // Bold is the number of leading bold entries. A value below the size leaves at least the last
    // one, the remembered "D2", in plain type.
    EXPECT_LT(det.Bold, det.Items.size());
    EXPECT_EQ(next.Field(pfDistance).Text, "25");
}

TEST_F(EfNuclProperties, EntryModeOffersTheValidValuesAndViewModeOnlyShows)
{
    // Set before FillEntry, which builds its lists from the engine; it makes the measurement's
    // detector differ from the valid one.
    session->Engine().CommonData.Detector = "Measured";
    // The logic writes into this entry when Apply runs, long after FillEntry was given it, so the
    // entry has to outlive the logic.
    TEffEntry entry;
    TNuclPropLogic logic(*session);
    logic.FillEntry(entry, nullptr);
    EXPECT_EQ(logic.OkCaption(), "Ok");
    EXPECT_FALSE(logic.ColorVisible());
    // One valid detector that differs from the measurement's: both listed, the valid one chosen.
    EXPECT_EQ(logic.Field(pfDetector).Items, QStringList({"Measured", efftest::Detector}));
    EXPECT_EQ(logic.Field(pfDetector).Text, efftest::Detector);
    // The sections disagree about the distance: none is chosen, and OK waits for one.
    EXPECT_EQ(logic.Field(pfDistance).Items, QStringList({"10", "25"}));
    EXPECT_TRUE(logic.Field(pfDistance).Text.isEmpty());
    EXPECT_FALSE(logic.OkEnabled());
    // One chosen distance is enough for OK: the other fields were already filled with acceptable
    // values.
    logic.SetText(pfDistance, "25");
    EXPECT_TRUE(logic.OkEnabled());

    TMeasurementPoint p("Shelf");
    p.SetSide("front");
    p.SetZ(3);
    // Null settings are accepted: the entry is written and there is simply nowhere to remember
    // typed values.
    ASSERT_TRUE(logic.Apply(p, nullptr).Ok);
    EXPECT_EQ(entry.Detector(), efftest::Detector);
    EXPECT_EQ(entry.Distance(), 25);
    EXPECT_EQ(entry.Material(), NotEssential);
    // "not essential" reaches the entry as -1, just as it does for a section.
    EXPECT_EQ(entry.Volume(), -1);
    EXPECT_EQ(entry.POM(), p);

    TNuclPropLogic view(*session);
    view.FillView(entry);
    EXPECT_EQ(view.Mode(), TPropMode::View);
    EXPECT_EQ(view.Field(pfDistance).Items, QStringList{"25"});
    EXPECT_EQ(view.Field(pfVolume).Text, NotEssential);
    EXPECT_FALSE(view.OkEnabled());
    // 25 is a valid distance and enabled OK in entry mode, so it is the view mode alone that keeps
    // OK disabled and makes Apply refuse.
    view.SetText(pfDistance, "25");
    EXPECT_FALSE(view.OkEnabled());
    EXPECT_FALSE(view.Apply(p, nullptr).Ok);
}

// The properties of a section, a field changed and the dialog left by every road: saved, asked
// about, refused on its field or kept, never dropped without a word.
TEST_F(EfNuclProperties, NoRoadOutOfTheDialogDropsAChangeSilently)
{
    // The lambda builds a new form on each call, so every way out can start from an unedited
    // dialog. It captures the fixture by reference, so the cases may be used only within this
    // test.
    const std::vector<suite::test::TDialogCase> cases = {
        {"section properties",
         [&] {
             auto form = std::make_unique<TFrmNuclProp>(*session);
             form->ShowSection(SectNo(0));
             return form;
         },
         "btnOk", nullptr, {{"cbbDistance"}, {"cbbGeometry"}}},
    };
    suite::test::ExpectNoChangeDroppedSilently(cases);
}

TEST_F(EfNuclProperties, TheFormMarksARefusedFieldAndShowsThePoint)
{
    TFrmNuclProp form(*session);
    form.ShowSection(SectNo(0));
    EXPECT_FALSE(form.AdvancedShown());
    EXPECT_EQ(form.findChild<QPushButton*>("btnOk")->text(), "Apply");
    auto* thick = form.findChild<QComboBox*>("cbbThick");
    // The same refused combination as in the logic's test: a valid thickness while the material is
    // "not essential".
    thick->setEditText("0.5");
    EXPECT_FALSE(form.ApplyClicked());
    EXPECT_TRUE(form.AdvancedShown()) << "the warning shows the advanced part";
    EXPECT_FALSE(thick->styleSheet().isEmpty()) << "the refused field is marked";
    // Asserted, since the next line reads the first message and would run past the end of an empty
    // list.
    ASSERT_EQ(messages->Messages().size(), 1u);
    EXPECT_EQ(messages->Messages()[0].Caption, "Dovazovizi");

    // With a thickness of 0 the combination is valid again, so the second attempt goes through and
    // writes the new detector.
    thick->setEditText("0");
    form.findChild<QComboBox*>("cbbDetector")->setEditText("D9");
    EXPECT_TRUE(form.ApplyClicked());
    EXPECT_EQ(session->Engine().EffNuclideList[0]->CommonData.Detector, "D9");
    EXPECT_EQ(session->Engine().EffNuclideList[0]->POM.Name(), "Shelf") << "the selected point stays";
}

TEST(MeasurementPointFrame, PointsFillSelectAndTrackEdits)
{
    // One point means one name and one side, so there is nothing to choose between and both boxes
    // report themselves as simple.
    TMeasurementPointList one;
    TMeasurementPoint a("Shelf");
    a.SetSide("top");
    a.SetX(1.5);
    one.Add(a);
    TMeasurementPointFrame frame;
    frame.FillPoints(&one);
    EXPECT_TRUE(frame.NameIsSimple());
    EXPECT_TRUE(frame.SideIsSimple());

    TMeasurementPointList list;
    list.Add(a);
    TMeasurementPoint b("Table");
    // Equal to the first point's "top" except for the case. The side box treats the two as the
    // same side, so selecting this point shows entry 0 there.
    b.SetSide("TOP");
    b.SetY(2);
    list.Add(b);
    TMeasurementPoint unnamed;
    unnamed.SetSide("side");
    unnamed.SetZ(7);
    list.Add(unnamed);
    // Refilling the same frame replaces the earlier points. Two names, "Shelf" and "Table", make
    // the name box a real choice, and filling by itself does not count as a change.
    frame.FillPoints(&list);
    EXPECT_FALSE(frame.NameIsSimple());
    EXPECT_FALSE(frame.Change());

    frame.SelectItem(1);
    EXPECT_EQ(frame.SelectedPoint(), 1);
    EXPECT_EQ(frame.findChild<QComboBox*>("cbbMeasPointSide")->currentIndex(), 0) << "the first equal side";
    // Only the second point has Y at 2, so the coordinates follow the selected point even though
    // its side is shown by the first point's entry.
    EXPECT_EQ(frame.Point().Y(), 2);
    // A selection made from code counts as a change too, unlike filling the list.
    EXPECT_TRUE(frame.Change());

    // Moves Y from 2 to 4, which matches no point in the list, so the frame gives up its selection
    // and reports -1.
    frame.findChild<QDoubleSpinBox*>("edtY")->setValue(4);
    EXPECT_EQ(frame.SelectedPoint(), -1) << "edited: no longer a listed point";
    frame.SelectItem(0);
    EXPECT_EQ(frame.SelectedPoint(), 0);
    EXPECT_EQ(frame.Point(), a);

    // A point without a name clears the box, and the values still show.
    frame.SelectItem(2);
    EXPECT_FALSE(frame.Checked());
    EXPECT_EQ(frame.findChild<QDoubleSpinBox*>("edtZ")->value(), 7);
    EXPECT_FALSE(frame.findChild<QComboBox*>("cbbMeasPointName")->isEnabled());
    EXPECT_TRUE(frame.Point().Name().isEmpty());
    // The list holds three points, so 5 is out of range. The call is ignored, and the box stays
    // cleared from the unnamed point before.
    frame.SelectItem(5); // beyond the names: nothing
    EXPECT_FALSE(frame.Checked());

    frame.SelectItem(0);
    frame.SetReadOnly(true);
    // A spin box can be read-only and still show its value clearly, but QCheckBox has no such
    // state and is disabled instead. The point can still be read from the frame.
    EXPECT_TRUE(frame.findChild<QDoubleSpinBox*>("edtX")->isReadOnly());
    EXPECT_FALSE(frame.findChild<QCheckBox*>("chkMeasurementpoint")->isEnabled());
    EXPECT_EQ(frame.Point(), a);
}

// A coordinate typed beyond +-1e6 is refused with the axis and the limit named in the frame's
// language: the coordinate keeps its value and the point counts as unchanged.
TEST(MeasurementPointFrame, CoordinatesBeyondTheirLimitsAreRefusedWithTheLimitNamed)
{
    // X and Z go over the upper limit and Y under the lower one, so both wordings of the message
    // are covered.
    const struct
    {
        const char* Box;
        const char* Typed;
        const char* En;
        const char* Ru;
    } cases[] = {
        {"edtX", "2000000", "X: 2000000 is more than the largest value allowed here, 1000000.",
         "X: 2000000 больше наибольшего допустимого здесь значения, 1000000."},
        {"edtY", "-1500000", "Y: -1500000 is less than the smallest value allowed here, -1000000.",
         "Y: -1500000 меньше наименьшего допустимого здесь значения, -1000000."},
        {"edtZ", "12345678", "Z: 12345678 is more than the largest value allowed here, 1000000.",
         "Z: 12345678 больше наибольшего допустимого здесь значения, 1000000."},
    };
    TMeasurementPointList list;
    TMeasurementPoint a("Shelf");
    a.SetX(1.5);
    a.SetY(-2);
    a.SetZ(3);
    list.Add(a);
    // The list is shared by all six runs, while the recorder and the frame are new in each, so one
    // run's warning cannot be counted in the next.
    for (const bool russian : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Box) + (russian ? " ru" : " en"));
            TMessageRecorder messages;
            TMeasurementPointFrame frame(nullptr, russian);
            frame.FillPoints(&list);
            frame.SelectItem(0);
            // The frame is shown and its events are handled first, so that the typing reaches a
            // visible box as it would from a user.
            frame.show();
            QCoreApplication::processEvents();
            auto* box = frame.findChild<QDoubleSpinBox*>(QString::fromLatin1(c.Box));
            // A failed assertion leaves the whole test and not just this case, but without the box
            // the typing below would use a null pointer.
            ASSERT_TRUE(box);
            suite::test::TypeIntoBox(*box, QString::fromLatin1(c.Typed));
            EXPECT_TRUE(suite::test::OneWarning(messages, russian ? QStringLiteral("Внимание") : QStringLiteral("Attention"),
                                                QString::fromUtf8(russian ? c.Ru : c.En)));
            EXPECT_EQ(frame.Point(), a);
            // An accepted edit would have given -1 here; the refused one keeps both the old
            // coordinate and the selection.
            EXPECT_EQ(frame.SelectedPoint(), 0) << "a refused number changes nothing";
        }
}

TEST(ComboBoxEdit, AcceptsTypingAndDrawsItsItemsThroughTheHandler)
{
    TComboBoxEdit combo;
    combo.addItems({"10", "25", "not essential"});
    std::vector<int> drawn;
    // The handler notes only the row it was called for and paints nothing. It holds drawn by
    // reference, so drawn has to exist for as long as the popup can be painted.
    combo.OnDrawItem = [&](QPainter&, const QStyleOptionViewItem&, int index, const QString&) { drawn.push_back(index); };
    combo.show();
    combo.setEditText("42.5");
    EXPECT_EQ(combo.currentText(), "42.5");
    combo.showPopup();
    QApplication::processEvents();
    // Painting is normally left to the event loop; repaint forces it now, while the popup is still
    // open, so the rows are drawn before the check.
    combo.view()->viewport()->repaint();
    combo.hidePopup();
    // A row may be painted more than once and in any order. Sorting puts repeats side by side,
    // which std::unique needs: 0, 1, 2, 0, 1 becomes 0, 0, 1, 1, 2 and then 0, 1, 2.
    std::sort(drawn.begin(), drawn.end());
    drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
    EXPECT_EQ(drawn, (std::vector<int>{0, 1, 2}));
}

TEST(Screenshots, DovazoviziProperties)
{
    SUITE_SCREENSHOTS_OR_SKIP();
    for (const char* language : {"en", "ru"}) {
        dialogtest::ScreenshotSession shot(language);
        QTemporaryDir& dir = shot.Dir;
        TDovazSession& session = shot.Session;
        auto doc = dialogtest::SectionDocument(dir);
        for (auto& s : doc->EffNuclideList) {
            s->POM.SetName("Shelf 1");
            s->POM.SetSide("top");
            session.Engine().EffNuclideList.push_back(std::move(s));
        }
        session.Engine().DetectorList = QStringList{efftest::Detector};
        session.Engine().GeometrList = QStringList{efftest::Geometry};
        TFrmNuclProp form(session);
        // The number is read from the session's list, because the pointers in doc are null once
        // the sections have been moved.
        form.ShowSection(session.Engine().EffNuclideList[0]->SectNo);
        EXPECT_FALSE(suite::test::SaveScreenshot(form, "Dovazovizi", "Properties", language).isEmpty());
        // The same form is used again, so the second picture differs from the first only by the
        // advanced part that this click opens.
        form.findChild<QPushButton*>("btnAdvanced")->click();
        EXPECT_FALSE(suite::test::SaveScreenshot(form, "Dovazovizi", "PropertiesAdvanced", language).isEmpty());
    }
}
