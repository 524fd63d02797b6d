/*
 * Runs one Geodraft session: it ties the settings, the open databases, the started suite programs
 * and the hardware lists together. StartUp settles the language, picks a folder, connects it and
 * fills the lists; SwitchFolder does the same for another folder, and Shutdown saves matrices and
 * settings. CalculateMatrix notes in FMatricesBefore and FMatricesChanged what
 * SaveComputedMatrices later brings from the working folder to the databases folder. The Delete
 * methods ask first and then share RunDeletion, which reloads the lists.
 */
#include "GeodraftSession.h"

#include "AccessImport.h"
#include "DatabasesFolder.h"
#include "DetectorInFile.h"

#include "IniFile.h"
#include "LUtils.h"
#include "Publication.h"
#include "MessageBox.h"
#include "SuiteLinks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>

using SuiteSchema::TSuiteBase;

namespace {

const QString kCaption = QStringLiteral("Geodraft");

// Record 3 named "GC40" with "DN=" and "DT=" gives "DN=3" and "DT=GC40". Without a record the list
// is empty, so callers can join it to other arguments unchecked.
QStringList RecordArguments(const char* number, const char* name, const std::optional<TListedRecord>& record)
{
    if (!record)
        return {};
    return {QString::fromLatin1(number) + QString::number(record->Number), QString::fromLatin1(name) + record->Name};
}

} // namespace

// A parent "Lumivane.exe" leads to the publication "LumivaneMap". The result 0 stands for no
// handle: the parent has another name or has published nothing.
std::uint32_t ReadParentMapHandle()
{
    QString name = GetParentProcessExeName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    if (!name.startsWith(QStringLiteral("Lumivane")))
        return 0;
    const std::optional<TPublishedRecord> record = ReadPublication(name + QStringLiteral("Map"));
    return record ? record->Handle : 0;
}

// Detector 3 named "GC40" opened for editing gives "DN=3", "DT=GC40", "DE=1"; an analyzer uses the
// letter A and any other kind C. Without a record the editor gets no arguments at all.
QStringList EditorArguments(TRecordKind kind, const std::optional<TListedRecord>& record, bool edit)
{
    if (!record)
        return {};
    const char* letter = kind == TRecordKind::Detector ? "D" : kind == TRecordKind::Analyzer ? "A" : "C";
    const QString l = QString::fromLatin1(letter);
    return {l + QStringLiteral("N=") + QString::number(record->Number), l + QStringLiteral("T=") + record->Name,
            l + QStringLiteral("E=") + (edit ? QStringLiteral("1") : QStringLiteral("0"))};
}

QStringList ResponseArguments(const std::optional<TListedRecord>& detector)
{
    return RecordArguments("DN=", "DT=", detector) + QStringList{QStringLiteral("VI=1"), QStringLiteral("CALC=0")};
}

QStringList MatrixArguments(const std::optional<TListedRecord>& detector, const std::optional<TListedRecord>& analyzer)
{
    QStringList arguments;
    // The pair is passed whole or not at all: one missing record, or a number of 0 or less, leaves
    // only "VI=0".
    if (detector && analyzer && detector->Number > 0 && analyzer->Number > 0)
        arguments = RecordArguments("DN=", "DT=", detector) + RecordArguments("AN=", "AT=", analyzer);
    arguments << QStringLiteral("VI=0");
    return arguments;
}

// FApplications and FDatabases are built from FPaths, not from the parameter, which has been moved
// from. Members are initialised in the order of their declaration, so FPaths has to be declared
// before them.
TGeodraftSession::TGeodraftSession(TGeodraftPaths paths, QObject* parent)
    : QObject(parent)
    , FPaths(std::move(paths))
    , FApplications(FPaths.SuiteFolder, FPaths.ProgramFolder)
    , FDatabases(FPaths)
{
    // Russian holds only until StartUp has read the settings and the command line and calls Init
    // again.
    FApplications.Init(true);
}

QString TGeodraftSession::Text(const char* english, const char* russian) const
{
    return QString::fromUtf8(Russian() ? russian : english);
}

QString TGeodraftSession::MissingFileText() const
{
    return Text("Missing file ", "Отсутствует файл");
}

bool TGeodraftSession::Confirm(const QString& caption, const QString& text) const
{
    return MessageBox::Confirm(caption, text);
}

void TGeodraftSession::Tell(const QString& text) const
{
    MessageBox::Information(kCaption, text);
}

