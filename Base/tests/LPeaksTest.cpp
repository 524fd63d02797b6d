/*
 * Checks spectrum peaks and the list that owns them: binary records, deep copies, assigned nuclide
 * lines, zone links, uncertainties, and the text table in both directions. Peaks own their lines
 * but refer to zones by plain pointer. A record therefore stores zone ids, and after loading a
 * separate fix-up step turns these back into pointers. The text table keeps less than the record:
 * it rounds values and does not restore nuclide lines.
 */
#include "LPeaks.h"
#include "LSpectrumZones.h"

#include "BinaryStream.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The index is set after construction; together with the nuclide name it decides whether a line is
// already assigned to a peak.
std::unique_ptr<TNuclideLine> Line(double energy, double yield, double dYield, int index)
{
    auto line = std::make_unique<TNuclideLine>(energy, 0.01, yield, dYield, 0, true, lnGamma);
    line->LineIndex = index;
    return line;
}

// A peak with every stored field distinct.
std::unique_ptr<TPeak> FullPeak()
{
    auto p = std::make_unique<TPeak>();
    // The value is raised before it is stored, so the fields get 2.75, 4.25, 5.75 and so on.
    // Swapped fields show up at once, and multiples of 0.25 are exact in binary, so plain equality
    // works.
    double v = 1.25;
    for (double* f : {&p->Channel,
                      &p->dChannel,
                      &p->OrgChannel,
                      &p->OrgdChannel,
                      &p->Energy,
                      &p->dEnergy,
                      &p->OrgEnergy,
                      &p->OrgdEnergy,
                      &p->LibraryEnergy,
                      &p->dLibraryEnergy,
                      &p->FWHMChannel,
                      &p->dFWHMChannel,
                      &p->OrgFWHMChannel,
                      &p->OrgdFWHMChannel,
                      &p->FWTMChannel,
                      &p->dFWTMChannel,
                      &p->FWFMChannel,
                      &p->dFWFMChannel,
                      &p->FWHM,
                      &p->dFWHM,
                      &p->OrgFWHM,
                      &p->OrgdFWHM,
                      &p->FWTM,
                      &p->dFWTM,
                      &p->FWFM,
                      &p->dFWFM,
                      &p->Area,
                      &p->dArea,
                      &p->AprioriArea,
                      &p->dAprioriArea,
                      &p->Activity,
                      &p->dActivity,
                      &p->Intensity,
                      &p->dIntensity,
                      &p->ChiSquare,
                      &p->StepValue,
                      &p->Loading,
                      &p->LibraryIntensity,
                      &p->dLibraryIntensity})
        *f = (v += 1.5);
    // This is above the signed 32-bit maximum of 2147483647, so reading the field as signed would
    // be noticed.
    p->GrossArea = 4000000000u;
    p->LeftBound = 10;
    p->RightBound = 20;
    p->PeakId = 7;
    p->PeakState = psInvalidUsed;
    p->fitPeakOptions = {fpoPosTogether, fpoFwAlone};
    p->fitIdfPeakGroup = -3;
    p->ZoneIdx = 4;
    p->LeftZoneIdx = 3;
    p->RightZoneIdx = 5;
    p->AddNuclideLine(QStringLiteral("Cs-137"), *Line(661.657, 85.1, 0.2, 0));
    // The Cyrillic letters make sure that names are not narrowed to a single-byte encoding on the
    // way.
    p->AddNuclideLine(QStringLiteral("Ба-133"), *Line(356.01, 62.05, 0.19, 3));
    // The type is set last because adding the first line takes over that line's type, which would
    // replace this one.
    p->LineType = lnXRay;
    return p;
}

