// Objects and Patterns databases: trees saved and read back, overwrites that keep the parts' ids,
// saves that fail without a trace, source spectra, and every template kind stored and loaded back;
// the saves and reads as well with the Objects and Patterns databases on a PostgreSQL server.

#include "IsoObjectsDataModule.h"
#include "TemplateTestSupport.h"

#include "ProgramTestFolder.h"
#include "SuiteLinks.h"
#include "SuiteSchema.h"
#include "TestPgServer.h"

#include <QDir>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

using namespace TemplateTest;
using B = SuiteSchema::TSuiteBase;

namespace {

// The example databases copied into a temporary folder, with an empty Objects and Patterns
// database beside them (both on the test server for TDbProvider::PostgreSQL) and real materials
// loaded by name.
struct TFixture
{
    // Members are built in the order they are declared below, not in the order written here.
    // OpenEmpty reads Folder, and Data takes the address of Materials, so Folder and Materials
    // must stay declared ahead of the members that use them.
    explicit TFixture(TDbProvider objects = TDbProvider::SQLite)
        : Folder(std::vector<B>{}), Materials(Folder.Open(B::Materials)),
          Objects(objects == TDbProvider::SQLite ? OpenEmpty("EmptyObjects.sqlite", B::Objects)
                                                 : OpenOnServer(B::Objects)),
          Patterns(objects == TDbProvider::SQLite ? OpenEmpty("EmptyPatterns.sqlite", B::Patterns)
                                                  : OpenOnServer(B::Patterns)),
          Data(Objects, &Materials)
    {
        // Data gets the address of a member, not a connection of its own. Patterns is declared
        // before Data and is therefore destroyed after it, so the pointer stays valid for Data's
        // whole life.
        Data.SetPatterns(&Patterns);
        // A constructor cannot use the ASSERT macros, which return from the function, so a
        // material that fails to load is reported by name and the test carries on. The pairs hold
        // pointers to members, so each load fills the field of Real itself.
        for (auto [field, name] : {std::pair{&Real.Air, "Air"}, std::pair{&Real.Water, "Water"},
                                   std::pair{&Real.Steel, "Steel"}, std::pair{&Real.Lead, "Lead"},
                                   std::pair{&Real.Copper, "Copper"}, std::pair{&Real.Polyethylene, "Polyethylene"}})
            EXPECT_TRUE(field->LoadFromDB(QString::fromLatin1(name), Materials, nullptr, false)) << name;
    }

    // Runs inside the constructor's initialiser list, while Objects, Patterns and Data do not
    // exist yet, so it may use Folder and nothing declared after it. The file name must differ
    // between calls, or two bases would share one file.
    TDbConnection OpenEmpty(const char* file, B base)
    {
        TDbConnection db = TDbConnection::OpenSQLite(Folder.File(QString::fromLatin1(file)));
        SuiteSchema::EnsureSchema(db, base);
        return db;
    }

    // Needs no Folder, hence static. The database is named after the schema's own base name in
    // lower case. PostgreSQL folds unquoted names to lower case, so such a name reads the same
    // quoted or unquoted.
    static TDbConnection OpenOnServer(B base)
    {
        TDbConnection db = TDbConnection::Open(TestPg::NewDatabase(SuiteSchema::Schema(base).BaseName.toLower()));
        SuiteSchema::EnsureSchema(db, base);
        return db;
    }

    // Every row of the Objects database, for comparing before and after (without the server's
    // column that keeps the order rows were written in).
    QStringList Dump()
    {
        // The result is one flat list: table by table in the fixed order below, and inside a table
        // by rowid. Two dumps are equal when the same values stand in the same order, so a changed
        // row order shows up as a difference too.
        QStringList rows;
        for (const char* table : {"Objects", "Sample", "SampleParameters", "SampleComponents", "SampleEnergySpectrum",
                                  "SampleNuclides"}) {
            // In SQLite rowid is implicit and SELECT * leaves it out, while on the server it is an
            // ordinary column that SELECT * returns. That is why the loop below skips it by name
            // there.
            QSqlQuery q = Objects.Query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QString::fromLatin1(table)));
            while (q.next()) {
                // The table name leads each line, so equal values in two tables cannot be taken
                // for one another. NULL and empty text both become an empty field, and the dump
                // does not tell them apart.
                QStringList values{QString::fromLatin1(table)};
                for (int i = 0; i < q.record().count(); ++i)
                    if (!Objects.IsServer() || q.record().fieldName(i) != u"rowid")
                        values << q.value(i).toString();
                rows << values.join(QLatin1Char('|'));
            }
        }
        return rows;
    }

    // Takes the first column of each row in the order the query gives them, so callers that
    // compare several rows need an ORDER BY. No rows give an empty vector, and a NULL reads as 0.
    std::vector<int> Ints(const QString& sql)
    {
        std::vector<int> values;
        QSqlQuery q = Objects.Query(sql);
        while (q.next())
            values.push_back(q.value(0).toInt());
        return values;
    }

    // The order of these fields is the order of construction. Folder comes first because the
    // databases are opened from it, and it goes last on destruction, after the connections to its
    // files.
    TProgramTestFolder Folder;
    TDbConnection Materials;
    TDbConnection Objects;
    TDbConnection Patterns;
    TIsoObjectsData Data;
    TMaterials Real;
};

