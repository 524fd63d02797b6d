/*
 * Checks that text survives the way to bytes and back, in single code pages through TTextCodec and
 * in whole files through EncodeText and DecodeText, where a byte order mark decides the encoding
 * and the given codec serves the rest.
 */
#include "TextCodec.h"

#include <gtest/gtest.h>

namespace {

const QString Cyrillic = QStringLiteral(u"Привет, мир! Ёжик №5");

TEST(TextCodec, CyrillicRoundTripsInBothCodePages)
{
    const struct {
        TTextCodec codec;
        unsigned char capitalPe; // byte of 'П'
    } cases[] = {{TTextCodec("WINDOWS-1251"), 0xCF}, {TTextCodec::Oem(), 0x8F}};
    for (const auto& c : cases) {
        const QByteArray bytes = c.codec.Encode(Cyrillic);
        // One byte per character: no letter, nor '№', may expand or be dropped.
        EXPECT_EQ(bytes.size(), Cyrillic.size()) << c.codec.CodePage().constData();
        EXPECT_EQ(static_cast<unsigned char>(bytes[0]), c.capitalPe) << c.codec.CodePage().constData();
        EXPECT_EQ(c.codec.Decode(bytes), Cyrillic) << c.codec.CodePage().constData();
    }
}

TEST(TextCodec, UndefinedBytesSurviveAndUnencodableCharactersAreRefused)
{
    const TTextCodec cp1251("WINDOWS-1251");
    const QByteArray raw("a\x98z\xCF", 4); // 0x98 is not defined in windows-1251
    EXPECT_EQ(cp1251.Encode(cp1251.Decode(raw)), raw);
    EXPECT_EQ(cp1251.Encode(u"€"), QByteArray("\x88"));
    EXPECT_FALSE(TTextCodec::Oem().CanEncode(u"€"));
    try {
        cp1251.Encode(u"x日");
        FAIL() << "no error";
    } catch (const ETextCodecError& e) {
        // The message names the character that failed, not the 'x' before it.
        EXPECT_NE(std::string(e.what()).find("U+65e5"), std::string::npos) << e.what();
    }
    EXPECT_THROW(TTextCodec("NO-SUCH-PAGE"), ETextCodecError);
}

TEST(TextCodec, ByteOrderMarksDecideTheEncoding)
{
    const TTextCodec ansi("WINDOWS-1251");
    const struct {
        TTextEncoding encoding;
        bool bom;
    } cases[] = {{TTextEncoding::Utf16LE, true}, {TTextEncoding::Utf8, true}, {TTextEncoding::Ansi, false}};
    for (const auto& c : cases) {
        const QByteArray bytes = EncodeText(Cyrillic, c.encoding, c.bom, ansi);
        const TDecodedText decoded = DecodeText(bytes, ansi);
        EXPECT_EQ(decoded.Encoding, c.encoding);
        EXPECT_EQ(decoded.HasBom, c.bom);
        EXPECT_EQ(decoded.Text, Cyrillic);
    }
    const QByteArray utf16 = EncodeText(u"Ab", TTextEncoding::Utf16LE, true, ansi);
    // The literal is split because 'A' is a hex digit and would join the escape \xFE. The length
    // is given because of the embedded zero bytes.
    EXPECT_EQ(utf16, QByteArray("\xFF\xFE" "A\0b\0", 6));
    // Three bytes leave half a UTF-16 unit after the mark.
    EXPECT_THROW(DecodeText(QByteArray("\xFF\xFE" "A", 3), ansi), ETextCodecError);
}

} // namespace
