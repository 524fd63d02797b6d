/*
 * Turns command line keys into the texts of the main form, and those texts into the numbers of a
 * run. Keys and typed entries meet as text: ReadQuilletStart writes the values of the keys over
 * the default texts, and ReadRunSettings reads whatever the edits hold and moves it into the
 * bounds of QuilletEdits. RefusedQuilletKeys tests the keys against much the same bounds, but
 * there a value out of range is refused instead of moved.
 */
#include "QuilletStart.h"

#include <cmath>
#include <limits>

namespace QuilletEdits {
const TEditRule Emin{1, MostEnergyKeV, 1, 100, false, TEditFormat::General};
const TEditRule Emax{1, MostEnergyKeV, 1, 100, false, TEditFormat::General};
const TEditRule Points{2, 10000, 1, 10, true, TEditFormat::Integer};
const TEditRule Nmin{0, 1000000, 10, 100, true, TEditFormat::Integer};
const TEditRule Nmax{0, 1000000, 100, 1000, true, TEditFormat::Integer};
// One rule serves both the peak and the continuum edit. Its least value is above zero, so a text
// of 0 runs as 0.01 %.
const TEditRule Precision{0.01, 100, 1, 10, false, TEditFormat::Fixed2};
} // namespace QuilletEdits

namespace {

// The shortest decimal text of a key's real value (general form, at most 15 significant digits).
QString Shortest(double value)
{
    // Fifteen digits keep plain notation: 1234567 stays as it is, where six digits would give
    // 1.23457e+06. Seventeen would show the binary rounding, 0.10000000000000001 for 0.1.
    return QString::number(value, 'g', 15);
}

// A threshold key: keV truncated toward zero, made non-negative, in MeV.
double Threshold(double keV)
{
    // -50.7 becomes -50, then 50, then 0.05 MeV; anything smaller than 1 keV in size becomes 0.
    return std::fabs(std::trunc(keV)) * 0.001;
}

} // namespace

TRunSettings ReadRunSettings(const TRunTexts& texts, QStringList* adjusted)
{
    // The three parts of an adjusted line are separated by tabs: a 1 in the points edit gives NP=,
    // 1 and 2. Without a list only the report is dropped, the bounds still hold.
    auto take = [adjusted](const TEditRule& rule, const QString& text, const char* name) {
        const double read = rule.Read(text);
        const double used = rule.Bound(read);
        if (adjusted && used != read)
            *adjusted << QStringLiteral("%1\t%2\t%3").arg(QString::fromLatin1(name), text, rule.Text(used));
        return used;
    };
    using namespace QuilletEdits;
    TRunSettings s;
    // Each value is bounded alone, so Emin may still come out above Emax here.
    s.EminKeV = take(Emin, texts.Emin, "EMIN=");
    s.EmaxKeV = take(Emax, texts.Emax, "EMAX=");
    // The bound comes before the cast: the largest limit, 1000000, fits an int, while casting a
    // double too large for an int is undefined.
    s.Points = static_cast<int>(take(Points, texts.Points, "NP="));
    s.Nmin = static_cast<int>(take(Nmin, texts.Nmin, "NMIN="));
    s.Nmax = static_cast<int>(take(Nmax, texts.Nmax, "NMAX="));
    s.PeakPrecision = take(Precision, texts.PeakPrecision, "PPREC=");
    s.ContinuumPrecision = take(Precision, texts.ContinuumPrecision, "CPREC=");
    s.Logarithmic = texts.Logarithmic;
    s.AllPeaks = texts.AllPeaks;
    s.AllRegions = texts.AllRegions;
    return s;
}

response::CalculationParameters TQuilletStart::Parameters(const response::CalculationParameters& start) const
{
    // A threshold without its key keeps the start value. A given 0 does replace it, because the
    // optional is tested and not the number.
    response::CalculationParameters p = start;
    if (ContinuumEmin)
        p.ContinuumEmin = *ContinuumEmin;
    if (AnnihilationEscapeEmin)
        p.AnnihilationEscapeEmin = *AnnihilationEscapeEmin;
    if (XRayEscapeEmax)
        p.XRayEscapeEmax = *XRayEscapeEmax;
    return p;
}