void TGeodraftSession::Error(const QString& text) const
{
    MessageBox::Error(kCaption, text);
}

// The language is set first because SaveSettings takes it from Russian() again. FMaterialsData
// exists only once a folder has been connected, hence the check. The signal comes last, when every
// part already has the new language.
void TGeodraftSession::SetRussian(bool russian)
{
    FLanguage.SetLanguage(russian ? TFormLanguage::Russian : TFormLanguage::English);
    FSettings.Russian = russian;
    FApplications.Init(russian);
    if (FMaterialsData)
        FMaterialsData->SetLanguage(FLanguage.Language());
    SaveSettings();
    emit LanguageChanged();
}

// Errors on the way are told and the start goes on, so the program comes up even without
// databases; report.Connected says whether a folder was opened.
TStartUpReport TGeodraftSession::StartUp(const QStringList& arguments)
{
    TStartUpReport report;
    FCommandLine = TGeodraftCommandLine::Parse(arguments);
    try {
        FSettings.Load(FPaths.GeodraftIni);
    } catch (const std::exception& e) {
        Error(QString::fromStdString(e.what()));
    }
    try {
        WriteKubrandEnglishOnly(FPaths.KubrandIni, FSettings.EnglishOnly);
    } catch (const std::exception& e) {
        qWarning("Geodraft: %s", e.what()); // the outside program's setting only
    }
    // Stands after Load so that the command line wins over the stored language. When it names
    // none, as in a start without arguments, the stored one stays.
    FSettings.Russian = FCommandLine.Russian.value_or(FSettings.Russian);
    FLanguage.SetLanguage(FSettings.Russian ? TFormLanguage::Russian : TFormLanguage::English);
    if (!FSettings.SpectrumProgram.isEmpty())
        FApplications.SetSpectrumProgramPath(FSettings.SpectrumProgram);
    FApplications.Init(Russian());
    FParentWindow = ReadParentMapHandle();
    if (FCommandLine.Automation)
        ReadMeasurementPoint();

    const QString folder = PrepareStartFolder(FSettings.DatabasesFolder, report.Done);
    report.Folder = folder;
    // An Access file that could not be imported stays in front of anything made for its base.
    const bool accessLeft = !IsServerFolder(folder) && !AccessFilesToImport(folder).empty();
    // Connects when the folder holds databases, or when it is a file folder and the links name
    // servers for the databases. Otherwise the start ends without a connection and the lists are
    // not read.
    if (!accessLeft &&
        (!DatabaseFiles(folder).isEmpty() || (!IsServerFolder(folder) && FDatabases.HeldOnServerLinks()))) {
        QString error;
        const QString matrices = DatabasesMatrixFolder(folder);
        // Only a working folder that does not exist is filled here. An existing one is left alone,
        // since it may hold matrices that the suite programs made.
        if (!QFileInfo::exists(FPaths.MatrixFolder()) && QFileInfo::exists(matrices)) {
            if (CopyFolderFiles(matrices, FPaths.MatrixFolder(), false, error))
                report.Done << Text("The response matrices of %1 were copied to %2.",
                                    "Матрицы отклика из %1 скопированы в %2.")
                                   .arg(QDir::toNativeSeparators(matrices), QDir::toNativeSeparators(FPaths.MatrixFolder()));
            else
                Error(error);
        }
        // The patterns database is made before ConnectAll, so that it is there when the
        // connections open. If a suite link names a server for it, no file is made.
        if (!HoldsDatabase(folder, TSuiteBase::Patterns) && !SuiteServerLink(FPaths.SuiteFolder, TSuiteBase::Patterns)) {
            try {
                CreatePatternsDatabase(folder);
                report.Done << Text("The template database %1 was created.", "Создана база данных шаблонов %1.")
                                   .arg(QDir::toNativeSeparators(DatabaseFile(folder, TSuiteBase::Patterns)));
            } catch (const std::exception& e) {
                Error(QString::fromStdString(e.what()));
            }
        }
        QString used = folder;
        try {
            const QStringList links = FDatabases.ConnectAll(used);
            report.Connected = true;
            report.LinksWritten = links;
            ConnectObjectsDatabase();
            // Kept only after the connection and the object modules came up, so a folder that
            // fails to open does not replace the stored one.
            FSettings.DatabasesFolder = used;
            SuiteLinks::SetDatabasesFolder(used);
        } catch (const std::exception& e) {
            Error(Text("The databases of the folder %1 cannot be opened:\n%2",
                       "Не удается открыть базы данных папки %1:\n%2")
                      .arg(QDir::toNativeSeparators(folder), QString::fromStdString(e.what())));
        }
    }
    if (report.Connected)
        ReloadHardwareLists();
    // The steps are gathered and told in one message instead of one box for each.
    if (!report.Done.isEmpty())
        Tell(report.Done.join(QLatin1Char('\n')));
    return report;
}

