// Creation, copying, counts, weights and integrals of a spectrum.

#include "LSpectrum.h"

#include "LEfficiency.h"
#include "LEtalonFileHelper.h"
#include "LPattern.h"
#include "Rounding.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Must run before counts are copied into the fixed-size buffers. Exactly MaxChannels is accepted,
// and zero passes too.
void CheckChannelCount(std::int64_t size, const char* what)
{
    if (size < 0 || size > MaxChannels)
        throw ESpectrumCreateError(
            QStringLiteral("%1 of %2 channels refused: a spectrum holds at most %3 channels")
                .arg(QLatin1String(what))
                .arg(size)
                .arg(MaxChannels)
                .toStdString());
}

// A maximum of zero is shown as 10 counts so that an empty spectrum still has a scale.
constexpr double kEmptyMaxCount = 10;

} // namespace

TSpectrum::TSpectrum() = default;
TSpectrum::~TSpectrum() = default;

// Both arrays have their full fixed size whatever FSize is, and start at zero, so a spectrum built
// without data reads as zero counts.
void TSpectrum::AllocateBuffers()
{
    FData = std::make_unique<TDWordArray>();
    FWeights = std::make_unique<TData>();
}

// Creates only what is still null. Load relies on this to keep the calibrations it has already
// filled, and CopyFrom can call it on a spectrum already in use. The zone list receives a pointer
// to this spectrum.
void TSpectrum::CreateOwnedObjects()
{
    if (!FPeaks)
        FPeaks = std::make_unique<TPeaksList>();
    if (!FSubPeaks)
        FSubPeaks = std::make_unique<TPeaksList>();
    if (!FZones)
        FZones = std::make_unique<TZonesList>(this);
    if (!FConfig)
        FConfig = std::make_unique<TConfig>();
    if (!FEnClbr)
        FEnClbr = std::make_unique<TClEnergy>();
    if (!FFWClbr)
        FFWClbr = std::make_unique<TClFw>();
    if (!FCurrentLibrary)
        FCurrentLibrary = std::make_unique<TLibrary>(QStringLiteral("Nuclides for calc"));
    if (!FCalcLibrary)
        FCalcLibrary = std::make_unique<TLibrary>(QStringLiteral("Activity results"));
    if (!FResultLibrary)
        FResultLibrary = std::make_unique<TLibrary>(QStringLiteral("Previous activity results"));
    if (!FContainer)
        FContainer = std::make_unique<TContainer>();
    if (!FPOM)
        FPOM = std::make_unique<TMeasurementPoint>();
    if (!FEffEntries)
        FEffEntries = std::make_unique<TEffEntryList>();
}

// The counts and FSize must be set before ScanMaxMin, and the owned objects must exist before the
// configuration is applied, because ReWeight reads FConfig. Without a configuration the working
// range is the whole spectrum, and FConfig is told so.
TSpectrum::TSpectrum(const std::uint32_t* AData, int ASize, const TConfig* AConfig)
{
    CheckChannelCount(ASize, "A spectrum");
    AllocateBuffers();
    if (AData)
        std::copy(AData, AData + ASize, FData->begin());
    FSize = ASize;
    ScanMaxMin();
    CreateOwnedObjects();
    if (AConfig) {
        FChBegin = AConfig->SpectrumLeft();
        FChEnd = AConfig->SpectrumRight();
        FConfig->Assign(AConfig);
        // Both calibrations go through the same steps; the pointer comparison picks the file that
        // belongs to each. The file name is stored even when the file does not exist, but reading
        // is then skipped.
        for (TCalibration* c :
             {static_cast<TCalibration*>(FEnClbr.get()), static_cast<TCalibration*>(FFWClbr.get())}) {
            const QString file = c == FEnClbr.get() ? AConfig->EnCalibrFile() : AConfig->FwCalibrFile();
            c->SetFileName(file);
            if (!file.isEmpty() && QFileInfo::exists(file))
                c->ReadFromConfig(nullptr);
        }
        MergeConfigParameters();
        FConfigName = AConfig->Name();
    } else {
        FChBegin = 0;
        FChEnd = FSize - 1;
        FConfig->SetSpectrumLeft(FChBegin);
        FConfig->SetSpectrumRight(FChEnd);
    }
    CheckCalibrations();
    ReWeight();
    FDeviations.assign(static_cast<std::size_t>(FSize), 0.0);
}

