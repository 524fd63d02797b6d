/*
 * Exercises measured reference spectra: reading and writing them as INI sections, bringing them
 * onto another energy calibration, and searching or interpolating a list of them. MeasuredTemplate
 * builds a synthetic spectrum from CountsAt with a known background and a calibration from Linear,
 * so results can be checked against sums done by hand. Preparation subtracts the background scaled
 * by live time, and divides by live time and activity; afterwards the template stands for unit
 * time and unit activity. The from and to variables carry the channel range between the steps.
 * Lists own their templates, and copies must not share data with their source.
 */
#include "LEtalonFileHelper.h"

#include "IniFile.h"
#include "LCalibrated.h"
#include "NumberFormat.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

// A linear energy calibration E = a + b ch (keV) usable over channels first .. last.
void Linear(TClEnergy& cal, double a, double b, int first, int last)
{
    // LowPow is the degree, so 1 uses two coefficients, the offset and the slope.
    TClEnRec rec;
    rec.LowPow = 1;
    rec.LowCoeff[0] = a;
    rec.LowCoeff[1] = b;
    cal.SetClEnRec(rec);
    cal.SetClBeg(first);
    cal.SetClEnd(last);
}

// Counts of a spectrum with a falling continuum and two peaks (energies in keV).
double CountsAt(double energy)
{
    const auto peak = [&](double e0, double area, double fwhm) {
        // 2.3548 is 2 sqrt(2 ln 2), the ratio of full width at half maximum to sigma; a width of 2
        // keV gives s of about 0.849.
        const double s = fwhm / 2.3548;
        // Dividing by s sqrt(2 pi) makes the integral over energy equal to area, so the value is
        // counts per keV and must be multiplied by a channel width.
        return area / (s * std::sqrt(2 * M_PI)) * std::exp(-0.5 * (energy - e0) * (energy - e0) / (s * s));
    };
    return 200 * std::exp(-energy / 400) + peak(300, 50000, 2) + peak(700, 30000, 2.5);
}

std::unique_ptr<TTemplateEntry> MeasuredTemplate(int channels, double keVPerChannel)
{
    auto t = std::make_unique<TTemplateEntry>(channels, channels);
    t->SetDetector("HPGe-1");
    t->SetGeometry("Box");
    t->AddNuclide("Cs-137", 10, 0.3);
    t->SetLiveTime(100);
    t->SetBackgroundTime(200);
    t->SetMass(2);
    // Channel 0 is left outside the calibrated range, which later tests rely on.
    Linear(t->EnCalibr(), 0, keVPerChannel, 1, channels - 1);
    for (int i = 0; i < channels; ++i) {
        // Counts of channel i: the spectrum integrated over its width.
        t->SetSpeData(i, CountsAt((i + 0.5) * keVPerChannel) * keVPerChannel + 4);
        // Live time 100 against background time 200 scales these 8 counts to 4, exactly the 4
        // added to the spectrum above. Subtracting the background therefore gives back the pure
        // CountsAt spectrum.
        t->SetBckgData(i, 8);
    }
    return t;
}

