/*
 * Calibrations are written out as spectrum lines, ini files or configuration text, read back into
 * a fresh object, and compared by coefficients, zones and converted values. The energy tests on
 * zones share one builder, which adds points and zones and then fits, because the comparisons need
 * a fitted curve. The zone comparison allows for the four decimals that the text keeps of bounds
 * and quality. Malformed input has to throw ECalibrationError, and several tests then check that
 * the target still holds its earlier state. Old one-line forms and a binary record are read from
 * hand-made input.
 */
#include "IniFile.h"
#include "LCalibrated.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// The curve the points are taken from. At channel 700 it gives 0.5 + 175 + 0.98 = 176.48, the
// energy expected in the ini file test below.
double TrueEnergy(double ch)
{
    return 0.5 + 0.25 * ch + 2e-6 * ch * ch;
}

// Returns void because ASSERT_TRUE needs that. A failed fit leaves only this helper, so the
// calling test would go on with an unfitted calibration.
void MakeZonedEnergy(TClEnergy& cal)
{
    // The form has to be chosen first: it decides whether points and spectra go to the zoned or to
    // the classic lists.
    cal.SetOrtogonalPol(true);
    int i = 0;
    for (double ch = 100; ch <= 3900; ch += 150, ++i) {
        // The library energy is off the curve by -0.01, 0 or 0.01 in turn, which gives the fit
        // residuals. Point 4, channel 700, is the one disabled point; its offset is 4 % 3 - 1 = 0.
        cal.AddEnPoint(TrueEnergy(ch), 0.05, TrueEnergy(ch) + (i % 3 - 1) * 0.01, ch, QStringLiteral("a.spe"),
                       QStringLiteral("Eu152"), i != 4);
    }
    // Power 3 means three coefficients, a quadratic. The two zones overlap over channels
    // 1700..2300, so the blending there is tested as well.
    cal.ZoneDataList().AddData(std::make_unique<TZoneData>(&cal.ZoneDataList(), 3, 50, 2300));
    cal.ZoneDataList().AddData(std::make_unique<TZoneData>(&cal.ZoneDataList(), 3, 1700, 4000));
    cal.AddSpectra(QStringLiteral("a.spe"));
    ASSERT_TRUE(cal.CalibrateV2());
}

void ExpectSameZones(const TZoneDataList& a, const TZoneDataList& b)
{
    // Has to be an ASSERT: with unequal counts the loop could dereference a zone that one of the
    // lists lacks.
    ASSERT_EQ(a.Count(), b.Count());
    for (int z = 0; z < a.Count(); ++z) {
        const TZoneData& za = *a.GetZoneData(z);
        const TZoneData& zb = *b.GetZoneData(z);
        EXPECT_EQ(za.Power(), zb.Power());
        // Bounds and quality are written with four decimals, so rounding can move them by up to
        // half a unit of the last one, 5e-5.
        EXPECT_NEAR(za.LeftBound(), zb.LeftBound(), 5e-5);
        EXPECT_NEAR(za.RightBound(), zb.RightBound(), 5e-5);
        EXPECT_NEAR(za.Quality(), zb.Quality(), 5e-5);
        for (int k = 0; k < za.Power(); ++k) {
            // The tolerance is relative, since coefficients differ widely in size. For a stored 0
            // only 1e-300 remains, so the value read back must be practically 0.
            EXPECT_NEAR(za.Vector().GetValue(k), zb.Vector().GetValue(k),
                        1e-9 * std::fabs(za.Vector().GetValue(k)) + 1e-300);
            // Column k holds the k + 1 coefficients of polynomial k, in rows 0..k. Entries below
            // the diagonal are not compared.
            for (int r = 0; r <= k; ++r)
                EXPECT_NEAR(za.Matrix().GetValue(r, k), zb.Matrix().GetValue(r, k),
                            1e-9 * std::fabs(za.Matrix().GetValue(r, k)) + 1e-300);
        }
    }
}

