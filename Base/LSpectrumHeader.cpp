// The measurement header as a spectrum reader answers it, and the spectrum's private configuration.

#include "LSpectrum.h"

#include "LConfigNameValue.h"

#include <cmath>
#include <limits>

namespace {

// Uncertainty given to a volume or mass that has none, as a fraction of nothing (absolute) or of
// the value.
constexpr double kDefaultUncertainty = 0.01;

// A value that comes without its uncertainty gets 1 % of itself, so 250 alone yields 2.5. When
// neither key is found, the uncertainty is not computed here and the caller's preset counts.
void ReadValueWithError(const ISpectraReader& r, const char* key, const char* dKey, double& value,
                        double& error)
{
    const bool found = r.GetFloat(QLatin1String(key), value);
    if (!r.GetFloat(QLatin1String(dKey), error) && found)
        error = kDefaultUncertainty * value;
}

} // namespace

// Values go straight into the fields, so the veto handlers, change flags and efficiency refill of
// SetDetector, SetGeometry and SetMaterial do not run while a header is read.
void TSpectrum::ReadSpectrumHeader(const ISpectraReader& r)
{
    // The key "filename" is not asked: a spectrum's file name is the path it was opened from or
    // saved to, never a name written inside the file.
    r.GetString(QStringLiteral("name"), FName);
    r.GetString(QStringLiteral("shifer"), FShifr);
    r.GetInteger(QStringLiteral("number"), FNumber);
    r.GetString(QStringLiteral("spetype"), FMesType);
    r.GetString(QStringLiteral("configname"), FConfigName);

    r.GetDateTime(QStringLiteral("measbegin"), FMesDateTime);
    r.GetDateTime(QStringLiteral("prepbegin"), FPrepBegin);
    r.GetDateTime(QStringLiteral("prepend"), FPrepEnd);
    // Zero counts as not given. Without a preparation start, both preparation times become the
    // measurement start, even if an end was read; with a start alone, the end is set equal to it.
    if (FPrepBegin == 0) {
        FPrepBegin = FMesDateTime;
        FPrepEnd = FMesDateTime;
    } else if (FPrepEnd == 0) {
        FPrepEnd = FPrepBegin;
    }

    r.GetFloat(QStringLiteral("livetime"), FLiveTime);
    r.GetFloat(QStringLiteral("realtime"), FRealTime);
    r.GetString(QStringLiteral("operator"), FOperator);
    r.GetString(QStringLiteral("material"), FMaterial);
    r.GetString(QStringLiteral("detector"), FDetector);
    r.GetString(QStringLiteral("settype"), FSetContainer);
    r.GetString(QStringLiteral("conttype"), FContainerName);
    r.GetString(QStringLiteral("geometry"), FGeometry);

    // The key "distance" wins even when it holds 0, while "detradius" is taken only if it is not
    // 0. With neither, the flag is cleared and the old number stays behind it.
    double distance = 0;
    if (r.GetFloat(QStringLiteral("distance"), distance))
        FDistance = {true, distance};
    else if (r.GetFloat(QStringLiteral("detradius"), distance) && distance != 0)
        FDistance = {true, distance};
    else
        FDistance = {false, FDistance.Value};

    FRawVolume = FProbeVolume = FSampleVolume = 0;
    FdRawVolume = FdProbeVolume = FdSampleVolume = kDefaultUncertainty;
    // Raw and probe volume rely on the absolute 0.01 set above when their uncertainty is missing;
    // the sample volume gets 1 %, so 500 alone has an uncertainty of 5.
    r.GetFloat(QStringLiteral("rawvolume"), FRawVolume);
    r.GetFloat(QStringLiteral("drawvolume"), FdRawVolume);
    r.GetFloat(QStringLiteral("probevolume"), FProbeVolume);
    r.GetFloat(QStringLiteral("dprobevolume"), FdProbeVolume);
    ReadValueWithError(r, "samplevolume", "dsamplevolume", FSampleVolume, FdSampleVolume);

    FRawMass = FProbeMass = FSampleMass = 0;
    FdRawMass = FdProbeMass = FdSampleMass = kDefaultUncertainty;
    ReadValueWithError(r, "samplemass", "dsamplemass", FSampleMass, FdSampleMass);
    ReadValueWithError(r, "probemass", "dprobemass", FProbeMass, FdProbeMass);
    ReadValueWithError(r, "rawmass", "drawmass", FRawMass, FdRawMass);
    // Probe and raw mass fall back on the sample mass together with its uncertainty: a lone
    // samplemass of 0.2 gives all three masses 0.2 with 0.002.
    if (FProbeMass == 0) {
        FProbeMass = FSampleMass;
        FdProbeMass = FdSampleMass;
    }
    if (FRawMass == 0) {
        FRawMass = FSampleMass;
        FdRawMass = FdSampleMass;
    }

    r.GetFloat(QStringLiteral("doserate"), FDoseRate);
    r.GetFloat(QStringLiteral("ddoserate"), FdDoseRate);
    r.GetFloat(QStringLiteral("neutronflux"), FNeutronFlux);
    r.GetFloat(QStringLiteral("latitude"), FLatitude);
    r.GetFloat(QStringLiteral("longitude"), FLongitude);
    r.GetString(QStringLiteral("comment"), FComment);
    r.GetString(QStringLiteral("fwhmcalibrfile"), FFWHMCalibrationFile);
    r.GetString(QStringLiteral("encalibrfile"), FEnergyCalibrationFile);
    // Written by the native writer, so read back as written.
    r.GetString(QStringLiteral("alpha"), FAlpha);
    // Checked before the cast, since converting a NaN or a number beyond the int range is
    // undefined. A rejected number leaves the old amplification; 2.5 rounds to 2 in the default
    // rounding mode.
    double amplification = FAmplification;
    if (r.GetFloat(QStringLiteral("amplification"), amplification) && std::isfinite(amplification) &&
        std::fabs(amplification) <= std::numeric_limits<int>::max())
        FAmplification = static_cast<int>(std::nearbyint(amplification));

    r.GetStrings(QStringLiteral("additional"), FSpeProp);
    r.GetStrings(QStringLiteral("customcalc"), FCalcProp);
    r.GetStrings(QStringLiteral("peaks"), FSpePeaks);
    r.GetMeasurementPoint(*FPOM);
}

