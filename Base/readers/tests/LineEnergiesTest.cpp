// Lines keep their energies between the files of other makers and the spectrum: a line placed at a
// known channel index of a file, read through the reader manager into a spectrum, shows at the
// energy the file's own calibration gives that index; a spectrum written by a writer of such a
// format keeps its lines where another program reading the file puts them.

#include "LReaderManager.h"
#include "N42Files.h"
#include "VendorFiles.h"

#include "DateTimeFormat.h"
#include "LCalibrated.h"
#include "LCalibratedNumbering.h"
#include "LSpectrum.h"

#include <QFile>

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <cmath>
#include <functional>

using vendorfiles::TBytes;

namespace {

// Keep this a multiple of 8: Interceptor reads eight counts per row without checking the end, and
// AsciiReport adds only full rows. The index 63 in the deviation test is the last channel for this
// value.
constexpr std::size_t Channels = 64;
// Counted from 0 as in the files, so the spectrum model shows the line at channel 41. It lies
// between the energy points at 10 and 50 that several of the files carry.
constexpr std::size_t LineIndex = 40;

// A flat spectrum with one line at LineIndex.
std::vector<std::uint32_t> WithLine()
{
    // The line stands alone above a level of 10, so the search for the largest count has one
    // answer.
    std::vector<std::uint32_t> c(Channels, 10);
    c[LineIndex] = 5000;
    return c;
}

// Puts CR LF after each line, the last included.
QString Lines(const QStringList& lines)
{
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// The range is copied into the vector before the temporary QByteArray goes away.
std::vector<std::byte> Text(const QString& text)
{
    const QByteArray b = TTextCodec::DefaultAnsi().Encode(text);
    return {reinterpret_cast<const std::byte*>(b.constData()),
            reinterpret_cast<const std::byte*>(b.constData()) + b.size()};
}

// The file's calibration as another program evaluates it: energy over the channel index.
using TFileEnergy = std::function<double(double index)>;

// The coefficients are captured by value, so the returned function stays valid after the call.
TFileEnergy Poly(double c0, double c1, double c2 = 0)
{
    return [=](double i) { return c0 + c1 * i + c2 * i * i; };
}

// Multiplying by 4 makes up for the different exponent of a PDP-11 single, and the high word goes
// first. For -1.25 the bits of -5.0 are 0xC0A00000, stored as 0xC0A0 and then 0x0000. Returns the
// same buffer so that calls can be chained.
TBytes& PutPdp(TBytes& b, std::size_t at, float v)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(4 * v);
    return b.Put<std::uint16_t>(at, static_cast<std::uint16_t>(bits >> 16))
        .Put<std::uint16_t>(at + 2, static_cast<std::uint16_t>(bits & 0xFFFF));
}

// A Canberra file as its acquisition software writes it: the block directory from byte 112 (the
// acquisition block at byte 512, the spectrum block at byte 2048, each entry's bytes beyond the
// position left as the software leaves them), then the two blocks.
TBytes Cnf(const std::vector<std::uint32_t>& counts, std::array<float, 3> coeff)
{
    constexpr std::size_t b = 512, a = 2048, cal = b + 116 + 16, times = b + 57 + 100;
    TBytes f;
    // Directory entries are 48 bytes apart and hold the block's position 10 bytes in. An entry
    // begins with the same id as its block, so a search for the id alone meets the entry at 160
    // before the block at 2048; the position has to be followed.
    f.Put<std::uint32_t>(112, 0x00012000).Put<std::uint32_t>(122, b);
    f.Put<std::uint32_t>(160, 0x00012005).Put<std::uint32_t>(170, a);
    // Words of the spectrum entry that, read as a spectrum block, would name counts over both blocks.
    f.Put<std::uint16_t>(200, 0).Put<std::uint16_t>(202, 1024);
    f.Put<std::uint32_t>(b, 0x00012000).Chars(b + 176, "PHA");
    f.Put<std::uint16_t>(b + 34, 16).Put<std::uint16_t>(b + 36, 100);
    for (std::size_t k = 0; k < coeff.size(); ++k)
        PutPdp(f, cal + 4 * k, coeff[k]);
    // The start is just a round number of 100 ns units; the tests with this file compare energies
    // and the line's channel, not times.
    f.Put<std::int64_t>(times - 8, 50000000000000000LL).Put<std::int64_t>(times, -36500000000LL);
    f.Put<std::int64_t>(times + 8, -36000000000LL);
    f.Put<std::uint32_t>(a, 0x00012005).Put<std::uint16_t>(a + 40, 464);
    f.Put<std::uint16_t>(a + 42, static_cast<std::uint16_t>(counts.size()));
    f.Counts(a + 512, counts);
    // Leaves 4096 bytes after the counts, so the end of the file does not tell where the counts
    // end.
    f.Resize(a + 512 + 4 * counts.size() + 4096);
    return f;
}

TBytes Chn(const std::vector<std::uint32_t>& counts, float e0, float e1, float e2)
{
    TBytes f;
    f.Put<std::int16_t>(0, -1).Chars(6, "05").Put<std::int32_t>(8, 182500).Put<std::int32_t>(12, 180000);
    f.Chars(16, "15MAR121").Chars(24, "1022").Put<std::uint16_t>(30, static_cast<std::uint16_t>(counts.size()));
    f.Counts(32, counts);
    // The calibration follows the counts directly, at 32 + 4 * 64 = 288 for 64 channels. A wrong
    // channel count would therefore also misplace the calibration.
    const std::size_t t = 32 + 4 * counts.size();
    f.Put<std::int16_t>(t, -102).Put<float>(t + 4, e0).Put<float>(t + 8, e1).Put<float>(t + 12, e2);
    f.Resize(t + 512);
    return f;
}

TBytes OrtecSpc(const std::vector<std::uint32_t>& counts, float e0, float e1, float e2)
{
    TBytes f(3 * 128);
    // 64 counts fill exactly two records of 32, so the file ends at 384 + 256 = 640 bytes.
    const auto records = static_cast<std::uint16_t>((counts.size() + 31) / 32);
    // Names only the calibration record (3); unlike the builder in LabSpectrumFilesTest.cpp, it
    // gives no detector description record.
    f.Put<std::int16_t>(0, 1).Put<std::int16_t>(2, 1).Put<std::uint16_t>(34, 3);
    f.Put<std::uint16_t>(60, 4).Put<std::uint16_t>(62, records);
    f.Put<std::uint16_t>(64, static_cast<std::uint16_t>(counts.size()));
    f.Put<double>(72, 12127.5).Put<float>(90, 3650.f).Put<float>(94, 3600.f);
    f.Put<float>(256 + 20, e0).Put<float>(256 + 24, e1).Put<float>(256 + 28, e2);
    f.Resize(3 * 128 + records * 128);
    f.Counts(384, counts);
    return f;
}

TBytes GreenStar(const std::vector<std::uint32_t>& counts, float offset, float slope)
{
    TBytes b(1024);
    const std::int16_t measured[6] = {2015, 2, 3, 4, 5, 6};
    for (int i = 0; i < 6; ++i)
        b.Put<std::int16_t>(274 + 2 * i, measured[i]);
    // The slope comes before the offset in the file, opposite to the order of the parameters.
    // Swapping them would still give a straight scale, but a wrong one: 2.5 + 0.5 * 40 = 22.5 keV
    // is right for the line. The test of the written GreenStar file reads these same two fields.
    b.Put<std::int32_t>(301, 3600).Put<std::int32_t>(305, 3700).Put<float>(356, slope).Put<float>(360, offset);
    b.Counts(1024, counts);
    return b;
}

TBytes Aspect(const std::vector<std::uint32_t>& counts)
{
    TBytes b(512);
    b.Chars(0, "MKC-A03");
    const std::uint8_t start[6] = {31, 12, 115, 23, 59, 58};
    for (int i = 0; i < 6; ++i)
        b.Put<std::uint8_t>(56 + i, start[i]);
    // The channel count is fixed at 1024 whatever the size of the argument, so callers must pass
    // 1024 counts. The test passes zeros and then writes its 64 counts over the first of them.
    b.Put<std::uint32_t>(62, 3600000).Put<std::uint32_t>(66, 3650000).Put<std::uint16_t>(70, 1024);
    // The coefficients are text in fields 16 bytes apart, from the constant term up: the line at
    // index 40 lies at 2.5 + 30 + 0.32 = 32.82 keV.
    b.Chars(128, "2.5").Chars(144, "0.75").Chars(160, "0.0002").Chars(176, "0");
    b.Counts(512, counts);
    return b;
}

QString Interceptor(const std::vector<std::uint32_t>& counts)
{
    // The expected scale takes c as the keV per channel and a as the offset, so index 40 lies at
    // 2.9 * 40 = 116 keV.
    QStringList l = {"Instrument   : identiFINDER 2", QStringLiteral("Length       : %1").arg(counts.size()),
                     "Starttime    : 15.03.2012 10:22:05", "Livetime     : 299.5", "Realtime     : 300.25",
                     "CalibCoeff   : a=0 b=1 c=2.9", "SpectrumText :"};
    // The inner loop has no check against the end, so the number of counts must be a multiple of
    // 8.
    for (std::size_t i = 0; i < counts.size(); i += 8) {
        QStringList w;
        for (std::size_t k = i; k < i + 8; ++k)
            w << QString::number(counts[k]);
        l << w.join(u',');
    }
    return Lines(l);
}

QString AsciiReport(const std::vector<std::uint32_t>& counts)
{
    QStringList l = {
        "Sample: U-12",
        QString("Number of channels: %1      Live/real counting times(s): 3600/3700").arg(counts.size()),
        QString("Energy of channel 1 (keV): 10.0     Energy of channel %1 (keV): 330.0").arg(counts.size())};
    QString line;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        // Pads each count to ten characters, so numbers of up to nine digits stay apart without a
        // separator.
        line += QString::asprintf("%10u", counts[i]);
        // A row is added only once it has eight counts; a shorter last row would be dropped.
        if (i % 8 == 7) {
            l << line;
            line.clear();
        }
    }
    return Lines(l);
}

