#pragma once
// The child windows of the main window: a spectrum window shows one spectrum in the plot with a
// popup menu for scale, style, axes, grids and zones, keyboard and wheel zooming, and reports the
// plot's marker to the main window; the analyzer window is a spectrum window over the live
// spectrum of the acquisition device.

#include "Acquisition.h"
#include "SpectrumView.h"

#include <QMdiSubWindow>

#include <memory>

class QActionGroup;
class QMenu;
class TNIVOMain;
class TSpectrum;

class TSpectrumChild : public QMdiSubWindow
{
    Q_OBJECT

public:
    // A window with the plot set up as the viewer shows spectra (before the stored view settings).
    explicit TSpectrumChild(TNIVOMain& Main);
    ~TSpectrumChild() override;

    // Shows a spectrum the window owns from now on, read from FileName.
    void SetSpectrum(std::unique_ptr<TSpectrum> Spectrum, const QString& FileName);
    TSpectrum* Spectrum() const { return FSpectrum; }
    TSpectrumView* View() const { return FView; }
    const QString& FileName() const { return FFileName; }
    virtual bool IsAnalyzer() const { return false; }

    QMenu* PopupMenu() const { return FPopup; }
    // Ticks and enabled states of the popup menu from the plot and the spectrum.
    void UpdateMenu();
    // The zone items of the popup menu.
    void DeleteZone();
    void ClearZones();
    void ZoneInfo();

    // Key and wheel handling of the window (also reached from the plot).
    void HandleKey(int Key, Qt::KeyboardModifiers Modifiers);
    // True when the wheel was over the plot and zoomed it.
    bool HandleWheel(QPoint ViewPosition, int Delta);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    // What closing does before the window goes: a spectrum window adds its file to the recent
    // files and, as the last spectrum window, stores the plot's settings.
    virtual void CloseQuery();

    TNIVOMain& FMain;
    TSpectrumView* FView;
    TSpectrum* FSpectrum = nullptr;

private:
    void BuildMenu();

    std::unique_ptr<TSpectrum> FOwned;
    QString FFileName;
    QMenu* FPopup = nullptr;
    QActionGroup* FScale = nullptr;
    QActionGroup* FStyle = nullptr;
    QActionGroup* FAxes = nullptr;
    QActionGroup* FGrids = nullptr;
    QAction* FDeleteZone = nullptr;
    QAction* FClearZones = nullptr;
    QAction* FZoneInfo = nullptr;
};

class TAnalyzerChild : public TSpectrumChild
{
    Q_OBJECT

public:
    // The window of the device named Name, over the live spectrum of its acquisition.
    TAnalyzerChild(TNIVOMain& Main, TIniFile& Ini, const QString& Name);
    bool IsAnalyzer() const override { return true; }
    TAcquisition& Acquisition() { return FAcquisition; }
    void SetDeviceName(const QString& Name);

protected:
    // Ends the polling (the device goes on) and stores the plot's settings.
    void CloseQuery() override;

private:
    void SpectrumChanged();

    TAcquisition FAcquisition;
    int FShownSize = 0;
};
