#include "DbConnection.h"

#include "AnswerWatch.h"

#include <libpq-fe.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QThread>
#include <QUuid>

#include <mutex>
#include <utility>

namespace {

// What a failure means to the user, found from the driver's code and the database's own words
// (the server's client library gives connection failures as text only).
enum class TDbCause { Other, Unreachable, WrongPassword, NoPassword, Locked, Conflict, TimedOut };

const QString& UnreachableText()
{
    static const QString text = QStringLiteral("the server cannot be reached");
    return text;
}

struct TLimitsHeld {
    std::mutex Lock;
    TServerTimeLimits Limits;
};

TLimitsHeld& LimitsHeld()
{
    static TLimitsHeld held;
    return held;
}

// The client library's connection behind a server connection; null for any other.
PGconn* ServerHandle(const QSqlDatabase& db)
{
    const QSqlDriver* driver = db.driver();
    const QVariant handle = driver ? driver->handle() : QVariant();
    // The driver declares the type under the name of the structure behind PGconn.
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

// The server stopped a statement that ran past the statement limit (query_canceled, for that
// reason and not a user's cancel).
bool IsStatementTimeout(const QSqlError& error)
{
    return error.nativeErrorCode() == u"57014" && error.databaseText().contains(u"statement timeout");
}

// The client library gave up opening a connection after its connect timeout.
bool IsConnectTimeout(const QSqlError& error)
{
    return (error.databaseText() + u' ' + error.driverText()).contains(u"timeout expired");
}

bool IsServerGone(const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    // Connection exceptions; the administrator's or a crash's shutdown; a server still starting.
    if (code.startsWith(u"08") || code == u"57P01" || code == u"57P02" || code == u"57P03")
        return true;
    const QString text = (error.databaseText() + u' ' + error.driverText()).toLower();
    static const char* const signs[] = {
        "could not connect", "connection refused", "server closed the connection", "no connection to the server",
        "terminating connection", "connection to server", "timeout expired", "could not translate host name",
        "the database system is shutting down", "the database system is starting up", "connection is bad",
        "ssl connection has been closed unexpectedly", "unable to connect",
    };
    for (const char* sign : signs)
        if (text.contains(QLatin1String(sign)))
            return true;
    return false;
}

// Failures that another writer caused. Server: SQLSTATE serialization_failure, deadlock_detected,
// lock_not_available, unique_violation (a key another writer took first). SQLite: SQLITE_BUSY and
// SQLITE_LOCKED (extended codes keep them in their low byte).
bool IsConflict(TDbProvider provider, const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    if (provider == TDbProvider::PostgreSQL)
        return code == u"40001" || code == u"40P01" || code == u"55P03" || code == u"23505";
    bool ok = false;
    const int value = code.toInt(&ok) & 0xff;
    return ok && (value == 5 || value == 6);
}

QString Quoted(const QString& identifier)
{
    return u'"' + QString(identifier).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

TDbCause CauseOf(TDbProvider provider, const QSqlError& error)
{
    const QString text = (error.databaseText() + u' ' + error.driverText()).toLower();
    if (provider == TDbProvider::PostgreSQL) {
        if (text.contains(u"password authentication failed"))
            return TDbCause::WrongPassword;
        if (text.contains(u"no password supplied"))
            return TDbCause::NoPassword;
        if (IsServerGone(error))
            return TDbCause::Unreachable;
        if (IsStatementTimeout(error))
            return TDbCause::TimedOut;
        return IsConflict(provider, error) ? TDbCause::Conflict : TDbCause::Other;
    }
    return IsConflict(provider, error) ? TDbCause::Locked : TDbCause::Other;
}

// The reason in plain words followed by the database's own; a time limit that struck is named
// instead of the client library's words for it.
QString Reason(const TDbLink& link, TDbCause cause, const QSqlError& error, const TServerTimeLimits& limits,
               bool struck = false)
{
    if (struck)
        return QStringLiteral("%1 (it did not answer within %2)").arg(UnreachableText(), LimitText(limits.Answer));
    QString plain;
    switch (cause) {
    case TDbCause::Unreachable:
        if (IsConnectTimeout(error))
            return QStringLiteral("%1 (it did not answer within %2)").arg(UnreachableText(), LimitText(limits.Connect));
        plain = UnreachableText();
        break;
    case TDbCause::TimedOut:
        return QStringLiteral("the server did not finish the statement within %1").arg(LimitText(limits.Statement));
    case TDbCause::WrongPassword:
        plain = QStringLiteral("the server refused the password of user \"%1\"").arg(link.User);
        break;
    case TDbCause::NoPassword:
        plain = QStringLiteral("no password for user \"%1\": the link gives none and no password file (~/.pgpass, "
                               "or the file PGPASSFILE names) holds one for this server")
                    .arg(link.User);
        break;
    case TDbCause::Locked:
        plain = QStringLiteral("the file is locked by another program writing to it");
        break;
    case TDbCause::Conflict:
        plain = QStringLiteral("another program changed the same rows at the same time");
        break;
    case TDbCause::Other:
        break;
    }
    const QString own = DatabaseErrorText(error);
    if (plain.isEmpty())
        return own.isEmpty() ? QStringLiteral("the database gave no reason") : own;
    return own.isEmpty() ? plain : plain + QStringLiteral(" (") + own + u')';
}

// What a statement would have done, for "Cannot <what> database ...".
QString StatementAction(const QString& sql)
{
    const QString verb = sql.trimmed().section(u' ', 0, 0).toUpper();
    if (verb == u"SELECT" || verb == u"WITH" || verb == u"PRAGMA")
        return QStringLiteral("read");
    if (verb == u"INSERT" || verb == u"UPDATE" || verb == u"DELETE" || verb == u"REPLACE")
        return QStringLiteral("write to");
    if (verb == u"CREATE" || verb == u"ALTER" || verb == u"DROP")
        return QStringLiteral("change the tables of");
    return QStringLiteral("use");
}

// The servers away, each with the number of connections that lost it, and the message of the last
// such failure.
struct TOutages {
    std::mutex Lock;
    QMap<QString, int> Lost;
    QString Message;
};

TOutages& Outages()
{
    static TOutages outages;
    return outages;
}

QString ServerPlace(const TDbLink& link)
{
    return QStringLiteral("%1%2").arg(link.Host.isEmpty() ? QStringLiteral("localhost") : link.Host,
                                      link.Port > 0 ? QStringLiteral(":%1").arg(link.Port) : QString());
}

// A connection lost its server; message: the failure.
void NoteLost(const TDbLink& link, const QString& message)
{
    TOutages& o = Outages();
    const std::lock_guard<std::mutex> lock(o.Lock);
    ++o.Lost[ServerPlace(link)];
    o.Message = message;
}

// A connection that lost its server ended: one fewer waits for it.
void NoteLostEnded(const TDbLink& link)
{
    TOutages& o = Outages();
    const std::lock_guard<std::mutex> lock(o.Lock);
    const auto it = o.Lost.find(ServerPlace(link));
    if (it != o.Lost.end() && --*it <= 0)
        o.Lost.erase(it);
    if (o.Lost.isEmpty())
        o.Message.clear();
}

// A connection to the server opened: it is back, for every connection that lost it (they open
// again at their next statement).
void NoteReached(const TDbLink& link)
{
    if (link.Provider != TDbProvider::PostgreSQL)
        return;
    TOutages& o = Outages();
    const std::lock_guard<std::mutex> lock(o.Lock);
    o.Lost.remove(ServerPlace(link));
    if (o.Lost.isEmpty())
        o.Message.clear();
}

// A failed statement in the database log: when, where, the statement (cut to a readable length),
// the error's code and the reason the message gives. Bound values and the values a server quotes
// in its details are never written.
void LogFailure(const QString& where, const QString& sql, const QSqlError& error, const QString& reason)
{
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    const QString path = DatabaseLogFile();
    if (path.isEmpty())
        return;
    constexpr qint64 kLogLimit = 1 << 20;
    if (QFileInfo(path).size() > kLogLimit) {
        QFile::remove(path + QStringLiteral(".1"));
        QFile::rename(path, path + QStringLiteral(".1"));
    }
    QFile log(path);
    if (!log.open(QIODevice::Append | QIODevice::Text))
        return;
    log.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    constexpr qsizetype kStatementLimit = 2000;
    const QString statement = sql.size() > kStatementLimit ? sql.left(kStatementLimit) + QStringLiteral(" ...") : sql;
    const QString line = QStringLiteral("%1 %2\n  statement: %3\n  error: %4 %5\n")
                             .arg(QDateTime::currentDateTime().toString(Qt::ISODate), where,
                                  statement.isEmpty() ? QStringLiteral("(none)") : statement,
                                  error.nativeErrorCode(), reason);
    log.write(line.toUtf8());
}

} // namespace

void SetServerTimeLimits(const TServerTimeLimits& limits)
{
    TLimitsHeld& held = LimitsHeld();
    const std::lock_guard<std::mutex> lock(held.Lock);
    held.Limits = limits;
}

TServerTimeLimits ServerTimeLimits()
{
    TLimitsHeld& held = LimitsHeld();
    const std::lock_guard<std::mutex> lock(held.Lock);
    return held.Limits;
}

QString LimitText(std::chrono::milliseconds limit)
{
    const auto ms = limit.count();
    return ms % 1000 == 0 ? QStringLiteral("%1 s").arg(ms / 1000)
                          : QStringLiteral("%1 s").arg(static_cast<double>(ms) / 1000.0, 0, 'f', ms % 100 == 0 ? 1 : 3);
}

QString DatabaseErrorText(const QSqlError& error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    // The server's fields after its message (DETAIL, HINT, CONTEXT ..., in the server's language)
    // and the statement's excerpt with its pointer: the connections ask for the message alone
    // (terse errors), and whatever comes in the longer form all the same is cut here. A field runs
    // to the next line that is not one; the driver adds the error code as a line "(23505)".
    static const QRegularExpression field(QStringLiteral("^\\p{Lu}[\\p{Lu} ]*(?: [0-9]+)?:\\s"));
    static const QRegularExpression pointer(QStringLiteral("^\\s*\\^\\s*$"));
    static const QRegularExpression code(QStringLiteral("^\\([0-9A-Z]{5}\\)$"));
    QStringList kept;
    bool inField = false;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (code.match(line.trimmed()).hasMatch())
            kept << line.trimmed();
        else if (i > 0 && (field.match(line).hasMatch() || pointer.match(line).hasMatch()))
            inField = true;
        else if (!inField)
            kept << line;
    }
    text = kept.join(u' ');
    // A data error quotes the value it could not take ("invalid input syntax for type integer:
    // \"16a\"", "value \"99999999999\" is out of range"): the value is left out.
    const QString state = error.nativeErrorCode(); // the server's SQLSTATE, a number on SQLite
    if (state.size() == 5 && state.startsWith(u"22")) {
        static const QRegularExpression quotedValue(QStringLiteral("\"(?:[^\"]|\"\")*\"|'(?:[^']|'')*'|(?:0x[0-9a-fA-F]{2} ?)+"));
        text.replace(quotedValue, QStringLiteral("(value not shown)"));
    }
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.replace(space, QStringLiteral(" ")).trimmed();
}

QString DatabaseLogFile()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    const QString folder = state + QStringLiteral("/gammasuite");
    if (!QDir().mkpath(folder))
        return {};
    return folder + QStringLiteral("/database.log");
}

