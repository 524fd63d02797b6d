/*
 * Checks how calibration-source sets survive being turned into INI text, files, binary streams and
 * clipboard data. The tests build a storage in memory or parse one from literal text, push it
 * through one of these forms and compare what comes back. Texts keep a limited number of digits,
 * so a storage fresh from memory is compared through its text, while one that has already been
 * through a file can be compared number by number. Streams have to be rewound between writing and
 * reading, and files live in temporary folders that vanish with the test.
 */
#include "LEtalons.h"

#include "Clipboard.h"
#include "DateTimeFormat.h"
#include "IniFile.h"
#include "TestFiles.h"
#include "TextCodec.h"

#include <QFile>
#include <QTemporaryDir>

#include <limits>

#include <gtest/gtest.h>

namespace {

using testfiles::ReadBytes;
using testfiles::WriteBytes;

// Sigma keeps its default of 2 here unless the text has a [General] section that states it.
std::unique_ptr<TSourceStorage> FromText(const QString& text)
{
    auto storage = std::make_unique<TSourceStorage>();
    storage->ContentFromText(text);
    return storage;
}

// A storage with one set per activity unit, Cyrillic names, "not essential" fields, unset
// masses and volumes, and times of day.
std::unique_ptr<TSourceStorage> RichStorage()
{
    auto storage = std::make_unique<TSourceStorage>();
    storage->Sigma = 3;
    for (int u = 0; u < ActivityUnitCount; ++u) {
        const bool cyrillic = u % 2 == 1;
        // The unit index spreads the dates: u = 3 gives 2022-04-07 03:21:13. The day grows by two
        // per unit, so the formula has an upper limit: u = 15 would ask for 31 April.
        const double date =
            EncodeDate(2019 + u % 5, 1 + u % 12, 1 + 2 * u) + EncodeTime(u, 7 * u % 60, 13, 0);
        // The argument order is name, geometry, material, mass, volume, thickness, its
        // uncertainty, date, unit, and -1 marks a mass or volume as unset. Unit 0 gets no mass and
        // unit 1 no volume, so the two gaps fall in different sets. The long fractions carry more
        // digits than the text keeps, which makes the first save round them.
        auto set = std::make_unique<TSourceSet>(
            cyrillic ? QStringLiteral("Набор %1").arg(u) : QStringLiteral("Set %1").arg(u),
            cyrillic ? QStringLiteral("Маринелли 1 л") : QStringLiteral("Point 5cm"),
            u % 3 == 0 ? QStringLiteral("not essential") : QStringLiteral("Вода"),
            u % 4 == 0 ? -1 : 1000.123456789012 + u, u % 4 == 1 ? -1 : 0.25 * u, 1.23456789012 * u, 0.0123456,
            date, static_cast<TActivityUnit>(u));
        for (int s = 0; s < 2; ++s) {
            auto source = std::make_unique<TStandartSource>(cyrillic ? QStringLiteral("ОМАСН №%1").arg(s)
                                                                     : QStringLiteral("Src %1").arg(s));
            // One source without a mass and one with it, so that both forms occur within the same
            // set.
            source->Mass = s == 0 ? -1 : 12.5;
            source->AddNuclide(
                std::make_unique<TSourceNuclide>("Cs-137", 1234.56789012345 * (u + 1), 3.14159));
            // A Cyrillic name together with an activity small enough to be written with an
            // exponent, as 5.5E-7.
            source->AddNuclide(std::make_unique<TSourceNuclide>(QStringLiteral("Европий-152"), 5.5e-7, 12));
            set->AddSource(std::move(source));
        }
        storage->AddSet(std::move(set));
    }
    return storage;
}

// The same storage at the precision of its texts: names, units, dates and times to the second,
// activities and thicknesses to ten significant digits, their uncertainties to three.
void ExpectSameText(const TSourceStorage& a, const TSourceStorage& b)
{
    // Sigma needs its own check because ContentAsText leaves it out; it is written only to files
    // and streams.
    EXPECT_EQ(a.Sigma, b.Sigma);
    EXPECT_EQ(a.ContentAsText(), b.ContentAsText());
}

// The same storage to the last bit of every number.
void ExpectSameStorage(const TSourceStorage& a, const TSourceStorage& b)
{
    ExpectSameText(a, b);
    // The counts must agree before the loop indexes both storages. A failed ASSERT leaves this
    // helper only, and the calling test goes on.
    ASSERT_EQ(a.SetsCount(), b.SetsCount());
    for (int i = 0; i < a.SetsCount(); ++i) {
        const TSourceSet& x = *a.GetSetByIndex(i);
        const TSourceSet& y = *b.GetSetByIndex(i);
        EXPECT_EQ(x.SetName, y.SetName);
        EXPECT_EQ(x.Material, y.Material);
        EXPECT_EQ(x.ActivityUnit, y.ActivityUnit);
        EXPECT_EQ(x.Mass, y.Mass);
        EXPECT_EQ(x.Volume, y.Volume);
        EXPECT_EQ(x.Thick, y.Thick);
        EXPECT_EQ(x.dThick, y.dThick);
        // The date is put together again from separate day and time texts, so the sum may differ
        // in its last bits. 1e-9 of a day is about 0.09 ms, far below the one second that the text
        // keeps.
        EXPECT_NEAR(x.AttDate(), y.AttDate(), 1e-9);
        ASSERT_EQ(x.SourceCount(), y.SourceCount());
        for (int s = 0; s < x.SourceCount(); ++s) {
            const TStandartSource& p = *x.GetSourceByIndex(s);
            const TStandartSource& q = *y.GetSourceByIndex(s);
            EXPECT_EQ(p.SourceName, q.SourceName);
            EXPECT_EQ(p.Mass, q.Mass);
            ASSERT_EQ(p.NuclideCount(), q.NuclideCount());
            for (int n = 0; n < p.NuclideCount(); ++n) {
                EXPECT_EQ(p.GetNuclideByIdx(n)->Name, q.GetNuclideByIdx(n)->Name);
                EXPECT_EQ(p.GetNuclideByIdx(n)->Activity, q.GetNuclideByIdx(n)->Activity);
                EXPECT_EQ(p.GetNuclideByIdx(n)->dActivity, q.GetNuclideByIdx(n)->dActivity);
            }
        }
    }
}

// Pins the exact layout of the file and of the plain text, line ends included, so a change of key
// names, section order or number format shows up here.
TEST(LEtalonsFile, FileTextOfOneSet)
{
    TSourceStorage storage;
    auto set = std::make_unique<TSourceSet>("Точка", "Point 5cm", "not essential", -1, 250, 1.5, 0.05,
                                            EncodeDate(2024, 3, 5) + EncodeTime(14, 30, 15, 0),
                                            TActivityUnit::auBqKg);
    auto source = std::make_unique<TStandartSource>("ОСГИ 123");
    source->Mass = -1;
    source->AddNuclide(std::make_unique<TSourceNuclide>("Cs-137", 12345.678901234, 3.14159));
    set->AddSource(std::move(source));
    storage.AddSet(std::move(set));

    QTemporaryDir dir;
    const QString path = dir.filePath("one.src");
    storage.SaveToIni(path, true);
    // The file is written in the ANSI code page and has to be decoded before comparing. It starts
    // with Sigma, separates sections by blank lines and, with the flag set to true, writes the
    // unit in Russian. The unset mass becomes an empty value, 12345.678901234 is cut to 12345.6789
    // and 3.14159 to 3.14.
    EXPECT_EQ(TTextCodec::DefaultAnsi().Decode(ReadBytes(path)).toStdString(),
              QStringLiteral(
                  "[General]\r\nSigma=2\r\n\r\n"
                  "[Sets]\r\nТочка=\r\n\r\n"
                  "[Точка]\r\nGeometry=Point 5cm\r\nMass,g=\r\nVolume,ml=250\r\nMaterial=not essential\r\n"
                  "Date=05.03.2024\r\nTime=14:30:15\r\nActivity unit=Бк/кг\r\nThick,mm=1.5,0.05\r\n\r\n"
                  "[Точка,structure]\r\nОСГИ 123=\r\n\r\n"
                  "[Точка,ОСГИ 123,Act]\r\nMass,g=\r\nCs-137=12345.6789,3.14\r\n")
                  .toStdString());
    // The plain text differs from the file in three ways: no [General] section, no blank lines
    // between sections, and the unit in Latin letters.
    EXPECT_EQ(storage.ContentAsText().toStdString(),
              QStringLiteral(
                  "[Sets]\r\nТочка=\r\n"
                  "[Точка]\r\nGeometry=Point 5cm\r\nMass,g=\r\nVolume,ml=250\r\nMaterial=not essential\r\n"
                  "Date=05.03.2024\r\nTime=14:30:15\r\nActivity unit=Bq/kg\r\nThick,mm=1.5,0.05\r\n"
                  "[Точка,structure]\r\nОСГИ 123=\r\n"
                  "[Точка,ОСГИ 123,Act]\r\nMass,g=\r\nCs-137=12345.6789,3.14\r\n")
                  .toStdString());
    // Without sets even the [Sets] header is left out.
    EXPECT_EQ(TSourceStorage().ContentAsText(), "");
}

// Saves in both unit languages, then edits a loaded storage and takes it through two more saves,
// the second one over an existing file.
TEST(LEtalonsFile, LoadEditSaveLoadKeepsTheStorage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("rich.src");
    const auto original = RichStorage();
    for (bool russian : {false, true}) {
        original->SaveToIni(path, russian);
        const auto loaded = TSourceStorage::Load(path);
        EXPECT_EQ(loaded->FileName(), path);
        // Only the texts can match here, since the original numbers have more digits than the file
        // holds.
        ExpectSameText(*original, *loaded);
    }

    // Edit: a new set, a moved source, a removed nuclide; save and load again.
    auto edited = TSourceStorage::Load(path);
    // Inserting at 0 shifts the loaded sets up by one, so index 2 below is the set built for unit
    // 1 and index 3 the one for unit 2.
    edited->InsertSet(0, std::make_unique<TSourceSet>("Новый", "Filter", "", 3, -1, 0, 0,
                                                      EncodeDate(2025, 12, 31), TActivityUnit::auCiCubM));
    edited->GetSetByIndex(2)->MoveSource(1, 0);
    // The lower-case name still finds "Cs-137", as nuclide names are matched without regard to
    // Latin case.
    edited->GetSetByIndex(3)->GetSourceByIndex(0)->DeleteNuclide("cs-137");
    edited->Sigma = 1;
    const QString editedPath = dir.filePath("edited.src");
    edited->SaveToIni(editedPath, true);
    const auto reloaded = TSourceStorage::Load(editedPath);
    // The edited storage was itself read from a file, so its numbers are already rounded to what
    // the text can express. Another save loses nothing, and bit-for-bit equality can be demanded.
    ExpectSameStorage(*edited, *reloaded);
    EXPECT_EQ(reloaded->GetSetByName("новый")->ActivityUnit, TActivityUnit::auCiCubM);
    reloaded->SaveToIni(editedPath, true);
    ExpectSameStorage(*edited, *TSourceStorage::Load(editedPath));
}

// Missing or unreadable numbers fall back to defaults instead of failing the whole load; dates and
// units are stricter, as the next test shows.
TEST(LEtalonsFile, ReadsLenientValues)
{
    const auto storage = FromText(
        QStringLiteral("[Sets]\nA=\nB=\n"
                       "[A]\nMass,g=\nVolume,ml=NOT Essential\nDate=05.03.2024\nThick,mm=2\n"
                       "[A,structure]\nS=\n"
                       "[A,S,Act]\nMass,g=not essential\nCs-137=100\nCo-60=abc\nEu-152=\nAm-241=5,x\n"
                       "[B]\nDate=01.01.2020\nMass,g=12,5\nVolume,ml=many\n"));
    EXPECT_EQ(storage->Sigma, 2);
    ASSERT_EQ(storage->SetsCount(), 2);
    const TSourceSet& a = *storage->GetSetByIndex(0);
    // An empty value and "not essential" in any letter case both mean unset, stored as -1.
    EXPECT_EQ(a.Mass, -1);
    EXPECT_EQ(a.Volume, -1);
    EXPECT_EQ(a.Thick, 2);
    // A thickness without a second number gets an uncertainty of 0, whereas a nuclide without one
    // gets 1000.
    EXPECT_EQ(a.dThick, 0);
    EXPECT_EQ(a.ActivityUnit, TActivityUnit::auBq);
    EXPECT_EQ(a.Geometry, "");
    const TStandartSource& s = *a.GetSourceByIndex(0);
    EXPECT_EQ(s.Mass, -1);
    // Of the four nuclides Eu-152 is dropped for its empty value. Co-60 stays although "abc" is no
    // number: its activity becomes 0.
    ASSERT_EQ(s.NuclideCount(), 3); // the empty value is skipped
    EXPECT_EQ(s.GetNuclideByName("Cs-137")->dActivity, 1000);
    EXPECT_EQ(s.GetNuclideByName("Co-60")->Activity, 0);
    EXPECT_EQ(s.GetNuclideByName("Co-60")->dActivity, 1000);
    // The parts around the comma are read separately: "5,x" keeps the activity 5 and only the
    // uncertainty falls back to 1000.
    EXPECT_EQ(s.GetNuclideByName("Am-241")->Activity, 5);
    EXPECT_EQ(s.GetNuclideByName("Am-241")->dActivity, 1000);
    // In a mass the comma is a decimal separator, so "12,5" is 12.5, while in thickness and
    // nuclide values it divides two numbers.
    EXPECT_EQ(storage->GetSetByIndex(1)->Mass, 12.5);
    EXPECT_EQ(storage->GetSetByIndex(1)->Volume, -1);
    // A set without a structure section is accepted and simply has no sources.
    EXPECT_EQ(storage->GetSetByIndex(1)->SourceCount(), 0);
}

TEST(LEtalonsFile, DatesOfOtherSettingsAndUnreadableDates)
{
    const double expected = EncodeDate(2024, 3, 5);
    for (const char* date : {"05.03.2024", "05-03-2024", "05/03/2024"}) {
        // The time is written with dots in place of colons and must be read as 07:08:09 next to
        // each of the three date separators.
        const auto storage = FromText(QStringLiteral("[Sets]\nA=\n[A]\nDate=%1\nTime=07.08.09\n").arg(date));
        EXPECT_DOUBLE_EQ(storage->GetSetByIndex(0)->AttDate(), expected + EncodeTime(7, 8, 9, 0)) << date;
    }
    struct Case
    {
        const char* Text;
        const char* Message;
    };
    // A date is mandatory: leaving it out is reported like an unreadable one, with an empty text
    // in the quotes. A missing time or unit is accepted, but one that is present and unreadable is
    // an error.
    const Case bad[] = {
        {"[Sets]\nA=\n[A]\nDate=next spring\n",
         "Calibration-source set A: attestation date \"next spring\" cannot be read"},
        {"[Sets]\nA=\n[A]\nGeometry=Point\n",
         "Calibration-source set A: attestation date \"\" cannot be read"},
        {"[Sets]\nA=\n[A]\nDate=05.03.2024\nTime=noon\n",
         "Calibration-source set A: attestation time \"noon\" cannot be read"},
        {"[Sets]\nA=\n[A]\nDate=05.03.2024\nActivity unit=Bk/kg\n",
         "Calibration-source set A: unknown activity unit \"Bk/kg\""},
    };
    for (const Case& c : bad) {
        TSourceStorage storage;
        storage.AddSet(std::make_unique<TSourceSet>("Kept", "", "", -1, -1, 0, 0, 0, TActivityUnit::auBq));
        try {
            storage.ContentFromText(QString::fromUtf8(c.Text));
            // ADD_FAILURE records the problem and lets the remaining cases run, where FAIL would
            // end the test.
            ADD_FAILURE() << "no exception for " << c.Message;
        } catch (const EInvaldEtalonsFile& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
        EXPECT_EQ(storage.SetsCount(), 1);
    }

    // A file names itself in the message.
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.src");
    // 31 February has the right form but is no real day, so reading must check the calendar and
    // not just the pattern.
    WriteBytes(path, "[Sets]\r\nA=\r\n[A]\r\nDate=31.02.2024\r\n");
    try {
        TSourceStorage::Load(path);
        FAIL() << "no exception";
    } catch (const EInvaldEtalonsFile& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral(
                      "Calibration-source file %1, set A: attestation date \"31.02.2024\" cannot be read")
                      .arg(path));
    }
}

TEST(LEtalonsFile, SavesReplaceTheWholeFileAtomically)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("over.src");
    // The old file holds a section and a set that the new storage does not know. Both must be gone
    // after the save, which proves that the file is replaced and not merged key by key.
    WriteBytes(path, "[Old]\r\nKey=1\r\n[Sets]\r\nGone=\r\n[Gone]\r\nDate=01.01.2000\r\n");
    TSourceStorage storage;
    storage.AddSet(std::make_unique<TSourceSet>("New", "", "", -1, -1, 0, 0, EncodeDate(2020, 1, 1),
                                                TActivityUnit::auBq));
    storage.SaveToIni(path);
    const TIniFile ini(path);
    EXPECT_EQ(ini.ReadSections(), (QStringList{"General", "Sets", "New"}));
    EXPECT_EQ(ini.ReadSection("Sets"), QStringList{"New"});