// An IAEA-style ".spe" file with its energy points (channel index, keV).
QString SpeWithPoints(const std::vector<std::uint32_t>& counts, bool ownOldWriter)
{
    QStringList l;
    // The files of the earlier writer are told apart by their sections: no $SPEC_ID, and the
    // points repeated under $ENER_DATA_X.
    if (!ownOldWriter)
        l << "$SPEC_ID:" << "Soil 12";
    // The numbers under $DATA are the first and last index, not a count: "0 63" for 64 channels.
    l << "$DATE_MEA:" << "03/15/2012 10:22:05" << "$MEAS_TIM:" << "   3600    3650" << "$DATA:"
      << QStringLiteral("0 %1").arg(counts.size() - 1);
    for (std::uint32_t c : counts)
        l << QString::number(c);
    // The first row is the number of points, then each row holds channel and keV. The slope is
    // (305 - 105) / (50 - 10) = 5 keV per channel.
    const QStringList points = {"  2", " 10 105.0", " 50 305.0"};
    l << "$ENER_DATA:" << points;
    if (ownOldWriter)
        l << "$ENER_DATA_X:" << points;
    return Lines(l);
}

QString Iaea(const std::vector<std::uint32_t>& counts)
{
    // Here the energy comes before the channel, the reverse of the .spe points, yet the scale is
    // the same: 105 keV at index 10 and 305 keV at index 50.
    QStringList l = {"#Comment",         "Soil 12",     "#Collection", "2012/03/14 08:00:00.0 2012/03/14 09:00:00.0",
                     "#Acquisition",     "2012/03/15 10:22:05.5 3650.0 3600.0",
                     "#g_Energy",        "105.0 10",    "305.0 50",    "#g_Resolution",
                     "#g_Spectrum",      QString::number(counts.size())};
    // The first number of a row is an index, not a count. The last row is shorter, as 64 is not a
    // multiple of 5: it starts at 60 and has four counts.
    for (std::size_t i = 0; i < counts.size(); i += 5) {
        QString row = QString::number(i);
        for (std::size_t k = i; k < std::min(i + 5, counts.size()); ++k)
            row += u' ' + QString::number(counts[k]);
        l << row;
    }
    return Lines(l);
}

