#include "RunJournal.h"

#include "Publication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdint>
#include <stdexcept>

#include <unistd.h>

namespace {

QString JournalText(bool russian, const char* english, const char* russianText)
{
    return QString::fromUtf8(russian ? russianText : english);
}

} // namespace

QString RunJournalFolder(const QString& databasesFolder)
{
    if (databasesFolder.isEmpty())
        return {};
    // A database server's link: the journal lies beside it.
    const QFileInfo info(databasesFolder);
    if (info.suffix().compare(QStringLiteral("udl"), Qt::CaseInsensitive) == 0)
        return QDir(info.absolutePath()).filePath(QStringLiteral("RunJournal"));
    return QDir(databasesFolder).filePath(QStringLiteral("RunJournal"));
}

TRunJournal::TRunJournal(QString folder)
{
    if (!folder.isEmpty())
        FPath = QDir(folder).filePath(QStringLiteral("run-%1.json").arg(::getpid()));
}

TRunJournal::~TRunJournal()
{
    if (!FPath.isEmpty() && !FKeep)
        QFile::remove(FPath);
}

void TRunJournal::Record(const TRunRecords& written)
{
    if (FPath.isEmpty())
        return;
    QJsonObject journal;
    journal[QStringLiteral("pid")] = static_cast<qint64>(::getpid());
    journal[QStringLiteral("start")] = QString::number(ProcessStartTicks(::getpid()));
    QJsonArray copies;
    for (const int copy : written.Copies)
        copies.append(copy);
    journal[QStringLiteral("copies")] = copies;
    journal[QStringLiteral("sourceGroup")] = written.SourceGroup;
    journal[QStringLiteral("configId")] = written.ConfigId;
    QDir().mkpath(QFileInfo(FPath).absolutePath());
    QSaveFile file(FPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(journal).toJson()) < 0 || !file.commit())
        throw std::runtime_error(("Cannot write the run journal " + FPath + ": " + file.errorString()).toStdString());
}

QStringList CleanInterruptedRuns(const QString& folder, TRunDatabases db, bool russian)
{
    QStringList told;
    if (folder.isEmpty())
        return told;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("run-*.json")}, QDir::Files, QDir::Name)) {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject journal = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        const qint64 pid = journal.value(QStringLiteral("pid")).toInteger();
        const std::uint64_t start = journal.value(QStringLiteral("start")).toString().toULongLong();
        if (pid == ::getpid() || IsProcessAlive(pid, start))
            continue; // a run going on now
        const qint64 config = journal.value(QStringLiteral("configId")).toInteger();
        const int group = journal.value(QStringLiteral("sourceGroup")).toInt();
        QStringList failures;
        const auto attempt = [&](TDbConnection& c, const char* sql, const QVariant& key) {
            try {
                c.Execute(QString::fromLatin1(sql), {key});
            } catch (const std::exception& e) {
                failures << QString::fromUtf8(e.what());
            }
        };
        if (config > 0) {
            attempt(db.AppSpecs, "DELETE FROM AppSpecs WHERE Config_ID = ?", config);
            attempt(db.Orvellas, "DELETE FROM Orvellas WHERE Config_ID = ?", config);
            attempt(db.Configs, "DELETE FROM Config WHERE ID = ?", config);
        }
        if (group > 0)
            attempt(db.Objects, "DELETE FROM Source WHERE N_Source = ?", group);
        for (const QJsonValue copy : journal.value(QStringLiteral("copies")).toArray()) {
            attempt(db.Objects, "DELETE FROM SampleNuclides WHERE N_EnergySpectrum = ?", copy.toInt());
            attempt(db.Objects, "DELETE FROM SampleEnergySpectrum WHERE N_EnergySpectrum = ?", copy.toInt());
        }
        if (failures.isEmpty()) {
            QFile::remove(path);
            told << JournalText(russian, "The records of an interrupted modelling run (configuration %1) were removed.",
                         "Записи прерванного расчёта (конфигурация %1) удалены.")
                        .arg(config);
        } else {
            told << JournalText(russian, "The records of an interrupted modelling run could not all be removed: %1",
                         "Не все записи прерванного расчёта удалось удалить: %1")
                        .arg(failures.join(QStringLiteral("; ")));
        }
    }
    return told;
}