// Builds the spectrum in a fixed order: counts, header, calibrations from the reader, then the
// configuration, and last the values derived from all of these. Nothing is returned until every
// step has succeeded; an exception destroys the half-built object.
std::unique_ptr<TSpectrum> TSpectrum::Load(const ISpectraReader* Reader, const TConfig* AConfig,
                                           const QString& fileName)
{
    if (!Reader)
        throw ESpectraReaderError(QStringLiteral("Error reading spectrum!"));
    std::unique_ptr<TSpectrum> s(new TSpectrum());
    s->FSpType = Reader->GetSpectrumType();
    s->AllocateBuffers();
    s->FPOM = std::make_unique<TMeasurementPoint>();
    // The reader is given room for one channel more than a spectrum may hold, so that a larger
    // spectrum is seen and refused rather than silently cut.
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(MaxChannels) + 1);
    const int size = Reader->GetData(counts);
    if (size == 0)
        throw ESpectraReaderError(QStringLiteral("Zero spectrum size!"));
    if (size > MaxChannels)
        throw ESpectraReaderError(
            QStringLiteral("Spectrum of more than %1 channels refused").arg(MaxChannels));
    std::copy(counts.begin(), counts.begin() + size, s->FData->begin());
    s->FSize = size;
    s->FFileName = fileName;

    // These limits are channel numbers, 1..size, as GetMaxCount expects, while FChBegin and FChEnd
    // below are indices, 0..size - 1. For a configured left limit of 0 the scan starts at number 1
    // and FChBegin is 0.
    const int left = AConfig ? std::clamp(AConfig->SpectrumLeft(), 1, size) : 1;
    const int right = AConfig ? std::clamp(AConfig->SpectrumRight(), 1, size) : size;
    s->FMaxCount = s->GetMaxCount(left, right, true);
    s->FMinCount = s->GetMinCount(left, right, true);
    s->ReadSpectrumHeader(*Reader);

    s->FChBegin = AConfig ? std::clamp(AConfig->SpectrumLeft(), 0, size - 1) : 0;
    s->FChEnd = AConfig ? std::min(AConfig->SpectrumRight(), size - 1) : size - 1;
    s->FEnClbr = std::make_unique<TClEnergy>();
    s->FFWClbr = std::make_unique<TClFw>();
    // The working range serves as the first bounds of both calibrations. CheckCalibrations may
    // later replace them with the range in which both are usable.
    s->FEnClbr->SetClBeg(s->FChBegin);
    s->FEnClbr->SetClEnd(s->FChEnd);
    s->FFWClbr->SetClBeg(s->FChBegin);
    s->FFWClbr->SetClEnd(s->FChEnd);
    Reader->ReadEnergyCalibration(*s->FEnClbr);
    // The order matters: the style is taken from the energy calibration after it has been read,
    // and handed over before the width calibration is read.
    s->FFWClbr->SetOldStyle(s->FEnClbr->OldStyle());
    Reader->ReadFWHMCalibration(*s->FFWClbr);
    // Supplies the objects not created so far; the two calibrations and FPOM are left alone.
    s->CreateOwnedObjects();

    if (AConfig) {
        s->FConfig->Assign(AConfig);
        s->ApplyConfigCalibrations(true);
        s->FConfigName = AConfig->Name();
        s->MergeConfigParameters();
        if (s->FSpType != stSPEX) {
            if (s->FDetector.isEmpty())
                s->FDetector = AConfig->Detector();
            const TEffEntryList* eff = AConfig->EffEntryList();
            // The geometry is taken over only when the configuration has exactly one efficiency
            // entry, since with several there would be no basis for a choice. The detector is then
            // replaced as well, so that both come from the same entry.
            if (s->FGeometry.isEmpty() && eff && eff->Count() == 1) {
                s->FGeometry = eff->GetEffEntry(0)->Geometry();
                s->FDetector = eff->GetEffEntry(0)->Detector();
            }
        }
    } else {
        s->FConfig->SetSpectrumLeft(s->FChBegin);
        s->FConfig->SetSpectrumRight(s->FChEnd);
    }
    s->CheckCalibrations();
    s->ReWeight();
    s->FNeedMue = true;
    s->FIterateCalculation = true;
    s->FHandlersEnabled = true;
    s->FFullIntegral = s->GetIntegral();
    s->FFullIntegralChannel = s->GetIntegralChannel();
    // Stored before CorrectOnHighLoad runs, so FOriginalLiveTime holds the live time from before
    // that step.
    s->FOriginalLiveTime = s->FLiveTime;
    s->CorrectOnHighLoad();
    s->FDeviations.assign(static_cast<std::size_t>(size), 0.0);
    return s;
}