TEST(TemplateEntry, SectionWithTwoNuclidesAndNamesFromTheSectionName)
{
    TIniFile ini;
    ini.SetText("[HPGe;Marinelli;Set A,Source 3;1000;850]\n"
                "Detector=HPGe\nGeometry=Marinelli\nNuclid=Co-60,Cs-137\n"
                "Co-60=1234.5,2\nCs-137=500,3.5\nVolume,ml=1000\nMassa,g=850,5\nMaterial=Water\n"
                "LiveTime=3600\nFonTime=7200\nEnergy=1,0.5,0.25\nData=1,2,,3,4,\nFData=0,1,0,1,0,\n");
    TTemplateEntry t;
    const TDateTime before = Now();
    // The section has no keys for the source set and the source; both come from the third part of
    // its name, split at the comma.
    t.Load(ini, "HPGe;Marinelli;Set A,Source 3;1000;850");
    EXPECT_EQ(t.NuclideSourceSet(), "Set A");
    EXPECT_EQ(t.NuclideSource(), "Source 3");
    ASSERT_EQ(t.NuclidesCount(), 2);
    EXPECT_EQ(t.Nuclide(), "Co-60");
    EXPECT_EQ(t.Activity(), 1234.5);
    // The second number of a nuclide line is a percentage, stored as an absolute value: 2 % of
    // 1234.5 is 24.69, and 3.5 % of 500 is 17.5.
    EXPECT_NEAR(t.dActivity(), 24.69, 1e-9);
    EXPECT_EQ(t.NuclideAt(1).Activity, 500);
    EXPECT_NEAR(t.NuclideAt(1).dActivity, 17.5, 1e-9);
    // The text was 850,5, so a decimal comma is accepted for the mass.
    EXPECT_EQ(t.Mass(), 850.5);
    EXPECT_EQ(t.Volume(), 1000);
    // The section gives no date, so the time of loading is used.
    EXPECT_GE(t.DateTime(), before);
    // The empty field between 2 and 3 is skipped and does not become a zero channel, which leaves
    // four channels.
    EXPECT_EQ(t.SpeDataArray(), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(t.BckgDataArray(), (std::vector<double>{0, 1, 0, 1, 0}));
    EXPECT_EQ(t.EnCalibr().ClEnRec().LowCoeff[1], 0.25);
    EXPECT_EQ(t.EnCalibr().ClBeg(), 1);
    // The usable range ends at the last channel index, 4 - 1.
    EXPECT_EQ(t.EnCalibr().ClEnd(), 3);
    QStringList names{"old"};
    t.FillNuclides(&names);
    EXPECT_EQ(names, (QStringList{"Co-60", "Cs-137"}));
}

TEST(TemplateEntry, UnreadableSectionsRaiseConversionErrors)
{
    // The rows are an activity that is no number, a missing uncertainty, a bad coefficient, a
    // degree of 1 with only one coefficient, and a bad count.
    struct
    {
        const char* Text;
    } const cases[] = {
        {"[S]\nNuclid=Cs-137\nCs-137=abc,1\nEnergy=1,0,1\nData=1,\n"},
        {"[S]\nNuclid=Cs-137\nCs-137=5\nEnergy=1,0,1\nData=1,\n"},
        {"[S]\nEnergy=x,0,1\nData=1,\n"},
        {"[S]\nEnergy=1,0\nData=1,\n"},
        {"[S]\nEnergy=1,0,1\nData=1,x,\n"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.Text);
        TIniFile ini;
        ini.SetText(t.Text);
        TTemplateEntry e;
        EXPECT_THROW(e.Load(ini, "S"), EConvertError);
    }
}

TEST(TemplateEntry, ValueAccessAndSizes)
{
    TTemplateEntry t;
    t.AddSpeData(7);
    EXPECT_EQ(t.SpeDataSize(), 1);
    EXPECT_EQ(t.SpeData(0), 7);
    try {
        t.SpeData(1);
        FAIL();
    } catch (const TemplateListException& e) {
        EXPECT_STREQ(e.what(), "Invalid spectrum data index - 1");
    }
    try {
        t.SetBckgData(-1, 0);
        FAIL();
    } catch (const TemplateListException& e) {
        EXPECT_STREQ(e.what(), "Invalid background data index - -1");
    }
    t.SetBckgDataSize(3);
    // Channels created by enlarging the array hold 0.
    EXPECT_EQ(t.BckgData(2), 0);
}

TEST(TemplateEntry, CopiesAreIndependent)
{
    auto source = MeasuredTemplate(16, 1);
    source->FWcaLibr->SetPower(2);
    TTemplateEntry copy(*source);
    // The width calibration set on the source is not carried over; the copy starts with a null
    // pointer.
    EXPECT_EQ(copy.FWcaLibr, nullptr);
    EXPECT_EQ(copy.SpeDataArray(), source->SpeDataArray());
    EXPECT_EQ(copy.NuclidesCount(), 1);
    source->SetSpeData(3, -1);
    // The source is destroyed before the copy is read, so data shared between the two would not go
    // unnoticed.
    source.reset();
    EXPECT_NE(copy.SpeData(3), -1);
    EXPECT_EQ(copy.EnCalibr().ClEnRec().LowCoeff[1], 1);
}

TEST(TemplateEntry, PreparedOntoAnotherCalibrationKeepsItsCounts)
{
    auto t = MeasuredTemplate(2048, 0.5);
    const std::vector<double> measured = t->SpeDataArray();
    TClEnergy target;
    // The target channels are narrower and shifted by 5 keV. They reach 5 + 0.37 * 2700 = 1004
    // keV, still inside the 1024 keV of the source.
    Linear(target, 5, 0.37, 1, 2700);

    int from = 0;
    int to = 0;
    t->PrepareTemplate(target, from, to, false, 0);
    ASSERT_LT(from, to);
    // The net counts of the source between the energies of the produced range, per unit of
    // live time and activity.
    const double eFrom = 5 + 0.37 * from;
    const double eTo = 5 + 0.37 * to;
    double expected = 0;
    for (int i = 0; i < 2048; ++i) {
        const double lo = std::max(i * 0.5, eFrom);
        const double hi = std::min((i + 1) * 0.5, eTo);
        // Only the part of a source channel inside the range counts: a channel cut in half
        // contributes half of its net counts.
        if (hi > lo)
            expected += (measured[i] - 100.0 / 200 * 8) * (hi - lo) / 0.5;
    }
    // Live time 100 times activity 10, the divisor that the preparation applies.
    expected /= 100 * 10;
    const double produced = std::accumulate(t->SpeDataArray().begin(), t->SpeDataArray().end(), 0.0);
    EXPECT_NEAR(produced / expected, 1, 0.01);
    EXPECT_EQ(t->LiveTime(), 1);
    EXPECT_EQ(t->Activity(), 1);
    // The uncertainty is divided by the activity as well, 0.3 / 10, so the relative 3 % is kept.
    EXPECT_NEAR(t->dActivity(), 0.03, 1e-12);
    EXPECT_TRUE(t->EnCalibr().IsEqual(target));
    // The range is half open: channel to is already zero, and so is everything below from.
    for (int k = to; k < t->SpeDataSize(); ++k)
        ASSERT_EQ(t->SpeData(k), 0) << k;
    for (int k = 0; k < from; ++k)
        ASSERT_EQ(t->SpeData(k), 0) << k;

    // The peaks stay at their energies.
    const int peakChannel = static_cast<int>(std::lround((300 - 5) / 0.37));
    // The peak falls on channel 797. Thirty channels lower is about 11 keV away, far outside a 2
    // keV wide peak, so only continuum is left there.
    EXPECT_GT(t->SpeData(peakChannel), 10 * t->SpeData(peakChannel - 30));
}

TEST(TemplateEntry, StepsOnTheirOwnChannels)
{
    auto t = MeasuredTemplate(8, 1);
    t->SetLiveTime(3600);
    t->SetBackgroundTime(7200);
    t->SetSpeDataSize(8);
    for (int i = 0; i < 8; ++i)
        t->SetSpeData(i, 100);
    int from = 0;
    int to = 0;
    // The range is set by the call from the calibration, 1 .. 7. Background is scaled by 3600 /
    // 7200, so 8 counts take 4 off; channel 0 is outside and keeps its 100.
    t->SubBackgrTemplate(from, to);
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 7);
    EXPECT_EQ(t->SpeData(0), 100);
    EXPECT_EQ(t->SpeData(3), 96);

    auto n = MeasuredTemplate(8, 1);
    for (int i = 0; i < 8; ++i)
        n->SetSpeData(i, 1000);
    from = 0;
    to = 8;
    n->NormalizeTemplate(from, to, true, 0.5);
    // Mass 2 g, sample 0.5 g: divided by live time x activity / 4.
    EXPECT_DOUBLE_EQ(n->SpeData(5), 1000 / (100 * 10 / 4.0));
    EXPECT_EQ(n->Activity(), 1);
    // The masses 2 and 0.5 differ by a factor of 4, so the effective activity is 10 / 4 = 2.5 and
    // the uncertainty becomes 0.3 / 2.5 = 0.12.
    EXPECT_DOUBLE_EQ(n->dActivity(), 0.3 / 2.5);

    auto s = MeasuredTemplate(8, 1);
    const double values[] = {3, 6, 9, 12, 15, 18, 21, 24};
    for (int i = 0; i < 8; ++i)
        s->SetSpeData(i, values[i]);
    TClFw width;
    width.SetPower(0);
    width.SetCoeff({0.5});
    // Channels 2 .. 5 are smoothed, as to is exclusive. Channel 3 averages 9, 12 and 15; channels
    // 2 and 5 have a neighbour outside the range and average only two values. Channel 6 keeps its
    // 21.
    s->SmoothFWTemplate(s->EnCalibr(), width, 2, 6, 0);
    EXPECT_EQ(s->SpeData(2), (9 + 12) / 2.0);
    EXPECT_EQ(s->SpeData(3), 12);
    EXPECT_EQ(s->SpeData(5), (15 + 18) / 2.0);
    EXPECT_EQ(s->SpeData(6), 21);

    auto b = MeasuredTemplate(8, 1);
    for (int i = 0; i < 8; ++i)
        b->SetSpeData(i, 2);
    // A flat spectrum is unchanged by smoothing, which leaves only the normalization visible. The
    // four channels of the range hold 2 each, 8 in all, so 2 becomes 0.25 and the activity 10
    // becomes 1.25. Channel 1 is outside and stays.
    b->SplineAndNomalize(ctBeta, b->EnCalibr(), width, 2, 6, 2, 50);
    EXPECT_EQ(b->SpeData(3), 0.25);
    EXPECT_EQ(b->SpeData(1), 2);
    EXPECT_EQ(b->Activity(), 10.0 / 8);
}

