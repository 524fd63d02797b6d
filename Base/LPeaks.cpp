/*
 * Implements one peak: copying it, assigning library lines and fit zones, estimating uncertainties
 * and low-level widths, and turning it into text or a binary record. Line objects belong to their
 * peak and are duplicated on copy, while zones are plain pointers that must stay alive until
 * DeleteZone or ClearZones drops them. The line and zone methods adjust LineType, PeakState and
 * ZoneIdx as they go; the readers use these fields as stored. SaveToStream and LoadFromStream must
 * list the fields in the same order, and loading yields zone identifiers in XZoneId rather than
 * zone pointers.
 */
#include "LPeaks.h"

#include "LSpectrumZones.h"

#include "BinaryStream.h"
#include "NumberFormat.h"

#include <algorithm>
#include <cmath>

namespace {

// Assigned lines are stored as the name and the 135-byte line record; the name's count is checked
// against what remains before anything is allocated.
constexpr std::size_t kMinLineRecordBytes = 4 + TNuclideLine::StreamSize;

// QString::asprintf ignores the system locale, which keeps the decimal point a '.' everywhere. The
// format must consume exactly one double.
QString Fixed(const char* format, double value)
{
    return QString::asprintf(format, value);
}

QString General(double value, int precision)
{
    return FloatToStrF(value, TFloatFormat::ffGeneral, precision, 0, TFormatSettings());
}

// Columns joined by tabs: the first non-empty column starts the line, every later column (empty or
// not) adds a tab and its text.
class TColumns
{
public:
    void Add(const QString& text)
    {
        // The test is on the text, not on a column count, so empty columns ahead of the first
        // non-empty one leave no tab. Adding "A", "" and "B" gives A, two tabs, B, but adding ""
        // and "B" gives just B.
        if (FLine.isEmpty())
            FLine = text;
        else
            FLine += u'\t' + text;
    }
    const QString& Text() const { return FLine; }

private:
    QString FLine;
};

} // namespace

// Sets only what the caller knows. The Org copies, dEnergy, the tenth and fiftieth widths and the
// remaining values keep the defaults of TPeakValues, so the peak starts as psValid with no zone.
// The width in channels comes before the width in keV.
TPeak::TPeak(double AChannel, double AdChannel, double AEnergy, double AFWHMChannel, double AFWHM,
             double AdFWHM, double AArea, double AdArea, int ALeftBound, int ARightBound, int APeakId)
{
    Channel = AChannel;
    dChannel = AdChannel;
    Energy = AEnergy;
    FWHMChannel = AFWHMChannel;
    FWHM = AFWHM;
    dFWHM = AdFWHM;
    Area = AArea;
    dArea = AdArea;
    LeftBound = ALeftBound;
    RightBound = ARightBound;
    PeakId = APeakId;
}

std::unique_ptr<TPeak> TPeak::Copy(const TPeak& APeak)
{
    auto peak = std::make_unique<TPeak>();
    // Assigning through the base copies all plain values at once, so a field added to TPeakValues
    // is picked up here and in CopyTo without further work.
    static_cast<TPeakValues&>(*peak) = APeak;
    peak->CopyLines(APeak);
    // Must follow CopyLines, which sets LineType from the first line. The source may hold another
    // type, since DeleteNuclideLine leaves LineType alone.
    peak->LineType = APeak.LineType;
    peak->FZones = APeak.FZones;
    return peak;
}

void TPeak::CopyTo(TPeak* DestPeak) const
{
    if (!DestPeak || DestPeak == this)
        return;
    // The assignment through TPeakValues overwrites the destination's efficiency, so both values
    // are saved first and put back afterwards.
    const double eff = DestPeak->Dovazovizi;
    const double dEff = DestPeak->dEfficiency;
    static_cast<TPeakValues&>(*DestPeak) = *this;
    DestPeak->Dovazovizi = eff;
    DestPeak->dEfficiency = dEff;
    DestPeak->CopyLines(*this);
    DestPeak->LineType = LineType;
    DestPeak->FZones = FZones;
}

