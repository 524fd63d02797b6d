// The plot's colour and settings dialogs: records in and out, "Cancel" changing nothing, the
// background style list, the language-changed warning.

#include "ColorButton.h"
#include "ColorSelectDialog.h"
#include "PlotSettingsDialog.h"

#include "DialogExits.h"
#include "MessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Presses a button of the modal dialog that the next exec shows.
void PressInNextDialog(const QString& Button)
{
    // The call must come before the blocking exec: the zero timer fires only once an event loop
    // runs, and by then the dialog is the active modal widget. Button is captured by value because
    // this function has returned long before that.
    QTimer::singleShot(0, [Button] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto* b = dialog->findChild<QPushButton*>(Button);
        // A failed ASSERT leaves only the lambda, not the test that queued it.
        ASSERT_NE(b, nullptr);
        b->click();
    });
}

// The five colours all differ, so a button tied to the wrong field shows up. bgsLineVert has
// ordinal 2, which is also the list index expected for it.
const TViewColours kRecord{clYellow, clBlack, clBlue, clSilver, clGreen, bgsLineVert};

} // namespace

TEST(TColorSelect, ButtonsStoreTheirColoursAndTheStyleListGivesTheStyle)
{
    TColorSelect dialog;
    dialog.SetColours(kRecord);
    auto* style = dialog.findChild<QComboBox*>(QStringLiteral("StyleList"));
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->currentIndex(), 2);
    // Solid, horizontal and vertical lines; the two image styles are left out of the list.
    EXPECT_EQ(style->count(), 3);
    auto* zone = dialog.findChild<TColorButton*>(QStringLiteral("ZoneColorBtn"));
    auto* spectrum = dialog.findChild<TColorButton*>(QStringLiteral("SpeColorBtn"));
    ASSERT_TRUE(zone && spectrum);
    EXPECT_EQ(spectrum->Colour(), clYellow);
    zone->Choose(clRed); // "Zone color :" edits the peaks' colour
    style->setCurrentIndex(0);
    const TViewColours out = dialog.Colours();
    EXPECT_EQ(out.PeaksColor, clRed);
    // Editing one button must leave the other colours of the record as they were set.
    EXPECT_EQ(out.SpectrumColor, clYellow);
    EXPECT_EQ(out.BgStyle, bgsSolid);
    // An image style is not in the list: no selection, and the style stays.
    TViewColours image = kRecord;
    image.BgStyle = bgsImageTile;
    dialog.SetColours(image);
    EXPECT_EQ(style->currentIndex(), -1);
    // With no selection the style cannot come from the list index, so the dialog has to hand back
    // the one it was given.
    EXPECT_EQ(dialog.Colours().BgStyle, bgsImageTile);
}

TEST(TColorSelect, OkCopiesTheRecordBackCancelLeavesItAlone)
{
    for (const bool ok : {true, false}) {
        TViewColours record = kRecord;
        // Queued ahead of the button press, so the colour is chosen while the dialog is still
        // open. Both rounds pick white, which makes the black left after "Cancel" proof that the
        // edit stayed inside the dialog.
        QTimer::singleShot(0, [] {
            if (auto* b = QApplication::activeModalWidget()->findChild<TColorButton*>(QStringLiteral("BgColorBtn")))
                b->Choose(clWhite);
        });
        PressInNextDialog(ok ? QStringLiteral("OkBtn") : QStringLiteral("CancelBtn"));
        const int result = ShowColorDialog(record, nullptr);
        // The results are 1 for "OK" and 2 for "Cancel", unlike QDialog's own 0 for a rejected
        // dialog.
        EXPECT_EQ(result, ok ? 1 : 2);
        EXPECT_EQ(record.BgColor, ok ? clWhite : clBlack);
        EXPECT_EQ(record.SpectrumColor, clYellow);
    }
}

