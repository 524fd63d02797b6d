/*
 * Checks how TReaderManager picks a reader for a spectrum file or stream, and what it does when it
 * has none to give. Each test writes small hand-made files into a temporary folder, asks the
 * manager for a reader, and identifies the result by its dynamic type, its reported spectrum type
 * or its first count. Two outcomes are kept apart throughout: an empty pointer, when the input has
 * no reader of the kind asked for, and an exception, when a file cannot be opened or recognised.
 */
#include "LReaderManager.h"

#include "BinaryStream.h"
#include "LN42SpectraReader.h"
#include "LN42v2SpectraReader.h"
#include "LNivoSpectraReader.h"
#include "LNivoSpectraReader2.h"
#include "N42Files.h"
#include "ReaderTestFiles.h"

#include <gtest/gtest.h>

#include <functional>

using namespace testfiles;

namespace {

// GoogleTest builds a new fixture for each test, so each has its own folder and file names may
// repeat between tests.
class ReaderManager : public ::testing::Test
{
protected:
    QString File(const QString& name, const Bytes& bytes) { return Write(FDir, name, bytes); }

    // Geometries of the four records: the second and fourth share one.
    QString MultiByGeometry(const QString& name, bool unicode)
    {
        // Each record holds one channel whose count is its 1-based position, so the first count
        // read back tells which record was selected.
        return File(name, MultiFile({{"GEOMETRY=Point\r\n", {1}},
                                     {"GEOMETRY=Marinelli 1L\r\n", {2}},
                                     {"GEOMETRY=Box\r\n", {3}},
                                     {"GEOMETRY=Marinelli 1L\r\n", {4}}},
                                    unicode));
    }

    static std::uint32_t FirstCount(const ISpectraReader& reader)
    {
        // The buffer is given its full size beforehand, as GetData fills it and returns the number
        // of channels.
        std::vector<std::uint32_t> buffer(MaxChannels);
        // The fallback is a value none of the test files hold, so a reader without data cannot
        // pass for one with a small count.
        return reader.GetData(buffer) > 0 ? buffer[0] : 0xFFFFFFFFu;
    }

    QTemporaryDir FDir;
};

} // namespace

TEST_F(ReaderManager, SingleSpectrumReadersByDetectedType)
{
    const QString spe = File("a.spe", NativeFile("SHIFR=A\r\n", {5}, false));
    // The .dat extension says nothing about the format; the byte-order mark and text inside must
    // lead to stSPEX.
    const QString spex = File("b.dat", NativeFile("SHIFR=B\r\n", {6}, true));
    const QString n42 = File("c.xml", Utf8(n42files::Edition2006()));

    const ISpectraReaderPtr a = TReaderManager::GetSpectraReader(spe);
    ASSERT_TRUE(a);
    EXPECT_TRUE(dynamic_cast<TNivoSpectraReader*>(a.get()));
    EXPECT_EQ(a->GetSpectrumType(), stSpe);
    const ISpectraReaderPtr b = TReaderManager::GetSpectraReader(spex);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetSpectrumType(), stSPEX);
    EXPECT_EQ(FirstCount(*b), 6u);
    const ISpectraReaderPtr c = TReaderManager::GetSpectraReader(n42);
    ASSERT_TRUE(c);
    EXPECT_TRUE(dynamic_cast<TN42SpectraReader*>(c.get()));

    // Multi-spectrum files and N42.42-2011 have no single-spectrum reader; a type without a
    // reader gives none either.
    EXPECT_FALSE(TReaderManager::GetSpectraReader(MultiByGeometry("m.spm", false)));
    EXPECT_FALSE(TReaderManager::GetSpectraReader(File("d.n42", Utf8(n42files::TwoByTwo2011()))));
    // The type passed in takes precedence over detection: the same file gave a reader above.
    EXPECT_FALSE(TReaderManager::GetSpectraReader(spe, stUnknown));
    EXPECT_THROW(TReaderManager::GetSpectraReader(FDir.filePath("missing.spe")), EStreamError);
}

TEST_F(ReaderManager, FilesOfNoKnownTypeAreRefusedNamingTheFile)
{
    const QString other = File("e.txt", ToBytes("nothing to see"));
    // Another maker's ".mca" is text, not XIA's bare counts: it is no XIA file.
    const QString amptek =
        File("f.mca", ToBytes("<<PMCA SPECTRUM>>\r\nTAG - live_data\r\n<<DATA>>\r\n5\r\n"));
    EXPECT_EQ(TReaderManager::DetectFile(amptek), stUnknown);
    // Both getters must refuse both files, giving four cases.
    for (const QString& path : {other, amptek})
        for (const auto& load :
             std::initializer_list<std::function<void()>>{[&] { TReaderManager::GetSpectraReader(path); },
                                                          [&] { TReaderManager::GetSpectraReader2(path); }}) {
            try {
                load();
                // ADD_FAILURE records the failure and lets the remaining cases run, where FAIL
                // would leave the test.
                ADD_FAILURE() << "the file was taken";
            } catch (const ESpectraReaderError& e) {
                EXPECT_TRUE(e.Message().contains(path)) << e.what();
                EXPECT_TRUE(e.Message().contains("its type is not recognised")) << e.what();
            }
        }
}

