#pragma once
// How Quillet was started: the keys of its command line (VI, DN, DT, EMIN, EMAX, NP, LG, NMIN, NMAX,
// PPREC, CPREC, PALL, CALL, CALC, EMINC, EMINA, EMAXX; the modelling program starts it with
// "DN=<detector> DT=\"\" VI=1 CALC=0") and the texts and boxes they set on the main form, and the
// rules of the seven numeric edits.

#include "GeneratorKeys.h"
#include "KeyRules.h"
#include "NumericEdit.h"
#include "Response.h"

#include <QString>
#include <QStringList>

#include <optional>

// The rules of the seven edits. Bounds that follow another edit (Emin below Emax, Nmin below Nmax)
// are set by the form; here they are the absolute bounds a run is held to.
namespace QuilletEdits {
// The top of the energy grid. The responses serve gamma-ray spectra, which end well below it; one
// above only makes every point's channel arrays (a channel a keV) huge without a full-energy event.
constexpr double MostEnergyKeV = 20000;
extern const TEditRule Emin;      // keV, 1..20000, step 1, page 100
extern const TEditRule Emax;      // keV, 1..20000, step 1, page 100
extern const TEditRule Points;    // 2..10000, step 1, page 10
extern const TEditRule Nmin;      // thousands of histories, 0..1000000, step 10, page 100
extern const TEditRule Nmax;      // thousands of histories, 0..1000000, step 100, page 1000
extern const TEditRule Precision; // %, 0.01..100, step 1, page 10
} // namespace QuilletEdits

// The texts of the seven edits and the three boxes, as shown; their design defaults.
struct TRunTexts
{
    QString Emin = QStringLiteral("40");
    QString Emax = QStringLiteral("3000");
    QString Points = QStringLiteral("20");
    QString Nmin = QStringLiteral("100");
    QString Nmax = QStringLiteral("10000");
    QString PeakPrecision = QStringLiteral("1.00");
    QString ContinuumPrecision = QStringLiteral("10.00");
    bool Logarithmic = true;
    bool AllPeaks = true;
    bool AllRegions = true;
};

// The run a set of texts asks for, each value held to its edit's absolute bounds.
struct TRunSettings
{
    double EminKeV = 40;
    double EmaxKeV = 3000;
    int Points = 20;
    int Nmin = 100; // thousands of histories
    int Nmax = 10000;
    double PeakPrecision = 1;       // %
    double ContinuumPrecision = 10; // %
    bool Logarithmic = true;
    bool AllPeaks = true;
    bool AllRegions = true;
};

// The settings of texts; adjusted lists one line for each value that had to be moved into its
// bounds ("NP=": 1 -> 2), with the edit's name, the value read and the value used.
TRunSettings ReadRunSettings(const TRunTexts& texts, QStringList* adjusted = nullptr);

struct TQuilletStart
{
    bool Visible = true;        // "VI=" absent or not 0
    int DetectorNumber = -1;    // "DN=", -1 when absent
    QString DetectorName;       // "DT=", empty when absent
    bool KeysGiven = false;     // any key given
    bool AutoCalculate = false; // "CALC=" not 0
    TRunTexts Texts;            // the defaults with the values of the keys
    // "EMINC=", "EMINA=", "EMAXX=": thresholds in MeV (keV truncated, made non-negative, x 0.001).
    std::optional<double> ContinuumEmin, AnnihilationEscapeEmin, XRayEscapeEmax;

    // The calculation parameters: start values with the thresholds of the keys.
    response::CalculationParameters Parameters(const response::CalculationParameters& start) const;
};

// Values are taken as written; a run holds them to their bounds when it starts.
TQuilletStart ReadQuilletStart(const TCommandLineKeys& keys);
// The keys whose values are no number of their kind, lie outside the edits' bounds, or come in the
// wrong order (EMIN= above EMAX=, NMIN= above NMAX=): one line each.
QStringList RefusedQuilletKeys(const TCommandLineKeys& keys, TEdition edition);