// Works through CopyFrom on an empty spectrum and takes the change handlers along. A null source
// throws here, whereas CopyFrom simply returns.
std::unique_ptr<TSpectrum> TSpectrum::Copy(const TSpectrum* ASpectr, bool CopyMarkUp)
{
    if (!ASpectr)
        throw ESpectrumCreateError("Cannot create spectrum!");
    std::unique_ptr<TSpectrum> s(new TSpectrum());
    s->AllocateBuffers();
    s->CopyFrom(ASpectr, CopyMarkUp, true);
    return s;
}

void TSpectrum::CopyFrom(const TSpectrum* ASpectrum, bool CopyMarkUp, bool CopyHandlers)
{
    if (!ASpectrum || ASpectrum == this)
        return;
    const TSpectrum& src = *ASpectrum;
    if (!FData)
        AllocateBuffers();
    CreateOwnedObjects();
    FSize = src.FSize;
    *FData = *src.FData;
    FMaxCount = src.FMaxCount;
    FMaxCountChannel = src.FMaxCountChannel;
    FChBegin = src.FChBegin;
    FChEnd = src.FChEnd;
    FConfig->Assign(src.FConfig.get());
    FConfigName = src.FConfigName;
    // Weights are computed again, not copied. This needs FSize, the counts and the configuration,
    // all of which are set above.
    ReWeight();

    // The old mark-up goes even when CopyMarkUp is false, because it described the counts just
    // replaced.
    FZones->ClearAll();
    FPeaks->Clear();
    FSpePeaks.clear();
    if (CopyMarkUp) {
        src.FPeaks->CopyTo(*FPeaks);
        // The copied peaks still point at the source's zones until they are relinked below.
        std::vector<std::vector<int>> zoneIds;
        for (const auto& p : *FPeaks) {
            zoneIds.emplace_back();
            for (const TZone* z : p->Zones())
                zoneIds.back().push_back(z->ZoneId());
            p->ClearZones();
        }
        for (int i = 0; i < src.FZones->ZonesCount(); ++i) {
            // The type is tested inside the loop, so it matters only when there is a zone to copy.
            const TConfigType type = FConfig->ConfigType();
            if (type != ctPPD && type != ctScinti && type != ctAlpha && type != ctCZT)
                throw EInvalidConfigType("Invalid configuration type");
            FZones->AddZone(src.FZones->GetZone(i)->Clone());
        }
        // Second half of the relinking: zoneIds[i] belongs to the peak at position i, so a peak
        // that was in zones 3 and 5 is attached to this spectrum's zones with those ids. It
        // depends on the clones keeping the ids of their originals and on the peaks not being
        // reordered in between.
        for (std::size_t i = 0; i < zoneIds.size(); ++i)
            for (int id : zoneIds[i])
                if (TZone* z = FZones->GetZoneById(id))
                    FPeaks->Peak(static_cast<int>(i))->AddZone(z);
        // The zones hold peak lists of their own, which need links to the new zones as well;
        // FixupZones finds them from the stored ids once all the clones are in place.
        for (int i = 0; i < FZones->ZonesCount(); ++i)
            FZones->GetZone(i)->Peaks().FixupZones(FZones.get());
    }
    if (src.FPeakPattern)
        SetPeakPattern(src.FPeakPattern.get());
    if (CopyHandlers) {
        FZones->SetOnZoneChange(src.FZones->OnZoneChange());
        // Both are dropped first, so a source without handlers leaves none here. The vectors
        // themselves are copied, so adding a handler to one spectrum later does not affect the
        // other.
        FPeaksHandlers.reset();
        FZonesHandlers.reset();
        if (src.FPeaksHandlers)
            FPeaksHandlers = std::make_unique<std::vector<TPeaksListChange>>(*src.FPeaksHandlers);
        if (src.FZonesHandlers)
            FZonesHandlers = std::make_unique<std::vector<TZonesListChange>>(*src.FZonesHandlers);
    }

    FUseIntensityRatio = src.FUseIntensityRatio;
    *FEnClbr = *src.FEnClbr;
    *FFWClbr = *src.FFWClbr;
    FCalibrationState = src.FCalibrationState;
    FEnergyCalibrationFile = src.FEnergyCalibrationFile;
    FFWHMCalibrationFile = src.FFWHMCalibrationFile;
    FSpeProp = src.FSpeProp;
    FCalcProp = src.FCalcProp;

    FChanges = src.FChanges;
    FFileName = src.FFileName;
    FName = src.FName;
    FShifr = src.FShifr;
    FNumber = src.FNumber;
    FInnerType = src.FInnerType;
    FMesDateTime = src.FMesDateTime;
    FPrepBegin = src.FPrepBegin;
    FPrepEnd = src.FPrepEnd;
    FLiveTime = src.FLiveTime;
    FRealTime = src.FRealTime;
    FOriginalLiveTime = src.FOriginalLiveTime;
    FGeometry = src.FGeometry;
    FDetector = src.FDetector;
    FMaterial = src.FMaterial;
    FDistance = src.FDistance;
    FRawMass = src.FRawMass;
    FdRawMass = src.FdRawMass;
    FProbeMass = src.FProbeMass;
    FdProbeMass = src.FdProbeMass;
    FSampleMass = src.FSampleMass;
    FdSampleMass = src.FdSampleMass;
    FRawVolume = src.FRawVolume;
    FdRawVolume = src.FdRawVolume;
    FProbeVolume = src.FProbeVolume;
    FdProbeVolume = src.FdProbeVolume;
    FSampleVolume = src.FSampleVolume;
    FdSampleVolume = src.FdSampleVolume;
    FWeight = src.FWeight;
    FMesType = src.FMesType;
    FOperator = src.FOperator;
    FComment = src.FComment;
    FPOM = std::make_unique<TMeasurementPoint>();
    FPOM->Assign(src.FPOM.get());

    // Templates, tracer and Compton model go with the copy; the activity results of the source
    // (ChiSquare, WasteCategory, ChangeMaterials, models, Locked) do not.
    if (src.FEtalonSpectra)
        FEtalonSpectra = std::make_unique<TTemplateList>(*src.FEtalonSpectra);
    FTracerActivity = src.FTracerActivity;
    FdTracerActivity = src.FdTracerActivity;
    FTracerYeld = src.FTracerYeld;
    FTracerName = src.FTracerName;
    FComptonPeak = src.FComptonPeak;
    FComptonPeakEnergy = src.FComptonPeakEnergy;

    FHandlersEnabled = src.FHandlersEnabled;
    FNeedMue = src.FNeedMue;
    *FContainer = *src.FContainer;
    FContainerName = src.FContainerName;
    FSetContainer = src.FSetContainer;
    FEffCenterList = src.FEffCenterList;
    FExtSectLines = src.FExtSectLines;
    FAprioriActivitiesFile = src.FAprioriActivitiesFile;
    FIterateCalculation = src.FIterateCalculation;
    FEffEntries->CopyFrom(src.FEffEntries.get());
    FConfigPointEntry = src.FConfigPointEntry;
    FSpectrumPointEntry = src.FSpectrumPointEntry;
    FCorrectDetectorEfficiency = src.FCorrectDetectorEfficiency;

    // Computed from the copied counts, so FSize and FData must already be in place.
    FFullIntegral = GetIntegral();
    FFullIntegralChannel = GetIntegralChannel();
    FDeviations.assign(static_cast<std::size_t>(FSize), 0.0);
}

