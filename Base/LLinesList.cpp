#include "LLinesList.h"

#include "BinaryStream.h"

#include <cmath>
#include <string>
#include <utility>

namespace {
// Stored energies are MeV; lookups are asked in keV.
constexpr double KeVPerMeV = 1000.0;
// Energy, Section and DSection of one line in the stream form.
constexpr std::size_t LineStreamSize = 3 * sizeof(double);

// Log-log interpolation between (e0, s0) and (e1, s1), also extrapolating outside [e0, e1].
// A zero on one side gives the other side's value; zeros on both sides or a negative value give 0.
double LogLog(double e0, double s0, double e1, double s1, double e)
{
    if (s0 > 0 && s1 > 0)
        return std::exp(std::log(s0) + (std::log(s1) - std::log(s0)) * (std::log(e) - std::log(e0)) /
                                           (std::log(e1) - std::log(e0)));
    if (s0 == 0 && s1 > 0)
        return s1;
    if (s0 > 0 && s1 == 0)
        return s0;
    return 0;
}
} // namespace

TLine& TLinesList::AddLine(const TLine& value)
{
    FLines.push_back(value);
    return FLines.back();
}

TLine& TLinesList::AddLine(double energy, double section, double dsection, std::int32_t egde)
{
    return AddLine(TLine{energy, section, dsection, egde});
}

void TLinesList::CopyFrom(const TLinesList* source)
{
    if (!source || source == this)
        return;
    FLines = source->FLines;
}

void TLinesList::CheckIndex(int idx) const
{
    if (idx < 0 || idx >= Count())
        throw ELineListError("Invalid absorption line index " + std::to_string(idx));
}

TLine& TLinesList::GetLineByIdx(int idx)
{
    CheckIndex(idx);
    return FLines[static_cast<std::size_t>(idx)];
}

const TLine& TLinesList::GetLineByIdx(int idx) const
{
    CheckIndex(idx);
    return FLines[static_cast<std::size_t>(idx)];
}

TLine* TLinesList::GetLineByEnergy(double energy)
{
    for (TLine& line : FLines)
        if (line.Energy == energy)
            return &line;
    return nullptr;
}

int TLinesList::GetLineCountByEnergy(double energy) const
{
    int count = 0;
    for (const TLine& line : FLines)
        if (line.Energy == energy)
            ++count;
    return count;
}

void TLinesList::SortByEnergy()
{
    // The exchange sort of the original tables: its tie rule (ascending flag at one energy) is
    // what SetEdge expects.
    const std::size_t n = FLines.size();
    for (std::size_t i = 0; i + 1 < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            TLine& a = FLines[i];
            TLine& b = FLines[j];
            if (a.Energy > b.Energy || (a.Energy == b.Energy && b.Egde < a.Egde))
                std::swap(a, b);
        }
}

void TLinesList::SetEdge()
{
    for (std::size_t i = 0; i + 1 < FLines.size(); ++i) {
        if (FLines[i].Energy != FLines[i + 1].Energy)
            continue;
        if (FLines[i].Egde == 1)
            FLines[i + 1].Egde = -1;
        else
            FLines[i].Egde = -1;
    }
}

void TLinesList::SaveToStream(TStream& stream) const
{
    stream.WriteInt32(Count());
    for (const TLine& line : FLines) {
        stream.WriteDouble(line.Energy);
        stream.WriteDouble(line.Section);
        stream.WriteDouble(line.DSection);
    }
}

void TLinesList::LoadFromStream(TStream& stream)
{
    const std::int32_t count = stream.ReadInt32();
    stream.RequireAvailable(count, LineStreamSize, "absorption lines");
    std::vector<TLine> lines(static_cast<std::size_t>(count));
    for (TLine& line : lines) {
        line.Energy = stream.ReadDouble();
        line.Section = stream.ReadDouble();
        line.DSection = stream.ReadDouble();
    }
    FLines = std::move(lines);
}

double TLinesList::InterpolateSection(double energyKeV) const
{
    double section = 0;
    double dsection = 0;
    InterpolateLineSection(0, section, dsection, energyKeV);
    return section;
}

void TLinesList::InterpolateSection(double& section, double energyKeV) const
{
    double dsection = 0;
    InterpolateLineSection(0, section, dsection, energyKeV);
}

void TLinesList::InterpolateSection(double& section, double& dsection, double energyKeV) const
{
    InterpolateLineSection(0, section, dsection, energyKeV);
}

void TLinesList::InterpolateLineSection(int edgeSelector, double& section, double& dsection,
                                        double energyKeV) const
{
    const int n = Count();
    if (n == 0) {
        section = 0;
        dsection = 0;
        return;
    }
    // A single point has no slope: it answers for every energy.
    if (n == 1) {
        section = FLines[0].Section;
        dsection = FLines[0].DSection;
        return;
    }
    const auto energyAt = [this](int i) { return FLines[static_cast<std::size_t>(i)].Energy * KeVPerMeV; };
    const auto lineAt = [this](int i) -> const TLine& { return FLines[static_cast<std::size_t>(i)]; };

    // k: the upper line of the bracket; the end pairs extrapolate.
    int k = 1;
    if (energyKeV <= energyAt(0))
        k = 1;
    else if (energyKeV >= energyAt(n - 1))
        k = n - 1;
    else
        while (energyAt(k) < energyKeV)
            ++k;

    if (energyAt(k) != energyKeV) {
        const TLine& lower = lineAt(k - 1);
        const TLine& upper = lineAt(k);
        section = LogLog(energyAt(k - 1), lower.Section, energyAt(k), upper.Section, energyKeV);
        dsection = lower.DSection;
        return;
    }

    // Exact hit. Start from the first line of that energy so that an edge pair is seen whole
    // also at the ends of the table, where k may point at its second line.
    while (k > 0 && energyAt(k - 1) == energyKeV)
        --k;
    const TLine& hit = lineAt(k);
    const bool hasNext = k + 1 < n;
    if (hit.Egde == edgeSelector) {
        section = hit.Section;
        dsection = hit.DSection;
    } else if (hasNext && energyAt(k + 1) == energyKeV && lineAt(k + 1).Egde == edgeSelector) {
        section = lineAt(k + 1).Section;
        dsection = lineAt(k + 1).DSection;
    } else if (edgeSelector == 0) {
        // The two sides of an edge: their mean. A flagged last line has no partner: its own value.
        section = hasNext ? (hit.Section + lineAt(k + 1).Section) / 2 : hit.Section;
        dsection = hit.DSection;
    }
}
