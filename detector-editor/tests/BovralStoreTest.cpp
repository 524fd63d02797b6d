// Detectors, collimators and analyzers in their databases: what a save writes, what a load gives back,
// one transaction per change, numbers never given twice, results that protect a record; with the
// databases in SQLite files and on a PostgreSQL server.

#include "BovralTestFolder.h"
#include "TestPgServer.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

using namespace bovral;
using SuiteSchema::TSuiteBase;

namespace {

// Fixture for the parameterized tests below: GetParam() picks the database system, so a test body
// runs once on SQLite and once on PostgreSQL. A test gets its own program folder holding copies of
// the example databases. The tests work through the store functions and then look at the tables
// with plain SQL, so the stored form is checked apart from what a load makes of it.
class BovralStoreTest : public ::testing::TestWithParam<TDbProvider>
{
protected:
    void SetUp() override
    {
        SUITE_REQUIRE_PROVIDER(GetParam());
        // The folder is built here and not with the fixture, because it needs the database for the
        // current provider and must come after the provider check above.
        t.emplace(TestPg::NewDatabaseOn(GetParam()));
    }
    // For the few places where the two systems need different SQL: triggers, switching off
    // relations and asking for a value's type.
    bool OnServer() const { return GetParam() == TDbProvider::PostgreSQL; }
    // Makes the database refuse every new row of table (as a full disk or a locked file would), or
    // lets it take them again.
    void RefuseInserts(TDbConnection& db, const char* table, bool refuse)
    {
        // The trigger has the fixed name refuse, so refuse one table at a time in a database and
        // lift it with the same table name before refusing another; a second CREATE under that
        // name fails.
        const QString name = QString::fromLatin1(table);
        // SQLite can raise the error inside the trigger body. PostgreSQL triggers must call a
        // function, so that branch creates the function first.
        if (!OnServer()) {
            db.Execute(refuse ? QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON %1 BEGIN SELECT "
                                               "RAISE(ABORT, 'refused'); END")
                                    .arg(name)
                              : QStringLiteral("DROP TRIGGER refuse"));
            return;
        }
        if (refuse) {
            db.Execute("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                       "$$BEGIN RAISE EXCEPTION 'refused'; END$$");
            db.Execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON %1 FOR EACH ROW EXECUTE FUNCTION "
                                      "refuse()")
                           .arg(name));
        } else {
            // The trigger goes before the function: PostgreSQL will not drop a function that a
            // trigger still depends on.
            db.Execute(QStringLiteral("DROP TRIGGER refuse ON %1").arg(name));
            db.Execute("DROP FUNCTION refuse()");
        }
    }
    // Switches off the cascading relations of the connection.
    void WithoutForeignKeys(TDbConnection& db)
    {
        db.Execute(OnServer() ? "SET session_replication_role = replica" : "PRAGMA foreign_keys = OFF");
    }
    // Optional so that SetUp can build it late. The connections returned below are references into
    // this folder and live no longer than it does.
    std::optional<TBovralTestFolder> t;
    TDbConnection& Detectors() { return t->Db(TSuiteBase::Detectors); }
    TDbConnection& Collimators() { return t->Db(TSuiteBase::Collimators); }
    // Turns the scalar into one integer type, so that a COUNT compares with plain numbers whatever
    // type the driver returns.
    long long Count(TDbConnection& db, const QString& sql, const QVariantList& params = {})
    {
        return db.Scalar(sql, params).toLongLong();
    }
    // Every row of a record in its five tables, as text: equal before and after a failed change.
    QString Rows(TDbConnection& db, const char* key, int number)
    {
        // Pass Det_N for the detectors' database and Coll_N for the collimators'. The list names
        // the head table of both, and the one that the database lacks is skipped. Each value ends
        // in a bar and each table in a line break, so a value moving to another column or table
        // changes the text as well.
        QString all;
        for (const char* table : {"Detectors", "Collimators", "Dimensions", "Mat_Table", "Element_Fractions",
                                  "Matter_Table"}) {
            if (!db.HasTable(QLatin1String(table)))
                continue;
            QSqlQuery q = db.Query(QStringLiteral("SELECT * FROM %1 WHERE %2 = ? ORDER BY rowid").arg(table, key),
                                   {number});
            while (q.next())
                for (int i = 0; i < q.record().count(); ++i)
                    all += q.value(i).toString() + QLatin1Char('|');
            all += QLatin1Char('\n');
        }
        return all;
    }
    // Gives a model filled with a new detector and a new collimator, using materials from the
    // folder's library. The checks are EXPECT and not ASSERT because a fatal assertion can only
    // stand in a function that returns void.
    TBovralModel NewModel()
    {
        TBovralModel m;
        EXPECT_TRUE(m.NewDetector(*t->Library).isEmpty());
        EXPECT_TRUE(m.NewCollimator(*t->Library).isEmpty());
        return m;
    }
};