// The size and the working range stay. The handlers run after the peaks are gone, so they see an
// empty list.
void TSpectrum::ClearData()
{
    FData->fill(0);
    FWeights->fill(0);
    FZones->ClearAll();
    FPeaks->Clear();
    RunPeaksHandlers();
    FMaxCount = kEmptyMaxCount;
    FMaxCountChannel = 1;
}

// A null AData changes only the size and keeps the counts in the buffer. The extremes and
// integrals follow the new data; the weights are a separate step, ReWeight.
void TSpectrum::SetSpeData(const std::uint32_t* AData, int Size)
{
    CheckChannelCount(Size, "A spectrum");
    FSize = Size;
    if (AData)
        std::copy(AData, AData + Size, FData->begin());
    ScanMaxMin();
    FFullIntegral = GetIntegral();
    FFullIntegralChannel = GetIntegralChannel();
}

void TSpectrum::ScanMaxMin()
{
    // Both calls force a new scan, because the remembered channels may belong to earlier counts.
    FMaxCount = GetMaxCount(1, FSize, true);
    FMinCount = GetMinCount(1, FSize, true);
    if (FMaxCount == 0)
        FMaxCount = kEmptyMaxCount;
}

// Takes an index from 0 and is limited by the buffer, not by FSize. GetDataByChannel takes a
// number from 1 and is limited by FSize; GetChannel(0) and GetDataByChannel(1) read the same
// element.
std::uint32_t TSpectrum::GetChannel(int Index) const
{
    return Index >= 0 && Index < MaxChannels ? (*FData)[Index] : 0;
}

