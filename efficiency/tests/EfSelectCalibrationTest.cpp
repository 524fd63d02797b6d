// The calibration selection window (choice, colour, deletion that keeps every choice on its entry,
// Cancel restoring the entry shown before) and the warning question's answers.

#include "DovazDialogTestData.h"
#include "DovazTestSupport.h"

#include "EfSelectCalibration.h"
#include "EfSelectCalibrationForm.h"
#include "HeadList.h"
#include "IniFile.h"
#include "LEfficiency.h"
#include "Screenshots.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

using namespace dovaz;

namespace {

// Loads four entries into a session for each test and records what the logic asks of its host, so
// a test can check both the session and the calls.
class EfSelectCalibration : public dovaztest::DovazFixture {
protected:
    std::unique_ptr<TDovazSession> session;
    // Counts the redraws asked for through Host().
    int redraws = 0;
    // Every save-as state passed to the host, in order. The last element is the one in force.
    std::vector<bool> saveAs;

    // Four entries D1..D4 in one calibration file; entries 0 and 2 share detector, geometry and
    // point and differ by distance.
    void SetUp() override
    {
        // The base goes first, since Path() and NewSession() come from it.
        DovazFixture::SetUp();
        TEffEntryList list;
        const char* detectors[] = {"D1", "D2", "D1", "D4"};
        for (int i = 0; i < 4; ++i) {
            auto e = dialogtest::CurveEntry();
            e->SetDetector(QString::fromLatin1(detectors[i]));
            e->SetGeometry(QStringLiteral("G"));
            // The distance is what identifies an entry: 10, 11, 12 and 13 in list order. Detector,
            // geometry and point cannot do it, as entries 0 and 2 share them.
            e->SetDistance(10 + i);
            e->POM().SetName(QStringLiteral("P"));
            e->POM().SetSide(QStringLiteral("top"));
            list.AddEntry(std::move(e));
        }
        // The entries go through a file, so a test can get all four back by opening it again.
        list.SaveEfaFile(Path("four.efa"));
        session = NewSession();
        ASSERT_TRUE(session->OpenEfaFiles({Path("four.efa")}));
        ASSERT_EQ(session->EntryList()->Count(), 4);
    }

    // Both callbacks write to the fixture through this, so a logic built with them must not
    // outlive the test. The order is fixed by the host's fields: redraw first, then save-as.
    TSelectCalibrHost Host()
    {
        return {[this] { ++redraws; }, [this](bool on) { saveAs.push_back(on); }};
    }

    // The entries left, told by their distances in list order. After a deletion this shows exactly
    // which entry went: 10, 11, 13 means entry 2 is gone.
    std::vector<double> Distances() const
    {
        std::vector<double> d;
        for (int i = 0; i < session->EntryList()->Count(); ++i)
            d.push_back(session->EntryList()->GetEffEntry(i)->Distance());
        return d;
    }
};

} // namespace

TEST_F(EfSelectCalibration, RowsAndChoiceFollowTheEntries)
{
    TSelectCalibrLogic logic(*session, Host());
    // Show(false) leaves nothing chosen, so OK is disabled until Choose() is called. With true, as
    // in the tests below, entry 0 is chosen from the start.
    logic.Show(false);
    // Opening the window switches save-as off through the host, and Ok() at the end of the test
    // switches it on again.
    EXPECT_EQ(saveAs, std::vector<bool>{false});
    // Columns are parted by tabs: the number counted from 1, an empty column, then detector,
    // geometry, point and side. The distance is not among them, so entries 0 and 2 differ here
    // only by their number.
    EXPECT_EQ(logic.Rows()[1], "2\t\tD2\tG\tP\ttop");
    EXPECT_FALSE(logic.OkEnabled());
    logic.Choose({1, 3});
    EXPECT_EQ(session->EntryIndexes(), (std::vector<int>{1, 3}));
    EXPECT_TRUE(session->Settings.LoadEfa);
    EXPECT_TRUE(logic.OkEnabled());
    EXPECT_EQ(session->StatusPanels()[0], "Geometry: G");
    // Entry 3 was set up with distance 10 + 3.
    EXPECT_EQ(session->StatusPanels()[1], "Distance, cm: 13") << "the last chosen entry";

    logic.SetColor(3, 0x0000FF);
    // The colour is in the list's entry before Ok() is called.
    EXPECT_EQ(session->EntryList()->GetEffEntry(3)->EfficiencyColor(), 0x0000FF);
    logic.Ok();
    EXPECT_EQ(saveAs.back(), true);
}

