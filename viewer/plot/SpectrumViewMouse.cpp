// The spectrum plot's mouse: the marker, zoom rectangles, panning, Ctrl-drag zone drawing and
// editing, the processing range's handles, the overview pane, Alt-drag of peaks; and the zoom
// animation, which steps on the view's own thread from a timer, each step placed by the time the
// previous ones took.
//
// Mouse modes: 0 idle, 1 zone selection, 2 marker and zoom rectangle, 3 pan, 4 peak drag pending,
// 5 marker drag, 6 pane splitter, 7 pane rectangle, 9 first-channel handle, 10 last-channel handle.

#include "PlotColors.h"
#include "SpectrumView.h"

#include "LCalibrated.h"
#include "LSpectrum.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// The wait cursor for the length of a refit, released on every path.
class TWaitCursor
{
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. A copy of the
    // object would restore twice.
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// Grip 1 is the whole rectangle. Grips 2 to 9 go clockwise round it from the top edge: 3 is the
// top right corner, 4 the right edge, 9 the top left corner. DragPane relies on the same
// numbering.
Qt::CursorShape GripCursor(int Grip)
{
    switch (Grip) {
    case 1: return Qt::SizeAllCursor;
    case 2:
    case 6: return Qt::SizeVerCursor;
    case 3:
    case 7: return Qt::SizeBDiagCursor;
    case 4:
    case 8: return Qt::SizeHorCursor;
    case 5:
    case 9: return Qt::SizeFDiagCursor;
    default: return Qt::ArrowCursor;
    }
}

} // namespace

// ---- press, move, release

void TSpectrumView::mousePressEvent(QMouseEvent* Event)
{
    ForgetIfGone();
    const QPoint pt = Event->position().toPoint();
    // Counts the moves of modes 3 and 4. Fewer than three moves still count as a click, so a
    // slight shake of the hand neither pans nor starts a peak drag.
    FMoves = 0;
    if (FSettings.ShowPane) {
        // The splitter must be tested before the pane grip, because hovering over the splitter
        // leaves FPaneGrip at its earlier value. Both tests come before the animation check, so
        // the pane answers even while a zoom is running.
        if (FSplitter.Contains(pt.x(), pt.y())) {
            FMode = 6;
            setCursor(Qt::SplitVCursor);
            return;
        }
        // No hit test is made here: the grip is the one that the last idle move in mouseMoveEvent
        // found. FLast is the base from which DragPane measures the first step.
        if (FPaneGrip != 0) {
            FMode = 7;
            setCursor(GripCursor(FPaneGrip));
            FLast = pt;
            return;
        }
    }
    // FRange changes with each animation step, so a press in the plot is dropped until the view
    // has arrived.
    if (Animating())
        return;
    const TPlotGeometry g = Geometry();
    const int channel = g.XToChannel(pt.x());
    const Qt::KeyboardModifiers mods = Event->modifiers();
    // The test for mode 0 keeps a press on a range handle out of this block: hovering has already
    // set mode 9 or 10, which is dealt with further down.
    if (Event->button() == Qt::LeftButton && FPlot.Contains(pt.x(), pt.y()) && FMode == 0) {
        // The marker's grab area goes before the modifiers, so a Ctrl or Shift press on the marker
        // drags it and neither draws a zone nor pans.
        if (FMarkerGrab.containsPoint(pt, Qt::OddEvenFill)) {
            FMode = 5;
            FLast = pt;
        } else if (mods & Qt::ControlModifier) {
            FMode = 1;
            int idx = -1;
            ZoneSelect(pt, channel, idx, ssStart);
            bool needRedraw = false;
            // The mode may have returned to 0 (a start outside the processing range).
            emit zoneSelect(channel, ssStart, idx, &needRedraw);
        } else if (mods & Qt::ShiftModifier) {
            FMode = 3;
            FLast = pt;
        } else if (mods == Qt::NoModifier) {
            FMode = 2;
            SetMarker(channel);
            // The anchor snaps to the x of its channel, not to the pixel pressed. With FullSelect
            // the rectangle runs over the plot's whole height, and the pointer's y is ignored.
            FRectA = QPoint(g.ChannelToX(channel), FSettings.FullSelect ? FPlot.Top + 1 : pt.y());
            FRectB = FRectA;
            FRectShown = false;
            update();
        }
    }
    if (!FSpectrum)
        return;
    // A press with Alt alone matches none of the modifier branches above, so the mode is still 0
    // here. The drag itself waits for the third move.
    if (FMode == 0 && (mods & Qt::AltModifier)) {
        FAltPeak = FSpectrum->NearestPeak(g.XToFractionalChannel(pt.x()));
        if (FAltPeak >= 0 || (FSettings.DragAllPeaks && FSpectrum->PeakCount() > 0))
            FMode = 4;
    } else if ((FMode == 9 || FMode == 10) && Event->button() == Qt::LeftButton) {
        // DragRangeHandle measures its shift from this point. The mode was already set by
        // hovering.
        FLast = pt;
    } else if (FMode == 2 && FSpectrum->PeakCount() > 0) {
        SetActivePeak(FSpectrum->NearestPeak(FMarker)); // peaks lie at channel numbers
    }
}