void TPeak::AddNuclideLine(const QString& NuclideName, const TNuclideLine& NuclideLine)
{
    const bool present = std::any_of(FLines.begin(), FLines.end(), [&](const TNuclideLineRec& r) {
        return r.NuclideName == NuclideName && r.NuclideLine->LineIndex == NuclideLine.LineIndex;
    });
    if (!present)
        FLines.push_back({NuclideName, TNuclideLine::Copy(&NuclideLine)});
    // Runs even when the line was already present. The list cannot be empty here: either a match
    // was found or a record was just appended.
    LineType = FLines.front().NuclideLine->LineType;
}

void TPeak::DeleteNuclideLine(int Number)
{
    if (Number >= 0 && Number < LinesCount())
        FLines.erase(FLines.begin() + Number);
}

void TPeak::ClearLines()
{
    FLines.clear();
}

void TPeak::CopyLines(const TPeak& APeak)
{
    // Without this check, copying a peak onto itself would clear the very lines it is about to
    // read.
    if (&APeak == this)
        return;
    ClearLines();
    for (const TNuclideLineRec& r : APeak.FLines)
        FLines.push_back({r.NuclideName, TNuclideLine::Copy(r.NuclideLine.get())});
    if (!FLines.empty())
        LineType = FLines.front().NuclideLine->LineType;
}

// The returned pointer refers to the peak's own object. It survives adding further lines, because
// the records hold their lines by pointer, but not the removal or replacement of that line.
TNuclideLineRef TPeak::GetNuclideLine(int Idx) const
{
    if (Idx < 0 || Idx >= LinesCount())
        throw EPeakException(QStringLiteral("Invalide line index - %1").arg(Idx).toStdString());
    return {FLines[Idx].NuclideName, FLines[Idx].NuclideLine.get()};
}

bool TPeak::HasNuclide(const QString& Nuclide) const
{
    return std::any_of(FLines.begin(), FLines.end(),
                       [&](const TNuclideLineRec& r) { return r.NuclideName == Nuclide; });
}

// Several lines of one nuclide collapse into one entry: Co-60, Co-60, Cs-137 gives "Co-60;Cs-137",
// and with Duplicate set all three names appear.
QString TPeak::NuclideNames() const
{
    QString text;
    for (const TNuclideLineRec& r : FLines) {
        if (!Duplicate && text.contains(r.NuclideName))
            continue;
        if (!text.isEmpty())
            text += u';';
        text += r.NuclideName;
    }
    return text;
}

int TPeak::AddZone(TZone* Zone)
{
    if (!Zone)
        return -1;
    auto it = std::find(FZones.begin(), FZones.end(), Zone);
    if (it == FZones.end()) {
        FZones.push_back(Zone);
        // push_back may move the storage and invalidate the old iterator, so the position is taken
        // afresh.
        it = FZones.end() - 1;
    }
    // Only psInvalid is lifted; a psInvalidUsed peak keeps its state when it gains a zone.
    if (PeakState == psInvalid)
        PeakState = psValid;
    return static_cast<int>(it - FZones.begin());
}

// The zone must still be alive, as its ZoneId is read. LeftZoneIdx and RightZoneIdx are not
// touched.
void TPeak::DeleteZone(TZone* Zone)
{
    if (!Zone)
        return;
    const auto it = std::find(FZones.begin(), FZones.end(), Zone);
    if (it != FZones.end()) {
        // ZoneIdx holds the ZoneId of the zone that fits the peak, so the reference goes with it.
        if (ZoneIdx == Zone->ZoneId())
            ZoneIdx = -1;
        FZones.erase(it);
    }
    // Tested even when the zone was not found, so a peak without zones ends as psInvalid whatever
    // its state was.
    if (FZones.empty())
        PeakState = psInvalid;
}

