/*
 * Checks the shared basics: enumeration ordinals and sets as bytes, small numeric routines for
 * uncertainties, and the point and integer lists. The numeric results are compared with values
 * worked out by hand or with the standard library. The list tests follow contents, count and
 * capacity through chains of edits, and require a rejected call to throw EListError.
 */
#include "IntList.h"
#include "LCommon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

TEST(LCommon, EnumerationOrdinalsAreTheStoredBytes)
{
    // These ordinals are a storage format: an enumerator inserted ahead of them would change the
    // meaning of bytes already written.
    EXPECT_EQ(stSpe, 22);
    EXPECT_EQ(lnXEscape, 14);
    EXPECT_EQ(hlStable, 11);
    EXPECT_EQ(acComplex, 11);
    EXPECT_EQ(ctCZT, 5);
    TNucType types{ntMedical, ntAuxiliary};
    // The two members occupy bits 0 and 4: 1 + 16 = 0x11.
    EXPECT_EQ(types.ToByte(), 0x11);
    EXPECT_TRUE(TNucType::FromByte(0x11).Contains(ntAuxiliary));
    types.Exclude(ntMedical);
    EXPECT_EQ(types, TNucType{ntAuxiliary});
    EXPECT_EQ(ConfigTypeNames(), QStringList({"HPGe", "NaI", "Alpha", "Beta", "Radiometer", "TeCd"}));
    EXPECT_EQ(ConfigTypeName(ctCZT), "TeCd");
}

TEST(LCommon, NumericRoutines)
{
    // Values other than 2 and 3 fall back to a coefficient of 1, including out-of-range ones.
    for (int s : {0, 1, 4, -1})
        EXPECT_EQ(SigmaCoefficient(s), 1.0) << s;
    EXPECT_EQ(SigmaCoefficient(2), 1.96);
    EXPECT_EQ(SigmaCoefficient(3), 3.0);
    EXPECT_EQ(ValueOrOne(true, 0.5), 1.0);
    // The value is used when the flag is set and it exceeds 1; otherwise the result is 1.
    EXPECT_EQ(ValueOrOne(false, 7), 1.0);
    EXPECT_EQ(ValueOrOne(true, 7), 7.0);

    double q = 0, dq = 0;
    // A zero divisor returns false but still writes both outputs, as the huge marks 4e20 and 4e21.
    EXPECT_FALSE(DivideWithError(q, dq, 3, 1, 0, 0));
    EXPECT_EQ(q, 4e20);
    EXPECT_EQ(dq, 4e21);
    EXPECT_TRUE(DivideWithError(q, dq, 0, 0, 2, 0));
    EXPECT_EQ(q, 0);
    EXPECT_EQ(dq, 0);
    ASSERT_TRUE(DivideWithError(q, dq, 10, 1, 2, 0.1));
    EXPECT_DOUBLE_EQ(q, 5);
    // The divisor's term uses the numerator raised by its own error, 10 + 1 = 11: sqrt(0.5^2 + (11
    // * 0.1 / 2^2)^2) is about 0.571.
    EXPECT_DOUBLE_EQ(dq, std::sqrt(0.25 + std::pow(11 * 0.1 / 4, 2)));

    // 1000 counts, 50 % yield, efficiency 0.02, 100 s: 1000 / (0.5 * 0.02 * 100) = 1000 Bq
    double a = 0, da = 0;
    CombineUncertainty(a, da, 1000, 20, 50, 0, 0.02, 0, 100);
    EXPECT_DOUBLE_EQ(a, 1000);
    EXPECT_DOUBLE_EQ(da, 20);
    // A 5 % yield uncertainty (one standard deviation) is not divided again: dD = 0.1.
    CombineUncertainty(a, da, 1000, 20, 50, 5, 0.02, 0, 100);
    // The divisor is 0.5 * 0.02 * 100 = 1 and 5 of 50 is a tenth, hence dD = 0.1. The activity
    // enters raised by its error, 1000 + 20 = 1020.
    EXPECT_NEAR(da, std::sqrt(400 + std::pow(1020 * 0.1, 2)), 1e-9);

    EXPECT_NEAR(Erfc(0), 1, 1.2e-7);
    for (double x : {0.1, 0.5, 1.0, 2.0, 3.5}) {
        EXPECT_NEAR(Erfc(x), std::erfc(x), 1.2e-7 * std::erfc(x)) << x;
        EXPECT_DOUBLE_EQ(Erfc(-x), 2 - Erfc(x)) << x;
    }
}

