/*
 * Checks that a gamma spectrum keeps its counts, header, calibrations and mark-up when it is
 * saved, loaded, copied or reconfigured, using GoogleTest. Synthetic builds one richly filled
 * spectrum that many of the tests write to a temporary directory or a memory stream, then compare
 * field by field after reading it back or byte by byte against fixed offsets. Other tests feed
 * hand-made counts and header text to pin down channel numbering, rounding, limits and change
 * marks. Expected values depend on the exact numbers in Ramp and Synthetic, so a change there has
 * to be followed through the checks below.
 */
#include "LSpectrum.h"

#include "../readers/tests/MemorySpectraReader.h"
#include "LCalibratedNumbering.h"
#include "LEtalonFileHelper.h"
#include "NativeTestReader.h"

#include "BinaryStream.h"
#include "DateTimeFormat.h"
#include "TextCodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// A file that fails to open is recorded as a failure without stopping the test, and the caller
// then goes on with whatever readAll gives, normally an empty array. Callers that use fixed
// offsets should check the size first.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// The in-memory reader with calibration lines that are simply absent.
class TMemoryReaderNoCalibrations : public TMemorySpectraReader
{
public:
    // Both overrides leave the object they are given untouched, so a spectrum loaded through this
    // reader keeps the calibrations it was constructed with, and a test can feed header text
    // alone.
    void ReadEnergyCalibration(TClEnergy&) const override {}
    void ReadFWHMCalibration(TClFw&) const override {}
};

// Copies the bytes out instead of casting the pointer, because the file fields read here sit at
// unaligned offsets such as 301 and 305. The offset is not checked against the length, and the
// bytes are taken in the order of the host, so the little-endian files match on a little-endian
// machine.
template <typename T> T At(const QByteArray& bytes, int offset)
{
    T value{};
    std::memcpy(&value, bytes.constData() + offset, sizeof value);
    return value;
}

// A repeating pattern with one high spike in the middle, so that a shift by one channel or a wrong
// byte offset shows up. For size 2048, index 1 holds 37 and index 1024 holds 37888 % 1000 + 70000
// = 70888, which also needs more than 16 bits.
std::vector<std::uint32_t> Ramp(int size)
{
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        counts[i] = static_cast<std::uint32_t>((i * 37) % 1000 + (i == size / 2 ? 70000 : 0));
    return counts;
}

// A spectrum with every header item the native file carries.
std::unique_ptr<TSpectrum> Synthetic()
{
    const auto counts = Ramp(2048);
    auto s = std::make_unique<TSpectrum>(counts.data(), 2048);
    // A Cyrillic name makes the text encoding matter: the UTF-16 file holds it directly, while the
    // 8-bit formats need an ANSI code page that contains these letters.
    s->SetShifr(QStringLiteral("Проба-7"));
    s->SetNumber(12);
    s->SetMesType(QStringLiteral("Soil"));
    s->SetConfigName(QStringLiteral("HPGe-1"));
    // The 89 milliseconds are there to test fractions of a second; the native text and the WSP
    // text write them differently.
    s->SetMesDateTime(ComposeDateTime(EncodeDate(2021, 3, 4), EncodeTime(5, 6, 7, 89)));
    s->SetPrepBegin(ComposeDateTime(EncodeDate(2021, 2, 1), EncodeTime(10, 0, 0, 0)));
    s->SetPrepEnd(ComposeDateTime(EncodeDate(2021, 2, 2), EncodeTime(11, 30, 0, 5)));
    s->SetLiveTime(3600);
    // The measured live time is set apart from the live time in use. They are equal here because
    // no load correction applies, which lets ExpectSameHeader compare one with the other.
    s->SetOriginalLiveTime(3600);
    s->SetRealTime(3700.5);
    s->SetOperator(QStringLiteral("Ivanov"));
    s->SetGeometry(QStringLiteral("Marinelli 1L"));
    s->SetDetector(QStringLiteral("GC2018"));
    s->SetSetContainer(QStringLiteral("Set A"));
    s->SetContainerName(QStringLiteral("Beaker"));
    s->SetMaterial(QStringLiteral("Soil"));
    s->SetDistance(2.5);
    s->SetAmplification(4);
    // Each of the three sample types gets its own value and error, so a writer or reader that
    // mixes up sample, probe and raw cannot pass the comparison.
    s->SetMassValue(100.5, 1.25, stSample);
    s->SetMassValue(200, 2, stProbe);
    s->SetMassValue(300, 3, stRaw);
    s->SetVolumeValue(1000, 10, stSample);
    s->SetVolumeValue(1100, 11, stProbe);
    s->SetVolumeValue(1200, 12, stRaw);
    s->SetAlpha(QStringLiteral("Option 2"));
    s->SetDoseRate(0.125, 0.0125);
    s->SetNeutronFlux(3.5);
    s->SetLatitude(55.75);
    s->SetLongitude(37.625);
    s->SetComment(QStringLiteral("A comment"));
    s->SetEnergyCalibrationFile(QStringLiteral("en.ini"));
    s->SetFWHMCalibrationFile(QStringLiteral("fw.ini"));
    s->Parameters()->Add(QStringLiteral("Gain"), QStringLiteral("2"));
    s->CalcParameters()->Add(QStringLiteral("Laiers"), QStringLiteral("3"));
    s->POM().SetName(QStringLiteral("P1"));
    s->POM().SetX(1.5);

    // The small quadratic term makes this a true curve. The native and WSP formats must keep it,
    // while the Green format refuses it, so tests of that format first replace the record with a
    // straight one.
    TClEnRec rec;
    rec.LowPow = 2;
    rec.LowCoeff[0] = 0.5;
    rec.LowCoeff[1] = 0.25;
    rec.LowCoeff[2] = 1e-7;
    s->EnCLbr().SetClEnRec(rec);
    s->FWClbr().SetPower(1);
    TClArray fw{};
    fw[0] = 0.8;
    fw[1] = 0.0012;
    s->FWClbr().SetCoeff(fw);

    // The third argument is the energy, 256.75, which the tests look for after reading the peak
    // back. The activity is set separately and must survive as well.
    auto p = std::make_unique<TPeak>(1024.5, 0.125, 256.75, 4, 1.25, 0.125, 5000, 75, 1015, 1034, 1);
    p->Activity = 12;
    s->Peaks().Add(std::move(p));
    return s;
}

