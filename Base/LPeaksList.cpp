/*
 * Keeps peaks in one owned, ordered vector and searches, edits, prints, parses and streams them.
 * Two kinds of number address a peak: its position in the vector, which deleting and sorting
 * change, and its PeakId, which moves with the peak; IByIndex turns the second into the first.
 * Searches return a position or -1, and Peak answers -1 with a null pointer, so the two can be
 * chained without a test between them. Text and binary loading both empty the list first and then
 * add freshly built peaks one at a time.
 */
#include "LPeaks.h"

#include "LFormatNIVO.h"
#include "LSpectrumZones.h"

#include "BinaryStream.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Columns of the peak table (the sfFullList layout), 0-based.
enum TTableColumn
{
    tcChannel,
    tcdChannel,
    tcEnergy,
    tcdEnergy,
    tcFWHM,
    tcdFWHM,
    tcArea,
    tcdArea,
    tcChiSquare,
    tcActivity,
    tcdActivity,
    tcNuclides,
    tcIntensity,
    tcdIntensity,
    tcColumnCount
};

// The smallest peak record: the fixed part and the two counts.
constexpr std::size_t kMinPeakRecordBytes = 347 + 4 + 4;

// The number is 1-based. A number beyond the end of the row leaves the field as it was, so short
// rows need no special handling by the callers.
void ParseInto(const QStringList& words, int number, double& field)
{
    if (number >= 1 && number <= words.size())
        TryStrToFloatAnySep(words[number - 1], field);
}

// A row as the table writes it: every column in its place, empty ones included. A peak without
// lines has empty nuclide and intensity columns; reading by position keeps its activity apart from
// the intensity.
void ParseTableRow(const QStringList& cols, TPeak& peak)
{
    // The enum counts from 0 and ParseInto from 1, hence the + 1: tcEnergy is 2, so it asks for
    // word 3, which is cols[2].
    const auto at = [&](TTableColumn c, double& field) { ParseInto(cols, c + 1, field); };
    at(tcChannel, peak.Channel);
    at(tcdChannel, peak.dChannel);
    at(tcEnergy, peak.Energy);
    at(tcdEnergy, peak.dEnergy);
    at(tcFWHM, peak.FWHM);
    at(tcdFWHM, peak.dFWHM);
    at(tcArea, peak.Area);
    at(tcdArea, peak.dArea);
    at(tcChiSquare, peak.ChiSquare);
    at(tcActivity, peak.Activity);
    at(tcdActivity, peak.dActivity);
    // Column tcNuclides, between dActivity and this one, is passed over: the names in the text do
    // not recreate the peak's lines.
    at(tcIntensity, peak.Intensity);
    at(tcdIntensity, peak.dIntensity);
}

// Rows of other tables: words separated by runs of tabs, read by their number.
void ParseWords(const QStringList& words, TPeak& peak)
{
    const int W = static_cast<int>(words.size());
    // The short layout has no errors except that of the area. A row of five words fills Channel to
    // dArea and leaves ChiSquare at its initial value; a seventh word is ignored.
    if (W <= 7) {
        ParseInto(words, 1, peak.Channel);
        ParseInto(words, 2, peak.Energy);
        ParseInto(words, 3, peak.FWHM);
        ParseInto(words, 4, peak.Area);
        ParseInto(words, 5, peak.dArea);
        ParseInto(words, 6, peak.ChiSquare);
        return;
    }
    if (W >= 15)
        return;
    ParseInto(words, 1, peak.Channel);
    ParseInto(words, 2, peak.dChannel);
    ParseInto(words, 3, peak.Energy);
    ParseInto(words, 4, peak.dEnergy);
    ParseInto(words, 5, peak.FWHM);
    ParseInto(words, 6, peak.dFWHM);
    ParseInto(words, 7, peak.Area);
    ParseInto(words, 8, peak.dArea);
    ParseInto(words, 9, peak.ChiSquare);
    // The word count decides what word 11 means. With 11 or 12 words there is no activity, so it
    // is the intensity; with 13 or 14 it is the activity error and the intensity moves to word 13.
    // The word just before the intensity is skipped in both cases.
    if (W == 11 || W == 12) {
        ParseInto(words, 11, peak.Intensity);
        ParseInto(words, 12, peak.dIntensity);
    } else if (W >= 13) {
        ParseInto(words, 10, peak.Activity);
        ParseInto(words, 11, peak.dActivity);
        ParseInto(words, 13, peak.Intensity);
        ParseInto(words, 14, peak.dIntensity);
    }
}

} // namespace