bool ServerOutage()
{
    TOutages& o = Outages();
    const std::lock_guard<std::mutex> lock(o.Lock);
    return !o.Lost.isEmpty();
}

QString ServerOutageMessage()
{
    TOutages& o = Outages();
    const std::lock_guard<std::mutex> lock(o.Lock);
    return o.Message;
}

bool IsServerOutageText(const QString& text)
{
    return text.contains(UnreachableText());
}

QString ServerStatement(const QString& sql)
{
    QString out;
    out.reserve(sql.size());
    QChar quote;
    for (const QChar c : sql) {
        if (quote.isNull()) {
            if (c == u'\'' || c == u'"')
                quote = c;
            out += c;
        } else if (c == quote) {
            quote = QChar(); // a doubled quote closes and opens again: same result
            out += c;
        } else {
            out += quote == u'"' ? c.toLower() : c;
        }
    }
    return out;
}

TDbConnection::TDbConnection(QSqlDatabase db, TDbLink link, bool owned)
    : FDb(std::move(db)), FName(FDb.connectionName()), FLink(std::move(link)), FOwned(owned),
      FLimits(ServerTimeLimits())
{
}

TDbConnection::TDbConnection(TDbConnection&& other) noexcept
    : FDb(std::move(other.FDb)), FName(std::move(other.FName)), FLink(std::move(other.FLink)),
      FLastInsertId(std::move(other.FLastInsertId)), FDepth(other.FDepth), FOwned(other.FOwned), FLost(other.FLost),
      FStruck(other.FStruck), FLimits(other.FLimits)
{
    other.FFailedQuery = QSqlQuery();
    other.FDb = QSqlDatabase();
    other.FName.clear();
    other.FDepth = 0;
    other.FLost = false;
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
        FOwned = other.FOwned;
        FLost = other.FLost;
        FStruck = other.FStruck;
        FLimits = other.FLimits;
        other.FFailedQuery = QSqlQuery();
        other.FDb = QSqlDatabase();
        other.FName.clear();
        other.FDepth = 0;
        other.FLost = false;
    }
    return *this;
}

