// Spectra written by the spectrum's own writers read back through the readers the manager picks:
// a row per written format with what it keeps and how closely.

#include "LReaderManager.h"

#include "DateTimeFormat.h"
#include "LCalibrated.h"
#include "LSpectrum.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A row with `header` false is compared only on counts, times, start and energies.
struct TRoundTrip
{
    const char* name;
    const char* file;
    TSpType type;
    QString comment;   // with characters the encoding must carry
    bool header;       // names, sample and width calibration kept
    double timeStep;   // s: live and real time kept to this
    double dateStep;   // days: the start kept to this
    TClEnRec energy;   // the calibration written
    double energyStep; // keV: energies read back to this
};

// Sets only the low-energy part of the record; everything else stays as TClEnRec initialises it. A
// straight line passes 0 as its third coefficient.
TClEnRec Rec(int pow, std::array<double, 3> coeff)
{
    TClEnRec r;
    r.LowPow = pow;
    for (int k = 0; k < 3; ++k)
        r.LowCoeff[k] = coeff[k];
    return r;
}

std::unique_ptr<TSpectrum> Written(const TRoundTrip& row)
{
    std::vector<std::uint32_t> counts(MaxChannels);
    for (std::size_t i = 0; i < counts.size(); ++i)
        counts[i] = static_cast<std::uint32_t>(i * 7919 % 100003);
    // The largest 32-bit value in the first channel checks that the whole unsigned range survives;
    // the small known value at the other end marks the last channel.
    counts.front() = 4294967295u;
    counts.back() = 17;
    auto s = std::make_unique<TSpectrum>(counts.data(), static_cast<int>(counts.size()));
    s->SetShifr(QStringLiteral("Sample 12/7"));
    s->SetComment(row.comment);
    s->SetDetector(QStringLiteral("HPGe 40%"));
    s->SetGeometry(QStringLiteral("Marinelli 1L"));
    s->SetOperator(QStringLiteral("Ivanova"));
    s->SetMaterial(QStringLiteral("Soil"));
    // A leap day, less than two seconds before midnight and with a quarter second: a slip in the
    // calendar or a lost fraction moves the start by an amount the tolerances can tell apart.
    s->SetMesDateTime(EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 58, 250));
    s->SetLiveTime(3599.25);
    s->SetOriginalLiveTime(3599.25);
    s->SetRealTime(3650.5);
    s->SetMassValue(0.4321, 0.0012, stSample);
    s->SetDistance(12.5);
    s->EnCLbr().SetClEnRec(row.energy);
    // The braces zero the whole array, so the coefficients beyond the two set here are defined
    // when it is copied into the calibration.
    TClArray width{};
    width[0] = 0.85;
    width[1] = 0.031;
    s->FWClbr().SetPower(1);
    s->FWClbr().SetCoeff(width);
    return s;
}

