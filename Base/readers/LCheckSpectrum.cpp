#include "LCheckSpectrum.h"

#include "BinaryStream.h"
#include "LReaderSupport.h"

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Offsets of the binary signatures, bytes from the start of the file.
constexpr std::size_t ChnVersionOffset = 0;  // ORTEC: int16 1 in an ".spc"
constexpr std::size_t ChnKindOffset = 2;     // ORTEC: uint16 1, 3, 5 or 7
constexpr std::size_t AspectSizeOffset = 70; // Aspect: uint16 channel count

// The extension from the last "." on, dot included, ASCII letters in lower case.
QString LowerExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return {};
    QString ext = fileName.mid(dot);
    for (QChar& c : ext)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() - u'A' + u'a');
    return ext;
}

std::uint16_t UInt16At(std::span<const std::byte> b, std::size_t offset)
{
    return static_cast<std::uint16_t>(static_cast<unsigned>(b[offset]) | static_cast<unsigned>(b[offset + 1])
                                                                             << 8);
}

// Both markers occur and the first occurrence of `first` comes before the first of `second`.
bool Ordered(std::string_view text, std::string_view first, std::string_view second)
{
    const std::size_t a = text.find(first);
    const std::size_t b = text.find(second);
    return a != std::string_view::npos && b != std::string_view::npos && a < b;
}

// An XML element of that local name opens in the text ("<name" or "<prefix:name", followed by
// white space, ">" or "/") before any tag closes it.
bool HasRootElement(std::string_view text, std::string_view name)
{
    for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
        const std::size_t end = at + name.size();
        if (end < text.size() && text[end] != '>' && text[end] != '/' && text[end] != ' ' && text[end] != '\t' &&
            text[end] != '\r' && text[end] != '\n')
            continue;
        std::size_t open = at;
        if (open > 0 && text[open - 1] == ':') {
            // A namespace prefix: letters, digits, '-', '_' or '.' back to the '<'.
            --open;
            while (open > 0 && (std::isalnum(static_cast<unsigned char>(text[open - 1])) ||
                                text[open - 1] == '-' || text[open - 1] == '_' || text[open - 1] == '.'))
                --open;
        }
        if (open > 1 && text[open - 1] == '/' && text[open - 2] == '<')
            return false; // closed before it was opened
        if (open > 0 && text[open - 1] == '<')
            return true;
    }
    return false;
}

// An XIA ".mca" file holds bare little-endian counts: a whole number of four-byte values, binary
// (a count below 2^24 has a zero high byte). Other makers' ".mca" files are text and go on to the
// tests of the text formats.
bool IsXiaCounts(std::span<const std::byte> b)
{
    return !b.empty() && b.size() % 4 == 0 && TextBeforeZero(b).size() < b.size();
}

bool IsChn(const QString& ext, std::span<const std::byte> b)
{
    if (ext == u".chn")
        return true;
    if (ext != u".spc" || b.size() < ChnKindOffset + 2)
        return false;
    const auto version = static_cast<std::int16_t>(UInt16At(b, ChnVersionOffset));
    const std::uint16_t kind = UInt16At(b, ChnKindOffset);
    return version == 1 && (kind == 1 || kind == 3 || kind == 5 || kind == 7);
}

bool IsAspect(const QString& ext, std::span<const std::byte> b)
{
    if (ext != u".spc" || b.size() < AspectSizeOffset + 2)
        return false;
    const std::uint16_t n = UInt16At(b, AspectSizeOffset);
    return n == 1024 || n == 2048 || n == 4096 || n == 8192 || n == 16384;
}

TSpType CheckEightBit(const QString& ext, std::span<const std::byte> b)
{
    const std::string_view text = TextBeforeZero(b);
    const auto contains = [&](std::string_view marker) {
        return text.find(marker) != std::string_view::npos;
    };
    if (ext == u".mca" && IsXiaCounts(b))
        return stXIA;
    if (ext == u".cnf")
        return stCNF;
    if (ext == u".spc" && AsChars(b).starts_with("SF9"))
        return stAmp;
    if (IsChn(ext, b))
        return stCHN;
    if (ext == u".sps")
        return stGreen;
    if (ext == u".spm")
        return stSPM;
    if (contains("SPECTR="))
        return stSpe;
    if (contains("$DATA:"))
        return stWSP;
    if (Ordered(text, "BEGIN IMS2.0", "STOP"))
        return stIMS;
    if (ext == u".iaea")
        return stIAEA;
    if (IsAspect(ext, b))
        return stSPC;
    if (contains("SPECTRTXT="))
        return stTXT;
    if (contains("CTime="))
        return stTriCarb;
    if (ext == u".ats")
        return stATS;
    if (contains("SpectrumText :"))
        return stInterceptor;
    // N42 files by their root element, closed or not: a truncated one goes to the N42 readers,
    // which say where it ends, and never to the report reader, whose labels it holds too.
    if (HasRootElement(text, "N42InstrumentData"))
        return stN42;
    if (HasRootElement(text, "RadInstrumentData"))
        return stN42v2;
    if (contains("Energy"))
        return stASCI;
    return stUnknown;
}

} // namespace

TSpType CheckSpectrumType(const QString& FileName, std::span<const std::byte> Bytes)
{
    if (Bytes.size() < 2)
        throw ReaderError(FileName,
                          QStringLiteral("%1 bytes, too short for any spectrum format").arg(Bytes.size()));
    const QString ext = LowerExtension(FileName);
    if (Bytes[0] == std::byte{0xFF} && Bytes[1] == std::byte{0xFE}) {
        const std::span<const std::byte> text = Bytes.subspan(2);
        if (ext == u".spmx")
            return stSPMX;
        if (FindUtf16BeforeZero(text, "SPECTR=").Found)
            return stSPEX;
    }
    // Text spectra of other makers in UTF-16 (either byte order, with or without a byte-order
    // mark) are told by the markers of their text, as 8-bit ones are.
    // (Only UTF-16 needs telling here: every 8-bit encoding shows its markers as they are.)
    if (IsUtf16SpectrumText(Bytes)) {
        const TSpectrumTextKind kind = DetectSpectrumText(Bytes);
        const TSpType bare = kind.BomLength == 0 ? CheckEightBit(ext, Bytes) : stUnknown;
        if (bare != stUnknown)
            return bare; // binary files hold zero bytes as well
        // A damaged text (half a character at its end) still goes to its reader, which says why
        // it cannot be read.
        QString text;
        try {
            text = DecodeSpectrumText(Bytes.first(Bytes.size() & ~std::size_t(1)), FileName);
        } catch (const ESpectraReaderError&) {
            return stUnknown;
        }
        const std::string narrow = NarrowSpectrumText(text);
        return CheckEightBit(ext, std::as_bytes(std::span<const char>(narrow)));
    }
    return CheckEightBit(ext, Bytes);
}

TSpType CheckSpectrumType(const QString& FileName, TStream& Stream)
{
    std::vector<std::byte> bytes;
    try {
        bytes = ReadWholeStream(Stream, FileName);
    } catch (...) {
        Stream.Seek(0);
        throw;
    }
    Stream.Seek(0);
    return CheckSpectrumType(FileName, bytes);
}
