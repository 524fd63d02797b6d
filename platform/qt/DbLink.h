#pragma once
// Database link files (.udl) beside the programs name the database a program opens:
//   Provider=SQLite;Data Source=<file>            the embedded default; a relative file is taken
//                                                 from the link file's folder
//   Provider=PostgreSQL;Host=...;Port=...;Database=...;Schema=...;User ID=...;Password=...
//                                                 a schema of a server database: one server
//                                                 database holds every suite database, each in its
//                                                 own schema (by default the link's base name in
//                                                 lower case); a Host that starts with '/' is the
//                                                 folder of the server's Unix socket; further
//                                                 items (sslmode=require, passfile=...) go to the
//                                                 client library as they stand; without a
//                                                 Password the client library's password file
//                                                 (~/.pgpass, PGPASSFILE) is used
// The text may be UTF-16LE with byte-order mark or ANSI, may start with the "[oledb]" header and
// ';' comment lines, and holds one connection string of name=value items separated by ';' (names
// without regard to case, values optionally quoted). Access providers (Jet, ACE) are refused with
// a clear error: their databases must be converted to SQLite.

#include <QString>
#include <QStringList>

#include <stdexcept>

class EDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The database a link names is not there (no link file, or no database file behind it).
class EDatabaseMissing : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// The database server does not answer, or the connection to it was lost. Trying again once the
// server is back may succeed; the connection opens itself again at its next statement.
class EDatabaseUnreachable : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

enum class TDbProvider { SQLite, PostgreSQL };

struct TDbLink {
    TDbProvider Provider = TDbProvider::SQLite;
    QString DataSource; // SQLite: absolute file path
    QString Host;       // PostgreSQL
    int Port = 0;       // 0: the driver's default
    QString Database;
    QString Schema;     // PostgreSQL: the schema the suite database lives in (empty: public)
    QString User;
    QString Password;
    QString Options;    // further driver options, passed on as they stand
    QString LinkFile;   // the link file read, if any
};

// Parses a connection string; relative SQLite files are resolved against baseDir.
// EDatabaseError naming the item that is missing or not understood.
TDbLink ParseConnectionString(const QString& text, const QString& baseDir);
// Reads a link file (EDatabaseError naming the file when it cannot be read or parsed). A link that
// holds a password and that others can read is still used, with LinkFileExposure's warning in the
// log (once per file and process).
TDbLink ReadLinkFile(const QString& path);
// The warning for a link file that holds a password and that users other than its owner can read,
// saying how to make it private; empty when the link holds no password or is private.
QString LinkFileExposure(const QString& path, const TDbLink& link);
// The warning for several such links at once (one of them: LinkFileExposure's text), naming each.
QString LinkFilesExposure(const QStringList& paths);

// While one lives on a thread, the warnings of the links read there that others can read are held
// back and told together, in one warning naming every such link, when the outermost ends: a program
// that opens a dozen links at its start, or in one command, warns once.
class TLinkWarnings {
public:
    TLinkWarnings();
    ~TLinkWarnings();
    TLinkWarnings(const TLinkWarnings&) = delete;
    TLinkWarnings& operator=(const TLinkWarnings&) = delete;
};

// Writes a link file in the classic form (UTF-16LE with byte-order mark, "[oledb]" header),
// atomically. A SQLite file inside the link's folder is written relative to it. A link that holds a
// password is readable by its owner only.
void WriteLinkFile(const QString& path, const TDbLink& link);
// The connection string of a link (the form ParseConnectionString reads).
QString ConnectionString(const TDbLink& link, const QString& baseDir = {});
// The same without the password, for messages and logs: a password is never shown.
QString SafeConnectionString(const TDbLink& link, const QString& baseDir = {});
// The schema a PostgreSQL link of that base name uses when it names none: the name in lower case.
QString DefaultSchema(const QString& baseName);

// The link file <baseName>.udl in folder, found without regard to the case of the name; empty
// when there is none.
QString FindLinkFile(const QString& folder, const QString& baseName);
