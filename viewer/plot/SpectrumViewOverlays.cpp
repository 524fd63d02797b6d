// What the spectrum plot draws over the counts: fitted zone curves, zone edge flags, peak lines
// with the active peak's arrow and the peak labels, the processing-range bar with its handles, and
// model curves.

#include "PlotColors.h"
#include "SpectrumView.h"

#include "LSpectrum.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// The light and dark pairs are the top and bottom colours of the thin strips in
// DrawProcessingRange: red beside the processed channels, green over them. Dark red at alpha 88
// also shades the plot below the red strips.
const QColor kLightRed(251, 109, 89);
const QColor kDarkRed(202, 29, 4);
const QColor kLightGreen(132, 234, 111);
const QColor kDarkGreen(26, 87, 13);

// Catmull-Rom point of segment Seg (between points Seg and Seg + 1 of the padded list) at t.
QPoint CatmullRomPoint(const std::vector<QPoint>& P, std::size_t Seg, double t)
{
    // Seg must be at least 1 and Seg + 2 a valid index, because the points on either side of the
    // segment shape its ends.
    const QPoint& p0 = P[Seg - 1];
    const QPoint& p1 = P[Seg];
    const QPoint& p2 = P[Seg + 1];
    const QPoint& p3 = P[Seg + 2];
    const double t2 = t * t, t3 = t2 * t;
    // The weights give exactly p1 at t = 0 and p2 at t = 1, so neighbouring segments meet. At t =
    // 0.5 they are -0.0625, 0.5625, 0.5625 and -0.0625.
    const auto c = [&](double a, double b, double cc, double d) {
        return 0.5 * ((-t3 + 2 * t2 - t) * a + (3 * t3 - 5 * t2 + 2) * b + (-3 * t3 + 4 * t2 + t) * cc + (t3 - t2) * d);
    };
    // floor(v + 0.5) rounds to the nearest pixel on both sides of zero, -2.6 to -3, where a bare
    // cast would cut toward zero.
    return QPoint(static_cast<int>(std::floor(c(p0.x(), p1.x(), p2.x(), p3.x()) + 0.5)),
                  static_cast<int>(std::floor(c(p0.y(), p1.y(), p2.y(), p3.y()) + 0.5)));
}

// The polyline through the points smoothed with N steps per segment: (count - 1) * N + 1 points.
QPolygon SmoothPolyline(const QPolygon& In, int N)
{
    if (In.size() < 2)
        return In;
    std::vector<QPoint> p;
    p.reserve(static_cast<std::size_t>(In.size()) + 2);
    // Both end points are entered twice, so that the first and last segments also have a neighbour
    // on their outer side.
    p.push_back(In.front());
    for (const QPoint& q : In)
        p.push_back(q);
    p.push_back(In.back());
    QPolygon out;
    out << In.front();
    // k starts at 1 because a segment's k = 0 point is the one written last. Three points with N =
    // 3 pad to five, run seg 1 and 2, and give 1 + 2 * 3 = 7 points.
    for (std::size_t seg = 1; seg + 2 < p.size(); ++seg)
        for (int k = 1; k <= N; ++k)
            out << CatmullRomPoint(p, seg, static_cast<double>(k) / N);
    return out;
}

// A cubic Bezier chain: every third point on the curve, the two between as control points.
QPainterPath BezierChain(const std::vector<QPointF>& Pts)
{
    QPainterPath path;
    if (Pts.empty())
        return path;
    path.moveTo(Pts[0]);
    std::size_t i = 1;
    // Seven points make two cubics, from i = 1 and i = 4. What a count other than 3n + 1 leaves
    // over is joined by straight lines.
    for (; i + 2 < Pts.size(); i += 3)
        path.cubicTo(Pts[i], Pts[i + 1], Pts[i + 2]);
    for (; i < Pts.size(); ++i)
        path.lineTo(Pts[i]);
    return path;
}

} // namespace

