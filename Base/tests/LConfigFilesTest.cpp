/*
 * Exercises loading, changing and saving a detector configuration kept as nivo.cnf in a folder,
 * together with the calibration, efficiency and template files it names. The fixture gives each
 * test two empty folders, so a configuration can be read from one and saved to the other. Tests
 * write the input files first, then load, and judge the result through the getters, the saved text
 * or a second load. A set of change marks runs through them: setters add marks, and saving a
 * section clears those that belong to it. Failures are split between errors that abort a load and
 * lists that are merely reported as not loaded.
 */
#include "LConfig.h"

#include "IniFile.h"
#include "LCalibrated.h"
#include "LEfficiency.h"
#include "LEtalonFileHelper.h"
#include "LNuclideRatio.h"
#include "MessageBox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Returns void because the ASSERT macros need it; a failed assertion leaves this helper, not the
// test that called it. The file is closed when f goes out of scope, so its bytes can be read right
// after the call.
void WriteFile(const QString& fileName, const QByteArray& bytes)
{
    QFile f(fileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened reads as an empty string, so a check that some text is absent also
// passes when the file is missing; pair it with one that expects text. Line ends are kept as they
// are on disk.
QString ReadFile(const QString& fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The files a configuration names: calibrations, an efficiency file and a template file.
void WriteReferencedFiles(const QDir& dir)
{
    TClEnergy energy;
    TClEnRec rec;
    rec.LowPow = 1;
    rec.LowCoeff[0] = 0.25;
    rec.LowCoeff[1] = 0.5;
    energy.SetClEnRec(rec);
    energy.SetFileName(dir.filePath("energy.cal"));
    // With a null argument the calibration goes to the file set just before, so the name has to
    // come first.
    energy.WriteToConfig(nullptr);

    TClFw width;
    width.SetPower(1);
    width.SetCoeff({1.0, 0.03});
    width.SetFileName(dir.filePath("width.cal"));
    width.WriteToConfig(nullptr);

    auto entry = std::make_unique<TEffEntry>();
    entry->SetDetector("HPGe-1");
    entry->SetGeometry("Box");
    entry->SetEntryType(effSimple);
    entry->SetSimpleEff(0.05);
    entry->SetSimpleDEff(3);
    TEffEntryList efficiency;
    efficiency.AddEntry(std::move(entry));
    // One list is stored under two names: eff.efa for the [Activity] section and general.efa for
    // the detector's general efficiency.
    efficiency.SaveEfaFile(dir.filePath("eff.efa"));
    efficiency.SaveEfaFile(dir.filePath("general.efa"));

    auto t = std::make_unique<TTemplateEntry>();
    t->SetDetector("HPGe-1");
    t->SetGeometry("Box");
    t->AddNuclide("Cs-137", 1000, 30);
    t->SetLiveTime(100);
    // The template carries its own energy calibration, here the same 0.25 + 0.5 * channel as in
    // energy.cal.
    t->EnCalibr().SetClEnRec(rec);
    for (int i = 0; i < 8; ++i)
        t->AddSpeData(i);
    TTemplateList templates;
    templates.AddTemplate(std::move(t));
    templates.Save(dir.filePath("templates.ini"));
}

// Every section of the INI form, with values other than the readers' defaults.
const char* const HandWritten = R"([General]
Name=Lab HPGe
Detector=GC2018
Type=HPGe
LinkedConf=Other
DMu=1.75
[Comments]
Line0=First line
Line1=
Line2=Third line
[Model Inadequacy]
100=2
1000=4
[MCA]
Manufacturer=Maker
Descriptor=Desc 1
ULD=8000
LLD=20
Amplification=2000
BufferSize=8192
ZeroShift=3
Enabled=0
[CalibrationFiles]
EnergyCalibration=energy.cal
FWHMCalibration=width.cal
FWHMLibrary=lib/fw.lib
[Spectrometer]
DifferentialNonlinearity=0.001
IntegralNonlinearity=0.2
TimeInstability=1.5
HighLoadCorrection=1
HighLoadA=0.01
HighLoadB=0.02
HighLoadError=0.3
SummCorrection=1
SummCoeffA=0.04
SummCoeffB=0.05
SummError=0.6
EffDistanceDefault=25
dEffDistanceDefault=0.75
EffDistanceFile=dist.txt
DetectorInFile=det.in
UseInadequacy=0
GeneralEfficiency=general.efa
[Detector]
XEscCorrection=1
XEscCoeffA=0.07
XEscCoeffB=0.08
ComptonPeakCalibr=compton.txt
UseSingleEscape=1
UseDoubleEscape=1
UseTrueSummation=1
EscapeProbability=0.25
[GeneralDetector]
CalibrSpectrum=general.spe
[Processing]
ChBegin=11
ChEnd=4000
LeftPeakBound=1.25
RightPeakBound=1.5
Sensitivity=2.5
Background=back.spe
BackgroundSubType=2
MarkupMethod=Wide
MaxZoneLength=300
[Identification]
IdWin=1.5
Library=lib/ident.lib
UseCorrection=1
CorrectionFile=tcs.cor
DeleteWeakLines=1
JoinNearestLines=1
ConsiderUncompletness=1
[Representation]
MinActivity=0.5
MinActivityErr=50
SyseffErr=3
ErrorUpperLevel(%)=80
Sigma=3
UseChisquare=0
ConsiderMeasTime=0
ResultFormat=1
Probability MDA=2.5
Background MDA=1
[Activity]
EffFile=eff.efa
EtalonSpectra=templates.ini
DozeMatrix=doze.mtx
PatternError=0.125
Nuclides=Cs-137 Co-60
FilterNuclides=K-40
Neutron=0.375
JointProcessing=1
[Fitting]
Minimize=FWHM Position Step
Step=2
StepFromPattern=0
BackgrPower=2
GroupByNucl=1
ApplZone=50
IntRatio=0
Pattern=pattern.xml
AutoBackground=1
MaxFitIterations=5
[FilePaths]
SpectraDir=spectra
DataDir=data
ScenarioDir=scen
Etalons=sources.src
Report=reports.txt
[CalibrationSettings]
PeakMethod=2
FWHMMethod=1
[Report]
UseFile=1
FileName=report.txt
[MeasuringTypes]
Soil=
Water=
[SpectrumParameters]
DOSE=5
GAIN=2
[CalcPlugins]
Ratio=False
Dose=True
[TemplateCalc]
FPeakSplainN=50
FPeakSplainPower=3
FConSplainN=60
FConSplainPower=2
UseUndefined=1
[Nuclides ratio]
Ra-226.Pb-214=1;0.05
[Radiometer]
AlphaBegin=10
AlphaEnd=100
BetaBegin=110
BetaEnd=900
AlphaCoeff=0.9
BetaCoeff=0.8
AlphaBackground=1.5
BetaBackground=2.5
DetectorArea=75
)";

class ConfigFolder : public ::testing::Test
{
protected:
    // A failed assertion here keeps the test body from running, so the tests can rely on both
    // folders existing.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = QDir(dir.path());
        ASSERT_TRUE(folder.mkdir("one"));
        ASSERT_TRUE(folder.mkdir("two"));
        one = QDir(folder.filePath("one"));
        two = QDir(folder.filePath("two"));
    }

    // Owns the folder on disk and deletes it with its contents at the end of each test; the QDir
    // members are paths into it.
    QTemporaryDir dir;
    QDir folder;
    QDir one;
    QDir two;
};

// The main round trip: values that differ from the defaults are loaded, checked through the
// getters, saved to a second folder and loaded again. A key lost by either the reader or the
// writer shows up as a default.
TEST_F(ConfigFolder, HandWrittenFileLoadsSavesFullyAndReloadsEqual)
{
    WriteReferencedFiles(one);
    WriteFile(one.filePath("nivo.cnf"), HandWritten);
    const QString cwd = QDir::currentPath();

    TConfig c;
    c.Load(one.path());
    // Names in the file are relative to its folder, yet loading must not leave the process in
    // another current directory.
    EXPECT_EQ(QDir::currentPath(), cwd);
    EXPECT_TRUE(c.LoadErrors().isEmpty()) << c.LoadErrors().join('\n').toStdString();
    EXPECT_EQ(c.ConfigDir(), one.path() + '/');
    EXPECT_EQ(c.Name(), "Lab HPGe");
    // The numbered lines are joined with CR LF, and the empty Line1 is kept as an empty line.
    EXPECT_EQ(c.Comment(), "First line\r\n\r\nThird line");
    EXPECT_EQ(c.LinkedConf(), "Other");
    EXPECT_EQ(c.DMu(), 1.75);
    // The file counts channels from 1 and the object from 0: ChBegin=11 becomes 10 and ChEnd=4000
    // becomes 3999.
    EXPECT_EQ(c.SpectrumLeft(), 10);
    EXPECT_EQ(c.SpectrumRight(), 3999);
    EXPECT_EQ(c.BackgrSubType(), bstCounts);
    EXPECT_EQ(c.ResultFormat(), rfScientific);
    EXPECT_EQ(c.PeakSearchMethod(), psmMoments);
    EXPECT_EQ(c.Minimize(), (TMinimizeOptions{moFWHM, moPosition, moStep}));
    // The probability is in percent: the upper tail of the normal distribution beyond 2.5 is
    // 0.00621.
    EXPECT_NEAR(c.FirstKindErrorProbability(), 0.621, 0.001);
    // "Absolute" names are taken against the configuration folder; the others stay as written.
    EXPECT_EQ(c.IdentLibraryFile(), one.filePath("lib/ident.lib"));
    EXPECT_EQ(c.SpectrumDir(), one.filePath("spectra"));
    EXPECT_EQ(c.EnCalibrFile(), "energy.cal");
    EXPECT_EQ(c.ComptonPeakFile(), "compton.txt");
    EXPECT_EQ(c.ClEn().ClEnRec().LowCoeff[1], 0.5);
    EXPECT_EQ(c.ClFw().Coeff()[1], 0.03);
    ASSERT_NE(c.EffEntryList(), nullptr);
    EXPECT_EQ(c.EffEntryList()->Count(), 1);
    ASSERT_NE(c.DetectorGeneralEfficiency(), nullptr);
    ASSERT_NE(c.EtalonSpectra(), nullptr);
    EXPECT_EQ(c.EtalonSpectra()->Count(), 1);
    EXPECT_EQ(c.NuclideRatios().Count(), 1);
    EXPECT_EQ(c.MesTypes(), (QStringList{"Soil", "Water"}));
    EXPECT_EQ(c.ParameterLines(), (QStringList{"DOSE=5", "GAIN=2"}));
    EXPECT_EQ(c.CalcPluginsName(), (QStringList{"Ratio=False", "Dose=True"}));
    EXPECT_EQ(c.InadequacyCnt(), 2);
    // Setting values while loading must not count as a change by the user.
    EXPECT_TRUE(c.ChangesSaved());

    // Into a new folder (the calibration files go along, being named relative to it).
    QFile::copy(one.filePath("energy.cal"), two.filePath("energy.cal"));
    QFile::copy(one.filePath("width.cal"), two.filePath("width.cal"));
    c.SetName("Lab HPGe");
    c.Save(two.path());
    EXPECT_TRUE(c.ChangesSaved());
    TConfig again;
    again.Load(two.path());
    // Comparing the full texts covers the keys that have no getter check here.
    EXPECT_EQ(again.SaveToString(), c.SaveToString());
    EXPECT_TRUE(again.ClEn().IsEqual(c.ClEn()));
    EXPECT_EQ(again.ClFw().Coeff(), c.ClFw().Coeff());
    // The efficiency and template files were not copied by hand, yet both lists must be found when
    // loading from the second folder.
    EXPECT_EQ(again.EffEntryList()->Count(), 1);
    EXPECT_EQ(again.EtalonSpectra()->Count(), 1);
    EXPECT_EQ(again.FirstKindErrorProbability(), c.FirstKindErrorProbability());
    const QString saved = ReadFile(two.filePath("nivo.cnf"));
    EXPECT_TRUE(saved.contains("Line2=Third line"));
    // The channel shift is undone on saving: 10 is written as 11 again.
    EXPECT_TRUE(saved.contains("ChBegin=11"));
    EXPECT_TRUE(saved.contains("Minimize=FWHM Position Step"));
}

// What the full save writes for a file without keys: every key the save writes, in its section and
// its place, with the default the reader gives it.
const char* const SavedDefaults = R"([General]
Name=Sample
Detector=
Type=HPGe
LinkedConf=
DMu=2.5

[MCA]
Manufacturer=Unknown
Descriptor=
ULD=0
LLD=1000
Amplification=4000
BufferSize=1024
ZeroShift=0
Enabled=1

[Spectrometer]
DifferentialNonlinearity=0.0005
IntegralNonlinearity=0.1
TimeInstability=1
HighLoadCorrection=0
HighLoadA=0
HighLoadB=0
HighLoadError=0.1
SummCorrection=0
SummCoeffA=0
SummCoeffB=0
SummError=0.1
EffDistanceDefault=0
dEffDistanceDefault=0.5
EffDistanceFile=
DetectorInFile=
UseInadequacy=1
GeneralEfficiency=

[Detector]
XEscCorrection=0
XEscCoeffA=0
XEscCoeffB=0
ComptonPeakCalibr=
UseSingleEscape=0
UseDoubleEscape=0
UseTrueSummation=0
EscapeProbability=0.1

[GeneralDetector]
CalibrSpectrum=

[CalibrationFiles]
EnergyCalibration=
FWHMCalibration=
FWHMLibrary=

[Processing]
ChBegin=1
ChEnd=1024
LeftPeakBound=1
RightPeakBound=1
Sensitivity=3
Background=
BackgroundSubType=0
MarkupMethod=Standard
MaxZoneLength=1000

[Identification]
IdWin=10
Library=
UseCorrection=0
CorrectionFile=
DeleteWeakLines=0
JoinNearestLines=0
ConsiderUncompletness=0

[Representation]
MinActivity=1
MinActivityErr=1
SyseffErr=0
ErrorUpperLevel(%)=100
Sigma=2
UseChiSquare=1
ConsiderMeasTime=1
ResultFormat=0
Probability MDA=5
Background MDA=0

[Activity]
EffFile=
EtalonSpectra=
DozeMatrix=
Nuclides=
FilterNuclides=
PatternError=0
Neutron=0
JointProcessing=0

[Fitting]
Minimize=
Step=1
StepFromPattern=1
BackgrPower=3
GroupByNucl=0
ApplZone=100
IntRatio=1
Pattern=
AutoBackground=0
MaxFitIterations=1

[FilePaths]
SpectraDir=
Etalons=
DataDir=
Report=
ScenarioDir=

[CalibrationSettings]
PeakMethod=0
FWHMMethod=0

[Report]
UseFile=0
FileName=

[TemplateCalc]
FPeakSplainN=100
FPeakSplainPower=4
FConSplainN=100
FConSplainPower=4
UseUndefined=0

[Radiometer]
AlphaBegin=0
AlphaEnd=0
BetaBegin=0
BetaEnd=0
AlphaCoeff=1
BetaCoeff=1
AlphaBackground=0
BetaBackground=0
DetectorArea=100
)";

