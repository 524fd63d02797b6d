// The steps of one L-BFGS-B iteration: projection of the start, projected gradient, generalised
// Cauchy point, free and active sets, the compact limited-memory matrices and the subspace step.
// Names and order follow the published routines (projgr, active, cauchy, hpsolb, freev, formk,
// cmprlb, subsm, matupd, formt, bmv); every array is indexed from 1.

#include "lbfgsb_arrInternal.h"

#include <algorithm>
#include <cmath>

namespace lbfgsb_detail {

namespace {

// The next slot of the circular buffer of correction pairs.
int Next(int pointr, int m)
{
    // Slots run from 1 to m: with m 5, slot 3 is followed by 4 and slot 5 by 1.
    return pointr % m + 1;
}

double Dot(int n, const double* a, const double* b)
{
    double s = 0.0;
    for (int i = 1; i <= n; ++i)
        s += a[i] * b[i];
    return s;
}

// Heap of breakpoints (hpsolb): with iheap 0 first orders t[1..n] into a heap; then moves the
// least breakpoint to t[n] (with its variable in iorder[n]) and restores the heap in t[1..n-1].
void Hpsolb(int n, double* t, int* iorder, int iheap)
{
    // Each entry rises past larger parents, slot i having its parent at i / 2. Breakpoints 3, 1, 2
    // become the heap 1, 3, 2, and the extraction below then leaves 2, 3 with 1 in the last slot.
    if (iheap == 0) {
        for (int k = 2; k <= n; ++k) {
            const double ddum = t[k];
            const int indxin = iorder[k];
            int i = k;
            while (i > 1) {
                const int j = i / 2;
                if (!(ddum < t[j]))
                    break;
                t[i] = t[j];
                iorder[i] = iorder[j];
                i = j;
            }
            t[i] = ddum;
            iorder[i] = indxin;
        }
    }
    // A single entry is already in t[n], where the caller looks for it.
    if (n > 1) {
        int i = 1;
        const double out = t[1];
        const int indxou = iorder[1];
        const double ddum = t[n];
        const int indxin = iorder[n];
        for (;;) {
            int j = i + i;
            if (j > n - 1)
                break;
            // When j is n - 1 this reads t[n], which still holds ddum. If that is chosen, the next
            // test stops the loop, so ddum settles at i and the heap keeps to n - 1 entries.
            if (t[j + 1] < t[j])
                j = j + 1;
            if (!(t[j] < ddum))
                break;
            t[i] = t[j];
            iorder[i] = iorder[j];
            i = j;
        }
        t[i] = ddum;
        iorder[i] = indxin;
        // The caller reads the least breakpoint here and passes a count one smaller next time,
        // which leaves this slot outside the heap.
        t[n] = out;
        iorder[n] = indxou;
    }
}

} // namespace

// Sizes and zeroes the arrays, with one extra entry for the unused slot 0. Scalars such as col,
// head and theta keep their values, and the pointers to the caller's arrays are not set.
void TLbProblem::Allocate(int N, int M)
{
    n = N;
    m = M;
    for (TLbMatrix* a : {&ws, &wy})
        a->Resize(n, m);
    for (TLbMatrix* a : {&sy, &ss, &wt, &scratch})
        a->Resize(m, m);
    wn.Resize(2 * m, 2 * m);
    wn1.Resize(2 * m, 2 * m);
    for (TVec* a : {&g, &z, &r, &d, &t, &xprev, &xbest, &gbest})
        a->assign(static_cast<std::size_t>(n + 1), 0.0);
    for (TIVec* a : {&index, &iwhere, &indx2})
        a->assign(static_cast<std::size_t>(n + 2), 0);
    for (TVec* a : {&p, &c, &wbp, &v, &wv, &sol})
        a->assign(static_cast<std::size_t>(2 * m + 1), 0.0);
}

// Largest component of the gradient after cutting each one to the distance the variable can still
// move against it. With x 1, l 0 and g 5 the component counts as 1, and at the bound itself as 0,
// so zero means no feasible first-order descent.
double ProjectedGradientNorm(const TLbProblem& P)
{
    double norm = 0.0;
    for (int i = 1; i <= P.n; ++i) {
        double gi = P.g[i];
        if (P.nbd[i] != 0) {
            if (gi < 0.0) {
                if (P.nbd[i] >= 2)
                    gi = std::max(P.x[i] - P.u[i], gi);
            } else {
                if (P.nbd[i] <= 2)
                    gi = std::min(P.x[i] - P.l[i], gi);
            }
        }
        norm = std::max(norm, std::abs(gi));
    }
    return norm;
}

// Moves x into the box in place and sets the first iwhere codes: -1 for no bounds, 3 for two
// bounds that leave no room, 0 for the rest. Cauchy keeps -1 and 3 as they are and recomputes the
// others.
void ProjectStart(TLbProblem& P)
{
    P.cnstnd = false;
    for (int i = 1; i <= P.n; ++i) {
        if (P.nbd[i] > 0) {
            if (P.nbd[i] <= 2 && P.x[i] <= P.l[i])
                P.x[i] = P.l[i];
            else if (P.nbd[i] >= 2 && P.x[i] >= P.u[i])
                P.x[i] = P.u[i];
        }
        if (P.nbd[i] == 0) {
            P.iwhere[i] = -1;
        } else {
            P.cnstnd = true;
            P.iwhere[i] = (P.nbd[i] == 2 && P.u[i] - P.l[i] <= 0.0) ? 3 : 0;
        }
    }
}

// Multiplies the 2 col x 2 col middle matrix of the compact formula by v without forming it, by
// two triangular solves. It needs the factor J' that Formt leaves in wt, and a positive diagonal
// of sy for the square roots. A non-zero return is the index of a zero pivot.
int Bmv(const TLbProblem& P, const double* v, double* p)
{
    const int col = P.col;
    if (col == 0)
        return 0;
    // Solve [D^(1/2) O; -L D^(-1/2) J] [p1; p2] = [v1; v2], that is J p2 = v2 + L D^-1 v1.
    p[col + 1] = v[col + 1];
    // The strict lower triangle of sy is L and its diagonal is D, so the first row has nothing to
    // add.
    for (int i = 2; i <= col; ++i) {
        double sum = 0.0;
        for (int k = 1; k < i; ++k)
            sum += P.sy(i, k) * v[k] / P.sy(k, k);
        p[col + i] = v[col + i] + sum;
    }
    // p + col makes the second half a vector indexed from 1. wt holds J' in its upper triangle, so
    // job 11 solves with J and job 01 with J'.
    if (int info = Dtrsl(P.wt, 0, col, p + col, 11); info != 0)
        return info;
    for (int i = 1; i <= col; ++i)
        p[i] = v[i] / std::sqrt(P.sy(i, i));
    // Solve [-D^(1/2) D^(-1/2) L'; 0 J'] [p1; p2] = [p1; p2].
    if (int info = Dtrsl(P.wt, 0, col, p + col, 1); info != 0)
        return info;
    for (int i = 1; i <= col; ++i)
        p[i] = -p[i] / std::sqrt(P.sy(i, i));
    for (int i = 1; i <= col; ++i) {
        double sum = 0.0;
        for (int k = i + 1; k <= col; ++k)
            sum += P.sy(k, i) * p[col + k] / P.sy(i, i);
        p[i] += sum;
    }
    return 0;
}

// Follows the path x - t g, bent at each bound it meets, to the first minimiser of the quadratic
// model. It leaves that point in z, the bound status in iwhere for Freev, and c for Cmprlb. A
// non-zero return comes from Bmv.
int Cauchy(TLbProblem& P)
{
    const int n = P.n, m = P.m, col = P.col, col2 = 2 * col;
    double* x = P.x;
    double* xcp = P.z.data();
    double* d = P.d.data();
    double* t = P.t.data();
    int* iorder = P.indx2.data();
    int* iwhere = P.iwhere.data();
    double* p = P.p.data();
    double* c = P.c.data();
    double* wbp = P.wbp.data();
    double* v = P.v.data();
    const double theta = P.theta;

    if (P.sbgnrm <= 0.0) {
        std::copy(x + 1, x + n + 1, xcp + 1);
        return 0;
    }
    // Stays true while every moving variable has a bound ahead of it.
    bool bnded = true;
    int nfree = n + 1, nbreak = 0, ibkmin = 0;
    double bkmin = 0.0, f1 = 0.0;
    std::fill(p + 1, p + col2 + 1, 0.0);

    // Bound status and breakpoint of each variable; p = W'd is built on the way.
    for (int i = 1; i <= n; ++i) {
        const double neggi = -P.g[i];
        double tl = 0.0, tu = 0.0;
        if (iwhere[i] != 3 && iwhere[i] != -1) {
            if (P.nbd[i] <= 2)
                tl = x[i] - P.l[i];
            if (P.nbd[i] >= 2)
                tu = P.u[i] - x[i];
            const bool xlower = P.nbd[i] <= 2 && tl <= 0.0;
            const bool xupper = P.nbd[i] >= 2 && tu <= 0.0;
            iwhere[i] = 0;
            // A variable at its bound is held only if the step -g points outwards or is zero;
            // otherwise it is released and gets a breakpoint at the far bound, if there is one.
            if (xlower) {
                if (neggi <= 0.0)
                    iwhere[i] = 1;
            } else if (xupper) {
                if (neggi >= 0.0)
                    iwhere[i] = 2;
            } else if (std::abs(neggi) <= 0.0) {
                // The variable does not move along the path, but the code is negative, so Freev
                // still counts it as free for the subspace step.
                iwhere[i] = -3;
            }
        }
        int pointr = P.head;
        if (iwhere[i] != 0 && iwhere[i] != -1) {
            d[i] = 0.0;
            continue;
        }
        d[i] = neggi;
        // f1 is the slope of the model along d, which is -d'd at the start.
        f1 -= neggi * neggi;
        for (int j = 1; j <= col; ++j) {
            p[j] += P.wy(i, pointr) * neggi;
            p[col + j] += P.ws(i, pointr) * neggi;
            pointr = Next(pointr, m);
        }
        if (P.nbd[i] <= 2 && P.nbd[i] != 0 && neggi < 0.0) {
            ++nbreak;
            iorder[nbreak] = i;
            // The path parameter at which the variable reaches its bound: x 3, l 1 and g 4 give 2
            // / 4 = 0.5. The least one is tracked so that the first interval needs no sorting.
            t[nbreak] = tl / (-neggi);
            if (nbreak == 1 || t[nbreak] < bkmin) {
                bkmin = t[nbreak];
                ibkmin = nbreak;
            }
        } else if (P.nbd[i] >= 2 && neggi > 0.0) {
            ++nbreak;
            iorder[nbreak] = i;
            t[nbreak] = tu / neggi;
            if (nbreak == 1 || t[nbreak] < bkmin) {
                bkmin = t[nbreak];
                ibkmin = nbreak;
            }
        } else {
            // Variables without a breakpoint are counted down from n + 1. One with a zero gradient
            // component lands here too but does not move, so it leaves bnded alone.
            --nfree;
            iorder[nfree] = i;
            if (std::abs(neggi) > 0.0)
                bnded = false;
        }
    }
    // W is [Y, theta S]; the factor for the second half is applied once here rather than for every
    // variable.
    if (theta != 1.0)
        for (int j = 1; j <= col; ++j)
            p[col + j] *= theta;
    std::copy(x + 1, x + n + 1, xcp + 1);
    if (nbreak == 0 && nfree == n + 1)
        return 0; // d is zero: x is the Cauchy point

    std::fill(c + 1, c + col2 + 1, 0.0);
    // Curvature of the model along d, theta d'd less the correction p'Mp. With no pairs, theta 2
    // and f1 -4 it is 8, and the minimiser lies at 0.5.
    double f2 = -theta * f1;
    const double f2Org = f2;
    if (col > 0) {
        if (int info = Bmv(P, p, v); info != 0)
            return info;
        f2 -= Dot(col2, v, p);
    }
    double dtm = -f1 / f2;
    double tsum = 0.0;
    bool allFixed = false;

    if (nbreak > 0) {
        int nleft = nbreak, iter = 1;
        double tj = 0.0;
        for (;;) {
            // The next breakpoint.
            const double tj0 = tj;
            int ibp;
            if (iter == 1) {
                tj = bkmin;
                ibp = iorder[ibkmin];
            } else {
                // The first breakpoint was used without the heap, so the last entry fills its
                // slot, leaving the remaining ones in t[1..nbreak-1].
                if (iter == 2 && ibkmin != nbreak) {
                    t[ibkmin] = t[nbreak];
                    iorder[ibkmin] = iorder[nbreak];
                }
                // iter - 2 is zero only on the second pass, so the heap is built once, and not at
                // all if the search ends in the first interval.
                Hpsolb(nleft, t, iorder, iter - 2);
                tj = t[nleft];
                ibp = iorder[nleft];
            }
            const double dt = tj - tj0;
            if (dtm < dt)
                break; // the minimiser lies in this interval
            // Fix the variable of this breakpoint at its bound.
            tsum += dt;
            --nleft;
            ++iter;
            const double dibp = d[ibp];
            // With d zero, the final move along tsum * d leaves the exact bound value stored in
            // xcp.
            d[ibp] = 0.0;
            double zibp;
            if (dibp > 0.0) {
                zibp = P.u[ibp] - x[ibp];
                xcp[ibp] = P.u[ibp];
                iwhere[ibp] = 2;
            } else {
                zibp = P.l[ibp] - x[ibp];
                xcp[ibp] = P.l[ibp];
                iwhere[ibp] = 1;
            }
            // dtm becomes the length of this interval because the break skips the update of c
            // below, and the one at the end of the routine must make up for it.
            if (nleft == 0 && nbreak == n) {
                dtm = dt; // every variable is fixed
                allFixed = true;
                break;
            }
            const double dibp2 = dibp * dibp;
            // Uses f2 as it was over the interval just crossed, so it has to come before f2 is
            // updated.
            f1 = f1 + dt * f2 + dibp2 - theta * dibp * zibp;
            f2 -= theta * dibp2;
            if (col > 0) {
                // c must advance with the old p, before the fixed variable's row is taken out of
                // p. The products wmc and wmp likewise need the new c and the old p.
                for (int j = 1; j <= col2; ++j)
                    c[j] += dt * p[j];
                int pointr = P.head;
                for (int j = 1; j <= col; ++j) {
                    wbp[j] = P.wy(ibp, pointr);
                    wbp[col + j] = theta * P.ws(ibp, pointr);
                    pointr = Next(pointr, m);
                }
                if (int info = Bmv(P, wbp, v); info != 0)
                    return info;
                const double wmc = Dot(col2, c, v);
                const double wmp = Dot(col2, p, v);
                const double wmw = Dot(col2, wbp, v);
                for (int j = 1; j <= col2; ++j)
                    p[j] -= dibp * wbp[j];
                f1 += dibp * wmc;
                f2 += 2.0 * dibp * wmp - dibp2 * wmw;
            }
            // Rounding in the repeated subtractions could make the curvature zero or negative; a
            // tiny positive fraction of its first value keeps the division sound.
            f2 = std::max(kEps * f2Org, f2);
            if (nleft > 0) {
                dtm = -f1 / f2;
                continue;
            }
            // All breakpoints are used up. If bnded holds nothing moves any more, and the quotient
            // would be rounding noise over rounding noise.
            dtm = bnded ? 0.0 : -f1 / f2;
            break;
        }
    }
    if (!allFixed) {
        // A negative dtm means the slope already turned positive at the last breakpoint, so the
        // minimiser is that breakpoint.
        if (dtm <= 0.0)
            dtm = 0.0;
        tsum += dtm;
        for (int i = 1; i <= n; ++i)
            xcp[i] += tsum * d[i];
    }
    // c = W'(xcp - x), used by the reduced gradient.
    if (col > 0)
        for (int j = 1; j <= col2; ++j)
            c[j] += dtm * p[j];
    return 0;
}

// Compares the status set by Cauchy with the free set of the last iteration, then rebuilds the
// set. The differences let Formk correct its sums instead of recomputing them.
void Freev(TLbProblem& P)
{
    const int n = P.n;
    P.nenter = 0;
    P.ileave = n + 1;
    // index describes an earlier free set only after the first iteration. These loops must run
    // before nfree and index are overwritten below.
    if (P.iter > 0 && P.cnstnd) {
        for (int i = 1; i <= P.nfree; ++i) {
            const int k = P.index[i];
            // Leaving variables fill indx2 from the back and entering ones from the front. With n
            // 5 and two leaving, they sit in slots 5 and 4 and ileave is 4. Cauchy's use of indx2
            // as breakpoint order ends before this.
            if (P.iwhere[k] > 0)
                P.indx2[--P.ileave] = k;
        }
        for (int i = 1 + P.nfree; i <= n; ++i) {
            const int k = P.index[i];
            if (P.iwhere[k] <= 0)
                P.indx2[++P.nenter] = k;
        }
    }
    // Set when the free set or the correction pairs changed, the two things the inner products in
    // Formk depend on.
    P.wrk = P.ileave < n + 1 || P.nenter > 0 || P.updatd;
    P.nfree = 0;
    int iact = n + 1;
    // Free variables come first in rising order, and active ones fill the rest from the back.
    for (int i = 1; i <= n; ++i) {
        if (P.iwhere[i] <= 0)
            P.index[++P.nfree] = i;
        else
            P.index[--iact] = i;
    }
}

// Keeps inner products over free and active variables in wn1 from one iteration to the next, and
// builds from them in wn the factor that Subsm solves with. Since wn is overwritten by its
// factorisation, it is refilled from wn1 on each call. Returns -1 or -2 when the first or second
// diagonal block is not positive definite.
int Formk(TLbProblem& P)
{
    const int n = P.n, m = P.m, col = P.col, nsub = P.nfree;
    TLbMatrix& wn1 = P.wn1;
    TLbMatrix& wn = P.wn;
    const int* ind = P.index.data();
    const int* indx2 = P.indx2.data();
    int upcl;
    if (P.updatd) {
        // Once more than m updates were made, the oldest pair is gone and its row and column are
        // dropped. Ascending order reads each entry before it is overwritten.
        if (P.iupdat > m) {
            // Shift the old part of wn1 one place up and left.
            for (int jy = 1; jy <= m - 1; ++jy) {
                const int js = m + jy;
                for (int i = 0; i < m - jy; ++i) {
                    wn1(jy + i, jy) = wn1(jy + 1 + i, jy + 1);
                    wn1(js + i, js) = wn1(js + 1 + i, js + 1);
                }
                for (int i = 0; i < m - 1; ++i)
                    wn1(m + 1 + i, jy) = wn1(m + 2 + i, jy + 1);
            }
        }
        // New rows in blocks (1,1), (2,1) and (2,2).
        const int iy = col, is = m + col;
        // Slot of the newest pair: head 3, col 5 and m 5 give 7, which wraps to 2.
        int ipntr = P.head + col - 1;
        if (ipntr > m)
            ipntr -= m;
        int jpntr = P.head;
        for (int jy = 1; jy <= col; ++jy) {
            const int js = m + jy;
            double temp1 = 0.0, temp2 = 0.0, temp3 = 0.0;
            for (int k = 1; k <= nsub; ++k) {
                const int k1 = ind[k];
                temp1 += P.wy(k1, ipntr) * P.wy(k1, jpntr);
            }
            // Products of Y with Y run over the free variables, those of S with S over the active
            // ones. The strict lower part of block (2,1) also uses the active ones.
            for (int k = nsub + 1; k <= n; ++k) {
                const int k1 = ind[k];
                temp2 += P.ws(k1, ipntr) * P.ws(k1, jpntr);
                temp3 += P.ws(k1, ipntr) * P.wy(k1, jpntr);
            }
            wn1(iy, jy) = temp1;
            wn1(is, js) = temp2;
            wn1(is, jy) = temp3;
            jpntr = Next(jpntr, m);
        }
        // New column in block (2,1).
        const int jy = col;
        jpntr = P.head + col - 1;
        if (jpntr > m)
            jpntr -= m;
        ipntr = P.head;
        // Runs after the row loop on purpose: the corner entry for i = col was filled there from
        // the active variables and is replaced here by the sum over the free ones.
        for (int i = 1; i <= col; ++i) {
            double temp3 = 0.0;
            for (int k = 1; k <= nsub; ++k) {
                const int k1 = ind[k];
                temp3 += P.ws(k1, ipntr) * P.wy(k1, jpntr);
            }
            ipntr = Next(ipntr, m);
            wn1(m + i, jy) = temp3;
        }
        // The newest row and column were summed over the current free set, so only the older pairs
        // need the correction below.
        upcl = col - 1;
    } else {
        upcl = col;
    }
    // Old parts of blocks (1,1) and (2,2) follow the variables that entered or left the free set.
    int ipntr = P.head;
    for (int iy = 1; iy <= upcl; ++iy) {
        const int is = m + iy;
        int jpntr = P.head;
        for (int jy = 1; jy <= iy; ++jy) {
            const int js = m + jy;
            double temp1 = 0.0, temp2 = 0.0, temp3 = 0.0, temp4 = 0.0;
            for (int k = 1; k <= P.nenter; ++k) {
                const int k1 = indx2[k];
                temp1 += P.wy(k1, ipntr) * P.wy(k1, jpntr);
                temp2 += P.ws(k1, ipntr) * P.ws(k1, jpntr);
            }
            for (int k = P.ileave; k <= n; ++k) {
                const int k1 = indx2[k];
                temp3 += P.wy(k1, ipntr) * P.wy(k1, jpntr);
                temp4 += P.ws(k1, ipntr) * P.ws(k1, jpntr);
            }
            // An entering variable joins the sum over free variables and drops out of the one over
            // active variables; a leaving one does the reverse.
            wn1(iy, jy) += temp1 - temp3;
            wn1(is, js) += -temp2 + temp4;
            jpntr = Next(jpntr, m);
        }
        ipntr = Next(ipntr, m);
    }
    // Old part of block (2,1).
    ipntr = P.head;
    for (int is = m + 1; is <= m + upcl; ++is) {
        int jpntr = P.head;
        for (int jy = 1; jy <= upcl; ++jy) {
            double temp1 = 0.0, temp3 = 0.0;
            for (int k = 1; k <= P.nenter; ++k) {
                const int k1 = indx2[k];
                temp1 += P.ws(k1, ipntr) * P.wy(k1, jpntr);
            }
            for (int k = P.ileave; k <= n; ++k) {
                const int k1 = indx2[k];
                temp3 += P.ws(k1, ipntr) * P.wy(k1, jpntr);
            }
            // On and above the diagonal the block sums over free variables, below it over active
            // ones, so the correction changes sign.
            if (is <= jy + m)
                wn1(is, jy) += temp1 - temp3;
            else
                wn1(is, jy) += -temp1 + temp3;
            jpntr = Next(jpntr, m);
        }
        ipntr = Next(ipntr, m);
    }
    // Upper triangle of wn = [Y'ZZ'Y/theta + D, -L_a' + R_z'; -L_a + R_z, theta S'AA'S].
    for (int iy = 1; iy <= col; ++iy) {
        const int is = col + iy, is1 = m + iy;
        for (int jy = 1; jy <= iy; ++jy) {
            const int js = col + jy, js1 = m + jy;
            wn(jy, iy) = wn1(iy, jy) / P.theta;
            wn(js, is) = wn1(is1, js1) * P.theta;
        }
        // The split of block (2,1) shows again here: entries from below its diagonal take a minus
        // sign, the others keep theirs.
        for (int jy = 1; jy < iy; ++jy)
            wn(jy, is) = -wn1(is1, jy);
        for (int jy = iy; jy <= col; ++jy)
            wn(jy, is) = wn1(is1, jy);
        wn(iy, iy) += P.sy(iy, iy);
    }
    // Factor the (1,1) block as L L', then L^-1 (-L_a' + R_z') into block (1,2).
    if (Dpofa(wn, 0, col) != 0)
        return -1;
    const int col2 = 2 * col;
    std::vector<double>& column = P.sol;
    for (int js = col + 1; js <= col2; ++js) {
        for (int i = 1; i <= col; ++i)
            column[i] = wn(i, js);
        // Dpofa left L' in the upper triangle, so job 11 solves with L. Its diagonal is positive
        // after the success above, so no zero pivot can be reported.
        Dtrsl(wn, 0, col, column.data(), 11);
        for (int i = 1; i <= col; ++i)
            wn(i, js) = column[i];
    }
    // Block (2,2) += its product with block (1,2), then its own factorisation, worked on in the
    // scratch matrix.
    for (int is = col + 1; is <= col2; ++is)
        for (int js = is; js <= col2; ++js) {
            // The (1,1) block enters the true matrix with a minus sign, so eliminating it adds
            // this product rather than subtracting it. Subsm restores the sign between its two
            // solves.
            double s = 0.0;
            for (int i = 1; i <= col; ++i)
                s += wn(i, is) * wn(i, js);
            wn(is, js) += s;
        }
    for (int i = 1; i <= col; ++i)
        for (int j = 1; j <= col; ++j)
            P.scratch(i, j) = wn(col + i, col + j);
    if (Dpofa(P.scratch, 0, col) != 0)
        return -2;
    // Only the upper triangle is copied back, which is all the solves in Subsm read.
    for (int i = 1; i <= col; ++i)
        for (int j = i; j <= col; ++j)
            wn(col + i, col + j) = P.scratch(i, j);
    return 0;
}

// Forms the negative model gradient at the Cauchy point for the free variables. It needs z and c
// from Cauchy and the index list from Freev, and reuses p as work space. Returns -8 if Bmv fails.
int Cmprlb(TLbProblem& P)
{
    const int n = P.n, col = P.col;
    double* r = P.r.data();
    if (!P.cnstnd && col > 0) {
        // Without bounds every variable is free and index runs 1 to n, so r[i] still matches
        // index[i].
        for (int i = 1; i <= n; ++i)
            r[i] = -P.g[i];
        return 0;
    }
    for (int i = 1; i <= P.nfree; ++i) {
        const int k = P.index[i];
        // r is packed by position in the free list, not by variable number; Subsm reads it the
        // same way.
        r[i] = -P.theta * (P.z[k] - P.x[k]) - P.g[k];
    }
    if (Bmv(P, P.c.data(), P.p.data()) != 0)
        return -8;
    int pointr = P.head;
    for (int j = 1; j <= col; ++j) {
        const double a1 = P.p[j];
        const double a2 = P.theta * P.p[col + j];
        for (int i = 1; i <= P.nfree; ++i) {
            const int k = P.index[i];
            r[i] += P.wy(k, pointr) * a1 + P.ws(k, pointr) * a2;
        }
        pointr = Next(pointr, P.m);
    }
    return 0;
}

// Minimises the model over the free variables, starting from the Cauchy point in z and moving z in
// place. r must hold the result of Cmprlb and wn the factor from Formk. With no free variable z
// stays as it is, and with no pairs the step is just r / theta.
int Subsm(TLbProblem& P)
{
    const int nsub = P.nfree, col = P.col, m = P.m;
    if (nsub <= 0)
        return 0;
    const int* ind = P.index.data();
    double* d = P.r.data(); // the reduced gradient becomes the step
    double* x = P.z.data(); // the step starts from the Cauchy point
    double* wv = P.wv.data();
    // wv = W'Z d.
    int pointr = P.head;
    for (int i = 1; i <= col; ++i) {
        double temp1 = 0.0, temp2 = 0.0;
        for (int j = 1; j <= nsub; ++j) {
            const int k = ind[j];
            temp1 += P.wy(k, pointr) * d[j];
            temp2 += P.ws(k, pointr) * d[j];
        }
        wv[i] = temp1;
        wv[col + i] = P.theta * temp2;
        pointr = Next(pointr, m);
    }
    // wv = K^-1 wv.
    const int col2 = 2 * col;
    if (int info = Dtrsl(P.wn, 0, col2, wv, 11); info != 0)
        return info;
    // The factorisation is L E L' with E = diag(-I, I); this sign change is the solve with E.
    for (int i = 1; i <= col; ++i)
        wv[i] = -wv[i];
    if (int info = Dtrsl(P.wn, 0, col2, wv, 1); info != 0)
        return info;
    // d = (1/theta) d + (1/theta^2) Z'W wv.
    pointr = P.head;
    for (int jy = 1; jy <= col; ++jy) {
        const int js = col + jy;
        for (int i = 1; i <= nsub; ++i) {
            const int k = ind[i];
            // theta in the second half of W cancels one of the two divisions, and the loop below
            // supplies the remaining 1 / theta for every term.
            d[i] += P.wy(k, pointr) * wv[jy] / P.theta + P.ws(k, pointr) * wv[js];
        }
        pointr = Next(pointr, m);
    }
    for (int i = 1; i <= nsub; ++i)
        d[i] /= P.theta;
    // The Newton step on the free variables, cut back into the box by one common factor.
    double alpha = 1.0, temp1 = alpha;
    int ibd = 0;
    for (int i = 1; i <= nsub; ++i) {
        const int k = ind[i];
        const double dk = d[i];
        if (P.nbd[k] == 0)
            continue;
        // A step of 4 from 1 towards an upper bound of 2 gives alpha 0.25. temp1 can only lower
        // alpha, and ibd remembers the variable that set it.
        if (dk < 0.0 && P.nbd[k] <= 2) {
            const double temp2 = P.l[k] - x[k];
            if (temp2 >= 0.0)
                temp1 = 0.0;
            else if (dk * alpha < temp2)
                temp1 = temp2 / dk;
        } else if (dk > 0.0 && P.nbd[k] >= 2) {
            const double temp2 = P.u[k] - x[k];
            if (temp2 <= 0.0)
                temp1 = 0.0;
            else if (dk * alpha > temp2)
                temp1 = temp2 / dk;
        }
        if (temp1 < alpha) {
            alpha = temp1;
            ibd = i;
        }
    }
    if (alpha < 1.0) {
        // The variable that limits the step lands exactly on its bound.
        const double dk = d[ibd];
        const int k = ind[ibd];
        if (dk > 0.0) {
            x[k] = P.u[k];
            // With its step cleared, the update loop below adds nothing to the bound value just
            // stored, so no rounding can push it off.
            d[ibd] = 0.0;
        } else if (dk < 0.0) {
            x[k] = P.l[k];
            d[ibd] = 0.0;
        }
    }
    for (int i = 1; i <= nsub; ++i)
        x[ind[i]] += alpha * d[i];
    return 0;
}

// Stores the pair s = d, y = r and refreshes theta, S'S and S'Y. The caller must have counted this
// update in iupdat already. dr has to be positive, as it divides rr and becomes a diagonal entry
// whose square root Bmv takes.
void Matupd(TLbProblem& P, double rr, double dr)
{
    const int n = P.n, m = P.m;
    if (P.iupdat <= m) {
        P.col = P.iupdat;
        // While the buffer fills, head stays put and the tail follows the count: head 1, iupdat 3
        // and m 5 give slot 3.
        P.itail = (P.head + P.iupdat - 2) % m + 1;
    } else {
        // In a full buffer the newest pair overwrites the oldest: with m 5, tail 5 and head 1
        // become tail 1 and head 2.
        P.itail = P.itail % m + 1;
        P.head = P.head % m + 1;
    }
    for (int i = 1; i <= n; ++i) {
        P.ws(i, P.itail) = P.d[i];
        P.wy(i, P.itail) = P.r[i];
    }
    P.theta = rr / dr;
    const int col = P.col;
    if (P.iupdat > m) {
        // Drop the oldest pair: the upper triangle of S'S and the lower triangle of S'Y move up
        // and left by one.
        for (int j = 1; j <= col - 1; ++j) {
            for (int i = 1; i <= j; ++i)
                P.ss(i, j) = P.ss(i + 1, j + 1);
            for (int i = j; i <= col - 1; ++i)
                P.sy(i, j) = P.sy(i + 1, j + 1);
        }
    }
    // Only the last row of S'Y and the last column of S'S involve the new pair. The walk from head
    // gives the older pairs in order of age, the order the matrices use.
    int pointr = P.head;
    for (int j = 1; j <= col - 1; ++j) {
        double sy = 0.0, ss = 0.0;
        for (int i = 1; i <= n; ++i) {
            sy += P.d[i] * P.wy(i, pointr);
            ss += P.ws(i, pointr) * P.d[i];
        }
        P.sy(col, j) = sy;
        P.ss(j, col) = ss;
        pointr = Next(pointr, m);
    }
    // dtd is the squared length of the direction before scaling, while ws above took d as it
    // stands, so d must already be multiplied by stp on entry.
    P.ss(col, col) = P.stp == 1.0 ? P.dtd : P.stp * P.stp * P.dtd;
    P.sy(col, col) = dr;
}

// Builds T and factors it in place into the J' that Bmv solves with, so it has to run again after
// Matupd changes theta, ss or sy. Returns -3 when T is not positive definite.
int Formt(TLbProblem& P)
{
    const int col = P.col;
    // Upper half of T = theta S'S + L D^-1 L'.
    for (int j = 1; j <= col; ++j)
        P.wt(1, j) = P.theta * P.ss(1, j);
    for (int i = 2; i <= col; ++i)
        for (int j = i; j <= col; ++j) {
            // L is strictly lower triangular, so its rows i and j share only the columns before
            // the smaller index. Row 1 of L is empty, which is why the first row of T is set apart
            // above.
            const int k1 = std::min(i, j) - 1;
            double ddum = 0.0;
            for (int k = 1; k <= k1; ++k)
                ddum += P.sy(i, k) * P.sy(j, k) / P.sy(k, k);
            P.wt(i, j) = ddum + P.theta * P.ss(i, j);
        }
    return Dpofa(P.wt, 0, col) != 0 ? -3 : 0;
}

} // namespace lbfgsb_detail
