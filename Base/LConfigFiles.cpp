// The configuration folder: the INI file "nivo.cnf", read into a copy of the configuration and
// committed when the whole file was read; the full save and the sectioned save, both written in
// memory and put in place by one atomic file replacement.

#include "LConfig.h"

#include "IniFile.h"
#include "LCalibrated.h"
#include "LConfigNameValue.h"
#include "LEfficiency.h"
#include "LEtalonFileHelper.h"
#include "LFormatNIVO.h"
#include "LNuclideRatio.h"
#include "MessageBox.h"
#include "NumberFormat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>

namespace {

// Section names of the INI form.
const QString General = QStringLiteral("General");
const QString Comments = QStringLiteral("Comments");
const QString Inadequacy = QStringLiteral("Model Inadequacy");
const QString MCA = QStringLiteral("MCA");
const QString CalibrationFiles = QStringLiteral("CalibrationFiles");
const QString Spectrometer = QStringLiteral("Spectrometer");
const QString Detector = QStringLiteral("Detector");
const QString GeneralDetector = QStringLiteral("GeneralDetector");
const QString Processing = QStringLiteral("Processing");
const QString Identification = QStringLiteral("Identification");
const QString Representation = QStringLiteral("Representation");
const QString Activity = QStringLiteral("Activity");
const QString Fitting = QStringLiteral("Fitting");
const QString FilePaths = QStringLiteral("FilePaths");
const QString CalibrationSettings = QStringLiteral("CalibrationSettings");
const QString Report = QStringLiteral("Report");
const QString MeasuringTypes = QStringLiteral("MeasuringTypes");
const QString SpectrumParameters = QStringLiteral("SpectrumParameters");
const QString CalcPlugins = QStringLiteral("CalcPlugins");
const QString TemplateCalc = QStringLiteral("TemplateCalc");
const QString Radiometer = QStringLiteral("Radiometer");

QString WithDelimiter(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(u'/') || folder.endsWith(u'\\'))
        return folder;
    return folder + u'/';
}

// The record file of a folder: "setgam." as written on the original platform, where a trailing
// dot names the file without extension, so a copied folder holds "setgam".
QString RecordFileIn(const QString& folder)
{
    const QString dir = WithDelimiter(folder);
    const QString plain = dir + QStringLiteral("setgam");
    if (QFileInfo(plain).isFile())
        return plain;
    return dir + ConfigRecordFileName;
}

} // namespace

// Reading and writing the INI form on the configuration's fields.
struct TConfigIni
{
    using TFields = TConfig::TFields;

    static void Read(TConfig& config, const QString& fileName);

    static void WriteGeneral(const TFields& f, TIniFile& ini);
    static void WriteComments(const TFields& f, TIniFile& ini);
    static void WriteMCA(const TFields& f, TIniFile& ini);
    static void WriteSpectrometerCore(const TFields& f, TIniFile& ini);
    static void WriteDetectorDistance(const TFields& f, TIniFile& ini);
    static void WriteUseInadequacy(const TFields& f, TIniFile& ini);
    static void WriteGeneralEfficiency(const TFields& f, TIniFile& ini);
    static void WriteInadequacy(const TFields& f, TIniFile& ini);
    static void WriteDetector(const TFields& f, TIniFile& ini);
    static void WriteGeneralDetector(const TFields& f, TIniFile& ini);
    static void WriteCalibrationFiles(const TFields& f, TIniFile& ini);
    static void WriteProcessing(const TFields& f, TIniFile& ini);
    static void WriteIdentification(const TFields& f, TIniFile& ini);
    static void WriteRepresentation(const TFields& f, TIniFile& ini);
    static void WriteActivity(const TFields& f, TIniFile& ini);
    static void WriteFitting(const TFields& f, TIniFile& ini);
    static void WriteFilePaths(const TFields& f, TIniFile& ini);
    static void WriteCalibrationSettings(const TFields& f, TIniFile& ini);
    static void WriteReport(const TFields& f, TIniFile& ini);
    static void WriteMeasuringTypes(const TFields& f, TIniFile& ini);
    static void WriteSpectrumParameters(const TFields& f, TIniFile& ini);
    static void WriteCalcPlugins(const TFields& f, TIniFile& ini);
    static void WriteTemplateCalc(const TFields& f, TIniFile& ini);
    static void WriteRadiometer(const TFields& f, TIniFile& ini);
    // Settings that only the full save writes: the keys older writers left alone, so that a
    // configuration saved into a new folder keeps them.
    static void WriteReadKeys(const TFields& f, TIniFile& ini);
};

// ---------------------------------------------------------------------------------------------
// Folder

TConfigExist TConfig::ConfigExists(const QString& AConfDir)
{
    const bool ini = QFileInfo(WithDelimiter(AConfDir) + ConfigIniFileName).isFile();
    const bool record = QFileInfo(RecordFileIn(AConfDir)).isFile();
    if (ini && record)
        return ceBoth;
    if (ini)
        return ceNew;
    return record ? ceOld : ceNone;
}

