/*
 * Draws an efficiency plot on logarithmic axes and lets the mouse zoom it, select points and drag
 * zone bounds. Painting, marker placement and CurrentView go through ComputeView, which turns the
 * engine's lines or the loaded entries into the bounds and scales in FView. Each paint rebuilds
 * FPoints, which a click later searches for the nearest point. A drag on the plot leaves a pending
 * zoom in FZoom, FStart and FEnd for the next ComputeView to apply. The markers are child widgets
 * that forward their mouse events to the plot, which passes the moves on to FActions.
 */
#include "DovazPlotWidget.h"

#include "DovazMainActions.h"
#include "DovazSession.h"
#include "LCommon.h"
#include "LEfficiency.h"
#include "LEfficiencyFunc.h"
#include "ChartTicks.h"
#include "ObjectName.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace dovaz {

// TColor keeps red in the lowest byte, then green, then blue, the reverse of the usual RGB hex
// order: 0x0000FF gives pure red and 0xFF0000 pure blue. Bits above the low 24 are ignored.
QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

namespace {
// Side of a marker in pixels. It is also the height of the strip kept for markers at the top of
// the plot: zone bands, guide lines and the efficiency title all start below it.
constexpr int MarkerSize = 16;
} // namespace

// The bounds are log10 values, so MaxX is about 3.477. ComputeScales comes last because the size
// and the bounds have to be set before the scales are derived from them.
TPlotView EmptyScaleView(int w, int h)
{
    TPlotView v;
    v.W = w;
    v.H = h;
    v.MinX = 1;
    v.MaxX = std::log10(3000.0);
    v.MinY = -4;
    v.MaxY = 0;
    v.ComputeScales();
    return v;
}

// ---- markers

TZoneMarker::TZoneMarker(TDovazPlot& plot, TMarkerKind kind, int index)
    : QWidget(&plot), FPlot(plot), FKind(kind), FIndex(index)
{
    // The name carries the zero-based index, while the painted label is one higher: the left
    // marker of the first zone is LeftM_0 and shows 1.
    setObjectName((kind == TMarkerKind::Left ? QStringLiteral("LeftM_") : QStringLiteral("RightM_")) + QString::number(index));
    setFixedSize(MarkerSize, MarkerSize);
    setCursor(Qt::SizeHorCursor);
    // SyncMarkers creates markers while the plot may already be on screen, and Qt does not show a
    // child added to a visible parent by itself.
    show();
}

void TZoneMarker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    p.setPen(palette().color(QPalette::ButtonText));
    // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle, so it is
    // shrunk by one to keep the frame inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    QFont f = font();
    f.setPixelSize(11);
    p.setFont(f);
    p.drawText(rect(), Qt::AlignCenter, QString::number(FIndex + 1));
}

// Positions are passed on in the marker's own coordinates; MarkerMoved converts them to plot
// coordinates.
void TZoneMarker::mousePressEvent(QMouseEvent* e) { FPlot.MarkerPressed(this, qRound(e->position().x()), e->button()); }
void TZoneMarker::mouseMoveEvent(QMouseEvent* e) { FPlot.MarkerMoved(this, qRound(e->position().x())); }
void TZoneMarker::mouseReleaseEvent(QMouseEvent* e) { FPlot.MarkerReleased(this, e->button()); }

// ---- the plot