TDbConnection::~TDbConnection() { Close(); }

void TDbConnection::Close() noexcept
{
    if (FLost)
        NoteLostEnded(FLink);
    FLost = false;
    if (FName.isEmpty())
        return;
    FFailedQuery = QSqlQuery();
    if (!FOwned) {
        FDb = QSqlDatabase();
        FName.clear();
        return;
    }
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
        connection.Fail(QStringLiteral("open (no database driver for it)"), {}, db.lastError());
    if (sqlite) {
        db.setDatabaseName(link.DataSource);
    } else {
        db.setHostName(link.Host);
        if (link.Port > 0)
            db.setPort(link.Port);
        db.setDatabaseName(link.Database);
        db.setUserName(link.User);
        // Without a password the client library reads its password file (~/.pgpass, PGPASSFILE).
        db.setPassword(link.Password);
    }
    QString options = link.Options;
    // A server that does not answer is told after a while instead of holding the program (the
    // client library takes whole seconds, at least 2).
    if (!sqlite && !options.contains(QStringLiteral("connect_timeout"), Qt::CaseInsensitive)) {
        const auto seconds = std::max<long long>(2, (connection.FLimits.Connect.count() + 999) / 1000);
        options += (options.isEmpty() ? QString() : QStringLiteral(";")) + QStringLiteral("connect_timeout=%1").arg(seconds);
    }
    if (!options.isEmpty())
        db.setConnectOptions(options);
    if (!db.open())
        connection.Fail(QStringLiteral("open"), {}, db.lastError());
    connection.Prepare();
    NoteReached(link);
    return connection;
}

