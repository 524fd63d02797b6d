/*
 * Builds the list of laboratory materials with their mass fractions. Simple compounds have their
 * formula parsed by xraylib, which also gives the molar mass; mixtures and polymers take fractions
 * from xraylib's NIST table or from numbers written here, scaled to a sum of 1. A failure in
 * xraylib becomes an exception, so the caller gets either the complete list or none.
 */
#include "LabMaterials.h"

#include <xraylib.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <stdexcept>

namespace {

// Red goes into the lowest byte: Rgb(255, 128, 0) gives 0x0080FF. The parts are not masked, so
// each must lie in 0 .. 255.
constexpr int Rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

// Turns an xraylib error into text and frees it, so the pointer must not be used afterwards.
std::string TakeError(xrl_error* error)
{
    // Copied before the error is freed, because the message belongs to it.
    std::string message = error && error->message ? error->message : "unknown error";
    xrl_error_free(error);
    return message;
}

// Composition and molar mass of a chemical formula ("H2O", "NaI").
std::vector<TLabElement> FromFormula(const std::string& formula, double* molarMass)
{
    xrl_error* error = nullptr;
    // The unique_ptr hands the structure back to xraylib's own release function on every way out,
    // exceptions included.
    std::unique_ptr<compoundData, decltype(&FreeCompoundData)> data(CompoundParser(formula.c_str(), &error),
                                                                    &FreeCompoundData);
    if (!data)
        throw std::runtime_error("xraylib cannot parse the formula " + formula + ": " + TakeError(error));
    std::vector<TLabElement> result;
    // Elements and massFractions are parallel arrays of nElements entries.
    for (int i = 0; i < data->nElements; ++i)
        result.push_back({data->Elements[i], data->massFractions[i]});
    // The molar mass is optional; callers that do not need it pass a null pointer.
    if (molarMass)
        *molarMass = data->molarMass;
    return result;
}

// Composition of a compound of the NIST table that xraylib carries ("Air, Dry (near sea level)").
std::vector<TLabElement> FromNist(const std::string& name)
{
    xrl_error* error = nullptr;
    // The name must be spelled as in xraylib's table; an unknown one gives a null pointer and ends
    // in the exception below.
    std::unique_ptr<compoundDataNIST, decltype(&FreeCompoundDataNIST)> data(
        GetCompoundDataNISTByName(name.c_str(), &error), &FreeCompoundDataNIST);
    if (!data)
        throw std::runtime_error("xraylib has no NIST compound " + name + ": " + TakeError(error));
    std::vector<TLabElement> result;
    for (int i = 0; i < data->nElements; ++i)
        result.push_back({data->Elements[i], data->massFractions[i]});
    return result;
}

// Fractions given by hand are normalised so that rounding in the literature does not leave a sum of 0.999.
std::vector<TLabElement> Normalised(std::vector<TLabElement> elements)
{
    // The sum must not be zero, as each fraction is divided by it. Fractions 0.5 and 0.499 add up
    // to 0.999 and become about 0.5005 and 0.4995.
    const double sum = std::accumulate(elements.begin(), elements.end(), 0.0,
                                       [](double s, const TLabElement& e) { return s + e.Fraction; });
    for (TLabElement& e : elements)
        e.Fraction /= sum;
    return elements;
}

// For materials whose formula alone fixes the composition; the formula must be one that xraylib
// can parse.
TLabMaterial Compound(std::string shortRu, std::string longRu, std::string shortEn, std::string longEn,
                      std::string formula, double density, int color)
{
    // The formula is copied here while the names are moved, because it is read once more on the
    // next statement.
    TLabMaterial m{std::move(shortRu), std::move(longRu), std::move(shortEn), std::move(longEn),
                   formula, density, 0, color, {}};
    m.Composition = FromFormula(formula, &m.AtomicMass);
    return m;
}

// For materials with a given composition. The formula is only a label that is never parsed, so it
// may be empty or read "(C2H4)n", and the molar mass stays 0.
TLabMaterial Mixture(std::string shortRu, std::string longRu, std::string shortEn, std::string longEn,
                     std::string formula, double density, int color, std::vector<TLabElement> composition)
{
    return {std::move(shortRu), std::move(longRu), std::move(shortEn), std::move(longEn), std::move(formula),
            density, 0, color, Normalised(std::move(composition))};
}

} // namespace

