/*
 * Computes decay, half-life units and prefix conversions, and turns numbers into dialog texts and
 * back. A nuclide text is split by StrToNucl, and its words go to ShowNuclideHalfLife, which finds
 * the unit in a table. RecalculateSourceSet is the one function here that changes a source set: it
 * brings both moments to seconds, takes the half-lives from the caller's lookup and applies
 * DecayActivity. The others work on their arguments and keep no state, though number texts depend
 * on the format that Numbers() gives.
 */
#include "ActivityMath.h"

#include "LEtalons.h"
#include "SrcbookNumbers.h"

#include <cmath>
#include <vector>

namespace srcbook {

namespace {

// The unit words of a nuclide text (the dialog's short letters and the library's words, English
// and Russian) with the unit code they select and the factor that turns the value into that unit.
struct TUnitWord
{
    const char16_t* Word;
    int Unit;
    double Scale; // 1: the value is taken as it stands
};
// Whole words are compared and the first match wins, so "m" and "ms" do not clash. With the factor
// 1e-3, 5 ms is shown as 0.005 in seconds.
const TUnitWord kUnitWords[] = {
    {u"y", huYear, 1},        {u"year", huYear, 1},         {u"лет", huYear, 1},
    {u"d", huDay, 1},         {u"day", huDay, 1},           {u"сут", huDay, 1},
    {u"h", huHour, 1},        {u"hour", huHour, 1},         {u"час", huHour, 1},
    {u"m", huMinute, 1},      {u"min", huMinute, 1},        {u"мин", huMinute, 1},
    {u"s", huSecond, 1},      {u"sec", huSecond, 1},        {u"сек", huSecond, 1},
    {u"ms", huSecond, 1e-3},  {u"msec", huSecond, 1e-3},    {u"мсек", huSecond, 1e-3},
    {u"us", huSecond, 1e-6},  {u"usec", huSecond, 1e-6},    {u"мксек", huSecond, 1e-6},
    {u"µs", huSecond, 1e-6},  {u"ns", huSecond, 1e-9},      {u"nsec", huSecond, 1e-9},
    {u"нсек", huSecond, 1e-9}, {u"ps", huSecond, 1e-12},    {u"psec", huSecond, 1e-12},
    {u"псек", huSecond, 1e-12},
};

} // namespace

double TimeToSeconds(int unitCode, double value)
{
    switch (unitCode) {
    case huSecond:
        return value;
    case huMinute:
        return value * 60.0;
    case huHour:
        return value * 3600.0;
    case huDay:
        return value * 86400.0;
    case huYear:
        return value * SecondsPerYear;
    default:
        return value;
    }
}

void NormalizeHalfLife(double& value, int& unitCode)
{
    if (value <= 60) {
        unitCode = huSecond;
    } else if (value > 61 && value <= 3600) {
        value /= 60;
        unitCode = huMinute;
    }
    // This chain tests the value the first one left. Anything turned into minutes is at most 60
    // and matches nothing here, while 7200 passes the first chain untouched and becomes 2 hours.
    if (value > 3601 && value <= 86400) {
        value /= 3600;
        unitCode = huHour;
    } else if (value > 86401 && value <= SecondsPerYear) {
        value /= 86400;
        unitCode = huDay;
    } else if (value > SecondsPerYear) {
        value /= SecondsPerYear;
        unitCode = huYear;
    }
}

QString HalfLifeText(int unitCode, double value)
{
    // Zero fails value > 0 and so takes the plain pattern.
    const bool scientific = (value > 0 && value < 0.01 && unitCode == huSecond) || (value >= 10000 && unitCode == huYear);
    return FormatFloat(scientific ? QStringView(u"#.###E-##") : QStringView(u"#.##"), value, Numbers());
}

double DecayActivity(double t, double t0, double A0, double T)
{
    // One half-life after t0 leaves half of A0, and a t before t0 gives more than A0. T divides
    // here, so the caller has to rule out zero first, as RecalculateSourceSet does.
    return A0 * std::exp(-std::log(2.0) * (t - t0) / T);
}

double ValueInDataTime(TDateTime value)
{
    // Before the origin the whole days count back and the fraction forward: -1.25 is day -1 at
    // 06:00, that is -0.75 days.
    const double days = std::trunc(value);
    const double fraction = std::fabs(value - days);
    return (days + fraction) * 86400.0;
}

QStringList StrToNucl(const QString& text)
{
    QStringList words;
    QString word;
    for (const QChar c : text) {
        if (c == u')' || c == u'(' || c == u' ') {
            // Adjacent separators, such as the blank and the bracket in "Cs-137 (30.08 year)",
            // would otherwise add empty words and shift the later ones.
            if (!word.isEmpty())
                words << word;
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

THalfLifeShown ShowNuclideHalfLife(const QStringList& words, const QString& stableWord)
{
    THalfLifeShown shown;
    if (words.isEmpty()) {
        shown.Text = QStringLiteral("0");
        shown.Unit = huSecond;
        return shown;
    }
    shown.Name = words[0];
    if (words.size() < 2) {
        shown.Text = QStringLiteral("0");
        shown.Unit = huSecond;
        return shown;
    }
    if (words[1].compare(stableWord, Qt::CaseInsensitive) == 0) {
        shown.Text = stableWord;
        shown.Unit = huSecond;
        shown.Stable = true;
        return shown;
    }
    if (words.size() < 3)
        return shown; // a number without unit: the fields keep what they showed
    for (const TUnitWord& u : kUnitWords) {
        if (words[2].compare(QString::fromUtf16(u.Word), Qt::CaseInsensitive) != 0)
            continue;
        shown.Unit = u.Unit;
        // With factor 1 the word is shown as it was written, digits unchanged; only a value to be
        // scaled has to be read as a number.
        if (u.Scale == 1) {
            shown.Text = words[1];
        } else {
            double value = 0;
            if (!ReadNumber(words[1], value))
                return {shown.Name, {}, std::nullopt, false};
            shown.Text = General(value * u.Scale, 15);
        }
        return shown;
    }
    return shown;
}

bool CalcEnabled(const QString& halfLifeText, const QString& stableWord, double activity)
{
    double value = 0;
    // A number decides by itself, whatever the activity; only a text that is no number is compared
    // with the stable word.
    if (ReadNumber(halfLifeText, value))
        return value != 0;
    return halfLifeText.trimmed().compare(stableWord, Qt::CaseInsensitive) == 0 && activity != 0;
}

std::optional<double> ReadActivity(const QString& text)
{
    double value = 0;
    // Written as !(value >= 0) so that NaN is refused too.
    if (!ReadNumber(text, value) || !(value >= 0) || value > MaxActivity)
        return std::nullopt;
    return value;
}

QString ResultActivityText(double activity)
{
    return FormatFloat(u"#.###;;0", activity, Numbers());
}

TRecalcResult RecalculateSourceSet(TSourceSet& set, TDateTime newMoment, const THalfLifeLookup& halfLife)
{
    TRecalcResult result;
    const double t0 = ValueInDataTime(set.AttDate());
    const double t = ValueInDataTime(newMoment);
    std::vector<std::pair<TSourceNuclide*, double>> updated;
    for (int i = 0; i < set.SourceCount(); ++i) {
        const TStandartSource* source = set.GetSourceByIndex(i);
        for (int k = 0; k < source->NuclideCount(); ++k) {
            TSourceNuclide* nuclide = source->GetNuclideByIdx(k);
            const double T = halfLife ? halfLife(nuclide->Name) : 0.0;
            // An empty lookup function counts as half-life 0, so the first nuclide is then
            // reported as missing. Negative, NaN and infinite half-lives are refused here as well,
            // before T is divided by.
            if (!(T > 0) || !std::isfinite(T)) {
                result.MissingNuclide = nuclide->Name;
                return result;
            }
            const double activity = DecayActivity(t, t0, nuclide->Activity, T);
            // A newMoment many half-lives before the attestation date makes the exponent large and
            // positive, and the result can then become infinite.
            if (!std::isfinite(activity)) {
                result.Overflow = true;
                return result;
            }
            updated.emplace_back(nuclide, activity);
        }
    }
    for (auto& [nuclide, activity] : updated)
        nuclide->Activity = activity;
    // A set without nuclides gets here as well and just changes its date.
    set.SetAttDate(newMoment);
    result.Ok = true;
    return result;
}

double PrefixFactor(int code)
{
    static const double factors[] = {1e-15, 1e-12, 1e-9, 1e-6, 1e-3, 1, 1e3, 1e6, 1e9, 1e12, 1e15, 1e18};
    return code >= 0 && code < 12 ? factors[code] : 1.0;
}

int BqPrefixOfIndex(int position)
{
    // Position 0 gives code 2 (1e-9), position 3 gives code 5 (no prefix) and position 9 gives
    // code 11 (1e18).
    return position >= 0 && position <= 9 ? position + 2 : 5;
}

int CiPrefixOfIndex(int position)
{
    return position >= 0 && position <= 9 ? position : 5;
}

double ScaleByUnitPrefix(int targetCode, int sourceCode, double value)
{
    // The target comes first in the arguments: value 5 with source code 7 (1e6) and target code 6
    // (1e3) gives 5000.
    return value * PrefixFactor(sourceCode) / PrefixFactor(targetCode);
}

double BqToCi(int bqCode, int ciCode, double value)
{
    // 37 with bqCode 7 (1e6) is 3.7e7 Bq or 0.001 Ci, so ciCode 4 (1e-3) gives 1.
    return value * PrefixFactor(bqCode) / PrefixFactor(ciCode) / BqPerCi;
}

double CiToBq(int ciCode, int bqCode, double value)
{
    return value * PrefixFactor(ciCode) / PrefixFactor(bqCode) * BqPerCi;
}

QString ConvertedValueText(double value)
{
    if (value < 1e-4)
        return FloatToStrF(value, TFloatFormat::ffExponent, 5, 2, Numbers());
    return General(value, 5);
}

} // namespace srcbook
