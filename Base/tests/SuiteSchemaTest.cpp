/*
 * Checks that EnsureSchema brings a suite database to the layout the programs expect, and that the
 * keys and relations in that layout behave as the programs need. Most tests run twice through
 * SuiteSchemaOnBoth, once on a SQLite file and once on a PostgreSQL schema, with Open hiding the
 * difference. The usual path is to open a database, optionally fill it with an older layout, call
 * EnsureSchema, and then compare the list of statements it ran, the schema dump, row counts or the
 * file's hash. The expected tables are written out by hand here, so a change to the schema has to
 * be repeated in expectedTables.
 */
#include "SuiteSchema.h"
#include "TestPgServer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace SuiteSchema;

namespace {

// The provider is left at the link's default, and the callers rely on that being SQLite: they pass
// a file path, and one of them a QSQLITE option.
TDbConnection open(const QString& file, const QString& options = {})
{
    TDbLink link;
    link.DataSource = file;
    link.Options = options;
    return TDbConnection::Open(link);
}

// toLongLong turns a null or non-numeric value into 0, so an expected 0 is meaningful only for
// queries such as COUNT(*) that give a number in any case.
qlonglong count(TDbConnection& db, const QString& sql)
{
    return db.Scalar(sql).toLongLong();
}

// The database's own description of its tables, columns and indexes.
QStringList schemaDump(TDbConnection& db)
{
    // The server branch takes the schema name twice, once for each half of the UNION. It covers
    // columns with their types and defaults, and indexes, but not foreign keys. The SQLite branch
    // returns the full SQL text of each object, relations included. Both are sorted, so that two
    // dumps can be compared as lists.
    QSqlQuery q = db.IsServer()
                      ? db.Query(QStringLiteral("SELECT c.table_name, c.column_name, c.data_type || ' ' || "
                                                "COALESCE(c.column_default, '') FROM information_schema.columns c "
                                                "WHERE c.table_schema = ? UNION ALL SELECT tablename, indexname, "
                                                "indexdef FROM pg_indexes WHERE schemaname = ? ORDER BY 1, 2"),
                                 {db.Schema(), db.Schema()})
                      : db.Query(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY type, name"));
    QStringList out;
    while (q.next())
        out << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() + QLatin1Char('|') +
                   q.value(2).toString();
    return out;
}

// A file that cannot be opened is reported as a failure, yet a hash is still returned, that of
// empty content.
QByteArray fileHash(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The tables and columns the programs read and write, kept here independently of the schema so
// that a column lost from the schema shows up. Each column is name:kind with the kind i integer,
// r real, t text, b blob, z boolean, ? not checked.
struct ExpectedTable
{
    // Needed beside the table name because names repeat between databases: Dimensions and
    // Mat_Table occur in both Detectors and Collimators.
    TSuiteBase Base;
    const char* Table;
    // Items are separated by spaces. An empty string means that only the table's existence is
    // checked.
    QString Columns;
};

// Builds nine names for each set, the set number first: ('b', 2) gives b00:r to b08:r and then
// b10:r to b18:r, 18 in all. There is no space at either end, so the caller has to supply the
// separators.
QString coefficientColumns(char letter, int sets)
{
    QStringList names;
    for (int s = 0; s < sets; ++s)
        for (int k = 0; k < 9; ++k)
            names << QStringLiteral("%1%2%3:r").arg(QLatin1Char(letter)).arg(s).arg(k);
    return names.join(QLatin1Char(' '));
}

// The space at the end matters, because kScintillator is appended directly. Without it the two
// neighbours would merge into "DC_DetectorMountingThickness:rDS_CrystalDiameter:r", which the
// parser reads as the first column with kind r, and DS_CrystalDiameter would silently go
// unchecked.
const QString kCoaxial = QStringLiteral(
    "DC_CrystalDiameter:r DC_CrystalHeight:r DC_CrystalHoleDiameter:r DC_CrystalHoleHeight:r "
    "DC_CrystalFrontDeadLayer:r DC_CrystalSideDeadLayer:r DC_CrystalBackDeadLayer:r "
    "DC_CrystalHoleBottomDeadLayer:r DC_CrystalHoleSideDeadLayer:r DC_CrystalSideCladdingThickness:r "
    "DC_CapToCrystalDistance:r DC_DetectorCapDiameter:r DC_DetectorCapFrontThickness:r "
    "DC_DetectorCapSideThickness:r DC_DetectorCapBackThickness:r DC_DetectorMountingThickness:r ");
// These columns share the Dimensions table of Detectors with the coaxial ones, so a row for one
// detector type leaves the columns of the other null.
const QString kScintillator = QStringLiteral(
    "DS_CrystalDiameter:r DS_CrystalHeight:r DS_CrystalFrontReflectorThickness:r "
    "DS_CrystalSideReflectorThickness:r DS_CrystalFrontCladdingThickness:r "
    "DS_CrystalSideCladdingThickness:r DS_DetectorFrontPackagingThickness:r "
    "DS_DetectorSidePackagingThickness:r DS_DetectorFrontCapThickness:r DS_DetectorSideCapThickness:r "
    "DS_DetectorMountingThickness:r");
// Common to the Mat_Table of Detectors and of Collimators; each entry puts its own key column in
// front.
const QString kLayer = QStringLiteral("Layer_Name:t Layer_N:i Ro:r N_elements:i N_materials:i Mat_Name:t "
                                      "FractionType:t Color:i Color2:i");

std::vector<ExpectedTable> expectedTables()
{
    using B = TSuiteBase;
    // The order of the entries is free, since each names its database. Where a column list is
    // broken over several literals, each piece but the last must end in a space, or two items run
    // together. A new database needs entries here: the test walks this list and would not notice
    // one that is absent from it.
    return {
        {B::Detectors, "Detectors", "Det_N:i Name:t Type:t"},
        {B::Detectors, "Dimensions", "Det_N:i " + kCoaxial + kScintillator},
        {B::Detectors, "Mat_Table", "Det_N:i " + kLayer},
        {B::Detectors, "Element_Fractions", "Det_N:i Layer_N:i Element:i Fractions:r Z:r"},
        {B::Detectors, "Matter_Table", "Det_N:i Layer_N:i Mat_Number:i Mat_Name:t Mat_Index:i RelWeight:r"},
        {B::Detectors, "Main_Calc_Results",
         "Det_N:i nn:i Emin:r Emax:r N_Points:i Log_Scale:z Nmin:i Nmax:i Prec_Peak:r All_Peaks:z "
         "Prec_Continuum:r All_Regions:z Source_Distance:r"},
        {B::Detectors, "Calc_Results",
         "Det_N:i Point:i Energy:r fep:r sep:r dep:r p511:r dfep:r dsep:r ddep:r dp511:r _FEP:r _SEP:r "
         "_DEP:r "
         "_P511:r " +
             coefficientColumns('a', 6) +
             " N_xep:i E_xep:b xep:b dxep:b _XEP:b xep_total:r dxep_total:r _XEP_total:r " +
             coefficientColumns('b', 2) + " _FEP_out:r"},
        {B::Collimators, "Collimators", "Coll_N:i Name:t Type:t"},
        {B::Collimators, "Dimensions",
         "Coll_N:i T1_CollSideThickness:r T1_CollHoleDiameter:r T1_CollFrontThickness:r T1_CollHeight:r "
         "T2_CollHeight:r T2_CollFrontThickness:r T2_X_CollSideThickness:r T2_Y_CollSideThickness:r "
         "T2_CollFilterThickness:r"},
        {B::Collimators, "Mat_Table", "Coll_N:i " + kLayer},
        {B::Collimators, "Element_Fractions", "Coll_N:i Layer_N:i Element:i Fractions:r Z:r"},
        {B::Collimators, "Matter_Table",
         "Coll_N:i Layer_N:i Mat_Number:i Mat_Name:t Mat_Index:i RelWeight:r"},
        {B::Analyzers, "Analyzer_Data", "N_Anal:i Name:t N_Ch:i keV_per_Ch:r FWHM_122:r FWHM_1332:r"},
        {B::Detectors, "Record_Numbers", "Table_Name:t Last_Number:i"},
        {B::Collimators, "Record_Numbers", "Table_Name:t Last_Number:i"},
        {B::Analyzers, "Record_Numbers", "Table_Name:t Last_Number:i"},
        {B::Configs, "Config",
         "ID:i ConfigName:t Det_N:i Col_N:i Object_N:i Source_N:i X:r Y:r Z:r Phi:r Theta:r Vector:z "
         "Effect:t"},
        {B::Objects, "Objects", "N_Object:i Name:t N_Sample:i N_Pattern:i"},
        {B::Objects, "Sample", "N_Sample:i Name_Sample:t N_Form:i N_Matter:i Is_Embedded:z"},
        {B::Objects, "SampleParameters", "N_Sample:i SampleParam1:r SampleParam2:r SampleParam3:r"},
        {B::Objects, "SampleComponents", "N_Sample:i N_SampleComponent:i R:r Phi:r Z:r"},
        {B::Objects, "Source", "N_Source:i Name_Source:t N_Sample:i N_EnergySpectrum:i Enabled:z"},
        {B::Objects, "SampleEnergySpectrum", "N_EnergySpectrum:i EnergySpectrum:t Comments:t"},
        {B::Objects, "SampleNuclides",
         "N_EnergySpectrum:i N_Nuclide:i Name_Nuclide:t Activity:r AttDate:r MesDate:r"},
        {B::Patterns, "Cone",
         "id:i Object_N:i ObjectName:t Height:r RUpper:r RBottom:r T1:r T2:r OuterMaterial_N:i "
         "InnerMaterial1_N:i "
         "InnerMaterial2_N:i OuterLayer:t InnerLayer1:t InnerLayer2:t"},
        {B::Patterns, "Cistern",
         "id:i Object_N:i ObjectName:t Height:r Radius:r TWalls:r TCap1:r TCap2:r SliceN:i FilledHeight:r "
         "CisternMaterial:i ContentMaterial:i CisternName:t ContentName:t"},
        {B::Patterns, "Corner",
         "id:i Object_N:i ObjectName:t Height:r Thickness:r Length1:r Length2:r Material:i CornerName:t "
         "ContaminationName:t"},
        {B::Patterns, "DoubleTShape",
         "id:i Object_N:i ObjectName:t W1:r W2:r W3:r H1:r H2:r H3:r L:r Material:i DTShapeName:t "
         "ContaminationName:t"},
        {B::Patterns, "ExpPlate",
         "id:i Object_N:i ObjectName:t Height:r Radius:r Material:i alpha:r increase:z NPlates:i"},
        {B::Containers, "Containers",
         "N_cont:i Name_cont:t Name_lev1:t Level1:i Level2:i Name_cont_en:t Name_lev1_en:t"},
        {B::Containers, "Parameter", "N_cont:i H_cont:r R_cont:r HP_cont:r HD_cont:r"},
        {B::Containers, "Layers", "N_cont:i N_sl:i N_Matter:i R_sl:r"},
        {B::Containers, "Level1", "N_lev1:i"},
        {B::Containers, "Level2", "N_lev1:i N_lev2:i Name_lev:t Name_lev_en:t ARCH:z"},
        {B::Containers, "Distance", "Energy:r Dist:r"},
        {B::Containers, "Matter", ""},
        {B::Containers, "En_section", ""},
        {B::Isotrove, "Nuclides",
         "Nuclides_Num:i Full_Name:t A:i Z:i T_sec:r T1_2:t DT_Plus:r DT_Minus:r MetaStable:i Energy:r "
         "DEnergy:r "
         "Name:t EFormat:t DEnergyFormat:t DTFormat:t"},
        {B::Isotrove, "Decays",
         "Decays_Num:i Nuclides_Num:i Child_Num:i Decay_Branch:r Decay_Mode:t J:t Energy:r DEnergy:r "
         "DDecay_Branch:r"},
        {B::Isotrove, "DecaysSuppl",
         "Decays_Num:i Decay_BranchB:r Decay_BranchEC:r DDecay_BranchB:r DDecay_BranchEC:r"},
        {B::Isotrove, "DecaysMetastable", "Decays_Num:i DataDecays_Num:i"},
        {B::Isotrove, "Lines",
         "Nuclides_Num:i Decays_Num:i Levels_Num:i FinLevels_Num:i LineType:t Energy:r DEnergy:r I:r DI:r "
         "IT:r "
         "DIT:r XLineType:t EFormat:t DEnergyFormat:t DIFormat:t DITFormat:t"},
        {B::Isotrove, "Levels", ""},
        {B::Isotrove, "Element", ""},
        {B::OrvellasDB, "Orvellas",
         "Config_ID:i Nmin:i Nmax:i Prec_Peak:r Prec_Continuum:r Exp_Transformation:z p_parameter:r func:r "
         "dfunc:r "
         "fcol:r dfcol:r nChannels:i nPeaks:i dE:r EPeaks:b IPeaks:b SPeaks:b dSPeaks:b EContinuum:b "
         "SContinuum:b"},
        {B::AppSpecsDB, "AppSpecs",
         "Config_ID:i N_Anal:i Energy:b Spectrum:b NPeaks:i Peaks:b Efficiencies:b dEfficiencies:b "
         "Efficiencies_txt:t"},
        {B::ResMatrices, "Matrix_Main", "N_Matrix:i N_Det:i N_Anal:i N_Ch:i keV_per_Ch:r File_Name:t"},
        // kept by the materials storage module; types are its own
        {B::Materials, "Materials",
         "Number:? LongNameRu:? ShortNameRu:? LongNameEn:? ShortNameEn:? Formula:? Density:? Color:? Arch:?"},
        {B::Materials, "Compounds", "MaterialNumber:? ElementNumber:? ElementFraction:?"},
        {B::Materials, "Elements", "Number:? SymbolicName:? NameRu:? NameEn:?"},
        {B::Materials, "EnergySections", "ElementNumber:? Energy:? Section:?"},
        {B::Absorptions, "Absorption",
         "ElementNumber:? Edge:? Energy:? InCoherentAttenuation:? PairInElectronField:? PairInNuclearField:? "
         "PhotoelectricAbsorption:?"},
    };
}

// On the server integers are 64-bit and booleans 0/1 integers.
QMetaType::Type kindType(QChar kind, bool server)
{
    // On the server i and z map to different integer widths, so a boolean column declared as
    // bigint fails the check, as does a key declared as a 32-bit integer. Any letter not listed
    // counts as text; the caller skips ? before it gets here.
    switch (kind.toLatin1()) {
    case 'i':
        return server ? QMetaType::LongLong : QMetaType::Int;
    case 'r':
        return QMetaType::Double;
    case 'b':
        return QMetaType::QByteArray;
    case 'z':
        return server ? QMetaType::Int : QMetaType::Bool;
    default:
        return QMetaType::QString;
    }
}

// For tests that concern the SQLite file itself or need no database. The folder is new for each
// test and is deleted with the fixture.
class SuiteSchemaTest : public ::testing::Test
{
protected:
    QString File(const QString& name) const { return FDir.filePath(name); }
    QTemporaryDir FDir;
};

// The tests that hold for a SQLite file and for a server schema alike.
class SuiteSchemaOnBoth : public ::testing::TestWithParam<TDbProvider>
{
protected:
    // Runs before each test, so on the server each test gets a database from NewDatabase and may
    // create schemas without meeting those of another test. FServer stays at its defaults for
    // SQLite, where Open does not use it.
    void SetUp() override
    {
        if (GetParam() == TDbProvider::PostgreSQL) {
            SUITE_REQUIRE_PG();
            FServer = TestPg::NewDatabase();
        }
    }
    bool Server() const { return GetParam() == TDbProvider::PostgreSQL; }
    // The database called name: a file of the temporary folder, or a schema of the test database.
    TDbConnection Open(const QString& name)
    {
        if (!Server())
            return open(FDir.filePath(name + QStringLiteral(".sqlite")));
        TDbLink link = FServer;
        // The tests put this name unquoted into CREATE SCHEMA, where a dot would be a syntax error
        // and capitals would be folded to lower case. "Detectors.oldColor2" therefore becomes
        // detectors_oldcolor2, while the SQLite file keeps the name as given.
        link.Schema = QString(name).replace(u'.', u'_').toLower();
        return TDbConnection::Open(link);
    }
    QTemporaryDir FDir;
    TDbLink FServer;
};

// The last argument names the two runs, so a test appears as
// Providers/SuiteSchemaOnBoth.ConfigIdsAreNeverReused/SQLite instead of ending in a number.
// GoogleTest accepts only letters, digits and underscores in such a name.
INSTANTIATE_TEST_SUITE_P(Providers, SuiteSchemaOnBoth,
                         ::testing::Values(TDbProvider::SQLite, TDbProvider::PostgreSQL),
                         [](const auto& info) {
                             return info.param == TDbProvider::SQLite ? std::string("SQLite") : std::string("PostgreSQL");
                         });

TEST_P(SuiteSchemaOnBoth, EveryTableTheProgramsUseExistsWithItsColumnsAndTypes)
{
    // One connection per database is kept open for the second loop, because several expected
    // tables live in the same database and they are not grouped by it.
    std::map<TSuiteBase, TDbConnection> connections;
    for (const TBaseSchema& b : AllBases()) {
        TDbConnection db = Open(b.BaseName);
        EnsureSchema(db, b.Base);
        connections.emplace(b.Base, std::move(db));
    }
    for (const ExpectedTable& e : expectedTables()) {
        SCOPED_TRACE(Schema(e.Base).BaseName.toStdString() + "." + e.Table);
        // The server's driver looks a name without schema up in "public" only, and as written.
        TDbConnection& db = connections.at(e.Base);
        const QString table = QString::fromLatin1(e.Table);
        // For the server this gives a name such as detectors.dimensions, all in lower case as the
        // server stores it; for SQLite the table name goes in unchanged.
        const QSqlRecord record = db.Database().record(Server() ? db.Schema() + u'.' + table.toLower() : table);
        // A failed ASSERT ends the whole test, so the first missing table or column hides later
        // ones. A wrong type is only noted and the loop goes on.
        ASSERT_FALSE(record.isEmpty()) << "table missing";
        for (const QString& item : e.Columns.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString name = item.section(QLatin1Char(':'), 0, 0);
            // QSqlRecord compares field names without regard to case, so Det_N is found although
            // the server reports det_n.
            const int i = record.indexOf(name);
            ASSERT_GE(i, 0) << "column " << name.toStdString() << " missing";
            // Each item needs a kind after its colon; without one the section is empty and at(0)
            // reads out of range.
            const QChar kind = item.section(QLatin1Char(':'), 1, 1).at(0);
            // The name has already been checked at this point; only the type is left out.
            if (kind == QLatin1Char('?'))
                continue;
            EXPECT_EQ(record.field(i).metaType().id(), kindType(kind, Server())) << "type of " << name.toStdString();
        }
    }
}

TEST_P(SuiteSchemaOnBoth, CreatingTwiceChangesNothing)
{
    for (const TBaseSchema& b : AllBases()) {
        SCOPED_TRACE(b.BaseName.toStdString());
        // Has to match the file name that Open builds, since the hashes are taken from this path.
        const QString path = FDir.filePath(b.BaseName + QStringLiteral(".sqlite"));
        {
            // The block closes the connection before the file is hashed, so that the hash
            // describes the finished file. The second block ends before the second hash for the
            // same reason.
            TDbConnection db = Open(b.BaseName);
            const QStringList first = EnsureSchema(db, b.Base);
            EXPECT_FALSE(first.isEmpty());
        }
        const QByteArray before = Server() ? QByteArray() : fileHash(path);
        QStringList dumpBefore;
        {
            TDbConnection db = Open(b.BaseName);
            dumpBefore = schemaDump(db);
            EXPECT_FALSE(dumpBefore.isEmpty());
            // EnsureSchema returns the statements it ran, so an empty list means it found nothing
            // to do. The dump after it confirms that from the database's side.
            EXPECT_TRUE(EnsureSchema(db, b.Base).isEmpty());
            EXPECT_EQ(schemaDump(db), dumpBefore);
        }
        // Stricter than the dump: a write that leaves the schema text alike still changes bytes in
        // a SQLite file. The server has no file to compare.
        if (!Server()) {
            EXPECT_EQ(fileHash(path), before);
        }
    }
}

// No two columns of a table differ only in letter case: the server keeps every name in lower case.
TEST(SuiteSchemaNames, DistinctIgnoringCase)
{
    for (const TBaseSchema& b : AllBases())
        for (const TTable& t : b.Tables) {
            // Starts afresh for each table, as a clash matters only within one table. Pairs such
            // as dep and _DEP pass, because the underscore still tells them apart in lower case.
            QStringList seen;
            for (const TColumn& c : t.Columns) {
                EXPECT_FALSE(seen.contains(c.Name, Qt::CaseInsensitive)) << t.Name.toStdString() << "." << c.Name.toStdString();
                // In SQLite a column called rowid would hide the built-in row number of that name.
                EXPECT_NE(c.Name.compare(QStringLiteral("rowid"), Qt::CaseInsensitive), 0) << t.Name.toStdString();
                seen << c.Name;
            }
        }
}

// Older files lack columns that the programs add at run time or that came later; opening them adds
// the columns and keeps every row.
TEST_P(SuiteSchemaOnBoth, OlderFileGetsItsMissingColumnsAndKeepsItsRows)
{
    struct Case
    {
        TSuiteBase Base;
        // Statements that build the older database and fill it, run in this order before
        // EnsureSchema.
        QStringList OldLayout;
        QString CheckTable;
        QString AddedColumn;
        // Counted as rows where the added column is null, which shows two things at once: the old
        // rows are still there, and the new column came without a value made up for them.
        qlonglong RowsKept;
        // The column type as it stands in the ALTER statement for SQLite and for the server. The
        // defaults fit integer columns; the _FEP_out case overrides both.
        QString AddedType = QStringLiteral("INTEGER"), ServerType = QStringLiteral("bigint");
    };
    const std::vector<Case> cases = {
        {TSuiteBase::Objects,
         {"CREATE TABLE Objects (N_Object int, Name text, N_Sample int)",
          "INSERT INTO Objects VALUES (1, 'Beaker', 1)", "INSERT INTO Objects VALUES (2, 'Point', 4)"},
         "Objects",
         "N_Pattern",
         2},
        {TSuiteBase::Detectors,
         {"CREATE TABLE Mat_Table (Det_N int, Layer_Name text, Layer_N int, Ro double, N_elements int, "
          "N_materials int, Mat_Name text, FractionType text, Color int)",
          "INSERT INTO Mat_Table VALUES (1, 'Crystal', 0, 5.32, 1, 1, 'Ge', 'MASS', 255)"},
         "Mat_Table",
         "Color2",
         1},
        // Responses stored before the full-energy peak's share outside the normalising count was kept.
        {TSuiteBase::Detectors,
         {"CREATE TABLE Main_Calc_Results (Det_N int, nn int, Emin double, Emax double)",
          "CREATE TABLE Calc_Results (Det_N int, Point int, Energy double, fep double, _FEP double)",
          "INSERT INTO Main_Calc_Results VALUES (3, 2, 0.05, 3.0)",
          "INSERT INTO Calc_Results VALUES (3, 1, 0.05, 0.01, 1.02)",
          "INSERT INTO Calc_Results VALUES (3, 2, 3.0, 0.001, 0.2)"},
         "Calc_Results",
         "_FEP_out",
         2,
         "REAL",
         "double precision"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.AddedColumn.toStdString());
        // A database of its own for each case.
        TDbConnection db = Open(Schema(c.Base).BaseName + QStringLiteral(".old") + c.AddedColumn);
        // The old tables go in before EnsureSchema runs, so the schema that holds them has to be
        // made by hand.
        if (Server())
            db.Execute(QStringLiteral("CREATE SCHEMA %1").arg(db.Schema()));
        // PostgreSQL has no type called double, and SQLite accepts both spellings. "Ro double"
        // becomes "Ro double precision" on a copy, because replace changes the string it is called
        // on.
        for (const QString& sql : c.OldLayout)
            db.Execute(QString(sql).replace(QStringLiteral(" double"), QStringLiteral(" double precision")));
        const QStringList ran = EnsureSchema(db, c.Base);
        // The text must match exactly, quotes and letter case included. For the first case it is
        // ALTER TABLE "Objects" ADD COLUMN "N_Pattern" INTEGER on SQLite, and ALTER TABLE
        // "objects" ADD COLUMN "n_pattern" bigint on the server.
        const QString added = Server()
                                  ? QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN \"%2\" %3")
                                        .arg(c.CheckTable.toLower(), c.AddedColumn.toLower(), c.ServerType)
                                  : QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN \"%2\" %3")
                                        .arg(c.CheckTable, c.AddedColumn, c.AddedType);
        // Other statements may have run too, since the old layouts lack whole tables; only the
        // presence of this one is required.
        EXPECT_TRUE(ran.contains(added)) << ran.join(u'\n').toStdString();
        EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IS NULL")
                                .arg(c.CheckTable, c.AddedColumn)),
                  c.RowsKept);
        // Tables that the old layout did not have at all must have been created along with the
        // missing column.
        for (const TTable& t : Schema(c.Base).Tables)
            EXPECT_TRUE(db.HasTable(t.Name)) << t.Name.toStdString();
        // One pass must be enough: a second finds nothing left to add.
        EXPECT_TRUE(EnsureSchema(db, c.Base).isEmpty());
    }
}