void TSpectrumView::mouseMoveEvent(QMouseEvent* Event)
{
    ForgetIfGone();
    const QPoint pt = Event->position().toPoint();
    if (FMode == 3 || FMode == 4)
        ++FMoves;
    const TPlotGeometry g = Geometry();
    switch (FMode) {
    case 1: {
        const int channel = g.XToChannel(pt.x());
        int idx = -1;
        ZoneSelect(pt, channel, idx, ssMove);
        MarkDirty();
        // The slot gets a pointer to this local and may clear it to prevent the repaint. That
        // works only with a slot that runs before emit returns, so not over a queued connection.
        bool needRedraw = true;
        emit zoneSelect(channel, ssMove, idx, &needRedraw);
        if (needRedraw)
            PaintNow();
        return;
    }
    case 2: {
        // The right and bottom of a plot rectangle lie one past its last pixel, hence the - 1. The
        // corner stays in the plot even when the pointer leaves it.
        const QPoint c(std::clamp(pt.x(), FPlot.Left, FPlot.Right - 1), std::clamp(pt.y(), FPlot.Top, FPlot.Bottom - 1));
        FRectB = QPoint(c.x(), FSettings.FullSelect ? FPlot.Bottom - 1 : c.y());
        // Only a rectangle with some width is shown, and the release zooms only if it was shown. A
        // plain click therefore just places the marker.
        FRectShown = FRectB.x() != FRectA.x();
        // The marker follows the middle of the rectangle: edges at x 100 and 301 put it at the
        // channel under pixel 200.
        FMarker = g.XToChannel((FRectA.x() + FRectB.x()) / 2);
        FMarkerFractional = false;
        update();
        if (FSpectrum) {
            // The record starts at the anchor's channel and ends at the moving edge, but its
            // counts are those at the marker in the middle.
            TMarkerStatusRec s;
            FillMarkerStatus(s, g.XToChannel(FRectA.x()), 0, false);
            s.Counts = static_cast<std::int32_t>(std::lround(ChannelValue(FMarker)));
            s.IsRange = true;
            s.EndChannel = g.XToChannel(FRectB.x());
            s.EndEnergy = ChannelToUnit(xuEnergy, s.EndChannel);
            emit markerChange(s);
        }
        return;
    }
    case 3:
        // FLast is still the point of the press at the third move, so the first pan step makes up
        // for the two moves that were held back.
        if (FMoves >= 3)
            PanBy(pt);
        return;
    case 4:
        if (FMoves >= 3) {
            // The drag runs its own event loop until the drop, so the mode goes back to idle first
            // and does not depend on a release reaching this view.
            FMode = 0;
            StartPeakDrag();
        }
        return;
    case 5: {
        // The marker can't be dragged out of the visible range or past the last channel. With
        // Shift it stops at fractions of a channel, without it at whole ones.
        const double lo = std::nearbyint(FRange.XMin);
        const double hi = std::min(std::nearbyint(FRange.XMax), static_cast<double>(ChannelCount()));
        if (Event->modifiers() & Qt::ShiftModifier)
            SetMarkerPosition(std::clamp(g.XToFractionalChannel(pt.x()), lo, hi));
        else {
            FMarkerFractional = true; // SetMarker fires for a whole-channel marker at any channel
            SetMarker(static_cast<int>(std::clamp<double>(g.XToChannel(pt.x()), lo, hi)));
        }
        return;
    }
    case 6:
        // The height is kept as a share of the widget, so it follows a resize. In a view 600 high,
        // y = 150 gives 0.25, while y = 30 would give 0.05 and is raised to 0.1.
        FSettings.PaneHeight = std::clamp(height() > 0 ? double(pt.y()) / height() : 0.25, 0.1, 0.5);
        RebuildBackground();
        PaintNow();
        return;
    case 7:
        DragPane(pt);
        return;
    case 9:
    case 10: {
        const bool first = FMode == 9;
        // Hovering alone enters these modes, so they also see moves with no button down. Such
        // moves only check whether the pointer has left the handle, which ends the mode.
        if (Event->buttons() & Qt::LeftButton) {
            DragRangeHandle(pt, first);
        } else if (!PolygonContains(first ? FFirstHandle : FLastHandle, pt.x(), pt.y())) {
            FMode = 0;
            FRedrawTimer.start();
        }
        return;
    }
    default:
        break;
    }
    // Idle: hover over the processing range's handles and the pane.
    if (FSpectrum && FMode == 0) {
        if (PolygonContains(FFirstHandle, pt.x(), pt.y())) {
            FMode = 9;
            FRedrawTimer.start();
            return;
        }
        if (PolygonContains(FLastHandle, pt.x(), pt.y())) {
            FMode = 10;
            FRedrawTimer.start();
            return;
        }
    }
    if (FSettings.ShowPane && FMode == 0) {
        if (FSplitter.Contains(pt.x(), pt.y())) {
            setCursor(Qt::SplitVCursor);
        } else if (FPanePlot.Contains(pt.x() + 1, pt.y())) {
            // QRect's right and bottom are the last pixels inside, while TPlotRect's lie one past
            // them: a view over pixels 10 to 49 becomes 10 to 50.
            const TPlotRect view{FPaneView.left(), FPaneView.top(), FPaneView.right() + 1, FPaneView.bottom() + 1};
            FPaneGrip = RectHitTest(view, pt.x(), pt.y(), 4);
            setCursor(GripCursor(FPaneGrip));
        } else {
            // Clearing the grip matters for the next press, which would otherwise start a pane
            // drag from outside the pane.
            FPaneGrip = 0;
            setCursor(Qt::ArrowCursor);
        }
    }
}