TEST_F(ConfigFolder, FullSaveOfDefaultsWritesEveryKeyInItsPlace)
{
    // The file is empty but has to exist, since loading a folder without a configuration throws.
    WriteFile(one.filePath("nivo.cnf"), "");
    TConfig config;
    config.Load(one.path());
    config.Save(two.path());
    // Compares the whole text, so a key that is added, moved or given another default fails here
    // and needs the expected text updated. Line ends are unified first because ReadFile leaves
    // them as stored.
    EXPECT_EQ(ReadFile(two.filePath("nivo.cnf")).replace("\r\n", "\n").toStdString(), SavedDefaults);
}

// Covers the four combinations of the INI file nivo.cnf and the binary record setgam, and which of
// them Load uses.
TEST_F(ConfigFolder, FolderTestAndChoiceOfFile)
{
    struct
    {
        bool Ini;
        bool Record;
        TConfigExist Expected;
    } const cases[] = {
        {false, false, ceNone}, {true, false, ceNew}, {false, true, ceOld}, {true, true, ceBoth}};
    for (const auto& t : cases) {
        // A fresh folder for each case keeps files of an earlier one from changing the outcome.
        QTemporaryDir d;
        if (t.Ini)
            WriteFile(QDir(d.path()).filePath("nivo.cnf"), "[General]\nName=From INI\n");
        // The record is written at its full fixed size, ConfigRecordSize bytes.
        if (t.Record)
            WriteFile(QDir(d.path()).filePath("setgam"), QByteArray(ConfigRecordSize, '\0'));
        EXPECT_EQ(TConfig::ConfigExists(d.path()), t.Expected);
        TConfig c;
        if (t.Expected == ceNone) {
            // Caught by hand because the message, which includes the folder, is checked as well as
            // the type.
            try {
                c.Load(d.path());
                FAIL();
            } catch (const EConfigError& e) {
                EXPECT_EQ(std::string(e.what()),
                          "Configuration file in directory " + d.path().toStdString() + " isn't found!");
            }
        } else {
            c.SetName("Before");
            c.Load(d.path());
            // With both files present the INI name is read. With the record alone, the name set
            // before the load stays.
            EXPECT_EQ(c.Name(), t.Ini ? "From INI" : "Before");
        }
    }
}

