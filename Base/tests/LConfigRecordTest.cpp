/*
 * Checks how the older binary configuration record is read. Records are built in memory at fixed
 * offsets and passed straight to LoadRecord, or written to a temporary folder and found by Load.
 * The getters and the two calibrations then show where each field ends up. Records of a wrong size
 * or with an unreadable calibration must throw and leave the configuration as it was.
 */
#include "LConfig.h"

#include "LCalibrated.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A record built field by field at the offsets of the older configuration record.
class TRecord
{
public:
    // The zero fill makes each field that a test leaves out read as zero or as an empty text.
    TRecord() : FBytes(ConfigRecordSize, '\0') {}

    // The type is named at each call because it decides how many bytes are overwritten. Copying
    // bytes also avoids unaligned access: a double at offset 474 does not start at a multiple of
    // 8. The offset plus the size must stay within the record.
    template <typename T> TRecord& Put(int offset, T value)
    {
        std::memcpy(FBytes.data() + offset, &value, sizeof(T));
        return *this;
    }
    // Copies the characters without a terminator, so a text ends at the zero fill that follows it.
    TRecord& Text(int offset, const QByteArray& text)
    {
        std::memcpy(FBytes.data() + offset, text.constData(), static_cast<std::size_t>(text.size()));
        return *this;
    }
    const QByteArray& Bytes() const { return FBytes; }
    // The span points into FBytes and is valid while the record lives. A call such as
    // LoadRecord(FullRecord().Span(), ...) works because the temporary lasts until the call
    // returns.
    std::span<const std::byte> Span() const
    {
        return std::as_bytes(std::span(FBytes.constData(), static_cast<std::size_t>(FBytes.size())));
    }

private:
    QByteArray FBytes;
};

TRecord FullRecord()
{
    TRecord r;
    // The float values are exact binary fractions such as 0.125 and 0.03125, so they widen to
    // double unchanged and can be compared for equality.
    r.Put<std::int16_t>(2, 12)
        .Put<std::int16_t>(4, 4000)
        .Put<std::int16_t>(6, 2)
        .Put<float>(20, 0.5f)
        .Put<float>(24, 0.25f)
        .Put<float>(64, 0.125f)
        .Put<float>(68, 1.5f)
        .Put<float>(72, 2.5f)
        .Put<float>(80, 1.25f)
        .Put<float>(84, 1.75f)
        .Put<char>(92, 'y')
        .Put<char>(96, 'Y')
        .Text(170, "\\SPE\\BACK.SPE")
        .Text(236, "\\LIB\\GAMMA.LIB")
        .Text(312, "EFF\\MAIN.EFF")
        .Text(378, "\\PAT\\P.XML")
        .Put<float>(442, 20.0f)
        .Put<double>(474, 0.0)
        .Put<double>(482, 1e-9)
        .Put<std::int32_t>(1402, 0)
        .Text(1412, "\\SPECTRA")
        .Put<std::int16_t>(1482, 2)
        .Put<double>(1484, 1.0)
        .Put<double>(1492, 0.5)
        .Put<double>(1500, 1e-6)
        .Text(1604, "\\SRC\\SET.SRC")
        .Put<std::int16_t>(1668, 1)
        .Put<float>(1670, 1.0f)
        .Put<float>(1674, 0.03125f)
        .Put<float>(1690, 3.0f);
    return r;
}

TEST(ConfigRecord, GeneratedRecordReadsIntoTheExpectedFields)
{
    // Resolving the names in the record must not leave the process in another folder.
    const QString cwd = QDir::currentPath();
    TConfig c;
    c.XExeDir = "/prog/";
    c.SetName("Kept");
    // The opposite of what the record gives, so a flag that is not read fails the test. The record
    // has one flag as y and one as Y, and both count as set.
    c.SetBackgrSubType(bstCounts);
    c.DropChanges();
    c.LoadRecord(FullRecord().Span(), "/prog/conf");
    EXPECT_EQ(QDir::currentPath(), cwd);

    EXPECT_EQ(c.SpectrumLeft(), 12);
    EXPECT_EQ(c.SpectrumRight(), 4000);
    EXPECT_EQ(c.Backgr(), 2);
    EXPECT_EQ(c.MinActivity(), 0.125);
    EXPECT_EQ(c.IdWindow(), 1.5);
    EXPECT_EQ(c.SysEffErr(), 2.5);
    EXPECT_EQ(c.PeakLeftEdge(), 1.25);
    EXPECT_EQ(c.PeakRightEdge(), 1.75);
    EXPECT_TRUE(c.UseIntRatio());
    EXPECT_EQ(c.BackgrSubType(), bstPeaks);
    EXPECT_EQ(c.MinActError(), 20);
    EXPECT_EQ(c.SearchSens(), 3);
    // Names under the program folder, stored relative to it; a relative name lies under the
    // configuration folder.
    EXPECT_EQ(c.BackgrSpectrumFile(), "SPE/BACK.SPE");
    // One text in the record fills both library names, and its folder, LIB, becomes the default
    // folder.
    EXPECT_EQ(c.FWLibraryFile(), "LIB/GAMMA.LIB");
    EXPECT_EQ(c.IdentLibraryFile(), "LIB/GAMMA.LIB");
    EXPECT_EQ(c.DefaultDir(), "LIB");
    EXPECT_EQ(c.EffFile(), "conf/EFF/MAIN.EFF");
    EXPECT_EQ(c.PatternFile(), "PAT/P.XML");
    EXPECT_EQ(c.SpectrumDir(), "SPECTRA");
    EXPECT_EQ(c.EtalonsFile(), "SRC/SET.SRC");
    EXPECT_EQ(c.EffEntryList(), nullptr);

    const TClEnRec& en = c.ClEn().ClEnRec();
    EXPECT_EQ(en.LowPow, 3); // coefficient 3 set, coefficient 2 zero
    EXPECT_EQ(en.LowCoeff[0], 0.5);
    EXPECT_EQ(en.LowCoeff[1], 0.25);
    EXPECT_EQ(en.LowCoeff[3], 1e-9);
    // The high part takes its degree from the record, where offset 1482 holds 2. The low part
    // takes its degree from its highest nonzero coefficient.
    EXPECT_EQ(en.HighPow, 2);
    EXPECT_EQ(en.HighCoeff[1], 0.5);
    EXPECT_EQ(en.HighCoeff[2], 1e-6);
    EXPECT_EQ(c.ClFw().Power(), 1);
    EXPECT_EQ(c.ClFw().Coeff()[1], 0.03125);

    // Untouched: names, change record.
    EXPECT_EQ(c.Name(), "Kept");
    EXPECT_TRUE(c.ChangesSaved());
}