void TSpectrumView::mouseReleaseEvent(QMouseEvent* Event)
{
    ForgetIfGone();
    const QPoint pt = Event->position().toPoint();
    const TPlotGeometry g = Geometry();
    // FMode may change on the way, so the tests after the switch use this copy.
    const int mode = FMode;
    switch (mode) {
    case 1: {
        // The mode ends before the zone work and the signal, so slots called from them find the
        // view idle.
        FMode = 0;
        const int channel = g.XToChannel(pt.x());
        int idx = -1;
        ZoneSelect(pt, channel, idx, ssEnd);
        MarkDirty();
        bool needRedraw = true;
        emit zoneSelect(channel, ssEnd, idx, &needRedraw);
        if (needRedraw)
            PaintNow();
        break;
    }
    case 2:
        // Releasing any button removes the rectangle, but only the left one zooms to it.
        if (FRectShown) {
            FRectShown = false;
            update();
            if (Event->button() == Qt::LeftButton)
                ApplyZoomRect(FRectA, FRectB);
        }
        break;
    case 3:
        // A Shift-click that did not become a pan places the marker at the exact fraction of a
        // channel under the pointer.
        if (FMoves < 3) {
            FMarkerPos = g.XToFractionalChannel(pt.x());
            FMarker = static_cast<int>(std::nearbyint(FMarkerPos));
            FMarkerFractional = true;
            update();
        } else {
            // The whole plot as a rectangle spans the channels already in view, so what this
            // brings after a pan is a fresh fit of the y range under FullSelect and AutoScale.
            ApplyZoomRect(QPoint(FPlot.Left, FPlot.Top), QPoint(FPlot.Right, FPlot.Bottom));
        }
        break;
    case 6:
        setCursor(Qt::ArrowCursor);
        break;
    case 7:
        FPaneGrip = 0;
        setCursor(Qt::ArrowCursor);
        FPaneDragging = false;
        break;
    default:
        break;
    }
    if (FSpectrum) {
        if (mode == 2 || mode == 3)
            FireMarker();
        if ((mode == 9 && !PolygonContains(FFirstHandle, pt.x(), pt.y())) ||
            (mode == 10 && !PolygonContains(FLastHandle, pt.x(), pt.y())))
            FRedrawTimer.start();
    }
    // This also ends modes 9 and 10 when the pointer is still on the handle; the next move finds
    // the handle again and restores the mode.
    FMode = 0;
    // ApplyZoomRect may just have started an animation. The flag then stays set until
    // AnimationStep shows the last frame.
    FZoomBusy = Animating();
}

