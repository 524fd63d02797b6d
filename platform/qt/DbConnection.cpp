#include "DbConnection.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QUuid>

TDbConnection::TDbConnection(QSqlDatabase db, TDbLink link)
    : FDb(std::move(db)), FName(FDb.connectionName()), FLink(std::move(link))
{
}

TDbConnection::TDbConnection(TDbConnection&& other) noexcept
    : FDb(std::move(other.FDb)), FName(std::move(other.FName)), FLink(std::move(other.FLink)),
      FLastInsertId(std::move(other.FLastInsertId)), FDepth(other.FDepth)
{
    other.FDb = QSqlDatabase();
    other.FName.clear();
    other.FDepth = 0;
}

TDbConnection& TDbConnection::operator=(TDbConnection&& other) noexcept
{
    if (this != &other) {
        Close();
        FDb = std::move(other.FDb);
        FName = std::move(other.FName);
        FLink = std::move(other.FLink);
        FLastInsertId = std::move(other.FLastInsertId);
        FDepth = other.FDepth;
        other.FDb = QSqlDatabase();
        other.FName.clear();
        other.FDepth = 0;
    }
    return *this;
}

TDbConnection::~TDbConnection() { Close(); }

void TDbConnection::Close() noexcept
{
    if (FName.isEmpty())
        return;
    FDb.close();
    FDb = QSqlDatabase(); // the last handle must go before the connection is removed
    QSqlDatabase::removeDatabase(FName);
    FName.clear();
}