// Compares stored values exactly, without tolerance. Fields left out of a record or copy, such as
// Ident, are checked by the callers.
void ExpectSameValues(const TPeak& a, const TPeak& b)
{
    // Everything is widened to double so that one vector comparison covers all fields; 32-bit
    // integers fit a double exactly.
    const auto fields = [](const TPeak& p) {
        return std::vector<double>{p.Channel,
                                   p.dChannel,
                                   p.OrgChannel,
                                   p.OrgdChannel,
                                   p.Energy,
                                   p.dEnergy,
                                   p.OrgEnergy,
                                   p.OrgdEnergy,
                                   p.LibraryEnergy,
                                   p.dLibraryEnergy,
                                   p.FWHMChannel,
                                   p.dFWHMChannel,
                                   p.OrgFWHMChannel,
                                   p.OrgdFWHMChannel,
                                   p.FWTMChannel,
                                   p.dFWTMChannel,
                                   p.FWFMChannel,
                                   p.dFWFMChannel,
                                   p.FWHM,
                                   p.dFWHM,
                                   p.OrgFWHM,
                                   p.OrgdFWHM,
                                   p.FWTM,
                                   p.dFWTM,
                                   p.FWFM,
                                   p.dFWFM,
                                   p.Area,
                                   p.dArea,
                                   p.AprioriArea,
                                   p.dAprioriArea,
                                   p.Activity,
                                   p.dActivity,
                                   p.Intensity,
                                   p.dIntensity,
                                   p.ChiSquare,
                                   p.StepValue,
                                   p.Loading,
                                   p.LibraryIntensity,
                                   p.dLibraryIntensity,
                                   double(p.GrossArea),
                                   double(p.LeftBound),
                                   double(p.RightBound),
                                   double(p.PeakId),
                                   double(p.PeakState),
                                   double(p.fitPeakOptions.ToByte()),
                                   double(p.fitIdfPeakGroup),
                                   double(p.ZoneIdx),
                                   double(p.LeftZoneIdx),
                                   double(p.RightZoneIdx),
                                   double(p.LineType)};
    };
    EXPECT_EQ(fields(a), fields(b));
    // Stops the helper when the counts differ, since the loop below indexes both peaks by the
    // count of the first.
    ASSERT_EQ(a.LinesCount(), b.LinesCount());
    for (int i = 0; i < a.LinesCount(); ++i) {
        EXPECT_EQ(a.GetNuclideLine(i).NuclideName, b.GetNuclideLine(i).NuclideName);
        EXPECT_EQ(a.GetNuclideLine(i).NuclideLine->Energy, b.GetNuclideLine(i).NuclideLine->Energy);
        EXPECT_EQ(a.GetNuclideLine(i).NuclideLine->LineIndex, b.GetNuclideLine(i).NuclideLine->LineIndex);
        // The line objects must differ although their contents agree: two peaks sharing a line
        // would break the ownership.
        EXPECT_NE(a.GetNuclideLine(i).NuclideLine, b.GetNuclideLine(i).NuclideLine);
    }
}

} // namespace

TEST(TPeak, RecordRoundTripKeepsEveryStoredFieldAndTheReadersOwnFields)
{
    // Zones are declared before the peaks so that they are destroyed after them; a peak holds
    // plain pointers to zones it does not own.
    TZonesList zones(nullptr);
    TZone* z1 = zones.AddZone(std::make_unique<TSCDZone>(0, 30));
    TZone* z2 = zones.AddZone(std::make_unique<TSCDZone>(5, 40));
    auto src = FullPeak();
    // The second zone is added first, so the ids in the record must follow the order of adding and
    // not that of the zone list.
    src->AddZone(z2);
    src->AddZone(z1);

    TMemoryStream s;
    src->SaveToStream(s);
    // Fixed part, two lines (name count, name, 135-byte line), zone count and two ids.
    EXPECT_EQ(s.Size(), 347 + 4 + (4 + 2 * 6 + 135) * 2 + 4 + 2 * 4);
    s.Seek(0);

    TPeak dst;
    // These fields are not part of the record, so loading must leave the reader's own values
    // alone.
    dst.Dovazovizi = 0.25;
    dst.dEfficiency = 3;
    dst.Ident = QStringLiteral("kept");
    dst.Duplicate = true;
    dst.LoadFromStream(s);
    // The record is consumed to the last byte, which matters when records follow one another in a
    // list.
    EXPECT_EQ(s.Position(), s.Size());
    ExpectSameValues(*src, dst);
    EXPECT_EQ(dst.Dovazovizi, 0.25);
    EXPECT_EQ(dst.dEfficiency, 3);
    EXPECT_EQ(dst.Ident, QStringLiteral("kept"));
    EXPECT_TRUE(dst.Duplicate);
    // Loading fills in ids only. The pointers stay empty until FixupZones is given the list of
    // zones.
    EXPECT_EQ(dst.XZoneId, (std::vector<std::int32_t>{z2->ZoneId(), z1->ZoneId()}));
    EXPECT_TRUE(dst.Zones().empty());

    // A record cut anywhere raises the stream's error.
    for (std::size_t cut : {std::size_t{100}, std::size_t{350}, s.Data().size() - 2}) {
        // The cuts fall in the fixed part (100), inside the line count that starts at byte 347
        // (350), and in the last zone id (two bytes short).
        TMemoryStream part(std::span<const std::byte>(s.Data().data(), cut));
        TPeak p;
        EXPECT_THROW(p.LoadFromStream(part), EStreamError) << cut;
    }
}