void TDbConnection::Prepare()
{
    if (!IsServer()) {
        Execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    } else {
        // The server's message without its details: those quote the rows (a key's values, a
        // failing row), which neither a message nor the log may hold.
        if (PGconn* handle = ServerHandle(FDb))
            PQsetErrorVerbosity(handle, PQERRORS_TERSE);
        // The suite database's schema first; names it does not hold are not looked up elsewhere.
        Execute(QStringLiteral("SET search_path TO %1").arg(Quoted(Schema())));
        Execute(QStringLiteral("SET client_min_messages TO warning"));
        Execute(QStringLiteral("SET statement_timeout TO %1").arg(FLimits.Statement.count()));
    }
}

bool TDbConnection::Watched(const std::function<bool()>& call)
{
    PGconn* handle = IsServer() ? ServerHandle(FDb) : nullptr;
    if (!handle)
        return call();
    const TAnswerWatch watch(PQsocket(handle), FLimits.Answer);
    const bool done = call();
    if (!watch.Struck())
        return done;
    // The connection is cut: a call that came through just before is kept, and the next statement
    // opens a new connection; one that did not names the limit.
    if (done)
        FLost = true;
    else
        FStruck = true;
    return done;
}

void TDbConnection::OpenAgain()
{
    if (FDepth > 0)
        throw EDatabaseUnreachable(QStringLiteral("Cannot use database %1: %2 (the connection was lost during a "
                                                  "transaction, whose changes were not kept)")
                                       .arg(Description(), UnreachableText())
                                       .toStdString());
    FFailedQuery = QSqlQuery();
    FDb.close();
    if (!FDb.open())
        Fail(QStringLiteral("open"), {}, FDb.lastError());
    FLost = false;
    NoteReached(FLink);
    Prepare();
}

