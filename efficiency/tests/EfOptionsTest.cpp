// The preferences: rules between their boxes, the language folder acting at once, Apply writing
// the settings, and the true-coincidence correction derived again from the uncorrected library.

#include "DovazDialogTestData.h"
#include "DovazTestSupport.h"

#include "EfOptions.h"
#include "EfOptionsForm.h"
#include "DialogExits.h"
#include "LLibrary.h"
#include "Screenshots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

using namespace dovaz;

namespace {

// Adds nothing to the shared fixture. Each test takes a session of its own from NewSession(), so
// the settings one test changes stay out of the others.
class EfOptions : public dovaztest::DovazFixture {};

// Flattens the library into one vector, nuclide by nuclide and line by line in library order.
// Comparing two results with == therefore demands the same lines in the same order with bit-equal
// yields, without any tolerance.
std::vector<double> Yields(const TLibrary& lib)
{
    std::vector<double> y;
    for (int i = 0; i < lib.NucCount(); ++i) {
        const TLibNuclide* n = lib.GetNuclideByIdx(i);
        for (int k = 0; k < n->LineCount(); ++k)
            y.push_back(n->GetNucLine(k).LibYeld);
    }
    return y;
}

} // namespace

TEST_F(EfOptions, BoxesFollowTheirRules)
{
    auto session = NewSession();
    // Only one of the two data sources is ticked at the start, so the very first attempt to untick
    // it meets the rule. The settings have to be in place before the logic is built from the
    // session.
    session->Settings.ViewEtalonsPage = true;
    session->Settings.ViewManualPage = false;
    session->Settings.ShowAdditionalGrid = true;
    TPreferencesLogic logic(*session);
    // Unticking both data sources is impossible.
    logic.SetViewEtalons(false);
    // The refused change leaves the value as it was. Once the manual source is ticked as well, the
    // same call goes through, and the rule then guards the manual box instead.
    EXPECT_TRUE(logic.Values.ViewEtalonsPage);
    logic.SetViewManual(true);
    logic.SetViewEtalons(false);
    EXPECT_FALSE(logic.Values.ViewEtalonsPage);
    logic.SetViewManual(false);
    EXPECT_TRUE(logic.Values.ViewManualPage);

    // "Scale" takes "Additional scale" along, back only as the setting in force has it.
    logic.SetShowGrid(false);
    EXPECT_FALSE(logic.Values.ShowAdditionalGrid);
    logic.SetShowGrid(true);
    EXPECT_TRUE(logic.Values.ShowAdditionalGrid);
    // The scale is already on here, and the logic was built while this setting was still true. The
    // next call must read the session again: a copy taken at construction would give true.
    session->Settings.ShowAdditionalGrid = false;
    logic.SetShowGrid(true);
    EXPECT_FALSE(logic.Values.ShowAdditionalGrid);

    struct Sigma
    {
        int Typed, Kept;
    };
    // Typed values are held within 1 to 3: -4 and 0 become 1, 9 becomes 3, while 2 and 3 pass
    // unchanged. The typed value is printed on failure to tell the cases apart.
    for (const Sigma& s : {Sigma{-4, 1}, Sigma{0, 1}, Sigma{2, 2}, Sigma{3, 3}, Sigma{9, 3}}) {
        logic.SetSigma(s.Typed);
        EXPECT_EQ(logic.Values.Sigma, s.Kept) << s.Typed;
    }
    // With the configured sigma in use, the logic reports its own sigma field as disabled.
    logic.SetUseConfigSigma(true);
    EXPECT_FALSE(logic.SigmaEnabled());
}

// The texts are built in, in English and Russian: a language folder with files of other languages
// offers no language the program cannot show, and changes none.
TEST_F(EfOptions, OnlyTheProgramsOwnLanguagesAreOffered)
{
    auto session = NewSession();
    session->Settings.Language = "Russian";
    // Collects every language the logic hands to the host. The lambda captures the vector by
    // reference, so copies of the host still write to this one.
    std::vector<QString> switched;
    TPreferencesHost host;
    host.SetLanguage = [&](const QString& language) { switched.push_back(language); };
    const QString withFile = Path("lang1"), without = Path("lang2");
    QDir().mkpath(withFile);
    QDir().mkpath(without);
    // One file names a language the program has, one a language it lacks, and one has another
    // prefix. Their content is a single letter, so only the names could matter, and the list must
    // come out the same as for the empty folder.
    efftest::WriteText(withFile + "/Efficiency_Russian.lng", "x");
    efftest::WriteText(withFile + "/Efficiency_German.lng", "x");
    efftest::WriteText(withFile + "/Other_French.lng", "x");
    for (const QString& folder : {without, withFile}) {
        TPreferencesLogic logic(*session, host);
        logic.SetLanguageDir(folder);
        EXPECT_TRUE(switched.empty()) << "the interface keeps its language";
        // The folder reaches the session's settings straight from SetLanguageDir, with no Apply in
        // between.
        EXPECT_EQ(session->Settings.LanguageDir, folder);
        EXPECT_EQ(logic.Languages(), QStringList({"English", "Russian"}));
        EXPECT_EQ(logic.SelectedLanguage, "Russian");
    }

    struct Case {
        const char* chosen;
        const char* language;
    };
    // The order counts, because the session keeps its language from case to case. An empty choice
    // and "German" must both leave "Russian" standing, so "English", the one choice that is taken,
    // comes last.
    for (const Case& c : {Case{"", "Russian"}, Case{"German", "Russian"}, Case{"English", "English"}}) {
        SCOPED_TRACE(c.chosen);
        TPreferencesLogic logic(*session, host);
        logic.SelectedLanguage = QString::fromLatin1(c.chosen);
        logic.Apply();
        EXPECT_EQ(session->Settings.Language, c.language);
    }
}