// Samples the fitted model of each zone that touches the view and strokes it as a path. A zone may
// reach past the view; the clip set in Render cuts it there.
void TSpectrumView::DrawFits(QPainter& P, const TPlotGeometry& G)
{
    if (!FSpectrum || FSpectrum->PeakCount() == 0)
        return;
    const TZonesList& zones = FSpectrum->Zones();
    P.save();
    P.setRenderHint(QPainter::Antialiasing, true);
    P.setBrush(Qt::NoBrush);
    std::vector<QPointF> total, background;
    for (int i = 0; i < zones.ZonesCount(); ++i) {
        const TZone* z = zones.GetZone(i);
        // Zone ends are channel indices, the view is in channel numbers, hence the + 1. A zone
        // with ChEnd 119 ends at channel 120: it is kept while XMin is 120 and skipped at 121.
        if (!z->DoneFitting() || z->ChEnd() + 1 < FRange.XMin || z->ChBegin() + 1 > FRange.XMax)
            continue;
        total.clear();
        background.clear();
        const int length = z->ChEnd() - z->ChBegin();
        const double cpp = G.ChannelsPerPixel();
        // t counts channels from the zone's first index. The step belongs to the background curve,
        // and the total is that same sum with the peaks on top.
        const auto sample = [&](double t) {
            const double x = G.ChannelToX(z->ChBegin() + t + 1);
            const double bg = z->BackgroundModel(t) + z->StepModel(t);
            total.emplace_back(x, G.CountToY(bg + z->PeaksModel(t)));
            background.emplace_back(x, G.CountToY(bg));
        };
        if (cpp <= 1.0 / 3) {
            // Thirds of a channel, drawn as a Bezier chain through the whole channels.
            for (int j = 0; j <= 3 * length; ++j)
                sample(j / 3 + (j % 3 == 0 ? 0.0 : j % 3 == 1 ? 0.33 : 0.66));
        } else {
            // More than a third of a channel per pixel: one sample per pixel column is all that
            // shows, whatever the number of channels.
            const int n = std::max(1, static_cast<int>(std::ceil(length / cpp)));
            for (int j = 0; j <= n; ++j)
                sample(std::min(static_cast<double>(length), j * cpp));
        }
        // The test must match the one that chose the sampling above, since the Bezier chain reads
        // two of every three points as control points.
        const auto curve = [&](const std::vector<QPointF>& pts) {
            if (cpp <= 1.0 / 3)
                return BezierChain(pts);
            QPainterPath path;
            path.addPolygon(QPolygonF(QList<QPointF>(pts.begin(), pts.end())));
            return path;
        };
        P.setPen(QPen(Qt::red, 2));
        P.drawPath(curve(total));
        if (FSettings.ShowBackground) {
            P.setPen(QPen(Qt::blue, 2));
            P.drawPath(curve(background));
        }
    }
    P.restore();
}

