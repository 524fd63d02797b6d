/*
 * Reads an Access database through libmdb and hands its tables out as typed rows. Open checks the
 * file in steps, from header to page count to catalogue, and gives out an object only when they
 * all pass. From then on the libmdb handle in TImpl is the shared state: Columns and ReadRows each
 * look the table up anew through TImpl::Table and free its definition when they end. ReadRows
 * binds one buffer per column, fetches row after row and turns the values into QVariants, through
 * RawValue or, for OLE objects, through a separate read.
 */
#include "AccessFile.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <mdbtools.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Text and memo values up to this many bytes of UTF-8 (a memo holds at most 65535 characters).
constexpr int BindSize = 256 * 1024;

// The integer widths share one type because RawValue widens them all to qlonglong; a type added
// here needs a matching case there, or its value arrives as a QByteArray.
TAccessType TypeOf(int mdbType)
{
    switch (mdbType) {
    case MDB_BOOL: return TAccessType::Boolean;
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT: return TAccessType::Integer;
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_NUMERIC: return TAccessType::Real;
    case MDB_MONEY: return TAccessType::Currency;
    case MDB_DATETIME: return TAccessType::DateTime;
    case MDB_TEXT:
    case MDB_MEMO: return TAccessType::Text;
    case MDB_OLE:
    case MDB_BINARY: return TAccessType::Binary;
    case MDB_REPID: return TAccessType::Guid;
    default: return TAccessType::Other;
    }
}

// The Windows code page of a Jet 3 file as iconv names it; Jet 4 and ACE keep text in UTF-16.
QByteArray IconvCodePage(unsigned codePage)
{
    // A file that states no code page is read as Western European; 1251 gives "CP1251".
    if (codePage == 0 || codePage == 1252)
        return "CP1252";
    return "CP" + QByteArray::number(codePage);
}

// A table definition read for one use, freed with it; a table that cannot be read is refused.
struct TTableDef {
    MdbTableDef* Def = nullptr;
    TTableDef(MdbCatalogEntry* entry, const QString& path, const QString& table) : Def(mdb_read_table(entry))
    {
        // A throw from the constructor skips the destructor, which is right here as there is no
        // definition to free yet.
        if (!Def)
            throw EAccessError(QStringLiteral("Cannot read the table %1 of the Access database %2: it is damaged or truncated")
                                   .arg(table, path)
                                   .toStdString());
        // Fills Def->columns, which Column indexes from 0; without this call there would be no
        // columns to look up.
        mdb_read_columns(Def);
    }
    ~TTableDef() { mdb_free_tabledef(Def); }
    // A copy would free the same definition twice. Table can still return one by value, since its
    // return statement builds the object directly in the caller's variable.
    TTableDef(const TTableDef&) = delete;
    TTableDef& operator=(const TTableDef&) = delete;
    MdbColumn* Column(unsigned i) const { return static_cast<MdbColumn*>(g_ptr_array_index(Def->columns, i)); }
};

} // namespace

QString AccessPasswordAdvice()
{
    return QStringLiteral("If the file is protected by a password, open it in Microsoft Access with the password "
                          "(File > Open > Open Exclusive), remove the password (File > Info > Decrypt Database), "
                          "save it and import it again.");
}

struct TAccessFile::TImpl {
    MdbHandle* Mdb = nullptr;
    // Also runs when Open throws after mdb_open, so a refused file does not stay open.
    ~TImpl()
    {
        if (Mdb)
            mdb_close(Mdb);
    }

    // The user tables of the catalogue, in the file's order.
    std::vector<MdbCatalogEntry*> UserTables() const
    {
        // The entries belong to the handle's catalogue: the pointers hold only while Mdb is open,
        // and the list is empty until mdb_read_catalog has run.
        std::vector<MdbCatalogEntry*> tables;
        for (unsigned i = 0; i < Mdb->num_catalog; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(Mdb->catalog, i));
            if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry))
                tables.push_back(entry);
        }
        return tables;
    }

    TTableDef Table(const QString& path, const QString& table) const
    {
        // The name must match exactly, case included, so callers pass a name as Tables gave it.
        for (MdbCatalogEntry* entry : UserTables())
            if (QString::fromUtf8(entry->object_name) == table)
                return TTableDef(entry, path, table);
        throw EAccessError(QStringLiteral("%1 has no table %2").arg(path, table).toStdString());
    }
};

TAccessFile::TAccessFile(QString path, std::unique_ptr<TImpl> impl) : FPath(std::move(path)), FImpl(std::move(impl)) {}
TAccessFile::~TAccessFile() = default;

