// The sources list and the parts it attaches to: texts of the tree, edits that keep the activity
// unit, deletions that leave no part naming a deleted source, the containers of layered templates
// and calibration-source files.

#include "ObjectSetup.h"
#include "SourceFile.h"

#include "DateTimeFormat.h"

#include <QDate>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The unit goes into Comment, which is where the sources list looks for it. Every nuclide gets the
// same activity and the same two dates, so the text expected of it can be written out in full.
std::unique_ptr<TEnergySpectrum> Source(const QString& name, int id, const QString& unit = {},
                                        const QStringList& nuclides = {})
{
    auto s = std::make_unique<TEnergySpectrum>();
    s->Name = name;
    s->N_EnergySpectrum = id;
    s->Comment = unit;
    s->LineText = QStringLiteral("661.657:0.851");
    for (const QString& n : nuclides) {
        auto nuclide = std::make_unique<TNuclide>();
        nuclide->Name = n;
        nuclide->Activity = 1234.5;
        nuclide->AttestationDate = DateFromQDate(QDate(2024, 3, 1));
        nuclide->MeasurementDate = DateFromQDate(QDate(2025, 1, 15));
        s->Nuclides.Add(std::move(nuclide));
    }
    return s;
}

// Each part's number and name carry its index, so a container copied from a part shows which one
// it came from: N_Sample 107 is part 7.
std::vector<TObjParam> Slices(int count)
{
    std::vector<TObjParam> parts(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        parts[static_cast<std::size_t>(i)].PartIndex = i;
        parts[static_cast<std::size_t>(i)].N_Sample = 100 + i;
        parts[static_cast<std::size_t>(i)].Name_Sample = QStringLiteral("P%1").arg(i);
    }
    return parts;
}

} // namespace

TEST(Sources, TheTreeShowsNamesUnitsAndActivities)
{
    auto perKg = Source(QStringLiteral("Soil"), 1, QStringLiteral("Бк/кг"));
    auto perKgEn = Source(QStringLiteral("Soil"), 1, QStringLiteral("Bq/kg"));
    auto plain = Source(QString(), 2, QString(), {QStringLiteral("Cs-137"), QStringLiteral("Co-60")});
    // The stored unit may be in either language, and the text follows the third argument, not the
    // stored spelling: a Russian unit reads Bq/kg by default, and an English one turns Russian
    // when that argument is true. An empty unit counts as plain Bq.
    EXPECT_EQ(TSourceList::SourceText(*perKg, 1), QStringLiteral("Bq/kg"));
    EXPECT_EQ(TSourceList::SourceText(*perKgEn, 1), QStringLiteral("Bq/kg"));
    EXPECT_EQ(TSourceList::SourceText(*plain, 1), QStringLiteral("Bq"));
    EXPECT_EQ(TSourceList::SourceText(*perKgEn, 1, true), QString::fromUtf8("Бк/кг"));
    EXPECT_EQ(TSourceList::SourceText(*plain, 1, true), QString::fromUtf8("Бк"));
    // A source without a name is shown by its nuclides, joined in their stored order.
    EXPECT_EQ(TSourceList::SourceText(*plain, 0), QStringLiteral("Cs-137, Co-60"));
    // The activity 1234.5 is written with four decimals and an exponent, then the attestation date
    // and the measurement date in brackets.
    EXPECT_EQ(TSourceList::NuclideText(*plain->Nuclides.GetItem(0), 1), QStringLiteral("1.2345E+03(01.03.2024-15.01.2025)"));
    EXPECT_EQ(TSourceList::SourceText(*plain, 2), QString());
}

TEST(Sources, AnEditKeepsTheActivityUnitAndTheStoredNumber)
{
    TSourceList list;
    list.Add(Source(QStringLiteral("Soil"), 7, QStringLiteral("Bq/kg"), {QStringLiteral("K-40")}));
    TEnergySpectrum& stored = *list.Source(0);
    // The dialog works on a copy, which carries no unit.
    std::unique_ptr<TEnergySpectrum> copy = TEnergySpectrum::CreateCopy(&stored);
    copy->Name = QStringLiteral("Soil 2");
    copy->LineText = QStringLiteral("1460.8:0.1066");
    // The name and the lines come from the copy, while Comment and N_EnergySpectrum stay those of
    // the stored source. If the copy's empty Comment came over too, the source would be shown in
    // Bq instead of Bq/kg.
    ApplyEdit(stored, *copy);
    EXPECT_EQ(stored.Comment, QStringLiteral("Bq/kg"));
    EXPECT_EQ(stored.N_EnergySpectrum, 7);
    EXPECT_EQ(stored.Name, QStringLiteral("Soil 2"));
    EXPECT_EQ(stored.LineText, QStringLiteral("1460.8:0.1066"));
    EXPECT_EQ(stored.Nuclides.Count(), 1);
    EXPECT_EQ(TSourceList::SourceText(stored, 1), QStringLiteral("Bq/kg"));
}

