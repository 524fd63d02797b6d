/*
 * Reads and writes Geodraft's own settings file, and edits single keys in the settings files of
 * the programs it starts. Load fills the struct with a default for each absent key, and Save puts
 * the same keys back, so a key renamed in one must be renamed in the other. The editing functions
 * open the file with deferred writes, set their keys and finish with UpdateFile, which is the step
 * that stores them. AnalysisConfigurations only reads.
 */
#include "GeodraftSettings.h"

#include "IniFile.h"

#include <QDir>
#include <QFileInfo>

namespace {

// These section names are shared by the reading and writing code below, so changing one makes the
// values already stored under it unreachable.
const QString kForm = QStringLiteral("TForm2");
const QString kGeneral = QStringLiteral("General");
const QString kCommon = QStringLiteral("Common");
const QString kSourceDialog = QStringLiteral("frmAddNuclide");

QString Language(bool russian)
{
    return russian ? QStringLiteral("Russian") : QStringLiteral("English");
}

} // namespace

void TGeodraftSettings::Load(const QString& file)
{
    const TIniFile ini(file);
    // Load reads this key but Save does not write it, so a change made to EnglishOnly in memory is
    // not stored by Save.
    EnglishOnly = ini.ReadBool(kGeneral, QStringLiteral("EnglishOnly"), false);
    Russian = ini.ReadBool(kForm, QStringLiteral("TBRus.Checked"), true);
    DatabasesFolder = ini.ReadString(kForm, QStringLiteral("JvSetDB.Text"), QString());
    SpectrumProgram = ini.ReadString(kForm, QStringLiteral("Lexe.Caption"), QString());
    // The tags fall back to -1, the same value the struct starts with, so 0 remains usable as a
    // stored selection.
    DetectorTag = ini.ReadInteger(kForm, QStringLiteral("ListDet.Tag"), -1);
    AnalyzerTag = ini.ReadInteger(kForm, QStringLiteral("ListAnal.Tag"), -1);
    CollimatorTag = ini.ReadInteger(kForm, QStringLiteral("ListColl.Tag"), -1);
    ObjectTag = ini.ReadInteger(kForm, QStringLiteral("ObjBox.Tag"), -1);
    ConfigurationTag = ini.ReadInteger(kForm, QStringLiteral("Conf_L.Tag"), -1);
    SourceActivity = ini.ReadFloat(kSourceDialog, QStringLiteral("edtActivity.Value"), 1000);
    SourcePoints = ini.ReadInteger(kSourceDialog, QStringLiteral("edtNPoints.Value"), 10);
    const int w = ini.ReadInteger(kForm, QStringLiteral("Width"), 0);
    const int h = ini.ReadInteger(kForm, QStringLiteral("Height"), 0);
    // A size counts only when both parts are positive. With Width 800 and no Height, h is 0 and
    // Window becomes an empty rectangle, whatever Left and Top hold.
    Window = w > 0 && h > 0 ? QRect(ini.ReadInteger(kForm, QStringLiteral("Left"), 0),
                                    ini.ReadInteger(kForm, QStringLiteral("Top"), 0), w, h)
                            : QRect();
}