// A root with children A and B.
std::unique_ptr<TSample> ThreeSamples(const TMaterials& m)
{
    // The order of the children is part of the contract: the tests reach A as item 0 and B as item
    // 1, and expect the ids 1, 2, 3 for root, A and B when the tree is saved into an empty
    // database. A fresh tree carries no ids.
    auto root = std::make_unique<TSample>();
    root->Name = QStringLiteral("Root");
    root->N_Form = sfBox;
    root->P1 = root->P2 = root->P3 = 10;
    root->Material = m.Air;
    for (const char* name : {"A", "B"}) {
        // The list takes ownership and hands back a plain pointer, which is good for filling in
        // the child but must not be deleted.
        TSample* child = root->Samples.Add(std::make_unique<TSample>());
        child->Name = QString::fromLatin1(name);
        child->N_Form = sfSphere;
        child->P1 = 1;
        child->P2 = child->P3 = 1;
        child->Material = m.Water;
        // A goes to -2 and B to +2 on the first axis. The two are otherwise alike apart from their
        // names, so a read that swapped them or lost their positions would show in a comparison of
        // the trees.
        child->MoveBy(name[0] == 'A' ? -2.f : 2.f, 0, 0);
    }
    return root;
}

// The saves and reads of the Objects database on a SQLite file and on a server.
class ObjectsDatabaseOn : public ::testing::TestWithParam<TDbProvider>
{
};

// A macro, because it has to declare f in the scope of the test that uses it. The server check
// stands before the fixture, whose constructor would already open databases there. It expands to
// two statements, so it cannot be the body of an if without braces.
#define SUITE_OBJECTS_FIXTURE(f)                                                                    \
    if (GetParam() == TDbProvider::PostgreSQL)                                                      \
        SUITE_REQUIRE_PG();                                                                         \
    TFixture f(GetParam())

