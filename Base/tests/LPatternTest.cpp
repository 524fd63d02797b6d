/*
 * Checks peak shape patterns: sections hold a sampled shape for one energy, and a pattern picks or
 * interpolates between them to give the value at a channel. The tests cover the numerical model
 * (area, centroid, background step), the choice of section by energy and line type, and the XML
 * file in both versions. Most start from Gaussian sections, whose area, centre and width are known
 * beforehand. One convention runs through them: a peak at channel number P is centred at channel
 * index P - 1.
 */
#include "LPattern.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A pattern of Gaussian gamma sections at the given energies (width 20 shape points) with a step.
TPeakPattern GaussPattern(std::initializer_list<double> energies)
{
    // The type must be ctPPD: the reference cast below throws if a section is of another class.
    // The step set here has a constant of 0.002 and a slope of -1e-5 per channel, so the file
    // tests have something to convert.
    TPeakPattern pattern(ctPPD);
    for (double e : energies)
        pattern.AddGaussSection(e, 20);
    for (int i = 0; i < pattern.SectionCount(); ++i) {
        auto& s = dynamic_cast<TPPDPatternSection&>(*pattern.GetPatternSection(i));
        s.SetStepPower(1);
        s.SetStepParameters(0, 0.002);
        s.SetStepParameters(1, -1e-5);
    }
    return pattern;
}

TEST(PeakPattern, GaussianSectionIsNormalisedAndCentred)
{
    TPeakPattern pattern = GaussPattern({661.657});
    const TPatternSection& s = *pattern.GetPatternSection(0);
    // The shape covers ten widths, 10 * 20 = 200 points, with its position in the middle.
    EXPECT_EQ(s.PatLength(), 200);
    EXPECT_EQ(s.Position, 100);
    double sum = 0;
    for (int i = 0; i < s.PatLength(); ++i)
        sum += s.GetPatValue(i);
    EXPECT_NEAR(sum, 1, 1e-12);
    // The position counts from 1 and the points from 0, so the maximum is at point 99 for position
    // 100.
    EXPECT_DOUBLE_EQ(s.Max, s.GetPatValue(99));
    // A peak of 4 channels: the shape summed over the channels around it holds the whole area.
    double area = 0;
    for (int ch = 80; ch <= 120; ++ch)
        area += pattern.Pattern(ch, 100, 4, 661.657, lnGamma);
    EXPECT_NEAR(area, 1, 1e-3);
    // Adding a section marks the pattern as changed; saving clears the mark.
    EXPECT_TRUE(pattern.Changed());
}

// The model of a peak summed over the channels holds the whole area and is centred at the same
// place whether the shape is finer than a channel (summed over it) or coarser (a parabola through
// three points): the peak at PeakPos sits at channel index PeakPos - 1, as the shape's maximum at
// point Position - 1 says.
TEST(PeakPattern, ModelCentroidDoesNotDependOnTheShapeResolution)
{
    TPeakPattern pattern(ctPPD);
    pattern.AddGaussSection(661.657, 40);
    const double peakPos = 500.3;
    // With 40 shape points per width these run from 16 points per channel (2.5) down to two thirds
    // of a point (60), so both ways of evaluating the shape are used.
    for (double fw : {2.5, 6.0, 13.1, 19.9, 30.0, 60.0}) {
        double area = 0, moment = 0;
        // The range reaches 200 channels to either side, over three widths even for the widest
        // peak, so the lost tails stay within the area tolerance.
        for (int ch = 300; ch <= 700; ++ch) {
            const double v = pattern.Pattern(ch, peakPos, fw, 661.657, lnGamma);
            area += v;
            moment += v * ch;
        }
        EXPECT_NEAR(area, 1, 2e-3) << "FWHM " << fw;
        // The allowed shift grows with the width: 0.005 channels at 2.5 and 0.12 at 60.
        EXPECT_NEAR(moment / area, peakPos - 1, 2e-3 * fw) << "FWHM " << fw << " (" << 40 / fw
                                                             << " shape points per channel)";
    }
}

