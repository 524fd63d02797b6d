// Checks the databases that the build generated into the program folder.
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

namespace {

// Read-only access to one generated database for the length of a test. The connection lives in
// Qt's global registry under FConnection, so the object holds only the name and looks the
// connection up for each query.
class GeneratedDatabase {
public:
    // The name is both the file name and part of the connection name, so two live objects for the
    // same file would share one registry entry.
    explicit GeneratedDatabase(const QString& name) : FConnection(QStringLiteral("generated-") + name)
    {
        const QString file = QDir(QStringLiteral(SUITE_BIN_DIR)).filePath(QStringLiteral("Databases/") + name);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FConnection);
        db.setDatabaseName(file);
        // SQLite creates a missing file by default; read-only mode prevents that and keeps the
        // test from changing the build's output.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        FOpen = QFile::exists(file) && db.open();
    }
    ~GeneratedDatabase()
    {
        // The false argument stops Qt from reopening the connection just to close it.
        QSqlDatabase::database(FConnection, false).close();
        // Qt wants no QSqlDatabase or QSqlQuery still using the connection at this point; that
        // holds because Value and the constructor keep theirs as locals.
        QSqlDatabase::removeDatabase(FConnection);
    }
    bool Open() const { return FOpen; }
    // First column of the first row. A failed statement and an empty result both give an invalid
    // QVariant, which reads as 0 or an empty string, so a broken query shows up as a wrong value.
    QVariant Value(const QString& sql, const QVariantList& values = {}) const
    {
        QSqlQuery q(QSqlDatabase::database(FConnection));
        q.prepare(sql);
        // Positional binding: the values must come in the order of the question marks.
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec() || !q.next())
            return {};
        return q.value(0);
    }

private:
    QString FConnection;
    bool FOpen = false;
};

TEST(GeneratedMaterialsDatabase, HoldsElementsOneToOneHundredAndTheLaboratoryMaterials)
{
    GeneratedDatabase db(QStringLiteral("Materials.sqlite"));
    // Stops the test here, since without a connection each query would just return an empty value.
    ASSERT_TRUE(db.Open());
    EXPECT_EQ(db.Value(QStringLiteral("SELECT COUNT(*) FROM Elements")).toInt(), 100);
    EXPECT_EQ(db.Value(QStringLiteral("SELECT SymbolicName FROM Elements WHERE Number = 82")).toString(), "Pb");
    EXPECT_NEAR(db.Value(QStringLiteral("SELECT AtomicMass FROM Elements WHERE Number = 26")).toDouble(), 55.845, 0.01);
    EXPECT_EQ(db.Value(QStringLiteral("SELECT NameRu FROM Elements WHERE Number = 1")).toString(),
              QString::fromUtf8("Водород"));

    // The detector editor's default layers name these by their Russian long name.
    for (const char* name : {"Свинец", "Алюминий", "Германий", "Воздух", "Йодид натрия", "Оксид магния",
                             "Полиэтилен", "Вода", "Бетон", "Почва", "Оргстекло", "Сталь", "Медь",
                             "Железо", "Йодид цезия"}) {
        const QVariant number = db.Value(QStringLiteral("SELECT Number FROM Materials WHERE ShortNameRu = ?"),
                                         {QString::fromUtf8(name)});
        // Asserted because the number is the key of the queries below; a missing name ends the
        // whole test, not just this round.
        ASSERT_TRUE(number.isValid()) << name;
        // SUM over no rows is NULL and reads as 0, so a material without compounds fails the check
        // for 1.
        const double sum = db.Value(QStringLiteral("SELECT SUM(ElementFraction) FROM Compounds WHERE MaterialNumber = ?"),
                                    {number}).toDouble();
        EXPECT_NEAR(sum, 1.0, 1e-6) << name;
        EXPECT_GT(db.Value(QStringLiteral("SELECT Density FROM Materials WHERE Number = ?"), {number}).toDouble(), 0)
            << name;
        EXPECT_FALSE(db.Value(QStringLiteral("SELECT ShortNameEn FROM Materials WHERE Number = ?"), {number})
                         .toString().isEmpty()) << name;
    }
    for (const char* name : {"Свинец", "Алюминий", "Германий", "Воздух", "Йодид натрия", "Оксид магния", "Полиэтилен"})
        EXPECT_TRUE(db.Value(QStringLiteral("SELECT Number FROM Materials WHERE LongNameRu = ?"),
                             {QString::fromUtf8(name)}).isValid()) << name;
}

TEST(GeneratedAbsorptionsDatabase, ReachesOneHundredGeVAndMarksEdges)
{
    GeneratedDatabase db(QStringLiteral("Absorptions.sqlite"));
    ASSERT_TRUE(db.Open());
    EXPECT_EQ(db.Value(QStringLiteral("SELECT COUNT(DISTINCT ElementNumber) FROM Absorption")).toInt(), 100);
    // Energies are in MeV: 1e-3 is 1 keV and 1e5 is 100 GeV.
    EXPECT_DOUBLE_EQ(db.Value(QStringLiteral("SELECT MIN(Energy) FROM Absorption")).toDouble(), 1e-3);
    EXPECT_DOUBLE_EQ(db.Value(QStringLiteral("SELECT MAX(Energy) FROM Absorption")).toDouble(), 1e5);
    // Lead's K edge at 88.004 keV: the upper row carries Edge 2 and the larger photoelectric value.
    const QVariant lower = db.Value(QStringLiteral("SELECT PhotoelectricAbsorption FROM Absorption WHERE "
                                                   "ElementNumber = 82 AND Edge = 0 AND ABS(Energy - 0.088004) < 1e-8"));
    const QVariant upper = db.Value(QStringLiteral("SELECT PhotoelectricAbsorption FROM Absorption WHERE "
                                                   "ElementNumber = 82 AND Edge = 2 AND ABS(Energy - 0.088004) < 1e-8"));
    // Both rows must exist before the comparison: a missing lower row would read as 0, and then
    // any positive upper value would pass.
    ASSERT_TRUE(lower.isValid());
    ASSERT_TRUE(upper.isValid());
    EXPECT_GT(upper.toDouble(), 4 * lower.toDouble());
}

} // namespace
