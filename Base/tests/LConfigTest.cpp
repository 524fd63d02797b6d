/*
 * Checks the configuration object in memory, without files or streams: which edits record a change
 * mark, how derived values are calculated, how lists and parameters are edited, and what Assign
 * copies. Many tests share one pattern: they edit, call DropChanges to clear the marks while
 * keeping the values, edit again, and then look at ChangesSaved and Changes. A mark seen at that
 * point belongs to the last edit alone.
 */
#include "LConfig.h"

#include "LCalibrated.h"
#include "LEfficiency.h"
#include "LEtalonFileHelper.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// One row of the setter test. Change stores a new value, Same stores that value once more, and
// Marks is the exact set of marks that Change must leave.
struct TSetterCase
{
    const char* Name;
    std::function<void(TConfig&)> Change;
    std::function<void(TConfig&)> Same;
    std::vector<TConfigChange> Marks;
};

TEST(LConfig, NewConfigurationIsEmptyAndSaved)
{
    TConfig c;
    EXPECT_TRUE(c.ChangesSaved());
    EXPECT_TRUE(c.Changes().IsEmpty());
    EXPECT_EQ(c.Name(), QString());
    EXPECT_EQ(c.SearchSens(), 0);
    // The owned objects are null in a new configuration, so a caller has to test for null. After
    // Assign they exist, even if empty.
    EXPECT_EQ(c.EffEntryList(), nullptr);
    EXPECT_EQ(c.EtalonSpectra(), nullptr);
    EXPECT_EQ(c.DetectorGeneralEfficiency(), nullptr);
    EXPECT_TRUE(c.ClEn().Empty());
    EXPECT_EQ(c.InadequacyCnt(), 0);
}

TEST(LConfig, SettersRecordTheirMarkOnlyOnARealChange)
{
    const std::vector<TSetterCase> cases = {
        {"Name", [](TConfig& c) { c.SetName("A"); }, [](TConfig& c) { c.SetName("A"); }, {ccName}},
        {"SpectrumLeft",
         [](TConfig& c) { c.SetSpectrumLeft(5); },
         [](TConfig& c) { c.SetSpectrumLeft(5); },
         {ccSpeBounds}},
        {"SpectrumRight",
         [](TConfig& c) { c.SetSpectrumRight(9); },
         [](TConfig& c) { c.SetSpectrumRight(9); },
         {ccSpeBounds}},
        {"HighLoadError",
         [](TConfig& c) { c.SetHighLoadError(0.2); },
         [](TConfig& c) { c.SetHighLoadError(0.2); },
         {ccHighLoadCorrection}},
        {"SummError",
         [](TConfig& c) { c.SetSummError(0.3); },
         [](TConfig& c) { c.SetSummError(0.3); },
         {ccSummCorrection}},
        {"DetectorArea",
         [](TConfig& c) { c.SetDetectorArea(50); },
         [](TConfig& c) { c.SetDetectorArea(50); },
         {ccRadiometer}},
        {"ConSplainPower",
         [](TConfig& c) { c.SetConSplainPower(3); },
         [](TConfig& c) { c.SetConSplainPower(3); },
         {ccTemplatePar}},
        {"Minimize",
         [](TConfig& c) { c.SetMinimize({moFWHM}); },
         [](TConfig& c) { c.SetMinimize({moFWHM}); },
         {ccMinimize}},
        {"ResultFormat",
         [](TConfig& c) { c.SetResultFormat(rfScientific); },
         [](TConfig& c) { c.SetResultFormat(rfScientific); },
         {ccResultFormat}},
    };
    for (const TSetterCase& t : cases) {
        SCOPED_TRACE(t.Name);
        // A fresh object for each row keeps the marks of one setter out of the count of the next.
        TConfig c;
        t.Change(c);
        EXPECT_FALSE(c.ChangesSaved());
        for (TConfigChange m : t.Marks)
            EXPECT_TRUE(c.Changes().Contains(m));
        // Together with the loop above, an equal count proves that no further mark was recorded.
        EXPECT_EQ(c.Changes().Size(), static_cast<int>(t.Marks.size()));
        // The value stays while the marks go, so the repeated call below stores an equal value and
        // must leave no mark.
        c.DropChanges();
        t.Same(c);
        EXPECT_TRUE(c.ChangesSaved());
        EXPECT_TRUE(c.Changes().IsEmpty());
    }
}

