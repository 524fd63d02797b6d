#pragma once
// The common materials of a gamma laboratory that the Materials database ships with: names in both
// languages, formula, density and composition by mass fractions. The detector editor's default layer
// records name several of them by their Russian long name.

#include <string>
#include <vector>

struct TLabElement {
    int Z = 0;
    double Fraction = 0; // mass fraction
};

struct TLabMaterial {
    std::string ShortNameRu, LongNameRu, ShortNameEn, LongNameEn; // UTF-8
    std::string Formula;
    double Density = 0;    // g/cm3
    double AtomicMass = 0; // g/mol of one formula unit; 0 for mixtures and polymers
    int Color = 0;         // 0x00BBGGRR
    std::vector<TLabElement> Composition; // mass fractions summing to 1
};

// Resolves every material's composition (xraylib's compound parser and NIST compound table, or the
// fractions given here) and returns them in database order. Throws std::runtime_error when xraylib
// does not know a compound.
std::vector<TLabMaterial> LabMaterials();
