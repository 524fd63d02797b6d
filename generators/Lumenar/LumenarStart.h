#pragma once
// How Lumenar was started: the keys of its command line (VI, CN, CT, DE, NMIN, NMAX, PPREC, CPREC,
// CALC; the modelling program starts it with "CN=<id> ON=<object>" and adds "VI=0 CALC=1" for an
// unattended run) and the texts they put into the five parameter edits.

#include "GeneratorKeys.h"

#include <QString>

// The texts of the five parameter edits (channel width keV/chn, least and most trials in
// thousands, required precisions %), as shown; their design defaults.
struct TRunTexts
{
    QString ConversionGain = QStringLiteral("10.0");
    QString MinTrials = QStringLiteral("100");
    QString MaxTrials = QStringLiteral("10000");
    QString UncollidedPrecision = QStringLiteral("1.00");
    QString CollidedPrecision = QStringLiteral("10.00");
};

struct TLumenarStart
{
    bool Visible = true;          // "VI=" absent or not 0
    int ConfigurationNumber = -1; // "CN=", -1 when absent
    QString ConfigurationName;    // "CT=", empty when absent
    bool KeysGiven = false;       // "CN=", "CT=" or "CALC=" given
    bool AutoCalculate = false;   // "CALC=" not 0
    TRunTexts Texts;              // the defaults with the values of DE, NMIN, NMAX, PPREC, CPREC
};

// Values are taken as written ("DE=" and the precisions shown with two decimals, the trials as
// integers); they are bounded by the edits' limits when a calculation starts, and a value the
// limits change is reported in the log.
TLumenarStart ReadLumenarStart(const TCommandLineKeys& keys);