// Uses the same condition as AsString, so it counts the peaks which that method writes.
int TPeaksList::ValidCount() const
{
    return static_cast<int>(std::count_if(FList.begin(), FList.end(), [](const std::unique_ptr<TPeak>& p) {
        return p->PeakState == psValid && p->Area > 0;
    }));
}

void TPeaksList::CheckIndex(int Idx) const
{
    if (Idx < 0 || Idx >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Idx).toStdString());
}

// Takes ownership. APeak must not be null, because the loops over the list dereference entries
// untested. Growth of the vector moves only the owning pointers, so a TPeak* obtained earlier
// stays valid.
int TPeaksList::Add(std::unique_ptr<TPeak> APeak)
{
    FList.push_back(std::move(APeak));
    return Count() - 1;
}

// Destroys the peak, and every later peak moves down one position, so positions held by a caller
// must be looked up again.
void TPeaksList::Delete(int Idx)
{
    CheckIndex(Idx);
    FList.erase(FList.begin() + Idx);
}

// Removes one peak at most, searching from the end; an unknown id is ignored, whereas Delete
// throws for a bad position.
void TPeaksList::DeleteByPeakIndex(int PeakIndex)
{
    for (int i = Count() - 1; i >= 0; --i)
        if (FList[i]->PeakId == PeakIndex) {
            FList.erase(FList.begin() + i);
            return;
        }
}

void TPeaksList::Clear()
{
    FList.clear();
}

void TPeaksList::CopyTo(TPeaksList& Dest) const
{
    // Without this test, copying a list onto itself would clear the source before the loop could
    // read it.
    if (&Dest == this)
        return;
    Dest.Clear();
    for (const auto& p : FList)
        Dest.Add(TPeak::Copy(*p));
}

TPeak* TPeaksList::Peak(int Idx) const
{
    return Idx >= 0 && Idx < Count() ? FList[Idx].get() : nullptr;
}

// Overwrites the peak object in place, so pointers to it remain valid. A bad position throws,
// while SetPeakByIndex quietly ignores an unknown id.
void TPeaksList::SetPeak(int Idx, const TPeak& Value)
{
    CheckIndex(Idx);
    Value.CopyTo(FList[Idx].get());
}

TPeak* TPeaksList::GetPeakByIndex(int Idx) const
{
    return Peak(IByIndex(Idx));
}

void TPeaksList::SetPeakByIndex(int Idx, const TPeak& Value)
{
    if (TPeak* p = GetPeakByIndex(Idx))
        Value.CopyTo(p);
}

// Compares addresses, not contents: a copy of a listed peak is not found.
int TPeaksList::IndexOfPeak(const TPeak* APeak) const
{
    for (int i = 0; i < Count(); ++i)
        if (FList[i].get() == APeak)
            return i;
    return -1;
}

int TPeaksList::IByIndex(int Idx) const
{
    for (int i = 0; i < Count(); ++i)
        if (FList[i]->PeakId == Idx)
            return i;
    return -1;
}

// One more than the largest id in use: ids 1, 4 and 7 give 8, and an empty list gives 1. Gaps are
// not filled, but if the peak with the largest id is deleted, its number can be handed out again.
int TPeaksList::CreatePeakIndex() const
{
    int largest = 0;
    for (const auto& p : FList)
        largest = std::max(largest, static_cast<int>(p->PeakId));
    return largest + 1;
}

// Changes positions but not PeakId. Peaks with equal channels may end up in either order, since
// std::sort is not stable.
void TPeaksList::SortByChannel()
{
    std::sort(FList.begin(), FList.end(),
              [](const auto& a, const auto& b) { return a->Channel < b->Channel; });
}

namespace {
// Returns the lowest matching position, not the best match, so the current order of the list
// decides between several candidates.
template <typename Pred> int FirstOf(const std::vector<std::unique_ptr<TPeak>>& list, Pred pred)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (pred(*list[i]))
            return static_cast<int>(i);
    return -1;
}

