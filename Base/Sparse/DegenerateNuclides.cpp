/*
 * Deals with fit factors tied to each other by linear relations: it bounds their values, writes
 * the middle of each range into the results, groups their lines and marks what was affected, then
 * puts saved data back for the rest and replaces mega nuclides by their members. Groups name
 * factors by column number, counted through List1, List2, List3 and then Nucs.
 * DegenerateActivityRanges must run before ApplyDegenerateRanges, which matches ranges to members
 * by position. The marks made by MarkDegenerateLines tell the two restore functions what to leave
 * alone. Peaks are matched across lists by peakId, nuclides by name.
 */
#include "DegenerateNuclides.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kNoUpperEnd = 1e300;
constexpr double kSigma95 = 1.96; // half width of a 95 % interval in standard deviations

// A column number decoded into its list: 1..3 for the simple-factor lists, 4 for the nuclides.
struct TColumnFactor
{
    int list = 0;
    std::size_t index = 0;
};

// Each list's size is taken off until the column falls inside one. With sizes 2, 3 and 1, column 4
// becomes 2 and is List2[2], while column 6 becomes 0 and is the first nuclide. The column must be
// non-negative and within the total, as nothing here checks it.
TColumnFactor Decode(const TFactorLists& lists, int column)
{
    auto c = static_cast<std::size_t>(column);
    const TSimpleFactors* simple[] = {&lists.List1, &lists.List2, &lists.List3};
    for (int l = 0; l < 3; ++l) {
        if (c < simple[l]->size())
            return {l + 1, c};
        c -= simple[l]->size();
    }
    return {4, c};
}

// Valid for lists 1 to 3 only; callers rule out list 4 first, which would otherwise be read from
// List3.
const TSimpleFactor& Simple(const TFactorLists& lists, const TColumnFactor& f)
{
    return f.list == 1 ? lists.List1[f.index] : f.list == 2 ? lists.List2[f.index] : lists.List3[f.index];
}

int FactorId(const TFactorLists& lists, int column)
{
    const TColumnFactor f = Decode(lists, column);
    return f.list == 4 ? lists.Nucs[f.index].factId : Simple(lists, f).factId;
}

// The peak lines of a factor: its own line, or every line of its nuclide.
TIntVectr FactorLines(const TFactorLists& lists, int column)
{
    const TColumnFactor f = Decode(lists, column);
    if (f.list == 4)
        return lists.Nucs[f.index].nucLineIdxs;
    return {Simple(lists, f).lineIdx};
}

// Position, in the concatenated value numbering, of the factor with this identifier; -1 if none.
int ValueIndexOf(const TFactorLists& values, int factId)
{
    int offset = 0;
    for (const TSimpleFactors* list : {&values.List1, &values.List2, &values.List3}) {
        for (std::size_t k = 0; k < list->size(); ++k)
            if ((*list)[k].factId == factId)
                return offset + static_cast<int>(k);
        offset += static_cast<int>(list->size());
    }
    for (std::size_t k = 0; k < values.Nucs.size(); ++k)
        if (values.Nucs[k].factId == factId)
            return offset + static_cast<int>(k);
    return -1;
}