TDbConnection TDbConnection::Wrap(const QSqlDatabase& db)
{
    TDbLink link;
    link.Provider = db.driverName() == u"QPSQL" ? TDbProvider::PostgreSQL : TDbProvider::SQLite;
    if (link.Provider == TDbProvider::SQLite) {
        link.DataSource = db.databaseName();
    } else {
        link.Host = db.hostName();
        link.Port = db.port() > 0 ? db.port() : 0;
        link.Database = db.databaseName();
        link.User = db.userName();
    }
    TDbConnection connection(db, link, false);
    if (link.Provider == TDbProvider::PostgreSQL)
        connection.FLink.Schema = connection.Scalar(QStringLiteral("SELECT current_schema()")).toString();
    return connection;
}

QString TDbConnection::Schema() const
{
    // Kept in lower case like every name on the server (quoted names are folded too).
    return FLink.Schema.isEmpty() ? QStringLiteral("public") : FLink.Schema.toLower();
}

QStringList TDbConnection::Tables()
{
    QStringList names;
    QSqlQuery q = IsServer() ? Query(QStringLiteral("SELECT table_name FROM information_schema.tables "
                                                    "WHERE table_schema = ? AND table_type = 'BASE TABLE'"),
                                     {Schema()})
                             : Query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                    "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"));
    while (q.next())
        names << q.value(0).toString();
    return names;
}

bool TDbConnection::HasTable(const QString& table)
{
    return Tables().contains(table, Qt::CaseInsensitive);
}

QStringList TDbConnection::Columns(const QString& table)
{
    QStringList names;
    if (IsServer()) {
        QSqlQuery q = Query(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = ? "
                                           "AND table_name = ? ORDER BY ordinal_position"),
                            {Schema(), table.toLower()});
        while (q.next())
            names << q.value(0).toString();
    } else {
        const QSqlRecord record = FDb.record(table);
        for (int i = 0; i < record.count(); ++i)
            names << record.fieldName(i);
    }
    return names;
}

bool TDbConnection::HasColumn(const QString& table, const QString& column)
{
    return Columns(table).contains(column, Qt::CaseInsensitive);
}