// The read-back calibration gives the same energies and inverts to 1e-3 channel over its range.
void ExpectSameEnergies(const TClEnergy& original, const TClEnergy& back, double lo, double hi)
{
    for (double ch = lo; ch <= hi; ch += (hi - lo) / 61) {
        const double e = ChannelToEnergy(&back, ch);
        EXPECT_NEAR(e, ChannelToEnergy(&original, ch), 1e-4) << ch;
        // Both directions use the read-back object, so this checks that it is consistent in
        // itself, apart from its agreement with the original.
        EXPECT_NEAR(EnergyToChannel(&back, e), ch, 1e-3) << ch;
    }
}

TEST(CalibrationText, ClassicSpectrumLinesOfOnePolynomial)
{
    TClEnergy cal;
    cal.SetClEnRec(TClEnRec{1, 0, 0, {0.5, 0.25}, {}});
    // ENERGY starts with the degree, followed by degree + 1 coefficients: 1, then 0.5 and 0.25.
    // The unused second polynomial is still written, as ENERGYLOW=0,0.
    const QString text = cal.WriteToSpectrum(stSpe);
    EXPECT_EQ(text, QStringLiteral("ENBOUNDS=0, 0\r\nENERGYLOW=0,0\r\nENERGY=1,0.5,0.25\r\n"));
    EXPECT_TRUE(cal.WriteToSpectrum(stCHN).isEmpty());
    TClEnergy back;
    // The lines are put between foreign header lines and read under the other spectrum type;
    // neither may disturb the result.
    back.ReadFromSpectrum(QStringLiteral("SHIFR=1\r\n") + text + QStringLiteral("SPECTR=\r\n"), stSPEX);
    EXPECT_EQ(back.Version(), 1);
    EXPECT_EQ(back.ClEnRec().Edge, 0);
    EXPECT_EQ(back.ClEnRec().LowPow, 1);
    EXPECT_EQ(back.ClEnRec().LowCoeff[0], 0.5);
    EXPECT_EQ(back.ClEnRec().LowCoeff[1], 0.25);
}

TEST(CalibrationText, OldStyleEnergyLines)
{
    struct TCase
    {
        const char* Line;
        int LowPow;
        double C3;
    };
    // Here the first number, 1.2, is already a coefficient and no degree is given. The degree
    // follows from the fourth field: 0 gives LowPow 1, while 4E-6 gives LowPow 2 and is stored at
    // index 3.
    for (const TCase& c : {TCase{"ENERGY=1.2,0.3,0,0", 1, 0}, TCase{"ENERGY=1.2,0.3,0,4E-6", 2, 4e-6}}) {
        TClEnergy cal;
        cal.ReadFromSpeText(QString::fromLatin1(c.Line) + QStringLiteral("\r\n"));
        EXPECT_TRUE(cal.OldStyle()) << c.Line;
        EXPECT_EQ(cal.ClEnRec().LowPow, c.LowPow) << c.Line;
        EXPECT_EQ(cal.ClEnRec().LowCoeff[3], c.C3) << c.Line;
    }
}

TEST(CalibrationText, TwoPolynomialLinesRoundTrip)
{
    TClEnergy cal;
    TClEnRec r;
    r.LowPow = 2;
    r.HighPow = 2;
    r.Edge = 1000;
    // Both polynomials are taken in channels from the edge, so equal first and second coefficients
    // make value and slope meet at channel 1000. HighCoeff serves the channels below the edge,
    // LowCoeff those from the edge upwards.
    r.LowCoeff = {250.5, 0.25, 2e-6};
    r.HighCoeff = {250.5, 0.25, -3.5e-6};
    cal.SetClEnRec(r);
    TClEnergy back;
    back.ReadFromSpeText(cal.WriteToSpeText());
    EXPECT_EQ(back.ClEnRec().Edge, 1000);
    EXPECT_EQ(back.ClEnRec().HighPow, 2);
    for (int k = 0; k <= 2; ++k) {
        EXPECT_NEAR(back.ClEnRec().LowCoeff[k], r.LowCoeff[k], 1e-6 * std::fabs(r.LowCoeff[k]));
        EXPECT_NEAR(back.ClEnRec().HighCoeff[k], r.HighCoeff[k], 1e-6 * std::fabs(r.HighCoeff[k]));
    }
}

