/*
 * These tests pin down what a caller may rely on from spectrum readers, using readers that work on
 * data held in memory. Most cases encode a header and channel counts into a stream, let a
 * CreateFrom factory turn it into a reader, and query that reader through its interface pointer.
 * The factories pass their extra arguments on to the reader, which is how a counter of releases
 * gets in and shows when a reader is let go. Later cases cover refused input, shared ownership, a
 * reader with two interfaces and the key comparison itself.
 */
#include "MemorySpectraReader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <fstream>

namespace {

// Each group of lines serves a case below: BADNUMBER is present but not a number, and the ADD_
// lines come back as the "additional" block without their prefix, while the CALC_ line must stay
// out of it.
const QString Header = "SHIFR=S-17\r\nNUMBER=42\r\nLIVETIME=3600.5\r\nMEASBEGIN=45000.25\r\nBADNUMBER=x1\r\n"
                       "ADD_Operator=Ivanov\r\nADD_Lab=3\r\nCALC_Mode=fast\r\n"
                       "POINTOFMEASUREMENT={\"Name\":\"P1\",\"Position\":[{\"X\":1},{\"Y\":2},{\"Z\":3}],"
                       "\"Side\":\"Top\"}\r\n";

// The stream is local and gone once this returns, so the reader must have taken all it needs while
// it was being created. Pass freeCalls only where releases are counted.
ISpectraReaderPtr readerOver(const QString& header, const std::vector<std::uint32_t>& counts,
                             int* freeCalls = nullptr)
{
    TMemoryStream stream = TMemorySpectraReader::Encode(header, counts);
    return TAbstractSpectraReader::CreateFromStream<TMemorySpectraReader>(stream, freeCalls);
}

TEST(SpectraReader, AnswersTypedKeysWithoutRegardToCase)
{
    const ISpectraReaderPtr reader = readerOver(Header, {1, 2, 3});
    EXPECT_EQ(reader->GetSpectrumType(), stTXT);
    for (const char* key : {"shifr", "SHIFR", "Shifr"}) {
        QString s;
        EXPECT_TRUE(reader->GetString(key, s)) << key;
        EXPECT_EQ(s, "S-17") << key;
    }
    int number = 0;
    double live = 0;
    TDateTime begin = 0;
    EXPECT_TRUE(reader->GetInteger("number", number));
    EXPECT_TRUE(reader->GetFloat("LiveTime", live));
    EXPECT_TRUE(reader->GetDateTime("measbegin", begin));
    EXPECT_EQ(number, 42);
    // Exact comparison works because 3600.5 and 45000.25 have exact binary forms; a value such as
    // 0.1 would need a tolerance.
    EXPECT_EQ(live, 3600.5);
    EXPECT_EQ(begin, 45000.25);

    TMeasurementPoint point;
    reader->GetMeasurementPoint(point);
    EXPECT_EQ(point.Name(), "P1");
    EXPECT_EQ(point.Side(), "Top");
    EXPECT_EQ(point.Z(), 3);
}

TEST(SpectraReader, UnansweredKeysLeaveTheCallersValues)
{
    const ISpectraReaderPtr reader = readerOver(Header, {1});
    // The presets are neither empty nor zero, so a reader that clears its output before looking up
    // the key would be caught.
    QString s = "keep";
    int i = -7;
    double d = -8;
    TDateTime t = -9;
    EXPECT_FALSE(reader->GetString("nosuchkey", s));
    EXPECT_FALSE(reader->GetInteger("nosuchkey", i));
    EXPECT_FALSE(reader->GetFloat("nosuchkey", d));
    EXPECT_FALSE(reader->GetDateTime("nosuchkey", t));
    EXPECT_EQ(s, "keep");
    EXPECT_EQ(i, -7);
    EXPECT_EQ(d, -8);
    EXPECT_EQ(t, -9);
    // Found but unparsable: answered, value untouched.
    EXPECT_TRUE(reader->GetInteger("badnumber", i));
    // True therefore means that the key exists, not that the value was usable, and callers need a
    // sensible preset.
    EXPECT_EQ(i, -7);
}

TEST(SpectraReader, GetStringsOnlyAppends)
{
    const ISpectraReaderPtr reader = readerOver(Header, {1});
    QStringList lines{"existing"};
    reader->GetStrings("additional", lines);
    // The repeated call shows that the list is neither cleared nor stripped of duplicates.
    reader->GetStrings("additional", lines);
    reader->GetStrings("peaks", lines); // an absent block adds nothing
    EXPECT_EQ(lines, (QStringList{"existing", "Operator=Ivanov", "Lab=3", "Operator=Ivanov", "Lab=3"}));
}

TEST(SpectraReader, CountsNeverOverrunTheBuffer)
{
    struct Case {
        std::size_t channels;
        std::size_t buffer;
        int expected;
    };
    // The expected number is the smallest of channels, buffer size and 32768; with 40000 channels
    // and room for 40001, only the fixed limit can stop the copy.
    const Case cases[] = {
        {0, MaxChannels, 0},
        {4096, MaxChannels, 4096},
        {32768, MaxChannels, 32768}, // fills the whole buffer
        {40000, 40001, 32768},                       // never a 32769th count
        {100, 10, 10},                               // a smaller buffer is respected
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> counts(c.channels);
        for (std::size_t i = 0; i < counts.size(); ++i)
            counts[i] = static_cast<std::uint32_t>(i + 1);
        const ISpectraReaderPtr reader = readerOver("", counts);
        // The counts run from 1 to 40000 at most, so this filler cannot be mistaken for one, and
        // any write past the expected end shows.
        std::vector<std::uint32_t> buffer(c.buffer, 0xDEADBEEF);
        EXPECT_EQ(reader->GetData(buffer), c.expected) << c.channels;
        for (int i = 0; i < c.expected; ++i)
            ASSERT_EQ(buffer[static_cast<std::size_t>(i)], static_cast<std::uint32_t>(i + 1));
        for (std::size_t i = static_cast<std::size_t>(c.expected); i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], 0xDEADBEEF) << c.channels << " channel " << i;
    }
}