void TConfig::Load(const QString& AConfDir, TConfigExist AConfExists)
{
    switch (AConfExists) {
    case ceNew:
    case ceBoth:
        LoadIni(WithDelimiter(AConfDir) + ConfigIniFileName);
        return;
    case ceOld:
        LoadRecord(RecordFileIn(AConfDir));
        return;
    case ceNone:
        break;
    }
    throw EConfigError(
        QCoreApplication::translate("LConfig", "Configuration file in directory %1 isn't found!")
            .arg(AConfDir)
            .toStdString());
}

void TConfig::Load(const QString& AConfDir)
{
    Load(AConfDir, ConfigExists(AConfDir));
}

void TConfig::LoadIni(const QString& FileName)
{
    TConfigIni::Read(*this, FileName);
    if (!FLoadErrors.isEmpty())
        MessageBox::Warning(QCoreApplication::translate("LConfig", "Configuration"),
                            QCoreApplication::translate("LConfig",
                                                        "Some files of the configuration %1 could not be "
                                                        "loaded:\n%2")
                                .arg(FileName, FLoadErrors.join(u'\n')));
}

// ---------------------------------------------------------------------------------------------
// Reader

void TConfigIni::Read(TConfig& config, const QString& fileName)
{
    const TIniFile ini(fileName, TIniFile::TWriteMode::Deferred);
    TFields w = config.F;
    w.ConfigDir = WithDelimiter(QFileInfo(fileName).absolutePath());
    // "Absolute" names: relative ones are taken against the configuration folder.
    const auto abs = [&](const QString& name) {
        return name.isEmpty() ? name : ExpandRelativePath(name, w.ConfigDir);
    };
    const auto str = [&](const QString& section, const char* key, const QString& def) {
        return ini.ReadString(section, QString::fromLatin1(key), def);
    };
    const auto num = [&](const QString& section, const char* key, double def) {
        return ini.ReadFloat(section, QString::fromLatin1(key), def);
    };
    const auto integer = [&](const QString& section, const char* key, int def) {
        return ini.ReadInteger(section, QString::fromLatin1(key), def);
    };
    const auto flag = [&](const QString& section, const char* key, bool def) {
        return ini.ReadBool(section, QString::fromLatin1(key), def);
    };

    w.Name = str(General, "Name", QStringLiteral("Sample"));
    w.Detector = str(General, "Detector", QString());
    const qsizetype type = ConfigTypeNames().indexOf(str(General, "Type", QStringLiteral("HPGe")));
    if (type >= 0)
        w.ConfigType = static_cast<TConfigType>(type);
    w.LinkedConf = str(General, "LinkedConf", QString());
    w.DMu = num(General, "DMu", 2.5);

    QStringList commentLines;
    for (const QString& key : ini.ReadSection(Comments))
        commentLines.append(ini.ReadString(Comments, key, QString()));
    if (!commentLines.isEmpty()) {
        if (!w.Comment.isEmpty())
            w.Comment += QStringLiteral("\r\n");
        w.Comment += commentLines.join(QStringLiteral("\r\n"));
    }

    const QStringList inadequacyKeys = ini.ReadSection(Inadequacy);
    if (!inadequacyKeys.isEmpty()) {
        // Kept in file order; a key that is not a number leaves its point at (0, 0).
        w.Inadequacy.assign(inadequacyKeys.size(), T2Point{});
        for (qsizetype j = 0; j < inadequacyKeys.size(); ++j) {
            double x = 0;
            if (TryStrToFloat(inadequacyKeys[j], x, ini.FormatSettings()))
                w.Inadequacy[j] = {x, ini.ReadFloat(Inadequacy, inadequacyKeys[j], 0)};
        }
    }

    w.Manufacturer = str(MCA, "Manufacturer", QStringLiteral("Unknown"));
    w.Description = str(MCA, "Descriptor", QString());
    w.ULD = integer(MCA, "ULD", 0);
    w.LLD = integer(MCA, "LLD", 1000);
    w.ChannelWidth = integer(MCA, "Amplification", 4000);
    w.BufferSize = integer(MCA, "BufferSize", 1024);
    w.ZeroShift = integer(MCA, "ZeroShift", 0);
    w.MCAEnabled = flag(MCA, "Enabled", true);

    // The calibrations read into copies, taken over with the rest.
    TClEnergy energy(*config.FClEn);
    TClFw width(*config.FClFw);
    w.EnCalibrFile = str(CalibrationFiles, "EnergyCalibration", QString());
    w.FwCalibrFile = str(CalibrationFiles, "FWHMCalibration", QString());
    energy.SetFileName(abs(w.EnCalibrFile));
    if (QFileInfo(energy.FileName()).isFile())
        energy.ReadFromConfig(nullptr);
    width.SetFileName(abs(w.FwCalibrFile));
    if (QFileInfo(width.FileName()).isFile())
        width.ReadFromConfig(nullptr);
    w.FWLibraryFile = abs(str(CalibrationFiles, "FWHMLibrary", QString()));

    QStringList loadErrors;
    // A list whose file exists but cannot be loaded stays absent; its error is collected.
    const auto loadList = [&](const QString& path, const std::function<void()>& load) {
        if (path.isEmpty() || !QFileInfo(path).isFile())
            return;
        try {
            load();
        } catch (const std::exception& e) {
            loadErrors.append(path + QStringLiteral(": ") + QString::fromStdString(e.what()));
        }
    };

    w.DiffNonlin = num(Spectrometer, "DifferentialNonlinearity", 0.0005);
    w.IntegralNonlin = num(Spectrometer, "IntegralNonlinearity", 0.1);
    w.TimeInstability = num(Spectrometer, "TimeInstability", 1);
    w.HighLoadCorrection = flag(Spectrometer, "HighLoadCorrection", false);
    w.HighLoadA = num(Spectrometer, "HighLoadA", 0);
    w.HighLoadB = num(Spectrometer, "HighLoadB", 0);
    w.HighLoadError = num(Spectrometer, "HighLoadError", 0.1);
    w.SummCorrection = flag(Spectrometer, "SummCorrection", false);
    w.SummCoeffA = num(Spectrometer, "SummCoeffA", 0);
    w.SummCoeffB = num(Spectrometer, "SummCoeffB", 0);
    w.SummError = num(Spectrometer, "SummError", 0.1);
    w.EffDistanceDefault = num(Spectrometer, "EffDistanceDefault", 0);
    w.dEffDistanceDefault = num(Spectrometer, "dEffDistanceDefault", 0.5);
    w.EffDistanceFile = abs(str(Spectrometer, "EffDistanceFile", QString()));
    w.DetectorInFile = abs(str(Spectrometer, "DetectorInFile", QString()));
    w.UseInadequacy = flag(Spectrometer, "UseInadequacy", true);
    w.DetectorGeneralEfficiencyFile = abs(str(Spectrometer, "GeneralEfficiency", QString()));
    std::unique_ptr<TEffEntryList> generalEfficiency;
    loadList(w.DetectorGeneralEfficiencyFile, [&] {
        generalEfficiency =
            std::make_unique<TEffEntryList>(TEffEntryList::Load(w.DetectorGeneralEfficiencyFile));
    });

    w.XEscCorrection = flag(Detector, "XEscCorrection", false);
    w.XEscCoeffA = num(Detector, "XEscCoeffA", 0);
    w.XEscCoeffB = num(Detector, "XEscCoeffB", 0);
    w.ComptonPeakFile = str(Detector, "ComptonPeakCalibr", QString());
    w.UseSingleEscape = flag(Detector, "UseSingleEscape", false);
    w.UseDoubleEscape = flag(Detector, "UseDoubleEscape", false);
    w.UseTrueSummation = flag(Detector, "UseTrueSummation", false);
    w.EscapeProbability = num(Detector, "EscapeProbability", 0.1);
    w.DetectorGeneralCalibrSpectrum = str(GeneralDetector, "CalibrSpectrum", QString());

    const int chBegin = integer(Processing, "ChBegin", 1);
    w.SpectrumLeft = chBegin > 0 ? chBegin - 1 : chBegin;
    w.SpectrumRight = integer(Processing, "ChEnd", 1024) - 1;
    w.PeakLeftEdge = num(Processing, "LeftPeakBound", 1);
    w.PeakRightEdge = num(Processing, "RightPeakBound", 1);
    w.SearchSens = num(Processing, "Sensitivity", 3);
    w.BackgrSpectrumFile = abs(str(Processing, "Background", QString()));
    const int subType = integer(Processing, "BackgroundSubType", 0);
    w.BackgrSubType =
        subType >= bstNone && subType <= bstCounts ? static_cast<TBackgroundSubtractType>(subType) : bstNone;
    w.MarkupMethod = str(Processing, "MarkupMethod", QStringLiteral("Standard"));
    w.MaxZoneLength = integer(Processing, "MaxZoneLength", 1000);

    w.IdWindow = num(Identification, "IdWin", 10);
    w.IdentLibraryFile = abs(str(Identification, "Library", QString()));
    w.TcCorrection = flag(Identification, "UseCorrection", false);
    w.TcFile = abs(str(Identification, "CorrectionFile", QString()));
    w.DeleteWeakLines = flag(Identification, "DeleteWeakLines", false);
    w.JoinNearestLines = flag(Identification, "JoinNearestLines", false);
    w.ConsiderUncompletness = flag(Identification, "ConsiderUncompletness", false);

    w.MinActivity = num(Representation, "MinActivity", 1);
    w.MinActError = num(Representation, "MinActivityErr", 1);
    w.SysEffErr = num(Representation, "SyseffErr", 0);
    w.ErrorUpperLevel = num(Representation, "ErrorUpperLevel(%)", 100);
    w.Sigma = integer(Representation, "Sigma", 2);
    w.UseChiSquare = flag(Representation, "UseChisquare", true);
    w.ConsiderMeasTime = flag(Representation, "ConsiderMeasTime", true);
    const int resultFormat = integer(Representation, "ResultFormat", 0);
    w.ResultFormat = resultFormat == rfScientific ? rfScientific : rfMetrologic;
    w.SecondKindErrorProbability = num(Representation, "Probability MDA", 5);
    w.CalcBackgroundMDA = flag(Representation, "Background MDA", false);

    w.EffFile = abs(str(Activity, "EffFile", QString()));
    std::unique_ptr<TEffEntryList> efficiency;
    loadList(w.EffFile,
             [&] { efficiency = std::make_unique<TEffEntryList>(TEffEntryList::Load(w.EffFile)); });
    w.EtalonSpectraLib = abs(str(Activity, "EtalonSpectra", QString()));
    std::unique_ptr<TTemplateList> templates;
    loadList(w.EtalonSpectraLib, [&] {
        auto list = std::make_unique<TTemplateList>();
        list->Load(w.EtalonSpectraLib);
        templates = std::move(list);
    });
    w.DozeMatrixFile = abs(str(Activity, "DozeMatrix", QString()));
    w.PatternError = num(Activity, "PatternError", 0);
    w.Nuclides = str(Activity, "Nuclides", QString());
    w.FilterNuclides = str(Activity, "FilterNuclides", QString());
    w.NeutronFluxCoeff = num(Activity, "Neutron", 0);
    w.EnableJointProcessing = flag(Activity, "JointProcessing", false);

    w.Minimize = MinimizeFromText(str(Fitting, "Minimize", QString()));
    if (w.ConfigType == ctAlpha && !w.Minimize.Contains(moLinear)) {
        // Alpha spectra are always fitted with the linear parameters.
        w.Minimize.Include(moLinear);
        w.Changes.Changes.Include(ccMinimize);
        w.Changes.Saved = false;
    }
    w.StepDegree = integer(Fitting, "Step", 1);
    w.StepFromPattern = flag(Fitting, "StepFromPattern", true);
    w.Backgr = integer(Fitting, "BackgrPower", 3);
    w.GroupByNucl = flag(Fitting, "GroupByNucl", false);
    w.ApplZone = num(Fitting, "ApplZone", 100);
    w.UseIntRatio = flag(Fitting, "IntRatio", true);
    w.PatternFile = abs(str(Fitting, "Pattern", QString()));
    w.AutoBackgr = flag(Fitting, "AutoBackground", false);
    w.MaxFitIterations = integer(Fitting, "MaxFitIterations", 1);

    w.SpectrumDir = abs(str(FilePaths, "SpectraDir", config.XExeDir));
    w.DataDir = abs(str(FilePaths, "DataDir", config.XExeDir));
    w.ScenarioDir = abs(str(FilePaths, "ScenarioDir", config.XExeDir));
    w.EtalonsFile = abs(str(FilePaths, "Etalons", QString()));
    w.ReportsFile = abs(str(FilePaths, "Report", QString()));

    const int peakMethod = integer(CalibrationSettings, "PeakMethod", 0);
    w.PeakSearchMethod = peakMethod >= psmGeometry3 && peakMethod <= psmBreak
                             ? static_cast<TPeakSearchMethod>(peakMethod)
                             : psmGeometry3;
    const int fwhmMethod = integer(CalibrationSettings, "FWHMMethod", 0);
    w.FWHMSearchMethod = fwhmMethod == fwsmMoments ? fwsmMoments : fwsmGeometry;

    w.RepUseFile = flag(Report, "UseFile", false);
    w.RepFileName = abs(str(Report, "FileName", QString()));

    w.MesTypes = ini.ReadSection(MeasuringTypes);
    for (const QString& key : ini.ReadSection(SpectrumParameters))
        config_lines::SetValueOfName(w.Parameters, key, ini.ReadString(SpectrumParameters, key, QString()));
    for (const QString& key : ini.ReadSection(CalcPlugins))
        config_lines::SetValueOfName(w.CalcPluginsName, key,
                                     ini.ReadString(CalcPlugins, key, QStringLiteral("True")));

    w.PeakSplainN = integer(TemplateCalc, "FPeakSplainN", 100);
    w.PeakSplainPower = integer(TemplateCalc, "FPeakSplainPower", 4);
    w.ConSplainN = integer(TemplateCalc, "FConSplainN", 100);
    w.ConSplainPower = integer(TemplateCalc, "FConSplainPower", 4);
    w.UseUndefined = flag(TemplateCalc, "UseUndefined", false);

    auto ratios = TNuclideRatios::Copy(config.FNuclideRatios.get());
    ratios->ReadFromIni(ini);

    w.AlphaBegin = integer(Radiometer, "AlphaBegin", 0);
    w.AlphaEnd = integer(Radiometer, "AlphaEnd", 0);
    w.BetaBegin = integer(Radiometer, "BetaBegin", 0);
    w.BetaEnd = integer(Radiometer, "BetaEnd", 0);
    w.AlphaCoeff = num(Radiometer, "AlphaCoeff", 1);
    w.BetaCoeff = num(Radiometer, "BetaCoeff", 1);
    w.AlphaBackground = num(Radiometer, "AlphaBackground", 0);
    w.BetaBackground = num(Radiometer, "BetaBackground", 0);
    w.DetectorArea = num(Radiometer, "DetectorArea", 100);

    // Everything was read: take it over.
    config.F = std::move(w);
    config.UpdateFirstKindErrorProbability();
    *config.FClEn = energy;
    *config.FClFw = width;
    config.FDetectorGeneralEfficiency = std::move(generalEfficiency);
    config.FEffEntryList = std::move(efficiency);
    config.FEtalonSpectra = std::move(templates);
    config.FNuclideRatios = std::move(ratios);
    config.FLoadErrors = loadErrors;
}

