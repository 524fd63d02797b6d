#include "TessarinSession.h"

#include "AppPaths.h"
#include "CConnectedToBase.h"
#include "DbLink.h"
#include "SuiteLinks.h"
#include "TessarinTexts.h"

#include <QDir>
#include <QFileInfo>

TTessarinSession::TTessarinSession() = default;
TTessarinSession::~TTessarinSession() = default;

namespace {

// An Access file of the base where its database is missing is imported now (its summary shown to
// the user); empty, or the import's reason in the language given.
QString ImportAccessFor(const TDbLink& target, const QString& baseName, TFormLanguage language)
{
    try {
        SuiteLinks::ImportAccessBehind(target, true);
        return {};
    } catch (const EDatabaseError& e) {
        return (language == TFormLanguage::Russian ? QStringLiteral("База данных \"%1\" не импортирована: %2")
                                                   : QStringLiteral("Database \"%1\" was not imported: %2"))
            .arg(baseName, QString::fromUtf8(e.what()));
    }
}

} // namespace

QString MissingDatabaseBehindLink(const QString& folder, const QString& baseName, TFormLanguage language)
{
    const QString dir = folder.isEmpty() ? QDir::currentPath() : folder;
    QString link = FindLinkFile(dir, baseName);
    if (link.isEmpty()) {
        // No link: the database itself is looked for in the folder, an Access file of it included.
        TDbLink beside;
        beside.DataSource = QDir(dir).absoluteFilePath(baseName + QStringLiteral(".sqlite"));
        const QString refused = ImportAccessFor(beside, baseName, language);
        if (!refused.isEmpty())
            return refused;
    }
    if (link.isEmpty() && !QFileInfo::exists(QDir(folder).filePath(baseName + QStringLiteral(".sqlite")))) {
        // As the connection looks further: the suite's database folder.
        const QString registryFolder =
            ReadRegistryValue(GlobalRegKey() + QStringLiteral("\\DataBase"), QStringLiteral("Directory")).toString();
        if (!registryFolder.isEmpty())
            link = FindLinkFile(registryFolder, baseName);
    }
    if (link.isEmpty())
        return {};
    TDbLink target;
    try {
        target = ReadLinkFile(link);
    } catch (const EDatabaseError&) {
        return {}; // the connection reports a link it cannot read
    }
    if (target.Provider != TDbProvider::SQLite)
        return {};
    const QString refused = ImportAccessFor(target, baseName, language);
    if (!refused.isEmpty())
        return refused;
    const QFileInfo file(target.DataSource);
    if (file.isFile() && file.size() > 0)
        return {};
    const QString linkShown = QDir::toNativeSeparators(link);
    const QString fileShown = QDir::toNativeSeparators(target.DataSource);
    if (language == TFormLanguage::Russian)
        return file.exists() ? QStringLiteral("База данных \"%1\": файл %2, указанный ссылкой %3, пуст.")
                                   .arg(baseName, fileShown, linkShown)
                             : QStringLiteral("База данных \"%1\": файла %2, указанного ссылкой %3, нет.")
                                   .arg(baseName, fileShown, linkShown);
    return file.exists() ? QStringLiteral("Database \"%1\": the file %2 named by the link %3 is empty.")
                               .arg(baseName, fileShown, linkShown)
                         : QStringLiteral("Database \"%1\": the file %2 named by the link %3 does not exist.")
                               .arg(baseName, fileShown, linkShown);
}

bool TTessarinSession::Open(const QString& folder, const TTessarinSettings& settings, QString& error)
{
    FStore.reset();
    const TFormLanguage language = TTessarinTexts::FromSetting(settings.Language);
    FData.SetLanguage(language);
    // A database behind a link is opened only where it exists: opening a missing one would make
    // an empty file that no later start could tell from a database.
    error = MissingDatabaseBehindLink(folder, settings.MaterialName, language);
    if (!error.isEmpty())
        return false;
    if (FData.OpenDatabase(folder, settings.MaterialName) != 0) {
        error = language == TFormLanguage::Russian
                    ? QStringLiteral("База данных материалов \"%1\" не открывается из папки %2.").arg(settings.MaterialName, folder)
                    : QStringLiteral("The materials database \"%1\" cannot be opened from %2.").arg(settings.MaterialName, folder);
        // Why: the connection layer knows (a password refused or missing, a server away, a file
        // locked or missing).
        if (!ConnectToBaseFailure().isEmpty())
            error += u'\n' + ConnectToBaseFailure();
        return false;
    }
    // The absorption database is optional: without it the materials connection serves
    // (absConnection()), and its absence is no error of the program.
    if (MissingDatabaseBehindLink(folder, settings.AbsorptionName, language).isEmpty())
        FData.OpenDatabaseAbs(folder, settings.AbsorptionName, true);
    std::vector<TDbConnection*> hardware;
    for (auto [name, connection] : {std::pair{QStringLiteral("Detectors"), &FDetectors},
                                    std::pair{QStringLiteral("Collimators"), &FCollimators}}) {
        if (!MissingDatabaseBehindLink(folder, name, language).isEmpty())
            continue;
        QString base = name, dir = folder;
        if (ConnectToBase(base, dir, QString(), GlobalRegKey(), *connection, true))
            hardware.push_back(&**connection);
    }
    FStore = std::make_unique<TMaterialStore>(*FData.matConnection(), FData.absConnection(), hardware);
    return true;
}

bool TTessarinSession::IsOpen() const
{
    return FStore != nullptr;
}

TAddStatus TTessarinSession::Add(const QString& material, QString& message)
{
    if (!IsOpen()) {
        message = QStringLiteral("The materials database is not open.");
        return asNoDatabase;
    }
    try {
        std::unique_ptr<TMaterial> m = MaterialFromCommandLine(material, *FStore);
        bool updated = false;
        const int number = FStore->SaveByName(*m, updated);
        message = QStringLiteral("%1 material %2 \"%3\".")
                      .arg(updated ? QStringLiteral("Updated") : QStringLiteral("Stored"))
                      .arg(number)
                      .arg(m->ShortName(false)); // the command line speaks English
        return asStored;
    } catch (const ETessarinRefusal& e) {
        message = e.English(); // the command line speaks English
    } catch (const std::exception& e) {
        message = QStringLiteral("The material was not stored: %1").arg(QString::fromStdString(e.what()));
    }
    return asRefused;
}
