/*
 * Finds which columns of a weighted design matrix are linear combinations of others and gathers
 * the connected ones into groups. The design is first written as scaled 1-based triplets, then
 * factorised, and each column beyond the rank yields one null-space relation. Relations sharing a
 * column end up in the same group, with indices turned 0-based. ScaleGroupRelations then undoes
 * the column scaling, and it has to run while the relations still carry design column numbers,
 * before RemapIndices puts them into another numbering.
 */
#include "NullSpaceGroups.h"

#include <algorithm>
#include <cmath>

// Needs two passes over the entries, because a column's norm is known only after every zone has
// contributed to it.
template <class TRows>
void BuildWeightedDesignTriplets(const TRows& Design, const TDblVectr& W,
                                 const TInteger2DArray& ZoneFactors, TReal1DArray& ColScale,
                                 TReal1DArray& Aij, TInteger1DArray& jA, TInteger1DArray& iA,
                                 const TInteger1DArray& FactorColumn, const TZoneArr& Zones)
{
    Aij.assign(1, 0.0);
    jA.assign(1, 0);
    iA.assign(1, 0);
    int columns = 0;
    // The width is the highest assigned column plus one, so a map of 0, -1, 1 gives two columns;
    // negative entries mark factors left out of the design.
    for (int c : FactorColumn)
        columns = std::max(columns, c + 1);
    std::vector<double> sumSquares(static_cast<std::size_t>(columns), 0.0);
    int lastRow = 0;
    for (std::size_t z = 0; z < Zones.size() && z < ZoneFactors.size(); ++z) {
        const TZoneUf& zone = Zones[z];
        if (zone.flNeglect)
            continue;
        for (int f : ZoneFactors[z]) {
            const int c = FactorColumn[static_cast<std::size_t>(f)];
            if (c < 0)
                continue;
            for (int k = zone.zOffset; k < zone.zOffset + zone.zLength; ++k) {
                // Taking the root of the weight makes the product of two columns carry the full
                // W[k], as in the weighted normal equations. W[k] must therefore not be negative.
                const double v = std::sqrt(W[static_cast<std::size_t>(k)]) *
                                 Design[static_cast<std::size_t>(f)][static_cast<std::size_t>(k)];
                iA.push_back(k + 1);
                jA.push_back(c + 1);
                Aij.push_back(v);
                sumSquares[static_cast<std::size_t>(c)] += v * v;
                lastRow = std::max(lastRow, k + 1);
            }
        }
    }
    // A zero entry in the last column fixes the matrix width even when that column has no data.
    if (columns > 0) {
        // Rows are 1-based, so the row is raised to 1 when no zone supplied an entry and lastRow
        // is still 0.
        iA.push_back(std::max(lastRow, 1));
        jA.push_back(columns);
        Aij.push_back(0.0);
    }
    // Columns with practically no data keep scale 1, which avoids dividing by zero or blowing up
    // rounding noise.
    ColScale.assign(static_cast<std::size_t>(columns), 1.0);
    for (std::size_t c = 0; c < sumSquares.size(); ++c)
        if (sumSquares[c] > kMachinePrecision)
            ColScale[c] = std::sqrt(sumSquares[c]);
    // Starts at 1 to skip the unused position 0, whose column number 0 would give index -1.
    for (std::size_t k = 1; k < Aij.size(); ++k)
        Aij[k] /= ColScale[static_cast<std::size_t>(jA[k] - 1)];
}

template void BuildWeightedDesignTriplets<TDoubleMatrixe>(const TDoubleMatrixe&, const TDblVectr&,
                                                          const TInteger2DArray&, TReal1DArray&, TReal1DArray&,
                                                          TInteger1DArray&, TInteger1DArray&,
                                                          const TInteger1DArray&, const TZoneArr&);
template void BuildWeightedDesignTriplets<TChannelRows>(const TChannelRows&, const TDblVectr&,
                                                        const TInteger2DArray&, TReal1DArray&, TReal1DArray&,
                                                        TInteger1DArray&, TInteger1DArray&, const TInteger1DArray&,
                                                        const TZoneArr&);

