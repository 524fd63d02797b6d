#pragma once
// The state of the Dovazovizi main window without the window: the calibration document, the
// settings, the command line and its hand-over files, the open calibration files and the window's
// caption, status texts and view mode. The main window is a thin frame over this class; tests
// drive it without a window.
//
// Files are split by subject: DovazSession.cpp (start-up, settings, shut-down), DovazCommandLine.cpp
// (the command line and the hand-over files), DovazFiles.cpp (opening and saving .efr and .efa
// files, the entry built from the sections). The message exchange with the spectrum program and
// Srcbook is DovazExchange.h.
//
// Questions and messages go through MessageBox (platform); file and property dialogs through
// IDovazDialogs, whose default answers are "cancelled".

#include "DovazSettings.h"
#include "DovazUndo.h"
#include "LLibraryUnits.h"
#include "UEffRegTypes.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TConfig;
class TEffEntry;
class TEffEntryList;
class TIniFile;
class TMaterialsData;
class TSpectrum;

namespace dovaz {

// The dialogs the main window shows for the session.
class IDovazDialogs {
public:
    virtual ~IDovazDialogs() = default;
    struct TSaveChoice {
        QString FileName;
        effreg::TMaterialFormat Format = effreg::TMaterialFormat::FMNew;
    };
    // "Open": the chosen .efr / .efa files; empty when cancelled.
    virtual QStringList OpenFiles(const QString& dir);
    // "Save" / "Save as": the file and the material format of the chosen filter.
    virtual std::optional<TSaveChoice> SaveEfr(const QString& dir, const QString& proposedName);
    // "Save calibration file as": the .efa file and the material format of the chosen filter.
    virtual std::optional<TSaveChoice> SaveEfa(const QString& dir, const QString& proposedName);
    // "Open etalons file": the chosen file; empty when cancelled.
    virtual QString OpenSourceFile(const QString& dir);
    // The entry's properties when the sections disagree about them; false when cancelled.
    virtual bool EntryProperties(TEffEntry& entry);
};

// Answers of AskSaveChanges and AskSaveCalibration. A Yes whose save did not happen (its file
// dialog cancelled, the file refused) answers saCancelled: what asked stops, nothing is lost.
enum TSaveAnswer { saSaved = 0, saNotSaved = 1, saCancelled = 2, saNothing = 3 };

// The program's caption.
inline const QString ProgramCaption = QStringLiteral("Dovazovizi");

class TDovazSession {
public:
    // The program folder (LaunchDir) and its settings file; the settings are read at once. A
    // settings file that cannot be read leaves the defaults and is reported.
    TDovazSession(const QString& launchDir, const QString& settingsFile);
    ~TDovazSession();
    TDovazSession(const TDovazSession&) = delete;
    TDovazSession& operator=(const TDovazSession&) = delete;

    void SetDialogs(IDovazDialogs* dialogs) { FDialogs = dialogs ? dialogs : &FNoDialogs; }

    // The messages' texts in the interface language in force ("Russian" in any case, else English),
    // so a question asked after a language switch reads in the new language.
    struct TText
    {
        const char* En;
        const char* Ru;
    };
    bool RussianTexts() const;
    QString Tr(const TText& text) const { return QString::fromUtf8(RussianTexts() ? text.Ru : text.En); }
    // Called after every change the window shows (caption, status, view mode, document).
    std::function<void()> OnChanged;
    // The main window's tool windows: hidden (false) while a save question is asked, shown again
    // (true) when the question is cancelled.
    std::function<void(bool shown)> ShowToolWindows;
    void Changed();

    // ---- start-up and shut-down
    // The command line's words 1 to 5 (the arguments after the program; absent words are empty).
    void ProcessCommandLine(const QStringList& words);
    // At the first show: the files the command line named, then the zone bounds.
    void OpenStartupFiles();
    // The close request: false when the user cancelled a save question (nothing written then).
    bool CloseQuery();
    // Saves the settings now, as every change the user makes does, so that a program that ends
    // without its close loses none (a failure is logged; the close tells it).
    void SaveSettings();