// These setters skip the comparison with the old value. SetPatternFile leaves two marks, even when
// the name is the one already stored.
TEST(LConfig, StoreAlwaysSettersMarkEvenForTheSameValue)
{
    TConfig c;
    c.SetPatternFile("p.xml");
    c.DropChanges();
    c.SetPatternFile("p.xml");
    EXPECT_TRUE(c.Changes().Contains(ccPattern));
    EXPECT_TRUE(c.Changes().Contains(ccPatternFile));
    EXPECT_FALSE(c.ChangesSaved());

    c.DropChanges();
    // The name is already empty here, and setting it to empty is still recorded.
    c.SetTcFile("");
    EXPECT_TRUE(c.Changes().Contains(ccTcFile));
}

TEST(LConfig, SearchSensitivityGivesTheFirstKindErrorProbability)
{
    TConfig c;
    c.SetSearchSens(3);
    // The result is the upper tail of the normal distribution in percent: 0.135 % lies beyond 3
    // sigma, and half of it, 50 %, lies above 0.
    EXPECT_NEAR(c.FirstKindErrorProbability(), 0.135, 0.001);
    c.SetSearchSens(0);
    EXPECT_NEAR(c.FirstKindErrorProbability(), 50, 1e-5);
}

TEST(LConfig, InadequacyPointsStaySortedAndInterpolate)
{
    TConfig c;
    EXPECT_EQ(c.InadequacyValue(100), 0);
    // The larger energy goes in first, so finding 100 at index 0 below shows that the list is
    // sorted by X.
    EXPECT_TRUE(c.AddInadequacyCoeff(1000, 4));
    EXPECT_TRUE(c.AddInadequacyCoeff(100, 2));
    EXPECT_TRUE(c.Changes().Contains(ccInadequacy));
    ASSERT_EQ(c.InadequacyCnt(), 2);
    EXPECT_EQ(c.GetInadequacy(0).X, 100);
    EXPECT_EQ(c.GetInadequacy(1).Y, 4);

    // Values between points are linear and divided by 100. At 550, halfway from 100 to 1000, Y is
    // 2 + (4 - 2) * 450 / 900 = 3, which gives 0.03. Outside the points the nearest end holds, so
    // 50 gives 0.02 and 5000 gives 0.04.
    struct
    {
        double E;
        double Value;
    } const values[] = {{550, 0.03}, {50, 0.02}, {5000, 0.04}, {100, 0.02}, {1000, 0.04}};
    for (const auto& v : values)
        EXPECT_NEAR(c.InadequacyValue(v.E), v.Value, 1e-12) << v.E;

    // Energies are matched with a small tolerance. A gap of 0.005 makes two points, while a gap of
    // 0.000001 counts as the same energy, and the point is refused with false.
    TConfig near;
    EXPECT_TRUE(near.AddInadequacyCoeff(661.665, 1));
    EXPECT_TRUE(near.AddInadequacyCoeff(661.66, 1));
    EXPECT_FALSE(near.AddInadequacyCoeff(661.660001, 1));
    EXPECT_EQ(near.InadequacyCnt(), 2);

    // Replacing the point at 100 with one at 2000 sorts the list again, so the new point moves
    // from index 0 to index 1. An index held across this call may then name another point.
    c.SetInadequacy(0, {2000, 6});
    EXPECT_EQ(c.GetInadequacy(1).X, 2000);
    EXPECT_THROW(c.GetInadequacy(2), EConfigError);
    try {
        c.SetInadequacy(-1, {});
        FAIL();
    } catch (const EConfigError& e) {
        EXPECT_STREQ(e.what(), "Invalid inadequacy point index - -1");
    }
    // Deleting uses a tolerance too: 2000.000001 removes the point at 2000.
    c.DeleteInadequacyCoeff(2000.000001);
    EXPECT_EQ(c.InadequacyCnt(), 1);
    c.DropChanges();
    // No point lies at 7, so nothing is removed and no mark is recorded.
    c.DeleteInadequacyCoeff(7);
    EXPECT_TRUE(c.ChangesSaved());
    c.DeleteAllInadequacy();
    EXPECT_EQ(c.InadequacyCnt(), 0);
    EXPECT_TRUE(c.Changes().Contains(ccInadequacy));
}

