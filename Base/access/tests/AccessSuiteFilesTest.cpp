// Access files that hold the suite's own tables (every table and row of the example Materials and
// Detectors databases, written by another program): imported value for value; cut, foreign and
// damaged copies refused with nothing left behind; imports of one file at once; a reading that
// runs on stopped.
#include "AccessImport.h"
#include "AccessTestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

namespace {

using SuiteSchema::TSuiteBase;

struct TSuiteFile {
    const char* File;
    TSuiteBase Base;
};
const TSuiteFile SuiteFiles[] = {{"Materials.mdb", TSuiteBase::Materials}, {"Detectors.accdb", TSuiteBase::Detectors}};

QStringList ColumnsOf(TDbConnection& db, const QString& schema, const QString& table)
{
    QStringList columns;
    QSqlQuery q = db.Query(QStringLiteral("SELECT name FROM %1.pragma_table_info(?)").arg(schema), {table});
    while (q.next())
        columns << q.value(0).toString();
    return columns;
}

// Every table of the example database that the build made holds the same rows in the imported one;
// an empty text and a null count as one (Access keeps no empty texts in most columns).
TEST(AccessSuiteFiles, EveryTableImportsValueForValue)
{
    const QString examples = QDir(QStringLiteral(SUITE_BIN_DIR)).filePath(QStringLiteral("Databases"));
    for (const TSuiteFile& c : SuiteFiles) {
        SCOPED_TRACE(c.File);
        QTemporaryDir dir;
        const QString access = dir.filePath(QString::fromLatin1(c.File));
        ASSERT_TRUE(QFile::copy(SuiteAccessFile(QString::fromLatin1(c.File)), access));
        QStringList progress;
        const TAccessImportSummary summary =
            ImportAccessDatabase(access, c.Base, [&](const QString& line) { progress << line; });
        EXPECT_FALSE(summary.MadeElsewhere);
        EXPECT_TRUE(summary.Unconverted.isEmpty()) << summary.Unconverted.join('\n').toStdString();
        EXPECT_FALSE(progress.isEmpty());

        TDbConnection db = TDbConnection::OpenExisting([&] {
            TDbLink link;
            link.DataSource = dir.filePath(SuiteSchema::DatabaseFileName(c.Base));
            return link;
        }());
        const QString example = QDir(examples).filePath(SuiteSchema::DatabaseFileName(c.Base));
        ASSERT_TRUE(QFileInfo::exists(example)) << example.toStdString();
        db.Execute(QStringLiteral("ATTACH DATABASE ? AS ex"), {example});
        QStringList tables;
        QSqlQuery q = db.Query(QStringLiteral("SELECT name FROM ex.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
        while (q.next())
            tables << q.value(0).toString();
        ASSERT_FALSE(tables.isEmpty());
        qlonglong rows = 0;
        for (const QString& table : tables) {
            SCOPED_TRACE(table.toStdString());
            QStringList values;
            for (const QString& column : ColumnsOf(db, QStringLiteral("ex"), table))
                values << QStringLiteral("ifnull(\"%1\", '')").arg(column);
            const QString select = QStringLiteral("SELECT %1 FROM %2.\"%3\"").arg(values.join(", "));
            const qlonglong count = db.Scalar(QStringLiteral("SELECT count(*) FROM ex.\"%1\"").arg(table)).toLongLong();
            EXPECT_EQ(db.Scalar(QStringLiteral("SELECT count(*) FROM main.\"%1\"").arg(table)).toLongLong(), count);
            for (const auto& [from, to] : {std::pair{"main", "ex"}, std::pair{"ex", "main"}})
                EXPECT_EQ(db.Scalar(QStringLiteral("SELECT count(*) FROM (%1 EXCEPT %2)")
                                        .arg(select.arg(QLatin1String(from), table), select.arg(QLatin1String(to), table)))
                              .toLongLong(),
                          0)
                    << "rows of " << from << " missing from " << to;
            rows += count;
        }
        EXPECT_EQ(summary.Rows, rows);
        if (c.Base == TSuiteBase::Materials) {
            EXPECT_EQ(db.Scalar(QStringLiteral("SELECT count(*) FROM EnergySections")).toLongLong(), 9365);
        }
    }
}

// The files a folder must not hold after a refusal: anything but the Access file itself.
QStringList LeftBehind(const QTemporaryDir& dir, const QString& access)
{
    QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    files.removeAll(QFileInfo(access).fileName());
    return files;
}

// Copies cut short, another application's database under the base's name, and a file whose reading
// runs on (stopped by its bounds, long before half a minute) are refused with a message that names
// the file, and leave no database.
TEST(AccessSuiteFiles, CutAndForeignFilesAreRefusedAndLeaveNothing)
{
    const QByteArray materials = FileBytes(SuiteAccessFile("Materials.mdb"));
    const QByteArray detectors = FileBytes(SuiteAccessFile("Detectors.accdb"));
    const QByteArray foreign = FileBytes(QDir(QStringLiteral(SUITE_TEST_DATA_DIR)).filePath("testV2007.accdb"));
    // A Jet 3 file with a table Config and one byte changed, on which the Access library reads
    // without end, writing a warning per turn.
    const QByteArray looping = FileBytes(QDir(QStringLiteral(SUITE_TEST_DATA_DIR)).filePath("jet3-looping.mdb"));
    ASSERT_FALSE(materials.isEmpty());
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        const char* File;
        TSuiteBase Base;
        const char* Says;
    };
    const TCase cases[] = {
        {"Materials cut to half", materials.left(materials.size() / 2), "Materials.mdb", TSuiteBase::Materials, "damaged or truncated"},
        {"Materials cut to a tenth", materials.left(materials.size() / 10), "Materials.mdb", TSuiteBase::Materials, "truncated"},
        {"Materials without its last 100 bytes", materials.left(materials.size() - 100), "Materials.mdb", TSuiteBase::Materials, "truncated"},
        {"Detectors cut to half", detectors.left(detectors.size() / 2), "Detectors.accdb", TSuiteBase::Detectors, "truncated"},
        {"Detectors without its last 100 bytes", detectors.left(detectors.size() - 100), "Detectors.accdb", TSuiteBase::Detectors, "truncated"},
        {"another application's database", foreign, "Materials.accdb", TSuiteBase::Materials, "holds none of the tables of Materials"},
        {"Detectors given the name of Materials", detectors, "Materials.accdb", TSuiteBase::Materials, "holds none of the tables of Materials"},
        {"a file the reading loops on", looping, "Configs.mdb", TSuiteBase::Configs, "is damaged: its reading"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        const QString access = dir.filePath(QString::fromLatin1(c.File));
        ASSERT_TRUE(WriteFileBytes(access, c.Bytes));
        try {
            ImportAccessDatabase(access, c.Base);
            ADD_FAILURE() << "imported";
        } catch (const EAccessError& e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.contains(access)) << e.what();
            EXPECT_TRUE(message.contains(QLatin1String(c.Says))) << e.what();
        }
        EXPECT_EQ(LeftBehind(dir, access), QStringList());
    }
}

// Copies of the real Materials file with one bit flipped whose pages still parse, but whose rows
// no laboratory can have written: each refused naming the table, the row and the column, with
// nothing left behind.
TEST(AccessSuiteFiles, BitFlippedCopiesWithImpossibleRowsAreRefused)
{
    const QByteArray materials = FileBytes(SuiteAccessFile("Materials.mdb"));
    ASSERT_FALSE(materials.isEmpty());
    struct TFlip {
        int Byte, Bit;
        const char* Says;
    };
    const TFlip flips[] = {
        {532084, 3, "table EnergySections, row Id=8695, column ElementNumber: the element number 134217822 lies outside 1 to 118"},
        {329407, 7, "table EnergySections, row Id=1908, column ElementNumber: the element number 32792"},
        {324646, 7, "table EnergySections, row Id=1793, column Energy: the energy -0.006 is not above 0"},
        {364264, 5, "table EnergySections, row Id=2951, column Energy: the energy 1.74301503089e+155"},
        {478825, 6, "table EnergySections, row Id=6876, column Section: the attenuation coefficient 8.03537551423e+306"},
        {260565, 3, "table Elements, row Number=98, column AtomicMass: the atomic mass 8.54108740972e+40"},
        {339563, 2, "table EnergySections, row 2115, column ElementNumber: it holds no value"},
        {442182, 0, "table EnergySections, row Id=5351: its key is another row's as well"},
    };
    // Each import runs in a process of its own: the copies are read at once.
    std::vector<std::future<void>> imports;
    for (const TFlip& f : flips)
        imports.push_back(std::async(std::launch::async, [&materials, f] {
            SCOPED_TRACE(f.Byte);
            QTemporaryDir dir;
            const QString access = dir.filePath("Materials.mdb");
            QByteArray flipped = materials;
            flipped[f.Byte] = static_cast<char>(flipped[f.Byte] ^ (1 << f.Bit));
            ASSERT_TRUE(WriteFileBytes(access, flipped));
            try {
                ImportAccessDatabase(access, TSuiteBase::Materials);
                ADD_FAILURE() << "imported";
            } catch (const EAccessError& e) {
                const QString message = QString::fromUtf8(e.what());
                EXPECT_TRUE(message.contains(QStringLiteral("The Access database %1 is damaged").arg(access))) << e.what();
                EXPECT_TRUE(message.contains(QLatin1String(f.Says))) << e.what();
            }
            EXPECT_EQ(LeftBehind(dir, access), QStringList());
        }));
    for (auto& import : imports)
        import.get();
}

// A cut copy whose pages are whole still states how many rows each table holds: the table that
// lost rows is named.
TEST(AccessSuiteFiles, ATableThatLostItsRowsIsNamed)
{
    const QByteArray materials = FileBytes(SuiteAccessFile("Materials.mdb"));
    QTemporaryDir dir;
    const QString access = dir.filePath("Materials.mdb");
    // Half of the file is a whole number of pages: only the row counts show what is missing.
    ASSERT_EQ(materials.size() / 2 % 4096, 0);
    ASSERT_TRUE(WriteFileBytes(access, materials.left(materials.size() / 2)));
    try {
        ImportAccessDatabase(access, TSuiteBase::Materials);
        ADD_FAILURE() << "imported";
    } catch (const EAccessError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("The table EnergySections")) << e.what();
    }
}

// Programs that import one file at the same time each finish, and all end with one whole database.
TEST(AccessSuiteFiles, ImportsOfOneFileAtOnceEndWithOneWholeDatabase)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir dir;
        const QString access = dir.filePath("Detectors.accdb");
        ASSERT_TRUE(QFile::copy(SuiteAccessFile("Detectors.accdb"), access));
        std::vector<std::future<TAccessImportSummary>> imports;
        for (int i = 0; i < 3; ++i)
            imports.push_back(std::async(std::launch::async, [&] { return ImportAccessDatabase(access, TSuiteBase::Detectors); }));
        int made = 0;
        for (auto& import : imports) {
            const TAccessImportSummary summary = import.get();
            made += summary.MadeElsewhere ? 0 : 1;
        }
        EXPECT_EQ(made, 1);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"Detectors.accdb", "Detectors.sqlite"}));
        TDbLink link;
        link.DataSource = dir.filePath("Detectors.sqlite");
        EXPECT_GT(TDbConnection::OpenExisting(link).Scalar("SELECT count(*) FROM Detectors").toInt(), 0);
    }
}

} // namespace