TEST(TemplateEntry, StepsRefuseWhatTheyWouldDivideBy)
{
    struct
    {
        // Each Spoil sets one divisor to zero. The mass matters only when the correction for mass
        // is requested, hence the flag in that row.
        const char* Name;
        std::function<void(TTemplateEntry&)> Spoil;
        bool CorrectOnMass;
    } const cases[] = {
        {"background time 0", [](TTemplateEntry& t) { t.SetBackgroundTime(0); }, false},
        {"live time 0", [](TTemplateEntry& t) { t.SetLiveTime(0); }, false},
        {"activity 0", [](TTemplateEntry& t) { t.SetActivity(0); }, false},
        {"mass 0", [](TTemplateEntry& t) { t.SetMass(0); }, true},
    };
    TClEnergy target;
    Linear(target, 0, 1, 1, 15);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto t = MeasuredTemplate(16, 1);
        c.Spoil(*t);
        const std::vector<double> before = t->SpeDataArray();
        int from = 0;
        int to = 16;
        EXPECT_THROW(t->PrepareTemplate(target, from, to, c.CorrectOnMass, 1), TemplateException);
        EXPECT_THROW(t->PrepareTemplate0(target, from, to, c.CorrectOnMass, 1), TemplateException);
        EXPECT_THROW(t->PrepareTemplate2(target, from, to, c.CorrectOnMass, 1), TemplateException);
        // The checks must come before the first change to the spectrum. Otherwise a refused call
        // would leave a half-processed template, and the later calls here would start from altered
        // counts.
        EXPECT_EQ(t->SpeDataArray(), before);
    }
    TTemplateEntry empty;
    try {
        empty.CalibrateBackground();
        FAIL();
    } catch (const TemplateException& e) {
        EXPECT_STREQ(e.what(), "Invalid calibration data");
    }
}

