// Preparation of a template for the analysis of a spectrum: background subtraction, re-binning
// onto the spectrum's energy calibration, normalisation to unit activity and live time, smoothing.
// Each step checks what it divides by before it changes anything, and keeps channel ranges inside
// the template's arrays.

#include "LEtalonFileHelper.h"

#include "LCalibrated.h"
#include "LRebinning.h"

#include <algorithm>
#include <cmath>

namespace {

[[noreturn]] void Refuse(const QString& text)
{
    throw TemplateException(text.toStdString());
}

} // namespace

// Narrows a half-open range to the spectrum array: -3 to 5000 becomes 0 to 4096 for 4096 channels.
// The result may be empty, with FromChannel at or above ToChannel, in which case the callers'
// loops do nothing.
void TTemplateEntry::ClipToSpectrum(int& FromChannel, int& ToChannel) const
{
    FromChannel = std::max(FromChannel, 0);
    ToChannel = std::min(ToChannel, SpeDataSize());
}

// A background may be shorter than the spectrum. Channels it does not have count as 0, so callers
// need not compare the two sizes.
double TTemplateEntry::BackgroundAt(int Channel) const
{
    return Channel >= 0 && Channel < BckgDataSize() ? FBckgData[static_cast<std::size_t>(Channel)] : 0;
}

// Scales background counts to the duration of the spectrum: 3600 s against a background of 7200 s
// gives 0.5. Without background data the factor is 0 and the times are not checked, so such a
// template needs no background time.
double TTemplateEntry::BackgroundFactor() const
{
    if (FBckgData.empty())
        return 0;
    // Written as a negated comparison so that NaN is refused too; a test for <= 0 would let it
    // through.
    if (!(FLiveTime > 0) || !(FBackgroundTime > 0))
        Refuse(
            QStringLiteral("Template of %1: the live times of the spectrum (%2 s) and the background (%3 s) "
                           "must be positive")
                .arg(Nuclide())
                .arg(FLiveTime)
                .arg(FBackgroundTime));
    return FLiveTime / FBackgroundTime;
}

// Checks and calculates without changing the template, so a caller can use it as a test before it
// modifies anything. On success the returned activity and the live time are both positive, which
// makes their product usable as a divisor.
double TTemplateEntry::NormalizingActivity(bool CorrectOnSampleMass, double SampleMass) const
{
    double activity = FActivity;
    if (CorrectOnSampleMass) {
        if (!(FMass > 0) || !(SampleMass > 0))
            Refuse(QStringLiteral("Template of %1: the source mass (%2 g) and the sample mass (%3 g) must be "
                                  "positive")
                       .arg(Nuclide())
                       .arg(FMass)
                       .arg(SampleMass));
        // Scales the activity in proportion to mass: 500 for a source of 250 g becomes 2000 for a
        // sample of 1000 g.
        activity = activity / FMass * SampleMass;
    }
    if (!(FLiveTime > 0))
        Refuse(QStringLiteral("Template of %1: the live time %2 s must be positive")
                   .arg(Nuclide())
                   .arg(FLiveTime));
    if (!(activity > 0))
        Refuse(
            QStringLiteral("Template of %1: the activity %2 must be positive").arg(Nuclide()).arg(activity));
    return activity;
}

// Marks the template as normalised. The callers store the checked activity first, so the division
// here is never by zero.
void TTemplateEntry::FinishNormalization()
{
    // Turns the absolute uncertainty into a relative one, 5 of 100 becoming 0.05. It must run
    // before the activity is reset to 1, or the division would have no effect.
    FdActivity = FdActivity / FActivity;
    FLiveTime = 1;
    FActivity = 1;
}

void TTemplateEntry::CalibrateBackground()
{
    if (FEnCalibr->Empty())
        Refuse(QStringLiteral("Invalid calibration data"));
    int from = FEnCalibr->ClBeg();
    int to = FEnCalibr->ClEnd();
    RebinSpectrum(rmReplace, FBckgData, FBckgData, FEnCalibr.get(), FEnCalibr.get(), from, to, 1);
}

// The incoming range is ignored and replaced by that of the template's own calibration. This step
// has to precede normalisation, which overwrites the live time, and ChangeTemplateCalibr, which
// re-bins the spectrum but not the background, so their channels would no longer match. With a
// factor of 0.5, 120 counts over a background of 40 become 100. Results below zero are kept.
void TTemplateEntry::SubBackgrTemplate(int& FromChannel, int& ToChannel)
{
    // Taken before the range or the spectrum is touched, so a refusal leaves both as they were.
    const double factor = BackgroundFactor();
    FromChannel = FEnCalibr->ClBeg();
    ToChannel = FEnCalibr->ClEnd();
    ClipToSpectrum(FromChannel, ToChannel);
    for (int i = FromChannel; i < ToChannel; ++i)
        FSpeData[static_cast<std::size_t>(i)] -= factor * BackgroundAt(i);
}