// Scales each width by the relative area error r, with half the FWHM as the scale for position and
// energy. Area 9999 with dArea 100 gives r = 0.01, so a FWHM of 2 keV yields dFWHM 0.02 and
// dEnergy 0.01. Area, dArea and the widths must be set beforehand. It also replaces dFWTMChannel
// and dFWFMChannel, so whichever of this and CalcTensAndFifth runs last decides them.
void TPeak::SetErrors()
{
    // The added 1 keeps the division defined for a zero area, and the cap stops an uncertainty
    // from exceeding the width it derives from.
    const double r = std::min(dArea / (std::fabs(Area) + 1), 1.0);
    dChannel = FWHMChannel / 2 * r;
    OrgdChannel = dChannel;
    dEnergy = FWHM / 2 * r;
    OrgdEnergy = dEnergy;
    dFWHMChannel = FWHMChannel * r;
    dFWTMChannel = FWTMChannel * r;
    dFWFMChannel = FWFMChannel * r;
    OrgdFWHMChannel = dFWHMChannel;
    dFWHM = FWHM * r;
    dFWTM = FWTM * r;
    dFWFM = FWFM * r;
    OrgdFWHM = dFWHM;
}

// Subtracts a straight baseline, estimates the peak height and measures the width where the net
// counts cross two levels. Members are written only after the last early return, so a false result
// changes nothing. AData must hold counts up to RightBound.
bool TPeak::CalcTensAndFifth(const TDWordArray& AData)
{
    const int L = LeftBound;
    const int R = RightBound;
    if (L < 0 || R >= MaxChannels || R - L < 2)
        return false;
    const int n = R - L;
    const auto c = [&](int x) { return static_cast<double>(AData[static_cast<std::size_t>(L + x)]); };
    // Straight line through the counts of the two end channels, which makes the net counts zero at
    // both ends.
    const auto b = [&](double x) { return c(0) + x * (c(n) - c(0)) / n; };
    std::vector<double> net(static_cast<std::size_t>(n) + 1);
    int j = 0;
    for (int x = 0; x <= n; ++x) {
        net[x] = c(x) - b(x);
        // The strict comparison keeps the first of several equal maxima.
        if (c(x) > c(j))
            j = x;
    }
    // The height estimate reads both neighbours of the maximum, so it cannot lie on an end
    // channel.
    if (j == 0 || j == n)
        return false;
    const double t = c(j), u = c(j - 1), v = c(j + 1);
    const double curvature = 2 * t - u - v;
    if (curvature == 0)
        return false;
    // Height of the vertex of the parabola through the maximum and its neighbours. Counts 80, 100,
    // 90 give a curvature of 30 and H = 100 + 100 / 240, about 100.42.
    const double H = t + (v - u) * (v - u) / (8 * curvature);

    // Interpolated crossing of the level between two neighbours; a flat pair gives the first one.
    const auto cross = [&](int at, int other, double g) {
        // With net counts 4 at `at` and 12 at `other`, level 10 lies 6/8 of the way, so the result
        // is 0.75 channel from `at` towards `other`. The factor other - at supplies the direction,
        // so one formula serves both flanks.
        const double d = net[other] - net[at];
        return d == 0 ? at : at + (g - net[at]) / d * (other - at);
    };
    const auto width = [&](double g, double& w, double& dw) {
        // The left flank is searched from the region's edge towards the maximum, and the first
        // rise through the level counts. Without one, the first pair of channels is used.
        int k = 0;
        for (int x = 0; x <= j && x < n; ++x)
            if (net[x] <= g && net[x + 1] > g) {
                k = x;
                break;
            }
        // The right flank is searched outwards from the maximum. The loop can stop before the last
        // pair because the starting value n already selects it.
        int h = n;
        for (int x = j; x <= n - 2; ++x)
            if (net[x] > g && net[x + 1] <= g) {
                h = x + 1;
                break;
            }
        // Keeps the channel pairs k and h fixed, so a shifted level moves along the same two
        // straight segments, beyond their ends if necessary.
        const auto at = [&](double level) { return cross(h, h - 1, level) - cross(k, k + 1, level); };
        w = at(g);
        // Square root of the counts expected at the level, net level plus baseline, as for
        // counting statistics. The width's uncertainty is its change when the level rises by that
        // much: level 10 on a baseline of 90 gives s = 10, so the widths at 20 and at 10 are
        // compared.
        const double s = std::sqrt(std::max(0.0, g + b(j)));
        dw = std::fabs(at(g + s) - w);
    };
    width(H / 10, FWTMChannel, dFWTMChannel);
    width(H / 50, FWFMChannel, dFWFMChannel);
    return true;
}

