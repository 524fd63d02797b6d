/*
 * Judges whether a number read from a database column can be what that column means. A constant
 * table gives limits for pairs of table and column; FindValueRule looks up the pair, and its
 * result, null included, goes to ValueFault with each value. ValueFault answers with the reason
 * for refusal as text, or with nothing when the value may stay. No state changes between calls, so
 * one lookup can serve a whole column.
 */
#include "AccessValueRules.h"

#include <cmath>

namespace {

// Energies: MeV in the attenuation and response tables, keV in the nuclide tables; no table holds
// more than 1e6 of its unit. Attenuation coefficients in cm2/g: no substance reaches 1e6 at any
// energy.
constexpr double MostEnergy = 1e6;
constexpr double MostCoefficient = 1e6;
// A mass share may exceed 1 by the rounding of a stored sum.
constexpr double MostShare = 1 + 1e-6;

// After the two limits, the first flag shuts out the lower limit itself and the second demands a
// whole number. The lookup takes the first match, so a second entry for the same pair would have
// no effect.
constexpr TValueRule ValueRules[] = {
    // Element numbers.
    {"Elements", "Number", "element number", 1, 118, false, true},
    {"Compounds", "ElementNumber", "element number", 1, 118, false, true},
    {"EnergySections", "ElementNumber", "element number", 1, 118, false, true},
    {"Absorption", "ElementNumber", "element number", 1, 118, false, true},
    {"Element_Fractions", "Z", "element number", 1, 118, false, true},
    {"Element", "Z", "element number", 0, 118, false, true},
    {"Nuclides", "Z", "element number", 0, 118, false, true},
    // Mass shares.
    {"Compounds", "ElementFraction", "mass share", 0, MostShare},
    {"Element_Fractions", "Fractions", "mass share", 0, MostShare},
    {"Matter_Table", "RelWeight", "mass share", 0, MostShare},
    // Energies.
    {"EnergySections", "Energy", "energy", 0, MostEnergy, true},
    {"Absorption", "Energy", "energy", 0, MostEnergy, true},
    {"Calc_Results", "Energy", "energy", 0, MostEnergy, true},
    {"Main_Calc_Results", "Emin", "energy", 0, MostEnergy},
    {"Main_Calc_Results", "Emax", "energy", 0, MostEnergy},
    {"Distance", "Energy", "energy", 0, MostEnergy},
    {"Lines", "Energy", "energy", 0, MostEnergy},
    {"Nuclides", "Energy", "energy", 0, MostEnergy},
    // Densities, g/cm3.
    {"Materials", "Density", "density", 0, 100, true},
    {"Mat_Table", "Ro", "density", 0, 100, true},
    // Atomic masses (a mixture's is 0).
    {"Elements", "AtomicMass", "atomic mass", 0, 300, true},
    {"Materials", "AtomicMass", "atomic mass", 0, 300},
    // Attenuation coefficients, cm2/g.
    {"EnergySections", "Section", "attenuation coefficient", 0, MostCoefficient},
    {"Absorption", "InCoherentAttenuation", "attenuation coefficient", 0, MostCoefficient},
    {"Absorption", "PairInElectronField", "attenuation coefficient", 0, MostCoefficient},
    {"Absorption", "PairInNuclearField", "attenuation coefficient", 0, MostCoefficient},
    {"Absorption", "PhotoelectricAbsorption", "attenuation coefficient", 0, MostCoefficient},
};

// Goes by the stored type, not by whether the value could be converted: the text "12" is no number
// here.
bool IsStoredNumber(const QVariant& v)
{
    const int id = v.typeId();
    return id == QMetaType::LongLong || id == QMetaType::Double || id == QMetaType::Int;
}

} // namespace

// The pointer refers to the constant table, so it stays valid while the program runs and must not
// be deleted.
const TValueRule* FindValueRule(const QString& table, const QString& column)
{
    for (const TValueRule& rule : ValueRules)
        if (table.compare(QLatin1String(rule.Table), Qt::CaseInsensitive) == 0 &&
            column.compare(QLatin1String(rule.Column), Qt::CaseInsensitive) == 0)
            return &rule;
    return nullptr;
}

std::optional<QString> ValueFault(const TValueRule* rule, const QVariant& value)
{
    // Nulls, texts and binaries pass unjudged, even in a column with a rule.
    if (value.isNull() || !IsStoredNumber(value))
        return std::nullopt;
    const double v = value.toDouble();
    const QString shown = QString::number(v, 'g', 12);
    // Stands before the test for a missing rule, so infinities and NaN are refused in every
    // column.
    if (!std::isfinite(v))
        return QStringLiteral("the value %1 is not a finite number").arg(shown);
    if (!rule)
        return std::nullopt;
    const QString meaning = QString::fromLatin1(rule->Meaning);
    // With the lower limit shut out, a density of 0 in Materials is refused, while an AtomicMass
    // of 0 there passes.
    if (rule->LeastExcluded ? !(v > rule->Least && v <= rule->Most) : !(v >= rule->Least && v <= rule->Most))
        return (rule->LeastExcluded ? QStringLiteral("the %1 %2 is not above %3 and at most %4")
                                    : QStringLiteral("the %1 %2 lies outside %3 to %4"))
            .arg(meaning, shown)
            .arg(rule->Least)
            .arg(rule->Most);
    // An element number stored as the double 6.0 passes; 6.5 lies within 1 to 118 but is refused
    // here.
    if (rule->Whole && v != std::floor(v))
        return QStringLiteral("the %1 %2 is not a whole number").arg(meaning, shown);
    return std::nullopt;
}
