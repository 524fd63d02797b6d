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
#include <type_traits>
#include <variant>
#include <vector>

namespace {

// Section names of the INI form.
const QString General = QStringLiteral("General");
// Names here are the section headers in the file, so changing the text of one makes the settings
// stored under the old header read as missing.
const QString Comments = QStringLiteral("Comments");
const QString Inadequacy = QStringLiteral("Model Inadequacy");
const QString MCA = QStringLiteral("MCA");
const QString CalibrationFiles = QStringLiteral("CalibrationFiles");
// Keys of four groups share this section: SpectrometerCore, DetectorDistance, UseInadequacy and
// GeneralEfficiency. The sectioned save writes them under three different TConfigSection values,
// which is why the keys are grouped separately from their INI section.
const QString Spectrometer = QStringLiteral("Spectrometer");
const QString Detector = QStringLiteral("Detector");
// Holds the calibration spectrum name; the general efficiency file name is stored in
// "Spectrometer", although the same sectioned save writes both.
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

// Makes a folder ready to have a file name appended: "conf" becomes "conf/", while "conf/" and
// "conf\" stay as they are.
QString WithDelimiter(const QString& folder)
{
    // An empty folder stays empty: adding a slash would turn a relative file name into one at the
    // root of the file system.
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
    // The name without the dot wins when both files are there. isFile() is also false for a
    // directory of that name.
    if (QFileInfo(plain).isFile())
        return plain;
    // Returned without checking that it exists, so a caller has to test the result itself, as
    // ConfigExists() does.
    return dir + ConfigRecordFileName;
}

} // namespace

// Reading and writing the INI form on the configuration's fields. Most settings are plain keys:
// a field written as it stands and read back with its default, listed once in Keys(); the rest
// (lists, channels counted from 1, the fitting options, the configuration type) are read and written
// by hand.
struct TConfigIni
{
    using TFields = TConfig::TFields;

    // The plain keys, written in groups: a sectioned save writes the groups of its sections.
    enum class TGroup
    {
        // A key belongs to exactly one group. Read() ignores the group; it matters for writing
        // alone.
        General,
        MCA,
        SpectrometerCore,
        DetectorDistance,
        UseInadequacy,
        GeneralEfficiency,
        Detector,
        GeneralDetector,
        CalibrationFiles,
        Processing,
        Identification,
        Representation,
        Activity,
        Fitting,
        FilePaths,
        CalibrationSettings,
        Report,
        TemplateCalc,
        Radiometer,
        // Settings that only the full save writes: the keys older writers left alone, so that a
        // configuration saved into a new folder keeps them.
        ReadKeys
    };
    // How a name read from the file is taken.
    enum class TPath
    {
        // Also used for the two calibration file names: the fields keep them as written, and
        // Read() expands them only when it opens the files.
        None,     // not a name, or a name kept as written
        Absolute, // taken against the configuration folder
        Folder    // the same, the program folder when the key is missing
    };
    template <typename T> struct TField
    {
        // A pointer to member rather than an address, so the same table entry serves the working
        // copy that Read() fills and the fields that WriteKeys() takes its values from.
        T TFields::* Member;
        // Used when reading. WriteKeys() does not compare with it, so a field that holds its
        // default is written like the others.
        T Default;
    };
    // An enumeration stored as its number; a number past Last reads as Default.
    template <typename E> struct TEnumField
    {
        E TFields::* Member;
        E Default;
        // The highest accepted value, itself included. Read() checks just the range 0 to Last, so
        // the enumeration must have no gaps in it. When an enumerator is added at the end, the
        // Last given in Keys() has to move with it, or the new value reads back as Default.
        E Last;
    };
    using TAnyField = std::variant<TField<QString>, TField<double>, TField<int>, TField<bool>,
                                   TEnumField<TBackgroundSubtractType>, TEnumField<TResultFormat>,
                                   TEnumField<TPeakSearchMethod>, TEnumField<TFWHMSearchMethod>>;
    struct TKey
    {
        TGroup Group;
        // Points at one of the section constants above, which live as long as the program, so the
        // table needs no copies of the names.
        const QString* Section;
        const char* Name;
        TAnyField Field;
        // Looked at for text fields only; on a key of another type it has no effect.
        TPath Path = TPath::None;
    };
    // The single list that Read() and WriteKeys() both walk, so a key added there is read at once.
    // It is written when its group is among those that a save goes through.
    static const std::vector<TKey>& Keys();

    // Fills a copy of the fields and hands it to the configuration at the end. An exception on the
    // way leaves the configuration as it was before the call.
    static void Read(TConfig& config, const QString& fileName);

    static void WriteKeys(const TFields& f, TIniFile& ini, TGroup group);
    // Binds the group at compile time, which gives each group a function with the plain
    // two-parameter signature of TWriter. A function pointer has no room for the group as a
    // run-time value.
    template <TGroup G> static void WriteGroup(const TFields& f, TIniFile& ini) { WriteKeys(f, ini, G); }
    static void WriteGeneral(const TFields& f, TIniFile& ini);
    static void WriteComments(const TFields& f, TIniFile& ini);
    static void WriteInadequacy(const TFields& f, TIniFile& ini);
    static void WriteProcessing(const TFields& f, TIniFile& ini);
    static void WriteFitting(const TFields& f, TIniFile& ini);
    static void WriteMeasuringTypes(const TFields& f, TIniFile& ini);
    static void WriteSpectrumParameters(const TFields& f, TIniFile& ini);
    static void WriteCalcPlugins(const TFields& f, TIniFile& ini);
};

