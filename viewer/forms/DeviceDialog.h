#pragma once
// The device parameters dialog: the acquisition resource chosen in the device library's list, and
// the channel's lower and upper level discriminators, amplification and buffer size. It works on a
// copy of the main window's device record and on the main window's device proxy, which it may
// create or replace while it is open. Values are checked before they reach the device: a buffer of
// 1 to 32768 channels and 0 <= LLD <= ULD below the buffer size.

#include "CoAn2.h"
#include "PeakviewSettings.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// What the dialog needs of the main window.
class IDeviceHost
{
public:
    virtual ~IDeviceHost() = default;
    virtual std::shared_ptr<TTract> Proxy() const = 0;
    // Takes a new proxy (or none); the polling of the old one ends before it is let go.
    virtual void SetProxy(std::shared_ptr<TTract> Proxy) = 0;
    // The device library's calls (nullptr without a library) and its resources.
    virtual const TScarApi* DeviceApi() const = 0;
    virtual QStringList DeviceResources() const = 0;
};

class TDevParam : public QDialog
{
    Q_OBJECT

public:
    TDevParam(IDeviceHost& Host, const TDeviceParam& Param, QWidget* Parent = nullptr);

    const TDeviceParam& Param() const { return FParam; }
    // The four parameters the device refused (LLD, ULD, amplification, buffer size).
    const std::array<bool, 4>& Unsupported() const { return FUnsupported; }
    QGroupBox* Properties() const { return FGroup; }
    QSpinBox* Edit(int Index) const { return FEdits[std::size_t(Index)]; }
    QLineEdit* NameEdit() const { return FName; }

    // The chooser behind "Select": the chosen name, an empty name when nothing was chosen, nothing
    // when the chooser could not be shown. The default lists the library's resources.
    void SetChooser(std::function<std::optional<QString>()> Chooser) { FChooser = std::move(Chooser); }
    // "Select" without the button.
    void Select();
    // Reads every parameter from the device and writes it back; a refused one is disabled.
    void ProbeDevice();
    // The checks and writes of "Ok"; true when the dialog may close.
    bool Confirm();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void Activate();
    void EnableGroupBox(bool Enabled);
    void ShowParam();
    std::optional<QString> DefaultChooser();

    IDeviceHost& FHost;
    TDeviceParam FParam;
    std::array<bool, 4> FUnsupported{};
    std::function<std::optional<QString>()> FChooser;
    QLineEdit* FName;
    QGroupBox* FGroup;
    std::array<QLabel*, 4> FLabels{};
    std::array<QSpinBox*, 4> FEdits{};
    bool FFilling = false;
};

// Shows the dialog modally with a copy of Param; on "Ok" (result 1) Param takes the dialog's values.
int ShowDeviceDialog(IDeviceHost& Host, TDeviceParam& Param, QWidget* Parent);
