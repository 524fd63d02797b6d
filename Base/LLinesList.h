#pragma once
// Tabulated energy dependences: attenuation and cross-section tables of elements, materials and
// container layers, and any other list of (energy, value, uncertainty) points. Energies are held
// in MeV (the unit of the attenuation databases); the interpolation is asked in keV (the unit of
// the spectrum model) and scales the stored energies by 1000 itself.

#include <cstdint>
#include <stdexcept>
#include <vector>

class TStream;

class ELineListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One tabulated point. The edge flag marks the two points sharing the energy of an absorption
// edge: 1 for the point flagged as the edge in the database, -1 for its partner, 0 otherwise.
struct TLine {
    double Energy = 0;   // MeV
    double Section = 0;  // attenuation coefficient or cross section
    double DSection = 0; // uncertainty of Section, per cent of the value
    std::int32_t Egde = 0;
};

class TLinesList
{
public:
    TLinesList() = default;
    TLinesList(const TLinesList& other) = default;
    TLinesList& operator=(const TLinesList& other) = default;
    TLinesList(TLinesList&&) noexcept = default;
    TLinesList& operator=(TLinesList&&) noexcept = default;

    int Count() const { return static_cast<int>(FLines.size()); }
    void Clear() { FLines.clear(); }

    // Appends a line; returns the stored line (valid until the list changes).
    TLine& AddLine(const TLine& value);
    TLine& AddLine(double energy, double section, double dsection, std::int32_t egde = 0);

    // Replaces this list's lines by copies of the source's; a null source changes nothing.
    void CopyFrom(const TLinesList* source);

    // Throws ELineListError "Invalid absorption line index %d" outside 0 .. Count - 1.
    TLine& GetLineByIdx(int idx);
    const TLine& GetLineByIdx(int idx) const;

    // Exact comparison of energies (MeV, as stored): 0.1 and 0.1000000001 are different lines.
    TLine* GetLineByEnergy(double energy);
    int GetLineCountByEnergy(double energy) const;

    // Ascending energy; at equal energy ascending edge flag (-1, 0, 1).
    void SortByEnergy();
    // On a sorted list: of two neighbouring lines at one energy, the one flagged 1 keeps its flag
    // and the other becomes -1.
    void SetEdge();

    // Stream form: int32 count, then Energy, Section, DSection (doubles) of every line. The edge
    // flag is not stored; lines read back have flag 0. A stream too short for the count it
    // declares is refused before anything changes.
    void SaveToStream(TStream& stream) const;
    void LoadFromStream(TStream& stream);

    // Log-log interpolation of the section at energyKeV with edge selector 0.
    double InterpolateSection(double energyKeV) const;
    void InterpolateSection(double& section, double energyKeV) const;
    void InterpolateSection(double& section, double& dsection, double energyKeV) const;

    // The core lookup. At an exact hit on an edge energy the selector (-1, 0 or 1) picks the
    // line carrying that flag; selector 0 with no such line gives the mean of the pair. When no
    // line answers a non-zero selector, section and dsection keep the caller's values.
    void InterpolateLineSection(int edgeSelector, double& section, double& dsection, double energyKeV) const;

private:
    void CheckIndex(int idx) const;

    std::vector<TLine> FLines;
};
