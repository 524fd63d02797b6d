/*
 * Checks materials held in memory, with no database opened. Elements with weight fractions and
 * their own tables are added to a material, which merges them into its section tables when the
 * Calc methods are called; GetSection then reads the merged result, so the calculation has to come
 * first. Other tests write and read a material as a JSON description, a DAT line or name=value
 * lines, and look it up in a list by name or composition. Several of them also fix what is left
 * behind when input is refused.
 */
#include "LMaterials.h"

#include "NumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Fills in the symbol, atomic number and fraction alone; the names stay empty, and a test adds the
// table lines it needs itself.
std::unique_ptr<TElement> Element(const QString& symbol, int z, double part)
{
    return std::make_unique<TElement>(symbol, QString(), QString(), z, 0, part);
}

TEST(Material, ChangeMarksFollowRealChangesOnly)
{
    TMaterial m;
    // A new material already has zero density and empty names, so setting these values again must
    // leave no mark.
    m.SetDensity(0);
    m.SetShortNameEn(QString());
    EXPECT_TRUE(m.MaterialChanges().Empty());
    m.SetDensity(2.7);
    EXPECT_TRUE(m.MaterialChanges().Contains(TMaterialChange::mchProperty));
    EXPECT_FALSE(m.MaterialChanges().Contains(TMaterialChange::mchElements));

    ASSERT_NE(m.AddElement(Element(QStringLiteral("Fe"), 26, 0.5)), nullptr);
    // A second element with the same number and a symbol differing only in case is refused: the
    // result is null and the count stays at 1.
    EXPECT_EQ(m.AddElement(Element(QStringLiteral("fe"), 26, 0.5)), nullptr);
    EXPECT_EQ(m.ElementCount(), 1);
    EXPECT_TRUE(m.MaterialChanges().Contains(TMaterialChange::mchElements));

    const TMaterial copy(m);
    // A copy takes the elements but starts without marks, although its source has both kinds.
    EXPECT_TRUE(copy.MaterialChanges().Empty());
    EXPECT_EQ(copy.ElementCount(), 1);
    EXPECT_EQ(m.GetElement(-1), nullptr);
    EXPECT_EQ(m.GetElement(1), nullptr);
}

TEST(Material, SameCompositionComparesFractionsRelativeToTheFirst)
{
    struct Case {
        double a, b;
        bool same;
    };
    // The difference is divided by the first fraction: 0.0004 / 0.5 = 0.0008 is within 0.001,
    // while 0.001 / 0.5 = 0.002 is not. A first fraction of 0 gives nothing to divide by, and the
    // pair counts as the same.
    const Case cases[] = {{0.5, 0.5004, true}, {0.5, 0.501, false}, {0, 0.7, true}};
    for (const Case& c : cases) {
        TMaterial a, b;
        a.AddElement(Element(QStringLiteral("H"), 1, c.a));
        b.AddElement(Element(QStringLiteral("H"), 1, c.b));
        EXPECT_EQ(SameComposition(&a, &b, 0.001), c.same) << c.a << " " << c.b;
    }
    TMaterial a, b;
    // Two materials without elements are the same; a different element or a null material is not.
    EXPECT_TRUE(SameComposition(&a, &b, 0.001));
    a.AddElement(Element(QStringLiteral("H"), 1, 1));
    b.AddElement(Element(QStringLiteral("O"), 8, 1));
    EXPECT_FALSE(SameComposition(&a, &b, 0.001));
    EXPECT_FALSE(SameComposition(&a, nullptr, 0.001));
}