void TGeodraftSettings::Save(const QString& file) const
{
    // Deferred writing keeps the changes in memory, so that Modified can be asked below before the
    // file is touched.
    TIniFile ini(file, TIniFile::TWriteMode::Deferred);
    ini.WriteBool(kForm, QStringLiteral("TBRus.Checked"), Russian);
    // The two language keys are written as opposites. Load reads TBRus.Checked alone.
    ini.WriteBool(kForm, QStringLiteral("TBeng.Checked"), !Russian);
    ini.WriteString(kForm, QStringLiteral("JvSetDB.Text"), DatabasesFolder);
    ini.WriteString(kForm, QStringLiteral("Lexe.Caption"), SpectrumProgram);
    ini.WriteInteger(kForm, QStringLiteral("ListDet.Tag"), DetectorTag);
    ini.WriteInteger(kForm, QStringLiteral("ListAnal.Tag"), AnalyzerTag);
    ini.WriteInteger(kForm, QStringLiteral("ListColl.Tag"), CollimatorTag);
    ini.WriteInteger(kForm, QStringLiteral("ObjBox.Tag"), ObjectTag);
    ini.WriteInteger(kForm, QStringLiteral("Conf_L.Tag"), ConfigurationTag);
    ini.WriteFloat(kSourceDialog, QStringLiteral("edtActivity.Value"), SourceActivity);
    ini.WriteInteger(kSourceDialog, QStringLiteral("edtNPoints.Value"), SourcePoints);
    // An empty Window leaves the four stored position keys as they are instead of overwriting them
    // with zeros.
    if (Window.isValid()) {
        ini.WriteInteger(kForm, QStringLiteral("Left"), Window.left());
        ini.WriteInteger(kForm, QStringLiteral("Top"), Window.top());
        ini.WriteInteger(kForm, QStringLiteral("Width"), Window.width());
        ini.WriteInteger(kForm, QStringLiteral("Height"), Window.height());
    }
    // Saved at every change the user makes: a file that already holds all this is left alone.
    if (ini.Modified() || !QFileInfo::exists(file))
        ini.UpdateFile();
}

void WriteKubrandEnglishOnly(const QString& kubrandIni, bool englishOnly)
{
    TIniFile ini(kubrandIni, TIniFile::TWriteMode::Deferred);
    ini.WriteInteger(kCommon, QStringLiteral("EnglishOnly"), englishOnly ? 1 : 0);
    ini.UpdateFile();
}

bool PrepareMaterialsEditor(const QString& contIni, bool russian, int material)
{
    // The test comes before the file is opened for writing, so a missing path or a directory
    // returns false with nothing written.
    if (!QFileInfo(contIni).isFile())
        return false;
    TIniFile ini(contIni, TIniFile::TWriteMode::Deferred);
    ini.WriteString(kCommon, QStringLiteral("Language"), Language(russian));
    ini.WriteInteger(QStringLiteral("MatterConfig"), QStringLiteral("N_Matter"), material);
    ini.UpdateFile();
    return true;
}

bool PrepareContainerEditor(const QString& contIni, bool russian)
{
    if (!QFileInfo(contIni).isFile())
        return false;
    TIniFile ini(contIni, TIniFile::TWriteMode::Deferred);
    ini.WriteString(kCommon, QStringLiteral("Language"), Language(russian));
    ini.UpdateFile();
    return true;
}

bool PrepareObjectCreation(const QString& kubrandIni, bool russian, std::optional<int> object)
{
    if (!QFileInfo(kubrandIni).isFile())
        return false;
    TIniFile ini(kubrandIni, TIniFile::TWriteMode::Deferred);
    // Presence of the optional decides, not its value, so object number 0 is written as well.
    if (object)
        ini.WriteInteger(kCommon, QStringLiteral("NObject"), *object);
    ini.WriteString(kCommon, QStringLiteral("Language"), Language(russian));
    ini.UpdateFile();
    return true;
}

QStringList AnalysisConfigurations(const QString& spectrumProgram)
{
    if (spectrumProgram.isEmpty())
        return {};
    // absoluteDir resolves a relative program path against the current directory.
    const QDir folder = QFileInfo(spectrumProgram).absoluteDir();
    // The folder is scanned instead of asking for one name, because a case-sensitive file system
    // would miss "Nivo.ini". The first match decides.
    for (const QString& name : folder.entryList(QDir::Files))
        if (name.compare(QStringLiteral("NIVO.INI"), Qt::CaseInsensitive) == 0) {
            try {
                return TIniFile(folder.filePath(name)).ReadSection(QStringLiteral("Configurations"));
            } catch (const std::exception&) {
                // A file that cannot be read gives the same empty list as a program without
                // configurations, so callers need not handle an exception here.
                return {};
            }
        }
    return {};
}
