// The spectrum plot's state and the operations hosts call: attaching a spectrum, ranges and zooms,
// the marker and the active peak, the look properties and the settings file, pictures.

#include "SpectrumView.h"

#include "IniFile.h"
#include "LCalibrated.h"
#include "LSpectrum.h"

#include <QBuffer>
#include <QPainter>
#include <QSaveFile>

#include <cmath>

TSpectrumView::TSpectrumView(QWidget* Parent) : QWidget(Parent)
{
    // Hosts queue and spy the events: their argument types are known to the meta-type system.
    qRegisterMetaType<TPeak*>("TPeak*");
    qRegisterMetaType<TMarkerStatusRec>("TMarkerStatusRec");
    qRegisterMetaType<TZoneSelectState>("TZoneSelectState");
    // Qt no longer erases the widget before a paint, so paintEvent has to cover the whole area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Move events arrive with no button pressed as well.
    setMouseTracking(true);
    setMinimumSize(100, 100);
    // An interval of 0 fires whenever the event loop has handled its pending events, so steps
    // follow one another as fast as painting allows.
    FAnimationTimer.setInterval(0);
    connect(&FAnimationTimer, &QTimer::timeout, this, &TSpectrumView::AnimationStep);
    // A single shot: starting the timer again before the 750 ms are over restarts the wait, so a
    // burst of starts ends in one repaint.
    FRedrawTimer.setInterval(750);
    FRedrawTimer.setSingleShot(true);
    connect(&FRedrawTimer, &QTimer::timeout, this, [this] {
        MarkDirty();
        PaintNow();
    });
}

TSpectrumView::~TSpectrumView()
{
    StopAnimation();
    Detach();
    FHints.Clear();
}

// ---- the spectrum and its handlers

void TSpectrumView::ForgetIfGone()
{
    // The expired token is the only sign that the spectrum has been destroyed. The zone pointers
    // belonged to it and would dangle, so they are dropped without being followed, together with
    // the edge flags and the state of any gesture in progress.
    if (FSpectrum && FSpectrumAlive.expired()) {
        FSpectrum = nullptr;
        FZoneUnderWork = nullptr;
        FEditZone = FEditNeighbour = nullptr;
        FEdges.clear();
        FDragPeaks.reset();
        FHints.Clear();
        FNewZoneA = FNewZoneB = -1;
        FMode = 0;
    }
}

void TSpectrumView::Detach()
{
    // Comes first so that the handler removal below never runs on a destroyed spectrum.
    ForgetIfGone();
    if (!FSpectrum)
        return;
    FSpectrum->RemovePeaksHandler(TPeaksListChange::Of<&TSpectrumView::PeaksChanged>(*this));
    FSpectrum->RemoveZonesHandler(TZonesListChange::Of<&TSpectrumView::ZonesListChanged>(*this));
    // Zone changes have a single handler slot, unlike the peak and zone list handlers. Another
    // view attached to the same spectrum may have taken it since, so it is emptied only if it
    // still holds this view's handler.
    const auto mine = TZoneChangeEvent::Of<&TSpectrumView::ZoneChanged>(*this);
    if (FSpectrum->Zones().OnZoneChange() == mine)
        FSpectrum->Zones().SetOnZoneChange(TZoneChangeEvent{});
    FSpectrum = nullptr;
    FZoneUnderWork = nullptr;
    FEditZone = FEditNeighbour = nullptr;
    FEdges.clear();
}