TEST(Material, OneElementTakesTheElementTablesUnweighted)
{
    TMaterial m;
    // The fraction 0.3 must not show in any result below, since a lone element stands for the
    // whole material.
    TElement* e = m.AddElement(Element(QStringLiteral("Pb"), 82, 0.3));
    e->Absorption().AddLine(0.1, 5.0, 2.5);
    e->Absorption().AddLine(1.0, 0.07, 2.5);
    e->PairInElectronField().AddLine(2.0, 0.001, 3);
    e->PairInNuclearField().AddLine(2.0, 0.01, 4);
    m.CalcAbsorption();
    // Straight line in log-log scale between the two lines above. GetSection takes energy in units
    // a thousand times smaller than the table's, so 500 means 0.5, which lies log 5 / log 10 =
    // 0.699 of the way from 0.1 to 1.0 and gives about 0.253.
    const double expected = std::exp(std::log(5.0) + (std::log(0.07) - std::log(5.0)) * std::log(5.0) / std::log(10.0));
    EXPECT_NEAR(m.GetSection(500), expected, 1e-12);

    m.CalcPairSections();
    // The second call shows that the table is rebuilt: if lines were appended, the count would be
    // 2.
    m.CalcPairSections();
    ASSERT_EQ(m.PairSection().Count(), 1);
    EXPECT_DOUBLE_EQ(m.PairSection().GetLineByIdx(0).Section, 0.011);
    // Sections add up (0.001 + 0.01), while their uncertainties add in quadrature: sqrt(3² + 4²) =
    // 5.
    EXPECT_DOUBLE_EQ(m.PairSection().GetLineByIdx(0).DSection, 5);
}

TEST(Material, MixtureWeightsElementsOnAMergedGridKeepingEdges)
{
    TMaterial m;
    TElement* light = m.AddElement(Element(QStringLiteral("O"), 8, 0.75));
    light->Absorption().AddLine(0.05, 0.2, 2.5);
    light->Absorption().AddLine(0.1, 0.15, 2.5);
    TElement* heavy = m.AddElement(Element(QStringLiteral("Pb"), 82, 0.25));
    heavy->Absorption().AddLine(0.05, 8.0, 2.5);
    // An edge is two lines at one energy, marked -1 below the jump and 1 above it. Merging must
    // keep both, so the grid has four points: 0.05, 0.088 twice and 0.1.
    heavy->Absorption().AddLine(0.088, 1.9, 2.5, -1);
    heavy->Absorption().AddLine(0.088, 7.7, 2.5, 1);
    heavy->Absorption().AddLine(0.1, 5.5, 2.5);
    m.CalcAbsorption();

    const TLinesList& s = m.SectionList();
    ASSERT_EQ(s.Count(), 4);
    // Oxygen has no line at 0.088, so its value there is interpolated, about 0.158, and the same
    // value goes into both sides of the edge. The totals are then about 0.594 below and 2.044
    // above.
    const double lightAtEdge = light->Absorption().InterpolateSection(88);
    EXPECT_NEAR(s.GetLineByIdx(1).Section, 0.75 * lightAtEdge + 0.25 * 1.9, 1e-12);
    EXPECT_NEAR(s.GetLineByIdx(2).Section, 0.75 * lightAtEdge + 0.25 * 7.7, 1e-12);
    EXPECT_EQ(s.GetLineByIdx(1).Egde, -1);
    EXPECT_EQ(s.GetLineByIdx(2).Egde, 1);
    EXPECT_NEAR(m.GetSection(50), 0.75 * 0.2 + 0.25 * 8.0, 1e-12);
}

