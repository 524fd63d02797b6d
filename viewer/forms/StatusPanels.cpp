#include "StatusPanels.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <numeric>

namespace {

// The panels' widths at 96 dots per inch with the classic 8-point font; scaled to the font here.
constexpr int kWidths[9] = {70, 90, 90, 50, 90, 100, 100, 100, 50};
const char* const kCaptions[9] = {"Channel", "Energy", "Counts", nullptr, "Live", "Real", "Dead", "Loading", nullptr};
// The widest values a panel holds in practice (a 64 k channel spectrum, counts and times of long
// acquisitions); nothing for the lamps and the empty panel.
const char* const kWidestValues[9] = {"65535", "99999.99", "999999999", nullptr, "9999999", "9999999", "100.0%",
                                      "99999999", nullptr};
constexpr int kLampsPanel = 3;
constexpr int kLampsWidth = 44; // two 12-pixel lamps at 5 and 26 with their frame
constexpr int kEmptyPanel = 8;
// What a panel's width keeps beside its text: the frame's 2 pixels and 3 on each side of the text
// (see TextRect); and the gap between a caption and its value.
constexpr int kTextMargins = 8;
constexpr int kCaptionGap = 4;

} // namespace

TStatusPanels::TStatusPanels(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("MainStatus"));
    setMinimumHeight(fontMetrics().height() + 6);
}

void TStatusPanels::SetMarker(const TMarkerStatusRec& Marker)
{
    FMarker = Marker;
    update();
}

void TStatusPanels::SetDevice(TDeviceLamp Lamp, const TDeviceStatus& Status)
{
    FLamp = Lamp;
    FDevice = Status;
    update();
}

QString TStatusPanels::Caption(int Panel) const
{
    return kCaptions[Panel] ? QString::fromLatin1(kCaptions[Panel]) + u':' : QString();
}

QString TStatusPanels::Value(int Panel) const
{
    switch (Panel) {
    case 0:
        return QString::number(FMarker.Channel);
    case 1:
        return QString::asprintf("%-5.2f", FMarker.Energy).trimmed();
    case 2:
        return QString::number(FMarker.Counts);
    case 4:
        return FLamp == TDeviceLamp::None ? QString() : QString::number(FDevice.Live());
    case 5:
        return FLamp == TDeviceLamp::None ? QString() : QString::number(FDevice.Real());
    case 6:
        return FLamp == TDeviceLamp::None ? QString() : QString::asprintf("%4.1f%%", FDevice.DeadPercent).trimmed();
    case 7:
        return FLamp == TDeviceLamp::None ? QString() : QString::asprintf("%10.0f", FDevice.CountRate).trimmed();
    default:
        return {};
    }
}

int TStatusPanels::PanelWidth(int Panel) const
{
    // The classic widths fit "Channel: 16384" in 70 pixels of an 8-point font; keep the proportions
    // and make room for the font in use, and at least for the whole caption beside the widest value.
    const double scale = std::max(1.0, fontMetrics().horizontalAdvance(QStringLiteral("Channel: 16384")) / 66.0);
    const int whole = kWidestValues[Panel] ? PanelMinimum(Panel) + fontMetrics().horizontalAdvance(Caption(Panel)) + kCaptionGap : 0;
    return std::max(int(kWidths[Panel] * scale), whole);
}

int TStatusPanels::PanelMinimum(int Panel) const
{
    if (Panel == kLampsPanel)
        return kLampsWidth;
    if (!kWidestValues[Panel])
        return 0;
    return fontMetrics().horizontalAdvance(QString::fromLatin1(kWidestValues[Panel])) + kTextMargins;
}