// The smoothed background step rises where the peak's shape is centred: for a peak at channel
// number PeakPos both the shape's centroid over the channel indices and the step's half-height point
// lie at channel index PeakPos - 1, for shapes finer and coarser than a channel and for positions
// between channels.
TEST(PeakPattern, StepRisesWhereTheShapeIsCentred)
{
    struct TCase
    {
        int ShapeFw;    // section FWHM, shape points
        double Fw;      // peak FWHM, channels
        double PeakPos; // channel number
    };
    const TCase cases[] = {
        {40, 4, 500},      // 10 shape points per channel
        {40, 2.5, 500.75}, // 16
        {40, 13.1, 500.3}, // about 3
        {4, 4, 500.5},     // one shape point per channel
        {20, 30, 500.2},   // coarser than a channel
    };
    // A single coefficient of 1 makes the step height 1, so half height is simply 0.5.
    const double unit[] = {1.0};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "shape FWHM " << c.ShapeFw << ", FWHM " << c.Fw << " at " << c.PeakPos);
        TPeakPattern pattern(ctPPD);
        pattern.AddGaussSection(661.657, c.ShapeFw);
        double area = 0, moment = 0;
        for (int ch = 300; ch <= 700; ++ch) {
            const double v = pattern.Pattern(ch, c.PeakPos, c.Fw, 661.657, lnGamma);
            area += v;
            moment += v * ch;
        }
        const double centroid = moment / area;
        EXPECT_NEAR(centroid, c.PeakPos - 1, 2e-3 * c.Fw);
        // The step falls from its height to 0 across the peak: its half-height point by bisection.
        double lo = c.PeakPos - 10 * c.Fw, hi = c.PeakPos + 10 * c.Fw;
        // The step stays above 0.5 at lo and at or below it at hi, so the crossing remains between
        // them while the interval halves.
        while (hi - lo > 1e-9) {
            // The conditional picks which bound to overwrite, so the middle goes to lo while the
            // step is still above half height.
            const double mid = (lo + hi) / 2;
            (PatternStep(0, unit, mid, c.PeakPos, c.Fw) > 0.5 ? lo : hi) = mid;
        }
        EXPECT_NEAR(lo, centroid, 2e-3 * c.Fw);
        // The arguments differ in order from PatternStep: here the width comes before the peak
        // position, and the channel is last.
        EXPECT_NEAR(PatternStepBasis(0, c.Fw, c.PeakPos, centroid), 0.5, 1e-3);
        EXPECT_NEAR(2 * PatternStep(0, unit, c.PeakPos - 1, c.PeakPos, c.Fw), 1, 1e-12);
    }
}

TEST(PeakPattern, PositionAndWidthFromTheShape)
{
    TPeakPattern pattern = GaussPattern({661.657});
    TPPDPatternSection s(0);
    s.Assign(*pattern.GetPatternSection(0));
    // Position and width are cleared so that the values checked below can come only from the
    // calculation, not from the copied section.
    s.Position = 0;
    s.Fw = 0;
    s.CalcFwAndPos();
    // The Gaussian peaks at shape point 99 with a FWHM of 20 points.
    EXPECT_NEAR(s.Position, 99, 1e-9);
    EXPECT_NEAR(s.Fw, 20, 0.1);
    // A section generated from a formula has no measured data behind it.
    EXPECT_EQ(s.RawDataLength(), 0);
    EXPECT_NEAR(s.TruePosition(), (99 - 3 + 1) / 3.0, 1e-9);
}

TEST(PeakPattern, SavedInBothVersionsAndReloadedEvaluatesTheSame)
{
    QTemporaryDir dir;
    TPeakPattern pattern = GaussPattern({121.78, 661.657, 1332.5});
    for (const int version : {1, 2}) {
        SCOPED_TRACE(version);
        const QString file = dir.filePath(QStringLiteral("p%1.xml").arg(version));
        // The scale of 0.25 keV per channel must be the same here and in the constructor below,
        // because version 2 stores the step parameters per keV.
        pattern.Save(file, version, 0.25);
        EXPECT_FALSE(pattern.Changed());
        TPeakPattern back(file, 0.25);
        EXPECT_EQ(back.Version(), version);
        EXPECT_EQ(back.PatternType(), ctPPD);
        ASSERT_EQ(back.SectionCount(), 3);
        // Version 2 keeps four significant digits of the shape.
        const double tolerance = version == 1 ? 1e-12 : 1e-3;
        // The energies hit a section exactly (121.78, 661.657), fall between two (400) and lie
        // above the last (2000); the 0.7 stride also gives positions between channels.
        for (double en : {121.78, 400.0, 661.657, 2000.0})
            for (double ch = 480; ch <= 520; ch += 0.7) {
                const double a = pattern.PatternAndStep(ch, 500, 4.5, en, lnGamma);
                // The tolerance is relative with a small absolute floor, so values close to zero
                // in the tails do not demand impossible agreement.
                EXPECT_NEAR(back.PatternAndStep(ch, 500, 4.5, en, lnGamma), a,
                            tolerance * (std::fabs(a) + 1e-3))
                    << en << " " << ch;
            }
        const auto& s = dynamic_cast<const TPPDPatternSection&>(*back.GetPatternSection(1));
        EXPECT_EQ(s.StepPower(), 1);
        EXPECT_NEAR(s.GetStepParameters(1), -1e-5, 1e-18);
    }
}

