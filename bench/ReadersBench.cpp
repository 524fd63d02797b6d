// Reading speed of the spectrum readers, reported in bytes (MB/s) of file read per second: a
// large native file (a full header and 32768 channels), a native multi-spectrum file of 64 such
// spectra, N42 files of both editions with 32768 channels per spectrum, and one file of every
// vendor format as its instruments write it, text and binary, with 16384 channels (TriCarb files
// have their fixed 4000).
//
// The BM_File cases open files on disk the whole way a program does (type detection, the reader,
// the check of the calibration, the counts, the times and the calibration): the real Canberra and
// IAEA-style files of the readers' tests, the Canberra file with a block directory whose positions
// hold no block (found by a scan of the file), the IAEA-style file in UTF-16 of either byte order,
// and a large N42 file of the 2011 edition.
//
// Against the readers as they were before reading went through one open and one pass over the
// text, measured in one run on these inputs (instructions per read by callgrind, which repeats
// exactly; processor time of 2000 reads in a loop, 20 for N42, the least of three): Canberra 0.34
// (time 0.48), Canberra scanned 0.14 (0.24), IAEA-style .spe 0.43 (0.60: the fresh pages of the
// decoded text dominate its time in a loop), UTF-16 LE 0.38 (0.11), UTF-16 BE 0.49 (0.10),
// '#'-marked IAEA 0.51 (0.11), N42 2011 of 64 spectra 0.46 (0.65).

#include "LASCIISpectraReader.h"
#include "LAspectSpectraReader.h"
#include "LCanberraSpectraReader.h"
#include "LGreenStarSpectraReader.h"
#include "LIAEASpectraReader.h"
#include "LIMSSpectraReader.h"
#include "LInterceptorSpectraReader.h"
#include "LN42SpectraReader.h"
#include "LN42v2SpectraReader.h"
#include "LNivoSpectraReader.h"
#include "LNivoSpectraReader2.h"
#include "LOrtecSpectraReader.h"
#include "LReaderManager.h"
#include "LReaderSupport.h"
#include "LTriCarbSpectraReader.h"
#include "LTxtSpectraReader.h"
#include "LVendorFile.h"
#include "LVendorText.h"
#include "LWSPSpectraReader.h"
#include "LXIASpectraReader.h"
#include "VendorFiles.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <bit>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

// Both large multi-spectrum files are built from this number. The 2011 N42 file puts two spectra
// in each measurement, so it has to stay even: an odd 65 would give 32 measurements and 64
// spectra. The 64 in the benchmark names does not follow it.
constexpr int SpectraInLargeFiles = 64;

// Makes the same counts for the same seed on every run, since the sequence of std::mt19937 is
// fixed by the C++ standard. That keeps file sizes, and so the MB/s of different runs, comparable.
std::vector<std::uint32_t> SomeCounts(unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> counts(MaxChannels);
    // The upper bound falls in steps of 512 channels, so the numbers get shorter towards the end,
    // as in a real spectrum: channels 0 to 511 hold 1 to 20000, channels 512 to 1023 hold 1 to
    // 10000, and channel 32767 (step 63) holds 1 to 312. The + 1 keeps zero out.
    for (std::size_t i = 0; i < counts.size(); ++i)
        counts[i] = static_cast<std::uint32_t>(rng() % (20000 / (1 + i / 512)) + 1);
    return counts;
}

// Builds the text header of a native spectrum, keys first and then the peak table. arg(i) fills
// each %1, so the SHIFR, NOMER and GEOMETRY values differ from one spectrum to the next in a
// multi-spectrum file.
QString NativeHeader(int i)
{
    QString h =
        QStringLiteral(
            "SHIFR=S-%1\r\nNOMER=%1\r\nTYPE=Soil\r\nCONFIGNAME=HPGe\r\nMEASBEGIN=05-03-21 10:20:30.5\r\n"
            "PREPBEGIN=01-03-21 08:00:00.0\r\nPREPEND=02-03-21 09:30:00.0\r\nTLIVE=3600.5\r\nTREAL=3700\r\n"
            "OPERATOR=Ivanov\r\nGEOMETRY=G%1\r\nDETECTOR=GC2018\r\nSETTYPE=A\r\nCONTTYPE=Box\r\nMATERIAL="
            "Soil\r\n"
            "DISTANCE=25\r\nRAWMASS=1200;12\r\nPROBEMASS=800;8\r\nSAMPLEMASS=500;5\r\nRAWVOLUME=1;0.1\r\n"
            "PROBEVOLUME=1;0.1\r\nSAMPLEVOLUME=1;0.1\r\nCOMMENT=comment\r\nADD_A=1\r\nCALC_B=2\r\nPEAKS="
            "40\r\n")
            .arg(i);
    // The number of rows must agree with PEAKS=40 above. The second column runs from 100 in row 0
    // to 100 + 39 * 37.5 = 1562.5 in the last row.
    for (int p = 0; p < 40; ++p)
        h += QStringLiteral("%1\t%2\t%3\t1.5\t0.2\r\n").arg(p).arg(100 + p * 37.5).arg(1000 + p);
    return h;
}

