#pragma once
// A database connection over Qt Sql with parameterised statements only: values are bound to '?'
// placeholders (or :name placeholders with a map) and never pasted into the SQL text. Every
// failure throws EDatabaseError saying what could not be done (open, read, write, change), with
// the database, its place (the file's folder, or the server) and the reason in plain words
// followed by the database's own text; the statement itself goes to the database log only
// (DatabaseLogFile), never into a message. A server that does not answer or a connection that was
// lost throws EDatabaseUnreachable, and the connection opens itself again at its next statement
// outside a transaction, so that a program works on once the server is back. No call waits on a
// server longer than the process's time limits (TServerTimeLimits), and the message of one that
// strikes names the limit.
// A multi-row change runs inside a TTransaction, which rolls back unless committed; nested
// transactions become savepoints.
//
// The same statements run on SQLite files and on a PostgreSQL server. On the server every suite
// table and column name is kept in lower case (the server folds unquoted names that way), so a
// statement may write names in any letter case, quoted or not: quoted names are folded before the
// statement goes to the server. Booleans are stored as 0/1 integers on both, and bound bool values
// become 0/1. Rows of a table come back in the order written with ORDER BY rowid on both (an
// explicit column of that name on the server, SQLite's own row number in a file).
//
//   TDbConnection db = TDbConnection::Open(ReadLinkFile(linkPath));
//   TTransaction tx(db);
//   db.Execute("DELETE FROM Composition WHERE Material = ?", {id});
//   for (...) db.Execute("INSERT INTO Composition (Material, Element, Part) VALUES (?, ?, ?)", {...});
//   tx.Commit();

#include "DbLink.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <functional>

// How long the suite waits for a database server. The server ends a statement that runs past the
// statement limit itself; a server that does not answer at all (its processes stopped, its
// machine gone) is given up on the client's side after the answer limit, which is therefore the
// longer. A program that copies whole databases allows minutes; a window's reads and saves want
// an answer sooner: these defaults.
struct TServerTimeLimits {
    std::chrono::milliseconds Connect{10000};   // to open a connection (each address of the server)
    std::chrono::milliseconds Statement{30000}; // for one statement on the server
    std::chrono::milliseconds Answer{40000};    // for the server's answer to one call
};
// The limits of the server connections this process opens from now on.
void SetServerTimeLimits(const TServerTimeLimits& limits);
TServerTimeLimits ServerTimeLimits();
// A time limit in words: "30 s", "1.5 s".
QString LimitText(std::chrono::milliseconds limit);

// A statement that met another writer: a locked database, a serialisation failure, a deadlock or a
// key another writer took first. Repeating the whole transaction may succeed.
class EDatabaseConflict : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

class TDbConnection {
public:
    // Opens the linked database (a SQLite file is created when missing; its folder must exist).
    // SQLite connections enforce foreign keys.
    static TDbConnection Open(const TDbLink& link);
    static TDbConnection OpenSQLite(const QString& file);
    // Opens a database that must already be there, as a program reaching a user's database through
    // its link does: nothing is ever created. A SQLite file that is missing (EDatabaseMissing), not
    // a file, empty or not a SQLite database, and a database that is locked or damaged, are refused
    // with EDatabaseError naming the file and the reason.
    // A server database must hold the link's schema (EDatabaseMissing otherwise).
    static TDbConnection OpenExisting(const TDbLink& link);
    // Works on a connection the caller opened and keeps (it is not closed here); the provider
    // follows its driver, and the schema of a server connection is its current one.
    static TDbConnection Wrap(const QSqlDatabase& db);

    TDbConnection(TDbConnection&& other) noexcept;
    TDbConnection& operator=(TDbConnection&& other) noexcept;
    TDbConnection(const TDbConnection&) = delete;
    TDbConnection& operator=(const TDbConnection&) = delete;
    ~TDbConnection(); // closes the connection (an open transaction is rolled back by the driver)

    // The Qt connection, for code that works on QSqlDatabase (schema set-up, models).
    QSqlDatabase& Database() { return FDb; }
    const TDbLink& Link() const { return FLink; }
    // For messages (no password): the file, or "database.schema on the server host:port".
    QString Description() const;
    TDbProvider Provider() const { return FLink.Provider; }
    bool IsServer() const { return FLink.Provider == TDbProvider::PostgreSQL; }
    // The server schema the suite's tables live in ("public" when the link names none).
    QString Schema() const;

    // The catalogue: the tables of the database (its schema on a server) and a table's columns,
    // in the letter case the database keeps them.
    QStringList Tables();
    bool HasTable(const QString& table);
    QStringList Columns(const QString& table);
    bool HasColumn(const QString& table, const QString& column);

