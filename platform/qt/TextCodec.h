#pragma once
// Text codecs for the suite's files: "ANSI" text in a configurable single-byte code page
// (windows-1251 unless the environment variable SUITE_ANSI_CODEPAGE names another; OEM text is
// cp866), UTF-16LE with a byte-order mark, and UTF-8. Decoding never loses bytes: a byte that the
// code page does not define decodes to U+DC80+byte and encodes back to the same byte, so a file
// read and written again keeps what it held. Encoding a character the code page cannot hold
// throws ETextCodecError (nothing is replaced silently).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <memory>
#include <stdexcept>
#include <unordered_map>

class ETextCodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A single-byte code page by its iconv name ("WINDOWS-1251", "CP866", "WINDOWS-1252" ...).
class TTextCodec {
public:
    explicit TTextCodec(QByteArray codePage);

    static TTextCodec DefaultAnsi(); // windows-1251 or $SUITE_ANSI_CODEPAGE
    static TTextCodec Oem();         // cp866

    const QByteArray& CodePage() const { return FCodePage; }
    QString Decode(QByteArrayView bytes) const;
    QByteArray Encode(QStringView text) const; // ETextCodecError for a character it cannot hold
    bool CanEncode(QStringView text) const;

private:
    struct TTables {
        char16_t ToUnicode[128] = {};
        std::unordered_map<char16_t, char> FromUnicode;
    };
    QByteArray FCodePage;
    std::shared_ptr<const TTables> FTables;
};

enum class TTextEncoding { Ansi, Utf16LE, Utf8 };

// The byte-order mark a text starts with: Utf16LE for FF FE, Utf8 for EF BB BF; bomLength gets the
// mark's length (0 and Ansi when there is none).
TTextEncoding DetectBom(QByteArrayView bytes, int& bomLength);

// A whole file's text: the encoding found by its byte-order mark, otherwise ANSI in the codec.
struct TDecodedText {
    QString Text;
    TTextEncoding Encoding = TTextEncoding::Ansi;
    bool HasBom = false;
};
TDecodedText DecodeText(QByteArrayView bytes, const TTextCodec& ansi);
// The bytes of a text in an encoding; withBom writes the byte-order mark (UTF-16LE and UTF-8).
QByteArray EncodeText(QStringView text, TTextEncoding encoding, bool withBom, const TTextCodec& ansi);

// UTF-16LE helpers (no byte-order mark handling; an odd trailing byte is an error).
QString DecodeUtf16LE(QByteArrayView bytes);
QByteArray EncodeUtf16LE(QStringView text);