TEST(TPeak, CopyAndCopyToTakeDeepLinesAndKeepWhatTheyMust)
{
    TZonesList zones(nullptr);
    TZone* z = zones.AddZone(std::make_unique<TSCDZone>(0, 30));
    auto src = FullPeak();
    src->AddZone(z);
    src->Dovazovizi = 0.5;
    src->Ident = QStringLiteral("src");
    src->Duplicate = true;
    src->XZoneId = {9};

    // A new copy takes over Dovazovizi and the zones, but starts without identifier, duplicate
    // mark or pending zone ids.
    auto copy = TPeak::Copy(*src);
    ExpectSameValues(*src, *copy);
    EXPECT_EQ(copy->Dovazovizi, 0.5);
    EXPECT_EQ(copy->Zones(), src->Zones());
    EXPECT_TRUE(copy->Ident.isEmpty());
    EXPECT_FALSE(copy->Duplicate);
    EXPECT_TRUE(copy->XZoneId.empty());

    TPeak dest;
    // The line already present must disappear: CopyTo replaces the lines and does not merge them.
    dest.AddNuclideLine(QStringLiteral("K-40"), *Line(1460.8, 10.66, 0.1, 0));
    dest.Dovazovizi = 0.125;
    src->CopyTo(&dest);
    ExpectSameValues(*src, dest);
    // Unlike Copy, CopyTo leaves the target's own Dovazovizi as it was.
    EXPECT_EQ(dest.Dovazovizi, 0.125);
    EXPECT_FALSE(dest.HasNuclide(QStringLiteral("K-40")));
    // A null target is accepted and nothing happens.
    src->CopyTo(nullptr);
}

TEST(TPeak, AssignedLinesAndTheirNames)
{
    TPeak p;
    p.AddNuclideLine(QStringLiteral("Co-57"), *Line(122.06, 85.6, 0.2, 0));
    p.AddNuclideLine(QStringLiteral("Co-57"), *Line(122.06, 85.6, 0.2, 0)); // same name and index
    EXPECT_EQ(p.LinesCount(), 1);
    p.AddNuclideLine(QStringLiteral("Co-57"), *Line(136.47, 10.7, 0.1, 1));
    auto x = Line(6.4, 50, 1, 0);
    x->LineType = lnXRay;
    // The name is the beginning of "Co-57" on purpose, to show how the joined names treat it.
    p.AddNuclideLine(QStringLiteral("Co-5"), *x);
    EXPECT_EQ(p.LinesCount(), 3);
    EXPECT_EQ(p.LineType, lnGamma); // the first line decides
    // A name already contained in the text is left out, so "Co-5" is hidden by "Co-57". With
    // Duplicate set, each line contributes its name.
    EXPECT_EQ(p.NuclideNames(), QStringLiteral("Co-57"));
    p.Duplicate = true;
    EXPECT_EQ(p.NuclideNames(), QStringLiteral("Co-57;Co-57;Co-5"));
    EXPECT_TRUE(p.HasNuclide(QStringLiteral("Co-5")));
    // The name must match in full and in case.
    EXPECT_FALSE(p.HasNuclide(QStringLiteral("co-5")));

    EXPECT_THROW(p.GetNuclideLine(3), EPeakException);
    EXPECT_THROW(p.GetNuclideLine(-1), EPeakException);
    // Deleting at an index that does not exist is ignored, whereas reading there throws.
    p.DeleteNuclideLine(7);
    p.DeleteNuclideLine(0);
    EXPECT_EQ(p.LinesCount(), 2);
    EXPECT_EQ(p.LineType, lnGamma); // removing lines leaves the type
}

