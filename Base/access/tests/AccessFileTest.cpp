// The Access reading layer on small public Access files of every format (Jet 3, Jet 4 with Unicode
// text, ACE 2007 and 2010): every value of every table.
#include "AccessFile.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString Data(const char* name) { return QDir(QStringLiteral(SUITE_TEST_DATA_DIR)).filePath(QString::fromLatin1(name)); }

// Access counts dates in days from 30 December 1899, so 12 December 1981 is 29932 and 21 September
// 1974 is 27293. The result is a double because the reader's dates are compared as doubles.
double AccessDate(int year, int month, int day) { return static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(year, month, day))); }

// Each row is copied out of the callback, so the result does not depend on how long the source
// keeps it. The order of delivery is kept, and the tests index by it.
std::vector<std::vector<QVariant>> Rows(const IAccessTableSource& source, const QString& table)
{
    std::vector<std::vector<QVariant>> rows;
    source.ReadRows(table, [&](const std::vector<QVariant>& row) { rows.push_back(row); });
    return rows;
}

void ExpectRow(const std::vector<QVariant>& actual, const std::vector<QVariant>& expected)
{
    // Guards the indexing below. A failed ASSERT leaves only this helper, so the calling test goes
    // on with its next row.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].typeId(), expected[i].typeId()) << actual[i].typeName();
        // Doubles such as 444.555 may differ by a few units in the last place; everything else
        // must match exactly.
        if (expected[i].typeId() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(actual[i].toDouble(), expected[i].toDouble());
        else
            EXPECT_EQ(actual[i], expected[i]) << actual[i].toString().toStdString() << " | " << expected[i].toString().toStdString();
    }
}

TEST(AccessFile, EveryValueOfEveryTableInEachFormat)
{
    using T = TAccessType;
    const std::vector<TAccessColumn> table1 = {{"A", T::Text},      {"B", T::Text},     {"C", T::Integer},
                                               {"D", T::Integer},   {"E", T::Integer},  {"F", T::Real},
                                               {"G", T::DateTime},  {"H", T::Currency}, {"I", T::Boolean}};
    // Integers are written as LL because ExpectRow compares type ids, and a plain 0 would make an
    // int variant. Date and currency columns are expected as doubles, the Yes/No column as a bool.
    const std::vector<std::vector<QVariant>> table1Rows = {
        {QString("a"), QString("b"), 0LL, 0LL, 0LL, 0.0, AccessDate(1981, 12, 12), 0.0, false},
        {QString("abcdefg"), QString("hijklmnop"), 2LL, 222LL, 333333333LL, 444.555, AccessDate(1974, 9, 21), 3.5, true},
    };
    struct TCase {
        const char* File;
        const char* Format;
    };
    for (const TCase& c : {TCase{"testV1997.mdb", "Jet 3"}, TCase{"testV2007.accdb", "ACE"}, TCase{"testV2010.accdb", "ACE"}}) {
        SCOPED_TRACE(c.File);
        const auto file = TAccessFile::Open(Data(c.File));
        EXPECT_EQ(file->Format(), QString::fromLatin1(c.Format));
        EXPECT_EQ(file->Tables(), QStringList({"Table1", "Table2", "Table3", "Table4"}));
        const std::vector<TAccessColumn> columns = file->Columns("Table1");
        // Stops the whole test on a mismatch, the remaining files included, since the loop below
        // indexes both lists.
        ASSERT_EQ(columns.size(), table1.size());
        for (std::size_t i = 0; i < columns.size(); ++i) {
            EXPECT_EQ(columns[i].Name, table1[i].Name);
            EXPECT_EQ(columns[i].Type, table1[i].Type) << columns[i].Name.toStdString();
        }
        const auto rows = Rows(*file, "Table1");
        ASSERT_EQ(rows.size(), table1Rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            SCOPED_TRACE(r);
            ExpectRow(rows[r], table1Rows[r]);
        }
        // A table without rows must still give its columns.
        EXPECT_EQ(file->Columns("Table2").size(), 89u);
        for (const char* empty : {"Table2", "Table3", "Table4"})
            EXPECT_TRUE(Rows(*file, empty).empty()) << empty;
        EXPECT_EQ(file->Columns("Table3")[1].Name, "b");
        EXPECT_EQ(file->Columns("Table4")[0].Name, "name");
    }
}

TEST(AccessFile, UnicodeTextOfAJet4File)
{
    const auto file = TAccessFile::Open(Data("testUnicodeCompV2003.mdb"));
    EXPECT_EQ(file->Format(), "Jet 4");
    ASSERT_EQ(file->Tables(), QStringList{"Table"});
    // Collects the 255 code points from 1 to 255, control characters included; zero is not among
    // them.
    QString everyLatin1;
    for (char16_t c = 1; c <= 0xff; ++c)
        everyLatin1 += QChar(c);
    // Written with escapes where the text holds control characters or precomposed Greek letters
    // that an editor might change.
    const QStringList texts = {"only ascii chars",
                               "ääkkösiä",
                               "Мир",
                               QString::fromUtf16(u"\u03f0\u03b1\u1f76 \u03c4\u1f79\u03c4' \u1f10\u03b3\u1f7c "
                                                  u"\u039a\u1f7b\u03f0\u03bb\u03c9\u03c0\u03b1"),
                               "漢字仮名交じり文",
                               QString::fromUtf16(u"3L9\u001d52\u0002_AB(\u00a5\u0005!!V"),
                               "ümlaut",
                               everyLatin1};
    const auto rows = Rows(*file, "Table");
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        // The first column numbers the rows from 1, so the order of texts matters: texts[0]
        // belongs to the row numbered 1.
        ExpectRow(rows[static_cast<std::size_t>(i)], {QVariant(qlonglong{i + 1}), texts[i]});
    }
}

// What is not an Access file, or only the start of one, is refused with the file's name.
TEST(AccessFile, DamagedAndForeignFilesAreRefused)
{
    QTemporaryDir dir;
    QFile source(Data("testV1997.mdb"));
    // Without the source, the header-only case would shrink to a second empty file.
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray whole = source.readAll();
    struct TCase {
        const char* Name;
        QByteArray Bytes;
    };
    // The last case keeps the first 2048 bytes of a file that the first test opens, so its
    // beginning is genuine and only the rest is missing.
    const TCase cases[] = {
        {"text.mdb", "not a database at all, only some text that is long enough"},
        {"empty.mdb", {}},
        {"header-only.mdb", whole.left(2048)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = dir.filePath(c.Name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.Bytes);
        // Closing flushes the buffered bytes before Open reads the file by its path.
        f.close();
        try {
            // Open itself must throw, before any table is asked for.
            TAccessFile::Open(path);
            ADD_FAILURE() << "opened";
        } catch (const EAccessError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(path)) << e.what();
        }
    }
    // A path with no file must give the same error type; its message is not checked here.
    EXPECT_THROW(TAccessFile::Open(dir.filePath("missing.mdb")), EAccessError);
}

} // namespace