// ---- zoom rectangle, pan, pane, handles

void TSpectrumView::ApplyZoomRect(QPoint A, QPoint B)
{
    if (A.x() == B.x() || A.y() == B.y() || !FSpectrum)
        return;
    const int x1 = std::min(A.x(), B.x()), x2 = std::max(A.x(), B.x());
    const int y1 = std::min(A.y(), B.y()), y2 = std::max(A.y(), B.y());
    const TPlotGeometry g = Geometry();
    const double cpp = g.ChannelsPerPixel();
    TViewRange r;
    // With XMin 100, the plot's left at 50 and 0.5 channels a pixel, x from 90 to 250 gives
    // channels 120 to 200.
    r.XMin = FRange.XMin + (x1 - FPlot.Left) * cpp;
    r.XMax = FRange.XMin + (x2 - FPlot.Left) * cpp;
    const int from = static_cast<int>(std::nearbyint(r.XMin)), to = static_cast<int>(std::nearbyint(r.XMax));
    const double mx = RangeMax(from, to);
    double mn = RangeMin(from, to);
    // FullSelect brings the base line into view: a lowest value of 40 gives 0, while a negative
    // one is kept.
    if (FSettings.FullSelect && mn > 0)
        mn = 0;
    r.YMin = FSettings.FullSelect ? mn : g.YToCount(y2);
    // AutoScale leaves a tenth free above the highest value: 1000 counts give a top of 1100.
    // Pixels grow downwards, so the smaller y1 is the upper limit otherwise.
    r.YMax = FSettings.AutoScale && mx > 0 ? 1.1 * mx : g.YToCount(y1);
    // A rectangle of 8 channels or fewer leaves the view as it was.
    if (r.XMax - r.XMin > 8)
        ZoomTo(r);
}