double TPeak::DisplayEnergy() const
{
    if (FLines.empty())
        return Energy;
    // A LibraryEnergy of 0 means unset, and then the first assigned line supplies the energy.
    return LibraryEnergy != 0 ? LibraryEnergy : FLines.front().NuclideLine->Energy;
}

// Column order is fixed by the sequence of tests below, not by the set passed in; the area, for
// instance, precedes ChiSquare. An unknown layout gives an empty string.
QString TPeak::AsString(int /*NSigma*/, bool UseChi2, TStringFormat Sf, TStringFormatOptions Sfo) const
{
    TColumns cols;
    // Handled before the validity test, so this layout prints an invalid peak's values too. Widths
    // are multiplied by 1000 to show eV.
    if (Sf == sfBSI) {
        cols.Add(QString::asprintf("%-8.3f +/-(%-4.3f)", Channel, dChannel));
        cols.Add(QString::asprintf("%-8.3f +/-(%-4.3f)", Energy, dEnergy));
        cols.Add(QString::asprintf("%-6.3f +/-(%-4.3f)", FWHMChannel, dFWHMChannel));
        cols.Add(QString::asprintf("%-.0f +/-(%-.0f)", FWHM * 1000, dFWHM * 1000));
        cols.Add(QString::asprintf("%-.0f +/-(%-.0f)", FWTM * 1000, dFWTM * 1000));
        cols.Add(Fixed("%-6.3f", FWHM <= 0 ? 0.0 : FWTM / FWHM));
        cols.Add(QString::asprintf("%-.0f +/-(%-.0f)", Area, kStoredAreaCoverage * dArea));
        return cols.Text();
    }
    if (Sf != sfList && Sf != sfFullList && Sf != sfListIntens)
        return {};
    // Channel and energy followed by seven dashes make nine columns, as many as sfListIntens has.
    // The energy is the peak's own, not the library one.
    if (PeakState != psValid) {
        QString line = Fixed("%-6.3f", Channel) + u'\t' + Fixed("%-6.3f", Energy);
        for (int i = 0; i < 7; ++i)
            line += QStringLiteral("\t-");
        return line;
    }
    // These two layouts replace the caller's column set; only sfList honours it.
    if (Sf == sfFullList)
        Sfo = {sfoChannel, sfodChannel, sfoEnergy,   sfodEnergy,   sfoFWHM,      sfodFWHM,      sfoChiSquare,
               sfoArea,    sfodArea,    sfoActivity, sfodActivity, sfoIntencity, sfodIntencity, sfoNuclides};
    else if (Sf == sfListIntens)
        Sfo = {sfoChannel, sfoLibraryEnergy, sfoFWHM,       sfoChiSquare, sfoArea,
               sfodArea,   sfoIntencity,     sfodIntencity, sfoNuclides};

    const bool hasLines = !FLines.empty();
    if (Sfo.Contains(sfoChannel))
        cols.Add(Fixed("%-6.3f", Channel));
    if (Sfo.Contains(sfodChannel))
        cols.Add(Fixed("%-6.3f", dChannel));
    // Both energy columns show the same DisplayEnergy value, so at most one is printed, and
    // dEnergy appears only together with sfoEnergy.
    if (Sfo.Contains(sfoEnergy)) {
        cols.Add(Fixed("%-6.3f", DisplayEnergy()));
        if (Sfo.Contains(sfodEnergy))
            cols.Add(Fixed("%-6.3f", dEnergy));
    } else if (Sfo.Contains(sfoLibraryEnergy)) {
        cols.Add(Fixed("%-6.3f", DisplayEnergy()));
    }
    if (Sfo.Contains(sfoFWHMChannel))
        cols.Add(Fixed("%-3.3f", FWHMChannel));
    if (Sfo.Contains(sfodFWHMChannel))
        cols.Add(Fixed("%-3.3f", dFWHMChannel));
    if (Sfo.Contains(sfoFWHM))
        cols.Add(Fixed("%-3.3f", FWHM));
    if (Sfo.Contains(sfodFWHM))
        cols.Add(Fixed("%-3.3f", dFWHM));
    if (Sfo.Contains(sfoArea))
        cols.Add(Fixed("%15.0f", Area));
    if (Sfo.Contains(sfodArea)) {
        // ChiSquare can only widen the uncertainty, as values up to 1 count as 1. With GrossArea
        // 10000, dArea 80 and ChiSquare 4, the column shows 1.96 * 100 * 2 = 392, or 196 without
        // UseChi2.
        const double q = UseChi2 && ChiSquare > 1 ? ChiSquare : 1.0;
        cols.Add(Fixed("%15.0f", kStoredAreaCoverage * std::max(std::sqrt(static_cast<double>(GrossArea)), dArea) *
                                     std::sqrt(q)));
    }
    if (Sfo.Contains(sfoChiSquare))
        cols.Add(Fixed("%-3.3f", ChiSquare));
    if (Sfo.Contains(sfoActivity))
        cols.Add(Fixed("%15.0f", Activity));
    if (Sfo.Contains(sfodActivity))
        cols.Add(Fixed("%15.0f", dActivity));
    if (Sfo.Contains(sfoLeftBound))
        cols.Add(QString::number(LeftBound));
    if (Sfo.Contains(sfoRightBound))
        cols.Add(QString::number(RightBound));
    if (Sfo.Contains(sfoPeakId))
        cols.Add(QString::number(PeakId));
    if (Sfo.Contains(sfoNuclides))
        cols.Add(Sf == sfListIntens && hasLines ? FLines.front().NuclideName : NuclideNames());
    // A peak without lines still gets an empty column, which keeps the columns after it in place.
    if (Sfo.Contains(sfoIntencity))
        cols.Add(!hasLines ? QString()
                           : General(Intensity != 0 ? Intensity : FLines.front().NuclideLine->LibYeld, 15));
    if (Sfo.Contains(sfodIntencity))
        cols.Add(!hasLines
                     ? QString()
                     : General(dIntensity != 0 ? dIntensity : FLines.front().NuclideLine->dLibYeld, 15));
    if (Sfo.Contains(sfoStep))
        cols.Add(General(StepValue, 3));
    return cols.Text();
}