// Ends in one of three states: no point and no error for nothing or "{}", a loaded point, or an
// empty point with FMeasurementPointError set. For example {"X":1} is valid JSON but has no "Name"
// and so gives the error.
void TGeodraftSession::ReadMeasurementPoint()
{
    FMeasurementPoint = TMeasurementPoint();
    FMeasurementPointError.clear();
    const QString text = FCommandLine.MeasurementPoint.trimmed();
    // "{}" (or nothing) names no point: the stored place stays. Anything else must be a point
    // that reads whole, or the run would compute a geometry nobody asked for.
    if (text.isEmpty())
        return;
    QJsonParseError parse;
    const QJsonDocument json = QJsonDocument::fromJson(text.toUtf8(), &parse);
    QString why;
    if (parse.error != QJsonParseError::NoError || !json.isObject())
        why = Text("it is not a JSON object", "это не объект JSON");
    else if (!json.object().isEmpty() && !json.object().contains(QStringLiteral("Name")))
        why = Text("it has no \"Name\"", "в ней нет \"Name\"");
    else if (!json.object().isEmpty()) {
        try {
            FMeasurementPoint.LoadFromString(text);
        } catch (const std::exception& e) {
            why = QString::fromStdString(e.what());
        }
    }
    if (why.isEmpty())
        return;
    // A load that threw may have filled some fields already, so the point is emptied again.
    FMeasurementPoint = TMeasurementPoint();
    FMeasurementPointError = Text("The point of measurement of the command line cannot be read (%1): %2",
                                  "Точка измерения командной строки не читается (%1): %2")
                                 .arg(why, FCommandLine.MeasurementPoint);
}

// True means that the folder may be used, also when there was nothing to import. On false the
// caller must not go on to fill or connect the folder.
bool TGeodraftSession::ImportAccessFiles(const QString& folder, QStringList& done)
{
    if (IsServerFolder(folder) || AccessFilesToImport(folder).empty())
        return true;
    emit Busy(true);
    QStringList failures;
    const std::vector<TAccessImportSummary> summaries =
        ImportAccessFolder(folder, failures, [this](const QString& line) { emit Progress(line); });
    emit Busy(false);
    // What was imported is reported even when other files failed, before the failures are told.
    for (const TAccessImportSummary& summary : summaries)
        done << summary.Lines();
    if (failures.isEmpty())
        return true;
    Error(Text("These Access databases of %1 could not be imported; the folder is not used until they are "
               "mended or removed:\n%2",
               "Эти базы данных Access из %1 не импортированы; папка не используется, пока они не исправлены или не "
               "убраны:\n%2")
              .arg(QDir::toNativeSeparators(folder), failures.join(QLatin1Char('\n'))));
    return false;
}