void TSpectrumView::PanBy(QPoint Point)
{
    if (!FSpectrum)
        return;
    const TPlotGeometry g = Geometry();
    const int dx = Point.x() - FLast.x();
    const int dy = FLast.y() - Point.y();
    TViewRange r = FRange;
    r.XMin = std::max(1.0, r.XMin - dx * g.ChannelsPerPixel());
    r.XMax = std::min(XEnd(), r.XMax - dx * g.ChannelsPerPixel());
    // On a log scale a pixel is a fixed step of the logarithm, not of the counts, so both limits
    // are shifted there and turned back into counts.
    if (FSettings.ScaleType == stLog) {
        r.YMax = SignedPow10(SignedLog10(r.YMax) - dy * g.LogUnitsPerPixel());
        r.YMin = SignedPow10(SignedLog10(r.YMin) - dy * g.LogUnitsPerPixel());
    } else {
        r.YMax -= dy * g.CountsPerPixel();
        r.YMin -= dy * g.CountsPerPixel();
    }
    r.YMax = std::min(r.YMax, FSpectrum->MaxCount() * FHeadroom);
    r.YMin = std::max(r.YMin, 0.0);
    // Set before the check below, so a refused step is not added to the next one.
    FLast = Point;
    if (r.XMax - r.XMin <= 0 || r.YMax - r.YMin <= 0)
        return;
    FRange = r;
    MarkDirty();
    VisChanged();
    PaintNow();
}

void TSpectrumView::DragPane(QPoint Point)
{
    if (!FSpectrum || FPanePlot.Width() <= 1 || FPanePlot.Height() <= 1)
        return;
    const TPlotRect& pp = FPanePlot;
    QRect r = FPaneView;
    // Set when the moved rectangle is stopped at the pane's border. That axis then keeps its
    // present range, and none is worked out from the pushed-back rectangle.
    bool holdX = false, holdY = false;
    if (FPaneGrip == 1) {
        r.translate(Point - FLast);
        if (r.left() < pp.Left) {
            r.moveLeft(pp.Left);
            holdX = true;
        } else if (r.right() > pp.Right - 1) {
            r.moveRight(pp.Right - 1);
            holdX = true;
        }
        if (r.top() < pp.Top) {
            r.moveTop(pp.Top);
            holdY = true;
        } else if (r.bottom() > pp.Bottom - 1) {
            r.moveBottom(pp.Bottom - 1);
            holdY = true;
        }
    } else {
        int l = r.left(), rt = r.right(), t = r.top(), b = r.bottom();
        const int x = std::clamp(Point.x(), pp.Left, pp.Right - 1);
        const int y = std::clamp(Point.y(), pp.Top, pp.Bottom - 1);
        // A corner grip passes two of these tests and moves two edges: 9 moves the left and the
        // top.
        if (FPaneGrip == 9 || FPaneGrip == 8 || FPaneGrip == 7)
            l = x;
        if (FPaneGrip == 3 || FPaneGrip == 4 || FPaneGrip == 5)
            rt = x;
        if (FPaneGrip == 9 || FPaneGrip == 2 || FPaneGrip == 3)
            t = y;
        if (FPaneGrip == 7 || FPaneGrip == 6 || FPaneGrip == 5)
            b = y;
        // An edge dragged past the opposite one: they change places and the grip follows.
        if (l > rt) {
            std::swap(l, rt);
            FPaneGrip = MirrorGripHorizontally(FPaneGrip);
        }
        if (t > b) {
            std::swap(t, b);
            FPaneGrip = MirrorGripVertically(FPaneGrip);
        }
        r = QRect(QPoint(l, t), QPoint(rt, b));
    }
    FPaneView = r;
    const TPlotGeometry pg = PaneGeometry();
    TViewRange v = FRange;
    const double cpp = pg.ChannelsPerPixel();
    if (!holdX) {
        v.XMin = pg.Range().XMin + (r.left() - pp.Left) * cpp;
        v.XMax = pg.Range().XMin + (r.right() - pp.Left) * cpp;
    }
    if (!holdY) {
        v.YMax = pg.YToCount(r.top());
        v.YMin = std::max(pg.YToCount(r.bottom()), FSpectrum->MinCount());
    }
    // At least 10 counts stay in view, and the limit that gives way depends on the pointer's
    // direction. With 100 to 104, moving up gives 94 to 104, otherwise 100 to 110.
    if (v.YMax - v.YMin < 10) {
        if (Point.y() < FLast.y())
            v.YMin = v.YMax - 10;
        else
            v.YMax = v.YMin + 10;
    }
    // The same for channels, with at least 8 in view: moving left pushes the right limit out,
    // otherwise the left one gives way.
    if (v.XMax - v.XMin < 8) {
        if (Point.x() < FLast.x())
            v.XMax = v.XMin + 8;
        else
            v.XMin = v.XMax - 8;
    }
    FPaneDragging = true;
    FRange = v;
    MarkDirty();
    VisChanged();
    PaintNow();
    // This has to come last, because the direction tests above compare the pointer with the
    // previous point.
    FLast = Point;
}

