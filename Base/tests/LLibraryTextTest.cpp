/*
 * Checks the text form of a library in both directions: the column layouts, files on disk, the
 * checked loaders that leave out nuclides with unknown units, and the import of a fixed-column
 * file. Text is encoded in the ANSI code page before it is parsed, whereas the import file is
 * UTF-16. Two layouts exist: from version 1.5 a line has an energy uncertainty as second column,
 * and below that it has none. The reader takes the layout from the header or, without one, from
 * the first line that begins with a digit. Writing rounds, so comparisons after a round trip use
 * the precision of the columns.
 */
#include "LLibrary.h"
#include "LLibraryUnits.h"

#include "TestFiles.h"
#include "TestLibraries.h"
#include "TextCodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using testfiles::ReadBytes;
using testfiles::WriteBytes;

// Takes the same route as a file's content, from encoded bytes, but without a file. Characters
// must exist in the ANSI code page to arrive unchanged.
std::unique_ptr<TLibrary> ParseText(const QString& text)
{
    auto lib = std::make_unique<TLibrary>();
    lib->ReadLibraryText(TTextCodec::DefaultAnsi().Encode(text));
    return lib;
}

// Equality within the precision of the library text: half-lives to two decimals or two
// significant digits, energies to three decimals, the other numbers to three significant digits.
void ExpectSameWithinWrittenPrecision(const TLibrary& written, const TLibrary& read)
{
    // Rounding to three significant digits changes a number by at most half a unit of the third
    // digit, which is 0.5 percent in the worst case, near 1.00. The small constant lets zero equal
    // zero in spite of floating-point noise.
    const auto near3 = [](double a, double b) { return std::fabs(a - b) <= 5e-3 * std::fabs(a) + 1e-12; };
    // A failed ASSERT leaves this helper but not the calling test, which goes on with its next
    // statement.
    ASSERT_EQ(read.NuclideNames(), written.NuclideNames());
    for (int i = 0; i < written.NucCount(); ++i) {
        const TLibNuclide& w = *written.GetNuclideByIdx(i);
        const TLibNuclide& r = *read.GetNuclideByIdx(i);
        SCOPED_TRACE(w.Name().toStdString());
        EXPECT_EQ(r.HLUnit, w.HLUnit);
        // Inside this range half-lives are written with two decimals, so half of 0.01 is allowed.
        // Outside it two significant digits remain: 4.468E9 is written as 4.5E+09, an error of 0.7
        // percent, well within the 5 percent allowed.
        if (w.HalfLife >= 0.1 && w.HalfLife <= 9999)
            EXPECT_NEAR(r.HalfLife, w.HalfLife, 0.005);
        else
            EXPECT_NEAR(r.HalfLife, w.HalfLife, 0.05 * std::fabs(w.HalfLife));
        EXPECT_NEAR(r.Gamma, w.Gamma, 0.0005);
        EXPECT_EQ(r.NucType, w.NucType);
        ASSERT_EQ(r.LineCount(), w.LineCount());
        for (int k = 0; k < w.LineCount(); ++k) {
            const TNuclideLine& wl = w.GetNucLine(k);
            const TNuclideLine& rl = r.GetNucLine(k);
            EXPECT_NEAR(rl.Energy, wl.Energy, 0.0005);
            EXPECT_TRUE(near3(rl.dEnergy, wl.dEnergy)) << rl.dEnergy << " vs " << wl.dEnergy;
            EXPECT_TRUE(near3(rl.LibYeld, wl.LibYeld)) << rl.LibYeld << " vs " << wl.LibYeld;
            EXPECT_TRUE(near3(rl.dLibYeld, wl.dLibYeld)) << rl.dLibYeld << " vs " << wl.dLibYeld;
            EXPECT_EQ(rl.Treat, wl.Treat);
            EXPECT_EQ(rl.LineType, wl.LineType);
            // Reading numbers the lines from 0 in the order of the text, whatever numbers the
            // written lines had.
            EXPECT_EQ(rl.LineIndex, k);
        }
    }
}

