#pragma once
// The container editor's databases: the Containers database (containers, their dimensions and wall
// layers, the kits and groups offered, the energy list) and the Materials database whose numbers
// the wall layers name. Both are files of the user's databases folder, reached by base name: a link
// <name>.udl in that folder, else the SQLite file <name>.sqlite. The Containers database is
// delivered filled and never written here; neither database needs a password (a database server
// named by a link carries its own credentials in the link).
//
// The three [BaseConfig] keys of cont.ini name the bases: BaseName ("Containers"), BaseDir (the
// databases folder last used) and MaterialName ("Materials").

#include "DbConnection.h"
#include "IniFile.h"

#include <QString>

#include <optional>

class TDM
{
public:
    TDM() = default;
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // Opens baseName and then materialName in baseDir; nothing stays open unless both open.
    // False with the reason (the database and what is wrong with it) in error.
    bool Connect(const QString& baseDir, const QString& baseName, const QString& materialName,
                 QString& error);
    void Disconnect();
    bool Connected() const { return FContainers.has_value() && FMaterials.has_value(); }

    // Valid only while connected.
    TDbConnection& Containers() { return *FContainers; }
    TDbConnection& Materials() { return *FMaterials; }

    // Whether a table of the Containers database has a column (letter case ignored).
    bool HasColumn(const QString& table, const QString& column);

private:
    std::optional<TDbConnection> FContainers;
    std::optional<TDbConnection> FMaterials;
};

// The database of base name baseName in folder: its link, else <baseName>.sqlite; when folder is the
// link of a database server, the schema of that name there. The database must
// exist (EDatabaseMissing otherwise) and is never created or altered. A name holding a path
// separator is refused: bases are files of the folder.
TDbConnection OpenFolderDatabase(const QString& folder, const QString& baseName);

struct TContainerBases
{
    QString BaseName = QStringLiteral("Containers");
    QString BaseDir;
    QString MaterialName = QStringLiteral("Materials");
};

// Reads the three [BaseConfig] keys, each defaulting to the value held; empty names become
// "Containers" and "Materials".
void ReadContainerConfig(const TIniFile& ini, TContainerBases& bases);
void WriteContainerConfig(TIniFile& ini, const TContainerBases& bases);
