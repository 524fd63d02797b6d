#pragma once
// What the main window shares with every file window and dialog of Srcbook: the settings and
// their file, the reference data with its database connections, and the program-wide lists (the
// recent geometries, the recent materials, the nuclide names of the last filled nuclide combo).

#include "IniFile.h"
#include "ReferenceData.h"
#include "SrcbookSession.h"

#include <QStringList>

#include <memory>

namespace srcbook {

struct TSrcbookContext
{
    std::unique_ptr<TIniFile> Ini = std::make_unique<TIniFile>();
    TSrcbookSettings Settings;
    TReferenceData Data;
    QStringList RecentGeometries;
    QStringList RecentMaterials;
    QStringList NuclideNames;

    // The language word the lists of materials are read in ("Russian" or "English").
    QString LanguageWord() const;
    // Reloads a recent list from the settings file, or writes it there (and to the disk).
    void LoadRecent(TDataType type);
    void SaveRecent(TDataType type);
    // Writes the settings file now when it does not hold the settings yet; a failure is reported in
    // the log and loses only the settings.
    void Flush();
};

} // namespace srcbook