// A deviation table follows the curve: the energy of a channel is the curve's plus the deviation
// at that energy; it is written with the calibration's lines and read back, a malformed one is
// refused, and a new curve (a record handed over, a fit) leaves it behind.
TEST(CalibrationText, DeviationTableFollowsTheCurveAndItsLines)
{
    TClEnergy cal;
    TClEnRec rec;
    rec.LowPow = 1;
    rec.LowCoeff[1] = 2;
    cal.SetClEnRec(rec);
    cal.SetClBeg(0);
    cal.SetClEnd(4096);
    // The nodes are given out of order on purpose; the expected energies below need them sorted by
    // energy.
    cal.SetDeviations({{1000, 4}, {0, 0}, {500, -1}});
    // Deviations are interpolated linearly at the curve energy 2 * channel. Channel 400 gives 800,
    // which lies 300/500 of the way from -1 to 4, so the deviation is 2. Channel 1000 gives 2000,
    // past the last node, where the last deviation, 4, is held.
    const struct
    {
        double channel, energy;
    } rows[] = {{0, 0}, {125, 250 - 0.5}, {250, 500 - 1}, {400, 800 + 2}, {1000, 2000 + 4}};
    for (const auto& r : rows)
        EXPECT_NEAR(ChannelToEnergy(&cal, r.channel), r.energy, 1e-12) << r.channel;
    EXPECT_NEAR(EnergyToChannel(&cal, 802), 400, 0.002);

    TClEnergy back;
    back.ReadFromSpeText(cal.WriteToSpeText());
    ASSERT_EQ(back.Deviations().size(), 3u);
    for (const auto& r : rows)
        EXPECT_NEAR(ChannelToEnergy(&back, r.channel), r.energy, 1e-9) << r.channel;
    // Lines without a table read as a plain curve, also into a calibration that had one.
    back.ReadFromSpeText(QStringLiteral("ENERGY=1,0,2\r\n"));
    EXPECT_TRUE(back.Deviations().empty());

    // The first table announces two nodes, which need four numbers, but has three; the second has
    // a node that is not a number.
    for (const char* bad : {"ENERGY=1,0,2\r\nENERGYDEVIATION=2,0,0,100\r\n",
                            "ENERGY=1,0,2\r\nENERGYDEVIATION=1,x,0\r\n"}) {
        TClEnergy kept(cal);
        EXPECT_THROW(kept.ReadFromSpeText(QString::fromLatin1(bad)), ECalibrationError) << bad;
        EXPECT_EQ(kept.Deviations().size(), 3u) << bad;
    }

    // The new points lie on the same line, E = 2 * channel, so the table must go even though the
    // fit leaves the curve as it was.
    TClEnergy fitted(cal);
    fitted.Data().Add(T3Point{10, 20, 1});
    fitted.Data().Add(T3Point{20, 40, 1});
    ASSERT_TRUE(fitted.Calibrate());
    EXPECT_TRUE(fitted.Deviations().empty());
    TClEnergy handed(cal);
    handed.SetClEnRec(rec);
    EXPECT_TRUE(handed.Deviations().empty());
}

