#include "ChartAxes.h"

#include "ChartTicks.h"

#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>

double RoundTickStep(double top, int ticks)
{
    if (!(top > 0) || !std::isfinite(top))
        top = 1;
    return RoundStep(top / std::max(ticks, 1));
}

QString RoundTickFormat(double step, double top)
{
    if (step >= 1)
        return QStringLiteral("%.0f");
    if (step >= 1e-3) {
        // Digits enough for the step's leading digit (0.25 is not a step; 0.2 and 0.05 are).
        const int digits = static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
        return QStringLiteral("%.%1f").arg(digits);
    }
    // Tiny values in exponent form, with as many mantissa digits as the largest tick needs to show
    // the step: ticks of 5E-05 up to 2E-04 read 1.5E-04, not a second "2E-04".
    const auto decade = [](double v) { return static_cast<int>(std::floor(std::log10(v) + 1e-9)); };
    const int digits = top > step && std::isfinite(top) ? std::max(0, decade(top) - decade(step)) : 0;
    return QStringLiteral("%.%1E").arg(digits);
}

void SetRoundAxis(QValueAxis* axis, double top, int ticks)
{
    if (!(top > 0) || !std::isfinite(top))
        top = 1;
    const double step = RoundTickStep(top, ticks);
    const double end = std::max(1.0, std::ceil(top / step * (1 - 1e-12))) * step;
    // Fixed ticks while the range changes: a new range under the old interval could ask the axis
    // for a huge number of ticks.
    axis->setTickType(QValueAxis::TicksFixed);
    axis->setRange(0, end);
    axis->setTickAnchor(0);
    axis->setTickInterval(step);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setLabelFormat(RoundTickFormat(step, end));
}