void TSpectrumView::SetSpectrum(TSpectrum* Spectrum, int Mode)
{
    // Passing the spectrum already attached skips this block: the active peak and the hints stay,
    // and only the range is set again by Mode.
    if (Spectrum != FSpectrum) {
        Detach();
        FSpectrum = Spectrum;
        FSpectrumAlive = Spectrum ? Spectrum->LifeToken() : std::weak_ptr<const void>();
        FActivePeak = -1;
        FHints.Clear();
        FHints.RequestRebuild(true);
    }
    // Without a spectrum both the view range and the full range keep their last values.
    if (!FSpectrum) {
        MarkDirty();
        update();
        return;
    }
    const auto peaksHandler = TPeaksListChange::Of<&TSpectrumView::PeaksChanged>(*this);
    // The check keeps a repeated call with the same spectrum from registering the handler twice.
    if (!FSpectrum->HasPeaksHandler(peaksHandler))
        FSpectrum->AddPeaksHandler(peaksHandler);
    const auto zonesHandler = TZonesListChange::Of<&TSpectrumView::ZonesListChanged>(*this);
    if (!FSpectrum->HasZonesHandler(zonesHandler))
        FSpectrum->AddZonesHandler(zonesHandler);
    FSpectrum->Zones().SetOnZoneChange(TZoneChangeEvent::Of<&TSpectrumView::ZoneChanged>(*this));

    // A zoom in progress owns FRange, so Mode is ignored until it ends.
    if (!FZoomBusy && !Animating()) {
        TViewRange r = FRange;
        switch (Mode) {
        case 1:
            r.XMin = 1;
            r.XMax = XEnd();
            break;
        case 2: {
            const int from = static_cast<int>(std::lround(r.XMin));
            const int to = static_cast<int>(std::lround(r.XMax));
            // FHeadroom is in tenths: at 12 a highest count of 500 gives a YMax of 600, which
            // leaves a fifth of the peak height free above it.
            r.YMax = RangeMax(from, to) * FHeadroom / 10;
            r.YMin = RangeMin(from, to);
            break;
        }
        case 3:
            // The fields of TViewRange stand in the order XMin, YMax, XMax, YMin.
            r = {1, FSpectrum->MaxCount() * FHeadroom / 10, XEnd(), FSpectrum->MinCount()};
            break;
        default:
            break;
        }
        // Mode 2 on a range of zeros leaves an empty Y span: the next validation restores it.
        if (Mode == 2 && r.YMax == r.YMin) {
            // SetViewRange would ignore a range without height, so its steps are repeated here
            // without that check.
            FRange = r;
            FBinWidth = 1.0;
            VisChanged();
            MarkDirty();
            update();
        } else {
            SetViewRange(r);
        }
    }
    RecomputeFullRange();
}

void TSpectrumView::RecomputeFullRange()
{
    if (!FSpectrum)
        return;
    FFullRange = {1, FSpectrum->MaxCount() * FHeadroom / 10, XEnd(), FSpectrum->MinCount()};
}

// Without a spectrum the result is 1025, the end of one with 1024 channels. An empty spectrum
// counts as one channel and gives 2.
double TSpectrumView::XEnd() const
{
    // Channel n is drawn in the middle of its bin n .. n + 1: the last channel's bin ends one past it.
    return FSpectrum ? std::max(FSpectrum->Size(), 1) + 1.0 : 1025.0;
}

void TSpectrumView::PeaksChanged(TSpectrum*, TPeaksList*)
{
    // The active peak is held as an index. If it is 4 and only four peaks remain, it no longer
    // names a peak and is cleared.
    if (FActivePeak >= (FSpectrum ? FSpectrum->PeakCount() : 0))
        FActivePeak = -1;
    FHints.RequestRebuild(true);
    MarkDirty();
    update();
}

void TSpectrumView::ZonesListChanged(TSpectrum*, TZonesList* Zones)
{
    // The zone is only looked up by its pointer here; one that has left the list must not stay
    // selected.
    if (FZoneUnderWork && Zones && Zones->IndexOfZone(FZoneUnderWork) < 0)
        FZoneUnderWork = nullptr;
    MarkDirty();
    update();
}

void TSpectrumView::ZoneChanged(TZone* Zone, TZoneChangeType ChangeType)
{
    switch (ChangeType) {
    // The view keeps plain pointers to zones in several places, and each one naming the deleted
    // zone has to go before the zone does, including the edge flags recorded by the last drawing.
    case zcDelete:
        if (FZoneUnderWork == Zone)
            FZoneUnderWork = nullptr;
        if (FEditZone == Zone)
            FEditZone = nullptr;
        if (FEditNeighbour == Zone)
            FEditNeighbour = nullptr;
        std::erase_if(FEdges, [Zone](const TEdgeFlags& e) { return e.Zone == Zone; });
        break;
    case zcMerge: // the zone made current
        FZoneUnderWork = Zone;
        break;
    default:
        break;
    }
    // Only marks the buffer as out of date. Unlike the two list handlers, this one schedules no
    // paint.
    MarkDirty();
}

// ---- data

int TSpectrumView::ChannelCount() const
{
    return FSpectrum ? FSpectrum->Size() : 0;
}

