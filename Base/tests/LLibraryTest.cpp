/*
 * Exercises libraries, nuclides and lines in memory: lookup, change marks and events, filters,
 * copies, sorting, and the activity and area sums. The Nuclide and TypedLine helpers build small
 * objects, and ownership passes to the library or nuclide they are added to, so tests reach them
 * again through lookups. A line's position in its nuclide and its LineIndex are separate things,
 * and several tests depend on that difference. Names are compared without regard to case in
 * lookups and name lists, while the change marks distinguish the spelling of "Unidentified".
 */
#include "LLibrary.h"

#include "TestLibraries.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Gives each line a library intensity of 10 with uncertainty 1 and type gamma. Working values such
// as Area and Yeld are not set here, so tests that calculate with them must fill them in.
std::unique_ptr<TLibNuclide> Nuclide(const char* name, std::initializer_list<double> energies = {})
{
    auto n =
        std::make_unique<TLibNuclide>(QString::fromUtf8(name), 1.0, THalfLifeType::hlDay, 0.0, TNucType());
    for (double e : energies)
        n->AddLine(std::make_unique<TNuclideLine>(e, 0.0, 10.0, 1.0, 0.0, true, TLineType::lnGamma));
    return n;
}

std::unique_ptr<TNuclideLine> TypedLine(double energy, TLineType type)
{
    return std::make_unique<TNuclideLine>(energy, 0.0, 1.0, 0.1, 0.0, true, type);
}

TEST(LLibrary, LookupByNameIgnoresCaseAndTakesTheLastOfEqualNames)
{
    TLibrary lib;
    lib.AddNuclide(Nuclide("Cs-137", {661.657}));
    lib.AddNuclide(Nuclide("Co-60"));
    lib.AddNuclide(Nuclide("CS-137", {32.194}));
    // Indexes 0 and 2 both match when case is ignored, and the later one wins. A nuclide added
    // under an existing name thus hides the earlier one from lookups by name, though not from
    // access by index.
    EXPECT_EQ(lib.GetNuclide("cs-137"), lib.GetNuclideByIdx(2));
    EXPECT_EQ(lib.GetNuclideIdx("cS-137"), 2);
    EXPECT_TRUE(lib.HasNuclide("co-60"));
    EXPECT_EQ(lib.GetNuclide("Am-241"), nullptr);
    EXPECT_EQ(lib.GetNuclideIdx("Am-241"), -1);
    EXPECT_EQ(lib.GetNuclideByIdx(3), nullptr);
    EXPECT_EQ(lib.GetNuclideByIdx(-1), nullptr);
}

TEST(LLibrary, ChangeMarksAndEventsOfNuclidesAndLines)
{
    TLibrary lib;
    int events = 0;
    TLibNuclide* lastNuclide = nullptr;
    TNuclideLine* lastLine = nullptr;
    // The handler gets the nuclide or the line that changed. For an added line the nuclide
    // argument is null, so a handler must test both pointers before using them.
    lib.OnLibraryChange = [&](TLibrary&, TLibNuclide* n, TNuclideLine* l) {
        ++events;
        lastNuclide = n;
        lastLine = l;
    };

    // The pseudo-nuclides of an analysis do not count as changes, in their exact spelling only.
    lib.AddNuclide(Nuclide("Unidentified"));
    EXPECT_EQ(events, 1);
    EXPECT_FALSE(lib.Changes.Contains(TLibraryChange::lcAddNuclide));
    lib.AddNuclide(Nuclide("unidentified"));
    EXPECT_TRUE(lib.Changes.Contains(TLibraryChange::lcAddNuclide));

    // Clears the marks left by the first two additions, so that the checks below see the marks of
    // the following steps.
    lib.Changes = {};
    lib.AddNuclide(Nuclide("Cs-137", {661.657}));
    TLibNuclide& cs = *lib.GetNuclide("Cs-137");
    cs.AddLine(TypedLine(32.194, TLineType::lnXRay));
    EXPECT_TRUE(lib.Changes.Contains(TLibraryChange::lcAddLine));
    EXPECT_EQ(lastLine, &cs.GetNucLine(1));
    EXPECT_EQ(lastNuclide, nullptr);
    EXPECT_FALSE(lib.Changes.Contains(TLibraryChange::lcDeleteLine));
    cs.DeleteLine(0);
    EXPECT_TRUE(lib.Changes.Contains(TLibraryChange::lcDeleteLine));
    EXPECT_EQ(cs.LineCount(), 1);

    const int before = events;
    lib.DelNuclide(99); // ignored
    EXPECT_EQ(events, before);
    // Index 0 is still "Unidentified": its removal leaves a mark although its addition did not. Of
    // the three nuclides, "unidentified" and Cs-137 remain.
    lib.DelNuclide(0);
    EXPECT_TRUE(lib.Changes.Contains(TLibraryChange::lcDeleteNuclide));
    EXPECT_EQ(events, before + 1);
    EXPECT_EQ(lib.NucCount(), 2);
}