// Compares header items one at a time so that a failure names the item. Counts, peaks and the
// energy and width calibrations are left to the caller.
void ExpectSameHeader(const TSpectrum& a, const TSpectrum& b)
{
    EXPECT_EQ(a.Shifr(), b.Shifr());
    EXPECT_EQ(a.Number(), b.Number());
    EXPECT_EQ(a.MesType(), b.MesType());
    EXPECT_EQ(a.ConfigName(), b.ConfigName());
    // Date-times are floating-point day counts, so they are compared with a tolerance: 1e-9 of a
    // day is about 0.09 ms, tight enough to catch a lost millisecond.
    EXPECT_NEAR(a.MesDateTime(), b.MesDateTime(), 1e-9);
    EXPECT_NEAR(a.PrepBegin(), b.PrepBegin(), 1e-9);
    EXPECT_NEAR(a.PrepEnd(), b.PrepEnd(), 1e-9);
    // The file stores the measured live time, so the original value of the saved spectrum is
    // compared with the live time of the loaded one. This holds when the loaded spectrum has no
    // load correction; with one, the two would differ.
    EXPECT_EQ(a.OriginalLiveTime(), b.LiveTime());
    EXPECT_EQ(a.RealTime(), b.RealTime());
    EXPECT_EQ(a.Operator(), b.Operator());
    EXPECT_EQ(a.Geometry(), b.Geometry());
    EXPECT_EQ(a.Detector(), b.Detector());
    EXPECT_EQ(a.SetContainer(), b.SetContainer());
    EXPECT_EQ(a.ContainerName(), b.ContainerName());
    EXPECT_EQ(a.Material(), b.Material());
    EXPECT_EQ(a.IsDistanceDefined(), b.IsDistanceDefined());
    EXPECT_EQ(a.Distance(), b.Distance());
    EXPECT_EQ(a.Amplification(), b.Amplification());
    for (TSampleType t : {stRaw, stProbe, stSample}) {
        EXPECT_EQ(a.GetMassValue(t), b.GetMassValue(t)) << int(t);
        EXPECT_EQ(a.GetVolumeValue(t), b.GetVolumeValue(t)) << int(t);
    }
    EXPECT_EQ(a.dSampleMass(), b.dSampleMass());
    EXPECT_EQ(a.dRawVolume(), b.dRawVolume());
    EXPECT_EQ(a.Alpha(), b.Alpha());
    EXPECT_EQ(a.DoseRate(), b.DoseRate());
    EXPECT_EQ(a.dDoseRate(), b.dDoseRate());
    EXPECT_EQ(a.NeutronFlux(), b.NeutronFlux());
    EXPECT_EQ(a.Latitude(), b.Latitude());
    EXPECT_EQ(a.Longitude(), b.Longitude());
    EXPECT_EQ(a.Comment(), b.Comment());
    EXPECT_EQ(a.EnergyCalibrationFile(), b.EnergyCalibrationFile());
    EXPECT_EQ(a.FWHMCalibrationFile(), b.FWHMCalibrationFile());
    EXPECT_EQ(a.ParameterLines(), b.ParameterLines());
    EXPECT_EQ(a.CalcParameterLines(), b.CalcParameterLines());
    EXPECT_EQ(a.POM().SaveToString(), b.POM().SaveToString());
}

} // namespace

// Runs the same round trip for both native types, first looking at the raw bytes, then at the
// decoded text, then at the loaded spectrum. A fault in the writer therefore shows before the
// reader can hide it by making the matching mistake.
TEST(TSpectrumFiles, NativeFilesReadBackWithTheSameCountsHeaderAndCalibrations)
{
    QTemporaryDir dir;
    for (const TSpType type : {stSPEX, stSpe}) {
        auto s = Synthetic();
        const QString path = dir.filePath(type == stSPEX ? "a.spex" : "a.spe");
        s->Save(path, type);
        // A successful save both adopts the path as the spectrum's file name and clears the change
        // marks.
        EXPECT_EQ(s->FileName(), path);
        EXPECT_TRUE(s->Changes().IsEmpty());

        const QByteArray bytes = ReadAll(path);
        // The two types differ in text encoding: stSPEX is UTF-16 with a byte order mark, so its
        // marker takes 14 bytes, while stSpe uses one byte a character and 7 bytes for the same
        // marker.
        const QByteArray marker = type == stSPEX ? EncodeUtf16LE(u"SPECTR=") : QByteArray("SPECTR=");
        EXPECT_EQ(bytes.startsWith(QByteArray("\xFF\xFE", 2)), type == stSPEX);
        // The counts are the last thing in the file, four bytes a channel, so their start is found
        // from the end: 4 * 2048 = 8192 bytes back. The marker must end exactly there, with no
        // line break between.
        const qsizetype counts = bytes.size() - 4 * s->Size();
        EXPECT_EQ(bytes.mid(counts - marker.size(), marker.size()), marker);
        EXPECT_EQ(At<std::uint32_t>(bytes, static_cast<int>(counts) + 4 * 1024), s->GetChannel(1024));

        TNativeTestReader reader(bytes);
        EXPECT_TRUE(reader.Text().startsWith(QStringLiteral("SHIFR=Проба-7\r\nNOMER=12\r\nTYPE=Soil\r\n")));
        // The milliseconds are written as a plain number without leading zeros, so .89 means 89 ms
        // and not 890 ms. The reader has to take it the same way for the header comparison to
        // pass.
        EXPECT_TRUE(reader.Text().contains(QStringLiteral("\r\nMEASBEGIN=04-03-21 05:06:07.89\r\n")));
        EXPECT_TRUE(reader.Text().contains(QStringLiteral("\r\nTLIVE=3600.00\r\nTREAL=3700.50\r\n")));
        EXPECT_TRUE(reader.Text().contains(QStringLiteral("\r\nSAMPLEMASS=100.5;1.25\r\n")));
        EXPECT_TRUE(reader.Text().contains(QStringLiteral("\r\nADD_GAIN=2\r\nCALC_LAIERS=3\r\nPEAKS=1\r\n")));
        auto back = TSpectrum::Load(&reader, nullptr, path);
        ASSERT_EQ(back->Size(), s->Size());
        // The comparison stops at Size rather than at the end of Data, since only the first Size
        // entries are channels of the spectrum.
        EXPECT_TRUE(std::equal(s->Data().begin(), s->Data().begin() + s->Size(), back->Data().begin()));
        ExpectSameHeader(*s, *back);
        EXPECT_EQ(back->FileName(), path); // never the name the reader offers for "filename"
        EXPECT_EQ(back->EnCLbr().ClEnRec().LowPow, 2);
        EXPECT_EQ(back->EnCLbr().ClEnRec().LowCoeff, s->EnCLbr().ClEnRec().LowCoeff);
        EXPECT_EQ(back->FWClbr().Power(), 1);
        EXPECT_EQ(back->FWClbr().Coeff(), s->FWClbr().Coeff());
        EXPECT_DOUBLE_EQ(ChannelToEnergy(&back->EnCLbr(), 1000), ChannelToEnergy(&s->EnCLbr(), 1000));
        ASSERT_EQ(back->HeaderPeaks().size(), 1);
        // Loading keeps the peaks as raw header lines instead of filling the peak list, so they
        // are joined with line breaks and parsed here before they can be checked.
        TPeaksList peaks;
        peaks.FromString(back->HeaderPeaks().join(QStringLiteral("\r\n")));
        ASSERT_EQ(peaks.Count(), 1);
        EXPECT_EQ(peaks.Peak(0)->Energy, 256.75);
        EXPECT_EQ(peaks.Peak(0)->Activity, 12);
    }
}

// Guards against correcting twice: if the file held the corrected live time, loading under the
// same configuration would apply the load correction to it again and shorten it further.
TEST(TSpectrumFiles, TliveCarriesTheMeasuredLiveTime)
{
    // 10000 counts per second with A = 1e-5: the corrected live time is 100 / e^0.1 s.
    const std::vector<std::uint32_t> flat(100, 10000);
    TConfig cfg;
    cfg.SetHighLoadCorrection(true);
    cfg.SetHighLoadA(1e-5);
    TSpectrum corrected(nullptr, 100, &cfg);
    // The counts go in before the live time, and together they give the rate: 100 channels of
    // 10000 make 1,000,000 counts, over 100 s that is 10000 a second. With A = 1e-5 the exponent
    // is 0.1 and the live time about 90.48 s.
    corrected.SetSpeData(flat.data(), 100);
    corrected.SetOriginalLiveTime(100);
    ASSERT_NEAR(corrected.LiveTime(), 100 / std::exp(0.1), 1e-9);
    // Builds the file image in memory by hand: byte order mark, header text, marker, then 400
    // bytes for 100 channels of four bytes.
    TNativeTestReader reader(EncodeUtf16LE(u"\xFEFF") + EncodeUtf16LE(corrected.HeaderText()) +
                             EncodeUtf16LE(u"SPECTR=") +
                             QByteArray(reinterpret_cast<const char*>(flat.data()), 400));
    EXPECT_TRUE(reader.Text().contains(QStringLiteral("\r\nTLIVE=100.00\r\n")));
    // Read back under the same configuration, the load correction gives the same live time again.
    auto back = TSpectrum::Load(&reader, &cfg);
    EXPECT_DOUBLE_EQ(back->OriginalLiveTime(), 100);
    EXPECT_NEAR(back->LiveTime(), corrected.LiveTime(), 1e-9);

    // A spectrum given only its live time writes that live time, not 00.00.
    TSpectrum given(flat.data(), 100);
    given.SetLiveTime(250);
    EXPECT_TRUE(given.HeaderText().contains(QStringLiteral("\r\nTLIVE=250.00\r\n")));
}

