/*
 * Shows one spectrum in a sub-window of the main window and turns keys, wheel, double clicks and a
 * popup menu into calls on the plot view. The base class filters the view's events and passes
 * marker changes and errors up to the main window, while zone commands go to the spectrum and are
 * followed by a repaint. FSpectrum points either at a spectrum the window owns, set from a file,
 * or, in the analyzer window, at the one its acquisition object fills. On closing, view settings
 * are written back to the settings file and the main window is told before Qt deletes the window.
 */
#include "SpectrumChild.h"

#include "PeakviewMainForm.h"
#include "ZoneInfoDialog.h"

#include "IniFile.h"
#include "LSpectrum.h"
#include "LSpectrumZones.h"
#include "ObjectName.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QWheelEvent>

namespace {

inline constexpr TColor clTeal = RGBColor(0, 128, 128);

} // namespace

TSpectrumChild::TSpectrumChild(TNIVOMain& Main) : QMdiSubWindow(nullptr), FMain(Main)
{
    // A closed window is deleted, not hidden, so a pointer to it must not be kept past closing.
    setAttribute(Qt::WA_DeleteOnClose);
    FView = Named(new TSpectrumView, "SView");
    // The look of the viewer's plots before the stored view settings are applied. The background
    // image is empty (a picture from a fixed system folder is nowhere to be found).
    QFont font(QStringLiteral("Arial"));
    // A pixel size, unlike a point size, does not follow the screen's logical resolution.
    font.setPixelSize(12);
    FView->setFont(font);
    FView->SetBgColor2(clTeal);
    FView->SetBgImage(QString());
    FView->SetBinScaleX(false); // round decimal channel ticks unless the settings ask for binary ones
    FView->SetFullSelect(false);
    FView->SetGridStyle(gsNone);
    FView->SetLabelStyle(lsBoth);
    // Peaks and zones in colours that show on the black background (black on black hid them).
    FView->SetPeaksColor(clWhite);
    FView->SetScaleColor(clWhite);
    FView->SetSpectrumColor(clYellow);
    FView->SetZonesColor(clLime);
    FView->SetZoomTime(50);
    FView->SetDrawStyle(dsSpots); // the style a settings file without the key gives
    FView->SetActivePeakColor(clRed);
    // Labels in white on black: black on black could not be read.
    FView->SetHintColors(clWhite, clBlack, clBlack);
    FView->SetAxisTitles(QStringLiteral("Channel"), QStringLiteral("Counts"));
    FView->setContextMenuPolicy(Qt::CustomContextMenu);
    FView->setFocusPolicy(Qt::StrongFocus);
    // The filter sees the view's events before the view does, so it can act on them here and
    // decide which ones the view still gets.
    FView->installEventFilter(this);
    setWidget(FView);
    BuildMenu();
    connect(FView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        UpdateMenu();
        FPopup->popup(FView->mapToGlobal(at));
    });
    connect(FView, &TSpectrumView::markerChange, this,
            [this](const TMarkerStatusRec& status) { FMain.ShowMarkerStatus(status); });
    connect(FView, &TSpectrumView::error, this, [this](const QString& message) { FMain.ShowError(message); });
}

// Members are destroyed before the base class deletes the child widgets, so without the explicit
// delete FOwned would be freed while the view still pointed at it.
TSpectrumChild::~TSpectrumChild()
{
    // The plot goes before the spectrum it shows.
    delete FView;
    FView = nullptr;
}

// Takes ownership of the spectrum; FSpectrum is the plain pointer the other methods use, since in
// the analyzer window nothing is owned through FOwned. The 3 shows the whole spectrum, as for a
// new channel count in TAnalyzerChild::SpectrumChanged.
void TSpectrumChild::SetSpectrum(std::unique_ptr<TSpectrum> Spectrum, const QString& FileName)
{
    FOwned = std::move(Spectrum);
    FSpectrum = FOwned.get();
    FFileName = FileName;
    setWindowTitle(FileName);
    FView->SetSpectrum(FSpectrum, 3);
}