    // ---- document and state
    effreg::TEffEngine& Engine() { return *FEngine; }
    const effreg::TEffEngine& Engine() const { return *FEngine; }
    TSettings Settings;
    TIniFile& Ini() { return *FIni; }
    const QString& LaunchDir() const { return FLaunchDir; }
    QString Caption() const { return FCaption; }
    // Status bar panels 0 .. 5.
    const QStringList& StatusPanels() const { return FStatus; }
    bool ViewMode() const { return FViewMode; }
    void SetViewMode(bool on);
    bool EfaSaved() const { return FEfaSaved; }
    void SetEfaSaved(bool saved) { FEfaSaved = saved; }
    const QString& EfaFileName() const { return FEfaFileName; }
    const QString& SpeFromResult() const { return FSpeFromResult; }
    const QStringList& ZonesBoundFromFile() const { return FZonesBoundFromFile; }
    // Material names offered by the dialogs ("not essential" first); empty without the database.
    const QStringList& MaterialsList() const { return FMaterialsList; }

    // The entry being built or handed over, the open calibration files' entries and the shown ones.
    TEffEntry* Entry() { return FEntry.get(); }
    TEffEntryList* EntryList() { return FEntryList.get(); }
    const std::vector<int>& EntryIndexes() const { return FEntryIndexes; }
    void SetEntryIndexes(std::vector<int> indexes);
    // Replaces (or, with null, frees) the entry in hand.
    void SetEntry(std::unique_ptr<TEffEntry> entry);
    // Sets a status bar panel's text (the dialogs' status lines).
    void SetStatusText(int panel, const QString& text);
    const TConfig* CorrectConfig() const { return FCorrectConfig.get(); }
    const TSpectrum* CorrectSpectrum() const { return FCorrectSpectrum.get(); }
    TSpectrum* CorrectSpectrum() { return FCorrectSpectrum.get(); }

    // ---- undo (snapshots of the document, ten at most)
    void PutToUndoList();
    void ClearUndoRedo() { FUndo.Clear(); }
    bool HasUndo() const { return FUndo.CanUndo(); }
    bool HasRedo() const { return FUndo.CanRedo(); }
    // Exchange the document with the newest copy of the undo or the redo list (DovazUndo.cpp);
    // false when the list was empty.
    bool Undo();
    bool Redo();
    // The document becomes doc, with this program's colour scheme and materials database.
    void ReplaceEngine(std::unique_ptr<effreg::TEffEngine> doc);

    // ---- the nuclide library of the calculations
    // Every library that reaches the calculations, the command line's library file as the
    // spectrum program's results, is checked the one way (TCheckedLibrary): a nuclide of an
    // unknown half-life unit is left out with all its lines. This says once which were left out,
    // naming every line, and keeps them, so that a calculation that meets one says why it has no
    // efficiency. origin: the library's file, or empty for the spectrum program's library.
    void LibraryChecked(const QString& origin, const QStringList& leftOut, const QStringList& nuclides);
    // The command line's library file, checked, as the document's library (true-coincidence
    // corrected when the measurement asks for it).
    void TakeLibrary(TCheckedLibrary checked, const QString& origin);
    // Why the nuclide (any case) was left out of the library in force: its text, or empty.
    QString LeftOutOfLibrary(const QString& nuclide) const;

