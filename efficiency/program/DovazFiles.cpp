// The main window's file actions: .efr files of sections (open, add, save with a backup of the
// file replaced), .efa calibration files of entries (open, add, drop), the analysis configuration's
// link to its .efr file, and the entry built from the sections for sending or saving.

#include "DovazSession.h"

#include "DovazFilters.h"

#include "IniFile.h"
#include "LConfig.h"
#include "LEfficiency.h"
#include "LMaterialsDataModule.h"
#include "LSpectrum.h"
#include "MessageBox.h"
#include "NumberFormat.h"

#include <QFile>
#include <QFileInfo>

#include <set>

namespace dovaz {

namespace {

using TText = TDovazSession::TText;

// The messages of the file actions in both languages.
constexpr TText IncorrectEfrText{"Incorrect efficiency registration file %1", "Неверный файл регистрации эффективности %1"};
// The reason is appended straight after this text, so its closing newline is what puts the reason
// on a line of its own.
constexpr TText UnableToSaveText{"Unable to save file.\n", "Не удалось сохранить файл.\n"};
constexpr TText ReplaceFileText{"File %1 already exist!\r\nReplace them?", "Файл %1 уже существует!\r\nЗаменить его?"};
constexpr TText SaveChangesText{"Save changes?", "Сохранить изменения?"};
constexpr TText SaveChangesToText{"Save changes to '%1' ?", "Сохранить изменения в '%1'?"};
constexpr TText SaveCalibrationText{"Save calibration file?", "Сохранить файл калибровки?"};
// The places are filled in the order detector, geometry, volume, name of the point of measurement,
// side of that point. A translation may move the markers but has to keep their numbers.
constexpr TText ReplaceSectionText{
    "Section [%1; %2] \nVolume=%3\nPoint of measurement=%4\nPoint of measurement side=%5\nalready exist!\nReplace them?",
    "Секция [%1; %2]\nОбъём=%3\nТочка измерения=%4\nСторона точки измерения=%5\nуже существует!\nЗаменить её?"};
constexpr TText ConfigurationEfrUnreadableText{
    "The efficiency registration file %1 of the configuration %2 cannot be read. The configuration keeps it.",
    "Файл регистрации эффективности %1 конфигурации %2 не читается. Конфигурация сохраняет ссылку на него."};
constexpr TText ChangeConfigurationEfrText{
    "Change the efficiency registration file from %1 to %2 for current configuration %3?",
    "Заменить файл регистрации эффективности %1 на %2 для текущей конфигурации %3?"};
constexpr TText IncorrectSourcesText{"Incorrect etalon sources file %1", "Неверный файл эталонных источников %1"};
constexpr TText IncorrectCalibrationText{"Incorrect calibration file %1\n%2", "Неверный файл калибровки %1\n%2"};

constexpr TText NotEfficiencyFileText{"It is neither an efficiency registration nor a calibration file.",
                                      "Это не файл регистрации эффективности и не файл калибровки."};
constexpr TText PartlyReadText{"Parts of %1 were not read:\n%2", "Часть файла %1 не прочитана:\n%2"};
constexpr TText LineText{"line %1: %2", "строка %1: %2"};
constexpr TText MissingFileText{"The file %1 does not exist.", "Файл %1 не существует."};
constexpr TText FolderNotFileText{"%1 is a folder, not a file.", "%1 — папка, а не файл."};

QString IncorrectEfr(const TDovazSession& session, const QString& name, const QString& reason)
{
    // The reason goes on a second line and is left out when empty, so a reader that fails without
    // explaining itself still gives a complete sentence.
    QString text = session.Tr(IncorrectEfrText).arg(name);
    if (!reason.isEmpty())
        text += QStringLiteral("\n") + reason;
    return text;
}

QString JoinedCaption(const QStringList& names)
{
    // The closing bracket matters: AddEfrFiles and AddEfaFiles test for it to decide whether they
    // extend a list of names or start a new one. Two names give "[a.efr + b.efr]" after the
    // program caption.
    return ProgramCaption + QStringLiteral(" [") + names.join(QStringLiteral(" + ")) + u']';
}

// The backup of a file about to be replaced: name + ".bkp", never over an existing backup (which
// keeps the oldest replaced version). A failed copy is not an obstacle to saving.
void KeepBackup(const QString& fileName)
{
    const QString backup = fileName + QStringLiteral(".bkp");
    if (QFileInfo(fileName).isFile() && !QFileInfo::exists(backup))
        QFile::copy(fileName, backup);
}

} // namespace

// ---- .efr files

void TDovazSession::ReportEfrWarnings()
{
    // One message per file, each skipped line with its number.
    std::vector<std::pair<QString, QStringList>> files;
    // Grouping compares a warning with the last group only, so it relies on the engine listing the
    // warnings of one file next to each other. Warnings ordered a, a, b give two messages.
    for (const effreg::TEfrWarning& w : FEngine->EfrWarnings()) {
        if (files.empty() || files.back().first != w.FileName)
            files.emplace_back(w.FileName, QStringList());
        files.back().second << Tr(LineText).arg(w.Line).arg(w.Message);
    }
    for (const auto& [file, lines] : files)
        MessageBox::Warning(Tr(AttentionCaption), Tr(PartlyReadText).arg(file, lines.join(u'\n')));
}

void TDovazSession::ReportMissingFile(const QString& fileName)
{
    // A folder exists but is not a file, so it gets its own wording. The absolute path is shown
    // because the name passed in may be relative.
    const QFileInfo info(fileName);
    MessageBox::Error(Tr(ErrorCaption), Tr(info.isDir() ? FolderNotFileText : MissingFileText).arg(info.absoluteFilePath()));
}

bool TDovazSession::OpenEfrFiles(const QStringList& names)
{
    // The files are read one at a time, so that a bad one costs only itself. The second argument
    // of LoadEfrFiles is false until one file has been read and true afterwards: with a bad, b
    // good, c good, the calls pass false, false, true, so b replaces the sections and c is added
    // to them.
    if (names.isEmpty())
        return false;
    QStringList loaded, errors;
    for (const QString& name : names) {
        QStringList fileErrors;
        if (FEngine->LoadEfrFiles({name}, !loaded.isEmpty(), fileErrors)) {
            loaded << name;
            ReportEfrWarnings();
        } else
            errors << IncorrectEfr(*this, name, fileErrors.join(u'\n'));
    }
    // Files that did not read are named; the others are open. None read: the document stays.
    for (const QString& e : errors)
        MessageBox::Error(Tr(ErrorCaption), e);
    if (loaded.isEmpty())
        return false;

    // From here on at least one file was read, and everything tied to the former document goes:
    // calibration entries, undo steps, zones, and the correction's spectrum and configuration.
    if (Settings.LoadEfa) {
        Settings.LoadEfa = false;
    }
    FreeEntries();
    ClearUndoRedo();
    FEngine->ZonesList.Clear();
    FEngine->EffState = effreg::TEffState::esNormal;
    // With several files open, the first one that was read becomes the current file, the one
    // SaveAction writes to. The caption still names all of them.
    FEngine->CommonData.EfrFile = loaded.first();
    FCaption = JoinedCaption(loaded);
    // Files that replace the document start without choices: every value is let through.
    for (auto* valid : {&FEngine->ValidGeometry, &FEngine->ValidDetector, &FEngine->ValidMaterial})
        valid->reset();
    // The choices have to be reset before this call and pruned after it, since both steps work on
    // the same Valid lists.
    RefreshFilterLists(*FEngine, 2, Settings.Language);
    PruneValidLists();
    FCorrectSpectrum.reset();
    FCorrectConfig.reset();
    Changed();
    return true;
}

bool TDovazSession::AddEfrFiles(const QStringList& names)
{
    // The undo step is stored once, before the first file is read, so the whole batch shares one
    // step.
    PutToUndoList();
    QStringList added;
    for (const QString& name : names) {
        QStringList fileErrors;
        if (FEngine->LoadEfrFiles({name}, true, fileErrors)) {
            added << name;
            ReportEfrWarnings();
        } else
            MessageBox::Error(Tr(ErrorCaption), IncorrectEfr(*this, name, fileErrors.join(u'\n')));
    }
    if (!added.isEmpty()) {
        // Dropping the closing bracket lets the new names join the list: "[a.efr]" with b.efr and
        // c.efr becomes "[a.efr + b.efr + c.efr]". A caption without brackets gets a new list
        // instead.
        if (FCaption.endsWith(u']'))
            FCaption = FCaption.chopped(1) + QStringLiteral(" + ") + added.join(QStringLiteral(" + ")) + u']';
        else
            FCaption = JoinedCaption(added);
    }
    // The filter lists are refreshed even when no file was added, provided there are sections to
    // list. The mode here is 1, where opening and reading back use 2.
    if (FEngine->CheckEffNuclideList()) {
        // The user's choices stay; the values the added files bring are let through.
        RefreshFilterLists(*FEngine, 1, Settings.Language);
        PruneValidLists();
    }
    Changed();
    return !added.isEmpty();
}

bool TDovazSession::LoadEfr(bool showError)
{
    // Reads the file named in CommonData.EfrFile, so callers set that name first. An exception and
    // a plain false are handled alike, except that only the exception supplies a reason. With
    // showError false neither errors nor skipped lines are reported, which leaves the message to
    // the caller.
    effreg::TCommonData& c = FEngine->CommonData;
    QString reason;
    bool ok = false;
    try {
        ok = FEngine->LoadEfrFile();
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    }
    if (ok) {
        if (showError)
            ReportEfrWarnings();
        // A file read back after saving keeps the user's choices.
        RefreshFilterLists(*FEngine, 2, Settings.Language);
    } else {
        // The name is copied before it is cleared because the message still needs it. Clearing it
        // means a later save asks for a name instead of writing over the file that could not be
        // read.
        const QString failed = c.EfrFile;
        c.EfrFile.clear();
        ClearAction();
        if (showError)
            MessageBox::Error(Tr(ErrorCaption), IncorrectEfr(*this, failed, reason));
    }
    FCaption = ProgramCaption + QStringLiteral(" [") + c.EfrFile + u']';
    Changed();
    return ok;
}

effreg::TMaterialFormat TDovazSession::EfrMaterialFormat(const QString& fileName)
{
    // Finds out which material format a file uses, so that saving keeps it. One value starting
    // with a brace settles it as new at once, even after plain names: "Material=Water" followed by
    // "Material={..." is new. Plain names alone mean old. A file that cannot be opened, or has no
    // material other than "not essential", counts as new.
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return effreg::TMaterialFormat::FMNew;
    bool named = false;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (!line.startsWith("Material="))
            continue;
        // Nine is the length of "Material=".
        const QByteArray value = line.mid(9).trimmed();
        if (value.startsWith('{'))
            return effreg::TMaterialFormat::FMNew;
        if (!value.isEmpty() && value != "not essential")
            named = true;
    }
    return named ? effreg::TMaterialFormat::FMOld : effreg::TMaterialFormat::FMNew;
}

