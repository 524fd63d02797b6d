/*
 * Checks whether a detector at a given placement would reach into the object's parts and, if so,
 * looks for the nearest offset that frees it. The detector's dimension columns become geometry
 * settings and the part tree becomes a list of cells, from which one clearance check is built and
 * then asked again for each trial position. The check reports meetings by cell number, so the
 * cell-to-part map filled by ObjectBodies is needed to name the parts in the message. Offsets are
 * handled in whole units and turned into cm for the result.
 */
#include "PlacementClearance.h"

#include "IsoCalcEnergySpectrum.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <deque>

using transport::Vec3;

namespace {

// Ties a column name to the settings member it fills, so DetectorSettings can copy all columns in
// one loop; a new dimension needs just a new row in the table.
struct TField
{
    const char* Name;
    double orvella::GeometrySettings::*Member;
};

// The Dimensions columns of the detector and of its collimator, as the physical spectrum program
// reads them.
const TField kFields[] = {
    {"DC_CrystalDiameter", &orvella::GeometrySettings::DC_CrystalDiameter},
    {"DC_CrystalHeight", &orvella::GeometrySettings::DC_CrystalHeight},
    {"DC_CrystalHoleDiameter", &orvella::GeometrySettings::DC_CrystalHoleDiameter},
    {"DC_CrystalHoleHeight", &orvella::GeometrySettings::DC_CrystalHoleHeight},
    {"DC_CrystalFrontDeadLayer", &orvella::GeometrySettings::DC_CrystalFrontDeadLayer},
    {"DC_CrystalSideDeadLayer", &orvella::GeometrySettings::DC_CrystalSideDeadLayer},
    {"DC_CrystalBackDeadLayer", &orvella::GeometrySettings::DC_CrystalBackDeadLayer},
    {"DC_CrystalHoleBottomDeadLayer", &orvella::GeometrySettings::DC_CrystalHoleBottomDeadLayer},
    {"DC_CrystalHoleSideDeadLayer", &orvella::GeometrySettings::DC_CrystalHoleSideDeadLayer},
    {"DC_CrystalSideCladdingThickness", &orvella::GeometrySettings::DC_CrystalSideCladdingThickness},
    {"DC_CapToCrystalDistance", &orvella::GeometrySettings::DC_CapToCrystalDistance},
    {"DC_DetectorCapDiameter", &orvella::GeometrySettings::DC_DetectorCapDiameter},
    {"DC_DetectorCapFrontThickness", &orvella::GeometrySettings::DC_DetectorCapFrontThickness},
    {"DC_DetectorCapSideThickness", &orvella::GeometrySettings::DC_DetectorCapSideThickness},
    {"DC_DetectorCapBackThickness", &orvella::GeometrySettings::DC_DetectorCapBackThickness},
    {"DC_DetectorMountingThickness", &orvella::GeometrySettings::DC_DetectorMountingThickness},
    {"DS_CrystalDiameter", &orvella::GeometrySettings::DS_CrystalDiameter},
    {"DS_CrystalHeight", &orvella::GeometrySettings::DS_CrystalHeight},
    {"DS_CrystalFrontReflectorThickness", &orvella::GeometrySettings::DS_CrystalFrontReflectorThickness},
    {"DS_CrystalSideReflectorThickness", &orvella::GeometrySettings::DS_CrystalSideReflectorThickness},
    {"DS_CrystalFrontCladdingThickness", &orvella::GeometrySettings::DS_CrystalFrontCladdingThickness},
    {"DS_CrystalSideCladdingThickness", &orvella::GeometrySettings::DS_CrystalSideCladdingThickness},
    {"DS_DetectorFrontPackagingThickness", &orvella::GeometrySettings::DS_DetectorFrontPackagingThickness},
    {"DS_DetectorSidePackagingThickness", &orvella::GeometrySettings::DS_DetectorSidePackagingThickness},
    {"DS_DetectorFrontCapThickness", &orvella::GeometrySettings::DS_DetectorFrontCapThickness},
    {"DS_DetectorSideCapThickness", &orvella::GeometrySettings::DS_DetectorSideCapThickness},
    {"DS_DetectorMountingThickness", &orvella::GeometrySettings::DS_DetectorMountingThickness},
    {"T1_CollHeight", &orvella::GeometrySettings::T1_CollHeight},
    {"T1_CollSideThickness", &orvella::GeometrySettings::T1_CollSideThickness},
    {"T1_CollFrontThickness", &orvella::GeometrySettings::T1_CollFrontThickness},
    {"T1_CollHoleDiameter", &orvella::GeometrySettings::T1_CollHoleDiameter},
    {"T2_CollHeight", &orvella::GeometrySettings::T2_CollHeight},
    {"T2_Y_CollSideThickness", &orvella::GeometrySettings::T2_Y_CollSideThickness},
    {"T2_CollFrontThickness", &orvella::GeometrySettings::T2_CollFrontThickness},
    {"T2_X_CollSideThickness", &orvella::GeometrySettings::T2_X_CollSideThickness},
    {"T2_CollFilterThickness", &orvella::GeometrySettings::T2_CollFilterThickness},
};

// Both literals are decoded as UTF-8, which the Cyrillic text needs, so this source must stay
// saved in that encoding.
QString Text(bool russian, const char* english, const char* russianText)
{
    return QString::fromUtf8(russian ? russianText : english);
}

Vec3 Vec(const scene::TVec3& v)
{
    return {v.X, v.Y, v.Z};
}

// A crystal at (0, 30, 40) is 50 from the origin and gets the axis (0, -0.6, -0.8) when aimed. At
// the origin itself there is no direction to normalise, so the placement's own direction is used,
// as for a detector that is not aimed.
clearance::TDetectorPose Pose(const TDetectorPlacement& p, bool aimed)
{
    const Vec3 crystal{p.PlaceX(), p.PlaceY(), p.PlaceZ()};
    const double distance = std::sqrt(Dot(crystal, crystal));
    // Aimed, the axis points from the crystal at the object's origin, as the run stores it.
    const Vec3 axis = aimed && distance > 0 ? (-1 / distance) * crystal : Vec(p.Direction());
    return {crystal, axis};
}

// "a", "a and b", "a, b and c".
QString Listed(const QStringList& items, bool russian)
{
    // No items give an empty string and a single item comes back unchanged.
    if (items.size() < 2)
        return items.join(QString());
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + Text(russian, " and ", " и ") + items.last();
}

} // namespace