double TSpectrumView::ChannelValue(int Channel) const
{
    // Channels here count from 1 and the model's data from 0, so channel 1 reads index 0. Channels
    // outside 1 .. Size read as 0 instead of reaching the model.
    if (!FSpectrum || Channel < 1 || Channel > FSpectrum->Size())
        return 0;
    return FSpectrum->ChannelsSubtracted() ? FSpectrum->GetSubData(Channel - 1)
                                           : static_cast<double>(FSpectrum->GetChannel(Channel - 1));
}

bool TSpectrumView::InZone(int Channel) const
{
    if (!FSettings.DrawZoneEdge || !FSpectrum)
        return false;
    const int index = Channel - 1;
    // A zone still being drawn is not in the model yet, so its pair is tested separately. The pair
    // may be reversed when the drag goes left: A = 20 and B = 10 cover indexes 10 to 20, which are
    // channels 11 to 21.
    if (FNewZoneA >= 0 && FNewZoneB >= 0 && index >= std::min(FNewZoneA, FNewZoneB) &&
        index <= std::max(FNewZoneA, FNewZoneB))
        return true;
    return FSpectrum->Zones().ChannelInZone(index);
}

double TSpectrumView::RangeMax(int From, int To) const
{
    if (!FSpectrum)
        return 0;
    // To is clamped against the already clamped From, so a reversed range shrinks to one channel:
    // 50 and 20 become 50 to 50.
    From = std::clamp(From, 1, FSpectrum->Size());
    To = std::clamp(To, From, FSpectrum->Size());
    return FSpectrum->GetMaxCount(From, To, true);
}

double TSpectrumView::RangeMin(int From, int To) const
{
    if (!FSpectrum)
        return 0;
    From = std::clamp(From, 1, FSpectrum->Size());
    To = std::clamp(To, From, FSpectrum->Size());
    return FSpectrum->GetMinCount(From, To, true);
}

TZone* TSpectrumView::ZoneAtChannel(int Channel) const
{
    return FSpectrum ? FSpectrum->Zones().ZoneByChannel(Channel - 1) : nullptr;
}

void TSpectrumView::SetZoneUnderWork(TZone* Zone)
{
    FZoneUnderWork = Zone;
}

// ---- ranges

void TSpectrumView::VisChanged()
{
    // Callers store the new FRange first, because slots of visChange read it through ViewRange().
    // The hints are asked to rearrange since their places depend on the range.
    FHints.RequestArrange();
    emit visChange();
}

TViewRange TSpectrumView::Validated(const TViewRange& Range) const
{
    // With no spectrum, fixed limits take the place of the channel end and the highest and lowest
    // counts.
    if (!FSpectrum)
        return ValidateRange(Range, 1024, 10, 0, FHeadroom);
    return ValidateRange(Range, XEnd(), FSpectrum->MaxCount(), FSpectrum->MinCount(), FHeadroom);
}

void TSpectrumView::SetViewRange(TViewRange r)
{
    // Tested before the swaps: an empty span would leave the mapping from channels or counts to
    // pixels without a scale.
    if (r.XMin == r.XMax || r.YMax == r.YMin)
        return;
    if (r.XMin > r.XMax)
        std::swap(r.XMin, r.XMax);
    if (r.YMin > r.YMax)
        std::swap(r.YMin, r.YMax);
    FRange = r;
    FBinWidth = 1.0; // the X unit is the channel
    VisChanged();
    MarkDirty();
    update();
}

void TSpectrumView::ZoomTo(const TViewRange& Range)
{
    const TViewRange target = Validated(Range);
    // A new zoom replaces a running one and starts from FRange as it stands at this moment, not
    // from the old target.
    StopAnimation();
    if (FSettings.ZoomTime > 0) {
        // Only the start and the target are recorded here. FRange itself does not change in this
        // call, so a caller reading ViewRange() right after it still sees the old range.
        FAnimation.emplace(FRange, target, FSettings.ZoomTime, FLastRenderMs);
        FZoomBusy = true;
        FAnimationTimer.start();
        return;
    }
    FRange = target;
    VisChanged();
    MarkDirty();
    PaintNow();
}

void TSpectrumView::ResetZoom()
{
    if (!FSpectrum)
        return;
    // Computed from the present counts, not taken from FFullRange, which may be older than data
    // that has since been added.
    ZoomTo({1, FSpectrum->MaxCount() * FHeadroom / 10, XEnd(), FSpectrum->MinCount()});
}

void TSpectrumView::ZoomX(int N)
{
    ZoomTo(ZoomXRange(FRange, FMarker, N));
    // Ties the flag to whether an animation is really running. Left set after an immediate zoom,
    // it would make SetSpectrum keep the range whatever its Mode.
    FZoomBusy = Animating();
}