TEST(LLibraryText, NuclideAndLineColumns)
{
    const auto lib = testlib::BuildCalibrationLibrary();
    const TLibNuclide& cs = *lib->GetNuclide("Cs-137");
    EXPECT_EQ(cs.HeaderAsString(), "Cs-137     30.08   (year) [N]");
    // The columns are energy, its uncertainty, intensity and its uncertainty, followed by a letter
    // for types other than gamma. The old layout below drops the second column, so the same
    // numbers mean different things to a reader that assumes the wrong version.
    EXPECT_EQ(cs.GetNucLine(0).AsString(), "   31.817     0.001      1.99      0.04 X");
    EXPECT_EQ(cs.GetNucLine(2).AsString(), "  661.657     0.003     85.1       0.2");
    EXPECT_EQ(cs.GetNucLine(2).AsStringOld(), "  661.657   85.1         0.2");
    EXPECT_EQ(lib->GetNuclide("Na-22")->GetNucLine(0).AsString(), "  511.000       0          181     0.2 A");

    TLibNuclide gamma(QStringLiteral("Xe-133"), 5.2475, THalfLifeType::hlDay, 81.0, TNucType());
    gamma.AddLine(std::make_unique<TNuclideLine>(80.997, 0.0, 0.0, 4.0, 0.0, false, TLineType::lnGamma));
    // The half-life 5.2475 is rounded to 5.25, and the nuclide's gamma value follows the unit. The
    // n at the end of the line stands for Treat being false; a gamma line has no type letter.
    EXPECT_EQ(gamma.AsString(),
              "Xe-133      5.25   (day)   81.0\r\n   80.997       0          0         4 n");
    TLibNuclide longLived(QStringLiteral("U-238"), 4.468e9, THalfLifeType::hlYear, 0, TNucType());
    // The unit begins after 19 characters here as in the lines above, and 4.5E+09 fills its field
    // completely, so no space separates it from the bracket. A nuclide without lines still ends
    // with a line break.
    EXPECT_EQ(longLived.AsString(), "U-238       4.5E+09(year)\r\n");
}

TEST(LLibraryText, WrittenLibraryReadsBackWithinWrittenPrecision)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("calibration.lib");
    const auto written = testlib::WriteCalibrationLibrary(path);

    const QByteArray bytes = ReadBytes(path);
    EXPECT_TRUE(bytes.startsWith("<NIVO Nuclide library Version=1.5>\r\nAm-241    432.6    (year) [N]\r\n"));
    // Line breaks separate lines in the file and do not close the last one.
    EXPECT_FALSE(bytes.endsWith("\r\n"));

    const auto read = TLibrary::Load(path, TLibraryType::ltLib);
    // The name comes from the file name without its suffix; the library written here was called
    // "Calibration".
    EXPECT_EQ(read->Name, "calibration");
    EXPECT_EQ(read->FileName(), path);
    EXPECT_DOUBLE_EQ(read->Version, 1.5);
    EXPECT_TRUE(read->Changes.IsEmpty());
    ExpectSameWithinWrittenPrecision(*written, *read);
    // Written again, the text is the same.
    EXPECT_EQ(read->AsBytes(), bytes);
}

TEST(LLibraryText, EveryHalfLifeUnitWordReadsBack)
{
    TLibrary lib;
    // The array runs parallel to the nuclides: the k-th nuclide gets the k-th unit, and the loop
    // after reading depends on that order. The stable marker is not among them.
    const THalfLifeType units[] = {
        THalfLifeType::hlSecond,  THalfLifeType::hlMinute,  THalfLifeType::hlHour,
        THalfLifeType::hlDay,     THalfLifeType::hlYear,    THalfLifeType::hlMSecond,
        THalfLifeType::hlUSecond, THalfLifeType::hlNSecond, THalfLifeType::hlPSecond};
    int i = 0;
    for (THalfLifeType unit : units)
        lib.AddNuclide(
            std::make_unique<TLibNuclide>(QStringLiteral("X-%1").arg(++i), 2.5, unit, 0.0, TNucType()));
    const auto read = ParseText(lib.AsString());
    ASSERT_EQ(read->NucCount(), lib.NucCount());
    for (int k = 0; k < lib.NucCount(); ++k) {
        EXPECT_EQ(read->GetNuclideByIdx(k)->HLUnit, units[k]) << k;
        EXPECT_DOUBLE_EQ(read->GetNuclideByIdx(k)->HalfLifeInSeconds(),
                         lib.GetNuclideByIdx(k)->HalfLifeInSeconds());
    }

    // Unit words of other writers, Russian ones included.
    struct Case
    {
        const char16_t* Word;
        THalfLifeType Unit;
    };
    // HalfLifeUnitFromText gives a unit even for an empty word, namely seconds.
    // HalfLifeUnitFromWord, tested below, can instead answer that there is none.
    const Case words[] = {{u"лет", THalfLifeType::hlYear},      {u"Years", THalfLifeType::hlYear},
                          {u"сут", THalfLifeType::hlDay},       {u"час", THalfLifeType::hlHour},
                          {u"мин", THalfLifeType::hlMinute},    {u"мсек", THalfLifeType::hlMSecond},
                          {u"мксек", THalfLifeType::hlUSecond}, {u"нсек", THalfLifeType::hlNSecond},
                          {u"MSEC", THalfLifeType::hlMSecond},  {u"s", THalfLifeType::hlSecond},
                          {u"", THalfLifeType::hlSecond}};
    for (const Case& c : words)
        EXPECT_EQ(HalfLifeUnitFromText(QString::fromUtf16(c.Word)), c.Unit)
            << QString::fromUtf16(c.Word).toStdString();
}