constexpr double kSameLineEnergy = 0.0005; // keV
} // namespace

// The comparison is strict, so a peak exactly ADelta away does not match and ADelta of zero finds
// nothing. Use StrongestInRange or NearestPeak where the choice among several peaks matters.
int TPeaksList::FindPeakByEnergy(double AEnergy, double ADelta) const
{
    return FirstOf(FList, [&](const TPeak& p) { return std::fabs(p.Energy - AEnergy) < ADelta; });
}

int TPeaksList::FindUnidentifiedPeakByEnergy(double AEnergy, double ADelta) const
{
    return FirstOf(
        FList, [&](const TPeak& p) { return p.LinesCount() == 0 && std::fabs(p.Energy - AEnergy) < ADelta; });
}

int TPeaksList::FindPeakByLibraryEnergy(double AEnergy, double ADelta) const
{
    return FirstOf(FList, [&](const TPeak& p) { return std::fabs(p.LibraryEnergy - AEnergy) < ADelta; });
}

int TPeaksList::FindPeakByOrgEnergy(double AEnergy) const
{
    return FirstOf(FList, [&](const TPeak& p) { return std::fabs(p.OrgEnergy - AEnergy) < kSameLineEnergy; });
}

// A peak matches as soon as one of its lines has both the name, in either letter case, and the
// energy; the two must belong to the same line.
int TPeaksList::FindPeakByNuclideLine(const QString& ANucName, double ALineEnergy) const
{
    return FirstOf(FList, [&](const TPeak& p) {
        for (int i = 0; i < p.LinesCount(); ++i) {
            const TNuclideLineRef r = p.GetNuclideLine(i);
            if (r.NuclideName.compare(ANucName, Qt::CaseInsensitive) == 0 &&
                std::fabs(r.NuclideLine->Energy - ALineEnergy) < kSameLineEnergy)
                return true;
        }
        return false;
    });
}

int TPeaksList::FindPeakNumberByLineIndex(const QString& ANucName, int ALineIndex) const
{
    return FirstOf(FList, [&](const TPeak& p) {
        for (int i = 0; i < p.LinesCount(); ++i) {
            const TNuclideLineRef r = p.GetNuclideLine(i);
            if (r.NuclideName.compare(ANucName, Qt::CaseInsensitive) == 0 &&
                r.NuclideLine->LineIndex == ALineIndex)
                return true;
        }
        return false;
    });
}

// Returns -1 only for an empty list. A tie keeps the earlier peak: with peaks at 100 and 104,
// channel 102 gives the first of them.
int TPeaksList::NearestPeak(double AChannel) const
{
    int best = -1;
    for (int i = 0; i < Count(); ++i)
        if (best < 0 || std::fabs(FList[i]->Channel - AChannel) < std::fabs(FList[best]->Channel - AChannel))
            best = i;
    return best;
}

int TPeaksList::StrongestInRange(double AEnergy, double ADeltaEnergy) const
{
    int best = -1;
    // The test best < 0 accepts the first peak in range whatever its area, so a range holding only
    // peaks of zero area still gives a result.
    for (int i = 0; i < Count(); ++i)
        if (std::fabs(FList[i]->Energy - AEnergy) < ADeltaEnergy &&
            (best < 0 || FList[i]->Area > FList[best]->Area))
            best = i;
    return best;
}

bool TPeaksList::AtLeastOneID() const
{
    return std::any_of(FList.begin(), FList.end(), [](const auto& p) { return p->LinesCount() > 0; });
}

QString TPeaksList::NuclideNames() const
{
    QString text;
    for (const auto& p : FList)
        for (int i = 0; i < p->LinesCount(); ++i) {
            const QString name = p->GetNuclideLine(i).NuclideName;
            if (!text.contains(name))
                text += name + u';';
        }
    return text;
}

void TPeaksList::ClearNuclides(const QString& Nuclide)
{
    // Lines are visited from the last to the first, so deleting one does not shift those still to
    // be checked.
    for (const auto& p : FList)
        for (int i = p->LinesCount() - 1; i >= 0; --i)
            if (p->GetNuclideLine(i).NuclideName == Nuclide)
                p->DeleteNuclideLine(i);
}

