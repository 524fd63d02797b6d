// The singular value decomposition comes from ALGLIB; of its factors only the left singular
// vectors of A are kept, as the rows of VT.

#include "inverseSVDMatr.h"

#include <libalglib/linalg.h>

void SvdRightVectors(const TReal2DArray& A, int N, int M, TReal1DArray& S, TReal2DArray& VT)
{
    if (M > N)
        throw ESvdShapeError("UnpackQFromLQ: QRows>N!");
    if (M < 0 || static_cast<int>(A.size()) < M)
        throw ESvdShapeError("SvdRightVectors: fewer rows than the size given");
    for (int i = 0; i < M; ++i)
        if (static_cast<int>(A[static_cast<std::size_t>(i)].size()) < N)
            throw ESvdShapeError("SvdRightVectors: a row is shorter than the size given");

    S.assign(static_cast<std::size_t>(M), 0.0);
    VT.assign(static_cast<std::size_t>(M), TReal1DArray(static_cast<std::size_t>(M), 0.0));
    if (M == 0)
        return;

    alglib::real_2d_array a;
    a.setlength(M, N);
    for (int i = 0; i < M; ++i)
        for (int j = 0; j < N; ++j)
            a(i, j) = A[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    alglib::real_1d_array w;
    alglib::real_2d_array u, vt;
    // Left singular vectors only (U is M x M); no right vectors of the M x N matrix are needed.
    if (!alglib::rmatrixsvd(a, M, N, 1, 0, 2, w, u, vt) || w[0] == 0.0)
        return;
    for (int i = 0; i < M; ++i) {
        S[static_cast<std::size_t>(i)] = w[i];
        for (int j = 0; j < M; ++j)
            VT[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = u(j, i);
    }
}