// Returns the folder to work on without connecting it. The stored folder is taken if it holds
// databases or gets them from the templates; failing that, the default folder if it holds some.
// StartUp checks the result again, because the last return can give a folder without databases.
QString TGeodraftSession::PrepareStartFolder(const QString& stored, QStringList& done)
{
    const QString fallback = NormalFolder(FPaths.DefaultDatabasesFolder());
    QString folder = NormalFolder(stored);
    if (folder.isEmpty())
        folder = fallback;
    // A laboratory's Access files are its databases: imported, never covered by templates.
    if (!ImportAccessFiles(folder, done))
        return folder;
    // Links that name a server for every database Geodraft holds need no files in the folder.
    if (!DatabaseFiles(folder).isEmpty() || (!IsServerFolder(folder) && FDatabases.HeldOnServerLinks()))
        return folder;

    const QString templates = NormalFolder(FPaths.TemplateDatabasesFolder());
    // A server link is a file, so it would fail the folder test and be called missing; it is
    // therefore left out of the test.
    const bool missing = !IsServerFolder(folder) && !QFileInfo(folder).isDir();
    const QString state = missing ? Text("The databases folder %1 does not exist.", "Папка баз данных %1 не существует.")
                                  : Text("The databases folder %1 holds no databases.", "В папке баз данных %1 нет баз данных.");
    // Each path is put into its own sentence before the two are joined. Were they joined first, a
    // %1 within the first path could be taken for the place of the second.
    const QString question = state.arg(QDir::toNativeSeparators(folder)) + QLatin1Char('\n') +
                             Text("Create its databases from the template databases of %1?",
                                  "Создать в ней базы данных по шаблонам из %1?")
                                 .arg(QDir::toNativeSeparators(templates));
    if (Confirm(kCaption, question)) {
        QStringList copied;
        QString error;
        if (FillFromTemplate(templates, folder, copied, error)) {
            done << Text("The databases folder %1 was filled with the template databases of %2 (%3).",
                         "Папка баз данных %1 заполнена шаблонами баз данных из %2 (%3).")
                        .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(templates),
                             copied.join(QStringLiteral(", ")));
            return folder;
        }
        Error(Text("The template databases could not be copied: %1", "Не удалось скопировать шаблоны баз данных: %1")
                  .arg(error));
    }
    // Reached when the user declined or the filling failed. The default folder serves only if it
    // is another folder and already holds databases; it is not filled here.
    if (folder != fallback && !DatabaseFiles(fallback).isEmpty()) {
        done << Text("Geodraft works on the databases folder %1.", "Geodraft работает с папкой баз данных %1.")
                    .arg(QDir::toNativeSeparators(fallback));
        return fallback;
    }
    done << Text("No databases are open: choose a databases folder on the Databases toolbar.",
                 "Базы данных не открыты: выберите папку баз данных на панели «Базы данных».");
    return folder;
}

// Needs FDatabases connected. The materials data opens before the objects data because it supplies
// two of the connections that the objects data works on.
void TGeodraftSession::ConnectObjectsDatabase()
{
    // The modules over the connections of the previous folder end before new ones begin.
    FObjectsData.reset();
    FMaterialsData = std::make_unique<TMaterialsData>();
    FMaterialsData->SetLanguage(FLanguage.Language());
    FMaterialsData->OpenDatabase(FPaths.SuiteFolder);
    FNuclideData = std::make_unique<TIsoData>();
    // A nuclide database that does not connect is no error here: FNuclideData stays null, so its
    // users have to check it.
    if (FNuclideData->Connect(FPaths.SuiteFolder) != 0)
        FNuclideData.reset();
    FObjectsData = std::make_unique<TIsoObjectsData>(FDatabases.Get(TSuiteBase::Objects), FMaterialsData->matConnection(),
                                                      FMaterialsData->absConnection());
    FObjectsData->SetPatterns(&FDatabases.Get(TSuiteBase::Patterns));
}

// The matrices are saved while the databases are still connected, since the connected folder is
// their destination. A settings file that cannot be written is told to the user here, whereas
// SaveSettings only logs it.
void TGeodraftSession::Shutdown()
{
    SaveComputedMatrices();
    FSettings.Russian = Russian();
    FSettings.SpectrumProgram = FApplications.SpectrumProgramPath();
    try {
        FSettings.Save(FPaths.GeodraftIni);
    } catch (const std::exception& e) {
        Error(QString::fromStdString(e.what()));
    }
}

bool TGeodraftSession::SaveSettings()
{
    // The language and the spectrum program are fetched from the objects that hold them, so values
    // set only in FSettings would be overwritten here.
    FSettings.Russian = Russian();
    FSettings.SpectrumProgram = FApplications.SpectrumProgramPath();
    try {
        FSettings.Save(FPaths.GeodraftIni);
        return true;
    } catch (const std::exception& e) {
        qWarning("Geodraft: %s", e.what()); // the close tells it
        return false;
    }
}

void TGeodraftSession::ReloadHardwareLists()
{
    if (!FDatabases.Connected()) {
        FDetectors.clear();
        FAnalyzers.clear();
        FCollimators.clear();
        FObjects.clear();
        emit ListsChanged();
        return;
    }
    try {
        // All four or none: a list that cannot be read is never shown empty.
        std::vector<TListedRecord> detectors = FDatabases.Detectors();
        std::vector<TListedRecord> analyzers = FDatabases.Analyzers();
        std::vector<TListedRecord> collimators = FDatabases.Collimators();
        // The last of the four reads, and the only one that goes straight into a member. If any
        // read throws, no list has changed yet, and the moves that follow do not read the
        // database.
        FObjects = FDatabases.Objects();
        FDetectors = std::move(detectors);
        FAnalyzers = std::move(analyzers);
        FCollimators = std::move(collimators);
    } catch (const EDatabaseUnreachable& e) {
        // The records are still on the server: the lists keep what was last read.
        Error(QString::fromStdString(e.what()));
        return;
    } catch (const std::exception& e) {
        // Any other failure empties all four lists, so that old records are not offered as if they
        // were current; the signal below then shows them empty.
        FDetectors.clear();
        FAnalyzers.clear();
        FCollimators.clear();
        FObjects.clear();
        Error(QString::fromStdString(e.what()));
    }
    emit ListsChanged();
}