// Draws the flags and appends an entry per zone to FEdges, which HitEdgeFlag searches later.
// DrawSpectrum empties the list just before the call and has already made sure that FSpectrum is
// set.
void TSpectrumView::DrawZoneEdges(QPainter& P, const TPlotGeometry& G)
{
    const TZonesList& zones = FSpectrum->Zones();
    const QColor colour = ToQColor(FSettings.ZonesColor);
    P.save();
    P.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < zones.ZonesCount(); ++i) {
        TZone* z = zones.GetZone(i);
        if (z->Data().empty())
            continue;
        TEdgeFlags e;
        e.Zone = z;
        e.ZoneId = z->ZoneId();
        // The flags stand at the height of the counts in the zone's first and last channels, which
        // is why a zone without data is passed over.
        const double first = z->Data().front(), last = z->Data().back();
        e.LeftShown = z->ChBegin() + 1 >= FRange.XMin && z->ChBegin() + 1 <= FRange.XMax && first <= FRange.YMax;
        e.RightShown = z->ChEnd() + 1 <= FRange.XMax && z->ChEnd() + 1 >= FRange.XMin && last >= FRange.YMin;
        if (!e.LeftShown && !e.RightShown)
            continue;
        e.Left = QPoint(G.ChannelToX(z->ChBegin() + 1), G.CountToY(first));
        e.Right = QPoint(G.ChannelToX(z->ChEnd() + 1), G.CountToY(last));
        for (int side = 0; side < 2; ++side) {
            const bool left = side == 0;
            if (left ? !e.LeftShown : !e.RightShown)
                continue;
            const QPoint at = left ? e.Left : e.Right;
            QPainterPath flag;
            flag.addPolygon(ZoneFlagPolygon(at.x(), at.y(), left));
            flag.closeSubpath();
            const TPlotRect sq = ZoneFlagInnerSquare(at.x(), at.y(), left);
            // Cutting the inner square out of the flag leaves a hole through which the spectrum
            // stays visible.
            QPainterPath inner;
            inner.addRect(sq.Left, sq.Top, sq.Width(), sq.Height());
            P.fillPath(flag.subtracted(inner), colour);
        }
        // Both positions are stored even if one side is hidden; LeftShown and RightShown tell
        // which of them was drawn.
        FEdges.push_back(e);
    }
    P.restore();
}

// Returns the id of the zone whose flag lies under the point, with Kind 3 for a left flag and 4
// for a right one, or -1 with Kind 0. Where flags overlap, the earlier zone wins, and its left
// flag before its right.
int TSpectrumView::HitEdgeFlag(QPoint Point, int& Kind) const
{
    for (const TEdgeFlags& e : FEdges) {
        if (e.LeftShown && HitZoneFlag(e.Left.x(), e.Left.y(), true, Point.x(), Point.y())) {
            Kind = 3;
            return e.ZoneId;
        }
        if (e.RightShown && HitZoneFlag(e.Right.x(), e.Right.y(), false, Point.x(), Point.y())) {
            Kind = 4;
            return e.ZoneId;
        }
    }
    Kind = 0;
    return -1;
}

// The height, in counts, at which the peak's line ends: the fitted model's value if the peak has a
// fitted zone, otherwise a straight-line interpolation of the counts.
double TSpectrumView::PeakTop(const TPeak& Peak) const
{
    if (!Peak.Zones().empty()) {
        const TZone* z = FSpectrum->Zones().GetZoneById(Peak.ZoneIdx);
        if (z && z->DoneFitting()) {
            // The zone's model runs over index positions from its first index; the peak's line
            // stands on index Channel - 1.
            const double t = Peak.Channel - 1 - z->ChBegin();
            return z->BackgroundModel(t) + z->PeaksModel(t) + z->StepModel(t);
        }
    }
    // The counts of the channel numbers about the peak's position (index = number - 1).
    const double c = Peak.Channel;
    // For position 105.4, n is 105: a is channel 105 (index 104), b is channel 106 (index 105),
    // and the result is a + 0.4 * (b - a).
    const int n = static_cast<int>(std::floor(c));
    const double a = FSpectrum->GetChannel(n - 1);
    const double b = FSpectrum->GetChannel(n);
    return a + (b - a) * (c - n);
}