// Unsaved changes are recognised by the undo list, which is why SaveChosen empties it after a
// successful save. Save As needs sections only.
bool TDovazSession::SaveEnabled() const { return FEngine->CheckEffNuclideList() && HasUndo(); }
bool TDovazSession::SaveAsEnabled() const { return FEngine->CheckEffNuclideList(); }

bool TDovazSession::SaveTo(const QString& fileName, effreg::TMaterialFormat format)
{
    // The former name is put back when saving fails, so the session does not go on under the name
    // of a file that was not written.
    const QString previous = FEngine->CommonData.EfrFile;
    try {
        FEngine->SaveEfrFile(fileName, format, Settings.Language);
        return true;
    } catch (const std::exception& e) {
        FEngine->CommonData.EfrFile = previous;
        MessageBox::Error(Tr(ErrorCaption), Tr(UnableToSaveText) + QString::fromUtf8(e.what()));
        return false;
    }
}

bool TDovazSession::SaveAction()
{
    if (!SaveEnabled())
        return false;
    // Writes in place only when the current name still belongs to an existing file. With no name,
    // or when the file has since disappeared, the user is asked for one.
    effreg::TCommonData& c = FEngine->CommonData;
    if (!c.EfrFile.isEmpty() && QFileInfo(c.EfrFile).isFile()) {
        // The open file is replaced in its own material format, and its former content kept.
        KeepBackup(c.EfrFile);
        // The format is read from the file while it still has its old content. As an argument it
        // is evaluated before SaveTo starts writing, and it must stay ahead of the write.
        if (!SaveTo(c.EfrFile, EfrMaterialFormat(c.EfrFile)))
            return false;
        // The sections are read back from what was just written. The result is true whatever that
        // reading gives, because the save itself has succeeded.
        LoadEfr(true);
        return true;
    }
    return SaveChosen(FDialogs->SaveEfr(c.DefaultDir, c.Detector + QStringLiteral(".efr")));
}