void TSpectrum::MergeConfigParameters()
{
    for (const QString& line : FConfig->ParameterLines()) {
        if (!HasParameter(config_lines::NameOf(line)))
            FSpeProp << line;
    }
}

// Data flows one of two ways: if either calibration is empty, the configuration supplies it; if
// both are filled, the spectrum's pair is stored in its private configuration.
void TSpectrum::ApplyConfigCalibrations(bool FromLoad)
{
    if (FEnClbr->Empty() || FFWClbr->Empty()) {
        // Loading fills only the empty one; setting a configuration replaces both.
        if ((!FromLoad || FEnClbr->Empty()) && !FConfig->ClEn().Empty())
            *FEnClbr = FConfig->ClEn();
        if ((!FromLoad || FFWClbr->Empty()) && !FConfig->ClFw().Empty())
            *FFWClbr = FConfig->ClFw();
        // The calibrations take the processing range as their bounds, so SetConfig sets that range
        // before it calls this method.
        FEnClbr->SetClBeg(FChBegin);
        FEnClbr->SetClEnd(FChEnd);
        FFWClbr->SetClBeg(FChBegin);
        FFWClbr->SetClEnd(FChEnd);
    } else {
        FConfig->ClEn() = *FEnClbr;
        FConfig->ClFw() = *FFWClbr;
    }
}

// A null configuration changes nothing. Otherwise the private copy is filled first, because all
// the later steps read from it.
void TSpectrum::SetConfig(const TConfig* AConfig)
{
    if (!AConfig)
        return;
    FConfig->Assign(AConfig);
    // Through the setters: a new processing range is told to its listener.
    SetChBegin(FConfig->SpectrumLeft());
    SetChEnd(FConfig->SpectrumRight());
    ApplyConfigCalibrations(false);
    FConfigName = FConfig->Name();
    MergeConfigParameters();
}
