// Options of the alpha calibration plug-in: defaults, the options file and the options text.

#include "LAlphaOps.h"

#include "LEfficiencySimple.h"
#include "LSpectrum.h"

#include "AppPaths.h"
#include "IniFile.h"
#include "NumberFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Names in the options file and its folder. kAlfira has the same text as kAlfiraFolder but names a
// section. ReadIni and WriteOptions share the section names, so after a change here the keys of
// existing files would no longer be found.
const QString kAlfiraFolder = QStringLiteral("Alfira");
const QString kCalibration = QStringLiteral("Calibration");
const QString kAutoCalibration = QStringLiteral("AutoCalibration");
const QString kOther = QStringLiteral("Other");
const QString kModel = QStringLiteral("Model");
const QString kSolverOpt = QStringLiteral("SolverOpt");
const QString kGAOpt = QStringLiteral("GAOpt");
const QString kAlfira = QStringLiteral("Alfira");

// These serve twice: SetDefaults takes them, and ReadIni falls back on them for a missing key.
// They hold no blanks, because convert2Values cuts its text at blanks. The work channel pair must
// match the numbers SetDefaults gives to FLeftWork and FRightWork.
const QString kDefaultWorkChannel = QStringLiteral("200,1000");
const QString kDefaultSr = QStringLiteral("1,10.000000,1.000000,20.000000");
const QString kDefaultSl = QStringLiteral("1,10.000000,1.000000,40.000000");
const QString kDefaultSd = QStringLiteral("1,0.600000,0.600000,1.800000");
const QString kDefaultD = QStringLiteral("1,1.000000,1.000000,7.000000");
const QString kDefaultR = QStringLiteral("1,1.010000,1.010000,6.000000");
const QString kDefaultCE = QStringLiteral("1,0.000000,0.000000");
const QString kDefaultMain = QStringLiteral("1,0.0e+000,1.0e-001,1.0e-006,6.0e+002,0.0e+000,1.0e-008");
const QString kDefaultGAO = QStringLiteral("0,1.5e+002,3.0e+001,5.0e+000,5.0e-001,9.8e-001");

// One set of number settings for convert2String and convert2Values, so that reals are written and
// read by the same rules.
const TFormatSettings& Numbers()
{
    static const TFormatSettings settings;
    return settings;
}

// The first token of Text up to a blank; Text keeps what follows the blank.
QString TakeWord(QString& Text)
{
    // Text must contain a blank, which convert2Values tests before each call. Without one,
    // left(-1) returns the whole text and remove(0, 0) takes nothing away, so a loop would not
    // advance.
    const qsizetype blank = Text.indexOf(u' ');
    const QString word = Text.left(blank);
    Text.remove(0, blank + 1);
    return word;
}

// Judges by the nearest thing that exists: the file, else its folder, else that folder's parent.
// It looks no higher, which is enough for one folder and one file below the program folder.
// Nothing is created or opened.
bool CanWrite(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.isFile() && info.isWritable();
    // The Alfira folder may not exist yet: then the program folder must take it.
    const QFileInfo dir(info.absolutePath());
    if (dir.exists())
        return dir.isDir() && dir.isWritable();
    const QFileInfo parent(dir.absolutePath());
    return parent.isDir() && parent.isWritable();
}

} // namespace

// Spectrum may be null; the methods that use it test for that. No file is read here, so the
// options are the defaults until InitFromIniFile or convert2Values is called.
TAlphaOpts::TAlphaOpts(TSpectrum* Spectrum, const QString& ExeDir) : FSpectrum(Spectrum), FExeDir(ExeDir)
{
    SetDefaults();
}