void TDovazSession::SaveAsAction()
{
    if (!SaveAsEnabled())
        return;
    effreg::TCommonData& c = FEngine->CommonData;
    const QString proposed = c.EfrFile.isEmpty() ? c.Detector + QStringLiteral(".efr") : QFileInfo(c.EfrFile).fileName();
    // SaveChosen has already made the chosen file the current one, so the folder taken here is the
    // new one. A cancelled or failed save leaves the default folder as it was.
    if (SaveChosen(FDialogs->SaveEfr(c.DefaultDir, proposed)))
        c.DefaultDir = QFileInfo(c.EfrFile).absolutePath();
}

bool TDovazSession::SaveChosen(const std::optional<IDovazDialogs::TSaveChoice>& choice)
{
    // The tests run in this order on purpose: an empty choice never reaches the overwrite
    // question, and TryToSave makes the backup before SaveTo touches the file.
    if (!choice || choice->FileName.isEmpty() || !TryToSave(choice->FileName))
        return false;
    if (!SaveTo(choice->FileName, choice->Format))
        return false;
    ClearUndoRedo();
    FEngine->CommonData.EfrFile = choice->FileName;
    FCaption = ProgramCaption + QStringLiteral(" [") + choice->FileName + u']';
    Changed();
    return true;
}