TEST_F(ReaderManager, MultiSpectrumReadersWithNothingSelected)
{
    const ISpectraReader2Ptr m = TReaderManager::GetSpectraReader2(MultiByGeometry("m.spm", false));
    ASSERT_TRUE(m);
    EXPECT_TRUE(dynamic_cast<TNivoSpectraReader2*>(m.get()));
    EXPECT_EQ(m->GetSpectraCount(), 4);
    QString geometry = "none";
    // Before any SelectSpectrum call there is no current record, so even a key present in all four
    // is not found.
    EXPECT_FALSE(m->GetString("geometry", geometry));

    const ISpectraReader2Ptr n =
        TReaderManager::GetSpectraReader2(File("d.n42", Utf8(n42files::TwoByTwo2011())));
    ASSERT_TRUE(n);
    EXPECT_EQ(n->GetSpectraCount(), 4);

    // Unlike the unrecognised files above, these two yield an empty pointer and no exception.
    EXPECT_FALSE(TReaderManager::GetSpectraReader2(File("x.chn", ToBytes("any bytes"))));
    EXPECT_FALSE(TReaderManager::GetSpectraReader2(File("s.spe", NativeFile("", {1}, false))));
}

TEST_F(ReaderManager, NativeReaderChosenByGeometry)
{
    for (const bool unicode : {false, true}) {
        SCOPED_TRACE(unicode ? ".spmx" : ".spm");
        const QString multi = MultiByGeometry(unicode ? "m.spmx" : "m.spm", unicode);
        // The match ignores case, and of records 2 and 4, which share this geometry, the earlier
        // one wins.
        const ISpectraReaderPtr second = TReaderManager::GetNIVOSpectraReader(multi, "MARINELLI 1l");
        ASSERT_TRUE(second);
        EXPECT_EQ(FirstCount(*second), 2u);
        QString geometry;
        EXPECT_TRUE(second->GetString("geometry", geometry));
        EXPECT_EQ(geometry, "Marinelli 1L");

        // A geometry found in no record falls back to the first one, whereas an empty geometry
        // gives no reader for a multi-spectrum file.
        const ISpectraReaderPtr unknown = TReaderManager::GetNIVOSpectraReader(multi, "Cylinder");
        ASSERT_TRUE(unknown);
        EXPECT_EQ(FirstCount(*unknown), 1u);
        EXPECT_TRUE(unknown->GetString("geometry", geometry));
        EXPECT_EQ(geometry, "Point");

        EXPECT_FALSE(TReaderManager::GetNIVOSpectraReader(multi, ""));
    }
    const QString single = File("s.spe", NativeFile("GEOMETRY=Box\r\n", {9}, false));
    // A single-spectrum file needs no geometry to choose by, so the empty string is accepted here.
    const ISpectraReaderPtr s = TReaderManager::GetNIVOSpectraReader(single, "");
    ASSERT_TRUE(s);
    EXPECT_EQ(FirstCount(*s), 9u);
    // A missing file gives an empty pointer here, while GetSpectraReader throws EStreamError for
    // one.
    EXPECT_FALSE(TReaderManager::GetNIVOSpectraReader(FDir.filePath("missing.spm"), "Box"));
    EXPECT_FALSE(TReaderManager::GetNIVOSpectraReader(File("o.chn", ToBytes("ORTEC")), "Box"));
}

TEST_F(ReaderManager, NativeReaderOverAStream)
{
    EXPECT_FALSE(TReaderManager::GetNIVOSpectraReader(nullptr));
    TMemoryStream stream(NativeFile("SHIFR=H\r\nGEOMETRY=G\r\n", {3, 4}, true));
    // Starting at the end shows that the manager reads from the beginning wherever the caller left
    // the position.
    stream.Seek(stream.Size());
    const ISpectraReaderPtr reader = TReaderManager::GetNIVOSpectraReader(&stream);
    ASSERT_TRUE(reader);
    QString shifer;
    EXPECT_TRUE(reader->GetString("shifer", shifer));
    EXPECT_EQ(shifer, "H");

    TMemoryStream garbage(ToBytes("x"));
    try {
        TReaderManager::GetNIVOSpectraReader(&garbage);
        FAIL() << "a one-byte stream was accepted";
    } catch (const ESpectraReaderError& e) {
        // A stream has no path to report, so the message names the stream instead.
        EXPECT_TRUE(e.Message().startsWith("Error reading stream")) << e.what();
    }
}