// The table is built on the first call and shared afterwards. An entry whose default has the wrong
// type for its field, or whose field belongs to another alternative of TAnyField, does not
// compile.
const std::vector<TConfigIni::TKey>& TConfigIni::Keys()
{
    using G = TGroup;
    using F = TFields;
    using S = TField<QString>;
    using D = TField<double>;
    using I = TField<int>;
    using B = TField<bool>;
    constexpr TPath Abs = TPath::Absolute;
    // In the order the groups write them.
    static const std::vector<TKey> keys = {
        {G::General, &General, "Name", S{&F::Name, QStringLiteral("Sample")}},
        {G::General, &General, "Detector", S{&F::Detector, {}}},

        {G::MCA, &MCA, "Manufacturer", S{&F::Manufacturer, QStringLiteral("Unknown")}},
        {G::MCA, &MCA, "Descriptor", S{&F::Description, {}}},
        {G::MCA, &MCA, "ULD", I{&F::ULD, 0}},
        {G::MCA, &MCA, "LLD", I{&F::LLD, 1000}},
        {G::MCA, &MCA, "Amplification", I{&F::ChannelWidth, 4000}},
        {G::MCA, &MCA, "BufferSize", I{&F::BufferSize, 1024}},
        {G::MCA, &MCA, "ZeroShift", I{&F::ZeroShift, 0}},
        {G::MCA, &MCA, "Enabled", B{&F::MCAEnabled, true}},

        {G::SpectrometerCore, &Spectrometer, "DifferentialNonlinearity", D{&F::DiffNonlin, 0.0005}},
        {G::SpectrometerCore, &Spectrometer, "IntegralNonlinearity", D{&F::IntegralNonlin, 0.1}},
        {G::SpectrometerCore, &Spectrometer, "TimeInstability", D{&F::TimeInstability, 1}},
        {G::SpectrometerCore, &Spectrometer, "HighLoadCorrection", B{&F::HighLoadCorrection, false}},
        {G::SpectrometerCore, &Spectrometer, "HighLoadA", D{&F::HighLoadA, 0}},
        {G::SpectrometerCore, &Spectrometer, "HighLoadB", D{&F::HighLoadB, 0}},
        {G::SpectrometerCore, &Spectrometer, "HighLoadError", D{&F::HighLoadError, 0.1}},
        {G::SpectrometerCore, &Spectrometer, "SummCorrection", B{&F::SummCorrection, false}},
        {G::SpectrometerCore, &Spectrometer, "SummCoeffA", D{&F::SummCoeffA, 0}},
        {G::SpectrometerCore, &Spectrometer, "SummCoeffB", D{&F::SummCoeffB, 0}},
        {G::SpectrometerCore, &Spectrometer, "SummError", D{&F::SummError, 0.1}},

        {G::DetectorDistance, &Spectrometer, "EffDistanceDefault", D{&F::EffDistanceDefault, 0}},
        {G::DetectorDistance, &Spectrometer, "dEffDistanceDefault", D{&F::dEffDistanceDefault, 0.5}},
        {G::DetectorDistance, &Spectrometer, "EffDistanceFile", S{&F::EffDistanceFile, {}}, Abs},
        {G::DetectorDistance, &Spectrometer, "DetectorInFile", S{&F::DetectorInFile, {}}, Abs},

        {G::UseInadequacy, &Spectrometer, "UseInadequacy", B{&F::UseInadequacy, true}},

        {G::GeneralEfficiency, &Spectrometer, "GeneralEfficiency", S{&F::DetectorGeneralEfficiencyFile, {}}, Abs},

        {G::Detector, &Detector, "XEscCorrection", B{&F::XEscCorrection, false}},
        {G::Detector, &Detector, "XEscCoeffA", D{&F::XEscCoeffA, 0}},
        {G::Detector, &Detector, "XEscCoeffB", D{&F::XEscCoeffB, 0}},
        {G::Detector, &Detector, "ComptonPeakCalibr", S{&F::ComptonPeakFile, {}}},
        {G::Detector, &Detector, "UseSingleEscape", B{&F::UseSingleEscape, false}},
        {G::Detector, &Detector, "UseDoubleEscape", B{&F::UseDoubleEscape, false}},
        {G::Detector, &Detector, "UseTrueSummation", B{&F::UseTrueSummation, false}},
        {G::Detector, &Detector, "EscapeProbability", D{&F::EscapeProbability, 0.1}},

        {G::GeneralDetector, &GeneralDetector, "CalibrSpectrum", S{&F::DetectorGeneralCalibrSpectrum, {}}},

        {G::CalibrationFiles, &CalibrationFiles, "EnergyCalibration", S{&F::EnCalibrFile, {}}},
        {G::CalibrationFiles, &CalibrationFiles, "FWHMCalibration", S{&F::FwCalibrFile, {}}},
        {G::CalibrationFiles, &CalibrationFiles, "FWHMLibrary", S{&F::FWLibraryFile, {}}, Abs},

        {G::Processing, &Processing, "LeftPeakBound", D{&F::PeakLeftEdge, 1}},
        {G::Processing, &Processing, "RightPeakBound", D{&F::PeakRightEdge, 1}},
        {G::Processing, &Processing, "Sensitivity", D{&F::SearchSens, 3}},
        {G::Processing, &Processing, "Background", S{&F::BackgrSpectrumFile, {}}, Abs},
        {G::Processing, &Processing, "BackgroundSubType",
         TEnumField<TBackgroundSubtractType>{&F::BackgrSubType, bstNone, bstCounts}},
        {G::Processing, &Processing, "MarkupMethod", S{&F::MarkupMethod, QStringLiteral("Standard")}},
        {G::Processing, &Processing, "MaxZoneLength", I{&F::MaxZoneLength, 1000}},

        {G::Identification, &Identification, "IdWin", D{&F::IdWindow, 10}},
        {G::Identification, &Identification, "Library", S{&F::IdentLibraryFile, {}}, Abs},
        {G::Identification, &Identification, "UseCorrection", B{&F::TcCorrection, false}},
        {G::Identification, &Identification, "CorrectionFile", S{&F::TcFile, {}}, Abs},
        {G::Identification, &Identification, "DeleteWeakLines", B{&F::DeleteWeakLines, false}},
        {G::Identification, &Identification, "JoinNearestLines", B{&F::JoinNearestLines, false}},
        {G::Identification, &Identification, "ConsiderUncompletness", B{&F::ConsiderUncompletness, false}},

        {G::Representation, &Representation, "MinActivity", D{&F::MinActivity, 1}},
        {G::Representation, &Representation, "MinActivityErr", D{&F::MinActError, 1}},
        {G::Representation, &Representation, "SyseffErr", D{&F::SysEffErr, 0}},
        {G::Representation, &Representation, "ErrorUpperLevel(%)", D{&F::ErrorUpperLevel, 100}},
        {G::Representation, &Representation, "Sigma", I{&F::Sigma, 2}},
        // Older files write "UseChisquare": keys compare without regard to case.
        {G::Representation, &Representation, "UseChiSquare", B{&F::UseChiSquare, true}},
        {G::Representation, &Representation, "ConsiderMeasTime", B{&F::ConsiderMeasTime, true}},
        {G::Representation, &Representation, "ResultFormat",
         TEnumField<TResultFormat>{&F::ResultFormat, rfMetrologic, rfScientific}},
        {G::Representation, &Representation, "Probability MDA", D{&F::SecondKindErrorProbability, 5}},
        {G::Representation, &Representation, "Background MDA", B{&F::CalcBackgroundMDA, false}},

        {G::Activity, &Activity, "EffFile", S{&F::EffFile, {}}, Abs},
        {G::Activity, &Activity, "EtalonSpectra", S{&F::EtalonSpectraLib, {}}, Abs},
        {G::Activity, &Activity, "DozeMatrix", S{&F::DozeMatrixFile, {}}, Abs},
        {G::Activity, &Activity, "Nuclides", S{&F::Nuclides, {}}},
        {G::Activity, &Activity, "FilterNuclides", S{&F::FilterNuclides, {}}},

        {G::Fitting, &Fitting, "Step", I{&F::StepDegree, 1}},
        {G::Fitting, &Fitting, "StepFromPattern", B{&F::StepFromPattern, true}},
        {G::Fitting, &Fitting, "BackgrPower", I{&F::Backgr, 3}},
        {G::Fitting, &Fitting, "GroupByNucl", B{&F::GroupByNucl, false}},
        {G::Fitting, &Fitting, "ApplZone", D{&F::ApplZone, 100}},
        {G::Fitting, &Fitting, "IntRatio", B{&F::UseIntRatio, true}},
        {G::Fitting, &Fitting, "Pattern", S{&F::PatternFile, {}}, Abs},
        {G::Fitting, &Fitting, "AutoBackground", B{&F::AutoBackgr, false}},
        {G::Fitting, &Fitting, "MaxFitIterations", I{&F::MaxFitIterations, 1}},

        {G::FilePaths, &FilePaths, "SpectraDir", S{&F::SpectrumDir, {}}, TPath::Folder},
        {G::FilePaths, &FilePaths, "Etalons", S{&F::EtalonsFile, {}}, Abs},
        {G::FilePaths, &FilePaths, "DataDir", S{&F::DataDir, {}}, TPath::Folder},
        {G::FilePaths, &FilePaths, "Report", S{&F::ReportsFile, {}}, Abs},
        {G::FilePaths, &FilePaths, "ScenarioDir", S{&F::ScenarioDir, {}}, TPath::Folder},

        {G::CalibrationSettings, &CalibrationSettings, "PeakMethod",
         TEnumField<TPeakSearchMethod>{&F::PeakSearchMethod, psmGeometry3, psmBreak}},
        {G::CalibrationSettings, &CalibrationSettings, "FWHMMethod",
         TEnumField<TFWHMSearchMethod>{&F::FWHMSearchMethod, fwsmGeometry, fwsmMoments}},

        {G::Report, &Report, "UseFile", B{&F::RepUseFile, false}},
        {G::Report, &Report, "FileName", S{&F::RepFileName, {}}, Abs},

        {G::TemplateCalc, &TemplateCalc, "FPeakSplainN", I{&F::PeakSplainN, 100}},
        {G::TemplateCalc, &TemplateCalc, "FPeakSplainPower", I{&F::PeakSplainPower, 4}},
        {G::TemplateCalc, &TemplateCalc, "FConSplainN", I{&F::ConSplainN, 100}},
        {G::TemplateCalc, &TemplateCalc, "FConSplainPower", I{&F::ConSplainPower, 4}},
        {G::TemplateCalc, &TemplateCalc, "UseUndefined", B{&F::UseUndefined, false}},

        {G::Radiometer, &Radiometer, "AlphaBegin", I{&F::AlphaBegin, 0}},
        {G::Radiometer, &Radiometer, "AlphaEnd", I{&F::AlphaEnd, 0}},
        {G::Radiometer, &Radiometer, "BetaBegin", I{&F::BetaBegin, 0}},
        {G::Radiometer, &Radiometer, "BetaEnd", I{&F::BetaEnd, 0}},
        {G::Radiometer, &Radiometer, "AlphaCoeff", D{&F::AlphaCoeff, 1}},
        {G::Radiometer, &Radiometer, "BetaCoeff", D{&F::BetaCoeff, 1}},
        {G::Radiometer, &Radiometer, "AlphaBackground", D{&F::AlphaBackground, 0}},
        {G::Radiometer, &Radiometer, "BetaBackground", D{&F::BetaBackground, 0}},
        {G::Radiometer, &Radiometer, "DetectorArea", D{&F::DetectorArea, 100}},

        {G::ReadKeys, &General, "LinkedConf", S{&F::LinkedConf, {}}},
        {G::ReadKeys, &General, "DMu", D{&F::DMu, 2.5}},
        {G::ReadKeys, &Activity, "PatternError", D{&F::PatternError, 0}},
        {G::ReadKeys, &Activity, "Neutron", D{&F::NeutronFluxCoeff, 0}},
        {G::ReadKeys, &Activity, "JointProcessing", B{&F::EnableJointProcessing, false}},
    };
    return keys;
}