// Compares the detector part of two models: type, the dimensions of that type, layers and their
// colours. Collimator and analyzer values are not looked at. A failed ASSERT leaves only this
// function; the calling test goes on.
void ExpectSameDetector(const TBovralModel& a, const TBovralModel& b)
{
    // The types must agree before anything else, since the type decides which dimensions and which
    // layer rows are compared.
    ASSERT_EQ(a.Detector.Type, b.Detector.Type);
    // The two sides of the condition agree for a coaxial dimension of a coaxial detector and for a
    // scintillator dimension of a scintillator. The other type's dimensions are passed over
    // because a save stores NULL for them, so they cannot come back. Values are compared exactly,
    // with no tolerance.
    for (int d = 0; d < DetectorDimensionCount; ++d)
        if (IsCoaxialDimension(d) == (a.Detector.Type == DetectorCoaxial)) {
            EXPECT_EQ(a.Detector.Dimensions[d], b.Detector.Dimensions[d]) << DetectorDimensions()[d].Column;
        }
    for (const TLayerRow& row : DetectorLayerRows(a.Detector.Type)) {
        SCOPED_TRACE(row.Name);
        const MatWorking& x = a.Layer(*row.Material);
        const MatWorking& y = b.Layer(*row.Material);
        EXPECT_EQ(x.LongNameRu, y.LongNameRu);
        EXPECT_EQ(x.Density(), y.Density());
        EXPECT_EQ(x.ComponentCount(), y.ComponentCount());
        EXPECT_TRUE(x == y);
        EXPECT_EQ(a.Colors[row.Color], b.Colors[row.Color]);
        // The second colour is optional: only some layers have one, and reading it without this
        // test would dereference an empty optional.
        if (row.Color2) {
            EXPECT_EQ(a.Colors[*row.Color2], b.Colors[*row.Color2]);
        }
    }
}

// Saves a new detector of each type, checks the rows table by table, then loads it into an empty
// model and compares. Both records go into the same databases, so the second save also runs with
// the first record present.
TEST_P(BovralStoreTest, DefaultDetectorsOfBothTypesComeBackWhole)
{
    for (int type : {DetectorCoaxial, DetectorScintillator}) {
        SCOPED_TRACE(type);
        TBovralModel saved = NewModel();
        saved.Detector.Type = type;
        saved.Colors[DC_Color_Detector_Cap] = 0x123456;
        saved.Colors[DS_Color_Cap] = 0x654321;
        const QString name = type == DetectorCoaxial ? "Ge new" : "NaI new";
        const int number = SaveRecordAs(*t->Databases, TRecordKind::Detector, name, saved);

        // What the generators read: the type, only the type's dimensions, five layers in order, element
        // fractions ascending by Z and summing to 1.
        EXPECT_EQ(Detectors().Scalar("SELECT Type FROM Detectors WHERE Det_N = ?", {number}).toString(),
                  type == DetectorCoaxial ? "Coaxial" : "Scintillator");
        // A coaxial record must have DC_CrystalDiameter set and DS_CrystalDiameter NULL, a
        // scintillator the reverse; that is why the two expected values are opposite.
        EXPECT_EQ(Detectors().Scalar("SELECT DC_CrystalDiameter IS NULL FROM Dimensions WHERE Det_N = ?", {number}),
                  type != DetectorCoaxial);
        EXPECT_EQ(Detectors().Scalar("SELECT DS_CrystalDiameter IS NULL FROM Dimensions WHERE Det_N = ?", {number}),
                  type == DetectorCoaxial);
        QSqlQuery layers = Detectors().Query(
            "SELECT Layer_Name, Layer_N, FractionType, Color2 IS NULL FROM Mat_Table WHERE Det_N = ? ORDER BY rowid",
            {number});
        // Walks the stored rows and the expected rows side by side. Layer_N must count 0, 1, 2 and
        // so on in the order of DetectorLayerRows, and the check after the loop fails if the table
        // holds a row too many.
        int n = 0;
        for (const TLayerRow& row : DetectorLayerRows(type)) {
            ASSERT_TRUE(layers.next());
            EXPECT_EQ(layers.value(0).toString(), row.Name);
            EXPECT_EQ(layers.value(1).toInt(), n++);
            EXPECT_EQ(layers.value(2).toString(), "MASS");
            // Color2 must be NULL exactly for the layers that have no second colour.
            EXPECT_EQ(layers.value(3).toBool(), !row.Color2.has_value());
        }
        EXPECT_FALSE(layers.next());
        QSqlQuery sums = Detectors().Query("SELECT Layer_N, SUM(Fractions), COUNT(*) FROM Element_Fractions "
                                           "WHERE Det_N = ? GROUP BY Layer_N",
                                           {number});
        // The fractions are binary doubles whose sum can miss 1 in the last digits, hence the
        // small tolerance.
        while (sums.next())
            EXPECT_NEAR(sums.value(1).toDouble(), 1.0, 1e-12) << "layer " << sums.value(0).toInt();
        QSqlQuery order = Detectors().Query("SELECT Layer_N, Z FROM Element_Fractions WHERE Det_N = ? ORDER BY "
                                            "Layer_N, Element",
                                            {number});
        // No layer has number -1, so the first row is not compared with anything. A row is
        // compared only with the one before it in the same layer; the first row of the next layer
        // merely starts a new chain. The strict comparison also rules out an element listed twice
        // in a layer.
        int lastLayer = -1;
        double lastZ = 0;
        while (order.next()) {
            if (order.value(0).toInt() == lastLayer) {
                EXPECT_LT(lastZ, order.value(1).toDouble());
            }
            lastLayer = order.value(0).toInt();
            lastZ = order.value(1).toDouble();
        }

        TBovralModel loaded; // empty layers, other colours
        // With all colours at 0, a colour that the load failed to set would differ from the
        // 0x123456 or 0x654321 saved above.
        loaded.Colors.fill(0);
        // An empty name asks for the record by number alone;
        // LoadsFindTheRecordByNumberAndExactName covers loading with a name.
        const auto report = LoadRecord(*t->Databases, TRecordKind::Detector, number, {}, *t->Library, loaded);
        ASSERT_TRUE(report);
        EXPECT_EQ(report->Name, name);
        EXPECT_TRUE(report->Warnings.isEmpty()) << report->Warnings.join("\n").toStdString();
        ExpectSameDetector(saved, loaded);
    }
}