TEST_F(ConfigFolder, ReaderEdgeCases)
{
    WriteFile(one.filePath("nivo.cnf"), "[General]\nType=Alpha\n[Processing]\nChBegin=0\nChEnd=0\n"
                                        "[Model Inadequacy]\n100=2\nabc=7\n[Fitting]\nMinimize=FWHM\n"
                                        "[SpectrumParameters]\nEMPTY=\nA=1\n[General]\nType=NaI\n");
    TConfig c;
    c.Load(one.path());
    // Of two sections with the same name the first one counts, so the later Type=NaI has no
    // effect.
    EXPECT_EQ(c.ConfigType(), ctAlpha);
    // A ChBegin of 0 stays at 0 instead of becoming -1, while ChEnd=0 does become -1.
    EXPECT_EQ(c.SpectrumLeft(), 0);
    EXPECT_EQ(c.SpectrumRight(), -1);
    // The unreadable line abc=7 still takes a place in the table, as the point (0, 0).
    ASSERT_EQ(c.InadequacyCnt(), 2);
    EXPECT_EQ(c.GetInadequacy(1).X, 0);
    EXPECT_EQ(c.GetInadequacy(1).Y, 0);
    // FWHM alone is completed with moLinear. The options then differ from the file, which is why
    // the configuration counts as changed right after loading.
    EXPECT_EQ(c.Minimize(), (TMinimizeOptions{moFWHM, moLinear}));
    EXPECT_FALSE(c.ChangesSaved());
    EXPECT_TRUE(c.Changes().Contains(ccMinimize));
    // A parameter without a value is dropped, unlike a measuring type, which is a bare key with
    // nothing after the equals sign.
    EXPECT_EQ(c.ParameterLines(), QStringList{"A=1"});
    EXPECT_EQ(c.Name(), "Sample");
    EXPECT_EQ(c.LLD(), 1000);

    // An empty path saves back into the folder the configuration came from. The left channel 0 is
    // then written as 1, replacing the 0 in the file.
    c.Save(QString());
    EXPECT_TRUE(ReadFile(one.filePath("nivo.cnf")).contains("ChBegin=1\n"));
}