// Draws the peak lines and keeps FHints in step with them. On a requested rebuild the hints are
// cleared and made anew; otherwise they are marked stale first, updated in the loop and swept
// after it, so the order of these calls matters.
void TSpectrumView::DrawPeaks(QPainter& P, const TPlotGeometry& G)
{
    const bool rebuild = FHints.RebuildRequested();
    if (rebuild)
        FHints.Clear();
    else
        FHints.MarkAllStale();
    const int count = FSpectrum->PeakCount();
    // FActivePeak is a position in the peak list, while the hints know peaks by PeakId. A position
    // outside the list means no active peak.
    if (FActivePeak >= 0 && FActivePeak < count)
        FHints.SetActive(FSpectrum->GetPeak(FActivePeak)->PeakId);
    else
        FHints.ClearActive();
    FHints.SetColors(FSettings.PeaksColor, FSettings.ActivePeakColor);
    const int zero = G.ZeroLineY();
    P.save();
    for (int i = 0; i < count; ++i) {
        const TPeak* peak = FSpectrum->GetPeak(i);
        const double x = peak->Channel; // a channel number: the plot's channel of that number
        if (x < FRange.XMin)
            continue;
        // Ending the loop here relies on the peaks being listed by rising channel; a peak out of
        // order behind this one would not be drawn.
        if (x > FRange.XMax)
            break;
        const bool active = i == FActivePeak;
        double top = PeakTop(*peak);
        if (top < FRange.YMin)
            continue;
        bool clamped = false;
        if (top > FRange.YMax) {
            top = FRange.YMax;
            clamped = true;
        }
        const int px = G.ChannelToX(x);
        int py = G.CountToY(top);
        // The active peak's arrow stays inside the plot when the peak is higher than the view.
        if (active && clamped)
            py += 24;
        P.setPen(ToQColor(active ? FSettings.ActivePeakColor : FSettings.PeaksColor));
        P.drawLine(px, zero, px, py);
        if (FHints.HasHint(peak))
            FHints.UpdateHint(QPoint(px, py), peak);
        else
            FHints.AddHint(std::make_unique<TPeakHint>(QPoint(px, py), peak), P.font());
        if (active) {
            P.setBrush(Qt::NoBrush);
            P.drawPolyline(PeakArrowPolygon(px, py));
        }
    }
    P.restore();
    if (rebuild)
        FHints.RequestRebuild(false);
    else
        FHints.SweepStale();
    // Labels are arranged after the loop because by then all peak positions of this picture are
    // known.
    if (FHints.Content() != 0)
        FHints.ArrangeAndDraw(P, QRect(FPlot.Left, FPlot.Top, FPlot.Width(), FPlot.Height()));
}

// Marks what lies outside the processed channels with red strips and a shade, and the processed
// part with a green strip. Needs a spectrum; Render checks that.
void TSpectrumView::DrawProcessingRange(QPainter& P, const TPlotGeometry& G)
{
    const int left = FPlot.Left, right = FPlot.Right, top = FPlot.Top, bottom = FPlot.Bottom;
    // The processed channels' bins: from the left edge of the first one's to the right edge of
    // the last one's (at one pixel per channel or less these are the channels' own pixels).
    const int p = std::min(G.ChannelToXNoOffset(FSpectrum->ChBegin() + 1), right);
    const int q = std::max(G.ChannelToXNoOffset(FSpectrum->ChEnd() + 2) - 1, left);
    // x2 is exclusive: QRect built from two corners includes both, hence x2 - 1 and three rows
    // from top to top + 2.
    const auto strip = [&](int x1, int x2, const QColor& light, const QColor& dark) {
        if (x2 <= x1)
            return;
        QLinearGradient g(0, top, 0, top + 3);
        g.setColorAt(0, light);
        g.setColorAt(1, dark);
        P.fillRect(QRect(QPoint(x1, top), QPoint(x2 - 1, top + 2)), g);
    };
    const QColor shade(kDarkRed.red(), kDarkRed.green(), kDarkRed.blue(), 88);
    // The badge's point is at x = 12 of its 24 pixels, so callers pass the handle's column less 12
    // to put the point on it.
    const auto badge = [&](int x, int channel) {
        QImage b(24, 24, QImage::Format_ARGB32_Premultiplied);
        b.fill(Qt::transparent);
        QPainter bp(&b);
        bp.setRenderHint(QPainter::Antialiasing, true);
        bp.setPen(Qt::NoPen);
        bp.setBrush(QColor(128, 128, 128));
        bp.drawPolygon(QPolygon({QPoint(0, 0), QPoint(24, 0), QPoint(24, 12), QPoint(12, 24), QPoint(0, 12)}));
        QFont f(P.font());
        f.setPointSize(6);
        bp.setFont(f);
        bp.setPen(Qt::white);
        bp.drawText(QRect(0, 2, 24, 12), Qt::AlignHCenter | Qt::AlignTop, QString::number(channel));
        bp.end();
        P.drawImage(x, top + 3, b);
    };
    // Cleared first, because each handle is set again only if its end of the range falls in the
    // view.
    FFirstHandle.clear();
    FLastHandle.clear();
    if (p >= left) {
        strip(left, p, kLightRed, kDarkRed);
        if (p > left)
            P.fillRect(QRect(QPoint(left, top + 4), QPoint(p - 1, bottom - 1)), shade);
        FFirstHandle = FirstChannelHandle(p, top, right);
        if (FMode == 9)
            badge(p - 12, FSpectrum->ChBegin() + 1);
    }
    // With p = 100 and q = 200 green fills columns 101 to 200, and the red strips end at 99 and
    // resume at 201.
    strip(std::max(p + 1, left), std::min(q, right) + 1, kLightGreen, kDarkGreen);
    if (q <= right) {
        strip(q + 1, right, kLightRed, kDarkRed);
        if (q + 1 < right)
            P.fillRect(QRect(QPoint(q + 1, top + 4), QPoint(right - 1, bottom - 1)), shade);
        FLastHandle = LastChannelHandle(q, top, left);
        if (FMode == 10)
            badge(std::max(left, q - 12), FSpectrum->ChEnd() + 1);
    }
}

