// The edited file: every change acts on the objects the user picked, names stay unique and
// non-blank, copies get free names, and drags never touch the user's clipboard.

#include "EtalonsDocument.h"

#include "Clipboard.h"
#include "ObjectStorage.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace srcbook;

namespace {

// Exercises the edited document through its public calls: deleting, renaming, pasting, dragging,
// moving, typing values, loading, and the object list that carries copies. The helpers build small
// sets, read names back in storage order and make the rows that stand for a user's selection. Rows
// hold plain pointers into the document's storage, so a test has to build them from the current
// contents and not use them once their object is deleted. Sets put in through Storage() skip the
// document's name checks, which lets tests create namesakes on purpose.
std::unique_ptr<TSourceSet> MakeSet(const QString& name, const QStringList& sources = {})
{
    auto set = std::make_unique<TSourceSet>(name, QStringLiteral("Point"), QStringLiteral("not essential"), 12.5, -1, 0, 0,
                                            45000.5, TActivityUnit::auBq);
    for (const QString& s : sources) {
        auto source = std::make_unique<TStandartSource>(s);
        // -1 is the stored form of "not essential"; 0 would be a real mass.
        source->Mass = -1;
        source->AddNuclide(std::make_unique<TSourceNuclide>(QStringLiteral("Cs-137"), 1000, 2));
        set->AddSource(std::move(source));
    }
    return set;
}

QStringList SetNames(const TEtalonsDocument& d)
{
    QStringList names;
    for (int i = 0; i < d.Storage().SetsCount(); ++i)
        names << d.Storage().GetSetByIndex(i)->SetName;
    return names;
}

QStringList SourceNames(const TSourceSet* set)
{
    QStringList names;
    for (int i = 0; i < set->SourceCount(); ++i)
        names << set->GetSourceByIndex(i)->SourceName;
    return names;
}

// A row names its object and the parents above it; levels below stay null. The last field is the
// property number and is -1 for rows that are no set property.
TRow SetRow(TSourceSet* s) { return {TRowKind::Set, s, nullptr, nullptr, -1}; }
TRow PropertyRow(TSourceSet* s, int p) { return {TRowKind::SetProperty, s, nullptr, nullptr, p}; }
TRow SourceRow(TSourceSet* s, TStandartSource* r) { return {TRowKind::Source, s, r, nullptr, -1}; }
TRow MassRow(TSourceSet* s, TStandartSource* r) { return {TRowKind::SourceMass, s, r, nullptr, -1}; }
TRow NuclideRow(TSourceSet* s, TStandartSource* r, TSourceNuclide* n) { return {TRowKind::Nuclide, s, r, n, -1}; }

} // namespace