TEST(MaterialJson, DescriptionRoundTripAndValidation)
{
    TMaterial m;
    m.SetShortNameEn(QStringLiteral("Water"));
    m.SetShortNameRu(QString::fromUtf8("Вода"));
    m.SetDensity(1);
    m.AddElement(Element(QStringLiteral("H"), 1, 0.111));
    m.AddElement(Element(QStringLiteral("O"), 8, 0.889));
    // The elements are written under their atomic numbers, not their symbols, and Mass is left out
    // until an atomic mass is set.
    EXPECT_EQ(m.SaveToString(TLanguage::lnEnglish),
              QStringLiteral(R"({"Name":"Water","Ro":1.0,"Compound":[{"1":0.111},{"8":0.889}]})"));
    EXPECT_TRUE(m.SaveToString(TLanguage::lnRussian).contains(QString::fromUtf8("\"Вода\"")));
    m.SetAtomicMass(18.02);
    EXPECT_TRUE(m.SaveToString(TLanguage::lnEnglish).contains(QStringLiteral(R"("Mass":18.02)")));

    struct Case {
        const char* text;
        bool valid;
    };
    // A valid description is a JSON object with a Compound; a bare name or an array is refused.
    const Case cases[] = {
        {R"({"Name":"W","Ro":1,"Compound":[{"1":0.111},{"O":0.889}]})", true},
        {R"({"Name":"W","Ro":1})", false},
        {"Water", false},
        {R"([1,2])", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TMaterial::ValidMaterial(QString::fromUtf8(c.text)), c.valid) << c.text;

    // Without databases the elements carry what the description gives: H by number, O by symbol.
    TMaterial read;
    ASSERT_TRUE(read.LoadFromString(QStringLiteral(R"({"Name":"W","Ro":1.5,"Compound":[{"1":0.111},{"O":0.889}]})"),
                                    nullptr, nullptr, false));
    ASSERT_EQ(read.ElementCount(), 2);
    EXPECT_EQ(read.GetElement(0)->Number(), 1);
    EXPECT_EQ(read.GetElement(1)->ElementName(), QStringLiteral("O"));
    // The description has one Name, which goes into both the Russian and the English short name.
    EXPECT_EQ(read.ShortNameRu(), QStringLiteral("W"));
    EXPECT_DOUBLE_EQ(read.Density(), 1.5);
    // Ro must be a number. The load returns false and the name from the earlier load stays.
    EXPECT_FALSE(read.LoadFromString(QStringLiteral(R"({"Name":"X","Ro":"dense","Compound":[]})"), nullptr,
                                     nullptr, false));
    EXPECT_EQ(read.ShortNameEn(), QStringLiteral("W"));
}

TEST(MaterialList, LookupsByNameAndComposition)
{
    TMaterialList list;
    auto water = std::make_unique<TMaterial>();
    water->SetShortNameEn(QStringLiteral("Water"));
    water->SetLongNameRu(QString::fromUtf8("Вода"));
    water->AddElement(Element(QStringLiteral("H"), 1, 0.111));
    water->AddElement(Element(QStringLiteral("O"), 8, 0.889));
    list.AddMaterial(std::move(water));

    // Starts at -2, a value neither outcome gives, so the test sees that the index is written both
    // when found (0) and when not found (-1).
    int idx = -2;
    // The search also covers the long Russian name and ignores case in Cyrillic.
    EXPECT_TRUE(list.HasMaterial(QString::fromUtf8("ВОДА"), idx));
    EXPECT_EQ(idx, 0);
    EXPECT_FALSE(list.HasMaterial(QStringLiteral("Lead"), idx));
    EXPECT_EQ(idx, -1);

    TMaterial same;
    // The elements come in the opposite order and oxygen is off by 0.0004 / 0.889 = 0.00045 of its
    // value; both must be tolerated.
    same.AddElement(Element(QStringLiteral("O"), 8, 0.8894));
    same.AddElement(Element(QStringLiteral("H"), 1, 0.111));
    EXPECT_TRUE(list.HasMaterial(same));
    EXPECT_EQ(list.MaterialNameByComp(same), QStringLiteral("Water"));

    // Besides listed names in any case, the empty name, "not essential" and a description are
    // valid, even one whose Compound is empty.
    for (const char* valid : {"", "NOT ESSENTIAL", "water", R"({"Name":"W","Ro":1,"Compound":[]})"})
        EXPECT_TRUE(list.IsValidMaterial(QString::fromUtf8(valid))) << valid;
    EXPECT_FALSE(list.IsValidMaterial(QStringLiteral("Lead")));

    EXPECT_EQ(list.GetMaterial(-1), nullptr);
    EXPECT_EQ(list.GetMaterial(1), nullptr);
    const TMaterialList copy(list);
    // Ownership passes to the caller. The copy made before has its own material and still counts
    // one.
    std::unique_ptr<TMaterial> taken = list.DeleteMaterial(0);
    ASSERT_TRUE(taken);
    EXPECT_EQ(list.MaterialCount(), 0);
    EXPECT_EQ(copy.MaterialCount(), 1);
}

} // namespace

