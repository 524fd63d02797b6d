#pragma once
// The approximation zones as the main window edits them, without the window: adding zones with
// their default bounds and powers (from the zone bounds kept in the settings or configuration file,
// else from the plot's width), deleting one zone or all, the rules of dragging a zone's marker
// (kept clear of the neighbours, snapped onto their bounds), the counting of points per zone, the
// curve fitted through the valid points and the curve state of the document.
//
// Points are counted by value: a point belongs to a zone when its lg energy lies strictly between
// the zone's bounds. The counts and the powers are brought up to date when the document changes
// (UpdateZonePoints), never while the plot paints.

#include "DovazPlotMath.h"
#include "UEffRegTypes.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TEffEntry;

namespace dovaz {

// The lg energies of the valid lines of every section (the plotted points).
std::vector<double> ValidPointsLgE(const effreg::TEffEngine& engine);

// The power a zone gets when it has none: zone 0 takes up to 5 coefficients, the others up to 3,
// and never more than its points less one; at least 1 (a zone of one point or none gets 1).
int DefaultZonePower(int zoneIndex, int pointsCount);

// Adds zones at the plot's mapping (view: MinX, MaxX, ScX and W, the plot panel's width). Without
// zones and without file bounds one zone spans pixels 16 .. W - 32; a later one starts in the
// middle of the last zone and ends at W - 32 (the zones before it moving 16 pixels left when it
// would end within 16 pixels of the last one). With file bounds (left, right, power triples) the
// first call adds the file's zones in order while they fit. beforeEach runs before every zone
// (the undo step). Returns the number of zones added.
int AddZones(effreg::TZonesList& zones, const QStringList& fileBounds, const TPlotView& view,
             const std::vector<double>& pointsLgE, const std::function<void()>& beforeEach = {});

// Removes zone k: the zones after it move down one place; when zone k - 1 ends below the start of
// zone k + 1, the zone that moves into place k keeps k's left bound, so no gap opens. The last zone
// going gives back the room the zones before it gave up when it was added, and the zone before it
// then reaches at least as far as it did, so a point the zones held stays inside them (adding a
// zone and deleting it leaves the zones as they were). Nothing for an index outside the list.
void DeleteZone(effreg::TZonesList& zones, int k);

// PointsCount of every zone from the points' lg energies (strictly inside the bounds).
void CountZonePoints(effreg::TZonesList& zones, const std::vector<double>& pointsLgE);

// True when lg E lies strictly inside a zone (as the zones count their points).
bool InsideAnyZone(const effreg::TZonesList& zones, double lgE);
// The energies (keV, ascending, each once) of the valid lines outside every zone; none without
// zones. The curve leaves them out, so the plot and the zones window show them as such.
std::vector<double> EnergiesOutsideZones(const effreg::TEffEngine& engine);

// Counts the points and brings each power within its points (a power above the count becomes the
// count; a zone without points, or without a power, gets power 1). True when every zone has
// points and a power: the curve can then be fitted piecewise; otherwise it joins the points.
bool UpdateZonePoints(effreg::TEffEngine& engine);

// The curve state: esNormal without sections or outside approximation; in approximation esApprox
// when only absolute sections hold valid lines, esSew when relative ones do too.
effreg::TEffState ApproximationState(effreg::TEffEngine& engine, bool approximating);

// The curve of the document: an entry with the valid points (uncertainties at the sigma factor k)
// and, when fittable, one polynomial per zone; else a list of points. Null without points.
std::unique_ptr<TEffEntry> FitCurve(effreg::TEffEngine& engine, double k, const QString& language, bool fittable);

// ---- dragging a zone's marker (pixels at the plot's current mapping; W the marker's width)
enum class TMarkerKind { Left, Right };
// The marker's corrected left edge for a wanted left edge.
int CorrectMarkerLeft(const effreg::TZonesList& zones, TMarkerKind kind, int index, int left, int markerWidth,
                      int plotWidth, bool snap, const TPlotView& view);
// Sets the dragged bound to the value at the marker's left edge.
void MoveZoneBound(effreg::TZonesList& zones, TMarkerKind kind, int index, int left, const TPlotView& view);

} // namespace dovaz