// The usual spellings of other libraries' units, in any case and with or without brackets; a word
// that names no time unit is none, and a nuclide line with it is reported with its number.
TEST(LLibraryText, UsualUnitSpellingsReadAndUnknownOnesAreReported)
{
    // An empty optional marks a word that names no unit. Case does not matter even where it could
    // suggest another meaning: "M" is the minute and "MS" the millisecond.
    const struct
    {
        const char16_t* Word;
        std::optional<THalfLifeType> Unit;
    } cases[] = {
        {u"y", hlYear},      {u"(Y)", hlYear},    {u"yr", hlYear},       {u"[a]", hlYear},   {u"d", hlDay},
        {u"(D)", hlDay},     {u"h", hlHour},      {u"H", hlHour},        {u"m", hlMinute},   {u"min", hlMinute},
        {u"(M)", hlMinute},  {u"s", hlSecond},    {u"(S)", hlSecond},    {u"ms", hlMSecond}, {u"MS", hlMSecond},
        {u"us", hlUSecond},  {u"µs", hlUSecond},  {u"(us)", hlUSecond},  {u"ns", hlNSecond}, {u"sec", hlSecond},
        {u"fortnight", {}},  {u"kg", {}},         {u"(x)", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HalfLifeUnitFromWord(QString::fromUtf16(c.Word)), c.Unit) << QString::fromUtf16(c.Word).toStdString();

    const QString text = QStringLiteral("<NIVO Nuclide library Version=1.5>\r\n"
                                        "Cs-137     30.08   (y)\r\n"
                                        "  661.657    0.003    85.1        0.2\r\n"
                                        "Xx-1       2.5     (fortnights)\r\n"
                                        "  100.0      0.003    50          1\r\n");
    const auto lib = ParseText(text);
    // Plain reading keeps the nuclide with the unknown unit; the problem shows up only in the
    // warnings. The checked loaders tested below drop such a nuclide.
    ASSERT_EQ(lib->NucCount(), 2);
    EXPECT_EQ(lib->GetNuclide("Cs-137")->HLUnit, hlYear);
    // The tolerance is one day for each year of half-life, so the test accepts the year as 365 or
    // as 365.25 days but not a mistaken unit.
    EXPECT_NEAR(lib->GetNuclide("Cs-137")->HalfLifeInSeconds(), 30.08 * 365.25 * 86400, 30.08 * 86400);
    const QStringList warnings = LibraryTextWarnings(TTextCodec::DefaultAnsi().Encode(text));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith("line 4:")) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains("fortnights")) << warnings[0].toStdString();
}

