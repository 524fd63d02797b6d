/*
 * Decides whether a typed or stepped value may enter the model, stores it, and words the refusal
 * if not. A constant table holds one row per edited quantity: its step, two range functions and
 * two zero thresholds. The range functions work out their bounds from the model at the moment of
 * the call, so storing one value moves the limits of its neighbours. CommitTyped parses text and
 * Step adds or subtracts the step; both end in Apply, which tries the zero rule, then the range,
 * and writes through Store. RefusalMessage later turns the returned result into a sentence, using
 * the bound that was broken.
 */
#include "DimensionRules.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace bovral {

namespace {

// A step lands at a value this small or below only by going down to nothing.
constexpr double Tiny = 1e-10;

// An exclusive limit. With the default empty reason the refusal message shows the bare number and
// no parentheses.
TBound Open(double v, TText why = {"", ""}) { return {v, false, why}; }
TBound Closed(double v, TText why = {"", ""}) { return {v, true, why}; }

// What the limits are made of, as the refusal message names them.
namespace Why {
// Each pair is Russian first, then English. RefusalMessage puts the text in parentheses after the
// limit, so it has to name the same sum as the range function using it; change the two together.
constexpr TText HoleAndLayers{"диаметр отверстия с двумя мёртвыми слоями сбоку и двумя у отверстия",
                              "the hole diameter plus twice the side and twice the hole-side dead layer"};
constexpr TText CapInside{"внутренний диаметр крышки: диаметр крышки без двух толщин крышки сбоку и двух толщин "
                          "упаковки сбоку",
                          "the inner diameter of the cap: the cap diameter less twice the cap side thickness and "
                          "twice the side cladding"};
constexpr TText HoleAndBottom{"глубина отверстия с мёртвыми слоями у дна отверстия и спереди",
                              "the hole depth plus the hole-bottom and front dead layers"};
constexpr TText CrystalInsideLayers{"диаметр кристалла без двух мёртвых слоёв сбоку и двух у отверстия",
                                    "the crystal diameter less twice the side and twice the hole-side dead layer"};
constexpr TText HeightLessFrontBottom{"высота кристалла без мёртвых слоёв спереди и у дна отверстия",
                                      "the crystal height less the front and hole-bottom dead layers"};
constexpr TText HeightLessHoleBottom{"высота кристалла без глубины отверстия и мёртвого слоя у его дна",
                                     "the crystal height less the hole depth and the hole-bottom dead layer"};
constexpr TText WallLessHoleSide{"стенка кристалла (полуразность диаметров кристалла и отверстия) без мёртвого "
                                 "слоя у отверстия",
                                 "the crystal wall (half the crystal diameter less half the hole diameter) less "
                                 "the hole-side dead layer"};
constexpr TText HoleDepth{"глубина отверстия", "the hole depth"};
constexpr TText HeightLessFrontHole{"высота кристалла без мёртвого слоя спереди и глубины отверстия",
                                    "the crystal height less the front dead layer and the hole depth"};
constexpr TText WallLessSide{"стенка кристалла (полуразность диаметров кристалла и отверстия) без мёртвого слоя "
                             "сбоку",
                             "the crystal wall (half the crystal diameter less half the hole diameter) less the "
                             "side dead layer"};
constexpr TText GapToCap{"зазор до крышки: половина диаметра крышки без толщины крышки сбоку и половины диаметра "
                         "кристалла",
                         "the gap to the cap: half the cap diameter less the cap side thickness and half the "
                         "crystal diameter"};
constexpr TText CrystalAndCap{"диаметр кристалла с двумя толщинами упаковки сбоку и двумя толщинами крышки сбоку",
                              "the crystal diameter plus twice the side cladding and twice the cap side thickness"};
constexpr TText CapLessCrystal{"половина диаметра крышки без половины диаметра кристалла и толщины упаковки сбоку",
                               "half the cap diameter less half the crystal diameter and the side cladding"};
constexpr TText FrontAndDetector{"толщина коллиматора спереди с длиной детектора",
                                 "the front thickness plus the detector length"};
constexpr TText DetectorWidth{"внешний диаметр детектора", "the detector's outer diameter"};
constexpr TText CollimatorLength{"длина коллиматора", "the collimator length"};
constexpr TText CutFilterDetector{"высота среза с толщиной фильтра и длиной детектора",
                                  "the cut height plus the filter thickness and the detector length"};
constexpr TText CutWidth{"ширина среза", "the cut width"};
constexpr TText SideThickness{"толщина коллиматора сбоку", "the side thickness"};
constexpr TText LengthLessFilter{"длина коллиматора без толщины фильтра", "the collimator length less the filter thickness"};
constexpr TText LengthLessCut{"длина коллиматора без высоты среза", "the collimator length less the cut height"};
constexpr TText MostChannels{"наибольшее число каналов спектра", "the most channels a spectrum holds"};
} // namespace Why

// The tighter of two lower bounds (an exclusive bound is the tighter at equal values).
TBound Tighter(TBound a, TBound b)
{
    if (a.Value != b.Value)
        return a.Value > b.Value ? a : b;
    // At equal values an exclusive a is kept, otherwise b is taken. So Tighter(Open(0), Open(0,
    // why)) yields the bare 0 without a reason, and Tighter(Open(0), Closed(0, why)) still keeps 0
    // out.
    return a.Inclusive ? b : a;
}

TRange Range(std::optional<TBound> lower, std::optional<TBound> upper = std::nullopt)
{
    return TRange{lower, upper};
}

// Symbols of the coaxial checks, cm.
struct TCoaxial
{
    // Plain copies of the detector record, taken anew for each range call, so the bounds reflect
    // the neighbours as stored at that moment. The initializers below tell which dimension each
    // symbol stands for.
    double D, H, d, h, tF, tS, tB, tHB, tHS, c, g, Dc, cF, cS, cB, m;
    explicit TCoaxial(const DetectorRecord& r)
        : D(r[DC_CrystalDiameter]), H(r[DC_CrystalHeight]), d(r[DC_CrystalHoleDiameter]), h(r[DC_CrystalHoleHeight]),
          tF(r[DC_CrystalFrontDeadLayer]), tS(r[DC_CrystalSideDeadLayer]), tB(r[DC_CrystalBackDeadLayer]),
          tHB(r[DC_CrystalHoleBottomDeadLayer]), tHS(r[DC_CrystalHoleSideDeadLayer]),
          c(r[DC_CrystalSideCladdingThickness]), g(r[DC_CapToCrystalDistance]), Dc(r[DC_DetectorCapDiameter]),
          cF(r[DC_DetectorCapFrontThickness]), cS(r[DC_DetectorCapSideThickness]),
          cB(r[DC_DetectorCapBackThickness]), m(r[DC_DetectorMountingThickness])
    {
    }
};

TCoaxial C(const TBovralModel& m) { return TCoaxial(m.Detector); }
const TCollimatorRecord& K(const TBovralModel& m) { return m.Collimator; }

// The rule's two ranges differ only where a step must also stay above nothing.
TRange Positive(const TBovralModel&) { return Range(Open(0)); }
TRange AboveTiny(const TBovralModel&) { return Range(Open(Tiny)); }

// The crystal must be wider than the hole with its layers and narrower than the inside of the cap.
// With d = 1, tS = 0.05 and tHS = 0.02 the lower limit is 1 + 0.1 + 0.04 = 1.14; with Dc = 9, cS =
// 0.15 and c = 0.1 the upper one is 9 - 0.3 - 0.2 = 8.5. Both ends are excluded.
TRange CrystalDiameter(const TBovralModel& m)
{
    const TCoaxial x = C(m);
    return Range(Tighter(Open(0), Open(x.d + 2 * x.tS + 2 * x.tHS, Why::HoleAndLayers)),
                 Open(x.Dc - 2 * x.cS - 2 * x.c, Why::CapInside));
}
// Starts a group that rearranges one relation, h + tHB + tF against H, for the field being edited:
// this function, HoleDepth, FrontDeadLayer and HoleBottomDeadLayer. A change to the relation has
// to be made in all four. There is no upper limit on the height.
TRange CrystalHeight(const TBovralModel& m)
{
    const TCoaxial x = C(m);
    return Range(Tighter(Open(0), Open(x.h + x.tHB + x.tF, Why::HoleAndBottom)));
}
// A typed 0 is inside the range and means no hole; a typed negative value is refused, because the
// row has no zero threshold for typing.
TRange HoleDiameterTyped(const TBovralModel& m)
{
    const TCoaxial x = C(m);
    return Range(Closed(0), Open(x.D - 2 * x.tS - 2 * x.tHS, Why::CrystalInsideLayers));
}
// A step that lands at 0 or below does not get as far as this range: the row's step threshold of
// 0.0 makes Apply store 0 first.
TRange HoleDiameterStepped(const TBovralModel& m)
{
    const TCoaxial x = C(m);
    return Range(Open(0), Open(x.D - 2 * x.tS - 2 * x.tHS, Why::CrystalInsideLayers));
}
// With H = 5, tF = 0.1 and tHB = 0.1 the depth must stay below 4.8. A 0 is outside this range and
// is accepted through the zero rule instead.
TRange HoleDepth(const TBovralModel& m)
{
    const TCoaxial x = C(m);
    return Range(Open(0), Open(x.H - x.tF - x.tHB, Why::HeightLessFrontBottom));
}
TRange FrontDeadLayer(const TBovralModel& m)
{
    const TCoaxial x = C(m);
    return Range(Open(0), Open(x.H - x.h - x.tHB, Why::HeightLessHoleBottom));
}
// Works on radii: half the crystal less half the hole is the wall that the two side layers share.
// D = 8, d = 1 and tHS = 0.02 give 4 - 0.5 - 0.02 = 3.48 as the excluded upper limit.
TRange SideDeadLayer(const TBovralModel& m)
{
    const TCoaxial x = C(m);
    return Range(Open(0), Open(x.D / 2 - x.d / 2 - x.tHS, Why::WallLessHoleSide));
}
// With no hole depth (h = 0) this range is empty, and 0 is then the one value that can be stored,
// by way of the zero rule.
TRange BackDeadLayer(const TBovralModel& m) { return Range(Open(0), Closed(C(m).h, Why::HoleDepth)); }
// The limit itself is allowed here: H = 5, tF = 0.1 and h = 4 accept a layer of up to and
// including 0.9.
TRange HoleBottomDeadLayer(const TBovralModel& m)
{
    const TCoaxial x = C(m);
    return Range(Open(0), Closed(x.H - x.tF - x.h, Why::HeightLessFrontHole));
}
TRange HoleSideDeadLayer(const TBovralModel& m)
{
    const TCoaxial x = C(m);
    return Range(Open(0), Closed(x.D / 2 - x.d / 2 - x.tS, Why::WallLessSide));
}
TRange Cladding(const TBovralModel& m)
{
    const TCoaxial x = C(m);
    return Range(Open(0), Closed(x.Dc / 2 - x.cS - x.D / 2, Why::GapToCap));
}
TRange CapDiameter(const TBovralModel& m)
{
    const TCoaxial x = C(m);
    return Range(Tighter(Open(0), Closed(x.D + 2 * x.c + 2 * x.cS, Why::CrystalAndCap)));
}
TRange CapSide(const TBovralModel& m)
{
    const TCoaxial x = C(m);
    return Range(Open(0), Closed(x.Dc / 2 - x.D / 2 - x.c, Why::CapLessCrystal));
}

// Serves typing and stepping alike, hence the lower limit of Tiny rather than 0. A front thickness
// of 1 and a detector length of 10 require a height above 11.
TRange T1HeightRange(const TBovralModel& m)
{
    return Range(Tighter(Open(Tiny), Open(K(m)[T1_CollFrontThickness] + m.DetectorLength(), Why::FrontAndDetector)));
}
// Tiny as an inclusive minimum refuses 0, and the row has no zero threshold that would let it in.
TRange T1SideRange(const TBovralModel&) { return Range(Closed(Tiny)); }
TRange T1HoleTyped(const TBovralModel& m)
{
    // The hole stays strictly narrower than the detector, and for types other than coaxial by at
    // least this margin more. At an outer diameter of 8 a coaxial detector accepts a typed 7.995,
    // while the others need less than 7.99.
    const double margin = m.Detector.Type == DetectorCoaxial ? 0.0 : 0.01;
    return Range(Closed(0), Open(m.DetectorOuterDiameter() - margin, Why::DetectorWidth));
}
// Steps keep the 0.01 margin for every detector type. With no zero threshold in the row, a step
// from 0.05 down by 0.1 is refused rather than set to 0.
TRange T1HoleStepped(const TBovralModel& m)
{
    return Range(Closed(0), Open(m.DetectorOuterDiameter() - 0.01, Why::DetectorWidth));
}
// Typed values up to 1e-7 are turned into 0 before this range is looked at, so the open 0 does not
// keep a typed 0 out.
TRange T1FrontTyped(const TBovralModel& m) { return Range(Open(0), Closed(K(m)[T1_CollHeight], Why::CollimatorLength)); }
TRange T1FrontStepped(const TBovralModel& m)
{
    return Range(Open(Tiny), Closed(K(m)[T1_CollHeight], Why::CollimatorLength));
}
// The smallest length that holds the cut, the filter and the detector one after another: 2 + 0.5 +
// 10 = 12.5. Typing accepts exactly 12.5; a step must end above it.
double T2HeightLeast(const TBovralModel& m)
{
    return K(m)[T2_Y_CollSideThickness] + K(m)[T2_CollFilterThickness] + m.DetectorLength();
}
TRange T2HeightTyped(const TBovralModel& m)
{
    return Range(Tighter(Open(Tiny), Closed(T2HeightLeast(m), Why::CutFilterDetector)));
}
TRange T2HeightStepped(const TBovralModel& m)
{
    return Range(Tighter(Open(Tiny), Open(T2HeightLeast(m), Why::CutFilterDetector)));
}
// The shown side thickness is front part plus cut width, so holding it at or above the cut width
// keeps the front part that Store derives from going negative.
TRange T2SideTyped(const TBovralModel& m)
{
    return Range(Tighter(Open(Tiny), Closed(K(m)[T2_X_CollSideThickness], Why::CutWidth)));
}
TRange T2SideStepped(const TBovralModel& m) { return Range(Closed(K(m)[T2_X_CollSideThickness], Why::CutWidth)); }
double T2Side(const TBovralModel& m) { return K(m)[T2_CollFrontThickness] + K(m)[T2_X_CollSideThickness]; }
// The cut may take up the whole shown side thickness, which leaves a front part of 0.
TRange T2CutWidthTyped(const TBovralModel& m) { return Range(Closed(0), Closed(T2Side(m), Why::SideThickness)); }
// Unlike typing, stepping cannot reach 0: from 0.1 a step down lands at 0 and is refused, as the
// row has no zero threshold.
TRange T2CutWidthStepped(const TBovralModel& m)
{
    return Range(Open(0.00001), Closed(T2Side(m), Why::SideThickness));
}
// The cut height and the filter thickness share the collimator length. With a length of 15 and a
// filter of 0.5 the cut must be below 14.5; the filter's own range allows equality.
TRange T2CutHeightTyped(const TBovralModel& m)
{
    return Range(Closed(0), Open(K(m)[T2_CollHeight] - K(m)[T2_CollFilterThickness], Why::LengthLessFilter));
}
TRange T2CutHeightStepped(const TBovralModel& m)
{
    return Range(Open(Tiny), Open(K(m)[T2_CollHeight] - K(m)[T2_CollFilterThickness], Why::LengthLessFilter));
}
TRange T2FilterTyped(const TBovralModel& m)
{
    return Range(Closed(0), Closed(K(m)[T2_CollHeight] - K(m)[T2_Y_CollSideThickness], Why::LengthLessCut));
}
TRange T2FilterStepped(const TBovralModel& m)
{
    return Range(Open(Tiny), Closed(K(m)[T2_CollHeight] - K(m)[T2_Y_CollSideThickness], Why::LengthLessCut));
}

TRange ChannelsTyped(const TBovralModel&) { return Range(Closed(1), Closed(MaxChannels, Why::MostChannels)); }
// Steps of 128 stop at 512: from 640 a step down gives 512, from 512 it would give 384 and is
// refused. Smaller counts, down to 1, can still be typed.
TRange ChannelsStepped(const TBovralModel&) { return Range(Open(511), Closed(MaxChannels, Why::MostChannels)); }
// Limits steps only; typing accepts anything above Tiny. A typed 0.15 can be stepped up to 0.25,
// but a step down to 0.05 is refused.
TRange AtLeast02(const TBovralModel&) { return Range(Closed(0.2)); }
TRange AtLeast1(const TBovralModel&) { return Range(Closed(1.0)); }

// Where the same range serves typing and stepping, a step must also stay above nothing.
template <TRange (*F)(const TBovralModel&)> TRange Stepped(const TBovralModel& m)
{
    TRange r = F(m);
    // Lifts a lower limit of 0 to 1e-10, so that a rounding remnant such as 1e-17 left by repeated
    // subtraction is not stored as a length. A higher limit such as 1.14 stays as it is.
    r.Lower = r.Lower ? Tighter(*r.Lower, Open(Tiny)) : Open(Tiny);
    return r;
}

// In the table this means there is no zero rule. It is not the same as 0.0, which switches the
// rule on and turns 0 and all negative values into the field's lowest value.
constexpr std::optional<double> None = std::nullopt;

// The zero rule: lengths that may be 0 (no hole, no dead layer, no cap ...). Lengths with a lower
// bound above 0 (crystal sizes, collimator lengths) have none, so a typed 0 is refused.
const std::array<TEditRule, EditFieldCount> Rules = {{
    {Field(DC_CrystalDiameter), "Edit1", "UpDown1", 0.1, CrystalDiameter, Stepped<CrystalDiameter>, None, None},
    {Field(DC_CrystalHeight), "Edit6", "UpDown6", 0.1, CrystalHeight, Stepped<CrystalHeight>, None, None},
    {Field(DC_CrystalHoleDiameter), "Edit7", "UpDown7", 0.01, HoleDiameterTyped, HoleDiameterStepped, None, 0.0},
    {Field(DC_CrystalHoleHeight), "Edit8", "UpDown8", 0.01, HoleDepth, Stepped<HoleDepth>, 0.0, 0.0},
    {Field(DC_CrystalFrontDeadLayer), "Edit9", "UpDown9", 0.001, FrontDeadLayer, Stepped<FrontDeadLayer>, 0.0, 0.0},
    {Field(DC_CrystalSideDeadLayer), "Edit10", "UpDown10", 0.001, SideDeadLayer, Stepped<SideDeadLayer>, 0.0, 0.0},
    {Field(DC_CrystalBackDeadLayer), "Edit11", "UpDown11", 0.001, BackDeadLayer, Stepped<BackDeadLayer>, 0.0, 0.0},
    {Field(DC_CrystalHoleBottomDeadLayer), "Edit12", "UpDown12", 0.001, HoleBottomDeadLayer,
     Stepped<HoleBottomDeadLayer>, 0.0, 0.0},
    {Field(DC_CrystalHoleSideDeadLayer), "Edit13", "UpDown13", 0.001, HoleSideDeadLayer, Stepped<HoleSideDeadLayer>,
     0.0, 0.0},
    {Field(DC_CrystalSideCladdingThickness), "Edit14", "UpDown14", 0.001, Cladding, Stepped<Cladding>, 0.0, 0.0},
    {Field(DC_CapToCrystalDistance), "Edit15", "UpDown15", 0.01, Positive, AboveTiny, 0.0, 0.0},
    {Field(DC_DetectorCapDiameter), "Edit16", "UpDown16", 0.1, CapDiameter, Stepped<CapDiameter>, None, None},
    {Field(DC_DetectorCapFrontThickness), "Edit17", "UpDown17", 0.01, Positive, AboveTiny, 0.0, 0.0},
    {Field(DC_DetectorCapSideThickness), "Edit18", "UpDown18", 0.01, CapSide, Stepped<CapSide>, 0.0, 0.0},
    {Field(DC_DetectorCapBackThickness), "Edit19", "UpDown19", 0.01, Positive, AboveTiny, 0.0, 0.0},
    {Field(DC_DetectorMountingThickness), "Edit20", "UpDown20", 0.1, Positive, AboveTiny, 0.0, 0.0},
    {Field(DS_CrystalDiameter), "Edit2", "UpDown2", 0.1, Positive, AboveTiny, None, None},
    {Field(DS_CrystalHeight), "Edit3", "UpDown3", 0.1, Positive, AboveTiny, None, None},
    {Field(DS_CrystalFrontReflectorThickness), "Edit4", "UpDown4", 0.01, Positive, AboveTiny, 0.00001, 0.00001},
    {Field(DS_CrystalSideReflectorThickness), "Edit5", "UpDown5", 0.01, AboveTiny, AboveTiny, 0.00001, 0.00001},
    {Field(DS_CrystalFrontCladdingThickness), "Edit21", "UpDown21", 0.01, Positive, AboveTiny, 0.0, 0.0},
    {Field(DS_CrystalSideCladdingThickness), "Edit22", "UpDown22", 0.01, AboveTiny, AboveTiny, 0.00001, 0.00001},
    {Field(DS_DetectorMountingThickness), "Edit23", "UpDown23", 0.1, Positive, AboveTiny, 0.00001, 0.00001},
    {Field(DS_DetectorFrontPackagingThickness), "Edit24", "UpDown32", 0.01, Positive, AboveTiny, 0.0, 0.0},
    {Field(DS_DetectorSidePackagingThickness), "Edit25", "UpDown33", 0.01, Positive, AboveTiny, 0.0, 0.0},
    {Field(DS_DetectorFrontCapThickness), "Edit26", "UpDown34", 0.01, Positive, AboveTiny, 0.0, 0.0},
    {Field(DS_DetectorSideCapThickness), "Edit36", "UpDown35", 0.01, Positive, AboveTiny, 0.0, 0.0},
    {FieldT1Height, "Edit30", "UpDown27", 0.1, T1HeightRange, T1HeightRange, None, None},
    {FieldT1Front, "Edit29", "UpDown26", 0.01, T1FrontTyped, T1FrontStepped, 1e-7, 1e-6},
    {FieldT1Side, "Edit27", "UpDown24", 0.01, T1SideRange, T1SideRange, None, None},
    {FieldT1Hole, "Edit28", "UpDown25", 0.1, T1HoleTyped, T1HoleStepped, None, None},
    {FieldT2Height, "Edit33", "UpDown39", 0.1, T2HeightTyped, T2HeightStepped, None, None},
    {FieldT2Side, "Edit43", "UpDown47", 0.1, T2SideTyped, T2SideStepped, None, 1e-6},
    {FieldT2CutWidth, "Edit50", "UpDown48", 0.1, T2CutWidthTyped, T2CutWidthStepped, None, None},
    {FieldT2CutHeight, "Edit51", "UpDown49", 0.1, T2CutHeightTyped, T2CutHeightStepped, None, 1e-6},
    {FieldT2Filter, "Edit52", "UpDown50", 0.1, T2FilterTyped, T2FilterStepped, None, 1e-6},
    {FieldN_Ch, "Edit31", "UpDown28", 128, ChannelsTyped, ChannelsStepped, None, None},
    {FieldKeVPerCh, "Edit32", "UpDown29", 0.1, AboveTiny, AtLeast02, None, None},
    {FieldFwhm122, "Edit34", "UpDown30", 0.1, AboveTiny, AtLeast02, None, None},
    {FieldFwhm1332, "Edit35", "UpDown31", 0.1, AboveTiny, AtLeast1, None, None},
}};

// The lowest value of a field: 0, or for the shown type-2 side thickness the cut width (its front
// part then is 0).
double Floor(const TBovralModel& m, TEditField field)
{
    return field == FieldT2Side ? K(m)[T2_X_CollSideThickness] : 0.0;
}

// Writes without any check; Apply is the caller that has already tested the value. It mirrors
// FieldValue, so a new field needs a case in both switches, or its edits are silently dropped here
// and read back as 0.
void Store(TBovralModel& m, TEditField field, double v)
{
    TCollimatorRecord& k = m.Collimator;
    // Detector fields carry the numbers of the detector dimensions, so the field value is itself
    // the array index.
    if (static_cast<int>(field) < static_cast<int>(DetectorDimensionCount)) {
        m.Detector.Dimensions[static_cast<std::size_t>(field)] = v;
        return;
    }
    switch (field) {
    case FieldT1Height:
        k[T1_CollHeight] = v;
        break;
    case FieldT1Front:
        k[T1_CollFrontThickness] = v;
        break;
    case FieldT1Side:
        k[T1_CollSideThickness] = v;
        break;
    case FieldT1Hole:
        k[T1_CollHoleDiameter] = v;
        break;
    case FieldT2Height:
        k[T2_CollHeight] = v;
        break;
    case FieldT2Side:
        // Only the sum is edited: the cut width stays and the front part absorbs the change. A
        // side of 3 with a cut of 1 stores a front part of 2.
        k[T2_CollFrontThickness] = v - k[T2_X_CollSideThickness];
        break;
    case FieldT2CutWidth:
        // The shown side thickness stays: the front part takes what the cut gives up.
        k[T2_CollFrontThickness] += k[T2_X_CollSideThickness] - v;
        // Has to come after the front part is updated, which needs the old cut width. Front 2 and
        // cut 1 with v = 1.5 become 1.5 and 1.5, sum still 3; in the reverse order the front part
        // would stay 2 and the sum would grow to 3.5.
        k[T2_X_CollSideThickness] = v;
        break;
    case FieldT2CutHeight:
        k[T2_Y_CollSideThickness] = v;
        break;
    case FieldT2Filter:
        k[T2_CollFilterThickness] = v;
        break;
    case FieldN_Ch:
        // The fraction is dropped, not rounded: 1023.7 becomes 1023. The range check beforehand
        // keeps v between 1 and MaxChannels, so the cast fits an int.
        m.Detector.N_Ch = static_cast<int>(std::trunc(v));
        break;
    case FieldKeVPerCh:
        m.Detector.keV_per_Ch = v;
        break;
    case FieldFwhm122:
        m.Detector.FWHM_122 = v;
        break;
    case FieldFwhm1332:
        m.Detector.FWHM_1332 = v;
        break;
    default:
        break;
    }
}

} // namespace