// Ids are compared in rowid order, the order of writing: root 1, then A 2, then B 3. The parent's
// component rows must follow the order of the children as well, since that order is what a read
// has to restore.
TEST_P(ObjectsDatabaseOn, ATreeIsSavedInPreOrderAndReadBack)
{
    SUITE_OBJECTS_FIXTURE(f);
    auto tree = ThreeSamples(f.Real);
    // A target of -1 asks for a new object, and the result is the object's number, 1 in an empty
    // database. The last argument, 6, ends up in N_Pattern and is checked below.
    EXPECT_EQ(f.Data.SaveObject(*tree, -1, QStringLiteral("Three"), 6), 1);
    EXPECT_EQ(f.Ints("SELECT N_Sample FROM Sample ORDER BY rowid"), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(f.Ints("SELECT N_SampleComponent FROM SampleComponents WHERE N_Sample = 1 ORDER BY rowid"),
              (std::vector<int>{2, 3}));
    // The root is stored with Is_Embedded as NULL and its parts with a value. The test looks at
    // NULL or not NULL, so the value itself is left open.
    QSqlQuery embedded = f.Objects.Query(QStringLiteral("SELECT Is_Embedded FROM Sample ORDER BY N_Sample"));
    for (bool expected : {false, true, true}) {
        ASSERT_TRUE(embedded.next());
        EXPECT_EQ(embedded.value(0).isNull(), !expected);
    }
    QSqlQuery object = f.Objects.Query(QStringLiteral("SELECT N_Object, Name, N_Sample, N_Pattern FROM Objects"));
    ASSERT_TRUE(object.next());
    EXPECT_EQ(object.value(1).toString(), QStringLiteral("Three"));
    EXPECT_EQ(object.value(2).toInt(), 1);
    EXPECT_EQ(object.value(3).toInt(), 6);
    // The tree carries its ids.
    EXPECT_EQ(tree->N_Sample, 1);
    // Saving writes the new ids back into the caller's tree. A later overwrite depends on this, as
    // the ids show which stored rows belong to which part.
    EXPECT_EQ(tree->Samples.GetItem(1)->N_Sample, 3);

    int found = 0;
    // The search is by exact name: the same word with a small first letter is not found, on either
    // database.
    EXPECT_TRUE(f.Data.FindObjectByName(QStringLiteral("Three"), found));
    EXPECT_EQ(found, 1);
    EXPECT_FALSE(f.Data.FindObjectByName(QStringLiteral("three"), found));

    TSample read;
    // The number passed here is the root's sample id, not the object's number. Both happen to be 1
    // in this test.
    ASSERT_TRUE(f.Data.LoadSampleTree(read, 1));
    ExpectSameTree(Flatten(read), Flatten(*tree), QStringLiteral("read back"));
    EXPECT_EQ(read.Samples.GetItem(0)->Material.LongNameEn(), f.Real.Water.LongNameEn());
    EXPECT_GT(read.Samples.GetItem(0)->Material.ElementCount(), 0);
    // An unknown id gives false rather than an exception, and the sample passed in keeps the
    // three-part tree it already held.
    EXPECT_FALSE(f.Data.LoadSampleTree(read, 99));
    EXPECT_EQ(read.TreeSize(), 3);
}

TEST_P(ObjectsDatabaseOn, AnOverwriteKeepsTheObjectAndReusesItsPartsIds)
{
    SUITE_OBJECTS_FIXTURE(f);
    auto first = ThreeSamples(f.Real);
    f.Data.SaveObject(*first, -1, QStringLiteral("First"));
    auto second = ThreeSamples(f.Real);
    // The second tree takes the next free sample ids, 4, 5 and 6. They lie directly behind the
    // first object's parts, so a part added to the first object later cannot simply get 4.
    EXPECT_EQ(f.Data.SaveObject(*second, -1, QStringLiteral("Second")), 2);
    EXPECT_EQ(second->N_Sample, 4);

    // The first object grows a part: its three parts keep 1, 2, 3; the new one takes the next free id.
    TSample* added = first->Samples.GetItem(1)->Samples.Add(std::make_unique<TSample>());
    // The film hangs under B, so the first object now has four parts. With 1 to 3 reused and 4 to
    // 6 taken by the second object, its id has to be 7.
    added->Name = QStringLiteral("Film");
    added->N_Form = sfPoint;
    added->P1 = added->P2 = added->P3 = 1;
    added->Material = f.Real.Water;
    EXPECT_EQ(f.Data.SaveObject(*first, 1, QStringLiteral("First")), 1);
    EXPECT_EQ(f.Ints("SELECT N_Sample FROM Sample ORDER BY N_Sample"), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(added->N_Sample, 7);
    EXPECT_EQ(f.Ints("SELECT N_Object FROM Objects ORDER BY N_Object"), (std::vector<int>{1, 2}));
    TSample read;
    ASSERT_TRUE(f.Data.LoadSampleTree(read, 1));
    ExpectSameTree(Flatten(read), Flatten(*first), QStringLiteral("overwritten"));
    // Sample 4 is the root of the second object, whose object number is 2. Loading into the same
    // variable replaces the tree read before it.
    ASSERT_TRUE(f.Data.LoadSampleTree(read, 4));
    ExpectSameTree(Flatten(read), Flatten(*second), QStringLiteral("untouched"));

    // Saved again as it is: the same rows.
    const QStringList before = f.Dump();
    // The dump covers six tables, so this also catches parameter or component rows that are
    // written twice or left over from the previous save.
    f.Data.SaveObject(*first, 1, QStringLiteral("First"));
    EXPECT_EQ(f.Dump(), before);

    // Deleting it leaves no row of it behind.
    f.Data.DeleteObject(1);
    // The first object owned 1, 2, 3 and 7. What stays is the second one: samples 4, 5, 6, its
    // component rows for 5 and 6, and object 2.
    EXPECT_EQ(f.Ints("SELECT N_Sample FROM Sample ORDER BY N_Sample"), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(f.Ints("SELECT N_Sample FROM SampleParameters ORDER BY N_Sample"), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(f.Ints("SELECT N_SampleComponent FROM SampleComponents ORDER BY rowid"), (std::vector<int>{5, 6}));
    EXPECT_EQ(f.Ints("SELECT N_Object FROM Objects"), (std::vector<int>{2}));
}

// Runs on SQLite alone, because the trigger below is written in SQLite's own syntax with
// RAISE(ABORT). Five ways to spoil a tree are each tried on a new object and on an overwrite, ten
// failing saves in all, and the rows are compared after each.
TEST(ObjectsDatabase, AFailedSaveLeavesTheDatabaseAsItWas)
{
    TFixture f;
    auto stored = ThreeSamples(f.Real);
    f.Data.SaveObject(*stored, -1, QStringLiteral("Stored"));
    const QStringList before = f.Dump();
    const int materials = f.Materials.Scalar(QStringLiteral("SELECT COUNT(*) FROM Materials")).toInt();

    // Each case starts from a good tree and breaks one thing in it, so a failure can be put down
    // to that change. The name goes into the messages of the checks.
    struct
    {
        const char* Name;
        std::function<void(TSample&)> Spoil;
    } cases[] = {
        // A typed material the database does not know: never added to the materials database.
        {"MaterialNotInTheDatabase",
         [](TSample& t) {
             TMaterial unknown;
             unknown.SetShortNameEn(QStringLiteral("Unobtainium"));
             unknown.SetDensity(3);
             t.Samples.GetItem(1)->Material = unknown;
         }},
        {"MaterialNumberNotInTheDatabase", [](TSample& t) { t.Samples.GetItem(0)->Material.SetNumber(9999); }},
        {"FormOutOfRange", [](TSample& t) { t.Samples.GetItem(0)->N_Form = 7; }},
        {"SizeNotANumber", [](TSample& t) { t.Samples.GetItem(1)->P2 = std::nan(""); }},
        // The database refuses a row in the middle of the save.
        {"RowRefusedByTheDatabase", [](TSample& t) { t.Samples.GetItem(1)->Name = QStringLiteral("refused"); }},
    };
    // The trigger is made after the good tree was stored and fires on the name alone. The refused
    // sample is B, which comes last in pre-order, so the rows of the root and A are already
    // written when it stops the save and have to be rolled back.
    f.Objects.Execute(QStringLiteral("CREATE TRIGGER RefuseRow BEFORE INSERT ON Sample WHEN NEW.Name_Sample = 'refused' "
                                     "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"));
    // The dump holds table rows and not the schema, so adding the trigger must not change it. The
    // comparison with the first dump after the loop confirms that.
    const QStringList withTrigger = f.Dump();
    for (const auto& c : cases) {
        for (int target : {-1, 1}) { // a new object, and an overwrite of the stored one
            // A new tree for every pass: spoiling changes the tree, and a reused one would carry
            // the fault of the previous case into the next.
            auto tree = ThreeSamples(f.Real);
            c.Spoil(*tree);
            // The cases fail at different places, in the checks on the tree or in the database, so
            // the test accepts any exception type here.
            EXPECT_ANY_THROW(f.Data.SaveObject(*tree, target, QStringLiteral("Spoilt"))) << c.Name;
            EXPECT_EQ(f.Dump(), withTrigger) << c.Name << " " << target;
            // Ids may be handed to the tree only once the save has succeeded. Otherwise a retry
            // would take ids of rows that were rolled back for its own.
            EXPECT_EQ(tree->N_Sample, 0) << c.Name; // the tree got no ids
        }
    }
    EXPECT_EQ(withTrigger, before);
    EXPECT_EQ(f.Materials.Scalar(QStringLiteral("SELECT COUNT(*) FROM Materials")).toInt(), materials);
    auto unknown = ThreeSamples(f.Real);
    unknown->Material = TMaterial();
    // Written as try and catch because the message is examined: it must name the sample at fault
    // in quotes. A save that does not throw reaches ADD_FAILURE, and an exception of another type
    // leaves the test body and fails it.
    try {
        f.Data.SaveObject(*unknown, -1, QStringLiteral("Unknown"));
        ADD_FAILURE();
    } catch (const EObjectsError& e) {
        EXPECT_NE(std::string(e.what()).find("\"Root\""), std::string::npos) << e.what();
    }
}

// The rows are altered by hand to shapes that SaveObject did not write here. The steps build on
// one another, as each works on the rows the previous one left, so their order matters.
TEST(ObjectsDatabase, StoredTreesAreReadAsStored)
{
    TFixture f;
    auto tree = ThreeSamples(f.Real);
    // Gives root 1, A 2 and B 3, the numbers that the statements below use directly.
    f.Data.SaveObject(*tree, -1, QStringLiteral("Three"));
    // A leaf is read without children even when component rows name it as a parent.
    f.Objects.Execute(QStringLiteral("INSERT INTO SampleComponents (N_Sample, N_SampleComponent, R, Phi, Z) "
                                     "VALUES (2, 3, 0, 0, 0)"));
    TSample read;
    ASSERT_TRUE(f.Data.LoadSampleTree(read, 1));
    EXPECT_EQ(read.TreeSize(), 3);
    // A sample that contains itself is refused, and the target stays as it was.
    f.Objects.Execute(QStringLiteral("UPDATE Sample SET Is_Embedded = NULL WHERE N_Sample = 2"));
    // B now names the root as its part, which closes the loop 1, 3, 1. The loop is followed only
    // if B is not marked as embedded, so the mark is cleared next.
    f.Objects.Execute(QStringLiteral("INSERT INTO SampleComponents (N_Sample, N_SampleComponent, R, Phi, Z) "
                                     "VALUES (3, 1, 0, 0, 0)"));
    f.Objects.Execute(QStringLiteral("UPDATE Sample SET Is_Embedded = NULL WHERE N_Sample = 3"));
    EXPECT_THROW(f.Data.LoadSampleTree(read, 1), EObjectsError);
    EXPECT_EQ(read.TreeSize(), 3);
    // Sources attached to a part come with it.
    f.Objects.Execute(QStringLiteral("INSERT INTO Source (N_Source, Name_Source, N_Sample, N_EnergySpectrum) "
                                     "VALUES (5, 'Cs-137', 2, 9)"));
    // Removing B's component row breaks the loop, and without this the load below would throw
    // again. The row that puts 3 under 2 stays; it makes no loop.
    f.Objects.Execute(QStringLiteral("DELETE FROM SampleComponents WHERE N_Sample = 3"));
    ASSERT_TRUE(f.Data.LoadSampleTree(read, 1));
    // A reference into the tree just read, so it must not be used after read is loaded again or
    // destroyed.
    const TEnergySpectra& spectra = read.Samples.GetItem(0)->Spectra;
    ASSERT_EQ(spectra.Count(), 1);
    EXPECT_EQ(spectra.GetItem(0)->N_Source, 5);
    EXPECT_EQ(spectra.GetItem(0)->Name, QStringLiteral("Cs-137"));
    EXPECT_EQ(spectra.GetItem(0)->N_EnergySpectrum, 9);
}

// The id is given by the first save and kept by the second, and the name and comment share one
// column. The later part mixes in rows written directly, to check how names are made up when that
// column does not have the usual form.
TEST_P(ObjectsDatabaseOn, SourceSpectra)
{
    SUITE_OBJECTS_FIXTURE(f);
    TEnergySpectrum mix;
    mix.Name = QStringLiteral("Mix");
    mix.Comment = QStringLiteral("Bq");
    mix.LineText = QStringLiteral("661.657:8.5E+03 1332.492:9.9E+03");
    // The nuclides are added with 6 before 3, so position 0 is Co-60. The deletion further down
    // goes by position, not by nuclide number.
    for (auto [number, name] : {std::pair{6, "Co-60"}, std::pair{3, "Cs-137"}}) {
        auto n = std::make_unique<TNuclide>();
        n->Number = number;
        n->Name = QString::fromLatin1(name);
        n->Activity = 1e4;
        n->AttestationDate = 45292;
        n->MeasurementDate = 45322;
        mix.Nuclides.Add(std::move(n));
    }
    f.Data.SaveEnergySpectrum(mix);
    EXPECT_EQ(mix.N_EnergySpectrum, 1);
    // Name and comment are joined by three underscores, and loading splits them there again:
    // "Mix___Bq" gives the name "Mix" and the comment "Bq".
    EXPECT_EQ(f.Objects.Scalar(QStringLiteral("SELECT Comments FROM SampleEnergySpectrum")).toString(),
              QStringLiteral("Mix___Bq"));
    // Saved again: the same id, the rows replaced.
    mix.Nuclides.Delete(0);
    // The nuclide rows in the database must follow the list: Co-60 was removed from it, so row 6
    // has to go and row 3 alone remains.
    f.Data.SaveEnergySpectrum(mix);
    EXPECT_EQ(mix.N_EnergySpectrum, 1);
    EXPECT_EQ(f.Ints("SELECT N_Nuclide FROM SampleNuclides"), (std::vector<int>{3}));

    // Spectra written by other programs: no comment, no separator, a name used twice.
    for (auto [id, comments] : {std::pair{2, ""}, std::pair{3, "Old source"}, std::pair{4, "Mix___kBq"}})
        f.Objects.Execute(QStringLiteral("INSERT INTO SampleEnergySpectrum (N_EnergySpectrum, EnergySpectrum, "
                                         "Comments) VALUES (?, '59.54:1', ?)"),
                          {id, QString::fromLatin1(comments)});
    // Strontium goes in first with the higher number, 20, and americium second with 10. The name
    // expected below lists them the other way round, which shows that the order of insertion is
    // not used.
    for (const char* name : {"Sr-90", "Am-241"})
        f.Objects.Execute(QStringLiteral("INSERT INTO SampleNuclides (N_EnergySpectrum, N_Nuclide, Name_Nuclide) "
                                         "VALUES (2, ?, ?)"),
                          {name[0] == 'S' ? 20 : 10, QString::fromLatin1(name)});
    TEnergySpectra list;
    // Loading does not fail on odd data but returns warnings. Here spectra 1 and 4 are both called
    // "Mix": both are kept, and a single warning names them.
    const QStringList warnings = f.Data.LoadEnergySpectra(list);
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.GetItem(0)->Name, QStringLiteral("Mix"));
    EXPECT_EQ(list.GetItem(0)->Comment, QStringLiteral("Bq"));
    EXPECT_EQ(list.GetItem(0)->Nuclides.GetItem(0)->Name, QStringLiteral("Cs-137"));
    EXPECT_DOUBLE_EQ(static_cast<double>(list.GetItem(0)->Nuclides.GetItem(0)->Activity), 1e4);
    EXPECT_EQ(list.GetItem(0)->Nuclides.GetItem(0)->MeasurementDate, 45322);
    EXPECT_EQ(list.GetItem(1)->Name, QStringLiteral("Am-241, Sr-90")); // by nuclide number
    // Text without the separator is taken whole as the name, and the comment stays empty.
    EXPECT_EQ(list.GetItem(2)->Name, QStringLiteral("Old source"));
    EXPECT_EQ(list.GetItem(2)->Comment, QString());
    EXPECT_EQ(list.GetItem(3)->Name, QStringLiteral("Mix"));
    EXPECT_EQ(list.GetItem(3)->Comment, QStringLiteral("kBq"));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("\"Mix\""))) << warnings[0].toStdString();
    // Loading again adds nothing.
    EXPECT_TRUE(f.Data.LoadEnergySpectra(list).isEmpty());
    // The list was already full when it was loaded a second time. It still holds four spectra, and
    // the repeated name brought no second warning.
    EXPECT_EQ(list.Count(), 4);

    f.Data.DeleteEnergySpectrum(1);
    EXPECT_EQ(f.Ints("SELECT N_EnergySpectrum FROM SampleEnergySpectrum ORDER BY 1"), (std::vector<int>{2, 3, 4}));
    // Deleting a spectrum must take its nuclide rows with it, or they would be left pointing at an
    // id that no longer exists.
    EXPECT_EQ(f.Ints("SELECT COUNT(*) FROM SampleNuclides WHERE N_EnergySpectrum = 1"), (std::vector<int>{0}));
}

// Two results are compared with the original for each kind: the tree rebuilt from the loaded
// template's fields, and the tree stored as rows. A field that is not saved would show in the
// first, a part that is not saved in the second.
TEST_P(ObjectsDatabaseOn, EveryTemplateIsStoredAndLoadedBack)
{
    SUITE_OBJECTS_FIXTURE(f);
    for (int kind = 0; kind < TemplateKindCount; ++kind) {
        std::unique_ptr<TObjectTemplate> stored = Example(static_cast<TTemplateKind>(kind), f.Real);
        const QString name = QStringLiteral("Object of kind %1").arg(kind);
        const int n = f.Data.StoreTemplate(*stored, -1, name);
        // One object is stored per round in a database that began empty, so object numbers run one
        // ahead of the kind. The stored pattern number is one ahead too: kind 0 is written as 1.
        EXPECT_EQ(n, kind + 1);
        EXPECT_EQ(f.Objects.Scalar(QStringLiteral("SELECT N_Pattern FROM Objects WHERE N_Object = ?"), {n}).toInt(),
                  kind + 1);

        // The object is loaded into a newly made template, so nothing of the stored one can leak
        // into the comparison except what is copied over explicitly below.
        std::unique_ptr<TObjectTemplate> loaded = CreateTemplate(kind);
        ASSERT_TRUE(f.Data.LoadTemplate(*loaded, n)) << kind;
        EXPECT_EQ(loaded->Name, name);
        loaded->Air = f.Real.Air;
        // The plate's slices are named after the template, which the editor names after the object.
        if (auto* plate = dynamic_cast<TExpPlate*>(loaded.get()))
            plate->Name = QStringLiteral("Plate");
        // The slice count is not restored by loading, and the number of parts depends on it.
        // Without copying it here and for the cistern, the trees could differ although the stored
        // fields are right.
        if (auto* cone = dynamic_cast<TCone*>(loaded.get())) // the slice count is the editor's
            cone->Slices = dynamic_cast<TCone&>(*stored).Slices;
        if (auto* cistern = dynamic_cast<TPartlyFilledCistern*>(loaded.get()))
            cistern->Slices = dynamic_cast<TPartlyFilledCistern&>(*stored).Slices;
        // Built into a separate sample, which leaves the loaded template apart from its result.
        TSample rebuilt;
        loaded->BuildSample(rebuilt);
        ExpectSameTree(Flatten(rebuilt), Flatten(*stored), QStringLiteral("kind %1 loaded back").arg(kind));
        // And the stored tree is the built one.
        TSample read;
        // Object numbers and sample numbers are counted separately, so the root's sample id has to
        // be looked up from the object's number first.
        ASSERT_TRUE(f.Data.LoadSampleTree(read, *f.Data.ObjectRoot(n)));
        ExpectSameTree(Flatten(read), Flatten(*stored), QStringLiteral("kind %1 stored").arg(kind));
    }
    // Loading an object that does not exist changes nothing.
    TSphere sphere;
    // The radius of 3 is there to be found again after the failed load. The sphere has no row of
    // its own in the Patterns database while the cone has, so the two checks cover both sorts of
    // template.
    sphere.SetDimensions(3, 1);
    EXPECT_FALSE(f.Data.LoadTemplate(sphere, 99));
    EXPECT_DOUBLE_EQ(sphere.Radius, 3);
    TCone cone;
    EXPECT_FALSE(f.Data.LoadTemplate(cone, 99));
}

// Parameterised tests run only through an instantiation. This one runs each test of the suite
// twice, once per provider, and the last argument makes the provider part of the test's name.
INSTANTIATE_TEST_SUITE_P(Providers, ObjectsDatabaseOn, ::testing::Values(TDbProvider::SQLite, TDbProvider::PostgreSQL),
                         TestPg::ProviderName);

// The rows of the template database on a SQLite file and on a server.
class PatternsDatabaseOn : public ::testing::TestWithParam<TDbProvider>
{
};

// The object numbers 7, 3, 4 and 5 have no row in Objects: the pattern tables are filled and read
// directly, without the tree being saved.
TEST_P(PatternsDatabaseOn, RowsOfTheFiveKinds)
{
    SUITE_OBJECTS_FIXTURE(f);
    auto cone = Example(tkCone, f.Real);
    auto& c = dynamic_cast<TCone&>(*cone);
    c.SetDimensions(5, 10, 6, 1, 0); // one inner part: the core's material is not needed
    c.InnerMaterial2 = TMaterial();
    // The arguments are the object number, 7, the name, and -1 for a new row.
    f.Data.SaveCone(c, 7, QStringLiteral("Cone"), -1);
    f.Patterns.Execute(QStringLiteral("INSERT INTO Cone (id, Object_N) VALUES (40, 8)"));
    // Saving for the same object again replaces its row instead of adding one. The row with id 40,
    // which belongs to object 8, raises the highest id, so the new row gets 41. The second next()
    // below shows that the old row is gone.
    f.Data.SaveCone(c, 7, QStringLiteral("Cone"), -1);
    QSqlQuery rows = f.Patterns.Query(QStringLiteral("SELECT id FROM Cone WHERE Object_N = 7"));
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.value(0).toInt(), 41);
    EXPECT_FALSE(rows.next());
    TCone loaded;
    ASSERT_TRUE(f.Data.LoadCone(loaded, 7));
    EXPECT_EQ(loaded.LayerCount, 1);
    EXPECT_EQ(loaded.OuterMaterial.LongNameEn(), f.Real.Steel.LongNameEn());
    EXPECT_EQ(loaded.Name, QStringLiteral("Cone"));

    // The cistern's content-filled slices as the last build left them; its volumes recomputed.
    auto cistern = Example(tkPartlyFilledCistern, f.Real);
    auto& ci = dynamic_cast<TPartlyFilledCistern&>(*cistern);
    ci.SetDimensions(true, 100, 10, 1, 2, 4, 7);
    // The build must come before the save, because it sets SliceN, and that value is stored. The
    // template is passed as its own target, so the tree is built into the template itself.
    ci.BuildSample(ci, 10);
    EXPECT_EQ(ci.SliceN, 3);
    f.Data.SaveCistern(ci, 3, QStringLiteral("Tank"), -1);
    TPartlyFilledCistern tank;
    ASSERT_TRUE(f.Data.LoadCistern(tank, 3));
    EXPECT_EQ(tank.SliceN, 3);
    EXPECT_DOUBLE_EQ(tank.FilledHeight, 7);
    // The volumes are compared with those of the saved cistern, so the loaded dimensions must lead
    // to the same figures.
    EXPECT_DOUBLE_EQ(tank.ContentVolume, ci.ContentVolume);
    EXPECT_DOUBLE_EQ(tank.InnerVolume, ci.InnerVolume);
    // A stored fill deeper than the stored inside is refused; the cistern stays as it was.
    f.Patterns.Execute(QStringLiteral("UPDATE Cistern SET FilledHeight = 50 WHERE Object_N = 3"));
    // The load throws here instead of returning false: the row exists, but its fill of 50 does not
    // fit. The check after it shows that the target is not half overwritten.
    EXPECT_THROW(f.Data.LoadCistern(tank, 3), ETemplateError);
    EXPECT_DOUBLE_EQ(tank.FilledHeight, 7);

    // The plate keeps its stored alpha after its thickness changed.
    auto plate = Example(tkExpPlate, f.Real);
    auto& p = dynamic_cast<TExpPlate&>(*plate);
    p.BuildSample(p, 4);
    // Changing the size after the build is the point of this step. The saved row then holds the
    // new height, 8, next to the alpha that belongs to the plate as it was built.
    p.SetDimensions(8, 5);
    f.Data.SaveExpPlate(p, 4, QStringLiteral("Plate"), -1);
    TExpPlate readPlate;
    ASSERT_TRUE(f.Data.LoadExpPlate(readPlate, 4));
    // The expected value, ln 2 / 2 or about 0.347, comes from the build before the size was
    // changed. A load that worked alpha out anew from the stored height could not be relied on to
    // return it.
    EXPECT_DOUBLE_EQ(readPlate.alpha, std::log(2.0) / 2);
    EXPECT_EQ(readPlate.NPlates, 4);
    EXPECT_DOUBLE_EQ(readPlate.Height, 8);

    // Unknown materials are refused, nothing is written.
    auto corner = Example(tkCorner, f.Real);
    dynamic_cast<TCorner&>(*corner).CornerMaterial = TMaterial();
    EXPECT_THROW(f.Data.SaveCorner(dynamic_cast<TCorner&>(*corner), 5, QStringLiteral("Bar"), -1), EObjectsError);
    // The query returns an invalid value when there is no row at all, so the check holds only for
    // an empty Corner table.
    EXPECT_FALSE(f.Patterns.Scalar(QStringLiteral("SELECT 1 FROM Corner")).isValid());
    // Rows deleted by row and by object.
    f.Data.DeleteConeRow(41);
    EXPECT_FALSE(f.Data.LoadCone(loaded, 7));
    f.Data.DeleteCisternByObject(3);
    EXPECT_FALSE(f.Data.LoadCistern(tank, 3));
    EXPECT_DOUBLE_EQ(tank.FilledHeight, 7); // unchanged
    // A tree kind has no row.
    TSphere sphere;
    EXPECT_THROW(f.Data.SavePattern(sphere, 1, QStringLiteral("Sphere")), EObjectsError);
}