bool TDovazSession::TryToSave(const QString& fileName)
{
    // A new name needs neither a question nor a backup.
    if (!QFileInfo::exists(fileName))
        return true;
    const TMsgButton answer =
        MessageBox::Show({TMsgKind::Warning, Tr(AttentionCaption),
                          Tr(ReplaceFileText).arg(QFileInfo(fileName).absoluteFilePath()), mbOkCancel, mbCancel});
    if (answer != mbOk)
        return false;
    // The backup is made only after the user agrees, so a refusal leaves the folder unchanged.
    KeepBackup(fileName);
    return true;
}

void TDovazSession::ToolWindows(bool shown) const
{
    // The callback is optional; without one the request does nothing.
    if (ShowToolWindows)
        ShowToolWindows(shown);
}

int TDovazSession::AskSaveChanges()
{
    // The result tells the caller whether it may go on: saCancelled means stop, the other three
    // mean continue. The tool windows are hidden for the question and come back only on
    // saCancelled; after a save or a "No" they stay hidden, and showing them again is left to what
    // follows.
    if (!SaveEnabled())
        return saNothing;
    const QString file = FEngine->CommonData.EfrFile;
    const QString question =
        file.isEmpty() ? Tr(SaveChangesText) : Tr(SaveChangesToText).arg(QFileInfo(file).fileName());
    ToolWindows(false);
    const TMsgButton answer = MessageBox::Question(ProgramCaption, question, mbYesNoCancel, mbNo);
    if (answer == mbCancel) {
        ToolWindows(true);
        return saCancelled;
    }
    if (answer == mbYes) {
        // A save that did not happen (its dialog cancelled, the file refused) stops what asked.
        if (SaveAction())
            return saSaved;
        ToolWindows(true);
        return saCancelled;
    }
    return saNotSaved;
}

int TDovazSession::AskSaveCalibration()
{
    // FEfaSaved is set by a successful SaveCalibrationAsAction and by NewAction, and it suppresses
    // the question. Otherwise this follows the same result codes and tool window handling as
    // AskSaveChanges.
    if (FEfaSaved || !SaveCalibrationEnabled())
        return saNothing;
    // A calibration file shown keeps the zones window, which then belongs to no calculation.
    const bool tools = !Settings.LoadEfa;
    if (tools)
        ToolWindows(false);
    const TMsgButton answer =
        MessageBox::Question(ProgramCaption, Tr(SaveCalibrationText), mbYesNoCancel, mbNo);
    if (answer == mbCancel) {
        if (tools)
            ToolWindows(true);
        return saCancelled;
    }
    if (answer == mbYes) {
        if (SaveCalibrationAsAction())
            return saSaved;
        if (tools)
            ToolWindows(true);
        return saCancelled;
    }
    return saNotSaved;
}

bool TDovazSession::SaveCalibrationEnabled() const
{
    // There are two sources for a calibration file: a curve or zones worked out from the sections
    // in hand, or the entries of an .efa file that is already open. The second does not need
    // sections.
    const bool approximated = FEngine->EffState == effreg::TEffState::esApprox || FEngine->ZonesList.Count() > 0;
    return (approximated && FEngine->CheckEffNuclideList()) || (Settings.LoadEfa && FEntryList);
}

namespace {

// With the names format an entry's material is written as its short name only.
void UseMaterialName(TEffEntry& entry, const QString& language)
{
    // An entry stays as it is when its material does not start with a brace, does not parse, or
    // has no short name in the chosen language.
    TMaterial material;
    if (!entry.Material().startsWith(u'{') || !material.LoadFromString(entry.Material(), nullptr, nullptr, false))
        return;
    const QString name = material.ShortName(language.compare(QLatin1String("Russian"), Qt::CaseInsensitive) == 0);
    if (!name.isEmpty())
        entry.SetMaterial(name);
}

} // namespace

