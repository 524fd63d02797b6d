// A stand-in for the physical spectrum program (started as "Lumenar") and the instrument spectrum
// program (started as "Wendal") in the modelling run's tests. It reads "CN=<config id>" and
// "AN=<analyzer>" from its arguments and, as GEODRAFT_GENERATOR_MODE says:
//   write (default)  saves the row the real program saves: the Orvellas row of the configuration,
//                    or the AppSpecs row of the configuration and analyzer with the efficiency
//                    text of GEODRAFT_GENERATOR_EFFICIENCIES;
//   nothing          saves nothing and ends with status 0 (the user closed it without saving);
//   fail             saves nothing and ends with status 3;
//   write-fail       saves its row, then ends with status 3;
//   write-kill       saves its row, then kills the program that started it (a run killed midway);
//   write-late       waits GEODRAFT_GENERATOR_DELAY_MS (default 1500) milliseconds, then saves its
//                    row (a program still at work when the run that started it is killed).
// GEODRAFT_GENERATOR_MODE_<program> overrides the mode for one program. The databases are the
// <Base>.sqlite files of GEODRAFT_GENERATOR_DATABASES, or the schemas <base> of the server database
// it names when it is a link file (.udl). Each start appends its program name, arguments and
// process id as one JSON line to GEODRAFT_STANDIN_LOG.

#include "DbConnection.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <cstdio>

#include <csignal>
#include <unistd.h>

namespace {

QString Key(const QStringList& arguments, const QString& key)
{
    for (const QString& a : arguments)
        if (a.startsWith(key + QLatin1Char('=')))
            return a.mid(key.size() + 1);
    return {};
}

TDbConnection Open(const QString& base)
{
    const QString where = qEnvironmentVariable("GEODRAFT_GENERATOR_DATABASES");
    TDbLink link;
    if (where.endsWith(QStringLiteral(".udl"), Qt::CaseInsensitive)) {
        link = ReadLinkFile(where);
        link.Schema = DefaultSchema(base);
    } else {
        link.DataSource = QDir(where).filePath(base + QStringLiteral(".sqlite"));
    }
    return TDbConnection::OpenExisting(link);
}

// The row replaced whole, on a file and on a server alike.
void Replace(TDbConnection& db, const QString& table, const QString& where, const QVariantList& keys,
             const QString& insert, const QVariantList& values)
{
    TTransaction transaction(db);
    db.Execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, where), keys);
    db.Execute(insert, values);
    transaction.Commit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    QString program = QFileInfo(app.arguments().front()).fileName();
    if (program.endsWith(QLatin1String("_En")))
        program.chop(3);

    const QByteArray log = qgetenv("GEODRAFT_STANDIN_LOG");
    if (!log.isEmpty()) {
        QFile file(QString::fromLocal8Bit(log));
        QJsonObject call;
        call[QStringLiteral("program")] = program;
        call[QStringLiteral("arguments")] = QJsonArray::fromStringList(arguments);
        call[QStringLiteral("pid")] = static_cast<qint64>(::getpid());
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(QJsonDocument(call).toJson(QJsonDocument::Compact) + '\n');
    }

    QString mode = qEnvironmentVariable(("GEODRAFT_GENERATOR_MODE_" + program.toUpper()).toLatin1().constData());
    if (mode.isEmpty())
        mode = qEnvironmentVariable("GEODRAFT_GENERATOR_MODE", QStringLiteral("write"));
    if (mode == QLatin1String("nothing"))
        return 0;
    if (mode == QLatin1String("fail"))
        return 3;

    if (mode == QLatin1String("write-late")) {
        bool set = false;
        const int delay = qEnvironmentVariableIntValue("GEODRAFT_GENERATOR_DELAY_MS", &set);
        QThread::msleep(static_cast<unsigned long>(set ? delay : 1500));
    }

    bool ok = false;
    const qint64 config = Key(arguments, QStringLiteral("CN")).toLongLong(&ok);
    if (!ok) {
        std::fprintf(stderr, "%s: no CN= in the arguments\n", qPrintable(program));
        return 2;
    }
    try {
        if (program == QLatin1String("Lumenar")) {
            TDbConnection db = Open(QStringLiteral("OrvellasDB"));
            Replace(db, QStringLiteral("Orvellas"), QStringLiteral("Config_ID = ?"), {config},
                    QStringLiteral("INSERT INTO Orvellas (Config_ID, nPeaks) VALUES (?, 1)"), {config});
        } else {
            const int analyzer = Key(arguments, QStringLiteral("AN")).toInt();
            TDbConnection db = Open(QStringLiteral("AppSpecsDB"));
            Replace(db, QStringLiteral("AppSpecs"), QStringLiteral("Config_ID = ? AND N_Anal = ?"), {config, analyzer},
                    QStringLiteral("INSERT INTO AppSpecs (Config_ID, N_Anal, Efficiencies_txt) VALUES (?, ?, ?)"),
                    {config, analyzer, qEnvironmentVariable("GEODRAFT_GENERATOR_EFFICIENCIES")});
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(program), e.what());
        return 4;
    }
    if (mode == QLatin1String("write-kill"))
        ::kill(::getppid(), SIGKILL);
    return mode == QLatin1String("write-fail") ? 3 : 0;
}