QString Ims(const std::vector<std::uint32_t>& counts)
{
    // Energy and resolution blocks have rows of the same shape, two numbers 16 wide, so only the
    // block heading tells which of them calibrate the energy.
    QStringList l = {"BEGIN IMS2.0",
                     "#Header 3",
                     "XXX01 DET-GE-01 P SAMPLE-GEOM-A     FULL",
                     "#Comment",
                     "one",
                     "#Acquisition",
                     "2020/02/29 23:59:59.0 86400.0        86000.0",
                     "#g_Energy",
                     QString::asprintf("%16.5f %16.5f", 105.0, 10.0),
                     QString::asprintf("%16.5f %16.5f", 305.0, 50.0),
                     "#g_Resolution",
                     QString::asprintf("%16.5f %16.5f", 100.0, 1.0),
                     QString::asprintf("%16.5f %16.5f", 1100.0, 2.0),
                     "#g_Efficiency",
                     "#g_Spectrum",
                     QStringLiteral("%1 2048").arg(counts.size())};
    for (std::size_t i = 0; i < counts.size(); i += 5) {
        QString row = QString::number(i);
        for (std::size_t k = i; k < std::min(i + 5, counts.size()); ++k)
            row += u' ' + QString::number(counts[k]);
        l << row;
    }
    // STOP closes the message, so the rows of counts end at a keyword and not at the end of the
    // file.
    l << "STOP";
    return Lines(l);
}