TEST(SpectraReader, RefusedInputYieldsNoReaderAndAnErrorNamingIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fileName = dir.filePath(u8"чужой спектр.dat");
    {
        // The UTF-16 form carries the Cyrillic name to the file system intact, and the inner scope
        // closes the file so its bytes are written before the reader opens it.
        std::ofstream out(std::filesystem::path(fileName.toStdU16String()), std::ios::binary);
        out << "not a memory spectrum";
    }
    int freeCalls = 0;
    try {
        TAbstractSpectraReader::CreateFromFile<TMemorySpectraReader>(fileName, &freeCalls);
        ADD_FAILURE() << "a refused file gave a reader";
    } catch (const ESpectraReaderError& e) {
        EXPECT_EQ(e.Message(), "Error reading spectrum file - " + fileName);
        EXPECT_TRUE(e.Message().endsWith(fileName));
    }
    EXPECT_EQ(freeCalls, 1); // the half-built reader was released

    TMemoryStream garbage;
    garbage.WriteInt32(12345);
    // Writing leaves the position after the four bytes; without the rewind the reader would meet
    // an empty stream instead of a wrong beginning.
    garbage.Seek(0);
    try {
        TAbstractSpectraReader::CreateFromStream<TMemorySpectraReader>(garbage, &freeCalls);
        ADD_FAILURE() << "a refused stream gave a reader";
    } catch (const ESpectraReaderError& e) {
        EXPECT_STREQ(e.what(), "Error reading stream");
    }
    EXPECT_EQ(freeCalls, 2);

    // A file that does not open raises the file system's own error, unchanged.
    EXPECT_THROW(TAbstractSpectraReader::CreateFromFile<TMemorySpectraReader>(dir.filePath("missing"), &freeCalls),
                 EStreamError);
    // The counter runs on through all three refusals, so 3 means that a reader whose file could
    // not be opened was released too, once.
    EXPECT_EQ(freeCalls, 3);
}

TEST(SpectraReader, FileRoundTripAndReleaseOnLastReference)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath("s.mem");
    TMemorySpectraReader::Encode("SHIFR=F\r\n", {5, 6}).SaveToFile(fileName.toStdString());
    int freeCalls = 0;
    {
        const ISpectraReaderPtr reader = TAbstractSpectraReader::CreateFromFile<TMemorySpectraReader>(fileName, &freeCalls);
        QString path;
        EXPECT_TRUE(reader->GetString("filename", path));
        EXPECT_EQ(path, fileName);
        // Two pointers now share one reader: copying releases nothing, and leaving the scope drops
        // both but must release just once.
        const ISpectraReaderPtr second = reader;
        EXPECT_EQ(freeCalls, 0);
    }
    EXPECT_EQ(freeCalls, 1);
}

TEST(SpectraReader2, BothInterfacesReachTheSameReaderAndMissingOperationsAreAbstract)
{
    // The middle name differs from its neighbours, so a selection that is off by one in either
    // direction would give "Marinelli".
    const auto reader = TAbstractSpectraReader::CreateFromFile<TMemorySpectraReader2>(
        "ignored", QStringList{"Marinelli", "Point", "Marinelli"});
    const ISpectraReader2Ptr two = reader;
    const ISpectraReaderPtr one = two;
    EXPECT_EQ(two->GetSpectraCount(), 3);
    // Spectra are numbered from 1, so 2 selects "Point"; the choice made through one interface
    // must be visible through the other.
    two->SelectSpectrum(2);
    QString geometry;
    EXPECT_TRUE(one->GetString("GEOMETRY", geometry));
    EXPECT_EQ(geometry, "Point");
    EXPECT_EQ(one->GetSpectrumType(), stSPMX);

    EXPECT_THROW(two->GetTractType(), EAbstractError);
    int i = 0;
    EXPECT_THROW(one->GetInteger("number", i), EAbstractError);
    TMemoryStream stream;
    // Creation from a stream counts as a missing operation for this reader, whereas an empty list
    // below is refused as bad input, with a different error type.
    EXPECT_THROW(TAbstractSpectraReader::CreateFromStream<TMemorySpectraReader2>(stream, QStringList{"x"}),
                 EAbstractError);
    EXPECT_THROW(TAbstractSpectraReader::CreateFromFile<TMemorySpectraReader2>("empty", QStringList{}),
                 ESpectraReaderError);
}

TEST(SpectraReader, SameKeyFoldsAsciiLettersOnly)
{
    EXPECT_TRUE(TAbstractSpectraReader::SameKey(u"LiveTime", u"livetime"));
    // Length matters as well: a trailing space makes a different key, so callers must trim
    // beforehand.
    EXPECT_FALSE(TAbstractSpectraReader::SameKey(u"livetime ", u"livetime"));
    EXPECT_FALSE(TAbstractSpectraReader::SameKey(u"ДЕТЕКТОР", u"детектор"));
}

} // namespace
