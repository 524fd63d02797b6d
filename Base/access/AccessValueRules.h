#pragma once
// What the values of the suite's columns can be. A damaged Access file whose pages still parse can
// give rows that no laboratory wrote (an element 262196, a density of 1e40 g/cm3, an energy of
// -0.006 MeV): the import refuses such a file instead of storing them. Each rule holds the
// columns of one meaning in every database that has them: element numbers (whole, 1 to 118; 0 is
// also the neutron's in the nuclide tables), mass shares (0 to 1), energies, densities (as the
// materials editor takes them, above 0 and at most 100 g/cm3), atomic masses and attenuation
// coefficients. A number that is not finite fits no numeric column.

#include <QString>
#include <QVariant>

#include <optional>

struct TValueRule
{
    const char* Table;
    const char* Column;
    const char* Meaning; // "element number", "mass share" ...
    double Least, Most;  // the range, both ends included unless LeastExcluded
    bool LeastExcluded = false;
    bool Whole = false; // a whole number
};

// The rule of a column (table and column compared without regard to case, as SQLite does), if
// it has one.
const TValueRule* FindValueRule(const QString& table, const QString& column);

// Why a value stored in a column of that rule cannot be there ("the element number 262196 lies
// outside 1 to 118"), or nothing when it can. rule may be null (the column has no rule: only a
// number that is not finite is refused); nulls and texts pass.
std::optional<QString> ValueFault(const TValueRule* rule, const QVariant& value);
