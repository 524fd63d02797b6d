// Text spectrum files of every text format as programs in the field write them: lines that hold
// bytes the ANSI code page leaves undefined (every UTF-8 "И" holds 0x98, which windows-1251 does
// not define) still split at their line breaks, and the bytes come back unchanged.

#include "LReaderManager.h"
#include "LTextLines.h"
#include "VendorFiles.h"

#include "TextCodec.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstring>
#include <numeric>

namespace {

std::vector<std::byte> Bytes(const QByteArray& a)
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
        const QString path = vendorfiles::WriteFile(dir, QString::fromLatin1(c.file), Bytes(c.text));
        ASSERT_EQ(TReaderManager::DetectFile(path), c.type);
        const ISpectraReaderPtr reader = TReaderManager::GetSpectraReader(path);
        ASSERT_TRUE(reader);
        std::vector<std::uint32_t> buffer(MaxChannels);
        buffer.resize(static_cast<std::size_t>(reader->GetData(buffer)));
        EXPECT_EQ(buffer, c.counts);
        QString comment;
        if (reader->GetString(QStringLiteral("comment"), comment) && !comment.isEmpty()) {
            EXPECT_EQ(TTextCodec::DefaultAnsi().Encode(comment), Utf8Name);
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
