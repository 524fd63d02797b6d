/*
 * Turns the text of a database link file into a TDbLink and back again. Reading decodes the file,
 * joins its lines into one connection string, splits that into name=value items and checks them
 * per provider; writing builds the items from the link and replaces the file through a temporary
 * one. Failures leave as EDatabaseError. A link read from a file also passes a check of the file's
 * permissions, and its warning is either shown at once or, through a per-thread list and counter,
 * held until the outermost TLinkWarnings on that thread ends.
 */
#include "DbLink.h"

#include "MessageBox.h"
#include "TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QSet>

#include <utility>

namespace {

// Splits "a=1;b='x;y'" into items at ';' outside quotes.
QStringList SplitItems(const QString& text)
{
    // The quote characters stay in the items, since Unquote strips them later and unknown items
    // are kept as written. A quote opens anywhere in an item, and an unclosed one takes the rest
    // of the text, semicolons included, into that item.
    QStringList items;
    QString current;
    QChar quote;
    for (const QChar c : text) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            current += c;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
            current += c;
        } else if (c == u';') {
            items << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // The last item has no ';' after it. Empty text therefore still gives one empty item, which
    // the parser skips.
    items << current;
    return items;
}

// Trims around the quotes first and then takes off one matching pair, so blanks inside quotes
// survive. The size check keeps a lone quote character from counting as both ends of a pair.
QString Unquote(QString v)
{
    v = v.trimmed();
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

// Quotes what the reading side would otherwise change: a ';' would end the item, a double quote
// would open a quoted run in SplitItems, and outer blanks would be trimmed by Unquote. The value
// a;b becomes 'a;b'.
QString Quote(const QString& v)
{
    if (v.contains(u';') || v.contains(u'"') || v.startsWith(u' ') || v.endsWith(u' '))
        return u'\'' + v + u'\'';
    return v;
}

[[noreturn]] void Fail(const QString& message) { throw EDatabaseError(message.toStdString()); }

// The links whose exposure a gathering (TLinkWarnings) of this thread holds back, and how many
// gatherings are open.
thread_local QStringList GatheredLinks;
thread_local int Gatherings = 0;

// The exposure warning of a link file, once per file and process: a program reads its links often.
// Inside a gathering the warning waits for its end, to be told with the others in one message.
void WarnOfExposure(const TDbLink& link)
{
    if (LinkFileExposure(link.LinkFile, link).isEmpty())
        return;
    static QMutex lock;
    static QSet<QString> warned;
    {
        // The set is shared by all threads, hence the lock. The block ends before the message is
        // shown, so other threads that read links do not wait for it.
        const QMutexLocker guard(&lock);
        if (warned.contains(link.LinkFile))
            return;
        warned.insert(link.LinkFile);
    }
    if (Gatherings > 0)
        GatheredLinks << link.LinkFile;
    else
        MessageBox::Warning(QStringLiteral("Database link"), LinkFilesExposure({link.LinkFile}));
}

} // namespace

TDbLink ParseConnectionString(const QString& text, const QString& baseDir)
{
    TDbLink link;
    QString provider;
    QStringList extra;
    for (const QString& item : SplitItems(text)) {
        if (item.trimmed().isEmpty())
            continue;
        // Splits at the first '=', so a value may hold further ones: Password=a=b gives a=b. A
        // known name given twice keeps the later value.
        const qsizetype eq = item.indexOf(u'=');
        if (eq < 0)
            Fail(QStringLiteral("Connection string item \"%1\" has no '='").arg(item.trimmed()));
        const QString name = item.left(eq).trimmed().toLower();
        const QString value = Unquote(item.mid(eq + 1));
        if (name == u"provider")
            provider = value;
        else if (name == u"data source" || name == u"datasource" || name == u"file")
            link.DataSource = value;
        else if (name == u"host" || name == u"server")
            link.Host = value;
        else if (name == u"port") {
            // Only 1 to 65535 passes, so 0 and 70000 are refused like text that is no number. Port
            // 0 in a parsed link thus means that no port was named.
            bool ok = false;
            link.Port = value.toInt(&ok);
            if (!ok || link.Port <= 0 || link.Port > 65535)
                Fail(QStringLiteral("Invalid port \"%1\" in connection string").arg(value));
        } else if (name == u"database" || name == u"initial catalog")
            link.Database = value;
        else if (name == u"schema" || name == u"search path" || name == u"searchpath")
            link.Schema = value;
        else if (name == u"user id" || name == u"user" || name == u"uid")
            link.User = value;
        else if (name == u"password" || name == u"pwd")
            link.Password = value;
        else if (name == u"persist security info")
            continue;
        else
            extra << item.trimmed();
    }
    // An unknown name is no error: its item is kept with its quotes, and ConnectionItems appends
    // it unchanged.
    link.Options = extra.join(u';');
    const QString p = provider.toLower();
    if (p == u"sqlite" || p == u"qsqlite") {
        link.Provider = TDbProvider::SQLite;
        if (link.DataSource.isEmpty())
            Fail(QStringLiteral("SQLite connection string has no Data Source"));
        // With baseDir /data, the source ../db/a.sqlite ends as /db/a.sqlite once cleanPath has
        // resolved the dots. Without a baseDir a relative path stays relative.
        if (QDir::isRelativePath(link.DataSource) && !baseDir.isEmpty())
            link.DataSource = QDir(baseDir).absoluteFilePath(link.DataSource);
        link.DataSource = QDir::cleanPath(link.DataSource);
    } else if (p == u"postgresql" || p == u"qpsql" || p == u"postgres") {
        link.Provider = TDbProvider::PostgreSQL;
        if (link.Database.isEmpty())
            link.Database = link.DataSource;
        if (link.Database.isEmpty())
            Fail(QStringLiteral("PostgreSQL connection string has no Database"));
    } else if (p.startsWith(u"microsoft.jet") || p.startsWith(u"microsoft.ace")) {
        Fail(QStringLiteral("Access databases (provider %1) cannot be linked: put the .mdb or .accdb file in the "
                            "databases folder under its base name and the suite imports it into SQLite (or run "
                            "ImportAccess on the folder), then link the SQLite database with Provider=SQLite")
                 .arg(provider));
    } else if (provider.isEmpty()) {
        Fail(QStringLiteral("Connection string names no Provider"));
    } else {
        Fail(QStringLiteral("Unknown database provider \"%1\"").arg(provider));
    }
    return link;
}

TDbLink ReadLinkFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("Cannot read database link %1: %2").arg(path, file.errorString()));
    // Parser errors do not name the file, so they are caught through the base class of
    // EDatabaseError and thrown again with the path in front. The open failure above stays outside
    // the try because its message has the path already.
    try {
        const TDecodedText decoded = DecodeText(file.readAll(), TTextCodec::DefaultAnsi());
        QString connection;
        for (const QString& raw : decoded.Text.split(u'\n')) {
            const QString line = raw.trimmed();
            if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'['))
                continue;
            // A string spread over lines is joined with ';', so Provider=SQLite and Data
            // Source=a.db on two lines parse as two items. A line that itself ends in ';' leaves
            // an empty item, which the parser skips.
            if (!connection.isEmpty())
                connection += u';';
            connection += line;
        }
        TDbLink link = ParseConnectionString(connection, QFileInfo(path).absolutePath());
        link.LinkFile = QFileInfo(path).absoluteFilePath();
        // Must follow the parsing, which finds the provider. Sales.udl without a Schema item gets
        // the schema sales; completeBaseName cuts just the last suffix, so a.b.udl gives a.b.
        if (link.Provider == TDbProvider::PostgreSQL && link.Schema.isEmpty())
            link.Schema = DefaultSchema(QFileInfo(path).completeBaseName());
        WarnOfExposure(link);
        return link;
    } catch (const std::runtime_error& e) {
        Fail(QStringLiteral("Database link %1: %2").arg(path, QString::fromStdString(e.what())));
    }
}

