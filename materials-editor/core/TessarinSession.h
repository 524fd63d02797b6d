#pragma once
// The databases Tessarin works on and the operations its windows and its command line call:
// opening the materials and absorption databases (and, where links to them exist, the detectors
// and collimators databases whose layers may use a material), and storing the material of "-add".

#include "LMaterialsDataModule.h"
#include "MaterialRules.h"
#include "TessarinSettings.h"

#include <QString>

#include <memory>
#include <optional>

// Exit statuses of a start with "-add".
enum TAddStatus : int {
    asStored = 0,       // stored (new or updated)
    asRefused = 1,      // the material or the change was refused; the message says why
    asNoDatabase = 2,   // the materials database cannot be opened
    asNotDelivered = 3, // a running Tessarin was not reached or did not answer
};

// Why the database of that base name, found as a link in folder (else in the registry's database
// folder), cannot be opened without creating it: the link names a SQLite file that does not exist
// or is empty. Empty when there is no such link or its database is there. An Access file of the
// base (<name>.mdb or .accdb) where the database is missing, beside the link's file or in folder
// without a link, is imported first (its summary shown to the user); when it is refused the import's
// reason is the answer. In the language given.
QString MissingDatabaseBehindLink(const QString& folder, const QString& baseName, TFormLanguage language);

class TTessarinSession {
public:
    TTessarinSession();
    ~TTessarinSession();

    // Opens the databases named by the settings from the links in folder (the program's folder).
    // False, with the reason, when the materials database cannot be opened. A link whose database
    // file is missing or empty is never opened (that would create an empty database behind it):
    // the materials database then fails with a reason that names the database, the link and the
    // file looked for; another database is left closed.
    bool Open(const QString& folder, const TTessarinSettings& settings, QString& error);
    bool IsOpen() const;

    TMaterialsData& Data() { return FData; }
    TMaterialStore& Store() { return *FStore; }
    TDbConnection& Materials() { return *FData.matConnection(); }

    // Stores the material of the command line. message: what was done, or why not.
    TAddStatus Add(const QString& material, QString& message);

private:
    TMaterialsData FData;
    std::optional<TDbConnection> FDetectors, FCollimators;
    std::unique_ptr<TMaterialStore> FStore;
};
