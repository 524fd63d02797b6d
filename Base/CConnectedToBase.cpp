#include "CConnectedToBase.h"

#include "AccessImport.h"
#include "AppPaths.h"
#include "MessageBox.h"
#include "SuiteLinks.h"

#include <QDir>
#include <QFileInfo>

namespace {

class THeadlessChooser final : public IDatabaseChooser {
public:
    QString ChooseDatabaseFile(const QString&, const QString&) override { return {}; }
    void EditLink(const QString&) override {}
};

THeadlessChooser HeadlessChooser;
IDatabaseChooser* CurrentChooser = &HeadlessChooser;

const QString DatabaseExtension = QStringLiteral(".sqlite");

struct TFound {
    TDatabaseFileKind Kind = TDatabaseFileKind::None;
    QString Path;
};

// The link, else the database file of that base name in the folder (empty: the current folder),
// else an Access file of that name that a laboratory brought.
TFound LookIn(const QString& folder, const QString& bName)
{
    const QString dir = folder.isEmpty() ? QDir::currentPath() : folder;
    const QString link = FindLinkFile(dir, bName);
    if (!link.isEmpty())
        return {TDatabaseFileKind::Link, link};
    const QString file = QDir(dir).filePath(bName + DatabaseExtension);
    if (QFileInfo::exists(file))
        return {TDatabaseFileKind::Database, file};
    if (const std::optional<QString> access = FindAccessFile(dir, bName))
        return {TDatabaseFileKind::Access, *access};
    return {};
}

// An Access file found by the base name stands for the SQLite database of that base beside it,
// which the opening imports it into (SuiteLinks::ImportAccessBehind); why says what failed.
bool ImportFound(TFound& found, const QString& bName, QString& why)
{
    const std::optional<SuiteSchema::TSuiteBase> base = SuiteSchema::FindBase(bName);
    if (!base) {
        why = QStringLiteral("%1 is an Access database, and %2 is no database of the suite that could be imported")
                  .arg(QDir::toNativeSeparators(found.Path), bName);
        return false;
    }
    found = {TDatabaseFileKind::Database,
             QFileInfo(found.Path).absoluteDir().filePath(SuiteSchema::DatabaseFileName(*base))};
    return true;
}

TDbLink LinkOf(const TFound& found)
{
    if (found.Kind == TDatabaseFileKind::Link)
        return ReadLinkFile(found.Path);
    TDbLink link;
    link.Provider = TDbProvider::SQLite;
    link.DataSource = QFileInfo(found.Path).absoluteFilePath();
    return link;
}

// Opens only what exists: a link whose database file is missing (or empty, or no database) is a
// failure, never a new empty database behind the link, and never a reason to look elsewhere.
// An Access file of the base where the database is missing is imported first, wherever the link or
// the folder leads. Its summary is told even to a silent caller: a window that starts on a
// laboratory's data says what became of it (the message handler logs it where no one looks).
bool TryOpen(const TFound& found, std::optional<TDbConnection>& connection, QString& why, bool& importFailed)
{
    importFailed = false;
    try {
        connection.emplace(SuiteLinks::OpenExistingDatabase(LinkOf(found), true));
        why.clear();
        return true;
    } catch (const EAccessImportError& e) {
        // The link is right; the Access file behind it is not: nothing to correct in the link.
        why = QString::fromUtf8(e.what());
        importFailed = true;
        return false;
    } catch (const EDatabaseError& e) {
        why = QString::fromUtf8(e.what());
        if (found.Kind == TDatabaseFileKind::Link)
            why = QStringLiteral("The link %1: %2").arg(QDir::toNativeSeparators(found.Path), why);
        return false;
    }
}

QString& LastFailure()
{
    thread_local QString failure;
    return failure;
}

} // namespace

IDatabaseChooser* SetDatabaseChooser(IDatabaseChooser* chooser)
{
    IDatabaseChooser* old = CurrentChooser == &HeadlessChooser ? nullptr : CurrentChooser;
    CurrentChooser = chooser ? chooser : &HeadlessChooser;
    return old;
}

QString& GlobalRegKey()
{
    static QString key;
    return key;
}

TDatabaseFileKind ClassifyDatabaseFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QStringLiteral("udl"))
        return TDatabaseFileKind::Link;
    if (suffix == QStringLiteral("sqlite") || suffix == QStringLiteral("sqlite3") || suffix == QStringLiteral("db"))
        return TDatabaseFileKind::Database;
    return TDatabaseFileKind::None;
}

bool ConnectToBase(QString& bName, QString& dir, const QString& password, const QString& regKey,
                   std::optional<TDbConnection>& connection, bool silent)
{
    Q_UNUSED(password);
    const QString caption = QStringLiteral("Connection");
    QString& why = LastFailure();
    why.clear();
    // Where the database was looked for, so that a failure can say which files were missing.
    QStringList lookedFor;
    const auto lookIn = [&](const QString& folder) {
        const QDir d(folder.isEmpty() ? QDir::currentPath() : folder);
        lookedFor << QDir::toNativeSeparators(d.filePath(bName + QStringLiteral(".udl")))
                  << QDir::toNativeSeparators(d.filePath(bName + DatabaseExtension));
        return LookIn(folder, bName);
    };
    TFound found = lookIn(dir);
    if (found.Kind == TDatabaseFileKind::None) {
        const QString folder =
            ReadRegistryValue(regKey + QStringLiteral("\\DataBase"), QStringLiteral("Directory")).toString();
        if (!folder.isEmpty())
            found = lookIn(folder);
    }
    if (found.Kind == TDatabaseFileKind::None && !silent) {
        const QString chosen = CurrentChooser->ChooseDatabaseFile(
            QStringLiteral("Select database file or udl file for %1.mdb").arg(bName),
            QStringLiteral("Database file (*.sqlite *.sqlite3 *.db);;Universal data link file (*.udl)"));
        const TDatabaseFileKind kind = chosen.isEmpty() ? TDatabaseFileKind::None : ClassifyDatabaseFile(chosen);
        if (kind != TDatabaseFileKind::None) {
            found = {kind, chosen};
            const QFileInfo info(chosen);
            dir = info.absolutePath();
            bName = info.fileName().section(u'.', 0, 0);
        }
    }
    if (found.Kind == TDatabaseFileKind::Access && !ImportFound(found, bName, why)) {
        if (!silent)
            MessageBox::Error(caption, QStringLiteral("Error connection to %1.mdb database").arg(bName) + u'\n' + why);
        return false;
    }
    if (found.Kind == TDatabaseFileKind::None) {
        why = QStringLiteral("None of these files exists: ") + lookedFor.join(QStringLiteral(", "));
        if (!silent)
            MessageBox::Error(caption, QStringLiteral("Error connection to %1.mdb database").arg(bName) + u'\n' + why);
        return false;
    }

    connection.reset();
    bool importFailed = false;
    bool open = TryOpen(found, connection, why, importFailed);
    if (!open && found.Kind == TDatabaseFileKind::Link && !importFailed && !silent) {
        MessageBox::Information(caption, QStringLiteral("Please, check parameters for %1.mdb connection!").arg(bName));
        CurrentChooser->EditLink(found.Path);
        open = TryOpen(found, connection, why, importFailed);
    }
    if (!open && !silent)
        MessageBox::Error(caption, QStringLiteral("Error connection to %1.mdb database").arg(bName) + u'\n' + why);
    return open;
}

QString ConnectToBaseFailure()
{
    return LastFailure();
}
