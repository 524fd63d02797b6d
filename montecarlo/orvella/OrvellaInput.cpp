/*
 * Copies and checks the caller's records before a calculation is built on them. CopyObjectCells
 * turns each cell's raw arrays into vectors; Emits then decides which cells count as sources, and
 * CheckEmittingCells tests the shape and sizes of just those. DescribeBlock and CheckParameters
 * check a material block and the numeric parameters. The functions share no state, and a failed
 * check throws EOrvellaSettings with a text that names the offending record or field.
 */
#include "OrvellaInput.h"

#include "FluxTallies.h"

#include <cmath>

namespace orvella {

namespace {

std::string CellName(int index)
{
    return "ObjectCell " + std::to_string(index);
}

// n values from a caller's array; a missing array is an error unless n is 0.
template <typename T> std::vector<T> CopyArray(const T* values, std::int32_t n, const std::string& what)
{
    // Tested on its own because the last line would turn a negative count into an empty vector and
    // hide the mistake.
    if (n < 0)
        throw EOrvellaSettings(what + ": negative count " + std::to_string(n));
    if (n > 0 && !values)
        throw EOrvellaSettings(what + ": " + std::to_string(n) + " values but no array");
    return n > 0 ? std::vector<T>(values, values + n) : std::vector<T>();
}

bool Finite(double x)
{
    return std::isfinite(x);
}

} // namespace

std::vector<ObjectCellData> CopyObjectCells(const GeometrySettings& geometry)
{
    // Must come before the cast to size_t below, where -1 would become a huge cell count.
    if (geometry.CellCount < 0)
        throw EOrvellaSettings("GeometrySettings.CellCount is negative: " +
                               std::to_string(geometry.CellCount));
    if (geometry.CellCount > 0 && !geometry.Cells)
        throw EOrvellaSettings("GeometrySettings.Cells is missing for " + std::to_string(geometry.CellCount) +
                               " cells");
    std::vector<ObjectCellData> cells(static_cast<std::size_t>(geometry.CellCount));
    for (int j = 0; j < geometry.CellCount; ++j) {
        const ObjectCell& in = geometry.Cells[j];
        ObjectCellData& out = cells[static_cast<std::size_t>(j)];
        const std::string name = CellName(j);
        out.Shape = in.Shape;
        out.Size1 = in.Size1;
        out.Size2 = in.Size2;
        out.Size3 = in.Size3;
        out.Position = {in.PosX, in.PosY, in.PosZ};
        out.InnerCells = CopyArray<std::int32_t>(in.InnerCells, in.InnerCount, name + ".InnerCells");
        // Tested against the full count, not the cells copied so far, because a cell may name a
        // later one. With 3 cells, cell 1 may name 0 and 2, but not -1, 1 or 3.
        for (int k : out.InnerCells)
            if (k < 0 || k >= geometry.CellCount || k == j)
                throw EOrvellaSettings(name + ".InnerCells names cell " + std::to_string(k) + " of " +
                                       std::to_string(geometry.CellCount));
        out.LineEnergy = CopyArray<double>(in.LineEnergy, in.LineCount, name + ".LineEnergy");
        out.LineIntensity = CopyArray<double>(in.LineIntensity, in.LineCount, name + ".LineIntensity");
        // Both arrays were copied with LineCount, so one index serves both. An energy of zero or
        // below passes here, as does an intensity of 0; Emits sorts such lines out later.
        for (std::size_t i = 0; i < out.LineEnergy.size(); ++i)
            if (!Finite(out.LineEnergy[i]) || !Finite(out.LineIntensity[i]) || out.LineIntensity[i] < 0.0)
                throw EOrvellaSettings(name + " line " + std::to_string(i) + ": energy " +
                                       std::to_string(out.LineEnergy[i]) + " MeV, intensity " +
                                       std::to_string(out.LineIntensity[i]));
        out.Density = in.Density;
        // NaN compares false with everything, so the sign test alone would let it through. A
        // density of 0 is accepted.
        if (!Finite(out.Density) || out.Density < 0.0)
            throw EOrvellaSettings(name + ".Density is " + std::to_string(out.Density));
        out.ElementZ = CopyArray<std::int32_t>(in.ElementZ, in.ElementCount, name + ".ElementZ");
        out.ElementFraction =
            CopyArray<double>(in.ElementFraction, in.ElementCount, name + ".ElementFraction");
    }
    return cells;
}

bool Emits(const ObjectCellData& cell, double threshold)
{
    // Both comparisons are strict. With a threshold of 0.05 MeV, a line at exactly 0.05 does not
    // count, nor does one at 0.06 with intensity 0.
    for (std::size_t i = 0; i < cell.LineEnergy.size(); ++i)
        if (cell.LineEnergy[i] > threshold && cell.LineIntensity[i] > 0.0)
            return true;
    return false;
}

void CheckEmittingCells(const std::vector<ObjectCellData>& cells, double threshold)
{
    for (std::size_t j = 0; j < cells.size(); ++j) {
        const ObjectCellData& c = cells[j];
        // A cell that emits nothing needs no position drawn in it, so its shape code and sizes are
        // left untested.
        if (!Emits(c, threshold))
            continue;
        const auto positive = [](double x) { return Finite(x) && x > 0.0; };
        bool sized = false;
        // Only the sizes a shape uses are tested: sizes 2, 0, 0 pass for a sphere but fail for a
        // cylinder or a box.
        switch (c.Shape) {
        case ShapePoint:
            sized = true;
            break;
        case ShapeCylinder:
            sized = positive(c.Size1) && positive(c.Size2);
            break;
        case ShapeSphere:
            sized = positive(c.Size1);
            break;
        case ShapeBox:
            sized = positive(c.Size1) && positive(c.Size2) && positive(c.Size3);
            break;
        default:
            throw EOrvellaSettings(CellName(static_cast<int>(j)) + " emits lines but has shape code " +
                                   std::to_string(c.Shape) + " (1 point, 2 cylinder, 3 sphere, 4 box)");
        }
        if (!sized)
            throw EOrvellaSettings(CellName(static_cast<int>(j)) + " emits lines but its sizes " +
                                   std::to_string(c.Size1) + ", " + std::to_string(c.Size2) + ", " +
                                   std::to_string(c.Size3) + " enclose no volume");
    }
}

transport::MaterialDescription DescribeBlock(const MaterialBlock& block, const std::string& name)
{
    // The count becomes the length of both spans below, so its range has to be settled before the
    // cast.
    if (block.ElementCount < 0 || block.ElementCount > 20)
        throw EOrvellaSettings(name + ".ElementCount is " + std::to_string(block.ElementCount) +
                               " (0 to 20)");
    if (!Finite(block.Density) || block.Density < 0.0)
        throw EOrvellaSettings(name + ".Density is " + std::to_string(block.Density));
    const auto n = static_cast<std::size_t>(block.ElementCount);
    // The spans point into the block's own arrays without copying them, so the block must outlive
    // their use.
    return {std::span<const int>(block.Z, n), std::span<const double>(block.Fraction, n), block.FractionType,
            block.Density};
}

void CheckParameters(const CalculationParameters& parameters)
{
    if (!Finite(parameters.EnergyThreshold))
        throw EOrvellaSettings("CalculationParameters.EnergyThreshold is not a number");
    if (!Finite(parameters.MaxLineEnergy))
        throw EOrvellaSettings("CalculationParameters.MaxLineEnergy is not a number");
    if (!(Finite(parameters.ChannelWidth) && parameters.ChannelWidth > 0.0))
        throw EOrvellaSettings("CalculationParameters.ChannelWidth must be above 0 MeV, got " +
                               std::to_string(parameters.ChannelWidth));
    // Counted only once the energy is known to be finite and the width positive. Too fine a width
    // is thus refused here, before Build constructs the channels.
    const long long channels = ContinuumChannels::CountFor(parameters.MaxLineEnergy, parameters.ChannelWidth);
    if (channels > ContinuumChannels::MaxChannels)
        throw EOrvellaSettings("CalculationParameters.ChannelWidth " +
                               std::to_string(parameters.ChannelWidth) + " MeV gives " +
                               std::to_string(channels) + " channels, more than " +
                               std::to_string(ContinuumChannels::MaxChannels));
    // Any nonzero ExpTransform switches the transform on. With 0, ExpTransformP is ignored and may
    // hold anything, as Build does not read it then either.
    if (parameters.ExpTransform != 0 &&
        !transport::ExponentialTransform::ValidParameter(parameters.ExpTransformP))
        throw EOrvellaSettings("CalculationParameters.ExpTransformP must satisfy 0 <= p < 1, got " +
                               std::to_string(parameters.ExpTransformP));
}

} // namespace orvella
