/*
 * Reads the start keys into a TWendalStart; keys that yield no value keep the struct's defaults.
 * Ranges are checked only through RefusedWendalKeys, so "CALC=5" is still stored as 5 here.
 */
#include "WendalStart.h"

TWendalStart ReadWendalStart(const TCommandLineKeys& keys)
{
    TWendalStart s;
    if (const auto vi = keys.Integer(QStringLiteral("VI=")))
        s.VisibleKey = *vi != 0;
    if (const auto cn = keys.Integer(QStringLiteral("CN="))) {
        s.Configuration = *cn;
        s.KeysGiven = true;
    }
    if (const auto an = keys.Integer(QStringLiteral("AN="))) {
        s.Analyzer = *an;
        s.KeysGiven = true;
    }
    if (const auto ct = keys.QuotedName(QStringLiteral("CT="))) {
        s.ConfigurationName = *ct;
        s.KeysGiven = true;
    }
    if (const auto at = keys.QuotedName(QStringLiteral("AT="))) {
        s.AnalyzerName = *at;
        s.KeysGiven = true;
    }
    if (const auto calc = keys.Integer(QStringLiteral("CALC="))) {
        s.Calc = *calc;
        s.KeysGiven = true;
    }
    s.EffFolder = keys.Text(QStringLiteral("EFFDIR=")).value_or(QString());
    // Needs both keys, so it comes last: "CALC=2" without "VI=" leaves VisibleKey true but Visible
    // false.
    s.Visible = s.VisibleKey && s.Calc == 0;
    return s;
}

QStringList RefusedWendalKeys(const TCommandLineKeys& keys, TEdition edition)
{
    // "CT=", "AT=" and "EFFDIR=" hold text and have no rule here.
    static const std::vector<TKeyRule> rules = {
        {"VI=", TKeyKind::Integer},
        {"CN=", TKeyKind::Integer},
        {"AN=", TKeyKind::Integer},
        {"CALC=", TKeyKind::Integer, 0, 2},
    };
    return RefusedKeys(keys, rules, edition);
}
