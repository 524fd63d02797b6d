#include "LReaderSupport.h"

#include "BinaryStream.h"
#include "LCalibrated.h"
#include "LCalibratedNumbering.h"
#include "LVendorFile.h"

#include <QStringDecoder>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>

namespace {

// Energies a usable calibration may give the last channel, keV.
constexpr double LowestLastEnergy = -100;
constexpr double HighestLastEnergy = 100000;
// The least rise from one channel to the next, keV: far finer than any spectrometer's channels,
// far coarser than the rounding of a sound calibration.
constexpr double LeastChannelRise = 1e-6;

bool NoCalibration(const TClEnergy& energy)
{
    if (energy.GetEmpty())
        return true;
    if (energy.Version() != 1)
        return false;
    const TClEnRec& r = energy.ClEnRec();
    const auto zero = [](double c) { return c == 0; };
    return std::all_of(r.LowCoeff.begin(), r.LowCoeff.end(), zero) &&
           std::all_of(r.HighCoeff.begin(), r.HighCoeff.end(), zero);
}

// How many leading bytes tell UTF-16 without a byte-order mark from 8-bit text.
constexpr std::size_t Utf16ProbeBytes = 512;

// UTF-16 without a byte-order mark: in the first bytes, (nearly) every pair holds one zero byte,
// always on the same side; the side gives the byte order.
std::optional<TSpectrumTextEncoding> BareUtf16(std::span<const std::byte> b)
{
    const std::size_t pairs = std::min(b.size(), Utf16ProbeBytes) / 2;
    if (pairs < 2)
        return std::nullopt;
    std::size_t highZero = 0, lowZero = 0;
    for (std::size_t i = 0; i < pairs; ++i) {
        const bool first = b[2 * i] == std::byte{0}, second = b[2 * i + 1] == std::byte{0};
        if (first && !second)
            ++lowZero;
        else if (second && !first)
            ++highZero;
    }
    // Characters beyond Latin-1 (Cyrillic names) hold no zero byte: most pairs suffice.
    if (10 * highZero >= 9 * pairs)
        return TSpectrumTextEncoding::Utf16LE;
    if (10 * lowZero >= 9 * pairs)
        return TSpectrumTextEncoding::Utf16BE;
    return std::nullopt;
}

bool BeginsWithBytes(std::span<const std::byte> b, std::initializer_list<unsigned> prefix)
{
    if (b.size() < prefix.size())
        return false;
    std::size_t i = 0;
    for (unsigned c : prefix)
        if (b[i++] != static_cast<std::byte>(c))
            return false;
    return true;
}

void CheckSpectrumFileSize(const QString& fileName, std::int64_t size)
{
    if (size > MaxSpectrumFileSize)
        throw ReaderError(fileName, QStringLiteral("%1 bytes, more than the %2 MiB a spectrum file may have")
                                        .arg(size)
                                        .arg(MaxSpectrumFileSize >> 20));
}

} // namespace

bool IsUtf16SpectrumText(std::span<const std::byte> b)
{
    if (BeginsWithBytes(b, {0xEF, 0xBB, 0xBF}))
        return false;
    return BeginsWithBytes(b, {0xFF, 0xFE}) || BeginsWithBytes(b, {0xFE, 0xFF}) || BareUtf16(b).has_value();
}

TSpectrumTextKind DetectSpectrumText(std::span<const std::byte> b)
{
    if (BeginsWithBytes(b, {0xEF, 0xBB, 0xBF}))
        return {TSpectrumTextEncoding::Utf8, 3, false};
    if (BeginsWithBytes(b, {0xFF, 0xFE}))
        return {TSpectrumTextEncoding::Utf16LE, 2, false};
    if (BeginsWithBytes(b, {0xFE, 0xFF}))
        return {TSpectrumTextEncoding::Utf16BE, 2, false};
    if (const std::optional<TSpectrumTextEncoding> utf16 = BareUtf16(b))
        return {*utf16, 0, false};
    const bool ascii =
        std::all_of(b.begin(), b.end(), [](std::byte c) { return (c & std::byte{0x80}) == std::byte{0}; });
    if (ascii)
        return {TSpectrumTextEncoding::Ansi, 0, true};
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    [[maybe_unused]] const QString decoded = utf8.decode(
        QByteArrayView(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size())));
    return {utf8.hasError() ? TSpectrumTextEncoding::Ansi : TSpectrumTextEncoding::Utf8, 0, false};
}

