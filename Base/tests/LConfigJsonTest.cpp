/*
 * Checks the JSON text form of a configuration and the stream form that wraps the same text. A
 * filled configuration is saved, read into a fresh object and saved again, so that the two texts
 * can be compared. Other tests parse the saved text, erase or alter members, and pass the result
 * to LoadFromString, to fix which inputs throw, which return false and which are accepted. The
 * parsed form is ordered JSON because the order of members is itself under test.
 */
#include "LConfig.h"

#include "BinaryStream.h"
#include "LNuclideRatio.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

using json = nlohmann::ordered_json;

// A configuration with every persisted setting away from its zero value.
void FillEverySetting(TConfig& c)
{
    c.SetName(QString::fromUtf8("Лаборатория 1"));
    c.SetConfigType(ctCZT);
    c.SetDetector("GC2018");
    // The line break inside the value has to be escaped on saving, because the saved text must
    // stay on one line.
    c.SetComment("one\r\ntwo");
    c.SetManufacturer("Maker");
    c.SetDescription("Desc");
    c.SetULD(8000);
    c.SetLLD(20);
    c.SetChannelWidth(2000);
    c.SetBufferSize(8192);
    c.SetZeroShift(3);
    c.SetMCAEnabled(true);
    c.SetDiffNonlin(0.001);
    c.SetIntegralNonlin(0.2);
    c.SetTimeInstability(1.5);
    c.SetHighLoadCorrection(true);
    // A third of 0.1 has no short decimal form, so a writer that drops digits is caught when the
    // value is compared exactly.
    c.SetHighLoadA(0.1 / 3);
    c.SetHighLoadB(0.02);
    c.SetHighLoadError(0.3);
    c.SetSummCorrection(true);
    c.SetSummCoeffA(0.04);
    c.SetSummCoeffB(0.05);
    c.SetSummError(0.6);
    c.SetXEscCorrection(true);
    c.SetXEscCoeffA(0.07);
    c.SetXEscCoeffB(0.08);
    c.SetEffDistanceDefault(25);
    c.SetdEffDistanceDefault(0.75);
    c.SetEffDistanceFile("dist.txt");
    c.SetDetectorInFile("det.in");
    c.SetUseInadequacy(true);
    c.SetUseSingleEscape(true);
    c.SetUseDoubleEscape(true);
    c.SetUseTrueSummation(true);
    c.SetEscapeProbability(0.25);
    c.SetDetectorGeneralEfficiencyFile("/nowhere/general.efa");
    c.SetDetectorGeneralCalibrSpectrum("general.spe");
    c.SetComptonPeakFile("compton.txt");
    c.SetEnCalibrFile("energy.cal");
    c.SetFwCalibrFile("width.cal");
    c.SetFWLibraryFile("fw.lib");
    c.SetSpectrumLeft(10);
    c.SetSpectrumRight(3999);
    c.SetPeakLeftEdge(1.25);
    c.SetPeakRightEdge(1.5);
    c.SetSearchSens(2.5);
    c.SetBackgrSpectrumFile("back.spe");
    c.SetBackgrSubType(bstPeaks);
    c.SetMarkupMethod("Wide");
    c.SetMaxZoneLength(300);
    c.SetIdWindow(1.5);
    c.SetIdentLibraryFile("ident.lib");
    c.SetTcCorrection(true);
    c.SetTcFile("tcs.cor");
    c.SetDeleteWeakLines(true);
    c.SetJoinNearestLines(true);
    c.SetConsiderUncompletness(true);
    c.SetMinActivity(0.5);
    c.SetMinActError(50);
    c.SetSysEffErr(3);
    c.SetErrorUpperLevel(80);
    c.SetSigma(3);
    c.SetUseChiSquare(true);
    c.SetConsiderMeasTime(true);
    c.SetSecondKindErrorProbability(2.5);
    c.SetCalcBackgroundMDA(true);
    c.SetResultFormat(rfScientific);
    c.SetEffFile("/nowhere/eff.efa");
    c.SetEtalonSpectraLib("/nowhere/templates.ini");
    c.SetDozeMatrixFile("doze.mtx");
    c.SetNuclides("Cs-137");
    c.SetFilterNuclides("K-40");
    c.SetPatternError(0.125);
    c.SetMinimize({moFWHM, moStep});
    c.SetStepDegree(2);
    c.SetStepFromPattern(true);
    c.SetBackgr(2);
    c.SetGroupByNucl(true);
    c.SetApplZone(50);
    c.SetUseIntRatio(true);
    c.SetPatternFile("pattern.xml");
    c.SetAutoBackgr(true);
    c.SetMaxFitIterations(5);
    c.SetSpectrumDir("spectra");
    c.SetEtalonsFile("sources.src");
    c.SetDefaultDir("data");
    c.SetReportsFile("reports.txt");
    c.SetScenarioDir("scen");
    c.SetPeakSearchMethod(psmBreak);
    c.SetFWHMSearchMethod(fwsmMoments);
    c.SetRepUseFile(true);
    c.SetRepFileName("report.txt");
    c.AddMeasType("Soil");
    c.AddMeasType("Water");
    // The names go in as lower case and are expected back as DOSE and GAIN, since adding a
    // parameter turns its name to upper case.
    c.Parameters()->Add("dose", "5");
    c.Parameters()->Add("gain", "2");
    const QStringList plugins{"Ratio=False", "Dose=True"};
    c.SetCalcPluginsName(&plugins);
    c.SetPeakSplainN(50);
    c.SetPeakSplainPower(3);
    c.SetConSplainN(60);
    c.SetConSplainPower(2);
    c.SetUseUndefined(true);
    c.SetNeutronFluxCoeff(0.375);
    c.SetDMu(1.75);
    c.SetEnableJointProcessing(true);
    c.NuclideRatios().AddRatio(std::make_unique<TNuclideRatio>("Ra-226", "Pb-214", 1, 0.05));
    c.SetAlphaBegin(10);
    c.SetAlphaEnd(100);
    c.SetBetaBegin(110);
    c.SetBetaEnd(900);
    c.SetAlphaCoeff(0.9);
    c.SetBetaCoeff(0.8);
    c.SetAlphaBackground(1.5);
    c.SetBetaBackground(2.5);
    c.SetDetectorArea(75);
    // Two points in rising order. The reader is later asked for the Y of index 1, which is 4.
    c.AddInadequacyCoeff(100, 2);
    c.AddInadequacyCoeff(1000, 4);
}

