// Materials read from and stored into the generated Materials and Absorptions databases.
#include "LMaterials.h"
#include "LMaterialsSchema.h"

#include "MaterialsTestDatabases.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>

namespace {

// Water is checked to within 0.5 percent at two energies, by both routes to the section data.
// Passing the materials connection as the absorptions one selects the route through the totals.
TEST(MaterialsDatabase, WaterAttenuationMatchesXcom)
{
    TTestConnection materials(GeneratedDatabase(QStringLiteral("Materials")), true);
    TTestConnection absorptions(GeneratedDatabase(QStringLiteral("Absorptions")), true);
    // Through the partial cross sections of the Absorptions database, and through the totals of
    // EnergySections when only the materials database is at hand.
    for (TDbConnection* abs : {&absorptions.Db(), &materials.Db()}) {
        TMaterial water;
        ASSERT_TRUE(water.LoadFromDB(QStringLiteral("Water"), materials.Db(), abs, true));
        EXPECT_EQ(water.ElementCount(), 2);
        for (double e : {661.66, 1332.5})
            EXPECT_NEAR(water.GetSection(e), NistWater(e), 0.005 * NistWater(e)) << e << " keV";
    }
}

TEST(MaterialsDatabase, ElementsCarryNamesMassNumbersAndEdgePairs)
{
    TTestConnection materials(GeneratedDatabase(QStringLiteral("Materials")), true);
    TTestConnection absorptions(GeneratedDatabase(QStringLiteral("Absorptions")), true);
    const auto lead = TElement::CreateFromDB(QStringLiteral("Pb"), 1, &materials.Db(), &absorptions.Db());
    EXPECT_EQ(lead->Number(), 82);
    EXPECT_EQ(lead->NameRu(), QString::fromUtf8("Свинец"));
    EXPECT_EQ(lead->AMass(), 207);
    const double kEdge = 0.088004; // MeV
    for (const TLinesList* t : {&lead->Absorption(), &lead->PairInElectronField(), &lead->PairInNuclearField(),
                                &lead->PhotoelectricAbsorption()}) {
        // The loop below has no bound of its own, so this assertion must come first: it makes sure
        // that the energy is present. Comparing doubles with != works here because the stored
        // energy equals the constant exactly.
        ASSERT_EQ(t->GetLineCountByEnergy(kEdge), 2);
        int i = 0;
        while (t->GetLineByIdx(i).Energy != kEdge)
            ++i;
        EXPECT_EQ(t->GetLineByIdx(i).Egde, -1);
        EXPECT_EQ(t->GetLineByIdx(i + 1).Egde, 1);
        EXPECT_EQ(t->GetLineByIdx(i).DSection, 2.5);
    }
    // The returned pointer is indexed as an array, which relies on the lines lying next to each
    // other in memory with the upper side of the edge directly after the lower one. Photoelectric
    // absorption jumps more than fourfold there.
    EXPECT_GT(lead->PhotoelectricAbsorption().GetLineByEnergy(kEdge)[1].Section,
              4 * lead->PhotoelectricAbsorption().GetLineByEnergy(kEdge)[0].Section);

    // With the materials database in both places only the total absorption is filled; the partial
    // tables stay empty.
    const auto viaSections = TElement::CreateFromDB(82, 1, &materials.Db(), &materials.Db());
    EXPECT_EQ(viaSections->ElementName(), QStringLiteral("Pb"));
    EXPECT_GT(viaSections->Absorption().Count(), 50);
    EXPECT_EQ(viaSections->PhotoelectricAbsorption().Count(), 0);
    EXPECT_EQ(viaSections->PairInElectronField().Count(), 0);

    // Chlorine keeps the half in 35.5 while iron gets a whole 56, so the mass must not be forced
    // to an integer. No absorption database is needed to read it.
    EXPECT_EQ(TElement::CreateFromDB(17, 1, &materials.Db(), nullptr)->AMass(), 35.5);
    EXPECT_EQ(TElement::CreateFromDB(26, 1, &materials.Db(), nullptr)->AMass(), 56);
    // An unknown symbol still returns an object, so callers have to test Number() for 0 rather
    // than the pointer for null.
    const auto unknown = TElement::CreateFromDB(QStringLiteral("Xx"), 1, &materials.Db(), nullptr);
    EXPECT_EQ(unknown->Number(), 0);
    EXPECT_TRUE(unknown->NameEn().isEmpty());
}

// Builds an unsaved two-element material whose shares, 0.65 and 0.35, add up to 1. The long names
// are left unset on purpose for the reload test. Saving looks for an existing row by the Russian
// short name, so the name passed here decides between a new row and a replacement.
std::unique_ptr<TMaterial> Brass(const QString& name)
{
    auto m = std::make_unique<TMaterial>();
    m->SetShortNameRu(name);
    m->SetShortNameEn(name + QStringLiteral(" en"));
    m->SetDensity(8.5);
    m->SetFormula(QStringLiteral("CuZn"));
    m->AddElement(std::make_unique<TElement>(QStringLiteral("Cu"), QString(), QString(), 29, 64, 0.65));
    m->AddElement(std::make_unique<TElement>(QStringLiteral("Zn"), QString(), QString(), 30, 65, 0.35));
    return m;
}

// MAX over an empty table is NULL, which toInt() turns into 0.
int MaxNumber(TDbConnection& db) { return db.Scalar(QStringLiteral("SELECT MAX(Number) FROM Materials")).toInt(); }

TEST(MaterialsDatabase, SavedMaterialReloadsWithItsComposition)
{
    TDatabaseCopy copy(QStringLiteral("Materials"));
    TTestConnection db(copy.File(), false);
    const int before = MaxNumber(db.Db());

    auto brass = Brass(QStringLiteral("Латунь"));
    const int number = brass->SaveToDB(db.Db());
    EXPECT_EQ(number, before + 1);
    EXPECT_EQ(brass->Number(), number);

    TMaterial read;
    ASSERT_TRUE(read.LoadFromDB(number, db.Db(), &db.Db(), false));
    // The composition is compared with a tolerance of 1e-12. The empty change record checked below
    // shows that loading does not count as editing.
    EXPECT_TRUE(SameComposition(brass.get(), &read, 1e-12));
    EXPECT_EQ(read.ShortNameRu(), QString::fromUtf8("Латунь"));
    EXPECT_EQ(read.LongNameRu(), QString::fromUtf8("Латунь en")); // an empty Russian long name stores the English short one
    EXPECT_DOUBLE_EQ(read.Density(), 8.5);
    EXPECT_TRUE(read.MaterialChanges().Empty());
    EXPECT_GT(read.GetSection(661.66), 0.07);

    // Saving again under the same Russian short name replaces row and composition, keeps the number.
    auto changed = Brass(QStringLiteral("Латунь"));
    changed->ClearElements();
    changed->AddElement(std::make_unique<TElement>(QStringLiteral("Cu"), QString(), QString(), 29, 64, 1));
    // The row is found by its name, not by this number: the save returns the existing number and
    // leaves the object's own -1 alone. Only the first save, which made a new row, is seen to
    // write the number back.
    changed->SetNumber(-1);
    EXPECT_EQ(changed->SaveToDB(db.Db()), number);
    EXPECT_EQ(changed->Number(), -1);
    ASSERT_TRUE(read.LoadFromDB(QString::fromUtf8("Латунь"), db.Db(), &db.Db(), false));
    EXPECT_EQ(read.ElementCount(), 1);

    // By number, whatever the names.
    auto renamed = Brass(QStringLiteral("Bronze"));
    EXPECT_EQ(renamed->SaveToDBByIdx(number, db.Db()), number);
    // The rename replaced the old name, so the lookup fails, and a failed load resets the number
    // of the target object to -1.
    EXPECT_FALSE(read.LoadFromDB(QString::fromUtf8("Латунь"), db.Db(), &db.Db(), false));
    EXPECT_EQ(read.Number(), -1);

    TMaterial nameless;
    // Without a name nothing is stored: the result is -1 and the highest number stays as it was.
    EXPECT_EQ(nameless.SaveToDB(db.Db()), -1);
    EXPECT_EQ(MaxNumber(db.Db()), number);

    // The failed load above left read without a number, so it has to be loaded again before it can
    // be deleted. Deletion must take the composition rows along with the material.
    ASSERT_TRUE(read.LoadFromDB(number, db.Db(), &db.Db(), false));
    read.DeleteFromDB(db.Db());
    EXPECT_FALSE(read.LoadFromDB(number, db.Db(), &db.Db(), false));
    EXPECT_EQ(db->Scalar(QStringLiteral("SELECT COUNT(*) FROM Compounds WHERE MaterialNumber = ?"), {number}).toInt(), 0);
}

TEST(MaterialsDatabase, NewMaterialInAnEmptyTableGetsNumberOne)
{
    QTemporaryDir dir;
    TTestConnection db(dir.filePath(QStringLiteral("Empty.sqlite")), false);
    CreateMaterialsTables(db->Database());
    // The second call checks that creating the tables is repeatable when they already exist.
    CreateMaterialsTables(db->Database());
    EXPECT_EQ(Brass(QStringLiteral("A"))->SaveToDB(db.Db()), 1);
    // SaveToDB would find the row named A and reuse number 1; SaveCopyToDB adds a second row under
    // the same name.
    EXPECT_EQ(Brass(QStringLiteral("A"))->SaveCopyToDB(db.Db()), 2);
}

TEST(MaterialsDatabase, FailedSaveLeavesTheStoredMaterialWhole)
{
    TDatabaseCopy copy(QStringLiteral("Materials"));
    TTestConnection db(copy.File(), false);
    const int number = Brass(QStringLiteral("Латунь"))->SaveToDB(db.Db());
    // A composition row the database refuses, after the row update and the delete have run.
    db->Execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Compounds WHEN NEW.ElementNumber = 99 "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // ABORT in SQLite undoes only the failing statement, so the save has to roll back its whole
    // transaction. Otherwise the density would read 1 instead of 8.5, and the old composition
    // would be gone.
    auto broken = Brass(QStringLiteral("Латунь"));
    broken->SetDensity(1);
    broken->AddElement(std::make_unique<TElement>(QStringLiteral("Es"), QString(), QString(), 99, 252, 0.1));
    EXPECT_THROW(broken->SaveToDB(db.Db()), EDatabaseError);

    TMaterial read;
    ASSERT_TRUE(read.LoadFromDB(number, db.Db(), &db.Db(), false));
    EXPECT_DOUBLE_EQ(read.Density(), 8.5);
    EXPECT_EQ(read.ElementCount(), 2);
}

TEST(MaterialsDatabase, TwoWritersNeverShareANewNumber)
{
    TDatabaseCopy copy(QStringLiteral("Materials"));
    constexpr int PerWriter = 15;
    std::vector<int> numbers[2];
    // Each thread opens its own connection to the same file, so the writers compete in the
    // database itself. Each fills its own vector, which needs no lock. The names W0-0 to W1-14 are
    // all different, so each save has to take a new number.
    auto writer = [&](int w) {
        TTestConnection db(copy.File(), false);
        for (int i = 0; i < PerWriter; ++i)
            numbers[w].push_back(Brass(QStringLiteral("W%1-%2").arg(w).arg(i))->SaveToDB(db.Db()));
    };
    std::thread a(writer, 0), b(writer, 1);
    a.join();
    b.join();

    std::set<int> all(numbers[0].begin(), numbers[0].end());
    all.insert(numbers[1].begin(), numbers[1].end());
    // A number handed out twice would collapse in the set and leave fewer than 30. The loop below
    // also checks that each number leads back to its own name, so no writer overwrote the other's
    // row.
    EXPECT_EQ(all.size(), 2u * PerWriter);
    TTestConnection db(copy.File(), true);
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < PerWriter; ++i) {
            TMaterial read;
            ASSERT_TRUE(read.LoadFromDB(numbers[w][static_cast<std::size_t>(i)], db.Db(), nullptr, false));
            EXPECT_EQ(read.ShortNameRu(), QStringLiteral("W%1-%2").arg(w).arg(i));
            EXPECT_EQ(read.ElementCount(), 2);
        }
}