// Adds a text and then the raw counts to the end of a file image. The image is taken by value and
// returned, so a caller that moves it in gets it extended without a copy being made for the call.
std::vector<std::byte> Append(std::vector<std::byte> to, const QByteArray& text,
                              const std::vector<std::uint32_t>& counts)
{
    const std::size_t at = to.size();
    // The resize comes before the pointers are taken, because it may move the buffer. Four bytes
    // are reserved per count, which ties this function to 32-bit counts.
    to.resize(at + static_cast<std::size_t>(text.size()) + counts.size() * 4);
    std::memcpy(to.data() + at, text.constData(), static_cast<std::size_t>(text.size()));
    // The counts are copied in the byte order of the machine, so they are little-endian in the
    // file only when the benchmark runs on a little-endian one.
    std::memcpy(to.data() + at + text.size(), counts.data(), counts.size() * 4);
    return to;
}

// The UTF-16 little-endian byte order mark. It starts a native file once; the headers of later
// spectra in a multi-spectrum file follow without it.
std::vector<std::byte> Bom()
{
    return {std::byte{0xFF}, std::byte{0xFE}};
}

// A single spectrum carries no SPECTRSIZE: the counts start right after "SPECTR=" and run to the
// end of the file.
std::vector<std::byte> LargeNative()
{
    return Append(Bom(), EncodeUtf16LE(NativeHeader(1) + QStringLiteral("SPECTR=")), SomeCounts(1));
}

// Here SPECTRSIZE is written before each block of counts, since the next header follows the binary
// data directly and nothing else marks where the counts end.
std::vector<std::byte> LargeMulti()
{
    std::vector<std::byte> b = Bom();
    // Moving b in and assigning the result back hands the same growing buffer along; passing it as
    // a copy would duplicate all the earlier spectra at each of the 64 steps. The index is also
    // the seed, so the spectra differ.
    for (int i = 0; i < SpectraInLargeFiles; ++i)
        b = Append(
            std::move(b),
            EncodeUtf16LE(NativeHeader(i) + QStringLiteral("SPECTRSIZE=%1\r\nSPECTR=").arg(MaxChannels)),
            SomeCounts(static_cast<unsigned>(i)));
    return b;
}

// Writes the counts as decimal text for the ChannelData elements, 16 to a line.
QByteArray ChannelText(unsigned seed)
{
    QByteArray t;
    const std::vector<std::uint32_t> counts = SomeCounts(seed);
    for (std::size_t i = 0; i < counts.size(); ++i) {
        t += QByteArray::number(counts[i]);
        // Channel 15 ends the first line, channel 31 the second, and so on; 32768 channels give
        // 2048 lines, with the last count followed by a line break.
        t += (i % 16 == 15) ? '\n' : ' ';
    }
    return t;
}

std::vector<std::byte> Bytes(const QByteArray& a)
{
    std::vector<std::byte> b(static_cast<std::size_t>(a.size()));
    std::memcpy(b.data(), a.constData(), b.size());
    return b;
}

// One measurement with one spectrum and a live time of 100 s, and no calibration element, so
// nearly the whole file is channel text.
std::vector<std::byte> LargeN42v2006()
{
    return Bytes(
        "<?xml version=\"1.0\"?><N42InstrumentData><Measurement><Spectrum><LiveTime>PT100S</LiveTime>"
        "<ChannelData>" +
        ChannelText(1) + "</ChannelData></Spectrum></Measurement></N42InstrumentData>");
}

