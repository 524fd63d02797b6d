// The value edits' rules as a table of cases on the default records: what a typed text or a step
// stores, zeroes or refuses, and what the edit then shows.

#include "DimensionRules.h"

#include <gtest/gtest.h>

#include <functional>

using namespace bovral;

namespace {

// One row: an optional change to the default model, one edit, typed or stepped, and the three
// things to check after it.
struct TCase
{
    const char* Name;
    TEditField Field;
    const char* Typed; // nullptr: a step
    // +1 steps up and -1 steps down; rows with a typed text put 0 here and it is not used.
    int Direction;     // for a step
    TOutcome Outcome;
    // For a refusal this is the value from before the edit, which shows that the model was not
    // touched.
    double Stored;       // the field's value afterwards
    // A refused typed text stays in the edit for the user to correct, so "8.6" is shown while 7.4
    // is stored. A refused step shows the old value again.
    const char* Shown;   // the edit's text afterwards
    // Left empty by rows that start from the defaults; used to put a value next to a limit, so
    // that one step reaches it.
    std::function<void(TBovralModel&)> Prepare = {};
};

// Runs the rows one by one through the same two entry points, CommitTyped and Step, and compares
// the outcome, the stored value and the shown text.
TEST(DimensionRules, EveryRowOfTheTable)
{
    // Step sizes show in the rows: 7.4 goes to 7.5 for the crystal, 0.07 to 0.071 for a dead
    // layer, and 8192 to 8320 for the channels. Steps can have tighter limits than typing: 0.1 keV
    // per channel may be typed, but stepping down from 0.25 is refused. Whether a limit itself is
    // allowed differs by field: a collimator front of 12 equals the length and is stored, while a
    // crystal of 8.5 equals the cap's inside and is refused. Zeroed means the edit ended at the
    // field's lower end, which for the type-2 side is the cut width of 1.
    const TCase cases[] = {
        // Coaxial crystal diameter: between hole + dead layers (0.86 + 0.14 + 0.14 = 1.14) and the cap's inside
        // (9.0 − 0.3 − 0.2 = 8.5), exclusive.
        {"diameter below the hole", Field(DC_CrystalDiameter), "1.0", 0, TOutcome::Refused, 7.4, "1.0"},
        {"diameter wider than the cap", Field(DC_CrystalDiameter), "8.6", 0, TOutcome::Refused, 7.4, "8.6"},
        {"diameter at the cap's inside", Field(DC_CrystalDiameter), "8.5", 0, TOutcome::Refused, 7.4, "8.5"},
        {"diameter within", Field(DC_CrystalDiameter), "8.4", 0, TOutcome::Stored, 8.4, "8.4"},
        {"diameter negative", Field(DC_CrystalDiameter), "-1", 0, TOutcome::Refused, 7.4, "-1"},
        {"decimal comma", Field(DC_CrystalDiameter), "7,5", 0, TOutcome::Stored, 7.5, "7.5"},
        {"decimal point", Field(DC_CrystalDiameter), " 7.5 ", 0, TOutcome::Stored, 7.5, "7.5"},
        {"trailing text", Field(DC_CrystalDiameter), "7.5cm", 0, TOutcome::Refused, 7.4, "7.5cm"},
        {"not a number", Field(DC_CrystalDiameter), "abc", 0, TOutcome::Refused, 7.4, "abc"},
        {"empty text", Field(DC_CrystalDiameter), "", 0, TOutcome::Refused, 7.4, ""},
        {"diameter stepped up", Field(DC_CrystalDiameter), nullptr, +1, TOutcome::Stored, 7.5, "7.5"},
        {"diameter stepped past the cap", Field(DC_CrystalDiameter), nullptr, +1, TOutcome::Refused, 8.45, "8.45",
         [](TBovralModel& m) { m.Detector[DC_CrystalDiameter] = 8.45; }},
        // Crystal height: above hole depth + dead layers, no zero rule (a crystal of height 0 is no detector).
        {"height 0 refused", Field(DC_CrystalHeight), "0", 0, TOutcome::Refused, 5.3, "0"},
        {"height below the hole", Field(DC_CrystalHeight), "1.7", 0, TOutcome::Refused, 5.3, "1.7"},
        {"height within", Field(DC_CrystalHeight), "6", 0, TOutcome::Stored, 6, "6"},
        // Hole diameter: a typed 0 is a planar crystal; stepping down past 0 clamps at 0.
        {"hole 0 typed", Field(DC_CrystalHoleDiameter), "0", 0, TOutcome::Stored, 0, "0"},
        {"hole negative typed", Field(DC_CrystalHoleDiameter), "-0.1", 0, TOutcome::Refused, 0.86, "-0.1"},
        {"hole wider than the crystal inside its dead layers", Field(DC_CrystalHoleDiameter), "7.2", 0, TOutcome::Refused, 0.86, "7.2"},
        {"hole stepped to 0", Field(DC_CrystalHoleDiameter), nullptr, -1, TOutcome::Zeroed, 0, "0",
         [](TBovralModel& m) { m.Detector[DC_CrystalHoleDiameter] = 0.005; }},
        {"hole depth stepped to 0", Field(DC_CrystalHoleHeight), nullptr, -1, TOutcome::Zeroed, 0, "0",
         [](TBovralModel& m) { m.Detector[DC_CrystalHoleHeight] = 0.005; }},
        {"hole depth deeper than the crystal", Field(DC_CrystalHoleHeight), "5.2", 0, TOutcome::Refused, 1.63, "5.2"},
        // Dead layers: "-1" means none.
        {"front dead layer -1", Field(DC_CrystalFrontDeadLayer), "-1", 0, TOutcome::Zeroed, 0, "0"},
        {"front dead layer within", Field(DC_CrystalFrontDeadLayer), "0.1", 0, TOutcome::Stored, 0.1, "0.1"},
        {"front dead layer too thick", Field(DC_CrystalFrontDeadLayer), "3.6", 0, TOutcome::Refused, 0.07, "3.6"},
        {"side dead layer stepped", Field(DC_CrystalSideDeadLayer), nullptr, +1, TOutcome::Stored, 0.071, "0.071"},
        {"back dead layer up to the hole depth", Field(DC_CrystalBackDeadLayer), "1.63", 0, TOutcome::Stored, 1.63,
         "1.63"},
        {"back dead layer beyond it", Field(DC_CrystalBackDeadLayer), "1.64", 0, TOutcome::Refused, 0.07, "1.64"},
        {"hole bottom dead layer", Field(DC_CrystalHoleBottomDeadLayer), "3.5", 0, TOutcome::Stored, 3.5, "3.5"},
        {"hole side dead layer", Field(DC_CrystalHoleSideDeadLayer), "3.3", 0, TOutcome::Refused, 0.07, "3.3"},
        {"cladding up to the cap", Field(DC_CrystalSideCladdingThickness), "0.6", 0, TOutcome::Stored, 0.6, "0.6"},
        {"cladding beyond", Field(DC_CrystalSideCladdingThickness), "0.7", 0, TOutcome::Refused, 0.1, "0.7"},
        {"cap distance 0", Field(DC_CapToCrystalDistance), "0", 0, TOutcome::Zeroed, 0, "0"},
        // Cap diameter: at least crystal + cladding + cap sides (7.4 + 0.2 + 0.3 = 7.9), typed or stepped.
        {"cap near its least", Field(DC_DetectorCapDiameter), "7.95", 0, TOutcome::Stored, 7.95, "7.95"},
        {"cap too narrow", Field(DC_DetectorCapDiameter), "7.8", 0, TOutcome::Refused, 9, "7.8"},
        {"cap stepped below the crystal", Field(DC_DetectorCapDiameter), nullptr, -1, TOutcome::Refused, 7.9, "7.9",
         [](TBovralModel& m) { m.Detector[DC_DetectorCapDiameter] = 7.9; }},
        {"cap side", Field(DC_DetectorCapSideThickness), "0.6", 0, TOutcome::Stored, 0.6, "0.6"},
        {"mounting stepped to 0", Field(DC_DetectorMountingThickness), nullptr, -1, TOutcome::Zeroed, 0, "0",
         [](TBovralModel& m) { m.Detector[DC_DetectorMountingThickness] = 0.05; }},
        // Scintillator: bounded below only; the crystal has no zero rule.
        {"scintillator diameter 0", Field(DS_CrystalDiameter), "0", 0, TOutcome::Refused, 6.3, "0"},
        {"scintillator diameter", Field(DS_CrystalDiameter), "7.62", 0, TOutcome::Stored, 7.62, "7.62"},
        {"reflector below the threshold", Field(DS_CrystalFrontReflectorThickness), "0.000005", 0, TOutcome::Zeroed, 0,
         "0"},
        {"packaging front 0", Field(DS_DetectorFrontPackagingThickness), "0", 0, TOutcome::Zeroed, 0, "0"},
        {"side cap", Field(DS_DetectorSideCapThickness), "0.25", 0, TOutcome::Stored, 0.25, "0.25"},
        // Collimator type 1 (detector length 5.3 + 3 + 0.35 + 0.15 + 0.15 = 8.95 cm).
        {"length shorter than front + detector", FieldT1Height, "10", 0, TOutcome::Refused, 12, "10"},
        {"length 0 refused", FieldT1Height, "0", 0, TOutcome::Refused, 12, "0"},
        {"length", FieldT1Height, "11", 0, TOutcome::Stored, 11, "11"},
        {"front up to the length", FieldT1Front, "12", 0, TOutcome::Stored, 12, "12"},
        {"front beyond the length", FieldT1Front, "12.1", 0, TOutcome::Refused, 2, "12.1"},
        {"front 0", FieldT1Front, "0", 0, TOutcome::Zeroed, 0, "0"},
        {"hole up to the cap", FieldT1Hole, "8.9", 0, TOutcome::Stored, 8.9, "8.9"},
        {"hole as wide as the cap", FieldT1Hole, "9", 0, TOutcome::Refused, 2, "9"},
        {"side thickness", FieldT1Side, "3", 0, TOutcome::Stored, 3, "3"},
        // Collimator type 2: the shown side thickness is front + cut width.
        {"cut width stepped up", FieldT2CutWidth, nullptr, +1, TOutcome::Stored, 1.1, "1.1",
         [](TBovralModel& m) { m.Collimator[T2_CollFrontThickness] = 1.0; }},
        {"cut width wider than the side", FieldT2CutWidth, "2.5", 0, TOutcome::Refused, 1, "2.5"},
        {"side thickness below the cut", FieldT2Side, "0.5", 0, TOutcome::Refused, 2, "0.5"},
        {"side thickness", FieldT2Side, "3", 0, TOutcome::Stored, 3, "3"},
        {"side stepped down to the cut", FieldT2Side, nullptr, -1, TOutcome::Zeroed, 1, "1",
         [](TBovralModel& m) { m.Collimator[T2_CollFrontThickness] = 0.05; }},
        {"type-2 length below cut + filter + detector", FieldT2Height, "10", 0, TOutcome::Refused, 12, "10"},
        {"type-2 length", FieldT2Height, "10.5", 0, TOutcome::Stored, 10.5, "10.5"},
        {"cut height", FieldT2CutHeight, "11.5", 0, TOutcome::Refused, 1, "11.5"},
        {"filter", FieldT2Filter, "0", 0, TOutcome::Stored, 0, "0"},
        // Analyzer.
        {"channels stepped down from 512", FieldN_Ch, nullptr, -1, TOutcome::Refused, 512, "512",
         [](TBovralModel& m) { m.Detector.N_Ch = 512; }},
        {"channels stepped up from 8192", FieldN_Ch, nullptr, +1, TOutcome::Stored, 8320, "8320"},
        {"channels typed with a fraction", FieldN_Ch, "4096.7", 0, TOutcome::Stored, 4096, "4096"},
        {"channels beyond the spectra's size", FieldN_Ch, "100000", 0, TOutcome::Refused, 8192, "100000"},
        {"channels stepped beyond it", FieldN_Ch, nullptr, +1, TOutcome::Refused, 32768, "32768",
         [](TBovralModel& m) { m.Detector.N_Ch = 32768; }},
        {"keV per channel", FieldKeVPerCh, "0,1", 0, TOutcome::Stored, 0.1, "0.1"},
        {"keV per channel stepped below 0.2", FieldKeVPerCh, nullptr, -1, TOutcome::Refused, 0.25, "0.25",
         [](TBovralModel& m) { m.Detector.keV_per_Ch = 0.25; }},
        {"FWHM 1332 stepped below 1", FieldFwhm1332, nullptr, -1, TOutcome::Refused, 1.05, "1.05",
         [](TBovralModel& m) { m.Detector.FWHM_1332 = 1.05; }},
        {"FWHM 122 0 refused", FieldFwhm122, "0", 0, TOutcome::Refused, 1, "0"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh default model for each row keeps the rows independent, so they can be reordered
        // or added to. The expected values of refused rows without a Prepare are these defaults.
        TBovralModel model;
        // Calling an empty std::function would throw, so rows without a preparation are skipped
        // here.
        if (c.Prepare)
            c.Prepare(model);
        // A null text selects the step. It is tested against null and not for emptiness, because
        // an empty typed text is a case of its own and must be refused.
        const TEditResult r =
            c.Typed ? CommitTyped(model, c.Field, QString::fromUtf8(c.Typed)) : Step(model, c.Field, c.Direction);
        EXPECT_EQ(r.Outcome, c.Outcome);
        // A tolerance is needed because steps add decimal fractions that binary numbers hold only
        // approximately, such as 7.4 + 0.1. For the type-2 side thickness the value read is the
        // sum of two stored ones.
        EXPECT_NEAR(FieldValue(model, c.Field), c.Stored, 1e-12);
        // The text is compared exactly, so rounding noise from a step must not reach the edit.
        EXPECT_EQ(r.Text.toStdString(), c.Shown);
        // A refused text must come with a range that can be described, even when it was no number
        // at all. Refused steps are left out of this check.
        if (r.Outcome == TOutcome::Refused && c.Typed) {
            EXPECT_FALSE(r.Range.Text().isEmpty());
        }
    }
}

// A refusal names the value, the limit it broke with what the limit is made of, and the value that
// stays; in the language of the windows.
TEST(DimensionRules, ARefusalSaysWhichLimitAndWhy)
{
    // Each row holds the complete sentence expected, so a change to the wording, the units or the
    // number format of a message has to be made here too.
    const struct
    {
        TEditField Field;
        // Unlike in the table above there is no direction: the step taken for a null text goes up.
        const char* Typed; // nullptr: a step up
        bool Russian;
        const char* Message;
        // Only the channel row needs this, to start at the upper limit so that the next step up
        // breaks it.
        std::function<void(TBovralModel&)> Prepare = {};
    } cases[] = {
        {Field(DC_CrystalDiameter), "9.5", false,
         "Crystal diameter: 9.5 cm is refused, it must be less than 8.5 cm (the inner diameter of the cap: the cap "
         "diameter less twice the cap side thickness and twice the side cladding). The value stays 7.4 cm."},
        {Field(DC_CrystalDiameter), "1e9", true,
         "Диаметр кристалла: значение 1e+09 см не принято, оно должно быть меньше 8.5 см (внутренний диаметр "
         "крышки: диаметр крышки без двух толщин крышки сбоку и двух толщин упаковки сбоку). Остаётся 7.4 см."},
        {Field(DC_CrystalDiameter), "1", false,
         "Crystal diameter: 1 cm is refused, it must be greater than 1.14 cm (the hole diameter plus twice the side "
         "and twice the hole-side dead layer). The value stays 7.4 cm."},
        {Field(DC_CrystalDiameter), " abc ", false, "Crystal diameter: \"abc\" is not a number. The value stays 7.4 cm."},
        {Field(DC_CrystalDiameter), "abc", true, "Диаметр кристалла: «abc» — не число. Остаётся 7.4 см."},
        {FieldT1Front, "12.1", false,
         "Crystal diameter: 12.1 cm is refused, it must be at most 12 cm (the collimator length). The value stays 2 cm."},
        {Field(DS_CrystalDiameter), "0", false,
         "Crystal diameter: 0 cm is refused, it must be greater than 0 cm. The value stays 6.3 cm."},
        {FieldN_Ch, nullptr, false,
         "Crystal diameter: 32896 is refused, it must be at most 32768 (the most channels a spectrum holds). The "
         "value stays 32768.",
         [](TBovralModel& m) { m.Detector.N_Ch = 32768; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        TBovralModel model;
        if (c.Prepare)
            c.Prepare(model);
        // The caption comes from the caller and not from the rule. The test passes the same one
        // for every field, which is why the messages about the collimator front and the channels
        // also begin with the crystal diameter.
        const QString caption = c.Russian ? QStringLiteral("Диаметр кристалла") : QStringLiteral("Crystal diameter");
        // The edit has to run before the message is built: the message takes the refused value and
        // the broken limit from this result.
        const TEditResult r = c.Typed ? CommitTyped(model, c.Field, QString::fromUtf8(c.Typed)) : Step(model, c.Field, +1);
        // The field's text is read after the edit and becomes the value that stays. For a step
        // there is no typed text, so the refused number must come from the result: 32768 + 128 =
        // 32896.
        EXPECT_EQ(RefusalMessage(c.Field, r, caption, QString::fromUtf8(c.Typed ? c.Typed : ""), FieldText(model, c.Field),
                                 c.Russian)
                      .toStdString(),
                  c.Message);
    }
    TBovralModel model;
    // An edit that was stored gives an empty message: 8 lies between 1.14 and 8.5. The value that
    // stays is passed as a literal, so the check does not depend on the order in which the
    // arguments are evaluated.
    EXPECT_EQ(RefusalMessage(Field(DC_CrystalDiameter), CommitTyped(model, Field(DC_CrystalDiameter), "8"), "x", "8",
                             "8", false),
              "");
}

// The model stores the front thickness and the cut width, while the edit shows their sum as the
// side thickness. Changing the cut must therefore take the difference from the front, or the shown
// side would move along.
TEST(DimensionRules, TheCutWidthKeepsTheShownSideThickness)
{
    TBovralModel model;
    model.Collimator[T2_CollFrontThickness] = 1.0; // side 2, cut 1
    // The cut grows from 1 to 1.1, so the front has to shrink from 1 to 0.9 for the sum to remain
    // 2.
    Step(model, FieldT2CutWidth, +1);
    // Despite its name, this element holds the cut width, not the side thickness the edit shows.
    EXPECT_NEAR(model.Collimator[T2_X_CollSideThickness], 1.1, 1e-12);
    EXPECT_NEAR(model.Collimator[T2_CollFrontThickness], 0.9, 1e-12);
    EXPECT_EQ(FieldText(model, FieldT2Side), "2");
    // The opposite direction, and typed instead of stepped: a cut of 0.5 leaves 2 - 0.5 = 1.5 for
    // the front.
    CommitTyped(model, FieldT2CutWidth, "0.5");
    EXPECT_NEAR(model.Collimator[T2_CollFrontThickness], 1.5, 1e-12);
    EXPECT_EQ(FieldText(model, FieldT2Side), "2");
}

// Guards the rule table against rows in the wrong order and against two rows that share an edit or
// an up-down control.
TEST(DimensionRules, EachRuleNamesItsOwnFieldAndControls)
{
    QStringList edits, upDowns;
    for (int f = 0; f < EditFieldCount; ++f) {
        const TEditRule& rule = EditRules()[static_cast<std::size_t>(f)];
        // The position in the table must equal the field number, so that a rule can be fetched by
        // indexing with its field. A row inserted out of order fails here.
        EXPECT_EQ(rule.Field, f);
        EXPECT_FALSE(edits.contains(rule.Edit)) << rule.Edit;
        EXPECT_FALSE(upDowns.contains(rule.UpDown)) << rule.UpDown;
        // Added only after the checks above; the other way round, each name would find itself and
        // fail.
        edits << rule.Edit;
        upDowns << rule.UpDown;
    }
}

// Covers both directions between text and number: what ParseNumber accepts, and how FormatValue
// shows a value.
TEST(DimensionRules, NumbersReadWithEitherSeparatorAndNothingElse)
{
    // An empty optional means the text is refused. A comma counts only as the decimal separator,
    // never as a thousands mark, so "1,000.5" is refused rather than read as a thousand. Blanks
    // around the number are allowed, but a unit after it is not, and "inf" is refused because no
    // dimension can be infinite.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"7.5", 7.5}, {"7,5", 7.5}, {"  -0.07 ", -0.07}, {"1e-3", 0.001}, {"7,5,1", std::nullopt},
        {"1,000.5", std::nullopt}, {"7.5 cm", std::nullopt}, {"", std::nullopt}, {"inf", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ParseNumber(QString::fromLatin1(text)), expected) << text;
    EXPECT_EQ(FormatValue(0.86), "0.86");
    // The edits show six significant digits, so 1234567 appears rounded. This is a different
    // format from the one the detector file uses, which keeps 15.
    EXPECT_EQ(FormatValue(1234567.0), "1.23457e+06");
    // Negative zero is shown without its sign, so an edit never reads "-0".
    EXPECT_EQ(FormatValue(-0.0), "0");
}

// Checks the diameters derived from the detector, and then the adjustment that makes a type-1
// collimator fit a detector it no longer suits.
TEST(DimensionRules, CollimatorFollowsTheDetector)
{
    TBovralModel model;
    EXPECT_NEAR(model.CollimatorOuterDiameter(), 13.0, 1e-12); // 9 cm cap + 2 × 2 cm
    model.Detector.Type = DetectorScintillator;
    // 6.3 + 2 × (0.1 + 0.1 + 0.7 + 0.1)
    EXPECT_NEAR(model.DetectorOuterDiameter(), 8.3, 1e-12);
    // Wider than the scintillator's 8.3 cm, so the hole has to be reduced.
    model.Collimator[T1_CollHoleDiameter] = 9.0;
    // Far shorter than the front and the detector together, so the length has to grow in the same
    // call.
    model.Collimator[T1_CollHeight] = 3.0;
    // The result tells whether anything was changed; here both the hole and the length are.
    EXPECT_TRUE(model.FitCollimatorToDetector());
    // The hole ends 0.1 cm below the detector's outer diameter: 8.3 - 0.1 = 8.2.
    EXPECT_NEAR(model.Collimator[T1_CollHoleDiameter], 8.2, 1e-12);
    // front 2 + 6.3 + 3 + 0.1 + 0.1 + 0.1 + 0.7
    EXPECT_NEAR(model.Collimator[T1_CollHeight], 12.3, 1e-12);
    // A second call must find nothing to do. The values set by the first have to satisfy the
    // function's own conditions, rounding included, or it would report a change each time.
    EXPECT_FALSE(model.FitCollimatorToDetector());
}

} // namespace