// ---------------------------------------------------------------------------------------------
// Section writers

namespace {

void WriteKey(TIniFile& ini, const QString& section, const char* key, const QString& value)
{
    ini.WriteString(section, QString::fromLatin1(key), value);
}
void WriteKey(TIniFile& ini, const QString& section, const char* key, double value)
{
    ini.WriteFloat(section, QString::fromLatin1(key), value);
}
void WriteKey(TIniFile& ini, const QString& section, const char* key, int value)
{
    ini.WriteInteger(section, QString::fromLatin1(key), value);
}
void WriteKey(TIniFile& ini, const QString& section, const char* key, bool value)
{
    ini.WriteBool(section, QString::fromLatin1(key), value);
}

// Name=value lines as keys; lines without a name hold nothing to store.
void WriteLines(TIniFile& ini, const QString& section, const QStringList& lines)
{
    for (const QString& line : lines) {
        const QString name = config_lines::NameOf(line);
        if (!name.isEmpty())
            ini.WriteString(section, name, config_lines::ValueOf(line));
    }
}

} // namespace

void TConfigIni::WriteGeneral(const TFields& f, TIniFile& ini)
{
    WriteKey(ini, General, "Name", f.Name);
    WriteKey(ini, General, "Detector", f.Detector);
    WriteKey(ini, General, "Type", ConfigTypeName(f.ConfigType));
}