// The braces zero every member first, so whatever the table does not cover stays 0. A column that
// is missing or not finite also counts as 0. Any collimator kind other than 0 and 1 is taken as
// conical.
orvella::GeometrySettings DetectorSettings(const TDetectorShape& shape)
{
    orvella::GeometrySettings g{};
    g.DetectorType = shape.Coaxial ? orvella::DetectorCoaxial : orvella::DetectorScintillation;
    g.CollimatorType = shape.CollimatorKind == 0   ? orvella::CollimatorNone
                       : shape.CollimatorKind == 1 ? orvella::CollimatorCylindrical
                                                   : orvella::CollimatorConical;
    for (const TField& f : kFields) {
        const double v = shape.Values.value(QString::fromLatin1(f.Name), 0.0);
        g.*f.Member = std::isfinite(v) ? v : 0.0;
    }
    return g;
}

// Parts come with each parent before its sub-parts and the root at 0; a part is reached through
// ParentIndex. For parts 0, 1 (in 0), 2 (in 1) and 3 (in 0) the cell order is 0, 1, 3, 2, so
// partOfCell is {0, 1, 3, 2}. Cell 0 then lists inner cells 1 and 2, and cell 1 lists cell 3.
clearance::TObjectBodies ObjectBodies(const std::vector<TObjParam>& parts, std::vector<int>& partOfCell)
{
    clearance::TObjectBodies bodies;
    partOfCell.clear();
    if (parts.empty())
        return bodies;
    // Breadth first from the root: each part's sub-parts, in the order of their component rows,
    // follow every part before them (a part's sub-parts are the parts after it that name it).
    std::vector<int> cellOfPart(parts.size(), -1);
    std::deque<int> waiting{0};
    while (!waiting.empty()) {
        const int part = waiting.front();
        waiting.pop_front();
        cellOfPart[static_cast<std::size_t>(part)] = static_cast<int>(partOfCell.size());
        partOfCell.push_back(part);
        for (std::size_t k = static_cast<std::size_t>(part) + 1; k < parts.size(); ++k)
            if (parts[k].ParentIndex == part)
                waiting.push_back(static_cast<int>(k));
    }
    // A second pass, because InnerCells needs the cell numbers of parts that come later in the
    // order. Cells and Solid get one entry per turn and so share their index with partOfCell.
    for (const int part : partOfCell) {
        const TObjParam& p = parts[static_cast<std::size_t>(part)];
        orvella::ObjectCellData cell;
        cell.Shape = p.N_Form;
        cell.Size1 = p.SampleParam1;
        cell.Size2 = p.SampleParam2;
        cell.Size3 = p.SampleParam3;
        // R and Phi are polar, Phi in radians: R = 10 with Phi = π/2 gives x = 0, y = 10. The root
        // has no component row to place it and keeps the default position.
        if (part != 0)
            cell.Position = {p.R * std::cos(p.Phi), p.R * std::sin(p.Phi), p.Z};
        for (std::size_t k = static_cast<std::size_t>(part) + 1; k < parts.size(); ++k)
            if (parts[k].ParentIndex == part)
                cell.InnerCells.push_back(cellOfPart[k]);
        bodies.Cells.push_back(std::move(cell));
        // A gas without a source is room to stand in; anything else (a material of unknown density
        // too) is a body.
        bodies.Solid.push_back(p.HasSource() || !(p.Density > 0 && p.Density < GasDensity));
    }
    return bodies;
}

