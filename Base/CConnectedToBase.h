#pragma once
// Opening a database of the suite's databases folder by its base name ("Materials"): a link file
// (<name>.udl) or a SQLite database file (<name>.sqlite) beside the program, else in the folder of
// the suite's registry value "\DataBase" "Directory", else a file the user chooses. Library code
// shows no window: the file choice and the editing of a link that does not connect go through a
// chooser the program installs (none: the user cancels), messages through the platform's
// MessageBox. A chosen file is classified by its extension; no program is launched on it.

#include "DbConnection.h"

#include <QString>

#include <optional>

// What the user is asked while a database is being connected.
class IDatabaseChooser {
public:
    virtual ~IDatabaseChooser() = default;
    // A database or link file chosen in an open-file dialog with that title and filter (Qt filter
    // form); empty when cancelled.
    virtual QString ChooseDatabaseFile(const QString& title, const QString& filter) = 0;
    // Lets the user correct the parameters of the link file; returns when done.
    virtual void EditLink(const QString& linkFile) = 0;
};

// The chooser ConnectToBase asks (not owned); nullptr restores the headless one, which cancels.
// Returns the previous one.
IDatabaseChooser* SetDatabaseChooser(IDatabaseChooser* chooser);

// The suite's registry key path, empty unless the program sets it; "\DataBase" is appended to it.
QString& GlobalRegKey();

// The kinds of file a database may be given as. Access: an Access file (<name>.mdb or .accdb) found
// where no link and no SQLite database of that name are, imported into a SQLite database beside it
// when it is first connected (AccessImport.h); that database is the one opened from then on.
enum class TDatabaseFileKind { None, Link, Database, Access };
// By extension, letter case ignored: .udl a link; .sqlite, .sqlite3 and .db a SQLite database.
// A chosen Access file (.mdb, .accdb) is None, like anything else: only one found by its base name
// is imported.
TDatabaseFileKind ClassifyDatabaseFile(const QString& path);

// Connects connection to the database bName (a base name without extension) found in dir (may be
// empty: the current folder; an Access file there is imported first, see TDatabaseFileKind), then
// in the registry's database folder, then, unless silent, in a
// file the user chooses (bName and dir then become the chosen file's base name, up to its first
// '.', and folder). A link that does not connect is, unless silent, shown to the user for editing
// and tried once more. Returns whether connection is open; unless silent a failure is reported
// ("Error connection to %s.mdb database", followed by why: the files looked for when nothing was
// found, else what kept the database found from opening). Never throws for a database that cannot
// be opened, and never creates one: a link whose database file is missing fails, naming the link
// and the file, rather than making an empty database there or taking one from another folder --
// unless the base's Access file lies where that file is missing: it is imported
// (SuiteLinks::ImportAccessBehind), its summary told to the user even when silent, and a refusal
// of the import is the failure's reason (the link, which is right, is not offered for editing).
// The password is kept for the callers' sake: SQLite files have none.
bool ConnectToBase(QString& bName, QString& dir, const QString& password, const QString& regKey,
                   std::optional<TDbConnection>& connection, bool silent);
// Why the last ConnectToBase of this thread failed (empty after a success), for callers that
// connect silently and report the failure themselves.
QString ConnectToBaseFailure();