TEST(PeakPattern, FileIsWindows1251XmlWithItsElementsInOrder)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("p.xml"));
    GaussPattern({661.657}).Save(file, 2, 0.5);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"windows-1251\"?>"));
    EXPECT_TRUE(bytes.contains("<patternfile count=\"1\" type=\"HPGe\">"));
    EXPECT_TRUE(bytes.contains("<version>2</version>"));
    EXPECT_TRUE(bytes.contains("<pattern energy=\"661.657\" linetype=\"0\">"));
    // The order of the elements is part of the format, so it is checked as well as their presence.
    EXPECT_LT(bytes.indexOf("<loading>"), bytes.indexOf("<steppower>"));
    EXPECT_LT(bytes.indexOf("<stepparameters>"), bytes.indexOf("<patterndata"));
    // The parameters per channel are divided by 0.5 keV per channel: 0.002 / 0.5 = 0.004 and -1e-5
    // / 0.5 = -2E-5.
    EXPECT_TRUE(bytes.contains("<stepparameters>0.004 -2E-5</stepparameters>")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("E-")) << "shape values in exponent form";
}

TEST(PeakPattern, SectionsAreChosenAndInterpolatedInLnE)
{
    TPeakPattern pattern = GaussPattern({100, 1000});
    // Make the two sections differ: the second one twice as wide.
    TPPDPatternSection wide(0);
    // Assign copies the energy too, so the replacement remains the section for 1000.
    wide.Assign(*pattern.GetPatternSection(1));
    wide.Fw = 40;
    pattern.ReplaceSection(1, wide);
    const auto value = [&](double en, TLineType lt) { return pattern.Pattern(502, 500, 4, en, lt); };
    const double v100 = pattern.GetPatternSection(0)->Pattern(502, 500, 4, 100);
    const double v1000 = pattern.GetPatternSection(1)->Pattern(502, 500, 4, 1000);
    // If both sections gave the same value, the interpolation checks below would pass whatever the
    // weights were.
    ASSERT_NE(v100, v1000);
    // The geometric mean, about 316, is halfway between 100 and 1000 in ln E, so both sections
    // weigh one half.
    EXPECT_NEAR(value(std::sqrt(100.0 * 1000.0), lnGamma), (v100 + v1000) / 2, 1e-12);
    // Outside the range of energies a gamma line takes the nearest section's value and is not
    // extrapolated.
    EXPECT_DOUBLE_EQ(value(50, lnGamma), v100);
    EXPECT_DOUBLE_EQ(value(2000, lnGamma), v1000);
    // No X-ray section: extrapolation in ln E from the two highest gamma sections.
    EXPECT_NEAR(value(2000, lnXRay), v1000 + (v1000 - v100) * std::log(2.0) / std::log(10.0), 1e-12);
    int left = 0;
    int right = 0;
    pattern.GetSectionsIndexesWithLoading(2000, lnCompton, 0, left, right);
    // A Compton line has no section here, and gamma sections do not stand in for it.
    EXPECT_EQ(left, -1);
    EXPECT_EQ(right, -1);
    EXPECT_THROW(LnInterpolate(1, 2, 10, 1, 0), std::invalid_argument);
}

