#pragma once
// Binding energies and radiative transitions of eccbindx.bin, and the K-shell tables derived from them.

#include "PhotonDataLayout.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace transport {

// The K-shell tables of one element (energies in MeV).
struct KShellTables
{
    static constexpr int Lines = 8;          // K-L3, K-L2, K-L1, K-M3, K-N2N3, K-M2, K-N4N5, K-M4M5
    static constexpr int Probabilities = 14; // the eight lines, then six further K transitions

    double Binding = 0.0;
    std::array<double, Lines> LineEnergy{}; // 0 for a line whose final subshell does not exist
    // Cumulated, not normalised: Cumulated[7] is the sum of the eight line probabilities.
    std::array<double, Probabilities> Cumulated{};
};

class eccbindx
{
public:
    struct TransitionRow
    {
        std::int32_t Columns[layout::TransitionIntColumns];
        double Probability;
        double Unused;
    };

    // Reads <folder>/eccbindx.bin. Throws EPhotonDataError with code DataEccbindxMissing when it cannot
    // be opened or is not exactly 394816 bytes of finite numbers, DataMemoryError when memory is short.
    static std::shared_ptr<const eccbindx> Load(const std::filesystem::path& folder);
    static std::shared_ptr<const eccbindx> Parse(std::span<const std::byte> bytes,
                                                 const std::string& name = "eccbindx.bin");

    // keV; -1 when Z is outside 1..104 or the subshell outside 0..27; 0 or less: no such subshell.
    double BindingEnergy(int Z, int subshell) const;
    // Z in 1..104 (std::out_of_range otherwise).
    KShellTables KTables(int Z) const;

    std::size_t RowCount() const { return FRows.size(); }
    const TransitionRow& Row(std::size_t i) const { return FRows[i]; }

private:
    eccbindx() = default;

    std::vector<double> FBinding; // 104 x 28, keV
    std::vector<TransitionRow> FRows;
};

} // namespace transport