std::unique_ptr<TAccessFile> TAccessFile::Open(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw EAccessError(QStringLiteral("The Access database %1 does not exist").arg(path).toStdString());
    if (!info.isFile())
        throw EAccessError(QStringLiteral("The Access database %1 is not a file").arg(path).toStdString());
    // libmdb takes anything for a database whose header it can read: refuse what is plainly not one.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EAccessError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()).toStdString());
    // The signature is the 15 characters from offset 4; a file shorter than 32 bytes is refused
    // before it is compared.
    const QByteArray head = file.read(32);
    file.close();
    if (head.size() < 32 || !(head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB"))
        throw EAccessError(QStringLiteral("%1 is not an Access database (no Jet or ACE header)").arg(path).toStdString());

    auto impl = std::make_unique<TImpl>();
    // From here on impl owns the handle, and each throw below closes it.
    impl->Mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!impl->Mdb)
        throw EAccessError(QStringLiteral("Cannot open the Access database %1: it is damaged or truncated").arg(path).toStdString());
    MdbHandle* mdb = impl->Mdb;
    if (IS_JET3(mdb)) {
        // Jet 3 keeps text in the file's code page: convert from that one, not libmdb's default.
        mdb_iconv_close(mdb);
        // libmdb takes the character set from this environment variable when mdb_iconv_init runs,
        // so it is set just for that call. It belongs to the whole process, hence the old value
        // goes back at once; a null result means it was not set, and it is then removed again.
        const QByteArray old = qgetenv("MDB_JET3_CHARSET");
        qputenv("MDB_JET3_CHARSET", IconvCodePage(mdb->f->code_page));
        mdb_iconv_init(mdb);
        if (old.isNull())
            qunsetenv("MDB_JET3_CHARSET");
        else
            qputenv("MDB_JET3_CHARSET", old);
    }
    // An Access file is made of whole pages: a shorter last one is a file cut short, whose missing
    // pages libmdb would take for the end of a table.
    const qint64 pageSize = mdb->fmt->pg_size;
    if (pageSize <= 0 || info.size() % pageSize != 0 || info.size() < 3 * pageSize)
        throw EAccessError(QStringLiteral("The Access database %1 is truncated: its %2 bytes are no whole number of "
                                          "%3-byte pages")
                               .arg(path)
                               .arg(info.size())
                               .arg(pageSize)
                               .toStdString());
    // Must equal the size of the buffers that ReadRows binds, as libmdb fills each of them up to
    // this limit.
    mdb_set_bind_size(mdb, BindSize);
    // Makes libmdb write Yes/No values as "1" and "0", which RawValue relies on.
    mdb_set_boolean_fmt_numbers(mdb);
    if (!mdb_read_catalog(mdb, MDB_TABLE))
        throw EAccessError(QStringLiteral("Cannot read the tables of the Access database %1: it is damaged, truncated or "
                                          "encrypted. %2")
                               .arg(path, AccessPasswordAdvice())
                               .toStdString());
    // libmdb takes a catalogue page it cannot read for the catalogue's end: count its rows against
    // the number the catalogue states.
    MdbCatalogEntry objects{};
    // The catalogue is itself a table, but reading it needs an entry, so one is made by hand. The
    // zeroed struct and the size less one keep the copied name terminated.
    objects.mdb = mdb;
    objects.object_type = MDB_TABLE;
    objects.table_pg = 2;
    std::strncpy(objects.object_name, "MSysObjects", sizeof objects.object_name - 1);
    {
        // The inner block frees the definition while both the handle and the entry it was read
        // from still exist.
        const TTableDef catalogue(&objects, path, QStringLiteral("MSysObjects"));
        mdb_rewind_table(catalogue.Def);
        unsigned read = 0;
        // Goes at most one row past the stated number: with 10 stated, an 11th row ends the loop
        // with read = 11. That shows a surplus and also stops a page chain that runs in a circle.
        while (read <= catalogue.Def->num_rows && mdb_fetch_row(catalogue.Def))
            ++read;
        if (read != catalogue.Def->num_rows)
            throw EAccessError(QStringLiteral("The Access database %1 is damaged or truncated: its catalogue states %2 "
                                              "objects, %3 could be read")
                                   .arg(path)
                                   .arg(catalogue.Def->num_rows)
                                   .arg(read)
                                   .toStdString());
    }
    // The constructor is private, which std::make_unique could not call.
    return std::unique_ptr<TAccessFile>(new TAccessFile(path, std::move(impl)));
}

QString TAccessFile::Description() const
{
    return QStringLiteral("The Access database %1").arg(FPath);
}

QString TAccessFile::Format() const
{
    // Any version other than Jet 3 and Jet 4 is given as ACE, without a number.
    switch (FImpl->Mdb->f->jet_version) {
    case MDB_VER_JET3: return QStringLiteral("Jet 3");
    case MDB_VER_JET4: return QStringLiteral("Jet 4");
    default: return QStringLiteral("ACE");
    }
}

QStringList TAccessFile::Tables() const
{
    QStringList tables;
    for (MdbCatalogEntry* entry : FImpl->UserTables())
        tables << QString::fromUtf8(entry->object_name);
    return tables;
}

namespace {

// Takes one value of the row just fetched. Numbers and dates are decoded from the bytes in the
// handle's page buffer, which avoids rounding through text; the other types use the text or bytes
// libmdb put into the bound buffer. It must run before the next fetch, which replaces both.
QVariant RawValue(MdbHandle* mdb, const MdbColumn* col, const QByteArray& bound, int boundLength)
{
    const unsigned char* page = reinterpret_cast<const unsigned char*>(mdb->pg_buf);
    const int start = col->cur_value_start;
    const int length = col->cur_value_len;
    switch (col->col_type) {
    case MDB_BOOL: return QVariant(bound.startsWith('1'));
    case MDB_BYTE: return length == 0 ? QVariant() : QVariant(qlonglong{page[start]});
    case MDB_INT: return length == 0 ? QVariant() : QVariant(qlonglong{qFromLittleEndian<qint16>(page + start)});
    case MDB_LONGINT: return length == 0 ? QVariant() : QVariant(qlonglong{qFromLittleEndian<qint32>(page + start)});
    case MDB_FLOAT: return length == 0 ? QVariant() : QVariant(double{qFromLittleEndian<float>(page + start)});
    case MDB_DOUBLE:
    case MDB_DATETIME: return length == 0 ? QVariant() : QVariant(qFromLittleEndian<double>(page + start));
    case MDB_MONEY:
        // Currency is a 64-bit count of ten-thousandths: 125000 becomes 12.5.
        return length == 0 ? QVariant() : QVariant(static_cast<double>(qFromLittleEndian<qint64>(page + start)) / 10000.0);
    // Decimals are parsed from libmdb's text, cut at boundLength because the buffer is far longer
    // than the value and may hold the rest of an earlier row.
    case MDB_NUMERIC: return length == 0 ? QVariant() : QVariant(bound.left(boundLength).toDouble());
    case MDB_TEXT:
    case MDB_MEMO:
    case MDB_REPID:
        // A text of no characters is what Access stores for an empty field that allows no empty
        // strings (the usual setting): null.
        return length == 0 ? QVariant() : QVariant(QString::fromUtf8(bound.constData(), boundLength));
    default: return length == 0 ? QVariant() : QVariant(QByteArray(bound.constData(), boundLength));
    }
}

} // namespace

std::vector<TAccessColumn> TAccessFile::Columns(const QString& table) const
{
    const TTableDef def = FImpl->Table(FPath, table);
    std::vector<TAccessColumn> columns;
    for (unsigned i = 0; i < def.Def->num_cols; ++i)
        columns.push_back({QString::fromUtf8(def.Column(i)->name), TypeOf(def.Column(i)->col_type)});
    return columns;
}

void TAccessFile::ReadRows(const QString& table, const std::function<void(const std::vector<QVariant>&)>& row) const
{
    const TTableDef def = FImpl->Table(FPath, table);
    MdbHandle* mdb = FImpl->Mdb;
    const unsigned count = def.Def->num_cols;
    std::vector<QByteArray> buffers(count);
    std::vector<int> lengths(count, 0);
    for (unsigned i = 0; i < count; ++i) {
        // Each column takes 256 KiB for the whole read, so 40 columns need 10 MiB. The vectors are
        // sized beforehand because libmdb keeps the addresses of the buffers and lengths; growing
        // either one later would leave it writing to freed memory.
        buffers[i] = QByteArray(BindSize, '\0');
        // libmdb counts bound columns from 1, while Column counts from 0.
        mdb_bind_column(def.Def, static_cast<int>(i + 1), buffers[i].data(), &lengths[i]);
    }
    mdb_rewind_table(def.Def);
    std::vector<QVariant> values(count);
    // A page that cannot be read ends libmdb's fetching as if the table ended there, and a damaged
    // page chain may go round: the rows read are held against the number the table states.
    const unsigned stated = def.Def->num_rows;
    unsigned read = 0;
    while (read <= stated && mdb_fetch_row(def.Def)) {
        // A surplus row is counted but not handed on, so the callback gets at most the stated
        // number of rows.
        if (++read > stated)
            break;
        for (unsigned i = 0; i < count; ++i) {
            MdbColumn* col = def.Column(i);
            if (col->col_type == MDB_OLE) {
                size_t size = 0;
                // The row holds only a reference to an OLE object. The full read returns an
                // allocated block, which is copied into the QByteArray and then freed; freeing
                // null does nothing.
                void* data = col->cur_value_len == 0 ? nullptr : mdb_ole_read_full(mdb, col, &size);
                values[i] = data ? QVariant(QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(size))) : QVariant();
                std::free(data);
            } else {
                values[i] = RawValue(mdb, col, buffers[i], lengths[i]);
            }
        }
        // The same vector is filled again for the next row, so the callback must copy what it
        // keeps. It also must not read another table of this file, which would replace the page
        // this loop is working through.
        row(values);
    }
    // The error comes after the rows have been handed out, so the caller must be able to discard
    // what it did with them.
    if (read != stated)
        throw EAccessError(QStringLiteral("The table %1 of the Access database %2 is damaged or truncated: the file "
                                          "states %3 rows, %4 could be read")
                               .arg(table, FPath)
                               .arg(stated)
                               .arg(read > stated ? QStringLiteral("more") : QString::number(read))
                               .toStdString());
}