TEST(Sources, DeletingSourcesClearsEveryPartAndContainerThatNamesThem)
{
    TSourceList list;
    for (int i = 1; i <= 3; ++i)
        list.Add(Source(QStringLiteral("S%1").arg(i), 10 + i, QStringLiteral("Bq")));
    TObjectSetup setup;
    // The container starts as a copy of part 1 and stands for parts 1 and 3. Members are indexes
    // into the parts passed to SetParts along with it.
    TObjParam container = Slices(2)[1];
    container.Members = {1, 3};
    setup.SetParts(Slices(5), {container});
    // Parts 0 and 2 get S1 (number 11), parts 1 and 3 get S2 (12) through the container, and part
    // 4 gets S3 (13). A part keeps the list's key in SourceRef, not the source's position, which
    // shifts when an earlier source is deleted.
    setup.AttachToParts({0, 2}, *list.Source(0), list.Key(0));
    setup.AttachToContainers({0}, *list.Source(1), list.Key(1));
    setup.AttachToParts({4}, *list.Source(2), list.Key(2));
    EXPECT_EQ(setup.Parts()[3].SourceName, QStringLiteral("S2")); // through the container
    EXPECT_EQ(setup.Parts()[3].N_EnergySpectrum, 12);

    // Delete S1 and S2, answer Yes and then No to S3: S3 stays.
    std::vector<QString> asked, removed;
    // The indexes 0, 1, 2 mean the list as it stands before the call, although S1 and S2 leave it
    // on the way. The first callback decides on each source, and the second is told only of those
    // deleted.
    const int deleted = DeleteSources(
        list, setup, {0, 1, 2},
        [&](const TEnergySpectrum& s) {
            asked.push_back(s.Name);
            // The current question is already counted: 1 < 3 and 2 < 3 answer Yes, 3 < 3 answers
            // No.
            return asked.size() < 3;
        },
        [&](const TEnergySpectrum& s) { removed.push_back(s.Name); });
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(asked, (std::vector<QString>{"S1", "S2", "S3"}));
    EXPECT_EQ(removed, (std::vector<QString>{"S1", "S2"}));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Source(0)->Name, QStringLiteral("S3"));
    // Parts 0 and 2 named S1 directly, 1 and 3 named S2 through the container. A cleared part has
    // no source, SourceRef 0 and the number -1; a number left behind would still point at a
    // deleted source.
    for (int i : {0, 1, 2, 3}) {
        const TObjParam& p = setup.Parts()[static_cast<std::size_t>(i)];
        EXPECT_FALSE(p.HasSource()) << i;
        EXPECT_EQ(p.SourceRef, 0) << i;
        EXPECT_EQ(p.N_EnergySpectrum, -1) << i;
    }
    // The container holds a source of its own, so clearing its members alone would not be enough.
    EXPECT_FALSE(setup.Containers()[0].HasSource());
    EXPECT_EQ(setup.Parts()[4].SourceName, QStringLiteral("S3"));
    // S3 moved from position 2 to 0, and the key that part 4 kept still finds it.
    EXPECT_EQ(list.IndexOfKey(setup.Parts()[4].SourceRef), 0);

    // Answering No at once deletes nothing.
    EXPECT_EQ(DeleteSources(list, setup, {0}, [](const TEnergySpectrum&) { return false; }, {}), 0);
    EXPECT_EQ(list.Count(), 1);
}