TSection SectionOf(TEditField field)
{
    if (static_cast<int>(field) < static_cast<int>(DetectorDimensionCount))
        return TSection::Detector;
    // Relies on the enum order: collimator fields lie before FieldN_Ch, analyzer fields from it
    // onwards.
    return field < FieldN_Ch ? TSection::Collimator : TSection::Analyzer;
}

bool TRange::Contains(double v) const
{
    // NaN needs this test, since every comparison with it is false and it would pass both bound
    // checks below.
    if (!std::isfinite(v))
        return false;
    if (Lower && (Lower->Inclusive ? v < Lower->Value : v <= Lower->Value))
        return false;
    if (Upper && (Upper->Inclusive ? v > Upper->Value : v >= Upper->Value))
        return false;
    return true;
}

QString TRange::Text() const
{
    // Successive arg calls fill the lowest-numbered markers still left, so they must follow the
    // order of the text. An exclusive 1.14 and an inclusive 8.5 give "(1.14; 8.5]".
    if (Lower && Upper)
        return QStringLiteral("%1%2; %3%4")
            .arg(Lower->Inclusive ? QLatin1Char('[') : QLatin1Char('('))
            .arg(FormatValue(Lower->Value), FormatValue(Upper->Value))
            .arg(Upper->Inclusive ? QLatin1Char(']') : QLatin1Char(')'));
    if (Lower)
        return QStringLiteral("%1 %2").arg(Lower->Inclusive ? QStringLiteral("≥") : QStringLiteral(">"),
                                           FormatValue(Lower->Value));
    if (Upper)
        return QStringLiteral("%1 %2").arg(Upper->Inclusive ? QStringLiteral("≤") : QStringLiteral("<"),
                                           FormatValue(Upper->Value));
    // Without any bound the text is empty.
    return {};
}