TEST(CalibrationText, KeysAreFoundAtLineStartsAndReadWhole)
{
    // A degree-12 line of about 400 characters: its last coefficient lies far past character 255.
    QString line = QStringLiteral("ENERGY=12");
    for (int k = 0; k < 12; ++k)
        line += QStringLiteral(",0.0000000000000000000000000001");
    // The thirteenth coefficient, since degree 12 needs one more than its number. A line cut short
    // would lose it.
    line += QStringLiteral(",7.5E-30");
    ASSERT_GT(line.size(), 300);
    TClEnergy cal;
    // A header parameter whose name ends in a calibration key is not the calibration.
    cal.ReadFromSpeText(QStringLiteral("ADD_XENERGY=7,1,2\r\n") + line + QStringLiteral("\r\n"));
    EXPECT_EQ(cal.ClEnRec().LowPow, 12);
    EXPECT_EQ(cal.ClEnRec().LowCoeff[12], 7.5e-30);

    TClEnergy bad;
    bad.SetClEnRec(TClEnRec{1, 0, 0, {1, 2}, {}});
    // The ENERGY line is valid and comes first, so the reader must parse all lines before it
    // stores anything. Otherwise LowCoeff[0] would become 0.
    EXPECT_THROW(bad.ReadFromSpeText(QStringLiteral("ENERGY=1,0,1\r\nENBOUNDS=x, 0\r\n")), ECalibrationError);
    EXPECT_EQ(bad.ClEnRec().LowCoeff[0], 1); // a failed reading changes nothing
    EXPECT_THROW(bad.ReadFromSpeText(QStringLiteral("ENERGY=40,1,2\r\n")), ECalibrationError);
}

TEST(CalibrationText, ZonedEnergyThroughTheSpectrumText)
{
    TClEnergy cal;
    MakeZonedEnergy(cal);
    const QString text = cal.WriteToSpectrum(stSPEX);
    // The number after ENERGY_ZONE_1= is the degree, one less than the zone's power of 3.
    EXPECT_TRUE(text.startsWith(QStringLiteral("ENERGY_ZONESCOUNT=2\r\nENERGY_ZONE_1=2,")));
    // The classic companion of two zones is a straight line.
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nENERGY=1,")));
    TClEnergy back;
    back.ReadFromSpectrum(QStringLiteral("SHIFR=x\r\n") + text, stSpe);
    EXPECT_EQ(back.Version(), 2);
    ExpectSameZones(cal.ZoneDataList(), back.ZoneDataList());
    ExpectSameEnergies(cal, back, 50, 4000);
    // The classic companion read with the zones stays as the classic record.
    EXPECT_EQ(back.ClEnRec().LowPow, 1);
    // A straight line through evenly spaced points of the curve has the slope at their middle
    // channel, 1975: 0.25 + 2 * 2e-6 * 1975 = 0.2579.
    EXPECT_NEAR(back.ClEnRec().LowCoeff[1], 0.258, 1e-3);
}

TEST(CalibrationText, WritingAZonedEnergyIntoASpectrumLeavesTheCalibrationAlone)
{
    TClEnergy cal;
    MakeZonedEnergy(cal);
    // The values 7 and 7 are far from any fit of the points, so a classic fit that leaked into the
    // calibration would show.
    cal.SetClEnRec(TClEnRec{1, 0, 0, {7, 7}, {}}); // a classic record of its own
    cal.SetOrtogonalPol(true);
    cal.AddSpectra(QStringLiteral("b.spe"));
    const QStringList classicSpectra{QStringLiteral("c.spe")};
    // FSpectra of the classic form: reach it through version 1.
    cal.SetOrtogonalPol(false);
    cal.AddSpectra(classicSpectra.front());
    cal.SetOrtogonalPol(true);
    cal.Data().Add(Point3(1, 2, 3));
    int changes = 0;
    // Set only after the preparation, so that the count covers nothing but the writing.
    cal.SetOnChange([&](TCalibration&) { ++changes; });

    const QString text = cal.WriteToSpectrum(stSpe);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(cal.Version(), 2);
    EXPECT_EQ(cal.ClEnRec().LowCoeff[0], 7);
    EXPECT_EQ(cal.ClassicSpectra(), classicSpectra);
    EXPECT_EQ(cal.Data().Count(), 1);
    // The lines hold the classic fit of the zoned points all the same.
    TClEnergy classic;
    // Starting at ENBOUNDS leaves out the zone lines, so the classic lines are read alone. Their
    // slope must come from the points, not from the record with 7.
    classic.ReadFromSpeText(text.mid(text.indexOf(QStringLiteral("ENBOUNDS="))));
    EXPECT_NEAR(classic.ClEnRec().LowCoeff[1], 0.258, 1e-3);
}

