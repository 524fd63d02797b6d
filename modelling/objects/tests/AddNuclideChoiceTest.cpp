// The source dialog's choices without its window: nuclides added once, dates kept in order, the
// energy grid, and the source that results.

#include "IsoAddNuclide.h"
#include "IsoCalcEnergySpectrum.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

QStringList Energies(const QString& text)
{
    QStringList e;
    for (const QString& token : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        e << token.section(QLatin1Char(':'), 0, 0);
    return e;
}

TEST(AddNuclideChoice, NuclidesDatesAndGrids)
{
    TAddNuclideChoice c;
    c.SetMeasurement(45000.5);
    c.SetAttestation(44000.25);
    c.Activity = 250;
    EXPECT_FALSE(c.OkEnabled(false)) << "no nuclide yet";
    EXPECT_TRUE(c.Add(QStringLiteral("Cs-137"), 11, 949250000));
    EXPECT_FALSE(c.Add(QStringLiteral("cs-137"), 11, 949250000)) << "the same nuclide twice is added once";
    EXPECT_TRUE(c.OkEnabled(false));
    EXPECT_EQ(c.Nuclides.Count(), 1);
    EXPECT_EQ(c.Nuclides.GetItem(0)->AttestationDate, 44000.25);

    // Attestation after measurement moves back to it, and the reverse.
    c.SetAttestation(46000);
    EXPECT_EQ(c.Attestation, 45000.5);
    c.SetAttestation(44000);
    c.SetMeasurement(43000);
    EXPECT_EQ(c.Measurement, 44000);
    EXPECT_TRUE(c.DaughtersLeftOut() == false);
    c.Edit(0);
    EXPECT_TRUE(c.DaughtersLeftOut()) << "attestation and measurement at one instant";

    // Grids: 3 logarithmic points from 100 to 10000 keV, 3 linear from 100 to 300, 1 point.
    struct Case {
        double eMin, eMax;
        int points;
        bool log;
        QStringList energies;
        double eMaxAfter;
    };
    const Case cases[] = {{100, 10000, 3, true, {"100.0", "1000.0", "10000.0"}, 10000},
                          {100, 300, 3, false, {"100.0", "200.0", "300.0"}, 300},
                          {5, 300, 1, false, {"5.0"}, 5}};
    for (const Case& g : cases) {
        TAddNuclideChoice grid;
        grid.Activity = 0.001; // a rate far below 0.005 keeps its value
        double eMax = g.eMax;
        const QString text = grid.BuildGrid(g.eMin, eMax, g.points, g.log);
        EXPECT_EQ(Energies(text), g.energies) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral(":1.000E-03"))) << text.toStdString();
        EXPECT_FALSE(text.startsWith(' ') || text.endsWith(' '));
        EXPECT_EQ(eMax, g.eMaxAfter);
        TEnergySpectrum source;
        grid.ApplyTo(source, true, text, nullptr);
        EXPECT_EQ(source.LineText, text);
        EXPECT_FALSE(source.Name.contains('('));
        EXPECT_EQ(source.Nuclides.Count(), 1);
    }
}

} // namespace