bool TDovazSession::SaveCalibrationAsAction()
{
    if (!SaveCalibrationEnabled())
        return false;
    // An open .efa list is written out whole and replaces the target file. Otherwise one entry is
    // built from the sections and merged into the target, keeping the other entries there.
    // MakeEntry may show a dialog, so cancelling that ends the save before a file name is asked.
    const bool efaOpen = Settings.LoadEfa && FEntryList;
    if (!efaOpen && !MakeEntry())
        return false;
    const effreg::TCommonData& c = FEngine->CommonData;
    QString dir = c.DefaultDir, proposed = c.Detector + QStringLiteral(".efa");
    if (!c.EfrFile.isEmpty()) {
        const QFileInfo efr(c.EfrFile);
        dir = efr.absolutePath();
        // The open file lends its folder and its name: sample.efr proposes sample.efa. Without an
        // open file the detector's name is used in the default folder.
        proposed = efr.fileName().remove(QStringLiteral(".efr")) + QStringLiteral(".efa");
    }
    const auto choice = FDialogs->SaveEfa(dir, proposed);
    if (!choice || choice->FileName.isEmpty())
        return false;
    const bool names = choice->Format == effreg::TMaterialFormat::FMOld;
    const QString file = choice->FileName;
    try {
        if (efaOpen) {
            if (!TryToSave(file))
                return false;
            // The names are set in the open entries themselves, so the list in memory changes
            // along with the file.
            if (names)
                for (int i = 0; i < FEntryList->Count(); ++i)
                    UseMaterialName(*FEntryList->GetEffEntry(i), Settings.Language);
            FEntryList->SaveEfaFile(file);
        } else {
            // Sorting and renaming work on a copy, so the session's own entry keeps its point
            // order and its full material.
            auto entry = std::make_unique<TEffEntry>(*FEntry);
            entry->EffPoints().Sort();
            if (names)
                UseMaterialName(*entry, Settings.Language);
            TEffEntryList list;
            if (QFileInfo::exists(file)) {
                // The existing file is loaded first because SaveEfaFile writes the list it is
                // called on; without this its other entries would be lost. If the file does not
                // load, the exception ends the save before anything is written.
                list = TEffEntryList::Load(file);
                // Detector, geometry, point of measurement and volume identify an entry here. A
                // match is replaced only with the user's consent, and declining leaves the file
                // untouched. A negative index means no match, and the entry is simply added.
                const int index = list.HasEntry(entry->Detector(), entry->Geometry(), entry->POM(), entry->Volume(), false);
                if (index >= 0) {
                    const QString question =
                        Tr(ReplaceSectionText)
                            .arg(entry->Detector(), entry->Geometry(), FloatToStr(entry->Volume(), TFormatSettings()),
                                 entry->POM().Name(), entry->POM().Side());
                    if (MessageBox::Show({TMsgKind::Warning, Tr(AttentionCaption), question, mbOkCancel, mbCancel}) != mbOk)
                        return false;
                    list.DeleteEntry(index);
                }
                // No overwrite question is asked on this path, since the file is extended; its
                // former content still goes to the backup before the write.
                KeepBackup(file);
            }
            list.AddEntry(std::move(entry));
            list.SaveEfaFile(file);
        }
    } catch (const std::exception& e) {
        MessageBox::Error(Tr(ErrorCaption), Tr(UnableToSaveText) + QString::fromUtf8(e.what()));
        return false;
    }
    FEfaSaved = true;
    Changed();
    return true;
}

// ---- the analysis configuration's .efr

bool TDovazSession::LoadConfigurationEfr()
{
    effreg::TCommonData& c = FEngine->CommonData;
    const QString remembered = c.EfrFile;
    QString registered;
    // A configuration that cannot be read is treated like one without a link: no message appears
    // and the current file name stays.
    try {
        const TIniFile config(c.Configuration);
        registered = config.ReadString(QStringLiteral("Dovazovizi"), QStringLiteral("EfrFile"), QString());
    } catch (const EIniFileError&) {
        registered.clear();
    }
    if (registered.isEmpty()) {
        c.EfrFile = remembered;
        return false;
    }
    c.EfrFile = registered;
    // LoadEfr is told to keep quiet, so the user gets the one warning below, which names the
    // configuration too. On failure LoadEfr also clears the sections and the current name, but
    // nothing is written to the configuration.
    if (LoadEfr(false))
        return true;
    // The link stays: the file may be on a share that is down just now.
    MessageBox::Warning(Tr(AttentionCaption), Tr(ConfigurationEfrUnreadableText).arg(registered, c.Configuration));
    return false;
}

void TDovazSession::StoreConfigurationEfr()
{
    const effreg::TCommonData& c = FEngine->CommonData;
    // Stops here when the configuration is not an existing file, so none is created just to hold
    // the link.
    if (!QFileInfo(c.Configuration).isFile())
        return;
    try {
        TIniFile config(c.Configuration);
        const QString registered = config.ReadString(QStringLiteral("Dovazovizi"), QStringLiteral("EfrFile"), QString());
        // The user is asked only when a link to another, still existing file would be lost. An
        // empty link, or one whose file is gone, is replaced without a question, and declining
        // keeps the old link.
        if (!registered.isEmpty() && QFileInfo(registered).isFile() && registered != c.EfrFile) {
            if (!MessageBox::Confirm(Tr(AttentionCaption),
                                     Tr(ChangeConfigurationEfrText)
                                         .arg(registered, c.EfrFile, c.Configuration),
                                     mbNo))
                return;
        }
        config.WriteString(QStringLiteral("Dovazovizi"), QStringLiteral("EfrFile"), c.EfrFile);
    } catch (const EIniFileError& e) {
        MessageBox::Error(Tr(ErrorCaption), QString::fromUtf8(e.what()));
    }
}

// ---- "Open...", "Clear", "New", sources

