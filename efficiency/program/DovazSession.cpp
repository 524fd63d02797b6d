/*
 * Starts, feeds and closes the calibration session. The constructor reads the settings, builds the
 * document around them and opens the materials database; OpenStartupFiles then loads what the
 * command line named and fetches the zone bounds, and CloseQuery asks about unsaved work before
 * writing zones and settings back. The document keeps plain pointers to objects the session owns,
 * which fixes the order of set-up and destruction. Setters that alter what the window shows end in
 * Changed, while SetStatus alone stays silent.
 */
#include "DovazSession.h"

#include "AppPaths.h"
#include "IniFile.h"
#include "LConfig.h"
#include "LEfficiency.h"
#include "LLibrary.h"
#include "LMaterialsDataModule.h"
#include "LSpectrum.h"
#include "MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace dovaz {

namespace {

constexpr TDovazSession::TText MaterialsConnectionText{"Database %1 connection error",
                                                       "Ошибка подключения к базе данных %1"};
constexpr TDovazSession::TText MaterialsConnectionCaption{"Error", "Ошибка"};
constexpr TDovazSession::TText LibraryFileLeftOutText{
    "The nuclide library %1 leaves out nuclides whose half-life it cannot read:\n%2",
    "Библиотека нуклидов %1 не включает нуклиды, период полураспада которых не прочитан:\n%2"};
constexpr TDovazSession::TText HandedLibraryLeftOutText{
    "The nuclide library of the spectrum program leaves out nuclides whose half-life it cannot read:\n%1",
    "Библиотека нуклидов программы обработки спектров не включает нуклиды, период полураспада которых не "
    "прочитан:\n%1"};

} // namespace

QStringList IDovazDialogs::OpenFiles(const QString&) { return {}; }
std::optional<IDovazDialogs::TSaveChoice> IDovazDialogs::SaveEfr(const QString&, const QString&) { return std::nullopt; }
std::optional<IDovazDialogs::TSaveChoice> IDovazDialogs::SaveEfa(const QString&, const QString&) { return std::nullopt; }
QString IDovazDialogs::OpenSourceFile(const QString&) { return {}; }
bool IDovazDialogs::EntryProperties(TEffEntry&) { return false; }

QString HandOverDir()
{
    const QString dir = QDir(RuntimeDir()).filePath(QStringLiteral("handover"));
    const QByteArray native = QFile::encodeName(dir);
    // Mode 0700 gives a new folder to its owner alone. EEXIST is the usual outcome once the folder
    // has been made, so it is no error.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw EPathError(("Cannot create the hand-over folder " + dir).toStdString());
    return dir;
}

bool IsHandOverFile(const QString& fileName)
{
    const QFileInfo info(fileName);
    // Links are turned away first because isFile follows them and would accept a link to a regular
    // file.
    if (info.isSymLink() || !info.isFile())
        return false;
    QString folder;
    try {
        // Both sides are compared in canonical form, so a runtime folder reached through a link
        // still matches. Asking for the folder may create it; if that fails, the file merely does
        // not count as handed over.
        folder = QFileInfo(HandOverDir()).canonicalFilePath();
    } catch (const EPathError&) {
        return false;
    }
    // The parent folder must be equal, so a file in a subfolder does not match. The empty path
    // that stands for a folder that cannot be resolved is ruled out first.
    return !folder.isEmpty() && QFileInfo(info.canonicalFilePath()).absolutePath() == folder;
}

// The order matters: the colour scheme takes a pointer to the settings file, and OpenMaterials
// needs the language and folder from Settings. FStatus starts as six empty panels, the range
// SetStatus accepts.
TDovazSession::TDovazSession(const QString& launchDir, const QString& settingsFile)
    : FLaunchDir(QDir::cleanPath(launchDir)), FStatus(6)
{
    try {
        FIni = std::make_unique<TIniFile>(settingsFile, TIniFile::TWriteMode::Deferred);
    } catch (const EIniFileError& e) {
        // A settings file that does not read is left alone: the program runs on the defaults and
        // never writes over it.
        MessageBox::Error(Tr(ErrorCaption), QString::fromUtf8(e.what()));
        FIni = std::make_unique<TIniFile>();
    }
    FEngine = std::make_unique<effreg::TEffEngine>(FLaunchDir);
    FEngine->CommonData.DefaultDir = FLaunchDir;
    // Settings: the colour scheme lives in the same file; the plot background is its background.
    FEngine->ColorScheme = std::make_unique<TColorScheme>(FIni.get());
    ReadSettings(*FIni, FLaunchDir, Settings);
    FEngine->ColorScheme->SetMainColor(Settings.FirstColor);
    OpenMaterials(Settings.MaterialsMDB);
    FEngine->GeometrList.emplace();
    FEngine->ValidGeometry.emplace();
    FEngine->MaterialList.emplace();
    FEngine->ValidMaterial.emplace();
    FEngine->DetectorList.emplace();
    FEngine->ValidDetector.emplace();
    // Panels 2, 4 and 5 stay empty for now.
    SetStatus(0, QStringLiteral("Geometry: "));
    SetStatus(1, QStringLiteral("Distance, cm: "));
    SetStatus(3, QStringLiteral("Chi-square: "));
}