bool Contains(const TInteger1DArray& list, int value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Value and 1.96-sigma uncertainty from a range; an uncertainty below the machine precision is 1.
void MiddleOfRange(const TMinMaxDouble& range, double& value, double& sigma)
{
    // A range of 0 to 10 gives value 5 and sigma 5 / 1.96, about 2.55.
    value = (range.maxR + range.minR) / 2;
    sigma = (range.maxR - range.minR) / 2 / kSigma95;
    if (sigma < kMachinePrecision)
        sigma = 1;
}

// With duplicate names the first entry wins. The pointer goes into the list itself, so it lasts
// only until the list is resized.
TNucDatum* FirstNamed(TNucData& list, const std::u16string& name)
{
    for (TNucDatum& d : list)
        if (d.Name == name)
            return &d;
    return nullptr;
}

const TNucDatum* FirstNamed(const TNucData& list, const std::u16string& name)
{
    for (const TNucDatum& d : list)
        if (d.Name == name)
            return &d;
    return nullptr;
}

TLibLine LineFromPeak(const TPeakDatum& p)
{
    TLibLine l;
    l.En = p.E;
    l.Yeld = p.I;
    l.dYeld = p.dI;
    l.Act = p.A;
    l.dAct = p.dA;
    l.Area = p.S;
    l.dArea = p.dS;
    l.lib_Yeld = p.lib_I;
    l.lib_dYeld = p.lib_dI;
    l.presens = p.presens;
    l.peakIdx = p.peakId;
    l.libIdx = p.libIdx;
    l.spectrIdx = p.spectrIdx;
    l.NuclName = p.NuclName;
    l.LineType = p.LineType;
    return l;
}

// Line indexes into OldPeaks become indexes of the NewPeaks line with the same peakId.
void RepointLines(TIntVectr& lines, const TPeaksData& NewPeaks, const TPeaksData& OldPeaks)
{
    // If OldPeaks[3] has peakId 17 and NewPeaks holds 17 at position 1, a 3 becomes 1. An index
    // outside OldPeaks, or one whose peakId is no longer present, keeps its old number.
    for (int& idx : lines) {
        if (idx < 0 || static_cast<std::size_t>(idx) >= OldPeaks.size())
            continue;
        const int id = OldPeaks[static_cast<std::size_t>(idx)].peakId;
        for (std::size_t k = 0; k < NewPeaks.size(); ++k)
            if (NewPeaks[k].peakId == id) {
                idx = static_cast<int>(k);
                break;
            }
    }
}

} // namespace

void DegenerateActivityRanges(const TDegenerGroupes& Groups, const TFactorLists& ColumnLists,
                              TMinMax2DArray& Ranges, const TBriefNucs& Fitted,
                              const TFactorLists& ValueLists)
{
    // Upper ends of the fitted values, never below zero: 2 with error 1 gives 3.96, -5 with error
    // 1 gives 0. Fitted must follow the numbering of ValueLists, because ValueIndexOf supplies the
    // index.
    std::vector<double> upper(Fitted.size());
    for (std::size_t k = 0; k < Fitted.size(); ++k)
        upper[k] = std::max(Fitted[k].act + kSigma95 * Fitted[k].dAct, 0.0);
    auto upperOfColumn = [&](int column) {
        const int v = ValueIndexOf(ValueLists, FactorId(ColumnLists, column));
        return v >= 0 && static_cast<std::size_t>(v) < upper.size() ? upper[static_cast<std::size_t>(v)]
                                                                    : -1.0;
    };

    // Ranges run parallel to the groups and their members. Only the upper ends are lowered below;
    // the lower ends stay 0.
    Ranges.assign(Groups.size(), {});
    for (std::size_t g = 0; g < Groups.size(); ++g) {
        const TDegenerGroupe& group = Groups[g];
        TMinMaxArray& ranges = Ranges[g];
        ranges.assign(group.members.size(), TMinMaxDouble{0, kNoUpperEnd});
        for (int e : group.delMembers) {
            // The first relation that mentions the dependent factor is used; a factor found in
            // none adds no bound. Within a relation, cols and coef are parallel.
            std::size_t r = 0;
            while (r < group.relationsI.size() && !Contains(group.relationsI[r], e))
                ++r;
            if (r == group.relationsI.size())
                continue;
            const TInteger1DArray& cols = group.relationsI[r];
            const TReal1DArray& coef = group.relationsR[r];
            std::vector<double> U(cols.size());
            for (std::size_t k = 0; k < cols.size(); ++k)
                U[k] = upperOfColumn(cols[k]);
            // The most the dependent factor can take over before a factor with a negative
            // coefficient would have to fall below zero.
            double Ue = kNoUpperEnd;
            // The tightest limit wins: upper ends 3 and 4 with coefficients -0.5 and -2 allow 6
            // and 2, so Ue becomes 2. Without a negative coefficient it stays at kNoUpperEnd.
            for (std::size_t k = 0; k < cols.size(); ++k)
                if (cols[k] != e && coef[k] < 0)
                    Ue = std::min(Ue, std::abs(U[k] / coef[k]));
            for (std::size_t k = 0; k < cols.size(); ++k)
                if (cols[k] == e)
                    U[k] = Ue;
            // A factor with a positive coefficient can grow by what the dependent one gives up:
            // upper end 3, coefficient 0.5 and Ue 2 make 4.
            if (Ue > 0)
                for (std::size_t k = 0; k < cols.size(); ++k)
                    if (cols[k] != e && coef[k] > 0)
                        U[k] += coef[k] * Ue;
            for (std::size_t k = 0; k < cols.size(); ++k) {
                const auto member = std::find(group.members.begin(), group.members.end(), cols[k]);
                if (member == group.members.end())
                    continue;
                TMinMaxDouble& range = ranges[static_cast<std::size_t>(member - group.members.begin())];
                // A member can appear in several relations, and the bound smallest in magnitude is
                // kept.
                if (std::abs(U[k]) < std::abs(range.maxR))
                    range.maxR = U[k];
            }
        }
    }
}