// The calibration "E" is declared once, ahead of the measurements, and all the spectra refer to it
// by its id.
std::vector<std::byte> LargeN42v2011()
{
    QByteArray x =
        "<?xml version=\"1.0\"?><RadInstrumentData xmlns=\"http://physics.nist.gov/N42/2011/N42\">"
        "<EnergyCalibration id=\"E\"><CoefficientValues>0 0.5 1e-6</CoefficientValues></EnergyCalibration>";
    // Half the number of spectra, because the inner loop writes two per measurement: 32
    // measurements, M-0 to M-31.
    for (int m = 0; m < SpectraInLargeFiles / 2; ++m) {
        x += "<RadMeasurement id=\"M-" + QByteArray::number(m) +
             "\"><MeasurementClassCode>Foreground</MeasurementClassCode>"
             "<StartDateTime>2011-07-12T14:30:05Z</StartDateTime><RealTimeDuration>PT300S</RealTimeDuration>";
        // Seeds 2 * m + s run from 0 to 63 without repeating, so no two spectra hold the same
        // counts. The ids are built from the same pair, from M-0-S0 to M-31-S1.
        for (int s = 0; s < 2; ++s)
            x += "<Spectrum id=\"M-" + QByteArray::number(m) + "-S" + QByteArray::number(s) +
                 "\" "
                 "energyCalibrationReference=\"E\"><LiveTimeDuration>PT299S</LiveTimeDuration><ChannelData>" +
                 ChannelText(static_cast<unsigned>(2 * m + s)) + "</ChannelData></Spectrum>";
        x += "</RadMeasurement>";
    }
    return Bytes(x + "</RadInstrumentData>");
}

// Loads the file and takes every spectrum's counts and a few header keys, as the spectrum model
// would.
template <typename TReader> void ReadAll(benchmark::State& state, const std::vector<std::byte>& file)
{
    // Static so that one buffer serves all the iterations and repeated runs, instead of a new one
    // being constructed for each read.
    static TDWordArray buffer;
    for (auto _ : state) {
        TReader reader;
        reader.LoadFromBytes(file);
        double live = 0;
        // Decided at compile time: the calls for several spectra are compiled only for readers
        // derived from ISpectraReader2, so readers without them can use this template too.
        if constexpr (std::is_base_of_v<ISpectraReader2, TReader>) {
            // Spectra are numbered from 1. One has to be selected before its counts and keys are
            // taken.
            for (int i = 1; i <= reader.GetSpectraCount(); ++i) {
                reader.SelectSpectrum(i);
                benchmark::DoNotOptimize(reader.GetData(buffer));
                reader.GetFloat(QStringLiteral("livetime"), live);
            }
        } else {
            benchmark::DoNotOptimize(reader.GetData(buffer));
            reader.GetFloat(QStringLiteral("livetime"), live);
        }
        benchmark::DoNotOptimize(live);
    }
    // The rate is based on the size of the whole file image, text and counts together, times the
    // number of iterations.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
    state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
}

void BM_NativeSingle(benchmark::State& state)
{
    // The file image is built as the argument of the call, before the timed loop starts, so making
    // it does not count towards the result.
    ReadAll<TNivoSpectraReader>(state, LargeNative());
}
void BM_NativeMulti64(benchmark::State& state)
{
    ReadAll<TNivoSpectraReader2>(state, LargeMulti());
}
void BM_N42Edition2006(benchmark::State& state)
{
    ReadAll<TN42SpectraReader>(state, LargeN42v2006());
}
void BM_N42Edition2011Of64(benchmark::State& state)
{
    ReadAll<TN42v2SpectraReader>(state, LargeN42v2011());
}

// Vendor files: 16384 channels of counts as a long measurement gives them.
constexpr int VendorChannels = 16384;

// One set of counts, from seed 7, goes into all the vendor formats, so their figures differ by
// format and not by data. Cut at 16384 channels, the falling bound ends at 20000 / 32 = 625.
std::vector<std::uint32_t> VendorCounts()
{
    std::vector<std::uint32_t> c = SomeCounts(7);
    c.resize(VendorChannels);
    return c;
}