QString DecodeSpectrumText(std::span<const std::byte> bytes, const QString& fileName)
{
    const TSpectrumTextKind kind = DetectSpectrumText(bytes);
    const std::span<const std::byte> body = bytes.subspan(kind.BomLength);
    const QByteArrayView view(reinterpret_cast<const char*>(body.data()),
                              static_cast<qsizetype>(body.size()));
    if (kind.Encoding == TSpectrumTextEncoding::Ansi) {
        // Plain ASCII takes the platform's vectorised Latin-1 path, which gives the same
        // characters as every ANSI code page does below 0x80.
        if (kind.Ascii)
            return QString::fromLatin1(view);
        return SpectrumAnsiCodec().Decode(view);
    }
    if (kind.Encoding == TSpectrumTextEncoding::Utf8)
        return QString::fromUtf8(view);
    const bool little = kind.Encoding == TSpectrumTextEncoding::Utf16LE;
    if (body.size() % 2 != 0)
        throw ReaderError(
            fileName,
            QStringLiteral("its UTF-16 text ends in half a character (%1 bytes)").arg(bytes.size()));
    // Every pair of bytes is one character, as the platform's UTF-16 decoder gives them (which
    // refuses nothing of an even length): copied, or swapped for big-endian text, and a byte-order
    // mark at the start of the text after the file's own is dropped as that decoder drops it.
    std::size_t units = body.size() / 2;
    const std::byte* from = body.data();
    const auto unitAt = [little](const std::byte* p) {
        const auto lo = std::to_integer<char16_t>(p[little ? 0 : 1]),
                   hi = std::to_integer<char16_t>(p[little ? 1 : 0]);
        return static_cast<char16_t>(lo | hi << 8);
    };
    if (units > 0 && unitAt(from) == 0xFEFF) {
        from += 2;
        --units;
    }
    QString text(static_cast<qsizetype>(units), Qt::Uninitialized);
    char16_t* const to = reinterpret_cast<char16_t*>(text.data());
    std::memcpy(to, from, 2 * units);
    if (little != (std::endian::native == std::endian::little)) {
        std::size_t i = 0;
#if defined(__SSE2__)
        for (; i + 8 <= units; i += 8) {
            __m128i* const at = reinterpret_cast<__m128i*>(to + i);
            const __m128i v = _mm_loadu_si128(at);
            _mm_storeu_si128(at, _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)));
        }
#endif
        for (; i < units; ++i)
            to[i] = static_cast<char16_t>(to[i] >> 8 | to[i] << 8);
    }
    return text;
}

std::string NarrowSpectrumText(QStringView text)
{
    const std::size_t n = static_cast<std::size_t>(text.size());
    const auto* const from = reinterpret_cast<const char16_t*>(text.utf16());
    std::string narrow(n, '?');
    std::size_t i = 0;
#if defined(__SSE2__)
    // Eight characters at a time: those below 0x80 as they are, the others '?'.
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80)), question = _mm_set1_epi16('?');
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, high), _mm_setzero_si128());
        const __m128i chars = _mm_or_si128(_mm_and_si128(ascii, v), _mm_andnot_si128(ascii, question));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(narrow.data() + i), _mm_packus_epi16(chars, chars));
    }
#endif
    for (; i < n; ++i)
        if (from[i] < 0x80)
            narrow[i] = static_cast<char>(from[i]);
    return narrow;
}

ESpectraReaderError ReaderError(const QString& fileName, const QString& reason)
{
    if (fileName.isEmpty())
        return ESpectraReaderError(QStringLiteral("Error reading stream: %1").arg(reason));
    return VendorFileError(fileName, reason);
}

