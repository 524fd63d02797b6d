/*
 * Checks the IAEA and IMS readers on two short sample texts cut into sections by lines that start
 * with "#". The first test writes each text to a temporary directory, opens it through the reader
 * manager and compares the reader's answers with a table. The second drops one line of the IMS
 * text and opens the rest the same way. The last makes one replacement per row and creates the
 * reader directly, expecting an error that names the file and the reason. The tests share the
 * samples, so an edit to one must be matched in the expected values and the replaced strings.
 */
#include "LIAEASpectraReader.h"
#include "LIMSSpectraReader.h"
#include "LReaderManager.h"
#include "VendorFiles.h"

#include "DateTimeFormat.h"
#include "LCalibrated.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Eight channels are declared, and each count line opens with the index of its first channel. "0 1
// 2 3" fills indexes 0 to 2 and "5 6 7 8 9 4294967295" fills 5 to 7; indexes 3 and 4 stay 0, and
// the last two numbers lie past the eighth channel and are dropped. The empty resolution section
// gives the case of no width calibration.
const QString Iaea = "#Comment\r\n"
                     "first line\r\n"
                     "second line\r\n"
                     "#Collection\r\n"
                     "2014/05/06 10:20:30.5 2014/05/07 11:00:00.0\r\n"
                     "#Acquisition\r\n"
                     "2014/05/08 08:00:00.0 3600.5 3500.25\r\n"
                     "#g_Energy\r\n"
                     "10.0 0\r\n"
                     "1010.0 1000\r\n"
                     "#g_Resolution\r\n"
                     "#g_Spectrum\r\n"
                     "8 3000.0\r\n"
                     "0 1 2 3\r\n"
                     "5 6 7 8 9 4294967295\r\n";

// IMS columns: date 1-10, time 12-21, real 23-36, live 38-51; energy 1-16, channel 18-33.
const QString Ims = "BEGIN IMS2.0\n"
                    "#Header 3\n"
                    "XXX01 DET-GE-01 P SAMPLE-GEOM-A     FULL\n"
                    "#Comment\n"
                    "one\n"
                    "#Acquisition\n"
                    "2020/02/29 23:59:59.0 86400.0        86000.0\n"
                    "#g_Energy\n"
                    "       100.00000         100.00000\n"
                    "      1100.00000        1100.00000\n"
                    "#g_Resolution\n"
                    "       100.00000           1.00000\n"
                    "      1100.00000           2.00000\n"
                    "#g_Efficiency\n"
                    "#g_Spectrum\n"
                    "7 2048\n"
                    "0 10 11 12 13 14\n"
                    "5 15 16\n"
                    "STOP\n";

struct TTextCase
{
    const char* name;
    const char* file;
    QString text;
    std::vector<std::uint32_t> counts;
    double live, real;
    TDateTime begin;
    // Empty when the sample has no collection dates: the key must then answer false.
    std::optional<TDateTime> prepBegin, prepEnd;
    QString comment;
    double energyAt500; // keV from the fitted energy calibration
    // Null, here and for the geometry, when the key must answer false and leave the caller's
    // string as it was.
    const char* detector;
    const char* geometry;
};

// Through the reader manager, as programs open files: detection must pick TReader.
template <typename TReader> ISpectraReaderPtr Load(const QString& path)
{
    auto reader = TReaderManager::GetSpectraReader(path);
    // A null reader fails this cast too, so a file the manager does not recognise ends in the same
    // exception.
    if (!dynamic_cast<TReader*>(reader.get()))
        throw std::logic_error("the manager gave another reader");
    return reader;
}

