/*
 * Exercises a curve of values per channel and the list that owns such curves. The tests build
 * curves with one helper, fill single channels and read them back directly or interpolated. The
 * list tests hand curves over by unique_ptr, so later checks go through the pointers the list
 * returns.
 */
#include "LModelData.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Colour and visibility are fixed here because the copy test compares them; the bounds default to
// channels 10 to 20.
std::unique_ptr<TModelData> curve(const QString& name, int left = 10, int right = 20)
{
    return std::make_unique<TModelData>(0x0000FF, name, left, right, true);
}

TEST(ModelData, ApproxValueBetweenChannels)
{
    auto m = curve("fit");
    m->SetValue(12, 4.0);
    m->SetValue(13, 8.0);
    m->SetValue(14, 8.0);
    struct Case {
        double x;
        int l, r;
        double expected;
    };
    // Between two channels the value is linear: at 12.25 it is 4 + 0.25 * (8 - 4) = 5.
    const Case cases[] = {
        {12.0, 12, 13, 4.0},  // at the left channel
        {12.5, 12, 13, 6.0},  // halfway: the mean
        {12.25, 12, 13, 5.0}, //
        {13.7, 13, 14, 8.0},  // equal neighbours: their common value
        {8.5, 8, 9, 0.0},     // below Left - 1
        {21.5, 21, 22, 0.0},  // above Right + 1
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(m->GetApproxValue(c.x, c.l, c.r), c.expected) << c.x;
}

TEST(ModelData, CurvesAtTheEndsOfTheChannelRangeAreAskedSafely)
{
    auto low = curve("low", 0, 5);
    low->SetValue(0, 3.0);
    // Channel 0 holds 3.0, so plain interpolation would give 1.5; a neighbour outside the channel
    // range makes the result 0 instead.
    EXPECT_EQ(low->GetApproxValue(-0.5, -1, 0), 0.0);
    auto high = curve("high", 100, MaxChannels - 1);
    high->SetValue(MaxChannels - 1, 3.0);
    EXPECT_EQ(high->GetApproxValue(32767.5, 32767, 32768), 0.0);
}

TEST(ModelData, ValueAccessIsBoundsChecked)
{
    auto m = curve("fit");
    for (int bad : {-1, MaxChannels}) {
        EXPECT_THROW(m->Value(bad), std::out_of_range) << bad;
        EXPECT_THROW(m->SetValue(bad, 1.0), std::out_of_range) << bad;
    }
    m->SetValue(MaxChannels - 1, 2.5);
    EXPECT_EQ(m->Value(MaxChannels - 1), 2.5);
}

TEST(ModelData, CopyTakesValuesAndFieldsButNotTheFixedPoint)
{
    auto source = curve("fit", 3, 9);
    source->SetValue(5, 7.0);
    source->SetFixedPoint(1.5);
    auto copy = TModelData::Copy(source.get());
    EXPECT_EQ(copy->Name(), "fit");
    EXPECT_EQ(copy->Color(), 0x0000FF);
    EXPECT_EQ(copy->Left(), 3);
    EXPECT_EQ(copy->Right(), 9);
    EXPECT_TRUE(copy->Visible());
    EXPECT_EQ(copy->Value(5), 7.0);
    EXPECT_EQ(copy->FixedPoint(), 0.0);
    // Writing to the copy must leave the source at 7.0, which proves the values are not shared.
    copy->SetValue(5, 1.0);
    EXPECT_EQ(source->Value(5), 7.0);

    // A null source gives an empty, invisible curve, not a null pointer.
    auto empty = TModelData::Copy(nullptr);
    EXPECT_TRUE(empty->Name().isEmpty());
    EXPECT_FALSE(empty->Visible());
    EXPECT_EQ(empty->Value(5), 0.0);
}

TEST(ModelDataList, PositionsAndNames)
{
    TModelDataList list;
    EXPECT_EQ(list.AddModel(curve("Fit")), 0);
    EXPECT_EQ(list.AddModel(curve("Background")), 1);
    EXPECT_EQ(list.Model(2), nullptr);
    EXPECT_EQ(list.Model(-1), nullptr);

    EXPECT_EQ(list.ModelByName("FIT"), list.Model(0)); // read ignores case
    list.SetModelByName("fit", curve("other"));         // write does not
    EXPECT_EQ(list.Model(0)->Name(), "Fit");
    list.SetModelByName("Fit", curve("Fit2"));
    EXPECT_EQ(list.Model(0)->Name(), "Fit2");

    list.SetModel(1, curve("Bg2"));
    EXPECT_EQ(list.Model(1)->Name(), "Bg2");
    // Writing to a position that does not exist drops the curve and leaves the count at 2.
    list.SetModel(5, curve("ignored"));
    EXPECT_EQ(list.ModelsCount(), 2);
    list.ClearModels();
    EXPECT_EQ(list.ModelsCount(), 0);
}

TEST(ModelDataList, WriteByDuplicateNameReplacesOneCurveOnly)
{
    TModelDataList list;
    list.AddModel(curve("Fit"));
    list.AddModel(curve("Fit"));
    auto replacement = curve("Fit");
    // The address is taken before the move, because the unique_ptr is null afterwards.
    TModelData* raw = replacement.get();
    list.SetModelByName("Fit", std::move(replacement));
    EXPECT_EQ(list.Model(0), raw);
    EXPECT_NE(list.Model(1), raw); // one object is never held at two owned positions
    EXPECT_NE(list.Model(1), nullptr);
}

} // namespace