void TConfigIni::WriteComments(const TFields& f, TIniFile& ini)
{
    ini.EraseSection(Comments);
    if (f.Comment.isEmpty())
        return;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    const QStringList lines = f.Comment.split(lineBreak);
    for (qsizetype i = 0; i < lines.size(); ++i)
        ini.WriteString(Comments, QStringLiteral("Line%1").arg(i), lines[i]);
}

void TConfigIni::WriteMCA(const TFields& f, TIniFile& ini)
{
    WriteKey(ini, MCA, "Manufacturer", f.Manufacturer);
    WriteKey(ini, MCA, "Descriptor", f.Description);
    WriteKey(ini, MCA, "ULD", f.ULD);
    WriteKey(ini, MCA, "LLD", f.LLD);
    WriteKey(ini, MCA, "Amplification", f.ChannelWidth);
    WriteKey(ini, MCA, "BufferSize", f.BufferSize);
    WriteKey(ini, MCA, "ZeroShift", f.ZeroShift);
    WriteKey(ini, MCA, "Enabled", f.MCAEnabled);
}

void TConfigIni::WriteSpectrometerCore(const TFields& f, TIniFile& ini)
{
    WriteKey(ini, Spectrometer, "DifferentialNonlinearity", f.DiffNonlin);
    WriteKey(ini, Spectrometer, "IntegralNonlinearity", f.IntegralNonlin);
    WriteKey(ini, Spectrometer, "TimeInstability", f.TimeInstability);
    WriteKey(ini, Spectrometer, "HighLoadCorrection", f.HighLoadCorrection);
    WriteKey(ini, Spectrometer, "HighLoadA", f.HighLoadA);
    WriteKey(ini, Spectrometer, "HighLoadB", f.HighLoadB);
    WriteKey(ini, Spectrometer, "HighLoadError", f.HighLoadError);
    WriteKey(ini, Spectrometer, "SummCorrection", f.SummCorrection);
    WriteKey(ini, Spectrometer, "SummCoeffA", f.SummCoeffA);
    WriteKey(ini, Spectrometer, "SummCoeffB", f.SummCoeffB);
    WriteKey(ini, Spectrometer, "SummError", f.SummError);
}