QString TDovazSession::DetectFileKind(const QString& fileName)
{
    // The kind is judged by the first bracketed line, split at semicolons, with the suffix as a
    // veto. Three or more parts mean .efr unless the suffix is .efa; two or more mean .efa unless
    // the suffix is .efr. So "[A;B;C]" in a .txt file is .efr, while "[A;B]" in an .efr file is
    // neither.
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString header;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            header = line;
            break;
        }
    }
    const QStringList words = header.mid(1, header.size() - 2).split(u';', Qt::SkipEmptyParts);
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.compare(QLatin1String("efa"), Qt::CaseInsensitive) != 0 && words.size() >= 3)
        return QStringLiteral(".efr");
    if (suffix.compare(QLatin1String("efr"), Qt::CaseInsensitive) != 0 && words.size() >= 2)
        return QStringLiteral(".efa");
    return {};
}

void TDovazSession::OpenFilesAction()
{
    effreg::TCommonData& c = FEngine->CommonData;
    const QStringList names = FDialogs->OpenFiles(c.DefaultDir);
    if (names.isEmpty())
        return;
    // The first file decides for the whole selection; the others are not examined here and fail in
    // the reader if they are of another kind.
    const QString kind = DetectFileKind(names.first());
    if (kind == QLatin1String(".efr")) {
        if (OpenEfrFiles(names))
            SetViewMode(false);
    } else if (kind == QLatin1String(".efa")) {
        FEngine->ZonesList.Clear();
        if (OpenEfaFiles(names))
            SetViewMode(false);
    } else {
        const QFileInfo first(names.first());
        MessageBox::Error(Tr(ErrorCaption),
                          IncorrectEfr(*this, names.first(),
                                       first.isDir() ? Tr(FolderNotFileText).arg(first.absoluteFilePath())
                                                     : Tr(NotEfficiencyFileText)));
        return;
    }
    // Reached for both known kinds, even when reading failed, so the next dialog starts in the
    // folder the user went to. An unknown kind returns earlier and leaves the folder alone.
    c.DefaultDir = QFileInfo(names.first()).absolutePath();
}

void TDovazSession::AddDataAction()
{
    const QStringList names = FDialogs->OpenFiles(FEngine->CommonData.DefaultDir);
    if (!names.isEmpty())
        AddEfrFiles(names);
}

void TDovazSession::ClearAction()
{
    // The undo step comes first, while there is still something to store. The current file name
    // and the source sets are left alone here; NewAction drops those as well.
    PutToUndoList();
    FEngine->ResetIdentification();
    FEngine->ClearEffNuclidesList();
    // The lists are emptied, not reset: one that was set stays set with no values, and one that
    // was unset stays unset.
    for (auto* list : {&FEngine->GeometrList, &FEngine->ValidGeometry, &FEngine->MaterialList, &FEngine->ValidMaterial,
                       &FEngine->DetectorList, &FEngine->ValidDetector})
        if (*list)
            (*list)->clear();
    FEngine->ZonesList.Clear();
    FEngine->EffState = effreg::TEffState::esNormal;
    SetStatus(0, QStringLiteral("Geometry: "));
    SetStatus(1, QStringLiteral("Distance, cm: "));
    SetStatus(3, QStringLiteral("Chi-square: "));
    SetStatus(4, QString());
    Changed();
}

bool TDovazSession::NewAction()
{
    // Both questions come before anything is cleared. Cancelling the first skips the second, and
    // cancelling either leaves the document in place.
    if (AskSaveCalibration() == saCancelled || AskSaveChanges() == saCancelled)
        return false;
    ClearAction();
    FEngine->ClearNuclLinesList();
    FEngine->SourceSets = std::make_unique<TSourceStorage>();
    FEngine->CommonData.EfrFile.clear();
    FreeEntries();
    FEntry.reset();
    FCorrectSpectrum.reset();
    FCorrectConfig.reset();
    Settings.LoadEfa = false;
    // This has to follow ClearAction, which stores an undo step of its own; otherwise New could be
    // undone into the former document, and Save would see an undo step.
    ClearUndoRedo();
    FCaption = ProgramCaption;
    FEfaSaved = true;
    SetViewMode(false);
    return true;
}

bool TDovazSession::LoadSources()
{
    // The name is copied before loading so that the message names the file that was asked for.
    // With no name the result is false but no message appears, as nothing was requested.
    const QString file = FEngine->CommonData.SRCFile;
    if (FEngine->LoadSRCFile())
        return true;
    if (!file.isEmpty())
        MessageBox::Error(Tr(ErrorCaption), Tr(IncorrectSourcesText).arg(file));
    return false;
}

void TDovazSession::OpenSourceAction()
{
    effreg::TCommonData& c = FEngine->CommonData;
    const QString file = FDialogs->OpenSourceFile(c.DefaultDir);
    if (file.isEmpty())
        return;
    c.SRCFile = file;
    LoadSources();
    c.DefaultDir = QFileInfo(file).absolutePath();
    Changed();
}

// ---- .efa files