// A database kept by its outside maintainer is never altered: the nuclide reader tells its
// layouts apart by the columns and tables present.
TEST_P(SuiteSchemaOnBoth, OutsideDatabaseWithTablesIsLeftAsDelivered)
{
    TDbConnection db = Open(QStringLiteral("Isotrove"));
    if (Server())
        db.Execute(QStringLiteral("CREATE SCHEMA isotrove"));
    // This lacks most of the columns and all the other tables listed for Isotrove above, so an
    // ordinary upgrade would have much to add. An empty Isotrove database does get its tables, as
    // the first test of this fixture shows; it is the table already present that makes the
    // difference.
    db.Execute(QStringLiteral("CREATE TABLE Nuclides (Nuclides_Num int, Full_Name text, T_sec double precision, T1_2 text)"));
    const QStringList before = schemaDump(db);
    EXPECT_TRUE(EnsureSchema(db, TSuiteBase::Isotrove).isEmpty());
    EXPECT_EQ(schemaDump(db), before);
    EXPECT_FALSE(db.HasColumn(QStringLiteral("Nuclides"), QStringLiteral("EFormat")));
}

// The deletes of the modelling program and of the detector editor remove only main rows and rely
// on these relations for the rest.
TEST_P(SuiteSchemaOnBoth, CascadingDeletesRemoveDependentRowsOnly)
{
    // Rows for each database, main rows before the rows that depend on them, as the foreign keys
    // would refuse the reverse order. Besides the row to be deleted there is at least one that
    // must survive, so a delete that removes too much shows up as well.
    const std::map<TSuiteBase, QStringList> fixtures = {
        {TSuiteBase::Detectors,
         {"INSERT INTO Detectors VALUES (1, 'HPGe', 'Coaxial'), (2, 'NaI', 'Scintillator')",
          "INSERT INTO Dimensions (Det_N, DC_CrystalDiameter) VALUES (1, 7.4), (2, NULL)",
          "INSERT INTO Mat_Table (Det_N, Layer_Name, Layer_N) VALUES (1, 'Crystal', 0), (1, 'Vacuum', 4), "
          "(2, 'Crystal', 0)",
          "INSERT INTO Element_Fractions VALUES (1, 0, 0, 1.0, 32), (2, 0, 0, 0.15, 11), (2, 0, 1, 0.85, 53)",
          "INSERT INTO Matter_Table VALUES (1, 0, 0, 'Германий', 3, 1), (2, 0, 0, 'Йодид натрия', 9, 1)",
          "INSERT INTO Main_Calc_Results (Det_N, nn) VALUES (1, 2), (2, 1)",
          "INSERT INTO Calc_Results (Det_N, Point) VALUES (1, 1), (1, 2), (2, 1)"}},
        {TSuiteBase::Collimators,
         {"INSERT INTO Collimators VALUES (1, 'Lead', 'Type1'), (2, 'Slit', 'Type2')",
          "INSERT INTO Dimensions (Coll_N, T1_CollHeight) VALUES (1, 12), (2, NULL)",
          "INSERT INTO Mat_Table (Coll_N, Layer_Name, Layer_N) VALUES (1, 'Collimator', 0), (1, 'Detector', "
          "1), "
          "(2, 'Collimator', 0), (2, 'Filter', 1), (2, 'Detector', 1)",
          "INSERT INTO Element_Fractions VALUES (1, 0, 0, 1.0, 82), (2, 0, 0, 1.0, 82), (2, 1, 0, 1.0, 13)",
          "INSERT INTO Matter_Table VALUES (1, 0, 0, 'Свинец', 5, 1), (2, 1, 0, 'Алюминий', 2, 1)"}},
        {TSuiteBase::Objects,
         {"INSERT INTO Sample (N_Sample, Name_Sample, N_Form) VALUES (1, 'Vessel', 2), (2, 'Water', 2), "
          "(3, 'Air', 2), (4, 'Point', 1)",
          "INSERT INTO SampleParameters VALUES (1, 8, 4, 1), (2, 6, 3, 1), (3, 1, 3, 1), (4, 1, 1, 1)",
          "INSERT INTO SampleComponents VALUES (1, 2, 0, 0, -1), (1, 3, 0, 0, 3)",
          "INSERT INTO Objects (N_Object, Name, N_Sample) VALUES (1, 'Beaker', 1), (2, 'Point source', 4)",
          "INSERT INTO SampleEnergySpectrum VALUES (1, '661.657:0.851', 'Cs___Bq'), (2, '59.54:0.359', "
          "'Am___Bq')",
          "INSERT INTO SampleNuclides (N_EnergySpectrum, N_Nuclide, Name_Nuclide) VALUES (1, 55, 'Cs-137'), "
          "(2, 95, 'Am-241')"}},
    };
    struct Case
    {
        TSuiteBase Base;
        QString Delete;
        // Pairs of a counting query and its expected result, all run after the single delete.
        std::vector<std::pair<QString, qlonglong>> Counts;
    };
    // The two deletes from Sample test different relations. Removing samples 1 to 3 takes the
    // object built on sample 1 and both component rows. Removing sample 3 alone leaves both
    // objects and drops only the component row that names 3 as its component, so SampleComponents
    // must depend on Sample through both of its columns. For detector 1, Dimensions falls from two
    // rows to one, while its two Calc_Results rows stay: they hang on Main_Calc_Results, not on
    // Detectors.
    const std::vector<Case> cases = {
        {TSuiteBase::Detectors,
         "DELETE FROM Detectors WHERE Det_N = 1",
         {{"SELECT COUNT(*) FROM Dimensions", 1},
          {"SELECT COUNT(*) FROM Mat_Table WHERE Det_N = 1", 0},
          {"SELECT COUNT(*) FROM Mat_Table WHERE Det_N = 2", 1},
          {"SELECT COUNT(*) FROM Element_Fractions", 2},
          {"SELECT COUNT(*) FROM Matter_Table", 1},
          // a detector's responses are deleted on their own, never with the editor's re-save
          {"SELECT COUNT(*) FROM Calc_Results WHERE Det_N = 1", 2}}},
        {TSuiteBase::Detectors,
         "DELETE FROM Main_Calc_Results WHERE Det_N = 1",
         {{"SELECT COUNT(*) FROM Calc_Results WHERE Det_N = 1", 0},
          {"SELECT COUNT(*) FROM Calc_Results WHERE Det_N = 2", 1},
          {"SELECT COUNT(*) FROM Detectors", 2}}},
        {TSuiteBase::Collimators,
         "DELETE FROM Collimators WHERE Coll_N = 2",
         {{"SELECT COUNT(*) FROM Dimensions", 1},
          {"SELECT COUNT(*) FROM Mat_Table", 2},
          {"SELECT COUNT(*) FROM Element_Fractions", 1},
          {"SELECT COUNT(*) FROM Matter_Table", 1}}},
        {TSuiteBase::Objects,
         "DELETE FROM Sample WHERE N_Sample IN (1, 2, 3)",
         {{"SELECT COUNT(*) FROM Objects", 1},
          {"SELECT COUNT(*) FROM Objects WHERE N_Object = 2", 1},
          {"SELECT COUNT(*) FROM SampleParameters", 1},
          {"SELECT COUNT(*) FROM SampleComponents", 0}}},
        {TSuiteBase::Objects,
         "DELETE FROM Sample WHERE N_Sample = 3",
         {{"SELECT COUNT(*) FROM Objects", 2},
          {"SELECT COUNT(*) FROM SampleComponents", 1},
          {"SELECT COUNT(*) FROM SampleComponents WHERE N_SampleComponent = 2", 1}}},
        {TSuiteBase::Objects,
         "DELETE FROM SampleEnergySpectrum WHERE N_EnergySpectrum = 1",
         {{"SELECT COUNT(*) FROM SampleNuclides", 1},
          {"SELECT COUNT(*) FROM SampleNuclides WHERE Name_Nuclide = 'Am-241'", 1}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Delete.toStdString());
        // Each case gets a database of its own, cascade0 to cascade5, because the delete of one
        // case would spoil the counts of the next.
        TDbConnection db = Open(QStringLiteral("cascade%1").arg(n++));
        EnsureSchema(db, c.Base);
        // at() throws for a database without a fixture, so a new case on another base needs rows
        // in the map first.
        for (const QString& sql : fixtures.at(c.Base))
            db.Execute(sql);
        // SQLite applies foreign keys only on connections where they are switched on, so the
        // counts below depend on the connection doing that as well as on the schema.
        db.Execute(c.Delete);
        for (const auto& [sql, expected] : c.Counts)
            EXPECT_EQ(count(db, sql), expected) << sql.toStdString();
    }
}

// Keys refuse rows that would break the one-row-per-key rules the programs rely on, and rows that
// hang on a missing main row.
TEST_P(SuiteSchemaOnBoth, KeysRefuseDuplicateAndOrphanRows)
{
    struct Case
    {
        TSuiteBase Base;
        // Must be accepted. It is empty for the two orphan cases, where the point is that the main
        // row is missing.
        QStringList Setup;
        QString Refused;
    };
    // The Matrix_Main case uses different N_Matrix values, 1 and 2, with the same detector and
    // analyzer pair 3 and 12, so it is the pair that has to be unique. The second Detectors case
    // stores results for detector 1 without a row in Detectors, which is allowed; only the
    // repeated point is refused.
    const std::vector<Case> cases = {
        {TSuiteBase::OrvellasDB,
         {"INSERT INTO Orvellas (Config_ID) VALUES (5)"},
         "INSERT INTO Orvellas (Config_ID) VALUES (5)"},
        {TSuiteBase::AppSpecsDB,
         {"INSERT INTO AppSpecs (Config_ID, N_Anal) VALUES (5, 1)"},
         "INSERT INTO AppSpecs (Config_ID, N_Anal) VALUES (5, 1)"},
        {TSuiteBase::ResMatrices,
         {"INSERT INTO Matrix_Main (N_Matrix, N_Det, N_Anal) VALUES (1, 3, 12)"},
         "INSERT INTO Matrix_Main (N_Matrix, N_Det, N_Anal) VALUES (2, 3, 12)"},
        {TSuiteBase::Detectors, {}, "INSERT INTO Dimensions (Det_N) VALUES (7)"},
        {TSuiteBase::Detectors,
         {"INSERT INTO Main_Calc_Results (Det_N, nn) VALUES (1, 1)",
          "INSERT INTO Calc_Results (Det_N, Point) VALUES (1, 1)"},
         "INSERT INTO Calc_Results (Det_N, Point) VALUES (1, 1)"},
        {TSuiteBase::Objects, {}, "INSERT INTO SampleNuclides (N_EnergySpectrum, N_Nuclide) VALUES (3, 55)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Refused.toStdString());
        TDbConnection db = Open(QStringLiteral("keys%1").arg(n++));
        EnsureSchema(db, c.Base);
        // Run outside EXPECT_THROW, so a refused setup row fails the test instead of passing for
        // the expected error.
        for (const QString& sql : c.Setup)
            db.Execute(sql);
        // Any database error satisfies this, a misspelled column too, so the refused statement
        // must be valid in everything except the key it breaks.
        EXPECT_THROW(db.Execute(c.Refused), EDatabaseError);
    }
}

// The rows a and b get 1 and 2, and 2 is deleted. Numbering from the highest id still present
// would hand 2 to c, as a plain SQLite integer key does; the expected 3 requires that used numbers
// are remembered. Orvellas and AppSpecs carry a Config_ID in databases of their own, where a
// reused number would match rows left from the deleted configuration.
TEST_P(SuiteSchemaOnBoth, ConfigIdsAreNeverReused)
{
    TDbConnection db = Open(QStringLiteral("Configs"));
    EnsureSchema(db, TSuiteBase::Configs);
    db.Execute(QStringLiteral("INSERT INTO Config (ConfigName) VALUES ('a'), ('b')"));
    db.Execute(QStringLiteral("DELETE FROM Config WHERE ID = 2"));
    db.Execute(QStringLiteral("INSERT INTO Config (ConfigName) VALUES ('c')"));
    EXPECT_EQ(count(db, QStringLiteral("SELECT ID FROM Config WHERE ConfigName = 'c'")), 3);
}

TEST_F(SuiteSchemaTest, FailureNamesTheFileAndLeavesTheDatabaseAsItWas)
{
    const QString path = File(QStringLiteral("Objects.sqlite"));
    {
        TDbConnection db = open(path);
        // Without N_Pattern the table is out of date, so EnsureSchema has something to write and
        // must run into the read-only mode. The block closes this writable connection before the
        // hash is taken.
        db.Execute(QStringLiteral("CREATE TABLE Objects (N_Object int, Name text, N_Sample int)"));
    }
    const QByteArray before = fileHash(path);
    TDbConnection db = open(path, QStringLiteral("QSQLITE_OPEN_READONLY"));
    try {
        EnsureSchema(db, TSuiteBase::Objects);
        ADD_FAILURE() << "a read-only database must refuse the schema";
    } catch (const ESchemaError& e) {
        EXPECT_NE(std::string(e.what()).find(path.toStdString()), std::string::npos) << e.what();
    }
    EXPECT_EQ(fileHash(path), before);
    // -1 means the column is absent. The lookup goes through the connection that has just failed,
    // so it must still be usable for reading.
    EXPECT_EQ(db.Database().record(QStringLiteral("Objects")).indexOf(QStringLiteral("N_Pattern")), -1);
}

TEST_F(SuiteSchemaTest, BaseNamesAreFoundIgnoringCase)
{
    EXPECT_EQ(FindBase(QStringLiteral("detectors")), TSuiteBase::Detectors);
    EXPECT_EQ(FindBase(QStringLiteral("ORVELLASDB")), TSuiteBase::OrvellasDB);
    // Orvellas is a table inside OrvellasDB, not a database name: part of a name must not match.
    EXPECT_FALSE(FindBase(QStringLiteral("Orvellas")).has_value());
    // The number of databases has to be raised here when one is added, which is also the moment to
    // extend expectedTables.
    EXPECT_EQ(AllBases().size(), 13u);
}

} // namespace