// Reads the four lists afresh and compares them with those shown. ReloadHardwareLists, and with it
// ListsChanged, runs only on a difference, so repeated calls do not redraw unchanged lists.
bool TGeodraftSession::RefreshHardwareLists()
{
    if (!FDatabases.Connected())
        return false;
    try {
        if (FDatabases.Detectors() == FDetectors && FDatabases.Analyzers() == FAnalyzers &&
            FDatabases.Collimators() == FCollimators && FDatabases.Objects() == FObjects)
            return false;
    } catch (const std::exception&) {
        return false; // a database busy with another program: the next refresh reads it
    }
    ReloadHardwareLists();
    return true;
}

// May be called again without harm: a matrix already present in the databases folder is passed
// over. With no matrix program started since the folder was connected, it does nothing.
void TGeodraftSession::SaveComputedMatrices()
{
    if (!FMatricesChanged || !FDatabases.Connected())
        return;
    // Only the matrices made since this Geodraft first started the matrix program: a matrix another
    // program left in the working folder is not this run's to publish.
    bool copying = false;
    TMatrixTransfer transfer;
    transfer.Only = MatricesMadeSince(FMatricesBefore.value_or(TMatrixFolderState()), FPaths.MatrixFolder());
    // Called only when a file has to be copied in full. Hard links take no noticeable time, so
    // they raise no Busy signal, and the flag tells below whether one has to be ended.
    transfer.BeforeCopy = [&] {
        copying = true;
        emit Busy(true);
    };
    QStringList copied;
    QString error;
    const bool ok = CopyMissingMatrices(FPaths.MatrixFolder(), DatabasesMatrixFolder(FDatabases.Folder()), copied,
                                        error, transfer);
    if (copying)
        emit Busy(false);
    if (!ok)
        Error(error);
}