void TConfigIni::WriteDetectorDistance(const TFields& f, TIniFile& ini)
{
    WriteKey(ini, Spectrometer, "EffDistanceDefault", f.EffDistanceDefault);
    WriteKey(ini, Spectrometer, "dEffDistanceDefault", f.dEffDistanceDefault);
    WriteKey(ini, Spectrometer, "EffDistanceFile", f.EffDistanceFile);
    WriteKey(ini, Spectrometer, "DetectorInFile", f.DetectorInFile);
}

void TConfigIni::WriteUseInadequacy(const TFields& f, TIniFile& ini)
{
    WriteKey(ini, Spectrometer, "UseInadequacy", f.UseInadequacy);
}

void TConfigIni::WriteGeneralEfficiency(const TFields& f, TIniFile& ini)
{
    WriteKey(ini, Spectrometer, "GeneralEfficiency", f.DetectorGeneralEfficiencyFile);
}

void TConfigIni::WriteInadequacy(const TFields& f, TIniFile& ini)
{
    ini.EraseSection(Inadequacy);
    for (const T2Point& p : f.Inadequacy)
        ini.WriteFloat(Inadequacy, FloatToStr(p.X, ini.FormatSettings()), p.Y);
}

void TConfigIni::WriteDetector(const TFields& f, TIniFile& ini)
{
    WriteKey(ini, Detector, "XEscCorrection", f.XEscCorrection);
    WriteKey(ini, Detector, "XEscCoeffA", f.XEscCoeffA);
    WriteKey(ini, Detector, "XEscCoeffB", f.XEscCoeffB);
    WriteKey(ini, Detector, "ComptonPeakCalibr", f.ComptonPeakFile);
    WriteKey(ini, Detector, "UseSingleEscape", f.UseSingleEscape);
    WriteKey(ini, Detector, "UseDoubleEscape", f.UseDoubleEscape);
    WriteKey(ini, Detector, "UseTrueSummation", f.UseTrueSummation);
    WriteKey(ini, Detector, "EscapeProbability", f.EscapeProbability);
}