TEST(TemplateList, FileRoundTripKeepsOrderAndKeys)
{
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath("templates.ini");
    TTemplateList list;
    // The order is not alphabetical, so a reader or writer that sorted the sections would fail.
    // The source is also what keeps the three section names apart.
    for (const char* nuclide : {"Cs-137", "Co-60", "Am-241"}) {
        auto t = MeasuredTemplate(6, 0.5);
        t->SetNuclideSourceSet("Set");
        t->SetNuclideSource(nuclide);
        t->AddNuclide("Extra", 1.23456, 0.1);
        // 45000.25 and the counts below are exact in binary and short in decimal, so they can be
        // compared for equality after the trip through text.
        t->SetDateTime(45000.25);
        for (int i = 0; i < 6; ++i)
            t->SetSpeData(i, 1.5 * i + 0.125);
        list.AddTemplate(std::move(t));
    }
    // One template is saved without background data, and it must come back empty and not filled
    // with zeros.
    list.GetTemplate(0).SetBckgDataSize(0);
    list.Save(file);

    TTemplateList read;
    read.Load(file);
    ASSERT_EQ(read.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        const TTemplateEntry& a = list.GetTemplate(i);
        const TTemplateEntry& b = read.GetTemplate(i);
        EXPECT_EQ(b.NuclideSource(), a.NuclideSource());
        EXPECT_EQ(b.SectionName(), a.SectionName());
        EXPECT_EQ(b.DateTime(), 45000.25);
        EXPECT_EQ(b.SpeDataArray(), a.SpeDataArray());
        EXPECT_EQ(b.BckgDataArray(), a.BckgDataArray());
        EXPECT_EQ(b.EnCalibr().ClEnRec().LowCoeff[1], 0.5);
        ASSERT_EQ(b.NuclidesCount(), 2);
        EXPECT_EQ(b.NuclideAt(1).Activity, 1.235); // three decimals
        // The file holds the uncertainty as a percentage, so 0.3 of 10 travels as 3 and is
        // converted back, hence the tolerance.
        EXPECT_NEAR(b.NuclideAt(0).dActivity, 0.3, 1e-12);
    }
    EXPECT_EQ(read.GetTemplate(0).BckgDataSize(), 0);
    EXPECT_THROW(read.GetTemplate(3), TemplateListException);
}