// Covers how Save picks its path. A given name is used as it stands; an empty name falls back on
// the current FileName, and the native types then put their own extension on it.
TEST(TSpectrumFiles, FileNamesAndUnsupportedTypes)
{
    QTemporaryDir dir;
    auto s = Synthetic();
    // The spectrum has no file name yet, so an empty argument leaves nothing to write to and Save
    // throws.
    EXPECT_THROW(s->Save(QString(), stSPEX), ESpectrumSaveError);
    for (TSpType type : {stXML, stCHN, stUnknown, stSPM}) {
        // A fresh comment keeps a change pending on each pass, so the checks after the refusal can
        // show that the mark is still there and that no file was created.
        s->SetComment(QStringLiteral("changed %1").arg(int(type)));
        try {
            s->Save(dir.filePath("u.spe"), type);
            ADD_FAILURE() << int(type);
        } catch (const ESpectrumSaveError& e) {
            EXPECT_STREQ(e.what(), "Not implemented!");
        }
        EXPECT_TRUE(s->Changes().Contains(scComment));
        EXPECT_FALSE(QFile::exists(dir.filePath("u.spe")));
    }

    // An explicit name keeps its extension even when it does not fit the type.
    s->Save(dir.filePath("x.txt"), stSPEX);
    EXPECT_EQ(s->FileName(), dir.filePath("x.txt"));
    s->Save(dir.filePath("B.SPE"), stSpe);
    // With no name given, B.SPE is turned into B.spe for this type, and the next save turns it
    // into B.spex. FileName follows each time.
    s->Save(QString(), stSpe);
    EXPECT_EQ(s->FileName(), dir.filePath("B.spe"));
    EXPECT_TRUE(QFile::exists(dir.filePath("B.spe")));
    s->Save(QString(), stSPEX);
    EXPECT_EQ(s->FileName(), dir.filePath("B.spex"));
    s->Save(QString(), stWSP); // the other formats use FileName as it is and keep it
    EXPECT_EQ(s->FileName(), dir.filePath("B.spex"));
}

// A save that fails part way must leave the file on disk byte for byte as it was and must keep the
// change marks, so that the user can still save under another format or name.
TEST(TSpectrumFiles, AFailedWriteLeavesThePreviousFileAndTheChangeMarks)
{
    QTemporaryDir dir;
    for (const TSpType type : {stSpe, stGreen, stBSI}) {
        auto s = Synthetic();
        // A straight scale, which every one of these formats holds.
        TClEnRec straight;
        straight.LowPow = 1;
        straight.LowCoeff[1] = 0.25;
        s->EnCLbr().SetClEnRec(straight);
        const QString path = dir.filePath(QStringLiteral("f%1").arg(int(type)));
        s->Save(path, type);
        const QByteArray before = ReadAll(path);
        // A text the ANSI code page cannot hold stops the write.
        s->SetShifr(QStringLiteral("样品"));
        s->SetComment(QStringLiteral("样品"));
        // A changed count makes the new content differ from the old in the data as well as in the
        // text, so a partly replaced file would not equal the earlier bytes.
        s->SetChannel(3, 12345);
        EXPECT_ANY_THROW(s->Save(path, type)) << int(type);
        EXPECT_EQ(ReadAll(path), before) << int(type);
        EXPECT_TRUE(s->Changes().Contains(scComment));
        // A good save leaves one file for stSpe, two for stGreen and three for stBSI. Counting
        // after the failed save also shows that it left no temporary file behind.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(),
                  1 + (type == stGreen) + (type == stBSI) * 2);
    }
}

// Pins the binary header field by field at fixed byte offsets. Moving or resizing one field shifts
// those after it, so several checks failing together usually point to the first one in the list.
TEST(TSpectrumFiles, GreenStarHeaderFields)
{
    QTemporaryDir dir;
    auto s = Synthetic();
    // Seventy letters plus "end" make 73 characters, more than the 64 that one comment field
    // holds, so the text has to run on into the second field.
    s->SetComment(QString(70, u'c') + QStringLiteral("end"));
    // The format holds a straight scale only: a curve is refused, and nothing is written.
    const QString curved = dir.filePath("curved.sps");
    EXPECT_THROW(s->Save(curved, stGreen), ESpectrumSaveError);
    EXPECT_FALSE(QFile::exists(curved));
    TClEnRec straight;
    straight.LowPow = 1;
    straight.LowCoeff[0] = 0.5;
    straight.LowCoeff[1] = 0.25;
    s->EnCLbr().SetClEnRec(straight);

    const QString path = dir.filePath("g.sps");
    s->Save(path, stGreen);
    const QByteArray b = ReadAll(path);
    // The 1024-byte header of the instruments' own files.
    ASSERT_EQ(b.size(), 1024 + 4 * 2048);
    EXPECT_EQ(At<std::int16_t>(b, 0), 2048);
    // The comment is split over fields of one length byte and 64 characters, starting at offsets
    // 2, 67 and 132. The first takes 64 characters, the second the remaining 73 - 64 = 9, and the
    // third is empty with length 0.
    EXPECT_EQ(At<std::uint8_t>(b, 2), 64);
    EXPECT_EQ(b.mid(3, 64), QByteArray(64, 'c'));
    EXPECT_EQ(At<std::uint8_t>(b, 67), 9);
    EXPECT_EQ(b.mid(68, 9), QByteArray("ccccccend"));
    EXPECT_EQ(At<std::uint8_t>(b, 132), 0);
    // The preparation start is stored as a date only, three 16-bit numbers for year, month and
    // day.
    EXPECT_EQ(
        (std::vector<int>{At<std::int16_t>(b, 262), At<std::int16_t>(b, 264), At<std::int16_t>(b, 266)}),
        (std::vector<int>{2021, 2, 1}));
    EXPECT_EQ(
        (std::vector<int>{At<std::int16_t>(b, 274), At<std::int16_t>(b, 276), At<std::int16_t>(b, 278),
                          At<std::int16_t>(b, 280), At<std::int16_t>(b, 282), At<std::int16_t>(b, 284)}),
        (std::vector<int>{2021, 3, 4, 5, 6, 7}));
    // The sample mass of 100.5 is stored multiplied by 1000, whereas the volume in the next field
    // is stored unchanged.
    EXPECT_FLOAT_EQ(At<float>(b, 286), 100500.0f);
    EXPECT_FLOAT_EQ(At<float>(b, 290), 1000.0f);
    EXPECT_FLOAT_EQ(At<float>(b, 294), 1.0f);
    EXPECT_EQ(b.mid(298, 3), QByteArray("\1\1\1"));
    EXPECT_EQ(At<std::int32_t>(b, 301), 3600);
    EXPECT_EQ(At<std::int32_t>(b, 305), 3700); // 3700.5 rounds to even
    EXPECT_EQ(At<std::int32_t>(b, 309), 8138);
    EXPECT_EQ(At<std::uint8_t>(b, 329), 1);
    EXPECT_FLOAT_EQ(At<float>(b, 342), 2.5f);
    EXPECT_EQ(At<std::int16_t>(b, 346), 1);
    // The straight scale over the file's channel index from 0: the spectrum's channel 1 is index 0.
    const double keVChannel = ModelRecordToFile(s->EnCLbr().ClEnRec()).LowCoeff[1];
    const double offset = ChannelToEnergy(&s->EnCLbr(), 1);
    EXPECT_FLOAT_EQ(At<float>(b, 356), static_cast<float>(keVChannel));
    EXPECT_FLOAT_EQ(At<float>(b, 360), static_cast<float>(offset));
    // The detector name ends at a zero byte, so this constructor reads up to it instead of taking
    // a fixed length.
    EXPECT_EQ(QByteArray(b.constData() + 388), QByteArray("GC2018"));
    EXPECT_EQ(At<std::uint8_t>(b, 439), 1);
    EXPECT_FLOAT_EQ(At<float>(b, 440), static_cast<float>(keVChannel));
    EXPECT_FLOAT_EQ(At<float>(b, 444), static_cast<float>(offset));
    // The whole-number times at 301 and 305 lose the fraction, so both times are stored again here
    // as doubles, where the real time keeps its 3700.5.
    EXPECT_EQ(At<double>(b, 448), 3600.0);
    EXPECT_EQ(At<double>(b, 456), 3700.5);
    // The counts begin right after the 1024-byte header, so index 1024 lies at 1024 + 4096 = 5120
    // and must hold the spike of 70888.
    EXPECT_EQ(At<std::uint32_t>(b, 1024 + 4 * 1024), s->GetChannel(1024));
}