void TSpectrumView::DragRangeHandle(QPoint Point, bool First)
{
    if (!FSpectrum)
        return;
    const double cpp = Geometry().ChannelsPerPixel();
    // At 0.2 channels a pixel, two pixels make 0.4 and round to 0; the third makes 0.6 and moves
    // the edge by one channel.
    const int delta = static_cast<int>(std::nearbyint((Point.x() - FLast.x()) * cpp));
    // Slow moves add up: the point is kept until it has moved the edge by a channel.
    if (delta == 0)
        return;
    FLast = Point;
    const int lastIndex = FSpectrum->Size() - 1;
    const TClEnergy& cal = FSpectrum->EnCLbr();
    if (First) {
        const int low = std::clamp(cal.ClBeg(), 0, lastIndex);
        // The two edges stay at least 16 channels apart: with the end at 140, a begin of 100 moved
        // by 50 stops at 124. The calibration's lower limit is applied last and so wins over that
        // distance.
        const int v = std::max(std::min(FSpectrum->ChBegin() + delta, FSpectrum->ChEnd() - 16), low);
        if (v != FSpectrum->ChBegin())
            FSpectrum->SetChBegin(v);
    } else {
        // A calibration end of zero or less sets no limit, and the spectrum's last index is used
        // instead.
        const int high = cal.ClEnd() > 0 ? std::min(cal.ClEnd(), lastIndex) : lastIndex;
        const int v = std::min(std::max(FSpectrum->ChEnd() + delta, FSpectrum->ChBegin() + 16), high);
        if (v != FSpectrum->ChEnd())
            FSpectrum->SetChEnd(v);
    }
    MarkDirty();
    PaintNow();
}

// ---- zone drawing and editing