std::array<int, TStatusPanels::PanelCount> TStatusPanels::PanelWidths(int Available) const
{
    std::array<int, PanelCount> widths{};
    int natural = 0;
    for (int i = 0; i < PanelCount; ++i) {
        widths[i] = PanelWidth(i);
        natural += widths[i];
    }
    int excess = natural - Available;
    if (excess <= 0)
        return widths;
    const int fromEmpty = std::min(excess, widths[kEmptyPanel]);
    widths[kEmptyPanel] -= fromEmpty;
    excess -= fromEmpty;
    if (excess <= 0)
        return widths;
    // Panels that cannot keep room for their values go whole, from the right: the device's before
    // the marker's; the channel stays.
    int minimum = 0;
    for (int i = 0; i < kEmptyPanel; ++i)
        minimum += PanelMinimum(i);
    for (int i = kEmptyPanel - 1; i > 0 && minimum > Available; --i) {
        minimum -= PanelMinimum(i);
        excess -= widths[i];
        widths[i] = 0;
    }
    if (excess <= 0)
        return widths;
    // The rest give up the same share of their room above their minimum; the rounding's remainder
    // comes from the first panels.
    const auto shrinks = [&](int i) { return i != kEmptyPanel && i != kLampsPanel && widths[i] > PanelMinimum(i); };
    int spare = 0;
    for (int i = 0; i < PanelCount; ++i)
        if (shrinks(i))
            spare += widths[i] - PanelMinimum(i);
    if (spare <= 0)
        return widths;
    const double share = std::min(1.0, double(excess) / spare);
    int taken = 0;
    for (int i = 0; i < PanelCount; ++i)
        if (shrinks(i)) {
            const int cut = int(share * (widths[i] - PanelMinimum(i)));
            widths[i] -= cut;
            taken += cut;
        }
    for (int i = 0; i < PanelCount && taken < excess; ++i)
        if (shrinks(i)) {
            --widths[i];
            ++taken;
        }
    return widths;
}

QRect TStatusPanels::TextRect(int Left, int Width) const
{
    // The panel's frame (Width - 2 wide) with 3 pixels before and 2 after the text.
    return QRect(Left, 1, Width - 2, height() - 3).adjusted(3, 1, -3, 0);
}

QString TStatusPanels::ShownCaption(int Panel) const
{
    const std::array<int, PanelCount> widths = PanelWidths(width());
    if (!kCaptions[Panel] || widths[Panel] == 0)
        return {};
    const QString value = Value(Panel);
    const int room = TextRect(0, widths[Panel]).width()
                     - (value.isEmpty() ? 0 : fontMetrics().horizontalAdvance(value) + kCaptionGap);
    const QString caption = Caption(Panel);
    if (fontMetrics().horizontalAdvance(caption) <= room)
        return caption;
    // Too little room even for a letter and the ellipsis: the value alone.
    const QString shortened = fontMetrics().elidedText(caption, Qt::ElideRight, std::max(0, room));
    return shortened.size() >= 2 ? shortened : QString();
}

QSize TStatusPanels::sizeHint() const
{
    int width = 0;
    for (int i = 0; i < PanelCount; ++i)
        width += PanelWidth(i);
    return {width, fontMetrics().height() + 6};
}

QSize TStatusPanels::minimumSizeHint() const
{
    return {PanelMinimum(0), fontMetrics().height() + 6};
}

void TStatusPanels::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    int left = 0;
    const int height = this->height() - 3;
    const std::array<int, PanelCount> widths = PanelWidths(this->width());
    for (int i = 0; i < PanelCount; ++i) {
        const int width = widths[i];
        if (width <= 2) {
            left += width;
            continue;
        }
        const QRect panel(left, 1, width - 2, height);
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(panel);
        const QRect text = TextRect(left, width);
        if (i == 3) {
            // Two lamps: the device's state and whether it acquires.
            auto lamp = [&](int x, const QColor& c) {
                const QRectF r(left + x, 1 + (height - 12) / 2.0, 12, 12);
                QRadialGradient g(r.center() - QPointF(2, 2), 8);
                g.setColorAt(0, c.lighter(170));
                g.setColorAt(1, c);
                p.setPen(c.darker(160));
                p.setBrush(g);
                p.drawEllipse(r);
            };
            switch (FLamp) {
            case TDeviceLamp::None:
                lamp(5, QColor(170, 170, 170));
                lamp(26, QColor(170, 170, 170));
                break;
            case TDeviceLamp::Running:
                lamp(5, QColor(30, 170, 40));
                lamp(26, QColor(240, 190, 20));
                break;
            case TDeviceLamp::Stopped:
                lamp(5, QColor(40, 90, 200));
                lamp(26, QColor(200, 40, 30));
                break;
            }
            p.setBrush(Qt::NoBrush);
        } else if (kCaptions[i]) {
            const bool grey = i >= 4 && FLamp == TDeviceLamp::None;
            p.setPen(palette().color(grey ? QPalette::Disabled : QPalette::Active, QPalette::WindowText));
            p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, ShownCaption(i));
            p.setPen(QColor(0, 0, 255));
            p.drawText(text, Qt::AlignRight | Qt::AlignVCenter, Value(i));
        }
        left += width;
    }
}