    // A save that fails part-way (a name the code page cannot hold) leaves the old file whole.
    const QByteArray before = ReadBytes(path);
    auto bad = RichStorage();
    bad->GetSetByIndex(3)->GetSourceByIndex(1)->AddNuclide(std::make_unique<TSourceNuclide>("日本-1", 1, 1));
    EXPECT_THROW(bad->SaveToIni(path), EInvaldEtalonsFile);
    EXPECT_EQ(ReadBytes(path), before);
    // A missing folder is not created; the save reports it with the same exception type as a name
    // that cannot be encoded.
    EXPECT_THROW(storage.SaveToIni(dir.filePath("no/such/folder/x.src")), EInvaldEtalonsFile);

    // A file that does not exist reads as an empty storage.
    const auto empty = TSourceStorage::Load(dir.filePath("absent.src"));
    EXPECT_EQ(empty->SetsCount(), 0);
    EXPECT_EQ(empty->Sigma, 2);
}

// Covers the binary form: Sigma as a 32-bit integer, then the file name, then the storage's text.
// Since the sets travel as text, their numbers are rounded just as in a file.
TEST(LEtalonsFile, StorageStream)
{
    const auto storage = RichStorage();
    TMemoryStream stream;
    storage->SaveToStream(stream);
    stream.Seek(0);
    TSourceStorage read;
    // A set that loading has to remove, because a load replaces the content and does not add to
    // it.
    read.AddSet(std::make_unique<TSourceSet>("Cleared", "", "", -1, -1, 0, 0, 0, TActivityUnit::auBq));
    read.LoadFromStream(stream);
    EXPECT_EQ(read.Sigma, 3);
    ExpectSameText(*storage, read);
    EXPECT_EQ(FromText(storage->ContentAsText())->Sigma, 2);

    // An empty storage: Sigma, an empty file name and an empty text.
    TSourceStorage empty;
    empty.Sigma = 4;
    TMemoryStream emptyStream;
    empty.SaveToStream(emptyStream);
    // Twelve bytes: Sigma 4 with its low byte first, then four zero bytes for the length of the
    // empty file name and four for that of the empty text.
    const std::vector<std::byte> expected = {std::byte{4}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
    EXPECT_EQ(emptyStream.Data(), expected);

    // A text that states its own Sigma overrides the stream's.
    TMemoryStream withGeneral;
    withGeneral.WriteInt32(3);
    withGeneral.WriteString(u"file.src");
    withGeneral.WriteString(u"[General]\r\nSigma=1\r\n[Sets]\r\nA=\r\n[A]\r\nDate=01.01.2020\r\n");
    withGeneral.Seek(0);
    read.LoadFromStream(withGeneral);
    EXPECT_EQ(read.Sigma, 1);
    EXPECT_EQ(read.FileName(), "file.src");
    EXPECT_EQ(read.SetsCount(), 1);

    // A cut stream is refused and the storage keeps what it held.
    TMemoryStream cut(std::span(stream.Data().data(), stream.Data().size() - 3));
    EXPECT_THROW(read.LoadFromStream(cut), EStreamError);
    EXPECT_EQ(read.SetsCount(), 1);
    EXPECT_EQ(read.Sigma, 1);
}

// The constructor and SaveToStream accept any double as a date; the range is enforced when the set
// is read back.
TEST(LEtalonsFile, SetStreamWithAnAttestationDateOutsideTheCalendarIsRefused)
{
    // 0001-01-01 00:00 and 9999-12-31 23:59 are the first and last times a set can state.
    const struct {
        double Date;
        bool Read;
    } cases[] = {
        {EncodeDate(1, 1, 1), true},
        {EncodeDate(9999, 12, 31) + 0.999, true},
        {EncodeDate(1, 1, 1) - 1, false},
        {EncodeDate(9999, 12, 31) + 1, false},
        {2.6e230, false},
        {std::numeric_limits<double>::quiet_NaN(), false},
        {std::numeric_limits<double>::infinity(), false},
    };
    for (const auto& c : cases) {
        const TSourceSet set("Set", "Geometry", "Water", 1, 2, 0, 0, c.Date, TActivityUnit::auBq);
        TMemoryStream stream;
        set.SaveToStream(stream);
        stream.Seek(0);
        if (c.Read) {
            const auto read = TSourceSet::ReadFromStream(stream);
            EXPECT_EQ(read->ContentAsText(false), set.ContentAsText(false)) << c.Date;
        } else {
            EXPECT_THROW(TSourceSet::ReadFromStream(stream), EStreamError) << c.Date;
        }
    }
}

TEST(LEtalonsFile, ClipboardCarriesSerialisedCopies)
{
    // Copying and pasting below reach this clipboard without being handed it, so it must be
    // created before them and outlive them.
    TMemoryClipboard clipboard;
    // An empty clipboard yields no value; it is not an error, unlike the damaged data at the end
    // of the test.
    EXPECT_FALSE(EtalonObjectFromClipboard().has_value());
    QString setText;
    {
        const auto storage = RichStorage();
        const TSourceSet& set = *storage->GetSetByIndex(1);
        setText = set.ContentAsText(false);
        set.CopyToClipboard();
        EXPECT_EQ(clipboard.Text(), setText);
        TMemoryStream stream;
        set.SaveToStream(stream);
        const QByteArray data = *clipboard.Data("CF_OneOb");
        // The private format is one byte for the kind of object followed by the same bytes that
        // SaveToStream writes, so the reader can pick the type before it parses the rest.
        EXPECT_EQ(data.size(), 1 + static_cast<qsizetype>(stream.Data().size()));
        EXPECT_EQ(data[0], static_cast<char>(TEtalonObjectKind::okSet));
    }
    // The copied storage is gone: the clipboard still gives a whole set, as often as asked.
    for (int paste = 0; paste < 2; ++paste) {
        auto object = EtalonObjectFromClipboard();
        ASSERT_TRUE(object.has_value());
        ASSERT_EQ(object->Kind, TEtalonObjectKind::okSet);
        ASSERT_TRUE(object->Set);
        EXPECT_EQ(object->Set->ContentAsText(false), setText);
        EXPECT_EQ(object->Set->SourceCount(), 2);
    }

    const auto storage = RichStorage();
    TStandartSource& source = *storage->GetSetByIndex(3)->GetSourceByIndex(1);
    source.CopyToClipboard();
    // A source's section header normally starts with the name of its set. Copied on its own it has
    // none, which leaves the header starting with a comma.
    EXPECT_EQ(clipboard.Text(), source.ContentAsText(QString()));
    EXPECT_TRUE(clipboard.Text()->startsWith(QStringLiteral("[,ОМАСН №1,Act]\r\nMass,g=12.5\r\n")));
    auto pastedSource = EtalonObjectFromClipboard();
    ASSERT_TRUE(pastedSource && pastedSource->Source);
    EXPECT_EQ(pastedSource->Source->ContentAsText("S"), source.ContentAsText("S"));

    source.GetNuclideByIdx(1)->CopyToClipboard();
    EXPECT_EQ(clipboard.Text(), QStringLiteral("Европий-152=5.5E-7,12\r\n"));
    auto pastedNuclide = EtalonObjectFromClipboard();
    ASSERT_TRUE(pastedNuclide && pastedNuclide->Nuclide);
    EXPECT_EQ(pastedNuclide->Nuclide->Activity, 5.5e-7);

    storage->CopyToClipboard();
    auto pastedStorage = EtalonObjectFromClipboard();
    ASSERT_TRUE(pastedStorage && pastedStorage->Storage);
    // Sigma arrives through the binary data, as the clipboard's text form does not carry it.
    EXPECT_EQ(pastedStorage->Storage->Sigma, 3);
    ExpectSameText(*storage, *pastedStorage->Storage);

    TClipboardData junk;
    // A lone kind byte with no object behind it: the format is present but cannot be read, so
    // pasting throws.
    junk.Formats.insert("CF_OneOb", QByteArray("\x07", 1));
    clipboard.SetData(junk);
    EXPECT_THROW(EtalonObjectFromClipboard(), EStreamError);
}

} // namespace
