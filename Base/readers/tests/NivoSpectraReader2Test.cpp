/*
 * Builds files holding several spectra one after another and checks what TNivoSpectraReader2
 * answers about them. The bytes reach the reader through a memory stream or through a file in a
 * temporary directory. Records are numbered from 1, and SelectSpectrum has to choose one before
 * its header keys are answered. Damaged files go through LoadError, which hands the exception back
 * so that its text can be compared.
 */
#include "LNivoSpectraReader2.h"

#include "BinaryStream.h"
#include "LMeasurementPoint.h"
#include "ReaderTestFiles.h"

#include <gtest/gtest.h>

using namespace testfiles;

namespace {

// Only the first record has SHIFR= and an ADD_ line, so a value left over from another selection
// shows up. The third has zeros around its 7, so counts that stopped at a zero would come out
// short.
std::vector<TRecord> ThreeRecords()
{
    return {
        {"SHIFR=R1\r\nGEOMETRY=Point\r\nTLIVE=100\r\nCOMMENT=c1\r\nADD_A=1\r\n", {1, 2, 3}},
        {"GEOMETRY=Marinelli\r\nTLIVE=200.5\r\nDETECTOR=D2\r\n"
         "POINTOFMEASUREMENT={\"Name\":\"P2\",\"Position\":[{\"X\":1},{\"Y\":2},{\"Z\":3}]}\r\n",
         std::vector<std::uint32_t>(2048, 9)},
        {"GEOMETRY=Point\r\nTLIVE=300\r\n", {0, 0, 7, 0}},
    };
}

std::shared_ptr<TNivoSpectraReader2> FromBytes(const Bytes& bytes)
{
    TMemoryStream stream(bytes);
    return TAbstractSpectraReader::CreateFromStream<TNivoSpectraReader2>(stream);
}

// Returns the exception by value, so it outlives the temporary directory. If the load succeeds,
// the test is marked failed and a placeholder is returned, because FAIL() works only in void
// functions.
ESpectraReaderError LoadError(const QString& name, const Bytes& bytes)
{
    QTemporaryDir dir;
    const QString path = Write(dir, name, bytes);
    try {
        TAbstractSpectraReader::CreateFromFile<TNivoSpectraReader2>(path);
    } catch (const ESpectraReaderError& e) {
        EXPECT_TRUE(e.Message().contains(path)) << e.what();
        return e;
    }
    ADD_FAILURE() << "accepted " << name.toStdString();
    return ESpectraReaderError("none");
}

} // namespace

TEST(NivoSpectraReader2, SelectedRecordAnswersLikeASingleSpectrum)
{
    for (const bool unicode : {false, true}) {
        SCOPED_TRACE(unicode ? ".spmx" : ".spm");
        QTemporaryDir dir;
        // The name ends in .spm in both passes, so the answer stSPEX has to come from the content,
        // not from the extension.
        const QString path = Write(dir, "Batch7.spm", MultiFile(ThreeRecords(), unicode));
        const auto reader = TAbstractSpectraReader::CreateFromFile<TNivoSpectraReader2>(path);
        EXPECT_EQ(reader->GetSpectrumType(), unicode ? stSPEX : stSpe);
        EXPECT_EQ(reader->GetSpectraCount(), 3);
        EXPECT_EQ(reader->GetTractType(), 1);

        // Before a selection: only the names, and the counts of record 1.
        QString detector = "none", name, shifer, fileName;
        double live = -1;
        EXPECT_FALSE(reader->GetString("detector", detector));
        EXPECT_FALSE(reader->GetFloat("livetime", live));
        EXPECT_TRUE(reader->GetString("name", name));
        EXPECT_TRUE(reader->GetString("shifer", shifer));
        EXPECT_TRUE(reader->GetString("filename", fileName));
        EXPECT_EQ(name, "Batch7");
        EXPECT_EQ(shifer, "Batch7");
        EXPECT_EQ(fileName, path);
        std::vector<std::uint32_t> buffer(MaxChannels);
        EXPECT_EQ(reader->GetData(buffer), 3);

        reader->SelectSpectrum(2);
        QString geometry;
        EXPECT_TRUE(reader->GetString("geometry", geometry));
        EXPECT_EQ(geometry, "Marinelli");
        EXPECT_TRUE(reader->GetFloat("livetime", live));
        EXPECT_EQ(live, 200.5);
        EXPECT_EQ(reader->GetData(buffer), 2048);
        EXPECT_EQ(buffer[2047], 9u);
        // Cleared because it still holds Batch7 from the query before the selection, which would
        // hide a call that writes nothing.
        shifer.clear();
        EXPECT_TRUE(reader->GetString("shifer", shifer));
        EXPECT_EQ(shifer, "Batch7"); // record 2 has no SHIFR=
        TMeasurementPoint point;
        reader->GetMeasurementPoint(point);
        EXPECT_EQ(point.Name(), "P2");

        // The record after a 2048-channel one starts right after its 8192 bytes of counts.
        reader->SelectSpectrum(3);
        EXPECT_EQ(reader->GetData(buffer), 4);
        EXPECT_EQ(buffer[2], 7u);
        QStringList additional;
        reader->GetStrings("additional", additional);
        EXPECT_TRUE(additional.isEmpty());

        // Going back to an earlier record must work too. The list is still empty from record 3, so
        // the exact match shows that the ADD_ prefix is cut off and nothing else is added.
        reader->SelectSpectrum(1);
        reader->GetStrings("additional", additional);
        EXPECT_EQ(additional, QStringList{"A=1"});
    }
}