TEST(Sources, ContainersGroupTheLayersOfTemplates)
{
    TCone cone;
    cone.T2 = 0.5;
    cone.RBottom = 3;
    cone.RUpper = 5;
    cone.OuterLayer = QStringLiteral("Shell");
    cone.InnerLayer1 = QStringLiteral("Inner 1");
    cone.InnerLayer2 = QStringLiteral("Inner 2");
    // The pattern number is the template's kind plus one. Part 0 belongs to no container; the
    // other 12 are four slices of three layers, so layer j (from 0) of slice k is part 1 + j + 3k,
    // and the third layer has 3, 6, 9 and 12.
    auto three = BuildContainers(tkCone + 1, Slices(13), &cone); // four slices of three layers
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0].Members, (std::vector<int>{1, 4, 7, 10}));
    EXPECT_EQ(three[2].Members, (std::vector<int>{3, 6, 9, 12}));
    EXPECT_EQ(three[1].Name_Sample, QStringLiteral("Inner 1"));
    EXPECT_EQ(three[0].N_Sample, 101); // a copy of the first slice's layer
    // Without T2 there are two layers, so nine parts are part 0 and four slices of two.
    cone.T2 = 0;
    cone.RBottom = 6; // narrowing upwards: the last slice's layers
    auto two = BuildContainers(tkCone + 1, Slices(9), &cone);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].Members, (std::vector<int>{2, 4, 6, 8}));
    // With RBottom 6 above RUpper 5 the container copies the last slice: its first layer is part 1
    // + 3 * 2 = 7, number 107. The widening cone above copied part 1, number 101.
    EXPECT_EQ(two[0].N_Sample, 107);

    TPartlyFilledCistern cistern;
    cistern.SliceN = 2;
    auto cis = BuildContainers(tkPartlyFilledCistern + 1, Slices(13), &cistern); // six slices
    ASSERT_EQ(cis.size(), 2u);
    EXPECT_EQ(cis[0].Members, (std::vector<int>{1, 3, 5, 7, 9, 11}));
    // With SliceN 2 the second container takes parts from three of the six slices only, while the
    // first still has all six. With SliceN 0, below, the second has all six as well.
    EXPECT_EQ(cis[1].Members, (std::vector<int>{2, 4, 6}));
    cistern.SliceN = 0;
    EXPECT_EQ(BuildContainers(tkPartlyFilledCistern + 1, Slices(13), &cistern)[1].Members.size(), 6u);

    TCorner corner;
    corner.ContaminationName = QStringLiteral("Dust");
    auto bar = BuildContainers(tkCorner + 1, Slices(6), &corner);
    ASSERT_EQ(bar.size(), 1u);
    // Only every second part from 1 on belongs to the container; parts 2 and 4 lie between them
    // and stay outside. The container's name comes from ContaminationName, not from a part.
    EXPECT_EQ(bar[0].Members, (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(bar[0].Name_Sample, QStringLiteral("Dust"));
    EXPECT_EQ(bar[0].ChildCount, 0);

    TExpPlate plate;
    plate.Name = QStringLiteral("Plate");
    plate.NPlates = 4;
    EXPECT_EQ(BuildContainers(tkExpPlate + 1, Slices(5), &plate)[0].Members, (std::vector<int>{1, 2, 3, 4}));
    // No record (a missing template row) or a template without containers: none.
    EXPECT_TRUE(BuildContainers(tkCone + 1, Slices(9), nullptr).empty());
    // A pipe has no containers, even when a record is passed with it.
    EXPECT_TRUE(BuildContainers(tkPipe + 1, Slices(9), &cone).empty());
    EXPECT_TRUE(ShowsContainers(tkExpPlate + 1));
    EXPECT_FALSE(ShowsContainers(tkPipe + 1));
}

namespace {

// Sets names the sets, a set's structure section names its sources, and each Act section lists a
// source's nuclides beside its Mass, which is not taken as one. NoUnit lacks an activity unit and
// names Xx-1, which Known does not know; the import passes over this set without refusing the
// file.
const char* kSourceFile = "[Sets]\n"
                          "Ref2024=\n"
                          "NoUnit=\n"
                          "[Ref2024]\n"
                          "Activity unit=Bq\n"
                          "Date=01.03.2024\n"
                          "[Ref2024,structure]\n"
                          "A1=\n"
                          "B2=\n"
                          "[Ref2024,A1,Act]\n"
                          "Mass=1.0\n"
                          "Cs-137=1000.5,3\n"
                          "Co-60=250,2\n"
                          "[Ref2024,B2,Act]\n"
                          "Mass=2.0\n"
                          "Am-241=80\n"
                          "[NoUnit]\n"
                          "Date=2024-03-01\n"
                          "[NoUnit,structure]\n"
                          "C=\n"
                          "[NoUnit,C,Act]\n"
                          "Mass=1\n"
                          "Xx-1=5\n";

// Stands in for the nuclide database. An empty result means the nuclide is unknown, which makes
// the import refuse the file when a set it takes names it.
std::optional<TNuclide> Known(const QString& name)
{
    static const std::map<QString, int> numbers{{"Cs-137", 55}, {"Co-60", 27}, {"Am-241", 95}};
    auto it = numbers.find(name);
    if (it == numbers.end())
        return std::nullopt;
    TNuclide n;
    n.Name = name;
    n.Number = it->second;
    return n;
}

} // namespace

TEST(Sources, ACalibrationSourceFileGivesItsSetsSourcesOnce)
{
    TSourceList list;
    int saved = 0;
    const double now = DateFromQDate(QDate(2025, 6, 1));
    const auto lines = [](TEnergySpectrum& s) { s.LineText = QStringLiteral("100:1"); };
    // Saving hands out 1, 2 and so on, so the counter gives both the number a source received and
    // how many were saved.
    const auto save = [&](TEnergySpectrum& s) { s.N_EnergySpectrum = ++saved; };
    const QStringList taken = ImportSources(list, QString::fromLatin1(kSourceFile), Known, now, lines, save);
    EXPECT_EQ(taken, (QStringList{"Ref2024,A1", "Ref2024,B2"}));
    ASSERT_EQ(list.Count(), 2);
    const TEnergySpectrum& a1 = *list.Source(0);
    EXPECT_EQ(a1.Comment, QStringLiteral("Bq"));
    EXPECT_EQ(a1.N_EnergySpectrum, 1);
    EXPECT_EQ(a1.LineText, QStringLiteral("100:1"));
    ASSERT_EQ(a1.Nuclides.Count(), 2);
    // The activity ends at the comma: 1000.5,3 gives 1000.5.
    EXPECT_EQ(static_cast<double>(a1.Nuclides.GetItem(0)->Activity), 1000.5);
    EXPECT_EQ(a1.Nuclides.GetItem(1)->Number, 27);
    // The attestation date is the set's Date; the measurement date is the moment passed to the
    // import.
    EXPECT_EQ(a1.Nuclides.GetItem(0)->AttestationDate, DateFromQDate(QDate(2024, 3, 1)));
    EXPECT_EQ(a1.Nuclides.GetItem(0)->MeasurementDate, now);
    // Again: every name is there already, even with other activities.
    QString again = QString::fromLatin1(kSourceFile).replace(QStringLiteral("1000.5"), QStringLiteral("9"));
    // A source is recognised by its name, set and source joined by a comma, so the changed
    // activity neither adds a second A1 nor saves anything.
    EXPECT_TRUE(ImportSources(list, again, Known, now, lines, save).isEmpty());
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(saved, 2);
}

// An import is all or nothing: every source must be read and given its lines before the first is
// added or saved. Several of these cases fail only at B2, after A1 was found good, so adding
// sources one by one would leave A1 behind.
TEST(Sources, ACalibrationSourceFileWithAnUnknownNuclideOrBadNumberOrARefusedSourceChangesNothing)
{
    const QString good = QString::fromLatin1(kSourceFile);
    struct TCase
    {
        const char* What;
        QString Text;
        const char* Says;
        // Left empty where the text itself is to be refused. Calling an empty function throws
        // std::bad_function_call, which the catch below does not take.
        std::function<void(TEnergySpectrum&)> Lines;
    } cases[] = {
        {"unknown nuclide", QString(good).replace(QStringLiteral("Am-241"), QStringLiteral("Am-999")), "\"Am-999\" is not in the nuclide database", {}},
        {"bad activity", QString(good).replace(QStringLiteral("250,2"), QStringLiteral("2x0,2")), "\"2x0\" is not a number", {}},
        {"bad date", QString(good).replace(QStringLiteral("01.03.2024"), QStringLiteral("31.02.2024")), "the date \"31.02.2024\"", {}},
        {"no sets", QStringLiteral("[Other]\n"), "no sets", {}},
        {"a source without lines after one with lines", good, "gives the source no lines",
         [](TEnergySpectrum& s) {
             // A1 has its lines by the time B2 is refused, and still must not reach the list.
             if (s.Name == QStringLiteral("Ref2024,B2"))
                 throw ESourceFileError("Cs-137 gives the source no lines");
             s.LineText = QStringLiteral("100:1");
         }},
    };
    for (const TCase& c : cases) {
        TSourceList list;
        // With one source there beforehand, a count of 1 shows both that nothing was added and
        // that the user's own source was kept.
        list.Add(Source(QStringLiteral("Mine"), 1));
        int saved = 0;
        try {
            ImportSources(list, c.Text, Known, 0, c.Lines, [&](TEnergySpectrum&) { ++saved; });
            ADD_FAILURE() << c.What;
        } catch (const ESourceFileError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromLatin1(c.Says))) << c.What << ": " << e.what();
        }
        EXPECT_EQ(list.Count(), 1) << c.What;
        EXPECT_EQ(saved, 0) << c.What;
    }
}