// A layer mixed from two library materials is kept in three places: its head row in Mat_Table, its
// components in Matter_Table and the merged elements in Element_Fractions. The test reads all
// three and then loads the record.
TEST_P(BovralStoreTest, AMixtureIsStoredWithItsComponentsWeightsAndMergedComposition)
{
    TBovralModel m = NewModel();
    // A reference into the model, so clearing it, adding components and renaming it further down
    // all change what the next save of m writes.
    MatWorking& crystal = m.Layer(M_DC_Crystal);
    crystal.Clear();
    crystal.AddComponent(t->Library->Material(*t->Library->FindByName("Полиэтилен")), 2.0);
    crystal.AddComponent(t->Library->Material(*t->Library->FindByName("Германий")), 1.0);
    const int number = SaveRecordAs(*t->Databases, TRecordKind::Detector, "mixed", m);
    EXPECT_EQ(Count(Detectors(), "SELECT N_materials FROM Mat_Table WHERE Det_N = ? AND Layer_N = 0", {number}), 2);
    EXPECT_EQ(Detectors().Scalar("SELECT Mat_Name FROM Mat_Table WHERE Det_N = ? AND Layer_N = 0", {number}), "Смесь");
    QSqlQuery parts = Detectors().Query(
        "SELECT Mat_Number, Mat_Name, RelWeight FROM Matter_Table WHERE Det_N = ? AND Layer_N = 0 ORDER BY rowid",
        {number});
    ASSERT_TRUE(parts.next());
    // Mat_Number counts the components from 0 in the order they were added, and RelWeight keeps
    // the weights as given, 2 and 1, not scaled to a sum of 1.
    EXPECT_EQ(parts.value(0).toInt(), 0);
    EXPECT_EQ(parts.value(1).toString(), "Полиэтилен");
    EXPECT_EQ(parts.value(2).toDouble(), 2.0);
    ASSERT_TRUE(parts.next());
    EXPECT_EQ(parts.value(0).toInt(), 1);
    EXPECT_EQ(parts.value(2).toDouble(), 1.0);
    QSqlQuery z = Detectors().Query(
        "SELECT Element, Z FROM Element_Fractions WHERE Det_N = ? AND Layer_N = 0 ORDER BY Element", {number});
    std::vector<int> zs;
    while (z.next())
        zs.push_back(static_cast<int>(z.value(1).toDouble()));
    // Polyethylene brings hydrogen (1) and carbon (6), germanium brings 32. The composition is one
    // list for the whole layer, in ascending order and without regard to which component an
    // element came from.
    EXPECT_EQ(zs, (std::vector<int>{1, 6, 32}));

    TBovralModel loaded;
    ASSERT_TRUE(LoadRecord(*t->Databases, TRecordKind::Detector, number, {}, *t->Library, loaded));
    // The stored name is the Russian "Смесь", yet the load gives "Mixture" as the English name, so
    // the default mixture name is translated on loading. A name chosen by the user is not, as the
    // end of this test shows.
    EXPECT_EQ(loaded.Layer(M_DC_Crystal).LongNameRu, "Смесь");
    EXPECT_EQ(loaded.Layer(M_DC_Crystal).LongNameEn, "Mixture");
    EXPECT_TRUE(loaded.Layer(M_DC_Crystal) == crystal);

    // A name of its own comes back in both languages.
    crystal.LongNameRu = crystal.LongNameEn = "PE + Ge";
    // Saving under an existing number replaces the record's rows; no name is passed, because the
    // record keeps the one it has.
    SaveRecord(*t->Databases, TRecordKind::Detector, number, m);
    ASSERT_TRUE(LoadRecord(*t->Databases, TRecordKind::Detector, number, {}, *t->Library, loaded));
    EXPECT_EQ(loaded.Layer(M_DC_Crystal).LongNameRu, "PE + Ge");
    EXPECT_EQ(loaded.Layer(M_DC_Crystal).LongNameEn, "PE + Ge");
}