TDbConnection TDbConnection::OpenExisting(const TDbLink& link)
{
    if (link.Provider != TDbProvider::SQLite) {
        TDbConnection connection = Open(link);
        if (!connection.Scalar(QStringLiteral("SELECT 1 FROM information_schema.schemata WHERE schema_name = ?"),
                               {connection.Schema()})
                 .isValid())
            throw EDatabaseMissing(QStringLiteral("Cannot open database %1: the server database has no schema "
                                                  "\"%2\" (copy a databases folder into it first)")
                                       .arg(connection.Description(), connection.Schema())
                                       .toStdString());
        return connection;
    }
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
    if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        const QSqlError error = probe.lastError();
        throw EDatabaseError(QStringLiteral("Cannot open database %1: %2")
                                 .arg(file, Reason(link, CauseOf(link.Provider, error), error, connection.FLimits))
                                 .toStdString());
    }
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
    const QString database = FLink.Schema.isEmpty() ? FLink.Database : FLink.Database + u'.' + FLink.Schema;
    return QStringLiteral("%1 on the server %2").arg(database, ServerPlace(FLink));
}

void TDbConnection::Fail(const QString& what, const QString& sql, const QSqlError& error)
{
    const bool struck = std::exchange(FStruck, false);
    FGaveUp = struck;
    const TDbCause cause = struck ? TDbCause::Unreachable : CauseOf(FLink.Provider, error);
    const QString reason = Reason(FLink, cause, error, FLimits, struck);
    LogFailure(Description(), sql, error, reason);
    const QString message = QStringLiteral("Cannot %1 database %2: %3").arg(what, Description(), reason);
    if (cause == TDbCause::Unreachable) {
        if (!FLost)
            NoteLost(FLink, message);
        FLost = true;
        throw EDatabaseUnreachable(message.toStdString());
    }
    if (!struck && IsConflict(FLink.Provider, error))
        throw EDatabaseConflict(message.toStdString());
    throw EDatabaseError(message.toStdString());
}

QSqlQuery TDbConnection::Run(const QString& sql, int parameters, const std::function<void(QSqlQuery&)>& bind)
{
    const auto once = [&]() -> QSqlQuery {
        if (FLost)
            OpenAgain();
        FFailedQuery = QSqlQuery();
        QSqlQuery query(FDb);
        if (IsServer() && parameters == 0) {
            // The server prepares queries and changes only: a statement without values (SET,
            // CREATE, ALTER ...) runs as it stands.
            if (!Watched([&] { return query.exec(ServerStatement(sql)); }))
                Fail(StatementAction(sql), sql, query.lastError());
        } else {
            if (!Watched([&] { return query.prepare(IsServer() ? ServerStatement(sql) : sql); }))
                Fail(StatementAction(sql), sql, query.lastError());
            bind(query);
            if (!Watched([&] { return query.exec(); })) {
                // The server refuses to free a prepared statement in a failed transaction: it is
                // freed after the rollback.
                const QSqlError error = query.lastError();
                if (IsServer() && InTransaction())
                    FFailedQuery = std::move(query);
                Fail(StatementAction(sql), sql, error);
            }
        }
        // The server's driver asks for lastval(), an error that would end a transaction: a program
        // that needs the key of a new row on both providers reads it with INSERT ... RETURNING.
        FLastInsertId = IsServer() ? QVariant() : query.lastInsertId();
        return query;
    };
    const bool lostBefore = FLost;
    FGaveUp = false;
    try {
        return once();
    } catch (const EDatabaseUnreachable&) {
        // A server that restarted since this connection's last statement drops the connection, and
        // only the next statement learns it. A read outside a transaction changes nothing: it is
        // repeated once on a new connection. A change is not: it might have been kept. Nor is a
        // read the server did not answer in time: the user would wait twice as long.
        if (lostBefore || FGaveUp || FDepth > 0 || StatementAction(sql) != u"read")
            throw;
    }
    return once();
}

QVariant TDbConnection::Bound(const QVariant& value) const
{
    // The server has no implicit cast between booleans and integers; the tables hold 0/1.
    if (IsServer() && value.typeId() == QMetaType::Bool)
        return value.isNull() ? QVariant(QMetaType::fromType<int>()) : QVariant(value.toBool() ? 1 : 0);
    return value;
}

