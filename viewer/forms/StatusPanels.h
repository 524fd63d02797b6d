#pragma once
// The main window's status line: nine panels drawn by the window itself. Panels 0 to 2 show the
// marker of the active spectrum window (channel, energy, counts), panel 3 two lamps for the state
// of the acquisition device, panels 4 to 7 its live and real time, dead time and count rate
// ("Loading"); panel 8 stays empty. Captions in the window text colour, values in blue; the device
// panels show their captions alone, greyed, while no analyzer window exists.

#include "DeviceThread.h"
#include "SpectrumViewTypes.h"

#include <QWidget>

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

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    int PanelWidth(int Panel) const;

    TMarkerStatusRec FMarker;
    TDeviceLamp FLamp = TDeviceLamp::None;
    TDeviceStatus FDevice;
};
