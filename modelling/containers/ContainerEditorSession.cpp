/*
 * Runs the container editor's state from start to close without a window. Start opens the
 * databases and fills the parameters, container and material list from a text file, the settings
 * or the default container; the later picks go through LoadContainer. Each change of those values
 * is followed by RebuildObject, which derives the object and its preview from them, so both are
 * results and never edited on their own. Accept writes the result files and then stores that
 * object. Problems that need not stop the work collect in FWarnings until TakeWarnings empties it.
 * Disconnect and Reconnect bracket a time when the databases are closed.
 */
#include "ContainerEditorSession.h"

#include "ContainerResults.h"
#include "ContainerScene.h"
#include "ContainerTexts.h"
#include "IsoObjectsDataModule.h"

#include "AppPaths.h"
#include "IniFile.h"
#include "MessageBox.h"
#include "NumberFormat.h"
#include "SuiteSchema.h"
#include "TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <cmath>

namespace {

const QString kContConfig = QStringLiteral("ContConfig");
const QString kCommon = QStringLiteral("Common");

// The text after the first '=' of a line.
QString ValueOf(const QString& line)
{
    // Only the first '=' separates, so "Name=a=b" gives "a=b"; a line without '=' gives an empty
    // string, which the number parsers' callers then report as a missing value.
    const int eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.mid(eq + 1).trimmed();
}

QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

TContainerEditorSession::TContainerEditorSession(TContainerEditorOptions options, TIsoObjectsData* objects)
    : FOptions(std::move(options)), FObjects(objects)
{
}

// Defined here because the header only forward-declares TIsoObjectsData, and the unique_ptr member
// needs the complete type to destroy it.
TContainerEditorSession::~TContainerEditorSession() = default;

QString TContainerEditorSession::WorkFolder() const
{
    if (!FOptions.WorkFolder.isEmpty())
        return FOptions.WorkFolder;
    return QFileInfo(SettingsFilePath(QStringLiteral("cont.ini"))).absolutePath();
}

QString TContainerEditorSession::SettingsFile() const
{
    return QDir(WorkFolder()).filePath(QStringLiteral("cont.ini"));
}

QStringList TContainerEditorSession::TakeWarnings()
{
    QStringList warnings;
    // The swap hands over the gathered texts and leaves FWarnings empty, so a warning is delivered
    // once.
    warnings.swap(FWarnings);
    return warnings;
}

bool TContainerEditorSession::Start(QString& error)
{
    const bool haveIni = QFileInfo::exists(SettingsFile());
    if (haveIni) {
        try {
            // An unreadable settings file is only a warning: FBases then still holds base names to
            // connect with.
            ReadContainerConfig(TIniFile(SettingsFile(), TIniFile::TWriteMode::Deferred), FBases);
        } catch (const EIniFileError& e) {
            FWarnings << QString::fromUtf8(e.what());
        }
    }
    // The caller's folder replaces whatever BaseDir the settings held, so the stored value never
    // decides which databases are opened; SaveSettings later writes this folder back.
    FBases.BaseDir = FOptions.DatabasesFolder;
    if (!FDM.Connect(FBases.BaseDir, FBases.BaseName, FBases.MaterialName, error))
        return false;
    // Created only after Connect has succeeded, because Containers() is valid only while
    // connected.
    FData = std::make_unique<TContainerDataModule>(FDM.Containers());

    QString repeat = FOptions.RepeatFile;
    if (repeat.isEmpty()) {
        const QString candidate = QDir(WorkFolder()).filePath(QStringLiteral("repeat.txt"));
        if (QFileInfo::exists(candidate))
            repeat = candidate;
    }
    // The order of the conditions is the order of preference. A repeat file that is refused leaves
    // the parameters untouched, so the settings are tried next as if it had not been there.
    const bool loaded = (!repeat.isEmpty() && ReadRepeatFile(repeat)) || (haveIni && ReadSettings());
    if (!loaded)
        LoadDefault();
    BuildEnergyTable();
    RebuildObject();
    // The flag covers the loading at the start only; later picks may again fill in a detector
    // height.
    FKeepHeights = false;
    return true;
}

void TContainerEditorSession::LoadDefault()
{
    FKit = 1;
    FContainerNumber = FKit1Number;
    // Zero counts as not set. A distance already read by ReadSettings before it gave up is kept,
    // and only a missing one becomes 100 cm.
    if (FParams.DDet == 0)
        FParams.DDet = kDefaultDetectorDistance;
    LoadContainer();
}

bool TContainerEditorSession::ReadSettings()
{
    int number = FContainerNumber;
    try {
        const TIniFile ini(SettingsFile(), TIniFile::TWriteMode::Deferred);
        number = ini.ReadInteger(kContConfig, QStringLiteral("NCont"), FContainerNumber);
        // Each value is its own default, so a missing key leaves the parameter as it was.
        FParams.HDet = ini.ReadFloat(kContConfig, QStringLiteral("HDet"), FParams.HDet);
        FParams.DDet = ini.ReadFloat(kContConfig, QStringLiteral("DDet"), FParams.DDet);
        FParams.HI = ini.ReadFloat(kContConfig, QStringLiteral("HI"), FParams.HI);
    } catch (const EIniFileError& e) {
        FWarnings << QString::fromUtf8(e.what());
        return false;
    }
    // A source height other than zero marks the stored heights as deliberate: with HI = 2 and HDet
    // = 0, LoadContainer leaves HDet at 0 instead of raising it to the cavity bottom.
    if (FParams.HI != 0)
        FKeepHeights = true;
    // The number is checked against the database before any member takes it. Its Level1 also tells
    // the kit: 1 means kit 1, anything else counts as kit 3.
    const std::optional<TContainerLevels> levels = FData->Levels(number);
    if (!levels)
        return false;
    FContainerNumber = number;
    if (levels->Level1 == 1) {
        FKit1Number = number;
        FKit = 1;
    } else {
        FKit3Number = number;
        FKit = 3;
    }
    return LoadContainer();
}

// Looks the short name up in the current language first and then in the other one, so a file
// written under either language setting can be read. When several materials share a name, the
// lowest number is tried. The column name is put into the text because SQL cannot bind
// identifiers; the searched name itself is bound.
std::optional<int> TContainerEditorSession::FindMaterial(const QString& name, TMaterial& material)
{
    const QString first = English() ? QStringLiteral("ShortNameEn") : QStringLiteral("ShortNameRu");
    const QString second = English() ? QStringLiteral("ShortNameRu") : QStringLiteral("ShortNameEn");
    for (const QString& column : {first, second}) {
        QSqlQuery q = FDM.Materials().Query(
            QStringLiteral("SELECT Number FROM Materials WHERE %1 = ? ORDER BY Number").arg(column), {name});
        if (q.next()) {
            const int number = q.value(0).toInt();
            if (material.LoadFromDB(number, FDM.Materials(), nullptr, false))
                return number;
        }
    }
    return std::nullopt;
}

bool TContainerEditorSession::ReadRepeatFile(const QString& file)
{
    // Records the reason and returns false, so "return fail(...)" both reports and ends the
    // reading.
    const auto fail = [&](const QString& why) {
        FWarnings << QStringLiteral("The repeat file %1 is not used: %2").arg(Native(file), why);
        return false;
    };
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return fail(f.errorString());
    QStringList lines;
    try {
        lines = DecodeText(f.readAll(), TTextCodec::DefaultAnsi()).Text.split(QLatin1Char('\n'));
    } catch (const ETextCodecError& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    // Trimming also removes the '\r' that splitting at '\n' leaves on files with Windows line
    // ends.
    for (QString& line : lines)
        line = line.trimmed();
    // Everything is read into copies and taken only when the whole file has been read.
    TContParams params = FParams;
    TContainer container;
    TMaterialList materials;
    // Line numbers count from 1, as in the messages; a line past the end reads as empty.
    const auto line = [&](int n) { return n <= lines.size() ? lines[n - 1] : QString(); };
    const auto number = [&](int n, double& value) {
        if (n > lines.size() || !ParseContainerNumber(ValueOf(line(n)), value))
            return false;
        return std::isfinite(value);
    };
    params.NameCont = ValueOf(line(1));
    params.LevelName = ValueOf(line(2));
    int containerNumber = 0;
    if (!TryStrToInt(ValueOf(line(3)), containerNumber))
        return fail(QStringLiteral("line 3 holds no container number"));
    int kit = line(5) == QStringLiteral("Nуровень2=1") ? 1 : 3;
    // The container's own kit, when the database has it, decides.
    if (const std::optional<TContainerLevels> levels = FData->Levels(containerNumber);
        levels && levels->Level1 == 1)
        kit = 1;
    else if (levels)
        kit = 3;
    if (!number(9, params.H))
        return fail(QStringLiteral("line 9 holds no container height"));
    int count = 0;
    if (!TryStrToInt(ValueOf(line(11)), count) || count < 1 || count > kMaxContainerWalls)
        return fail(QStringLiteral("line 11 holds no wall count from 1 to %1").arg(kMaxContainerWalls));
    params.Count = count;
    // The copy still carries the radius of the previous container, so the sum over the walls must
    // start from zero.
    params.R = 0;
    for (int k = 1; k <= count; ++k) {
        const QString text = line(11 + k);
        const int eq = text.indexOf(QLatin1Char('='));
        TContLayer& wall = params.Wall(k);
        if (eq < 0 || !ParseContainerNumber(QStringView(text).mid(eq + 1).trimmed(), wall.Width))
            return fail(QStringLiteral("line %1 holds no wall as name=width").arg(11 + k));
        wall.Name = text.left(eq).trimmed();
        auto material = std::make_unique<TMaterial>();
        const std::optional<int> matter = FindMaterial(wall.Name, *material);
        if (!matter)
            return fail(QStringLiteral("the material \"%1\" of wall %2 is not in the materials database")
                            .arg(wall.Name)
                            .arg(k));
        wall.N_Matter = *matter;
        // The file may name it in the other language: the wall shows its name in this one.
        wall.Name = material->ShortName(!English());
        wall.Color = material->Color();
        wall.Density = material->Density();
        params.R += wall.Width;
        materials.AddMaterial(std::move(material));
    }
    const int after = 11 + count;
    if (!number(after + 1, params.HDet) || !number(after + 2, params.DDet) || !number(after + 4, params.HI) ||
        !number(after + 5, params.HP) || !number(after + 6, params.HD))
        return fail(QStringLiteral("the detector and cavity heights after the walls are incomplete"));

    // The file gives one name for each, so both language slots receive it and the name shows
    // whichever language is chosen.
    container.SetName(params.NameCont);
    container.SetName_en(params.NameCont);
    container.SetName_Lev(params.LevelName);
    container.SetName_Lev_en(params.LevelName);
    container.SetN_Cont(containerNumber);
    container.SetH(params.H);
    container.SetHP(params.HP);
    container.SetHD(params.HD);
    for (int k = 1; k <= count; ++k) {
        auto layer = std::make_unique<TLayer>();
        layer->SetNum(k);
        layer->SetN_Matter(params.Wall(k).N_Matter);
        layer->SetWidth(params.Wall(k).Width);
        container.LayersList().AddLayer(std::move(layer));
    }
    // All checks are behind this point, so the parameters, container and materials change together
    // and keep describing the same walls.
    FParams = std::move(params);
    FContainer = std::move(container);
    FMaterials = std::move(materials);
    FContainerNumber = containerNumber;
    FKit = kit;
    (kit == 1 ? FKit1Number : FKit3Number) = containerNumber;
    return true;
}

// Reads container FContainerNumber and its materials into locals first and replaces the members
// only when the walls are usable. On false the previous parameters and container stay, with a
// warning if the database was open. The object is not rebuilt here; callers do that.
bool TContainerEditorSession::LoadContainer()
{
    TContainer container;
    if (!FData)
        return false;
    if (FData->GetContainer(FContainerNumber, container, English()) != 0) {
        FWarnings << QStringLiteral("Container %1 is not in the containers database").arg(FContainerNumber);
        return false;
    }
    const int count = container.LayersList().Count();
    // TContParams has room for nine walls, and Wall() throws for an index beyond them.
    if (count < 1 || count > kMaxContainerWalls) {
        FWarnings << QStringLiteral("Container %1 has %2 walls; the editor takes one to %3")
                         .arg(FContainerNumber)
                         .arg(count)
                         .arg(kMaxContainerWalls);
        return false;
    }
    TMaterialList materials;
    for (int i = 0; i < count; ++i) {
        const TLayer* layer = container.LayersList().GetLayerByIdx(i);
        auto material = std::make_unique<TMaterial>();
        if (!material->LoadFromDB(layer->N_Matter(), FDM.Materials(), nullptr, false)) {
            FWarnings << QStringLiteral(
                             "Material %1 of wall %2 of container %3 is not in the materials database")
                             .arg(layer->N_Matter())
                             .arg(i + 1)
                             .arg(FContainerNumber);
            // A missing material does not reject the container. Its entry is still added, with the
            // number the wall asked for, because material i must belong to wall i + 1 in the loop
            // further down.
            material->SetNumber(layer->N_Matter());
        }
        materials.AddMaterial(std::move(material));
    }
    FContainer = std::move(container);
    FMaterials = std::move(materials);
    // A freshly loaded container starts locked; editing must be switched on again.
    FEditing = false;
    FParams.NameCont = English() ? FContainer.Name_en() : FContainer.Name();
    FParams.LevelName = English() ? FContainer.Name_Lev_en() : FContainer.Name_Lev();
    FParams.H = FContainer.H();
    FParams.HD = FContainer.HD();
    FParams.HP = FContainer.HP();
    FParams.R = FContainer.GetThick(false);
    // A detector height of zero is taken as unset and becomes the height of the cavity bottom:
    // with HD = 1.5, HDet becomes 1.5. A height other than zero carries over from the previous
    // container, as DDet and HI do.
    if (!FKeepHeights && FParams.HDet == 0)
        FParams.HDet = FParams.HD;
    FParams.Count = count;
    // All nine are cleared, not just those in use: going from five walls to three would otherwise
    // leave the old walls 4 and 5 behind.
    for (int k = 1; k <= kMaxContainerWalls; ++k)
        FParams.Wall(k) = TContLayer{};
    for (int k = 1; k <= count; ++k) {
        const TMaterial* material = FMaterials.GetMaterial(k - 1);
        const TLayer* layer = FContainer.LayersList().GetLayerByIdx(k - 1);
        TContLayer& wall = FParams.Wall(k);
        wall.Name = material->ShortName(!English());
        wall.Color = material->Color();
        wall.Density = material->Density();
        wall.N_Matter = layer->N_Matter();
        wall.Width = layer->Width();
    }
    return true;
}

void TContainerEditorSession::BuildEnergyTable()
{
    // The database rows are the base, and Distx.txt only adjusts them. Without that file, or when
    // it cannot be opened, the rows stay as delivered.
    FEnergyTable = FData->Distances();
    const QString distx = QDir(WorkFolder()).filePath(QStringLiteral("Distx.txt"));
    if (!QFileInfo::exists(distx))
        return;
    QFile f(distx);
    if (!f.open(QIODevice::ReadOnly)) {
        FWarnings << QStringLiteral("%1 is not used: %2").arg(Native(distx), f.errorString());
        return;
    }
    const QString why = ApplyDistx(FEnergyTable, DecodeText(f.readAll(), TTextCodec::DefaultAnsi()).Text);
    if (!why.isEmpty())
        FWarnings << QStringLiteral("%1 is not used: %2").arg(Native(distx), why);
}

// Must follow every change of FParams or FMaterials. Values that make no object give an empty one
// with a null Root, and the scene is made anew in either case, so no preview of earlier values
// remains.
void TContainerEditorSession::RebuildObject()
{
    if (ObjectProblem(FParams) != TContainerProblem::None)
        FObject = TContainerObject{};
    else
        FObject = BuildContainerObject(FParams, FMaterials);
    FScene = ContainerScene(FObject, FParams);
}

std::vector<TContainerGroup> TContainerEditorSession::Menu(int kit)
{
    // Between Disconnect and Reconnect there is no data module, and the menus are simply empty.
    return FData ? FData->Menu(kit, English()) : std::vector<TContainerGroup>{};
}

void TContainerEditorSession::ChooseContainer(int number)
{
    FContainerNumber = number;
    (FKit == 1 ? FKit1Number : FKit3Number) = number;
    LoadContainer();
    RebuildObject();
    FKeepHeights = false;
}

void TContainerEditorSession::SelectKit(int kit)
{
    // Any value other than 1 selects kit 3, matching KitContainer.
    FKit = kit == 1 ? 1 : 3;
    FContainerNumber = KitContainer(FKit);
    LoadContainer();
    RebuildObject();
    FKeepHeights = false;
}

void TContainerEditorSession::RestoreDefault()
{
    // Set around the reload so that a detector height of zero survives it; otherwise LoadContainer
    // would replace it with the cavity bottom height.
    FKeepHeights = true;
    LoadContainer();
    RebuildObject();
    FKeepHeights = false;
}

void TContainerEditorSession::SetEditing(bool editing)
{
    // Only Normal mode can unlock the walls; in ReadOnly and Write the request leaves editing off.
    FEditing = editing && FOptions.Mode == TContainerEditorMode::Normal;
}

TContainerProblem TContainerEditorSession::SetWallWidth(int k, const QString& text)
{
    // Outside editing, or for a wall not in use, the call is ignored and reports None, just as for
    // an empty text.
    if (!FEditing || k < 1 || k > FParams.Count || text.trimmed().isEmpty())
        return TContainerProblem::None;
    double width = 0;
    if (!ParseContainerNumber(text.trimmed(), width) || !std::isfinite(width))
        return TContainerProblem::BadWidth;
    FParams.Wall(k).Width = width;
    // R is the sum of the widths and has to follow each one. With walls of 3, 0.5 and 0.2 cm,
    // changing the second to 0.8 moves R from 3.7 to 4.0.
    FParams.R = FParams.WidthUpTo(FParams.Count);
    RebuildObject();
    // The new width is kept even when a problem is returned; the caller decides how to show it.
    return Validate(FParams);
}

// Prefers the caller's module. Without one, the database is opened at the first store and kept for
// later ones until Disconnect. Needs an open connection, since the module is given the Materials
// database too.
TIsoObjectsData& TContainerEditorSession::Objects()
{
    if (FObjects)
        return *FObjects;
    if (!FOwnObjects) {
        TDbConnection db = OpenFolderDatabase(FOptions.DatabasesFolder, QStringLiteral("Objects"));
        SuiteSchema::EnsureSchema(db, SuiteSchema::TSuiteBase::Objects);
        // The connection moves into its member before the module is built on it, so the module
        // refers to the lasting object and not to the local one.
        FOwnObjectsDb.emplace(std::move(db));
        FOwnObjects = std::make_unique<TIsoObjectsData>(*FOwnObjectsDb, &FDM.Materials());
    }
    return *FOwnObjects;
}

TContainerEditorSession::TAcceptResult TContainerEditorSession::Accept(QString& error)
{
    // Checked before anything is written, so values that make no object leave the result files as
    // they were.
    if (const TContainerProblem problem = ObjectProblem(FParams); problem != TContainerProblem::None) {
        error = ProblemText(problem, English());
        return TAcceptResult::Failed;
    }
    try {
        RebuildObject();
        // A container from a repeat file may be unknown to the database; default levels are then
        // written.
        const TContainerLevels levels = FData->Levels(FContainerNumber).value_or(TContainerLevels{});
        const QDir work(WorkFolder());
        // Both files are written ahead of the question, which is why declining still leaves them
        // filled. An error later on, in the Objects database for example, also leaves them so.
        WriteResultFile(work.filePath(QStringLiteral("result2.txt")),
                        Result2Text(FParams, FContainerNumber, levels));
        WriteResultFile(work.filePath(QStringLiteral("result.txt")), ResultText(FEnergyTable));

        TIsoObjectsData& objects = Objects();
        int existing = 0;
        const bool stored = objects.FindObjectByName(FObject.Name, existing);
        const QString caption = ContText(stored ? 1001 : 1002, English());
        if (!MessageBox::Confirm(caption, FObject.Name))
            return TAcceptResult::Declined;
        // The number found by name makes the save overwrite that object; 0 goes with a name not
        // stored yet.
        objects.SaveObject(*FObject.Root, stored ? existing : 0, FObject.Name);
        return TAcceptResult::Stored;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        return TAcceptResult::Failed;
    }
}

bool TContainerEditorSession::Cancel(QString& error)
{
    try {
        const QDir work(WorkFolder());
        // The files are written with empty content, not removed.
        WriteResultFile(work.filePath(QStringLiteral("result.txt")), {});
        WriteResultFile(work.filePath(QStringLiteral("result2.txt")), {});
        return true;
    } catch (const EContainerError& e) {
        error = QString::fromUtf8(e.what());
        return false;
    }
}

bool TContainerEditorSession::SaveSettings(QString& error)
{
    try {
        QDir().mkpath(WorkFolder());
        // Opening the existing file first keeps the keys of others, and deferred writing holds the
        // changes back until UpdateFile.
        TIniFile ini(SettingsFile(), TIniFile::TWriteMode::Deferred);
        ini.WriteInteger(kContConfig, QStringLiteral("NCont"), FContainerNumber);
        ini.WriteString(kContConfig, QStringLiteral("NameCont"), FParams.NameCont);
        ini.WriteFloat(kContConfig, QStringLiteral("HDet"), FParams.HDet);
        ini.WriteFloat(kContConfig, QStringLiteral("DDet"), FParams.DDet);
        ini.WriteString(kCommon, QStringLiteral("Language"),
                        English() ? QStringLiteral("English") : QStringLiteral("Russian"));
        WriteContainerConfig(ini, FBases);
        // Saved at every change the user makes: a file that already holds all this is left alone.
        if (ini.Modified() || !QFileInfo::exists(SettingsFile()))
            ini.UpdateFile();
        return true;
    } catch (const EIniFileError& e) {
        error = QString::fromUtf8(e.what());
        return false;
    }
}

QString TContainerEditorSession::ToolProgram() const
{
    const QDir dir(FOptions.ToolFolder.isEmpty() ? ProgramDir() : FOptions.ToolFolder);
    // The plain name is tried first, then the one with the Windows suffix; a file that is present
    // but not executable is passed over.
    for (const QString& name : {QStringLiteral("Tarvick"), QStringLiteral("Tarvick.exe")})
        if (QFileInfo(dir.filePath(name)).isExecutable())
            return dir.filePath(name);
    return {};
}

// The modules go before the connections they were built on: FData uses Containers, and the own
// Objects module uses its database and Materials. The parameters, object and scene stay in memory,
// and a module supplied by the caller is not touched.
void TContainerEditorSession::Disconnect()
{
    FData.reset();
    FOwnObjects.reset();
    FOwnObjectsDb.reset();
    FDM.Disconnect();
}

// Opens the same bases as Start but loads no container, so changes made meanwhile show only after
// the next pick or RestoreDefault. The own Objects database reopens when next needed. On failure
// FData stays null.
bool TContainerEditorSession::Reconnect(QString& error)
{
    if (!FDM.Connect(FBases.BaseDir, FBases.BaseName, FBases.MaterialName, error))
        return false;
    FData = std::make_unique<TContainerDataModule>(FDM.Containers());
    return true;
}