TEST(LLibrary, FilterByNamesKeepsEveryNuclideWhoseNameOccursInTheText)
{
    TLibrary lib;
    for (const char* name : {"Am-241", "Co-6", "Cs-137", "Eu-152", "Co-60", "Y-88"})
        lib.AddNuclide(Nuclide(name));
    // The test is whether the nuclide's name occurs anywhere in the text, not whether it equals a
    // list entry. "Co-6" therefore survives as a part of "Co-60". An empty text means no filter,
    // not an empty result.
    lib.FilterLibrary(QStringLiteral("Cs-137,Co-60"));
    EXPECT_EQ(lib.NuclideNames(), (QStringList{"Co-6", "Cs-137", "Co-60"}));
    lib.FilterLibrary(QString());
    EXPECT_EQ(lib.NucCount(), 3);
}

TEST(LLibrary, FilterByEnergyKeepsBoundsAndDropsNuclidesLeftWithoutLines)
{
    TLibrary lib;
    lib.AddNuclide(Nuclide("A", {49.999, 50.0, 3000.0, 3000.001}));
    lib.AddNuclide(Nuclide("B", {20.0, 3500.0}));
    lib.AddNuclide(Nuclide("C", {661.657}));
    // Both bounds belong to the range: A keeps 50.0 and 3000.0 and loses 49.999 and 3000.001. B
    // has both lines outside and disappears with them.
    lib.FilterLibrary(50.0, 3000.0);
    ASSERT_EQ(lib.NuclideNames(), (QStringList{"A", "C"}));
    const TLibNuclide& a = *lib.GetNuclide("A");
    ASSERT_EQ(a.LineCount(), 2);
    EXPECT_EQ(a.GetNucLine(0).Energy, 50.0);
    EXPECT_EQ(a.GetNucLine(1).Energy, 3000.0);
}

TEST(LLibrary, LineIndexStaysTheLinesOwnNumberAfterDeletions)
{
    auto n = Nuclide("Eu-152", {121.7817, 244.6974, 344.2785});
    n->DeleteLine(0);
    // After the deletion the 344 keV line sits at position 1 but still reports its number 2. The
    // result must therefore not be passed to GetNucLine as a position. The energy has to agree
    // closely: an offset of 2e-5 already finds nothing.
    EXPECT_EQ(n->LineIdxByEnergy(344.2785), 2);
    EXPECT_EQ(n->LineIdxByEnergy(344.2785 + 2e-5), -1);
    // The distance is 0.2785 keV, inside a window of 0.3 and outside one of 0.2. This lookup
    // returns the line itself, so its number plays no part.
    EXPECT_EQ(n->LineByEnergy(344.0, 0.3), &n->GetNucLine(1));
    EXPECT_EQ(n->LineByEnergy(344.0, 0.2), nullptr);
    // A line added after the deletion is numbered by its position.
    n->AddLine(TypedLine(778.9045, TLineType::lnGamma));
    // The new line takes number 2, which the 344 keV line already carries. Once lines have been
    // deleted, LineIndex no longer identifies a line uniquely.
    EXPECT_EQ(n->GetNucLine(2).LineIndex, 2);
}