void TSpectrumView::ZoomY(double Percent)
{
    TViewRange r = FRange;
    // With YMax at 1000, 20 per cent gives 800 and -20 gives 1200. YMin is carried over, and
    // ZoomTo validates the pair.
    r.YMax = FRange.YMax - FRange.YMax * Percent / 100;
    ZoomTo(r);
    FZoomBusy = Animating();
}

// ---- marker and active peak

void TSpectrumView::FillMarkerStatus(TMarkerStatusRec& S, int Channel, double Position, bool Fractional) const
{
    S = {};
    S.Channel = Channel;
    if (!FSpectrum)
        return;
    // Subtracted data can be fractional, so the count is rounded to the nearest whole number for
    // the report.
    S.Counts = static_cast<std::int32_t>(std::lround(ChannelValue(Channel)));
    S.IsFractional = Fractional;
    if (Fractional)
        S.Position = Position;
    // The width below is worked out from this energy, so the energy has to be set first. A
    // fractional marker uses its exact position here, although Counts comes from the whole
    // channel.
    S.Energy = ChannelToUnit(xuEnergy, Fractional ? Position : Channel);
    S.FWHM = EnergyToFWHM(&FSpectrum->FWClbr(), S.Energy);
}

double TSpectrumView::ChannelToUnit(TXUnit Unit, double X) const
{
    if (Unit == xuChannel)
        return X;
    // The plot's channel n is the model's channel number n, the number its calibration takes.
    return FSpectrum ? ChannelToEnergy(&FSpectrum->EnCLbr(), X) : 0.0;
}

double TSpectrumView::UnitToChannel(TXUnit Unit, double Value) const
{
    if (Unit == xuChannel)
        return Value;
    // Without a spectrum the result is 0, which lies outside the plot's channels, as they start at
    // 1.
    return FSpectrum ? EnergyToChannel(&FSpectrum->EnCLbr(), Value) : 0.0;
}

void TSpectrumView::FireMarker()
{
    TMarkerStatusRec s;
    FillMarkerStatus(s, FMarkerFractional ? static_cast<int>(std::nearbyint(FMarkerPos)) : FMarker, FMarkerPos,
                     FMarkerFractional);
    emit markerChange(s);
}

void TSpectrumView::SetMarker(int Channel)
{
    // A repeated call for the same channel reports nothing. After a fractional position it does go
    // on, even if the whole channel is equal, because the marker then moves to that channel. The
    // channel is stored as given, without the clamp that MoveMarker applies.
    if (!FSpectrum || (Channel == FMarker && !FMarkerFractional))
        return;
    FMarker = Channel;
    FMarkerFractional = false;
    update();
    // Set before the signal, so that a slot of markerChange asking for ZoneUnderWork() gets the
    // zone at the new place.
    SetZoneUnderWork(ZoneAtChannel(Channel));
    FireMarker();
}

void TSpectrumView::SetMarkerPosition(double Position)
{
    if (!FSpectrum)
        return;
    FMarkerPos = Position;
    FMarkerFractional = true;
    // In the default rounding mode nearbyint takes halves to the even number: 10.5 gives 10 and
    // 11.5 gives 12. FireMarker rounds in the same way, so the reported channel agrees with
    // FMarker.
    FMarker = static_cast<int>(std::nearbyint(Position));
    update();
    SetZoneUnderWork(ZoneAtChannel(FMarker));
    FireMarker();
}

void TSpectrumView::MoveMarker(int Delta)
{
    if (!FSpectrum)
        return;
    int m = FMarker;
    // From a fractional position the step goes to the next whole channel on that side, whatever
    // the size of Delta: from 10.4, a Delta of 1 or 5 gives 11 and -1 gives 10.
    if (FMarkerFractional)
        m = Delta < 1 ? static_cast<int>(std::floor(FMarkerPos)) : static_cast<int>(std::ceil(FMarkerPos));
    else
        m += Delta;
    m = std::clamp(m, 1, std::max(FSpectrum->Size(), 1));
    FMarker = m;
    FMarkerFractional = false;
    // The view moves by the same Delta and keeps its width: with 1 .. 100 shown, a step from 100
    // to 101 shows 2 .. 101.
    if (m < FRange.XMin || m > FRange.XMax) {
        TViewRange r = FRange;
        r.XMin += Delta;
        r.XMax += Delta;
        SetViewRange(r);
    }
    update();
    FireMarker();
}