// Saving merges the plugin list into the section instead of rewriting it: Old remains although the
// new list lacks it, and New is added after it.
TEST_F(ConfigFolder, PluginsRemovedFromTheListStayInTheFile)
{
    WriteFile(one.filePath("nivo.cnf"), "[CalcPlugins]\nOld=True\n");
    TConfig c;
    c.Load(one.path());
    const QStringList plugins{"New=False"};
    c.SetCalcPluginsName(&plugins);
    c.Save(QString());
    TConfig again;
    again.Load(one.path());
    EXPECT_EQ(again.CalcPluginsName(), (QStringList{"Old=True", "New=False"}));
}

TEST_F(ConfigFolder, SectionedSaveWritesOnlyItsSectionsAndClearsTheirMarks)
{
    TConfig c;
    c.SetConfigDir(one.path());
    // An empty set of sections writes nothing and does not even create the file.
    c.Save(QString(), TConfigSections{});
    EXPECT_FALSE(QFile::exists(one.filePath("nivo.cnf")));

    c.SetRepFileName("r.txt");
    c.SetName("Changed");
    // Writes the report name and clears its mark; the changed name stays unsaved and must not
    // reach the file until the general section is saved too.
    c.Save(QString(), TConfigSections{csReport});
    EXPECT_FALSE(c.ChangesSaved());
    EXPECT_FALSE(c.Changes().Contains(ccReportFile));
    const QString text = ReadFile(one.filePath("nivo.cnf"));
    EXPECT_TRUE(text.contains("FileName=r.txt"));
    EXPECT_FALSE(text.contains("Changed"));
    c.Save(QString(), TConfigSections{csGeneral});
    EXPECT_TRUE(c.ChangesSaved());

    // Changes whose keys several sections share, and loads of the lists: saving every section
    // leaves nothing unsaved.
    c.SetMCAEnabled(true);
    c.SetUseInadequacy(true);
    c.SetPatternFile("p.xml");
    c.SetEffDistanceFile("d.txt");
    c.SetComptonPeakFile("c.txt");
    // None of these named files exists. The setters accept that and keep the name, with no list
    // loaded.
    c.SetDetectorGeneralEfficiencyFile("none.efa");
    c.SetEffFile("none.efa");
    c.SetEtalonSpectraLib("none.ini");
    c.SetSearchSens(4);
    c.AddMeasType("Soil");
    c.Parameters()->Add("a", "1");
    c.SetAlphaCoeff(2);
    c.SetPeakSplainN(4);
    c.SetUseUndefined(true);
    c.SetDetectorGeneralCalibrSpectrum("g.spe");
    ASSERT_FALSE(c.ChangesSaved());
    c.Save(QString(), AllConfigSections());
    // Stricter than the next check: ChangesSaved can be true while a mark for a loaded list is
    // still in the set.
    EXPECT_TRUE(c.Changes().IsEmpty());
    EXPECT_TRUE(c.ChangesSaved());

    TConfig again;
    again.Load(one.path());
    EXPECT_EQ(again.ComptonPeakFile(), "c.txt");
    // Read back as a full path in the configuration folder, although it was set as a bare name.
    EXPECT_EQ(again.DetectorGeneralEfficiencyFile(), one.filePath("none.efa"));
    EXPECT_EQ(again.MesTypes(), QStringList{"Soil"});
}