// ---------------------------------------------------------------------------------------------
// Folder

TConfigExist TConfig::ConfigExists(const QString& AConfDir)
{
    // Both files are tested with isFile(), so a directory that happens to bear one of the names
    // does not count as a configuration.
    const bool ini = QFileInfo(WithDelimiter(AConfDir) + ConfigIniFileName).isFile();
    const bool record = QFileInfo(RecordFileIn(AConfDir)).isFile();
    if (ini && record)
        return ceBoth;
    if (ini)
        return ceNew;
    return record ? ceOld : ceNone;
}

// Takes the caller's answer about which files exist without looking at the folder again. When both
// forms are there the INI file is read and the record file is ignored.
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
    // Reached for ceNone, since the other cases return from the switch. Nothing of the
    // configuration has been changed at this point.
    throw EConfigError(
        QCoreApplication::translate("LConfig", "Configuration file in directory %1 isn't found!")
            .arg(AConfDir)
            .toStdString());
}

void TConfig::Load(const QString& AConfDir)
{
    // The folder is examined first, so a folder with neither file ends in the EConfigError of the
    // other overload.
    Load(AConfDir, ConfigExists(AConfDir));
}

void TConfig::LoadIni(const QString& FileName)
{
    // If this throws, the warning below is not reached and the exception goes on to the caller.
    TConfigIni::Read(*this, FileName);
    // By now the new configuration is already in force; the warning tells the user which lists are
    // absent and undoes nothing. The two texts go into one arg() call on purpose: chained calls
    // would also replace a "%2" that happens to stand in the file name.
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
    // Starting from the current fields matters for the parts read by hand below, several of which
    // leave their field alone when the file has nothing for them. The plain keys differ: a missing
    // one falls back to its table default, not to the earlier value.
    TFields w = config.F;
    // Must be set before the first use of abs, which looks up w.ConfigDir each time it is called.
    w.ConfigDir = WithDelimiter(QFileInfo(fileName).absolutePath());
    // "Absolute" names: relative ones are taken against the configuration folder.
    const auto abs = [&](const QString& name) {
        // An empty name means that no file is set. It stays empty, so that it is not expanded into
        // something that looks like a path.
        return name.isEmpty() ? name : ExpandRelativePath(name, w.ConfigDir);
    };
    const auto str = [&](const QString& section, const char* key, const QString& def) {
        return ini.ReadString(section, QString::fromLatin1(key), def);
    };
    const auto integer = [&](const QString& section, const char* key, int def) {
        return ini.ReadInteger(section, QString::fromLatin1(key), def);
    };

    // Every key is read here whatever its group. The loop has to come before the file loading
    // below, which takes its file names from the fields filled here.
    for (const TKey& k : Keys()) {
        const QString key = QString::fromLatin1(k.Name);
        // The lambda is compiled once for each alternative of TAnyField, and the type of the field
        // picks the reader. Enumerations take the last branch, which needs field.Last, so a new
        // non-enumeration alternative without a branch of its own fails to compile instead of
        // being misread.
        std::visit(
            [&](const auto& field) {
                using TValue = std::remove_cvref_t<decltype(w.*field.Member)>;
                TValue& value = w.*field.Member;
                if constexpr (std::is_same_v<TValue, QString>) {
                    // For a Folder key the default in the table is not used; the program folder
                    // stands in for it.
                    value = ini.ReadString(*k.Section, key, k.Path == TPath::Folder ? config.XExeDir : field.Default);
                    // Applies to a default as well as to a value from the file, so a relative
                    // program folder would also be taken against the configuration folder.
                    if (k.Path != TPath::None)
                        value = abs(value);
                } else if constexpr (std::is_same_v<TValue, double>) {
                    value = ini.ReadFloat(*k.Section, key, field.Default);
                } else if constexpr (std::is_same_v<TValue, int>) {
                    value = ini.ReadInteger(*k.Section, key, field.Default);
                } else if constexpr (std::is_same_v<TValue, bool>) {
                    value = ini.ReadBool(*k.Section, key, field.Default);
                } else {
                    const int n = ini.ReadInteger(*k.Section, key, static_cast<int>(field.Default));
                    // The number is checked before the cast, so the field cannot receive a value
                    // outside the enumeration's range: -1 or Last + 1 gives Default, while 0 and
                    // Last are accepted.
                    value = n >= 0 && n <= static_cast<int>(field.Last) ? static_cast<TValue>(n) : field.Default;
                }
            },
            k.Field);
    }

    // The position in the name list is used directly as the enumeration value, so
    // ConfigTypeNames() must keep the order of TConfigType. A missing key counts as "HPGe"; a name
    // not in the list gives -1 and leaves the type that the copy already had.
    const qsizetype type = ConfigTypeNames().indexOf(str(General, "Type", QStringLiteral("HPGe")));
    if (type >= 0)
        w.ConfigType = static_cast<TConfigType>(type);

    QStringList commentLines;
    // The key names serve only to fetch the lines and are then dropped. Line0=a and Line1=b are
    // joined as "a", a Windows line break and "b", which WriteComments() splits into the same two
    // lines again.
    for (const QString& key : ini.ReadSection(Comments))
        commentLines.append(ini.ReadString(Comments, key, QString()));
    if (!commentLines.isEmpty()) {
        if (!w.Comment.isEmpty())
            w.Comment += QStringLiteral("\r\n");
        w.Comment += commentLines.join(QStringLiteral("\r\n"));
    }

    const QStringList inadequacyKeys = ini.ReadSection(Inadequacy);
    // With no keys in the section the points already in the copy stay. Otherwise they are all
    // replaced, one point for each key.
    if (!inadequacyKeys.isEmpty()) {
        // Kept in file order; a key that is not a number leaves its point at (0, 0).
        w.Inadequacy.assign(inadequacyKeys.size(), T2Point{});
        for (qsizetype j = 0; j < inadequacyKeys.size(); ++j) {
            double x = 0;
            // The key is the X value and the text after it is Y. The format settings of the file
            // are used here and in WriteInadequacy(), so both sides agree on the decimal
            // separator. With a point as separator, 120.5=0.02 becomes the point (120.5, 0.02).
            if (TryStrToFloat(inadequacyKeys[j], x, ini.FormatSettings()))
                w.Inadequacy[j] = {x, ini.ReadFloat(Inadequacy, inadequacyKeys[j], 0)};
        }
    }

    // The calibrations read into copies, taken over with the rest.
    TClEnergy energy(*config.FClEn);
    TClFw width(*config.FClFw);
    // The expanded name goes to the calibration object only; w.EnCalibrFile keeps the name as
    // written, and that is what a later save stores.
    energy.SetFileName(abs(w.EnCalibrFile));
    // The name is set even when there is no such file; the copy then keeps the calibration it was
    // made from. An error while reading an existing file is not collected as it is for the lists
    // below: it leaves Read() and abandons the whole load.
    if (QFileInfo(energy.FileName()).isFile())
        energy.ReadFromConfig(nullptr);
    width.SetFileName(abs(w.FwCalibrFile));
    if (QFileInfo(width.FileName()).isFile())
        width.ReadFromConfig(nullptr);

    // Gathered locally and handed over with the rest, so an abandoned load does not disturb the
    // errors of the previous one.
    QStringList loadErrors;
    // A list whose file exists but cannot be loaded stays absent; its error is collected.
    const auto loadList = [&](const QString& path, const std::function<void()>& load) {
        // A name that is not set, or whose file is missing, is not an error: the list stays absent
        // and no message is collected.
        if (path.isEmpty() || !QFileInfo(path).isFile())
            return;
        // One unreadable list does not stop the load. This covers exceptions derived from
        // std::exception; others pass through and end Read() before anything is taken over.
        try {
            load();
        } catch (const std::exception& e) {
            loadErrors.append(path + QStringLiteral(": ") + QString::fromStdString(e.what()));
        }
    };
    // Stays null unless the load succeeds, and the null is taken over too, so a list from the
    // earlier configuration does not live on beside the new file name.
    std::unique_ptr<TEffEntryList> generalEfficiency;
    loadList(w.DetectorGeneralEfficiencyFile, [&] {
        generalEfficiency =
            std::make_unique<TEffEntryList>(TEffEntryList::Load(w.DetectorGeneralEfficiencyFile));
    });

    // The file counts channels from 1.
    const int chBegin = integer(Processing, "ChBegin", 1);
    // Stored from 0 in memory: ChBegin=1 gives 0, and ChBegin=101 gives 100. A 0 in the file is
    // left at 0 instead of becoming -1.
    w.SpectrumLeft = chBegin > 0 ? chBegin - 1 : chBegin;
    // The default of 1024 gives 1023, so a file with neither key covers channels 0 to 1023.
    w.SpectrumRight = integer(Processing, "ChEnd", 1024) - 1;

    std::unique_ptr<TEffEntryList> efficiency;
    loadList(w.EffFile,
             [&] { efficiency = std::make_unique<TEffEntryList>(TEffEntryList::Load(w.EffFile)); });
    std::unique_ptr<TTemplateList> templates;
    loadList(w.EtalonSpectraLib, [&] {
        // Load() fills an object that already exists, so it works on a local list that is moved
        // out afterwards. If it throws, templates is still null and no half-filled list is taken
        // over.
        auto list = std::make_unique<TTemplateList>();
        list->Load(w.EtalonSpectraLib);
        templates = std::move(list);
    });

    w.Minimize = MinimizeFromText(str(Fitting, "Minimize", QString()));
    // Depends on w.ConfigType, so the type has to be read before this point.
    if (w.ConfigType == ctAlpha && !w.Minimize.Contains(moLinear)) {
        // Alpha spectra are always fitted with the linear parameters.
        w.Minimize.Include(moLinear);
        // The set now differs from what the file holds. The mark makes this visible as an unsaved
        // change, and a sectioned save that includes csFitting writes the corrected set and
        // removes the mark. When the file already has moLinear nothing is marked.
        w.Changes.Changes.Include(ccMinimize);
        w.Changes.Saved = false;
    }

    // The key names are the list; their values are not read. Unlike the two lists below, this one
    // is replaced as a whole, so an absent section empties it.
    w.MesTypes = ini.ReadSection(MeasuringTypes);
    // The keys are set one by one on the list already in the copy, which is not emptied first.
    for (const QString& key : ini.ReadSection(SpectrumParameters))
        config_lines::SetValueOfName(w.Parameters, key, ini.ReadString(SpectrumParameters, key, QString()));
    for (const QString& key : ini.ReadSection(CalcPlugins))
        config_lines::SetValueOfName(w.CalcPluginsName, key,
                                     ini.ReadString(CalcPlugins, key, QStringLiteral("True")));

    // Read into a copy for the same reason as the fields: a failure here must not leave the
    // current ratios half changed.
    auto ratios = TNuclideRatios::Copy(config.FNuclideRatios.get());
    ratios->ReadFromIni(ini);

    // Everything was read: take it over.
    config.F = std::move(w);
    // Has to follow the move, so that it works with the new fields and not with those of the
    // earlier configuration.
    config.UpdateFirstKindErrorProbability();
    *config.FClEn = energy;
    *config.FClFw = width;
    // These pointers now own new objects, or nothing where a list was not loaded, and the previous
    // objects are given up. The two calibrations above are different: they receive new contents
    // inside the objects that were already there.
    config.FDetectorGeneralEfficiency = std::move(generalEfficiency);
    config.FEffEntryList = std::move(efficiency);
    config.FEtalonSpectra = std::move(templates);
    config.FNuclideRatios = std::move(ratios);
    // Replaces the earlier errors, so a load without problems leaves the list empty and LoadIni()
    // stays silent.
    config.FLoadErrors = loadErrors;
}