void TSpectrum::SetChannel(int Index, std::uint32_t AValue)
{
    // Reading outside the buffer gives zero, but writing there throws, so a lost count cannot go
    // unnoticed.
    if (Index < 0 || Index >= MaxChannels)
        throw EListError(QStringLiteral("Channel index %1 out of range").arg(Index).toStdString());
    (*FData)[Index] = AValue;
    // The maximum is only ever raised here. After the highest channel has been lowered, FMaxCount
    // keeps the old value until the next scan. The channel is stored as a number, hence the + 1.
    if (AValue > FMaxCount) {
        FMaxCount = AValue;
        FMaxCountChannel = Index + 1;
    }
}

std::uint32_t TSpectrum::GetDataByChannel(int Index) const
{
    return Index >= 1 && Index <= FSize ? (*FData)[Index - 1] : 0;
}

double TSpectrum::GetWeights(int Index) const
{
    return Index >= 0 && Index < MaxChannels ? (*FWeights)[Index] : 0;
}

// The subtracted counts are optional; without them the result is zero, not the original count.
double TSpectrum::GetSubData(int Index) const
{
    return FSubData && Index >= 0 && Index < MaxChannels ? (*FSubData)[Index] : 0;
}

double TSpectrum::GetSubWeights(int Index) const
{
    return FSubWeights && Index >= 0 && Index < MaxChannels ? (*FSubWeights)[Index] : 0;
}

namespace {
// Scans channel numbers ABeg..AEnd (already clipped) for the extreme count; better(a, b) is true
// when a replaces b.
template <typename Better>
double ScanExtreme(const TSpectrum& s, const TData* sub, int ABeg, int AEnd, int& channel, Better better)
{
    const auto count = [&](int n) { return sub ? (*sub)[n - 1] : static_cast<double>(s.Data()[n - 1]); };
    // An empty range gives 0 and leaves the remembered channel as it was.
    if (ABeg > AEnd)
        return 0;
    double value = count(ABeg);
    channel = ABeg;
    // With the strict comparisons both callers pass, the first of several equal counts wins.
    for (int n = ABeg + 1; n <= AEnd; ++n)
        if (better(count(n), value)) {
            value = count(n);
            channel = n;
        }
    return value;
}
} // namespace

double TSpectrum::GetMaxCount(int ABeg, int AEnd, bool Recalc)
{
    const TData* sub = ChannelsSubtracted() ? FSubData.get() : nullptr;
    // Without Recalc the count at the remembered channel is returned if that channel lies in the
    // range. This is right for a part of the range scanned last; when the range grows or the
    // counts change, pass Recalc, or a higher channel outside the earlier scan is missed.
    if (!Recalc && FMaxCountChannel >= ABeg && FMaxCountChannel <= AEnd && FMaxCountChannel >= 1 &&
        FMaxCountChannel <= FSize)
        return sub ? (*sub)[FMaxCountChannel - 1] : (*FData)[FMaxCountChannel - 1];
    return ScanExtreme(*this, sub, std::max(ABeg, 1), std::min(AEnd, FSize), FMaxCountChannel,
                       [](double a, double b) { return a > b; });
}

