/*
 * Checks the stored bytes of a nuclide line, a nuclide and a whole library, both by reading fields
 * at fixed offsets and by loading the bytes back. A saved nuclide is a header whose length depends
 * on its name, followed by 135-byte line records; a saved library is a version number, a length
 * and its text. The tests share FullNuclide as the sample and At as the byte reader, and rewind a
 * stream between writing and reading it. Loading a library replaces its nuclides, whereas loading
 * a nuclide replaces the header values but appends the lines. Damaged streams must raise
 * EStreamError and leave the target as it was.
 */
#include "LLibrary.h"

#include "Clipboard.h"
#include "TestLibraries.h"
#include "TextCodec.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Copies the bytes out because stored fields follow one another without padding: the first double
// of a line starts at offset 1, where a direct cast would be misaligned. Nothing checks the range
// here, so the tests assert the stream's size before they call it. T must be trivially copyable,
// and the value is taken in the machine's own byte order.
template <typename T> T At(const std::vector<std::byte>& bytes, std::size_t offset)
{
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The nuclide's results run from 11 to 26 without repeats, so a field stored in the wrong place
// shows up as another field's number. The first line brings its own LineIndex 7, which AddLine
// leaves alone; the second has none and gets its position, 1. The stream tests rely on both
// numbers.
std::unique_ptr<TLibNuclide> FullNuclide()
{
    TNucType types;
    types.Include(TNucTypes::ntMedical);
    types.Include(TNucTypes::ntAuxiliary);
    auto n =
        std::make_unique<TLibNuclide>(QStringLiteral("Йод-131"), 8.0252, THalfLifeType::hlDay, 0.5, types);
    n->SetSortType(TSortLineType::slYeld);
    n->SetRequired(true);
    n->NaturalConcentration = 0.7;
    n->Activity = 11;
    n->AprActivity = 12;
    n->ContributionDose = 13;
    n->dActivity = 14;
    n->dActivityRandom = 15;
    n->dActivitySys = 16;
    n->dAprActivity = 17;
    n->dContributionDose = 18;
    n->Area = 19;
    n->dArea = 20;
    n->MassPart = 21;
    n->dMassPart = 22;
    n->Mass = 23;
    n->dMass = 24;
    n->MDA = 25;
    n->CID = 26;
    n->ActivityType = TActivityType::atL;
    n->IdentificationState = TIdentificationState::isBackground;
    auto line = std::make_unique<TNuclideLine>(364.49, 0.002, 81.2, 0.5, 0.97, false, TLineType::lnXRay);
    line->DCascade = 0.01;
    line->EffReg = 0.02;
    line->DEffReg = 0.003;
    line->dYeld = 0.004;
    line->dTransitionYeld = 0.005;
    line->Activity = 1e3;
    line->Area = 5e4;
    line->Yeld = 0.812;
    line->TransitionYeld = 0.9;
    line->dArea = 250;
    line->dActivity = 12;
    line->IdentificationState = TIdentificationState::isEscape;
    line->LineIndex = 7;
    n->AddLine(std::move(line));
    n->AddLine(std::make_unique<TNuclideLine>(636.989, 0.004, 7.12, 0.09, 0, true, TLineType::lnGamma));
    return n;
}

TEST(LLibraryStream, LineStreamLayout)
{
    TNuclideLine line(661.657, 0.003, 85.1, 0.01234, 0.98, true, TLineType::lnAnnigl);
    line.LineIndex = 3;
    line.IdentificationState = TIdentificationState::isTrueSummation;
    line.Chi2 = 4; // not part of the stream
    TMemoryStream stream;
    line.SaveToStream(stream);
    const auto& bytes = stream.Data();
    // One flag byte, 16 doubles, a 32-bit line number and two enum bytes: 1 + 128 + 4 + 2 = 135.
    // Another stored field would shift the offsets below as well as the line positions inside a
    // nuclide stream.
    ASSERT_EQ(bytes.size(), 135u);
    EXPECT_EQ(At<std::uint8_t>(bytes, 0), 1);
    EXPECT_EQ(At<double>(bytes, 1), 0.98);
    EXPECT_EQ(At<double>(bytes, 33), 661.657);
    EXPECT_EQ(At<double>(bytes, 49), 0.01234);
    EXPECT_EQ(At<double>(bytes, 89), 85.1);
    EXPECT_EQ(At<double>(bytes, 121), 0.003);
    EXPECT_EQ(At<std::int32_t>(bytes, 129), 3);
    EXPECT_EQ(At<std::uint8_t>(bytes, 133), 2);
    EXPECT_EQ(At<std::uint8_t>(bytes, 134), 4);

    stream.Seek(0);
    TNuclideLine read;
    // Set beforehand to show that loading leaves a field outside the record untouched: the result
    // is 9, neither the saved line's 4 nor 0.
    read.Chi2 = 9;
    read.LoadFromStream(stream);
    EXPECT_EQ(read.dLibYeld, 0.012); // rounded by its magnitude when read
    EXPECT_EQ(read.Energy, 661.657);
    EXPECT_EQ(read.LineType, TLineType::lnAnnigl);
    EXPECT_EQ(read.IdentificationState, TIdentificationState::isTrueSummation);
    EXPECT_EQ(read.LineIndex, 3);
    EXPECT_EQ(read.Chi2, 9);
}

TEST(LLibraryStream, NuclideStreamLayoutAndValues)
{
    const auto n = FullNuclide();
    TMemoryStream stream;
    n->SaveToStream(stream);
    const auto& bytes = stream.Data();
    // The name is stored in the ANSI code page, where its seven characters take seven bytes; UTF-8
    // would need ten. Whatever follows the name moves with L.
    const QByteArray name = TTextCodec::DefaultAnsi().Encode(n->Name());
    const std::size_t L = static_cast<std::size_t>(name.size());
    ASSERT_EQ(L, 7u);
    // The length field and the sort byte take 5 bytes before the name, and 161 fixed bytes follow
    // it, ending with the line count. With L = 7 and two lines the stream has 166 + 7 + 270 = 443
    // bytes.
    ASSERT_EQ(bytes.size(), 166 + L + 2 * 135);
    EXPECT_EQ(At<std::uint8_t>(bytes, 0), 1); // slYeld
    EXPECT_EQ(At<std::int32_t>(bytes, 1), 7);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(bytes.data()) + 5, 7), name);
    EXPECT_EQ(At<double>(bytes, 5 + L), 8.0252);
    EXPECT_EQ(At<std::uint8_t>(bytes, 13 + L), 3);
    EXPECT_EQ(At<double>(bytes, 14 + L), 0.5);
    // The kinds are stored as one bit per set member: the two kinds included by FullNuclide give
    // bits 0 and 4.
    EXPECT_EQ(At<std::uint8_t>(bytes, 22 + L), 0b10001);
    EXPECT_EQ(At<std::uint8_t>(bytes, 23 + L), 0b011);
    EXPECT_EQ(At<double>(bytes, 24 + L), 0.7);
    EXPECT_EQ(At<double>(bytes, 152 + L), 26);
    EXPECT_EQ(At<std::uint8_t>(bytes, 160 + L), 3);
    EXPECT_EQ(At<std::uint8_t>(bytes, 161 + L), 2);
    EXPECT_EQ(At<std::int32_t>(bytes, 162 + L), 2);
    EXPECT_EQ(At<double>(bytes, 166 + L + 33), 364.49);

    // Reading replaces the header values and appends the lines, keeping their numbers.
    stream.Seek(0);
    TLibNuclide read(QStringLiteral("Old"), 1, THalfLifeType::hlSecond, 0, TNucType());
    read.AddLine(std::make_unique<TNuclideLine>(1, 0, 1, 0, 0, true, TLineType::lnGamma));
    int added = 0;
    // Attached after the first AddLine, so the counter sees just the two lines that come from the
    // stream.
    read.OnLineChange = [&](TNuclideLine&, bool add) { added += add ? 1 : 0; };
    read.LoadFromStream(stream);
    EXPECT_EQ(stream.Remaining(), 0);
    EXPECT_EQ(read.Name(), n->Name());
    EXPECT_EQ(read.SortType(), TSortLineType::slYeld);
    EXPECT_EQ(read.NucType, n->NucType);
    EXPECT_TRUE(read.Required());
    EXPECT_EQ(read.Mass, 23);
    EXPECT_EQ(read.CID, 26);
    EXPECT_EQ(read.ActivityType, TActivityType::atL);
    EXPECT_EQ(read.IdentificationState, TIdentificationState::isBackground);
    ASSERT_EQ(read.LineCount(), 3);
    EXPECT_EQ(added, 2);
    EXPECT_EQ(read.GetNucLine(1).LineIndex, 7);
    EXPECT_EQ(read.GetNucLine(1).dTransitionYeld, 0.005);
    EXPECT_EQ(read.GetNucLine(2).LineIndex, 1);
}