// ---------------------------------------------------------------------------------------------
// Section writers

namespace {

// The overloads let WriteKeys() use one name for every field type. Each must write the form that
// the reader chosen in Read() for the same type takes back.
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
// Text has to arrive here as a QString. A bare string literal given as the value would pick this
// overload, because C++ prefers turning a pointer into bool over building a QString, and the key
// would be stored as true.
void WriteKey(TIniFile& ini, const QString& section, const char* key, bool value)
{
    ini.WriteBool(section, QString::fromLatin1(key), value);
}

// Name=value lines as keys; lines without a name hold nothing to store.
void WriteLines(TIniFile& ini, const QString& section, const QStringList& lines)
{
    for (const QString& line : lines) {
        const QString name = config_lines::NameOf(line);
        // A line "a=b" is stored as key a with value b. A line without a name is skipped, since
        // there would be no key to find it by.
        if (!name.isEmpty())
            ini.WriteString(section, name, config_lines::ValueOf(line));
    }
}

} // namespace

void TConfigIni::WriteKeys(const TFields& f, TIniFile& ini, TGroup group)
{
    // Walks the whole table for each group, so the keys of a group are written in table order
    // wherever they stand in it. TPath is not applied backwards: a name that was expanded on
    // reading is written in its expanded form.
    for (const TKey& k : Keys())
        if (k.Group == group)
            std::visit(
                [&](const auto& field) {
                    const auto& value = f.*field.Member;
                    // The reference and const have to be stripped first, because is_enum is false
                    // for a reference type. Enumerations go out as the number that Read() checks
                    // against Last.
                    if constexpr (std::is_enum_v<std::remove_cvref_t<decltype(value)>>)
                        WriteKey(ini, *k.Section, k.Name, static_cast<int>(value));
                    else
                        WriteKey(ini, *k.Section, k.Name, value);
                },
                k.Field);
}