QString Channels2006Text(const std::vector<std::uint32_t>& counts)
{
    QStringList w;
    for (std::uint32_t c : counts)
        w << QString::number(c);
    return w.join(u' ');
}

// A portal file: its spectra inside DetectorMeasurement/SpectrumMeasurement, the calibration
// named by the spectrum's CalibrationIDs.
QString Portal2006(const std::vector<std::uint32_t>& counts)
{
    // The XML declaration must be the very first characters of the document, so the text starts
    // right after the opening parenthesis. With these coefficients the line lies at -4.5 + 124 +
    // 0.64 = 120.14 keV.
    return QStringLiteral(R"(<?xml version="1.0"?>
<N42InstrumentData xmlns="http://physics.nist.gov/Divisions/Div846/Gp4/ANSIN4242/2005/ANSIN4242">
  <Measurement>
    <DetectorMeasurement Detector="Gamma1" DetectorType="Gamma">
      <SpectrumMeasurement>
        <SpectrumAvailable>1</SpectrumAvailable>
        <Spectrum ID="G1" CalibrationIDs="EC1">
          <StartTime>2010-04-01T09:15:00</StartTime>
          <RealTime>PT10S</RealTime>
          <LiveTime>PT9.5S</LiveTime>
          <ChannelData>%1</ChannelData>
        </Spectrum>
      </SpectrumMeasurement>
    </DetectorMeasurement>
    <Calibration Type="Energy" ID="EC1" EnergyUnits="keV">
      <Equation Model="Polynomial"><Coefficients>-4.5 3.1 0.0004</Coefficients></Equation>
    </Calibration>
  </Measurement>
</N42InstrumentData>
)")
        .arg(Channels2006Text(counts));
}

// A 2012 file whose calibration carries deviation pairs.
QString Deviations2011(const std::vector<std::uint32_t>& counts)
{
    // The deviations are added to the energy of the polynomial. The line at index 40 has 1.5 + 400
    // = 401.5 keV on the curve, a deviation of 2.9925 there, and so shows at 404.4925 keV. As
    // above, nothing may come before the XML declaration.
    return QStringLiteral(R"(<?xml version="1.0"?>
<RadInstrumentData xmlns="http://physics.nist.gov/N42/2011/N42">
  <EnergyCalibration id="EC">
    <CoefficientValues>1.5 10.0</CoefficientValues>
    <EnergyValues>0 200 400 800</EnergyValues>
    <EnergyDeviationValues>0 -2 3 1</EnergyDeviationValues>
  </EnergyCalibration>
  <RadMeasurement id="M1">
    <MeasurementClassCode>Foreground</MeasurementClassCode>
    <StartDateTime>2012-03-15T10:22:05</StartDateTime>
    <RealTimeDuration>PT100S</RealTimeDuration>
    <Spectrum id="M1-S" energyCalibrationReference="EC">
      <LiveTimeDuration>PT99S</LiveTimeDuration>
      <ChannelData>%1</ChannelData>
    </Spectrum>
  </RadMeasurement>
</RadInstrumentData>
)")
        .arg(Channels2006Text(counts));
}

// The deviation at a curve energy, linear between the pairs of Deviations2011.
double Deviation2011(double e)
{
    // These must match the pairs in Deviations2011. At 401.5 the third segment gives 3 + (1 - 3) *
    // 1.5 / 400 = 2.9925. Above 800 the last deviation holds; the 64 channels reach only 631.5.
    const double x[] = {0, 200, 400, 800}, d[] = {0, -2, 3, 1};
    for (int k = 1; k < 4; ++k)
        if (e <= x[k])
            return d[k - 1] + (d[k] - d[k - 1]) * (e - x[k - 1]) / (x[k] - x[k - 1]);
    return d[3];
}