TEST(ConfigJson, EverySettingRoundTripsThroughTextAndStream)
{
    TConfig source;
    FillEverySetting(source);
    const QString text = source.SaveToString();
    EXPECT_FALSE(text.contains('\n'));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Лаборатория")));
    // Pins the first two members and the text TeCd that stands for ctCZT. Renaming either would
    // make texts that are already stored unreadable or change their meaning.
    EXPECT_TRUE(text.startsWith(QString::fromUtf8("{\"Name\":\"Лаборатория 1\",\"ConfigType\":\"TeCd\"")));

    TConfig fromText;
    ASSERT_TRUE(fromText.LoadFromString(text));
    // Saving again compares all written members at once, but a setting missing from the text
    // altogether would not show here. The getters below cover that for a sample of the settings.
    EXPECT_EQ(fromText.SaveToString(), text);
    EXPECT_EQ(fromText.HighLoadA(), 0.1 / 3);
    EXPECT_EQ(fromText.ParameterLines(), (QStringList{"DOSE=5", "GAIN=2"}));
    EXPECT_EQ(fromText.CalcPluginsName(), (QStringList{"Ratio=False", "Dose=True"}));
    EXPECT_EQ(fromText.ResultFormat(), rfScientific);
    EXPECT_EQ(fromText.SecondKindErrorProbability(), 2.5);
    EXPECT_EQ(fromText.DMu(), 1.75);
    EXPECT_EQ(fromText.NuclideRatios().Count(), 1);
    EXPECT_EQ(fromText.GetInadequacy(1).Y, 4);
    // The text stores names without loading anything.
    EXPECT_EQ(fromText.EffEntryList(), nullptr);

    // The stream holds a 32-bit count of UTF-16 units and then two bytes for each unit, so a text
    // of 10 units takes 4 + 20 = 24 bytes.
    TMemoryStream stream;
    source.SaveToStream(stream);
    EXPECT_EQ(stream.Size(), 4 + 2 * text.size());
    stream.Seek(0);
    EXPECT_EQ(stream.ReadInt32(), text.size());
    // LoadFromStream reads the count itself, so the stream must be rewound again after the count
    // has been read by hand.
    stream.Seek(0);
    TConfig fromStream;
    fromStream.LoadFromStream(stream);
    EXPECT_EQ(fromStream.SaveToString(), text);
}