void TConfigIni::WriteGeneral(const TFields& f, TIniFile& ini)
{
    WriteKeys(f, ini, TGroup::General);
    // Written by hand because the file holds the type as a name and not as a number. Read() looks
    // the name up in ConfigTypeNames().
    WriteKey(ini, General, "Type", ConfigTypeName(f.ConfigType));
}

void TConfigIni::WriteComments(const TFields& f, TIniFile& ini)
{
    // Emptied first because a shorter comment would leave old lines behind: going from three lines
    // to one would keep Line1 and Line2, and Read() would join them in again. An empty comment
    // leaves the section empty.
    ini.EraseSection(Comments);
    if (f.Comment.isEmpty())
        return;
    // The two-character break must come first in the pattern. Otherwise a Windows line end would
    // match as two breaks and put an empty line after each line of the comment.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    const QStringList lines = f.Comment.split(lineBreak);
    // Numbered from 0. Empty lines within the comment get a key too, so the spacing of the text is
    // stored.
    for (qsizetype i = 0; i < lines.size(); ++i)
        ini.WriteString(Comments, QStringLiteral("Line%1").arg(i), lines[i]);
}

void TConfigIni::WriteInadequacy(const TFields& f, TIniFile& ini)
{
    // The X values are the keys, so a point that was moved or deleted would otherwise remain under
    // its old key beside the new ones.
    ini.EraseSection(Inadequacy);
    for (const T2Point& p : f.Inadequacy)
        ini.WriteFloat(Inadequacy, FloatToStr(p.X, ini.FormatSettings()), p.Y);
}

