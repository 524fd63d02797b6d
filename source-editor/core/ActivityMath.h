#pragma once
// The arithmetic of Srcbook's activity dialogs, without windows: radioactive decay to a date,
// half-life units and their display, the words of a nuclide text, the recalculation of a whole
// source set, and the conversion of activities between becquerels and curies with decimal prefixes.
// Times are in seconds, activities in the set's unit.

#include "DateTimeFormat.h"
#include "SrcbookLanguage.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TSourceSet;

namespace srcbook {

// ---- half-lives

// Half-life units of the activity dialog by combo position: Second, Minute, Hour, Days, Year.
enum THalfLifeUnitCode : int
{
    huSecond = 0,
    huMinute = 1,
    huHour = 2,
    huDay = 3,
    huYear = 4,
};
inline constexpr double SecondsPerYear = 3.15576e7; // 365.25 days

// value times the seconds of the unit; any other code leaves the value as it is.
double TimeToSeconds(int unitCode, double value);

// Rescales a half-life in seconds to a display unit (unitCode is left alone when no rule applies,
// so the caller sets it beforehand): up to 60 s seconds; above 61 s up to an hour minutes; then
// hours up to a day, days up to a year and years above.
void NormalizeHalfLife(double& value, int& unitCode);

// The half-life as the dialog writes it: "#.###E-##" for values above 0 and below 0.01 s and for
// 10000 years or more, "#.##" otherwise.
QString HalfLifeText(int unitCode, double value);

// A0 exp(-ln 2 (t - t0) / T); t, t0 and T in seconds.
double DecayActivity(double t, double t0, double A0, double T);

// Seconds since the date-time origin, with sign: moments before 30 Dec 1899 give negative values
// whose differences stay right (the fraction of such a date still counts forward from midnight).
double ValueInDataTime(TDateTime value);

// The words of a nuclide text: ')', '(' and blanks end a word; a word at the very end is taken
// only when a separator follows it ("Cs-137 (30.08 year)" gives Cs-137, 30.08, year).
QStringList StrToNucl(const QString& text);

// What a parsed nuclide text shows in the dialog. Unit is nullopt (and Text empty) when the words
// name no unit the dialog knows: the fields then keep what they showed.
struct THalfLifeShown
{
    QString Name;               // the first word
    QString Text;               // the half-life text
    std::optional<int> Unit;    // unit code
    bool Stable = false;        // the second word was the "Stable" text
};
// stableWord: the "Stable" text of the interface language. Unit words: Y/year, D/day, H/hour,
// M/min, S/sec, and MS/msec, US/usec, NS/nsec, PS/psec, whose values become seconds; the
// library's Russian words are taken too. Case is ignored.
THalfLifeShown ShowNuclideHalfLife(const QStringList& words, const QString& stableWord);

// The Calculation button: enabled for a half-life that reads as a non-zero number, or for the
// "Stable" text with a non-zero activity.
bool CalcEnabled(const QString& halfLifeText, const QString& stableWord, double activity);

// ---- typed values

// The largest activity a source may hold: a calibration-source file writes no larger number.
inline constexpr double MaxActivity = 1e18;
// The activity of a typed text: a number from 0 to MaxActivity; none for any other text.
std::optional<double> ReadActivity(const QString& text);
// The refusals of typed values, each naming its limits.
inline constexpr TText ActivityRangeText{"The activity must be a number from 0 to 1E18.",
                                         "Активность должна быть числом от 0 до 1E18."};
inline constexpr TText ActivityErrorRangeText{"The activity error must be a number from 0 to 100 %.",
                                              "Погрешность активности должна быть числом от 0 до 100 %."};
inline constexpr TText HalfLifeRangeText{"The half-life must be a number above 0 (or \"%1\").",
                                         "Период полураспада должен быть числом больше 0 (или \"%1\")."};

// The calculated activity with the pattern "#.###;;0".
QString ResultActivityText(double activity);

// ---- source sets

// Half-life in seconds of a nuclide name, 0 when the library has none.
using THalfLifeLookup = std::function<double(const QString& nuclideName)>;

struct TRecalcResult
{
    bool Ok = false;
    QString MissingNuclide; // a nuclide the library does not know (Ok false)
    bool Overflow = false;  // an activity would not be finite (Ok false)
};

// Decays every nuclide activity of the set from its attestation moment to newMoment and makes
// newMoment the attestation moment. All new activities are computed before any is stored: a
// nuclide without half-life or a result that is not finite leaves the set as it was.
TRecalcResult RecalculateSourceSet(TSourceSet& set, TDateTime newMoment, const THalfLifeLookup& halfLife);

// ---- becquerels and curies

inline constexpr double BqPerCi = 3.7e10; // exact by definition

// Factor of a decimal prefix code: 0 1e-15 ... 5 1 ... 11 1e18; any other code 1.
double PrefixFactor(int code);
// Codes of the becquerel combo (nBq ... HBq) and of the curie combo (fCi ... TCi) by position;
// a position outside the list gives 5 (no prefix).
int BqPrefixOfIndex(int position);
int CiPrefixOfIndex(int position);
// value times factor(source) divided by factor(target).
double ScaleByUnitPrefix(int targetCode, int sourceCode, double value);
// Becquerels with prefix bqCode to curies with prefix ciCode, and back. One curie is 3.7e10 Bq
// exactly; both directions use that one constant, so a round trip returns the value.
double BqToCi(int bqCode, int ciCode, double value);
double CiToBq(int ciCode, int bqCode, double value);
// A converted value as the dialog writes it: below 1e-4 (zero and negatives included) exponent
// form with 5 significant digits and at least two exponent digits (2.7027E-05), otherwise the
// general form with 5 significant digits.
QString ConvertedValueText(double value);

} // namespace srcbook