TEST(T3PointList, GrowsAsTheClassicList)
{
    T3PointList list;
    std::vector<int> capacities;
    for (int i = 0; i < 100; ++i) {
        list.Add(Point3(i, 2 * i, 1));
        if (capacities.empty() || capacities.back() != list.Capacity())
            capacities.push_back(list.Capacity());
    }
    // Growth is by 4 up to a capacity of 8, by 16 up to 64, and by a quarter above that: 76 + 19 =
    // 95, then 95 + 23 = 118.
    EXPECT_EQ(capacities, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
    list.SetCount(3);
    list.Delete(1);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Get(0).X, 0);
    EXPECT_EQ(list.Get(1).X, 2);
    list.SetCount(4); // new points read (0, 0, 0)
    // Index 3 held (3, 6, 1) before the list was cut, so growing it again must reset old slots.
    EXPECT_EQ(list.Get(3).X + list.Get(3).Y + list.Get(3).W, 0);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
}

TEST(T3PointList, BadArgumentsLeaveTheListUnchanged)
{
    T3PointList list;
    list.Add(Point3(1, 2, 3));
    const struct {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] { list.Get(1); }, "List index out of bounds (1)"},
        {[&] { list.Put(-1, {}); }, "List index out of bounds (-1)"},
        {[&] { list.Delete(5); }, "List index out of bounds (5)"},
        {[&] { list.SetCount(-2); }, "List count out of bounds (-2)"},
        {[&] { list.SetCapacity(0); }, "List capacity out of bounds (0)"},
        {[&] { list.SetCapacity(T3PointList::MaxListSize + 1); }, "List capacity out of bounds (134217728)"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const EListError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(list.Count(), 1);
        EXPECT_EQ(list.Get(0).W, 3);
    }
}

TEST(TIntegerList, SearchOrderAndAssignment)
{
    TIntegerList list;
    for (int v : {5, 7, 5})
        list.Add(v);
    // Starts at neither expected result, so both the hit and the miss are seen to write the index;
    // a repeated value yields its first position.
    int index = 99;
    EXPECT_TRUE(list.Find(5, index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(list.Find(9, index));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(list.IndexOf(9), -1);

    TIntegerList a, b;
    a.Add(1);
    a.Add(2);
    b.Add(2);
    b.Add(1);
    EXPECT_FALSE(a.EqualsTo(b));
    b.SortAsc();
    EXPECT_TRUE(a.EqualsTo(b));

    list.Assign(a); // replaces, keeps nothing of the old contents
    EXPECT_EQ(list.Items(), (std::vector<std::int32_t>{1, 2}));
    // Appending a list to itself must take the items present at the start: {1, 2} becomes {1, 2,
    // 1, 2}. Inserting at index 4, the count, appends 9; the move brings it to the front, and the
    // exchange swaps the 1 and 2 behind it.
    list.AddIntegers(list);
    list.Insert(4, 9);
    list.Move(4, 0);
    list.Exchange(1, 2);
    EXPECT_EQ(list.Items(), (std::vector<std::int32_t>{9, 2, 1, 1, 2}));
    list.SortDesc();
    EXPECT_EQ(list.Items(), (std::vector<std::int32_t>{9, 2, 2, 1, 1}));
    EXPECT_THROW(list.GetItem(5), EListError);
    EXPECT_THROW(list.Insert(7, 1), EListError);
    EXPECT_THROW(list.Delete(-1), EListError);
}

} // namespace