    // ---- files (DovazFiles.cpp)
    void OpenFilesAction();                    // "Open..."
    void AddDataAction();                      // "Add data...": .efr files to the sections
    bool OpenEfrFiles(const QStringList& names);
    bool AddEfrFiles(const QStringList& names);
    bool SaveEnabled() const;
    bool SaveAsEnabled() const;
    bool SaveAction();                         // "Save"; true when the file was written
    void SaveAsAction();                       // "Save as..."
    void OpenSourceAction();                   // "Open etalons file..."
    void ClearAction();                        // "Clear"
    // "New": asks both save questions, then empties the calculation and leaves view mode; false
    // when the user cancelled (nothing changed then).
    bool NewAction();
    bool TryToSave(const QString& fileName);
    // "Save calibration file as...": the entry in hand into an .efa file (replacing its entry of
    // the same detector, geometry, point and volume when the user agrees), or the open .efa list.
    bool SaveCalibrationEnabled() const;
    bool SaveCalibrationAsAction();
    bool LoadEfr(bool showError);
    bool LoadConfigurationEfr();
    void StoreConfigurationEfr();
    int AskSaveChanges();
    int AskSaveCalibration();
    bool OpenEfaFiles(const QStringList& names);
    bool OpenEfaFile(const QString& name) { return OpenEfaFiles({name}); }
    void AddEfaFiles(const QStringList& names);
    void DropFiles(const QStringList& names);
    // Loads Engine().CommonData.SRCFile into the sources; reports a file that does not read.
    bool LoadSources();
    // Builds or refreshes Entry from the sections and zones; false when the properties were cancelled.
    bool MakeEntry();
    // ".efr", ".efa" or empty, by the file's first section header.
    static QString DetectFileKind(const QString& fileName);
    // The material format of an .efr file: FMNew when a material is written as its description.
    static effreg::TMaterialFormat EfrMaterialFormat(const QString& fileName);

private:
    // The command line and its hand-over files (DovazCommandLine.cpp).
    void LoadSpectrumResults(const QString& resultFile, const QString& tempFile);
    bool OpenSpectrumEntry(const QString& language, const QString& folder, const QString& entryFile);
    bool ReadConfigSigma();
    void OpenMaterials(const QString& folder);
    void FreeEntries();
    void ShowEntries(); // the state of the window while calibration entries are shown

    void SetStatus(int panel, const QString& text);
    void ToolWindows(bool shown) const;
    // What the last .efr read skipped, by file and line; a file named that does not exist.
    void ReportEfrWarnings();
    void ReportMissingFile(const QString& fileName);
    void ReadZonesAtStart();
    void PruneValidLists();
    bool SaveTo(const QString& fileName, effreg::TMaterialFormat format);
    // Saves to the file chosen in the save dialog (asking before replacing one); false when not saved.
    bool SaveChosen(const std::optional<IDovazDialogs::TSaveChoice>& choice);

    QString FLaunchDir;
    std::unique_ptr<TIniFile> FIni;
    std::unique_ptr<effreg::TEffEngine> FEngine;
    IDovazDialogs FNoDialogs;
    IDovazDialogs* FDialogs = &FNoDialogs;
    QString FCaption = ProgramCaption;
    QStringList FStatus;
    bool FViewMode = false;
    bool FEfaSaved = true;
    QString FEfaFileName;
    QString FSpeFromResult;
    QStringList FZonesBoundFromFile;
    std::unique_ptr<TEffEntry> FEntry;
    std::unique_ptr<TEffEntryList> FEntryList;
    std::vector<int> FEntryIndexes;
    std::unique_ptr<TConfig> FCorrectConfig;
    std::unique_ptr<TSpectrum> FCorrectSpectrum;
    TUndoStack FUndo;
    std::unique_ptr<TMaterialsData> FMaterials;
    QStringList FMaterialsList;
    QStringList FLibraryLeftOut, FLibraryLeftOutNuclides;
};

// The captions of the program's message boxes: failures and confirmations (notices and questions
// take ProgramCaption).
inline constexpr TDovazSession::TText ErrorCaption{"Error!", "Ошибка!"};
inline constexpr TDovazSession::TText AttentionCaption{"Attention", "Внимание"};

// The folder from which the spectrum program's hand-over files may be deleted once read: a private
// folder of the user's runtime folder, created on first use. Hand-over files elsewhere are read but
// never deleted.
QString HandOverDir();
// True when the file lies directly in the hand-over folder and is a regular file (not a link).
bool IsHandOverFile(const QString& fileName);

} // namespace dovaz