TEST(EtalonsDocument, DeletionTakesThePickedObjectNotItsNamesakes)
{
    // Objects of one name can meet in memory (a file read elsewhere, a program of old); deleting
    // one of them must leave the other.
    TEtalonsDocument d;
    // Added through Storage(), because AddSourceSet would refuse the second set: "A" and "a" count
    // as one name.
    d.Storage().AddSet(MakeSet(QStringLiteral("A"), {QStringLiteral("Eu-152"), QStringLiteral("EU-152")}));
    d.Storage().AddSet(MakeSet(QStringLiteral("a")));
    TSourceSet* a = d.Storage().GetSetByIndex(0);
    // Kept before the deletion, since the survivor can be told apart from its namesake only by its
    // address.
    TStandartSource* second = a->GetSourceByIndex(1);
    ASSERT_TRUE(d.DeleteSelection({SourceRow(a, a->GetSourceByIndex(0))}));
    ASSERT_EQ(a->SourceCount(), 1);
    EXPECT_EQ(a->GetSourceByIndex(0), second);
    EXPECT_TRUE(d.Modified());

    // A property row stands for its set; the other set of the same name (other case) stays.
    TSourceSet* other = d.Storage().GetSetByIndex(1);
    ASSERT_TRUE(d.DeleteSelection({PropertyRow(a, spGeometry)}));
    ASSERT_EQ(d.Storage().SetsCount(), 1);
    EXPECT_EQ(d.Storage().GetSetByIndex(0), other);

    // Nuclides of one name in one source: the picked one goes.
    d.Storage().AddSet(MakeSet(QStringLiteral("N"), {QStringLiteral("R")}));
    TSourceSet* n = d.Storage().GetSetByIndex(1);
    TStandartSource* r = n->GetSourceByIndex(0);
    // Put straight into the source, as the document's own AddNuclide refuses a name that differs
    // only in case.
    r->AddNuclide(std::make_unique<TSourceNuclide>(QStringLiteral("CS-137"), 5, 1));
    ASSERT_TRUE(d.DeleteSelection({NuclideRow(n, r, r->GetNuclideByIdx(1))}));
    ASSERT_EQ(r->NuclideCount(), 1);
    // The activities tell the two apart: 1000 is the original, 5 the added one that was picked.
    EXPECT_EQ(r->GetNuclideByIdx(0)->Activity, 1000);

    // Rows of mixed kinds delete nothing.
    EXPECT_FALSE(d.DeleteSelection({SetRow(n), SourceRow(n, r)}));
    // The refusal must come before any deletion: a set and its own source are picked together, and
    // deleting the set first would leave the source's row dangling.
    EXPECT_EQ(d.Storage().SetsCount(), 2);
}

TEST(EtalonsDocument, NamesStayUniqueAndNonBlank)
{
    TEtalonsDocument d;
    ASSERT_TRUE(d.AddSourceSet(MakeSet(QStringLiteral("Set 1"), {QStringLiteral("R1"), QStringLiteral("R2")})));
    ASSERT_TRUE(d.AddSourceSet(MakeSet(QStringLiteral("Set 2"))));
    TSourceSet* s1 = d.Storage().GetSetByIndex(0);
    TSourceSet* s2 = d.Storage().GetSetByIndex(1);
    QString error;
    struct Case
    {
        const char* Name;
        // Whether the rename is accepted; the Modified flag must follow it, so a refused name
        // leaves the document unmarked.
        bool Taken;
    };
    // Set names become section headers and keys of the saved file, as in "[X]" and "X=", so
    // brackets, equals signs, semicolons and line breaks would spoil its structure.
    for (const Case& c : {Case{"Set 1", false}, Case{"SET 1", false}, Case{"   ", false}, Case{"", false},
                          Case{"A]B", false}, Case{"A=B", false}, Case{"A;B", false}, Case{"A[B", false},
                          Case{"Line\nbreak", false}, Case{"Set 3", true}}) {
        // Cleared for each case, or an earlier accepted rename would hide whether this call set
        // the flag.
        d.SetModified(false);
        EXPECT_EQ(d.RenameSet(s2, QString::fromUtf8(c.Name), &error), c.Taken) << c.Name;
        EXPECT_EQ(d.Modified(), c.Taken) << c.Name;
    }
    EXPECT_EQ(SetNames(d), (QStringList{QStringLiteral("Set 1"), QStringLiteral("Set 3")}));
    // The comparison with the siblings has to leave out the set itself, or a mere change of case
    // would clash with its own old name.
    EXPECT_TRUE(d.RenameSet(s1, QStringLiteral("SET 1"))) << "a set may change the case of its own name";
    EXPECT_FALSE(d.AddSourceSet(MakeSet(QStringLiteral("set 3")), &error));
    EXPECT_EQ(error, QStringLiteral("Etalons file has source set with the same name!"));
    // Source names need to be unique only within their set, again without regard to case.
    EXPECT_FALSE(d.RenameSource(s1->GetSourceByIndex(1), QStringLiteral("r1")));
    EXPECT_TRUE(d.RenameSource(s1->GetSourceByIndex(1), QStringLiteral("R3")));
    EXPECT_FALSE(d.AddSource(s1, std::make_unique<TStandartSource>(QStringLiteral("R3"))));

    TStandartSource* r1 = s1->GetSourceByIndex(0);
    r1->AddNuclide(std::make_unique<TSourceNuclide>(QStringLiteral("Co-60"), 10, 1));
    EXPECT_FALSE(d.RenameNuclide(r1->GetNuclideByIdx(1), QStringLiteral("cs-137")));
    EXPECT_TRUE(d.RenameNuclide(r1->GetNuclideByIdx(1), QStringLiteral("Eu-152 extra words")));
    // A nuclide name is one word: what follows the first blank is cut off, and the rest is checked
    // for clashes.
    EXPECT_EQ(r1->GetNuclideByIdx(1)->Name, QStringLiteral("Eu-152"));
    EXPECT_FALSE(d.RenameNuclide(r1->GetNuclideByIdx(1), QStringLiteral("A=B")));
    EXPECT_FALSE(d.AddNuclide(r1, std::make_unique<TSourceNuclide>(QStringLiteral("EU-152"), 1, 1)));
}