// Lets a save fail at its last table, when the earlier tables have already been written, and
// checks that nothing of it remains, both for an existing record and for a new one.
TEST_P(BovralStoreTest, AFailedSaveLeavesTheDatabaseAsItWas)
{
    TBovralModel m = NewModel();
    const int number = SaveRecordAs(*t->Databases, TRecordKind::Detector, "kept", m);
    const QString before = Rows(Detectors(), "Det_N", number);
    const long long detectors = Count(Detectors(), "SELECT COUNT(*) FROM Detectors");
    // The last rows a save writes are refused, as a full disk or a locked file would refuse them.
    RefuseInserts(Detectors(), "Matter_Table", true);

    // The dimension is changed so that a half-finished save would show in the Dimensions row.
    m.Detector[DC_CrystalDiameter] = 6.0;
    EXPECT_THROW(SaveRecord(*t->Databases, TRecordKind::Detector, number, m), EDatabaseError);
    // On PostgreSQL this read also needs the failed transaction to have been rolled back: until
    // then the connection refuses every further query.
    EXPECT_EQ(Rows(Detectors(), "Det_N", number), before);
    EXPECT_THROW(SaveRecordAs(*t->Databases, TRecordKind::Detector, "another", m), EDatabaseError);
    EXPECT_EQ(Count(Detectors(), "SELECT COUNT(*) FROM Detectors"), detectors);
    // The failed SaveRecordAs used up no number. With the example's detectors 1 and 2, "kept" is 3
    // and the next number is still 4.
    EXPECT_EQ(NextRecordNumber(*t->Databases, TRecordKind::Detector), number + 1);

    RefuseInserts(Detectors(), "Matter_Table", false);
    // The same model on the same connection saves once inserts are accepted again, so the failure
    // left neither an open transaction nor a changed model behind.
    SaveRecord(*t->Databases, TRecordKind::Detector, number, m);
    EXPECT_EQ(Detectors().Scalar("SELECT DC_CrystalDiameter FROM Dimensions WHERE Det_N = ?", {number}), 6.0);
    EXPECT_EQ(Detectors().Scalar("SELECT Name FROM Detectors WHERE Det_N = ?", {number}), "kept");
}

// A number stays used after its record is deleted, because configurations and results refer to
// records by number and would otherwise point to a different detector.
TEST_P(BovralStoreTest, NumbersAreNeverGivenTwice)
{
    TBovralModel m = NewModel();
    // The example has detectors 1 and 2; configurations name detector 1.
    EXPECT_EQ(NextRecordNumber(*t->Databases, TRecordKind::Detector), 3);
    EXPECT_EQ(SaveRecordAs(*t->Databases, TRecordKind::Detector, "A", m), 3);
    EXPECT_EQ(SaveRecordAs(*t->Databases, TRecordKind::Detector, "B", m), 4);
    ASSERT_TRUE(DeleteRecord(*t->Databases, TRecordKind::Detector, 4));
    // Detector 4 is gone and 3 is the highest left, so taking the highest stored number plus one
    // would give 4 again. The expected 5 shows that the deleted number is remembered.
    EXPECT_EQ(SaveRecordAs(*t->Databases, TRecordKind::Detector, "C", m), 5);
    ASSERT_TRUE(DeleteRecord(*t->Databases, TRecordKind::Detector, 2));
    // Deleting detector 2 leaves a gap, and the gap is not filled either: the next number is 6.
    EXPECT_EQ(SaveRecordAs(*t->Databases, TRecordKind::Detector, "D", m), 6);
    // A configuration that names a number no detector has keeps that number from being given.
    t->Db(TSuiteBase::Configs).Execute("INSERT INTO Config (ConfigName, Det_N, Col_N) VALUES ('old', 9, 7)");
    // Both numbers come from the configuration just inserted: Det_N 9 makes the next detector 10
    // and Col_N 7 the next collimator 8, though no such records exist.
    EXPECT_EQ(NextRecordNumber(*t->Databases, TRecordKind::Detector), 10);
    EXPECT_EQ(NextRecordNumber(*t->Databases, TRecordKind::Collimator), 8);
    TBovralModel analyzers;
    // A default model is enough here, since no detector or collimator is saved from it. The
    // example has one analyzer, so this is number 2, and after its deletion the next is 3.
    EXPECT_EQ(SaveRecordAs(*t->Databases, TRecordKind::Analyzer, "second", analyzers), 2);
    ASSERT_TRUE(DeleteRecord(*t->Databases, TRecordKind::Analyzer, 2));
    EXPECT_EQ(SaveRecordAs(*t->Databases, TRecordKind::Analyzer, "third", analyzers), 3);
}

