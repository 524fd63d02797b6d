// The parts of a stored object: pre-order records with their placement, materials and volumes,
// net volumes, and stored trees that loop or lose a part reported rather than followed.

#include "SetupParts.h"
#include "SetupTestSupport.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

#include <numbers>

using namespace SetupTest;

TEST(ObjectParts, AStoredObjectGivesItsPartsInPreOrderWithGrossAndNetVolumes)
{
    TObjectsFixture f;
    const int root = f.StoreDrum();
    const TPartsLoad load = LoadObjectParts(f.Data, f.Objects, root, false);
    ASSERT_TRUE(load.Ok()) << load.Error.toStdString();
    const auto& p = load.Parts;
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].Name_Sample, QStringLiteral("Drum"));
    EXPECT_EQ(p[1].Name_Sample, QStringLiteral("Box"));
    EXPECT_EQ(p[2].Name_Sample, QStringLiteral("Ball"));
    // The name is "Cont" followed by the part's place in pre-order, counted from 0.
    EXPECT_EQ(p[0].ObjName, QStringLiteral("Cont0"));
    EXPECT_EQ(p[2].ObjName, QStringLiteral("Cont2"));
    EXPECT_EQ(p[0].ChildCount, 2);
    // ParentIndex is a position in this same vector, not a stored sample number: 0 is Drum.
    EXPECT_EQ(p[2].ParentIndex, 0);
    EXPECT_EQ(p[2].PartIndex, 2);
    EXPECT_TRUE(p[2].Is_Embedded);
    EXPECT_FALSE(p[0].Is_Embedded);
    EXPECT_EQ(p[1].MaterialName, QStringLiteral("Steel"));
    EXPECT_GT(p[2].Density, 11.0); // lead
    EXPECT_NEAR(p[2].R, 2, 1e-6);
    EXPECT_NEAR(p[2].Phi, std::numbers::pi / 2, 1e-6);
    EXPECT_NEAR(p[2].Z, 1, 1e-6);
    EXPECT_EQ(p[0].R, 0);
    EXPECT_EQ(p[0].N_EnergySpectrum, -1);

    EXPECT_NEAR(p[0].Volume, 785.398, 1e-3); // pi 25 10
    EXPECT_NEAR(p[1].Volume, 24.0, 1e-9);
    EXPECT_NEAR(p[2].Volume, 4.18879, 1e-5);
    const std::vector<double> net = NetVolumes(p);
    EXPECT_NEAR(net[0], 785.398 - 24.0 - 4.18879, 1e-3);
    // Box has no parts of its own, so its net volume equals its gross volume.
    EXPECT_NEAR(net[1], 24.0, 1e-9);
}

// The tree is built in memory, without a database. It is three levels deep, because only a part
// within a part can tell direct sub-parts from all descendants.
TEST(ObjectParts, NetVolumesSubtractOnlyDirectSubParts)
{
    // root box 10x10x10 > A sphere r 3 > A1 sphere r 1; root > B cylinder r 1 h 2.
    TSample root;
    root.N_Form = sfBox;
    root.P1 = root.P2 = root.P3 = 10;
    // Add takes over the new sample and hands back a plain pointer for filling it in. The tree
    // under root owns the object, so the pointer must not outlive root.
    TSample* a = root.Samples.Add(std::make_unique<TSample>());
    a->N_Form = sfSphere;
    a->P1 = 3;
    TSample* a1 = a->Samples.Add(std::make_unique<TSample>());
    a1->N_Form = sfSphere;
    a1->P1 = 1;
    TSample* b = root.Samples.Add(std::make_unique<TSample>());
    b->N_Form = sfCylinder;
    // For a cylinder P1 is the height and P2 the radius, which gives pi * 1 * 1 * 2.
    b->P1 = 2;
    b->P2 = 1;
    const auto parts = PartsFromTree(root, {}, true);
    // Pre-order puts A1 straight after A, so the order is root, A, A1, B, and B has index 3
    // although it is the second child of root.
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[2].ParentIndex, 1); // A1 under A
    EXPECT_EQ(parts[3].ParentIndex, 0);
    const double va = 4.0 / 3 * std::numbers::pi * 27, va1 = 4.0 / 3 * std::numbers::pi, vb = std::numbers::pi * 2;
    const auto net = NetVolumes(parts);
    // 1000 - 113.097 - 6.283 = 880.620. A1 must not be taken off here, since its 4.189 already
    // lies within the gross volume of A.
    EXPECT_NEAR(net[0], 1000 - va - vb, 1e-9);
    EXPECT_NEAR(net[1], va - va1, 1e-9);
    EXPECT_NEAR(net[2], va1, 1e-9);
}

