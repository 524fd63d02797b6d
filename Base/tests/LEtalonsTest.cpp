/*
 * Checks the in-memory model of calibration sources: a storage holds sets, a set holds sources and
 * a source holds nuclides. The tests cover conversion of activity units to and from text,
 * reordering by name or position, lookup and deletion under duplicate names, and deep copying.
 * Most of the list tests start from a small set built by SetWithSources and read the resulting
 * order back through SourceNames. The name rules differ between the levels, so a change at one
 * level must not be carried over to the others unchecked.
 */
#include "LEtalons.h"

#include "LCommon.h"

#include <gtest/gtest.h>

namespace {

QStringList SourceNames(const TSourceSet& set)
{
    QStringList names;
    for (int i = 0; i < set.SourceCount(); ++i)
        names.append(set.GetSourceByIndex(i)->SourceName);
    return names;
}

// The names are decoded as UTF-8, so Cyrillic ones work too. Mass and volume are unset and the
// date is 0, as these tests look only at the list of sources.
std::unique_ptr<TSourceSet> SetWithSources(std::initializer_list<const char*> names)
{
    auto set = std::make_unique<TSourceSet>("Set", "Point", "", -1, -1, 0, 0, 0, TActivityUnit::auBq);
    for (const char* n : names)
        set->AddSource(std::make_unique<TStandartSource>(QString::fromUtf8(n)));
    return set;
}

TEST(LEtalons, ActivityUnitTexts)
{
    struct Case
    {
        const char16_t* Text;
        TActivityUnit Unit;
    };
    // Latin and Russian spellings are accepted in any letter case, also mixed as in "Ci/куб.м",
    // and blanks around the text are ignored. An empty text means Bq.
    const Case cases[] = {
        {u"Bq/kg", TActivityUnit::auBqKg},      {u"BQ/KG", TActivityUnit::auBqKg},
        {u"бк/КГ", TActivityUnit::auBqKg},      {u"Bq", TActivityUnit::auBq},
        {u"Бк", TActivityUnit::auBq},           {u"", TActivityUnit::auBq},
        {u" kBq/g ", TActivityUnit::aukBqG},    {u"Ci/куб.м", TActivityUnit::auCiCubM},
        {u"Ки/куб.м", TActivityUnit::auCiCubM}, {u"ки/КУБ.М", TActivityUnit::auCiCubM},
        {u"Bq/cub.m", TActivityUnit::auBqCubM}, {u"Ки/мл", TActivityUnit::auCiMl},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextToActivityUnit(QString::fromUtf16(c.Text)), c.Unit)
            << QString::fromUtf16(c.Text).toStdString();
    // The whole text has to match: "Bq/kg/s" is refused although it begins with a known unit. The
    // Try form reports this with an empty result, the other one throws.
    for (const char16_t* unknown : {u"Bk", u"mBq", u"Bq/kg/s"}) {
        EXPECT_FALSE(TryTextToActivityUnit(QString::fromUtf16(unknown)).has_value());
        EXPECT_THROW(TextToActivityUnit(QString::fromUtf16(unknown)), EInvaldEtalonsFile);
    }
    EXPECT_EQ(ActivityUnitToText(TActivityUnit::auCiCubM, true), QStringLiteral("Ci/куб.м"));
    EXPECT_EQ(ActivityUnitToText(TActivityUnit::aukBqKg, false), "kBq/kg");
    // A value outside the known units gives an empty text and does not throw.
    EXPECT_EQ(ActivityUnitToText(static_cast<TActivityUnit>(15), false), "");
    // Every unit's texts read back as that unit.
    for (int i = 0; i < ActivityUnitCount; ++i)
        for (bool russian : {false, true})
            EXPECT_EQ(TextToActivityUnit(ActivityUnitToText(static_cast<TActivityUnit>(i), russian)),
                      static_cast<TActivityUnit>(i));
}

TEST(LEtalons, MovesByName)
{
    struct Case
    {
        const char* Source;
        const char* Target;
        EEAttachMode Mode;
        QStringList Expected;
    };
    // For A after C, taking A out leaves B, C, and putting it behind C gives B, C, A. NoWhere acts
    // like InsertBefore: A goes in front of C, giving B, A, C. A target that is the source itself
    // or does not exist leaves the order alone.
    const Case cases[] = {
        {"C", "A", EEAttachMode::InsertBefore, {"C", "A", "B"}},
        {"A", "C", EEAttachMode::InsertAfter, {"B", "C", "A"}},
        {"A", "B", EEAttachMode::InsertBefore, {"A", "B", "C"}},
        {"a", "c", EEAttachMode::NoWhere, {"B", "A", "C"}},
        {"C", "A", EEAttachMode::InsertAfter, {"A", "C", "B"}},
        {"A", "A", EEAttachMode::InsertAfter, {"A", "B", "C"}},
        {"A", "Q", EEAttachMode::InsertAfter, {"A", "B", "C"}},
    };
    for (const Case& c : cases) {
        auto set = SetWithSources({"A", "B", "C"});
        set->MoveSourceByName(c.Source, c.Target, c.Mode);
        EXPECT_EQ(SourceNames(*set), c.Expected) << c.Source << " " << c.Target;
    }
}

TEST(LEtalons, PositionsOutsideTheListRaise)
{
    auto set = SetWithSources({"A", "B", "C"});
    // The second index is the final position, counted after the source has been taken out: A
    // leaves B, C and lands at 2, the end.
    set->MoveSource(0, 2);
    EXPECT_EQ(SourceNames(*set), (QStringList{"B", "C", "A"}));
    EXPECT_THROW(set->MoveSource(0, 3), EListError);
    EXPECT_THROW(set->MoveSource(-1, 0), EListError);
    // With three sources, 3 is a valid place to insert, since it appends, but not a valid place to
    // move to; 4 is out of range for both. The refused calls leave the order untouched.
    EXPECT_THROW(set->InsertSource(4, std::make_unique<TStandartSource>("D")), EListError);
    set->InsertSource(3, std::make_unique<TStandartSource>("D"));
    EXPECT_EQ(SourceNames(*set), (QStringList{"B", "C", "A", "D"}));
    try {
        TSourceStorage storage;
        storage.InsertSet(1, SetWithSources({}));
        FAIL() << "no exception";
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (1)");
    }
}

TEST(LEtalons, NameLookupsAndDeletion)
{
    auto set = SetWithSources({"Источник", "A", "B", "a"});
    EXPECT_EQ(set->GetSourceByName("ИСТОЧНИК"), set->GetSourceByIndex(0)); // any script, any case
    EXPECT_EQ(set->GetSourceByName("A"), set->GetSourceByIndex(3));        // the last of that name
    // Deletion removes all sources that match, here both "A" and "a", while a lookup returns just
    // one of them.
    set->DeleteSource("A");
    EXPECT_EQ(SourceNames(*set), (QStringList{"Источник", "B"}));
    EXPECT_FALSE(set->HaveSource("a"));

    TStandartSource source("S");
    source.AddNuclide(std::make_unique<TSourceNuclide>("Cs-137", 1000, 3));
    source.AddNuclide(std::make_unique<TSourceNuclide>("Цезий-137", 10, 1));
    source.AddNuclide(std::make_unique<TSourceNuclide>("CS-137", 2000, 3));
    EXPECT_EQ(source.GetNuclideByName("cs-137")->Activity, 2000);
    // Nuclide names ignore the case of Latin letters only.
    EXPECT_NE(source.GetNuclideByName("Цезий-137"), nullptr);
    EXPECT_EQ(source.GetNuclideByName("ЦЕЗИЙ-137"), nullptr);
    // Moving picks the last match, as lookup does: the entry with 2000 goes to index 1, in front
    // of the Cyrillic name. Moving the first match would have left the Cyrillic entry with its 10
    // there.
    source.MoveNuclideByName("CS-137", "Цезий-137", EEAttachMode::InsertBefore);
    EXPECT_EQ(source.GetNuclideByIdx(1)->Activity, 2000);
    source.DeleteNuclide("cs-137");
    EXPECT_EQ(source.NuclideCount(), 1);

    TSourceStorage storage;
    storage.AddSet(std::make_unique<TSourceSet>("Набор", "", "", -1, -1, 0, 0, 0, TActivityUnit::auBq));
    storage.AddSet(std::make_unique<TSourceSet>("набор", "Second", "", -1, -1, 0, 0, 0, TActivityUnit::auBq));
    // Sets resolve duplicates the other way round from sources and nuclides: the first match wins.
    // Deletion again takes them all.
    EXPECT_EQ(storage.GetSetByName("НАБОР"), storage.GetSetByIndex(0)); // the first of that name
    storage.DeleteSet("НАБОР");
    EXPECT_EQ(storage.SetsCount(), 0);
}

TEST(LEtalons, CopiesKeepDateTimeAndEveryLevel)
{
    auto set = std::make_unique<TSourceSet>("Set", "Marinelli", "Water", 1000.5, 1000, 2.5, 0.1, 10.75,
                                            TActivityUnit::auBqKg);
    EXPECT_DOUBLE_EQ(set->AttDate(), 10.75);
    auto source = std::make_unique<TStandartSource>("S1");
    // A new source starts with mass 0, which is not the same as the unset mass of -1.
    EXPECT_EQ(source->Mass, 0);
    source->Mass = 12.5;
    source->AddNuclide(std::make_unique<TSourceNuclide>("Cs-137", 1000, 3));
    set->AddSource(std::move(source));

    TSourceStorage storage;
    storage.Sigma = 3;
    storage.AddSet(std::move(set));
    const auto copy = TSourceStorage::Copy(&storage);
    EXPECT_EQ(copy->Sigma, 3);
    const TSourceSet& s = *copy->GetSetByIndex(0);
    EXPECT_NE(&s, storage.GetSetByIndex(0));
    EXPECT_DOUBLE_EQ(s.AttDate(), 10.75);
    EXPECT_EQ(s.Material, "Water");
    EXPECT_EQ(s.ActivityUnit, TActivityUnit::auBqKg);
    EXPECT_EQ(s.GetSourceByIndex(0)->Mass, 12.5);
    EXPECT_EQ(s.GetSourceByIndex(0)->GetNuclideByIdx(0)->dActivity, 3);
    // Copying a null pointer gives an empty object, so the caller gets something it can
    // dereference.
    EXPECT_EQ(TSourceStorage::Copy(nullptr)->SetsCount(), 0);
    EXPECT_EQ(TSourceNuclide::Copy(nullptr)->Name, "");

    EXPECT_EQ(TSourceStorage().Sigma, 2);
    copy->Clear();
    EXPECT_EQ(copy->SetsCount(), 0);
    // Clear drops the sets but leaves Sigma as it was; it does not go back to 2.
    EXPECT_EQ(copy->Sigma, 3);

    // Dates before 30 Dec 1899 keep their time of day.
    TSourceSet old("Old", "", "", -1, -1, 0, 0, -1.25, TActivityUnit::auBq);
    EXPECT_DOUBLE_EQ(old.AttDate(), -1.25);
}

} // namespace