TEST(TPeak, ZonesDecideValidityAndTheFittingZoneReference)
{
    TZonesList zones(nullptr);
    TZone* a = zones.AddZone(std::make_unique<TSCDZone>(0, 10));
    TZone* b = zones.AddZone(std::make_unique<TSCDZone>(20, 30));
    TPeak p;
    // Starting as invalid shows that adding a zone is what makes the peak valid.
    p.PeakState = psInvalid;
    EXPECT_EQ(p.AddZone(nullptr), -1);
    EXPECT_EQ(p.AddZone(a), 0);
    EXPECT_EQ(p.PeakState, psValid);
    EXPECT_EQ(p.AddZone(b), 1);
    // A zone already linked is not added again; its present position is returned.
    EXPECT_EQ(p.AddZone(a), 0);
    p.ZoneIdx = b->ZoneId();
    p.DeleteZone(a);
    // Removing another zone leaves the fitting reference alone. It becomes -1 only when the zone
    // it names is removed.
    EXPECT_EQ(p.ZoneIdx, b->ZoneId());
    p.DeleteZone(b);
    EXPECT_EQ(p.ZoneIdx, -1);
    // With its last zone gone the peak is invalid again.
    EXPECT_EQ(p.PeakState, psInvalid);
}

TEST(TPeak, ErrorsFollowTheRelativeAreaUncertainty)
{
    struct Case
    {
        double area, dArea, r;
    };
    // r equals dArea / (|Area| + 1): for an area of 99 or -99 this is 10 / 100 = 0.1. With area 0
    // the quotient would be 5, but the result is 1, so an uncertainty does not exceed its width.
    for (const Case c : {Case{0, 5, 1.0}, Case{99, 10, 0.1}, Case{-99, 10, 0.1}}) {
        TPeak p;
        p.Area = c.area;
        p.dArea = c.dArea;
        p.FWHMChannel = 4;
        p.FWHM = 2;
        p.FWTMChannel = 8;
        p.FWFMChannel = 10;
        p.FWTM = 4;
        p.FWFM = 5;
        p.SetErrors();
        // Positions are uncertain by half the width times r, that is 4 / 2 * r here, while the
        // widths below use the full width times r.
        EXPECT_DOUBLE_EQ(p.dChannel, 2 * c.r);
        EXPECT_DOUBLE_EQ(p.OrgdChannel, 2 * c.r);
        EXPECT_DOUBLE_EQ(p.dEnergy, 1 * c.r);
        EXPECT_DOUBLE_EQ(p.dFWHMChannel, 4 * c.r);
        EXPECT_DOUBLE_EQ(p.OrgdFWHMChannel, 4 * c.r);
        EXPECT_DOUBLE_EQ(p.dFWTMChannel, 8 * c.r);
        EXPECT_DOUBLE_EQ(p.dFWFMChannel, 10 * c.r);
        EXPECT_DOUBLE_EQ(p.dFWHM, 2 * c.r);
        EXPECT_DOUBLE_EQ(p.OrgdFWHM, 2 * c.r);
        EXPECT_DOUBLE_EQ(p.dFWTM, 4 * c.r);
        EXPECT_DOUBLE_EQ(p.dFWFM, 5 * c.r);
    }
}

TEST(TPeak, TenthAndFiftiethWidthsOfAGaussian)
{
    // A Gaussian of sigma 4 channels over a flat background of 50 counts, centred on channel 100.
    TDWordArray data{};
    // With sigma 4 the width at a tenth of the height is 8 * sqrt(2 ln 10), about 17.2 channels,
    // and at a fiftieth about 22.4.
    const double sigma = 4;
    for (int i = 0; i < 200; ++i)
        data[i] = static_cast<std::uint32_t>(
            std::lround(50 + 100000 * std::exp(-0.5 * std::pow((i - 100) / sigma, 2))));
    TPeak p;
    // The bounds lie 7.5 sigma from the centre, where the counts are practically the flat 50 of
    // the background.
    p.LeftBound = 70;
    p.RightBound = 130;
    p.FWHM = 1.5;
    p.Channel = 101;
    ASSERT_TRUE(p.CalcTensAndFifth(data));
    EXPECT_NEAR(p.FWTMChannel, 2 * sigma * std::sqrt(2 * std::log(10.0)), 0.1);
    EXPECT_NEAR(p.FWFMChannel, 2 * sigma * std::sqrt(2 * std::log(50.0)), 0.1);
    EXPECT_GT(p.dFWTMChannel, 0);
    EXPECT_LT(p.dFWTMChannel, 0.1);
    // The calculation must not disturb the half width or the position set beforehand.
    EXPECT_EQ(p.FWHM, 1.5);
    EXPECT_EQ(p.Channel, 101);

    // Regions with no defined result leave the peak unchanged.
    struct Region
    {
        int left, right;
    };
    for (const Region r :
         {Region{100, 130}, Region{70, 100}, Region{99, 100}, Region{-1, 130}, Region{70, 40000}}) {
        // The first two regions start or end at the maximum and so lack one slope; the third has
        // no channel between its bounds.
        TPeak q;
        q.LeftBound = r.left;
        q.RightBound = r.right;
        // The preset 3 reveals whether a failed calculation wrote a result anyway.
        q.FWTMChannel = 3;
        EXPECT_FALSE(q.CalcTensAndFifth(data)) << r.left << ".." << r.right;
        EXPECT_EQ(q.FWTMChannel, 3);
    }
}