TEST(LLibraryStream, LibraryStreamRoundTripsByteForByte)
{
    const auto lib = testlib::BuildCalibrationLibrary();
    TMemoryStream first;
    lib->SaveToStream(first);
    const QByteArray text = lib->AsBytes();
    // Eight bytes of version and four of text length precede the text, hence 12.
    ASSERT_EQ(first.Data().size(), 12u + static_cast<std::size_t>(text.size()));
    EXPECT_EQ(At<double>(first.Data(), 0), 1.5);
    EXPECT_EQ(At<std::int32_t>(first.Data(), 8), text.size());

    first.Seek(0);
    TLibrary read;
    read.AddNuclide(
        std::make_unique<TLibNuclide>(QStringLiteral("Cleared"), 1, THalfLifeType::hlSecond, 0, TNucType()));
    read.LoadFromStream(first);
    EXPECT_EQ(read.NucCount(), 10);
    EXPECT_TRUE(read.Changes.IsEmpty());
    TMemoryStream second;
    read.SaveToStream(second);
    TMemoryStream third;
    second.Seek(0);
    TLibrary again;
    again.LoadFromStream(second);
    again.SaveToStream(third);
    // Saving rounds numbers to the digits of the text, and those digits must format to themselves
    // again; otherwise a library would drift a little with repeated saving.
    EXPECT_EQ(second.Data(), third.Data());
    EXPECT_EQ(second.Data(), first.Data());
}