TEST(CalibrationText, ZonedEnergyFileHoldsBothFormsAndReadsBack)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("energy.ini"));
    TClEnergy cal;
    MakeZonedEnergy(cal);
    cal.SaveToFile(file);
    EXPECT_EQ(cal.Version(), 2);
    EXPECT_TRUE(cal.OrtogonalPol());

    TIniFile ini(file);
    for (const char* section :
         {"General", "SpectraOrt", "CalibrationDataOrt", "CalibrationOrt", "CalibrationData", "Calibration"})
        EXPECT_TRUE(ini.SectionExists(QString::fromLatin1(section))) << section;
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("General"), QStringLiteral("Version"), 0), 2);
    EXPECT_EQ(ini.ReadSections().last(), QStringLiteral("CalibrationOrt"));
    // The key is the channel, and the value holds energy, uncertainty, library energy and the
    // enabled flag, separated by tabs. This is the disabled point 4, whose two energies are equal
    // because its offset is 0.
    EXPECT_EQ(ini.ReadString(QStringLiteral("CalibrationDataOrt"), QStringLiteral("700.0000"), {}),
              QStringLiteral("176.4800\t  0.0500\t176.4800\tNo"));

    TClEnergy back;
    back.LoadFromFile(file);
    EXPECT_EQ(back.Version(), 2);
    EXPECT_EQ(back.OrtSpectra(), QStringList{QStringLiteral("a.spe")});
    ASSERT_EQ(back.EnPointList().Count(), cal.EnPointList().Count());
    EXPECT_FALSE(back.EnPointList().EnPoint(4)->Enable);
    EXPECT_TRUE(back.EnPointList().EnPoint(5)->LibEnergyIsDefined());
    ExpectSameZones(cal.ZoneDataList(), back.ZoneDataList());
    ExpectSameEnergies(cal, back, 50, 4000);
    EXPECT_EQ(back.ClEnRec().LowPow, 1); // the classic companion is loaded too
    // The classic points are made from the enabled ones only: 25 of the 26.
    EXPECT_EQ(back.Data().Count(), cal.EnablePointsCount());

    // The read-back calibration refits to the same curve.
    ASSERT_TRUE(back.CalibrateV2());
    ExpectSameEnergies(cal, back, 50, 4000);
}

TEST(CalibrationText, ClassicEnergyFileRoundTrip)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("classic.ini"));
    TClEnergy cal;
    cal.SetClEnRec(TClEnRec{2, 0, 0, {}, {}});
    // The weight 400 is 1 / 0.05², the inverse square of the uncertainty.
    for (double ch = 50; ch < 4096; ch += 400)
        cal.Data().Add(Point3(ch, TrueEnergy(ch), 400));
    ASSERT_TRUE(cal.Calibrate());
    cal.AddSpectra(QStringLiteral("x.spe"));
    cal.SaveToFile(file);

    TClEnergy back;
    back.LoadFromFile(file);
    back.SetClBeg(1);
    back.SetClEnd(4095);
    cal.SetClBeg(1);
    cal.SetClEnd(4095);
    EXPECT_EQ(back.Version(), 1);
    EXPECT_EQ(back.Spectra(), QStringList{QStringLiteral("x.spe")});
    EXPECT_EQ(back.Data().Count(), cal.Data().Count());
    // Points of weight 0 cannot be fitted, so a loaded classic calibration needs new weights
    // before a refit.
    EXPECT_EQ(back.Data().Get(0).W, 0); // the file keeps no weights
    for (double ch = 1; ch <= 4095; ch += 97) {
        EXPECT_NEAR(ChannelToEnergy(&back, ch), ChannelToEnergy(&cal, ch), 1e-3) << ch;
        EXPECT_NEAR(EnergyToChannel(&back, ChannelToEnergy(&back, ch)), ch, 1e-3) << ch;
    }
}

TEST(CalibrationText, FileWithoutANameIsNotWritten)
{
    TClEnergy cal;
    cal.SetClEnRec(TClEnRec{1, 0, 0, {0, 1}, {}});
    EXPECT_NO_THROW(cal.WriteToConfig(nullptr));
}