void TConfigIni::WriteGeneralDetector(const TFields& f, TIniFile& ini)
{
    WriteKey(ini, GeneralDetector, "CalibrSpectrum", f.DetectorGeneralCalibrSpectrum);
}

void TConfigIni::WriteCalibrationFiles(const TFields& f, TIniFile& ini)
{
    WriteKey(ini, CalibrationFiles, "EnergyCalibration", f.EnCalibrFile);
    WriteKey(ini, CalibrationFiles, "FWHMCalibration", f.FwCalibrFile);
    WriteKey(ini, CalibrationFiles, "FWHMLibrary", f.FWLibraryFile);
}

void TConfigIni::WriteProcessing(const TFields& f, TIniFile& ini)
{
    // The file counts channels from 1.
    WriteKey(ini, Processing, "ChBegin", f.SpectrumLeft + 1);
    WriteKey(ini, Processing, "ChEnd", f.SpectrumRight + 1);
    WriteKey(ini, Processing, "LeftPeakBound", f.PeakLeftEdge);
    WriteKey(ini, Processing, "RightPeakBound", f.PeakRightEdge);
    WriteKey(ini, Processing, "Sensitivity", f.SearchSens);
    WriteKey(ini, Processing, "Background", f.BackgrSpectrumFile);
    WriteKey(ini, Processing, "BackgroundSubType", static_cast<int>(f.BackgrSubType));
    WriteKey(ini, Processing, "MarkupMethod", f.MarkupMethod);
    WriteKey(ini, Processing, "MaxZoneLength", f.MaxZoneLength);
}

void TConfigIni::WriteIdentification(const TFields& f, TIniFile& ini)
{
    WriteKey(ini, Identification, "IdWin", f.IdWindow);
    WriteKey(ini, Identification, "Library", f.IdentLibraryFile);
    WriteKey(ini, Identification, "UseCorrection", f.TcCorrection);
    WriteKey(ini, Identification, "CorrectionFile", f.TcFile);
    WriteKey(ini, Identification, "DeleteWeakLines", f.DeleteWeakLines);
    WriteKey(ini, Identification, "JoinNearestLines", f.JoinNearestLines);
    WriteKey(ini, Identification, "ConsiderUncompletness", f.ConsiderUncompletness);
}

void TConfigIni::WriteRepresentation(const TFields& f, TIniFile& ini)
{
    WriteKey(ini, Representation, "MinActivity", f.MinActivity);
    WriteKey(ini, Representation, "MinActivityErr", f.MinActError);
    WriteKey(ini, Representation, "SyseffErr", f.SysEffErr);
    WriteKey(ini, Representation, "ErrorUpperLevel(%)", f.ErrorUpperLevel);
    WriteKey(ini, Representation, "Sigma", f.Sigma);
    WriteKey(ini, Representation, "UseChiSquare", f.UseChiSquare);
    WriteKey(ini, Representation, "ConsiderMeasTime", f.ConsiderMeasTime);
    WriteKey(ini, Representation, "ResultFormat", static_cast<int>(f.ResultFormat));
    WriteKey(ini, Representation, "Probability MDA", f.SecondKindErrorProbability);
    WriteKey(ini, Representation, "Background MDA", f.CalcBackgroundMDA);
}

void TConfigIni::WriteActivity(const TFields& f, TIniFile& ini)
{
    WriteKey(ini, Activity, "EffFile", f.EffFile);
    WriteKey(ini, Activity, "EtalonSpectra", f.EtalonSpectraLib);
    WriteKey(ini, Activity, "DozeMatrix", f.DozeMatrixFile);
    WriteKey(ini, Activity, "Nuclides", f.Nuclides);
    WriteKey(ini, Activity, "FilterNuclides", f.FilterNuclides);
}

void TConfigIni::WriteFitting(const TFields& f, TIniFile& ini)
{
    WriteKey(ini, Fitting, "Minimize", MinimizeToText(f.Minimize));
    WriteKey(ini, Fitting, "Step", f.StepDegree);
    WriteKey(ini, Fitting, "StepFromPattern", f.StepFromPattern);
    WriteKey(ini, Fitting, "BackgrPower", f.Backgr);
    WriteKey(ini, Fitting, "GroupByNucl", f.GroupByNucl);
    WriteKey(ini, Fitting, "ApplZone", f.ApplZone);
    WriteKey(ini, Fitting, "IntRatio", f.UseIntRatio);
    WriteKey(ini, Fitting, "Pattern", f.PatternFile);
    WriteKey(ini, Fitting, "AutoBackground", f.AutoBackgr);
    WriteKey(ini, Fitting, "MaxFitIterations", f.MaxFitIterations);
}

