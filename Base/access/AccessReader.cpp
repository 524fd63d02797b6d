// The import of one Access file: read in a child process that can be stopped, into a temporary
// file of its own, which becomes the base's database only when no other program made it first.
#include "AccessImport.h"

#include "AccessImportMarks.h"

#include "AppPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>

namespace {

// The rows of an Access file, with a sign of life every few thousand rows for the program that
// waits on this process.
class TReportingSource final : public IAccessTableSource {
public:
    explicit TReportingSource(const IAccessTableSource& source) : FSource(source) {}
    QString Description() const override { return FSource.Description(); }
    QStringList Tables() const override { return FSource.Tables(); }
    std::vector<TAccessColumn> Columns(const QString& table) const override { return FSource.Columns(table); }
    void ReadRows(const QString& table, const std::function<void(const std::vector<QVariant>&)>& row) const override
    {
        qlonglong count = 0;
        FSource.ReadRows(table, [&](const std::vector<QVariant>& values) {
            row(values);
            if (++count % 2000 == 0) {
                std::printf("progress\t%s: %lld rows read\n", qPrintable(table), count);
                std::fflush(stdout);
            }
        });
    }

private:
    const IAccessTableSource& FSource;
};

// The program that reads Access files in a process of its own; empty when there is none.
QString AccessReaderProgram()
{
    const QStringList folders{ProgramDir(), qEnvironmentVariable("SUITE_BIN_DIR")};
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        const QFileInfo program(QDir(folder).filePath(QStringLiteral("ImportAccess")));
        if (program.isFile() && program.isExecutable())
            return program.absoluteFilePath();
    }
    return {};
}

// Removes an import's files when it ends, whether its database became the base's or not.
struct TImportFilesRemoval {
    const TImportMark& Mark;
    ~TImportFilesRemoval() { Mark.RemoveFiles(); }
};

// Reads accessFile into output in a child process within limits; EAccessError with the reason.
TAccessImportSummary ReadInChild(const QString& program, const QString& accessFile, SuiteSchema::TSuiteBase base,
                                 const QString& output, const TImportProgress& progress, const TAccessReadLimits& limits)
{
    const QString shown = QDir::toNativeSeparators(accessFile);
    QProcess child;
    child.setProgram(program);
    child.setArguments({QStringLiteral("--into"), output, accessFile, SuiteSchema::Schema(base).BaseName});
    child.start(QIODevice::ReadOnly);
    if (!child.waitForStarted(30000))
        throw EAccessError(QStringLiteral("Cannot start %1 to read %2: %3").arg(program, shown, child.errorString()).toStdString());
    QByteArray pending, summary, failure, lastWarning;
    qint64 warnings = 0;
    QElapsedTimer idle;
    idle.start();
    QString stopped;
    const auto takeLines = [&] {
        pending += child.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.startsWith("progress\t")) {
                if (progress)
                    progress(QString::fromUtf8(line.mid(9)));
            } else if (line.startsWith("summary\t")) {
                summary = line.mid(8);
            } else if (line.startsWith("error\t")) {
                failure = line.mid(6);
            }
        }
    };
    while (child.state() != QProcess::NotRunning) {
        const bool output = child.waitForReadyRead(200);
        const QByteArray err = child.readAllStandardError();
        warnings += err.size();
        if (!err.trimmed().isEmpty())
            lastWarning = err.trimmed().split('\n').last().left(200);
        if (output || child.bytesAvailable() > 0) {
            idle.restart();
            takeLines();
        }
        if (pending.size() > limits.OutputBytes)
            stopped = QStringLiteral("its reading wrote a line of more than %1 bytes").arg(limits.OutputBytes);
        else if (warnings > limits.OutputBytes)
            stopped = QStringLiteral("its reading wrote more than %1 bytes of warnings (the last: %2)")
                          .arg(limits.OutputBytes)
                          .arg(QString::fromLocal8Bit(lastWarning));
        else if (idle.elapsed() > qint64{limits.IdleSeconds} * 1000)
            stopped = QStringLiteral("its reading went on for %1 s without reading a row").arg(limits.IdleSeconds);
        if (!stopped.isEmpty()) {
            child.kill();
            child.waitForFinished(10000);
            throw EAccessError(QStringLiteral("The Access database %1 is damaged: %2").arg(shown, stopped).toStdString());
        }
    }
    takeLines();
    if (child.exitStatus() != QProcess::NormalExit)
        throw EAccessError(QStringLiteral("The Access database %1 is damaged: its reading stopped with a crash").arg(shown).toStdString());
    if (!failure.isEmpty())
        throw EAccessError(QString::fromUtf8(failure).toStdString());
    if (child.exitCode() != 0 || summary.isEmpty())
        throw EAccessError(QStringLiteral("The Access database %1 could not be read (exit status %2)")
                               .arg(shown)
                               .arg(child.exitCode())
                               .toStdString());
    return TAccessImportSummary::FromJson(summary);
}

} // namespace