// The fixture macro reads GetParam(), so this suite needs the provider as its parameter in the
// same way as the Objects suite.
INSTANTIATE_TEST_SUITE_P(Providers, PatternsDatabaseOn, ::testing::Values(TDbProvider::SQLite, TDbProvider::PostgreSQL),
                         TestPg::ProviderName);

TEST(PatternsDatabase, AConnectionThatFailsSaysWhy)
{
    TFixture f;
    // A separate data object, because the fixture's own already has its Patterns database set.
    // This one starts without any.
    TIsoObjectsData data(f.Objects);
    QString error;
    EXPECT_FALSE(data.ConnectPatterns(f.Folder.File(QStringLiteral("no-links-here")), error));
    EXPECT_TRUE(error.contains(QStringLiteral("Patterns"))) << error.toStdString();
    EXPECT_FALSE(data.PatternsConnected());
    TCone cone;
    // Without a Patterns database a load throws, whereas with one connected a missing row gives
    // false, as the last check shows. Callers can therefore tell "no database" from "no such
    // object".
    EXPECT_THROW(data.LoadCone(cone, 1), EObjectsError);
    // Through the program folder's link.
    SuiteLinks::WriteLinks(f.Folder.Path(), f.Folder.File(QStringLiteral("Databases")), {B::Patterns});
    // The link points to the Databases folder, so this connects to the database there and not to
    // the fixture's empty one.
    EXPECT_TRUE(data.ConnectPatterns(f.Folder.Path(), error)) << error.toStdString();
    EXPECT_FALSE(data.LoadCone(cone, 1));
}

} // namespace