// InitFromIniFile also calls this before it writes a new template, so most of these values end up
// in that file. FAlphaStr is not touched.
void TAlphaOpts::SetDefaults()
{
    FLeft = 555;
    FRight = 999;
    FLeftWork = 200;
    FRightWork = 1000;
    FIzotops.clear();
    FFromIni = true;
    FFromSpe = false;
    FHave2Save = false;
    FCoeffs = {176.427053, 2.699087, 0, 0};
    // Both are per cent: WriteOptions stores them as 0.01 and 0.0001.
    FNonStb = 1;
    FNonLin = 0.01;
    FEffReg = 0;
    FDEffReg = 0;
    FEnergy = true;
    FCalFile = true;
    FAutoBound = false;
    FModel = true;
    FWorkChannel = kDefaultWorkChannel;
    FSr = kDefaultSr;
    FSl = kDefaultSl;
    FSd = kDefaultSd;
    FD = kDefaultD;
    FR = kDefaultR;
    FCE = kDefaultCE;
    FMain = kDefaultMain;
    FGAO = kDefaultGAO;
    FSaveParameters = true;
}

// Sets the text and both numbers together, so that they stay in step: 200,1000 gives 200 and 1000.
void TAlphaOpts::SetWorkChannel(const QString& Value)
{
    const qsizetype comma = Value.indexOf(u',');
    if (comma < 0)
        throw EConvertError(
            QStringLiteral("'%1' is not a pair of working channels (left,right)").arg(Value).toStdString());
    // Both halves are converted before any field is set, so if one throws, the old pair stays in
    // force.
    const int left = StrToInt(QStringView(Value).left(comma));
    const int right = StrToInt(QStringView(Value).mid(comma + 1));
    FWorkChannel = Value;
    FLeftWork = left;
    FRightWork = right;
}

// Empty without a spectrum. InitFromIniFile then passes over the configuration file, and
// SaveToIniFile throws if it was given no name.
QString TAlphaOpts::ConfigDir() const
{
    return FSpectrum ? FSpectrum->Config().ConfigDir() : QString();
}

// For reading, the file beside the program wins; the user's path is returned even when nothing is
// there, so the caller must test for the file. For writing, a user's file that exists alone stays
// in use, else the program's folder is taken if it can be written, else the user's folder.
QString TAlphaOpts::TemplateFileName(bool ForWrite) const
{
    const QString relative = kAlfiraFolder + u'/' + AlphaOptionsFileName;
    const QString exeDir = FExeDir.isEmpty() ? ProgramDir() : FExeDir;
    const QString beside = QDir(exeDir).filePath(relative);
    if (!ForWrite && QFileInfo::exists(beside))
        return beside;
    const QString user = QDir(UserConfigDir()).filePath(relative);
    if (!ForWrite)
        return user;
    if (QFileInfo::exists(user) && !QFileInfo::exists(beside))
        return user;
    return CanWrite(beside) ? beside : user;
}

// Takes the first file found and does not merge several: the named one, else the one in the
// spectrum's configuration folder, else the template. With none of the last two, the defaults are
// set and written out as a new template.
void TAlphaOpts::InitFromIniFile(const QString& IniFileName)
{
    if (!IniFileName.isEmpty()) {
        // A named file that does not exist changes nothing and raises no error, and the other
        // places are not tried.
        if (QFileInfo::exists(IniFileName))
            ReadIni(IniFileName);
        return;
    }
    const QString configDir = ConfigDir();
    const QString configFile = configDir.isEmpty() ? QString() : QDir(configDir).filePath(AlphaOptionsFileName);
    if (!configFile.isEmpty() && QFileInfo::exists(configFile)) {
        ReadIni(configFile);
        return;
    }
    const QString templ = TemplateFileName(false);
    if (QFileInfo::exists(templ)) {
        ReadIni(templ);
        return;
    }
    SetDefaults();
    const QString target = TemplateFileName(true);
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        throw EAlphaCalcError(
            QStringLiteral("Cannot create the folder of %1").arg(QDir::toNativeSeparators(target)).toStdString());
    {
        // The braces end the life of ini before the file is copied below. The false leaves out the
        // key Save parameters, which ReadIni takes as true when it is missing.
        TIniFile ini(target, TIniFile::TWriteMode::Deferred);
        WriteOptions(ini, false);
        ini.UpdateFile();
    }
    // The configuration folder is the first place looked at on a later call without a name. The
    // options in memory do not depend on this copy.
    if (!configFile.isEmpty() && !QFileInfo::exists(configFile))
        QFile::copy(target, configFile);
    FFromIni = true;
    FFromSpe = false;
}