namespace {

TEST(MaterialText, DatLines)
{
    TMaterial water;
    water.SetLongNameEn(QStringLiteral("kept"));
    // Fields are name, formula, a dash, density, then pairs of atomic number and fraction. The
    // spaces and the trailing carriage return must not spoil the numbers.
    water.LoadFromDat(QStringLiteral("Water; H2O; -; 1.0; 1; 0.111; 8; 0.889\r"));
    EXPECT_EQ(water.ShortNameEn(), QStringLiteral("Water"));
    EXPECT_EQ(water.ShortNameRu(), QStringLiteral("Water"));
    EXPECT_EQ(water.Formula(), QStringLiteral("H2O"));
    EXPECT_EQ(water.LongNameEn(), QStringLiteral("kept"));
    EXPECT_EQ(water.Density(), 1.0);
    ASSERT_EQ(water.ElementCount(), 2);
    EXPECT_EQ(water.GetElement(1)->Number(), 8);
    EXPECT_EQ(water.GetElement(1)->Part(), 0.889);
    // Loading leaves no change marks, though a name was set just before it.
    EXPECT_TRUE(water.MaterialChanges().Empty());

    TMaterial none;
    // The empty field is dropped, so 2 is the fourth field and thus the density. The first pair
    // then has atomic number 0, which ends the composition: the pair 8;0.5 after it is not read.
    none.LoadFromDat(QStringLiteral("X;;-;-;2;0;0.5;8;0.5"));
    EXPECT_EQ(none.ElementCount(), 0);
    EXPECT_EQ(none.Density(), 2);

    TMaterial bad;
    bad.SetShortNameEn(QStringLiteral("before"));
    // "heavy" stands where the density belongs; the conversion error comes before any field is
    // stored, so the old name stays.
    EXPECT_THROW(bad.LoadFromDat(QStringLiteral("Lead;Pb;-;heavy;82;1")), EConvertError);
    EXPECT_EQ(bad.ShortNameEn(), QStringLiteral("before"));
}

TEST(MaterialText, InFileFields)
{
    // Keys are matched without regard to case, and spaces around the equals sign are ignored.
    // Count says how many Z and W pairs to read, with indices from 0.
    const QStringList in = {QStringLiteral("Material=Concrete"), QStringLiteral("DENSITY=2.3"),
                            QStringLiteral("Count= 2"),          QStringLiteral("Z[0] =8"),
                            QStringLiteral("W[0] =0.53"),        QStringLiteral("Z[1] = 14"),
                            QStringLiteral("W[1] =0.47")};
    TMaterial m;
    ASSERT_TRUE(m.LoadFromInFile(QStringLiteral("material"), QStringLiteral("Density"), QStringLiteral("Count"),
                                 QStringLiteral("Z"), QStringLiteral("W"), in));
    EXPECT_EQ(m.LongNameRu(), QStringLiteral("Concrete"));
    EXPECT_EQ(m.Density(), 2.3);
    ASSERT_EQ(m.ElementCount(), 2);
    EXPECT_EQ(m.GetElement(1)->Number(), 14);
    // There is no element table to take a symbol from, so the name is the atomic number as text.
    EXPECT_EQ(m.GetElement(1)->ElementName(), QStringLiteral("14"));
    EXPECT_EQ(m.GetElement(1)->Part(), 0.47);

    QStringList broken = in;
    // Entry 6 is the fraction of the second element. The load returns false but keeps the first
    // element already added, unlike the DAT line above, so a caller must not use the material
    // after a failure.
    broken[6] = QStringLiteral("W[1] =much");
    TMaterial partial;
    EXPECT_FALSE(partial.LoadFromInFile(QStringLiteral("Material"), QStringLiteral("Density"), QStringLiteral("Count"),
                                        QStringLiteral("Z"), QStringLiteral("W"), broken));
    EXPECT_EQ(partial.ElementCount(), 1);
}

} // namespace