void TSpectrumView::SetActivePeak(int Index)
{
    if (!FSpectrum)
        return;
    const int count = FSpectrum->PeakCount();
    // With no peaks there is nothing to report, so peakChange is not emitted.
    if (count == 0) {
        FActivePeak = -1;
        return;
    }
    if (Index < 0)
        Index = count - 1;
    else if (Index >= count)
        Index = 0;
    TPeak* peak = FSpectrum->GetPeak(Index);
    // A peak's position is a channel number: the plot's channel of the same number.
    const double x = peak->Channel;
    // Choosing the active peak again leaves the view alone, but still takes up its zone and emits
    // peakChange below.
    if (Index == FActivePeak) {
        SetZoneUnderWork(ZoneAtChannel(static_cast<int>(std::floor(x))));
    } else {
        FActivePeak = Index;
        if (x < FRange.XMin || x > FRange.XMax) {
            // The view is centred on the peak at its present width: 100 .. 300 with a peak at 500
            // becomes 400 .. 600.
            const double half = (FRange.XMax - FRange.XMin) / 2;
            TViewRange r = FRange;
            r.XMin = x - half;
            r.XMax = x + half;
            // Y is fitted to the channels coming into view, with a tenth of their highest count
            // left free above; YMin is kept.
            r.YMax = 1.1 * RangeMax(static_cast<int>(std::lround(r.XMin)), static_cast<int>(std::lround(r.XMax)));
            // Near an end of the spectrum the centred range overshoots: a peak at 50 with a half
            // width of 100 asks for -50 .. 150. SetViewRange does not validate, so that is done
            // here.
            SetViewRange(Validated(r));
        }
        SetZoneUnderWork(ZoneAtChannel(static_cast<int>(std::floor(x))));
        MarkDirty();
        update();
    }
    emit peakChange(peak, FActivePeak);
}

// ---- look

void TSpectrumView::LookChanged(bool Rebuild)
{
    // Rebuild is for properties that show in the cached background. The others need just the
    // buffer drawn again over the same cache.
    if (Rebuild)
        FBgDirty = true;
    MarkDirty();
    update();
    emit change();
}

// Generates one setter per property. Setting the value already held does nothing, so change is
// emitted for real changes only and a host may write back from its slot without a loop. The last
// argument goes to LookChanged: a new spectrum colour keeps the cached background, a new
// background colour does not.
#define SUITE_LOOK_SETTER(Name, Type, Rebuild)                                                                          \
    void TSpectrumView::Set##Name(Type Value)                                                                        \
    {                                                                                                                \
        if (FSettings.Name == Value)                                                                                 \
            return;                                                                                                  \
        FSettings.Name = Value;                                                                                      \
        LookChanged(Rebuild);                                                                                        \
    }
SUITE_LOOK_SETTER(SpectrumColor, TColor, false)
SUITE_LOOK_SETTER(BgColor, TColor, true)
SUITE_LOOK_SETTER(BgColor2, TColor, true)
SUITE_LOOK_SETTER(BgStyle, TBgStyle, true)
SUITE_LOOK_SETTER(ScaleColor, TColor, true)
SUITE_LOOK_SETTER(PeaksColor, TColor, false)
SUITE_LOOK_SETTER(ActivePeakColor, TColor, false)
SUITE_LOOK_SETTER(ZonesColor, TColor, false)
SUITE_LOOK_SETTER(LabelStyle, TLabelStyle, true)
SUITE_LOOK_SETTER(GridStyle, TGridStyle, true)
#undef SUITE_LOOK_SETTER

void TSpectrumView::SetBgImage(const QString& Value)
{
    if (FSettings.BgImage == Value)
        return;
    FSettings.BgImage = Value;
    // The image matters to the background only in the two image styles. In another style it is
    // just stored, and a later change of style rebuilds the background anyway.
    LookChanged(FSettings.BgStyle == bgsImageStretch || FSettings.BgStyle == bgsImageTile);
}

// Properties that only repaint.
void TSpectrumView::SetDrawStyle(TDrawStyle Value)
{
    if (FSettings.DrawStyle != Value) {
        FSettings.DrawStyle = Value;
        MarkDirty();
        update();
    }
}

void TSpectrumView::SetScaleType(TScaleType Value)
{
    if (FSettings.ScaleType != Value) {
        FSettings.ScaleType = Value;
        MarkDirty();
        update();
    }
}