// Divides counts by live time and activity: 7200 counts from 3600 s at activity 100 become 0.02.
// Only channels inside the range are scaled; the rest keep their old contents.
void TTemplateEntry::NormalizeTemplate(int& FromChannel, int& ToChannel, bool CorrectOnSampleMass,
                                       double SampleMass)
{
    FActivity = NormalizingActivity(CorrectOnSampleMass, SampleMass);
    ClipToSpectrum(FromChannel, ToChannel);
    const double scale = FLiveTime * FActivity;
    for (int i = FromChannel; i < ToChannel; ++i)
        FSpeData[static_cast<std::size_t>(i)] /= scale;
    FinishNormalization();
}

// Moves the spectrum from the template's calibration to EnCl and replaces the caller's range with
// EnCl's. The background array keeps its old binning.
void TTemplateEntry::ChangeTemplateCalibr(const TClEnergy& EnCl, int& FromChannel, int& ToChannel)
{
    FromChannel = EnCl.ClBeg();
    ToChannel = EnCl.ClEnd();
    // A separate target keeps the source intact while it is read. Starting as a copy gives it the
    // right size.
    std::vector<double> rebinned = FSpeData;
    RebinSpectrum(rmReplace, FSpeData, rebinned, FEnCalibr.get(), &EnCl, FromChannel, ToChannel, 1);
    // EnCl may cover more channels than the template has, so the range is cut before it indexes
    // the arrays.
    ClipToSpectrum(FromChannel, ToChannel);
    for (int j = FromChannel; j < ToChannel; ++j)
        FSpeData[static_cast<std::size_t>(j)] = rebinned[static_cast<std::size_t>(j)];
    // Assigned last, because the re-binning above needs the old calibration to interpret the
    // source channels.
    FEnCalibr->Assign(EnCl);
}

// Does subtraction, re-binning and normalisation in one pass on working copies. The two checks at
// the top run before any member changes, so a refused template stays intact.
void TTemplateEntry::PrepareTemplate(const TClEnergy& EnCl, int& FromChannel, int& ToChannel,
                                     bool CorrectOnSampleMass, double SampleMass)
{
    const double factor = BackgroundFactor();
    FActivity = NormalizingActivity(CorrectOnSampleMass, SampleMass);
    // The background goes from every channel of the template: the re-binning below may read
    // channels outside the target's range when the two calibrations differ.
    std::vector<double> net = FSpeData;
    for (std::size_t i = 0; i < net.size(); ++i)
        net[i] -= factor * BackgroundAt(static_cast<int>(i));
    FromChannel = EnCl.ClBeg();
    ToChannel = EnCl.ClEnd();
    // Starts at zero, so channels the re-binning does not fill end as 0 and not as leftover raw
    // counts.
    std::vector<double> rebinned(FSpeData.size(), 0.0);
    RebinSpectrum(rmReplace, net, rebinned, FEnCalibr.get(), &EnCl, FromChannel, ToChannel, 1);
    FEnCalibr->Assign(EnCl);
    const double scale = FLiveTime * FActivity;
    for (std::size_t k = 0; k < FSpeData.size(); ++k)
        FSpeData[k] = rebinned[k] / scale;
    FinishNormalization();
}

// The variant without re-binning: channel k keeps its own counts and only the calibration assigned
// to it changes. The spectrum should therefore already be binned as EnCl describes. Channels
// outside the clipped range are left unscaled.
void TTemplateEntry::PrepareTemplate0(const TClEnergy& EnCl, int& FromChannel, int& ToChannel,
                                      bool CorrectOnSampleMass, double SampleMass)
{
    const double factor = BackgroundFactor();
    FActivity = NormalizingActivity(CorrectOnSampleMass, SampleMass);
    FromChannel = EnCl.ClBeg();
    ToChannel = EnCl.ClEnd();
    ClipToSpectrum(FromChannel, ToChannel);
    FEnCalibr->Assign(EnCl);
    const double scale = FLiveTime * FActivity;
    for (int k = FromChannel; k < ToChannel; ++k) {
        double& s = FSpeData[static_cast<std::size_t>(k)];
        s = (s - factor * BackgroundAt(k)) / scale;
    }
    FinishNormalization();
}

void TTemplateEntry::PrepareTemplate2(const TClEnergy& EnCl, int& FromChannel, int& ToChannel,
                                      bool CorrectOnSampleMass, double SampleMass)
{
    // Checked first, so that a refused template is left as it was.
    BackgroundFactor();
    // Called only for its checks; the result is discarded and calculated again by
    // NormalizeTemplate. Without this call, a bad activity would be noticed only after the
    // background had been subtracted.
    NormalizingActivity(CorrectOnSampleMass, SampleMass);
    // The first two steps work in the template's own calibration and pass the clipped range along.
    // Re-binning comes last and sets the range to that of EnCl.
    SubBackgrTemplate(FromChannel, ToChannel);
    NormalizeTemplate(FromChannel, ToChannel, CorrectOnSampleMass, SampleMass);
    ChangeTemplateCalibr(EnCl, FromChannel, ToChannel);
}