void ApplyDegenerateRanges(const TDegenerGroupes& Groups, const TMinMax2DArray& Ranges,
                           TFactorLists& ColumnLists, TNucData& NucResults, TPeaksData& Peaks)
{
    for (std::size_t g = 0; g < Groups.size() && g < Ranges.size(); ++g)
        for (std::size_t k = 0; k < Groups[g].members.size() && k < Ranges[g].size(); ++k) {
            const TColumnFactor f = Decode(ColumnLists, Groups[g].members[k]);
            // For a simple factor the range bounds the line's area. Only List3 lines also get an
            // activity from it, and only with a positive I, since both formulas divide by it.
            if (f.list != 4) {
                TPeakDatum& line = Peaks[static_cast<std::size_t>(Simple(ColumnLists, f).lineIdx)];
                MiddleOfRange(Ranges[g][k], line.S, line.dS);
                if (f.list == 3 && line.I > 0) {
                    line.A = line.S / line.I;
                    line.dA = std::hypot(line.dS / line.I, line.S * line.dI / (line.I * line.I));
                }
                continue;
            }
            TNucDatum& nuc = ColumnLists.Nucs[f.index];
            MiddleOfRange(Ranges[g][k], nuc.act, nuc.dAct);
            // For a nuclide the range bounds the activity, so the path is reversed: all its lines
            // take that activity, and their areas follow from it. Activity 10 with I 0.5 gives
            // area 5.
            for (int l : nuc.nucLineIdxs) {
                TPeakDatum& line = Peaks[static_cast<std::size_t>(l)];
                line.A = nuc.act;
                line.dA = nuc.dAct;
                line.S = line.A * line.I;
                line.dS = std::hypot(line.I * line.dA, line.A * line.dI);
            }
        }
    // This pass covers the whole of List3, not just group members, and must follow the loop above
    // that updates the lines. If several lines share a nuclide name, the last one decides.
    for (const TSimpleFactor& f : ColumnLists.List3) {
        const TPeakDatum& line = Peaks[static_cast<std::size_t>(f.lineIdx)];
        if (TNucDatum* result = FirstNamed(NucResults, line.NuclName)) {
            result->act = line.A;
            result->dAct = line.dA;
        }
    }
    // Comes after List3, so for a name found in both lists the value from Nucs stands.
    for (const TNucDatum& nuc : ColumnLists.Nucs)
        if (TNucDatum* result = FirstNamed(NucResults, nuc.Name)) {
            result->act = nuc.act;
            result->dAct = nuc.dAct;
        }
}

