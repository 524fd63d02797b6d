#include "StatusPanels.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The panels' widths at 96 dots per inch with the classic 8-point font; scaled to the font here.
constexpr int kWidths[9] = {70, 90, 90, 50, 90, 100, 100, 100, 50};
const char* const kCaptions[9] = {"Channel", "Energy", "Counts", nullptr, "Live", "Real", "Dead", "Loading", nullptr};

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
    // and make room for the font in use.
    const double scale = std::max(1.0, fontMetrics().horizontalAdvance(QStringLiteral("Channel: 16384")) / 66.0);
    return int(kWidths[Panel] * scale);
}

QSize TStatusPanels::sizeHint() const
{
    int width = 0;
    for (int i = 0; i < 9; ++i)
        width += PanelWidth(i);
    return {width, fontMetrics().height() + 6};
}

void TStatusPanels::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    int left = 0;
    const int top = 2;
    const int height = this->height() - 3;
    for (int i = 0; i < 9; ++i) {
        const int width = PanelWidth(i);
        const QRect panel(left, 1, width - 2, height);
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(panel);
        const QRect text = panel.adjusted(3, top - 1, -1, 0);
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
            p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, Caption(i));
            p.setPen(QColor(0, 0, 255));
            p.drawText(text.adjusted(0, 0, -1, 0), Qt::AlignRight | Qt::AlignVCenter, Value(i));
        }
        left += width;
    }
}