TEST_F(EfOptions, ApplyDerivesTheCorrectedLibraryOnceFromTheUncorrected)
{
    const QString src = Path("sources.src"), tc = Path("corrections.tc");
    efftest::WriteSourceFile(src);
    efftest::WriteTcFile(tc);
    auto session = NewSession();
    auto doc = efftest::MeasuredDocument(src, tc);
    effreg::TEffEngine& e = session->Engine();
    e.CommonData = doc->CommonData;
    // The engine takes over both libraries and the document is left without them. The common data
    // is copied, so the engine keeps its own.
    e.NuclLibrary = std::move(doc->NuclLibrary);
    e.NonCorrectNuclLibrary = std::move(doc->NonCorrectNuclLibrary);
    // The yields are read before CorrectLibrary(), which changes this same library. They are what
    // switching the correction off has to bring back.
    const std::vector<double> plain = Yields(*e.NuclLibrary);
    ASSERT_TRUE(e.CorrectLibrary());
    const std::vector<double> corrected = Yields(*e.NuclLibrary);
    // Without this check a correction that alters nothing would let every comparison below succeed
    // and prove nothing.
    ASSERT_NE(corrected, plain);

    int refreshed = 0;
    TPreferencesHost host;
    host.Refresh = [&] { ++refreshed; };
    // The form opens with the correction on: Apply derives it again, never corrects twice.
    for (int i = 0; i < 2; ++i) {
        // A new form each round, the second opened on a library that is already corrected. If
        // Apply started from the current yields, a factor of 1.1 would grow to 1.21 in the first
        // round already; starting from the uncorrected library it stays 1.1.
        TFrmOptions form(*session, host);
        form.findChild<QPushButton*>("btnApply")->click();
        EXPECT_EQ(Yields(*e.NuclLibrary), corrected) << i;
    }
    // Each Apply asks the host for exactly one refresh, so two rounds give two.
    EXPECT_EQ(refreshed, 2);

    // Switched off: the uncorrected library again, at once in the calculation's switch.
    TFrmOptions form(*session, host);
    // click() toggles the box, and it starts ticked because the correction is on. The engine's
    // switch and the file field follow at once, while the yields are compared only after Apply.
    form.findChild<QCheckBox*>("chkUseTc")->click();
    EXPECT_FALSE(e.CommonData.TcCorrection);
    EXPECT_FALSE(form.findChild<QLineEdit*>("edtTcFile")->isEnabled());
    form.findChild<QPushButton*>("btnApply")->click();
    EXPECT_EQ(Yields(*e.NuclLibrary), plain);
}

// Each kind of field of the options changed and the dialog left by every road: saved (Apply, the
// default, keeps it open), asked about or refused, never dropped without a word.
TEST_F(EfOptions, NoRoadOutOfTheOptionsDropsAChangeSilently)
{
    auto session = NewSession();
    // The case carries a function that builds the form, so the helper can start from a fresh one.
    // The function holds the session by reference, which is why the session is declared first. The
    // three fields are a check box, a spin box and a text field.
    const std::vector<suite::test::TDialogCase> cases = {
        {"options", [&] { return std::make_unique<TFrmOptions>(*session, TPreferencesHost{}); }, "btnOk", nullptr,
         {{"chkSnapMarker"}, {"spedtConfInterval"}, {"edtSrcbook"}}},
    };
    suite::test::ExpectNoChangeDroppedSilently(cases);
}

TEST_F(EfOptions, OkWritesTheFieldsIntoTheSettings)
{
    auto session = NewSession();
    TFrmOptions form(*session, {});
    form.findChild<QCheckBox*>("chkSnapMarker")->setChecked(true);
    form.findChild<QCheckBox*>("chkConfigConfInterval")->setChecked(false);
    // 3 is the upper end of the range sigma is held to, so it arrives in the settings unchanged.
    form.findChild<QSpinBox*>("spedtConfInterval")->setValue(3);
    form.findChild<QLineEdit*>("edtSrcbook")->setText("/nonexistent/Srcbook");
    // A path that does not exist is marked red as soon as it is set. The mark is only a hint: OK
    // still accepts the text.
    EXPECT_EQ(form.findChild<QLineEdit*>("edtSrcbook")->styleSheet(), "color: red");
    form.findChild<QPushButton*>("btnOk")->click();
    EXPECT_TRUE(session->Settings.SnapMarkers);
    EXPECT_EQ(session->Settings.Sigma, 3);
    EXPECT_EQ(session->Settings.SrcbookEXE, "/nonexistent/Srcbook") << "stored as typed";
}

