// The picture of the spectrum plot: the back buffer and its repaint, the layout of plot, label
// strips and overview pane, the background, the four draw styles (many channels per pixel merged
// into one min/max pair per column), the axes, the pane and the marker.

#include "PlotColors.h"
#include "SpectrumView.h"

#include "LCalibrated.h"
#include "LSpectrum.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <limits>

namespace {

// A small window can leave a layout rectangle with its edges crossed; the size is then held at
// zero instead of going negative.
QRect ToQRect(const TPlotRect& r)
{
    return QRect(r.Left, r.Top, std::max(r.Width(), 0), std::max(r.Height(), 0));
}

const QColor kPaneBackground(135, 206, 235);

// Free room between two channel labels: about a label's width, so that the axis reads calmly.
int XLabelGap(const QFontMetrics& fm)
{
    // With digits 7 pixels wide the gap is 36 pixels.
    return 4 * fm.horizontalAdvance(QLatin1Char('0')) + 8;
}

// Free room between two count labels: most of a line.
int YLabelGap(const QFontMetrics& fm)
{
    return fm.height() * 3 / 4;
}

// A count of the overview pane's scale in three significant digits at most ("1234", "1.2e9").
QString PaneCountText(double v)
{
    // 1234567 has p = 10^4 and becomes 1230000, which is labelled with p as its step. Zero never
    // reaches the logarithm, since values below a million return first.
    const double r = std::nearbyint(v);
    if (std::fabs(r) < 1e6)
        return QString::number(static_cast<long long>(r));
    const double p = std::pow(10.0, std::floor(std::log10(std::fabs(r))) - 2);
    const double rounded = std::nearbyint(r / p) * p;
    return LinearTickLabel(rounded, p, std::fabs(rounded));
}
const QColor kPaneCurve(0, 0, 0);

} // namespace

// Built from the current FPlot and FRange on each call, so in a repaint it is right only after
// Layout. Render takes it once at that point and hands it to the drawing methods.
TPlotGeometry TSpectrumView::Geometry() const
{
    return TPlotGeometry(FPlot, FRange, FSettings.ScaleType, FBinWidth);
}

TPlotGeometry TSpectrumView::PaneGeometry() const
{
    // Works on a copy, so FFullRange keeps its true maximum while the pane gets a tenth of head
    // room: 1000 counts are drawn on a scale to 1100.
    TViewRange r = FFullRange;
    r.YMax *= 1.1;
    return TPlotGeometry(FPanePlot, r, FSettings.ScaleType, FBinWidth);
}

// repaint() paints before it returns, unlike update(). A hidden view is left alone; if it is dirty
// it stays so, and the next paint event renders it.
void TSpectrumView::PaintNow()
{
    if (isVisible())
        repaint();
}

// Copies the exposed part of the buffer to the widget and draws the overlay on top. Marker and
// selection rectangle never enter the buffer, so moving them needs no new Render.
void TSpectrumView::paintEvent(QPaintEvent* Event)
{
    // Must come before anything that reads FSpectrum, here and in Render.
    ForgetIfGone();
    if (FDirty || FBuffer.size() != size())
        Render();
    QPainter p(this);
    p.drawImage(Event->rect(), FBuffer, Event->rect());
    DrawOverlay(p);
}

void TSpectrumView::resizeEvent(QResizeEvent*)
{
    MarkDirty();
}