    // Runs a statement with positional ('?') or named (':name') parameters. Query returns the
    // positioned-before-first query for reading rows; Execute returns the rows affected.
    QSqlQuery Query(const QString& sql, const QVariantList& params = {});
    QSqlQuery Query(const QString& sql, const QVariantMap& params);
    int Execute(const QString& sql, const QVariantList& params = {});
    int Execute(const QString& sql, const QVariantMap& params);
    // The first column of the first row, or an invalid QVariant when there is no row.
    QVariant Scalar(const QString& sql, const QVariantList& params = {});
    // SQLite only (invalid on a server): INSERT ... RETURNING gives the key on both.
    QVariant LastInsertId() const { return FLastInsertId; }

    bool InTransaction() const { return FDepth > 0; }
    // The server went away under this connection: the next statement outside a transaction opens
    // it again.
    bool Lost() const { return FLost; }

private:
    friend class TTransaction;
    TDbConnection(QSqlDatabase db, TDbLink link, bool owned = true);
    QSqlQuery Run(const QString& sql, int parameters, const std::function<void(QSqlQuery&)>& bind);
    // Runs a call that waits for the server under the answer limit (see TServerTimeLimits): its
    // result, false when the limit struck (the connection is then cut and marked lost).
    bool Watched(const std::function<bool()>& call);
    // Throws the error for what could not be done ("open", "read" ...); the statement goes to the
    // log. A lost server marks the connection for opening again.
    [[noreturn]] void Fail(const QString& what, const QString& sql, const QSqlError& error);
    void OpenAgain();
    void Prepare(); // what every new session needs: foreign keys, the schema's search path
    QVariant Bound(const QVariant& value) const;
    void Begin(bool takeWriteLock);
    void Commit();
    void Rollback() noexcept;
    void Close() noexcept;

    QSqlDatabase FDb;
    QString FName; // Qt connection name
    TDbLink FLink;
    QVariant FLastInsertId;
    int FDepth = 0;
    bool FOwned = true;
    bool FLost = false;
    bool FStruck = false; // the answer limit ended the last call: its failure names the limit
    bool FGaveUp = false; // the last failure was such a call
    TServerTimeLimits FLimits;
    QSqlQuery FFailedQuery; // a failed statement of a server transaction, freed after the rollback
};

// The file the database layer writes failed statements to, with the database and its own words
// (never bound values, nor the row values a server quotes in its details):
// $XDG_STATE_HOME/gammasuite/database.log (~/.local/state without it), kept to a bounded size.
QString DatabaseLogFile();

// The database's own words of an error on one line, without anything that quotes the rows: the
// server's DETAIL and CONTEXT lines (a key's values, a failing row), the statement's excerpt, and
// the values a data error quotes. Messages and the database log give this text only.
QString DatabaseErrorText(const QSqlError& error);

// Whether a connection of this process lost its server (and has not reached it again since).
// Windows skip the refreshes they make on their own (on activation, on a timer) while it holds, so
// that a server that went away costs one message and no loop of them; the user's next command
// tries the server again.
bool ServerOutage();
// The message of the failure that noted the outage (empty when none).
QString ServerOutageMessage();
// Whether a message text tells that a database server cannot be reached.
bool IsServerOutageText(const QString& text);

// The statement as the server gets it: names in double quotes folded to lower case (string
// literals left as they are).
QString ServerStatement(const QString& sql);

// Runs save in a transaction and commits it. A save that meets another writer (EDatabaseConflict)
// is rolled back and repeated, after a growing wait, up to attempts times; then EDatabaseError
// says which database and why. Inside a transaction the caller opened nothing can be repeated:
// save then runs once in a savepoint. The caller keeps its data: save must only write it.
void SaveWithRetries(TDbConnection& db, const std::function<void()>& save, int attempts = 8);

// A transaction (or a savepoint inside one) that rolls back unless committed. A Write transaction
// is one that will write: on a SQLite file it takes the write lock when it begins, so that two
// writers that read before they write wait for each other (the file's busy wait) instead of one
// failing on its first write. A Plain one takes the lock at its first write; on a server and for a
// savepoint the two are the same.
class TTransaction {
public:
    enum TPurpose { Plain, Write };

    explicit TTransaction(TDbConnection& connection, TPurpose purpose = Plain);
    ~TTransaction();
    TTransaction(const TTransaction&) = delete;
    TTransaction& operator=(const TTransaction&) = delete;

    void Commit(); // EDatabaseError when the database refuses; the change is then rolled back
    void Rollback();

private:
    TDbConnection& FConnection;
    int FLevel;
    bool FOpen = true;
};