// Unchanged means that the folder is empty, already in use or was declined by the user; Failed
// means that the reason has been told. All questions and imports come before the connections are
// touched, so leaving early keeps the present folder open.
TFolderChange TGeodraftSession::SwitchFolder(const QString& wanted)
{
    const QString folder = NormalFolder(wanted);
    if (folder.isEmpty() || folder == FDatabases.Folder())
        return TFolderChange::Unchanged;
    QStringList imported;
    const bool allImported = ImportAccessFiles(folder, imported);
    if (!imported.isEmpty())
        Tell(imported.join(QLatin1Char('\n')));
    if (!allImported)
        return TFolderChange::Failed;
    if (DatabaseFiles(folder).isEmpty()) {
        const QString templates = NormalFolder(FPaths.TemplateDatabasesFolder());
        const bool missing = !IsServerFolder(folder) && !QFileInfo(folder).isDir();
        const QString state = missing ? Text("The folder %1 does not exist.", "Папки %1 нет.")
                                      : Text("The folder %1 holds no databases.", "В папке %1 нет баз данных.");
        if (!Confirm(kCaption, state.arg(QDir::toNativeSeparators(folder)) + QLatin1Char('\n') +
                                   Text("Create its databases from the template databases of %1?",
                                        "Создать в ней базы данных по шаблонам из %1?")
                                       .arg(QDir::toNativeSeparators(templates))))
            return TFolderChange::Unchanged;
        QStringList copied;
        QString error;
        if (!FillFromTemplate(templates, folder, copied, error)) {
            Error(Text("The template databases could not be copied: %1", "Не удалось скопировать шаблоны баз данных: %1")
                      .arg(error));
            return TFolderChange::Failed;
        }
    }
    // Must come before ConnectAll and ReplaceFolderCopy: the destination is still the old folder
    // here, and the working folder still holds the matrices computed for it.
    SaveComputedMatrices();
    try {
        // A file folder without an absorptions database gets a copy of the one in the default
        // folder. If the default folder has none either, the switch goes on; a copy that fails
        // ends it.
        const QString absorptions = DatabaseFile(folder, TSuiteBase::Absorptions);
        const QString ours = DatabaseFile(FPaths.DefaultDatabasesFolder(), TSuiteBase::Absorptions);
        if (!IsServerFolder(folder) && !QFileInfo::exists(absorptions) && QFileInfo::exists(ours) &&
            !QFile::copy(ours, absorptions))
            throw EDatabaseError(QStringLiteral("Cannot copy %1 to %2").arg(ours, absorptions).toStdString());
        if (!HoldsDatabase(folder, TSuiteBase::Patterns))
            CreatePatternsDatabase(folder);
        QString used = folder;
        // The data modules use the connections that are replaced.
        FObjectsData.reset();
        FDatabases.ConnectAll(used, true);
        ConnectObjectsDatabase();
    } catch (const std::exception& e) {
        // FObjectsData is null only if the failure came after the reset above. The object modules
        // are then built again over the connections that FDatabases still has; after an earlier
        // failure they are untouched.
        if (FDatabases.Connected() && !FObjectsData)
            ConnectObjectsDatabase();
        Error(Text("The databases of the folder %1 cannot be opened:\n%2\nThe databases of %3 stay in use.",
                   "Не удается открыть базы данных папки %1:\n%2\nИспользуются базы данных %3.")
                  .arg(QDir::toNativeSeparators(folder), QString::fromStdString(e.what()),
                       QDir::toNativeSeparators(FDatabases.Folder())));
        return TFolderChange::Failed;
    }
    const QString matrices = DatabasesMatrixFolder(folder);
    QString error;
    // The working matrices are replaced as a whole, so none of the previous folder's remain among
    // them. A failure is told but does not undo the switch, since the databases are already
    // connected.
    if (QFileInfo(matrices).isDir() && !ReplaceFolderCopy(matrices, FPaths.MatrixFolder(), error))
        Error(error);
    // The working folder now belongs to the new databases folder, so the old baseline no longer
    // fits; the next CalculateMatrix takes a new one.
    FMatricesChanged = false;
    FMatricesBefore.reset();
    // Set before SaveSettings, which writes FSettings to the file, and only after the connection
    // succeeded.
    FSettings.DatabasesFolder = folder;
    SuiteLinks::SetDatabasesFolder(folder);
    SaveSettings();
    ReloadHardwareLists();
    emit FolderChanged(folder);
    return TFolderChange::Switched;
}

bool TGeodraftSession::CopyWithoutCalculations()
{
    if (!FDatabases.Connected())
        return false;
    const TCopyWithoutCalculations copy = CreateDBCopyWithoutCalc(FDatabases.Folder());
    if (!copy.Created) {
        Error(Text("The database copy was not created: %1", "Копия базы данных не создана: %1").arg(copy.Error));
        return false;
    }
    Tell(Text("Database copy has been created", "Копия базы данных была создана.") + QLatin1Char('\n') +
         QDir::toNativeSeparators(copy.Copy));
    return true;
}

// A running editor is not started twice; the early return also leaves the lists as they are.
TStartResult TGeodraftSession::EditRecord(TRecordKind kind, const std::optional<TListedRecord>& record, bool edit)
{
    if (FApplications.IsRunning(spBovral))
        return {TStartOutcome::AlreadyRunning, 0, {}};
    const TStartResult r = FApplications.Run(spBovral, EditorArguments(kind, record, edit), MissingFileText());
    // What the editor saved shows in the lists.
    ReloadHardwareLists();
    return r;
}

TStartResult TGeodraftSession::CalculateResponse(const std::optional<TListedRecord>& detector)
{
    return FApplications.Run(spQuillet, ResponseArguments(detector), MissingFileText());
}

TStartResult TGeodraftSession::CalculateMatrix(const std::optional<TListedRecord>& detector,
                                               const std::optional<TListedRecord>& analyzer)
{
    // What the working folder holds before this Geodraft's first matrix request is not its own.
    const TMatrixFolderState before = ReadMatrixFolderState(FPaths.MatrixFolder());
    const TStartResult r = FApplications.Run(spKernmat, MatrixArguments(detector, analyzer), MissingFileText());
    if (r.Ran()) {
        // Only the first run sets the baseline. If it holds a.mtx and two runs make b.mtx and
        // c.mtx, both count as made here; a baseline taken anew at the second run would hide
        // b.mtx.
        if (!FMatricesBefore)
            FMatricesBefore = before;
        FMatricesChanged = true;
    }
    return r;
}