// A part's material shows its name in the language asked for, or the other language's name when it
// has none in that one (never an empty name).
TEST(ObjectParts, AMaterialNamedInOneLanguageOnlyShowsThatName)
{
    // The first two rows have both names and differ only in the language asked for; the last two
    // have one name and ask for the other language.
    const struct
    {
        const char* Ru;
        const char* En;
        bool Russian;
        const char* Shown;
    } cases[] = {
        {"Вода", "Water", false, "Water"},
        {"Вода", "Water", true, "Вода"},
        {"Полиэтилен", "", false, "Полиэтилен"},
        {"", "Kapton", true, "Kapton"},
    };
    for (const auto& c : cases) {
        TSample root;
        root.N_Form = sfSphere;
        root.P1 = 1;
        // The literals hold Cyrillic as UTF-8, so they need fromUtf8; fromLatin1 would turn every
        // byte into a character of its own.
        root.Material.SetShortNameRu(QString::fromUtf8(c.Ru));
        root.Material.SetShortNameEn(QString::fromUtf8(c.En));
        const auto parts = PartsFromTree(root, {}, c.Russian);
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_EQ(parts[0].MaterialName, QString::fromUtf8(c.Shown)) << c.Ru << " / " << c.En << " " << c.Russian;
    }
}

TEST(ObjectParts, HalfExtentsFollowTheRootsForm)
{
    // Hy and Hz are half sizes. A box of 4, 6, 8 gives Hz = 4 / 2 = 2 from its first parameter and
    // Hy = 8 / 2 = 4 from its third. A sphere or a point gives its first parameter for both, and
    // form 0 gives zeros.
    struct TCase
    {
        int Form;
        double P1, P2, P3, Hy, Hz;
    } cases[] = {{sfCylinder, 10, 5, 1, 5, 5}, {sfSphere, 3, 1, 1, 3, 3}, {sfPoint, 2, 1, 1, 2, 2}, {sfBox, 4, 6, 8, 4, 2}, {0, 4, 6, 8, 0, 0}};
    for (const TCase& c : cases) {
        TObjParam root;
        root.N_Form = c.Form;
        root.SampleParam1 = c.P1;
        root.SampleParam2 = c.P2;
        root.SampleParam3 = c.P3;
        const THalfExtents h = HalfExtents(root);
        EXPECT_EQ(h.Hy, c.Hy) << c.Form;
        EXPECT_EQ(h.Hz, c.Hz) << c.Form;
    }
}

TEST(ObjectParts, LoopsAndMissingPartsInStoredRowsAreReportedNotFollowed)
{
    TObjectsFixture f;
    f.Objects.Execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
    for (int n : {1, 2, 3, 5})
        f.Objects.Execute(QStringLiteral("INSERT INTO Sample (N_Sample, Name_Sample, N_Form, N_Matter) VALUES (?, ?, 2, 1)"),
                          {n, QStringLiteral("S%1").arg(n)});
    // 1 > 2 > 3 > 1: a loop; 5 > 99: a part that is not there.
    for (auto [parent, child] : {std::pair{1, 2}, {2, 3}, {3, 1}, {5, 99}})
        f.Objects.Execute(QStringLiteral("INSERT INTO SampleComponents (N_Sample, N_SampleComponent, R, Phi, Z) "
                                         "VALUES (?, ?, 0, 0, 0)"),
                          {parent, child});
    // Roots 1 and 2 enter the same loop at different points. Root 5 exists but lacks its part, and
    // root 42 is itself not stored.
    struct TCase
    {
        int Root;
        const char* Says;
    } cases[] = {{1, "contains itself"}, {2, "contains itself"}, {5, "99 is missing"}, {42, "42 is missing"}};
    for (const TCase& c : cases) {
        const TPartsLoad load = LoadObjectParts(f.Data, f.Objects, c.Root, true);
        EXPECT_FALSE(load.Ok()) << c.Root;
        // A failed load hands over no parts at all, not the ones gathered before the fault, so a
        // caller cannot take a piece of a tree for the whole.
        EXPECT_TRUE(load.Parts.empty()) << c.Root;
        EXPECT_TRUE(load.Error.contains(QString::fromLatin1(c.Says))) << load.Error.toStdString();
    }
}
