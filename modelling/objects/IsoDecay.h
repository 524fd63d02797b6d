#pragma once
// Nuclides of a source: the nuclide's number and name in the nuclide database, its activity at the
// attestation date and the measurement date to which the source's lines were decayed. TNuclides is
// the owning list a source spectrum keeps them in.

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace iso {

// One emission line of a nuclide (energies in keV, intensities in per cent per decay). In a source's
// line list Emission is the line's emission rate (photons per unit time in the activity's unit).
struct TLine {
    int NuclideNumber = 0;
    int DecayNumber = 0;
    QString NuclideName;
    int LineType = 0; // 0 gamma, 1 X-ray, 2 annihilation, 5 alpha, 10 beta-, 11 EC, 12 beta+, 13 other
    double Energy = 0;
    int EnergyOffset = 0;
    double EnergyError = 0;
    int EnergyUncertainty = 0;
    double Intensity = 0;
    double Emission = 0;
    double IntensityError = 0;
    int IntensityUncertainty = 0;
    double TotalIntensity = 0;
    double TotalIntensityError = 0;
    int TotalIntensityUncertainty = 0;
    int LevelNumber = 0;
    int FinalLevelNumber = 0;
    QString XLineType;
};

// Lines closer than this (keV) are one line of a source: their rates add up.
inline constexpr double kMergeTolerance = 0.001;

class TLines {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    TLine* GetItem(int index) { return index >= 0 && index < Count() ? &FItems[static_cast<std::size_t>(index)] : nullptr; }
    const TLine* GetItem(int index) const
    {
        return index >= 0 && index < Count() ? &FItems[static_cast<std::size_t>(index)] : nullptr;
    }
    void Add(const TLine& line) { FItems.push_back(line); }
    void Delete(int index)
    {
        if (index >= 0 && index < Count())
            FItems.erase(FItems.begin() + index);
    }
    void Clear() { FItems.clear(); }
    void SortByEnergy();
    // Sorted by energy, lines less than kMergeTolerance apart become one, their emissions added.
    void MergeCloseLines();

private:
    std::vector<TLine> FItems;
};

} // namespace iso

struct TNuclideRef {
    int Number = 0;
    QString Name;
};

// References with the cursor of the path enumeration.
struct TNuclidesRef {
    std::vector<TNuclideRef> Items;
    int Position = 0;
    int Count() const { return static_cast<int>(Items.size()); }
};

class TNuclide
{
public:
    int Number = 0; // Nuclides_Num of the nuclide database; 0 for a pseudo nuclide
    QString Name;
    int A = 0, Z = 0;
    bool IsStable = false;
    int Metastable = 0;
    double HalfLifeSeconds = 0; // T_sec
    QString HalfLifeText;       // T1_2
    double HalfLife = 0;        // the number of T1_2 (in seconds for units that are converted)
    int HalfLifeUnit = 10;      // time unit code (IsoEnsdfFunctions)
    double HalfLifePlus = 0, HalfLifeMinus = 0;
    int HalfLifeUncertainty = 0;
    long double Lambda = 0; // 1/s; 0 for a half-life of 1e-11 s or less
    double LevelEnergy = 0;
    int LevelEnergyOffset = 0;
    double LevelEnergyError = 0;
    int LevelEnergyUncertainty = 0;
    TNuclidesRef Children;
    TNuclidesRef Parents;
    iso::TLines Lines;
    double GammaConstant = 0; // R cm2 / (h mCi)
    long double Atoms = 0;    // at the measurement time, after TCircuit::Calc
    long double Activity = 0;    // at AttestationDate, in the source's activity unit
    double AttestationDate = 0;  // TDateTime days
    double MeasurementDate = 0;  // TDateTime days
};

class TNuclides
{
public:
    TNuclides() = default;
    TNuclides(const TNuclides& other); // deep copies
    TNuclides& operator=(const TNuclides& other);
    TNuclides(TNuclides&&) noexcept = default;
    TNuclides& operator=(TNuclides&&) noexcept = default;

    int Count() const { return static_cast<int>(FItems.size()); }
    // nullptr outside 0 .. Count - 1.
    TNuclide* GetItem(int index);
    const TNuclide* GetItem(int index) const;
    void Add(std::unique_ptr<TNuclide> nuclide); // a null nuclide is ignored
    void Delete(int index);                      // out of range does nothing
    void Clear() { FItems.clear(); }
    // The first nuclide of that number, or nullptr.
    const TNuclide* FindByNumber(int number) const;
    // The first nuclide of that name, ASCII case ignored, or nullptr.
    const TNuclide* FindByName(const QString& name) const;
    TNuclide* FindByNumber(int number);
    // Appends copies of the other list's nuclides that this one does not hold (by name; a named
    // nuclide of another database number counts as another).
    void AddCopies(const TNuclides& other);

private:
    std::vector<std::unique_ptr<TNuclide>> FItems;
};

// One decay branch: parent to child with a branching fraction.
struct TDecay {
    int Number = 1;
    QString Mode, Spin;
    long double Branching = 1;
    double Energy = 0;
    std::unique_ptr<TNuclide> Parent = std::make_unique<TNuclide>();
    std::unique_ptr<TNuclide> Child = std::make_unique<TNuclide>();
    TDecay() = default;
    TDecay(const TDecay& other);
    TDecay& operator=(const TDecay& other);
};

class TDecays {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    TDecay* GetItem(int index) { return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)].get() : nullptr; }
    const TDecay* GetItem(int index) const
    {
        return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)].get() : nullptr;
    }
    void Add(std::unique_ptr<TDecay> decay)
    {
        if (decay)
            FItems.push_back(std::move(decay));
    }
    void Delete(int index)
    {
        if (index >= 0 && index < Count())
            FItems.erase(FItems.begin() + index);
    }
    void Clear() { FItems.clear(); }
    const TDecay* Find(int parentNumber, int childNumber) const;

private:
    std::vector<std::unique_ptr<TDecay>> FItems;
};

// What a chain is built for: the line types wanted (bit k for type code k) and the directions
// (bit 0 ancestors, bit 1 daughters).
struct TFilter {
    std::uint16_t LineTypes = 0x7; // gamma, X-ray, annihilation
    std::uint8_t Directions = 2;
};

class TIsoData;

// The decay chain of one nuclide, built from the nuclide database and solved with the Bateman
// equations summed over every path from the chain's root to each member.
class TCircuit {
public:
    TCircuit(const QString& name, const TFilter* filter, int number);

    // 0, or the negative result of the database call that failed (what was read stays).
    int Build(TIsoData& data);
    // Atoms of every member after `seconds` for the root activity `activity` at time 0.
    void Calc(long double activity, long double seconds);
    // Atoms x Lambda of a member (the activity in the root activity's unit).
    long double GetActivity(const TNuclide& nuclide) const;

    TDecays Decays;
    TNuclides Nuclides;
    const TFilter* Filter = nullptr;
    QString Name;
    int Number = 0;
    std::uint8_t Directions = 2;
};