void TSpectrumChild::BuildMenu()
{
    FPopup = Named(new QMenu(this), "PopupMenu");
    // Adds a submenu of mutually exclusive entries and hands back its action group. The order of
    // the items matters: UpdateMenu uses the setting's numeric value as the index into the group,
    // so each caption must stand at the position of its enumerator.
    auto group = [this](const char* title, std::initializer_list<std::pair<const char*, std::function<void()>>> items,
                        QActionGroup*& out) {
        QMenu* menu = FPopup->addMenu(QString::fromLatin1(title));
        out = new QActionGroup(this);
        out->setExclusive(true);
        for (const auto& [caption, apply] : items) {
            QAction* a = menu->addAction(QString::fromLatin1(caption));
            a->setCheckable(true);
            out->addAction(a);
            // The triggered signal is not sent by setChecked, so ticking entries in UpdateMenu
            // does not apply the settings again.
            connect(a, &QAction::triggered, this, [apply] { apply(); });
        }
    };
    group("Scale", {{"Linear", [this] { FView->SetScaleType(stLinear); }}, {"Logarithm", [this] { FView->SetScaleType(stLog); }}},
          FScale);
    group("Style",
          {{"Points", [this] { FView->SetDrawStyle(dsPoints); }},
           {"Spots", [this] { FView->SetDrawStyle(dsSpots); }},
           {"Line", [this] { FView->SetDrawStyle(dsLines); }},
           {"Histogram", [this] { FView->SetDrawStyle(dsHist); }}},
          FStyle);
    group("Axes",
          {{"None", [this] { FView->SetLabelStyle(lsNone); }},
           {"X-Axis", [this] { FView->SetLabelStyle(lsX); }},
           {"Y-Axis", [this] { FView->SetLabelStyle(lsY); }},
           {"Both X and Y", [this] { FView->SetLabelStyle(lsBoth); }}},
          FAxes);
    group("Grids",
          {{"None", [this] { FView->SetGridStyle(gsNone); }},
           {"Grid on X", [this] { FView->SetGridStyle(gsX); }},
           {"Grid on Y", [this] { FView->SetGridStyle(gsY); }},
           {"Both X and Y", [this] { FView->SetGridStyle(gsBoth); }}},
          FGrids);
    FPopup->addSeparator();
    QMenu* zones = FPopup->addMenu(QStringLiteral("Zones"));
    FDeleteZone = zones->addAction(QStringLiteral("Delete zone"), this, &TSpectrumChild::DeleteZone);
    FClearZones = zones->addAction(QStringLiteral("Clear all"), this, &TSpectrumChild::ClearZones);
    FZoneInfo = zones->addAction(QStringLiteral("Info"), this, &TSpectrumChild::ZoneInfo);
    connect(FPopup, &QMenu::aboutToShow, this, &TSpectrumChild::UpdateMenu);
}

// Brings ticks and enabled states in line with the view and the spectrum, because both can change
// without the menu. A ScaleType of 1, for instance, ticks the second Scale entry, "Logarithm".
void TSpectrumChild::UpdateMenu()
{
    const TSpectrumViewSettings& s = FView->Settings();
    FScale->actions().at(s.ScaleType)->setChecked(true);
    FStyle->actions().at(s.DrawStyle)->setChecked(true);
    FAxes->actions().at(s.LabelStyle)->setChecked(true);
    FGrids->actions().at(s.GridStyle)->setChecked(true);
    const bool zones = FSpectrum && FSpectrum->Zones().ZonesCount() > 0;
    // The view's marker is one higher than the channel index the zones use: marker 101 looks up
    // channel 100. A negative result means that no zone holds the channel.
    FDeleteZone->setEnabled(FSpectrum && FSpectrum->Zones().IndexOfZone(FView->Marker() - 1) >= 0);
    FClearZones->setEnabled(zones);
    FZoneInfo->setEnabled(zones);
}

void TSpectrumChild::DeleteZone()
{
    if (!FSpectrum)
        return;
    FSpectrum->DeleteZoneByChannel(FView->Marker() - 1);
    FView->update();
}

void TSpectrumChild::ClearZones()
{
    if (!FSpectrum)
        return;
    FSpectrum->ClearZones();
    FView->update();
}

void TSpectrumChild::ZoneInfo()
{
    if (!FSpectrum || FSpectrum->Zones().ZonesCount() == 0)
        return;
    ShowZoneInfo(BuildZoneTable(*FSpectrum), FMain.StartFolder(), this);
}

