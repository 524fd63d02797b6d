/*
 * Converts file text between bytes and QString for single-byte code pages, UTF-16LE and UTF-8. The
 * TTextCodec constructor asks iconv about each byte from 0x80 up and keeps the answers in shared
 * tables; Decode and Encode then work from those tables and do not call iconv. DecodeText picks
 * the encoding by the byte-order mark, strips the mark and hands the rest to the matching decoder,
 * while EncodeText does the reverse from an encoding the caller names.
 */
#include "TextCodec.h"

#include <QtEndian>

#include <cerrno>
#include <cstdlib>
#include <iconv.h>
#include <memory>

namespace {

// An iconv conversion descriptor owned for one call.
class TIconv {
public:
    TIconv(const char* to, const char* from) : FHandle(iconv_open(to, from))
    {
        // iconv_open reports failure as (iconv_t)-1, not as null. Throwing here means the
        // destructor does not run, so iconv_close is not given that value.
        if (FHandle == reinterpret_cast<iconv_t>(-1))
            throw ETextCodecError(std::string("Unknown code page conversion ") + from + " -> " + to);
    }
    ~TIconv() { iconv_close(FHandle); }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;
    iconv_t Handle() const { return FHandle; }
    // Null buffers make iconv drop any shift state and return the descriptor to its initial state.
    void Reset() const { iconv(FHandle, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t FHandle;
};

// Byte b maps to EscapeBase + b - 0x80, so the escapes fill U+DC80 to U+DCFF. Well-formed UTF-16
// has no lone low surrogate, so an escape cannot be mistaken for a real character.
constexpr char16_t EscapeBase = 0xDC80; // lone low surrogates stand for undefined bytes

// Converts one byte (or one UTF-16 unit as two bytes); returns false when iconv refuses it.
bool ConvertOne(const TIconv& cd, const char* in, std::size_t inLen, char* out, std::size_t& outLen)
{
    // iconv takes a non-const char** but advances just the pointer and does not write to the
    // input.
    char* inPtr = const_cast<char*>(in);
    char* outPtr = out;
    std::size_t inLeft = inLen;
    std::size_t outLeft = outLen;
    // Starts each conversion afresh, so a refused byte cannot affect the next one.
    cd.Reset();
    const std::size_t r = iconv(cd.Handle(), &inPtr, &inLeft, &outPtr, &outLeft);
    if (r == static_cast<std::size_t>(-1) || inLeft != 0)
        return false;
    // outLen comes in as the buffer's capacity and goes out as the bytes written: 8 with 6 left
    // gives 2. On refusal it stays unchanged.
    outLen = outLen - outLeft;
    return true;
}

} // namespace

TTextCodec::TTextCodec(QByteArray codePage) : FCodePage(std::move(codePage))
{
    // The suite's code pages are single-byte and ASCII-compatible: one table of the upper half
    // serves both directions.
    auto tables = std::make_shared<TTables>();
    TIconv cd("UTF-16LE", FCodePage.constData());
    for (int b = 0x80; b < 0x100; ++b) {
        const char byte = static_cast<char>(b);
        char buf[8];
        std::size_t len = sizeof buf;
        // Two bytes mean exactly one UTF-16 unit. A longer result would not fit a ToUnicode slot,
        // so that byte is escaped as an undefined one is.
        if (ConvertOne(cd, &byte, 1, buf, len) && len == 2) {
            const char16_t unit = qFromLittleEndian<quint16>(buf);
            tables->ToUnicode[b - 0x80] = unit;
            tables->FromUnicode.emplace(unit, byte);
        } else {
            // Byte 0x98, if undefined, becomes 0xDC80 + 0x98 - 0x80 = U+DC98.
            tables->ToUnicode[b - 0x80] = static_cast<char16_t>(EscapeBase + b - 0x80);
        }
    }
    // The tables become const once filled, so copies of a codec can share them.
    FTables = std::move(tables);
}

TTextCodec TTextCodec::DefaultAnsi()
{
    const char* env = std::getenv("SUITE_ANSI_CODEPAGE");
    // A variable that is set but empty counts as unset.
    return TTextCodec(env && *env ? QByteArray(env) : QByteArray("WINDOWS-1251"));
}

TTextCodec TTextCodec::Oem() { return TTextCodec("CP866"); }

QString TTextCodec::Decode(QByteArrayView bytes) const
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // char may be signed; without the cast, bytes from 0x80 up would turn negative and pass
        // the ASCII test.
        const auto b = static_cast<unsigned char>(bytes[i]);
        dst[i] = QChar(b < 0x80 ? static_cast<char16_t>(b) : FTables->ToUnicode[b - 0x80]);
    }
    return out;
}