// Axis is set before the early returns, so the caller has it even when there is nothing to check.
// Clear becomes false, and a message is written, once a meeting has been found at the placement as
// it stands.
TPlaceCheck CheckPlacement(const TDetectorPlacement& placement, bool aimed, const TDetectorShape& shape,
                           const std::vector<TObjParam>& parts, bool russian)
{
    TPlaceCheck out;
    out.Axis = placement.View() == TDetectorView::Side ? 1 : 2;
    if (!placement.Placed() || parts.empty() || shape.Values.isEmpty())
        return out;
    std::vector<int> partOfCell;
    const clearance::TClearanceCheck check(DetectorSettings(shape), ObjectBodies(parts, partOfCell));
    if (!check.HasBody())
        return out;
    // Shifts are measured along the placement's own direction, also for an aimed detector whose
    // axis differs from it. This vector stays fixed while the trial offsets change.
    const Vec3 move = Vec(placement.Direction());
    const clearance::TClearance here = check.Check(Pose(placement, aimed), move);
    if (here.Clear())
        return out;
    out.Clear = false;

    // The nearest clear offset in whole 1/1000 cm beyond the clear shift; an aimed detector turns as
    // it moves, so each offset is checked again and the search goes on from there.
    const std::size_t axis = static_cast<std::size_t>(out.Axis);
    const double along = out.Axis == 1 ? move.y : move.z; // +1 or -1: the offset per cm of shift
    // The trial is a copy; the caller's placement is not moved.
    TDetectorPlacement trial = placement;
    std::optional<double> shift = here.NearestShift;
    // NearestShift is relative to the position just checked, so each round adds to the trial's
    // current offset rather than to the original one. The cap of 8 rounds ends a search in which
    // the turning axis keeps meeting something new.
    for (int attempt = 0; shift && attempt < 8; ++attempt) {
        const double change = *shift * along * OffsetUnitsPerCm;
        const double target = trial.Offsets()[axis] + change;
        // Rounds away from the start so that the offset does not fall short of the clear shift.
        // From offset 0, a shift of 2.3456 cm with along = 1 targets 2345.6 and gives 2346; with
        // along = -1 it gives -2346. The 0.01 absorbs floating-point noise: 2345.000001 stays 2345
        // instead of becoming 2346.
        const double units = change > 0 ? std::ceil(target - 0.01) : std::floor(target + 0.01);
        // Written as a negated <= so that a NaN ends the search too; the limit also has to be
        // tested before the cast to int below.
        if (!(std::abs(units) <= OffsetLimit))
            break;
        trial.SetOffset(out.Axis, static_cast<int>(units));
        const clearance::TClearance there = check.Check(Pose(trial, aimed), move);
        if (there.Clear()) {
            out.NearestOffset = units / OffsetUnitsPerCm;
            break;
        }
        shift = there.NearestShift;
    }

    // Going through the bodies in a fixed order, rather than through the meetings, names each body
    // once and in the same order however many parts it meets.
    QStringList bodies, names;
    for (const clearance::TDetectorBody body :
         {clearance::TDetectorBody::Collimator, clearance::TDetectorBody::Housing, clearance::TDetectorBody::Crystal}) {
        bool meets = false;
        for (const clearance::TMeeting& m : here.Meetings)
            meets = meets || m.Body == body;
        if (!meets)
            continue;
        switch (body) {
        case clearance::TDetectorBody::Collimator: bodies << Text(russian, "the collimator", "коллиматор"); break;
        case clearance::TDetectorBody::Housing:
            bodies << Text(russian, "the detector's housing and cap", "корпус и колпак детектора");
            break;
        case clearance::TDetectorBody::Crystal: bodies << Text(russian, "the crystal", "кристалл"); break;
        }
    }
    // Cells become part indexes, and sorting them puts the names in the order of the object's
    // tree. The sort is also what lets unique drop repeats, since it compares neighbours only: a
    // part met by both collimator and housing is named once.
    std::vector<int> met;
    for (const clearance::TMeeting& m : here.Meetings)
        met.push_back(partOfCell[static_cast<std::size_t>(m.Cell)]);
    std::sort(met.begin(), met.end());
    met.erase(std::unique(met.begin(), met.end()), met.end());
    for (const int part : met)
        names << QStringLiteral("\"%1\"").arg(parts[static_cast<std::size_t>(part)].Name_Sample);
    const QString axisName = out.Axis == 1 ? QStringLiteral("Y") : QStringLiteral("Z");
    // Both texts go into one arg call, which replaces the markers in a single pass: a part name
    // containing "%1" is left as it is. The markers are numbered because the Russian sentence
    // names the parts before the bodies.
    out.Message =
        (names.size() == 1 ? Text(russian, "The detector cannot stand there: %1 would reach into the part %2 of the object.",
                                  "Детектор не может стоять здесь: с частью %2 объекта пересекаются %1.")
                           : Text(russian, "The detector cannot stand there: %1 would reach into the parts %2 of the object.",
                                  "Детектор не может стоять здесь: с частями %2 объекта пересекаются %1."))
            .arg(Listed(bodies, russian), Listed(names, russian));
    out.Message += u' ';
    // Three decimals show the offset to the whole unit of 1/1000 cm it was rounded to.
    if (out.NearestOffset)
        out.Message += Text(russian, "The nearest offset at which nothing meets: %1 = %2 cm.",
                            "Ближайшее смещение, при котором ничего не пересекается: %1 = %2 см.")
                           .arg(axisName, QString::number(*out.NearestOffset, 'f', 3));
    else
        out.Message += Text(russian, "No offset along %1 within ±%2 cm frees it.",
                            "Смещения по %1 в пределах ±%2 см, при котором ничего не пересекается, нет.")
                           .arg(axisName)
                           .arg(OffsetLimit / OffsetUnitsPerCm);
    return out;
}
