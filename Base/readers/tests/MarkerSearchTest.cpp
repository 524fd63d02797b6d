// The searches for markers in the raw bytes of text that ends at its first zero character, which
// tell a native spectrum file by its "SPECTR=" and find where its counts begin.

#include "LReaderSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::vector<std::byte> MarkerText(const std::u16string& text)
{
    std::vector<std::byte> b;
    for (const char16_t c : text) {
        b.push_back(static_cast<std::byte>(c & 0xFF));
        b.push_back(static_cast<std::byte>(c >> 8));
    }
    return b;
}

TEST(MarkerSearch, AMarkerInUtf16TextCountsOnlyBeforeTheFirstZeroCharacter)
{
    const struct
    {
        const char* Name;
        std::vector<std::byte> Bytes;
        const char* Marker;
        bool Found;
        std::size_t Offset; // of the marker, or of the zero (or the end) when not found
    } rows[] = {
        {"at the start", MarkerText(u"SPECTR=1"), "SPECTR=", true, 0},
        {"after text", MarkerText(u"A=1\r\nSPECTR=\0x"), "SPECTR=", true, 5},
        {"after the zero", MarkerText(std::u16string(u"A=1\0SPECTR=", 11)), "SPECTR=", false, 3},
        {"a zero first", MarkerText(std::u16string(u"\0SPECTR=", 8)), "SPECTR=", false, 0},
        {"absent", MarkerText(u"A=1\r\nB=2"), "SPECTR=", false, 8},
        {"letters of another script", MarkerText(u"\u0405PECTR=\u5350ECTR=SPECTR="), "SPECTR=", true, 13},
        {"bytes that match only across characters",
         MarkerText(u"\u5300\u5000\u4500\u4300\u5400\u5200\u3D00\u4100SPECTR="), "SPECTR=", true, 8},
        {"an odd last byte",
         [] {
             auto b = MarkerText(u"SPECTR");
             b.push_back(std::byte{'='});
             return b;
         }(),
         "SPECTR=", false, 6},
        {"an empty marker", MarkerText(u"A"), "", true, 0},
        {"an empty marker before a zero", MarkerText(std::u16string(u"\0A", 2)), "", false, 0},
        {"no text", {}, "SPECTR=", false, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        const TMarkerFind f = FindUtf16BeforeZero(r.Bytes, r.Marker);
        EXPECT_EQ(f.Found, r.Found);
        EXPECT_EQ(f.Offset, r.Offset);
    }
}

} // namespace