TEST(TPeak, TextForms)
{
    TPeak p(100.5, 0.25, 661.657, 4, 1.5, 0.1, 1234, 15, 95, 106, 3);
    // The gross area is chosen so that its root, 20, exceeds the given uncertainty of 15 and the
    // lower limit takes effect.
    p.GrossArea = 400;
    p.ChiSquare = 4;
    // The area uncertainty (one standard deviation, at least sqrt(GrossArea) = 20) is written at
    // 1.96 standard deviations, as the files hold it.
    EXPECT_EQ(p.AsString(1, false, sfList, {sfodArea}), QStringLiteral("             39"));
    // The flag doubles the uncertainty before rounding: 78.4 becomes 78.
    EXPECT_EQ(p.AsString(1, true, sfList, {sfodArea}), QStringLiteral("             78"));
    // A column that is empty before the first non-empty one adds nothing; after it, a tab.
    EXPECT_EQ(p.AsString(1, false, sfList, {sfoNuclides, sfoStep}), QStringLiteral("0"));
    // Columns come in a fixed order, not as listed in the braces: the peak number is first, and
    // the two empty intensity columns add a tab each.
    EXPECT_EQ(p.AsString(1, false, sfList, {sfoIntencity, sfoPeakId, sfodIntencity}),
              QStringLiteral("3\t\t"));
    // With neither a library energy nor a line, the column falls back to the measured energy; once
    // a line is assigned, that line's energy is used.
    EXPECT_EQ(p.AsString(1, false, sfList, {sfoLibraryEnergy, sfoLeftBound, sfoRightBound}),
              QStringLiteral("661.657\t95\t106"));
    EXPECT_EQ(
        p.AsString(1, false, sfFullList, {}),
        QStringLiteral("100.500\t0.250 \t661.657\t0.000 \t1.500\t0.100\t           1234\t             39"
                       "\t4.000\t              0\t              0\t\t\t"));
    // This format writes the width of 1.5 as 1500, and its area uncertainty has no lower limit: 15
    // * 1.96 = 29.4 gives 29.
    EXPECT_EQ(p.AsString(1, false, sfBSI, {}),
              QStringLiteral("100.500  +/-(0.250)\t661.657  +/-(0.000)\t4.000  +/-(0.000)\t1500 +/-(100)"
                             "\t0 +/-(0)\t0.000 \t1234 +/-(29)"));
    // A format value outside the known ones gives an empty text, not an error.
    EXPECT_EQ(p.AsString(1, false, TStringFormat(9), {}), QString());

    p.AddNuclideLine(QStringLiteral("Cs-137"), *Line(661.66, 85.1, 0.2, 0));
    EXPECT_EQ(p.AsString(1, false, sfList, {sfoLibraryEnergy}), QStringLiteral("661.660"));
    p.LibraryEnergy = 661.657;
    EXPECT_EQ(p.AsString(1, false, sfList, {sfoEnergy}), QStringLiteral("661.657"));
    // As long as the peak has no intensity of its own, the assigned line provides both numbers.
    EXPECT_EQ(p.AsString(1, false, sfList, {sfoNuclides, sfoIntencity, sfodIntencity}),
              QStringLiteral("Cs-137\t85.1\t0.2"));
    // The peak's own intensity now wins, while its unset uncertainty still comes from the line.
    p.Intensity = 80;
    EXPECT_EQ(
        p.AsString(1, false, sfListIntens, {}),
        QStringLiteral("100.500\t661.657\t1.500\t           1234\t             39\t4.000\tCs-137\t80\t0.2"));

    // An invalid peak keeps channel and energy; the other columns become dashes.
    p.PeakState = psInvalid;
    EXPECT_EQ(p.AsString(1, false, sfFullList, {}), QStringLiteral("100.500\t661.657\t-\t-\t-\t-\t-\t-\t-"));
}