namespace {

// A material can be asked for by name or by number, and both ways must give the full record of the
// database. An unknown name or number throws, so no layer can be made from it.
TEST(ObjectsDatabase, TemplatesTakeOnlyMaterialsOfTheDatabase)
{
    TFixture f;
    TComplexCylinder c;
    c.SetDimensions(10, 5);
    EXPECT_TRUE(c.AddLayer(QStringLiteral("Shield"), MaterialFromDatabase(QStringLiteral("Lead"), f.Materials), 1));
    EXPECT_TRUE(c.AddLayer(QStringLiteral("Liner"), MaterialFromDatabase(f.Real.Copper.Number(), f.Materials), 0.5));
    EXPECT_EQ(c.Layers.GetItem(0)->Material.Number(), f.Real.Lead.Number());
    EXPECT_EQ(c.Layers.GetItem(1)->Material.ShortNameEn(), QStringLiteral("Copper"));
    EXPECT_DOUBLE_EQ(c.Layers.GetItem(0)->Material.Density(), f.Real.Lead.Density());
    EXPECT_THROW(MaterialFromDatabase(QStringLiteral("Unobtainium"), f.Materials), ETemplateError);
    EXPECT_THROW(MaterialFromDatabase(9999, f.Materials), ETemplateError);
    // Still the two layers from above, Shield and Liner.
    EXPECT_EQ(c.Layers.Count(), 2);
}

// Uses the example Objects database in place of the fixture's empty one, to check that templates
// and trees stored there still agree with what the code builds today.
TEST(ObjectsDatabase, TheExampleObjectsOpenAsTheirTemplates)
{
    TFixture f;
    TDbConnection objects = f.Folder.Open(B::Objects);
    // No Patterns database is set on this object, so both examples have to load from the Objects
    // and Materials databases alone.
    TIsoObjectsData data(objects, &f.Materials);
    for (int object : {1, 2}) {
        const int pattern =
            objects.Scalar(QStringLiteral("SELECT N_Pattern FROM Objects WHERE N_Object = ?"), {object}).toInt();
        // Stored pattern numbers start at 1 and kinds at 0, hence the minus one. The pointer is
        // checked before it is used, in case the number matches no kind.
        std::unique_ptr<TObjectTemplate> t = CreateTemplate(pattern - 1);
        ASSERT_TRUE(t) << object;
        ASSERT_TRUE(data.LoadTemplate(*t, object)) << object;
        TSample stored;
        ASSERT_TRUE(data.LoadSampleTree(stored, *data.ObjectRoot(object)));
        // The tree is built anew from the loaded fields and compared with the stored rows, so a
        // change in how a template builds its parts shows up here.
        TSample rebuilt;
        t->BuildSample(rebuilt);
        ExpectSameTree(Flatten(rebuilt), Flatten(stored), QStringLiteral("example object %1").arg(object));
    }
    TSimpleCylinder beaker;
    // Reads one particular kind directly, without going through the pattern number.
    ASSERT_TRUE(data.LoadSimpleCylinderObject(beaker, 2));
    EXPECT_EQ(beaker.Name, QStringLiteral("Water cylinder 200 ml"));
    // Radius includes the wall, so the inside radius is the difference, 3.5. Checking the
    // difference ties the two loaded fields together.
    EXPECT_DOUBLE_EQ(beaker.Radius - beaker.TWalls, 3.5);
    EXPECT_EQ(beaker.ContentMaterial.ShortNameEn(), QStringLiteral("Water"));
}

} // namespace