void TConfigIni::WriteProcessing(const TFields& f, TIniFile& ini)
{
    // The file counts channels from 1.
    WriteKey(ini, Processing, "ChBegin", f.SpectrumLeft + 1);
    // The reverse of the step in Read(): the last channel 1023 in memory is stored as 1024.
    WriteKey(ini, Processing, "ChEnd", f.SpectrumRight + 1);
    WriteKeys(f, ini, TGroup::Processing);
}

void TConfigIni::WriteFitting(const TFields& f, TIniFile& ini)
{
    // The set of options is stored as one text value, which Read() turns back with
    // MinimizeFromText().
    WriteKey(ini, Fitting, "Minimize", MinimizeToText(f.Minimize));
    WriteKeys(f, ini, TGroup::Fitting);
}

void TConfigIni::WriteMeasuringTypes(const TFields& f, TIniFile& ini)
{
    // The types are stored as key names, so a type removed from the list disappears only if the
    // section is emptied first.
    ini.EraseSection(MeasuringTypes);
    for (const QString& type : f.MesTypes)
        if (!type.isEmpty())
            ini.WriteString(MeasuringTypes, type, QString());
}

void TConfigIni::WriteSpectrumParameters(const TFields& f, TIniFile& ini)
{
    // Without this, parameters removed from the list would stay in the file and be set again by
    // the next load.
    ini.EraseSection(SpectrumParameters);
    WriteLines(ini, SpectrumParameters, f.Parameters);
}