const std::array<TEditRule, EditFieldCount>& EditRules()
{
    return Rules;
}

const TEditRule& Rule(TEditField field)
{
    // The field number is the row index, so the table rows must stay in the order of the enum. A
    // row left out still compiles, but shifts those after it and leaves the last one with null
    // range functions.
    return Rules[static_cast<std::size_t>(field)];
}

double FieldValue(const TBovralModel& m, TEditField field)
{
    const TCollimatorRecord& k = m.Collimator;
    if (static_cast<int>(field) < static_cast<int>(DetectorDimensionCount))
        return m.Detector.Dimensions[static_cast<std::size_t>(field)];
    switch (field) {
    case FieldT1Height:
        return k[T1_CollHeight];
    case FieldT1Front:
        return k[T1_CollFrontThickness];
    case FieldT1Side:
        return k[T1_CollSideThickness];
    case FieldT1Hole:
        return k[T1_CollHoleDiameter];
    case FieldT2Height:
        return k[T2_CollHeight];
    case FieldT2Side:
        // Derived, not stored: this is the sum that Store splits up again.
        return T2Side(m);
    case FieldT2CutWidth:
        return k[T2_X_CollSideThickness];
    case FieldT2CutHeight:
        return k[T2_Y_CollSideThickness];
    case FieldT2Filter:
        return k[T2_CollFilterThickness];
    case FieldN_Ch:
        return m.Detector.N_Ch;
    case FieldKeVPerCh:
        return m.Detector.keV_per_Ch;
    case FieldFwhm122:
        return m.Detector.FWHM_122;
    case FieldFwhm1332:
        return m.Detector.FWHM_1332;
    default:
        return 0;
    }
}