TEST(EtalonsDocument, PastedCopiesGetFreeNamesAndDefinedPlaces)
{
    TMemoryClipboard clipboard;
    TEtalonsDocument d;
    d.Storage().AddSet(MakeSet(QStringLiteral("A"), {QStringLiteral("S")}));
    d.Storage().AddSet(MakeSet(QStringLiteral("Copy A")));
    TSourceSet* a = d.Storage().GetSetByIndex(0);
    // The list holds copies, so pasting does not depend on the original set staying as it was.
    TEtalonsDocument::CopyObjects({SetRow(a)}).CopyListToClipboard();
    EXPECT_EQ(clipboard.Text(), QStringLiteral("Sets"));

    // The same clipboard three times: three further sets with distinct names, at the end.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(d.Paste(TObjectStorage::LoadListFromClipboard(), std::nullopt), 1);
    // "Copy A" is already taken by the second set, so the first paste gets "Copy2 A" and the
    // numbering goes on from there.
    EXPECT_EQ(SetNames(d), (QStringList{QStringLiteral("A"), QStringLiteral("Copy A"), QStringLiteral("Copy2 A"),
                                        QStringLiteral("Copy3 A"), QStringLiteral("Copy4 A")}));
    EXPECT_EQ(d.Storage().GetSetByIndex(2)->GetSourceByIndex(0)->GetNuclideByIdx(0)->Activity, 1000)
        << "a pasted set carries its sources and nuclides";

    // Two sets with a set row selected go before it in their order; without a selection they are
    // appended from the last to the first.
    TEtalonsDocument e;
    e.Storage().AddSet(MakeSet(QStringLiteral("X")));
    TObjectStorage two;
    // The set made here dies at the end of the statement, so the list has to keep a copy of it,
    // not a pointer.
    two.Add(*MakeSet(QStringLiteral("P")));
    two.Add(*MakeSet(QStringLiteral("Q")));
    e.Paste(two, SetRow(e.Storage().GetSetByIndex(0)));
    // Both are inserted before X, and P still comes before Q.
    EXPECT_EQ(SetNames(e), (QStringList{QStringLiteral("P"), QStringLiteral("Q"), QStringLiteral("X")}));
    e.Paste(two, std::nullopt);
    // P and Q now exist, so both pasted sets are renamed; Q comes first because appending runs
    // from the last to the first.
    EXPECT_EQ(SetNames(e).mid(3), (QStringList{QStringLiteral("Copy Q"), QStringLiteral("Copy P")}));

    // Sources: after a selected source; with a property row of the set selected (no position of
    // its own) at the end of that set; with a nuclide row, at the end of its set.
    TObjectStorage src;
    src.Add(*a->GetSourceByIndex(0));
    a->AddSource(std::make_unique<TStandartSource>(QStringLiteral("T")));
    EXPECT_EQ(d.Paste(src, SourceRow(a, a->GetSourceByIndex(0))), 1);
    // The copy goes right behind the selected S, which pushes T to index 2.
    EXPECT_EQ(SourceNames(a), (QStringList{QStringLiteral("S"), QStringLiteral("Copy S"), QStringLiteral("T")}));
    for (int p = 0; p < SetPropertyCount; ++p)
        EXPECT_EQ(d.Paste(src, PropertyRow(a, p)), 1) << p;
    // Three sources were there (S, Copy S, T) and each property row has added one.
    EXPECT_EQ(a->SourceCount(), 3 + SetPropertyCount);
    // Index 3 is the first source appended by the loop; "Copy S" was taken, so it is "Copy2 S".
    EXPECT_EQ(a->GetSourceByIndex(3)->SourceName, QStringLiteral("Copy2 S"));
    TStandartSource* s = a->GetSourceByIndex(0);
    EXPECT_EQ(d.Paste(src, NuclideRow(a, s, s->GetNuclideByIdx(0))), 1);
    // The selected nuclide gives only the set here, since the pasted object is a source and not a
    // nuclide.
    EXPECT_EQ(a->SourceCount(), 4 + SetPropertyCount);

    // Nuclides: before a selected nuclide; the source's mass row or the source: at its end; a row
    // of the set gives no source, so nothing.
    TObjectStorage nuc;
    nuc.Add(TSourceNuclide(QStringLiteral("Co-60"), 7, 1));
    EXPECT_EQ(d.Paste(nuc, NuclideRow(a, s, s->GetNuclideByIdx(0))), 1);
    // Inserted before Cs-137, which moves to index 1.
    EXPECT_EQ(s->GetNuclideByIdx(0)->Name, QStringLiteral("Co-60"));
    EXPECT_EQ(d.Paste(nuc, MassRow(a, s)), 1);
    // After Co-60 and Cs-137 the new one stands at index 2, renamed because Co-60 is already in
    // the source.
    EXPECT_EQ(s->GetNuclideByIdx(2)->Name, QStringLiteral("Copy Co-60"));
    EXPECT_EQ(d.Paste(nuc, SetRow(a)), 0);
    EXPECT_EQ(d.Paste(nuc, PropertyRow(a, spMass)), 0);
}