TEST_F(EfSelectCalibration, DeletingKeepsEveryChoiceOnItsEntry)
{
    // Shown is the choice held by the session, Selected and Current are the state of the window's
    // list. DeleteEntry has to carry both over to the new numbering.
    struct Case
    {
        const char* Name;
        int Row;
        std::vector<int> Shown, Selected;
        int Current;
        std::vector<double> Left;
        std::vector<int> ShownAfter, SelectedAfter;
        int CurrentAfter;
    };
    const Case cases[] = {
        // The entry before the chosen ones goes: they keep their entries at their new places.
        {"before", 0, {1, 3}, {1, 3}, 0, {11, 12, 13}, {0, 2}, {0, 2}, 0},
        // A chosen entry goes: it leaves the choice, the others stay; the current row moves on to
        // the next entry.
        {"chosen", 1, {1, 3}, {1, 3}, 1, {10, 12, 13}, {2}, {2}, 1},
        // Of two entries with the same detector, geometry and point, exactly the one at the row goes.
        {"same names", 2, {0}, {0}, 2, {10, 11, 13}, {0}, {0}, 2},
        // The last row: the current row becomes the new last.
        {"last", 3, {3}, {3}, 3, {10, 11, 12}, {}, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The case before has deleted an entry from the loaded list. Opening the file again brings
        // back all four, which also requires that a deletion leaves the file alone.
        ASSERT_TRUE(session->OpenEfaFiles({Path("four.efa")}));
        TSelectCalibrLogic logic(*session, Host());
        logic.Show(false);
        logic.Choose(c.Shown);
        // Indexes above the deleted row drop by one, the row itself leaves the choice and lower
        // ones stay: deleting 0 turns {1, 3} into {0, 2}, deleting 1 turns it into {2}. The
        // current row keeps its number unless that lies past the end, so 3 becomes 2 when three
        // rows are left.
        const TAfterDelete after = logic.DeleteEntry(c.Row, c.Selected, c.Current);
        EXPECT_EQ(Distances(), c.Left);
        EXPECT_EQ(session->EntryIndexes(), c.ShownAfter);
        EXPECT_EQ(after.Selected, c.SelectedAfter);
        EXPECT_EQ(after.Current, c.CurrentAfter);
        EXPECT_EQ(logic.Rows().size(), 3);
        // The rows are numbered anew from 1, even when the first one was deleted.
        EXPECT_TRUE(logic.Rows()[0].startsWith("1\t\t"));
    }
}

TEST_F(EfSelectCalibration, CancelPutsBackTheEntryShownBefore)
{
    // The session shows an entry of its own, which is not in the file's list, and has an index set
    // besides. Cancel must bring back both.
    session->SetEntry(dialogtest::CurveEntry());
    session->Entry()->SetDetector("In hand");
    session->SetEntryIndexes({2});
    {
        TSelectCalibrLogic logic(*session, Host());
        // Showing takes the entry out of the session and chooses entry 0. From here on the entry
        // must be kept elsewhere, or Cancel would have nothing to put back.
        logic.Show(true);
        EXPECT_EQ(session->Entry(), nullptr) << "choosing shows the file's entries";
        EXPECT_EQ(session->EntryIndexes(), std::vector<int>{0});
        logic.Cancel();
        ASSERT_NE(session->Entry(), nullptr);
        EXPECT_EQ(session->Entry()->Detector(), "In hand");
        EXPECT_EQ(session->EntryIndexes(), std::vector<int>{2});
    }
    // Without an entry before, Cancel leaves the viewing of entries.
    session->SetEntry(nullptr);
    TSelectCalibrLogic logic(*session, Host());
    logic.Show(true);
    logic.Cancel();
    EXPECT_FALSE(session->Settings.LoadEfa);
}

TEST_F(EfSelectCalibration, TheWindowDeletesTheCurrentRowAndKeepsTheSelection)
{
    TFrmSelectCalibr form(*session, Host());
    form.ShowSelectCalibrForm(true);
    auto* list = form.findChild<THeaderListbox*>("lstboxCalibr");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 4);
    EXPECT_TRUE(form.findChild<QPushButton*>("btnOK")->isEnabled());
    // The column comes first, then the row, both from 0. Column 2 is the detector, after the
    // number and the empty column.
    EXPECT_EQ(list->GetStringValues(2, 3), "D4");

    // Selection and current row are set before the click signal is sent by hand, because the
    // session takes over the choice as the list holds it at that moment.
    list->SetSelectedItems(QVariant::fromValue(QList<int>{1, 3}));
    list->SetItemIndex(1);
    emit list->Click();
    EXPECT_EQ(session->EntryIndexes(), (std::vector<int>{1, 3}));
    // The current row 1 is D2, which is also chosen. It leaves the choice, and D4 moves from row 3
    // to row 2. The current row stays 1 and now stands on the entry that followed.
    form.DeleteCurrent();
    EXPECT_EQ(list->Count(), 3);
    EXPECT_EQ(list->SelectedRows(), std::vector<int>{2});
    EXPECT_EQ(list->GetStringValues(2, 2), "D4") << "the selected row is still D4";
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_EQ(session->EntryIndexes(), std::vector<int>{2});

    form.findChild<QPushButton*>("btnOK")->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(session->Settings.LoadEfa) << "OK keeps the choice";
    // The placement is written when the window closes, so it is read after the click. The default
    // of 0 would show a missing value.
    EXPECT_EQ(session->Ini().ReadInteger("Calibr_window_settings", "Width", 0), form.width());
    TFrmSelectCalibr again(*session, Host());
    EXPECT_EQ(again.size(), form.size()) << "the next window takes the placement";
}