void TSpectrumView::SetBinScaleX(bool Value)
{
    if (FSettings.BinScaleX != Value) {
        FSettings.BinScaleX = Value;
        MarkDirty();
        update();
    }
}

void TSpectrumView::SetShowPane(bool Value)
{
    if (FSettings.ShowPane != Value) {
        FSettings.ShowPane = Value;
        // Showing or hiding the pane changes more than the curve, so the cached background is
        // dropped too, where the setters above only mark the buffer.
        RebuildBackground();
        update();
    }
}

void TSpectrumView::SetPaneHeight(double Value)
{
    if (FSettings.PaneHeight != Value) {
        FSettings.PaneHeight = Value;
        RebuildBackground();
        update();
    }
}

void TSpectrumView::SetDrawZoneEdge(bool Value)
{
    FSettings.DrawZoneEdge = Value;
    MarkDirty();
    update();
}

void TSpectrumView::SetShowFitting(bool Value)
{
    FSettings.ShowFitting = Value;
    MarkDirty();
    update();
}

void TSpectrumView::SetShowBackground(bool Value)
{
    FSettings.ShowBackground = Value;
    MarkDirty();
    update();
}

void TSpectrumView::SetHintColors(TColor Fg, TColor Bg, TColor ActiveBg)
{
    FSettings.HintFgColor = Fg;
    FSettings.HintBgColor = Bg;
    FSettings.ActiveHintBgColor = ActiveBg;
    // The hints are given their background colour directly, besides the copy kept in the settings.
    FHints.SetBackgroundColor(Bg);
    MarkDirty();
    update();
}

void TSpectrumView::SetAxisTitles(const QString& XTitle, const QString& YTitle)
{
    FXTitle = XTitle;
    FYTitle = YTitle;
    RebuildBackground();
    update();
}

void TSpectrumView::SetEnergyAxisTitle(const QString& Title)
{
    FEnergyTitle = Title;
    RebuildBackground();
    update();
}

TViewColours TSpectrumView::GetColours() const
{
    return {FSettings.SpectrumColor, FSettings.BgColor, FSettings.BgColor2, FSettings.ScaleColor,
            FSettings.PeaksColor, FSettings.BgStyle};
}

void TSpectrumView::SetColours(const TViewColours& C, bool Repaint)
{
    // Compared before the fields are overwritten; afterwards the two sets would be equal and
    // change would never be emitted.
    const bool changed = !(C == GetColours());
    FSettings.SpectrumColor = C.SpectrumColor;
    FSettings.BgColor = C.BgColor;
    FSettings.BgColor2 = C.BgColor2;
    FSettings.ScaleColor = C.ScaleColor;
    FSettings.PeaksColor = C.PeaksColor;
    FSettings.BgStyle = C.BgStyle;
    RebuildBackground();
    // With Repaint false the picture is still marked as out of date, and the caller decides when
    // to paint it.
    if (Repaint)
        update();
    if (changed)
        emit change();
}

void TSpectrumView::LoadSettings(const TIniFile& Ini, const QString& Section)
{
    FSettings.Load(Ini, Section);
    RebuildBackground();
}

void TSpectrumView::SaveSettings(TIniFile& Ini, const QString& Section) const
{
    FSettings.Save(Ini, Section);
}

// ---- pictures

QImage TSpectrumView::Picture()
{
    // The buffer is also out of date when the widget has been resized since the last render.
    if (FDirty || FBuffer.size() != size())
        Render();
    // The marker is painted on a copy. Drawn into FBuffer, it would stay in the picture after the
    // marker had moved on.
    QImage picture = FBuffer.copy();
    QPainter p(&picture);
    DrawOverlay(p);
    return picture;
}

namespace {

bool SavePicture(const QImage& Picture, const QString& FileName, const char* Format)
{
    // QSaveFile collects the output in a temporary file and puts it in place of the target in
    // commit(), so a failure before that leaves an existing file as it was.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!Picture.save(&file, Format)) {
        // Discards what a failed encoder has written so far.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

bool TSpectrumView::SaveToBitmap(const QString& FileName)
{
    return SavePicture(Picture(), FileName, "BMP");
}

bool TSpectrumView::SaveToJPEG(const QString& FileName)
{
    // No quality is passed on, so the JPEG is written at Qt's default quality.
    return SavePicture(Picture(), FileName, "JPG");
}