// The order of the values in these lists is the record layout, so any change needs the same change
// in LoadFromStream. The efficiency pair, Ident and Duplicate are not part of the record.
void TPeak::SaveToStream(TStream& Stream) const
{
    for (double v : {Channel,        dChannel,
                     OrgChannel,     OrgdChannel,
                     Energy,         dEnergy,
                     OrgEnergy,      OrgdEnergy,
                     LibraryEnergy,  dLibraryEnergy,
                     FWHMChannel,    dFWHMChannel,
                     OrgFWHMChannel, OrgdFWHMChannel,
                     FWTMChannel,    dFWTMChannel,
                     FWFMChannel,    dFWFMChannel,
                     FWHM,           dFWHM,
                     OrgFWHM,        OrgdFWHM,
                     FWTM,           dFWTM,
                     FWFM,           dFWFM})
        Stream.WriteDouble(v);
    Stream.WriteUInt32(GrossArea);
    // dArea is scaled in the written value only; 10 in memory is stored as 19.6 and the member
    // stays 10.
    for (double v : {Area, kStoredAreaCoverage * dArea, AprioriArea, dAprioriArea, Activity, dActivity,
                     Intensity, dIntensity, ChiSquare, StepValue})
        Stream.WriteDouble(v);
    for (std::int32_t v : {LeftBound, RightBound, PeakId})
        Stream.WriteInt32(v);
    Stream.WriteEnum(PeakState);
    Stream.WriteByte(fitPeakOptions.ToByte());
    Stream.WriteInt32(fitIdfPeakGroup);
    for (std::int32_t v : {ZoneIdx, LeftZoneIdx, RightZoneIdx})
        Stream.WriteInt32(v);
    Stream.WriteEnum(LineType);
    for (double v : {Loading, LibraryIntensity, dLibraryIntensity})
        Stream.WriteDouble(v);
    Stream.WriteInt32(LinesCount());
    for (const TNuclideLineRec& r : FLines) {
        Stream.WriteString(r.NuclideName.toStdU16String());
        r.NuclideLine->SaveToStream(Stream);
    }
    // Zones are written as identifiers, since pointers mean nothing in another session. Every
    // pointer in FZones must still be valid here.
    Stream.WriteInt32(static_cast<std::int32_t>(FZones.size()));
    for (const TZone* z : FZones)
        Stream.WriteInt32(z->ZoneId());
}