TEST(TPeaksList, PeakTableRoundTripsEveryWrittenColumn)
{
    TPeaksList list;
    // Without lines: empty nuclide and intensity columns.
    auto a = std::make_unique<TPeak>(100.5, 0.125, 661.657, 4, 1.5, 0.25, 1234, 40, 95, 106, 1);
    a->Activity = 5678;
    a->dActivity = 90;
    a->ChiSquare = 1.25;
    // With a line and an explicit intensity.
    auto b = std::make_unique<TPeak>(200.25, 0.5, 1173.228, 5, 2, 0.5, 999, 31, 190, 210, 2);
    b->AddNuclideLine(QStringLiteral("Co-60"), *Line(1173.228, 99.85, 0.03, 0));
    b->Activity = 321;
    b->dActivity = 12;
    b->Intensity = 99.5;
    b->dIntensity = 0.25;
    // Left out of the table: invalid, or without area.
    auto c = std::make_unique<TPeak>(300, 0, 1500, 5, 2, 0, 500, 20, 290, 310, 3);
    c->PeakState = psInvalid;
    auto d = std::make_unique<TPeak>(400, 0, 2000, 5, 2, 0, 0, 0, 390, 410, 4);
    list.Add(std::move(a));
    list.Add(std::move(b));
    list.Add(std::move(c));
    list.Add(std::move(d));
    EXPECT_EQ(list.ValidCount(), 2);

    const QString table = list.AsString(1, false);
    // The line break separates rows and does not end the last one, so two rows contain a single
    // break.
    EXPECT_EQ(table.count(QStringLiteral("\r\n")), 1);
    TPeaksList back;
    back.FromString(table);
    ASSERT_EQ(back.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        const TPeak& w = *list.Peak(i);
        const TPeak& r = *back.Peak(i);
        EXPECT_DOUBLE_EQ(r.Channel, w.Channel) << i;
        EXPECT_DOUBLE_EQ(r.dChannel, w.dChannel) << i;
        EXPECT_DOUBLE_EQ(r.Energy, w.Energy) << i;
        EXPECT_DOUBLE_EQ(r.dEnergy, w.dEnergy) << i;
        EXPECT_DOUBLE_EQ(r.FWHM, w.FWHM) << i;
        EXPECT_DOUBLE_EQ(r.dFWHM, w.dFWHM) << i;
        EXPECT_DOUBLE_EQ(r.Area, w.Area) << i;
        // The table holds the area uncertainty at 1.96 standard deviations, rounded to a count.
        EXPECT_NEAR(r.dArea, w.dArea, 0.5 / kStoredAreaCoverage) << i;
        EXPECT_DOUBLE_EQ(r.ChiSquare, w.ChiSquare) << i;
        EXPECT_DOUBLE_EQ(r.Activity, w.Activity) << i;
        EXPECT_DOUBLE_EQ(r.dActivity, w.dActivity) << i;
        EXPECT_DOUBLE_EQ(r.Intensity, w.Intensity) << i;
        EXPECT_DOUBLE_EQ(r.dIntensity, w.dIntensity) << i;
        EXPECT_EQ(r.PeakState, psValid);
        // The names in the table are not turned back into lines, because the line data is not
        // there.
        EXPECT_EQ(r.LinesCount(), 0);
    }
}