TEST(PeakPattern, PatternWithoutSectionsEvaluatesToZero)
{
    const double params[] = {0.1};
    for (const TConfigType type : {ctPPD, ctAlpha, ctScinti}) {
        SCOPED_TRACE(static_cast<int>(type));
        TPeakPattern empty(type);
        EXPECT_EQ(empty.Pattern(10, 10, 3, 500, lnGamma), 0);
        EXPECT_EQ(empty.PatternAndStep(10, 10, 3, 500, lnGamma), 0);
        EXPECT_EQ(empty.PatternAndStep(0, params, 10, 10, 3, 500, lnGamma), 0);
        EXPECT_EQ(empty.Step(10, 10, 3, 500, lnGamma), 0);
        EXPECT_EQ(empty.Pattern(10, params, lnGamma), 0);
        // Starting from 0, a valid index, shows that the call itself writes -1.
        int left = 0;
        int right = 0;
        empty.GetSectionsIndexes(500, lnGamma, left, right);
        EXPECT_EQ(left, -1);
        EXPECT_EQ(right, -1);
    }
}

TEST(PeakPattern, StepFunction)
{
    // A peak at channel number 100 sits at channel index 99.
    const double p[] = {0.2, 0.01};
    // At the peak's centre the slope term is zero and the step is at half its height: 0.2 / 2 =
    // 0.1.
    EXPECT_DOUBLE_EQ(PatternStep(1, p, 99, 100, 3), 0.1);
    EXPECT_NEAR(PatternStep(1, p, 1e6, 100, 3), 0, 1e-6);
    const double far = -1e5;
    // Far to the left the polynomial is 0.2 + 0.01 * -100000 = -999.8, and a negative height is
    // cut to 0.
    EXPECT_NEAR(PatternStep(1, p, 99 + far, 100, 3), 0.2 + 0.01 * far < 0 ? 0 : 0.2 + 0.01 * far, 1e-3);
    const double q[] = {0.2, -0.01};
    // Channel 49 is 50 below the centre, so the height is 0.2 + 0.5 = 0.7. The factor 0.6366 is 2
    // / pi and the argument is 4 * -50 / 3, which gives about 0.697.
    EXPECT_NEAR(PatternStep(1, q, 49, 100, 3),
                (0.2 + 0.5) * (1 - 0.636619772367581 * std::atan(-200.0 / 3)) / 2, 1e-12);
    // A negative power means no step, and a width of 0 gives 0 as well.
    EXPECT_EQ(PatternStep(-1, p, 50, 100, 3), 0);
    EXPECT_EQ(PatternStep(1, p, 50, 100, 0), 0);
    EXPECT_DOUBLE_EQ(PatternStepBasis(0, 3, 100, 99), 0.5);
    EXPECT_DOUBLE_EQ(PatternStepBasis(1, 3, 100, 100), 0);
}

TEST(PeakPattern, SectionLookups)
{
    TPeakPattern pattern = GaussPattern({100, 104, 511});
    TPPDPatternSection annihilation(0);
    annihilation.Assign(*pattern.GetPatternSection(2));
    annihilation.SectionLineType = lnAnnigl;
    pattern.ReplaceSection(2, annihilation);
    // Sections 100 and 104 are both 2 away from 102; the first one is returned.
    EXPECT_EQ(pattern.SectionWithEnergy(102, 5), 0);
    EXPECT_EQ(pattern.SectionWithEnergy(300, 5), -1);
    EXPECT_TRUE(pattern.HasAnniglSection());
    EXPECT_FALSE(pattern.HasComptonSection());
    // Section 511 is nearer to 500 but is an annihilation section, so 104 is the nearest gamma
    // section.
    EXPECT_EQ(pattern.NearestGammaSection(500)->Energy, 104);
    // Writing outside the shape throws, while reading there gives 0.
    EXPECT_THROW(pattern.GetPatternSection(0)->SetPatValue(5000, 1), EPatternError);
    EXPECT_EQ(pattern.GetPatternSection(0)->GetPatValue(5000), 0);
    EXPECT_EQ(pattern.GetPatternSection(7), nullptr);

    TPeakPattern alpha(ctAlpha);
    // A pattern refuses a section of another detector type and stays empty.
    EXPECT_THROW(alpha.AddSection(*pattern.GetPatternSection(0)), EPatternError);
    EXPECT_EQ(alpha.SectionCount(), 0);
    TPeakPattern scinti(ctScinti);
    // This type has no section class, so the caller must expect a null pointer.
    EXPECT_EQ(scinti.CreatePatternSection(10), nullptr);
}