// Steps are in the unit of the compared value: 0.5e-3 / 86400 is half a millisecond in days. The
// WSP row allows half a second, which covers the quarter second in the start should it be dropped.
TEST(SpectrumRoundTrip, WrittenSpectraReadBackAsWritten)
{
    const TRoundTrip rows[] = {
        {"native ANSI", "r.spe", stSpe, QStringLiteral(u"Проба №5, µ"), true, 0.005, 0.5e-3 / 86400,
         Rec(2, {-0.75, 0.4999871, 1.25e-8}), 1e-6},
        {"native UTF-16", "r.spex", stSPEX, QStringLiteral(u"Ωmega 中 Проба"), true, 0.005, 0.5e-3 / 86400,
         Rec(2, {-0.75, 0.4999871, 1.25e-8}), 1e-6},
        {"WSP", "r.wsp", stWSP, QString(), false, 0.5, 0.5 / 86400, Rec(1, {1.5, 0.25, 0}), 1e-6},
    };
    for (const TRoundTrip& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QString::fromLatin1(row.file));
        const std::unique_ptr<TSpectrum> written = Written(row);
        written->Save(path, row.type);

        EXPECT_EQ(TReaderManager::DetectFile(path), row.type);
        const ISpectraReaderPtr reader = TReaderManager::GetSpectraReader(path);
        ASSERT_TRUE(reader);
        const std::unique_ptr<TSpectrum> read = TSpectrum::Load(reader.get(), nullptr, path);

        // Must stop the test on a mismatch: the comparison below walks the written range and would
        // run past the end of a shorter spectrum.
        ASSERT_EQ(read->Size(), written->Size());
        EXPECT_TRUE(std::equal(written->Data().begin(), written->Data().end(), read->Data().begin()));
        EXPECT_NEAR(read->LiveTime(), written->LiveTime(), row.timeStep);
        EXPECT_NEAR(read->RealTime(), written->RealTime(), row.timeStep);
        EXPECT_NEAR(read->MesDateTime(), written->MesDateTime(), row.dateStep);
        // Both ends and the middle are sampled, because an error in a small coefficient grows with
        // the channel. At 32767 the quadratic term 1.25e-8 alone adds about 13.4 keV, while at
        // channel 1 it is far below the tolerance.
        for (int ch : {0, 1, 100, 16384, MaxChannels - 1})
            EXPECT_NEAR(ChannelToEnergy(&read->EnCLbr(), ch), ChannelToEnergy(&written->EnCLbr(), ch),
                        row.energyStep)
                << "channel " << ch;
        // WSP stops here; the fields below are expected only from the native formats.
        if (!row.header)
            continue;
        EXPECT_EQ(read->Shifr(), written->Shifr());
        EXPECT_EQ(read->Comment(), written->Comment());
        EXPECT_EQ(read->Detector(), written->Detector());
        EXPECT_EQ(read->Geometry(), written->Geometry());
        EXPECT_EQ(read->Operator(), written->Operator());
        EXPECT_EQ(read->EnCLbr().ClEnRec().LowPow, written->EnCLbr().ClEnRec().LowPow);
        EXPECT_DOUBLE_EQ(read->SampleMass(), written->SampleMass());
        EXPECT_DOUBLE_EQ(read->dSampleMass(), written->dSampleMass());
        EXPECT_EQ(read->FWClbr().Power(), written->FWClbr().Power());
        for (int k = 0; k < 2; ++k)
            EXPECT_DOUBLE_EQ(read->FWClbr().Coeff()[k], written->FWClbr().Coeff()[k]) << k;
    }
}

// The GreenStar header fields besides counts, times and calibration: the comment over its four
// short strings, distance, mass (the file keeps grams, the spectrum kilograms), the whole-second
// start and the detector.
TEST(SpectrumRoundTrip, GreenStarHeaderFieldsReadBack)
{
    // The comment is 73 characters long and ends in a distinct word, so text cut off or joined
    // wrongly between the header's strings is noticed. The date step of 0 is not used: this test
    // compares the start with its own tolerance.
    const TRoundTrip row{"GreenStar", "r.sps", stGreen, QString(70, u'c') + QStringLiteral("end"), false, 0.5,
                         0, Rec(1, {1.5, 0.25, 0}), 1e-6};
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(row.file));
    const std::unique_ptr<TSpectrum> written = Written(row);
    written->Save(path, row.type);

    EXPECT_EQ(TReaderManager::DetectFile(path), stGreen);
    // A 1024-byte header and four bytes per channel: 1024 + 4 * 32768 = 132096 bytes.
    EXPECT_EQ(QFileInfo(path).size(), 1024 + 4 * MaxChannels);
    const ISpectraReaderPtr reader = TReaderManager::GetSpectraReader(path);
    ASSERT_TRUE(reader);
    QString text;
    EXPECT_TRUE(reader->GetString(QStringLiteral("comment"), text));
    EXPECT_EQ(text, row.comment);
    EXPECT_TRUE(reader->GetString(QStringLiteral("detector"), text));
    EXPECT_EQ(text, written->Detector());
    const struct {
        const char* key;
        double value;
    } floats[] = {{"distance", 12.5}, {"samplemass", 0.4321}};
    for (const auto& f : floats) {
        double value = 0;
        EXPECT_TRUE(reader->GetFloat(QLatin1String(f.key), value)) << f.key;
        // The tolerance leaves room for values that were stored as 32-bit floats, which cannot
        // hold 0.4321 exactly.
        EXPECT_NEAR(value, f.value, 1e-6) << f.key;
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.read(1024);
    float grams = 0;
    // Looks at the raw file, since the reader alone would not show the stored unit: 0.4321 kg must
    // stand there as 432.1 g. Offset 286 is not a multiple of four, so the bytes are copied out
    // instead of being read through a float pointer.
    std::memcpy(&grams, header.constData() + 286, sizeof grams);
    EXPECT_NEAR(grams, 432.1f, 1e-3f);
    TDateTime start = 0;
    EXPECT_TRUE(reader->GetDateTime(QStringLiteral("measbegin"), start));
    // 1e-9 days is under 0.1 ms, so the quarter second that was written must really be gone.
    EXPECT_NEAR(start, EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 58, 0), 1e-9);
}