void TSpectrumView::ZoneSelect(QPoint Point, int Channel, int& Idx, TZoneSelectState State)
{
    Idx = -1;
    if (!FSpectrum || FSpectrum->Locked()) {
        MarkDirty();
        update();
        return;
    }
    TZonesList& zones = FSpectrum->Zones();
    // Under ftAllSpectrum neighbouring zones share their edges, so one drag has to move two zones
    // and the refit covers them all.
    const bool joined = zones.FitType() == ftAllSpectrum;
    const int lo = FSpectrum->ChBegin(), hi = FSpectrum->ChEnd();
    // Channel is one higher than the index the zones use: channel 101 is index 100. The index is
    // then held within the processing range.
    const int c = std::clamp(Channel - 1, lo, hi);
    // Kind 3 is a zone's left edge, any other its right. The value is fixed for this call, so a
    // change of FEditKind in moveEdges takes effect at the next move.
    const TZoneEdge edge = FEditKind == 3 ? zeLeft : zeRight;
    // Moves the edited edge (two shared edges of joined zones) to c, dropping a zone squeezed to
    // two channels or fewer.
    const auto moveEdges = [&] {
        if (!FEditZone)
            return;
        if (!FEditNeighbour) {
            FEditZone->ChangeZone(c, edge);
            FEditZone->CheckZone();
            return;
        }
        FEditZone->ChangeZone(c, edge);
        FEditNeighbour->ChangeZone(c, edge == zeLeft ? zeRight : zeLeft);
        // Both ends belong to the zone: 100 to 101 makes two channels and is dropped, 100 to 102
        // is kept.
        const auto narrow = [](const TZone* z) { return z->ChEnd() - z->ChBegin() + 1 <= 2; };
        if (narrow(FEditZone)) {
            TZone* gone = FEditZone;
            // The next zone on the same side takes over the shared edge. It is looked up before
            // RemoveZone, while the narrow zone is still in the list to search from.
            TZone* next = edge == zeLeft ? zones.NearestRightZone(gone) : zones.NearestLeftZone(gone);
            zones.RemoveZone(gone);
            FEditZone = next;
        } else if (narrow(FEditNeighbour)) {
            TZone* gone = FEditNeighbour;
            TZone* next = edge == zeLeft ? zones.NearestLeftZone(gone) : zones.NearestRightZone(gone);
            zones.RemoveZone(gone);
            FEditNeighbour = next;
        }
        // Without a zone beyond the removed one the other zone's edge goes on alone.
        if (!FEditZone && FEditNeighbour) {
            FEditZone = FEditNeighbour;
            FEditNeighbour = nullptr;
            // The remaining zone lies on the other side of the edge, so what was a left edge for
            // one is the right edge for the other.
            FEditKind = FEditKind == 3 ? 4 : 3;
        }
        for (TZone* z : {FEditZone, FEditNeighbour})
            if (z)
                z->CheckZone();
    };
    // Exceptions must not pass through Qt's event handling, so whatever the model throws is caught
    // here.
    try {
        switch (State) {
        case ssStart: {
            FNewZoneA = FNewZoneB = -1;
            FEditZone = FEditNeighbour = nullptr;
            FEditKind = 0;
            if (Channel - 1 < lo || Channel - 1 > hi) {
                FMode = 0;
                break;
            }
            int kind = 0;
            const int id = HitEdgeFlag(Point, kind);
            TZone* z = id >= 0 ? zones.GetZoneById(id) : nullptr;
            if (!z) {
                // Joined zones can only have their edges moved. Elsewhere a press away from an
                // edge flag starts a new zone.
                if (joined)
                    FMode = 0;
                else
                    FNewZoneA = FNewZoneB = Channel - 1;
                break;
            }
            FEditZone = z;
            FEditKind = kind;
            Idx = id;
            if (joined)
                FEditNeighbour = kind == 3 ? zones.NearestLeftZone(z) : zones.NearestRightZone(z);
            break;
        }
        case ssMove:
            if (FEditZone) {
                moveEdges();
                // moveEdges may have replaced the zone or left none, so the id is read afterwards.
                Idx = FEditZone ? FEditZone->ZoneId() : -1;
            } else if (FNewZoneA >= 0) {
                FNewZoneB = c;
            }
            break;
        case ssEnd:
            if (FEditZone) {
                moveEdges();
                // Taken after the last move, which may itself have removed a zone and put another
                // in its place.
                TZone* edited = FEditZone;
                {
                    TWaitCursor wait;
                    if (joined)
                        FSpectrum->FitAllZones(false);
                    else if (edited)
                        zones.RearrangeZones(edited, FSettings.MergeZones, true, true);
                }
                // The joint fit may have made its zones anew: only a zone still listed is kept.
                if (edited && zones.IndexOfZone(edited) < 0)
                    edited = nullptr;
                SetZoneUnderWork(edited);
                Idx = edited ? edited->ZoneId() : -1;
            } else if (FNewZoneA >= 0) {
                // The zone may be drawn in either direction. If both ends fall on one index, no
                // zone is made, so a Ctrl-click adds nothing.
                const int a = std::min(FNewZoneA, c), b = std::max(FNewZoneA, c);
                FNewZoneA = FNewZoneB = -1;
                std::unique_ptr<TZone> created = b > a ? FSpectrum->CreateZone(a, b) : nullptr;
                if (created) {
                    // The list takes ownership, and the plain pointer serves for the steps that
                    // follow.
                    TZone* z = FSpectrum->AddZone(std::move(created), false);
                    z->UpdateZonePeaks();
                    z->CheckZone();
                    {
                        TWaitCursor wait;
                        zones.RearrangeZones(z, FSettings.MergeZones, true, true);
                    }
                    if (auto* scd = dynamic_cast<TSCDZone*>(z))
                        scd->UpdateStep();
                    SetZoneUnderWork(z);
                }
            }
            // These pointers don't own their zones, so they are not kept beyond the gesture.
            FEditZone = FEditNeighbour = nullptr;
            FEditKind = 0;
            break;
        }
    } catch (const std::exception& e) {
        // The model refused the edit: the gesture ends and the host is told why.
        FNewZoneA = FNewZoneB = -1;
        FEditZone = FEditNeighbour = nullptr;
        FMode = 0;
        emit error(QString::fromUtf8(e.what()));
    }
    MarkDirty();
    update();
}