void ReduceDegenerateFactors(const TDegenerGroupes& Groups, const TFactorLists& ColumnLists,
                             TLibNucs& LineGroups, const TPeaksData& Peaks)
{
    // Counts the distinct lines of each group's independent members, to size LineGroups once.
    // Lines skipped later as already known can leave empty entries at the end.
    std::size_t total = 0;
    for (const TDegenerGroupe& group : Groups) {
        TIntVectr lines;
        for (int c : group.members)
            if (!Contains(group.delMembers, c))
                for (int l : FactorLines(ColumnLists, c))
                    if (!Contains(lines, l))
                        lines.push_back(l);
        total += lines.size();
    }
    LineGroups.assign(total, TLibNuc{});
    std::size_t nextFree = 0;
    for (const TDegenerGroupe& group : Groups) {
        const std::size_t groupFirst = nextFree;
        // The entries of the independent members' lines.
        for (std::size_t r = 0; r < group.relationsI.size(); ++r)
            for (int c : group.relationsI[r]) {
                if (Contains(group.delMembers, c))
                    continue;
                const TColumnFactor f = Decode(ColumnLists, c);
                for (int l : FactorLines(ColumnLists, c)) {
                    const TPeakDatum& line = Peaks[static_cast<std::size_t>(l)];
                    // The key lets a factor that occurs in several relations add its lines only
                    // once. Lines of a nuclide are told apart by peakId, a simple factor by its
                    // own identifier, and the key is kept in idxMinMDA.
                    const int key = f.list == 4 ? line.peakId : Simple(ColumnLists, f).factId;
                    const bool known =
                        std::any_of(LineGroups.begin(), LineGroups.begin() + static_cast<long>(nextFree),
                                    [key](const TLibNuc& e) { return e.idxMinMDA == key; });
                    if (known || nextFree >= LineGroups.size())
                        continue;
                    TLibNuc& entry = LineGroups[nextFree++];
                    entry.idxMinMDA = key;
                    entry.Lines = {LineFromPeak(line)};
                    entry.LineCount = 1;
                }
            }
        // The dependent members' lines join the nearest entry of their spectrum.
        const std::size_t filled = nextFree - groupFirst;
        // Needs a second pass, because the nearest entry can be chosen only once all of the
        // group's entries exist.
        for (std::size_t r = 0; r < group.relationsI.size(); ++r)
            for (int c : group.relationsI[r]) {
                if (!Contains(group.delMembers, c))
                    continue;
                for (int l : FactorLines(ColumnLists, c)) {
                    const TPeakDatum& line = Peaks[static_cast<std::size_t>(l)];
                    TLibNuc* target = nullptr;
                    // With a single entry there is no choice, so neither spectrum nor energy is
                    // compared.
                    if (filled == 1) {
                        target = &LineGroups[groupFirst];
                    } else {
                        double nearest = kNoUpperEnd;
                        for (std::size_t t = groupFirst; t < nextFree; ++t) {
                            // Only the line that created the entry is compared, so lines that
                            // joined later do not shift the choice. For energy 500, an entry at
                            // 510 beats one at 480; on equal distances the earlier entry stays.
                            const TLibLine& first = LineGroups[t].Lines.front();
                            if (first.spectrIdx == line.spectrIdx && std::abs(first.En - line.E) < nearest) {
                                nearest = std::abs(first.En - line.E);
                                target = &LineGroups[t];
                            }
                        }
                    }
                    // No entry of the same spectrum: the line joins none.
                    if (!target)
                        continue;
                    target->Lines.push_back(LineFromPeak(line));
                    ++target->LineCount;
                }
            }
    }
}

void MarkDegenerateLines(const TDegenerGroupes& Groups, const TFactorLists& ColumnLists, TBoolVectr& NucMarks,
                         TBoolVectr& LineMarks, const TPeaksData& Peaks, const TNucData& NucResults)
{
    LineMarks.assign(Peaks.size(), false);
    NucMarks.assign(NucResults.size(), false);
    auto markNuclide = [&](const std::u16string& name) {
        for (std::size_t k = 0; k < NucResults.size(); ++k)
            if (NucResults[k].Name == name) {
                NucMarks[k] = true;
                return;
            }
    };
    for (const TDegenerGroupe& group : Groups)
        for (int c : group.members) {
            // Dependent and independent members are marked alike.
            for (int l : FactorLines(ColumnLists, c))
                LineMarks[static_cast<std::size_t>(l)] = true;
            const TColumnFactor f = Decode(ColumnLists, c);
            if (f.list == 4)
                markNuclide(ColumnLists.Nucs[f.index].Name);
        }
    // Runs once all line marks are set, since a List3 factor reaches its nuclide only through the
    // name on its line.
    for (const TSimpleFactor& f : ColumnLists.List3)
        if (LineMarks[static_cast<std::size_t>(f.lineIdx)])
            markNuclide(Peaks[static_cast<std::size_t>(f.lineIdx)].NuclName);
}

bool MegaNamesAbsent(const TNucData& NucList, TMegaNucs& Megas)
{
    // All names are tested before anything is changed, so a false result leaves Megas untouched.
    // The -1 written below makes ExpandMegaNuclides compute the members from the mega entry
    // instead of taking saved records.
    for (const TMegaNuc& mega : Megas)
        if (FirstNamed(NucList, mega.megaName))
            return false;
    for (TMegaNuc& mega : Megas)
        for (int k = 0; k < mega.nucCount && static_cast<std::size_t>(k) < mega.nucIdxs.size(); ++k)
            mega.nucIdxs[static_cast<std::size_t>(k)] = -1;
    return true;
}