TEST(TPeaksList, OtherTablesReadByWordCount)
{
    struct Case
    {
        const char* line;
        std::vector<double> expect; // Channel, dChannel, Energy, FWHM, Area, dArea, Chi, Act, dAct, I, dI;
                                    // the tables hold dArea at 1.96 standard deviations
    };
    const double k = kStoredAreaCoverage;
    // The number of words selects the layout. Empty words do not count, so the second row has
    // nine, and a comma serves as decimal point. Six words lack the uncertainties of channel,
    // energy and width. With 11 words the last one is the intensity; 13 add the activity pair.
    // Fifteen match no layout and leave a peak of zeros, and a word that is not a number reads as
    // 0.
    const Case cases[] = {
        {"10\t20\t1.5\t100\t10\t0.9", {10, 0, 20, 1.5, 100, 10 / k, 0.9, 0, 0, 0, 0}},
        {"10\t\t0,5\t20\t0.1\t1.5\t0.2\t100\t10\t0.9", {10, 0.5, 20, 1.5, 100, 10 / k, 0.9, 0, 0, 0, 0}},
        {"10\t0.5\t20\t0.1\t1.5\t0.2\t100\t10\t0.9\t7\t8", {10, 0.5, 20, 1.5, 100, 10 / k, 0.9, 0, 0, 8, 0}},
        {"1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\t13", {1, 2, 3, 5, 7, 8 / k, 9, 10, 11, 13, 0}},
        {"1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\t13\t14\t15", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"x\t2\t3", {0, 0, 2, 3, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        TPeaksList list;
        // The extra line contains only tabs and must not create a second peak.
        list.FromString(QString::fromLatin1(c.line) + QStringLiteral("\n\t\t\r\n"));
        ASSERT_EQ(list.Count(), 1) << c.line;
        const TPeak& p = *list.Peak(0);
        EXPECT_EQ((std::vector<double>{p.Channel, p.dChannel, p.Energy, p.FWHM, p.Area, p.dArea, p.ChiSquare,
                                       p.Activity, p.dActivity, p.Intensity, p.dIntensity}),
                  c.expect)
            << c.line;
    }
}

TEST(TPeaksList, IdentifiersSearchesAndPositions)
{
    TPeaksList list;
    // Takes channel, energy, area and peak number, the values that the searches below work with.
    const auto add = [&](double ch, double en, double area, int id) {
        return list.Add(std::make_unique<TPeak>(ch, 0, en, 4, 1.5, 0, area, 0, 0, 0, id));
    };
    add(100, 500, 10, 3);
    add(200, 600, 30, 7);
    add(300, 700, 30, 5);
    // The number 7 is used twice on purpose, and this peak is out of channel order.
    add(150, 550, 20, 7);
    // The next free number is one above the highest in use, 7 + 1, not the count of peaks.
    EXPECT_EQ(list.CreatePeakIndex(), 8);
    // A search by number returns the first match, while deletion further down removes the last.
    EXPECT_EQ(list.IByIndex(7), 1);
    EXPECT_EQ(list.GetPeakByIndex(7), list.Peak(1));
    EXPECT_EQ(list.Peak(4), nullptr);
    EXPECT_EQ(list.Peak(-1), nullptr);
    EXPECT_EQ(list.NearestPeak(125), 0); // 100 and 150 equally far: the earlier
    EXPECT_EQ(list.NearestPeak(290), 2);
    // The range is 590 to 710, so the peaks at 600 and 700 compete and the one at 550 is outside.
    EXPECT_EQ(list.StrongestInRange(650, 60), 1); // equal areas: the first stays
    EXPECT_EQ(list.StrongestInRange(5000, 1), -1);
    EXPECT_EQ(list.FindPeakByEnergy(601, 2), 1);
    EXPECT_EQ(list.FindPeakByEnergy(601, 0.5), -1);

    list.DeleteByPeakIndex(7); // the later of the two
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Peak(1)->Channel, 200);
    // Changing a position that does not exist throws, although reading there gives a null pointer.
    EXPECT_THROW(list.Delete(3), EListError);
    EXPECT_THROW(list.SetPeak(3, TPeak()), EListError);

    TPeak replacement(111, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9);
    TPeak* kept = list.Peak(0);
    list.SetPeak(0, replacement);
    // SetPeak copies the values into the existing object, so pointers to that peak stay valid.
    EXPECT_EQ(list.Peak(0), kept);
    EXPECT_EQ(kept->Channel, 111);

    list.SortByChannel();
    EXPECT_EQ(list.Peak(0)->Channel, 111);
    EXPECT_EQ(list.Peak(2)->Channel, 300);

    TPeaksList empty;
    // Numbering starts at 1 in an empty list.
    EXPECT_EQ(empty.CreatePeakIndex(), 1);
    EXPECT_EQ(empty.NearestPeak(1), -1);
}

TEST(TPeaksList, NuclideLookupsAndClearing)
{
    TPeaksList list;
    auto a = std::make_unique<TPeak>();
    a->AddNuclideLine(QStringLiteral("Co-57"), *Line(122.06, 85.6, 0.2, 0));
    auto b = std::make_unique<TPeak>();
    b->Energy = 300;
    b->AddNuclideLine(QStringLiteral("Co-5"), *Line(136.47, 10.7, 0.1, 4));
    b->AddNuclideLine(QStringLiteral("Am-241"), *Line(59.54, 35.9, 0.4, 0));
    auto c = std::make_unique<TPeak>();
    c->Energy = 300.2;
    list.Add(std::move(a));
    list.Add(std::move(b));
    list.Add(std::move(c));

    // "Co-5" is missing because the text already contains it within "Co-57". Unlike the names of a
    // single peak, this text ends with a semicolon.
    EXPECT_EQ(list.NuclideNames(), QStringLiteral("Co-57;Am-241;"));
    // Name lookups ignore case. The energy may differ slightly: 0.0004 is accepted, 0.001 is not.
    EXPECT_EQ(list.FindPeakByNuclideLine(QStringLiteral("am-241"), 59.5404), 1);
    EXPECT_EQ(list.FindPeakByNuclideLine(QStringLiteral("Am-241"), 59.541), -1);
    EXPECT_EQ(list.FindPeakNumberByLineIndex(QStringLiteral("CO-5"), 4), 1);
    // The peak at exactly 300 already has lines, so the unidentified one at 300.2 is returned.
    EXPECT_EQ(list.FindUnidentifiedPeakByEnergy(300, 1), 2);
    EXPECT_TRUE(list.AtLeastOneID());

    list.ClearNuclides(QStringLiteral("am-241")); // exact names only
    EXPECT_EQ(list.Peak(1)->LinesCount(), 2);
    list.ClearNuclides(QStringLiteral("Am-241"));
    EXPECT_EQ(list.Peak(1)->LinesCount(), 1);
    // Without a name, the lines of all peaks are removed.
    list.ClearNuclides();
    EXPECT_FALSE(list.AtLeastOneID());
}

TEST(TPeaksList, RecordsAndZoneLinks)
{
    TZonesList zones(nullptr);
    TZone* z = zones.AddZone(std::make_unique<TSCDZone>(0, 50));
    TPeaksList list;
    auto p = FullPeak();
    p->PeakState = psValid;
    p->AddZone(z);
    list.Add(std::move(p));
    list.Add(std::make_unique<TPeak>(12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2));

    TMemoryStream s;
    list.SaveToStream(s);
    s.Seek(0);
    TPeaksList back;
    // A peak is placed in the target first, to show that loading replaces the contents.
    back.Add(std::make_unique<TPeak>());
    back.LoadFromStream(s);
    ASSERT_EQ(back.Count(), 2);
    ExpectSameValues(*list.Peak(0), *back.Peak(0));
    EXPECT_TRUE(back.Peak(0)->Zones().empty());
    // Without zones the fix-up does nothing and keeps the ids, so the later call with a list can
    // still resolve them.
    back.FixupZones(nullptr);
    EXPECT_TRUE(back.Peak(0)->Zones().empty());
    back.FixupZones(&zones);
    EXPECT_EQ(back.Peak(0)->Zones(), std::vector<TZone*>{z});

    // Counts of 0 or below read as an empty list and consume only the count.
    for (std::int32_t n : {0, -5}) {
        TMemoryStream e;
        e.WriteInt32(n);
        // This extra number must stay unread; the position of 4 shows that only the count was
        // taken.
        e.WriteInt32(77);
        e.Seek(0);
        back.LoadFromStream(e);
        EXPECT_EQ(back.Count(), 0);
        EXPECT_EQ(e.Position(), 4);
    }
    // A count beyond the bytes that remain is refused before anything is allocated.
    TMemoryStream huge;
    // The count claims 1073741824 peaks with no data behind it.
    huge.WriteInt32(1 << 30);
    huge.Seek(0);
    EXPECT_THROW(back.LoadFromStream(huge), EStreamError);
}
