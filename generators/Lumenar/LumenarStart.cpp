/*
 * Turns the command-line keys into a start record, beginning with the header's defaults and
 * overwriting a field only where its key yields a value, so the order of the reads does not
 * matter.
 */
#include "LumenarStart.h"

TLumenarStart ReadLumenarStart(const TCommandLineKeys& keys)
{
    TLumenarStart s;
    // VI= does not set KeysGiven.
    if (const auto vi = keys.Integer(QStringLiteral("VI=")))
        s.Visible = *vi != 0;
    if (const auto cn = keys.Integer(QStringLiteral("CN="))) {
        s.ConfigurationNumber = *cn;
        s.KeysGiven = true;
    }
    if (const auto ct = keys.QuotedName(QStringLiteral("CT="))) {
        s.ConfigurationName = *ct;
        s.KeysGiven = true;
    }
    // Rounded to two decimals: DE=0.126 becomes "0.13", while an absent key leaves "10.0".
    if (const auto de = keys.Real(QStringLiteral("DE=")))
        s.Texts.ConversionGain = QString::asprintf("%.2f", *de);
    if (const auto nmin = keys.Integer(QStringLiteral("NMIN=")))
        s.Texts.MinTrials = QString::number(*nmin);
    if (const auto nmax = keys.Integer(QStringLiteral("NMAX=")))
        s.Texts.MaxTrials = QString::number(*nmax);
    if (const auto pprec = keys.Real(QStringLiteral("PPREC=")))
        s.Texts.UncollidedPrecision = QString::asprintf("%.2f", *pprec);
    if (const auto cprec = keys.Real(QStringLiteral("CPREC=")))
        s.Texts.CollidedPrecision = QString::asprintf("%.2f", *cprec);
    // CALC=0 still counts as a given key, though it asks for no automatic calculation.
    if (const auto calc = keys.Integer(QStringLiteral("CALC="))) {
        s.AutoCalculate = *calc != 0;
        s.KeysGiven = true;
    }
    return s;
}