TEST(NivoSpectraReader2, SelectionOutsideTheRecordsIsAnIndexError)
{
    const auto reader = FromBytes(MultiFile(ThreeRecords(), false));
    EXPECT_THROW(reader->SelectSpectrum(0), EListError);
    EXPECT_THROW(reader->SelectSpectrum(4), EListError);

    // A UTF-16 byte order mark without a record loads with a count of 0, but GetData then has no
    // record 1 to fall back on.
    const auto empty = FromBytes({std::byte{0xFF}, std::byte{0xFE}});
    EXPECT_EQ(empty->GetSpectraCount(), 0);
    std::vector<std::uint32_t> buffer(4);
    EXPECT_THROW(empty->GetData(buffer), EListError);
}

TEST(NivoSpectraReader2, BlankBytesAfterTheLastRecordAreNoRecord)
{
    Bytes bytes = MultiFile(ThreeRecords(), true);
    Append(bytes, Encode("\r\n", true));
    bytes.push_back(std::byte{0});
    EXPECT_EQ(FromBytes(bytes)->GetSpectraCount(), 3);
}

TEST(NivoSpectraReader2, DamagedRecordsAreRefusedWithTheirNumber)
{
    const Bytes good = MultiFile(ThreeRecords(), false);
    Bytes truncated = good;
    // The last record ends in 4 counts of 4 bytes; 16 - 3 = 13 bytes leave 3 whole counts, the
    // number in the expected message.
    truncated.resize(truncated.size() - 3);

    Bytes noMarker = good;
    Append(noMarker, ToBytes("GEOMETRY=X\r\nSPECTRSIZE=1\r\n"));

    Bytes noSize = good;
    Append(noSize, NativeRecord("GEOMETRY=X\r\n", {1}, false));

    Bytes badSize = good;
    Append(badSize, NativeRecord("SPECTRSIZE=many\r\n", {1}, false));

    // All 40000 counts are present, so the refusal comes from the channel limit and not from a
    // file that ends early.
    Bytes huge = NativeRecord("SPECTRSIZE=40000\r\n", std::vector<std::uint32_t>(40000), false);

    // The length is given because the literal has zero bytes inside: 14 for the size line, 1 zero,
    // 7 for SPECTR= and 4 for the count make 26. The marker behind the zero byte must not be
    // found.
    Bytes zeroInHeader = ToBytes(std::string_view("SPECTRSIZE=1\r\n\0SPECTR=\1\0\0\0", 26));

    struct TCase
    {
        Bytes Content;
        const char* Reason;
    };
    const TCase cases[] = {
        {truncated, "spectrum 3 (byte"},
        {truncated, "SPECTRSIZE=4 but the file ends after 3 counts"},
        {noMarker, "spectrum 4"},
        {noMarker, "no SPECTR= marker"},
        {noSize, "no SPECTRSIZE= line"},
        {badSize, "SPECTRSIZE=many is not a number of channels"},
        {huge, "SPECTRSIZE=40000, more than the 32768 channels"},
        {zeroInHeader, "no SPECTR= marker"},
    };
    for (const TCase& c : cases) {
        const ESpectraReaderError e = LoadError("bad.spm", c.Content);
        EXPECT_TRUE(e.Message().contains(c.Reason)) << e.what();
    }
}