QSqlQuery TDbConnection::Query(const QString& sql, const QVariantList& params)
{
    return Run(sql, static_cast<int>(params.size()), [&](QSqlQuery& q) {
        for (const QVariant& v : params)
            q.addBindValue(Bound(v));
    });
}

QSqlQuery TDbConnection::Query(const QString& sql, const QVariantMap& params)
{
    return Run(sql, static_cast<int>(params.size()), [&](QSqlQuery& q) {
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            q.bindValue(it.key().startsWith(u':') ? it.key() : u':' + it.key(), Bound(it.value()));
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

void TDbConnection::Begin(bool takeWriteLock)
{
    if (FLost && FDepth == 0)
        OpenAgain();
    if (FDepth == 0 && takeWriteLock && !IsServer()) {
        QSqlQuery begin(FDb);
        if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
            Fail(QStringLiteral("start a transaction on"), QStringLiteral("BEGIN IMMEDIATE"), begin.lastError());
    } else if (FDepth == 0) {
        if (!Watched([&] { return FDb.transaction(); }))
            Fail(QStringLiteral("start a transaction on"), {}, FDb.lastError());
    } else {
        Execute(QStringLiteral("SAVEPOINT suite_sp%1").arg(FDepth));
    }
    ++FDepth;
}

void TDbConnection::Commit()
{
    --FDepth;
    if (FDepth == 0) {
        if (!Watched([&] { return FDb.commit(); })) {
            const QSqlError error = FDb.lastError();
            Watched([&] { return FDb.rollback(); });
            Fail(QStringLiteral("keep the changes in"), QStringLiteral("COMMIT"), error);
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
    if (FLost) {
        // The server dropped the transaction with the connection: nothing is left to undo.
        FFailedQuery = QSqlQuery();
        return;
    }
    if (FDepth == 0) {
        if (!Watched([&] { return FDb.rollback(); }))
            qWarning().noquote() << "Rollback failed on" << Description() << ":" << DatabaseErrorText(FDb.lastError());
        FFailedQuery = QSqlQuery();
        return;
    }
    // Undo the savepoint's work and drop it; the enclosing transaction goes on.
    for (const QString& sql : {QStringLiteral("ROLLBACK TO SAVEPOINT suite_sp%1").arg(FDepth),
                               QStringLiteral("RELEASE SAVEPOINT suite_sp%1").arg(FDepth)}) {
        QSqlQuery q(FDb);
        if (!Watched([&] { return q.exec(sql); }))
            qWarning().noquote() << "Rollback failed on" << Description() << ":" << DatabaseErrorText(q.lastError());
    }
    FFailedQuery = QSqlQuery();
}

TTransaction::TTransaction(TDbConnection& connection, TPurpose purpose)
    : FConnection(connection), FLevel(connection.FDepth)
{
    FConnection.Begin(purpose == Write);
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

void SaveWithRetries(TDbConnection& db, const std::function<void()>& save, int attempts)
{
    if (db.InTransaction()) {
        TTransaction transaction(db);
        save();
        transaction.Commit();
        return;
    }
    for (int attempt = 1;; ++attempt) {
        try {
            TTransaction transaction(db, TTransaction::Write);
            save();
            transaction.Commit();
            return;
        } catch (const EDatabaseConflict& e) {
            if (attempt >= attempts)
                throw EDatabaseError(QStringLiteral("Cannot save into %1 after %2 attempts, other programs were "
                                                    "writing to it: %3")
                                         .arg(db.Description())
                                         .arg(attempts)
                                         .arg(QString::fromStdString(e.what()))
                                         .toStdString());
        }
        // Writers that met each other wait different, growing times before the next attempt.
        QThread::msleep(static_cast<unsigned long>(20 * attempt + QUuid::createUuid().data1 % 30));
    }
}