namespace {

QString ConnectionItems(const TDbLink& link, const QString& baseDir, bool withPassword)
{
    QStringList items;
    if (link.Provider == TDbProvider::SQLite) {
        items << QStringLiteral("Provider=SQLite");
        QString source = link.DataSource;
        // A path that would climb out of baseDir stays as it was: from /data, /data/db/a.sqlite is
        // written as db/a.sqlite, but /other/a.sqlite would become ../other/a.sqlite and is left
        // absolute.
        if (!baseDir.isEmpty()) {
            const QString relative = QDir(baseDir).relativeFilePath(source);
            if (!relative.startsWith(QStringLiteral("..")))
                source = relative;
        }
        items << QStringLiteral("Data Source=") + Quote(source);
    } else {
        items << QStringLiteral("Provider=PostgreSQL");
        if (!link.Host.isEmpty())
            items << QStringLiteral("Host=") + Quote(link.Host);
        if (link.Port > 0)
            items << QStringLiteral("Port=%1").arg(link.Port);
        items << QStringLiteral("Database=") + Quote(link.Database);
        if (!link.Schema.isEmpty())
            items << QStringLiteral("Schema=") + Quote(link.Schema);
        if (!link.User.isEmpty())
            items << QStringLiteral("User ID=") + Quote(link.User);
        if (!link.Password.isEmpty() && withPassword)
            items << QStringLiteral("Password=") + Quote(link.Password);
    }
    if (!link.Options.isEmpty())
        items << link.Options;
    return items.join(u';');
}

} // namespace