TEST(EtalonsDocument, DragsMoveOrCopyWithoutTouchingTheClipboard)
{
    TMemoryClipboard clipboard;
    // A known text on the clipboard, so that a drag which went through it would be noticed at the
    // end.
    clipboard.SetText(QStringLiteral("the user's own text"));
    TEtalonsDocument d;
    d.Storage().AddSet(MakeSet(QStringLiteral("A"), {QStringLiteral("R1"), QStringLiteral("R2"), QStringLiteral("R3")}));
    d.Storage().AddSet(MakeSet(QStringLiteral("B"), {QStringLiteral("R1")}));
    TSourceSet* a = d.Storage().GetSetByIndex(0);
    TSourceSet* b = d.Storage().GetSetByIndex(1);

    // The third source dropped above the first becomes the first.
    EXPECT_EQ(d.DropRows({SourceRow(a, a->GetSourceByIndex(2))}, SourceRow(a, a->GetSourceByIndex(0)),
                         TEtalonsDocument::TAttach::Before, false),
              1);
    // The last argument false means a move: R3 leaves index 2 and goes in at index 0, and the
    // count stays at three.
    EXPECT_EQ(SourceNames(a), (QStringList{QStringLiteral("R3"), QStringLiteral("R1"), QStringLiteral("R2")}));
    // Below the last, the first moves to the end.
    d.DropRows({SourceRow(a, a->GetSourceByIndex(0))}, SourceRow(a, a->GetSourceByIndex(2)), TEtalonsDocument::TAttach::After, false);
    // Taking R1 out first shifts R3 from index 2 to 1, so the place to insert has to be found
    // after the removal or corrected for it.
    EXPECT_EQ(SourceNames(a), (QStringList{QStringLiteral("R1"), QStringLiteral("R2"), QStringLiteral("R3")}));
    // Onto itself: nothing.
    EXPECT_EQ(d.DropRows({SourceRow(a, a->GetSourceByIndex(1))}, SourceRow(a, a->GetSourceByIndex(1)), TEtalonsDocument::TAttach::On, false), 0);

    // A copy-drag of a set above the other inserts a named copy before it.
    EXPECT_EQ(d.DropRows({SetRow(a)}, SetRow(b), TEtalonsDocument::TAttach::Before, true), 1);
    // With the last argument true the original stays, so the inserted set needs a free name.
    EXPECT_EQ(SetNames(d), (QStringList{QStringLiteral("A"), QStringLiteral("Copy A"), QStringLiteral("B")}));

    // A source moved into another set whose source bears its name is renamed there.
    d.DropRows({SourceRow(a, a->GetSourceByIndex(0))}, SourceRow(b, b->GetSourceByIndex(0)), TEtalonsDocument::TAttach::After, false);
    EXPECT_EQ(SourceNames(b), (QStringList{QStringLiteral("R1"), QStringLiteral("Copy R1")}));
    // The moved source is gone from its old set, though it bears a new name in the other one.
    EXPECT_EQ(SourceNames(a), (QStringList{QStringLiteral("R2"), QStringLiteral("R3")}));

    // Rows of another level than the target are refused.
    EXPECT_EQ(d.DropRows({SetRow(a)}, SourceRow(b, b->GetSourceByIndex(0)), TEtalonsDocument::TAttach::On, true), 0);
    EXPECT_EQ(clipboard.Text(), QStringLiteral("the user's own text"));
    EXPECT_FALSE(clipboard.HasFormat(ObjectStorageFormat));
}