TDovazPlot::TDovazPlot(TMainActions& actions, QWidget* parent) : QWidget(parent), FActions(actions)
{
    setObjectName(QStringLiteral("PBoxPoints"));
    setMinimumSize(200, 140);
    // Qt no longer clears the background before a paint, so paintEvent has to fill the whole
    // rectangle first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TDovazPlot::~TDovazPlot() = default;

void TDovazPlot::ZoomAll()
{
    FZoom = TZoom::ZAll;
    update();
}

// Brings FView up to date with the widget size, the data and the zoom state. With ZAll the bounds
// are refitted to the data at every call; with ZNone they stay as the last zoom left them.
void TDovazPlot::ComputeView()
{
    const effreg::TEffEngine& e = FActions.Engine();
    const TSettings& settings = FActions.Session().Settings;
    FView.W = width();
    FView.H = height();
    // Applies a pending zoom rectangle once. The rectangle is in pixels of the view the user saw,
    // so it has to be converted while FView still holds the old bounds and scales, before
    // ComputeScales below. Resetting FZoom to ZNone stops later calls from zooming again.
    auto applyZoom = [this] {
        if (FZoom == TZoom::ZZoom) {
            ZoomToRectangle(FView, FStart.x(), FStart.y(), FEnd.x(), FEnd.y());
            FStart = FEnd = QPoint();
            FZoom = TZoom::ZNone;
        }
    };
    if (e.CheckEffNuclideList()) {
        applyZoom();
        if (FZoom == TZoom::ZAll)
            FitBounds(FView, e.ExtremumValidLgEfReg(false), e.ExtremumValidLgEfReg(true), e.ExtremumValidLgLibEn(false),
                      e.ExtremumValidLgLibEn(true), e.ExtremumValidLgEffError(true));
    } else if (settings.LoadEfa) {
        applyZoom();
        TDovazSession& session = FActions.Session();
        // The errors are percentages, and dividing by 230 (100 times ln 10) turns them into log10
        // units: 5 % is about 0.022 of a decade. If no extent can be found, the previous bounds
        // stay.
        if (FZoom == TZoom::ZAll && session.EntryList())
            if (const auto x = EntriesExtent(*session.EntryList(), session.EntryIndexes(), session.CorrectSpectrum()))
                FitBounds(FView, std::log10(x->MinEff), std::log10(x->MaxEff), std::log10(x->MinE),
                          std::log10(x->MaxE), x->MaxDEff / 230);
    } else {
        FView.MinX = FView.MinY = -0.1;
        FView.MaxX = FView.MaxY = 0.1;
    }
    FView.ComputeScales();
    // The origin and scale of the full view are remembered here; a zoomed view leaves them
    // untouched.
    if (FZoom == TZoom::ZAll) {
        FFirstMinX = FView.MinX;
        FFirstScX = FView.ScX;
    }
}

// Recomputes before returning, so the result fits the present size and data. A pending zoom is
// consumed by this call as well.
TPlotView TDovazPlot::CurrentView()
{
    ComputeView();
    return FView;
}

void TDovazPlot::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    SyncMarkers();
}

// Makes the number of marker pairs match the number of zones and puts each marker's left edge at
// the pixel of its bound. FLeft and FRight grow and shrink together, so the same index in both
// belongs to one zone.
void TDovazPlot::SyncMarkers()
{
    const effreg::TZonesList& zones = FActions.Engine().ZonesList;
    const int n = zones.Count();
    while (static_cast<int>(FLeft.size()) > n) {
        // A marker about to be deleted must not stay in FDragged, or the next paint or mouse event
        // would use a dangling pointer.
        if (FDragged == FLeft.back() || FDragged == FRight.back())
            FDragged = nullptr;
        delete FLeft.back();
        delete FRight.back();
        FLeft.pop_back();
        FRight.pop_back();
    }
    while (static_cast<int>(FLeft.size()) < n) {
        const int i = static_cast<int>(FLeft.size());
        FLeft.push_back(new TZoneMarker(*this, TMarkerKind::Left, i));
        FRight.push_back(new TZoneMarker(*this, TMarkerKind::Right, i));
    }
    if (n == 0)
        return;
    // The pixel positions below depend on the current bounds and scales, and a resize or a zoom
    // reaches this method before any repaint.
    ComputeView();
    for (int i = 0; i < n; ++i) {
        // The marker under the mouse is left where the drag put it.
        if (FLeft[static_cast<std::size_t>(i)] != FDragged)
            FLeft[static_cast<std::size_t>(i)]->move(FView.Px(zones.GetZone(i)->LeftBound()), 0);
        if (FRight[static_cast<std::size_t>(i)] != FDragged)
            FRight[static_cast<std::size_t>(i)]->move(FView.Px(zones.GetZone(i)->RightBound()), 0);
    }
}

