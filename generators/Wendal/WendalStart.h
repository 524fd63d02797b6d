#pragma once
// How Wendal was started. The modelling program starts it with "CN=<configuration> AN=<analyzer>
// CALC=<1|2>" and waits: the program then loads, calculates, saves and ends by itself. "CALC=" 1
// asks for the efficiencies only, 2 for the instrument spectrum and the efficiencies; any non-zero
// "CALC=" hides the main form, as "VI=0" does. "CT=" and "AT=" name the configuration and the
// analyzer; when given they must match. "EFFDIR=" names the folder of eff.txt (the program folder
// when absent).

#include "GeneratorKeys.h"
#include "KeyRules.h"

#include <QString>

struct TWendalStart
{
    bool Visible = true;      // neither "VI=0" nor a non-zero "CALC="
    bool VisibleKey = true;   // "VI=" absent or not 0
    int Configuration = -1;   // "CN=", -1 when absent
    int Analyzer = -1;        // "AN=", -1 when absent
    QString ConfigurationName; // "CT=", empty when absent
    QString AnalyzerName;     // "AT=", empty when absent
    int Calc = 0;             // "CALC=", 0 when absent
    QString EffFolder;        // "EFFDIR=", empty when absent
    bool KeysGiven = false;   // CN, AN, CALC, or CT/AT with a quoted value
};

TWendalStart ReadWendalStart(const TCommandLineKeys& keys);
// The keys whose values are no whole number or lie outside their range: one line each.
QStringList RefusedWendalKeys(const TCommandLineKeys& keys, TEdition edition);
