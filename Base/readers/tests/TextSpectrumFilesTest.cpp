// Text spectrum files of every text format as programs in the field write them: lines that hold
// bytes the ANSI code page leaves undefined (every UTF-8 "И" holds 0x98, which windows-1251 does
// not define) still split at their line breaks, and text in UTF-8 is read as the text it is; the
// encodings are told by the files' content.

#include "LReaderManager.h"
#include "LTextLines.h"
#include "VendorFiles.h"

#include "DateTimeFormat.h"
#include "LCalibrated.h"
#include "TextCodec.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cstring>
#include <numeric>
#include <utility>

namespace {

std::vector<std::byte> TextBytes(const QByteArray& a)
{
    std::vector<std::byte> b(static_cast<std::size_t>(a.size()));
    std::memcpy(b.data(), a.constData(), b.size());
    return b;
}

// "Проба И-12" in UTF-8: the "И" is D0 98.
const QByteArray Utf8Name = QStringLiteral(u"Проба И-12").toUtf8();

struct TTextFile
{
    const char* format;
    const char* file;
    TSpType type;
    QByteArray text; // lines end in CR LF unless the case says otherwise
    std::vector<std::uint32_t> counts;
};

TEST(TextSpectrumFiles, BytesUndefinedInTheCodePageKeepLinesApartAndComeBack)
{
    ASSERT_TRUE(Utf8Name.contains('\x98'));
    const TTextFile cases[] = {
        {"IAEA-style .spe",
         "s.spe",
         stWSP,
         "$SPEC_ID:\r\n" + Utf8Name +
             "\r\n$DATE_MEA:\r\n03/15/2012 10:22:05\r\n$MEAS_TIM:\r\n3600 3650\r\n$DATA:\r\n0 3\r\n"
             "1\r\n2\r\n3\r\n4\r\n",
         {1, 2, 3, 4}},
        {".iaea",
         "s.iaea",
         stIAEA,
         "#Comment\r\n" + Utf8Name +
             "\r\n#Collection\r\n2012/03/14 08:00:00.0 2012/03/14 09:00:00.0\r\n#Acquisition\r\n"
             "2012/03/15 10:22:05.0 3650.0 3600.0\r\n#g_Spectrum\r\n4\r\n0 5 6 7 8\r\n",
         {5, 6, 7, 8}},
        {"IMS 2.0, LF only",
         "s.ims",
         stIMS,
         "BEGIN IMS2.0\n#Header 3\nXXX01 DET-GE-01\n#Comment\n" + Utf8Name +
             "\n#Acquisition\n2012/03/15 10:22:05.0 3650.0         3600.0\n#g_Energy\n#g_Resolution\n"
             "#g_Efficiency\n#g_Spectrum\n3 2048\n0 9 8 7\nSTOP\n",
         {9, 8, 7}},
        {"plain text",
         "s.txt",
         stTXT,
         "NAME=" + Utf8Name + "\r\nTLIVE=10\r\nSPECTRTXT=2\r\n0 11\r\n1 12\r\n",
         {11, 12}},
        {"Interceptor, CR only",
         "s.txt",
         stInterceptor,
         "Length       : 3\rComment      : " + Utf8Name + "\rSpectrumText :\r4,5,6\r",
         {4, 5, 6}},
    };
    for (const TTextFile& c : cases) {
        SCOPED_TRACE(c.format);
        QTemporaryDir dir;
        const QString path = vendorfiles::WriteFile(dir, QString::fromLatin1(c.file), TextBytes(c.text));
        ASSERT_EQ(TReaderManager::DetectFile(path), c.type);
        const ISpectraReaderPtr reader = TReaderManager::GetSpectraReader(path);
        ASSERT_TRUE(reader);
        std::vector<std::uint32_t> buffer(MaxChannels);
        buffer.resize(static_cast<std::size_t>(reader->GetData(buffer)));
        EXPECT_EQ(buffer, c.counts);
        QString comment;
        if (reader->GetString(QStringLiteral("comment"), comment) && !comment.isEmpty()) {
            EXPECT_EQ(comment, QString::fromUtf8(Utf8Name));
        }
    }
}

TEST(TextSpectrumFiles, LinesEndAtCrLfLfOrCr)
{
    const struct
    {
        QString text;
        QStringList lines;
    } rows[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}}, // LF CR is two breaks
        {"\n", {""}},
        {"a\r\r\nb\n\n", {"a", "", "b", ""}},
        {"x" + QString(QChar(0xDC98)) + "\r\ny",
         {"x" + QString(QChar(0xDC98)), "y"}}, // an undefined byte kept
    };
    for (const auto& r : rows) {
        const TTextLines lines(r.text);
        QStringList got;
        for (qsizetype i = 0; i < lines.Count(); ++i)
            got << lines[i].toString();
        EXPECT_EQ(got, r.lines) << r.text.toStdString();
    }
}

} // namespace