void TPeaksList::ClearNuclides()
{
    for (const auto& p : FList)
        p->ClearLines();
}

void TPeaksList::UpdateYeldValue(const TLibrary& NucLibrary)
{
    constexpr double kLineTolerance = 0.00001; // keV
    for (const auto& p : FList)
        for (int i = 0; i < p->LinesCount(); ++i) {
            // The reference is const but holds a pointer, so the assignments below reach the line
            // itself. Lines whose nuclide or energy is not found in the library keep their yields.
            const TNuclideLineRef r = p->GetNuclideLine(i);
            const TLibNuclide* nuclide = NucLibrary.GetNuclide(r.NuclideName);
            if (!nuclide)
                continue;
            if (const TNuclideLine* line = nuclide->LineByEnergy(r.NuclideLine->Energy, kLineTolerance)) {
                r.NuclideLine->Yeld = line->Yeld;
                r.NuclideLine->dYeld = line->dYeld;
            }
        }
}

void TPeaksList::ResetAllZoneIdx()
{
    for (const auto& p : FList) {
        p->ZoneIdx = -1;
        p->LeftZoneIdx = -1;
        p->RightZoneIdx = -1;
    }
}

// Peaks are matched by PeakId, so PeakList may hold copies. LeftZoneIdx and RightZoneIdx are kept,
// unlike in ResetAllZoneIdx.
void TPeaksList::ResetZoneIdx(const TPeaksList& PeakList)
{
    for (const auto& p : FList)
        if (PeakList.IByIndex(p->PeakId) >= 0)
            p->ZoneIdx = -1;
}

// Turns the zone ids stored with each peak into links to zone objects, so the zones must already
// be in the list. Ids without a zone are skipped.
void TPeaksList::FixupZones(const TZonesList* Zones)
{
    if (!Zones)
        return;
    for (const auto& p : FList)
        for (std::int32_t id : p->XZoneId)
            if (TZone* z = Zones->GetZoneById(id))
                p->AddZone(z);
}

QString TPeaksList::AsString(int NSigma, bool UseChi2) const
{
    QStringList lines;
    for (const auto& p : FList)
        if (p->PeakState == psValid && p->Area > 0)
            lines << p->AsString(NSigma, UseChi2, sfFullList, {});
    return lines.join(QStringLiteral("\r\n"));
}

void TPeaksList::FromString(const QString& Str)
{
    Clear();
    // The pair must come first in the pattern; otherwise \r\n would count as two breaks.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    static const QRegularExpression tabs(QStringLiteral("\t+"));
    for (const QString& line : Str.split(lineBreak)) {
        const QStringList words = line.split(tabs, Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        auto peak = std::make_unique<TPeak>();
        const QStringList cols = line.split(u'\t');
        // The column count must be exact for reading by position. A peak without lines has 14
        // columns but only 11 words, and ParseWords would take its activity error, word 11, for
        // the intensity.
        if (cols.size() == tcColumnCount)
            ParseTableRow(cols, *peak);
        else
            ParseWords(words, *peak);
        // Applied to both row layouts, so the parsers must store the area error exactly as
        // written.
        peak->dArea /= kStoredAreaCoverage;
        Add(std::move(peak));
    }
}

void TPeaksList::SaveToStream(TStream& Stream) const
{
    Stream.WriteInt32(Count());
    for (const auto& p : FList)
        p->SaveToStream(Stream);
}

void TPeaksList::LoadFromStream(TStream& Stream)
{
    // The count is read before the list is cleared, so a read that throws here leaves the old
    // peaks in place.
    const std::int32_t n = Stream.ReadInt32();
    Clear();
    if (n <= 0)
        return;
    // Checked before the loop allocates peaks: a record takes at least 355 bytes, so a count of 10
    // asks for 3550.
    Stream.RequireAvailable(n, kMinPeakRecordBytes, "peaks");
    for (std::int32_t i = 0; i < n; ++i) {
        auto peak = std::make_unique<TPeak>();
        peak->LoadFromStream(Stream);
        Add(std::move(peak));
    }
}
