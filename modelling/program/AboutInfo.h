#pragma once
// What the about box shows: the version of the program and the history of versions kept beside it
// (Doc/VersionsHistoryRU.txt or Doc/VersionsHistoryEN.txt, text in the system code page).

#include <QString>

#include <optional>

// The program's version as the build gives it ("3.5.0.0").
inline constexpr const char* kGeodraftVersion = "1.0.0.0";

// "Version <first>.<second>.175" ("Версия ..." in Russian) from a dotted version text; the missing
// numbers read as 0.
QString VersionText(const QString& fileVersion, bool russian = false);

// The history file of the language in programFolder/Doc; nothing when there is none.
QString VersionsHistoryFile(const QString& programFolder, bool russian);
// Its whole text; nothing when the file does not exist or cannot be read.
std::optional<QString> ReadVersionsHistory(const QString& programFolder, bool russian);

// The maker's web address: "WebSite" of section "General" of Geodraft.ini (empty when not set).
QString WebAddress(const QString& geodraftIni);
