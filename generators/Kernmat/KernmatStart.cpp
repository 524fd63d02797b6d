/*
 * Turns parsed command-line keys into start values and, as a separate step, checks the numeric
 * keys against rules; reading reports no errors, a key without a value just keeps its default.
 */
#include "KernmatStart.h"

TKernmatStart ReadKernmatStart(const TCommandLineKeys& keys)
{
    TKernmatStart s;
    // VI= does not set KeysGiven, so a run started with VI=0 alone shows only in Visible.
    if (const auto vi = keys.Integer(QStringLiteral("VI=")))
        s.Visible = *vi != 0;
    if (const auto dn = keys.Integer(QStringLiteral("DN="))) {
        s.Detector = *dn;
        s.KeysGiven = true;
    }
    if (const auto an = keys.Integer(QStringLiteral("AN="))) {
        s.Analyzer = *an;
        s.KeysGiven = true;
    }
    if (const auto dt = keys.QuotedName(QStringLiteral("DT="))) {
        s.DetectorName = *dt;
        s.KeysGiven = true;
    }
    if (const auto at = keys.QuotedName(QStringLiteral("AT="))) {
        s.AnalyzerName = *at;
        s.KeysGiven = true;
    }
    return s;
}

QStringList RefusedKernmatKeys(const TCommandLineKeys& keys, TEdition edition)
{
    // DT= and AT= carry names, so they have no integer rule here.
    static const std::vector<TKeyRule> rules = {
        {"VI=", TKeyKind::Integer},
        {"DN=", TKeyKind::Integer},
        {"AN=", TKeyKind::Integer},
    };
    return RefusedKeys(keys, rules, edition);
}