// ---- peak drag

void TSpectrumView::StartPeakDrag()
{
    if (!FSpectrum)
        return;
    // The drag carries copies, which exist only until exec returns. Changes to the spectrum's own
    // peaks meanwhile don't reach them.
    FDragPeaks = std::make_unique<TPeaksList>();
    if (FSettings.DragAllPeaks) {
        for (int i = 0; i < FSpectrum->PeakCount(); ++i)
            FDragPeaks->Add(TPeak::Copy(*FSpectrum->GetPeak(i)));
    } else if (FAltPeak >= 0 && FAltPeak < FSpectrum->PeakCount()) {
        FDragPeaks->Add(TPeak::Copy(*FSpectrum->GetPeak(FAltPeak)));
    }
    if (FDragPeaks->Count() == 0) {
        FDragPeaks.reset();
        return;
    }
    // One line per peak, padded to the longest: "Ch:" channel " E:" energy.
    QStringList lines;
    int longest = 0;
    for (int i = 0; i < FDragPeaks->Count(); ++i) {
        const TPeak* p = FDragPeaks->Peak(i);
        // The format pads each number to five places on the right, so 7.5 becomes "7.50" and a
        // space. With the fixed-width font this keeps short values in line.
        lines << QStringLiteral("Ch:") + QString::asprintf("%-5.2f", p->Channel) + QStringLiteral(" E:") +
                     QString::asprintf("%-5.2f", p->Energy);
        longest = std::max(longest, static_cast<int>(lines.back().size()));
    }
    for (QString& l : lines)
        l = l.leftJustified(longest);
    const QString text = lines.join(QLatin1Char('\n'));
    QFont f(QStringLiteral("Courier"), 8);
    f.setStyleHint(QFont::TypeWriter);
    const QFontMetrics fm(f);
    const QSize size = fm.size(0, text);
    QPixmap image(size.expandedTo(QSize(1, 1)));
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the drag.
        QPainter p(&image);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRect(QPoint(0, 0), size), 0, text);
    }
    // The drag takes over the mime data, and Qt disposes of the drag object itself, so nothing is
    // deleted here. The call to exec returns only after the drop or a cancel.
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setText(text);
    drag->setMimeData(mime);
    drag->setPixmap(image);
    drag->setHotSpot(QPoint(0, 0));
    drag->exec(Qt::CopyAction);
    FDragPeaks.reset();
}

// ---- zoom animation

void TSpectrumView::AnimationStep()
{
    if (!FAnimation) {
        FAnimationTimer.stop();
        return;
    }
    // The clock covers the frame's update and painting, and that time decides how far the next
    // step goes. Slow painting thus gives fewer, larger steps and not a longer zoom.
    QElapsedTimer clock;
    clock.start();
    bool last = false;
    FRange = FAnimation->NextFrame(last);
    VisChanged();
    MarkDirty();
    PaintNow();
    if (last) {
        // This frees FAnimation, so the function must return before the Advance below.
        StopAnimation();
        FZoomBusy = false;
        return;
    }
    // At least a millisecond a step, so that an invisible view still arrives.
    FAnimation->Advance(std::max(1.0, static_cast<double>(clock.nsecsElapsed()) / 1e6));
}

void TSpectrumView::StopAnimation()
{
    // Harmless when no animation is running: stopping an idle timer and resetting an empty pointer
    // do nothing.
    FAnimationTimer.stop();
    FAnimation.reset();
}