TEST(LLibraryStream, VersionComesFromTheText)
{
    TMemoryStream stream;
    const QByteArray text = "Co-60       5.27   (year)\r\n 1173.228   99.9       0.03";
    // The number in front of the text loses to the text itself: without a header, and with three
    // numbers on the line, the library gets version 1.0 although the stream says 7.0.
    stream.WriteDouble(7.0);
    stream.WriteInt32(static_cast<std::int32_t>(text.size()));
    stream.Write(text.constData(), static_cast<std::size_t>(text.size()));
    stream.Seek(0);
    TLibrary lib;
    lib.LoadFromStream(stream);
    EXPECT_DOUBLE_EQ(lib.Version, 1.0);
    EXPECT_EQ(lib.LineCount(), 1);
}

TEST(LLibraryStream, ShortOrMalformedStreamsChangeNothing)
{
    const auto lib = testlib::BuildCalibrationLibrary();
    TMemoryStream full;
    lib->SaveToStream(full);
    // The cuts fall inside the 8-byte version, inside the length that ends at byte 12, and one
    // byte before the end of the text.
    for (std::size_t cut : {std::size_t{3}, std::size_t{11}, full.Data().size() - 1}) {
        TMemoryStream shortStream(std::span(full.Data().data(), cut));
        TLibrary target;
        target.AddNuclide(
            std::make_unique<TLibNuclide>(QStringLiteral("Kept"), 1, THalfLifeType::hlSecond, 0, TNucType()));
        EXPECT_THROW(target.LoadFromStream(shortStream), EStreamError) << cut;
        EXPECT_EQ(target.NuclideNames(), QStringList{"Kept"});
    }

    const auto n = FullNuclide();
    TMemoryStream nuclide;
    n->SaveToStream(nuclide);
    const std::size_t L = 7;
    struct Corruption
    {
        std::size_t Offset;
        std::uint8_t Value;
    };
    // Each pair puts a value its field cannot hold into an otherwise valid stream: sort type,
    // half-life unit, kind bits, flag bits and the two enum bytes before the line count. With L =
    // 7 the unit byte lies at offset 20, where the 3 becomes 12.
    const Corruption corruptions[] = {{0, 2},         {13 + L, 12}, {22 + L, 0x20},
                                      {23 + L, 0x08}, {160 + L, 5}, {161 + L, 7}};
    for (const Corruption& c : corruptions) {
        TMemoryStream bad(nuclide.Data());
        bad.Data()[c.Offset] = std::byte{c.Value};
        TLibNuclide target(QStringLiteral("Kept"), 2, THalfLifeType::hlHour, 0, TNucType());
        EXPECT_THROW(target.LoadFromStream(bad), EStreamError) << c.Offset;
        EXPECT_EQ(target.Name(), "Kept");
        EXPECT_EQ(target.HLUnit, THalfLifeType::hlHour);
        EXPECT_EQ(target.LineCount(), 0);
    }
    // A line count beyond the stream's end is refused before anything is read.
    TMemoryStream counted(nuclide.Data());
    counted.Seek(static_cast<std::int64_t>(162 + L));
    // Raises the stored count from 2 to 3 while only 270 bytes of lines follow, so a third record
    // would run past the end.
    counted.WriteInt32(3);
    counted.Seek(0);
    TLibNuclide target(QStringLiteral("Kept"), 2, THalfLifeType::hlHour, 0, TNucType());
    EXPECT_THROW(target.LoadFromStream(counted), EStreamError);
    EXPECT_EQ(target.Name(), "Kept");
    EXPECT_EQ(target.LineCount(), 0);
    // So is a bad line after a good header.
    TMemoryStream badLine(nuclide.Data());
    // Hits the first enum byte of the second line, after a good header and a good first line.
    // Loading therefore has to check the last line before it assigns the name.
    badLine.Data()[166 + L + 135 + 133] = std::byte{15};
    EXPECT_THROW(target.LoadFromStream(badLine), EStreamError);
    EXPECT_EQ(target.Name(), "Kept");
}