TEST(LConfig, MinimizeTextAndSupportedOptions)
{
    EXPECT_EQ(MinimizeToText({moFWHM, moLinear}), "FWHM Linear");
    EXPECT_EQ(MinimizeToText({moFWHM, moStep, moLinear}), "FWHM Step Linear");
    EXPECT_EQ(MinimizeToText({}), "");
    EXPECT_EQ(MinimizeFromText("Linear"), (TMinimizeOptions{moLinear}));
    // The separator may be a comma or a space, but case counts: position in lower case is not
    // recognised and is dropped without an error.
    EXPECT_EQ(MinimizeFromText("Yeld, FWHM position"), (TMinimizeOptions{moFWHM, moYeld}));

    TConfig c;
    // What can be minimised depends on the configuration type. A new configuration supports four
    // options, with moYeld not among them, while the beta and radiometer types support none.
    EXPECT_EQ(c.SupportedMinimize(), (TMinimizeOptions{moFWHM, moPosition, moStep, moLinear}));
    c.SetConfigType(ctBeta);
    EXPECT_TRUE(c.SupportedMinimize().IsEmpty());
    c.SetConfigType(ctRadiometer);
    EXPECT_TRUE(c.SupportedMinimize().IsEmpty());
}

TEST(LConfig, MeasurementTypesAndPlugins)
{
    TConfig c;
    c.AddMeasType("Soil");
    // Types are compared without regard to case, and the spelling added first is kept.
    c.AddMeasType("SOIL");
    c.AddMeasType("Water");
    EXPECT_EQ(c.MesTypes(), (QStringList{"Soil", "Water"}));
    c.DropChanges();
    c.DeleteMeasType("none");
    EXPECT_TRUE(c.ChangesSaved());
    c.DeleteMeasType("water");
    EXPECT_EQ(c.MesTypes(), QStringList{"Soil"});
    EXPECT_TRUE(c.Changes().Contains(ccMesType));

    c.DropChanges();
    // A null list is ignored and does not clear the plugins.
    c.SetCalcPluginsName(nullptr);
    EXPECT_TRUE(c.ChangesSaved());
    const QStringList plugins{"Dose=True", "Ratio=False"};
    c.SetCalcPluginsName(&plugins);
    EXPECT_EQ(c.CalcPluginsName(), plugins);
    EXPECT_TRUE(c.Changes().Contains(ccCalcPlugin));
}

TEST(LConfig, ParameterViewWorksOnTheConfiguration)
{
    TConfig c;
    c.SetName("Lab 1");
    // The view holds no list of its own: edits made through p appear in c.ParameterLines and
    // record marks in c.
    auto p = c.Parameters();
    EXPECT_EQ(p->GetCaption(), "Additional spectrum parameters for: Lab 1");
    p->Add("dose", "1");
    // The name already exists in another case, so the second Add is ignored and the value stays 1.
    p->Add("DOSE", "2");
    EXPECT_EQ(c.ParameterLines(), QStringList{"DOSE=1"});
    c.DropChanges();
    p->SetValue("dose", "1");
    EXPECT_TRUE(c.ChangesSaved());
    p->SetValue("dose", "3");
    // Changing a value writes the line anew with the name as the caller spelled it, so DOSE
    // becomes dose. Lookups ignore case and still find it.
    EXPECT_EQ(c.ParameterLines(), QStringList{"dose=3"});
    EXPECT_TRUE(c.Changes().Contains(ccParamList));
    EXPECT_EQ(p->GetValue("Dose"), "3");
    EXPECT_TRUE(p->Exists("DoSe"));

    p->Add("gain", "2");
    EXPECT_EQ(p->GetCount(), 2);
    EXPECT_EQ(p->GetName(1), "GAIN");
    EXPECT_EQ(p->GetValueFromIndex(1), "2");
    // An index outside the list gives an empty text, unlike GetInadequacy, which throws.
    EXPECT_EQ(p->GetName(2), "");
    EXPECT_EQ(p->GetValueFromIndex(-1), "");
    c.DropChanges();
    // Setting by index stores the value but records no mark, whereas SetValue with a different
    // value records ccParamList.
    p->SetValueFromIndex(1, "4");
    EXPECT_EQ(p->GetValue("gain"), "4");
    EXPECT_TRUE(c.ChangesSaved());
    // An empty value removes the parameter.
    p->SetValue("gain", "");
    EXPECT_FALSE(p->Exists("gain"));

    TConfig other;
    other.Parameters()->Add("a", "1");
    other.Parameters()->Add("b", "2");
    // Assign replaces the whole list, so dose=3 is gone afterwards.
    p->Assign(other.Parameters().get());
    EXPECT_EQ(c.ParameterLines(), (QStringList{"A=1", "B=2"}));
    // Assigning a view to itself must keep the lines. Clearing the target before copying would
    // lose them.
    p->Assign(p.get());
    EXPECT_EQ(c.ParameterLines(), (QStringList{"A=1", "B=2"}));
    p->Delete("a");
    EXPECT_EQ(c.ParameterLines(), QStringList{"B=2"});
    c.DropChanges();
    p->Clear();
    EXPECT_EQ(p->GetCount(), 0);
    EXPECT_TRUE(c.Changes().Contains(ccParamList));
}