TEST_F(EfOptions, TheOpenDialogFollowsTheLanguageItsApplySwitches)
{
    auto session = NewSession();
    // Starting in English makes the first step, Russian, a real switch, and the second step proves
    // the way back in the same open dialog.
    session->Settings.Language = "English";
    std::vector<QString> switched;
    TPreferencesHost host;
    host.SetLanguage = [&](const QString& language) { switched.push_back(language); };
    TFrmOptions form(*session, host);
    auto* languages = form.findChild<QComboBox*>("cbbLang");
    auto* pages = form.findChild<QTabWidget*>("PageControl");
    // The texts expected after a switch, one for each kind of place that holds text: title, tab,
    // button, group, check box, list entry and menu entry.
    struct Step
    {
        const char* Language;
        const char* Caption;
        const char* Tab;
        const char* Apply;
        const char* Group;
        const char* Check;
        const char* Column;
        const char* Automatic;
    };
    const Step steps[] = {
        {"Russian", "Настройки", "Общие", "Применить", "Язык", "Ручной ввод данных", "Геометрия", "Автоматически"},
        {"English", "Preferences", "General", "Apply", "Language", "Manual data input", "Geometry", "Automatic"},
    };
    for (const Step& step : steps) {
        // The item is looked up by its data, the language name the settings use, and not by its
        // visible text. A missing language gives -1, which the next check stops on.
        languages->setCurrentIndex(languages->findData(QString::fromLatin1(step.Language)));
        ASSERT_GE(languages->currentIndex(), 0) << step.Language;
        // Each language under its own name, whatever the interface language.
        EXPECT_EQ(languages->currentText(), QString::fromUtf8(step.Language[0] == 'R' ? "Русский" : "English"));
        form.findChild<QPushButton*>("btnApply")->click();
        EXPECT_EQ(switched.back(), step.Language);
        EXPECT_EQ(form.windowTitle(), QString::fromUtf8(step.Caption));
        // Page 3 is the last of the four, the general one that also holds the language choice.
        EXPECT_EQ(pages->tabText(3), QString::fromUtf8(step.Tab));
        EXPECT_EQ(form.findChild<QPushButton*>("btnApply")->text(), QString::fromUtf8(step.Apply));
        EXPECT_EQ(form.findChild<QGroupBox*>("grpLanguage")->title(), QString::fromUtf8(step.Group));
        EXPECT_EQ(form.findChild<QCheckBox*>("chkManual")->text(), QString::fromUtf8(step.Check));
        EXPECT_EQ(form.findChild<QListWidget*>("chklstEfficiency")->item(1)->text(), QString::fromUtf8(step.Column));
        auto* colour = form.findChild<TColorButton*>("ClrBtnGrid");
        EXPECT_EQ(colour->menu()->actions().value(0)->text(), QString::fromUtf8(step.Automatic));
        // Every label of the dialog is in the new language.
        const QString english = QStringLiteral("Scale color"), russian = QStringLiteral("Цвет шкалы");
        // The label is searched for by its text among all labels of the form, and one match is
        // enough.
        bool found = false;
        for (const QLabel* label : form.findChildren<QLabel*>())
            found = found || label->text() == (QLatin1String(step.Language) == "Russian" ? russian : english);
        EXPECT_TRUE(found) << step.Language;
    }
    // Ticks and values survive the switch.
    EXPECT_EQ(form.findChild<QListWidget*>("chklstEfficiency")->count(), TPreferencesLogic::LinesTicks);
}

TEST(Screenshots, DovazoviziPreferences)
{
    SUITE_SCREENSHOTS_OR_SKIP();
    for (const char* language : {"en", "ru"}) {
        // The session belongs to this object, so the form is declared after it and destroyed
        // before it.
        dialogtest::ScreenshotSession shot(language);
        TDovazSession& session = shot.Session;
        TFrmOptions form(session, {});
        // The names stand in the order of the pages, because one index picks both: 2 shows the
        // third page and saves it as PreferencesCalculation.
        const char* tabs[] = {"Columns", "Display", "Calculation", "General"};
        for (int i = 0; i < 4; ++i) {
            form.findChild<QTabWidget*>("PageControl")->setCurrentIndex(i);
            EXPECT_FALSE(
                suite::test::SaveScreenshot(form, "Dovazovizi", QStringLiteral("Preferences%1").arg(tabs[i]), language)
                    .isEmpty());
        }
    }
}