// Fields are set as they are read. When the file has no efficiency the exception therefore comes
// after the calibration and model options have changed, but before the nuclides, the work channels
// and the flags do.
void TAlphaOpts::ReadIni(const QString& FileName)
{
    const TIniFile ini(FileName);
    // A missing coefficient keeps its present value, unlike the text options below, which fall
    // back on the defaults.
    for (int k = 0; k < 4; ++k)
        FCoeffs[k] = ini.ReadFloat(kCalibration, QStringLiteral("k%1").arg(k), FCoeffs[k]);
    // The file holds fractions; the options hold per cent.
    FNonStb = ini.ReadFloat(kCalibration, QStringLiteral("instability"), 1) * 100;
    FNonLin = ini.ReadFloat(kCalibration, QStringLiteral("nonlinearity"), 0) * 100;
    FEnergy = ini.ReadBool(kAutoCalibration, QStringLiteral("energy"), true);
    FCalFile = ini.ReadBool(kAutoCalibration, QStringLiteral("cal_file"), true);
    FAutoBound = ini.ReadBool(kAutoCalibration, QStringLiteral("auto_bound"), false);
    FModel = ini.ReadBool(kAutoCalibration, QStringLiteral("model"), true);
    const QString workChannel = ini.ReadString(kOther, QStringLiteral("WorkCanal"), kDefaultWorkChannel);
    FSr = ini.ReadString(kModel, QStringLiteral("sr"), kDefaultSr);
    FSl = ini.ReadString(kModel, QStringLiteral("sl"), kDefaultSl);
    FSd = ini.ReadString(kModel, QStringLiteral("sd"), kDefaultSd);
    FD = ini.ReadString(kModel, QStringLiteral("d"), kDefaultD);
    FR = ini.ReadString(kModel, QStringLiteral("r"), kDefaultR);
    FCE = ini.ReadString(kModel, QStringLiteral("CE"), kDefaultCE);
    FMain = ini.ReadString(kSolverOpt, QStringLiteral("Main"), kDefaultMain);
    FGAO = ini.ReadString(kGAOpt, QStringLiteral("GAO"), kDefaultGAO);
    // Missing bounds are taken from the spectrum's channel range; without a spectrum the present
    // bounds stay.
    FLeft = ini.ReadInteger(kAlfira, QStringLiteral("LBound"), FSpectrum ? FSpectrum->ChBegin() : FLeft);
    FRight = ini.ReadInteger(kAlfira, QStringLiteral("RBound"), FSpectrum ? FSpectrum->ChEnd() : FRight);
    const int nuclides = ini.ReadInteger(kAlfira, QStringLiteral("NumOfIzotops"), 0);
    FSaveParameters = ini.ReadBool(kAlfira, QStringLiteral("Save parameters"), true);

    TSimpleEffList effs;
    effs.LoadFromIni(ini);
    if (effs.GeometriesCount() == 0)
        throw EAlphaCalcError("Can'not find any effectiveness value!");
    const QString geometry = FSpectrum ? FSpectrum->Geometry() : QString();
    // When the spectrum's geometry has no entry, the first geometry in the list is used. The count
    // check above makes sure that index 0 exists.
    if (!effs.EffByGeometry(geometry, FEffReg, FDEffReg))
        effs.EffByGeometry(effs.GeometryByIndex(0), FEffReg, FDEffReg);

    FIzotops.clear();
    // Stands for a missing entry, so gaps are skipped: with a count of 3 and no Izotop_1, the
    // names 0 and 2 are taken in that order.
    const QString wrong = QStringLiteral("WrongEntry");
    for (int i = 0; i < nuclides; ++i) {
        const QString name = ini.ReadString(kAlfira, QStringLiteral("Izotop_%1").arg(i), wrong);
        if (name != wrong)
            FIzotops.append(name);
    }
    SetWorkChannel(workChannel);
    FFromIni = true;
    FFromSpe = false;
}

