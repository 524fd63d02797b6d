/*
 * Paints the cross-section of the detector or the collimator and turns mouse input into panning,
 * label hovering and clicks. The picture is composed afresh from the model, the view state and the
 * widget size at each paint and each pointer move, so hit testing works on the same layout as the
 * painting. Pan and zoom are kept in the view state; the methods that change it emit ViewChanged
 * and do not call update() themselves.
 */
#include "BovralCrossSectionView.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace bovral {

namespace {

// The panel colour: the clear colour of both views and the colour of what is cut out of a collimator.
const QColor Background(214, 210, 201);

} // namespace

QColor SwatchColor(int value)
{
    // Red sits in the lowest byte, the reverse of the usual 0xRRGGBB: 255 is pure red and 0xff0000
    // pure blue.
    return QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff);
}

int SwatchValue(const QColor& color)
{
    // The inverse of SwatchColor, with alpha dropped: red 1, green 2, blue 3 give 1 + 512 + 196608
    // = 197121.
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

TCrossSectionView::TCrossSectionView(TBovralSession& session, TViewState& state, TPage page, TLabelText text,
                                     QWidget* parent)
    : QWidget(parent), FSession(session), FState(state), FPage(page), FText(std::move(text))
{
    setObjectName(page == TPage::Detector ? QStringLiteral("Box") : QStringLiteral("Box3"));
    // Without tracking, moves would arrive only while a button is held, and labels could not react
    // to hovering.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(420, 420);
    // Qt no longer erases the background for this widget, so paintEvent must cover the whole
    // rectangle itself, even when there is nothing to draw.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TViewCode TCrossSectionView::View() const
{
    return FPage == TPage::Detector ? DetectorView(FSession.Model()) : CollimatorView(FSession.Model());
}

QFont TCrossSectionView::LabelFont()
{
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setBold(true);
    font.setPixelSize(16);
    // Labels are laid out at 10 pixels per character: the spacing makes the face's advance exactly that.
    const double advance = QFontMetricsF(font).horizontalAdvance(QLatin1Char('0'));
    // A face whose digit is 9.6 pixels wide gets 0.4 more per character; a wider one gets a
    // negative spacing.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 10 - advance);
    return font;
}

TLabelCell TCrossSectionView::LabelCell()
{
    // Measured once, on the first call, and kept from then on; font metrics need the application
    // object to exist by that time.
    static const TLabelCell cell = [] {
        const QFontMetricsF metrics(LabelFont());
        return TLabelCell{10, metrics.ascent(), metrics.descent()};
    }();
    return cell;
}

TViewPicture TCrossSectionView::Picture() const
{
    return ComposeView(FSession.Model(), View(), FState, QSizeF(size()), LabelCell(), FText);
}

void TCrossSectionView::Fit()
{
    ApplyFit(FState, FitView(FSession.Model(), View(), QSizeF(size()), FText));
    emit ViewChanged();
}

void TCrossSectionView::ZoomIn()
{
    FState.ZoomIn();
    emit ViewChanged();
}

void TCrossSectionView::ZoomOut()
{
    FState.ZoomOut();
    emit ViewChanged();
}

void TCrossSectionView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Background);
    const TViewPicture picture = Picture();
    if (picture.Empty())
        return;
    // Built from the same state and size as the picture, so that the mapped shapes line up with
    // the labels.
    const TViewMapping map(FState, QSizeF(size()));
    auto polygon = [&](auto const& corners) {
        QPolygonF p;
        for (const TDrawPoint& c : corners)
            p << map.ToPixel(c);
        return p;
    };
    // Regions are opaque and meet edge to edge: no smoothing, the drawing order alone decides.
    painter.setPen(Qt::NoPen);
    const std::array<int, SwatchCount>& colors = FSession.Model().Colors;
    for (const TRegion& r : picture.Regions) {
        if (r.Empty())
            continue;
        painter.setBrush(r.Color ? SwatchColor(colors[*r.Color]) : Background);
        painter.drawPolygon(polygon(r.Corners));
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    for (const TDimensionShape& s : picture.Shapes)
        for (const TSegment& line : s.Lines)
            painter.drawLine(map.ToPixel(line.A), map.ToPixel(line.B));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const TDimensionShape& s : picture.Shapes)
        for (const TArrowhead& a : s.Arrows)
            painter.drawPolygon(polygon(a));
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(LabelFont());
    painter.setPen(Qt::black);
    // Baselines are already in widget pixels, unlike the regions and lines, and must not go
    // through the mapping.
    for (const TLabel& label : picture.Labels)
        painter.drawText(label.Baseline, label.Text);
}

void TCrossSectionView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
        return;
    FDragging = true;
    FPressed = true;
    // Pan and pointer at the press stay fixed for the whole drag; each move passes them on with
    // the current position.
    FPanX0 = FState.PanX;
    FPanY0 = FState.PanY;
    FPointer0 = event->position();
    setCursor(Qt::SizeAllCursor);
}

void TCrossSectionView::mouseMoveEvent(QMouseEvent* event)
{
    if (FDragging) {
        FState.Drag(FPanX0, FPanY0, FPointer0, event->position());
        // Moving 2 across and 1 down is still a click, 2 and 2 is a drag. Coming back to the start
        // does not restore the click, as only a new press sets the flag.
        if ((event->position() - FPointer0).manhattanLength() > 3)
            FPressed = false; // a drag, not a click
        emit ViewChanged();
    }
    // Composed after the pan has been applied, so the label under the pointer is sought where it
    // now lies.
    const TViewPicture picture = Picture();
    if (const std::optional<TEditField> field = LabelAt(picture, event->position()))
        emit LabelHovered(*field);
    else
        emit NoLabelHovered();
}

void TCrossSectionView::mouseReleaseEvent(QMouseEvent*)
{
    // The flag is saved before the reset and the signal sent last, so a slot that opens a dialog
    // finds no drag in progress.
    const bool click = FPressed;
    FDragging = false;
    FPressed = false;
    unsetCursor();
    if (click)
        emit Clicked();
}

void TCrossSectionView::wheelEvent(QWheelEvent* event)
{
    // The wheel steps the value whose edit has the focus (the label last pointed at).
    QWidget* focus = QApplication::focusWidget();
    // Excluding this widget keeps the event from being sent back here without end, and the
    // ancestor test keeps it within the same window.
    if (focus && focus != this && window()->isAncestorOf(focus)) {
        QCoreApplication::sendEvent(focus, event);
        return;
    }
    QWidget::wheelEvent(event);
}

void TCrossSectionView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Fit();
}

void TCrossSectionView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A hidden view can skip the fit, because showEvent does it with the size the widget has by
    // then.
    if (isVisible())
        Fit();
}

} // namespace bovral