// Paints the whole picture into FBuffer. Layout has to run first, as it sets the rectangles, count
// ticks and axis choice that the rest reads. After that the order is the stacking: background,
// counts, fits, pane, axes with grid, then peaks, models and processing range.
void TSpectrumView::Render()
{
    ForgetIfGone();
    QElapsedTimer clock;
    clock.start();
    // At least one pixel each way, because a QImage of zero size is null and cannot be painted on.
    const QSize s(std::max(width(), 1), std::max(height(), 1));
    if (FBuffer.size() != s) {
        // A cached gradient was made for the old size, so the background is renewed along with the
        // buffer.
        FBuffer = QImage(s, QImage::Format_RGB32);
        FBgDirty = true;
    }
    FBuffer.fill(palette().color(QPalette::Button));
    QPainter p(&FBuffer);
    p.setFont(font());
    // The two axis methods append their drawn texts here; without clearing, those of the last
    // picture would remain.
    FAxisTexts.clear();
    Layout(p);
    DrawBackground(p);

    const TPlotGeometry g = Geometry();
    p.save();
    // One pixel of spill is allowed on each side. The axes come later and fill their own strips,
    // which covers the spill there.
    p.setClipRect(ToQRect(FPlot).adjusted(-1, -1, 1, 1));
    DrawSpectrum(p, g);
    if (FSettings.ShowFitting)
        DrawFits(p, g);
    p.restore();

    if (FSettings.ShowPane)
        DrawPane(p);
    else
        FSplitter = {};
    // Drawn after the counts, so the dotted grid lies over them.
    DrawXAxis(p, g);
    DrawYAxis(p, g);

    // These three use FSpectrum or follow its channels and are left out without one. They are
    // clipped to the plot itself, with no extra pixel.
    if (FSpectrum) {
        p.save();
        p.setClipRect(ToQRect(FPlot));
        if (FSpectrum->PeakCount() > 0)
            DrawPeaks(p, g);
        DrawModels(p, g);
        DrawProcessingRange(p, g);
        p.restore();
    }
    p.end();
    FDirty = false;
    FLastRenderMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// Divides the widget: pane on top, channel labels at the bottom, count labels at the left, plot in
// what remains. Heights are settled before widths, because the count ticks depend on the plot's
// height and their labels decide the column's width.
void TSpectrumView::Layout(QPainter& P)
{
    const int W = FBuffer.width();
    const int H = FBuffer.height();
    const QFontMetrics fm(P.font());
    int pane = 0;
    if (FSettings.ShowPane) {
        // The limited value is written back to the settings. A height of 600 with 0.25 gives a
        // pane of 150 pixels.
        FSettings.PaneHeight = std::clamp(FSettings.PaneHeight, 0.1, 0.5);
        pane = static_cast<int>(std::nearbyint(H * FSettings.PaneHeight));
    }
    FPane = {0, 0, W, pane};
    // The four values are left, top, right and bottom; right and bottom are W and H, one past the
    // last pixel.
    FPlot = {0, pane, W, H};
    FYLabels = {0, pane, 0, H};
    FXLabels = {0, H, W, H};
    int strip = 0;
    // Decided once per picture. The strip's height depends on which title is used, and DrawXAxis
    // relies on this flag, so FRange must not change between the two.
    FEnergyAxisShown = EnergyAxisRange().has_value();
    const QString& xTitle = FEnergyAxisShown ? FEnergyTitle : FXTitle;
    // With a font height of 16 the strip is 20 pixels, or 40 with a title, which takes a second
    // line.
    if (FSettings.LabelStyle == lsX || FSettings.LabelStyle == lsBoth)
        strip = xTitle.isEmpty() ? fm.height() + 4 : 2 * fm.height() + 8;
    // The background gradient spans the plot, so a change of the plot's size makes the cached one
    // useless. The column width below is treated likewise.
    if (strip != FXStrip)
        FBgDirty = true;
    FXStrip = strip;
    FPlot.Bottom -= strip;
    FXLabels.Top = FPlot.Bottom;
    FYLabels.Bottom = FPlot.Bottom;
    // The count ticks first: their widest label sets the width of the label column.
    int column = 0;
    const bool yLabels = FSettings.LabelStyle == lsY || FSettings.LabelStyle == lsBoth;
    // The grid needs the ticks too, even when no labels are shown.
    if (yLabels || FSettings.GridStyle == gsY || FSettings.GridStyle == gsBoth)
        FYTicks = CountAxisTicks(FRange, FSettings.ScaleType, FPlot.Height(), fm.height(), YLabelGap(fm));
    else
        FYTicks.clear();
    if (yLabels) {
        // Three digits are the least width, so labels of one or two digits do not narrow the
        // column.
        int widest = fm.horizontalAdvance(QStringLiteral("000"));
        for (const TAxisTick& t : FYTicks)
            widest = std::max(widest, fm.horizontalAdvance(t.Label));
        // The pane's labels stand in a column of the same width, so its two counts have to fit as
        // well.
        if (FSettings.ShowPane)
            for (double v : {FFullRange.YMax, FFullRange.YMin})
                widest = std::max(widest, fm.horizontalAdvance(PaneCountText(v)));
        // The title is turned upright and therefore needs one line height: a widest label of 35
        // with font height 16 gives 43 pixels, or 61 with a title.
        column = widest + 8;
        if (!FYTitle.isEmpty())
            column += fm.height() + 2;
    }
    if (column != FYColumn)
        FBgDirty = true;
    FYColumn = column;
    FPlot.Left += column;
    FYLabels.Right = column;
    FXLabels.Left += column;
}

// Fills the plot with the gradient, the image or the plain colour. The gradient is kept in
// FBgCache, and the plain colour also serves when no image could be loaded.
void TSpectrumView::DrawBackground(QPainter& P)
{
    const QRect plot = ToQRect(FPlot);
    const bool gradient = FSettings.BgStyle == bgsLineHoriz || FSettings.BgStyle == bgsLineVert;
    const bool image = FSettings.BgStyle == bgsImageStretch || FSettings.BgStyle == bgsImageTile;
    if (FBgDirty || FBgCache.size() != FBuffer.size()) {
        FBgCache = QImage();
        if (gradient) {
            // The cache has the buffer's size and is painted at the plot's own coordinates, so the
            // same rectangle serves as source and target when it is copied.
            FBgCache = QImage(FBuffer.size(), QImage::Format_RGB32);
            QPainter c(&FBgCache);
            const bool vertical = FSettings.BgStyle == bgsLineHoriz; // colour changes top to bottom
            QLinearGradient lg(plot.topLeft(), vertical ? plot.bottomLeft() : plot.topRight());
            lg.setColorAt(0, ToQColor(FSettings.BgColor));
            lg.setColorAt(1, ToQColor(FSettings.BgColor2));
            c.fillRect(plot, lg);
        } else if (image && !FSettings.BgImage.isEmpty()) {
            FBgCache.load(FSettings.BgImage); // a file that cannot be loaded leaves no cache
        }
        FBgDirty = false;
        VisChanged();
    }
    if (gradient && !FBgCache.isNull()) {
        P.drawImage(plot, FBgCache, plot);
    } else if (image && !FBgCache.isNull()) {
        if (FSettings.BgStyle == bgsImageStretch) {
            P.drawImage(plot, FBgCache);
        } else {
            P.save();
            P.setClipRect(plot.adjusted(-1, -1, 1, 1));
            // Tiling starts at the plot's top left corner.
            P.drawTiledPixmap(plot, QPixmap::fromImage(FBgCache));
            P.restore();
        }
    } else {
        P.fillRect(plot, ToQColor(FSettings.BgColor));
    }
}

// Draws the columns that ReduceToColumns left in FColumns. Lines are sorted into two lists so that
// each colour needs one pen and one call; zone lines come last and lie on top.
void TSpectrumView::DrawColumns(QPainter& P, const TPlotGeometry& G)
{
    // Points, spots and histograms of many channels per pixel: a vertical line per column.
    const QColor normal = ToQColor(FSettings.SpectrumColor);
    const QColor zone = ToQColor(FSettings.ZonesColor);
    std::vector<QLine> inZone, outZone;
    inZone.reserve(FColumns.size());
    outZone.reserve(FColumns.size());
    const int bottom = FPlot.Bottom;
    // A column takes its colour from its first channel alone, even if a zone begins further inside
    // it.
    for (const TPlotColumn& c : FColumns) {
        const int yTop = G.CountToY(c.Max);
        // A histogram column reaches down to the plot's bottom; points and spots span from the
        // smallest to the largest count.
        const int yLow = FSettings.DrawStyle == dsHist ? bottom : G.CountToY(c.Min);
        (InZone(c.FirstChannel) ? inZone : outZone).push_back(QLine(c.X, yLow, c.X, yTop));
    }
    const int width = FSettings.DrawStyle == dsSpots ? 3 : 1;
    P.setPen(QPen(normal, width));
    P.drawLines(outZone.data(), static_cast<int>(outZone.size()));
    P.setPen(QPen(zone, width));
    P.drawLines(inZone.data(), static_cast<int>(inZone.size()));
}

// Draws the counts in the chosen style, then the zone flags. Up to one pixel per channel it works
// on columns, so the cost of drawing follows the plot's width; above that it draws channel by
// channel.
void TSpectrumView::DrawSpectrum(QPainter& P, const TPlotGeometry& G)
{
    if (!FSpectrum || FSpectrum->Size() == 0)
        return;
    const int last = FSpectrum->Size();
    const QColor normal = ToQColor(FSettings.SpectrumColor);
    const QColor zone = ToQColor(FSettings.ZonesColor);
    const TViewRange& r = FRange;
    // Channel numbers run from 1 to last, and the view's ends are rounded to the nearest one: XMin
    // 10.4 starts at 10, 10.6 at 11. The line style sets its own limits below.
    const int lo = std::max(1, static_cast<int>(std::nearbyint(r.XMin)));
    const int hi = std::min(last, static_cast<int>(std::nearbyint(r.XMax)));
    P.save();
    P.setRenderHint(QPainter::Antialiasing, false);
    if (G.PixelsPerChannel() <= 1) {
        // Many channels per pixel: one min/max pair per column, whatever the style.
        const bool subtracted = FSpectrum->ChannelsSubtracted();
        const TDWordArray& data = FSpectrum->Data();
        const TSpectrum* s = FSpectrum;
        ReduceToColumns(
            G, 1, last,
            [&](int ch) { return subtracted ? s->GetSubData(ch - 1) : static_cast<double>(data[std::size_t(ch - 1)]); },
            FColumns);
        if (FSettings.DrawStyle == dsLines) {
            // One trace joined from column to column, a new run (from the last point) wherever the
            // zone colour changes.
            QPolygon run;
            bool runInZone = false;
            for (const TPlotColumn& c : FColumns) {
                const bool z = InZone(c.FirstChannel);
                if (!run.isEmpty() && z != runInZone) {
                    P.setPen(runInZone ? zone : normal);
                    P.drawPolyline(run);
                    // The last point of the finished run starts the next one, so the trace has no
                    // gap where its colour changes.
                    const QPoint joint = run.back();
                    run.clear();
                    run << joint;
                }
                runInZone = z;
                AppendColumnTrace(G, c, run);
            }
            // The loop draws a run when the colour changes, so the last one is still pending here.
            P.setPen(runInZone ? zone : normal);
            P.drawPolyline(run);
        } else {
            DrawColumns(P, G);
        }
    } else {
        switch (FSettings.DrawStyle) {
        case dsPoints:
        case dsSpots:
            for (int ch = lo; ch <= hi; ++ch) {
                const double v = ChannelValue(ch);
                // Points outside the view's counts are left out, not moved to the border.
                if (v < r.YMin || v > r.YMax)
                    continue;
                const QColor c = InZone(ch) ? zone : normal;
                const int x = G.ChannelToX(ch);
                const int y = G.CountToY(v);
                if (FSettings.DrawStyle == dsPoints) {
                    P.setPen(c);
                    P.drawPoint(x, y);
                } else {
                    P.setPen(c);
                    P.setBrush(c);
                    // Five pixels from x - 2 to x + 2 centre the spot on the channel.
                    P.drawEllipse(QRect(x - 2, y - 2, 5, 5));
                }
            }
            break;
        case dsLines: {
            // One more channel is taken beyond each end, as far as the spectrum has one, so that
            // the line enters and leaves at the plot's border: a view from 10 to 20 is drawn from
            // 9 to 21.
            const int from = std::max(1, static_cast<int>(std::ceil(r.XMin)) - 1);
            const int to = std::min(last, static_cast<int>(std::ceil(r.XMax)) + 1);
            QPoint prev(G.ChannelToX(from), G.CountToY(ChannelValue(from)));
            for (int ch = from + 1; ch <= to; ++ch) {
                const QPoint pt(G.ChannelToX(ch), G.CountToY(ChannelValue(ch)));
                TZoneEdge edge = zeNone;
                FSpectrum->Zones().GetZoneEdge(ch - 1, edge);
                // Each segment has the colour of the channel it ends on, except at a zone's left
                // edge: the segment leading there comes from outside the zone and keeps the normal
                // colour.
                P.setPen(InZone(ch) && edge != zeLeft ? zone : normal);
                P.drawLine(prev, pt);
                prev = pt;
            }
            break;
        }
        case dsHist: {
            // Bars grow from the zero line, or from the plot's bottom if zero lies below the view.
            // Taking min and max of the two rows below lets negative values hang downwards.
            const int zeroY = std::min(G.ZeroLineY(), FPlot.Bottom);
            for (int ch = lo; ch <= hi; ++ch) {
                const int x1 = G.ChannelToXNoOffset(ch);
                // A bar ends one pixel before the next channel begins, so bars neither overlap nor
                // leave gaps: starts at 40 and 46 fill columns 40 to 45.
                const int x2 = G.ChannelToXNoOffset(ch + 1);
                const int y = G.CountToY(ChannelValue(ch));
                P.fillRect(QRect(QPoint(x1, std::min(y, zeroY)), QPoint(x2 - 1, std::max(y, zeroY))),
                           InZone(ch) ? zone : normal);
            }
            break;
        }
        }
    }
    P.restore();
    // Flags only when less than half the spectrum is shown: a full view never pays for them.
    FEdges.clear();
    // An integer division: with 1000 channels the limit is 499.
    if (FSettings.DrawZoneEdge && r.XMax - r.XMin < (last - 1) / 2)
        DrawZoneEdges(P, G);
}

// Gives the energies at the view's two ends, or nothing if the axis should show channels. Layout
// uses it to choose the axis and DrawXAxis to place the ticks.
std::optional<std::pair<double, double>> TSpectrumView::EnergyAxisRange() const
{
    if (FEnergyTitle.isEmpty() || !FSpectrum || FSpectrum->Size() == 0)
        return std::nullopt;
    // The view's ends and its middle: the energies must rise through them.
    const double a = ChannelToUnit(xuEnergy, FRange.XMin), m = ChannelToUnit(xuEnergy, (FRange.XMin + FRange.XMax) / 2),
                 b = ChannelToUnit(xuEnergy, FRange.XMax);
    // The middle needs no check for finiteness: NaN fails the comparisons, and an infinite value
    // cannot lie between two finite ends. Energies -5, 600 and 1205 pass, as only the upper end
    // has to be positive.
    if (!std::isfinite(a) || !std::isfinite(b) || !(a < m && m < b) || !(b > 0))
        return std::nullopt;
    return std::make_pair(a, b);
}

// Draws the grid lines, tick marks, labels and title of the horizontal axis, in energies or
// channels as Layout decided, and records each text with its box in FAxisTexts.
void TSpectrumView::DrawXAxis(QPainter& P, const TPlotGeometry& G)
{
    const bool labels = FSettings.LabelStyle == lsX || FSettings.LabelStyle == lsBoth;
    const bool grid = FSettings.GridStyle == gsX || FSettings.GridStyle == gsBoth;
    FXTicks.clear();
    if (!labels && !grid)
        return;
    const QRect strip = ToQRect(FXLabels);
    P.fillRect(strip, palette().color(QPalette::Button));
    const QFontMetrics fm(P.font());
    const QColor scale = ToQColor(FSettings.ScaleColor);
    const QColor text = palette().color(QPalette::ButtonText);
    // The tick choice measures its labels with this function, so the spacing fits the font they
    // are drawn in.
    const auto width = [&fm](const QString& s) { return double(fm.horizontalAdvance(s)); };
    const bool energy = FEnergyAxisShown;
    if (energy) {
        // Round energies over the view; the calibration puts each on its (fractional) channel.
        const auto [from, to] = *EnergyAxisRange();
        TAxisSpan a;
        a.Lo = from;
        a.Hi = to;
        a.Pixels = FPlot.Width();
        a.Extent = width;
        a.Gap = XLabelGap(fm);
        FXTicks = ChooseTicks(a);
    } else {
        FXTicks = ChannelAxisTicks(FRange, FSettings.BinScaleX, FPlot.Width(), width, XLabelGap(fm));
    }
    const QString& xTitle = energy ? FEnergyTitle : FXTitle;
    // Labels are chosen apart on the axis; the half-bin offset moves them all alike, and a label
    // pushed back inside the strip at either end still never covers its neighbour.
    int lastRight = std::numeric_limits<int>::min() / 2;
    for (const TAxisTick& t : FXTicks) {
        const int x = G.ChannelToX(UnitToChannel(energy ? xuEnergy : xuChannel, t.Value));
        // A tick at the very end may be rounded one pixel outside the plot and is still drawn.
        if (x < FPlot.Left - 1 || x > FPlot.Right + 1)
            continue;
        if (grid) {
            P.setPen(QPen(scale, 1, Qt::DotLine));
            P.drawLine(x, FPlot.Bottom, x, FPlot.Top);
        }
        if (!labels || strip.height() <= 0)
            continue;
        P.setPen(scale);
        P.drawLine(x, FXLabels.Top, x, FXLabels.Top + 3);
        if (t.Label.isEmpty())
            continue;
        const int w = fm.horizontalAdvance(t.Label);
        // The inner max keeps the upper limit from falling below the lower one, which std::clamp
        // requires, when a label is wider than the strip. In a strip from 50 to 450 a label 30
        // wide at x = 445 moves from 430 to 419.
        const int left = std::clamp(x - w / 2, FXLabels.Left + 1, std::max(FXLabels.Left + 1, FXLabels.Right - 1 - w));
        if (left < lastRight + 4)
            continue;
        P.setPen(text);
        P.drawText(left, FXLabels.Top + 4 + fm.ascent(), t.Label);
        FAxisTexts.push_back({t.Label, QRect(left, FXLabels.Top + 4, w, fm.height())});
        lastRight = left + w;
    }
    if (labels && !xTitle.isEmpty()) {
        P.setPen(text);
        const int w = fm.horizontalAdvance(xTitle);
        // The title is centred under the plot on the second line of the strip: with font height 16
        // it takes rows 22 to 37 of the 40 that Layout reserved.
        const QRect box(FPlot.Left + (FPlot.Width() - w) / 2, FXLabels.Top + fm.height() + 6, w, fm.height());
        P.drawText(box.left(), box.top() + fm.ascent(), xTitle);
        FAxisTexts.push_back({xTitle, box});
    }
}

// Draws the vertical axis from the ticks that Layout stored in FYTicks. Grid lines, marks and
// labels are separate decisions, so a tick without a label still gets its line and mark.
void TSpectrumView::DrawYAxis(QPainter& P, const TPlotGeometry& G)
{
    const bool labels = FSettings.LabelStyle == lsY || FSettings.LabelStyle == lsBoth;
    const bool grid = FSettings.GridStyle == gsY || FSettings.GridStyle == gsBoth;
    if (!labels && !grid)
        return;
    const QRect column = ToQRect(FYLabels);
    P.fillRect(column, palette().color(QPalette::Button));
    const QFontMetrics fm(P.font());
    const QColor scale = ToQColor(FSettings.ScaleColor);
    const QColor text = palette().color(QPalette::ButtonText);
    // Ticks come from the bottom up; a label is drawn only clear of the one below it.
    int lastTop = std::numeric_limits<int>::max() / 2;
    for (const TAxisTick& t : FYTicks) {
        const int y = G.CountToY(t.Value);
        if (y < FPlot.Top - 1 || y > FPlot.Bottom + 1)
            continue;
        // The logarithmic scale rules every tick, as log paper does; the linear one its majors.
        if (grid && (t.Major || FSettings.ScaleType == stLog)) {
            P.setPen(QPen(scale, 1, Qt::DotLine));
            P.drawLine(FPlot.Left, y, FPlot.Right, y);
        }
        if (!labels || column.width() <= 0)
            continue;
        P.setPen(scale);
        P.drawLine(FYLabels.Right - (t.Major ? 4 : 2), y, FYLabels.Right - 1, y);
        if (t.Label.isEmpty())
            continue;
        // The label is centred on its tick and then pushed inside the column. With font height 16
        // and the plot's bottom at 500, a tick at 498 would put the label at 490 to 506, so its
        // top moves to 483.
        int top = y - fm.height() / 2;
        top = std::max(top, FYLabels.Top);
        if (top + fm.height() > FPlot.Bottom)
            top = FPlot.Bottom - 1 - fm.height();
        if (top + fm.height() > lastTop)
            continue;
        P.setPen(text);
        const int w = fm.horizontalAdvance(t.Label);
        P.drawText(FYLabels.Right - w - 6, top + fm.ascent(), t.Label);
        FAxisTexts.push_back({t.Label, QRect(FYLabels.Right - w - 6, top, w, fm.height())});
        lastTop = top;
    }
    if (labels && !FYTitle.isEmpty()) {
        P.save();
        P.setPen(text);
        const int w = fm.horizontalAdvance(FYTitle);
        // After the turn by -90 degrees text runs upwards, so it starts at the lower end of its
        // centred place. For a plot 400 high from row 0 and a title 100 long it runs from 250 up
        // to 150.
        P.translate(FYLabels.Left + 2 + fm.ascent(), FPlot.Top + (FPlot.Height() + w) / 2);
        P.rotate(-90);
        P.drawText(0, 0, FYTitle);
        P.restore();
        // The recorded box is the turned one, with the font height as its width and the text's
        // length as its height.
        FAxisTexts.push_back({FYTitle, QRect(FYLabels.Left + 2, FPlot.Top + (FPlot.Height() - w) / 2, fm.height(), w)});
    }
}

// Draws the splitter, the full spectrum and a frame around the part shown in the main plot. It
// refills FColumns, so it has to run after DrawSpectrum is done with them.
void TSpectrumView::DrawPane(QPainter& P)
{
    const int p = FPane.Bottom;
    // The splitter takes the pane's lowest three rows, so a pane no higher than that has nothing
    // to show.
    if (p <= 3)
        return;
    FSplitter = {FPane.Left, p - 3, FPane.Right, p};
    QLinearGradient sg(0, FSplitter.Top, 0, FSplitter.Bottom);
    sg.setColorAt(0, Qt::white);
    sg.setColorAt(1, QColor(128, 128, 128));
    P.fillRect(ToQRect(FSplitter), sg);
    // Using the main plot's column width puts the left edges of both plots in line.
    FPaneLabels = {FPane.Left, FPane.Top, FPane.Left + FYColumn, FSplitter.Top};
    FPanePlot = {FPaneLabels.Right, FPane.Top, FPane.Right, FSplitter.Top};
    const QFontMetrics fm(P.font());
    if (FPaneLabels.Width() > 0) {
        P.fillRect(ToQRect(FPaneLabels), palette().color(QPalette::Button));
        P.setPen(palette().color(QPalette::ButtonText));
        const QString top = PaneCountText(FFullRange.YMax);
        const QString low = PaneCountText(FFullRange.YMin);
        P.drawText(FPaneLabels.Right - 4 - fm.horizontalAdvance(top), FPaneLabels.Top + fm.height() / 2 + fm.ascent() / 2,
                   top);
        P.drawText(FPaneLabels.Right - 4 - fm.horizontalAdvance(low), FPaneLabels.Bottom - fm.height() + fm.ascent(), low);
    }
    P.fillRect(ToQRect(FPanePlot), kPaneBackground);
    if (!FSpectrum || FPanePlot.Width() <= 0 || FPanePlot.Height() <= 0)
        return;
    const TPlotGeometry pg = PaneGeometry();
    P.save();
    P.setClipRect(ToQRect(FPanePlot));
    P.setPen(kPaneCurve);
    // The whole spectrum is reduced to columns here whatever the draw style, and always drawn as
    // one line.
    ReduceToColumns(pg, 1, FSpectrum->Size(), [this](int ch) { return ChannelValue(ch); }, FColumns);
    QPolygon line;
    line.reserve(static_cast<int>(FColumns.size()) * 2);
    for (const TPlotColumn& c : FColumns)
        AppendColumnTrace(pg, c, line);
    P.drawPolyline(line);
    // During a drag FPaneView is drawn as it stands; otherwise it follows FRange.
    if (!FPaneDragging) {
        const int l = pg.ChannelToXNoOffset(FRange.XMin), r = pg.ChannelToXNoOffset(FRange.XMax);
        const int t = pg.CountToY(FRange.YMax), b = pg.CountToY(FRange.YMin);
        // The plot area is cut by one pixel at the right and bottom because drawRect strokes one
        // pixel beyond the rectangle's width and height.
        FPaneView = QRect(QPoint(std::min(l, r), std::min(t, b)), QPoint(std::max(l, r), std::max(t, b)))
                        .intersected(ToQRect(FPanePlot).adjusted(0, 0, -1, -1));
    }
    P.setBrush(Qt::NoBrush);
    P.drawRect(FPaneView);
    P.restore();
}

// Draws marker and selection rectangle straight onto the widget. White combined by exclusive or
// inverts the pixels below, so it has to be drawn once on a fresh copy of the buffer; a second
// pass would undo it.
void TSpectrumView::DrawOverlay(QPainter& P) const
{
    if (!FSpectrum)
        return;
    const TPlotGeometry g = Geometry();
    P.save();
    P.setClipRect(ToQRect(FPlot).adjusted(-1, -1, 1, 1));
    P.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    P.setPen(Qt::white);
    P.setBrush(Qt::NoBrush);
    const double pos = FMarkerFractional ? FMarkerPos : FMarker;
    if (pos >= FRange.XMin && pos <= FRange.XMax) {
        // At 6 pixels per channel, with XMin 1 and the marker at 11, x is 60 pixels from the
        // plot's left, plus the half-bin offset.
        const int x = FPlot.Left + static_cast<int>(std::nearbyint((pos - FRange.XMin) * g.PixelsPerChannel())) +
                      g.HalfBinOffset();
        const QPolygon tri({QPoint(x - 5, FPlot.Top + 3), QPoint(x + 5, FPlot.Top + 3), QPoint(x, FPlot.Top + 15)});
        P.drawPolygon(tri);
        P.drawLine(x, FPlot.Top + 15, x, FPlot.Bottom);
        // The triangle is remembered as it was drawn, so the grab area matches the picture.
        FMarkerGrab = tri;
    }
    if (FRectShown) {
        // The two corners may come in either order, depending on the direction of the drag.
        const QPoint a(std::min(FRectA.x(), FRectB.x()), std::min(FRectA.y(), FRectB.y()));
        const QPoint b(std::max(FRectA.x(), FRectB.x()), std::max(FRectA.y(), FRectB.y()));
        P.drawRect(QRect(a, b));
    }
    P.restore();
}
