#include "RunJournal.h"

#include "DApplications.h"
#include "Publication.h"

#include "DbConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cstdint>
#include <functional>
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
    if (written.ChildPid > 0) {
        QJsonObject child;
        child[QStringLiteral("pid")] = written.ChildPid;
        child[QStringLiteral("start")] = QString::number(written.ChildStart);
        journal[QStringLiteral("child")] = child;
    }
    QDir().mkpath(QFileInfo(FPath).absolutePath());
    QSaveFile file(FPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(journal).toJson()) < 0 || !file.commit())
        throw std::runtime_error(("Cannot write the run journal " + FPath + ": " + file.errorString()).toStdString());
}

namespace {

// A journal found in the folder: a renamed one ("run-<pid>.json") or a temporary that was never
// renamed ("run-<pid>.json.XXXXXX"), which names at most a write that was not committed.
struct TFoundJournal
{
    QString Path;
    bool Readable = false;
    qint64 Pid = 0;
    std::uint64_t Start = 0;
    qint64 ConfigId = 0;
    int SourceGroup = 0;
    std::vector<int> Copies;
    qint64 ChildPid = 0;
    std::uint64_t ChildStart = 0;
};

std::vector<TFoundJournal> FindJournals(const QDir& dir)
{
    std::vector<TFoundJournal> found;
    const QStringList names =
        dir.entryList({QStringLiteral("run-*.json"), QStringLiteral("run-*.json.*")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        TFoundJournal j;
        j.Path = dir.filePath(name);
        // The process from the name: a temporary may be cut short before its pid.
        j.Pid = name.mid(4, name.indexOf(QLatin1String(".json")) - 4).toLongLong();
        QFile file(j.Path);
        if (file.open(QIODevice::ReadOnly)) {
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(file.read(1 << 20), &error);
            if (error.error == QJsonParseError::NoError && document.isObject()) {
                const QJsonObject journal = document.object();
                j.Readable = true;
                if (const qint64 pid = journal.value(QStringLiteral("pid")).toInteger(); pid > 0)
                    j.Pid = pid;
                j.Start = journal.value(QStringLiteral("start")).toString().toULongLong();
                j.ConfigId = journal.value(QStringLiteral("configId")).toInteger();
                j.SourceGroup = journal.value(QStringLiteral("sourceGroup")).toInt();
                for (const QJsonValue copy : journal.value(QStringLiteral("copies")).toArray())
                    if (copy.toInt() > 0)
                        j.Copies.push_back(copy.toInt());
                const QJsonObject child = journal.value(QStringLiteral("child")).toObject();
                j.ChildPid = child.value(QStringLiteral("pid")).toInteger();
                j.ChildStart = child.value(QStringLiteral("start")).toString().toULongLong();
            }
        }
        found.push_back(std::move(j));
    }
    return found;
}

} // namespace

namespace {

// What the clean-up of one run removed, row by row.
struct TRemoved
{
    qint64 ConfigId = 0;
    int Configs = 0, Physical = 0, Instrument = 0;
    int SourceGroup = 0, SourceRows = 0;
    int Copies = 0;
    bool Any() const { return Configs + Physical + Instrument + SourceRows + Copies > 0; }
};

QString RemovedText(const TRemoved& r, bool russian)
{
    QStringList parts;
    if (r.Configs > 0)
        parts << JournalText(russian, "configuration %1", "конфигурация %1").arg(r.ConfigId);
    if (r.Physical > 0)
        parts << JournalText(russian, "the physical spectrum of configuration %1", "физический спектр конфигурации %1")
                     .arg(r.ConfigId);
    if (r.Instrument > 0)
        parts << JournalText(russian, "instrument spectra of configuration %1: %2",
                             "аппаратурные спектры конфигурации %1: %2")
                     .arg(r.ConfigId)
                     .arg(r.Instrument);
    if (r.SourceRows > 0)
        parts << JournalText(russian, "source group %1 (rows: %2)", "группа источников %1 (строк: %2)")
                     .arg(r.SourceGroup)
                     .arg(r.SourceRows);
    if (r.Copies > 0)
        parts << JournalText(russian, "scaled source copies: %1", "масштабированные копии источников: %1").arg(r.Copies);
    return JournalText(russian, "The records of an interrupted modelling run were removed: %1.",
                       "Записи прерванного расчёта удалены: %1.")
        .arg(parts.join(QStringLiteral(", ")));
}

} // namespace

QStringList CleanInterruptedRuns(const QString& folder, TRunDatabases db, bool russian, int childWaitMs)
{
    QStringList told;
    if (folder.isEmpty())
        return told;
    const std::vector<TFoundJournal> journals = FindJournals(QDir(folder));
    const auto running = [](const TFoundJournal& j) { return j.Pid == ::getpid() || IsProcessAlive(j.Pid, j.Start); };
    // The source groups that runs going on now have written or are writing: never removed here.
    std::vector<int> liveGroups;
    for (const TFoundJournal& j : journals)
        if (running(j) && j.SourceGroup > 0)
            liveGroups.push_back(j.SourceGroup);

    for (const TFoundJournal& j : journals) {
        if (running(j))
            continue; // a run going on now
        // A program of the run that outlived it would store its row after the clean-up: it ends
        // first (only the process that started when the journal says; its id may be another's now).
        if (j.ChildPid > 0 && !EndProcess(j.ChildPid, j.ChildStart, childWaitMs)) {
            told << JournalText(russian,
                                "A program of an interrupted modelling run (process %1) still runs and could not be ended: "
                                "the run's records are left until the next start.",
                                "Программа прерванного расчёта (процесс %1) всё ещё работает и не была остановлена: "
                                "записи расчёта остаются до следующего запуска.")
                        .arg(j.ChildPid);
            continue;
        }
        QStringList failures;
        const auto attempt = [&](const std::function<void()>& work) {
            try {
                work();
            } catch (const std::exception& e) {
                failures << QString::fromUtf8(e.what());
            }
        };
        TRemoved removed;
        removed.ConfigId = j.ConfigId;
        removed.SourceGroup = j.SourceGroup;
        // A journal names writes committed after it, or never committed (the run was killed in
        // between, or another run has the number by now): a row is removed only when it is still
        // the run's own. A configuration is the run's when it names the run's source group; the
        // group when no other configuration and no run going on uses it; a copy when it is a
        // scaled copy no other group uses.
        if (j.ConfigId > 0)
            attempt([&] {
                const bool exists = db.Configs.Query(QStringLiteral("SELECT 1 FROM Config WHERE ID = ?"), {j.ConfigId}).next();
                const bool own = db.Configs.Query(QStringLiteral("SELECT 1 FROM Config WHERE ID = ? AND Source_N = ?"),
                                                  {j.ConfigId, j.SourceGroup})
                                     .next();
                if (exists && !own)
                    return;
                removed.Instrument += db.AppSpecs.Execute(QStringLiteral("DELETE FROM AppSpecs WHERE Config_ID = ?"), {j.ConfigId});
                removed.Physical += db.Orvellas.Execute(QStringLiteral("DELETE FROM Orvellas WHERE Config_ID = ?"), {j.ConfigId});
                removed.Configs += db.Configs.Execute(QStringLiteral("DELETE FROM Config WHERE ID = ? AND Source_N = ?"),
                                                      {j.ConfigId, j.SourceGroup});
            });
        if (j.SourceGroup > 0 && std::find(liveGroups.begin(), liveGroups.end(), j.SourceGroup) == liveGroups.end())
            attempt([&] {
                if (db.Configs.Query(QStringLiteral("SELECT 1 FROM Config WHERE Source_N = ? AND ID <> ?"),
                                     {j.SourceGroup, j.ConfigId})
                        .next())
                    return;
                removed.SourceRows += db.Objects.Execute(QStringLiteral("DELETE FROM Source WHERE N_Source = ?"), {j.SourceGroup});
            });
        for (const int copy : j.Copies)
            attempt([&] {
                const QVariant comments = db.Objects.Scalar(
                    QStringLiteral("SELECT Comments FROM SampleEnergySpectrum WHERE N_EnergySpectrum = ?"), {copy});
                if (!comments.isValid() || !comments.toString().endsWith(kScaledUnit)
                    || db.Objects.Query(QStringLiteral("SELECT 1 FROM Source WHERE N_EnergySpectrum = ?"), {copy}).next())
                    return;
                TTransaction transaction(db.Objects);
                db.Objects.Execute(QStringLiteral("DELETE FROM SampleNuclides WHERE N_EnergySpectrum = ?"), {copy});
                const int rows =
                    db.Objects.Execute(QStringLiteral("DELETE FROM SampleEnergySpectrum WHERE N_EnergySpectrum = ?"), {copy});
                transaction.Commit();
                removed.Copies += rows;
            });
        if (!failures.isEmpty()) {
            told << JournalText(russian, "The records of an interrupted modelling run could not all be removed: %1",
                                "Не все записи прерванного расчёта удалось удалить: %1")
                        .arg(failures.join(QStringLiteral("; ")));
            continue;
        }
        QFile::remove(j.Path);
        // A run killed before its writes committed, or whose numbers others have by now, left nothing.
        if (removed.Any())
            told << RemovedText(removed, russian);
    }
    return told;
}