// As programs open a file: its single-spectrum reader, else spectrum 1 of its multi-spectrum one.
std::unique_ptr<TSpectrum> LoadThroughManager(const QString& path)
{
    // The single-spectrum reader is asked for first; an empty pointer sends the file on to the
    // multi-spectrum one.
    if (const ISpectraReaderPtr reader = TReaderManager::GetSpectraReader(path))
        return TSpectrum::Load(reader.get(), nullptr, path);
    const ISpectraReader2Ptr several = TReaderManager::GetSpectraReader2(path);
    // The exception fails the running test at once, so callers can use the returned spectrum
    // without a check for null.
    if (!several)
        throw std::logic_error("no reader");
    // The choice must be made before Load, which reads from the selected spectrum. The reader ends
    // with this function; the caller owns the spectrum.
    several->SelectSpectrum(1);
    return TSpectrum::Load(several.get(), nullptr, path);
}

// One file and the energy function it stands for. The function takes the index from 0, whatever
// numbering the spectrum model uses.
struct TVendorCase
{
    const char* name;
    const char* file;
    std::vector<std::byte> bytes;
    TFileEnergy energy; // the file's own calibration, over the channel index
};

TEST(LineEnergies, ALineShowsAtTheEnergyTheFileGivesItsIndex)
{
    const std::vector<std::uint32_t> counts = WithLine();
    // The straight line through the two points, as a function of the index: the line at 40 gives
    // 105 + 30 * 5 = 255 keV.
    const auto points = [](double i) { return 105.0 + (i - 10) * 5.0; };
    // The earlier writer's file holds the same points, but they count channels from 1, so index 40
    // is its channel 41 and lies at 260 keV, not 255. Its lambda refers to points, which must
    // outlive this table.
    const TVendorCase cases[] = {
        {"IAEA-style .spe, polynomial", "a.spe",
         Text(vendorfiles::SpeText("03/15/2012 10:22:05", counts, "-3.5E-001 2.5E+000 2.0E-004 keV")), Poly(-0.35, 2.5, 2e-4)},
        {"IAEA-style .spe, energy points", "b.spe", Text(SpeWithPoints(counts, false)), points},
        {"WSP file of this suite's earlier writer: points in the spectrum's numbering", "c.spe",
         Text(SpeWithPoints(counts, true)), [&](double i) { return points(i + 1); }},
        {"Canberra .cnf with its block directory", "d.cnf", Cnf(counts, {-1.25f, 0.5f, 1e-5f}).Data(),
         Poly(-1.25, 0.5, 1e-5)},
        {"ORTEC .chn", "e.chn", Chn(counts, -0.35f, 0.18f, 2e-5f).Data(), Poly(-0.35, 0.18, 2e-5)},
        {"ORTEC .spc", "f.spc", OrtecSpc(counts, 1.5f, 0.75f, 0).Data(), Poly(1.5, 0.75)},
        {"N42-2006", "g.n42", Text(n42files::Edition2006(Channels2006Text(counts), "-21.8 12.1 6.55e-03")),
         Poly(-21.8, 12.1, 6.55e-3)},
        {"N42-2006 portal file", "h.n42", Text(Portal2006(counts)), Poly(-4.5, 3.1, 0.0004)},
        {"N42-2012 with deviation pairs", "i.n42", Text(Deviations2011(counts)),
         [](double i) { return 1.5 + 10 * i + Deviation2011(1.5 + 10 * i); }},
        {".iaea", "j.iaea", Text(Iaea(counts)), points},
        {"IMS 2.0", "k.ims", Text(Ims(counts)), points},
        {"GreenStar .sps", "l.sps", GreenStar(counts, 2.5f, 0.5f).Data(), Poly(2.5, 0.5)},
        {"Aspect .spc", "m.spc", Aspect(std::vector<std::uint32_t>(1024, 0)).Counts(512, counts).Data(),
         Poly(2.5, 0.75, 0.0002)},
        {"Interceptor", "n.txt", Text(Interceptor(counts)), Poly(0, 2.9)},
        {"ASCII report", "o.txt", Text(AsciiReport(counts)), Poly(10, 320.0 / Channels)},
    };
    for (const TVendorCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = vendorfiles::WriteFile(dir, QString::fromLatin1(c.file), c.bytes);
        const std::unique_ptr<TSpectrum> s = LoadThroughManager(path);
        // Finds the largest count over the whole spectrum; MaxCountChannel below gives its place.
        s->GetMaxCount(1, s->Size(), true);
        // The model numbers the line's channel from 1.
        ASSERT_EQ(s->MaxCountChannel(), static_cast<int>(LineIndex) + 1);
        // The flattest scale in the table, the .chn one, rises by at least 0.18 keV per channel,
        // so a calibration off by one channel misses this tolerance of 0.01 keV clearly.
        EXPECT_NEAR(ChannelToEnergy(&s->EnCLbr(), s->MaxCountChannel()), c.energy(LineIndex), 0.01);
        // And every other channel too, within the spectrum.
        for (int index : {0, 1, 17, static_cast<int>(Channels) - 1})
            EXPECT_NEAR(ChannelToEnergy(&s->EnCLbr(), index + 1), c.energy(index), 0.01) << "index " << index;
    }
}

