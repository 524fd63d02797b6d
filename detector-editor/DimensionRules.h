#pragma once
// The rules of the editor's value edits: every dimension of the detector and the collimator and the
// four analyzer values, each with its edit and up-down, its step, the range a typed and a stepped
// value must lie in (bounded by the neighbouring dimensions as they are now) and, for lengths that
// may be 0, the zero rule: a value at or below the threshold makes the length 0.
//
// A value outside its range is refused: nothing is stored, the edit shows the stored value again and
// the message says which limit the value broke and what that limit is made of.
// Text is a number with '.' or ',' as the decimal separator and nothing else ("7,5" and "7.5" are
// both 7.5; "7.5 cm" is refused).

#include "BovralLanguage.h"
#include "BovralRecords.h"

#include <QString>

#include <array>
#include <optional>

namespace bovral {

// The edited quantities: the 27 detector dimensions (their own numbers), then the collimator's and
// the analyzer's.
enum TEditField
{
    FieldT1Height = DetectorDimensionCount,
    FieldT1Front,
    FieldT1Side,
    FieldT1Hole,
    FieldT2Height,
    FieldT2Side, // the shown side thickness: T2_CollFrontThickness + T2_X_CollSideThickness
    FieldT2CutWidth,
    FieldT2CutHeight,
    FieldT2Filter,
    FieldN_Ch,
    FieldKeVPerCh,
    FieldFwhm122,
    FieldFwhm1332,
    EditFieldCount
};
inline TEditField Field(TDetectorDimension d) { return static_cast<TEditField>(d); }

enum class TSection
{
    Detector,
    Collimator,
    Analyzer
};
TSection SectionOf(TEditField field);

// The highest channel count the suite's spectra hold.
constexpr int MaxChannels = 32768;

struct TBound
{
    double Value = 0;
    bool Inclusive = false;
    // What the limit is made of ("the inner diameter of the cap ..."), for the refusal message;
    // empty for a bare limit such as 0.
    TText Why = {"", ""};
};

struct TRange
{
    std::optional<TBound> Lower, Upper;
    bool Contains(double v) const;
    // "(1.14; 8.5)", "[0; 8.5]", "> 0": for the mark of a refused value.
    QString Text() const;
};

struct TEditRule
{
    TEditField Field;
    const char* Edit;   // object name of the edit
    const char* UpDown; // object name of its up-down
    double Step;
    TRange (*Typed)(const TBovralModel&);
    TRange (*Stepped)(const TBovralModel&);
    std::optional<double> ZeroTyped;   // threshold of the zero rule for a typed value
    std::optional<double> ZeroStepped; // and for a stepped one
};

const std::array<TEditRule, EditFieldCount>& EditRules();
const TEditRule& Rule(TEditField field);

double FieldValue(const TBovralModel& model, TEditField field);
// The text an edit shows for the stored value: six significant digits, '.' (the channel count as a
// whole number).
QString FieldText(const TBovralModel& model, TEditField field);
QString FormatValue(double value);

// The number of the text, or nothing when the text is not a number alone.
std::optional<double> ParseNumber(const QString& text);

enum class TOutcome
{
    Stored,
    Zeroed,
    Refused
};

// Which limit a refused value broke.
enum class TBroken
{
    None,
    NotANumber,
    Lower,
    Upper
};

struct TEditResult
{
    TOutcome Outcome = TOutcome::Refused;
    QString Text;  // the stored value's text, or the typed text when refused
    TRange Range;  // the range the value had to lie in
    TBroken Broken = TBroken::None;
    double Value = 0; // the value refused (typed or stepped to)
};

// A typed text left the edit: stores the value (in the model) when the rule accepts it.
TEditResult CommitTyped(TBovralModel& model, TEditField field, const QString& text);
// An up-down click or arrow key: direction +1 or -1 times the step.
TEditResult Step(TBovralModel& model, TEditField field, int direction);

// Why a value was refused, for the user: the field's caption, the value, the limit it broke with
// what that limit is made of, and the value that stays. Empty unless the result is a refusal.
QString RefusalMessage(TEditField field, const TEditResult& result, const QString& caption, const QString& typed,
                       const QString& stored, bool russian);

} // namespace bovral