TEST(MaterialsDatabase, ListsLoadAtEachLevelOfDetail)
{
    TTestConnection materials(GeneratedDatabase(QStringLiteral("Materials")), true);
    TMaterialList plain;
    plain.LoadFromDB(materials.Db(), nullptr, TLanguage::lnEnglish, TMaterialInfo::miMaterial);
    ASSERT_GT(plain.MaterialCount(), 10);
    // The miMaterial level reads names without composition, so the element count is 0 even for
    // materials that have elements in the database.
    EXPECT_EQ(plain.GetMaterial(0)->ElementCount(), 0);
    EXPECT_TRUE(plain.GetMaterial(0)->MaterialChanges().Empty());
    for (int i = 1; i < plain.MaterialCount(); ++i)
        EXPECT_LE(plain.GetMaterial(i - 1)->ShortNameEn(), plain.GetMaterial(i)->ShortNameEn());

    TMaterialList compounds;
    compounds.LoadFromDB(materials.Db(), nullptr, TLanguage::lnRussian, TMaterialInfo::miCompound);
    int idx = -1;
    ASSERT_TRUE(compounds.HasMaterial(QString::fromUtf8("Йодид натрия"), idx));
    const TMaterial& nai = *compounds.GetMaterial(idx);
    ASSERT_EQ(nai.ElementCount(), 2);
    // At the miCompound level the elements are known by number only, and the number as text stands
    // in for the symbol: sodium appears as "11".
    EXPECT_EQ(nai.GetElement(0)->ElementName(), QString::number(nai.GetElement(0)->Number()));

    // Materials holding hydrogen or oxygen: water holds both and comes twice.
    TMaterialList names;
    names.LoadNamesFromDB(materials.Db(), std::vector<int>{1, 8}, TLanguage::lnEnglish);
    int water = 0;
    for (int i = 0; i < names.MaterialCount(); ++i)
        water += names.GetMaterial(i)->ShortNameEn() == QStringLiteral("Water");
    EXPECT_EQ(water, 2);
    // Cleared so that the count below reflects the second query alone.
    names.ClearMaterials();
    names.LoadNamesFromDB(materials.Db(), 82, TLanguage::lnEnglish);
    ASSERT_EQ(names.MaterialCount(), 1);
    EXPECT_EQ(names.GetMaterial(0)->ShortNameEn(), QStringLiteral("Lead"));
}

} // namespace