void TConfigIni::WriteFilePaths(const TFields& f, TIniFile& ini)
{
    WriteKey(ini, FilePaths, "SpectraDir", f.SpectrumDir);
    WriteKey(ini, FilePaths, "Etalons", f.EtalonsFile);
    WriteKey(ini, FilePaths, "DataDir", f.DataDir);
    WriteKey(ini, FilePaths, "Report", f.ReportsFile);
    WriteKey(ini, FilePaths, "ScenarioDir", f.ScenarioDir);
}

void TConfigIni::WriteCalibrationSettings(const TFields& f, TIniFile& ini)
{
    WriteKey(ini, CalibrationSettings, "PeakMethod", static_cast<int>(f.PeakSearchMethod));
    WriteKey(ini, CalibrationSettings, "FWHMMethod", static_cast<int>(f.FWHMSearchMethod));
}

void TConfigIni::WriteReport(const TFields& f, TIniFile& ini)
{
    WriteKey(ini, Report, "UseFile", f.RepUseFile);
    WriteKey(ini, Report, "FileName", f.RepFileName);
}

void TConfigIni::WriteMeasuringTypes(const TFields& f, TIniFile& ini)
{
    ini.EraseSection(MeasuringTypes);
    for (const QString& type : f.MesTypes)
        if (!type.isEmpty())
            ini.WriteString(MeasuringTypes, type, QString());
}

void TConfigIni::WriteSpectrumParameters(const TFields& f, TIniFile& ini)
{
    ini.EraseSection(SpectrumParameters);
    WriteLines(ini, SpectrumParameters, f.Parameters);
}

void TConfigIni::WriteCalcPlugins(const TFields& f, TIniFile& ini)
{
    // Not emptied: plug-ins removed from the list keep their lines.
    WriteLines(ini, CalcPlugins, f.CalcPluginsName);
}

void TConfigIni::WriteTemplateCalc(const TFields& f, TIniFile& ini)
{
    WriteKey(ini, TemplateCalc, "FPeakSplainN", f.PeakSplainN);
    WriteKey(ini, TemplateCalc, "FPeakSplainPower", f.PeakSplainPower);
    WriteKey(ini, TemplateCalc, "FConSplainN", f.ConSplainN);
    WriteKey(ini, TemplateCalc, "FConSplainPower", f.ConSplainPower);
    WriteKey(ini, TemplateCalc, "UseUndefined", f.UseUndefined);
}

void TConfigIni::WriteRadiometer(const TFields& f, TIniFile& ini)
{
    WriteKey(ini, Radiometer, "AlphaBegin", f.AlphaBegin);
    WriteKey(ini, Radiometer, "AlphaEnd", f.AlphaEnd);
    WriteKey(ini, Radiometer, "BetaBegin", f.BetaBegin);
    WriteKey(ini, Radiometer, "BetaEnd", f.BetaEnd);
    WriteKey(ini, Radiometer, "AlphaCoeff", f.AlphaCoeff);
    WriteKey(ini, Radiometer, "BetaCoeff", f.BetaCoeff);
    WriteKey(ini, Radiometer, "AlphaBackground", f.AlphaBackground);
    WriteKey(ini, Radiometer, "BetaBackground", f.BetaBackground);
    WriteKey(ini, Radiometer, "DetectorArea", f.DetectorArea);
}

void TConfigIni::WriteReadKeys(const TFields& f, TIniFile& ini)
{
    WriteKey(ini, General, "LinkedConf", f.LinkedConf);
    WriteKey(ini, General, "DMu", f.DMu);
    WriteKey(ini, Activity, "PatternError", f.PatternError);
    WriteKey(ini, Activity, "Neutron", f.NeutronFluxCoeff);
    WriteKey(ini, Activity, "JointProcessing", f.EnableJointProcessing);
}

// ---------------------------------------------------------------------------------------------
// Saves