TEST(PeakPattern, AssignKeepsStepsCopyFromDoesNot)
{
    TPeakPattern pattern = GaussPattern({661.657});
    TPeakPattern assigned(ctPPD);
    assigned.Assign(pattern);
    EXPECT_EQ(dynamic_cast<const TPPDPatternSection&>(*assigned.GetPatternSection(0)).StepPower(), 1);
    TPeakPattern copied(ctPPD);
    copied.CopyFrom(pattern);
    const auto& s = dynamic_cast<const TPPDPatternSection&>(*copied.GetPatternSection(0));
    EXPECT_EQ(s.StepPower(), 0);
    EXPECT_EQ(s.GetStepParameters(0), 0);
    // The shape itself survives CopyFrom; what is lost is the step.
    EXPECT_DOUBLE_EQ(copied.Pattern(101, 100, 4, 661.657, lnGamma),
                     pattern.Pattern(101, 100, 4, 661.657, lnGamma));
}

TEST(PeakPattern, BadFilesFailWithTheLoadingError)
{
    // Position is present but the width is missing, so loading must fail partway through a
    // section.
    const char* missingFw = "<?xml version=\"1.0\" encoding=\"windows-1251\"?><patternfile type=\"HPGe\">"
                            "<version>1</version><pattern energy=\"100\"><position>5</position>"
                            "</pattern></patternfile>";
    struct TCase
    {
        const char* Name;
        const char* Text;
    };
    const TCase cases[] = {
        {"section without fw", missingFw},
        {"not XML", "<patternfile"},
        {"another root", "<?xml version=\"1.0\"?><pattern/>"},
        {"type without sections",
         "<patternfile type=\"NaI\"><version>2</version><pattern energy=\"1\"/></patternfile>"},
        {"absurd shape length",
         "<patternfile type=\"HPGe\"><version>2</version><pattern "
         "energy=\"1\"><position>1</position><fw>1</fw>"
         "<background>0</background><leftbound>0</leftbound><rightbound>0</rightbound><smoothpoints>0</"
         "smoothpoints>"
         "<splinepower>0</splinepower><scaling>3</scaling><leftpoint>0</leftpoint><rightpoint>0</rightpoint>"
         "<steppower>0</steppower><stepparameters/><patterndata "
         "count=\"2000000000\"/></pattern></patternfile>"},
    };
    for (const TCase& c : cases) {
        TPeakPattern pattern = GaussPattern({661.657});
        // The message is compared too, which EXPECT_THROW cannot do; ADD_FAILURE covers a load
        // that does not throw.
        try {
            pattern.LoadFromBytes(QByteArray(c.Text), QStringLiteral("bad.xml"), 0.5);
            ADD_FAILURE() << c.Name << ": loaded";
        } catch (const EPatternError& e) {
            EXPECT_STREQ(e.what(), "Error loading pattern file bad.xml") << c.Name;
        }
        // The section present before the load must still be there, so a file cannot be half
        // applied.
        EXPECT_EQ(pattern.SectionCount(), 1) << c.Name; // a failed load changes nothing
    }
}

TEST(PeakPattern, SectionWithoutLoadingReadsZero)
{
    // Energy has a decimal comma and the loading element is absent, while the shape starts on a
    // new line; all of this must be accepted.
    const QString text = QStringLiteral(
        "<pattern energy=\"59,54\"><position>5</position><fw>2</fw><background>0</background>"
        "<leftbound>1</leftbound><rightbound>1</rightbound><smoothpoints>3</smoothpoints>"
        "<splinepower>2</splinepower><scaling>3</scaling><leftpoint>0</leftpoint><rightpoint>9</rightpoint>"
        "<steppower>0</steppower><stepparameters>0.5</stepparameters>"
        "<patterndata count=\"4\">\r\n1.000E-01 4.000E-01 4.000E-01 1.000E-01 </patterndata></pattern>");
    TPPDPatternSection s(0);
    // The scale is set before reading so that the step parameter can be converted: 0.5 per keV
    // times 0.5 keV per channel gives 0.25.
    s.SetkeVChannel(0.5);
    s.FromXML(text, 2);
    EXPECT_EQ(s.Loading, 0);
    EXPECT_DOUBLE_EQ(s.Energy, 59.54);
    EXPECT_EQ(s.PatLength(), 4);
    EXPECT_DOUBLE_EQ(s.Max, 0.4);
    EXPECT_DOUBLE_EQ(s.GetStepParameters(0), 0.25); // version 2 keeps them per keV
}

} // namespace