TEST(TemplateList, SaveThatFailsKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath("templates.ini");
    TTemplateList good;
    good.AddTemplate(MeasuredTemplate(4, 1));
    good.Save(file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();

    TTemplateList bad;
    // A valid template comes first, so the failure occurs only at the second one, when a writer
    // working directly on the file could already have overwritten it.
    bad.AddTemplate(MeasuredTemplate(4, 1));
    auto zero = MeasuredTemplate(4, 1);
    // An uncertainty in percent of the activity cannot be formed for an activity of 0.
    zero->AddNuclide("I-131", 0, 0);
    bad.AddTemplate(std::move(zero));
    try {
        bad.Save(file);
        FAIL();
    } catch (const EInvaldEtalonsFile& e) {
        EXPECT_STREQ(e.what(), "Activity of nuclide I-131 is zero!");
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST(TemplateList, LookupsAndCopies)
{
    TTemplateList list;
    auto a = MeasuredTemplate(4, 1);
    a->SetGeometry("Marinelli");
    list.AddTemplate(std::move(a));
    auto b = MeasuredTemplate(4, 1);
    b->SetNuclide("Co-60");
    b->AddNuclide("Co-60", 5, 0.1);
    b->SetDetector("NaI");
    list.AddTemplate(std::move(b));
    // b was made with Cs-137 first: its nuclide stays Cs-137.
    EXPECT_TRUE(list.HasNuclideTemplate("cs-137"));
    EXPECT_FALSE(list.HasNuclideTemplate("Co-60"));
    EXPECT_TRUE(list.HasTemplate("hpge-1", "MARINELLI"));
    EXPECT_FALSE(list.HasTemplate("NaI", "Marinelli"));
    // The lookup returns a pointer to the list's own first match, not to a copy.
    EXPECT_EQ(list.GetNuclideTemplate("CS-137"), &list.GetTemplate(0));
    EXPECT_EQ(list.GetNuclideTemplate("Am-241"), nullptr);

    QStringList nuclides{"CS-137"};
    list.GetNuclides(&nuclides);
    EXPECT_EQ(nuclides, QStringList{"CS-137"});

    TTemplateList selected;
    // Detector and geometry must match in the same template: HPGe-1 belongs to the first and Box
    // to the second, so nothing is selected.
    selected.FillTemplateList("HPGe-1", "Box", &list);
    EXPECT_EQ(selected.Count(), 0);
    selected.FillTemplateList("NaI", "box", &list);
    ASSERT_EQ(selected.Count(), 1);
    // A null source still clears the earlier selection.
    selected.FillTemplateList("NaI", "Box", nullptr);
    EXPECT_EQ(selected.Count(), 0);

    TTemplateList forNuclide;
    list.GetTemplatesForNuclide("Cs-137", &forNuclide);
    // Unlike FillTemplateList, this call appends: two matches taken twice make 4.
    list.GetTemplatesForNuclide("Cs-137", &forNuclide);
    EXPECT_EQ(forNuclide.Count(), 4);

    auto copy = std::make_unique<TTemplateList>(list);
    // Emptying the original first shows that the copy owns its templates.
    list.Clear();
    EXPECT_EQ(copy->Count(), 2);
    EXPECT_EQ(copy->GetTemplate(1).Detector(), "NaI");
    copy->DeleteNuclideTemplates("CS-137");
    EXPECT_EQ(copy->Count(), 0);
    EXPECT_THROW(copy->DeleteTemplate(0), EListError);
}

TEST(TemplateList, ApproximationByMass)
{
    TTemplateList list;
    for (double mass : {20.0, 10.0}) {
        auto t = std::make_unique<TTemplateEntry>(4, 4);
        t->SetMass(mass);
        t->AddNuclide("Cs-137", mass, mass / 10);
        t->SetLiveTime(mass * 100);
        for (int i = 0; i < 4; ++i) {
            t->SetSpeData(i, mass * (i + 1));
            t->SetBckgData(i, mass);
        }
        list.AddTemplate(std::move(t));
    }
    // The masses were added as 20 and 10; sorting comes first so that the interpolation finds its
    // neighbours in rising order.
    list.SortByMass();
    EXPECT_EQ(list.GetTemplate(0).Mass(), 10);

    TTemplateEntry mean(4, 4);
    // 15 is halfway, so channel 2 becomes the mean of 30 and 60. Background, activity and
    // uncertainty are averaged likewise, but the live time stays that of the lighter template,
    // 1000 and not 1500.
    list.ApproxByMass(15, mean, 0, 4);
    EXPECT_EQ(mean.Mass(), 15);
    EXPECT_EQ(mean.SpeData(2), 45);
    EXPECT_EQ(mean.BckgData(0), 15);
    EXPECT_EQ(mean.Activity(), 15);
    EXPECT_EQ(mean.dActivity(), 1.5);
    EXPECT_EQ(mean.LiveTime(), 1000);
    EXPECT_EQ(mean.Nuclide(), "Cs-137");

    TTemplateEntry below;
    // Below the lightest template nothing is extrapolated; that template is used as it stands,
    // with mass 10 and 10 * 4 = 40 counts in channel 3.
    list.ApproxByMass(5, below, 0, 4);
    EXPECT_EQ(below.Mass(), 10);
    EXPECT_EQ(below.SpeData(3), 40);

    TTemplateList single;
    single.AddTemplate(std::make_unique<TTemplateEntry>(list.GetTemplate(1)));
    TTemplateEntry one;
    // With one template there is nothing to interpolate between, so the result keeps mass 20.
    single.ApproxByMass(15, one, 0, 4);
    EXPECT_EQ(one.Mass(), 20);

    TTemplateList empty;
    try {
        empty.ApproxByMass(1, one, 0, 4);
        FAIL();
    } catch (const TemplateListException& e) {
        EXPECT_STREQ(e.what(), "Template list is empty!");
    }
}

TEST(TemplateList, PreparationOverTheList)
{
    TTemplateList list;
    list.AddTemplate(MeasuredTemplate(64, 1));
    list.AddTemplate(MeasuredTemplate(64, 2));
    TClEnergy target;
    Linear(target, 0, 1.5, 1, 60);
    int from = 0;
    int to = 0;
    // This form normalizes each template on its own channels: the activity becomes 1 while the
    // slopes 1 and 2 remain.
    list.PrepareTemplates2(target, from, to, false, 0);
    EXPECT_EQ(list.GetTemplate(0).EnCalibr().ClEnRec().LowCoeff[1], 1);
    EXPECT_EQ(list.GetTemplate(1).EnCalibr().ClEnRec().LowCoeff[1], 2);
    EXPECT_EQ(list.GetTemplate(1).Activity(), 1);

    // The move onto the common calibration is a separate, later step, which receives the range
    // left by the call above.
    list.ChangeTemplatesCalibr(target, from, to);
    EXPECT_TRUE(list.GetTemplate(1).EnCalibr().IsEqual(target));
}

} // namespace