TEST(CalibrationText, MalformedFilesAreRefusedAndChangeNothing)
{
    struct TCase
    {
        const char* Name;
        const char* Text;
    };
    // Each text breaks one rule. In the second, zone 1 is complete and only zones 2 and 3 are
    // absent; in the third, the huge degree must be refused rather than used as a size.
    const TCase cases[] = {
        {"point that is not a number",
         "[General]\r\nVersion=2\r\n[CalibrationDataOrt]\r\n100.0=\tabc\t0.1\t100\t\r\n"},
        {"announced zone missing", "[General]\r\nVersion=2\r\n[CalibrationOrt]\r\nZONESCOUNT=3\r\n"
                                   "ZONE_1=1,0,100,0.1\r\nCURVE_1_1=1\r\nCURVE_1_2=-50,1\r\nCURVE_1=1,2\r\n"},
        {"zone power out of range", "[General]\r\nVersion=2\r\n[CalibrationOrt]\r\nZONESCOUNT=1\r\n"
                                    "ZONE_1=100000000,0,100,0.1\r\n"},
        {"classic degree out of range", "[Calibration]\r\nLowZonePower=40\r\n"},
    };
    for (const TCase& c : cases) {
        TIniFile ini;
        ini.SetText(QString::fromLatin1(c.Text));
        TClEnergy cal;
        // Known values to compare with after the failure. Three of the texts ask for version 2,
        // which must not remain set when the reading throws.
        cal.SetClEnRec(TClEnRec{1, 0, 0, {3, 0.5}, {}});
        EXPECT_THROW(cal.ReadFromConfig(&ini), ECalibrationError) << c.Name;
        EXPECT_EQ(cal.Version(), 1) << c.Name;
        EXPECT_EQ(cal.ClEnRec().LowCoeff[0], 3) << c.Name;
    }
}

TEST(CalibrationText, WidthFileAndSpectrumLinesRoundTrip)
{
    QTemporaryDir dir;
    for (const bool zoned : {false, true}) {
        SCOPED_TRACE(zoned ? "zoned" : "classic");
        TClFw fw;
        fw.SetOrtogonalPol(zoned);
        fw.SetPower(2);
        // The square root is no polynomial, so the fit keeps residuals. Energies run from 60 to
        // 2580, and those from 2100 on are disabled, which includes the last point checked below.
        for (double e = 60; e <= 2600; e += 120)
            fw.AddFwPoint(e * 4, e, std::sqrt(1.1 + 0.0022 * e), 0.01, QStringLiteral("eu.spe"), e < 2000);
        if (zoned)
            fw.ZoneDataList().AddData(std::make_unique<TZoneData>(&fw.ZoneDataList(), 3, 50, 2700));
        ASSERT_TRUE(fw.Calibrate());
        const QString file = dir.filePath(zoned ? QStringLiteral("z.ini") : QStringLiteral("c.ini"));
        fw.SaveToFile(file);

        TClFw back;
        back.LoadFromFile(file);
        // Points and zones must be replaced, not appended, or the counts below would double.
        back.LoadFromFile(file); // reading twice gives the same as reading once
        EXPECT_EQ(back.Version(), zoned ? 2 : 1);
        if (zoned) {
            EXPECT_EQ(back.FWPointList().Count(), fw.FWPointList().Count());
            EXPECT_FALSE(back.FWPointList().FWPoint(back.FWPointList().Count() - 1)->Enable);
            ExpectSameZones(fw.ZoneDataList(), back.ZoneDataList());
        }
        TClFw fromSpectrum;
        fromSpectrum.ReadFromSpectrum(fw.WriteToSpectrum(stSpe), stSpe);
        EXPECT_EQ(fromSpectrum.Version(), zoned ? 2 : 1);
        for (double e = 100; e < 2600; e += 250) {
            EXPECT_NEAR(EnergyToFWHM(&back, e), EnergyToFWHM(&fw, e), 1e-9) << e;
            EXPECT_NEAR(EnergyToFWHM(&fromSpectrum, e), EnergyToFWHM(&fw, e), 1e-9) << e;
        }
    }
}

