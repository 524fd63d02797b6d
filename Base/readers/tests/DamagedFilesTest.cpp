// Files whose values no instrument can give. Every reader passes through one check of the energy
// calibration and of the live and real time its file gives, and a file of several spectra is
// checked in each spectrum selected: a damaged file is refused naming the file (and the spectrum
// where the file holds several) and what is wrong, whatever its format; a sound one is read, with
// a warning where an instrument's file gives a live time but no real time.

#include "LReaderManager.h"
#include "LTriCarbSpectraReader.h"

#include "MessageBox.h"
#include "N42Files.h"
#include "ReaderTestFiles.h"
#include "VendorFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <vector>

namespace damagedfiles {

using vendorfiles::TBytes;
using Bytes = std::vector<std::byte>;

Bytes Ansi(const QString& text)
{
    return testfiles::BytesOf(TTextCodec::DefaultAnsi().Encode(text));
}

QString Lines(const QStringList& lines)
{
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

double Number(const QString& word)
{
    bool ok = false;
    const double v = word.toDouble(&ok);
    return ok ? v : std::numeric_limits<double>::quiet_NaN();
}

// A number of seconds as a binary field of type T holds it: the nearest it can, its largest value
// for a time beyond.
template <typename T> T Field(double value)
{
    return static_cast<T>(std::clamp<double>(std::round(value), static_cast<double>(std::numeric_limits<T>::min()),
                                             static_cast<double>(std::numeric_limits<T>::max())));
}

// N42.42-2006 portal files: one Measurement of eight detectors, each Spectrum with its own times and
// energy calibration (E = slope x channel index); spectrum `damaged` (from 1) has the given ones.
QString Portal2006(int damaged, const QString& slope, const QString& live, const QString& real)
{
    QString detectors;
    for (int k = 1; k <= 8; ++k) {
        const bool d = k == damaged;
        detectors +=
            QStringLiteral(R"(      <DetectorMeasurement Detector="Gamma%1" DetectorType="Gamma">
        <SpectrumMeasurement>
          <Spectrum ID="S%1" Type="PHA" Detector="Gamma%1">
            <StartTime>2012-03-15T10:22:05</StartTime>
            <RealTime>%3</RealTime>
            <LiveTime>%4</LiveTime>
            <Calibration Type="Energy" EnergyUnits="keV">
              <Equation Model="Polynomial"><Coefficients>0 %2</Coefficients></Equation>
            </Calibration>
            <ChannelData>1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16</ChannelData>
          </Spectrum>
        </SpectrumMeasurement>
      </DetectorMeasurement>
)")
                .arg(k)
                .arg(d ? slope : QStringLiteral("3.0"), d ? real : QStringLiteral("PT110S"),
                     d ? live : QStringLiteral("PT100S"));
    }
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<N42InstrumentData xmlns="http://physics.nist.gov/Divisions/Div846/Gp4/ANSIN4242/2005/ANSIN4242">
  <Measurement>
    <DetectorData>
%1    </DetectorData>
  </Measurement>
</N42InstrumentData>
)")
        .arg(detectors);
}

// N42.42-2011 files of two measurements of one spectrum each; the second measurement has the given
// real time, its spectrum the given live time and energy calibration reference.
QString Two2011(const QString& live, const QString& real,
                const QString& energyReference = QStringLiteral("EnergyCalibration-1"))
{
    using namespace n42files;
    const auto reference = [](const QString& id) {
        return QStringLiteral(R"( energyCalibrationReference="%1")").arg(id);
    };
    return Edition2011(Measurement2011("RadMeasurement-1", "Foreground", "2011-07-12T14:30:05Z", "PT110S",
                                       {Spectrum2011("RadMeasurement-1-Spectrum-1", "PT100S", "1 2 3",
                                                     reference("EnergyCalibration-1"))}) +
                           Measurement2011("RadMeasurement-2", "Foreground", "2011-07-12T14:40:05Z", real,
                                           {Spectrum2011("RadMeasurement-2-Spectrum-1", live, "1 2 3",
                                                         reference(energyReference))}),
                       "0 3.0")
        .replace(QStringLiteral("  <FWHMCalibration"),
                 QStringLiteral("  <EnergyCalibration id=\"EnergyCalibration-2\"><CoefficientValues>0 -0.1877"
                                "</CoefficientValues></EnergyCalibration>\n  <FWHMCalibration"));
}

// An ORTEC ".chn" file of three channels without a trailer: times in 20 ms ticks.
Bytes Chn(const QString& live, const QString& real)
{
    TBytes b;
    b.Put<std::int16_t>(0, -1).Chars(6, "05").Chars(16, "15MAR121").Chars(24, "1022");
    b.Put<std::int32_t>(8, Field<std::int32_t>(Number(real) / 0.02));
    b.Put<std::int32_t>(12, Field<std::int32_t>(Number(live) / 0.02));
    b.Put<std::uint16_t>(30, 3).Counts(32, {1, 2, 3});
    return b.Data();
}

// An ORTEC ".spc" file of integer counts: the header record and one spectrum record; times as
// singles.
Bytes OrtecSpc(const QString& live, const QString& real)
{
    TBytes b(2 * 128);
    b.Put<std::int16_t>(0, 1).Put<std::int16_t>(2, 1);
    b.Put<std::uint16_t>(60, 2).Put<std::uint16_t>(62, 1).Put<std::uint16_t>(64, 3);
    b.Put<double>(72, 12127.5).Put<float>(90, static_cast<float>(Number(real)));
    b.Put<float>(94, static_cast<float>(Number(live)));
    b.Counts(128, {1, 2, 3});
    return b.Data();
}

// A Canberra ".cnf" file: the acquisition block (times as negative counts of 100 ns, no
// calibration) and the spectrum block, each on its own record.
Bytes Cnf(const QString& live, const QString& real)
{
    constexpr std::size_t b = 512, a = 2048, times = b + 57 + 100;
    constexpr double ticksPerSecond = 1e7;
    TBytes f;
    f.Put<std::uint32_t>(b, 0x00012000).Chars(b + 176, "PHA");
    f.Put<std::uint16_t>(b + 34, 16).Put<std::uint16_t>(b + 36, 100);
    f.Put<std::int64_t>(times - 8, 4'300'000'000LL * 10'000'000LL);
    f.Put<std::int64_t>(times, -Field<std::int64_t>(Number(real) * ticksPerSecond));
    f.Put<std::int64_t>(times + 8, -Field<std::int64_t>(Number(live) * ticksPerSecond));
    f.Put<std::uint32_t>(a, 0x00012005).Put<std::uint16_t>(a + 40, 464).Put<std::uint16_t>(a + 42, 3);
    f.Counts(a + 512, {1, 2, 3});
    return f.Data();
}

// An Aspect ".spc" file of another device than the MKS: whole seconds as UInt32.
Bytes Aspect(const QString& live, const QString& real)
{
    TBytes b(512);
    b.Chars(0, "Other");
    const std::uint8_t start[6] = {15, 3, 112, 10, 22, 5};
    for (int i = 0; i < 6; ++i)
        b.Put<std::uint8_t>(56 + i, start[i]);
    b.Put<std::uint32_t>(62, Field<std::uint32_t>(Number(live)));
    b.Put<std::uint32_t>(66, Field<std::uint32_t>(Number(real)));
    b.Put<std::uint16_t>(70, 1024).Counts(512, {1, 2, 3});
    return b.Data();
}

// A GreenStar ".sps" file: whole seconds as Int32.
Bytes GreenStar(const QString& live, const QString& real)
{
    TBytes b(1024);
    b.Put<std::int16_t>(0, 3);
    b.Put<std::int32_t>(301, Field<std::int32_t>(Number(live)));
    b.Put<std::int32_t>(305, Field<std::int32_t>(Number(real)));
    b.Counts(1024, {1, 2, 3});
    return b.Data();
}

Bytes IaeaSpe(const QString& live, const QString& real)
{
    return Ansi(vendorfiles::SpeText("03/15/2012 10:22:05", {1, 2, 3}, "0 0.5 keV")
                    .replace(QStringLiteral("\r\n3600 3650\r\n"), QStringLiteral("\r\n%1 %2\r\n").arg(live, real)));
}

Bytes Iaea(const QString& live, const QString& real)
{
    return Ansi(Lines({"#Comment", "Soil 12", "#Collection", "2012/03/14 08:00:00.0 2012/03/14 09:00:00.0",
                       "#Acquisition", QStringLiteral("2012/03/15 10:22:05.5 %1 %2").arg(real, live),
                       "#g_Energy", "0 0", "5 10", "#g_Resolution", "#g_Spectrum", "3", "0 1 2 3"}));
}

// IMS 2.0: real time in columns 23-36, live time in 38-51.
Bytes Ims(const QString& live, const QString& real)
{
    return Ansi(QStringLiteral("BEGIN IMS2.0\n#Header 3\nXXX01 DET-GE-01 P SAMPLE-GEOM-A     FULL\n"
                               "#Acquisition\n2020/02/29 23:59:59.0 %1 %2\n#g_Energy\n"
                               "       100.00000         100.00000\n      1100.00000        1100.00000\n"
                               "#g_Resolution\n#g_Efficiency\n#g_Spectrum\n3 2048\n0 1 2 3\nSTOP\n")
                    .arg(real.leftJustified(14), live.leftJustified(14)));
}

Bytes Interceptor(const QString& live, const QString& real)
{
    return Ansi(Lines({"Instrument   : identiFINDER 2", "Length       : 8", "Starttime    : 15.03.2012 10:22:05",
                       "Livetime     : " + live, "Realtime     : " + real, "CalibCoeff   : a=0 b=1 c=0",
                       "SpectrumText :", "1,2,3,4,5,6,7,8"}));
}

Bytes PlainText(const QString& live, const QString& real)
{
    return Ansi(Lines({"DATE=15.03.2012", "TIME=10:22:05", "TLIVE=" + live, "TREAL=" + real, "SPECTRTXT=3", "0 1",
                       "1 2", "2 3"}));
}

Bytes AsciiReport(const QString& live, const QString& real)
{
    return Ansi(Lines({"File name: u12.txt", "Sample: Uranium oxide 12", "Detector: NaI 3x3",
                       QStringLiteral("Number of channels: 8      Live/real counting times(s): %1/%2").arg(live, real),
                       "Energy of channel 1 (keV): 10.0     Energy of channel 8 (keV): 80.0",
                       "         1         2         3         4         5         6         7         8"}));
}

// One counting time for both.
Bytes TriCarb(const QString& live, const QString&)
{
    QStringList l = {"Sample: 12", "CTime=" + live + ",Min", "Protocol 3", "Counted 15-Mar-12", "COUNTS"};
    for (int i = 0; i < TTriCarbSpectraReader::Channels; ++i)
        l << QString::number(i % 50);
    return Ansi(Lines(l));
}

Bytes Native(const QString& live, const QString& real)
{
    return testfiles::NativeFile(QStringLiteral("TLIVE=%1\r\nTREAL=%2\r\n").arg(live, real), {1, 2, 3}, false);
}

// Two records; the second has the given times.
Bytes NativeMulti(const QString& live, const QString& real)
{
    return testfiles::MultiFile({{"GEOMETRY=A\r\nTLIVE=100\r\nTREAL=110\r\n", {1, 2}},
                                 {QStringLiteral("GEOMETRY=B\r\nTLIVE=%1\r\nTREAL=%2\r\n").arg(live, real), {3, 4}}},
                                false);
}

// A GreenStar file of 16 channels whose straight scale is the given one.
Bytes ScaledGreenStar(float offset, float keVPerChannel)
{
    TBytes b;
    b.Put<std::int16_t>(0, 16).Put<float>(356, keVPerChannel).Put<float>(360, offset);
    b.Resize(1024 + 4 * 16);
    return b.Data();
}

// An ORTEC ".chn" file of 16 channels with a new trailer holding the coefficients.
Bytes CalibratedChn(float e0, float e1, float e2)
{
    TBytes b;
    b.Put<std::int16_t>(0, -1).Chars(16, "15JAN990").Chars(24, "1345").Put<std::uint16_t>(30, 16);
    const std::size_t t = 32 + 4 * 16;
    b.Put<std::int16_t>(t, -102).Put<float>(t + 4, e0).Put<float>(t + 8, e1).Put<float>(t + 12, e2);
    b.Resize(t + 512);
    return b.Data();
}

// A file to open: through the single-spectrum road, or (select > 0) as a file of several spectra
// whose spectra 1 ... select are selected in turn.
struct TDamagedFile
{
    std::string name;
    QString file;
    Bytes bytes;
    int select;
    std::vector<QString> fault; // all in the message; empty: the file is read
    QString warning;            // in the one warning shown; empty: none
};

// The ways a file's times can be wrong or right, as the live and real words a file writes.
enum TTimes
{
    tNegative,
    tZeroLive,
    tHuge,
    tNotANumber,
    tLiveAboveReal,
    tSound,
    tNoRealTime,
    tNoTimes
};

struct TTimesRow
{
    TTimes kind;
    const char* name;
    QString live, real;
    std::vector<QString> fault;
    QString warning;
};

const TTimesRow TimesRows[] = {
    {tNegative, "negative", "-100", "100", {"-100", "live"}, {}},
    {tZeroLive, "live time zero", "0", "100", {"the live time is 0 s while the real time is 100 s"}, {}},
    {tHuge, "beyond any measurement", "1e11", "1e11", {"longer than the 5 years any measurement lasts"}, {}},
    {tNotANumber, "not a number", "nan", "100", {"nan", "number"}, {}},
    {tLiveAboveReal, "live time above the real time", "1000", "100",
     {"the live time 1000 s is longer than the real time 100 s"}, {}},
    {tSound, "sound", "99.99", "100", {}, {}},
    {tNoRealTime, "no real time", "90", "0", {}, "its real time is 0 s: the spectrum is read with its live time of 90 s"},
    {tNoTimes, "no times at all", "0", "0", {}, {}},
};

struct TTimedFormat
{
    const char* name;
    const char* file;
    std::function<Bytes(const QString& live, const QString& real)> build;
    int select;                // the spectrum damaged, 0 for a single-spectrum road
    std::set<TTimes> cannot;   // what the format cannot hold
};

std::vector<TDamagedFile> Cases()
{
    std::vector<TDamagedFile> cases;
    // Energy calibrations.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const QString cannotServe = QStringLiteral("the energy calibration cannot serve the spectrum");
    const auto n42 = [](const QString& xml) { return testfiles::Utf8(xml); };
    const QString sixteen = QStringLiteral("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16");
    cases.push_back({"GreenStar, flat", "f.sps", ScaledGreenStar(5, 0), 0,
                     {cannotServe, "do not rise from channel 0 to channel 1"}, {}});
    cases.push_back({"GreenStar, falling", "g.sps", ScaledGreenStar(5, -0.5f), 0, {cannotServe, "do not rise"}, {}});
    cases.push_back({"GreenStar, 10 MeV a channel", "h.sps", ScaledGreenStar(0, 10000), 0,
                     {cannotServe, "outside -100 keV ... 100 MeV"}, {}});
    cases.push_back({"GreenStar, sound", "i.sps", ScaledGreenStar(1, 0.5f), 0, {}, {}});
    cases.push_back({"GreenStar, none", "j.sps", ScaledGreenStar(0, 0), 0, {}, {}});
    cases.push_back({"ORTEC, not a number", "a.chn", CalibratedChn(0, nan, 0), 0, {cannotServe, "it gives channel"}, {}});
    cases.push_back({"ORTEC, a parabola that turns", "b.chn", CalibratedChn(0, 1, -0.1f), 0,
                     {cannotServe, "do not rise from channel 5 to channel 6"}, {}});
    cases.push_back({"ORTEC, sound", "c.chn", CalibratedChn(0.5f, 0.25f, 1e-6f), 0, {}, {}});
    cases.push_back({"N42, falling", "n.n42", n42(n42files::Edition2006(sixteen, "100 -2")), 0,
                     {cannotServe, "do not rise"}, {}});
    cases.push_back({"N42, tiny slope", "m.n42", n42(n42files::Edition2006(sixteen, "0 1e-32")), 0,
                     {cannotServe, "do not rise"}, {}});
    // Files of several spectra whose second spectrum's calibration falls: refused when it is
    // selected, naming it; the first reads.
    cases.push_back({"N42-2006 portal of eight detectors, the second's slope negative", "p.n42",
                     n42(Portal2006(2, "-0.1877", "PT100S", "PT110S")), 2,
                     {"spectrum 2: ", cannotServe, "do not rise from channel 0 to channel 1"}, {}});
    cases.push_back({"N42-2006 portal of eight detectors, the eighth's slope negative", "q.n42",
                     n42(Portal2006(8, "-0.1877", "PT100S", "PT110S")), 8, {"spectrum 8: ", cannotServe}, {}});
    cases.push_back({"N42-2011, the second spectrum's calibration falling", "r.n42",
                     n42(Two2011("PT100S", "PT110S", "EnergyCalibration-2")), 2, {"spectrum 2: ", cannotServe}, {}});

    // Times, in every format that holds them.
    const TTimedFormat formats[] = {
        {"native .spe", "t.spe", Native, 0, {}},
        {"native .spm, the second record", "t.spm", NativeMulti, 2, {}},
        {"N42-2006", "t.n42", [](const QString& l, const QString& r) { return testfiles::Utf8(n42files::Edition2006("1 2 3", "0 0.5", l, r)); }, 0, {}},
        {"N42-2006 portal, the second detector", "u.n42",
         [](const QString& l, const QString& r) { return testfiles::Utf8(Portal2006(2, "3.0", l, r)); }, 2, {}},
        {"N42-2011, the second measurement", "v.n42",
         [](const QString& l, const QString& r) { return testfiles::Utf8(Two2011(l, r)); }, 2, {}},
        {"ORTEC .chn", "t.chn", Chn, 0, {tHuge, tNotANumber}},
        {"ORTEC .spc", "t.spc", OrtecSpc, 0, {}},
        {"Canberra .cnf", "t.cnf", Cnf, 0, {tNegative, tNotANumber}},
        {"Aspect .spc", "u.spc", Aspect, 0, {tNegative, tNotANumber}},
        {"GreenStar .sps", "t.sps", GreenStar, 0, {tNotANumber}},
        {"IAEA-style .spe", "u.spe", IaeaSpe, 0, {}},
        {".iaea", "t.iaea", Iaea, 0, {}},
        {"IMS 2.0", "t.ims", Ims, 0, {}},
        {"Interceptor", "i.txt", Interceptor, 0, {}},
        {"plain text", "p.txt", PlainText, 0, {}},
        {"ASCII report", "a.txt", AsciiReport, 0, {}},
        {"TriCarb, one counting time", "c.txt", TriCarb, 0, {tZeroLive, tLiveAboveReal, tNoRealTime}},
    };
    for (const TTimedFormat& f : formats)
        for (const TTimesRow& t : TimesRows) {
            if (f.cannot.count(t.kind))
                continue;
            // The one counting time of TriCarb is read for both times.
            const QString real = QString(f.name).startsWith("TriCarb") ? t.live : t.real;
            TDamagedFile c{std::string(f.name) + ", " + t.name, QString::fromLatin1(f.file), f.build(t.live, real),
                           f.select, t.fault, t.warning};
            if (!c.fault.empty() && f.select > 0 && t.kind != tNegative && t.kind != tNotANumber)
                c.fault.push_back(QStringLiteral("spectrum %1: ").arg(f.select));
            // The suite's own files may hold a live time alone: read without a word.
            if (QString(f.name).startsWith("native"))
                c.warning.clear();
            cases.push_back(std::move(c));
        }
    return cases;
}

TEST(DamagedFiles, RefusedNamingTheFileTheSpectrumAndTheFault)
{
    for (const TDamagedFile& c : Cases()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = vendorfiles::WriteFile(dir, c.file, c.bytes);
        TMessageRecorder recorder;
        ISpectraReader2Ptr several;
        try {
            if (c.select == 0) {
                TReaderManager::GetSpectraReader(path);
            } else {
                several = TReaderManager::GetSpectraReader2(path);
                ASSERT_TRUE(several);
                ASSERT_GE(several->GetSpectraCount(), c.select);
                for (int i = 1; i <= c.select; ++i)
                    several->SelectSpectrum(i);
            }
            EXPECT_TRUE(c.fault.empty()) << "read";
        } catch (const ESpectraReaderError& e) {
            EXPECT_FALSE(c.fault.empty()) << e.what();
            EXPECT_TRUE(e.Message().contains(path)) << e.what();
            for (const QString& part : c.fault)
                EXPECT_TRUE(e.Message().contains(part, Qt::CaseInsensitive)) << part.toStdString() << ": " << e.what();
            // A spectrum refused leaves the others of its file as readable as they were.
            if (several) {
                EXPECT_NO_THROW(several->SelectSpectrum(1));
            }
        }
        if (c.warning.isEmpty()) {
            EXPECT_TRUE(recorder.Messages().empty()) << recorder.Texts().join(u'\n').toStdString();
        } else {
            ASSERT_EQ(recorder.Messages().size(), 1u) << recorder.Texts().join(u'\n').toStdString();
            EXPECT_EQ(recorder.Messages()[0].Kind, TMsgKind::Warning);
            EXPECT_TRUE(recorder.Messages()[0].Text.contains(path));
            EXPECT_TRUE(recorder.Messages()[0].Text.contains(c.warning)) << recorder.Messages()[0].Text.toStdString();
        }
    }
}

} // namespace damagedfiles