// Fills the source with settings of several kinds, since Assign does not treat them alike: some
// are copied, some stay with the target, and the owned objects are created for the target. The
// copy counts as changed, so ChangesSaved is false afterwards.
TEST(LConfig, AssignCopiesSettingsAndGivesOwnLists)
{
    TConfig source;
    source.SetName("Source");
    source.SetSearchSens(2.5);
    source.SetRepFileName("report.txt");
    source.SetRepUseFile(true);
    source.SetEnableJointProcessing(true);
    source.SetAttributes({caHidden});
    source.SetTag(7);
    source.XExeDir = "/prog/";
    source.AddInadequacyCoeff(100, 1);
    source.Parameters()->Add("a", "1");
    TClEnRec rec;
    rec.LowPow = 1;
    rec.LowCoeff = {1, 0.5};
    source.ClEn().SetClEnRec(rec);

    TConfig target;
    target.Assign(&source);
    EXPECT_EQ(target.Name(), "Source");
    EXPECT_EQ(target.SearchSens(), 2.5);
    // Compared with the source's own result, so the derived probability has to arrive together
    // with the sensitivity.
    EXPECT_EQ(target.FirstKindErrorProbability(), source.FirstKindErrorProbability());
    EXPECT_EQ(target.Tag(), 7);
    EXPECT_EQ(target.XExeDir, "/prog/");
    EXPECT_EQ(target.InadequacyCnt(), 1);
    EXPECT_EQ(target.ParameterLines(), QStringList{"A=1"});
    EXPECT_EQ(target.ClEn().ClEnRec().LowCoeff[1], 0.5);
    EXPECT_FALSE(target.ChangesSaved());
    // Session settings stay the target's own.
    EXPECT_EQ(target.RepFileName(), "");
    EXPECT_FALSE(target.RepUseFile());
    EXPECT_FALSE(target.EnableJointProcessing());
    EXPECT_TRUE(target.Attributes().IsEmpty());
    // Present, empty and owned by the copy.
    ASSERT_NE(target.EffEntryList(), nullptr);
    EXPECT_EQ(target.EffEntryList()->Count(), 0);
    ASSERT_NE(target.EtalonSpectra(), nullptr);
    EXPECT_EQ(target.EtalonSpectra()->Count(), 0);
    ASSERT_NE(target.DetectorGeneralEfficiency(), nullptr);

    auto templates = std::make_unique<TTemplateList>();
    templates->AddTemplate(std::make_unique<TTemplateEntry>(4, 0));
    // Ownership passes to the source, and templates is null from here on.
    source.SetEtalonSpectra(std::move(templates));
    target.Assign(&source);
    ASSERT_EQ(target.EtalonSpectra()->Count(), 1);
    // Different addresses show that the entries themselves are copied, so neither configuration
    // depends on the lifetime of the other's list.
    EXPECT_NE(&target.EtalonSpectra()->GetTemplate(0), &source.EtalonSpectra()->GetTemplate(0));
}

} // namespace