QString FormatValue(double value)
{
    if (value == 0)
        return QStringLiteral("0"); // never "-0"
    // The text may hold fewer digits than the stored value: 0.12345678 is shown as 0.123457. Large
    // values switch to an exponent, 1234567 giving 1.23457e+06.
    return QString::asprintf("%.6g", value);
}

QString FieldText(const TBovralModel& model, TEditField field)
{
    if (field == FieldN_Ch)
        return QString::number(model.Detector.N_Ch);
    return FormatValue(FieldValue(model, field));
}

std::optional<double> ParseNumber(const QString& text)
{
    QString t = text.trimmed();
    // A lone comma is taken as the decimal separator, so "1,234" is 1.234 and not a thousand. Text
    // with a dot or several commas is left alone and fails in the conversion below.
    if (t.count(QLatin1Char(',')) == 1 && !t.contains(QLatin1Char('.')))
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    QLocale c = QLocale::c();
    // The C locale uses the comma to group thousands; without this option "1,234.5" would be read
    // as 1234.5.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(t, &ok);
    // Besides malformed and empty text this turns away "inf" and "nan", which the conversion
    // itself accepts.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

namespace {

TEditResult Apply(TBovralModel& model, TEditField field, double v, const TRange& range,
                  std::optional<double> zero, const QString& typedText)
{
    TEditResult r;
    r.Range = range;
    const double floor = Floor(model, field);
    // Comes before the range check because the floor often lies outside the range, as with an open
    // limit at 0. For the type-2 side with cut width 1, a step from 1.05 to 0.95 falls under 1 +
    // 1e-6 and stores 1, leaving a front part of 0.
    if (zero && v <= floor + *zero) {
        Store(model, field, floor);
        r.Outcome = TOutcome::Zeroed;
    } else if (range.Contains(v)) {
        Store(model, field, v);
        r.Outcome = TOutcome::Stored;
    } else {
        r.Outcome = TOutcome::Refused;
        r.Text = typedText;
        r.Value = v;
        // Tests the lower bound alone. For (1.14; 8.5) a 1 breaks the lower limit and a 9 the
        // upper one; if the neighbours leave an empty range and both fail, the lower one is
        // reported.
        r.Broken = range.Lower && !TRange{range.Lower, std::nullopt}.Contains(v) ? TBroken::Lower : TBroken::Upper;
        return r;
    }
    // Read back from the model, so the edit shows what was really stored: "7,5" becomes "7.5" and
    // a channel count of 1023.7 becomes "1023".
    r.Text = FieldText(model, field);
    return r;
}

} // namespace

TEditResult CommitTyped(TBovralModel& model, TEditField field, const QString& text)
{
    const TEditRule& rule = Rule(field);
    // Worked out before parsing, so that even text that is not a number returns with the range it
    // should have met.
    const TRange range = rule.Typed(model);
    const std::optional<double> v = ParseNumber(text);
    if (!v) {
        // The outcome is not set here because a fresh result already counts as refused.
        TEditResult r;
        r.Range = range;
        r.Text = text;
        r.Broken = TBroken::NotANumber;
        return r;
    }
    return Apply(model, field, *v, range, rule.ZeroTyped, text);
}

TEditResult Step(TBovralModel& model, TEditField field, int direction)
{
    const TEditRule& rule = Rule(field);
    // Starts from the stored value, not from text still being typed in the edit, and does not snap
    // to multiples of the step: 7.53 goes to 7.63. A direction of 0 counts as up.
    const double candidate = FieldValue(model, field) + (direction >= 0 ? rule.Step : -rule.Step);
    TEditResult r = Apply(model, field, candidate, rule.Stepped(model), rule.ZeroStepped, {});
    // Apply was given no typed text, so the text of the unchanged stored value is filled in here.
    if (r.Outcome == TOutcome::Refused)
        r.Text = FieldText(model, field); // a refused step changes nothing
    return r;
}

namespace {

QString FieldUnit(TEditField field, bool russian)
{
    switch (SectionOf(field)) {
    case TSection::Analyzer:
        // A channel count has no unit. The other units begin with a space, so callers can append
        // them straight to the number.
        if (field == FieldN_Ch)
            return {};
        return russian ? QStringLiteral(" кэВ") : QStringLiteral(" keV");
    default:
        return russian ? QStringLiteral(" см") : QStringLiteral(" cm");
    }
}

} // namespace

QString RefusalMessage(TEditField field, const TEditResult& result, const QString& caption, const QString& typed,
                       const QString& stored, bool russian)
{
    if (result.Outcome != TOutcome::Refused)
        return {};
    const QString unit = FieldUnit(field, russian);
    const QString stays = russian ? QStringLiteral(" Остаётся %1%2.").arg(stored, unit)
                                  : QStringLiteral(" The value stays %1%2.").arg(stored, unit);
    // Caption and typed text go in through a single arg call, so a marker such as "%1" typed by
    // the user is not replaced in turn. The closing sentence is appended afterwards for the same
    // reason.
    if (result.Broken == TBroken::NotANumber)
        return (russian ? QStringLiteral("%1: «%2» — не число.") : QStringLiteral("%1: \"%2\" is not a number."))
                   .arg(caption, typed.trimmed()) +
               stays;
    const bool lower = result.Broken == TBroken::Lower;
    const std::optional<TBound>& bound = lower ? result.Range.Lower : result.Range.Upper;
    // Guards the dereferences below; it also catches a refused result whose Broken was left at
    // None, when the range has no upper bound.
    if (!bound)
        return {};
    QString relation;
    if (russian)
        relation = lower ? (bound->Inclusive ? QStringLiteral("не меньше") : QStringLiteral("больше"))
                         : (bound->Inclusive ? QStringLiteral("не больше") : QStringLiteral("меньше"));
    else
        relation = lower ? (bound->Inclusive ? QStringLiteral("at least") : QStringLiteral("greater than"))
                         : (bound->Inclusive ? QStringLiteral("at most") : QStringLiteral("less than"));
    // The reasons are kept as UTF-8 bytes and have to be decoded, or the Russian text would be
    // garbled.
    const QString why = QString::fromUtf8(russian ? bound->Why.Ru : bound->Why.En);
    const QString limit = FormatValue(bound->Value) + unit + (why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why));
    const QString value = FormatValue(result.Value) + unit;
    // For a stored 8 and a typed 9 against an open limit of 8.5 the English text says that 9 cm is
    // refused, that it must be less than 8.5 cm with the reason in parentheses, and that the value
    // stays 8 cm.
    return (russian ? QStringLiteral("%1: значение %2 не принято, оно должно быть %3 %4.")
                    : QStringLiteral("%1: %2 is refused, it must be %3 %4."))
               .arg(caption, value, relation, limit) +
           stays;
}

} // namespace bovral
