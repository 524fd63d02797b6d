/*
 * Checks how spectrum files made of "$" marker blocks are read, from detection to counts, times,
 * start and energy scale. Text builders make a file whose line numbers are known, the loaders
 * write it into a temporary folder and read it through the manager, and the tests compare the
 * results and the messages recorded on the way. A message recorder has to exist before the file is
 * loaded, because the question about converting the spectrum is asked during loading. The file
 * numbers its channels from 0 and the spectrum from 1, so energies are compared at index + 1 or
 * after turning the scale back.
 */
#include "LReaderManager.h"
#include "LWSPSpectraReader.h"
#include "VendorFiles.h"

#include "DateTimeFormat.h"
#include "LCalibrated.h"
#include "LCalibratedNumbering.h"
#include "LSpectrum.h"
#include "MessageBox.h"
#include "TextCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <optional>

namespace {

// The last line gets its break as well, so text appended later starts on a line of its own.
QString Lines(const QStringList& lines)
{
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// A WSP file: date line, times line, the channel range (first and last), counts (five a line) and
// any calibration lines after them.
QString Wsp(const QString& date, const std::vector<std::uint32_t>& counts, const QStringList& tail = {})
{
    QStringList l = {"$SPEC_ID:",  "Sample 12",
                     "$SPEC_REM:", "DET# 1",
                     "$DATE_MEA:", date,
                     "$MEAS_TIM:", "   3600    3650",
                     "$DATA:",     QString("0 %1").arg(counts.size() - 1)};
    QStringList row;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        row << QString::number(counts[i]);
        // The second condition writes out a last row of fewer than five counts, which would
        // otherwise be lost.
        if (row.size() == 5 || i + 1 == counts.size()) {
            l << row.join(u' ');
            row.clear();
        }
    }
    return Lines(l + tail);
}

// "$ENER_TABLE:" rows channel, energy(channel) for the given number of channels.
QStringList Table(int rows, const std::function<double(int)>& energy)
{
    // The row count comes on its own line before the rows, which run from channel 0.
    QStringList l = {"$ENER_TABLE:", QString::number(rows)};
    for (int i = 0; i < rows; ++i)
        l << QString("%1 %2").arg(i).arg(energy(i), 0, 'f', 6);
    return l;
}

struct TLoaded
{
    // Declared first and so destroyed last: the reader is released before the folder with its file
    // is removed.
    QTemporaryDir Dir;
    ISpectraReaderPtr Reader;
    std::vector<std::uint32_t> Counts;
    TClEnergy Energy;
};

// Loads through the manager, asking counts first and the calibration after them, as the spectrum
// model does.
std::unique_ptr<TLoaded> LoadBytes(const std::vector<std::byte>& bytes, const QString& name = "s.wsp")
{
    auto r = std::make_unique<TLoaded>();
    const QString path = vendorfiles::WriteFile(r->Dir, name, bytes);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns one.
    EXPECT_EQ(TReaderManager::DetectFile(path), stWSP);
    r->Reader = TReaderManager::GetSpectraReader(path);
    std::vector<std::uint32_t> buffer(MaxChannels + 1);
    // GetData fills the buffer and returns the number of channels while the arguments are
    // evaluated, so assign copies counts already read and drops the unused rest.
    r->Counts.assign(buffer.begin(), buffer.begin() + r->Reader->GetData(buffer));
    r->Reader->ReadEnergyCalibration(r->Energy);
    return r;
}

std::vector<std::byte> AnsiBytes(const QString& text)
{
    const QByteArray b = TTextCodec::DefaultAnsi().Encode(text);
    const auto* first = reinterpret_cast<const std::byte*>(b.constData());
    // A pair of pointers in the braces selects the vector's range constructor, which copies the
    // bytes before b is destroyed.
    return {first, first + b.size()};
}

std::unique_ptr<TLoaded> Load(const QString& text)
{
    return LoadBytes(AnsiBytes(text));
}

// UTF-16 little-endian text with its byte-order mark, as Atomtex instruments write their files.
std::vector<std::byte> Utf16WithBom(const QString& text)
{
    // The length is given explicitly so that exactly the two mark bytes FF FE come before the
    // text.
    const QByteArray b = QByteArray("\xFF\xFE", 2) + EncodeUtf16LE(text);
    const auto* first = reinterpret_cast<const std::byte*>(b.constData());
    return {first, first + b.size()};
}

// An IAEA-style ".spe" file as Atomtex instruments write it: start, times, counts, the straight
// scale as "$ENER_FIT:" and a table of every channel's energy (E = 3 x index + 1e-4 x index^2 keV).
QString AtomtexSpe(const std::vector<std::uint32_t>& counts)
{
    QStringList l = {"$SPEC_ID:", QStringLiteral(u"Проба 7"), "$DATE_MEA:", "05/14/2019 09:41:12",
                     "$MEAS_TIM:", "600 612", "$DATA:", QStringLiteral("0 %1").arg(counts.size() - 1)};
    for (std::uint32_t c : counts)
        l << QString::number(c);
    // The fit and the table disagree on purpose of the checks: for 1024 channels the fit gives
    // 3.105572 keV per channel, while the table's last row divided by its index gives 3.1023.
    l << "$ENER_FIT:" << "0.000000 3.105572" << "$ENER_TABLE:" << QString::number(counts.size());
    for (std::size_t i = 0; i < counts.size(); ++i)
        l << QStringLiteral("%1 %2").arg(i).arg(3.0 * double(i) + 1e-4 * double(i * i), 0, 'f', 6);
    return Lines(l);
}

// Each case is one file with the values expected from it; the times and the name are the same for
// nearly all and are checked in the loop.
TEST(WSPSpectraReader, ReadsCountsTimesDatesAndCalibrations)
{
    struct TCase
    {
        const char* name;
        QString text;
        std::vector<std::uint32_t> counts;
        // Empty where the reader must answer that it has no start.
        std::optional<TDateTime> begin;
        // Highest power of the file's scale: 1 for a straight line, 2 for a quadratic one, 0 in
        // the cases without a calibration.
        int lowPow;
        std::array<double, 3> coeff; // keV, keV per channel, keV per channel squared
    };
    const std::vector<std::uint32_t> eight = {10, 20, 30, 40, 50, 60, 70, 80};
    // Coefficients without a unit are told apart by the energy of the last channel, index 7 here.
    // Read in MeV, "0.001 0.5 2E-7" ends near 3.5 MeV and is accepted, giving 1, 500 and 2e-4 in
    // keV; "10 300" would end at 2110 MeV, above the limit of 100 MeV, so it is taken as keV. In
    // the case of repeated markers the points 0 5 and 1 7 replace the earlier pair and give offset
    // 5 and slope 2.
    const TCase cases[] = {
        {"energy points fitted",
         Wsp("03/15/2012 10:22:05", eight, {"$ENER_DATA:", "  2", " 0 0.0", " 7 700.0"}),
         eight,
         EncodeDate(2012, 3, 15) + EncodeTime(10, 22, 5, 0),
         1,
         {0, 100, 0}},
        {"MCA coefficients in the keV written after them",
         Wsp("12/31/2014 23:59:59", eight, {"$MCA_CAL:", "2", "0.001 0.5 keV"}),
         eight,
         EncodeDate(2014, 12, 31) + EncodeTime(23, 59, 59, 0),
         1,
         {0.001, 0.5, 0}},
        {"MCA coefficients in the MeV written after them",
         Wsp("12/31/2014 23:59:59", eight, {"$MCA_CAL:", "2", "0.001 0.5 MeV"}),
         eight,
         EncodeDate(2014, 12, 31) + EncodeTime(23, 59, 59, 0),
         1,
         {1, 500, 0}},
        {"quadratic MCA coefficients, a date without time",
         Wsp("12/31/2014", eight, {"$MCA_CAL:", "3", "0.001 0.5 2E-7"}),
         eight,
         EncodeDate(2014, 12, 31),
         2,
         {1, 500, 2e-4}},
        {"the last count line holds more than the channel count",
         Wsp(" 1/ 2/2015 01:02:03", {1, 2, 3, 4, 5}).replace("0 4\r\n", "0 3\r\n"),
         {1, 2, 3, 4},
         EncodeDate(2015, 1, 2) + EncodeTime(1, 2, 3, 0),
         0,
         {0, 0, 0}},
        {"MCA coefficients without a unit that would put the last channel above 100 MeV are keV",
         Wsp("12/31/2014", eight, {"$MCA_CAL:", "2", "10 300"}),
         eight,
         EncodeDate(2014, 12, 31),
         1,
         {10, 300, 0}},
        {"a time with a fraction of a second",
         Wsp("03/15/2012 13:41:07.5", eight),
         eight,
         EncodeDate(2012, 3, 15) + EncodeTime(13, 41, 7, 500),
         0,
         {0, 0, 0}},
        {"a time on a 12-hour clock",
         Wsp("03/15/2012 3:12:28 PM", eight),
         eight,
         EncodeDate(2012, 3, 15) + EncodeTime(15, 12, 28, 0),
         0,
         {0, 0, 0}},
        {"12 AM is the hour after midnight",
         Wsp("03/15/2012 12:05:00 am", eight),
         eight,
         EncodeDate(2012, 3, 15) + EncodeTime(0, 5, 0, 0),
         0,
         {0, 0, 0}},
        {"a damaged time keeps the date",
         Wsp("03/15/2012 25:61:00", eight),
         eight,
         EncodeDate(2012, 3, 15),
         0,
         {0, 0, 0}},
        {"a date line that is no date leaves the start unanswered",
         Wsp("2015-01-02 01:02:03 UTC", {5, 6}),
         {5, 6},
         std::nullopt,
         0,
         {0, 0, 0}},
        {"the last of repeated markers counts",
         Wsp("03/15/2012", {1},
             {"$MEAS_TIM:", "10.5 11.5", "$ENER_DATA:", "2", "0 0", "1 1", "$ENER_DATA:", "2", "0 5", "1 7"}),
         {1},
         EncodeDate(2012, 3, 15),
         1,
         {5, 2, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = Load(c.text);
        EXPECT_EQ(r->Reader->GetSpectrumType(), stWSP);
        EXPECT_EQ(r->Counts, c.counts);
        // The start value of -1 must survive a refused answer: for a case without a start the
        // comparison below expects it unchanged.
        TDateTime t = -1;
        EXPECT_EQ(r->Reader->GetDateTime("MeasBegin", t), c.begin.has_value());
        EXPECT_NEAR(t, c.begin.value_or(-1), 1e-8);
        double live = 0, real = 0;
        EXPECT_TRUE(r->Reader->GetFloat("livetime", live));
        EXPECT_TRUE(r->Reader->GetFloat("realtime", real));
        // The builder writes the marker once, so a second one can only come from the tail, whose
        // times 10.5 and 11.5 must then win.
        const bool repeated = c.text.count("$MEAS_TIM:") == 2;
        EXPECT_EQ(live, repeated ? 10.5 : 3600);
        EXPECT_EQ(real, repeated ? 11.5 : 3650);
        // The file's scale, over the channel index from 0, once turned back from the spectrum's
        // channel numbers.
        const TClEnRec file = ModelRecordToFile(r->Energy.ClEnRec());
        EXPECT_EQ(file.LowPow, c.lowPow);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(file.LowCoeff[k], c.coeff[k], 1e-9) << k;
        QString name;
        EXPECT_TRUE(r->Reader->GetString("shifer", name));
        // The name is that of the file without its extension, not the "Sample 12" written under
        // "$SPEC_ID:".
        EXPECT_EQ(name, "s");
    }
}

// Files whose energy scale is only the straight line of "$ENER_FIT:" (offset and slope over the
// channel index) take it; where they also hold an energy table, the answer No to converting the
// spectrum keeps that line, Yes the table's straight scale through zero.
TEST(WSPSpectraReader, EnergyFitIsTheScaleOfFilesWithoutCoefficients)
{
    // The counts vary from channel to channel, between 500 and 584, so that counts left as they
    // were can be told from counts moved to another scale.
    std::vector<std::uint32_t> atomtex(1024);
    for (std::size_t i = 0; i < atomtex.size(); ++i)
        atomtex[i] = static_cast<std::uint32_t>(500 + 7 * (i % 13));
    const std::vector<std::uint32_t> eight = {10, 20, 30, 40, 50, 60, 70, 80};
    // The straight scale runs through zero and the table's last row: 3173.6529 keV at index 1023,
    // or 3.1023 keV per channel.
    const double bentSlope = (3.0 * 1023 + 1e-4 * 1023 * 1023) / 1023; // the table's last row
    const struct
    {
        const char* name;
        std::vector<std::byte> bytes;
        std::optional<TMsgButton> answer; // to the question of converting; none: no question
        double slope;                     // keV per channel index; 0: no calibration
        double offset;                    // keV
        // In the last two cases the fit comes first in the file and still gives way to the
        // coefficients or points after it. The points 0 3 and 7 10 have the fit's own slope of 1,
        // so only the offset of 3 shows which was used.
        bool converted;
    } cases[] = {
        {"Atomtex, UTF-16 with a byte-order mark, the conversion refused", Utf16WithBom(AtomtexSpe(atomtex)), mbNo,
         3.105572, 0, false},
        {"Atomtex, the conversion accepted", Utf16WithBom(AtomtexSpe(atomtex)), mbYes, bentSlope, 0, true},
        {"Kromek, energy = channel index", AnsiBytes(Wsp("03/15/2012", eight, {"$ENER_FIT:", "0 1"})), std::nullopt,
         1, 0, false},
        {"an offset", AnsiBytes(Wsp("03/15/2012", eight, {"$ENER_FIT:", "-2.5 0.75 1.0"})), std::nullopt, 0.75, -2.5,
         false},
        {"0 0 is none", AnsiBytes(Wsp("03/15/2012", eight, {"$ENER_FIT:", "0.000000 0.000000"})), std::nullopt, 0, 0,
         false},
        {"coefficients before the fit",
         AnsiBytes(Wsp("03/15/2012", eight, {"$ENER_FIT:", "0 1", "$MCA_CAL:", "2", "0.5 2 keV"})), std::nullopt, 2,
         0.5, false},
        {"points before the fit",
         AnsiBytes(Wsp("03/15/2012", eight, {"$ENER_FIT:", "0 1", "$ENER_DATA:", "2", "0 3", "7 10"})),
         std::nullopt, 1, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMessageRecorder recorder;
        // An answer is set only where the question is expected; the number of messages then shows
        // whether it was asked.
        if (c.answer)
            recorder.Answer(*c.answer);
        const auto r = LoadBytes(c.bytes, "s.spe");
        EXPECT_EQ(recorder.Messages().size(), c.answer ? 1u : 0u) << recorder.Texts().join(u'\n').toStdString();
        // Without a calibration there is no scale to compare, whether the record is empty or has a
        // zero slope.
        if (c.slope == 0) {
            EXPECT_TRUE(r->Energy.Empty() || ModelRecordToFile(r->Energy.ClEnRec()).LowCoeff[1] == 0);
            continue;
        }
        // Energies at indexes of the file (the spectrum's channels from 1).
        for (const int index : {0, 1, 5, static_cast<int>(r->Counts.size()) - 1})
            EXPECT_NEAR(ChannelToEnergy(&r->Energy, index + 1), c.offset + c.slope * index, 1e-6) << index;
        // The cast is to a reference, so a reader of another class throws and fails the test
        // instead of giving a null pointer.
        EXPECT_EQ(dynamic_cast<const TWSPSpectraReader&>(*r->Reader).Linearized(), c.converted);
        // Only the 1024-channel files are compared here, and only when not converted, since
        // conversion moves counts between channels.
        if (!c.converted && r->Counts.size() == atomtex.size()) {
            EXPECT_EQ(r->Counts, atomtex);
        }
    }

    // Through the spectrum model, as a program opens the file: every energy from the fit.
    QTemporaryDir dir;
    // No recorder exists at this point, so the question of converting gets the answer No and the
    // fit's line stays.
    const QString path = vendorfiles::WriteFile(dir, "atomtex.spe", Utf16WithBom(AtomtexSpe(atomtex)));
    const std::unique_ptr<TSpectrum> spectrum =
        TSpectrum::Load(TReaderManager::GetSpectraReader(path).get(), nullptr, path);
    // Channel 1001 is index 1000, which the fit puts at 3105.572 keV; the table's own row there
    // says 3100 keV, so the tolerance separates the two.
    EXPECT_NEAR(ChannelToEnergy(&spectrum->EnCLbr(), 1001), 3105.572, 1e-6);
    EXPECT_DOUBLE_EQ(spectrum->LiveTime(), 600);
    EXPECT_DOUBLE_EQ(spectrum->RealTime(), 612);
    EXPECT_EQ(spectrum->Shifr(), "atomtex");
}

// A flaw in the date, the time or the unit costs only that item: the counts must arrive complete,
// with one warning that names the line and the file, or with none where the value is readable.
TEST(WSPSpectraReader, WhatCannotBeReadIsReportedAndTheRestKept)
{
    const std::vector<std::uint32_t> eight = {10, 20, 30, 40, 50, 60, 70, 80};
    const struct
    {
        const char* name;
        QString text;
        const char* warning; // nullptr: none
    } cases[] = {
        {"damaged time", Wsp("03/15/2012 1O:22:05", eight), "The start time \"1O:22:05\" in line 6"},
        {"no date", Wsp("2015-01-02 01:02:03 UTC", eight), "The start \"2015-01-02 01:02:03 UTC\" in line 6"},
        {"MCA coefficients without a unit, read in keV",
         Wsp("03/15/2012 10:22:05", eight, {"$MCA_CAL:", "2", "10 300"}), "in line 15"},
        {"MCA coefficients without a unit, read in MeV",
         Wsp("03/15/2012 10:22:05", eight, {"$MCA_CAL:", "2", "0 0.5"}), nullptr},
        {"a time of midnight not written", Wsp("03/15/2012", eight), nullptr},
        {"a time with a fraction of a second", Wsp("03/15/2012 13:41:07.0", eight), nullptr},
        {"a time on a 12-hour clock", Wsp("03/15/2012 3:12:28 PM", eight), nullptr},
        {"13 PM is no time", Wsp("03/15/2012 13:12:28 PM", eight), "The start time \"13:12:28 PM\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMessageRecorder recorder;
        const auto r = Load(c.text);
        EXPECT_EQ(r->Counts, eight);
        if (!c.warning) {
            EXPECT_TRUE(recorder.Messages().empty());
            continue;
        }
        // ASSERT stops the test here, as the checks after it index the first message.
        ASSERT_EQ(recorder.Messages().size(), 1u);
        EXPECT_EQ(recorder.Messages()[0].Kind, TMsgKind::Warning);
        EXPECT_TRUE(recorder.Messages()[0].Text.contains(QString::fromUtf8(c.warning)))
            << recorder.Messages()[0].Text.toStdString();
        EXPECT_TRUE(recorder.Messages()[0].Text.contains("s.wsp"))
            << recorder.Messages()[0].Text.toStdString();
    }
}

TEST(WSPSpectraReader, ConversionQuestionAskedAtLoadDecidesCountsAndCalibrationTogether)
{
    // 100 channels, an identity table of 2 keV per channel, a file calibration of 3 keV per channel.
    std::vector<std::uint32_t> counts(100);
    // Counts of 1000 to 1099 are all different, so a shift by even one channel would show.
    std::iota(counts.begin(), counts.end(), 1000u);
    const QString text =
        Wsp("03/15/2012", counts,
            QStringList{"$ENER_DATA:", "2", "0 0", "99 297"} + Table(100, [](int ch) { return 2.0 * ch; }));

    {
        SCOPED_TRACE("No keeps the file's calibration and counts");
        TMessageRecorder recorder;
        recorder.Answer(mbNo);
        const auto r = Load(text);
        ASSERT_EQ(recorder.Messages().size(), 1u);
        EXPECT_EQ(recorder.Messages()[0].Caption, "Confirm");
        EXPECT_EQ(recorder.Messages()[0].Text, "Convert spectrum energy calibration?");
        EXPECT_EQ(recorder.Messages()[0].Buttons, mbYesNo);
        EXPECT_EQ(r->Counts, counts);
        // The slope is the same whether channels are numbered from 0 or from 1, so the record
        // needs no turning back here.
        EXPECT_NEAR(r->Energy.ClEnRec().LowCoeff[1], 3, 1e-9);
    }
    {
        // No recorder is set up in this block, so nothing supplies an answer.
        SCOPED_TRACE("without a user the answer is No");
        const auto r = Load(text);
        EXPECT_EQ(r->Counts, counts);
    }
    {
        SCOPED_TRACE("Yes: the table's scale, the counts on it, whichever is asked first");
        TMessageRecorder recorder;
        recorder.Answer(mbYes);
        const auto r = Load(text);
        // Counts and calibration are both asked for during the load, yet the question comes once,
        // as one answer serves both.
        EXPECT_EQ(recorder.Messages().size(), 1u);
        // Through zero at the file's index 0, the spectrum's channel 1.
        EXPECT_EQ(r->Energy.ClEnRec().LowPow, 1);
        EXPECT_DOUBLE_EQ(ChannelToEnergy(&r->Energy, 1), 0);
        EXPECT_DOUBLE_EQ(r->Energy.ClEnRec().LowCoeff[1], 2);
        EXPECT_EQ(r->Energy.ClBeg(), 1);
        EXPECT_EQ(r->Energy.ClEnd(), 100);
        // Channel edges fall on the old ones: the counts stay, but for the channels at the ends
        // that have no edge inside the table.
        for (std::size_t j = 0; j < counts.size(); ++j)
            EXPECT_EQ(r->Counts[j], j >= 1 && j <= 97 ? counts[j] : 0u) << j;
        // The second round asks in the opposite order, calibration before counts, and must give
        // the same result as the first.
        TClEnergy again;
        r->Reader->ReadEnergyCalibration(again);
        std::vector<std::uint32_t> buffer(MaxChannels);
        ASSERT_EQ(r->Reader->GetData(buffer), 100);
        EXPECT_TRUE(std::equal(r->Counts.begin(), r->Counts.end(), buffer.begin()));
        EXPECT_TRUE(again.IsEqual(r->Energy));
    }
}

TEST(WSPSpectraReader, ConversionMovesAPeakToItsEnergyOnTheStraightScale)
{
    // A table that bends (E = ch + 0.005 ch^2 keV) and a peak at channel 80 (112 keV).
    constexpr int n = 100;
    std::vector<std::uint32_t> counts(n, 100);
    // A Gaussian peak on a flat background of 100, cut off four channels to each side, where it
    // has fallen to about 2 percent of its height.
    for (int ch = 76; ch <= 84; ++ch)
        counts[ch] += static_cast<std::uint32_t>(5000 * std::exp(-0.5 * (ch - 80) * (ch - 80) / 2.0));
    const auto bend = [](int ch) { return ch + 0.005 * ch * ch; };
    TMessageRecorder recorder;
    recorder.Answer(mbYes);
    const auto r = Load(Wsp("03/15/2012", counts, Table(n, bend)));
    // The slope is 148.005 / 99 = 1.495 keV per channel, so the peak at 112 keV belongs near index
    // 75. Left at index 80 it would read 119.6 keV, outside the tolerance of two channels, or 2.99
    // keV.
    const double slope = r->Energy.ClEnRec().LowCoeff[1]; // keV per channel
    EXPECT_NEAR(slope, bend(n - 1) / (n - 1), 1e-12);     // the last rows are not smoothed
    const auto peak = std::max_element(r->Counts.begin(), r->Counts.end()) - r->Counts.begin();
    EXPECT_NEAR(slope * static_cast<double>(peak), bend(80), 2 * slope);
    // The counts are moved, not made: what lies inside the converted range is kept.
    const double before = std::accumulate(counts.begin() + 1, counts.end() - 1, 0.0);
    const double after = std::accumulate(r->Counts.begin(), r->Counts.end(), 0.0);
    EXPECT_LT(after, before);
    EXPECT_GT(after, 0.9 * before);
}

// A table that is too short is reported without a question. One that falls is found out only after
// the user has agreed to convert, and one that equals the file's scale changes nothing and needs
// no warning. In each case the counts stay and the spectrum does not count as converted.
TEST(WSPSpectraReader, TablesThatCannotConvertLeaveTheFileAsItIs)
{
    std::vector<std::uint32_t> counts(60, 7);
    struct TCase
    {
        const char* name;
        QStringList tail;
        std::size_t questions;
        const char* warning;
    };
    // In the last case the points 0 0 and 59 118 give 2 keV per channel, exactly the table's
    // slope.
    const TCase cases[] = {
        {"table shorter than the spectrum", Table(59, [](int ch) { return 2.0 * ch; }), 0, "59 rows"},
        {"falling table", Table(60, [](int ch) { return -2.0 * ch; }), 1, "does not rise"},
        {"table already on the file's straight scale through zero",
         QStringList{"$ENER_DATA:", "2", "0 0", "59 118"} + Table(60, [](int ch) { return 2.0 * ch; }), 1,
         nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TMessageRecorder recorder;
        if (c.questions > 0)
            recorder.Answer(mbYes);
        const auto r = Load(Wsp("03/15/2012", counts, c.tail));
        EXPECT_EQ(r->Counts, counts);
        const auto& m = recorder.Messages();
        // The warning adds one message to the questions and comes after them, which is why the
        // last message is the one searched.
        ASSERT_EQ(m.size(), c.questions + (c.warning ? 1 : 0));
        if (c.warning) {
            EXPECT_TRUE(m.back().Text.contains(c.warning)) << m.back().Text.toStdString();
        }
        EXPECT_FALSE(dynamic_cast<const TWSPSpectraReader&>(*r->Reader).Linearized());
    }
}

TEST(WSPSpectraReader, MovingAverageAndTableLookUp)
{
    // A half-width of 25 makes a window of 2 x 25 + 1 = 51 values, one more than there are here.
    std::vector<double> few(50, 1.0);
    few[10] = 51;
    const std::vector<double> kept = few;
    TWSPSpectraReader::SmoothMovingAverage(25, few);
    EXPECT_EQ(few, kept); // fewer than 51 values are not smoothed

    // With 53 values the full window fits only around indexes 25, 26 and 27. Each of these windows
    // holds the single 51, so each average is 51 / 51 = 1. Averages must be taken from the
    // original values: with index 25 already replaced by 1, index 26 would come to 52 / 51. The
    // ends keep their values.
    std::vector<double> v(53, 0);
    v[26] = 51;
    TWSPSpectraReader::SmoothMovingAverage(25, v);
    EXPECT_DOUBLE_EQ(v[25], 1);
    EXPECT_DOUBLE_EQ(v[26], 1);
    EXPECT_DOUBLE_EQ(v[27], 1);
    EXPECT_DOUBLE_EQ(v[0], 0);
    EXPECT_DOUBLE_EQ(v[52], 0);

    // Energy 5 lies halfway between rows 0 and 1, giving 0.5; energy 25 lies between rows 2 and 3,
    // giving 2 + 15 / 30 = 2.5. The two equal rows of 10 must not disturb the interpolation. A
    // match needs a row strictly above the energy, so the table's last value, 40, gives 0.
    const std::vector<double> x = {0, 1, 2, 3}, y = {0, 10, 10, 40};
    EXPECT_DOUBLE_EQ(TWSPSpectraReader::EnergyToTableChannel(x, y, 5), 0.5);
    EXPECT_DOUBLE_EQ(TWSPSpectraReader::EnergyToTableChannel(x, y, 25), 2.5);
    EXPECT_DOUBLE_EQ(TWSPSpectraReader::EnergyToTableChannel(x, y, 40), 0); // no row above
}

// Counts that are not counts and calibrations that cannot serve the spectrum are a damaged file too:
// refused naming the line or the fault, never shown as if real.
TEST(WSPSpectraReader, RefusesFilesItCannotReadNamingTheLine)
{
    const std::vector<std::uint32_t> two = {1, 2};
    const std::vector<std::uint32_t> sixteen(16, 3);
    const QString counts = Wsp("03/15/2012", sixteen);
    const auto withCal = [&](const char* coefficients) {
        return Wsp("03/15/2012", sixteen, {"$MCA_CAL:", "2", coefficients});
    };
    const std::pair<QString, const char*> cases[] = {
        {Lines({"$DATE_MEA:", "03/15/2012", "$DATA:", "0 1", "5"}), "$MEAS_TIM:"},
        {Wsp("03/15/2012", two).replace("   3600    3650", "1h 2h"), "line 8"},
        {Wsp("03/15/2012", two).replace("0 1\r\n", "0 2\r\n"), "counts end after 2 of 3"},
        {Wsp("03/15/2012", two).replace("0 1\r\n", "0 39999\r\n"), "40000 channels"},
        {Wsp("03/15/2012", two).replace("0 1\r\n", "0 two\r\n"), "line 10"},
        {Wsp("03/15/2012", two).replace("0 1\r\n", "2 1\r\n"), "lies before the first"},
        {Wsp("03/15/2012", two, {"$ROI:", "0"}).replace("0 1\r\n", "0 2\r\n"), "line 12: the counts end"},
        {Wsp("03/15/2012", two, {"$ENER_DATA:", "3", "0 0", "1 1"}), "line 16"},
        {Wsp("03/15/2012", two, {"$ENER_TABLE:", "2", "0 0", "1 one"}), "line 15"},
        {Wsp("03/15/2012", two)
             .replace("$DATE_MEA:\r\n03/15/2012\r\n$MEAS_TIM:\r\n   3600    3650\r\n", "")
             .append("$MEAS_TIM:\r\n$DATE_MEA:"),
         "the file ends"},
        {QString(counts).replace("\r\n3 3 3 3 3\r\n", "\r\n3 abc 3 3 3\r\n"), "line 11: the count \"abc\""},
        {QString(counts).replace("\r\n3 3 3 3 3\r\n", "\r\n3 1e20 3 3 3\r\n"), "line 11: the count \"1e20\""},
        {QString(counts).replace("\r\n3 3 3 3 3\r\n", "\r\n3 4294967296 3 3 3\r\n"),
         "line 11: the count \"4294967296\""},
        {QString(counts).replace("\r\n3 3 3 3 3\r\n", "\r\n3 -1 3 3 3\r\n"), "line 11: the count \"-1\""},
        {withCal("0 1e-32 keV"), "its energies do not rise from channel 0 to channel 1"},
        {withCal("100 -0.5 keV"), "its energies do not rise from channel 0 to channel 1"},
        {withCal("0 10 MeV"), "outside -100 keV ... 100 MeV"},
        {withCal("nan 0.5 keV"), "line 17: the calibration coefficient \"nan\""},
        {withCal("0 abc keV"), "line 17: the calibration coefficient \"abc\""},
        {Wsp("03/15/2012", sixteen, {"$ENER_FIT:", "0 nan"}), "line 16: the energy fit slope \"nan\""},
        {Wsp("03/15/2012", sixteen, {"$ENER_FIT:", "0"}), "line 16: the energy fit has no slope"},
        {Wsp("03/15/2012", sixteen, {"$ENER_FIT:", "12 -3"}), "its energies do not rise from channel 0 to channel 1"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(message);
        QTemporaryDir dir;
        const QString path = vendorfiles::WriteText(dir, "bad.wsp", text);
        try {
            // The refusal must come from obtaining the reader itself, before counts or a
            // calibration are asked for.
            TReaderManager::GetSpectraReader(path);
            ADD_FAILURE() << "the file was taken";
        } catch (const ESpectraReaderError& e) {
            // The message has to carry the full path as well as the reason, so that the damaged
            // file can be found.
            EXPECT_TRUE(e.Message().contains(path)) << e.what();
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(message))) << e.what();
        }
    }
}

} // namespace