TStartResult TGeodraftSession::OpenMaterials(int material)
{
    if (FApplications.IsRunning(spTessarin))
        return {TStartOutcome::AlreadyRunning, 0, {}};
    // The editor takes its language and material from this settings file, so the file is written
    // before the start. If that fails, the user is told and the editor still starts.
    try {
        PrepareMaterialsEditor(FPaths.ContIni, Russian(), material);
    } catch (const std::exception& e) {
        Error(QString::fromStdString(e.what()));
    }
    const TStartResult r = FApplications.Run(spTessarin, {}, MissingFileText());
    if (r.Ran())
        ReloadHardwareLists();
    return r;
}

TStartResult TGeodraftSession::ShowSpectrum(const QString& spectrumFile)
{
    return FApplications.Run(spSpectrum, {spectrumFile}, MissingFileText());
}

void TGeodraftSession::SetSpectrumProgram(const QString& path)
{
    // FApplications must get the path first, because SaveSettings reads it back from there and
    // would otherwise store the old one.
    FApplications.SetSpectrumProgramPath(path);
    FSettings.SpectrumProgram = path;
    SaveSettings();
}

bool TGeodraftSession::SpectrumProgramExists() const
{
    return FApplications.Exists(spSpectrum);
}

// Both matrix folders are given, the working copy and that of the databases folder, so that a
// deleted matrix does not stay in one of them. The result refers to FDatabases and must not
// outlive the session.
TSetupDeletion TGeodraftSession::Deletion() const
{
    // Where Geodraft holds each database: the folder's file, or the server a link names.
    const TGeodraftDatabases& databases = FDatabases;
    return TSetupDeletion([&databases](TSuiteBase base) { return databases.OpenAgain(base); },
                          {FPaths.MatrixFolder(), DatabasesMatrixFolder(FDatabases.Folder())});
}

// The common path of the Delete methods, which ask for confirmation beforehand. It returns whether
// the record was found, so true is possible although some matrix files could not be removed; those
// are told separately.
bool TGeodraftSession::RunDeletion(const std::function<TDeletionResult(TSetupDeletion&)>& work)
{
    if (!FDatabases.Connected())
        return false;
    TSetupDeletion deletion = Deletion();
    TDeletionResult result;
    try {
        result = work(deletion);
    } catch (const std::exception& e) {
        Error(Text("Nothing was deleted: %1", "Ничего не удалено: %1").arg(QString::fromStdString(e.what())));
        return false;
    }
    if (!result.FilesFailed.isEmpty())
        Error(Text("These matrix files could not be removed:\n%1", "Не удалось удалить файлы матриц:\n%1")
                  .arg(result.FilesFailed.join(QLatin1Char('\n'))));
    if (!result.Found)
        Tell(Text("The record is no longer in the database; nothing was deleted.",
                  "Записи уже нет в базе данных; ничего не удалено."));
    // The lists are read again even if the record was not found, because they evidently still
    // showed one that is gone.
    ReloadHardwareLists();
    return result.Found;
}

// Returns the path actually written, which may differ from chosenPath in its extension, or an
// empty string after a failure that has been told.
QString TGeodraftSession::ExportDetectorInFile(const TListedRecord& detector, const QString& chosenPath)
{
    const QString path = DetectorInFile::WithInExtension(chosenPath);
    TMaterialsData* materials = FMaterialsData.get();
    const auto englishName = [materials](const QString& name) {
        const QString shortName = materials && materials->OpenedDatabase()
                                      ? materials->MaterialShortName(name, QStringLiteral("English"))
                                      : QString();
        // A material without an English short name is passed on as a single space; the same goes
        // for all materials while their database is not open.
        return shortName.isEmpty() ? QStringLiteral(" ") : shortName;
    };
    try {
        DetectorInFile::WriteFile(path, DetectorInFile::FromDatabase(FDatabases.Get(TSuiteBase::Detectors),
                                                                     detector.Number, englishName));
    } catch (const std::exception& e) {
        MessageBox::Error(QStringLiteral("Geodraft"), QString::fromUtf8(e.what()));
        return {};
    }
    return path;
}