// A library reaches a calculation from its file or from a library stream (the spectrum program's
// text): either road leaves out every nuclide of an unknown unit with all its lines named, and
// keeps the others whole.
TEST(LLibraryText, BothCheckedRoadsLeaveOutANuclideOfAnUnknownUnitWithEveryLine)
{
    const QByteArray text = TTextCodec::DefaultAnsi().Encode(QStringLiteral(
        "<NIVO Nuclide library Version=1.5>\r\n"
        "Cs-137     30.08   (y)\r\n"
        "  661.657    0.003    85.1        0.2\r\n"
        "Eu-152     13.52   (yz)\r\n"
        "  121.782    0.003    28.5        0.2\r\n"
        "  344.279    0.003    26.6        0.2\r\n"
        " 1408.006    0.003    21.0        0.2\r\n"
        "Co-60      5.27    (y)\r\n"
        " 1173.228    0.003    99.85       0.03\r\n"
        " 1332.492    0.004    99.98       0.01\r\n"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("unknown.lib"));
    WriteBytes(file, text);
    TMemoryStream stream;
    // Builds the library stream by hand: version, length in bytes, then the text. The length has
    // to count the encoded bytes, not characters.
    stream.WriteDouble(1.5);
    stream.WriteInt32(std::int32_t(text.size()));
    stream.Write(text.constData(), std::size_t(text.size()));
    stream.WriteInt32(7); // what follows the library in a stream stays unread
    stream.Seek(0);

    // Both loaders are called through the same signature so that the checks below apply equally.
    // The stream is consumed by its single call, so a second pass over this table would need a
    // rewind first.
    const struct
    {
        const char* Road;
        std::function<TCheckedLibrary()> Load;
    } roads[] = {
        {"file", [&] { return LoadCheckedLibrary(file); }},
        {"stream", [&] { return ReadCheckedLibrary(stream); }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.Road);
        const TCheckedLibrary checked = road.Load();
        EXPECT_EQ(checked.Library->NuclideNames(), (QStringList{"Cs-137", "Co-60"}));
        EXPECT_EQ(checked.Library->GetNuclide("Co-60")->LineCount(), 2);
        EXPECT_EQ(checked.LeftOutNuclides, QStringList{"Eu-152"});
        // There is one message per nuclide, not per line: it holds the line number of the nuclide,
        // the unit word and the energies of its three lines.
        ASSERT_EQ(checked.LeftOut.size(), 1);
        for (const char* part : {"line 4:", "\"yz\"", "121.782 keV", "344.279 keV", "1408.006 keV"})
            EXPECT_TRUE(checked.LeftOut[0].contains(QLatin1String(part))) << part << ": " << checked.LeftOut[0].toStdString();
    }
    // The stream reader must stop exactly at the stored text length; reading one byte further or
    // less would spoil the number that follows.
    EXPECT_EQ(stream.ReadInt32(), 7);
}

TEST(LLibraryText, OldLayoutWithoutHeader)
{
    const auto lib = ParseText(QStringLiteral("Cs-137     30.08   (year)\r\n"
                                              "  661.657    85.1        0.2\r\n"
                                              "Co-60       5.27   (year)\r\n"
                                              " 1173.228   99.9        0.03\r\n"
                                              " 1332.492  100          0.0006 n x\r\n"));
    // Three numbers on the first line that starts with a digit select the old layout. The energy
    // uncertainty is missing there and is read as 0, while 85.1 and 0.2 become intensity and
    // uncertainty.
    EXPECT_DOUBLE_EQ(lib->Version, 1.0);
    ASSERT_EQ(lib->NuclideNames(), (QStringList{"Cs-137", "Co-60"}));
    const TNuclideLine& cs = lib->GetNuclide("Cs-137")->GetNucLine(0);
    EXPECT_EQ(cs.Energy, 661.657);
    EXPECT_EQ(cs.dEnergy, 0);
    EXPECT_EQ(cs.LibYeld, 85.1);
    EXPECT_EQ(cs.dLibYeld, 0.2);
    const TNuclideLine& co = lib->GetNuclide("Co-60")->GetNucLine(1);
    // The letters after the numbers are read in lower case too: n switches Treat off and x makes
    // the line an X-ray line.
    EXPECT_FALSE(co.Treat);
    EXPECT_EQ(co.LineType, TLineType::lnXRay);
    EXPECT_EQ(co.dLibYeld, 0.0006);

    // The old layout is written for versions below 1.5, without header.
    lib->Version = 1.0;
    EXPECT_TRUE(lib->AsString().startsWith("Cs-137     30.08   (year)\r\n  661.657   85.1         0.2\r\n"));
}

TEST(LLibraryText, LayoutDecidedByTheFirstLineWithoutHeader)
{
    // Four numeric words first: the current layout; that line belongs to no nuclide.
    const auto lib = ParseText(QStringLiteral("1.0 2.0 3.0 4.0\r\n"
                                              "Cs-137     30.08   (year)\r\n"
                                              "  661.657     0.003     85.1       0.2\r\n"));
    EXPECT_DOUBLE_EQ(lib->Version, 1.5);
    ASSERT_EQ(lib->NucCount(), 1);
    ASSERT_EQ(lib->LineCount(), 1);
    // This value tells the layouts apart: read by the old one, 0.003 would have become the
    // intensity.
    EXPECT_EQ(lib->GetNuclideByIdx(0)->GetNucLine(0).dEnergy, 0.003);

    // A first digit line with a letter as word 4: the old layout.
    const auto old = ParseText(QStringLiteral("100 5 1 X\r\nCo-60 5.27 (year)\r\n1173.228 99.9 0.03\r\n"));
    EXPECT_DOUBLE_EQ(old->Version, 1.0);
    // Under the current layout 99.9 would be the energy uncertainty, so finding it as the
    // intensity confirms the old one.
    EXPECT_EQ(old->GetNuclideByIdx(0)->GetNucLine(0).LibYeld, 99.9);

    // A header that is not a number: the old layout, version 1.0.
    const auto badHeader = ParseText(
        QStringLiteral("<NIVO Nuclide library Version=x>\r\nCo-60 5.27 (year)\r\n1173.228 99.9 0.03"));
    EXPECT_DOUBLE_EQ(badHeader->Version, 1.0);
    EXPECT_EQ(badHeader->GetNuclideByIdx(0)->GetNucLine(0).LibYeld, 99.9);
}

TEST(LLibraryText, LineFieldsFlagsAndNuclideFields)
{
    // Each line of the sample covers one rule, and line numbers 0 to 4 of Xe-133 are checked in
    // this order. Take care when editing the last line: a hex escape takes in every hex digit that
    // follows it, so the control character must be followed by something else, as it is here by a
    // backslash.
    const auto lib = ParseText(QStringLiteral("<NIVO Nuclide library Version=1.5>\r\n"
                                              "Xe-133      5.25   (day)   81.0\r\n"
                                              "   80.997     0          0          4\r\n"
                                              "  100.000     0.01       5          0.1 c\r\n"
                                              "  200.000     0.01       5          0.1 S\r\n"
                                              "  300.000     0.01       5          0.1 c x\r\n"
                                              "  400.000     0.01       5          0.1 b E Q\r\n"
                                              "Cs-137     30.08   (year) [n] nc:0.25\r\n"
                                              "Ra-226      1600.0 (year) [МЕЯФВ]\r\n"
                                              "X-1         0.0E+00 ()     2.5\r\n"
                                              "\x1a\t  500.000     0.01       5          0.1\x1a\r\n"));
    ASSERT_EQ(lib->NuclideNames(), (QStringList{"Xe-133", "Cs-137", "Ra-226", "X-1"}));
    const TLibNuclide& xe = *lib->GetNuclide("Xe-133");
    EXPECT_EQ(xe.Gamma, 81.0);
    EXPECT_EQ(xe.GetNucLine(0).LibYeld, 2.0); // intensity 0: half the uncertainty
    EXPECT_EQ(xe.GetNucLine(1).LineType, TLineType::lnCompton);
    EXPECT_EQ(xe.GetNucLine(2).LineType, TLineType::lnSummation);
    // Of two type letters, c and x, the later one decides; the line ends up with a single type.
    EXPECT_EQ(xe.GetNucLine(3).LineType, TLineType::lnXRay);
    EXPECT_EQ(xe.GetNucLine(4).LineType, TLineType::lnXEscape);

    // A nuclide without gamma after one with gamma reads gamma 0.
    const TLibNuclide& cs = *lib->GetNuclide("Cs-137");
    EXPECT_EQ(cs.Gamma, 0);
    // The kind letter is accepted in lower case and written in upper case, and the nc: field after
    // it sets the natural concentration.
    EXPECT_EQ(NucTypeToLetters(cs.NucType), "N");
    EXPECT_EQ(cs.NaturalConcentration, 0.25);
    EXPECT_EQ(cs.LineCount(), 0);
    // The five Cyrillic letters are understood as kinds and come back as the Latin ones in the
    // writer's own order.
    EXPECT_EQ(NucTypeToLetters(lib->GetNuclide("Ra-226")->NucType), "MNEBA");

    // An empty unit leaves the gamma value in place.
    EXPECT_EQ(lib->GetNuclide("X-1")->Gamma, 2.5);
    EXPECT_EQ(lib->GetNuclide("X-1")->HLUnit, THalfLifeType::hlSecond);
    // Control characters around a line are trimmed like spaces.
    ASSERT_EQ(lib->GetNuclide("X-1")->LineCount(), 1);
    EXPECT_EQ(lib->GetNuclide("X-1")->GetNucLine(0).LibYeld, 5);
}

TEST(LLibraryText, GammaAndKindsWriteAndReadBack)
{
    TLibrary lib;
    lib.AddNuclide(std::make_unique<TLibNuclide>(QStringLiteral("Xe-133"), 5.2475, THalfLifeType::hlDay, 81.0,
                                                 TNucType()));
    TNucType nuclear;
    nuclear.Include(TNucTypes::ntNuclear);
    lib.AddNuclide(
        std::make_unique<TLibNuclide>(QStringLiteral("Cs-137"), 30.08, THalfLifeType::hlYear, 0.0, nuclear));
    const QString text = lib.AsString();
    // A gamma value of 0 is not written at all; the kind letters follow the unit directly, and the
    // missing number reads back as 0.
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nCs-137     30.08   (year) [N]\r\n")));
    const auto read = ParseText(text);
    EXPECT_EQ(read->GetNuclide("Xe-133")->Gamma, 81.0);
    EXPECT_EQ(read->GetNuclide("Cs-137")->Gamma, 0.0);
    EXPECT_EQ(read->GetNuclide("Cs-137")->NucType, nuclear);
}

TEST(LLibraryText, CyrillicNamesTravelInTheSystemCodePage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ru.lib");
    TLibrary lib;
    lib.AddNuclide(std::make_unique<TLibNuclide>(QStringLiteral("Цезий-137"), 30.08, THalfLifeType::hlYear,
                                                 0.0, TNucType()));
    lib.WriteLibraryFile(path);
    // Looks at the raw bytes, because a round trip alone would also succeed if writer and reader
    // agreed on some other encoding.
    EXPECT_TRUE(ReadBytes(path).contains(TTextCodec::DefaultAnsi().Encode(u"Цезий-137")));
    const auto read = TLibrary::Load(path, TLibraryType::ltLib);
    EXPECT_EQ(read->NuclideNames(), QStringList{QStringLiteral("Цезий-137")});
}

TEST(LLibraryText, FailedWriteKeepsChangeMarksAndTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.lib");
    // Puts a good library at the path first, so that the failed write has something to destroy if
    // it opened the file too early.
    testlib::WriteCalibrationLibrary(path);
    const QByteArray before = ReadBytes(path);

    TLibrary lib;
    lib.AddNuclide(std::make_unique<TLibNuclide>(QStringLiteral("Cs-137 ✓"), 30.08, THalfLifeType::hlYear,
                                                 0.0, TNucType()));
    ASSERT_TRUE(lib.Changes.Contains(TLibraryChange::lcAddNuclide));
    // The text has to be encoded completely before the file is opened. If the marks were cleared
    // on failure, the unsaved change would look saved.
    EXPECT_THROW(lib.WriteLibraryFile(path), ELoadLibError); // the code page has no ✓
    EXPECT_TRUE(lib.Changes.Contains(TLibraryChange::lcAddNuclide));
    EXPECT_EQ(ReadBytes(path), before);

    TLibrary plain;
    plain.AddNuclide(std::make_unique<TLibNuclide>(QStringLiteral("Cs-137"), 30.08, THalfLifeType::hlYear,
                                                   0.0, TNucType()));
    // Here encoding succeeds and the failure comes from the folder that does not exist; the marks
    // must outlive this case as well.
    EXPECT_THROW(plain.WriteLibraryFile(dir.filePath("missing/folder/x.lib")), ELoadLibError);
    EXPECT_TRUE(plain.Changes.Contains(TLibraryChange::lcAddNuclide));
    // The successful save replaces the old content and is the point at which the marks are
    // cleared.
    plain.Save(path, TLibraryType::ltLib);
    EXPECT_TRUE(plain.Changes.IsEmpty());
    EXPECT_EQ(ReadBytes(path), plain.AsBytes());
}

TEST(LLibraryText, LoadFailuresAndReload)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("missing.lib");
    try {
        TLibrary::Load(missing, TLibraryType::ltLib);
        FAIL() << "no exception";
    } catch (const ELoadLibError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Library %1 does not exist").arg(missing));
    }
    const QString path = dir.filePath("calibration.lib");
    testlib::WriteCalibrationLibrary(path);
    // These types raise an error even though the file exists and is readable as a library.
    for (TLibraryType type : {TLibraryType::ltXML, TLibraryType::ltTca}) {
        try {
            TLibrary::Load(path, type);
            FAIL() << "no exception";
        } catch (const ELoadLibError& e) {
            EXPECT_STREQ(e.what(), "Not implemented!");
        }
    }
    // This type loads without an error but yields an empty library, although the file holds ten
    // nuclides. A caller cannot take the missing exception as a sign that something was read.
    EXPECT_EQ(TLibrary::Load(path, TLibraryType::ltFactors)->NucCount(), 0);

    auto lib = TLibrary::Load(path, TLibraryType::ltLib);
    lib->DelNuclide(0);
    // Reads the file again under the name the library remembered, which brings back the deleted
    // nuclide and discards the mark of the deletion.
    lib->ReLoad();
    EXPECT_EQ(lib->NucCount(), 10);
    EXPECT_TRUE(lib->Changes.IsEmpty());
}

