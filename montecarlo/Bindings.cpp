/*
 * Reads binding energies and shell transitions from a binary file and derives an element's K-shell
 * line energies and cumulated probabilities from them. Load fetches the bytes and Parse checks and
 * decodes them into flat arrays, which are then shared as a constant object. KTables works on
 * those arrays, reading the energies through BindingEnergy.
 */
#include "Bindings.h"

#include "ByteReader.h"
#include "PhotonDataError.h"

#include <cmath>
#include <new>
#include <stdexcept>

namespace transport {

using namespace layout;

std::shared_ptr<const eccbindx> eccbindx::Load(const std::filesystem::path& folder)
{
    const auto path = folder / "eccbindx.bin";
    try {
        const auto bytes = detail::ReadWholeFile(path);
        if (!bytes)
            throw EPhotonDataError(DataEccbindxMissing,
                                   "Photon data file " + path.string() + " cannot be read");
        return Parse(*bytes, path.string());
    } catch (const std::bad_alloc&) {
        throw EPhotonDataError(DataMemoryError, "Not enough memory for the binding energy tables");
    }
}

std::shared_ptr<const eccbindx> eccbindx::Parse(std::span<const std::byte> bytes, const std::string& name)
{
    // Damage carries the same error code as an unreadable file; only the text tells them apart.
    const auto damaged = [&](const std::string& what) {
        return EPhotonDataError(DataEccbindxMissing, "Photon data file " + name + " is damaged: " + what);
    };
    // The exact size is checked before anything is read, because the reads below use fixed
    // offsets.
    if (bytes.size() != EccbindxFileSize)
        throw damaged("expected " + std::to_string(EccbindxFileSize) + " bytes, found " +
                      std::to_string(bytes.size()));
    std::shared_ptr<eccbindx> e(new eccbindx);
    e->FBinding.resize(static_cast<std::size_t>(BindingElements) * BindingSubshells);
    for (std::size_t i = 0; i < e->FBinding.size(); ++i) {
        e->FBinding[i] = detail::ReadDouble(bytes, BindingOffset + 8 * i);
        if (!std::isfinite(e->FBinding[i]))
            throw damaged("binding energy " + std::to_string(i) + " is not a number");
    }
    e->FRows.resize(TransitionRows);
    for (std::size_t r = 0; r < static_cast<std::size_t>(TransitionRows); ++r) {
        TransitionRow& row = e->FRows[r];
        row.Probability = detail::ReadDouble(bytes, TransitionProbabilityOffset + 8 * r);
        row.Unused = detail::ReadDouble(bytes, TransitionUnusedOffset + 8 * r);
        if (!std::isfinite(row.Probability))
            throw damaged("the probability of transition row " + std::to_string(r) + " is not a number");
        // The integers are stored column by column: all rows of column 0, then all rows of column
        // 1. Row r of column c is therefore number c * TransitionRows + r.
        for (std::size_t c = 0; c < static_cast<std::size_t>(TransitionIntColumns); ++c)
            row.Columns[c] = detail::ReadLittleEndian<std::int32_t>(bytes, TransitionColumnsOffset +
                                                                               4 * (c * TransitionRows + r));
    }
    return e;
}

// Atomic numbers count from 1 and subshells from 0, so Z = 2 with subshell 0 is found at index
// BindingSubshells. Arguments out of range give -1 and no exception.
double eccbindx::BindingEnergy(int Z, int subshell) const
{
    if (Z < 1 || Z > BindingElements || subshell < 0 || subshell >= BindingSubshells)
        return -1.0;
    return FBinding[static_cast<std::size_t>(Z - 1) * BindingSubshells + static_cast<std::size_t>(subshell)];
}

KShellTables eccbindx::KTables(int Z) const
{
    if (Z < 1 || Z > BindingElements)
        throw std::out_of_range("No binding energies for atomic number " + std::to_string(Z));
    KShellTables k;
    const double bindingK = BindingEnergy(Z, K);
    k.Binding = bindingK * 0.001;
    // Final subshell energy of each line, keV; a mean for the unresolved doublets.
    const double finals[KShellTables::Lines] = {
        BindingEnergy(Z, L3),
        BindingEnergy(Z, L2),
        BindingEnergy(Z, L1),
        BindingEnergy(Z, M3),
        0.5 * (BindingEnergy(Z, N2) + BindingEnergy(Z, N3)),
        BindingEnergy(Z, M2),
        0.5 * (BindingEnergy(Z, N4) + BindingEnergy(Z, N5)),
        0.5 * (BindingEnergy(Z, M4) + BindingEnergy(Z, M5)),
    };
    // A final energy of 0 or less marks a line this element does not have, and its energy becomes
    // 0.
    for (int i = 0; i < KShellTables::Lines; ++i)
        k.LineEnergy[static_cast<std::size_t>(i)] = finals[i] > 0.0 ? (bindingK - finals[i]) * 0.001 : 0.0;

    // Probabilities of the K-vacancy rows of this element by line code (first matching row wins).
    std::array<double, KShellTables::Probabilities> p{};
    // Entries without a matching row stay 0. The order of KLineCodes has to match that of the
    // final energies above, because both are addressed by the same index below.
    for (int position = 0; position < KShellTables::Probabilities; ++position) {
        for (const TransitionRow& row : FRows) {
            if (row.Columns[ColumnZ] == Z && row.Columns[ColumnSelector] == SelectorRadiative &&
                row.Columns[ColumnVacancy] == VacancyK &&
                row.Columns[ColumnLineCode] == KLineCodes[position]) {
                p[static_cast<std::size_t>(position)] = row.Probability;
                break;
            }
        }
    }
    // A line without energy must not keep a probability, or it would add to the sums.
    for (int i = 0; i < KShellTables::Lines; ++i)
        if (k.LineEnergy[static_cast<std::size_t>(i)] == 0.0)
            p[static_cast<std::size_t>(i)] = 0.0;
    // Running sums, not scaled to end at 1: probabilities 0.5, 0, 0.3 give 0.5, 0.5, 0.8, so an
    // absent line repeats the sum before it.
    double sum = 0.0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        sum += p[i];
        k.Cumulated[i] = sum;
    }
    return k;
}

} // namespace transport
