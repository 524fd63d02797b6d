#include "TessarinSession.h"

#include "CConnectedToBase.h"
#include "TessarinTexts.h"

TTessarinSession::TTessarinSession() = default;
TTessarinSession::~TTessarinSession() = default;

bool TTessarinSession::Open(const QString& folder, const TTessarinSettings& settings, QString& error)
{
    FStore.reset();
    FData.SetLanguage(TTessarinTexts::FromSetting(settings.Language));
    if (FData.OpenDatabase(folder, settings.MaterialName) != 0) {
        error = QStringLiteral("The materials database \"%1\" cannot be opened from %2.").arg(settings.MaterialName, folder);
        return false;
    }
    // The absorption database is optional: without it the materials connection serves
    // (absConnection()), and its absence is no error of the program.
    FData.OpenDatabaseAbs(folder, settings.AbsorptionName, true);
    std::vector<TDbConnection*> hardware;
    for (auto [name, connection] : {std::pair{QStringLiteral("Detectors"), &FDetectors},
                                    std::pair{QStringLiteral("Collimators"), &FCollimators}}) {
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
                      .arg(m->ShortNameRu().isEmpty() ? m->ShortNameEn() : m->ShortNameRu());
        return asStored;
    } catch (const ETessarinRefusal& e) {
        message = e.English(); // the command line speaks English
    } catch (const std::exception& e) {
        message = QStringLiteral("The material was not stored: %1").arg(QString::fromStdString(e.what()));
    }
    return asRefused;
}