TEST(TLSettings, RadioGroupsFromAndToTheRecord)
{
    // Between them the two records give each field both of its values, so a radio group stuck on
    // one side fails in one of the rounds.
    const TPlotSettingsRecord cases[] = {{true, true, false, 1033}, {false, false, true, 1049}};
    for (const TPlotSettingsRecord& r : cases) {
        TLSettings dialog;
        dialog.SetRecord(r);
        const TPlotSettingsRecord out = dialog.Record();
        EXPECT_EQ(out.BinScaleX, r.BinScaleX);
        EXPECT_EQ(out.AutoScale, r.AutoScale);
        EXPECT_EQ(out.FullSelect, r.FullSelect);
        EXPECT_EQ(out.Language, r.Language);
        // Filling the dialog from a record must not count as a change by the user, whichever
        // language the record holds.
        EXPECT_FALSE(dialog.LanguageChanged());
    }
    // Any language other than English selects "Russian", which gives 1049.
    TLSettings dialog;
    dialog.SetRecord({true, true, false, 1058});
    EXPECT_EQ(dialog.Record().Language, 1049u);
}

TEST(TLSettings, ALanguageChangedOnOkIsToldOnceChangedBackIsNot)
{
    const struct
    {
        const char* Name;
        std::vector<const char*> Clicks;
        bool Warned;
    } cases[] = {
        {"to Russian", {"Russian"}, true},
        {"English, Russian, English", {"Russian", "English"}, false},
        {"nothing", {}, false},
    };
    for (const auto& c : cases) {
        // Created anew for each case, so the count below covers one dialog only.
        TMessageRecorder messages;
        // The cases start from the default record's language. It must not be Russian, or the first
        // case would change nothing and expect a warning in vain.
        TPlotSettingsRecord record;
        // Capturing c by reference is sound because the dialog opens and closes within this
        // iteration. The clicks are queued before "OK" and run in the order listed, so the third
        // language state in the second case is the starting one again.
        QTimer::singleShot(0, [&c] {
            for (const char* click : c.Clicks)
                for (QRadioButton* b : QApplication::activeModalWidget()->findChildren<QRadioButton*>())
                    if (b->text() == QLatin1String(click))
                        b->click();
        });
        PressInNextDialog(QStringLiteral("OkBtn"));
        EXPECT_EQ(ShowSettingsDialog(record, nullptr), 1) << c.Name;
        // An ASSERT, since the checks below index the first message and need it to exist.
        ASSERT_EQ(messages.Messages().size(), c.Warned ? 1u : 0u) << c.Name;
        if (c.Warned) {
            EXPECT_EQ(messages.Messages()[0].Caption, QStringLiteral("Interface language changing"));
            EXPECT_EQ(messages.Messages()[0].Text,
                      QStringLiteral("To change interface language you need to reload program"));
            EXPECT_EQ(messages.Messages()[0].Kind, TMsgKind::Warning);
        }
    }
}

// The colour and settings dialogs, each kind of field changed and the dialog left by every road:
// saved, asked about or kept, never dropped without a word.
TEST(PlotDialogs, NoRoadOutOfADialogDropsAChangeSilently)
{
    // The cast holds because this is attached only to BgColorBtn, a TColorButton. White differs
    // from the black in kRecord, so the choice is a real change.
    const auto pickWhite = [](QWidget& field) { static_cast<TColorButton&>(field).Choose(clWhite); };
    for (const std::uint32_t language : {1033u, 1049u}) {
        const std::vector<suite::test::TDialogCase> cases = {
            {"colours",
             [language] {
                 // Each call builds a fresh dialog and fills it before handing it over, so edits
                 // made in one do not reach the next. The language is captured by value.
                 auto dialog = std::make_unique<TColorSelect>(language);
                 dialog->SetColours(kRecord);
                 return dialog;
             },
             "OkBtn", nullptr, {{"StyleList"}, {"BgColorBtn", false, pickWhite}}},
            {"settings",
             [language] {
                 auto dialog = std::make_unique<TLSettings>(language);
                 // The record's language equals the dialog's own, so both rounds start with the
                 // matching language selected.
                 dialog->SetRecord({true, true, false, language});
                 return dialog;
             },
             "OkBtn", nullptr, {{"XScaleGroup"}, {"LanguageGroup"}}},
        };
        suite::test::ExpectNoChangeDroppedSilently(cases);
    }
}
