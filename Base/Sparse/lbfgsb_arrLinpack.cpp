// Cholesky factorisation and triangular solves of LINPACK (dpofa, dtrsl), on a block of a matrix
// indexed from 1.

#include "lbfgsb_arrInternal.h"

#include <cmath>

namespace lbfgsb_detail {

int Dpofa(TLbMatrix& A, int off, int n)
{
    for (int j = 1; j <= n; ++j) {
        double s = 0.0;
        for (int k = 1; k < j; ++k) {
            double t = A(off + k, off + j);
            for (int i = 1; i < k; ++i)
                t -= A(off + i, off + k) * A(off + i, off + j);
            t /= A(off + k, off + k);
            A(off + k, off + j) = t;
            s += t * t;
        }
        s = A(off + j, off + j) - s;
        if (s <= 0.0)
            return j;
        A(off + j, off + j) = std::sqrt(s);
    }
    return 0;
}

int Dtrsl(const TLbMatrix& T, int off, int n, double* b, int job)
{
    auto t = [&](int i, int j) { return T(off + i, off + j); };
    for (int i = 1; i <= n; ++i)
        if (t(i, i) == 0.0)
            return i;
    const bool upper = job % 10 != 0;
    const bool transposed = (job % 100) / 10 != 0;
    // Solving with T lower or with T' upper runs forwards; the other two run backwards.
    if (upper == transposed) {
        for (int j = 1; j <= n; ++j) {
            double s = b[j];
            for (int k = 1; k < j; ++k)
                s -= (upper ? t(k, j) : t(j, k)) * b[k];
            b[j] = s / t(j, j);
        }
    } else {
        for (int j = n; j >= 1; --j) {
            double s = b[j];
            for (int k = j + 1; k <= n; ++k)
                s -= (upper ? t(j, k) : t(k, j)) * b[k];
            b[j] = s / t(j, j);
        }
    }
    return 0;
}

} // namespace lbfgsb_detail