TEST(EtalonsDocument, MovesAndDuplicates)
{
    TEtalonsDocument d;
    d.Storage().AddSet(MakeSet(QStringLiteral("A"), {QStringLiteral("S"), QStringLiteral("T")}));
    d.Storage().AddSet(MakeSet(QStringLiteral("B")));
    TSourceSet* a = d.Storage().GetSetByIndex(0);
    EXPECT_FALSE(d.MoveUp(SetRow(a)));
    EXPECT_FALSE(d.Modified()) << "the first set cannot move up; nothing changed";
    // A is the first of two sets, so moving it down swaps it with B.
    EXPECT_TRUE(d.MoveDown(SetRow(a)));
    EXPECT_EQ(SetNames(d), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_FALSE(d.MoveUp(PropertyRow(a, spMass))) << "property rows do not move";
    EXPECT_TRUE(d.MoveUp(SourceRow(a, a->GetSourceByIndex(1))));
    EXPECT_EQ(SourceNames(a), (QStringList{QStringLiteral("T"), QStringLiteral("S")}));

    // Created only now and left empty, so any list format found on it later could come only from
    // Duplicate.
    TMemoryClipboard clipboard;
    EXPECT_EQ(d.Duplicate({SourceRow(a, a->GetSourceByIndex(1))}), 1);
    EXPECT_EQ(SourceNames(a), (QStringList{QStringLiteral("T"), QStringLiteral("S"), QStringLiteral("Copy S")}));
    EXPECT_FALSE(clipboard.HasFormat(ObjectStorageFormat)) << "a duplicate does not use the clipboard";
}

TEST(EtalonsDocument, TypedValuesFollowTheCellRules)
{
    TEtalonsDocument d;
    d.Storage().AddSet(MakeSet(QStringLiteral("A"), {QStringLiteral("S")}));
    TSourceSet* a = d.Storage().GetSetByIndex(0);
    TStandartSource* s = a->GetSourceByIndex(0);
    TSourceNuclide* n = s->GetNuclideByIdx(0);

    EXPECT_FALSE(d.SetSetText(a, spMass, QStringLiteral("12,5"))) << "a comma is not taken";
    // False here means that nothing changed, not that the text was wrong: MakeSet already gives
    // the mass 12.5.
    EXPECT_FALSE(d.SetSetText(a, spMass, QStringLiteral("12.5"))) << "unchanged";
    EXPECT_TRUE(d.SetSetText(a, spMass, QStringLiteral("13.5")));
    // The stored marker cannot be typed as a number; only the words, in whatever case, lead to -1.
    EXPECT_FALSE(d.SetSetText(a, spMass, QStringLiteral("-1")));
    EXPECT_TRUE(d.SetSetText(a, spMass, QStringLiteral("NOT ESSENTIAL")));
    EXPECT_EQ(a->Mass, -1);
    EXPECT_TRUE(d.SetSourceMassText(s, QStringLiteral("0")));
    // A typed 0 is kept as 0 and stays distinct from the -1 of "not essential".
    EXPECT_EQ(s->Mass, 0);
    EXPECT_TRUE(d.SetSetText(a, spUnit, QStringLiteral("Bq/kg")));
    EXPECT_EQ(a->ActivityUnit, TActivityUnit::auBqKg);
    EXPECT_FALSE(d.SetSetText(a, spUnit, QStringLiteral("furlongs")));
    EXPECT_FALSE(d.SetSetText(a, spGeometry, QStringLiteral("  "))) << "a set keeps a geometry";

    // The thickness row edits Thick and its error.
    EXPECT_TRUE(d.SetThick(a, QStringLiteral("1.5")));
    EXPECT_TRUE(d.SetThickError(a, QStringLiteral("0.1")));
    EXPECT_EQ(a->Thick, 1.5);
    EXPECT_EQ(a->dThick, 0.1);
    EXPECT_FALSE(d.SetThick(a, QStringLiteral("-2")));

    // The limit of 100 per cent is itself allowed; 100.01 is the first value tried beyond it.
    EXPECT_TRUE(d.SetActivityError(n, QStringLiteral("100")));
    EXPECT_FALSE(d.SetActivityError(n, QStringLiteral("100.01")));
    EXPECT_TRUE(d.SetActivity(n, QStringLiteral("2.5e3")));
    EXPECT_FALSE(d.SetActivity(n, QStringLiteral("abc")));
    // 2.5e3 was taken as 2500, and the refused "abc" after it has left that value alone.
    EXPECT_EQ(n->Activity, 2500);

    // A new date keeps the time of day, a new time keeps the date.
    a->SetAttDate(ComposeDateTime(45000, 14.5 / 24));
    EXPECT_TRUE(d.SetAttestationDate(a, 45100));
    // Only the whole part is replaced, 45000 by 45100; the fraction 14.5 / 24 stays as 14:30.
    EXPECT_DOUBLE_EQ(a->AttDate(), 45100 + 14.5 / 24);
    EXPECT_TRUE(d.SetAttestationTime(a, 0.25));
    // 0.25 of a day is 06:00, put in place of the old fraction while day 45100 stays.
    EXPECT_DOUBLE_EQ(a->AttDate(), 45100.25);
}

TEST(EtalonsDocument, LoadFailureKeepsTheContents)
{
    QTemporaryDir dir;
    TEtalonsDocument d;
    d.Storage().AddSet(MakeSet(QStringLiteral("Kept"), {QStringLiteral("S")}));
    const QString good = dir.filePath(QStringLiteral("good.src"));
    // A successful save clears the Modified flag and makes the given path the document's file
    // name.
    d.SaveEtalons(good);
    EXPECT_FALSE(d.Modified());
    EXPECT_EQ(d.FileName(), good);

    const QString bad = dir.filePath(QStringLiteral("bad.src"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The sections are well formed and only the date cannot be read, so the load fails after part
    // of the file has been taken in.
    f.write("[Sets]\r\nX=\r\n[X]\r\nGeometry=G\r\nDate=not a date\r\n");
    f.close();
    // Set before the failing load, so that a load which cleared the flag too early would show.
    d.SetModified(true);
    EXPECT_ANY_THROW(d.LoadEtalons(bad));
    // The file has to be read completely before the old contents are replaced; otherwise the
    // user's set would be lost with the failure.
    EXPECT_EQ(SetNames(d), QStringList{QStringLiteral("Kept")});
    EXPECT_EQ(d.FileName(), good);
    EXPECT_TRUE(d.Modified());

    d.LoadEtalons(dir.filePath(QStringLiteral("missing.src")));
    EXPECT_EQ(d.Storage().SetsCount(), 0) << "a file that is not there opens empty";
}

TEST(ObjectStorage, ClipboardDataIsSelfContainedAndCheckedOnReading)
{
    TMemoryClipboard clipboard;
    TObjectStorage list;
    list.Add(*MakeSet(QStringLiteral("A"), {QStringLiteral("S")}));
    list.CopyListToClipboard();
    const QByteArray data = *clipboard.Data(ObjectStorageFormat);
    const TObjectStorage back = TObjectStorage::Deserialize(data);
    // The lines below reach into the first set, so an empty list must end the test here.
    ASSERT_TRUE(back.HaveSets());
    EXPECT_EQ(back.GetOneobjName(), QStringLiteral("A"));
    EXPECT_EQ(back.SetByIdx(0)->GetSourceByIndex(0)->GetNuclideByIdx(0)->Name, QStringLiteral("Cs-137"));

    // Truncated, overlong or foreign data reads as no list, never as a crash.
    for (const QByteArray& broken : {data.left(data.size() - 3), data + QByteArray("x"), QByteArray("SBOS\xff\xff\xff\x7f"),
                                     QByteArray("garbage"), QByteArray()}) {
        // One sample lacks its last 3 bytes and another has one byte too many, so the reader has
        // to check that the data ends exactly where the list does.
        clipboard.SetData({{{ObjectStorageFormat, broken}}, std::nullopt});
        EXPECT_EQ(TObjectStorage::LoadListFromClipboard().ObCount(), 0);
    }

    TObjectStorage mixed;
    mixed.Add(TSourceNuclide(QStringLiteral("N"), 1, 1));
    mixed.Add(TStandartSource(QStringLiteral("R")));
    // A nuclide and a source in one list have no common kind, and a paste needs one kind to find
    // its place.
    EXPECT_EQ(mixed.Kind(), TStorageKind::None);
    TEtalonsDocument d;
    d.Storage().AddSet(MakeSet(QStringLiteral("A"), {QStringLiteral("S")}));
    TSourceSet* a = d.Storage().GetSetByIndex(0);
    EXPECT_EQ(d.Paste(mixed, SourceRow(a, a->GetSourceByIndex(0))), 0);

    struct Name
    {
        const char* Given;
        QStringList Siblings;
        const char* Expected;
    };
    // A free name is kept as it is. Otherwise "Copy" is tried, then "Copy2", "Copy3" and so on,
    // ignoring case: with "A", "copy a" and "COPY2 A" taken, the result is "Copy3 A".
    for (const Name& n : {Name{"A", {}, "A"}, Name{"A", {"B"}, "A"}, Name{"A", {"a"}, "Copy A"},
                          Name{"A", {"A", "Copy A"}, "Copy2 A"}, Name{"A", {"A", "copy a", "COPY2 A"}, "Copy3 A"}})
        EXPECT_EQ(NewObjectName(QString::fromLatin1(n.Given), n.Siblings), QString::fromLatin1(n.Expected));
}