TEST(ConfigJson, ClassicMembersKeepTheirOrder)
{
    TConfig c;
    // The names come out in the order of the text. A JSON type that sorts its keys would make the
    // checks below meaningless.
    const json object = json::parse(c.SaveToString().toStdString());
    std::vector<std::string> names;
    for (const auto& [key, value] : object.items())
        names.push_back(key);
    const std::vector<std::string> classicStart{"Name", "ConfigType", "Detector", "Comment", "Manufacturer"};
    // This form of std::equal takes its length from the first range, so the text must hold at
    // least five members.
    EXPECT_TRUE(std::equal(classicStart.begin(), classicStart.end(), names.begin()));
    const auto inadequacy = std::find(names.begin(), names.end(), "Inadequacy");
    // Stops the test if the member is absent, because stepping on from the end iterator below
    // would be undefined.
    ASSERT_NE(inadequacy, names.end());
    EXPECT_EQ(*(inadequacy - 1), "FBackgrSubType");
    // ParameterValues is one of the members that an older text may lack, so it follows the classic
    // ones and leaves their order alone.
    EXPECT_EQ(*(inadequacy + 1), "ParameterValues");
}

// Each case makes one fault in a good text, and the load must throw with the target left as it
// was. Several faults sit behind many valid members, so a loader that stored values while still
// reading would fail. The case of another length leaves two parameter names with a single value.
TEST(ConfigJson, AFaultyTextChangesNothing)
{
    TConfig source;
    FillEverySetting(source);
    const json good = json::parse(source.SaveToString().toStdString());

    struct
    {
        const char* Name;
        std::function<void(json&)> Spoil;
    } const cases[] = {
        {"missing classic member", [](json& o) { o.erase("Sigma"); }},
        {"missing last member", [](json& o) { o.erase("Inadequacy"); }},
        {"string for integer", [](json& o) { o["ULD"] = "8000"; }},
        {"number for Boolean", [](json& o) { o["MCAEnabled"] = 1; }},
        {"bad array element",
         [](json& o) {
             // Array elements are objects keyed by their own index, as the key "0" of the first
             // point shows. Element 1 under the key "0" must therefore be refused.
             o["MesTypes"][1] = json{{"0", "Water"}};
         }},
        {"point without Y", [](json& o) { o["Inadequacy"][0]["0"].erase("Y"); }},
        {"values of another length", [](json& o) { o["ParameterValues"].erase(0); }},
        {"later member of the wrong type", [](json& o) { o["HighLoadError"] = "x"; }},
        {"bad ratio", [](json& o) { o["NuclideRatios"][0].erase("Ratio"); }},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.Name);
        // Works on a copy, so that the fault of one case does not carry over into the next.
        json spoilt = good;
        t.Spoil(spoilt);
        TConfig c;
        c.SetName("Untouched");
        c.AddInadequacyCoeff(5, 5);
        // Clears the marks left by the two edits above. ChangesSaved at the end of the loop then
        // tells whether the failed load recorded a change.
        c.DropChanges();
        const QString before = c.SaveToString();
        EXPECT_THROW(c.LoadFromString(QString::fromStdString(spoilt.dump())), EConfigError);
        EXPECT_EQ(c.SaveToString(), before);
        EXPECT_TRUE(c.ChangesSaved());
    }

    TConfig c;
    c.SetName("Untouched");
    // Text that is not JSON, or whose outermost value is not an object, is reported by the return
    // value. Exceptions are kept for an object with faulty content.
    EXPECT_FALSE(c.LoadFromString("not json"));
    EXPECT_FALSE(c.LoadFromString("[1, 2]"));
    EXPECT_EQ(c.Name(), "Untouched");
}

