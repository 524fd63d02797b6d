#pragma once
// Cubic spline through a table whose abscissae may repeat at absorption edges. The table is split
// at every repeated abscissa into independent segments, each with its own spline, so a value just
// below an edge and one just above it come from different cubics. The spline borrows the table.

#include <vector>

namespace transport {

class spline
{
public:
    enum EndMode : int
    {
        Natural = 1,        // second derivative 0 at both ends of each segment (the engine's mode)
        ThirdDifference = 2 // ends fixed by the third divided difference of the four end points
    };

    spline() = default;
    // points = n + 1 table points; x and y must outlive the spline. Fewer than two points give an
    // empty spline, which evaluates to 0. Throws std::invalid_argument for an unknown end mode.
    spline(int points, const double* x, const double* y, int endMode = Natural);

    // Evaluation: the first abscissa x_i (i = 1..n) not below x picks the interval (x_(i-1), x_i]
    // (the last interval when x is beyond the table, the first below it: extrapolation by that
    // interval's cubic). An x exactly at an edge gets the value below the edge.
    double operator()(double x) const;

    bool Empty() const { return FIntervals < 1; }
    int Intervals() const { return FIntervals; }
    // Second derivatives divided by 6 at the table points.
    const std::vector<double>& SecondDerivativesBy6() const { return FSigma; }

private:
    void SolveSegment(int first, int last, int endMode);

    int FIntervals = 0;
    const double* FX = nullptr;
    const double* FY = nullptr;
    std::vector<double> FSigma;
};

} // namespace transport