// A broken efficiency or template file must not stop the rest of the configuration from loading.
// The section order matters: [General] follows the failing names, so Kept proves that reading went
// on.
TEST_F(ConfigFolder, ListsThatFailToLoadAreReported)
{
    WriteFile(one.filePath("bad.efa"), "this is not an efficiency file\n");
    WriteFile(one.filePath("bad.ini"),
              "[HPGe;Box;Set,Source;1;1]\nNuclid=Cs-137\nCs-137=abc,1\nEnergy=1,0,1\n");
    WriteFile(one.filePath("nivo.cnf"), "[Activity]\nEffFile=bad.efa\nEtalonSpectra=bad.ini\n"
                                        "[General]\nName=Kept\n");
    // Has to exist before the load so that the warning is recorded.
    TMessageRecorder messages;
    TConfig c;
    c.Load(one.path());
    EXPECT_EQ(c.Name(), "Kept");
    EXPECT_EQ(c.EffEntryList(), nullptr);
    EXPECT_EQ(c.EtalonSpectra(), nullptr);
    ASSERT_EQ(c.LoadErrors().size(), 2);
    EXPECT_TRUE(c.LoadErrors()[0].startsWith(one.filePath("bad.efa")));
    EXPECT_TRUE(c.LoadErrors()[1].startsWith(one.filePath("bad.ini")));
    // Two lists fail, yet the user gets a single warning, while LoadErrors holds one line for
    // each.
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].Kind, TMsgKind::Warning);
    EXPECT_TRUE(messages.Messages()[0].Text.contains("bad.efa"));
}