// Draws one of three pictures: the engine's lines with zones and fitted curve, the loaded entries'
// curves, or an empty scale. ComputeView runs first because everything after it converts through
// FView. FPoints and FScaleTexts describe what this paint drew and are emptied at its start.
void TDovazPlot::paintEvent(QPaintEvent*)
{
    const effreg::TEffEngine& e = FActions.Engine();
    TDovazSession& session = FActions.Session();
    const TSettings& settings = session.Settings;
    ComputeView();
    QPainter p(this);
    p.fillRect(rect(), ToQColor(settings.FirstColor));
    FScaleTexts.clear();
    const double k = SigmaCoefficient(settings.Sigma);
    FPoints.clear();

    if (e.CheckEffNuclideList()) {
        if (settings.ShowMainGrid)
            DrawScale(p, FView);
        DrawZones(p);
        for (const auto& s : e.EffNuclideList)
            for (const auto& l : s->Nuclide.LinesList) {
                if (!l->Valid)
                    continue;
                const int x = FView.Px(l->LgLibEnergy()), y = FView.Py(l->LgEffReg());
                // Half the error bar in pixels: with a log error of 0.02, a coefficient of 2 and
                // 100 pixels per decade it is 4.
                const double halfBar = std::nearbyint(l->LgDEffReg() * k * FView.ScY);
                // Without zones no point counts as outside.
                const bool outside = e.ZonesList.Count() > 0 && !InsideAnyZone(e.ZonesList, l->LgLibEnergy());
                FPoints.push_back({{x, y}, l->LibEnergy(), l->EffReg(), outside});
                DrawPoint(p, x, y, l->Selected, s->Nuclide.Color, halfBar, outside);
            }
        if (const TEffEntry* curve = FActions.Curve(); curve && e.ZonesList.Count() > 0)
            DrawCurve(p, *curve, e.ZonesList.Min(), e.ZonesList.Max(), settings.CurveColor, false, nullptr);
    } else if (settings.LoadEfa && session.EntryList()) {
        if (settings.ShowMainGrid)
            DrawScale(p, FView);
        const TEffEntryList& list = *session.EntryList();
        int n = 0;
        // The first curve drawn takes the colour from the settings, whatever its own; later ones
        // use their own colour unless it is 0. An index that yields no entry is skipped without
        // using up that first place.
        for (const int i : session.EntryIndexes())
            if (const TEffEntry* entry = list.GetEffEntry(i))
                DrawCurve(p, *entry, FView.MinX, FView.MaxX,
                          n++ == 0 || entry->EfficiencyColor() == 0 ? settings.CurveColor
                                                                    : static_cast<TColor>(entry->EfficiencyColor()),
                          true, session.CorrectSpectrum());
    } else if (settings.ShowMainGrid) {
        // An empty plot shows the scale of a usual calibration: 10 .. 3000 keV, efficiencies
        // 1e-4 .. 1.
        DrawScale(p, EmptyScaleView(width(), height()));
    }

    // What a drag shows on top: the zoom frame, the guide line of a dragged marker.
    if (FCapturing && FStart != FEnd) {
        p.setPen(QPen(Qt::white, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(FStart, FEnd).normalized());
    }
    if (FDragged) {
        p.setPen(QPen(Qt::white, 1, Qt::DotLine));
        if (FGuide >= 0)
            p.drawLine(FGuide, MarkerSize, FGuide, height());
        if (FOtherBound >= 0)
            p.drawLine(FOtherBound, MarkerSize, FOtherBound, height());
    }
}

// Grid lines are drawn first and labels after them, so the label patches cover the lines. The view
// is a parameter because an empty plot passes a fixed one instead of FView.
void TDovazPlot::DrawScale(QPainter& p, const TPlotView& view)
{
    const TSettings& settings = FActions.Session().Settings;
    const QColor background = ToQColor(settings.FirstColor);
    const QColor decade = ToQColor(LightenColor(settings.GridColor, 2));
    const QColor between = ToQColor(settings.GridColor);
    const QFontMetrics fm(p.font());
    const int w = view.W, h = view.H;
    // Energy labels run along the bottom row, efficiency labels down the left side above it; the
    // axis titles name the quantities and their units.
    const int row = fm.height() + 4;
    TAxisSpan energy;
    energy.Lo = std::pow(10.0, view.MinX);
    // The upper ends come from the pixel size and the scale, not from MaxX and MaxY, so the ticks
    // span exactly what the widget shows.
    energy.Hi = std::pow(10.0, view.MinX + w / view.ScX);
    energy.Scale = TAxisScale::Logarithmic;
    energy.Pixels = w;
    energy.Extent = [&fm](const QString& s) { return double(fm.horizontalAdvance(s)); };
    energy.Gap = 2 * fm.horizontalAdvance(QLatin1Char('0')) + 8;
    TAxisSpan efficiency;
    efficiency.Lo = std::pow(10.0, view.MinY);
    efficiency.Hi = std::pow(10.0, view.MinY + h / view.ScY);
    efficiency.Scale = TAxisScale::Logarithmic;
    efficiency.Pixels = h;
    // Labels on the vertical axis are stacked, so their height decides whether they fit, not their
    // width.
    efficiency.Extent = [&fm](const QString&) { return double(fm.height()); };
    efficiency.Gap = fm.height() / 2;
    const std::vector<TAxisTick> xTicks = ChooseTicks(energy), yTicks = ChooseTicks(efficiency);

    for (const TAxisTick& t : xTicks)
        if (t.Major || settings.ShowAdditionalGrid) {
            const int x = view.Px(std::log10(t.Value));
            p.setPen(QPen(t.Major ? decade : between, 1));
            p.drawLine(x, 0, x, h);
        }
    for (const TAxisTick& t : yTicks)
        if (t.Major || settings.ShowAdditionalGrid) {
            const int y = view.Py(std::log10(t.Value));
            p.setPen(QPen(t.Major ? decade : between, 1));
            p.drawLine(0, y, w, y);
        }
    // Labels on a patch of the background, so that no grid line runs through them.
    const auto label = [&](int x, int top, const QString& text) {
        const QRect box(x - 4, top, fm.horizontalAdvance(text) + 8, fm.height());
        p.fillRect(box, background);
        p.setPen(decade);
        p.drawText(x, top + fm.ascent(), text);
        FScaleTexts << text;
    };
    for (const TAxisTick& t : xTicks)
        if (!t.Label.isEmpty())
            label(static_cast<int>(std::lround(t.LabelFrom)), h - row + 2, t.Label);
    const int effTitleBottom = MarkerSize + row;
    for (const TAxisTick& t : yTicks) {
        // LabelFrom counts pixels up from the bottom, while Qt counts down from the top. A label
        // is dropped if it would touch the efficiency title or the energy row: with a font 16 high
        // and a plot 400 high, row is 20 and top must lie between 36 and 364.
        const int top = h - static_cast<int>(std::lround(t.LabelFrom)) - fm.height();
        if (!t.Label.isEmpty() && top >= effTitleBottom && top + fm.height() <= h - row)
            label(4, top, t.Label);
    }
    if (!FEnergyTitle.isEmpty())
        label(w - fm.horizontalAdvance(FEnergyTitle) - 6, h - 2 * row + 2, FEnergyTitle);
    if (!FEfficiencyTitle.isEmpty())
        label(4, MarkerSize + 2, FEfficiencyTitle);
}

// Reports the points of the latest paint, so it is empty until the plot has been painted.
std::vector<double> TDovazPlot::OutsideDrawn() const
{
    std::vector<double> energies;
    for (const TPlotted& point : FPoints)
        if (point.Outside)
            energies.push_back(point.Energy);
    return energies;
}

void TDovazPlot::DrawPoint(QPainter& p, int x, int y, bool selected, TColor color, double halfBar, bool outside)
{
    constexpr int r = 3;
    // The cap keeps the conversion to int in range when an error is huge; a bar that long leaves
    // the widget anyway.
    const int d = static_cast<int>(std::trunc(std::min(halfBar, 1e6)));
    const QColor c = ToQColor(color);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(c, 2));
    p.drawLine(x, y - d - 1, x, y + d);
    p.setPen(QPen(c, 1));
    p.drawLine(x - 3, y - d - 1, x + 3, y - d - 1);
    p.drawLine(x - 3, y + d, x + 3, y + d);
    if (selected) {
        p.setPen(QPen(Qt::red, 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRect(QPoint(x - r - 1, y - r - 1), QPoint(x + r + 1, y + r + 1)));
    }
    // Three filled discs of shrinking size, each in its own colour, lie on top of one another. The
    // red selection circle is one pixel wider, so it stays visible as a rim.
    const std::vector<TColor> rings = PointRingColors(color, r);
    for (int i = 0; i < r; ++i) {
        const QColor ring = ToQColor(rings[static_cast<std::size_t>(i)]);
        p.setPen(QPen(ring, 1));
        p.setBrush(ring);
        p.drawEllipse(QRect(QPoint(x - r + i, y - r + i), QPoint(x + r - i, y + r - i)));
    }
    if (outside) {
        // Hollow: the curve leaves this point out.
        const QColor background = ToQColor(FActions.Session().Settings.FirstColor);
        p.setPen(QPen(background, 1));
        p.setBrush(background);
        p.drawEllipse(QRect(QPoint(x - r + 2, y - r + 2), QPoint(x + r - 2, y + r - 2)));
    }
    p.setBrush(Qt::NoBrush);
}

// Samples the curve once per pixel column between two log10 energies and joins the valid samples
// with lines. A column without a usable value is skipped, and the next valid one is joined to the
// last, so the line bridges the gap.
void TDovazPlot::DrawCurve(QPainter& p, const TEffEntry& entry, double from, double to, TColor color, bool edge,
                           TSpectrum* spectrum)
{
    const TSettings& settings = FActions.Session().Settings;
    const int first = FView.Px(from), last = FView.Px(to);
    const QColor errorColor = ToQColor(settings.ErrorCurveColor);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(ToQColor(color), 2);
    bool moved = false;
    QPointF previous;
    for (int i = first; i <= last; ++i) {
        const double lgE = i / FView.ScX + FView.MinX;
        double eff = 0, deff = 0;
        if (spectrum) {
            // The calibration applied to the handed-over spectrum: its geometry corrections too.
            if (GetEntryEfficiency(*spectrum, &entry, 1, eff, deff, std::pow(10.0, lgE)) != EffOk || !(eff > 0))
                continue;
            // GetEntryEfficiency's error is made a percentage here, so that the division by 230
            // below fits both branches. The check above has already ruled out a zero efficiency.
            deff = deff * 100 / eff;
        } else {
            entry.Dovazovizi(lgE, eff, deff, edge);
        }
        if (!(eff > 0) || !std::isfinite(eff) || !std::isfinite(deff))
            continue; // this column only
        const double v = std::log10(eff);
        if (settings.ShowErrCurve) {
            const double delta = deff / 230;
            p.setPen(QPen(errorColor, 1));
            for (const double w : {v + delta, v - delta}) {
                // Kept as a fraction instead of using the rounded Py, so that the antialiased
                // curve runs smoothly.
                const double y = FView.H - (w - FView.MinY) * FView.ScY;
                if (std::fabs(y) < std::numeric_limits<int>::max())
                    p.drawPoint(QPointF(i, y));
            }
        }
        const QPointF point(i, FView.H - (v - FView.MinY) * FView.ScY);
        if (moved) {
            p.setPen(pen);
            p.drawLine(previous, point);
        }
        previous = point;
        moved = true;
    }
    p.setRenderHint(QPainter::Antialiasing, false);
}

void TDovazPlot::DrawZones(QPainter& p)
{
    const effreg::TZonesList& zones = FActions.Engine().ZonesList;
    const TSettings& settings = FActions.Session().Settings;
    QColor band = ToQColor(LightenColor(settings.GridColor, 3));
    for (int i = 0; i < zones.Count(); ++i) {
        const effreg::TZone* z = zones.GetZone(i);
        const int l = FView.Px(z->LeftBound()), r = FView.Px(z->RightBound());
        // Alternating opacity keeps neighbouring zones apart to the eye.
        band.setAlpha(i % 2 == 0 ? 26 : 40);
        p.fillRect(QRect(QPoint(l, MarkerSize), QPoint(r, height())), band);
        p.setPen(QPen(ToQColor(LightenColor(settings.GridColor, 2)), 1, Qt::DashLine));
        p.drawLine(l, MarkerSize, l, height());
        p.drawLine(r, MarkerSize, r, height());
    }
}

// ---- mouse

void TDovazPlot::mousePressEvent(QMouseEvent* e)
{
    FStart = FEnd = e->position().toPoint();
    FCapturing = true;
}

void TDovazPlot::mouseMoveEvent(QMouseEvent* e)
{
    // Moves within the same pixel cause no repaint.
    if (!FCapturing || e->position().toPoint() == FEnd)
        return;
    FEnd = e->position().toPoint();
    update();
}

void TDovazPlot::mouseReleaseEvent(QMouseEvent* e)
{
    if (!FCapturing)
        return;
    FEnd = e->position().toPoint();
    FCapturing = false;
    // A short drag counts as a click and selects a point, which needs engine lines. Anything
    // longer becomes a zoom, and FStart and FEnd must then survive until ComputeView has used
    // them.
    if (DragIsClick(FView, FStart.x(), FStart.y(), FEnd.x(), FEnd.y())) {
        if (FActions.Engine().CheckEffNuclideList())
            SelectNearestPoint(FEnd);
        FStart = FEnd = QPoint();
    } else {
        FZoom = TZoom::ZZoom;
        SyncMarkers();
    }
    update();
}

void TDovazPlot::mouseDoubleClickEvent(QMouseEvent*)
{
    // Qt sends another release after a double click; with capturing off, mouseReleaseEvent ignores
    // it.
    FCapturing = false;
    FZoom = TZoom::ZAll;
    SyncMarkers();
    update();
}

// Selects the line drawn nearest to the pixel and announces it. Returns false if NearestPoint
// finds none.
bool TDovazPlot::SelectNearestPoint(QPoint p)
{
    std::vector<TPixelPoint> pixels;
    for (const TPlotted& pt : FPoints)
        pixels.push_back(pt.Pixel);
    const int nearest = NearestPoint(pixels, p.x(), p.y());
    if (nearest < 0)
        return false;
    const TPlotted& chosen = FPoints[static_cast<std::size_t>(nearest)];
    effreg::TEffEngine& e = FActions.Engine();
    e.UnSelNuclides(-1);
    int sectNo = -1;
    // FPoints holds copies of the line's values, not pointers, so the line is found again by exact
    // equality. Lines with identical energy and efficiency are all selected, and the signal
    // carries the section of the first.
    for (const auto& s : e.EffNuclideList)
        for (const auto& l : s->Nuclide.LinesList)
            if (l->LibEnergy() == chosen.Energy && l->EffReg() == chosen.EffReg) {
                l->Selected = true;
                if (sectNo < 0)
                    sectNo = s->SectNo;
            }
    update();
    if (sectNo >= 0)
        emit PointSelected(sectNo, chosen.Energy, chosen.EffReg);
    return true;
}

// ---- the marker drag

void TDovazPlot::MarkerPressed(TZoneMarker* marker, int x, Qt::MouseButton button)
{
    if (button != Qt::LeftButton) {
        FDragged = nullptr;
        return;
    }
    const effreg::TZone* zone = FActions.Engine().ZonesList.GetZone(marker->Index());
    if (!zone)
        return;
    FActions.BeginMarkerDrag();
    FDragged = marker;
    // The place inside the marker where it was grabbed; subtracting it during moves keeps the
    // marker from jumping to the pointer.
    FX0 = x;
    FGuide = marker->x() + marker->width() / 2;
    const double other = marker->Kind() == TMarkerKind::Right ? zone->LeftBound() : zone->RightBound();
    // The same half-width shift as for FGuide, so both dotted lines run under the middle of their
    // markers.
    FOtherBound = FView.Px(other) + marker->width() / 2;
    if (FActions.Session().Settings.ShowEnHint) {
        FEnergyHint = Named(new QLabel(this), "EnergyHint");
        QPalette pal = FEnergyHint->palette();
        pal.setColor(QPalette::WindowText, ToQColor(ContrastTextColor(FActions.Session().Settings.FirstColor)));
        FEnergyHint->setPalette(pal);
        const double own = marker->Kind() == TMarkerKind::Right ? zone->RightBound() : zone->LeftBound();
        FEnergyHint->setText(EnergyHintText(own) + u' ' + FKeV);
        FEnergyHint->adjustSize();
        FEnergyHint->move(EnergyHintLeft(marker->x(), FEnergyHint->width(), width()), 0);
        FEnergyHint->show();
    }
    update();
}

void TDovazPlot::MarkerMoved(TZoneMarker* marker, int x)
{
    if (FDragged != marker)
        return;
    // The event's x is relative to the marker: at 100, grabbed at 5 and now at 12, the wanted left
    // edge is 107. The position DragMarker returns is used instead of the wanted one.
    const int left = FActions.DragMarker(marker->Kind(), marker->Index(), marker->x() + x - FX0, marker->width(), FView);
    marker->move(left, 0);
    FGuide = left + marker->width() / 2;
    if (FEnergyHint) {
        FEnergyHint->setText(EnergyHintText(FView.LgE(left)) + u' ' + FKeV);
        FEnergyHint->adjustSize();
        FEnergyHint->move(EnergyHintLeft(left, FEnergyHint->width(), width()), 0);
    }
    update();
}

void TDovazPlot::MarkerReleased(TZoneMarker* marker, Qt::MouseButton button)
{
    if (button != Qt::LeftButton || FDragged != marker) {
        FDragged = nullptr;
        return;
    }
    delete FEnergyHint;
    FEnergyHint = nullptr;
    // Has to be cleared before SyncMarkers, which would otherwise skip this marker and leave it
    // off its zone's bound.
    FDragged = nullptr;
    FGuide = FOtherBound = -1;
    FActions.EndMarkerDrag();
    SyncMarkers();
    update();
}

} // namespace dovaz