TDovazSession::~TDovazSession()
{
    // FMaterials is declared after FEngine and would by default be destroyed before it, while the
    // document still points to it through MaterialsDb. The explicit resets end the document first.
    FUndo.Clear();
    FEngine.reset(); // stores the colour scheme through the settings file, which goes after it
    FIni.reset();
}

void TDovazSession::Changed()
{
    // Calling an empty std::function would throw, and a session may run with no window attached.
    if (OnChanged)
        OnChanged();
}

bool TDovazSession::RussianTexts() const
{
    return Settings.Language.compare(QLatin1String("Russian"), Qt::CaseInsensitive) == 0;
}

void TDovazSession::SetStatus(int panel, const QString& text)
{
    // An index outside the panels is ignored.
    if (panel >= 0 && panel < FStatus.size())
        FStatus[panel] = text;
}

void TDovazSession::SetViewMode(bool on)
{
    FViewMode = on;
    Changed();
}

void TDovazSession::SetEntryIndexes(std::vector<int> indexes)
{
    const int count = FEntryList ? FEntryList->Count() : 0;
    // Without an open list the count is 0 and every index goes. With three entries, {-1, 0, 2, 3}
    // becomes {0, 2}.
    std::erase_if(indexes, [count](int i) { return i < 0 || i >= count; });
    FEntryIndexes = std::move(indexes);
    Changed();
}

void TDovazSession::SetEntry(std::unique_ptr<TEffEntry> entry)
{
    // The previous entry is freed here, so pointers obtained earlier from Entry() are no longer
    // valid.
    FEntry = std::move(entry);
    Changed();
}

void TDovazSession::SetStatusText(int panel, const QString& text)
{
    SetStatus(panel, text);
    Changed();
}

void TDovazSession::PutToUndoList()
{
    // Stores the document as it is now, so it has to be called before the change that is to be
    // undone.
    FUndo.Put(*FEngine);
}

void TDovazSession::OpenMaterials(const QString& folder)
{
    FMaterialsList.clear();
    // The document lets go of the database before it is closed. The pointer is set again only
    // after the names have been read, so every failure leaves it null and the list of names empty.
    FEngine->MaterialsDb = nullptr;
    if (!FMaterials)
        FMaterials = std::make_unique<TMaterialsData>();
    else
        FMaterials->CloseDatabase();
    // The language is taken at opening time; names already listed stay in it until the database is
    // opened again.
    FMaterials->SetLanguage(RussianTexts() ? TFormLanguage::Russian : TFormLanguage::English);
    // A database that does not open is passed over without a message, unlike one that opens and
    // then fails while its names are read.
    if (FMaterials->OpenDatabase(folder.isEmpty() ? FLaunchDir : folder) != 0)
        return;
    try {
        TNumberedNames names;
        FMaterials->GetMaterials(names, Settings.Language.compare(QLatin1String("Russian"), Qt::CaseInsensitive) == 0
                                            ? QStringLiteral("Russian")
                                            : QStringLiteral("English"));
        for (const TNumberedName& n : names)
            FMaterialsList << n.Name;
        // The entry is added only when the database does not already put it first, so it is not
        // doubled at the top.
        if (FMaterialsList.isEmpty() || FMaterialsList.first() != QLatin1String("not essential"))
            FMaterialsList.prepend(QStringLiteral("not essential"));
        FEngine->MaterialsDb = FMaterials.get();
    } catch (const std::exception&) {
        FMaterials->CloseDatabase();
        FMaterialsList.clear();
        MessageBox::Error(Tr(MaterialsConnectionCaption), Tr(MaterialsConnectionText).arg(QStringLiteral("Materials.mdb")));
    }
}