// Text lines joined by CR LF, in the ANSI code page.
std::vector<std::byte> TextFile(const QStringList& lines)
{
    return Bytes(
        TTextCodec::DefaultAnsi().Encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
}

// Counts in rows: each row built from its first channel and the counts it holds.
QStringList Rows(const std::vector<std::uint32_t>& counts, std::size_t perRow,
                 const std::function<QString(std::size_t, std::span<const std::uint32_t>)>& row)
{
    // The row function receives the index of the first channel, counted from 0, and a view of the
    // counts, which it must not keep after it returns.
    QStringList l;
    // The last row may be short, and subspan must not reach past the end, hence the min. With 5
    // per row, 16384 counts give 3277 rows, the last starting at channel 16380 with 4 counts.
    for (std::size_t i = 0; i < counts.size(); i += perRow)
        l << row(i, std::span<const std::uint32_t>(counts).subspan(i, std::min(perRow, counts.size() - i)));
    return l;
}

// The format must take exactly one unsigned int. With a fixed width such as %10u the padding
// itself separates the numbers, so the separator can be empty.
QString Joined(std::span<const std::uint32_t> counts, const char* format, const QString& separator)
{
    QStringList w;
    for (std::uint32_t c : counts)
        w << QString::asprintf(format, c);
    return w.join(separator);
}

// An IAEA-style ".spe" file of a multichannel analyzer: one count a line, right-aligned.
std::vector<std::byte> LargeSpe()
{
    return Bytes(TTextCodec::DefaultAnsi().Encode(
        vendorfiles::SpeText(QStringLiteral("03/15/2012 10:22:05"), VendorCounts(),
                             QStringLiteral("1.0E-001 5.0E-001 1.0E-007 keV"))));
}

// The two lines after #g_Energy pair an energy with a channel, 10 keV at 0 and 8202 keV at 16383,
// which makes a slope of about 0.5 keV per channel. #g_Resolution is left without data lines.
std::vector<std::byte> LargeIaea()
{
    QStringList l = {"#Comment",     "Soil 12",
                     "#Collection",  "2012/03/14 08:00:00.0 2012/03/14 09:00:00.0",
                     "#Acquisition", "2012/03/15 10:22:05.0 3650.0 3600.0",
                     "#g_Energy",    "10.0 0",
                     "8202.0 16383", "#g_Resolution",
                     "#g_Spectrum",  QString::number(VendorChannels)};
    // Each row starts with the number of its first channel: 0, 5, 10 and so on up to 16380.
    l << Rows(VendorCounts(), 5, [](std::size_t i, std::span<const std::uint32_t> c) {
        return QString::number(i) + u' ' + Joined(c, "%u", QStringLiteral(" "));
    });
    return TextFile(l);
}

// The same sections as in the '#'-marked file above, but laid out in padded columns between BEGIN
// and STOP lines. The runs of spaces inside the literals are part of the layout and should not be
// tidied away.
std::vector<std::byte> LargeIms()
{
    QStringList l = {"BEGIN IMS2.0",
                     "#Header 3",
                     "XXX01 DET-GE-01 P SAMPLE-GEOM-A     FULL",
                     "#Comment",
                     "Soil 12",
                     "#Acquisition",
                     "2012/03/15 10:22:05.0 3650.0         3600.0",
                     "#g_Energy",
                     "        10.00000           0.00000",
                     "      8202.00000       16383.00000",
                     "#g_Resolution",
                     "       100.00000           1.00000",
                     "#g_Efficiency",
                     "#g_Spectrum",
                     QString::number(VendorChannels) + QStringLiteral(" 8202")};
    // Five columns for the channel and ten for each count make a full row of 55 characters. Both
    // widths are enough: the largest row index is 16380 and the largest count 20000.
    l << Rows(VendorCounts(), 5, [](std::size_t i, std::span<const std::uint32_t> c) {
        return QString::asprintf("%5zu", i) + Joined(c, "%10u", QString());
    });
    l << "STOP";
    return TextFile(l);
}

// The header states the number of channels, and the rows must match it: one line per channel, its
// index and its count separated by a tab.
std::vector<std::byte> LargeTxt()
{
    QStringList l = {"DATE=15.03.2012", "TIME=10:22:05", "TLIVE=3600", "TREAL=3650",
                     QStringLiteral("SPECTRTXT=%1").arg(VendorChannels)};
    // One count per row, so c[0] exists in every call.
    l << Rows(VendorCounts(), 1, [](std::size_t i, std::span<const std::uint32_t> c) {
        return QString::asprintf("%zu\t%u", i, c[0]);
    });
    return TextFile(l);
}

// A report with free text in its header and two values on some lines. Its channels are numbered
// from 1: channel 1 is at 10 keV and channel 16384 at 3000 keV, a slope of 2990 / 16383, or about
// 0.18 keV.
std::vector<std::byte> LargeAsciiReport()
{
    QStringList l = {"File name: u12.txt",
                     "Origin and date: Lab 2 15.03.2012",
                     "Sample: Uranium oxide 12",
                     "Description: pellet",
                     "FWHM at 185.7 keV: 1.2      Crystal thickness (cm): 7.6",
                     QStringLiteral("Number of channels: %1      Live/real counting times(s): 3600/3700")
                         .arg(VendorChannels),
                     QStringLiteral("Energy of channel 1 (keV): 10.0     Energy of channel %1 (keV): 3000.0")
                         .arg(VendorChannels)};
    l << Rows(VendorCounts(), 8,
              [](std::size_t, std::span<const std::uint32_t> c) { return Joined(c, "%10u", QString()); });
    return TextFile(l);
}

// The counts are separated by commas within a row, 8 to a row, and by the line break alone between
// rows: Joined puts no comma after the last count. Length must agree with the number of counts
// written.
std::vector<std::byte> LargeInterceptor()
{
    QStringList l = {"Instrument   : identiFINDER 2",
                     QStringLiteral("Length       : %1").arg(VendorChannels),
                     "Starttime    : 15.03.2012 10:22:05",
                     "Livetime     : 3600",
                     "Realtime     : 3650",
                     "CalibCoeff   : a=0 b=0 c=3.0",
                     "Comment      : Field survey 7",
                     "SpectrumText :"};
    l << Rows(VendorCounts(), 8, [](std::size_t, std::span<const std::uint32_t> c) {
        return Joined(c, "%u", QStringLiteral(","));
    });
    return TextFile(l);
}

// Bare counts, one to a line and without channel numbers, so a count's place after the COUNTS line
// is all that tells its channel. The time is given in minutes.
std::vector<std::byte> LargeTriCarb()
{
    QStringList l = {"Sample: 12", "CTime=120.5,Min", "Protocol 3", "Counted 15-Mar-12", "COUNTS"};
    std::vector<std::uint32_t> c = VendorCounts();
    // Shortens the 16384 counts to the fixed length of the format.
    c.resize(TTriCarbSpectraReader::Channels);
    l << Rows(c, 1, [](std::size_t, std::span<const std::uint32_t> v) { return QString::number(v[0]); });
    return TextFile(l);
}

using TFields = vendorfiles::TBytes;

// A 32-byte header, the counts, and a 512-byte trailer with the calibration. The times are in
// ticks of 20 ms: 182500 is 3650 s and 180000 is 3600 s.
std::vector<std::byte> LargeChn()
{
    TFields f;
    f.Put<std::int16_t>(0, -1).Chars(6, "30").Put<std::int32_t>(8, 182500).Put<std::int32_t>(12, 180000);
    f.Chars(16, "15MAR121").Chars(24, "1022").Put<std::uint16_t>(30, VendorChannels);
    f.Counts(32, VendorCounts());
    // The trailer follows the counts directly, at 32 + 4 * 16384 = 65568, so its position moves
    // with the number of channels.
    const std::size_t t = 32 + 4 * VendorChannels;
    f.Put<std::int16_t>(t, -102).Put<float>(t + 4, 0.1f).Put<float>(t + 8, 0.5f).Put<float>(t + 12, 1e-7f);
    // Brings the trailer to its full 512 bytes, as its last field written above ends at t + 16.
    f.Resize(t + 512);
    return f.Data();
}

// The file is made of 128-byte records, and the header points at them by numbers counted from 1,
// so record n starts at byte (n - 1) * 128. Record 4 is at 384, record 5 at 512 and record 6 at
// 640, which are the offsets written to below. A change to a pointer needs the same change to its
// offset.
std::vector<std::byte> LargeOrtecSpc()
{
    TFields f;
    // A record of 128 bytes holds 32 counts of four bytes, so the spectrum takes 16384 / 32 = 512
    // records.
    constexpr std::uint16_t records = VendorChannels / 32;
    f.Put<std::int16_t>(0, 1).Put<std::int16_t>(2, 1).Put<std::uint16_t>(16, 4).Put<std::uint16_t>(34, 5);
    f.Put<std::uint16_t>(60, 6).Put<std::uint16_t>(62, records).Put<std::uint16_t>(64, VendorChannels);
    f.Put<double>(72, 12127.4).Put<float>(90, 3650.f).Put<float>(94, 3600.f);
    f.Put<std::uint16_t>(384, 1).Put<float>(512 + 20, 0.1f).Put<float>(512 + 24, 0.5f);
    f.Counts(640, VendorCounts());
    return f.Data();
}

// With its block directory (positions as byte offsets, as in the instruments' files) and a
// calibration (PDP-11 singles of 0.1 keV and 0.5 keV per channel), so that the directory and the
// calibration's check are read as with the instruments' files.
std::vector<std::byte> LargeCanberra()
{
    TFields f;
    // Byte offsets of the acquisition block (b) and the spectrum block (a). Both go into the
    // directory and are the base of the fields written into the blocks.
    constexpr std::size_t b = 512, a = 2048;
    // Directory entries are 48 bytes apart, at 112 and 160, with the block's id first and its
    // position 10 bytes on, at 122 and 170. Each block repeats its id in its own first bytes, so
    // the two must stay the same.
    f.Put<std::uint32_t>(112, TCanberraSpectraReader::AcquisitionBlockId).Put<std::uint32_t>(122, b);
    f.Put<std::uint32_t>(160, TCanberraSpectraReader::SpectrumBlockId).Put<std::uint32_t>(170, a);
    for (const auto& [at, value] : {std::pair{b + 132, 0.1f}, std::pair{b + 136, 0.5f}}) {
        // A PDP-11 single has the bits of an IEEE single four times as large, with the high 16-bit
        // word stored first. For 0.5 the bits are those of 2.0f, 0x40000000, written as the words
        // 0x4000 and 0x0000; for 0.1 they are those of 0.4f, 0x3ECCCCCD, written as 0x3ECC and
        // 0xCCCD.
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(4 * value);
        f.Put<std::uint16_t>(at, static_cast<std::uint16_t>(bits >> 16))
            .Put<std::uint16_t>(at + 2, static_cast<std::uint16_t>(bits & 0xFFFF));
    }
    f.Put<std::uint32_t>(b, TCanberraSpectraReader::AcquisitionBlockId).Chars(b + 176, "PHA");
    f.Put<std::uint16_t>(b + 34, 16).Put<std::uint16_t>(b + 36, 100);
    // Durations are negative numbers of 100 ns units: -36500000000 stands for 3650 s and, in the
    // next statement, -36000000000 for 3600 s.
    f.Put<std::int64_t>(b + 157 - 8, std::int64_t(4) << 56).Put<std::int64_t>(b + 157, -36500000000LL);
    f.Put<std::int64_t>(b + 165, -36000000000LL);
    f.Put<std::uint32_t>(a, TCanberraSpectraReader::SpectrumBlockId);
    f.Put<std::uint16_t>(a + 40, 464).Put<std::uint16_t>(a + 42, VendorChannels);
    // The counts start 512 bytes into the block, at byte 2560 of the file.
    f.Counts(a + 512, VendorCounts());
    return f.Data();
}

// Times are in milliseconds, 3600000 for 3600 s and 3650000 for 3650 s, and the two calibration
// coefficients are stored as text rather than as binary numbers. The counts start at byte 512.
std::vector<std::byte> LargeAspect()
{
    TFields f;
    f.Chars(0, "MKC-A03").Put<std::uint8_t>(56, 15).Put<std::uint8_t>(57, 3).Put<std::uint8_t>(58, 12);
    f.Put<std::uint32_t>(62, 3600000).Put<std::uint32_t>(66, 3650000).Put<std::uint16_t>(70, VendorChannels);
    f.Chars(128, "0.1").Chars(144, "0.5");
    f.Counts(512, VendorCounts());
    return f.Data();
}

std::vector<std::byte> LargeGreenStar()
{
    TFields f;
    // Six 16-bit fields in a row, from byte 274 to 285: year, month, day, hour, minute and second.
    for (int i = 0; i < 6; ++i)
        f.Put<std::int16_t>(274 + 2 * i, static_cast<std::int16_t>(std::array{2012, 3, 15, 10, 22, 5}[i]));
    // The times sit at odd offsets, so they are not aligned for a 32-bit read. The slope of 0.5
    // comes before the offset of 0.1, the reverse of the other binary files here.
    f.Put<std::int32_t>(301, 3600).Put<std::int32_t>(305, 3650).Put<float>(356, 0.5f).Put<float>(360, 0.1f);
    f.Counts(1024, VendorCounts());
    return f.Data();
}

// Nothing but counts from the first byte on; the run's times are in a separate .ifm text, which
// BM_BinaryXia supplies.
std::vector<std::byte> LargeXia()
{
    return TFields().Counts(0, VendorCounts()).Data();
}

// Loads a vendor file from memory, checks its calibration as every file opened is checked, and
// takes the counts, a time and the energy calibration, as the spectrum model would.
template <typename TReader>
void ReadVendor(benchmark::State& state, const char* name, const std::vector<std::byte>& bytes)
{
    static TDWordArray buffer;
    // Built once, outside the loop, so the timing covers the reader's work on a file already in
    // memory.
    const TVendorFile file(QString::fromLatin1(name), bytes);
    for (auto _ : state) {
        // A new reader for each pass, so nothing kept from an earlier load can shorten the next;
        // its construction and destruction are timed as well.
        TReader reader;
        reader.Load(file);
        TAbstractSpectraReader::CheckLoaded(reader, file.FileName());
        double live = 0;
        benchmark::DoNotOptimize(reader.GetData(buffer));
        reader.GetFloat(QStringLiteral("livetime"), live);
        TClEnergy energy;
        reader.ReadEnergyCalibration(energy);
        benchmark::DoNotOptimize(live);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
}

void BM_TextSpe(benchmark::State& state)
{
    ReadVendor<TWSPSpectraReader>(state, "s.spe", LargeSpe());
}
void BM_TextIaea(benchmark::State& state)
{
    ReadVendor<TIAEASpectraReader>(state, "s.iaea", LargeIaea());
}
void BM_TextIms(benchmark::State& state)
{
    ReadVendor<TIMSSpectraReader>(state, "s.ims", LargeIms());
}
void BM_TextTxt(benchmark::State& state)
{
    ReadVendor<TTxtSpectraReader>(state, "s.txt", LargeTxt());
}
void BM_TextAsciiReport(benchmark::State& state)
{
    ReadVendor<TASCIISpectraReader>(state, "s.txt", LargeAsciiReport());
}
void BM_TextInterceptor(benchmark::State& state)
{
    ReadVendor<TInterceptorSpectraReader>(state, "s.txt", LargeInterceptor());
}
void BM_TextTriCarb(benchmark::State& state)
{
    ReadVendor<TTriCarbSpectraReader>(state, "s.txt", LargeTriCarb());
}
void BM_BinaryChn(benchmark::State& state)
{
    ReadVendor<TOrtecSpectraReader>(state, "s.chn", LargeChn());
}
void BM_BinaryOrtecSpc(benchmark::State& state)
{
    // The same reader class as for .chn, given the other Ortec layout.
    ReadVendor<TOrtecSpectraReader>(state, "s.spc", LargeOrtecSpc());
}
void BM_BinaryCanberra(benchmark::State& state)
{
    ReadVendor<TCanberraSpectraReader>(state, "s.cnf", LargeCanberra());
}
void BM_BinaryAspect(benchmark::State& state)
{
    // This file is named .spc like the Ortec one, though its layout is different; the reader is
    // chosen here by the template argument, not by the name.
    ReadVendor<TAspectSpectraReader>(state, "s.spc", LargeAspect());
}
void BM_BinaryGreenStar(benchmark::State& state)
{
    ReadVendor<TGreenStarSpectraReader>(state, "s.sps", LargeGreenStar());
}
// Does not go through ReadVendor, because this reader's Load takes two files: the counts and the
// lines of the .ifm text. No calibration or live time is read.
void BM_BinaryXia(benchmark::State& state)
{
    static TDWordArray buffer;
    const std::vector<std::byte> bytes = LargeXia();
    const TVendorFile mca(QStringLiteral("s.mca"), bytes);
    const std::vector<std::byte> ifm =
        TextFile({"XIA run", "Run started at 10:22:05 on 15.03.2012", "Run ended 11:22:05"});
    for (auto _ : state) {
        TXIASpectraReader reader;
        // The .ifm bytes are made once above, but wrapping them in a TVendorFile and splitting
        // them into lines is repeated, and so timed, in each pass.
        reader.Load(mca, QStringLiteral("s.ifm"), VendorTextLines(TVendorFile(QStringLiteral("s.ifm"), ifm)));
        benchmark::DoNotOptimize(reader.GetData(buffer));
    }
    // Only the counts file is included; the short .ifm text is left out of the rate.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

// Files on disk, opened the whole way a program opens them.

QByteArray TestFile(const char* name)
{
    // The folder is a string literal set by the build and joined to the rest at compile time, so
    // the benchmark depends on the test data staying at that place.
    QFile f(QStringLiteral(READERS_TEST_DATA_DIR "/spectra/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("cannot read the test file ") + name);
    return f.readAll();
}

// Writes bytes into a file of the benchmark's own folder and gives its path.
QString BenchFile(const char* name, const QByteArray& bytes)
{
    // Shared by all the calls, so each file needs its own name unless it is meant to replace an
    // earlier one.
    static const QTemporaryDir folder; // removed with its files when the benchmark ends
    const QString path = folder.filePath(QLatin1String(name));
    QFile f(path);
    // Truncate matters because the library may run a benchmark function several times, writing the
    // same name again. The file is closed when f goes out of scope on return, so the caller finds
    // it complete.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

// The real Canberra file with every position of its block directory set to 0: the blocks are
// found by scanning the file.
QByteArray CanberraWithoutPositions()
{
    QByteArray b = TestFile("hpge-beach-4096.cnf");
    constexpr int DirectoryStart = 112, Entry = 48, Position = 10;
    // Steps through the entries at 112, 160, 208 and so on, and stops before an entry that would
    // not fit in the file.
    for (int e = DirectoryStart; e + Entry <= b.size(); e += Entry) {
        // An entry whose four id bytes are zero ends the directory.
        if (b[e] == 0 && b[e + 1] == 0 && b[e + 2] == 0 && b[e + 3] == 0)
            break;
        // Clears just the four position bytes; the id stays, so the entry still names a block but
        // no longer says where it is.
        std::memset(b.data() + e + Position, 0, 4);
    }
    return b;
}

// Works for Latin-1 only, whose codes are the first 256 of Unicode: each character becomes its own
// byte and a zero byte. 'A' (0x41) gives 41 00 in little-endian and 00 41 in big-endian order.
QByteArray Utf16(const QByteArray& latin1, bool bigEndian, bool bom)
{
    QByteArray out;
    if (bom)
        out += bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (char c : latin1) {
        const char pair[2] = {bigEndian ? '\0' : c, bigEndian ? c : '\0'};
        // The length is given because one byte of the pair is zero and would end a plain C string.
        out.append(pair, 2);
    }
    return out;
}

void ReadFromDisk(benchmark::State& state, const QString& path)
{
    static TDWordArray buffer;
    for (auto _ : state) {
        // As a program opens a file: as one spectrum, else as the first of several.
        ISpectraReaderPtr reader = TReaderManager::GetSpectraReader(path);
        if (!reader) {
            ISpectraReader2Ptr several = TReaderManager::GetSpectraReader2(path);
            // Comes before the counts and keys are taken, since they are those of the selected
            // spectrum.
            several->SelectSpectrum(1);
            reader = several;
        }
        double live = 0;
        benchmark::DoNotOptimize(reader->GetData(buffer));
        reader->GetFloat(QStringLiteral("livetime"), live);
        TClEnergy energy;
        reader->ReadEnergyCalibration(energy);
        benchmark::DoNotOptimize(live);
    }
    // The size is asked for once, after the timed loop.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(QFile(path).size()));
}

void BM_FileCanberra(benchmark::State& state)
{
    ReadFromDisk(state, BenchFile("beach.cnf", TestFile("hpge-beach-4096.cnf")));
}
void BM_FileCanberraScanned(benchmark::State& state)
{
    ReadFromDisk(state, BenchFile("scanned.cnf", CanberraWithoutPositions()));
}
void BM_FileIaeaSpe(benchmark::State& state)
{
    ReadFromDisk(state, BenchFile("kelp.spe", TestFile("hpge-kelp-8192.spe")));
}
void BM_FileIaeaSpeUtf16LE(benchmark::State& state)
{
    // Little-endian with a byte order mark.
    ReadFromDisk(state, BenchFile("kelp-le.spe", Utf16(TestFile("hpge-kelp-8192.spe"), false, true)));
}
void BM_FileIaeaSpeUtf16BE(benchmark::State& state)
{
    // Big-endian and without a byte order mark, so the encoding has to be recognised from the text
    // itself.
    ReadFromDisk(state, BenchFile("kelp-be.spe", Utf16(TestFile("hpge-kelp-8192.spe"), true, false)));
}
void BM_FileIaea(benchmark::State& state)
{
    const std::vector<std::byte> b = LargeIaea();
    // The same image as in BM_TextIaea, so the difference between the two shows what opening from
    // disk and detecting the type add.
    ReadFromDisk(state,
                 BenchFile("large.iaea", QByteArray(reinterpret_cast<const char*>(b.data()),
                                                    static_cast<qsizetype>(b.size()))));
}
void BM_FileN42Edition2011Of64(benchmark::State& state)
{
    const std::vector<std::byte> b = LargeN42v2011();
    ReadFromDisk(state,
                 BenchFile("large.n42", QByteArray(reinterpret_cast<const char*>(b.data()),
                                                   static_cast<qsizetype>(b.size()))));
}

// The units affect only how the times are printed: milliseconds for the 64-spectrum files and the
// 2006 N42 text, microseconds for the rest.
BENCHMARK(BM_NativeSingle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NativeMulti64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_N42Edition2006)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_N42Edition2011Of64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextSpe)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextIaea)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextIms)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextTxt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextAsciiReport)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextInterceptor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextTriCarb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BinaryChn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BinaryOrtecSpc)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BinaryCanberra)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BinaryAspect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BinaryGreenStar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BinaryXia)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FileCanberra)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FileCanberraScanned)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FileIaeaSpe)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FileIaeaSpeUtf16LE)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FileIaeaSpeUtf16BE)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FileIaea)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FileN42Edition2011Of64)->Unit(benchmark::kMillisecond);

} // namespace