// The four members erased here may be absent, unlike a classic member such as Sigma, whose absence
// throws. Without its values the parameter A=5 comes back as the bare name A.
TEST(ConfigJson, TextOfAnOlderWriterReadsNamesAlone)
{
    TConfig source;
    source.Parameters()->Add("A", "5");
    source.SetHighLoadError(0.3);
    json object = json::parse(source.SaveToString().toStdString());
    for (const char* later : {"ParameterValues", "CalcPluginsValues", "HighLoadError", "NuclideRatios"})
        object.erase(later);
    TConfig c;
    // Differs from the 0.3 of the source, so the final check shows that an absent member leaves
    // the target's own value in place.
    c.SetHighLoadError(0.7);
    ASSERT_TRUE(c.LoadFromString(QString::fromStdString(object.dump())));
    EXPECT_EQ(c.ParameterLines(), QStringList{"A"});
    EXPECT_EQ(c.HighLoadError(), 0.7);
}

TEST(ConfigJson, ReadingRules)
{
    TConfig source;
    source.SetConfigType(ctAlpha);
    source.SetPeakSearchMethod(psmMoments);
    json object = json::parse(source.SaveToString().toStdString());
    // The text names FWHM alone, yet the loaded set also holds moLinear. That addition is recorded
    // as ccMinimize, so a successful load can leave the configuration with unsaved changes.
    object["Minimize"] = "FWHM";
    // The numbers 7 and -1 do not make the load fail. They are read as psmGeometry3 and
    // fwsmGeometry.
    object["PeakSearchMethod"] = 7;
    object["FWHMSearchMethod"] = -1;
    // A whole number is accepted for a fractional setting. SetSearchSens(3) would also set the
    // error probability to about 0.135, while loading the same 3 leaves it at 0.
    object["SearchSens"] = 3;

    TConfig c;
    c.SetConfigType(ctBeta);
    c.AddMeasType("Old");
    // With the marks cleared, whatever Changes holds after the load was put there by the load.
    c.DropChanges();
    ASSERT_TRUE(c.LoadFromString(QString::fromStdString(object.dump())));
    EXPECT_EQ(c.ConfigType(), ctAlpha);
    EXPECT_EQ(c.Minimize(), (TMinimizeOptions{moFWHM, moLinear}));
    EXPECT_TRUE(c.Changes().Contains(ccMinimize));
    EXPECT_FALSE(c.ChangesSaved());
    EXPECT_EQ(c.PeakSearchMethod(), psmGeometry3);
    EXPECT_EQ(c.FWHMSearchMethod(), fwsmGeometry);
    EXPECT_EQ(c.SearchSens(), 3);
    EXPECT_EQ(c.FirstKindErrorProbability(), 0); // stored without recomputing
    EXPECT_EQ(c.MesTypes(), QStringList{"Old"}); // lists are appended to

    // An unknown type name is not an error: the target keeps the type it had before the load.
    object["ConfigType"] = "Unknown";
    TConfig unchangedType;
    unchangedType.SetConfigType(ctScinti);
    unchangedType.LoadFromString(QString::fromStdString(object.dump()));
    EXPECT_EQ(unchangedType.ConfigType(), ctScinti);
}

TEST(ConfigJson, StreamWithoutTextOrShortOfItsCount)
{
    TMemoryStream empty;
    // A count of zero means that no text was stored, and loading then leaves the configuration
    // alone.
    empty.WriteInt32(0);
    empty.Seek(0);
    TConfig c;
    c.SetName("Kept");
    c.LoadFromStream(empty);
    EXPECT_EQ(c.Name(), "Kept");

    TMemoryStream shortStream;
    // The count promises 100 units, or 200 bytes, but one unit of two bytes follows. The load must
    // throw before it stores anything.
    shortStream.WriteInt32(100);
    shortStream.WriteUInt16('{');
    shortStream.Seek(0);
    EXPECT_THROW(c.LoadFromStream(shortStream), EStreamError);
    EXPECT_EQ(c.Name(), "Kept");
}

} // namespace