TEST(MarkedTextSpectraReaders, ReadCountsTimesDatesCommentAndCalibration)
{
    // The IAEA points (10 keV, channel 0) and (1010 keV, channel 1000) give E = 10 + index, hence
    // 510 at index 500; in the IMS points energy equals channel, hence 500. The IMS sample lies in
    // a .txt file and must be detected all the same. Its geometry keeps the padding of a
    // 17-character column.
    const TTextCase cases[] = {
        {"IAEA",
         "s1.iaea",
         Iaea,
         {1, 2, 3, 0, 0, 6, 7, 8},
         3500.25,
         3600.5,
         EncodeDate(2014, 5, 8) + EncodeTime(8, 0, 0, 0),
         EncodeDate(2014, 5, 6) + EncodeTime(10, 20, 30, 500),
         EncodeDate(2014, 5, 7) + EncodeTime(11, 0, 0, 0),
         "first line\r\nsecond line",
         510,
         nullptr,
         nullptr},
        {"IMS",
         "s2.txt",
         Ims,
         {10, 11, 12, 13, 14, 15, 16},
         86000,
         86400,
         EncodeDate(2020, 2, 29) + EncodeTime(23, 59, 59, 0),
         std::nullopt,
         std::nullopt,
         "",
         500,
         "DET-GE-01",
         "SAMPLE-GEOM-A    "},
    };
    for (const TTextCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = vendorfiles::WriteText(dir, c.file, c.text);
        const bool ims = QString(c.name) == "IMS";
        const ISpectraReaderPtr reader = ims ? Load<TIMSSpectraReader>(path) : Load<TIAEASpectraReader>(path);
        EXPECT_EQ(reader->GetSpectrumType(), ims ? stIMS : stIAEA);
        std::vector<std::uint32_t> buffer(MaxChannels, 0);
        ASSERT_EQ(reader->GetData(buffer), static_cast<int>(c.counts.size()));
        EXPECT_TRUE(std::equal(c.counts.begin(), c.counts.end(), buffer.begin()));
        double live = 0, real = 0;
        // Keys match without regard to case, hence one in lower case and one in capitals.
        EXPECT_TRUE(reader->GetFloat("livetime", live));
        EXPECT_TRUE(reader->GetFloat("REALTIME", real));
        EXPECT_DOUBLE_EQ(live, c.live);
        EXPECT_DOUBLE_EQ(real, c.real);
        // The -1 marks an untouched value: a missing key must answer false and leave it, which
        // value_or(-1) compares below. The tolerance of 1e-8 day is about 0.9 ms, so the half
        // second of the IAEA collection start is checked too.
        TDateTime t = -1;
        EXPECT_TRUE(reader->GetDateTime("measbegin", t));
        EXPECT_NEAR(t, c.begin, 1e-8);
        t = -1;
        EXPECT_EQ(reader->GetDateTime("prepbegin", t), c.prepBegin.has_value());
        EXPECT_NEAR(t, c.prepBegin.value_or(-1), 1e-8);
        t = -1;
        EXPECT_EQ(reader->GetDateTime("prepend", t), c.prepEnd.has_value());
        EXPECT_NEAR(t, c.prepEnd.value_or(-1), 1e-8);
        // The comment is appended to what the string already holds, while the detector and
        // geometry below replace it. IMS answers true and appends nothing, though its sample has a
        // comment line.
        QString s = "before:";
        EXPECT_TRUE(reader->GetString("comment", s));
        EXPECT_EQ(s, "before:" + c.comment);
        TClEnergy energy;
        reader->ReadEnergyCalibration(energy);
        EXPECT_EQ(energy.ClEnRec().LowPow, 1);
        // Index 500 of the file is the spectrum's channel 501.
        EXPECT_NEAR(energy.EvalClassic(501), c.energyAt500, 1e-6);
        s = "keep";
        EXPECT_EQ(reader->GetString("detector", s), c.detector != nullptr);
        EXPECT_EQ(s, c.detector ? c.detector : "keep");
        s = "keep";
        EXPECT_EQ(reader->GetString("geometry", s), c.geometry != nullptr);
        EXPECT_EQ(s, c.geometry ? c.geometry : "keep");
        TClFw width;
        reader->ReadFWHMCalibration(width);
        // The two IMS width points give a first-power polynomial; the empty IAEA section leaves
        // the power at 0.
        EXPECT_EQ(width.Power(), ims ? 1 : 0);
        if (ims) {
            // The width polynomial runs over the square root of the energy: through both points.
            EXPECT_NEAR(width.EvalClassic(100), 1, 1e-9);
            EXPECT_NEAR(width.EvalClassic(1100), 2, 1e-9);
        }
    }
}

TEST(MarkedTextSpectraReaders, ImsWithoutHeaderTakesTheSecondLineAndLoadsWithoutCollection)
{
    // With the header line gone, the line that names the detector comes second, right after BEGIN.
    QString text = Ims;
    text.replace("#Header 3\n", "");
    QTemporaryDir dir;
    const ISpectraReaderPtr reader = Load<TIMSSpectraReader>(vendorfiles::WriteText(dir, "h.ims", text));
    QString s;
    EXPECT_TRUE(reader->GetString("detector", s));
    EXPECT_EQ(s, "DET-GE-01");
}

TEST(MarkedTextSpectraReaders, RefuseMissingMarkersBadFieldsAndShortBlocks)
{
    struct
    {
        const char* name;
        bool ims;
        // The replacement hits every occurrence, so the string must be found only where the damage
        // belongs: the spaces in the "bad energy" row keep it off the resolution table. IMS
        // replacements inside a line keep its length, because the fields are read by column.
        QString from, to;
        // A part of the message. With 12 channels declared, the last IAEA block puts five counts
        // at indexes 5 to 9, so the counts end after 10.
        const char* reason;
    } const rows[] = {
        {"IAEA without collection", false, "#Collection", "#Nothing", "#Collection"},
        {"IMS without efficiency", true, "#g_Efficiency", "#g_Nothing", "#g_Efficiency"},
        {"bad acquisition date", false, "2014/05/08", "2014/13/08", "line 7: the acquisition start"},
        {"bad live time", false, "3500.25", "35x0", "the live time"},
        {"bad count", false, "6 7 8", "6 -7 8", "the count \"-7\""},
        {"counts end early", false, "8 3000.0", "12 3000.0", "the counts end after 10 of 12 channels"},
        {"spectrum marker on the last line", true, "7 2048\n0 10 11 12 13 14\n5 15 16\nSTOP\n", "",
         "the channel count is missing"},
        {"bad energy", true, "      1100.00000        1100", "      11x0.00000        1100",
         "the first value"},
        {"bad IMS real time", true, "86400.0", "86,00.0", "the real time"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QString text = r.ims ? Ims : Iaea;
        // A string that is not found would leave a valid text, and the row would fail as "loaded"
        // without telling why.
        ASSERT_TRUE(text.contains(r.from));
        text.replace(r.from, r.to);
        QTemporaryDir dir;
        const QString path = vendorfiles::WriteText(dir, "bad.iaea", text);
        try {
            // The reader itself: some of these texts are no longer detected as their format.
            if (r.ims)
                TAbstractSpectraReader::CreateFromFile<TIMSSpectraReader>(path);
            else
                TAbstractSpectraReader::CreateFromFile<TIAEASpectraReader>(path);
            ADD_FAILURE() << "loaded";
        } catch (const ESpectraReaderError& e) {
            EXPECT_TRUE(e.Message().startsWith("Error reading spectrum file - " + path)) << e.what();
            EXPECT_TRUE(e.Message().contains(r.reason)) << e.what();
        }
    }
}

} // namespace