namespace {

// The bytes of a text in an encoding, with or without its byte-order mark.
QByteArray Encoded(const QString& text, QStringConverter::Encoding encoding, bool bom)
{
    QStringEncoder encoder(encoding,
                           bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder.encode(text);
}

QByteArray Swapped16(QByteArray utf16)
{
    for (qsizetype i = 0; i + 1 < utf16.size(); i += 2)
        std::swap(utf16[i], utf16[i + 1]);
    return utf16;
}

} // namespace

// An IAEA-style ".spe" with a sample name beyond ASCII, as instruments write it in every
// encoding: detected and read by its content (UTF-16 in either byte order with or without a
// byte-order mark, UTF-8 with or without one, the 8-bit code pages), with the same counts, times,
// start and calibration.
TEST(TextSpectrumFiles, TextSpectraReadInEveryEncodingByTheirContent)
{
    const std::vector<std::uint32_t> counts = {0, 7, 123456, 4294967295u, 5, 9, 11, 2};
    QString text = vendorfiles::SpeText(QStringLiteral("01/12/2014 15:12:28"), counts,
                                        QStringLiteral("-0.5 0.75 0 keV"));
    const QString named = QString(text).replace(QStringLiteral("Soil 12"), QStringLiteral(u"Проба Ω-12"));
    const QString latin = QString(text).replace(QStringLiteral("Soil 12"), QStringLiteral(u"Sédiment µ-12"));
    const QByteArray utf16 = Encoded(named, QStringConverter::Utf16LE, false);
    const struct
    {
        const char* name;
        QByteArray bytes;
    } rows[] = {
        {"UTF-16 LE with a byte-order mark", QByteArray("\xFF\xFE", 2) + utf16},
        {"UTF-16 BE with a byte-order mark", QByteArray("\xFE\xFF", 2) + Swapped16(utf16)},
        {"UTF-16 LE without a byte-order mark", utf16},
        {"UTF-16 BE without a byte-order mark", Swapped16(utf16)},
        {"UTF-8 with a byte-order mark", Encoded(named, QStringConverter::Utf8, true)},
        {"UTF-8 without a byte-order mark", Encoded(named, QStringConverter::Utf8, false)},
        {"windows-1251", TTextCodec(QByteArrayLiteral("WINDOWS-1251")).Encode(QString(named).remove(u'Ω'))},
        {"Latin-1", Encoded(latin, QStringConverter::Latin1, false)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QTemporaryDir dir;
        const QString path = vendorfiles::WriteFile(dir, QStringLiteral("atx.spe"), TextBytes(r.bytes));
        ASSERT_EQ(TReaderManager::DetectFile(path), stWSP);
        const ISpectraReaderPtr reader = TReaderManager::GetSpectraReader(path);
        std::vector<std::uint32_t> buffer(MaxChannels);
        ASSERT_EQ(reader->GetData(buffer), static_cast<int>(counts.size()));
        EXPECT_TRUE(std::equal(counts.begin(), counts.end(), buffer.begin()));
        double live = 0, real = 0;
        EXPECT_TRUE(reader->GetFloat(QStringLiteral("livetime"), live));
        EXPECT_TRUE(reader->GetFloat(QStringLiteral("realtime"), real));
        EXPECT_EQ(live, 3600);
        EXPECT_EQ(real, 3650);
        TDateTime start = 0;
        EXPECT_TRUE(reader->GetDateTime(QStringLiteral("measbegin"), start));
        EXPECT_NEAR(start, EncodeDate(2014, 1, 12) + EncodeTime(15, 12, 28, 0), 1e-8);
        TClEnergy energy;
        reader->ReadEnergyCalibration(energy);
        EXPECT_NEAR(ChannelToEnergy(&energy, 1 + 6), -0.5 + 0.75 * 6, 1e-9);
    }

    // Half a UTF-16 character at the end is a damaged file, refused with its reason.
    QTemporaryDir dir;
    const QString path = vendorfiles::WriteFile(
        dir, QStringLiteral("cut.spe"), TextBytes(QByteArray("\xFF\xFE", 2) + utf16 + QByteArray(1, 'x')));
    try {
        TReaderManager::GetSpectraReader(path);
        ADD_FAILURE() << "read";
    } catch (const ESpectraReaderError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("half a character"))) << e.what();
    }
}
