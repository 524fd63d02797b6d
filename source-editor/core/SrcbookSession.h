#pragma once
// Srcbook's life outside its windows: the settings file Srcbook.ini, the recent-file list, the
// command line (a calibration-source file, or a result.txt of the spectrum-analysis program, and
// the handle of the Dovazovizi window that started it), files handed over by a second start or
// dropped on the window, and the hand-back of the edited file to Dovazovizi when Srcbook closes.

#include "CopyDataChannel.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class TIniFile;

namespace srcbook {

// Srcbook.ini: "Recent options" (LangDir, LastDir, LastLanguage), "Environment" (Library,
// DataBase, MaterialsDB), "Application" (the recent files and the tree's column widths).
struct TSrcbookSettings
{
    QString LangDir;
    QString LastDir;
    QString LastLanguage = QStringLiteral("English");
    QString Library;
    QString DataBase;
    QString MaterialsDB;
    QStringList RecentFiles; // most recent first, at most MaxRecentFiles
    int ColumnWidths[3] = {280, 150, 170};

    // Reads the settings; the databases default to Isotrove and Materials beside the program
    // (a link file, else a database file) when the file names none.
    void Load(const TIniFile& ini, const QString& programDir);
    void Save(TIniFile& ini) const;
};

inline constexpr int MaxRecentFiles = 5;
// Puts the path at the top of the list; a path already listed moves up; the surplus falls off.
void AddRecentFile(QStringList& list, const QString& path);

// What the first command-line argument asks to open.
struct TStartFile
{
    QString File;         // the calibration-source file to open; empty for none
    bool Russian = false; // a result.txt with the Russian label
    QString Problem;      // why a result.txt gave no file (for the log)
};
// A calibration-source file is taken as it stands. A result.txt (its name holds "result.txt",
// any case) is the spectrum-analysis program's hand-over: the line with "Configuration file:" or
// "Файл конфигурации:" names an analysis configuration file (relative to the result.txt's
// folder), whose key "Etalons" of section "FilePaths" names the calibration-source file, relative
// to the configuration's parent folder (or its own folder). Only an existing .src file is taken.
TStartFile ResolveStartArgument(const QString& argument);

// The Dovazovizi window of the second argument: a decimal handle that is not 0; nothing otherwise.
std::optional<std::uint32_t> HandBackHandle(const QStringList& arguments);
// The code 4 message's payload: the path as UTF-16 with its terminating zero.
QByteArray SourceFilePayload(const QString& path);
// Sends the file with code 4 to the handle (synchronously, as the window message was).
TSendResult SendFileToEfficiency(std::uint32_t handle, const QString& path);

// A path handed over by a second start or a drop opens only when it ends in ".src" exactly.
bool IsEtalonFileName(const QString& path);

// What files dropped on the main window do: several files open their .src files; a single .lib
// file becomes the library; a single .src file opens; anything else is ignored.
struct TDropAction
{
    QStringList Open;
    QString Library;
};
TDropAction ClassifyDrop(const QStringList& files);

} // namespace srcbook