QString ConnectionString(const TDbLink& link, const QString& baseDir)
{
    return ConnectionItems(link, baseDir, true);
}

QString SafeConnectionString(const TDbLink& link, const QString& baseDir)
{
    return ConnectionItems(link, baseDir, false);
}

QString DefaultSchema(const QString& baseName)
{
    return baseName.toLower();
}

void WriteLinkFile(const QString& path, const TDbLink& link)
{
    // ReadLinkFile skips both header lines by their first characters, '[' and ';'. The link's own
    // folder is the base for the source path, as it is on reading.
    const QString text = QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n") +
                         ConnectionString(link, QFileInfo(path).absolutePath()) + QStringLiteral("\r\n");
    const QByteArray bytes = EncodeText(text, TTextEncoding::Utf16LE, true, TTextCodec::DefaultAnsi());
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    // The temporary file gets the final permissions before the password is in it.
    if (written && !link.Password.isEmpty())
        written = file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Each step runs only if those before it succeeded. The target is replaced by commit alone, so
    // after a failed or short write an existing link file stays as it was.
    written = written && file.write(bytes) == bytes.size() && file.commit();
    if (!written)
        Fail(QStringLiteral("Cannot write database link %1: %2").arg(path, file.errorString()));
}

QString LinkFileExposure(const QString& path, const TDbLink& link)
{
    if (link.Password.isEmpty() || path.isEmpty())
        return {};
    const QFileDevice::Permissions open = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                          QFileDevice::WriteOther;
    // One read or write bit for group or others is enough: mode 640 gives the warning, 600 gives
    // none.
    if (!(QFile::permissions(path) & open))
        return {};
    return LinkFilesExposure({path});
}

QString LinkFilesExposure(const QStringList& paths)
{
    if (paths.isEmpty())
        return {};
    if (paths.size() == 1)
        return QStringLiteral("The database link %1 holds a password and other users can read it. Make it private "
                              "with: chmod 600 \"%1\" (or keep the password in ~/.pgpass, itself private, and remove it "
                              "from the link).")
            .arg(QDir::toNativeSeparators(paths.front()));
    QStringList shown, quoted;
    for (const QString& path : paths) {
        shown << QDir::toNativeSeparators(path);
        quoted << u'"' + QDir::toNativeSeparators(path) + u'"';
    }
    // Passing both lists to one arg call fills %1 and %2 in a single pass, so a path that contains
    // %2 is not filled in again.
    return QStringLiteral("The database links %1 hold a password and other users can read them. Make them private "
                          "with: chmod 600 %2 (or keep the password in ~/.pgpass, itself private, and remove it from "
                          "the links).")
        .arg(shown.join(QStringLiteral(", ")), quoted.join(u' '));
}

TLinkWarnings::TLinkWarnings()
{
    ++Gatherings;
}

TLinkWarnings::~TLinkWarnings()
{
    // An inner gathering leaves the list to the one around it: with two open, the first to end
    // brings the count from 2 to 1 and returns.
    if (--Gatherings > 0 || GatheredLinks.isEmpty())
        return;
    // The list is emptied before the message is shown, so a later gathering does not tell these
    // links again, even if showing them throws.
    const QStringList links = std::exchange(GatheredLinks, {});
    try {
        MessageBox::Warning(QStringLiteral("Database link"), LinkFilesExposure(links));
    } catch (...) {
        // a warning that cannot be shown must not end the program from a destructor
    }
}

// Tries the exact name first, which needs no directory listing; after that the first file whose
// case-folded name matches wins, so a.udl finds A.UDL. An empty folder means the current
// directory.
QString FindLinkFile(const QString& folder, const QString& baseName)
{
    const QString wanted = (baseName + QStringLiteral(".udl")).toCaseFolded();
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    const QString exact = dir.filePath(baseName + QStringLiteral(".udl"));
    if (QFileInfo(exact).isFile())
        return QFileInfo(exact).absoluteFilePath();
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden))
        if (info.fileName().toCaseFolded() == wanted)
            return info.absoluteFilePath();
    return {};
}