// Writes only part of what ReadIni reads: the channel bounds, the nuclides and the efficiencies
// are not written here.
void TAlphaOpts::WriteOptions(TIniFile& Ini, bool WithAlfira) const
{
    for (int k = 0; k < 4; ++k)
        Ini.WriteFloat(kCalibration, QStringLiteral("k%1").arg(k), FCoeffs[k]);
    // Back from per cent to the fractions of the file, the reverse of the factor 100 in ReadIni.
    Ini.WriteFloat(kCalibration, QStringLiteral("instability"), FNonStb / 100);
    Ini.WriteFloat(kCalibration, QStringLiteral("nonlinearity"), FNonLin / 100);
    Ini.WriteBool(kAutoCalibration, QStringLiteral("energy"), FEnergy);
    Ini.WriteBool(kAutoCalibration, QStringLiteral("cal_file"), FCalFile);
    Ini.WriteBool(kAutoCalibration, QStringLiteral("auto_bound"), FAutoBound);
    Ini.WriteBool(kAutoCalibration, QStringLiteral("model"), FModel);
    Ini.WriteString(kOther, QStringLiteral("WorkCanal"), FWorkChannel);
    Ini.WriteString(kModel, QStringLiteral("sr"), FSr);
    Ini.WriteString(kModel, QStringLiteral("sl"), FSl);
    Ini.WriteString(kModel, QStringLiteral("sd"), FSd);
    Ini.WriteString(kModel, QStringLiteral("d"), FD);
    Ini.WriteString(kModel, QStringLiteral("r"), FR);
    Ini.WriteString(kModel, QStringLiteral("CE"), FCE);
    Ini.WriteString(kSolverOpt, QStringLiteral("Main"), FMain);
    Ini.WriteString(kGAOpt, QStringLiteral("GAO"), FGAO);
    if (WithAlfira)
        Ini.WriteBool(kAlfira, QStringLiteral("Save parameters"), FSaveParameters);
}

// Without a name the target is the spectrum's configuration folder; unlike InitFromIniFile, it
// does not turn to the template.
void TAlphaOpts::SaveToIniFile(const QString& IniFileName)
{
    QString target = IniFileName;
    if (target.isEmpty()) {
        const QString configDir = ConfigDir();
        if (configDir.isEmpty())
            throw EAlphaCalcError("No configuration folder to save the alpha calibration options in");
        target = QDir(configDir).filePath(AlphaOptionsFileName);
    }
    TIniFile ini(target, TIniFile::TWriteMode::Deferred);
    WriteOptions(ini, true);
    ini.UpdateFile();
}

// Writes names and values in turn, parted by blanks, the form convert2Values reads. A nuclide name
// must hold no blank, or it would come back as several. The nuclides must stay last, because the
// reader stops after them.
QString TAlphaOpts::convert2String() const
{
    const auto e = [](double v) { return FormatScientific(v, 15, Numbers()); };
    const auto b = [](bool v) { return QString::number(v ? 1 : 0); };
    // The first arg call fills %1 to %9 in one pass and leaves %10 for the second. A percent sign
    // in an inserted text is thus not taken for a marker within that pass.
    QString s = QStringLiteral("K[0] %1 K[1] %2 K[2] %3 K[3] %4 NStb %5 NLin %6 EffReg %7 DEffReg %8 Left %9 Right %10")
                    .arg(e(FCoeffs[0]), e(FCoeffs[1]), e(FCoeffs[2]), e(FCoeffs[3]), e(FNonStb), e(FNonLin),
                         e(FEffReg), e(FDEffReg), QString::number(FLeft))
                    .arg(FRight);
    s += QStringLiteral(" E %1 CF %2 AB %3 M %4 WC %5 SR %6 SL %7 SD %8 D %9")
             .arg(b(FEnergy), b(FCalFile), b(FAutoBound), b(FModel), FWorkChannel, FSr, FSl, FSd, FD);
    s += QStringLiteral(" R %1 CE %2 Main %3 GAO %4").arg(FR, FCE, FMain, FGAO);
    s += QStringLiteral(" IzC %1").arg(FIzotops.size());
    // An empty list still gets the blank that would stand before a name.
    if (FIzotops.isEmpty())
        s += u' ';
    for (const QString& name : FIzotops)
        s += u' ' + name;
    s += QStringLiteral(" \r\n");
    return s;
}