// Draws each visible model as one line over its nonzero stretch, with a small flag at its fixed
// point.
void TSpectrumView::DrawModels(QPainter& P, const TPlotGeometry& G)
{
    P.save();
    P.setRenderHint(QPainter::Antialiasing, true);
    for (int k = 0; k < FModels.ModelsCount(); ++k) {
        const TModelData* m = FModels.Model(k);
        if (!m || !m->Visible())
            continue;
        // Model values are held by channel index; channel index c is plot channel c + 1.
        int from = std::max(m->Left(), static_cast<int>(std::floor(FRange.XMin)) - 1);
        int to = std::min({m->Right(), static_cast<int>(std::ceil(FRange.XMax)) - 1, MaxChannels - 1});
        from = std::max(from, 0);
        // Zeros are trimmed at the two ends only; those in between are drawn. A model that is zero
        // throughout ends with from > to and is skipped.
        while (from <= to && m->Value(from) == 0)
            ++from;
        while (to >= from && m->Value(to) == 0)
            --to;
        if (from > to)
            continue;
        QPolygon pts;
        QPoint marked;
        bool hasMark = false;
        for (int c = from; c <= to; ++c) {
            const QPoint pt(G.ChannelToX(c + 1), G.CountToY(m->Value(c)));
            pts << pt;
            // A fixed point of 0 means that there is none. Other values are rounded to the nearest
            // index, and the mark appears only if that index was drawn.
            if (m->FixedPoint() != 0 && c == static_cast<int>(std::nearbyint(m->FixedPoint()))) {
                marked = pt;
                hasMark = true;
            }
        }
        P.setPen(QPen(ToQColor(m->Color()), 2));
        // Smoothing needs more than 3 pixels per point on average: 200 points over 900 pixels have
        // 4.5 and become 598, while 300 points have exactly 3 and stay as they are.
        P.drawPolyline(FPlot.Width() / static_cast<double>(pts.size()) > 3 ? SmoothPolyline(pts, 3) : pts);
        if (hasMark) {
            P.setPen(QPen(ToQColor(clLime), 1));
            P.drawPolyline(QPolygon({marked, marked + QPoint(0, -15), marked + QPoint(5, -10), marked + QPoint(0, -5)}));
        }
    }
    P.restore();
}