// The spectrum written in a format of another maker: the file's own calibration (read as another
// program reads it) gives the line's index the energy the spectrum gives the line, and the file read
// back shows the line there.
TEST(LineEnergies, WritersOfOtherMakersFormatsKeepLinesWhereTheyAre)
{
    const std::vector<std::uint32_t> counts = WithLine();
    TSpectrum written(counts.data(), static_cast<int>(counts.size()));
    written.SetMesDateTime(EncodeDate(2024, 2, 29) + EncodeTime(10, 0, 0, 0));
    written.SetLiveTime(100);
    written.SetRealTime(101);
    TClEnRec rec;
    // The record is set straight into the spectrum, so its polynomial runs over channels from 1:
    // the line is at 1.75 + 0.5 * 41 = 22.25 keV. A file that counts from 0 needs the offset 2.25
    // for the same energy, since 2.25 + 0.5 * 40 = 22.25.
    rec.LowPow = 1;
    rec.LowCoeff[0] = 1.75;
    rec.LowCoeff[1] = 0.5;
    written.EnCLbr().SetClEnRec(rec);
    const double lineEnergy = ChannelToEnergy(&written.EnCLbr(), LineIndex + 1);

    {
        SCOPED_TRACE("WSP");
        QTemporaryDir dir;
        const QString path = dir.filePath("w.spe");
        written.Save(path, stWSP);
        // The file is first read as plain text, without the suite's reader: a writer and a reader
        // with the same shift in numbering would agree with each other and hide it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
        // Compares whole lines, so $ENER_DATA_X: is not taken for this section. The result is -1
        // when the section is absent, hence the check before indexing.
        const qsizetype at = lines.indexOf(QStringLiteral("$ENER_DATA:"));
        ASSERT_GE(at, 0);
        // Two of its points give the straight scale over the index.
        const QStringList p1 = lines[at + 2].split(u' ', Qt::SkipEmptyParts);
        // The line at + 1 holds the number of points, so the first two points are at + 2 and at +
        // 3.
        const QStringList p2 = lines[at + 3].split(u' ', Qt::SkipEmptyParts);
        const double i1 = p1[0].toDouble(), e1 = p1[1].toDouble(), i2 = p2[0].toDouble(), e2 = p2[1].toDouble();
        // Extends the straight line through the two points to the line's index, which need not lie
        // between them.
        EXPECT_NEAR(e1 + (e2 - e1) / (i2 - i1) * (LineIndex - i1), lineEnergy, 0.01);
        const std::unique_ptr<TSpectrum> read = LoadThroughManager(path);
        read->GetMaxCount(1, read->Size(), true);
        ASSERT_EQ(read->MaxCountChannel(), static_cast<int>(LineIndex) + 1);
        EXPECT_NEAR(ChannelToEnergy(&read->EnCLbr(), read->MaxCountChannel()), lineEnergy, 0.01);
    }
    {
        SCOPED_TRACE("GreenStar");
        QTemporaryDir dir;
        const QString path = dir.filePath("w.sps");
        written.Save(path, stGreen);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray b = f.readAll();
        // 364 is the end of the offset field, 360 + 4, so both copies below stay inside the data.
        ASSERT_GE(b.size(), 364);
        float slope = 0, offset = 0;
        // Copies the bytes instead of casting the pointer, which keeps the access free of
        // alignment and aliasing rules.
        std::memcpy(&slope, b.constData() + 356, 4);
        std::memcpy(&offset, b.constData() + 360, 4);
        EXPECT_NEAR(offset + slope * LineIndex, lineEnergy, 0.01);
        // Its reader takes the calibration from the same fields.
        const ISpectraReaderPtr reader = TReaderManager::GetSpectraReader(path);
        TClEnergy energy;
        reader->ReadEnergyCalibration(energy);
        EXPECT_NEAR(ChannelToEnergy(&energy, LineIndex + 1), lineEnergy, 0.01);
    }
}