// Reads straight into the members, so an exception part-way leaves the peak partly overwritten.
// The efficiency pair, Ident and Duplicate keep their previous values.
void TPeak::LoadFromStream(TStream& Stream)
{
    for (double* v : {&Channel,        &dChannel,
                      &OrgChannel,     &OrgdChannel,
                      &Energy,         &dEnergy,
                      &OrgEnergy,      &OrgdEnergy,
                      &LibraryEnergy,  &dLibraryEnergy,
                      &FWHMChannel,    &dFWHMChannel,
                      &OrgFWHMChannel, &OrgdFWHMChannel,
                      &FWTMChannel,    &dFWTMChannel,
                      &FWFMChannel,    &dFWFMChannel,
                      &FWHM,           &dFWHM,
                      &OrgFWHM,        &OrgdFWHM,
                      &FWTM,           &dFWTM,
                      &FWFM,           &dFWFM})
        *v = Stream.ReadDouble();
    GrossArea = Stream.ReadUInt32();
    for (double* v : {&Area, &dArea, &AprioriArea, &dAprioriArea, &Activity, &dActivity, &Intensity,
                      &dIntensity, &ChiSquare, &StepValue})
        *v = Stream.ReadDouble();
    // Undoes the scaling applied on writing, and must run once, after the whole group has been
    // read.
    dArea /= kStoredAreaCoverage;
    for (std::int32_t* v : {&LeftBound, &RightBound, &PeakId})
        *v = Stream.ReadInt32();
    PeakState = Stream.ReadEnum(psInvalidUsed);
    fitPeakOptions = TFitPeakOptions::FromByte(Stream.ReadByte());
    fitIdfPeakGroup = Stream.ReadInt32();
    for (std::int32_t* v : {&ZoneIdx, &LeftZoneIdx, &RightZoneIdx})
        *v = Stream.ReadInt32();
    LineType = Stream.ReadEnum(lnXEscape);
    for (double* v : {&Loading, &LibraryIntensity, &dLibraryIntensity})
        *v = Stream.ReadDouble();

    const std::int32_t lineCount = Stream.ReadInt32();
    // A negative count is treated as zero here and makes the loop below run no times. The check
    // precedes ClearLines, so a failure at this point leaves the old lines in place.
    Stream.RequireAvailable(std::max(lineCount, 0), kMinLineRecordBytes, "peak lines");
    ClearLines();
    for (std::int32_t i = 0; i < lineCount; ++i) {
        TNuclideLineRec rec;
        rec.NuclideName = QString::fromStdU16String(Stream.ReadString());
        rec.NuclideLine = std::make_unique<TNuclideLine>();
        rec.NuclideLine->LoadFromStream(Stream);
        // Appended directly instead of through AddNuclideLine, so repeated lines are kept and
        // LineType stays as read from the record.
        FLines.push_back(std::move(rec));
    }
    const std::int32_t zoneCount = Stream.ReadInt32();
    Stream.RequireAvailable(std::max(zoneCount, 0), sizeof(std::int32_t), "peak zones");
    // Identifiers of an earlier load are dropped, so the list matches this record alone.
    XZoneId.clear();
    for (std::int32_t i = 0; i < zoneCount; ++i)
        XZoneId.push_back(Stream.ReadInt32());
}
