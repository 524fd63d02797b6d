#pragma once
// A database connection over Qt Sql with parameterised statements only: values are bound to '?'
// placeholders (or :name placeholders with a map) and never pasted into the SQL text. Every
// failure throws EDatabaseError naming the database, the statement and the driver's message.
// A multi-row change runs inside a TTransaction, which rolls back unless committed; nested
// transactions become savepoints.
//
//   TDbConnection db = TDbConnection::Open(ReadLinkFile(linkPath));
//   TTransaction tx(db);
//   db.Execute("DELETE FROM Composition WHERE Material = ?", {id});
//   for (...) db.Execute("INSERT INTO Composition (Material, Element, Part) VALUES (?, ?, ?)", {...});
//   tx.Commit();

#include "DbLink.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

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
    static TDbConnection OpenExisting(const TDbLink& link);

    TDbConnection(TDbConnection&& other) noexcept;
    TDbConnection& operator=(TDbConnection&& other) noexcept;
    TDbConnection(const TDbConnection&) = delete;
    TDbConnection& operator=(const TDbConnection&) = delete;
    ~TDbConnection(); // closes the connection (an open transaction is rolled back by the driver)

    // The Qt connection, for code that works on QSqlDatabase (schema set-up, models).
    QSqlDatabase& Database() { return FDb; }
    const TDbLink& Link() const { return FLink; }
    QString Description() const; // the file or host/database, for messages

    // Runs a statement with positional ('?') or named (':name') parameters. Query returns the
    // positioned-before-first query for reading rows; Execute returns the rows affected.
    QSqlQuery Query(const QString& sql, const QVariantList& params = {});
    QSqlQuery Query(const QString& sql, const QVariantMap& params);
    int Execute(const QString& sql, const QVariantList& params = {});
    int Execute(const QString& sql, const QVariantMap& params);
    // The first column of the first row, or an invalid QVariant when there is no row.
    QVariant Scalar(const QString& sql, const QVariantList& params = {});
    QVariant LastInsertId() const { return FLastInsertId; }

    bool InTransaction() const { return FDepth > 0; }

private:
    friend class TTransaction;
    TDbConnection(QSqlDatabase db, TDbLink link);
    QSqlQuery Run(const QString& sql, const std::function<void(QSqlQuery&)>& bind);
    [[noreturn]] void Fail(const QString& what, const QString& sql, const QString& driverText) const;
    void Begin();
    void Commit();
    void Rollback() noexcept;
    void Close() noexcept;

    QSqlDatabase FDb;
    QString FName; // Qt connection name
    TDbLink FLink;
    QVariant FLastInsertId;
    int FDepth = 0;
};

// A transaction (or a savepoint inside one) that rolls back unless committed.
class TTransaction {
public:
    explicit TTransaction(TDbConnection& connection);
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