std::vector<std::byte> ReadWholeStream(TStream& stream, const QString& fileName)
{
    const std::int64_t size = stream.Size();
    CheckSpectrumFileSize(fileName, size);
    stream.Seek(0);
    std::vector<std::byte> bytes(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
    const std::size_t got = bytes.empty() ? 0 : stream.Read(bytes.data(), bytes.size());
    bytes.resize(got);
    return bytes;
}

const TTextCodec& SpectrumAnsiCodec()
{
    static const TTextCodec codec = TTextCodec::DefaultAnsi();
    return codec;
}

const TTextCodec& SpectrumOemCodec()
{
    static const TTextCodec codec = TTextCodec::Oem();
    return codec;
}

std::string_view TextBeforeZero(std::span<const std::byte> bytes)
{
    const std::string_view all = AsChars(bytes);
    return all.substr(0, std::min(all.find('\0'), all.size()));
}

TMarkerFind FindBeforeZero(std::span<const std::byte> bytes, std::string_view marker)
{
    // Search first, then look for a zero in front of the marker: the cost stays proportional to
    // the marker's distance (spectrum headers are short, the counts behind them long).
    const std::string_view all = AsChars(bytes);
    const std::size_t at = all.find(marker);
    if (at != std::string_view::npos && all.substr(0, at).find('\0') == std::string_view::npos)
        return {true, at};
    return {false, TextBeforeZero(bytes).size()};
}

TMarkerFind FindUtf16BeforeZero(std::span<const std::byte> bytes, std::string_view asciiMarker)
{
    // A byte search for the marker's little-endian bytes, taking only a match that begins a
    // character (an even offset), then a look for a zero character before it.
    const std::size_t units = bytes.size() / 2;
    const auto zeroAt = [&](std::size_t i) {
        return bytes[2 * i] == std::byte{0} && bytes[2 * i + 1] == std::byte{0};
    };
    if (asciiMarker.empty())
        return units > 0 && !zeroAt(0) ? TMarkerFind{true, 0} : TMarkerFind{false, 0};
    const std::string_view text = AsChars(bytes.first(2 * units));
    std::string marker;
    for (const char c : asciiMarker)
        marker += {c, '\0'};
    std::size_t at = units;
    for (std::size_t b = text.find(marker); b != std::string_view::npos; b = text.find(marker, b + 1))
        if (b % 2 == 0) {
            at = b / 2;
            break;
        }
    for (std::size_t i = 0; i < at; ++i)
        if (zeroAt(i))
            return {false, i};
    return {at < units, at};
}

QString EnergyCalibrationFault(const TClEnergy& energy, int channels)
{
    if (channels < 1 || NoCalibration(energy))
        return {};
    const auto at = [&](int index) { return ChannelToEnergy(&energy, index + FileIndexToChannel); };
    // A calibration of zones (the suite's own files) answers for the channels its zones cover.
    int first = 0, last = channels - 1;
    if (energy.Version() != 1) {
        first = std::clamp(static_cast<int>(std::ceil(energy.ZoneDataList().MinBound() - FileIndexToChannel)),
                           0, last);
        last = std::clamp(static_cast<int>(std::floor(energy.ZoneDataList().MaxBound() - FileIndexToChannel)),
                          first, last);
    }
    // A straight line or a parabola changes its rise from channel to channel linearly: the least
    // rise is at one end, so a sound one is known from its ends (the whole scan, which names the
    // channels, runs only for a fault).
    const TClEnRec& own = energy.ClEnRec();
    if (energy.Version() == 1 && own.Edge == 0 && own.LowPow <= 2 && energy.Deviations().empty() &&
        last > first) {
        const double e0 = at(first), e1 = at(first + 1), eBeforeLast = at(last - 1), eLast = at(last);
        if (std::isfinite(e0) && std::isfinite(eLast) && e1 - e0 >= LeastChannelRise &&
            eLast - eBeforeLast >= LeastChannelRise && eLast >= LowestLastEnergy &&
            eLast <= HighestLastEnergy)
            return {};
    }
    double previous = at(first);
    if (!std::isfinite(previous))
        return QStringLiteral("it gives channel %1 the energy %2").arg(first).arg(previous);
    for (int i = first + 1; i <= last; ++i) {
        const double e = at(i);
        if (!std::isfinite(e))
            return QStringLiteral("it gives channel %1 the energy %2").arg(i).arg(e);
        if (!(e - previous >= LeastChannelRise))
            return QStringLiteral("its energies do not rise from channel %1 to channel %2 (%3 keV, %4 keV)")
                .arg(i - 1)
                .arg(i)
                .arg(previous, 0, 'g', 8)
                .arg(e, 0, 'g', 8);
        previous = e;
    }
    if (!(previous >= LowestLastEnergy && previous <= HighestLastEnergy))
        return QStringLiteral("it puts the last channel at %1 keV, outside %2 keV ... %3 MeV")
            .arg(previous, 0, 'g', 8)
            .arg(LowestLastEnergy)
            .arg(HighestLastEnergy / 1000);
    return {};
}

namespace {

// How far a live time may run past the real time: the rounding of the formats (the native files
// write hundredths of a second) and the drift between an instrument's two clocks.
constexpr double LiveOverRealAbsolute = 0.01;   // s
constexpr double LiveOverRealRelative = 1e-4;

QString SecondsText(double s)
{
    return QString::number(s, 'g', 10) + QStringLiteral(" s");
}

// Why one time cannot be a measurement's, or an empty text.
QString OneTimeFault(const char* field, double s)
{
    if (!std::isfinite(s))
        return QStringLiteral("the %1 (%2) is not a number of seconds").arg(QLatin1String(field)).arg(s);
    if (s < 0)
        return QStringLiteral("the %1 %2 is negative").arg(QLatin1String(field), SecondsText(s));
    if (s > LongestMeasurement)
        return QStringLiteral("the %1 %2 is longer than the %3 years any measurement lasts")
            .arg(QLatin1String(field), SecondsText(s))
            .arg(LongestMeasurement / (365.25 * 86400));
    return {};
}

} // namespace

TTimesVerdict MeasurementTimesVerdict(std::optional<double> live, std::optional<double> real)
{
    if (live)
        if (QString f = OneTimeFault("live time", *live); !f.isEmpty())
            return {f, {}};
    if (real)
        if (QString f = OneTimeFault("real time", *real); !f.isEmpty())
            return {f, {}};
    if (!live || !real || (*live == 0 && *real == 0))
        return {};
    if (*live == 0)
        return {QStringLiteral("the live time is 0 s while the real time is %1").arg(SecondsText(*real)), {}};
    if (*real == 0)
        return {{},
                QStringLiteral("its real time is 0 s: the spectrum is read with its live time of %1")
                    .arg(SecondsText(*live))};
    if (*live > *real + LiveOverRealAbsolute + LiveOverRealRelative * *real)
        return {QStringLiteral("the live time %1 is longer than the real time %2")
                    .arg(SecondsText(*live), SecondsText(*real)),
                {}};
    return {};
}

bool AnswerTimes(QStringView key, double liveTime, double realTime, double& value)
{
    if (TAbstractSpectraReader::SameKey(key, u"livetime"))
        value = liveTime;
    else if (TAbstractSpectraReader::SameKey(key, u"realtime"))
        value = realTime;
    else
        return false;
    return true;
}

namespace {

// The file detected last on this thread, while its detection's scope lasts.
thread_local TDetectedFile* Detected = nullptr;

// Closes a descriptor when the read ends, however it ends.
struct TDescriptor
{
    int Fd;
    ~TDescriptor() { ::close(Fd); }
};

} // namespace

std::vector<std::byte> ReadFileBytes(const QString& fileName,
                                     const std::function<void(std::int64_t)>& checkSize)
{
    for (TDetectedFile* d = Detected; d; d = d->FOuter)
        if (!d->FTaken && d->FFileName == fileName) {
            checkSize(static_cast<std::int64_t>(d->FBytes.size()));
            d->FTaken = true;
            return std::move(d->FBytes);
        }
    const std::filesystem::path path(fileName.toStdU16String());
    const TDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.Fd < 0)
        throw EStreamError("Cannot open file " + path.string());
    struct stat st {};
    const bool regular = ::fstat(file.Fd, &st) == 0 && S_ISREG(st.st_mode);
    // A plain file is read in its size; anything else (a pipe, a device) up to its end, its size
    // checked as it grows. A read that fails ends the bytes, as a stream's end does.
    if (regular)
        checkSize(st.st_size);
    std::vector<std::byte> bytes(regular ? static_cast<std::size_t>(st.st_size) : std::size_t(1) << 16);
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (regular)
                break;
            checkSize(static_cast<std::int64_t>(got) + 1);
            bytes.resize(2 * bytes.size());
        }
        const ssize_t n = ::read(file.Fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

TDetectedFile::TDetectedFile(const QString& fileName) : FFileName(fileName), FOuter(Detected)
{
    FBytes = ReadFileBytes(fileName, [&](std::int64_t size) { CheckSpectrumFileSize(fileName, size); });
    Detected = this;
}

TDetectedFile::~TDetectedFile()
{
    Detected = FOuter;
}

std::vector<std::byte> ReadSpectrumFile(const QString& fileName, QString& name, QString& shifr, QString& path)
{
    std::vector<std::byte> bytes =
        ReadFileBytes(fileName, [&](std::int64_t size) { CheckSpectrumFileSize(fileName, size); });
    path = fileName;
    name = VendorBareName(fileName);
    shifr = name;
    return bytes;
}

std::vector<std::byte> ReadSpectrumStream(TStream& stream, QString& name, QString& shifr, QString& path)
{
    path.clear();
    name.clear();
    shifr.clear();
    return ReadWholeStream(stream, path);
}
