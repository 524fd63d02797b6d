#pragma once
// Access databases (Jet 3 .mdb, Jet 4 .mdb, ACE .accdb) read through libmdb: every table of a file as
// typed rows. A laboratory's existing databases come in this way (AccessImport.h moves them into
// the suite's SQLite databases); nothing here ever writes an Access file.
//
// Values arrive as QVariant by the column's Access type:
//   Yes/No                      bool
//   Byte, Integer, Long Integer qlonglong
//   Single, Double, Decimal     double
//   Currency                    double (the stored count of ten-thousandths, divided)
//   Date/Time                   double: days since 1899-12-30 with the time as the fraction, which is
//                               the Access value itself and the suite's date-time convention
//   Text, Memo                  QString (UTF-8 from the file's code page, or UTF-16 in Jet 4 / ACE)
//   OLE object, Binary          QByteArray
//   Replication ID              QString ("{xxxxxxxx-...}")
// A null value is a null QVariant (Yes/No columns are never null).

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// A file that is no Access database, is damaged, or cannot be read; the message names the file.
class EAccessError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TAccessType { Boolean, Integer, Real, Currency, DateTime, Text, Binary, Guid, Other };

struct TAccessColumn {
    QString Name;
    TAccessType Type = TAccessType::Other;
};

// Rows of named tables: an Access file, or in tests a source made in memory.
class IAccessTableSource {
public:
    virtual ~IAccessTableSource() = default;
    // What messages call the source ("The Access database <file>").
    virtual QString Description() const { return QStringLiteral("The Access database"); }
    // The user tables, in the file's order.
    virtual QStringList Tables() const = 0;
    virtual std::vector<TAccessColumn> Columns(const QString& table) const = 0;
    // Calls row with every row of table in stored order, values in column order.
    virtual void ReadRows(const QString& table, const std::function<void(const std::vector<QVariant>&)>& row) const = 0;
};

class TAccessFile final : public IAccessTableSource {
public:
    // Opens the file for reading (never for writing). EAccessError when it is missing, no Access
    // file, cut short (its length is no whole number of pages), or its catalogue cannot be read
    // whole (damaged, truncated, or encrypted with a password, which libmdb cannot remove: the
    // message says how to remove it). A damaged file can make libmdb loop here or in ReadRows:
    // programs read Access files in a process they can stop (AccessImport.h).
    static std::unique_ptr<TAccessFile> Open(const QString& path);
    ~TAccessFile() override;
    TAccessFile(const TAccessFile&) = delete;
    TAccessFile& operator=(const TAccessFile&) = delete;

    const QString& Path() const { return FPath; }
    QString Description() const override;
    // "Jet 3", "Jet 4", "ACE 12" ...
    QString Format() const;

    QStringList Tables() const override;
    std::vector<TAccessColumn> Columns(const QString& table) const override;
    // EAccessError naming the table when it cannot be read to its end: the rows read must be the
    // number of rows the table states (libmdb takes a page it cannot read for the table's end).
    void ReadRows(const QString& table, const std::function<void(const std::vector<QVariant>&)>& row) const override;

private:
    struct TImpl;
    explicit TAccessFile(QString path, std::unique_ptr<TImpl> impl);
    QString FPath;
    std::unique_ptr<TImpl> FImpl;
};

// The text of how to remove the password of an Access file, for messages.
QString AccessPasswordAdvice();