TAccessImportSummary ImportAccessDatabase(const QString& accessFile, SuiteSchema::TSuiteBase base,
                                          const TImportProgress& progress, const TAccessReadLimits& limits)
{
    const QDir folder = QFileInfo(accessFile).absoluteDir();
    const QString target = folder.filePath(SuiteSchema::DatabaseFileName(base));
    // What imports killed earlier left in the folder goes first.
    RemoveAbandonedImports(folder.path());
    TAccessImportSummary summary;
    summary.Source = accessFile;
    summary.Target = target;
    if (QFileInfo::exists(target)) {
        summary.MadeElsewhere = true;
        return summary;
    }
    if (!QFileInfo(accessFile).isFile())
        throw EAccessError(QStringLiteral("The Access database %1 does not exist").arg(accessFile).toStdString());
    // Names of this import's own, hidden from the folder's listing of databases, marked as this
    // import's while it runs.
    const TImportMark mark = TImportMark::Create(folder.path(), base);
    const TImportFilesRemoval removal{mark};
    const QString database = mark.Database();
    const QString program = AccessReaderProgram();
    TAccessImportSummary read;
    if (program.isEmpty()) {
        qWarning("No ImportAccess program beside this one: %s is read in this process, without a time limit",
                 qPrintable(accessFile));
        read = ImportAccessTables(*TAccessFile::Open(accessFile), database, base, progress);
    } else {
        read = ReadInChild(program, accessFile, base, database, progress, limits);
    }
    read.Source = summary.Source;
    read.Target = summary.Target;
    summary = read;
    // Renaming never replaces: when another program made the database meanwhile, its copy stays.
    if (!QFile::rename(database, target)) {
        if (QFileInfo::exists(target)) {
            summary.MadeElsewhere = true;
            return summary;
        }
        throw EAccessError(QStringLiteral("Cannot rename %1 to %2").arg(database, target).toStdString());
    }
    return summary;
}

int RunAccessReader(const QString& accessFile, const QString& baseName, const QString& outputFile)
{
    try {
        // The program that waits holds the import's mark; so does this process, so that its files
        // stay while it writes them even if that program is gone.
        const std::optional<TImportMark> mark = TImportMark::HoldFor(outputFile);
        const std::optional<SuiteSchema::TSuiteBase> base = SuiteSchema::FindBase(baseName);
        if (!base)
            throw EAccessError(QStringLiteral("%1 is no database of the suite").arg(baseName).toStdString());
        const auto file = TAccessFile::Open(accessFile);
        const TReportingSource source(*file);
        // The database is made beside the mark, whole or not at all.
        TAccessImportSummary summary = ImportAccessTables(source, outputFile, *base, [](const QString& line) {
            std::printf("progress\t%s\n", qPrintable(line));
            std::fflush(stdout);
        });
        summary.Source = accessFile;
        std::printf("summary\t%s\n", summary.ToJson().constData());
        std::fflush(stdout);
        return 0;
    } catch (const std::exception& e) {
        QString why = QString::fromUtf8(e.what());
        why.replace(u'\n', u' ');
        std::printf("error\t%s\n", qPrintable(why));
        std::fflush(stdout);
        return 1;
    }
}