TEST(LLibrary, BadLineIndexAndBadCopyRaise)
{
    auto n = Nuclide("Co-60", {1173.228});
    try {
        n->GetNucLine(3);
        FAIL() << "no exception";
    } catch (const ENuclideError& e) {
        EXPECT_STREQ(e.what(), "Invalid line index - 3 nuclide - Co-60 linescount - 1");
    }
    EXPECT_THROW(n->GetNucLine(-1), ENuclideError);
    try {
        n->CopyFrom(nullptr);
        FAIL() << "no exception";
    } catch (const ENuclideError& e) {
        EXPECT_STREQ(e.what(), "Invalid copy constructor parameters!");
    }
}

TEST(LLibrary, HalfLifeInSecondsScalesEveryTimeUnit)
{
    struct Case
    {
        double Value;
        THalfLifeType Unit;
        double Seconds;
    };
    // The year counts 365.25 days, 365.25 * 86400 = 31557600 seconds. A stable nuclide has no
    // factor, so its stored value comes back unchanged.
    const Case cases[] = {
        {7, THalfLifeType::hlSecond, 7},      {2, THalfLifeType::hlMinute, 120},
        {2, THalfLifeType::hlHour, 7200},     {2, THalfLifeType::hlDay, 2 * 86400},
        {1, THalfLifeType::hlYear, 31557600}, {5, THalfLifeType::hlMSecond, 5e-3},
        {5, THalfLifeType::hlUSecond, 5e-6},  {5, THalfLifeType::hlNSecond, 5e-9},
        {5, THalfLifeType::hlPSecond, 5e-12}, {3, THalfLifeType::hlStable, 3},
    };
    for (const Case& c : cases) {
        TLibNuclide n(QStringLiteral("X-1"), c.Value, c.Unit, 0, TNucType());
        EXPECT_DOUBLE_EQ(n.HalfLifeInSeconds(), c.Seconds) << static_cast<int>(c.Unit);
    }
}

TEST(LLibrary, HalfLifeAsStringByLanguageAndMagnitude)
{
    TLibNuclide cs(QStringLiteral("Cs-137"), 30.17, THalfLifeType::hlYear, 0, TNucType());
    EXPECT_EQ(cs.HalfLifeAsString("Russian"), QStringLiteral("30.17 (лет)"));
    EXPECT_EQ(cs.HalfLifeAsString("English"), QStringLiteral("30.17 (year)"));
    // A language other than Russian falls back to the English unit words.
    EXPECT_EQ(cs.HalfLifeAsString("German"), QStringLiteral("30.17 (year)"));
    TLibNuclide longLived(QStringLiteral("X-1"), 12345, THalfLifeType::hlYear, 0, TNucType());
    // 12345 is too large for plain decimals, so it is shown with two significant digits and padded
    // on the left to eleven characters.
    EXPECT_EQ(longLived.HalfLifeAsString("English"), QStringLiteral("    1.2E+04 (year)"));
    TLibNuclide fast(QStringLiteral("X-2"), 3.5, THalfLifeType::hlMSecond, 0, TNucType());
    EXPECT_EQ(fast.HalfLifeAsString("Russian"), QStringLiteral("3.5 (мсек)"));
}

TEST(LLibrary, KindsMassAndVirtualNames)
{
    TNucType types;
    types.Include(TNucTypes::ntNatural);
    types.Include(TNucTypes::ntBackground);
    TLibNuclide natural(QStringLiteral("Ba-137M"), 2.552, THalfLifeType::hlMinute, 0, types);
    // Two kinds are included but the count is 1, so NucTypeCount is not simply the size of the
    // set. "Unidentified" below has an empty set and still counts 5.
    EXPECT_EQ(natural.NucTypeCount(), 1);
    // The mass is the number in the name; the trailing M does not disturb it, and a name without
    // digits gives 0.
    EXPECT_EQ(natural.AtomicMass(), 137);
    EXPECT_FALSE(natural.Auxiliary());
    EXPECT_TRUE(natural.Available());
    EXPECT_DOUBLE_EQ(natural.NaturalConcentration, 1.0);

    TLibNuclide unidentified(QStringLiteral("Unidentified"), 0, THalfLifeType::hlSecond, 0, TNucType());
    EXPECT_EQ(unidentified.NucTypeCount(), 5);
    EXPECT_EQ(unidentified.AtomicMass(), 0);
    EXPECT_TRUE(unidentified.VirtualNuclide());
    EXPECT_TRUE(IsVirtualNuclideName("xesc"));
    EXPECT_FALSE(IsVirtualNuclideName("Cs-137"));
}