// The ratio "one" is not a number and makes the load throw. The valid name ahead of it must not be
// taken over, so values may be applied to the object after the whole file has been read, not
// during reading.
TEST_F(ConfigFolder, AFailedReadChangesNothing)
{
    WriteFile(one.filePath("nivo.cnf"), "[General]\nName=New\n[Nuclides ratio]\nA.B=one;1\n");
    TConfig c;
    c.SetName("Old");
    EXPECT_THROW(c.Load(one.path()), ENuclideRatioError);
    EXPECT_EQ(c.Name(), "Old");
    EXPECT_EQ(c.ConfigDir(), "");
}

TEST_F(ConfigFolder, ReplacedListsAreTheNewOnes)
{
    WriteReferencedFiles(one);
    TConfig c;
    c.SetConfigDir(one.path() + '/');
    c.SetEffFile("eff.efa");
    ASSERT_NE(c.EffEntryList(), nullptr);
    c.DropChanges();
    c.SetEffFile("eff.efa");
    // Loading the same file again marks the list as replaced, but as the file name is unchanged
    // there is nothing to save.
    EXPECT_TRUE(c.ChangesSaved());
    EXPECT_TRUE(c.Changes().Contains(ccEffEntry));
    // A missing file is no error: the old list is dropped and the pointer becomes null, so callers
    // have to test it.
    c.SetEffFile("missing.efa");
    EXPECT_EQ(c.EffEntryList(), nullptr);
    c.SetEtalonSpectraLib("templates.ini");
    ASSERT_NE(c.EtalonSpectra(), nullptr);
    EXPECT_EQ(c.EtalonSpectra()->Count(), 1);
    auto replacement = std::make_unique<TTemplateList>();
    // Taken before the move, to show that the configuration takes over this very object and does
    // not copy it.
    TTemplateList* raw = replacement.get();
    c.SetEtalonSpectra(std::move(replacement));
    EXPECT_EQ(c.EtalonSpectra(), raw);
    WriteFile(one.filePath("broken.efa"), "nothing");
    // A direct call passes the error on to the caller, whereas Load collects it in LoadErrors; no
    // list is held afterwards.
    EXPECT_THROW(c.SetEffFile("broken.efa"), ELoadEfficiencyError);
    EXPECT_EQ(c.EffEntryList(), nullptr);
}

} // namespace