bool LuNullSpaceGroups(const TInteger1DArray& iA, const TInteger1DArray& jA, const TReal1DArray& Aij,
                       TLUSOLrec& LU, TInteger1DArray& Dependent, TDegenerGroupes& Groups)
{
    Dependent.clear();
    Groups.clear();
    FactorizeTriplets(iA, jA, Aij, LU);
    // Only codes from luIndexError upwards stop the analysis; a lower code goes on to the rank
    // test, since a singular matrix is just what is being looked for.
    if (LU.luparm[luInform] >= luIndexError)
        return false;
    const int n = LU.n;
    const int rank = LU.luparm[luRank];
    if (rank >= n)
        return true;

    // One relation per dependent column, columns 1-based while collected.
    std::vector<TInteger1DArray> relCols;
    std::vector<TReal1DArray> relVals;
    // iq lists the columns in pivot order, so the positions after the rank hold the columns that
    // got no pivot, which are the dependent ones.
    for (int k = rank + 1; k <= n; ++k) {
        const int j = LU.iq[static_cast<std::size_t>(k)];
        TReal1DArray V(static_cast<std::size_t>(n) + 1, 0.0);
        // The dependent column is given coefficient 1 and LuNullVector fills in the independent
        // ones. If column 3 is the sum of columns 1 and 2, the relation is -1, -1, 1.
        V[static_cast<std::size_t>(j)] = 1;
        LuNullVector(LU, V);
        Dependent.push_back(j - 1);
        TInteger1DArray cols;
        TReal1DArray vals;
        for (int c = 1; c <= n; ++c)
            if (V[static_cast<std::size_t>(c)] != 0) {
                cols.push_back(c);
                vals.push_back(V[static_cast<std::size_t>(c)]);
            }
        relCols.push_back(std::move(cols));
        relVals.push_back(std::move(vals));
    }

    // Groups: relations connected through shared columns, joined lowest number first.
    std::vector<char> grouped(relCols.size(), 0);
    // Every relation before open already belongs to a group, so the inner search need only look at
    // later ones.
    for (std::size_t open = 0; open < relCols.size(); ++open) {
        if (grouped[open])
            continue;
        TDegenerGroupe group;
        auto join = [&](std::size_t r) {
            grouped[r] = 1;
            for (int c : relCols[r])
                if (std::find(group.members.begin(), group.members.end(), c) == group.members.end())
                    group.members.push_back(c);
            group.relationsI.push_back(relCols[r]);
            group.relationsR.push_back(relVals[r]);
            ++group.nRelation;
        };
        join(open);
        // The scan restarts after every join, because new members can link a relation that was
        // passed over before. With columns {1, 4}, {3, 5} and {1, 3, 6}, the third joins through
        // 1, and only then does the second join through 3.
        for (bool joined = true; joined;) {
            joined = false;
            for (std::size_t r = open + 1; r < relCols.size() && !joined; ++r) {
                if (grouped[r])
                    continue;
                for (int c : relCols[r])
                    if (std::find(group.members.begin(), group.members.end(), c) != group.members.end()) {
                        join(r);
                        joined = true;
                        break;
                    }
            }
        }
        // The shift to 0-based waits until the group is complete, since the joins compare members
        // with the still 1-based relCols.
        for (int& c : group.members)
            --c;
        for (TInteger1DArray& cols : group.relationsI)
            for (int& c : cols)
                --c;
        // Dependent is 0-based, so this comparison is valid only after the members have been
        // shifted.
        for (int c : group.members)
            if (std::find(Dependent.begin(), Dependent.end(), c) != Dependent.end())
                group.delMembers.push_back(c);
        Groups.push_back(std::move(group));
    }
    return true;
}

// A relation among columns divided by their norms holds for the original columns once each
// coefficient is divided by the same norm. Scales 2 and 4 turn -0.5, 1 into -0.25, 0.25, and
// dividing by the dependent column's 0.25 gives -1, 1.
void ScaleGroupRelations(const TReal1DArray& ColScale, TDegenerGroupes& Groups)
{
    for (TDegenerGroupe& group : Groups)
        for (std::size_t r = 0; r < group.relationsI.size(); ++r) {
            const TInteger1DArray& cols = group.relationsI[r];
            TReal1DArray& coef = group.relationsR[r];
            for (std::size_t k = 0; k < cols.size(); ++k)
                coef[k] /= ColScale[static_cast<std::size_t>(cols[k])];
            for (std::size_t k = 0; k < cols.size(); ++k)
                if (std::find(group.delMembers.begin(), group.delMembers.end(), cols[k]) !=
                    group.delMembers.end()) {
                    // Copied first because the loop also overwrites coef[k], and the later
                    // coefficients must still be divided by the old value.
                    const double own = coef[k];
                    for (double& c : coef)
                        c /= own;
                    // Stopping at the first match is enough, as a relation holds just one
                    // dependent column.
                    break;
                }
        }
}

// Every value in Idx must be a valid position in Map; there is no range check, and a marker such
// as -1 is not passed through.
void RemapIndices(const TInteger1DArray& Map, TInteger1DArray& Idx)
{
    for (int& i : Idx)
        i = Map[static_cast<std::size_t>(i)];
}