void TConfigIni::WriteCalcPlugins(const TFields& f, TIniFile& ini)
{
    // Not emptied: plug-ins removed from the list keep their lines.
    WriteLines(ini, CalcPlugins, f.CalcPluginsName);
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
    // Run in this order on the same TIniFile. There is more than one where a section of the save
    // draws on several key groups.
    std::vector<TWriter> Writers;
    // Removed from the configuration's changes once the file is written. A mark listed here
    // without a writer that stores its setting would make an unsaved change look saved.
    std::vector<TConfigChange> Marks;
};

const std::vector<TSectionWriter>& SectionWriters()
{
    using I = TConfigIni;
    using G = TConfigIni::TGroup;
    // Changes are tied to the writers here. UseInadequacy is saved with csSpectrometer while the
    // points themselves belong to csInadequacy, and the distance keys go with csDetector although
    // they lie in the "Spectrometer" section. The ReadKeys group and the nuclide ratios have no
    // entry, so a sectioned save leaves them as they are in the file.
    static const std::vector<TSectionWriter> writers = {
        {csGeneral, {I::WriteGeneral}, {ccName, ccDetector, ccConfigType}},
        {csComments, {I::WriteComments}, {ccComment}},
        {csMCA, {I::WriteGroup<G::MCA>}, {ccManf, ccDescr, ccULD, ccLLD, ccChW, ccBuff, ccZeroShift, ccMCAEnabled}},
        {csSpectrometer,
         {I::WriteGroup<G::SpectrometerCore>, I::WriteGroup<G::UseInadequacy>},
         {ccDiffNonlin, ccIntegralNonlin, ccTimeInstab, ccHighLoadCorrection, ccSummCorrection,
          ccUseInadequacy}},
        {csDetector,
         {I::WriteGroup<G::DetectorDistance>, I::WriteGroup<G::Detector>},
         {ccEffDistance, ccdEffDistance, ccEffDistanceFile, ccDetectorInFile, ccXEscCorrection,
          ccComptonPeakCalibr, ccUseSingleEscape, ccUseDoubleEscape, ccUseTrueSummation,
          ccEscapeProbability}},
        {csGeneralDetector,
         {I::WriteGroup<G::GeneralEfficiency>, I::WriteGroup<G::GeneralDetector>},
         {ccGeneralEfficiency, ccGeneralCalibrSpectrum}},
        {csInadequacy, {I::WriteInadequacy}, {ccInadequacy}},
        {csCalibrationFiles, {I::WriteGroup<G::CalibrationFiles>}, {ccEnFile, ccFwFile, ccLibFW}},
        {csProcessing,
         {I::WriteProcessing},
         {ccSpeBounds, ccPLE, ccPRE, ccSearch, ccBckgSpe, ccBckgSubType, ccSubBack, ccMarkup, ccZoneLength}},
        {csIdentification,
         {I::WriteGroup<G::Identification>},
         {ccIdWin, ccLibIdent, ccTcCorr, ccTcFile, ccDeleteWeakLines, ccJoinNearestLines,
          ccConsiderUncompletness}},
        {csRepresentation,
         {I::WriteGroup<G::Representation>},
         {ccMinAct, ccMinActErr, ccSysEff, ccErrUpLevel, ccSigma, ccUseChiSquare, ccConsiderMeasTime,
          ccResultFormat, ccProbabilityMDA, ccCalcBackgroundMDA}},
        {csActivity,
         {I::WriteGroup<G::Activity>},
         {ccFileEff, ccEffEntry, ccEtalonSpectra, ccDozeFile, ccNuclides, ccFilterNuclides}},
        {csFitting,
         {I::WriteFitting},
         {ccMinimize, ccStepDegree, ccPatternStep, ccBackgr, ccFitGroup, ccApplZone, ccIntRatio, ccPattern,
          ccPatternFile, ccAutoBackgr}},
        {csFilePaths, {I::WriteGroup<G::FilePaths>}, {ccSpeDir, ccEtalon, ccDefDir, ccReportDir, ccScenDir}},
        {csCalibrationSettings, {I::WriteGroup<G::CalibrationSettings>}, {ccPeakSearch, ccFWHMSearch}},
        {csReport, {I::WriteGroup<G::Report>}, {ccReptUseFile, ccReportFile}},
        {csMeasuringTypes, {I::WriteMeasuringTypes}, {ccMesType}},
        {csSpectrumParameters, {I::WriteSpectrumParameters}, {ccParamList}},
        {csCalcPlugins, {I::WriteCalcPlugins}, {ccCalcPlugin}},
        {csTemplateCalc, {I::WriteGroup<G::TemplateCalc>}, {ccTemplatePar, ccUseUndefined}},
        {csRadiometer, {I::WriteGroup<G::Radiometer>}, {ccRadiometer}},
    };
    return writers;
}