namespace {

using TWriter = void (*)(const TConfig::TFields&, TIniFile&);

// A section of the sectioned save: what it writes and the marks of what it writes. Every mark
// belongs to exactly one section, so saving every section leaves no change unsaved.
struct TSectionWriter
{
    TConfigSection Section;
    std::vector<TWriter> Writers;
    std::vector<TConfigChange> Marks;
};

const std::vector<TSectionWriter>& SectionWriters()
{
    using I = TConfigIni;
    static const std::vector<TSectionWriter> writers = {
        {csGeneral, {I::WriteGeneral}, {ccName, ccDetector, ccConfigType}},
        {csComments, {I::WriteComments}, {ccComment}},
        {csMCA, {I::WriteMCA}, {ccManf, ccDescr, ccULD, ccLLD, ccChW, ccBuff, ccZeroShift, ccMCAEnabled}},
        {csSpectrometer,
         {I::WriteSpectrometerCore, I::WriteUseInadequacy},
         {ccDiffNonlin, ccIntegralNonlin, ccTimeInstab, ccHighLoadCorrection, ccSummCorrection,
          ccUseInadequacy}},
        {csDetector,
         {I::WriteDetectorDistance, I::WriteDetector},
         {ccEffDistance, ccdEffDistance, ccEffDistanceFile, ccDetectorInFile, ccXEscCorrection,
          ccComptonPeakCalibr, ccUseSingleEscape, ccUseDoubleEscape, ccUseTrueSummation,
          ccEscapeProbability}},
        {csGeneralDetector,
         {I::WriteGeneralEfficiency, I::WriteGeneralDetector},
         {ccGeneralEfficiency, ccGeneralCalibrSpectrum}},
        {csInadequacy, {I::WriteInadequacy}, {ccInadequacy}},
        {csCalibrationFiles, {I::WriteCalibrationFiles}, {ccEnFile, ccFwFile, ccLibFW}},
        {csProcessing,
         {I::WriteProcessing},
         {ccSpeBounds, ccPLE, ccPRE, ccSearch, ccBckgSpe, ccBckgSubType, ccSubBack, ccMarkup, ccZoneLength}},
        {csIdentification,
         {I::WriteIdentification},
         {ccIdWin, ccLibIdent, ccTcCorr, ccTcFile, ccDeleteWeakLines, ccJoinNearestLines,
          ccConsiderUncompletness}},
        {csRepresentation,
         {I::WriteRepresentation},
         {ccMinAct, ccMinActErr, ccSysEff, ccErrUpLevel, ccSigma, ccUseChiSquare, ccConsiderMeasTime,
          ccResultFormat, ccProbabilityMDA, ccCalcBackgroundMDA}},
        {csActivity,
         {I::WriteActivity},
         {ccFileEff, ccEffEntry, ccEtalonSpectra, ccDozeFile, ccNuclides, ccFilterNuclides}},
        {csFitting,
         {I::WriteFitting},
         {ccMinimize, ccStepDegree, ccPatternStep, ccBackgr, ccFitGroup, ccApplZone, ccIntRatio, ccPattern,
          ccPatternFile, ccAutoBackgr}},
        {csFilePaths, {I::WriteFilePaths}, {ccSpeDir, ccEtalon, ccDefDir, ccReportDir, ccScenDir}},
        {csCalibrationSettings, {I::WriteCalibrationSettings}, {ccPeakSearch, ccFWHMSearch}},
        {csReport, {I::WriteReport}, {ccReptUseFile, ccReportFile}},
        {csMeasuringTypes, {I::WriteMeasuringTypes}, {ccMesType}},
        {csSpectrumParameters, {I::WriteSpectrumParameters}, {ccParamList}},
        {csCalcPlugins, {I::WriteCalcPlugins}, {ccCalcPlugin}},
        {csTemplateCalc, {I::WriteTemplateCalc}, {ccTemplatePar, ccUseUndefined}},
        {csRadiometer, {I::WriteRadiometer}, {ccRadiometer}},
    };
    return writers;
}

QString IniFileIn(const QString& AConfDir, const QString& configDir)
{
    return WithDelimiter(AConfDir.isEmpty() ? configDir : AConfDir) + ConfigIniFileName;
}

} // namespace

void TConfig::Save(const QString& AConfDir)
{
    using I = TConfigIni;
    TIniFile ini(IniFileIn(AConfDir, F.ConfigDir), TIniFile::TWriteMode::Deferred);
    I::WriteGeneral(F, ini);
    I::WriteComments(F, ini);
    I::WriteMCA(F, ini);
    I::WriteSpectrometerCore(F, ini);
    I::WriteDetectorDistance(F, ini);
    I::WriteUseInadequacy(F, ini);
    I::WriteGeneralEfficiency(F, ini);
    I::WriteInadequacy(F, ini);
    I::WriteDetector(F, ini);
    I::WriteGeneralDetector(F, ini);
    I::WriteCalibrationFiles(F, ini);
    I::WriteProcessing(F, ini);
    I::WriteIdentification(F, ini);
    I::WriteRepresentation(F, ini);
    I::WriteActivity(F, ini);
    I::WriteFitting(F, ini);
    I::WriteFilePaths(F, ini);
    I::WriteCalibrationSettings(F, ini);
    I::WriteReport(F, ini);
    I::WriteMeasuringTypes(F, ini);
    I::WriteSpectrumParameters(F, ini);
    I::WriteCalcPlugins(F, ini);
    I::WriteTemplateCalc(F, ini);
    I::WriteRadiometer(F, ini);
    I::WriteReadKeys(F, ini);
    FNuclideRatios->SaveToIni(ini);
    ini.UpdateFile();
    F.Changes.Saved = true;
}

void TConfig::Save(const QString& AConfDir, const TConfigSections& Sections)
{
    if (Sections.IsEmpty())
        return;
    TIniFile ini(IniFileIn(AConfDir, F.ConfigDir), TIniFile::TWriteMode::Deferred);
    TConfigChanges saved;
    for (const TSectionWriter& s : SectionWriters()) {
        if (!Sections.Contains(s.Section))
            continue;
        for (TWriter write : s.Writers)
            write(F, ini);
        for (TConfigChange c : s.Marks)
            saved.Include(c);
    }
    ini.UpdateFile();
    // The marks go only once the file holds what they stand for.
    for (int c = 0; c < ConfigChangeCount; ++c)
        if (saved.Contains(static_cast<TConfigChange>(c)))
            F.Changes.Changes.Exclude(static_cast<TConfigChange>(c));
    if (F.Changes.Changes.IsEmpty())
        F.Changes.Saved = true;
}