bool TDovazSession::OpenEfaFiles(const QStringList& names)
{
    if (names.isEmpty())
        return false;
    // Read every file first: a file that does not read changes nothing.
    auto list = std::make_unique<TEffEntryList>();
    for (const QString& name : names) {
        try {
            list->AddEntries(name);
        } catch (const std::exception& e) {
            MessageBox::Error(Tr(ErrorCaption), Tr(IncorrectCalibrationText).arg(name, QString::fromUtf8(e.what())));
            return false;
        }
    }
    FEntryList = std::move(list);
    FEntryIndexes.clear();
    FEntry.reset();
    ShowEntries();
    FCaption = JoinedCaption(names);
    // With one entry its geometry and distance go to the status line at once. An empty list gives
    // no first entry, so the selection stays empty too. With several entries the first is selected
    // and the status line is not set here.
    if (FEntryList->Count() < 2) {
        if (const TEffEntry* first = FEntryList->GetEffEntry(0)) {
            SetStatus(0, QStringLiteral("Geometry: ") + first->Geometry());
            SetStatus(1, QStringLiteral("Distance, cm: ") + FloatToStr(first->Distance(), TFormatSettings()));
            FEntryIndexes = {0};
        }
    } else {
        FEntryIndexes = {0};
    }
    FCorrectSpectrum.reset();
    FCorrectConfig.reset();
    Changed();
    return true;
}

void TDovazSession::AddEfaFiles(const QStringList& names)
{
    if (!FEntryList)
        FEntryList = std::make_unique<TEffEntryList>();
    QStringList added;
    for (const QString& name : names) {
        try {
            // Unlike OpenEfaFiles, this adds straight to the list in use: the first bad file stops
            // the loop, the files before it stay added, and only they reach the caption.
            FEntryList->AddEntries(name);
            added << name;
        } catch (const std::exception& e) {
            MessageBox::Error(Tr(ErrorCaption), Tr(IncorrectCalibrationText).arg(name, QString::fromUtf8(e.what())));
            break;
        }
    }
    if (!added.isEmpty())
        FCaption = FCaption.endsWith(u']')
                       ? FCaption.chopped(1) + QStringLiteral(" + ") + added.join(QStringLiteral(" + ")) + u']'
                       : JoinedCaption(added);
    ShowEntries();
    Changed();
}

void TDovazSession::DropFiles(const QStringList& names)
{
    if (names.isEmpty())
        return;
    // Only files with the first one's suffix are taken, ignoring case: dropping a.efr, b.efa and
    // c.EFR keeps a.efr and c.EFR. The other files are ignored without a message.
    const QString first = QFileInfo(names.first()).suffix().toLower();
    QStringList kept;
    for (const QString& n : names)
        if (QFileInfo(n).suffix().toLower() == first)
            kept << n;
    if (first == QLatin1String("efr")) {
        // Dropped files join the sections already there and replace the document only when there
        // are none.
        if (FEngine->CheckEffNuclideList())
            AddEfrFiles(kept);
        else
            OpenEfrFiles(kept);
    } else if (first == QLatin1String("efa")) {
        // With a calibration file shown, the dropped ones are added to it. Otherwise the sections
        // are cleared first, and the entries take their place.
        if (Settings.LoadEfa) {
            AddEfaFiles(kept);
        } else {
            FEngine->ZonesList.Clear();
            ClearAction();
            OpenEfaFiles(kept);
        }
    }
}

// ---- filter lists

void TDovazSession::PruneValidLists()
{
    // Drops the chosen values that no usable section carries any more. A value stays when at least
    // one section both carries it and passes CheckNuclValidValue. An unset list means no choice
    // was made and is left unset.
    auto prune = [this](std::optional<QStringList>& valid, auto carries) {
        if (!valid)
            return;
        // Going from the end keeps the remaining indexes right when removeAt shifts the later
        // values down.
        for (qsizetype i = valid->size() - 1; i >= 0; --i) {
            bool used = false;
            for (const auto& s : FEngine->EffNuclideList)
                if (carries(*s, (*valid)[i]) && FEngine->CheckNuclValidValue(s->SectNo)) {
                    used = true;
                    break;
                }
            if (!used)
                valid->removeAt(i);
        }
    };
    prune(FEngine->ValidDetector, [](const effreg::TSection& s, const QString& v) {
        return s.CommonData.Detector.compare(v, Qt::CaseInsensitive) == 0;
    });
    prune(FEngine->ValidGeometry, [](const effreg::TSection& s, const QString& v) {
        return s.CommonData.Geometry.compare(v, Qt::CaseInsensitive) == 0;
    });
    // The list may hold names in either language, so both short names are compared. Sections whose
    // material has no name are represented by the value "not essential".
    prune(FEngine->ValidMaterial, [](const effreg::TSection& s, const QString& v) {
        const TMaterial& m = s.CommonData.Material;
        return m.ShortNameEn().compare(v, Qt::CaseInsensitive) == 0 || m.ShortNameRu().compare(v, Qt::CaseInsensitive) == 0
               || (!effreg::MaterialIsNamed(m) && v == QLatin1String("not essential"));
    });
}

