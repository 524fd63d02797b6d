// Reading speed of the spectrum readers, reported in bytes (MB/s) of file read per second: a
// large native file (a full header and 32768 channels), a native multi-spectrum file of 64 such
// spectra, and N42 files of both editions with 32768 channels per spectrum.

#include "LN42SpectraReader.h"
#include "LN42v2SpectraReader.h"
#include "LNivoSpectraReader.h"
#include "LNivoSpectraReader2.h"
#include "LReaderSupport.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int SpectraInLargeFiles = 64;

std::vector<std::uint32_t> SomeCounts(unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> counts(MaxChannels);
    for (std::size_t i = 0; i < counts.size(); ++i)
        counts[i] = static_cast<std::uint32_t>(rng() % (20000 / (1 + i / 512)) + 1);
    return counts;
}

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
    for (int p = 0; p < 40; ++p)
        h += QStringLiteral("%1\t%2\t%3\t1.5\t0.2\r\n").arg(p).arg(100 + p * 37.5).arg(1000 + p);
    return h;
}

std::vector<std::byte> Append(std::vector<std::byte> to, const QByteArray& text,
                              const std::vector<std::uint32_t>& counts)
{
    const std::size_t at = to.size();
    to.resize(at + static_cast<std::size_t>(text.size()) + counts.size() * 4);
    std::memcpy(to.data() + at, text.constData(), static_cast<std::size_t>(text.size()));
    std::memcpy(to.data() + at + text.size(), counts.data(), counts.size() * 4);
    return to;
}

std::vector<std::byte> Bom()
{
    return {std::byte{0xFF}, std::byte{0xFE}};
}

std::vector<std::byte> LargeNative()
{
    return Append(Bom(), EncodeUtf16LE(NativeHeader(1) + QStringLiteral("SPECTR=")), SomeCounts(1));
}

std::vector<std::byte> LargeMulti()
{
    std::vector<std::byte> b = Bom();
    for (int i = 0; i < SpectraInLargeFiles; ++i)
        b = Append(
            std::move(b),
            EncodeUtf16LE(NativeHeader(i) + QStringLiteral("SPECTRSIZE=%1\r\nSPECTR=").arg(MaxChannels)),
            SomeCounts(static_cast<unsigned>(i)));
    return b;
}

QByteArray ChannelText(unsigned seed)
{
    QByteArray t;
    const std::vector<std::uint32_t> counts = SomeCounts(seed);
    for (std::size_t i = 0; i < counts.size(); ++i) {
        t += QByteArray::number(counts[i]);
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

std::vector<std::byte> LargeN42v2006()
{
    return Bytes(
        "<?xml version=\"1.0\"?><N42InstrumentData><Measurement><Spectrum><LiveTime>PT100S</LiveTime>"
        "<ChannelData>" +
        ChannelText(1) + "</ChannelData></Spectrum></Measurement></N42InstrumentData>");
}

std::vector<std::byte> LargeN42v2011()
{
    QByteArray x =
        "<?xml version=\"1.0\"?><RadInstrumentData xmlns=\"http://physics.nist.gov/N42/2011/N42\">"
        "<EnergyCalibration id=\"E\"><CoefficientValues>0 0.5 1e-6</CoefficientValues></EnergyCalibration>";
    for (int m = 0; m < SpectraInLargeFiles / 2; ++m) {
        x += "<RadMeasurement id=\"M-" + QByteArray::number(m) +
             "\"><MeasurementClassCode>Foreground</MeasurementClassCode>"
             "<StartDateTime>2011-07-12T14:30:05Z</StartDateTime><RealTimeDuration>PT300S</RealTimeDuration>";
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
    static TDWordArray buffer;
    for (auto _ : state) {
        TReader reader;
        reader.LoadFromBytes(file);
        double live = 0;
        if constexpr (std::is_base_of_v<ISpectraReader2, TReader>) {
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
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
    state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
}

void BM_NativeSingle(benchmark::State& state)
{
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

BENCHMARK(BM_NativeSingle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NativeMulti64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_N42Edition2006)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_N42Edition2011Of64)->Unit(benchmark::kMillisecond);

} // namespace