void TDovazSession::OpenStartupFiles()
{
    const effreg::TCommonData& c = FEngine->CommonData;
    if (!c.SRCFile.isEmpty())
        LoadSources();
    // A file the command line names that is not there is said, not passed over.
    for (const QString& named : {c.EfrFile, FEfaFileName})
        if (!named.isEmpty() && !QFileInfo(named).isFile())
            ReportMissingFile(named);
    // One document source is used, in the order .efr file, .efa file, configuration. A named file
    // that is missing has been reported above and lets the next source have its turn.
    if (!c.EfrFile.isEmpty() && QFileInfo(c.EfrFile).isFile())
        LoadEfr(true);
    else if (!FEfaFileName.isEmpty() && QFileInfo(FEfaFileName).isFile())
        OpenEfaFile(FEfaFileName);
    else if (!c.Configuration.isEmpty() && Settings.LoadConfigData && LoadConfigurationEfr())
        SetViewMode(true);
    ReadZonesAtStart();
    Changed();
}

void TDovazSession::ReadZonesAtStart()
{
    const QString config = FEngine->CommonData.Configuration;
    if (!config.isEmpty() && QFileInfo(config).isFile()) {
        try {
            const TIniFile ini(config);
            // Zones in the configuration win; when it yields none, control falls through to the
            // settings file.
            if (ReadZones(ini, FZonesBoundFromFile))
                return;
        } catch (const EIniFileError&) {
            // An unreadable configuration offers no zones; the settings file's come instead.
        }
    }
    ReadZones(*FIni, FZonesBoundFromFile);
}

void TDovazSession::SaveSettings()
{
    try {
        WriteSettings(*FIni, Settings);
    } catch (const EIniFileError& e) {
        qWarning("Dovazovizi: settings not saved: %s", e.what());
    }
}

bool TDovazSession::CloseQuery()
{
    // Both questions come before any writing, and cancelling the first skips the second. This is
    // the only place that returns false.
    if (AskSaveChanges() == saCancelled || AskSaveCalibration() == saCancelled)
        return false;
    const effreg::TCommonData& c = FEngine->CommonData;
    try {
        // Zones go to the configuration or to the settings file, not both, matching where
        // ReadZonesAtStart looks first.
        if (!c.Configuration.isEmpty()) {
            // The .efr name is stored under the same setting that lets OpenStartupFiles load it
            // again.
            if (!c.EfrFile.isEmpty() && Settings.LoadConfigData)
                StoreConfigurationEfr();
            if (QFileInfo(c.Configuration).isFile()) {
                TIniFile config(c.Configuration, TIniFile::TWriteMode::Deferred);
                WriteZones(config, FEngine->ZonesList);
            }
        } else {
            WriteZones(*FIni, FEngine->ZonesList);
        }
        FZonesBoundFromFile.clear();
        WriteSettings(*FIni, Settings);
    } catch (const EIniFileError& e) {
        qWarning("Dovazovizi: settings not saved: %s", e.what());
    }
    return true;
}

void TDovazSession::LibraryChecked(const QString& origin, const QStringList& leftOut, const QStringList& nuclides)
{
    // Stored before the early return, so a library with nothing left out also clears what the
    // previous one had recorded.
    FLibraryLeftOut = leftOut;
    FLibraryLeftOutNuclides = nuclides;
    if (leftOut.isEmpty())
        return;
    const QString lines = leftOut.join(u'\n');
    // The two-argument form of arg fills both places in one pass, so a percent sign and digit in
    // the file name is not taken for a placeholder.
    MessageBox::Warning(Tr(AttentionCaption), origin.isEmpty() ? Tr(HandedLibraryLeftOutText).arg(lines)
                                                               : Tr(LibraryFileLeftOutText).arg(origin, lines));
}

void TDovazSession::TakeLibrary(TCheckedLibrary checked, const QString& origin)
{
    checked.Library->Name = QStringLiteral("Current library");
    FEngine->NuclLibrary = std::move(checked.Library);
    // The uncorrected copy has to be taken before CorrectLibrary runs on NuclLibrary. It takes its
    // name from there, so the name is set first.
    FEngine->NonCorrectNuclLibrary = std::make_unique<TLibrary>(FEngine->NuclLibrary->Name);
    FEngine->NonCorrectNuclLibrary->CopyFrom(FEngine->NuclLibrary.get());
    // Only the Library member has been moved from; the two lists in checked are still intact.
    LibraryChecked(origin, checked.LeftOut, checked.LeftOutNuclides);
    FEngine->CorrectLibrary();
}

QString TDovazSession::LeftOutOfLibrary(const QString& nuclide) const
{
    // The lists run in parallel, nuclide i belonging to text i. Both lengths are checked because
    // LibraryChecked accepts them separately, and a nuclide listed several times answers with its
    // first text.
    for (qsizetype i = 0; i < FLibraryLeftOutNuclides.size() && i < FLibraryLeftOut.size(); ++i)
        if (FLibraryLeftOutNuclides[i].compare(nuclide, Qt::CaseInsensitive) == 0)
            return FLibraryLeftOut[i];
    return {};
}

} // namespace dovaz