TEST(LLibrary, NuclidesFromUnidentifiedMovesComptonAndBackscatterLines)
{
    TLibrary lib;
    auto unidentified = Nuclide("Unidentified");
    unidentified->AddLine(TypedLine(477.3, TLineType::lnCompton));
    unidentified->AddLine(TypedLine(210.0, TLineType::lnBackScattering));
    unidentified->AddLine(TypedLine(963.4, TLineType::lnCompton));
    unidentified->AddLine(TypedLine(185.0, TLineType::lnBackScattering));
    // The areas become 100, 200, 300 and 400 in order of addition. They have to be set before the
    // move below, which leaves the local pointer empty.
    for (int i = 0; i < unidentified->LineCount(); ++i)
        unidentified->GetNucLine(i).Area = 100.0 * (i + 1);
    lib.AddNuclide(std::move(unidentified));
    lib.AddNuclide(Nuclide("Cs-137", {661.657}));

    lib.NulidesFromUnidentified();
    // The new nuclides go to the end, and "Unidentified" is gone because all four of its lines
    // were moved.
    ASSERT_EQ(lib.NuclideNames(), (QStringList{"Cs-137", "Compton", "BackScattering"}));
    const TLibNuclide& compton = *lib.GetNuclide("Compton");
    ASSERT_EQ(compton.LineCount(), 2);
    EXPECT_EQ(compton.GetNucLine(0).Energy, 963.4); // reverse order of "Unidentified"
    EXPECT_EQ(compton.GetNucLine(1).Energy, 477.3);
    // The area of the new nuclide is the sum over its lines: 300 for 963.4 keV plus 100 for 477.3
    // keV.
    EXPECT_EQ(compton.Area, 400.0);
    EXPECT_EQ(compton.IdentificationState, TIdentificationState::isUnidentified);
    const TLibNuclide& back = *lib.GetNuclide("BackScattering");
    ASSERT_EQ(back.LineCount(), 2);
    EXPECT_EQ(back.GetNucLine(0).Energy, 185.0); // sorted by energy
    EXPECT_EQ(back.GetNucLine(1).Energy, 210.0);

    // Only gamma lines: nothing moves.
    TLibrary gammaOnly;
    gammaOnly.AddNuclide(Nuclide("Unidentified", {100.0, 200.0}));
    gammaOnly.NulidesFromUnidentified();
    ASSERT_EQ(gammaOnly.NuclideNames(), QStringList{"Unidentified"});
    EXPECT_EQ(gammaOnly.GetNuclideByIdx(0)->LineCount(), 2);
    EXPECT_TRUE(gammaOnly.HasUnidentified());
}

TEST(LLibrary, SummedActivityLeavesOutNuclidesAtOrAboveTheErrorLevel)
{
    TLibrary lib;
    // The relative errors are 20, 10 and 5 percent. With a level of 20 the first nuclide is left
    // out, since reaching the level is enough: the sum is 50 + 20 = 70 and its error sqrt(25 + 1).
    const std::pair<double, double> activities[] = {{10, 2}, {50, 5}, {20, 1}};
    for (auto [a, da] : activities) {
        auto n = Nuclide("X");
        n->Activity = a;
        n->dActivity = da;
        lib.AddNuclide(std::move(n));
    }
    double sum = 0, dSum = 0;
    lib.CalcSummActivity(20, sum, dSum);
    EXPECT_DOUBLE_EQ(sum, 70);
    EXPECT_DOUBLE_EQ(dSum, std::sqrt(26.0));
}