// Plus and minus zoom the channel axis only from the numeric keypad; the same characters on the
// main keyboard do nothing here. The arrow keys and Home work from either place.
void TSpectrumChild::HandleKey(int Key, Qt::KeyboardModifiers Modifiers)
{
    const bool keypad = Modifiers & Qt::KeypadModifier;
    switch (Key) {
    case Qt::Key_Plus:
        if (keypad)
            FView->ZoomX(8);
        break;
    case Qt::Key_Minus:
        if (keypad)
            FView->ZoomX(-8);
        break;
    case Qt::Key_Up:
        FView->ZoomY(10);
        break;
    case Qt::Key_Down:
        FView->ZoomY(-10);
        break;
    case Qt::Key_Home:
        FView->ResetZoom();
        break;
    case Qt::Key_Left:
        FView->MoveMarker(-1);
        break;
    case Qt::Key_Right:
        FView->MoveMarker(1);
        break;
    default:
        break;
    }
}

// Returns false outside the plot area, which leaves the event to the view. A notch backwards,
// -120, gives ZoomY(-12).
bool TSpectrumChild::HandleWheel(QPoint ViewPosition, int Delta)
{
    const TPlotRect plot = FView->PlotRect();
    if (!plot.Contains(ViewPosition.x(), ViewPosition.y()))
        return false;
    FView->ZoomY(Delta / 10); // integer division toward zero: 12 for one notch of 120
    return true;
}

bool TSpectrumChild::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == FView) {
        switch (Event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(Event);
            HandleKey(key->key(), key->modifiers());
            break; // the keys stay unconsumed
        }
        case QEvent::Wheel: {
            auto* wheel = static_cast<QWheelEvent*>(Event);
            if (HandleWheel(wheel->position().toPoint(), wheel->angleDelta().y()))
                return true;
            break;
        }
        case QEvent::MouseButtonDblClick:
            FView->ResetZoom();
            // Consumed, so the view does not handle the double click as well.
            return true;
        case QEvent::FocusIn:
            FView->MoveMarker(0);
            break;
        default:
            break;
        }
    }
    // QMdiSubWindow has an event filter of its own, so whatever was not consumed above must still
    // reach it.
    return QMdiSubWindow::eventFilter(Watched, Event);
}

void TSpectrumChild::CloseQuery()
{
    FMain.Recent().Add(FFileName);
    // The closing window still counts itself here, so 1 means it is the last one; only then do its
    // view settings become the stored ones.
    if (FMain.SpectrumWindowCount() == 1)
        FView->SaveSettings(FMain.Settings(), kSpeWindowSection);
    // Comes last because it saves the settings, including the recent file and view settings just
    // entered.
    FMain.SettingsChanged();
}

// CloseQuery must run before ChildClosed, as it relies on the window count that still includes
// this window and on a live view.
void TSpectrumChild::closeEvent(QCloseEvent* Event)
{
    CloseQuery();
    FMain.ChildClosed(this);
    QMdiSubWindow::closeEvent(Event);
}

// FSpectrum borrows the acquisition's spectrum and FOwned stays empty. The view is given the
// spectrum only when spectrumChanged first arrives.
TAnalyzerChild::TAnalyzerChild(TNIVOMain& Main, TIniFile& Ini, const QString& Name)
    : TSpectrumChild(Main), FAcquisition(Ini)
{
    setObjectName(QStringLiteral("AnalyzerChild"));
    FSpectrum = FAcquisition.Spectrum();
    SetDeviceName(Name);
    connect(&FAcquisition, &TAcquisition::spectrumChanged, this, &TAnalyzerChild::SpectrumChanged);
    connect(&FAcquisition, &TAcquisition::statusChanged, this, [this](const TDeviceStatus& status) {
        FMain.ShowDeviceStatus(status);
        FView->MoveMarker(0);
    });
}

void TAnalyzerChild::SetDeviceName(const QString& Name)
{
    setWindowTitle(QStringLiteral("Analyzer - ") + Name);
}

void TAnalyzerChild::SpectrumChanged()
{
    // A new number of channels shows the whole spectrum; new counts keep the channels in view
    // and scale the counts to them.
    const int size = FSpectrum->Size();
    // Going from 1024 to 2048 channels passes 3; the next update at 2048 passes 2, so the user's
    // zoom on the channels survives while counts come in.
    FView->SetSpectrum(FSpectrum, size != FShownSize ? 3 : 2);
    FShownSize = size;
    FView->update();
}

// Polling ends before the view settings are stored. Unlike the base version, this adds nothing to
// the recent files, and it uses a settings section of its own, so the analyzer's look stays
// separate from that of the file windows.
void TAnalyzerChild::CloseQuery()
{
    FAcquisition.EndPolling();
    FView->SaveSettings(FMain.Settings(), kAnalyzerWindowSection);
}