// The order of the entries matters: FillMaterials numbers them from 1 as they come, so water is 1
// and air 2. An insertion in the middle shifts the numbers of all that follow; new materials
// belong at the end.
std::vector<TLabMaterial> LabMaterials()
{
    std::vector<TLabMaterial> list;
    list.push_back(Compound("Вода", "Вода", "Water", "Water, liquid", "H2O", 1.0, Rgb(64, 128, 255)));
    list.push_back(Mixture("Воздух", "Воздух", "Air", "Air, dry (near sea level)", "", 1.20479e-3,
                           Rgb(255, 255, 255), FromNist("Air, Dry (near sea level)")));
    list.push_back(Compound("Германий", "Германий", "Germanium", "Germanium", "Ge", 5.323, Rgb(98, 207, 210)));
    list.push_back(Compound("Йодид натрия", "Йодид натрия", "NaI", "Sodium iodide", "NaI", 3.667,
                            Rgb(45, 202, 215)));
    list.push_back(Compound("Йодид цезия", "Йодид цезия", "CsI", "Caesium iodide", "CsI", 4.51, Rgb(60, 170, 200)));
    list.push_back(Compound("Свинец", "Свинец", "Lead", "Lead", "Pb", 11.35, Rgb(152, 154, 154)));
    list.push_back(Compound("Алюминий", "Алюминий", "Aluminium", "Aluminium", "Al", 2.699, Rgb(255, 128, 0)));
    list.push_back(Compound("Медь", "Медь", "Copper", "Copper", "Cu", 8.96, Rgb(184, 115, 51)));
    list.push_back(Compound("Железо", "Железо", "Iron", "Iron", "Fe", 7.874, Rgb(120, 120, 130)));
    // Austenitic stainless steel (AISI 304 / 08Х18Н10), nominal composition.
    list.push_back(Mixture("Сталь", "Сталь нержавеющая", "Steel", "Stainless steel", "", 8.0, Rgb(160, 160, 170),
                           {{26, 0.695}, {24, 0.19}, {28, 0.095}, {25, 0.02}}));
    list.push_back(Mixture("Бетон", "Бетон портландцементный", "Concrete", "Concrete, Portland", "", 2.3,
                           Rgb(170, 170, 150), FromNist("Concrete, Portland")));
    // Standard soil of external-exposure dosimetry (Eckerman and Ryman, Federal Guidance Report 12).
    list.push_back(Mixture("Почва", "Почва стандартная", "Soil", "Soil, standard", "", 1.6, Rgb(130, 90, 50),
                           {{1, 0.021}, {6, 0.016}, {8, 0.577}, {13, 0.050}, {14, 0.271}, {19, 0.013},
                            {20, 0.041}, {26, 0.011}}));
    list.push_back(Mixture("Полиэтилен", "Полиэтилен", "Polyethylene", "Polyethylene", "(C2H4)n", 0.94,
                           Rgb(165, 213, 64), FromNist("Polyethylene")));
    // The NIST name keeps the spelling of xraylib's table, since the lookup goes by that text.
    list.push_back(Mixture("Оргстекло", "Оргстекло (полиметилметакрилат)", "Plexiglas",
                           "Polymethyl methacrylate (Plexiglas)", "(C5H8O2)n", 1.19, Rgb(200, 230, 240),
                           FromNist("Polymethyl Methacralate (Lucite, Perspex)")));
    list.push_back(Compound("Оксид магния", "Оксид магния", "MgO", "Magnesium oxide", "MgO", 3.58, Rgb(57, 45, 170)));
    return list;
}