// A spectrum to write: its size, calibration (over the model's channel numbers), deviation table,
// times and start.
struct TWrittenSpectrum
{
    const char* name;
    int size;
    TClEnRec energy;
    std::vector<TEnergyDeviation> deviations;
    double live, real;
    TDateTime start;
};

// Sample values, detector and comment are the same for every spectrum, so a difference between the
// cases comes from size, calibration, times or start.
std::unique_ptr<TSpectrum> BuiltSpectrum(const TWrittenSpectrum& w)
{
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(w.size));
    // Channel 0 would otherwise be 0; the added term makes it 4294867292, above the signed 32-bit
    // maximum of 2147483647, so a writer or reader that treats counts as signed is caught.
    for (std::size_t i = 0; i < counts.size(); ++i)
        counts[i] = static_cast<std::uint32_t>(i * 7919 % 100003 + (i == 0 ? 4294867292u : 0));
    auto s = std::make_unique<TSpectrum>(counts.data(), w.size);
    s->SetMesDateTime(w.start);
    s->SetLiveTime(w.live);
    s->SetOriginalLiveTime(w.live);
    s->SetRealTime(w.real);
    s->EnCLbr().SetClEnRec(w.energy);
    if (!w.deviations.empty())
        s->EnCLbr().SetDeviations(w.deviations);
    s->SetMassValue(0.4321, 0.0012, stSample);
    s->SetVolumeValue(0.25, 0.005, stSample);
    s->SetDistance(12.5);
    s->SetDetector(QStringLiteral("HPGe 40%"));
    s->SetComment(QStringLiteral("Soil, plot 7, 0-5 cm"));
    return s;
}

// The sample fields a format keeps.
struct TSampleFields
{
    bool mass, dmass, volume, dvolume, distance, detector, comment;
};