// ---- fixed-column import

// One emission line of the fixed-column file: columns 1-3 mass, 5-7 element, 16-32 half-life,
// 44-52 energy, 58-72 intensity.
QString FixedRow(const QString& mass, const QString& element, const QString& halfLife, const QString& energy,
                 const QString& intensity)
{
    // The positions count from 0, so column 16 is position 15. Each replacement exchanges as many
    // characters as it inserts, which keeps later columns in place; a text longer than its column
    // would run into the blanks or the field behind it.
    QString row(72, u' ');
    row.replace(0, mass.size(), mass);
    row.replace(4, element.size(), element);
    row.replace(15, halfLife.size(), halfLife);
    row.replace(43, energy.size(), energy);
    row.replace(57, intensity.size(), intensity);
    return row;
}

QString WriteFixedFile(const QTemporaryDir& dir, const QStringList& rows, const QString& tail = QString())
{
    const QString path = dir.filePath("import.dat");
    // Rows end in CR LF, the last one included, and the tail follows without one. The file name is
    // fixed, so a second call with the same folder overwrites the first file.
    WriteBytes(path, EncodeUtf16LE(rows.join("\r\n") + "\r\n" + tail));
    return path;
}

TEST(LLibraryText, FixedColumnImportKeepsPercentAndUncertainty)
{
    QTemporaryDir dir;
    // The rows cover the unit letters Y, D, US, H, MS, M and S, an intensity in brackets,
    // intensities without uncertainty and an empty row, which is passed over.
    const QString path = WriteFixedFile(dir,
                                        {FixedRow("137", "CS", "30.08 Y", "661.657", "85.10 0.20"),
                                         FixedRow("137", "CS", "99 D", "32.194", "(3.64)"),
                                         FixedRow("57", "CO", "271.74 D", "122.0607", "85.60 0.17"),
                                         FixedRow("212", "PO", "0.299 US", "727.33", "6.67 0.09"),
                                         FixedRow("24", "NA", "14.997 H", "1368.626", "99.9936 0.0015"),
                                         FixedRow("137", "BA", "153 MS", "661.657", "90.07 0.20"),
                                         FixedRow("212", "BI", "60.55 M", "727.330", "6.67"),
                                         FixedRow("1", "H", "5 S", "1.0", "1"), QString()},
                                        FixedRow("60", "CO", "5.27 Y", "1173.228", "99.85"));
    const auto lib = TLibrary::Load(path, TLibraryType::ltDat);
    EXPECT_DOUBLE_EQ(lib->Version, 1.0);
    EXPECT_EQ(lib->Name, "import");
    // Names are put together from the element, with its second letter made small, and the mass: CS
    // and 137 become Cs-137. Both caesium rows go to one nuclide.
    ASSERT_EQ(lib->NuclideNames(), (QStringList{"Cs-137", "Co-57", "Po-212", "Na-24", "Ba-137", "Bi-212",
                                                "H-1"})); // no Co-60: no CR LF

    const TLibNuclide& cs = *lib->GetNuclide("Cs-137");
    EXPECT_EQ(cs.HalfLife, 30.08); // from its first line
    EXPECT_EQ(cs.HLUnit, THalfLifeType::hlYear);
    ASSERT_EQ(cs.LineCount(), 2);
    EXPECT_EQ(cs.GetNucLine(0).Energy, 661.657);
    EXPECT_EQ(cs.GetNucLine(0).LibYeld, 85.10);
    EXPECT_EQ(cs.GetNucLine(0).dLibYeld, 0.20);
    EXPECT_TRUE(cs.GetNucLine(0).Treat);
    // The brackets around 3.64 are dropped, and the missing uncertainty is read as 0.
    EXPECT_EQ(cs.GetNucLine(1).LibYeld, 3.64);
    EXPECT_EQ(cs.GetNucLine(1).dLibYeld, 0);

    struct Case
    {
        const char* Name;
        THalfLifeType Unit;
        double Seconds;
    };
    const Case cases[] = {{"Po-212", THalfLifeType::hlUSecond, 0.299e-6},
                          {"Na-24", THalfLifeType::hlHour, 14.997 * 3600},
                          {"Ba-137", THalfLifeType::hlMSecond, 0.153},
                          {"Bi-212", THalfLifeType::hlMinute, 60.55 * 60},
                          {"H-1", THalfLifeType::hlSecond, 5},
                          {"Co-57", THalfLifeType::hlDay, 271.74 * 86400}};
    for (const Case& c : cases) {
        const TLibNuclide& n = *lib->GetNuclide(c.Name);
        EXPECT_EQ(n.HLUnit, c.Unit) << c.Name;
        // The tolerance is relative because the half-lives range from 0.3 microseconds to 271
        // days; a fixed one would be meaningless at one end.
        EXPECT_NEAR(n.HalfLifeInSeconds(), c.Seconds, 1e-9 * c.Seconds) << c.Name;
    }

    // Imported libraries are written with intensities in percent.
    EXPECT_TRUE(lib->GetNuclide("Co-57")->AsString().contains(QStringLiteral("85.6       0.17")));
}