// Deletes a detector and a collimator while the database's own cascade is switched off, so rows
// left behind in the dependent tables would be found by the counts.
TEST_P(BovralStoreTest, DeletingRemovesTheDependantRowsInTheSameTransaction)
{
    TBovralModel m = NewModel();
    const int det = SaveRecordAs(*t->Databases, TRecordKind::Detector, "gone", m);
    m.Collimator.Type = CollimatorType2;
    const int coll = SaveRecordAs(*t->Databases, TRecordKind::Collimator, "gone too", m);
    // Without the cascading relations the program still removes every row of the record.
    WithoutForeignKeys(Detectors());
    WithoutForeignKeys(Collimators());
    ASSERT_TRUE(DeleteRecord(*t->Databases, TRecordKind::Detector, det));
    ASSERT_TRUE(DeleteRecord(*t->Databases, TRecordKind::Collimator, coll));
    // Deleting a record that does not exist answers false; it does not throw, unlike deleting a
    // record that has results.
    EXPECT_FALSE(DeleteRecord(*t->Databases, TRecordKind::Detector, det));
    // Both databases use these four table names and differ in the key column, so one loop checks
    // the two records.
    for (const char* table : {"Dimensions", "Mat_Table", "Element_Fractions", "Matter_Table"}) {
        EXPECT_EQ(Count(Detectors(), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Det_N = ?").arg(table), {det}), 0)
            << table;
        EXPECT_EQ(Count(Collimators(), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Coll_N = ?").arg(table), {coll}),
                  0)
            << table;
    }
    // The example's detector 1 keeps all its rows.
    EXPECT_EQ(Count(Detectors(), "SELECT COUNT(*) FROM Mat_Table WHERE Det_N = 1"), 5);
}

// Puts one result of each sort into the databases and follows it back to the records. Orvellas and
// AppSpecs name a configuration, which in turn names the detector and collimator;
// Main_Calc_Results and Matrix_Main name the detector directly. A record with any of the marks can
// be neither saved over nor deleted.
TEST_P(BovralStoreTest, ResultsMarkARecordAndProtectItFromChangesAndDeletion)
{
    TDbConnection& orvellas = t->Db(TSuiteBase::OrvellasDB);
    TDbConnection& appSpecs = t->Db(TSuiteBase::AppSpecsDB);
    TDbConnection& matrices = t->Db(TSuiteBase::ResMatrices);
    TBovralModel m = NewModel();
    const int fresh = SaveRecordAs(*t->Databases, TRecordKind::Detector, "fresh", m);
    Detectors().Execute("INSERT INTO Main_Calc_Results (Det_N) VALUES (?)", {fresh});
    orvellas.Execute("INSERT INTO Orvellas (Config_ID) VALUES (1)");   // configuration 1: detector 1, collimator 1
    appSpecs.Execute("INSERT INTO AppSpecs (Config_ID, N_Anal) VALUES (2, 1)"); // configuration 2: detector 1
    matrices.Execute("INSERT INTO Matrix_Main (N_Matrix, N_Det, N_Anal) VALUES (1, 2, 1)");

    const std::vector<TRecordRow> detectors = ListRecords(*t->Databases, TRecordKind::Detector);
    // A fatal check, because the lines below index the list; the same holds for the two lists
    // after it.
    ASSERT_EQ(detectors.size(), 3u);
    EXPECT_EQ(detectors[0].Number, 1);
    // Detector 1 gets both marks through different configurations: Physical from the Orvellas row
    // of configuration 1, Instrument from the AppSpecs row of configuration 2.
    EXPECT_TRUE(detectors[0].Marks.Physical && detectors[0].Marks.Instrument);
    EXPECT_FALSE(detectors[0].Marks.Response || detectors[0].Marks.Matrix);
    // Detector 2 appears only in Matrix_Main as N_Det, and the new detector, number 3, only in
    // Main_Calc_Results.
    EXPECT_TRUE(detectors[1].Marks.Matrix);
    EXPECT_FALSE(detectors[1].Marks.Physical);
    EXPECT_TRUE(detectors[2].Marks.Response);
    const std::vector<TRecordRow> collimators = ListRecords(*t->Databases, TRecordKind::Collimator);
    ASSERT_EQ(collimators.size(), 2u);
    EXPECT_TRUE(collimators[0].Marks.Physical);
    EXPECT_FALSE(collimators[0].Marks.Instrument);
    EXPECT_TRUE(collimators[1].Marks.Instrument); // configuration 2 has no collimator (record 2)
    const std::vector<TRecordRow> analyzers = ListRecords(*t->Databases, TRecordKind::Analyzer);
    ASSERT_EQ(analyzers.size(), 1u);
    // The analyzer is named directly by N_Anal in both the AppSpecs and the Matrix_Main row.
    EXPECT_TRUE(analyzers[0].Marks.Matrix && analyzers[0].Marks.Instrument);
    EXPECT_EQ(analyzers[0].N_Ch, 8192);

    const QString before = Rows(Detectors(), "Det_N", fresh);
    // One mark is enough for a refusal: this detector has only Response, and collimator 1 below
    // only Physical. The refusals are EStoreError, the store's own rule, where a failing database
    // gives EDatabaseError.
    EXPECT_THROW(DeleteRecord(*t->Databases, TRecordKind::Detector, fresh), EStoreError);
    EXPECT_THROW(SaveRecord(*t->Databases, TRecordKind::Detector, fresh, m), EStoreError);
    EXPECT_THROW(DeleteRecord(*t->Databases, TRecordKind::Analyzer, 1), EStoreError);
    EXPECT_THROW(DeleteRecord(*t->Databases, TRecordKind::Collimator, 1), EStoreError);
    EXPECT_EQ(Rows(Detectors(), "Det_N", fresh), before);
    // A record whose configurations have no results yet can go.
    const int unused = SaveRecordAs(*t->Databases, TRecordKind::Collimator, "unused", m);
    t->Db(TSuiteBase::Configs).Execute("INSERT INTO Config (ConfigName, Det_N, Col_N) VALUES ('planned', 1, ?)", {unused});
    // A configuration names this collimator but has no results, and it is results that set marks,
    // so the deletion below succeeds.
    EXPECT_FALSE(RecordMarks(*t->Databases, TRecordKind::Collimator, unused).Any());
    EXPECT_TRUE(DeleteRecord(*t->Databases, TRecordKind::Collimator, unused));
}

// A number or name that does not match gives an empty result and leaves the model alone; a stored
// record that cannot be read throws, and the model stays as it was too.
TEST_P(BovralStoreTest, LoadsFindTheRecordByNumberAndExactName)
{
    TBovralModel m = NewModel();
    const TBovralModel before = m;
    EXPECT_FALSE(LoadRecord(*t->Databases, TRecordKind::Detector, 1, "NaI(Tl) 63x63", *t->Library, m));
    // The name differs from the stored "HPGe coaxial" only in case, which is enough to find
    // nothing.
    EXPECT_FALSE(LoadRecord(*t->Databases, TRecordKind::Detector, 1, "hpge coaxial", *t->Library, m));
    EXPECT_FALSE(LoadRecord(*t->Databases, TRecordKind::Detector, 77, {}, *t->Library, m));
    ExpectSameDetector(before, m);
    const auto report = LoadRecord(*t->Databases, TRecordKind::Detector, 1, "HPGe coaxial", *t->Library, m);
    ASSERT_TRUE(report);
    EXPECT_EQ(m.Detector.Type, DetectorCoaxial);
    // Any type text but "Coaxial" is a scintillator.
    Detectors().Execute("UPDATE Detectors SET Type = 'Planar' WHERE Det_N = 1");
    ASSERT_TRUE(LoadRecord(*t->Databases, TRecordKind::Detector, 1, {}, *t->Library, m));
    EXPECT_EQ(m.Detector.Type, DetectorScintillator);
    // A record without its Dimensions row is refused whole.
    Detectors().Execute("DELETE FROM Dimensions WHERE Det_N = 2");
    TBovralModel untouched = NewModel();
    EXPECT_THROW(LoadRecord(*t->Databases, TRecordKind::Detector, 2, {}, *t->Library, untouched), EStoreError);
    // Comparing with the earlier copy works because NewModel fills every model with the same
    // values.
    ExpectSameDetector(before, untouched);
}

// When a component's name is not in the library, the layer cannot be rebuilt from its components.
// The load then takes elements, density and name from the stored rows and reports a warning.
TEST_P(BovralStoreTest, AComponentTheLibraryLacksKeepsTheStoredComposition)
{
    Detectors().Execute("UPDATE Matter_Table SET Mat_Name = 'Unobtainium' WHERE Det_N = 1 AND Layer_N = 0");
    // An arbitrary density, so that the check for 5.5 below can only pass with the stored value
    // and not with one taken from the library's germanium.
    Detectors().Execute("UPDATE Mat_Table SET Ro = 5.5 WHERE Det_N = 1 AND Layer_N = 0");
    TBovralModel m = NewModel();
    const auto report = LoadRecord(*t->Databases, TRecordKind::Detector, 1, {}, *t->Library, m);
    ASSERT_TRUE(report);
    ASSERT_EQ(report->Warnings.size(), 1);
    EXPECT_TRUE(report->Warnings[0].contains("Unobtainium"));
    const MatWorking& crystal = m.Layer(M_DC_Crystal);
    ASSERT_EQ(crystal.ElementCount(), 1);
    EXPECT_EQ(crystal.Elements()[0].Z, 32);
    EXPECT_DOUBLE_EQ(crystal.Elements()[0].Fraction, 1.0);
    EXPECT_DOUBLE_EQ(crystal.Density(), 5.5);
    EXPECT_EQ(crystal.LongNameRu, "Германий");
    // Saved again, the generators get the same composition.
    const int copy = SaveRecordAs(*t->Databases, TRecordKind::Detector, "copy", m);
    EXPECT_EQ(Detectors().Scalar("SELECT Z FROM Element_Fractions WHERE Det_N = ? AND Layer_N = 0", {copy}), 32.0);
}

// Stores a collimator of type 2, one of type None and an analyzer, checking for each the columns
// left NULL and the values that come back.
TEST_P(BovralStoreTest, CollimatorsOfEachTypeAndAnalyzers)
{
    TBovralModel m = NewModel();
    m.Collimator.Type = CollimatorType2;
    m.Colors[C2F_Color_Cal] = 42;
    const int two = SaveRecordAs(*t->Databases, TRecordKind::Collimator, "type 2", m);
    QSqlQuery rows = Collimators().Query("SELECT Layer_Name, Layer_N, Ro IS NULL FROM Mat_Table WHERE Coll_N = ? "
                                         "ORDER BY rowid",
                                         {two});
    std::vector<std::tuple<QString, int, bool>> seen;
    while (rows.next())
        seen.emplace_back(rows.value(0).toString(), rows.value(1).toInt(), rows.value(2).toBool());
    // Layer_N alone does not identify a collimator's row: Filter and Detector both have 1, so the
    // name is needed as well. The Detector row has no density.
    EXPECT_EQ(seen, (std::vector<std::tuple<QString, int, bool>>{
                        {"Collimator", 0, false}, {"Filter", 1, false}, {"Detector", 1, true}}));
    EXPECT_EQ(Collimators().Scalar("SELECT T1_CollHeight IS NULL FROM Dimensions WHERE Coll_N = ?", {two}), true);
    TBovralModel loaded;
    ASSERT_TRUE(LoadRecord(*t->Databases, TRecordKind::Collimator, two, {}, *t->Library, loaded));
    EXPECT_EQ(loaded.Collimator.Type, CollimatorType2);
    EXPECT_EQ(loaded.Collimator.Dimensions, m.Collimator.Dimensions);
    EXPECT_EQ(loaded.Colors[C2F_Color_Cal], 42);
    EXPECT_TRUE(loaded.Layer(M_C2F_Collimator) == m.Layer(M_C2F_Collimator));
    EXPECT_TRUE(loaded.Layer(M_C2M_Collimator) == m.Layer(M_C2M_Collimator));

    m.Collimator.Type = CollimatorNone;
    const int none = SaveRecordAs(*t->Databases, TRecordKind::Collimator, "none", m);
    EXPECT_EQ(Collimators().Scalar("SELECT Type FROM Collimators WHERE Coll_N = ?", {none}), "None");
    // A collimator of type None still gets its one Dimensions row, with the heights of both types
    // NULL, but no material rows.
    EXPECT_EQ(Count(Collimators(), "SELECT COUNT(*) FROM Dimensions WHERE Coll_N = ? AND T1_CollHeight IS NULL AND "
                                   "T2_CollHeight IS NULL",
                    {none}),
              1);
    EXPECT_EQ(Count(Collimators(), "SELECT COUNT(*) FROM Mat_Table WHERE Coll_N = ?", {none}), 0);
    ASSERT_TRUE(LoadRecord(*t->Databases, TRecordKind::Collimator, none, {}, *t->Library, loaded));
    EXPECT_EQ(loaded.Collimator.Type, CollimatorNone);
    // The column is NULL in this record and reads back as 0.
    EXPECT_EQ(loaded.Collimator[T1_CollHeight], 0);
    EXPECT_EQ(loaded.Collimator[T1_CollHoleDiameter], 0);

    Collimators().Execute("UPDATE Collimators SET Type = 'type1' WHERE Coll_N = ?", {two});
    // Collimator types are matched exactly and an unknown text is an error, whereas an unknown
    // detector type is read as a scintillator.
    EXPECT_THROW(LoadRecord(*t->Databases, TRecordKind::Collimator, two, {}, *t->Library, loaded), EStoreError);

    // Analyzer values live in the Detector part of the model; nothing else needs filling in to
    // save an analyzer.
    TBovralModel a;
    a.Detector.keV_per_Ch = 0.1;
    a.Detector.N_Ch = 4096;
    a.Detector.FWHM_1332 = 1.85;
    const int analyzer = SaveRecordAs(*t->Databases, TRecordKind::Analyzer, "4k", a);
    // Asks the database how it holds the value. The cast turns the answer into text on both
    // systems, since pg_typeof returns a type and not a string.
    QSqlQuery q = t->Db(TSuiteBase::Analyzers)
                      .Query(QStringLiteral("SELECT N_Ch, keV_per_Ch, CAST(%1(keV_per_Ch) AS TEXT) FROM Analyzer_Data "
                                                "WHERE N_Anal = ?")
                                 .arg(OnServer() ? "pg_typeof" : "typeof"),
                             {analyzer});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 4096);
    // 0.1 has no exact binary form, so this equality holds only if all eight bytes are kept;
    // stored in four bytes it would come back as about 0.1000000015.
    EXPECT_EQ(q.value(1).toDouble(), 0.1);
    EXPECT_EQ(q.value(2).toString(), OnServer() ? "double precision" : "real");
    TBovralModel b;
    ASSERT_TRUE(LoadRecord(*t->Databases, TRecordKind::Analyzer, analyzer, "4k", *t->Library, b));
    EXPECT_EQ(b.Detector.N_Ch, 4096);
    EXPECT_EQ(b.Detector.keV_per_Ch, 0.1);
    EXPECT_EQ(b.Detector.FWHM_1332, 1.85);
}

// A new record needs a name that is not empty and not already taken. Names are compared exactly,
// so another case or a trailing space makes a different name.
TEST_P(BovralStoreTest, NamesOfNewRecords)
{
    TBovralModel m = NewModel();
    EXPECT_THROW(SaveRecordAs(*t->Databases, TRecordKind::Detector, "", m), EStoreError);
    EXPECT_THROW(SaveRecordAs(*t->Databases, TRecordKind::Detector, "HPGe coaxial", m), EStoreError);
    EXPECT_NO_THROW(SaveRecordAs(*t->Databases, TRecordKind::Detector, "hpge coaxial", m));
    EXPECT_NO_THROW(SaveRecordAs(*t->Databases, TRecordKind::Detector, "HPGe coaxial ", m));
    // Saving a record that is not stored is refused: it needs a name.
    EXPECT_THROW(SaveRecord(*t->Databases, TRecordKind::Detector, 99, m), EStoreError);
}

// Runs every TEST_P above with both providers; ProviderName supplies the suffix that tells the two
// runs apart in the test names.
INSTANTIATE_TEST_SUITE_P(Providers, BovralStoreTest, ::testing::Values(TDbProvider::SQLite, TDbProvider::PostgreSQL),
                         TestPg::ProviderName);

// A plain test without the fixture, as rounding needs no database. In millionths, 0.5 goes to 0,
// 1.5 to 2 and 2.5 to 2: a half goes to the even neighbour, where rounding halves up would give 1,
// 2 and 3.
TEST(BovralWeights, RoundToSixDecimalsHalvesToEven)
{
    const std::pair<double, double> cases[] = {
        {0.33333333, 0.333333}, {0.0000005, 0.0}, {0.0000015, 0.000002}, {0.0000025, 0.000002}, {2.0, 2.0},
    };
    for (const auto& [in, out] : cases)
        EXPECT_DOUBLE_EQ(RoundWeight(in), out) << in;
}

} // namespace