TEST(CalibrationText, OldStyleWidthLine)
{
    TClFw fw;
    fw.SetOldStyle(true);
    // In this form the first number counts the coefficients, so 2 gives Power 1. The flag is set
    // beforehand and also makes the writer use this form again.
    fw.ReadFromSpeText(QStringLiteral("FWHM= 2,1.5,0.25\r\n"));
    EXPECT_EQ(fw.Power(), 1);
    EXPECT_EQ(fw.Coeff()[0], 1.5);
    EXPECT_EQ(fw.Coeff()[1], 0.25);
    EXPECT_EQ(fw.WriteToSpeText(), QStringLiteral("FWHM= 2,1.5000000000000,0.2500000000000\r\n"));
}

TEST(CalibrationText, ZoneTextOfTheConfigurationForm)
{
    TClEnergy cal;
    cal.SetOrtogonalPol(true);
    auto z = std::make_unique<TZoneData>(&cal.ZoneDataList(), 2, 10, 100);
    // The second polynomial is 0.5 * x + 0: row 0 of its column holds the highest power. The text
    // lists the constant term first, hence CURVE_1_2=0,0.5.
    z->Matrix().SetValue(0, 0, 1);
    z->Matrix().SetValue(0, 1, 0.5);
    z->Matrix().SetValue(1, 1, 0); // a zero coefficient is written as 0
    z->Vector().SetValue(0, 3);
    z->Vector().SetValue(1, 0);
    z->SetQuality(0.125);
    cal.ZoneDataList().AddData(std::move(z));
    EXPECT_EQ(cal.ZoneDataList().SaveToString(stConfig),
              QStringLiteral("[CalibrationOrt]\r\nZONESCOUNT=1\r\nZONE_1=1, 10.0000,100.0000,  0.1250\r\n"
                             "CURVE_1_1=1\r\nCURVE_1_2=0,0.5\r\nCURVE_1=3,0\r\n"));
}

// Little-endian fields of an old configuration record.
template <typename T> void Put(std::vector<std::byte>& rec, std::size_t offset, T value)
{
    // Copying bytes avoids unaligned access at offsets such as 474. The host's byte order is kept,
    // and the offset is not checked, so offset + sizeof(T) must stay within rec.
    std::memcpy(rec.data() + offset, &value, sizeof(T));
}

TEST(CalibrationText, OldConfigurationRecord)
{
    // The vector starts zeroed, so fields not set below read as 0.
    std::vector<std::byte> rec(2048);
    Put<float>(rec, 20, 0.5f);
    Put<float>(rec, 24, 0.25f);
    Put<double>(rec, 474, 2e-6);
    Put<std::int32_t>(rec, 1402, 0);
    Put<std::int16_t>(rec, 1668, 1);
    Put<float>(rec, 1670, 1.0f);
    Put<float>(rec, 1674, 0.03f);
    TClEnergy en;
    // With no ini file, the values come from the binary record.
    en.ReadFromConfig(nullptr, rec);
    EXPECT_EQ(en.ClEnRec().LowPow, 2);
    EXPECT_EQ(en.ClEnRec().LowCoeff[1], 0.25);
    EXPECT_EQ(en.ClEnRec().LowCoeff[2], 2e-6);
    TClFw fw;
    fw.ReadFromConfig(nullptr, rec);
    EXPECT_EQ(fw.Power(), 1);
    // 0.03 has no exact binary form, so the comparison is made in float, the type stored in the
    // record. 0.25 above is exact.
    EXPECT_FLOAT_EQ(static_cast<float>(fw.Coeff()[1]), 0.03f);

    Put<std::int16_t>(rec, 1482, 300);
    EXPECT_THROW(en.ReadFromConfig(nullptr, rec), ECalibrationError);
    // The first 100 bytes end before the field at offset 474, so the record is refused as too
    // short; the 300 set above is not even in them.
    EXPECT_THROW(en.ReadFromConfig(nullptr, std::span(rec).first(100)), ECalibrationError);
}

} // namespace
