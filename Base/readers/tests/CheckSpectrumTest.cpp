/*
 * Pins how CheckSpectrumType tells a spectrum file's format from its name and its bytes. A table
 * of names, contents and expected types goes through the overload that takes bytes; some rows
 * satisfy more than one test, so they fix the order of the tests as well as the tests themselves.
 * The helpers build the contents in memory, and no file is written. The stream overload is then
 * checked for where it leaves the stream, both on success and on refusal.
 */
#include "LCheckSpectrum.h"

#include "BinaryStream.h"
#include "ReaderTestFiles.h"

#include <gtest/gtest.h>

using namespace testfiles;

namespace {

// Stores the value low byte first in a copy, so calls nest to set several fields. Short content is
// padded with spaces, as text behind a zero byte is not searched: 4096 at offset 70 makes the ten
// bytes of "some words" 72 long, ending in 00 10.
Bytes WithUInt16(Bytes b, std::size_t offset, std::uint16_t value)
{
    if (b.size() < offset + 2)
        b.resize(offset + 2, std::byte{' '});
    b[offset] = static_cast<std::byte>(value & 0xFF);
    b[offset + 1] = static_cast<std::byte>(value >> 8);
    return b;
}

Bytes Utf16File(const QString& text)
{
    // FF FE is the byte order mark of little-endian UTF-16.
    Bytes b{std::byte{0xFF}, std::byte{0xFE}};
    Append(b, Encode(text, true));
    return b;
}

struct TCase
{
    const char* Why;
    QString Name;
    Bytes Content;
    TSpType Expected;
};

} // namespace

TEST(CheckSpectrumType, OrderedTestsDecide)
{
    // The length is given because the literal holds zero bytes: 9 for the first line, 7 for
    // SPECTR= and 4 behind it. Without it the view would stop at the first zero, 17 bytes long.
    const Bytes native = ToBytes(std::string_view("SHIFR=A\r\nSPECTR=\x01\0\0\0", 20));
    // Matches no content test, so a type found for it comes from the name or from a field put into
    // it.
    const Bytes text = ToBytes("some words");
    // SPECTR= loses to the names .mca, .cnf, .chn and .sps but wins over $DATA:. The name .spc
    // decides nothing alone: SF9 with SPECTR= gives stAmp, 1 at offset 0 with 5 at 2 gives stCHN,
    // and 4096 at 70 gives stSPC. That last field ends at byte 72, so 71 spaces stay unknown.
    const TCase cases[] = {
        {"UTF-16 with the marker", "a.spe", Utf16File("SHIFR=A\r\nSPECTR="), stSPEX},
        {"UTF-16 multi named .spm is its first record", "a.spm", Utf16File("SPECTRSIZE=1\r\nSPECTR="),
         stSPEX},
        {"UTF-16 .spmx whatever it holds", "a.SPMX", Utf16File("nothing"), stSPMX},
        {"UTF-16 text of another maker, by its markers", "a.spe", Utf16File("Energy $DATA:"), stWSP},
        {"UTF-16 text of no known format", "a.spe", Utf16File("Counts: 1 2 3"), stUnknown},
        {"8-bit named .spmx is a single native", "a.spmx", native, stSpe},
        {".mca by name", "x.MCA", native, stXIA},
        {".cnf by name", "x.cnf", native, stCNF},
        {"Progress .spc", "x.spc", ToBytes("SF9 SPECTR="), stAmp},
        {".chn whatever it holds", "x.chn", ToBytes("SPECTR="), stCHN},
        {"ORTEC .spc", "x.spc", WithUInt16(WithUInt16(text, 0, 1), 2, 5), stCHN},
        {"ORTEC .spc kind 2 is not", "x.spc", WithUInt16(WithUInt16(text, 0, 1), 2, 2), stUnknown},
        {".sps by name", "x.sps", native, stGreen},
        {".spm by name", "x.spm", text, stSPM},
        {"native marker", "x.txt", native, stSpe},
        {"marker in small letters", "x.txt", ToBytes("spectr=1"), stUnknown},
        {"WSP", "x.dat", ToBytes("$DATA:\r\n0 10"), stWSP},
        {"WSP with a native marker is native", "x.dat", ToBytes("$DATA: SPECTR="), stSpe},
        {"IMS", "x.txt", ToBytes("BEGIN IMS2.0\r\nSTOP"), stIMS},
        {"STOP before BEGIN IMS2.0", "x.txt", ToBytes("STOP BEGIN IMS2.0"), stUnknown},
        {".iaea by name", "x.IAEA", text, stIAEA},
        {"Aspect .spc", "x.spc", WithUInt16(text, 70, 4096), stSPC},
        {"Aspect .spc too short", "x.spc", ToBytes(std::string(71, ' ')), stUnknown},
        {"text spectrum", "x.txt", ToBytes("SPECTRTXT=1"), stTXT},
        {"TriCarb", "x.txt", ToBytes("CTime=5"), stTriCarb},
        {".ats by name", "x.ats", text, stATS},
        {"Interceptor", "x.txt", ToBytes("SpectrumText : 1"), stInterceptor},
        {"N42 2006", "x.xml", ToBytes("<N42InstrumentData></N42InstrumentData>"), stN42},
        {"N42 2011", "x.n42", ToBytes("<RadInstrumentData></RadInstrumentData>"), stN42v2},
        {"N42 2006 closed before opened", "x.xml", ToBytes("</N42InstrumentData><N42InstrumentData"),
         stUnknown},
        {"N42 2006 cut short, with a report's label", "x.n42",
         ToBytes("<?xml version=\"1.0\"?>\n<N42InstrumentData>\n<Measurement><Spectrum><Calibration "
                 "Type=\"Energy\"><ChannelData>1 2"),
         stN42},
        {"N42 2006 with a namespace prefix", "x.xml",
         ToBytes("<n42:N42InstrumentData xmlns:n42=\"u\">Energy"), stN42},
        {"N42 2011 cut short", "x.n42", ToBytes("<RadInstrumentData xmlns=\"u\"><EnergyCalibration"),
         stN42v2},
        {"a longer element name is not the root", "x.txt", ToBytes("<N42InstrumentDataX> Energy"), stASCI},
        {"ASCII report", "x.txt", ToBytes("Channel Energy Counts"), stASCI},
        {"text behind a zero byte is not searched", "x.txt", ToBytes(std::string_view("ab\0Energy", 9)),
         stUnknown},
        {"nothing matches", "x", text, stUnknown},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CheckSpectrumType(c.Name, c.Content), c.Expected) << c.Why;
}

TEST(CheckSpectrumType, StreamIsRewoundAndShortFilesRefused)
{
    TMemoryStream stream(ToBytes("SHIFR=A\r\nSPECTR="));
    // Moved off the start, so that position 0 after the call shows a rewind.
    stream.Seek(5);
    EXPECT_EQ(CheckSpectrumType("a.spe", stream), stSpe);
    EXPECT_EQ(stream.Position(), 0);

    TMemoryStream tiny(ToBytes("S"));
    try {
        CheckSpectrumType("tiny.spe", tiny);
        FAIL() << "a one-byte file was accepted";
    } catch (const ESpectraReaderError& e) {
        EXPECT_TRUE(e.Message().contains("tiny.spe")) << e.what();
    }
    // The stream is back at its start even though the call threw.
    EXPECT_EQ(tiny.Position(), 0);
}