TDbConnection TDbConnection::Open(const TDbLink& link)
{
    const QString name = QStringLiteral("suite-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const bool sqlite = link.Provider == TDbProvider::SQLite;
    if (sqlite && !QFileInfo(link.DataSource).absoluteDir().exists())
        throw EDatabaseError(("Cannot open database " + link.DataSource + ": its folder does not exist").toStdString());
    TDbConnection connection(
        QSqlDatabase::addDatabase(sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name), link);
    QSqlDatabase& db = connection.FDb;
    if (!db.isValid())
        connection.Fail(QStringLiteral("Database driver not available"), {}, db.lastError().text());
    if (sqlite) {
        db.setDatabaseName(link.DataSource);
    } else {
        db.setHostName(link.Host);
        if (link.Port > 0)
            db.setPort(link.Port);
        db.setDatabaseName(link.Database);
        db.setUserName(link.User);
        db.setPassword(link.Password);
    }
    if (!link.Options.isEmpty())
        db.setConnectOptions(link.Options);
    if (!db.open())
        connection.Fail(QStringLiteral("Cannot open database"), {}, db.lastError().text());
    if (sqlite)
        connection.Execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    return connection;
}

TDbConnection TDbConnection::OpenExisting(const TDbLink& link)
{
    if (link.Provider != TDbProvider::SQLite)
        return Open(link);
    const QString& file = link.DataSource;
    const auto refuse = [&file](const char* reason) {
        return QStringLiteral("Cannot open database %1: %2").arg(file, QString::fromUtf8(reason)).toStdString();
    };
    const QFileInfo info(file);
    if (!info.exists())
        throw EDatabaseMissing(refuse("the file does not exist"));
    if (!info.isFile())
        throw EDatabaseError(refuse("it is not a file"));
    if (info.size() == 0)
        throw EDatabaseError(refuse("the file is empty"));
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw EDatabaseError(
            QStringLiteral("Cannot open database %1: %2").arg(file, f.errorString()).toStdString());
    // Every SQLite database file starts with this header; anything else would be taken by the
    // driver as a new database.
    static const QByteArray header("SQLite format 3\0", 16);
    if (f.read(header.size()) != header)
        throw EDatabaseError(refuse("the file is not a SQLite database"));
    f.close();
    TDbConnection connection = Open(link);
    // The first read of the schema meets a damaged file or a lock held by another program.
    QSqlQuery probe(connection.FDb);
    if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
        throw EDatabaseError(QStringLiteral("Cannot open database %1: %2")
                                 .arg(file, probe.lastError().databaseText().trimmed().isEmpty()
                                                ? probe.lastError().text().trimmed()
                                                : probe.lastError().databaseText().trimmed())
                                 .toStdString());
    return connection;
}

TDbConnection TDbConnection::OpenSQLite(const QString& file)
{
    TDbLink link;
    link.Provider = TDbProvider::SQLite;
    link.DataSource = QFileInfo(file).absoluteFilePath();
    return Open(link);
}

QString TDbConnection::Description() const
{
    if (FLink.Provider == TDbProvider::SQLite)
        return FLink.DataSource;
    return QStringLiteral("%1/%2").arg(FLink.Host.isEmpty() ? QStringLiteral("localhost") : FLink.Host,
                                       FLink.Database);
}

void TDbConnection::Fail(const QString& what, const QString& sql, const QString& driverText) const
{
    QString message = QStringLiteral("%1 (%2)").arg(what, Description());
    if (!sql.isEmpty())
        message += QStringLiteral(": ") + sql;
    if (!driverText.trimmed().isEmpty())
        message += QStringLiteral(": ") + driverText.trimmed();
    throw EDatabaseError(message.toStdString());
}

QSqlQuery TDbConnection::Run(const QString& sql, const std::function<void(QSqlQuery&)>& bind)
{
    QSqlQuery query(FDb);
    if (!query.prepare(sql))
        Fail(QStringLiteral("Invalid statement"), sql, query.lastError().text());
    bind(query);
    if (!query.exec())
        Fail(QStringLiteral("Statement failed"), sql, query.lastError().text());
    FLastInsertId = query.lastInsertId();
    return query;
}

QSqlQuery TDbConnection::Query(const QString& sql, const QVariantList& params)
{
    return Run(sql, [&](QSqlQuery& q) {
        for (const QVariant& v : params)
            q.addBindValue(v);
    });
}

QSqlQuery TDbConnection::Query(const QString& sql, const QVariantMap& params)
{
    return Run(sql, [&](QSqlQuery& q) {
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            q.bindValue(it.key().startsWith(u':') ? it.key() : u':' + it.key(), it.value());
    });
}

int TDbConnection::Execute(const QString& sql, const QVariantList& params)
{
    return Query(sql, params).numRowsAffected();
}

int TDbConnection::Execute(const QString& sql, const QVariantMap& params)
{
    return Query(sql, params).numRowsAffected();
}

QVariant TDbConnection::Scalar(const QString& sql, const QVariantList& params)
{
    QSqlQuery q = Query(sql, params);
    return q.next() ? q.value(0) : QVariant();
}

void TDbConnection::Begin()
{
    if (FDepth == 0) {
        if (!FDb.transaction())
            Fail(QStringLiteral("Cannot start a transaction"), {}, FDb.lastError().text());
    } else {
        Execute(QStringLiteral("SAVEPOINT suite_sp%1").arg(FDepth));
    }
    ++FDepth;
}

void TDbConnection::Commit()
{
    --FDepth;
    if (FDepth == 0) {
        if (!FDb.commit()) {
            const QString error = FDb.lastError().text();
            FDb.rollback();
            Fail(QStringLiteral("Cannot commit the transaction"), {}, error);
        }
    } else {
        try {
            Execute(QStringLiteral("RELEASE SAVEPOINT suite_sp%1").arg(FDepth));
        } catch (...) {
            ++FDepth;
            Rollback();
            throw;
        }
    }
}

void TDbConnection::Rollback() noexcept
{
    --FDepth;
    if (FDepth == 0) {
        if (!FDb.rollback())
            qWarning().noquote() << "Rollback failed on" << Description() << ":" << FDb.lastError().text();
        return;
    }
    // Undo the savepoint's work and drop it; the enclosing transaction goes on.
    for (const QString& sql : {QStringLiteral("ROLLBACK TO SAVEPOINT suite_sp%1").arg(FDepth),
                               QStringLiteral("RELEASE SAVEPOINT suite_sp%1").arg(FDepth)}) {
        QSqlQuery q(FDb);
        if (!q.exec(sql))
            qWarning().noquote() << "Rollback failed on" << Description() << ":" << q.lastError().text();
    }
}

TTransaction::TTransaction(TDbConnection& connection) : FConnection(connection), FLevel(connection.FDepth)
{
    FConnection.Begin();
}

TTransaction::~TTransaction()
{
    if (FOpen)
        FConnection.Rollback();
}

void TTransaction::Commit()
{
    if (!FOpen)
        throw EDatabaseError("Transaction already finished");
    if (FConnection.FDepth != FLevel + 1)
        throw EDatabaseError("Transaction committed while an inner one is still open");
    FOpen = false;
    FConnection.Commit();
}

void TTransaction::Rollback()
{
    if (!FOpen)
        return;
    FOpen = false;
    FConnection.Rollback();
}