// A deviation table read with a file stays with the spectrum when it is written in the native
// format and read back.
TEST(LineEnergies, DeviationPairsStayWithTheWrittenSpectrum)
{
    // The deviations are checked on both sides of the native format: first that the N42 reader
    // delivers all four pairs, then that saving and loading keeps them. Without the first check a
    // table lost on reading would look like a fault of the writer.
    const std::vector<std::uint32_t> counts = WithLine();
    QTemporaryDir dir;
    const QString n42 =
        vendorfiles::WriteFile(dir, QStringLiteral("d.n42"), Text(Deviations2011(counts)));
    const std::unique_ptr<TSpectrum> read = LoadThroughManager(n42);
    ASSERT_EQ(read->EnCLbr().Deviations().size(), 4u);
    const QString native = dir.filePath(QStringLiteral("d.spe"));
    read->Save(native, stSpe);
    const std::unique_ptr<TSpectrum> again = LoadThroughManager(native);
    EXPECT_EQ(again->EnCLbr().Deviations().size(), 4u);
    // The indexes reach all three segments of the table: 0 and 15 (151.5 keV) lie in the first, 25
    // (251.5 keV) in the second, 40 and 63 in the third.
    for (int index : {0, 15, 25, 40, 63}) {
        const double e = 1.5 + 10 * index;
        EXPECT_NEAR(ChannelToEnergy(&again->EnCLbr(), index + 1), e + Deviation2011(e), 1e-9) << index;
        // And back from energies to channels (inside the spectrum's calibrated range).
        if (index > 0 && index < 63) {
            // The energy passed includes the deviation, so the inverse has to undo both the table
            // and the polynomial. At about 10 keV per channel, 0.002 channels are about 0.02 keV.
            EXPECT_NEAR(EnergyToChannel(&again->EnCLbr(), e + Deviation2011(e)), index + 1, 0.002) << index;
        }
    }
}

TEST(LineEnergies, ReExpansionAboutOneChannel)
{
    // The model's polynomial at channel x equals the file's at x - 1. Its constant term is
    // therefore the file's polynomial at -1: 2.5 - 0.75 - 3e-5 - 4e-9 = 1.749969996. The higher
    // terms change the lower coefficients, so moving the offset by one slope is not enough.
    TClEnRec file;
    file.LowPow = 3;
    file.LowCoeff = {2.5, 0.75, -3e-5, 4e-9};
    const TClEnRec model = FileRecordToModel(file);
    TClEnergy m, f;
    m.SetClEnRec(model);
    f.SetClEnRec(file);
    // The high index makes small errors visible: at 16383 an error in the cubic coefficient is
    // multiplied by about 4.4e12.
    for (double index : {0.0, 1.0, 999.0, 16383.0})
        EXPECT_NEAR(ChannelToEnergy(&m, index + 1), ChannelToEnergy(&f, index), 1e-9) << index;
    // The way back must restore the coefficients themselves, not only the energies. The tolerance
    // is 1e-12, scaled up for coefficients above 1 such as 2.5.
    const TClEnRec back = ModelRecordToFile(model);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(back.LowCoeff[k], file.LowCoeff[k], 1e-12 * std::max(1.0, std::fabs(file.LowCoeff[k]))) << k;

    // Two polynomials about an edge keep their coefficients; the edge moves with the numbering.
    TClEnRec edged = file;
    // Polynomials about an edge depend on the distance from it. Index 1200 is 200 past edge 1000,
    // and its channel 1201 is 200 past edge 1001, so re-expanding the coefficients as well would
    // shift the scale twice.
    edged.Edge = 1000;
    edged.HighPow = 1;
    edged.HighCoeff[1] = 0.7;
    EXPECT_EQ(FileRecordToModel(edged).Edge, 1001);
    EXPECT_EQ(FileRecordToModel(edged).LowCoeff, edged.LowCoeff);
}

} // namespace