TEST(TSpectrumFiles, BsiAndWspTexts)
{
    QTemporaryDir dir;
    auto s = Synthetic();
    // The vector is a temporary that dies at the end of this statement, so the later checks depend
    // on SetSpeData having copied the counts.
    s->SetSpeData(Ramp(20).data(), 20);
    s->SetChannel(2, 4000000000u); // above the largest signed 32-bit count
    s->Save(dir.filePath("b.txt"), stBSI);
    const QString bsi = QString::fromLatin1(ReadAll(dir.filePath("b.txt")));
    EXPECT_TRUE(bsi.startsWith(QStringLiteral("_Sample =")));
    // The date and the time are joined with nothing between them: 04-03-21 followed by 5:06:07
    // with an unpadded hour. A space added here would change the format.
    EXPECT_TRUE(bsi.contains(QStringLiteral("\r\n_Measured = 04-03-215:06:07\r\n")));
    // Each line gives the channel number from 1 divided by 1000, then the count. SetChannel counts
    // from 0, so index 2 appears as 0.003, and its count must not come out negative.
    EXPECT_TRUE(bsi.contains(QStringLiteral("\r\n0.001   0\r\n0.002   37\r\n0.003   4000000000\r\n")));
    EXPECT_TRUE(bsi.endsWith(QStringLiteral("\r\n_EndFile = 1")));
    // The two-digit date format was the file's own: the default settings keep theirs.
    EXPECT_EQ(TFormatSettings().ShortDateFormat, QStringLiteral("dd.mm.yyyy"));

    s->Save(dir.filePath("w.txt"), stWSP);
    const QStringList wsp = QString::fromLatin1(ReadAll(dir.filePath("w.txt"))).split(QStringLiteral("\r\n"));
    EXPECT_EQ(wsp[0], QStringLiteral("$SPEC_ID:"));
    // The file is in the ANSI code page; the test reads its bytes one a character.
    EXPECT_EQ(wsp[1], QString::fromLatin1(TTextCodec::DefaultAnsi().Encode(s->Shifr())));
    EXPECT_EQ(wsp[2], QStringLiteral("$DATE_MEA:"));
    // The start and the times with their fractions.
    EXPECT_EQ(wsp[3], QStringLiteral("03/04/2021 05:06:07.089"));
    EXPECT_EQ(wsp[5], QStringLiteral("3600 3700.5"));
    // The first and the last channel, then one count a line.
    EXPECT_EQ(wsp[7], QStringLiteral("0 19"));
    EXPECT_EQ(wsp[8 + 2], QStringLiteral("4000000000"));
    EXPECT_EQ(wsp[8 + 20], QStringLiteral("$ENER_DATA:"));
    // Points at channel indexes from 0: index 10 is the spectrum's channel 11.
    EXPECT_EQ(wsp[8 + 22].split(u' ', Qt::SkipEmptyParts).value(0), QStringLiteral("10"));
    EXPECT_NEAR(wsp[8 + 22].split(u' ', Qt::SkipEmptyParts).value(1).toDouble(),
                ChannelToEnergy(&s->EnCLbr(), 11), 1e-6);
    // Every coefficient of the curve over the index from 0, in keV.
    const qsizetype cal = wsp.indexOf(QStringLiteral("$MCA_CAL:"));
    ASSERT_GE(cal, 0);
    // The number of coefficients is the power plus one, here 2 + 1 = 3. The next line holds those
    // three and the unit, which makes four items.
    EXPECT_EQ(wsp[cal + 1], QStringLiteral("3"));
    const QStringList c = wsp[cal + 2].split(u' ', Qt::SkipEmptyParts);
    ASSERT_EQ(c.size(), 4);
    const TClEnRec file = ModelRecordToFile(s->EnCLbr().ClEnRec());
    for (int k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(c[k].toDouble(), file.LowCoeff[static_cast<std::size_t>(k)]) << k;
    EXPECT_EQ(c[3], QStringLiteral("keV"));
}

// Tries the channel limit on each way in: constructor, SetSpeData, reader and stream. After a
// refusal the spectrum must still have its earlier 100 channels.
TEST(TSpectrumObject, RefusesMoreChannelsThanItHolds)
{
    std::vector<std::uint32_t> big(40000, 1);
    EXPECT_THROW(TSpectrum(big.data(), 40000), ESpectrumCreateError);
    TSpectrum s(big.data(), 100);
    EXPECT_THROW(s.SetSpeData(big.data(), 32769), ESpectrumCreateError);
    EXPECT_EQ(s.Size(), 100);

    // A reader that hands over more channels than a spectrum holds.
    struct TBigReader : TMemorySpectraReader
    {
        int GetData(std::span<std::uint32_t> buffer) const override
        {
            std::fill(buffer.begin(), buffer.end(), 1u);
            // Claims as many channels as the caller offered room for, so the answer is too large
            // whatever the length of the buffer.
            return static_cast<int>(buffer.size());
        }
    } reader;
    EXPECT_THROW(TSpectrum::Load(&reader), ESpectraReaderError);
    EXPECT_THROW(TSpectrum::Load(nullptr), ESpectraReaderError);

    // 131076 bytes are 32769 channels of four bytes, the same count that SetSpeData refused above.
    TMemoryStream stream(std::vector<std::byte>(131076));
    EXPECT_THROW(s.LoadDataFromStream(stream), ESpectrumCreateError);
    EXPECT_EQ(s.Size(), 100);
    // 402 bytes hold 100 whole channels and two bytes over; the remainder is ignored rather than
    // refused or counted as a channel. Four bytes of 1 make each count 0x01010101.
    TMemoryStream small(std::vector<std::byte>(402, std::byte{1}));
    s.LoadDataFromStream(small);
    EXPECT_EQ(s.Size(), 100);
    EXPECT_EQ(s.GetChannel(0), 0x01010101u);
}

// Fixes which calls count channels from 1 and which use an index from 0. The numbers are chosen so
// that the wrong base gives a different answer.
TEST(TSpectrumObject, CountsIntegralsAndWeights)
{
    const std::vector<std::uint32_t> c = {5, 3, 9, 4, 9, 1, 0, 2};
    TSpectrum s(c.data(), 8);
    // The bounds are indexes from 0, so eight channels give 0 to 7, while MaxCountChannel counts
    // from 1. The value 9 occurs in channels 3 and 5, and the first is reported.
    EXPECT_EQ(s.ChBegin(), 0);
    EXPECT_EQ(s.ChEnd(), 7);
    EXPECT_EQ(s.MaxCount(), 9);
    EXPECT_EQ(s.MaxCountChannel(), 3);
    // Numbered from 1: channel 1 is the first count, 5, and numbers outside 1 to 8 give 0 instead
    // of failing.
    EXPECT_EQ(s.GetDataByChannel(0), 0u);
    EXPECT_EQ(s.GetDataByChannel(1), 5u);
    EXPECT_EQ(s.GetDataByChannel(9), 0u);
    EXPECT_EQ(s.GetIntegral(), 33);
    // Both ends are included: channels 2 to 4 hold 3 + 9 + 4 = 16. A range whose start lies beyond
    // its end gives 0.
    EXPECT_EQ(s.GetIntegral(2, 4), 16u);
    EXPECT_EQ(s.GetIntegral(5, 4), 0u);
    // The sum of channel number times count, numbered from 1; for example, channel 3 adds 3 * 9 =
    // 27. The total is 121.
    EXPECT_EQ(s.GetIntegralChannel(), 5 + 6 + 27 + 16 + 45 + 6 + 0 + 16);
    EXPECT_EQ(s.GetMaxCount(5, 8, false), 9); // rescans: channel 3 is outside
    EXPECT_EQ(s.MaxCountChannel(), 5);
    // With false as the last argument a recorded maximum inside the range is reused, so the answer
    // stays at channel 5 although channel 3 holds the same count. The result thus depends on the
    // calls made before.
    EXPECT_EQ(s.GetMaxCount(1, 8, false), 9); // the recorded channel 5 is inside
    EXPECT_EQ(s.MaxCountChannel(), 5);
    // Here the range matches indexes from 0: indexes 1 to 6 hold 3, 9, 4, 9, 1, 0, so the minimum
    // is 0 at index 6. The maximum above is numbered from 1.
    EXPECT_EQ(s.GetMinCount(1, 6, true), 0);
    EXPECT_EQ(s.MinCountChannel(), 6);
    // The weight is one over the count, and the argument is an index from 0: index 1 holds 3 and
    // index 3 holds 4.
    EXPECT_DOUBLE_EQ(s.GetWeights(1), 1.0 / 3);
    EXPECT_DOUBLE_EQ(s.GetWeights(3), 1.0 / 4);

    TSpectrum empty(nullptr, 16);
    // With no counts the maximum is reported as 10 rather than 0, while the minimum is 0.
    EXPECT_EQ(empty.MaxCount(), 10);
    EXPECT_EQ(empty.MinCount(), 0);
    EXPECT_TRUE(empty.IsEmpty());
}

// Checks the values filled in when header lines are missing, each case giving only some of them.
TEST(TSpectrumObject, HeaderReadFromAReader)
{
    struct Case
    {
        const char* header;
        double sampleMass, dSample, probeMass, rawMass, dRaw;
        bool distanceDefined;
    };
    // A missing mass error becomes 1% of the mass, so 100 gives 1 and 50 gives 0.5, and with no
    // mass at all it is 0.01. Probe and raw mass fall back on the sample mass. A DETRADIUS of 0
    // counts as no distance.
    const Case cases[] = {
        {"SAMPLEMASS=100\r\n", 100, 1, 100, 100, 1, false},
        {"SAMPLEMASS=100\r\nDSAMPLEMASS=2\r\nRAWMASS=50\r\nDETRADIUS=0\r\n", 100, 2, 100, 50, 0.5, false},
        {"DETRADIUS=3\r\n", 0, 0.01, 0, 0, 0.01, true},
    };
    for (const Case& c : cases) {
        auto data = TMemorySpectraReader::Encode(
            QString::fromLatin1(c.header) + QStringLiteral("MEASBEGIN=44000.5\r\nFILENAME=/x/y.spe\r\n"),
            {1, 2, 3});
        auto reader = TAbstractSpectraReader::CreateFromStream<TMemoryReaderNoCalibrations>(data);
        auto s = TSpectrum::Load(reader.get());
        EXPECT_EQ(s->SampleMass(), c.sampleMass) << c.header;
        EXPECT_EQ(s->dSampleMass(), c.dSample) << c.header;
        EXPECT_EQ(s->ProbeMass(), c.probeMass) << c.header;
        EXPECT_EQ(s->RawMass(), c.rawMass) << c.header;
        EXPECT_EQ(s->dRawMass(), c.dRaw) << c.header;
        EXPECT_EQ(s->IsDistanceDefined(), c.distanceDefined) << c.header;
        // No preparation times are given, so both take the measurement start. The FILENAME line is
        // ignored and the name stays empty.
        EXPECT_EQ(s->PrepBegin(), 44000.5);
        EXPECT_EQ(s->PrepEnd(), 44000.5);
        EXPECT_TRUE(s->FileName().isEmpty());
        EXPECT_EQ(s->Size(), 3);
        EXPECT_EQ(s->FullIntegral(), 6);
    }
}

// The object returned by Parameters is a view: it writes straight through to the list of the
// spectrum and sets its change marks. Names are matched without regard to case.
TEST(TSpectrumParameters, ViewsEditTheSpectrumsListsAndMarkChanges)
{
    TSpectrum s(nullptr, 4);
    auto p = s.Parameters();
    EXPECT_EQ(p->GetCaption(), QStringLiteral("Additional spectrum parameters"));
    p->Add(QStringLiteral("gain"), QStringLiteral("2"));
    EXPECT_EQ(p->GetValue(QStringLiteral("GAIN")), QStringLiteral("2"));
    EXPECT_EQ(p->GetName(0), QStringLiteral("GAIN"));
    EXPECT_TRUE(s.HasParameter(QStringLiteral("gain")));
    EXPECT_FALSE(s.HasParameter(QStringLiteral("other")));
    // Adding a name that is already there changes nothing: the value stays 2 and there is no
    // second entry. Replacing a value is the job of SetValue, which also stores the name as the
    // caller spells it.
    p->Add(QStringLiteral("GAIN"), QStringLiteral("5"));
    EXPECT_EQ(p->GetValue(QStringLiteral("gain")), QStringLiteral("2"));
    p->SetValue(QStringLiteral("gain"), QStringLiteral("3"));
    EXPECT_EQ(s.ParameterLines(), QStringList{QStringLiteral("gain=3")});
    // The marks are cleared before each step so that the next check sees only what that step set.
    // Writing the value already held sets no mark.
    s.SetChanges({});
    p->SetValue(QStringLiteral("GAIN"), QStringLiteral("3"));
    EXPECT_TRUE(s.Changes().IsEmpty());
    // An empty value removes the entry instead of storing it empty.
    p->SetValue(QStringLiteral("gain"), QString());
    EXPECT_EQ(p->GetCount(), 0);
    EXPECT_TRUE(s.Changes().Contains(scParameter));
    s.SetChanges({});
    // Clear sets the mark even though the list is already empty at this point.
    p->Clear();
    EXPECT_TRUE(s.Changes().Contains(scParameter));
    EXPECT_EQ(p->GetName(5), QString());
    EXPECT_EQ(p->GetValueFromIndex(-1), QString());

    auto calc = s.CalcParameters();
    s.SetChanges({});
    calc->SetValue(QStringLiteral("laiers"), QStringLiteral("1"));
    EXPECT_TRUE(s.Changes().Contains(scCalcPlugins));
    // Setting a calculation parameter also asks for an efficiency update, whereas deleting one
    // marks only the parameter change.
    EXPECT_TRUE(s.Changes().Contains(scNeedEffUpdate));
    s.SetChanges({});
    calc->Delete(QStringLiteral("LAIERS"));
    EXPECT_EQ(s.Changes(), TSpectrumChanges{scCalcPlugins});

    TSpectrum other(nullptr, 4);
    other.Parameters()->Add(QStringLiteral("a"), QStringLiteral("1"));
    other.Parameters()->SetValue(QStringLiteral("b"), QStringLiteral("2"));
    p->Add(QStringLiteral("old"), QStringLiteral("x"));
    // Assign replaces the whole list, so "old" disappears, and the names come out in capitals
    // whichever way they were entered in the source.
    p->Assign(other.Parameters().get());
    EXPECT_EQ(s.ParameterLines(), (QStringList{QStringLiteral("A=1"), QStringLiteral("B=2")}));
    // Assigned from another view of its own list, the list keeps its entries.
    p->Assign(s.Parameters().get());
    EXPECT_EQ(s.ParameterLines(), (QStringList{QStringLiteral("A=1"), QStringLiteral("B=2")}));
}

TEST(TSpectrumStreams, MarkupCountsAndDefaultNames)
{
    auto s = Synthetic();
    TMemoryStream markup;
    s->SaveMarkupToStream(markup);
    TSpectrum other(nullptr, 2048);
    // A blank peak is put in first to show that loading the mark-up replaces the peaks: one peak
    // must remain, not two.
    other.Peaks().Add(std::make_unique<TPeak>());
    other.LoadMarkupFromStream(markup);
    ASSERT_EQ(other.PeakCount(), 1);
    EXPECT_EQ(other.GetPeak(0)->Energy, 256.75);

    TMemoryStream counts;
    s->SaveDataToStream(counts);
    EXPECT_EQ(counts.Size(), 4 * 2048);
    // The stream stands at its end after writing, so it is rewound before the counts are read.
    counts.Seek(0);
    other.LoadDataFromStream(counts);
    EXPECT_EQ(other.Size(), 2048);
    EXPECT_EQ(other.GetChannel(1024), s->GetChannel(1024));

    struct Case
    {
        double distance;
        bool defined;
        const char* name;
    };
    // The name is built from the Shifr, the geometry and the distance, joined by underscores.
    // Whole distances carry no decimals, an undefined distance is left out, and false gives the
    // Shifr alone.
    for (const Case c :
         {Case{2.5, true, "S1_M1_2.5cm"}, Case{10, true, "S1_M1_10cm"}, Case{0, false, "S1_M1"}}) {
        TSpectrum n(nullptr, 1);
        n.SetShifr(QStringLiteral("S1"));
        n.SetGeometry(QStringLiteral("M1"));
        if (c.defined)
            n.SetDistance(c.distance);
        EXPECT_EQ(n.GetDefaultName(true), QLatin1String(c.name));
        EXPECT_EQ(n.GetDefaultName(false), QStringLiteral("S1"));
    }
}

TEST(TSpectrumObject, CopyTakesMarkUpWithItsOwnZoneLinks)
{
    auto src = Synthetic();
    TZone* zone = src->Zones().AddZone(std::make_unique<TSCDZone>(1000, 1050));
    // The peak refers to its zone by pointer. A copy therefore has to point to its own zone, not
    // to the one in the source.
    src->Peaks().Peak(0)->AddZone(zone);
    src->SetChanges({scComment});
    auto copy = TSpectrum::Copy(src.get(), true);
    auto bare = TSpectrum::Copy(src.get(), false);
    // The source is destroyed before the checks, so anything the copies still shared with it would
    // no longer be valid. The expected values come from a freshly built spectrum instead.
    src.reset();

    const auto ref = Synthetic();
    EXPECT_EQ(copy->Shifr(), ref->Shifr());
    EXPECT_EQ(copy->SampleMass(), ref->SampleMass());
    EXPECT_EQ(copy->ParameterLines(), ref->ParameterLines());
    EXPECT_EQ(copy->POM().SaveToString(), ref->POM().SaveToString());
    EXPECT_EQ(copy->EnCLbr().ClEnRec().LowCoeff, ref->EnCLbr().ClEnRec().LowCoeff);
    EXPECT_TRUE(copy->Alpha().isEmpty()); // not copied
    EXPECT_EQ(copy->Changes(), TSpectrumChanges{scComment});
    ASSERT_EQ(copy->Zones().ZonesCount(), 1);
    ASSERT_EQ(copy->PeakCount(), 1);
    // The pointer in the copied peak must be the address of the zone in the copied list, which an
    // equal but separate zone would not satisfy.
    EXPECT_EQ(copy->GetPeak(0)->Zones(), std::vector<TZone*>{copy->Zones().GetZone(0)});
    EXPECT_EQ(copy->Zones().GetZone(0)->ChEnd(), 1050);
    EXPECT_EQ(bare->PeakCount(), 0);
    EXPECT_EQ(bare->Zones().ZonesCount(), 0);
    EXPECT_EQ(bare->Size(), 2048);
    EXPECT_THROW(TSpectrum::Copy(nullptr, true), ESpectrumCreateError);

    copy->ClearMarkup();
    EXPECT_EQ(copy->PeakCount(), 0);
}

namespace {

// A straight scale through zero, energy = keVPerChannel * channel: with 2, channel 100 lies at 200
// keV. The simple product lets expected energies be worked out by hand.
TClEnRec LinearEnergyRecord(double keVPerChannel)
{
    return TClEnRec{1, 0, 0, {0, keVPerChannel}, {}};
}

// A zoned width calibration fitted to a germanium-like FWHM (keV) over two zones, 50..1300 keV and
// 1200..2700 keV.
TClFw ZonedWidth()
{
    TClFw fw;
    fw.SetOrtogonalPol(true);
    // Gives 22 points from 60 to 2580 keV, the width rising with energy; at 660 keV it is sqrt(1.1
    // + 1.452), about 1.6 keV.
    for (double e = 60; e <= 2600; e += 120)
        fw.AddFwPoint(0, e, std::sqrt(1.1 + 0.0022 * e), 0.01, {}, true);
    // The zones overlap between 1200 and 1300 keV, and the point at 1260 keV falls in both. The
    // points and zones must be in place before Calibrate is called below.
    fw.ZoneDataList().AddData(std::make_unique<TZoneData>(&fw.ZoneDataList(), 3, 50, 1300));
    fw.ZoneDataList().AddData(std::make_unique<TZoneData>(&fw.ZoneDataList(), 3, 1200, 2700));
    EXPECT_TRUE(fw.Calibrate());
    return fw;
}

// Returns the bytes, so the caller can build a reader that no longer depends on the file.
QByteArray SavedSynthetic(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("h.spe");
    Synthetic()->Save(path, stSpe);
    return ReadAll(path);
}

} // namespace

// Energies become channel numbers through the inverse calibration (rounded, halves to even); the
// start is raised to 1, the end lowered to Size - 1; an error needs a range of two channels or more.
TEST(TSpectrumObject, EnergyIntegralsAndTheirErrors)
{
    const std::vector<std::uint32_t> c = {5, 3, 9, 4, 9, 1, 0, 2};
    TSpectrum s(c.data(), 8);
    s.EnCLbr().SetClEnRec(LinearEnergyRecord(2)); // E = 2 keV x channel
    struct Case
    {
        double fromEn, toEn;
        std::uint32_t integral;
        // The error is the square root of the integral: 16 counts give 4. The value 1e21 stands
        // for no usable error, as for a range that is too narrow or reversed.
        double error;
    };
    const Case cases[] = {
        {4, 8, 16, 4},                   // channels 2..4
        {5, 9, 16, 4},                   // 2.5 and 4.5 round to 2 and 4
        {3, 7, 16, 4},                   // 1.5 and 3.5 round to 2 and 4
        {4, 6, 12, 1e21},                // channels 2..3: too narrow for an error
        {-10, 100, 31, std::sqrt(31.0)}, // channels 1..7: the last channel is not summed
        {8, 4, 0, 1e21},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(s.GetIntegral(k.fromEn, k.toEn), k.integral) << k.fromEn << ".." << k.toEn;
        EXPECT_DOUBLE_EQ(s.GetIntegralError(k.fromEn, k.toEn), k.error) << k.fromEn << ".." << k.toEn;
    }
}

// LoadHeader refreshes an existing spectrum in place: header items, parameter lists and
// calibrations come from the reader, while the counts and the file name stay.
TEST(TSpectrumStreams, LoadHeaderRereadsHeaderAndCalibrationsOnly)
{
    QTemporaryDir dir;
    const TNativeTestReader reader(SavedSynthetic(dir));
    const auto ref = Synthetic();
    const std::vector<std::uint32_t> counts = {7, 8, 9};
    TSpectrum s(counts.data(), 3);
    s.Parameters()->Add(QStringLiteral("Old"), QStringLiteral("1"));
    s.CalcParameters()->Add(QStringLiteral("OldCalc"), QStringLiteral("1"));
    // Cleared here so that the later check proves that LoadHeader itself marks nothing as changed.
    s.SetChanges({});

    s.LoadHeader(&reader);
    EXPECT_EQ(s.SpType(), stSPEX); // whatever the file
    EXPECT_EQ(s.Shifr(), ref->Shifr());
    EXPECT_EQ(s.Name(), ref->Shifr());
    EXPECT_EQ(s.OriginalLiveTime(), 3600);
    EXPECT_EQ(s.Detector(), ref->Detector());
    EXPECT_EQ(s.ParameterLines(), ref->ParameterLines());
    EXPECT_EQ(s.CalcParameterLines(), ref->CalcParameterLines());
    EXPECT_EQ(s.EnCLbr().ClEnRec().LowCoeff, ref->EnCLbr().ClEnRec().LowCoeff);
    EXPECT_EQ(s.FWClbr().Coeff(), ref->FWClbr().Coeff());
    EXPECT_EQ(s.CalibrationState(), clsOk);
    EXPECT_TRUE(s.Changes().IsEmpty());
    EXPECT_EQ(s.Size(), 3); // the counts stay
    EXPECT_EQ(s.GetChannel(2), 9u);
    EXPECT_TRUE(s.FileName().isEmpty());
    const qsizetype peakLines = s.HeaderPeaks().size();
    ASSERT_GT(peakLines, 0);

    // A second call replaces the parameters rather than doubling them, but the peak lines do
    // double. A caller that rereads a header must allow for that.
    s.LoadHeader(&reader);
    EXPECT_EQ(s.ParameterLines(), ref->ParameterLines());
    EXPECT_EQ(s.HeaderPeaks().size(), 2 * peakLines); // the reader appends to the peak text

    // No reader means no action: the header read before stays in place.
    s.LoadHeader(nullptr);
    EXPECT_EQ(s.Shifr(), ref->Shifr());
}

TEST(TSpectrumObject, SetConfigTakesBoundsCalibrationsAndParameters)
{
    TConfig config;
    config.SetName(QStringLiteral("Cfg"));
    config.SetSpectrumLeft(10);
    config.SetSpectrumRight(500);
    config.ClEn().SetClEnRec(LinearEnergyRecord(0.5));
    config.ClFw().SetPower(1);
    config.ClFw().SetCoeff(TClArray{1.0, 0.03});
    config.Parameters()->Add(QStringLiteral("Gain"), QStringLiteral("from config"));
    config.Parameters()->Add(QStringLiteral("Extra"), QStringLiteral("e"));

    // Runs once with a bare spectrum, which takes the calibrations of the configuration, and once
    // with a calibrated one, which keeps its own. Bounds and name come from the configuration both
    // times.
    for (const bool ownCalibrations : {false, true}) {
        SCOPED_TRACE(ownCalibrations ? "own calibrations" : "no calibrations");
        TSpectrum s(Ramp(1024).data(), 1024);
        s.Parameters()->Add(QStringLiteral("Gain"), QStringLiteral("own"));
        if (ownCalibrations) {
            s.EnCLbr().SetClEnRec(LinearEnergyRecord(2));
            s.FWClbr().SetPower(1);
            s.FWClbr().SetCoeff(TClArray{2.0, 0.01});
        }
        // A null configuration is accepted and leaves the configuration name empty.
        s.SetConfig(nullptr);
        EXPECT_EQ(s.ConfigName(), QString());

        s.SetConfig(&config);
        EXPECT_EQ(s.ChBegin(), 10);
        EXPECT_EQ(s.ChEnd(), 500);
        EXPECT_EQ(s.ConfigName(), QStringLiteral("Cfg"));
        EXPECT_EQ(s.Config().Name(), QStringLiteral("Cfg"));
        EXPECT_EQ(s.Parameters()->GetValue(QStringLiteral("GAIN")),
                  QStringLiteral("own")); // the spectrum's wins
        EXPECT_EQ(s.Parameters()->GetValue(QStringLiteral("EXTRA")), QStringLiteral("e"));
        // Channel 100 then lies at 200 keV with the spectrum's own scale, or at 50 keV with the
        // one from the configuration.
        const double keVPerChannel = ownCalibrations ? 2 : 0.5;
        EXPECT_DOUBLE_EQ(ChannelToEnergy(&s.EnCLbr(), 100), 100 * keVPerChannel);
        // The private configuration carries the calibrations the spectrum uses.
        EXPECT_DOUBLE_EQ(ChannelToEnergy(&s.Config().ClEn(), 100), 100 * keVPerChannel);
        EXPECT_EQ(s.FWClbr().Coeff()[0], ownCalibrations ? 2.0 : 1.0);
        EXPECT_EQ(s.Config().ClFw().Coeff()[0], ownCalibrations ? 2.0 : 1.0);
        if (!ownCalibrations) {
            EXPECT_EQ(s.EnCLbr().ClBeg(), 10);
            EXPECT_EQ(s.EnCLbr().ClEnd(), 500);
            EXPECT_EQ(s.FWClbr().ClEnd(), 500);
        }
        // The caller's configuration is not changed by the spectrum.
        EXPECT_DOUBLE_EQ(ChannelToEnergy(&config.ClEn(), 100), 50);
    }
}

// The valid channel range goes to the energy calibration; a zoned width calibration keeps the
// bounds of the zones it was fitted over, even when the spectrum's energies end inside a zone.
TEST(TSpectrumObject, CheckCalibrationsKeepsAZonedWidthCalibration)
{
    const TClFw zoned = ZonedWidth();
    const double widthAt661 = EnergyToFWHM(&zoned, 661.7);
    // With 4096 channels the energies end near 2048 keV for 0.5, inside the second zone, and near
    // 1024 keV for 0.25, inside the first. Trimming the zones to that range would alter the fit.
    for (const double keVPerChannel : {0.5, 0.25}) {
        SCOPED_TRACE(keVPerChannel);
        TSpectrum s(Ramp(4096).data(), 4096);
        s.EnCLbr().SetClEnRec(LinearEnergyRecord(keVPerChannel));
        s.FWClbr() = zoned;
        s.CheckCalibrations();
        EXPECT_EQ(s.CalibrationState(), clsOk);
        EXPECT_EQ(s.EnCLbr().ClBeg(), 1);
        // The upper channel is Size - 1, here 4095, and the lower one is 1.
        EXPECT_EQ(s.EnCLbr().ClEnd(), 4095);
        ASSERT_EQ(s.FWClbr().ZoneDataList().Count(), 2);
        EXPECT_EQ(s.FWClbr().ZoneDataList().GetZoneData(0)->LeftBound(), 50);
        EXPECT_EQ(s.FWClbr().ZoneDataList().GetZoneData(1)->RightBound(), 2700);
        // The bounds of a zoned calibration are energies in keV, from the start of the first zone
        // to the end of the last. The classic one further down has its bounds in channels.
        EXPECT_EQ(s.FWClbr().ClBeg(), 50);
        EXPECT_EQ(s.FWClbr().ClEnd(), 2700);
        EXPECT_DOUBLE_EQ(EnergyToFWHM(&s.FWClbr(), 661.7), widthAt661);
    }

    // A classic width calibration takes the range in channels.
    TSpectrum s(Ramp(4096).data(), 4096);
    s.EnCLbr().SetClEnRec(LinearEnergyRecord(0.5));
    s.FWClbr().SetPower(1);
    s.FWClbr().SetCoeff(TClArray{1.0, 0.03});
    s.CheckCalibrations();
    EXPECT_EQ(s.CalibrationState(), clsOk);
    EXPECT_EQ(s.FWClbr().ClBeg(), 1);
    EXPECT_EQ(s.FWClbr().ClEnd(), 4095);
}

namespace {

// The mass serves the test as a tag: it differs for each template, so it tells which ones were
// picked and in what order.
std::unique_ptr<TTemplateEntry> Template(const char* detector, const char* geometry, double mass)
{
    auto t = std::make_unique<TTemplateEntry>(4);
    t->SetDetector(QLatin1String(detector));
    t->SetGeometry(QLatin1String(geometry));
    t->SetMass(mass);
    return t;
}

} // namespace

// Only templates that match both the detector and the geometry are taken, without regard to case
// and in list order, so masses 1 and 3 remain.
TEST(TSpectrumObject, TemplatesOfTheDetectorAndGeometry)
{
    TTemplateList all;
    all.AddTemplate(Template("GC2018", "Marinelli 1L", 1));
    all.AddTemplate(Template("other", "Marinelli 1L", 2));
    all.AddTemplate(Template("gc2018", "MARINELLI 1L", 3));
    all.AddTemplate(Template("GC2018", "Point", 4));

    TSpectrum s(nullptr, 16);
    EXPECT_EQ(s.EtalonSpectra(), nullptr);
    // The list does not exist until the first call; a null argument then creates an empty one.
    // Once templates are held, a null argument leaves them alone.
    s.SetEtalonSpectra(nullptr);
    ASSERT_NE(s.EtalonSpectra(), nullptr);
    EXPECT_EQ(s.EtalonSpectra()->Count(), 0);

    s.SetDetector(QStringLiteral("GC2018"));
    s.SetGeometry(QStringLiteral("Marinelli 1L"));
    // Detector and geometry have to be set before this call, because the choice is made against
    // their values at that moment.
    s.SetEtalonSpectra(&all);
    ASSERT_EQ(s.EtalonSpectra()->Count(), 2);
    EXPECT_EQ(s.EtalonSpectra()->GetTemplate(0).Mass(), 1);
    EXPECT_EQ(s.EtalonSpectra()->GetTemplate(1).Mass(), 3);
    all.Clear(); // the spectrum holds copies
    EXPECT_EQ(s.EtalonSpectra()->GetTemplate(1).Mass(), 3);
    s.SetEtalonSpectra(nullptr); // no list leaves the templates as they are
    EXPECT_EQ(s.EtalonSpectra()->Count(), 2);
}

// Sets the tracer and Compton values, the templates and the analysis results, then shows which of
// them Copy carries over. A new field has to be placed on one side or the other.
TEST(TSpectrumObject, ResultFieldsAndWhatACopyTakesOfThem)
{
    auto src = Synthetic();
    TTemplateList all;
    all.AddTemplate(Template("GC2018", "Marinelli 1L", 7));
    src->SetEtalonSpectra(&all);
    src->SetTracerName(QStringLiteral("Ba-133"));
    src->SetTracerActivity(150);
    src->SetdTracerActivity(4.5);
    src->SetTracerYeld(0.62);
    src->SetComptonPeak({1, 2.5, 4});
    src->SetComptonPeakEnergy(661.7);
    src->SetChiSquare(1.7);
    src->SetLocked(true);
    src->SetWasteCategory(wcLowWaste);
    src->SetChanges({});
    src->SetChangeMaterials(QStringLiteral("Soil->Sand"));
    EXPECT_EQ(src->Changes(), TSpectrumChanges{scChangeMaterials});
    src->SetChanges({});
    // Setting the same text again is not a change, so no mark appears.
    src->SetChangeMaterials(QStringLiteral("Soil->Sand"));
    EXPECT_TRUE(src->Changes().IsEmpty());
    src->Models().AddModel(std::make_unique<TModelData>(0, QStringLiteral("fit"), 0, 100, true));
    TLibNuclide cs(QStringLiteral("Cs-137"), 30.05, THalfLifeType::hlYear, 0, TNucType());
    src->SetBackgroundNuclide(&cs);

    auto copy = TSpectrum::Copy(src.get(), false);
    // As in the other copy test, the source goes first, so the templates and the Compton values
    // must belong to the copy.
    src.reset();
    ASSERT_NE(copy->EtalonSpectra(), nullptr);
    ASSERT_EQ(copy->EtalonSpectra()->Count(), 1);
    EXPECT_EQ(copy->EtalonSpectra()->GetTemplate(0).Mass(), 7);
    EXPECT_EQ(copy->TracerName(), QStringLiteral("Ba-133"));
    EXPECT_EQ(copy->TracerActivity(), 150);
    EXPECT_EQ(copy->dTracerActivity(), 4.5);
    EXPECT_EQ(copy->TracerYeld(), 0.62);
    EXPECT_EQ(copy->ComptonPeak(), (std::vector<double>{1, 2.5, 4}));
    EXPECT_EQ(copy->ComptonPeakEnergy(), 661.7);
    // Results of an analysis stay with the spectrum that made them.
    EXPECT_EQ(copy->ChiSquare(), 0);
    EXPECT_FALSE(copy->Locked());
    EXPECT_EQ(copy->WasteCategory(), wcNoWaste);
    EXPECT_TRUE(copy->ChangeMaterials().isEmpty());
    EXPECT_EQ(copy->Models().ModelsCount(), 0);
    EXPECT_EQ(copy->BackgroundNuclide(), nullptr);
}

TEST(TSpectrumObject, BackgroundNuclideIsAnOwnedCopy)
{
    TSpectrum s(nullptr, 16);
    EXPECT_EQ(s.BackgroundNuclide(), nullptr);
    {
        TLibNuclide k40(QStringLiteral("K-40"), 1.248e9, THalfLifeType::hlYear, 0, TNucType());
        // The nuclide given here is destroyed at the end of this block, so the checks after it
        // pass only if the spectrum made its own copy.
        s.SetBackgroundNuclide(&k40);
    }
    ASSERT_NE(s.BackgroundNuclide(), nullptr);
    EXPECT_EQ(s.BackgroundNuclide()->Name(), QStringLiteral("K-40"));
    // The argument points to the object that is about to be replaced. The copy has to be made
    // before the old one is released, or the name and half-life would be read from freed memory.
    s.SetBackgroundNuclide(s.BackgroundNuclide()); // its own nuclide again
    ASSERT_NE(s.BackgroundNuclide(), nullptr);
    EXPECT_EQ(s.BackgroundNuclide()->HalfLife, 1.248e9);
    s.SetBackgroundNuclide(nullptr);
    EXPECT_EQ(s.BackgroundNuclide(), nullptr);
}