TEST(LLibrary, ActivityFromAreasAndWorkingIntensities)
{
    auto n = Nuclide("Co-60");
    n->RecalcActivity(); // no lines: zero activity, no division by zero
    EXPECT_EQ(n->Activity, 0);
    EXPECT_EQ(n->dActivity, 0);
    for (auto [area, dArea, yeld, dYeld] :
         {std::tuple{1000.0, 30.0, 0.5, 0.01}, std::tuple{1000.0, 40.0, 0.5, 0.02}}) {
        auto line = TypedLine(1000, TLineType::lnGamma);
        line->Area = area;
        line->dArea = dArea;
        line->Yeld = yeld;
        line->dYeld = dYeld;
        n->AddLine(std::move(line));
    }
    // Activity is total area over total intensity, 2000 / (0.5 + 0.5) = 2000. The errors of both
    // areas and of both intensities are added directly, 70 and 0.03, and the two contributions
    // combined in quadrature: sqrt(70² + 60²), about 92.2.
    n->RecalcActivity();
    EXPECT_DOUBLE_EQ(n->Activity, 2000);
    EXPECT_DOUBLE_EQ(n->dActivity, std::sqrt(std::pow(70.0 / 1.0, 2) + std::pow(0.03 * 2000.0 / 1.0, 2)));
    // CalcArea combines the area errors in quadrature, sqrt(30² + 40²) = 50, where RecalcActivity
    // uses their plain sum of 70.
    n->CalcArea();
    EXPECT_DOUBLE_EQ(n->Area, 2000);
    EXPECT_DOUBLE_EQ(n->dArea, 50);
}

TEST(LLibrary, CopiesAreDeepAndFiltersSelectNuclidesOrLines)
{
    const auto source = testlib::BuildCalibrationLibrary();
    source->GetNuclide("Co-60")->SetRequired(true);

    const auto copy = TLibrary::Copy(source.get());
    EXPECT_EQ(copy->Name, "Calibration");
    EXPECT_EQ(copy->NuclideNames(), source->NuclideNames());
    EXPECT_NE(copy->GetNuclideByIdx(0), source->GetNuclideByIdx(0));
    EXPECT_EQ(copy->LineCount(), source->LineCount());
    EXPECT_TRUE(copy->Changes.IsEmpty());

    TLibrary named;
    // Semicolons, commas and spaces all separate names, and the unknown Xx-1 is skipped. The
    // result follows the order of the list: in the source Co-57 stands before Cs-137.
    named.CopyFrom(source.get(), QStringLiteral("cs-137; Y-88,Xx-1 Co-57"));
    EXPECT_EQ(named.NuclideNames(), (QStringList{"Cs-137", "Y-88", "Co-57"}));

    TLibrary lowEnergy;
    // With true as last argument the condition selects single lines, and nuclides left without one
    // are dropped; with false it selects whole nuclides. The condition tests the pointer first, so
    // that a call without a line is rejected and not dereferenced. Unlike Copy, this road leaves
    // change marks.
    lowEnergy.CopyFrom(
        source.get(), [](const TLibNuclide&, const TNuclideLine* line) { return line && line->Energy < 100; },
        true);
    EXPECT_EQ(lowEnergy.NuclideNames(), (QStringList{"Am-241", "Co-57", "Cs-137", "Ba-133", "Cd-109"}));
    EXPECT_EQ(lowEnergy.GetNuclide("Cs-137")->LineCount(), 2);
    EXPECT_TRUE(lowEnergy.Changes.Contains(TLibraryChange::lcAddNuclide));

    TLibrary required;
    required.CopyFrom(
        source.get(), [](const TLibNuclide& n, const TNuclideLine*) { return n.Required(); }, false);
    EXPECT_EQ(required.NuclideNames(), QStringList{"Co-60"});
    EXPECT_EQ(source->GetRequiredNames(), "Co-60");

    TLibrary target;
    target.AddNuclide(Nuclide("Cs-137"));
    target.AddIfRequired(*source);
    EXPECT_EQ(target.NuclideNames(), (QStringList{"Cs-137", "Co-60"}));
    // Adds a mark without clearing others: Co-60 brought its own from the source and so also
    // survives DeleteNotRequired, while the unmarked Am-241 goes.
    target.SetRequired(QStringLiteral("cs-137"));
    target.AddNuclide(Nuclide("Am-241"));
    target.DeleteNotRequired();
    EXPECT_EQ(target.NuclideNames(), (QStringList{"Cs-137", "Co-60"}));

    // InsertNuclide keeps or replaces a nuclide of the same name.
    TLibrary insert;
    insert.AddNuclide(Nuclide("Co-60"));
    // With false the existing Co-60 stays, still without lines. With true it is replaced by the
    // source's nuclide with two lines, and the count remains 1.
    insert.AddNuclideFromLibrary(*source, QStringLiteral("CO-60"), false);
    EXPECT_EQ(insert.GetNuclide("Co-60")->LineCount(), 0);
    insert.AddNuclideFromLibrary(*source, QStringLiteral("co-60"), true);
    EXPECT_EQ(insert.NucCount(), 1);
    EXPECT_EQ(insert.GetNuclide("Co-60")->LineCount(), 2);
}