TEST(LLibraryText, FixedColumnImportRefusesUnreadableLines)
{
    QTemporaryDir dir;
    struct Case
    {
        QString Row;
        const char* Message;
    };
    // The rows fail in turn on a letter l inside the energy, an unknown unit after a good number,
    // a word in place of the half-life, and a bad uncertainty after a good intensity. An
    // unreadable field stops the import; the row is not skipped.
    const Case cases[] = {
        {FixedRow("137", "CS", "30.08 Y", "66l.657", "85.10 0.20"),
         "line 2: energy \"66l.657\" is not a number"},
        {FixedRow("137", "CS", "30.08 KY", "661.657", "85.10"), "line 2: unknown half-life unit \"KY\""},
        {FixedRow("137", "CS", "about Y", "661.657", "85.10"), "line 2: half-life \"about\" is not a number"},
        {FixedRow("137", "CS", "30.08 Y", "661.657", "85.10 0,2x"),
         "line 2: intensity uncertainty \"0,2x\" is not a number"},
    };
    for (const Case& c : cases) {
        // A good row comes first, so the number 2 in the messages shows that rows are counted from
        // 1.
        const QString path =
            WriteFixedFile(dir, {FixedRow("60", "CO", "5.27 Y", "1173.228", "99.85"), c.Row});
        try {
            TLibrary::Load(path, TLibraryType::ltDat);
            ADD_FAILURE() << "no exception for " << c.Message;
        } catch (const ELoadLibError& e) {
            // The message must end with the reason and also contain the path, so its beginning may
            // be reworded freely but nothing may be appended.
            EXPECT_TRUE(QString::fromUtf8(e.what()).endsWith(QLatin1String(c.Message))) << e.what();
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(path)) << e.what();
        }
    }
}

} // namespace