TEST(LLibraryStream, NuclideTravelsOverTheClipboardAsItsStream)
{
    // The nuclides are not handed this object, yet their copy and paste go through it, so it has
    // to live until the end of the test.
    TMemoryClipboard clipboard;
    TLibNuclide target(QStringLiteral("Kept"), 2, THalfLifeType::hlHour, 0, TNucType());
    target.AddLine(std::make_unique<TNuclideLine>(100, 0, 1, 0, 0, true, TLineType::lnGamma));
    target.CopyFromClipboard(); // nothing there: nothing changes
    EXPECT_EQ(target.Name(), "Kept");

    {
        const auto source = FullNuclide();
        source->CopyToClipboard();
        TMemoryStream expected;
        source->SaveToStream(expected);
        const std::optional<QByteArray> data = clipboard.Data("Lumivane nuclide");
        ASSERT_TRUE(data.has_value());
        EXPECT_EQ(data->size(), static_cast<qsizetype>(expected.Data().size()));
        EXPECT_EQ(std::memcmp(data->constData(), expected.Data().data(), expected.Data().size()), 0);
    }
    // The copy is the nuclide's values and lines, numbered afresh, whatever the source is now.
    target.CopyFromClipboard();
    EXPECT_EQ(target.Name(), QStringLiteral("Йод-131"));
    // Pasting replaces the target's own 100 keV line instead of appending to it, unlike
    // LoadFromStream, which brings the count to four further down.
    ASSERT_EQ(target.LineCount(), 2);
    EXPECT_EQ(target.GetNucLine(0).LineIndex, 0);
    EXPECT_EQ(target.GetNucLine(1).LineIndex, 1);
    EXPECT_EQ(target.GetNucLine(0).Energy, 364.49);

    // A line read later from a stream keeps its stored number again.
    TMemoryStream stream;
    FullNuclide()->SaveToStream(stream);
    stream.Seek(0);
    target.LoadFromStream(stream);
    EXPECT_EQ(target.GetNucLine(2).LineIndex, 7);

    // A block that is no nuclide stream is refused and the nuclide keeps its lines.
    TClipboardData junk;
    // Eight bytes cannot hold a nuclide, whose stream has at least 166 besides the name.
    junk.Formats.insert("Lumivane nuclide", QByteArray::fromHex("0105000000616263"));
    clipboard.SetData(junk);
    EXPECT_THROW(target.CopyFromClipboard(), EStreamError);
    EXPECT_EQ(target.LineCount(), 4);
}

} // namespace