QString IniFileIn(const QString& AConfDir, const QString& configDir)
{
    // An empty folder means saving in place, into the folder that the configuration was loaded
    // from.
    return WithDelimiter(AConfDir.isEmpty() ? configDir : AConfDir) + ConfigIniFileName;
}

} // namespace

void TConfig::Save(const QString& AConfDir)
{
    using I = TConfigIni;
    TIniFile ini(IniFileIn(AConfDir, F.ConfigDir), TIniFile::TWriteMode::Deferred);
    using G = TConfigIni::TGroup;
    // General, Processing and Fitting go through their own writers and not through WriteKeys().
    // Calling WriteKeys() for these groups would leave out Type, ChBegin with ChEnd, and Minimize.
    I::WriteGeneral(F, ini);
    I::WriteComments(F, ini);
    // This sequence is separate from the table in SectionWriters(). A new group needs a call here
    // and an entry there, or one of the two saves leaves its keys out.
    I::WriteKeys(F, ini, G::MCA);
    I::WriteKeys(F, ini, G::SpectrometerCore);
    I::WriteKeys(F, ini, G::DetectorDistance);
    I::WriteKeys(F, ini, G::UseInadequacy);
    I::WriteKeys(F, ini, G::GeneralEfficiency);
    I::WriteInadequacy(F, ini);
    I::WriteKeys(F, ini, G::Detector);
    I::WriteKeys(F, ini, G::GeneralDetector);
    I::WriteKeys(F, ini, G::CalibrationFiles);
    I::WriteProcessing(F, ini);
    I::WriteKeys(F, ini, G::Identification);
    I::WriteKeys(F, ini, G::Representation);
    I::WriteKeys(F, ini, G::Activity);
    I::WriteFitting(F, ini);
    I::WriteKeys(F, ini, G::FilePaths);
    I::WriteKeys(F, ini, G::CalibrationSettings);
    I::WriteKeys(F, ini, G::Report);
    I::WriteMeasuringTypes(F, ini);
    I::WriteSpectrumParameters(F, ini);
    I::WriteCalcPlugins(F, ini);
    I::WriteKeys(F, ini, G::TemplateCalc);
    I::WriteKeys(F, ini, G::Radiometer);
    I::WriteKeys(F, ini, G::ReadKeys);
    // Has to come before UpdateFile(), like the other writers, because the ratios go into the same
    // file in memory.
    FNuclideRatios->SaveToIni(ini);
    ini.UpdateFile();
    // Set after UpdateFile(), so an exception from the write leaves the flag as it was.
    F.Changes.Saved = true;
}

void TConfig::Save(const QString& AConfDir, const TConfigSections& Sections)
{
    // With no section asked for, the file is not opened or rewritten and the marks stay untouched.
    if (Sections.IsEmpty())
        return;
    TIniFile ini(IniFileIn(AConfDir, F.ConfigDir), TIniFile::TWriteMode::Deferred);
    // Collects the marks of the sections written. They are not removed on the way, because at that
    // point the sections exist in memory only and the file update can still fail.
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
    // Marks of sections that were not asked for keep the configuration unsaved. With ccName and
    // ccULD marked, saving csGeneral removes ccName and leaves Saved as it was; saving csMCA
    // afterwards removes ccULD, and Saved becomes true.
    if (F.Changes.Changes.IsEmpty())
        F.Changes.Saved = true;
}