TQuilletStart ReadQuilletStart(const TCommandLineKeys& keys)
{
    TQuilletStart s;
    // Passes the value through and notes that a key was present. The branches below therefore test
    // presence, not value: VI=0 enters its branch and sets Visible to false.
    auto given = [&s](auto value) {
        if (value)
            s.KeysGiven = true;
        return value;
    };
    if (const auto vi = given(keys.Integer(QStringLiteral("VI="))))
        s.Visible = *vi != 0;
    if (const auto dn = given(keys.Integer(QStringLiteral("DN="))))
        s.DetectorNumber = *dn;
    if (const auto dt = given(keys.QuotedName(QStringLiteral("DT="))))
        s.DetectorName = *dt;
    if (const auto v = given(keys.Real(QStringLiteral("EMIN="))))
        s.Texts.Emin = Shortest(*v);
    if (const auto v = given(keys.Real(QStringLiteral("EMAX="))))
        s.Texts.Emax = Shortest(*v);
    if (const auto v = given(keys.Integer(QStringLiteral("NP="))))
        s.Texts.Points = QString::number(*v);
    if (const auto v = given(keys.Integer(QStringLiteral("NMIN="))))
        s.Texts.Nmin = QString::number(*v);
    if (const auto v = given(keys.Integer(QStringLiteral("NMAX="))))
        s.Texts.Nmax = QString::number(*v);
    if (const auto v = given(keys.Real(QStringLiteral("PPREC="))))
        s.Texts.PeakPrecision = Shortest(*v);
    if (const auto v = given(keys.Real(QStringLiteral("CPREC="))))
        s.Texts.ContinuumPrecision = Shortest(*v);
    if (const auto v = given(keys.Integer(QStringLiteral("LG="))))
        s.Texts.Logarithmic = *v != 0;
    if (const auto v = given(keys.Integer(QStringLiteral("PALL="))))
        s.Texts.AllPeaks = *v != 0;
    if (const auto v = given(keys.Integer(QStringLiteral("CALL="))))
        s.Texts.AllRegions = *v != 0;
    if (const auto v = given(keys.Integer(QStringLiteral("CALC="))))
        s.AutoCalculate = *v != 0;
    if (const auto v = given(keys.Real(QStringLiteral("EMINC="))))
        s.ContinuumEmin = Threshold(*v);
    if (const auto v = given(keys.Real(QStringLiteral("EMINA="))))
        s.AnnihilationEscapeEmin = Threshold(*v);
    if (const auto v = given(keys.Real(QStringLiteral("EMAXX="))))
        s.XRayEscapeEmax = Threshold(*v);
    return s;
}

QStringList RefusedQuilletKeys(const TCommandLineKeys& keys, TEdition edition)
{
    using namespace QuilletEdits;
    // One point is the response at one energy: the run takes the least grid of two.
    static const std::vector<TKeyRule> rules = {
        {"VI=", TKeyKind::Integer},
        {"DN=", TKeyKind::Integer},
        {"EMIN=", TKeyKind::Real, Emin.Min, Emin.Max},
        {"EMAX=", TKeyKind::Real, Emax.Min, Emax.Max},
        {"NP=", TKeyKind::Integer, 1, Points.Max},
        {"NMIN=", TKeyKind::Integer, Nmin.Min, Nmin.Max},
        {"NMAX=", TKeyKind::Integer, 1, Nmax.Max},
        {"PPREC=", TKeyKind::Real, Precision.Min, Precision.Max},
        {"CPREC=", TKeyKind::Real, Precision.Min, Precision.Max},
        {"LG=", TKeyKind::Integer},
        {"PALL=", TKeyKind::Integer},
        {"CALL=", TKeyKind::Integer},
        {"CALC=", TKeyKind::Integer},
        {"EMINC=", TKeyKind::Real},
        {"EMINA=", TKeyKind::Real},
        {"EMAXX=", TKeyKind::Real},
    };
    // Kind and range come first; the order of the pairs is compared only when no key was refused
    // for these.
    QStringList refused = RefusedKeys(keys, rules, edition);
    if (!refused.isEmpty())
        return refused;
    // These texts include the defaults, so one key alone can break the order: EMIN=4000 is set
    // against the default Emax of 3000 and refused. Equal values pass.
    const TRunTexts t = ReadQuilletStart(keys).Texts;
    for (const QString& line :
         {KeyOrderRefusal("EMIN=", t.Emin, "EMAX=", t.Emax, Emin.Read(t.Emin) <= Emax.Read(t.Emax), edition),
          KeyOrderRefusal("NMIN=", t.Nmin, "NMAX=", t.Nmax, Nmin.Read(t.Nmin) <= Nmax.Read(t.Nmax), edition)})
        if (!line.isEmpty())
            refused << line;
    return refused;
}