TEST(ConfigRecord, TextsAndFlags)
{
    TRecord r;
    // All 64 characters must come back, and a name without a folder part gives an empty default
    // folder.
    r.Text(236, QByteArray(64, 'A')).Put<char>(96, 'N').Put<char>(92, 'N');
    TConfig c;
    c.XExeDir = "/prog";
    c.SetBackgrSubType(bstCounts);
    // Starts as true, so the N in the record has to clear the flag and not merely leave it alone.
    c.SetUseIntRatio(true);
    c.LoadRecord(r.Span(), "/prog");
    EXPECT_EQ(c.FWLibraryFile(), QString(64, 'A'));
    EXPECT_EQ(c.DefaultDir(), "");
    EXPECT_EQ(c.BackgrSubType(), bstCounts);
    EXPECT_FALSE(c.UseIntRatio());
    EXPECT_EQ(c.BackgrSpectrumFile(), "");
}

TEST(ConfigRecord, FolderWithTheRecordFile)
{
    QTemporaryDir dir;
    // The record file is recognised with or without a dot at the end of its name.
    for (const char* name : {"setgam", "setgam."}) {
        SCOPED_TRACE(name);
        QTemporaryDir d;
        QFile f(QDir(d.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(FullRecord().Bytes());
        // Closing flushes the buffered bytes, so that Load finds the whole record on disk.
        f.close();
        ASSERT_EQ(TConfig::ConfigExists(d.path()), ceOld);
        TConfig c;
        c.Load(d.path());
        EXPECT_EQ(c.SpectrumRight(), 4000);
        // Without a program folder, names are taken against the configuration folder.
        EXPECT_EQ(c.FWLibraryFile(), "LIB/GAMMA.LIB");
        EXPECT_EQ(c.EffFile(), "EFF/MAIN.EFF");
    }
}

TEST(ConfigRecord, RecordsOfAnotherSizeAreRefused)
{
    // Covers an empty file, a short one, one byte to either side of the right size, and an exact
    // multiple of it.
    for (int size : {0, 100, ConfigRecordSize - 1, ConfigRecordSize + 1, 3 * ConfigRecordSize}) {
        SCOPED_TRACE(size);
        QTemporaryDir d;
        const QString file = QDir(d.path()).filePath("setgam");
        QByteArray bytes = FullRecord().Bytes();
        bytes.resize(size, 'x');
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        TConfig c;
        c.SetSpectrumRight(7);
        try {
            c.Load(d.path());
            // Reached when Load accepts the file. It ends the test as failed.
            FAIL();
        } catch (const EConfigError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find(file.toStdString()), std::string::npos) << text;
            EXPECT_NE(text.find("2048"), std::string::npos) << text;
            // The opening bracket ties the match to the whole number: for size 0 the text must
            // hold "(0 bytes)", which "(100 bytes)" does not contain.
            EXPECT_NE(text.find("(" + std::to_string(size) + " bytes)"), std::string::npos) << text;
        }
        EXPECT_EQ(c.SpectrumRight(), 7);
    }
    // LoadRecord checks the size itself, so bytes that do not come from a file are refused as
    // well.
    TConfig c;
    const QByteArray shortRecord(100, '\0');
    EXPECT_THROW(c.LoadRecord(std::as_bytes(std::span(shortRecord.constData(), 100)), "/"), EConfigError);
}

TEST(ConfigRecord, UnreadableCalibrationFieldsChangeNothing)
{
    TRecord r = FullRecord();
    // The degree is refused with a calibration error, not a configuration error. The right bound
    // must still be 7 and not the 4000 in the record, so nothing may be stored before the
    // calibration has been read.
    r.Put<std::int16_t>(1482, 40); // no such degree
    TConfig c;
    c.SetSpectrumRight(7);
    EXPECT_THROW(c.LoadRecord(r.Span(), "/"), ECalibrationError);
    EXPECT_EQ(c.SpectrumRight(), 7);
    EXPECT_TRUE(c.ClEn().Empty());
}

} // namespace