void RestorePeakData(const TBoolVectr& LineMarks, const TPeaksData& Saved, TPeaksData& Peaks)
{
    for (std::size_t i = 0; i < Peaks.size() && i < LineMarks.size(); ++i) {
        if (LineMarks[i])
            continue;
        // An unmarked line is overwritten as a whole by the saved record with its peakId; without
        // such a record it keeps its present values.
        const auto saved = std::find_if(Saved.begin(), Saved.end(),
                                        [&](const TPeakDatum& p) { return p.peakId == Peaks[i].peakId; });
        if (saved != Saved.end())
            Peaks[i] = *saved;
    }
}

void RestoreNucData(const TBoolVectr& NucMarks, const TPeaksData& NewPeaks, const TPeaksData& OldPeaks,
                    TNucData& NucList, const TNucData& Saved)
{
    for (std::size_t i = 0; i < NucList.size() && i < NucMarks.size(); ++i) {
        if (NucMarks[i])
            continue;
        if (const TNucDatum* saved = FirstNamed(Saved, NucList[i].Name)) {
            NucList[i] = *saved;
            // The saved record's line indexes refer to OldPeaks, so they must be translated before
            // they can be used with NewPeaks.
            RepointLines(NucList[i].nucLineIdxs, NewPeaks, OldPeaks);
        }
    }
}

void ExpandMegaNuclides(const TMegaNucs& Megas, const TPeaksData& NewPeaks, const TPeaksData& OldPeaks,
                        TNucData& NucList, const TNucData& Saved)
{
    TNucData records;
    std::vector<std::size_t> megaPlaces;
    for (const TMegaNuc& mega : Megas) {
        const auto found = std::find_if(NucList.begin(), NucList.end(),
                                        [&](const TNucDatum& d) { return d.Name == mega.megaName; });
        if (found == NucList.end())
            continue;
        const TNucDatum M = *found;
        megaPlaces.push_back(static_cast<std::size_t>(found - NucList.begin()));
        // A negative nucCount counts as zero, and the size of nucs caps it.
        const std::size_t members =
            std::min(static_cast<std::size_t>(std::max(mega.nucCount, 0)), mega.nucs.size());
        if (mega.nucIdxs.empty() || mega.nucIdxs[0] < 0) {
            // The scale is the activity unless its error is larger: 10 with error 3 scales by 10,
            // 2 with error 5 scales by 5. A member of 0.25 then gets 2.5 in the first case.
            const double a = std::abs(M.act) >= M.dAct ? M.act : M.dAct;
            for (std::size_t k = 0; k < members; ++k) {
                const TBriefNuc& m = mega.nucs[k];
                TNucDatum d;
                d.Name = m.Name;
                d.act = m.act * a;
                // sqrt((dm/m)^2 + (dM/a)^2) |m a|, written so that a zero member or scale stays finite.
                d.dAct = std::hypot(m.dAct * a, m.act * M.dAct);
                for (std::size_t l = 0; l < NewPeaks.size(); ++l)
                    if (NewPeaks[l].NuclName == m.Name)
                        d.nucLineIdxs.push_back(static_cast<int>(l));
                d.LineCount = static_cast<int>(d.nucLineIdxs.size());
                records.push_back(std::move(d));
            }
        } else {
            // A member without a saved record is left out of the result.
            for (std::size_t k = 0; k < members; ++k)
                if (const TNucDatum* saved = FirstNamed(Saved, mega.nucs[k].Name)) {
                    TNucDatum d = *saved;
                    RepointLines(d.nucLineIdxs, NewPeaks, OldPeaks);
                    records.push_back(std::move(d));
                }
        }
    }
    // The mega entries, in list order, give their places to the records; the rest is appended.
    std::sort(megaPlaces.begin(), megaPlaces.end());
    // Two megas of the same name find the same place, which must count once; binary_search below
    // needs the sorted order.
    megaPlaces.erase(std::unique(megaPlaces.begin(), megaPlaces.end()), megaPlaces.end());
    TNucData result;
    std::size_t next = 0;
    for (std::size_t i = 0; i < NucList.size(); ++i) {
        // For a list A, M, B where M expands to x, y, z, the result is A, x, B, y, z. A mega place
        // with no record left to fill it disappears.
        if (!std::binary_search(megaPlaces.begin(), megaPlaces.end(), i))
            result.push_back(NucList[i]);
        else if (next < records.size())
            result.push_back(records[next++]);
    }
    for (; next < records.size(); ++next)
        result.push_back(records[next]);
    NucList = std::move(result);
}
