#pragma once
// How Kernmat was started. The modelling program starts it with "DN=<detector> DT="<name>"
// AN=<analyzer> AT="<name>" VI=0"; a user starts it without keys. Any of DN, AN, or DT/AT with a
// quoted value, or a hidden main form, makes the run automatic: load by number (and name when
// given), calculate, save (replacing a stored matrix without asking) and end.

#include "GeneratorKeys.h"
#include "KeyRules.h"

#include <QString>

struct TKernmatStart
{
    bool Visible = true;    // "VI=" absent or not 0
    int Detector = -1;      // "DN=", -1 when absent
    int Analyzer = -1;      // "AN=", -1 when absent
    QString DetectorName;   // "DT=", empty when absent
    QString AnalyzerName;   // "AT=", empty when absent
    bool KeysGiven = false; // DN, AN, or DT/AT with a quoted value
};

TKernmatStart ReadKernmatStart(const TCommandLineKeys& keys);
// The keys whose values are no whole number or lie outside their range: one line each.
QStringList RefusedKernmatKeys(const TCommandLineKeys& keys, TEdition edition);