TEST(WarningEffEngine, AnswersByButtonAndBox)
{
    struct Case
    {
        int Type;
        TWarningLogic::TButton Button;
        bool Always;
        double Result;
    };
    // Each button has one code for the ticked box and one for the unticked: -1 and -2 for the
    // first, -4 and -5 for the second. Cancel gives -3 with either state.
    const Case cases[] = {
        {wtGeometryDiffers, TWarningLogic::bSpe, true, -1},    {wtGeometryDiffers, TWarningLogic::bSpe, false, -2},
        {wtGeometryDiffers, TWarningLogic::bEtalon, true, -4}, {wtGeometryDiffers, TWarningLogic::bEtalon, false, -5},
        {wtGeometryDiffers, TWarningLogic::bCancel, true, -3}, {wtGeometryMissing, TWarningLogic::bSpe, true, -1},
        {wtGeometryMissing, TWarningLogic::bCancel, false, -3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TWarningLogic(c.Type).Result(c.Button, c.Always), c.Result) << c.Type << " " << c.Button;

    // A value question ends with a positive value or -3.
    TWarningLogic volume(wtVolumeZero);
    EXPECT_FALSE(volume.ApplyEnabled());
    // Zero, a negative number, text that is no number and an empty field all keep Apply disabled.
    // Even the apply button then answers -3, so a caller can take any positive result as the value
    // and any negative one as a code.
    for (const char* text : {"0", "-2", "abc", ""}) {
        volume.SetValueText(text);
        EXPECT_FALSE(volume.ApplyEnabled()) << text;
        EXPECT_EQ(volume.Result(TWarningLogic::bSpe, true), -3);
    }
    volume.SetValueText("12.5");
    EXPECT_TRUE(volume.ApplyEnabled());
    EXPECT_EQ(volume.Result(TWarningLogic::bSpe, true), 12.5);
    EXPECT_EQ(volume.Result(TWarningLogic::bCancel, true), -3);
}

TEST(WarningEffEngine, TheFormAnswersAsItsButtons)
{
    {
        TFrmWarningEffEngine form(wtWeightZero, "English");
        // isHidden() tells whether the widget itself was hidden. isVisible() would be false for
        // every child here, since the form is never shown.
        EXPECT_TRUE(form.findChild<QCheckBox*>("chkShowDialog")->isHidden());
        EXPECT_TRUE(form.findChild<QPushButton*>("btnEtalon")->isHidden());
        auto* apply = form.findChild<QPushButton*>("btnSpe");
        EXPECT_EQ(apply->text(), "Apply");
        form.findChild<QLineEdit*>("edtValue")->setText("0");
        EXPECT_FALSE(apply->isEnabled());
        form.findChild<QLineEdit*>("edtValue")->setText("12.5");
        // A click on a disabled button does nothing, so the valid text has to be in the field
        // first.
        apply->click();
        EXPECT_EQ(form.Result(), 12.5);
    }
    {
        TFrmWarningEffEngine form(wtGeometryDiffers, "English");
        // The unticked box turns the answer of this button from -4 into -5.
        form.findChild<QCheckBox*>("chkShowDialog")->setChecked(false);
        form.findChild<QPushButton*>("btnEtalon")->click();
        EXPECT_EQ(form.Result(), -5);
    }
    {
        TFrmWarningEffEngine form(wtGeometryDiffers, "English");
        form.show();
        form.close(); // the window's close button
        // Closing the window counts as Cancel.
        EXPECT_EQ(form.Result(), -3);
    }
}

TEST(Screenshots, DovazoviziSelectCalibrationAndWarning)
{
    SUITE_SCREENSHOTS_OR_SKIP();
    for (const char* language : {"en", "ru"}) {
        // The dialogs take the language by its full name, the screenshots by its short code.
        const QString lang = QLatin1String(language) == QLatin1String("ru") ? "Russian" : "English";
        dialogtest::ScreenshotSession shot(language);
        QTemporaryDir& dir = shot.Dir;
        TEffEntryList list;
        const char* names[][4] = {{"HPGe-1", "Marinelli 1 l", "Shelf 1", "front"},
                                  {"HPGe-1", "Point 10cm", "Shelf 2", "top"},
                                  {"NaI 63x63", "Petri dish 100 ml", "Table", "side"}};
        for (const auto& n : names) {
            auto e = dialogtest::CurveEntry();
            e->SetDetector(n[0]);
            e->SetGeometry(n[1]);
            e->POM().SetName(n[2]);
            e->POM().SetSide(n[3]);
            list.AddEntry(std::move(e));
        }
        list.SaveEfaFile(dir.filePath("three.efa"));
        TDovazSession& session = shot.Session;
        session.OpenEfaFiles({dir.filePath("three.efa")});
        // The host is made without any callbacks, so the window has to work when none are
        // supplied.
        TFrmSelectCalibr form(session, TSelectCalibrHost());
        form.ShowSelectCalibrForm(true);
        EXPECT_FALSE(suite::test::SaveScreenshot(form, "Dovazovizi", "SelectCalibration", language).isEmpty());

        // The warning windows are children of the form but live on the stack. Being declared after
        // it, they are destroyed first and take themselves off its list; otherwise the form would
        // delete them itself.
        TFrmWarningEffEngine geometry(wtGeometryDiffers, lang, &form);
        EXPECT_FALSE(suite::test::SaveScreenshot(geometry, "Dovazovizi", "WarningGeometry", language).isEmpty());
        TFrmWarningEffEngine volume(wtVolumeZero, lang, &form);
        EXPECT_FALSE(suite::test::SaveScreenshot(volume, "Dovazovizi", "WarningVolume", language).isEmpty());
    }
}