// ---- the entry

bool TDovazSession::MakeEntry()
{
    // Fills FEntry from the sections: first the curve and the points, then the properties, either
    // copied from the sections when they agree or entered by the user when they do not. False
    // means there are no sections or the dialog was not accepted; in the second case FEntry
    // already holds the new curve and points.
    effreg::TEffEngine& e = *FEngine;
    if (!e.CheckEffNuclideList())
        return false;
    if (!FEntry)
        FEntry = std::make_unique<TEffEntry>();
    // The curve follows the zones in hand: an entry kept from before may have other zones.
    if (e.ZonesList.Count() == 0) {
        // Without zones the entry gets an empty curve and is marked as holding values only, which
        // also removes a curve left from an earlier call.
        FEntry->SetEffDataList(std::make_unique<TEffDataList>());
        FEntry->SetEntryType(effValues);
    } else {
        FEntry->SetEffDataList(e.ZonesList.ToEffDataList());
        FEntry->SetEntryType(effCurve);
    }
    // FEntry is reused between calls, so the old points must go before the new ones are added.
    FEntry->EffPoints().Clear();
    e.AddEffPointsToEntry(*FEntry, 1, Settings.Language);
    // A result other than zero means the curve is not used, and the entry falls back to its points
    // alone.
    if (FEntry->Recalibrate(&FEntry->EffPoints(), true) != 0)
        FEntry->SetEntryType(effValues);

    // Do the sections agree about the entry's properties?
    const effreg::TCommonData& m = e.CommonData;
    // Gathers the different values of one property in order of first appearance: distances 5, 5
    // and 10 give 5 and 10.
    auto distinct = [&e](auto value) {
        std::vector<double> seen;
        for (const auto& s : e.EffNuclideList) {
            const double v = value(*s);
            bool present = false;
            for (const double t : seen)
                present = present || StrToFloatDef(FloatToStr(t, TFormatSettings()), t, TFormatSettings()) == v;
            if (!present)
                seen.push_back(v);
        }
        return seen;
    };
    // Sections that agree with each other must also agree with the measurement. Values {5} against
    // 5 are no difference, {5} against 10 are one, and {5, 10} are one whatever was measured.
    auto differs = [](const std::vector<double>& values, double measured) {
        return values.size() > 1 || (values.size() == 1 && values.front() != measured);
    };
    const bool severalNames = (e.ValidGeometry && e.ValidGeometry->size() >= 2)
                              || (e.ValidMaterial && e.ValidMaterial->size() >= 2)
                              || (e.ValidDetector && e.ValidDetector->size() >= 2);
    // Thick and DThick are compared among the sections only, with no measured value beside them,
    // so a single common value is enough.
    const bool differ = severalNames
                        || differs(distinct([](const effreg::TSection& s) { return s.CommonData.Distance; }), m.Distance)
                        || differs(distinct([](const effreg::TSection& s) { return s.CommonData.Volume; }), m.Volume)
                        || differs(distinct([](const effreg::TSection& s) { return s.CommonData.Density; }), m.Density)
                        || distinct([](const effreg::TSection& s) { return s.Thick; }).size() > 1
                        || distinct([](const effreg::TSection& s) { return s.DThick; }).size() > 1;
    // Set before the two ways part, so the correction file reaches the entry whether or not the
    // dialog is shown.
    if (!m.TcFileName.isEmpty() && QFileInfo(m.TcFileName).isFile())
        FEntry->SetCorrectionFile(m.TcFileName);
    if (differ)
        return FDialogs->EntryProperties(*FEntry);

    // No difference was found, so the first section can speak for all. Taking front() relies on
    // the check for sections at the top of the method.
    const effreg::TSection& first = *e.EffNuclideList.front();
    FEntry->SetDetector(first.CommonData.Detector);
    FEntry->SetGeometry(first.CommonData.Geometry);
    FEntry->SetDistance(first.CommonData.Distance);
    FEntry->SetVolume(first.CommonData.Volume);
    FEntry->SetDensity(first.CommonData.Density);
    FEntry->SetThick(first.Thick);
    FEntry->SetDThick(first.DThick);
    // The measurement's material decides whether a material is written at all: it needs a short
    // name in both languages. What is written is then the first section's material.
    const bool bothNames = !m.Material.ShortNameRu().isEmpty() && !m.Material.ShortNameEn().isEmpty();
    FEntry->SetMaterial(bothNames ? first.CommonData.Material.SaveToString(TLanguage::lnRussian)
                                  : QStringLiteral("not essential"));
    return true;
}

} // namespace dovaz