// Every writer whose files the suite reads, over spectra of every kind: the counts, times, start
// and the energies at five indexes come back, or the writer refuses what its format cannot hold,
// says so, and leaves no file.
TEST(SpectrumRoundTrip, EveryWriterOverEveryKindOfSpectrum)
{
    const TDateTime wholeSecond = EncodeDate(2021, 6, 30) + EncodeTime(8, 15, 42, 0);
    const TDateTime fractional = EncodeDate(2014, 1, 12) + EncodeTime(15, 12, 28, 125);
    // The last scale is given over an index from 0, while the model numbers channels from 1, so
    // one slope is taken off the offset. Channel 1 then has -0.20971349 - 0.71899295 + 0.71899295
    // = -0.20971349 keV, the energy meant for index 0.
    const TWrittenSpectrum spectra[] = {
        {"straight, 1k", 1024, Rec(1, {1.25, 0.5, 0}), {}, 600, 610, wholeSecond},
        {"quadratic, 8k", 8192, Rec(2, {-0.75, 0.35, 2e-7}), {}, 3600, 3700.5, wholeSecond},
        {"deviation pairs, 4k",
         4096,
         Rec(1, {0.1, 0.7, 0}),
         {{100, 0.5}, {1500, -1.25}, {2800, 0.75}},
         1200,
         1210,
         wholeSecond},
        {"fractional times, 16k",
         16384,
         Rec(1, {-0.20971349 + 0.71899295 * -1, 0.71899295, 0}),
         {},
         841.42,
         849.51,
         fractional},
    };
    // `curves` and `deviations` decide which combinations must be refused. With the spectra above
    // that is three of sixteen: WSP with deviation pairs, and GreenStar with the quadratic scale
    // and with deviation pairs.
    const struct
    {
        const char* name;
        const char* file;
        TSpType type;
        double timeStep, startStep; // s
        bool curves, deviations;    // what its calibration holds besides a straight line
        TSampleFields sample;
    } writers[] = {
        {"native ANSI", "w.spe", stSpe, 0.005, 0.001, true, true, {true, true, true, true, true, true, true}},
        {"native UTF-16", "w.spex", stSPEX, 0.005, 0.001, true, true, {true, true, true, true, true, true, true}},
        {"WSP", "w.wsp", stWSP, 1e-9, 0.001, true, false, {}},
        {"GreenStar", "w.sps", stGreen, 1e-9, 1, false, false, {true, false, true, false, true, true, true}},
    };
    for (const auto& w : writers)
        for (const TWrittenSpectrum& sp : spectra) {
            SCOPED_TRACE(std::string(w.name) + " x " + sp.name);
            QTemporaryDir dir;
            const QString path = dir.filePath(QString::fromLatin1(w.file));
            const std::unique_ptr<TSpectrum> written = BuiltSpectrum(sp);
            // A power below 2 is a straight line, which each of these formats holds; a curve or a
            // deviation table needs the matching flag.
            const bool holds = (sp.energy.LowPow < 2 || w.curves) && (sp.deviations.empty() || w.deviations);
            if (!holds) {
                try {
                    written->Save(path, w.type);
                    ADD_FAILURE() << "written";
                } catch (const ESpectrumSaveError& e) {
                    EXPECT_TRUE(QString::fromUtf8(e.what()).contains("cannot hold this energy calibration"))
                        << e.what();
                }
                // A refusal must come before the file is created, or clean up after itself, so no
                // partial file is left for a user to open.
                EXPECT_FALSE(QFile::exists(path));
                continue;
            }
            written->Save(path, w.type);
            const ISpectraReaderPtr reader = TReaderManager::GetSpectraReader(path);
            ASSERT_TRUE(reader);
            const std::unique_ptr<TSpectrum> read = TSpectrum::Load(reader.get(), nullptr, path);
            ASSERT_EQ(read->Size(), sp.size);
            EXPECT_TRUE(
                std::equal(written->Data().begin(), written->Data().begin() + sp.size, read->Data().begin()));
            EXPECT_NEAR(read->LiveTime(), sp.live, w.timeStep);
            EXPECT_NEAR(read->RealTime(), sp.real, w.timeStep);
            // The step is given in seconds and dates count in days, hence the division.
            // GreenStar's step of 1 s allows for its whole-second start.
            EXPECT_NEAR(read->MesDateTime(), sp.start, w.startStep / 86400);
            // For 1024 channels these are indexes 0, 1, 341, 512 and 1023. The calibration takes
            // channel numbers from 1, so each index is raised by one.
            for (const int index : {0, 1, sp.size / 3, sp.size / 2, sp.size - 1})
                EXPECT_NEAR(ChannelToEnergy(&read->EnCLbr(), index + 1),
                            ChannelToEnergy(&written->EnCLbr(), index + 1), 0.002)
                    << "index " << index;
            // The sample as the format keeps it (GreenStar as 32-bit floats).
            const TSampleFields& f = w.sample;
            // Pairs each value with its flag, so one loop can skip what a format does not keep and
            // name the field that differs. A distance that was not read becomes -1, which cannot
            // pass for the written 12.5.
            const struct
            {
                const char* field;
                bool held;
                double read, written;
            } numbers[] = {
                {"mass", f.mass, read->SampleMass(), written->SampleMass()},
                {"mass uncertainty", f.dmass, read->dSampleMass(), written->dSampleMass()},
                {"volume", f.volume, read->SampleVolume(), written->SampleVolume()},
                {"volume uncertainty", f.dvolume, read->dSampleVolume(), written->dSampleVolume()},
                {"distance", f.distance, read->IsDistanceDefined() ? read->Distance() : -1, written->Distance()},
            };
            for (const auto& n : numbers)
                if (n.held) {
                    EXPECT_NEAR(n.read, n.written, 1e-6) << n.field;
                }
            if (f.detector) {
                EXPECT_EQ(read->Detector(), written->Detector());
            }
            if (f.comment) {
                EXPECT_EQ(read->Comment(), written->Comment());
            }
        }
}

// A WSP file names its first and last channel: a spectrum shorter than the readers' capacity
// comes back with its own channel count, not one more.
TEST(SpectrumRoundTrip, WspKeepsTheChannelCountOfShortSpectra)
{
    // With one channel the first and last are the same, the shortest range the file can name. The
    // counts 3i + 1 are never zero, so a channel filled in by padding would differ from a written
    // one.
    for (const int size : {1, 20, 4096}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("short.wsp"));
        std::vector<std::uint32_t> counts(static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i)
            counts[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(3 * i + 1);
        TSpectrum written(counts.data(), size);
        written.SetMesDateTime(EncodeDate(2024, 2, 29));
        written.Save(path, stWSP);
        const ISpectraReaderPtr reader = TReaderManager::GetSpectraReader(path);
        ASSERT_TRUE(reader);
        const std::unique_ptr<TSpectrum> read = TSpectrum::Load(reader.get(), nullptr, path);
        // The exact size is the point of this test; it also guards the comparison below, which
        // walks all of `counts`.
        ASSERT_EQ(read->Size(), size) << size;
        EXPECT_TRUE(std::equal(counts.begin(), counts.end(), read->Data().begin())) << size;
    }

    // No channel at all has no range to name: refused, and no file is left.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.wsp"));
    TSpectrum empty(nullptr, 0);
    EXPECT_THROW(empty.Save(path, stWSP), ESpectrumSaveError);
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
