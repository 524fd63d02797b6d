#pragma once
// What the generator programs accept as the values of their command-line keys. Each program lists
// its numeric keys with their kind and range; before it does anything a value that is no number of
// its kind ("NMIN=xyz", "DN=12abc") or lies outside its range ("EMAX=1e8", "NMAX=-5") is refused:
// the message names the key, the value and what it must be, and the program ends with the status
// KeyRefused instead of working with a value nobody meant.

#include "GeneratorFrame.h"
#include "GeneratorKeys.h"

#include <QString>
#include <QStringList>

#include <limits>
#include <vector>

enum class TKeyKind
{
    Integer, // an optional sign and decimal digits
    Real     // a decimal number with '.' and an optional exponent
};

struct TKeyRule
{
    const char* Key; // with its '=' ("EMIN=")
    TKeyKind Kind;
    double Min = std::numeric_limits<double>::lowest();
    double Max = std::numeric_limits<double>::max();
};

// One line for every key given whose value breaks its rule; empty when all are acceptable.
QStringList RefusedKeys(const TCommandLineKeys& keys, const std::vector<TKeyRule>& rules, TEdition edition);

// The line refusing two values in the wrong order (a least value above the most one: "EMIN=" 5000
// with "EMAX=" 3000); empty when lower is not above upper.
QString KeyOrderRefusal(const char* lowerKey, const QString& lower, const char* upperKey,
                        const QString& upper, bool inOrder, TEdition edition);
