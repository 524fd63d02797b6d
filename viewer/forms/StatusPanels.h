#pragma once
// The main window's status line: nine panels drawn by the window itself. Panels 0 to 2 show the
// marker of the active spectrum window (channel, energy, counts), panel 3 two lamps for the state
// of the acquisition device, panels 4 to 7 its live and real time, dead time and count rate
// ("Loading"); panel 8 stays empty. Captions in the window text colour, values in blue; the device
// panels show their captions alone, greyed, while no analyzer window exists.
//
// The panels keep their classic widths (room for the whole caption beside the widest value at
// least) while the line has room for them. In a narrower window the empty last panel goes first;
// panels that cannot keep room for their widest value go whole, from the right (the device's
// before the marker's, the channel's stays); then every panel but the lamps gives up the same share
// of its room above what its value needs, and a caption that no longer fits beside its value is
// shortened with an ellipsis or left out. No value is ever cut.

#include "DeviceThread.h"
#include "SpectrumViewTypes.h"

#include <QWidget>

#include <array>

enum class TDeviceLamp
{
    None,    // no analyzer window
    Running, // the device acquires
    Stopped
};

class TStatusPanels : public QWidget
{
    Q_OBJECT

public:
    explicit TStatusPanels(QWidget* Parent = nullptr);

    void SetMarker(const TMarkerStatusRec& Marker);
    void SetDevice(TDeviceLamp Lamp, const TDeviceStatus& Status);
    const TMarkerStatusRec& Marker() const { return FMarker; }
    TDeviceLamp Lamp() const { return FLamp; }
    const TDeviceStatus& Device() const { return FDevice; }
    // The texts of panel i as drawn (caption, value); for tests.
    QString Caption(int Panel) const;
    QString Value(int Panel) const;

    // The caption of panel i as drawn in its present width: shortened when the value leaves too
    // little room for it, empty when it has none or the panel is left out; for tests.
    QString ShownCaption(int Panel) const;

    static constexpr int PanelCount = 9;
    // The panels' widths for a line of the given width (see above); 0 for a panel left out.
    std::array<int, PanelCount> PanelWidths(int Available) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    int PanelWidth(int Panel) const;    // the classic width, scaled to the font
    int PanelMinimum(int Panel) const;  // room for the panel's widest value (or the lamps)
    QRect TextRect(int Left, int Width) const;

    TMarkerStatusRec FMarker;
    TDeviceLamp FLamp = TDeviceLamp::None;
    TDeviceStatus FDevice;
};