double TSpectrum::GetMinCount(int ABeg, int AEnd, bool Recalc)
{
    const TData* sub = ChannelsSubtracted() ? FSubData.get() : nullptr;
    double value = 0;
    if (!Recalc && FMinCountChannel >= ABeg && FMinCountChannel <= AEnd && FMinCountChannel >= 1 &&
        FMinCountChannel <= FSize)
        value = sub ? (*sub)[FMinCountChannel - 1] : (*FData)[FMinCountChannel - 1];
    else
        value = ScanExtreme(*this, sub, std::max(ABeg, 1), std::min(AEnd, FSize), FMinCountChannel,
                            [](double a, double b) { return a < b; });
    // The result is never above zero: a lowest count of 12 gives 0, while -5, which only
    // subtracted data can hold, is returned as it is.
    return std::min(value, 0.0);
}

double TSpectrum::GetIntegral() const
{
    // Summed in double, since the total over many channels can exceed what 32 bits hold.
    double sum = 0;
    for (int i = 0; i < FSize; ++i)
        sum += (*FData)[i];
    return sum;
}

// Channel numbers from 1, both ends included, clipped to the spectrum; a reversed range gives 0.
std::uint32_t TSpectrum::GetIntegral(int FromCh, int ToCh) const
{
    std::uint32_t sum = 0;
    for (int n = std::max(FromCh, 1); n <= std::min(ToCh, FSize); ++n)
        sum += (*FData)[n - 1];
    return sum;
}

// The argument types select the meaning: GetIntegral(100, 200) takes channel numbers,
// GetIntegral(100.0, 200.0) energies, which are converted to the nearest channels first.
std::uint32_t TSpectrum::GetIntegral(double FromEn, double ToEn) const
{
    const int from = std::max(1, static_cast<int>(std::nearbyint(EnergyToChannel(FEnClbr.get(), FromEn))));
    const int to =
        std::min(FSize - 1, static_cast<int>(std::nearbyint(EnergyToChannel(FEnClbr.get(), ToEn))));
    return GetIntegral(from, to);
}

// Each count is multiplied by its channel number, so dividing by GetIntegral gives the mean
// channel: counts 0, 4, 4 give 8 + 12 = 20, and 20 / 8 = 2.5.
double TSpectrum::GetIntegralChannel() const
{
    double sum = 0;
    for (int i = 0; i < FSize; ++i)
        sum += static_cast<double>(i + 1) * (*FData)[i];
    return sum;
}

double TSpectrum::GetIntegralError(double FromEn, double ToEn) const
{
    const int from = std::max(1, static_cast<int>(std::nearbyint(EnergyToChannel(FEnClbr.get(), FromEn))));
    const int to =
        std::min(FSize - 1, static_cast<int>(std::nearbyint(EnergyToChannel(FEnClbr.get(), ToEn))));
    // A range of fewer than three channels gives a huge error instead of a small, misleading one.
    // Otherwise it is the square root of the counts, so 400 counts give 20.
    if (to - from < 2)
        return 1e21;
    return std::sqrt(std::fabs(static_cast<double>(GetIntegral(from, to))));
}

// A live time that is zero or negative gives 0 and avoids the division.
double TSpectrum::CPS() const
{
    return FLiveTime > 0 ? GetIntegral() / FLiveTime : 0;
}

// All three must be zero: a spectrum measured for some time without a single count is not empty.
bool TSpectrum::IsEmpty() const
{
    return GetIntegral() == 0 && FLiveTime == 0 && FRealTime == 0;
}

void TSpectrum::ReWeight()
{
    // DiffNonlin is a percentage. Each weight is one over the variance, made of the counting part
    // n and the part (k * n) squared. With 1 per cent and n = 10000 that is 10000 + 10000, so the
    // weight is 1/20000. Counts up to 3 are given a variance of 3, which also avoids dividing by
    // zero in empty channels.
    const double k = FConfig->DiffNonlin() / 100;
    for (int i = 0; i < FSize; ++i) {
        const double n = (*FData)[i];
        (*FWeights)[i] = n <= 3 ? 1.0 / 3 : 1 / ((k * n) * (k * n) + n);
    }
}

double TSpectrum::GetFWN(double AValue) const
{
    return FWHMInChannels(FEnClbr.get(), FFWClbr.get(), AValue);
}