QByteArray TTextCodec::Encode(QStringView text) const
{
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            out[i] = static_cast<char>(c);
        } else if (const auto it = FTables->FromUnicode.find(c); it != FTables->FromUnicode.end()) {
            out[i] = it->second;
        } else if (c >= EscapeBase && c < EscapeBase + 0x80) {
            // Reverses the escape made by the constructor: U+DC98 gives byte 0x98 again.
            out[i] = static_cast<char>(c - EscapeBase + 0x80);
        } else {
            throw ETextCodecError(QStringLiteral("Character U+%1 cannot be written in code page %2")
                                      .arg(static_cast<uint>(c), 4, 16, QChar(u'0'))
                                      .arg(QString::fromLatin1(FCodePage))
                                      .toStdString());
        }
    }
    return out;
}

bool TTextCodec::CanEncode(QStringView text) const
{
    // Runs the whole encoding and discards the bytes, so the answer agrees with Encode by
    // construction. Other exceptions, such as a failed allocation, pass through.
    try {
        Encode(text);
        return true;
    } catch (const ETextCodecError&) {
        return false;
    }
}

TTextEncoding DetectBom(QByteArrayView bytes, int& bomLength)
{
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        bomLength = 2;
        return TTextEncoding::Utf16LE;
    }
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
        static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF) {
        bomLength = 3;
        return TTextEncoding::Utf8;
    }
    bomLength = 0;
    return TTextEncoding::Ansi;
}

QString DecodeUtf16LE(QByteArrayView bytes)
{
    if (bytes.size() % 2 != 0)
        throw ETextCodecError("UTF-16 text has an odd number of bytes (" + std::to_string(bytes.size()) + ")");
    QString out(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = QChar(static_cast<char16_t>(qFromLittleEndian<quint16>(bytes.data() + 2 * i)));
    return out;
}

QByteArray EncodeUtf16LE(QStringView text)
{
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian<quint16>(text[i].unicode(), out.data() + 2 * i);
    return out;
}

TDecodedText DecodeText(QByteArrayView bytes, const TTextCodec& ansi)
{
    int bom = 0;
    TDecodedText result;
    result.Encoding = DetectBom(bytes, bom);
    result.HasBom = bom > 0;
    // DetectBom reports a mark just when the bytes are there, so bom cannot exceed the size.
    const QByteArrayView body = bytes.sliced(bom);
    switch (result.Encoding) {
    case TTextEncoding::Utf16LE:
        result.Text = DecodeUtf16LE(body);
        break;
    case TTextEncoding::Utf8:
        result.Text = QString::fromUtf8(body);
        break;
    case TTextEncoding::Ansi:
        result.Text = ansi.Decode(body);
        break;
    }
    return result;
}

QByteArray EncodeText(QStringView text, TTextEncoding encoding, bool withBom, const TTextCodec& ansi)
{
    switch (encoding) {
    case TTextEncoding::Utf16LE:
        return (withBom ? QByteArray("\xFF\xFE", 2) : QByteArray()) + EncodeUtf16LE(text);
    case TTextEncoding::Utf8:
        return (withBom ? QByteArray("\xEF\xBB\xBF", 3) : QByteArray()) + text.toUtf8();
    case TTextEncoding::Ansi:
        // withBom has no effect here, as a single-byte code page has no mark.
        return ansi.Encode(text);
    }
    return {};
}