// False covers a refusal, a failure and a record that was already gone alike; only the latter two
// show a message.
bool TGeodraftSession::DeleteDetector(const TListedRecord& detector)
{
    if (!Confirm(QStringLiteral("Confirmation"), QStringLiteral("Do you want to delete %1?").arg(detector.Name)))
        return false;
    return RunDeletion([&](TSetupDeletion& d) { return d.DeleteDetector(detector.Number); });
}

bool TGeodraftSession::DeleteResponse(const TListedRecord& detector)
{
    if (!Confirm(QStringLiteral("Confirmation"),
                 Text("Do you want to delete the response for %1?", "Удалить функцию отклика для детектора %1?")
                     .arg(detector.Name)))
        return false;
    return RunDeletion([&](TSetupDeletion& d) { return d.DeleteResponse(detector.Number); });
}

bool TGeodraftSession::DeleteAnalyzer(const TListedRecord& analyzer)
{
    if (!Confirm(QStringLiteral("Confirmation"), QStringLiteral("Do you want to delete %1?").arg(analyzer.Name)))
        return false;
    return RunDeletion([&](TSetupDeletion& d) { return d.DeleteAnalyzer(analyzer.Number); });
}

// The list gives only a name, so the number is looked up first. This happens outside RunDeletion
// and needs its own handling of errors and of a name that no longer exists.
bool TGeodraftSession::DeleteCollimator(const QString& name)
{
    if (!Confirm(QStringLiteral("Confirmation"), QStringLiteral("Do you want to delete %1?").arg(name)))
        return false;
    std::optional<int> number;
    try {
        number = FDatabases.CollimatorNumber(name);
    } catch (const std::exception& e) {
        Error(QString::fromStdString(e.what()));
        return false;
    }
    if (!number) {
        Tell(Text("The record is no longer in the database; nothing was deleted.",
                  "Записи уже нет в базе данных; ничего не удалено."));
        ReloadHardwareLists();
        return false;
    }
    return RunDeletion([&](TSetupDeletion& d) { return d.DeleteCollimator(*number); });
}

bool TGeodraftSession::DeleteMatrix(const TListedRecord& detector, const TListedRecord& analyzer)
{
    if (!Confirm(QStringLiteral("Confirmation"),
                 QStringLiteral("Do you want to delete the matrix for %1 and %2?").arg(detector.Name, analyzer.Name)))
        return false;
    return RunDeletion([&](TSetupDeletion& d) { return d.DeleteMatrix(detector.Number, analyzer.Number); });
}

bool TGeodraftSession::DeleteObject(const TListedRecord& object)
{
    if (!Confirm(QString(), Text("Delete", "Удалить") + QStringLiteral("  ") + object.Name + QLatin1Char('?')))
        return false;
    return RunDeletion([&](TSetupDeletion& d) { return d.DeleteObject(object.Number); });
}

bool TGeodraftSession::DeleteConfiguration(qint64 id, const QString& name)
{
    if (!Confirm(QStringLiteral("Confirmation"),
                 Text("Do you want to delete the configuration %1?", "Удалить конфигурацию %1?").arg(name)))
        return false;
    return RunDeletion([&](TSetupDeletion& d) { return d.DeleteConfiguration(id); });
}

QString TGeodraftSession::ObjectLibraryPath() const
{
    return FPaths.SuiteProgram(QStringLiteral("KubrandDll"));
}

// The object's number and the language reach the library through its settings file, so that is
// written before loading. Without an object no number is passed. The lists are read again at the
// end whether or not the form was shown.
void TGeodraftSession::CreateObjectOutside(const std::optional<TListedRecord>& object, quintptr window)
{
    try {
        PrepareObjectCreation(FPaths.KubrandIni, Russian(),
                              object ? std::optional<int>(object->Number) : std::nullopt);
    } catch (const std::exception& e) {
        Error(QString::fromStdString(e.what()));
    }
    const QString path = ObjectLibraryPath();
    QLibrary library(path);
    if (!library.load()) {
        Error(QStringLiteral("Loading error ") + QDir::toNativeSeparators(path));
    } else {
        using TShowForm = void (*)(quintptr);
        // resolve gives null when the library has no such function. The cast is not checked by the
        // compiler, so TShowForm has to match the exported function exactly.
        if (auto show = reinterpret_cast<TShowForm>(library.resolve("ShowKubrandForm")))
            show(window);
        else
            Error(QStringLiteral("Incorrect library content ") + QDir::toNativeSeparators(path));
        // The library's code may be gone after this, so nothing obtained from it, such as show,
        // may be used later.
        library.unload();
    }
    ReloadHardwareLists();
}
