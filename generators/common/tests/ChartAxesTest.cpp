// The round ticks of the generator programs' chart axes.

#include "ChartAxes.h"

#include <QCoreApplication>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QValueAxis>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ChartAxes, TicksFallOnRoundValuesFromZero)
{
    struct
    {
        double Top;
        int Ticks;
        double Step, End;
        const char* Format;
    } cases[] = {
        {1342.3, 8, 200, 1400, "%.0f"},    // a line energy of 1.329 MeV plus 1 %, keV
        {3030, 5, 1000, 4000, "%.0f"},     // Quillet's 3000 keV grid
        {1.0, 5, 0.2, 1.0, "%.1f"},        // an axis that ends on a step
        {2.048, 8, 0.5, 2.5, "%.1f"},      // 1024 channels of 2 keV, MeV
        {0.0371, 5, 0.01, 0.04, "%.2f"},
        {3.2e-5, 5, 1e-5, 4e-5, "%.0E"},   // a flux in 1/(cm2 s)
        {1.6e-4, 4, 5e-5, 2e-4, "%.1E"},   // Wendal's counts per channel: 1.5E-04 is no second 2E-04
        {2.3e-5, 8, 5e-6, 2.5e-5, "%.1E"},
        {0, 5, 0.2, 1.0, "%.1f"},          // nothing to show yet
        {std::nan(""), 5, 0.2, 1.0, "%.1f"},
    };
    for (const auto& c : cases) {
        QValueAxis axis;
        SetRoundAxis(&axis, c.Top, c.Ticks);
        EXPECT_DOUBLE_EQ(axis.tickInterval(), c.Step) << c.Top;
        EXPECT_DOUBLE_EQ(axis.max(), c.End) << c.Top;
        EXPECT_EQ(axis.min(), 0) << c.Top;
        EXPECT_EQ(axis.tickAnchor(), 0) << c.Top;
        EXPECT_EQ(axis.labelFormat(), c.Format) << c.Top;
        EXPECT_GE(axis.max(), std::isfinite(c.Top) ? c.Top : 0) << "the data fits";
        const double mantissa = c.Step / std::pow(10.0, std::floor(std::log10(c.Step)));
        EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-9 || std::fabs(mantissa - 2) < 1e-9 || std::fabs(mantissa - 5) < 1e-9);
        // Every label reads back as its own tick's value.
        const QByteArray format = axis.labelFormat().toLatin1();
        for (double tick = 0; tick <= axis.max() * (1 + 1e-9); tick += axis.tickInterval()) {
            const QString label = QString::asprintf(format.constData(), tick);
            EXPECT_NEAR(label.toDouble(), tick, axis.tickInterval() * 1e-6) << c.Top << ": " << label.toStdString();
        }
    }
}

TEST(ChartAxes, AnAxisGoesFromATinyRangeToAWideOneAndBack)
{
    // The continuum of a response (1e-5 per MeV) and then the energy grid (0..1.2) on one axis: the
    // wide range must never be drawn with the tiny step.
    auto* chart = new QChart;
    auto* axis = new QValueAxis;
    chart->addAxis(axis, Qt::AlignLeft);
    QChartView view(chart); // owns the chart, which owns the axis
    view.resize(400, 300);
    view.show();
    SetRoundAxis(axis, 3.2e-5, 5);
    QCoreApplication::processEvents();
    SetRoundAxis(axis, 1.2e6, 5);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(axis->tickInterval(), 500000);
    SetRoundAxis(axis, 3.2e-5, 5);
    EXPECT_DOUBLE_EQ(axis->tickInterval(), 1e-5);

}

} // namespace