// ---------------------------------------------------------------------------------------------
// Smoothing

void TTemplateEntry::SplineTemplate(const TClEnergy& AEnCalibr, const TClFw& AFwCalibr, int FromCh, int ToCh,
                                    int SplinePower, int SplinePoints)
{
    // The curve starts one channel before FromCh.
    FromCh = std::max(FromCh, 1);
    ToCh = std::min(ToCh, SpeDataSize());
    // An empty range also has to stop here because FromCh is used below as an index into y.
    if (FromCh >= ToCh)
        return;
    // The smoothing writes into FSpeData, so it reads the original values from this copy.
    const std::vector<double> y = FSpeData;
    std::vector<double> w(y.size());
    // The variance of a count is about the count itself, so the weight is its inverse: 99 gives
    // 0.01. Adding 1 keeps the weight finite for an empty channel, and the absolute value covers
    // channels made negative by background subtraction.
    for (std::size_t i = 0; i < y.size(); ++i)
        w[i] = 1 / (std::abs(y[i]) + 1); // counting statistics
    std::vector<double> deriv(y.size(), 0.0);
    int lastCh = 0;
    double chi2 = 0;
    double slope = 0;
    double value = 0;
    // Raising FromCh to at least 1 above keeps FromCh - 1 a valid channel. Only the smoothed
    // spectrum is used afterwards; the other results are dropped.
    SmoothByWidthWindows(&AEnCalibr, &AFwCalibr, FSpeData, SplinePoints, SplinePower + 1, ToCh - 1,
                         FromCh - 1, 0, y[static_cast<std::size_t>(FromCh)], w, y, lastCh, chi2, slope, value,
                         deriv);
}

// Smooths the template, except for ctBeta, and scales the range to a sum of 1. It expects a
// prepared template, whose uncertainty is already relative.
void TTemplateEntry::SplineAndNomalize(TConfigType ConfigType, const TClEnergy& EnCalibr,
                                       const TClFw& FwCalibr, int FromCh, int ToCh, int SplinePower,
                                       int SplinePoints)
{
    if (ConfigType != ctBeta)
        SplineTemplate(EnCalibr, FwCalibr, FromCh, ToCh, SplinePower, SplinePoints);
    ClipToSpectrum(FromCh, ToCh);
    double sum = 0;
    for (int i = FromCh; i < ToCh; ++i)
        sum += FSpeData[static_cast<std::size_t>(i)];
    // A zero, negative or NaN sum cannot serve as a divisor. The template then stays smoothed but
    // unscaled, with its activity unchanged.
    if (!(sum > 0))
        return;
    for (int i = FromCh; i < ToCh; ++i)
        FSpeData[static_cast<std::size_t>(i)] /= sum;
    // Dividing the activity by the same sum keeps the ratio of spectrum to activity. From an
    // activity of 1, a sum of 0.25 gives 4.
    FActivity /= sum;
    // Turns the relative uncertainty back into an absolute one using the new activity, so it must
    // follow the line above: 0.05 becomes 0.2 for an activity of 4.
    FdActivity *= FActivity;
}

// Replaces each channel by the mean of its neighbours, with a window that follows the peak width
// along the spectrum. FWCount is the half-width of the window in percent of the FWHM: 50 at a FWHM
// of 8 channels reaches 4 channels to each side, 9 in all.
void TTemplateEntry::SmoothFWTemplate(const TClEnergy& AEnCalibr, const TClFw& AFwCalibr, int FromCh,
                                      int ToCh, int FWCount)
{
    ClipToSpectrum(FromCh, ToCh);
    if (FromCh >= ToCh)
        return;
    // Results go to a separate buffer because later windows still need the unsmoothed values of
    // earlier channels.
    std::vector<double> smoothed(static_cast<std::size_t>(ToCh - FromCh));
    for (int i = FromCh; i < ToCh; ++i) {
        const double width = FWHMInChannels(&AEnCalibr, &AFwCalibr, i) * FWCount / 100;
        // At least one neighbour on each side is requested, even where the peak is narrower than a
        // channel.
        const int h = std::max(1, static_cast<int>(std::nearbyint(width)));
        // Near the ends of the range the window is cut short, and the divisor below counts only
        // the channels really summed, so the edges are not pulled towards zero.
        const int lo = std::max(i - h, FromCh);
        const int hi = std::min(i + h, ToCh - 1);
        double sum = 0;
        for (int k = lo; k <= hi; ++k)
            sum += FSpeData[static_cast<std::size_t>(k)];
        smoothed[static_cast<std::size_t>(i - FromCh)] = sum / (hi - lo + 1);
    }
    std::copy(smoothed.begin(), smoothed.end(), FSpeData.begin() + FromCh);
}