// A peak's channel is a channel number, one above the index of the channel it lies in; bounds are
// channel indices.
int TSpectrum::PeakLeftBound(double Channel, double Width) const
{
    // The distance to the edge is at least three channels, however narrow the peak. For Channel
    // 101, Width 4 and a left edge of 1.5 it is 6, and the bound is index 101 - 1 - 6 = 94; with
    // Width 1 it is 3 and the bound 97. The result does not go below FChBegin.
    const double edge = std::max(3.0, Width * FConfig->PeakLeftEdge());
    return std::max(static_cast<int>(RoundHalfEven(Channel - 1 - edge)), FChBegin);
}

int TSpectrum::PeakRightBound(double Channel, double Width) const
{
    // Mirrors the left bound: Channel 101 with Width 4 and a right edge of 1.5 gives index 106,
    // unless FChEnd comes first.
    const double edge = std::max(3.0, Width * FConfig->PeakRightEdge());
    return std::min(static_cast<int>(RoundHalfEven(Channel - 1 + edge)), FChEnd);
}

// Needs FSize and both calibrations. If either is empty the state is clsEmpty; otherwise the state
// comes from the search for the common range, and the bounds are written only when that is clsOk,
// since beg and end are not used in any other case.
void TSpectrum::CheckCalibrations()
{
    if (FEnClbr->Empty() || FFWClbr->Empty()) {
        FCalibrationState = clsEmpty;
        return;
    }
    int beg = 0, end = 0;
    FCalibrationState = GetCalibratedChannelRange(0, FSize - 1, beg, end, FEnClbr.get(), FFWClbr.get());
    if (FCalibrationState != clsOk)
        return;
    FEnClbr->SetClBeg(beg);
    FEnClbr->SetClEnd(end);
    // A zoned width calibration keeps its bounds: they are the outer bounds (keV) of the zones it
    // was fitted over, and writing the spectrum's range there would change the calibration itself
    // (a range ending inside the last zone would even turn that zone round).
    if (!FFWClbr->OrtogonalPol()) {
        FFWClbr->SetClBeg(beg);
        FFWClbr->SetClEnd(end);
    }
}

void TSpectrum::SetDistance(double Value)
{
    // Setting the same value again records no change. Setting 0 for the first time does, because
    // an undefined distance differs from a distance of zero.
    if (FDistance.IsDefined && FDistance.Value == Value)
        return;
    FDistance = {true, Value};
    FChanges.Include(scDistance);
}

void TSpectrum::UndefineDistance()
{
    if (!FDistance.IsDefined)
        return;
    // Only the flag is cleared; the number stays in Value, so IsDefined must be checked before it
    // is read.
    FDistance.IsDefined = false;
    FChanges.Include(scDistance);
}

void TSpectrum::SetMassValue(double Value, double dValue, TSampleType SampleType)
{
    // Value and error are picked by the same test, so they always belong to the same sample. A
    // type other than stRaw and stProbe means the sample itself. The change is recorded even if
    // the numbers are the same, unlike in SetDistance.
    double* v = SampleType == stRaw ? &FRawMass : SampleType == stProbe ? &FProbeMass : &FSampleMass;
    double* d = SampleType == stRaw ? &FdRawMass : SampleType == stProbe ? &FdProbeMass : &FdSampleMass;
    *v = Value;
    *d = dValue;
    FChanges.Include(scMass);
}

void TSpectrum::SetVolumeValue(double Value, double dValue, TSampleType SampleType)
{
    // Same selection as for the masses, which keeps the volume and its error together; the change
    // is filed under scVolume.
    double* v = SampleType == stRaw ? &FRawVolume : SampleType == stProbe ? &FProbeVolume : &FSampleVolume;
    double* d = SampleType == stRaw ? &FdRawVolume : SampleType == stProbe ? &FdProbeVolume : &FdSampleVolume;
    *v = Value;
    *d = dValue;
    FChanges.Include(scVolume);
}

double TSpectrum::GetMassValue(TSampleType SampleType) const
{
    // Must choose in the same way as SetMassValue, or a mass would be read back from another field
    // than the one it was written to.
    return SampleType == stRaw ? FRawMass : SampleType == stProbe ? FProbeMass : FSampleMass;
}

double TSpectrum::GetVolumeValue(TSampleType SampleType) const
{
    return SampleType == stRaw ? FRawVolume : SampleType == stProbe ? FProbeVolume : FSampleVolume;
}