// Takes the text from the spectrum. Without a spectrum the text is empty, which clears FFromSpe
// and leaves the options as they are.
void TAlphaOpts::convert2Values()
{
    FAlphaStr = FSpectrum ? FSpectrum->Alpha() : QString();
    convert2Values(FAlphaStr);
}

// Lays the pairs over the present options without resetting them first, so an option the text does
// not mention keeps its value. FFromIni is not changed.
void TAlphaOpts::convert2Values(const QString& Text)
{
    // Text may be FAlphaStr itself, when the call comes from the overload without arguments; the
    // assignment then changes nothing.
    FAlphaStr = Text;
    if (Text.isEmpty()) {
        FFromSpe = false;
        return;
    }
    FFromSpe = true;
    const auto number = [](const QString& v) { return StrToFloat(v, Numbers()); };
    QString rest = Text;
    for (;;) {
        // Trimming on each turn also removes the line end convert2String puts at the end of the
        // text.
        rest = rest.trimmed();
        if (!rest.contains(u' '))
            break;
        const QString name = TakeWord(rest);
        // The value is the last word, so the reading ends without using it. In a text from
        // convert2String this happens at IzC 0, which has no nuclides to add.
        if (!rest.contains(u' '))
            break;
        const QString value = TakeWord(rest);
        // Accepts K[0] to K[3] and uses the digit as the index, so K[2] sets FCoeffs[2]. K[4]
        // matches no branch and ends in the exception below.
        if (name.size() == 4 && name.startsWith(QLatin1String("K[")) && name.endsWith(u']') &&
            name[2] >= u'0' && name[2] <= u'3')
            FCoeffs[name[2].unicode() - u'0'] = number(value);
        else if (name == QLatin1String("NStb"))
            FNonStb = number(value);
        else if (name == QLatin1String("NLin"))
            FNonLin = number(value);
        else if (name == QLatin1String("EffReg"))
            FEffReg = number(value);
        else if (name == QLatin1String("DEffReg"))
            FDEffReg = number(value);
        else if (name == QLatin1String("Left"))
            FLeft = StrToInt(value);
        else if (name == QLatin1String("Right"))
            FRight = StrToInt(value);
        else if (name == QLatin1String("E"))
            FEnergy = number(value) != 0;
        else if (name == QLatin1String("CF"))
            FCalFile = number(value) != 0;
        else if (name == QLatin1String("AB"))
            FAutoBound = number(value) != 0;
        else if (name == QLatin1String("M"))
            FModel = number(value) != 0;
        else if (name == QLatin1String("WC"))
            SetWorkChannel(value);
        else if (name == QLatin1String("SR"))
            FSr = value;
        else if (name == QLatin1String("SL"))
            FSl = value;
        else if (name == QLatin1String("SD"))
            FSd = value;
        else if (name == QLatin1String("D"))
            FD = value;
        else if (name == QLatin1String("R"))
            FR = value;
        else if (name == QLatin1String("CE"))
            FCE = value;
        else if (name == QLatin1String("Main"))
            FMain = value;
        else if (name == QLatin1String("GAO"))
            FGAO = value;
        else if (name == QLatin1String("IzC")) {
            // The count is an upper limit; fewer words end the loop sooner. Names are added to
            // those already in FIzotops, which is not cleared, and a name already there is not
            // added twice: 3 with U-238 U-234 U-238 adds two to an empty list.
            const int n = StrToInt(value);
            const QStringList words = rest.split(u' ', Qt::SkipEmptyParts);
            for (int i = 0; i < n && i < words.size(); ++i) {
                const QString word = words[i].trimmed();
                if (!word.isEmpty() && !FIzotops.contains(word))
                    FIzotops.append(word);
            }
            break;
        } else {
            // The flag is cleared before the throw, so the options do not count as coming from the
            // spectrum. Values read before the unknown name stay set.
            FFromSpe = false;
            throw EAlphaConvertOptsError("Probably old spectrum format.\r\nAlpha section will be ignored");
        }
    }
}