TEST(LLibrary, LineCopyTakesDataButNotTheFitStatistics)
{
    TNuclideLine line(661.657, 0.003, 85.1, 0.2, 0.98, false, TLineType::lnXRay);
    line.Area = 1e4;
    line.Chi2 = 1.7;
    line.Weak = true;
    line.IdxList().Add(4);
    // Values and the index list are carried over, while the fit results Chi2 and Weak start afresh
    // in the copy.
    const auto copy = TNuclideLine::Copy(&line);
    EXPECT_EQ(copy->Energy, 661.657);
    EXPECT_EQ(copy->Cascade, 0.98);
    EXPECT_FALSE(copy->Treat);
    EXPECT_EQ(copy->LineType, TLineType::lnXRay);
    EXPECT_EQ(copy->Area, 1e4);
    EXPECT_EQ(copy->Chi2, 0);
    EXPECT_FALSE(copy->Weak);
    EXPECT_EQ(copy->IdxList().Count(), 1);
    EXPECT_FALSE(TNuclideLine(1, 0, 1, 0, 0, true, TLineType::lnEscapeDouble).IsRealLine());
    EXPECT_TRUE(TNuclideLine(1, 0, 1, 0, 0, true, TLineType::lnXRay).IsRealLine());
    // The two constructors start PeakIdx differently: 0 without arguments, -1 with them. Code that
    // tests for a missing peak must allow for this.
    EXPECT_EQ(TNuclideLine().PeakIdx, 0);
    EXPECT_EQ(TNuclideLine().LineIndex, -1);
    EXPECT_EQ(line.PeakIdx, -1);
}

TEST(LLibrary, SortsOfNuclidesAndLines)
{
    auto lib = testlib::BuildCalibrationLibrary();
    // Setting SortType does not reorder the nuclides by itself; SortByNucName then applies the
    // direction.
    lib->SortType = TSortType::slDesc;
    lib->SortByNucName();
    EXPECT_EQ(lib->GetNuclideByIdx(0)->Name(), "Y-88");
    EXPECT_EQ(lib->GetNuclideByIdx(lib->NucCount() - 1)->Name(), "Am-241");
    lib->SortType = TSortType::slAsc;
    lib->SortByNucName();
    EXPECT_EQ(lib->NuclideNamesString(" ", ", ", "English", false),
              "Am-241, Ba-133, Cd-109, Co-57, Co-60, Cs-137, Eu-152, Mn-54, Na-22, Y-88");
    // The last argument adds the half-life; the first separator stands between name and half-life,
    // the second between nuclides.
    EXPECT_EQ(lib->NuclideNamesString(" ", ";", "English", true).section(';', 0, 0), "Am-241 432.6 (year)");

    TLibNuclide& eu = *lib->GetNuclide("Eu-152");
    // Sorting by intensity is to work on the working value Yeld, so it is first filled from the
    // library value.
    for (int i = 0; i < eu.LineCount(); ++i)
        eu.GetNucLine(i).Yeld = eu.GetNucLine(i).LibYeld;
    // SetSortType rearranges the lines at once, so positions and line order taken before this call
    // no longer hold.
    eu.SetSortType(TSortLineType::slYeld);
    EXPECT_EQ(eu.GetNucLine(0).Energy, 411.1165);
    eu.SetSortType(TSortLineType::slEnergy);
    EXPECT_EQ(eu.GetNucLine(0).Energy, 121.7817);
}

} // namespace
