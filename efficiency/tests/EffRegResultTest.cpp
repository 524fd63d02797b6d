// The measurement results of the spectrum program: the result stream (complete streams fill the
// document, incomplete or inconsistent ones change nothing) and the peak rows of result.txt.

#include "EffRegTestData.h"

#include "BinaryStream.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace effreg;

namespace {

// Strings go out as UTF-16 behind a four-byte count of units, so "HPGe-1" takes 4 + 12 = 16 bytes.
// The offsets in the length test rely on this.
void Text(TStream& s, const QString& t)
{
    s.WriteString(t.toStdU16String());
}

struct Peak
{
    double Energy, Area, DArea;
    QString Name;
    double Intensity, DIntensity;
};

struct StreamContent
{
    std::uint8_t Level = 4;
    double Start = efftest::MesStart();
    double Weight = 300, Volume = 250; // g, ml
    // The first peak has an uncertainty of 5, below the square root of its 400 counts, so the
    // reader should raise it to 20; the second has 25 and keeps it. Only the second has a name, so
    // only it arrives as identified.
    std::vector<Peak> Peaks = {{661.9, 400, 5, QString(), 0, 0},
                               {1332.6, 400, 25, QStringLiteral("Co-60"), 99.98, 0.01}};
    QString SourceFile;
    QString Layers = QStringLiteral("PE;0.2;0.01;0.95}");
};

// The fields have no tags, so their order is the format. LengthsBeyondTheMessageAreRefused
// computes offsets from the same order, and a field inserted before the peaks has to be added
// there too.
std::vector<std::byte> Build(const StreamContent& c)
{
    TMemoryStream s;
    s.WriteByte(c.Level);
    s.WriteDouble(3500); // live time
    s.WriteDouble(3600); // real time
    s.WriteDouble(c.Start);
    s.WriteDouble(10); // distance
    s.WriteDouble(c.Weight);
    s.WriteDouble(c.Volume);
    s.WriteDouble(1.5); // identification window
    s.WriteBool(false);
    Text(s, QString());
    Text(s, efftest::Geometry);
    Text(s, efftest::Detector);
    Text(s, QStringLiteral("not essential"));
    testlib::BuildCalibrationLibrary()->SaveToStream(s);
    s.WriteInt32(static_cast<std::int32_t>(c.Peaks.size()));
    for (const Peak& p : c.Peaks) {
        s.WriteDouble(1);
        s.WriteDouble(p.Energy);
        s.WriteDouble(2);
        s.WriteDouble(p.Area);
        s.WriteDouble(p.DArea);
        s.WriteDouble(3);
        Text(s, p.Name);
        s.WriteDouble(p.Intensity);
        s.WriteDouble(p.DIntensity);
        s.WriteUInt16(u' ');
    }
    TSourceStorage declared;
    declared.Sigma = 3;
    declared.AddSet(std::make_unique<TSourceSet>(QStringLiteral("Declared"), efftest::Geometry, QString(), -1,
                                                 -1, 0, 0, efftest::AttDate(), TActivityUnit::auBq));
    declared.SaveToStream(s);
    // The word "no" stands for an absent file name, here and for the distance file further down,
    // and the reader turns it into an empty string.
    Text(s, c.SourceFile.isEmpty() ? QStringLiteral("no") : c.SourceFile);
    Text(s, c.Layers);
    s.WriteBool(true);
    s.WriteDouble(4.5);
    Text(s, QStringLiteral("no"));
    s.WriteDouble(3.25);
    return s.Data();
}

// What a failed read must leave as it was.
struct Snapshot
{
    double LiveTime;
    QString Geometry;
    std::size_t Lines;
    bool HasLibrary;
    bool HasDeclared;
    QString Layers;
    bool operator==(const Snapshot&) const = default;
};
Snapshot Take(const TEffEngine& e)
{
    return {e.CommonData.LiveTime,    e.CommonData.Geometry,    e.NuclLinesList.size(),
            e.NuclLibrary != nullptr, e.DeclareSs() != nullptr, e.CommonData.Layers};
}

} // namespace

TEST(EffRegResult, ACompleteStreamFillsTheDocument)
{
    QTemporaryDir dir;
    const QString src = dir.filePath("sources.src");
    efftest::WriteSourceFile(src);
    StreamContent c;
    c.SourceFile = src;
    TMemoryStream s(Build(c));
    TEffEngine e;
    // This earlier line must be gone afterwards: a stream with peaks replaces the list, so two
    // lines are expected and not three.
    e.NuclLinesList.push_back(std::make_unique<TNuclLine>(5));
    QString error;
    ASSERT_TRUE(e.LoadResultFromStream(s, &error)) << error.toStdString();
    EXPECT_EQ(e.CommonData.LiveTime, 3500);
    // The stream holds one start value. The reader splits it into whole days and the fraction of a
    // day, and their sum has to give the start back exactly.
    EXPECT_EQ(e.CommonData.MesDate + e.CommonData.MesTime, efftest::MesStart());
    EXPECT_EQ(e.CommonData.MesDate, std::trunc(efftest::MesStart()));
    // 300 g over 250 ml gives 1.2.
    EXPECT_DOUBLE_EQ(e.CommonData.Density, 1.2); // g over ml
    EXPECT_EQ(e.CommonData.Detector, efftest::Detector);
    ASSERT_NE(e.NuclLibrary, nullptr);
    EXPECT_EQ(e.NuclLibrary->NucCount(), testlib::BuildCalibrationLibrary()->NucCount());
    EXPECT_EQ(e.NonCorrectNuclLibrary->NucCount(), e.NuclLibrary->NucCount());
    ASSERT_EQ(e.NuclLinesList.size(), 2u);
    EXPECT_EQ(e.NuclLinesList[0]->DArea, 20); // at least the counting statistics
    EXPECT_EQ(e.NuclLinesList[1]->DArea, 25);
    EXPECT_FALSE(e.NuclLinesList[0]->AprIdent);
    EXPECT_TRUE(e.NuclLinesList[1]->AprIdent);
    EXPECT_EQ(e.NuclLinesList[1]->LibEnergy(), 1332.6);
    ASSERT_NE(e.DeclareSs(), nullptr);
    EXPECT_EQ(e.DeclareSs()->Sigma, 3);
    EXPECT_EQ(e.CommonData.SRCFile, src);
    EXPECT_EQ(e.SourceSets->SetsCount(), 1);
    EXPECT_EQ(e.CommonData.Layers, c.Layers);
    EXPECT_TRUE(e.CommonData.SourceInLayer);
    EXPECT_EQ(e.CommonData.EffDistanceFile, QString());
    EXPECT_EQ(e.CommonData.Height, 3.25);

    // Another stream never replaces an existing source file; one without peaks keeps the lines.
    StreamContent other;
    other.SourceFile = dir.filePath("other.src");
    other.Peaks.clear();
    other.Volume = -1; // not given: no density from it
    TMemoryStream s2(Build(other));
    ASSERT_TRUE(e.LoadResultFromStream(s2));
    EXPECT_EQ(e.CommonData.SRCFile, src);
    EXPECT_EQ(e.NuclLinesList.size(), 2u);
    // The density of 1.2 from the first stream does not linger: without a volume it goes back to
    // -1.
    EXPECT_EQ(e.CommonData.Density, -1);
}

TEST(EffRegResult, AStreamCutAnywhereChangesNothing)
{
    const std::vector<std::byte> whole = Build(StreamContent());
    TEffEngine e;
    // The live time of 77 and the single line differ from the 3500 and the two peaks in the
    // stream, so a partly applied read would alter the snapshot.
    e.CommonData.LiveTime = 77;
    e.NuclLinesList.push_back(std::make_unique<TNuclLine>(5));
    const Snapshot before = Take(e);
    // Tries each length from one byte up to one short of the whole, which cuts inside numbers and
    // strings as well as between fields. The ASSERTs stop at the first bad length and print it.
    for (std::size_t n = 1; n < whole.size(); ++n) {
        TMemoryStream s(std::span<const std::byte>(whole.data(), n));
        QString error;
        ASSERT_FALSE(e.LoadResultFromStream(s, &error)) << n;
        ASSERT_FALSE(error.isEmpty());
        ASSERT_EQ(Take(e), before) << n;
    }
}

TEST(EffRegResult, LengthsBeyondTheMessageAreRefused)
{
    const std::vector<std::byte> whole = Build(StreamContent());
    // Offsets of the length fields in the stream built above.
    const std::size_t geometryCount = 1 + 7 * 8 + 1 + 4;
    TMemoryStream probe(whole);
    probe.Seek(static_cast<std::int64_t>(geometryCount));
    const std::int32_t geometryUnits = probe.ReadInt32();
    // Skips the count and two bytes per unit. "Point 10cm" has 10 units, so the detector's count
    // is at 62 + 4 + 20 = 86 and the material's at 86 + 4 + 12 = 102.
    const std::size_t detectorCount = geometryCount + 4 + 2 * static_cast<std::size_t>(geometryUnits);
    probe.Seek(static_cast<std::int64_t>(detectorCount));
    const std::size_t materialCount = detectorCount + 4 + 2 * static_cast<std::size_t>(probe.ReadInt32());
    probe.Seek(static_cast<std::int64_t>(materialCount));
    // The library puts eight bytes before its own length, so that length is at 102 + 4 + 26 + 8 =
    // 140. The peak count follows directly after the library's bytes.
    const std::size_t libraryCount = materialCount + 4 + 2 * static_cast<std::size_t>(probe.ReadInt32()) + 8;
    probe.Seek(static_cast<std::int64_t>(libraryCount));
    const std::size_t peakCount = libraryCount + 4 + static_cast<std::size_t>(probe.ReadInt32());

    const std::pair<const char*, std::size_t> fields[] = {
        {"geometry", geometryCount}, {"library bytes", libraryCount}, {"peak records", peakCount}};
    for (const auto& [what, offset] : fields)
        for (std::int32_t count : {std::int32_t{0x7fffffff}, std::int32_t{1000000}}) {
            // Starts from an intact copy each time, so just one length is wrong per case. The
            // write goes through memcpy because the offset need not be aligned.
            std::vector<std::byte> bytes = whole;
            std::memcpy(bytes.data() + offset, &count, 4);
            TMemoryStream s(bytes);
            TEffEngine e;
            QString error;
            EXPECT_FALSE(e.LoadResultFromStream(s, &error)) << what;
            // The wording matters: it shows that the length check refused the stream, not some
            // later read that ran out of data.
            EXPECT_TRUE(error.contains(QStringLiteral("exceed the message"))) << error.toStdString();
            EXPECT_EQ(e.NuclLibrary, nullptr);
            EXPECT_TRUE(e.NuclLinesList.empty());
        }
}

TEST(EffRegResult, LevelZeroReadsOnlyTheLevel)
{
    TMemoryStream s;
    // The stream ends after this byte, so an attempt to read any further field would fail. Success
    // shows that level 0 stops the reading there and leaves the document alone.
    s.WriteByte(0);
    TEffEngine e;
    e.CommonData.Geometry = QStringLiteral("kept");
    ASSERT_TRUE(e.LoadResultFromStream(s));
    EXPECT_EQ(e.CommonData.Geometry, QStringLiteral("kept"));
    EXPECT_EQ(e.NuclLibrary, nullptr);
}

TEST(EffRegResult, PeakRowsOfTheResultText)
{
    TEffEngine e;
    e.NuclLinesList.push_back(std::make_unique<TNuclLine>(5));
    // The third field is the energy, the fifth and sixth are the area and its uncertainty, and the
    // eighth is the name. The empty fields of the second row collapse, which puts 1173.2 in third
    // place there too.
    e.ParseResData({QStringLiteral("1\t120.5\t661.66\t1.2\t400\t5\tx\tCs-137\t85.1\t0.2"),
                    QStringLiteral("2\t\t\t130.1\t1173.2\t2.1\t900\t40\ty\tCo-60\t99.85\t0.03"), QString()});
    // Rows are appended, unlike peaks from a stream: the earlier line stays at index 0 and the
    // three rows follow, the empty one included.
    ASSERT_EQ(e.NuclLinesList.size(), 4u);
    const TNuclLine& a = *e.NuclLinesList[1];
    EXPECT_EQ(a.Energy, 661.66);
    EXPECT_EQ(a.LibEnergy(), 661.66);
    // The 5 in the row is raised to 20, the square root of 400 counts, as for peaks from the
    // stream.
    EXPECT_EQ(a.DArea, 20);
    EXPECT_EQ(a.NuclName, QStringLiteral("Cs-137"));
    EXPECT_TRUE(a.AprIdent);
    EXPECT_EQ(a.LibDIntensity, 0.2);
    EXPECT_EQ(e.NuclLinesList[2]->Energy, 1173.2); // runs of TABs are one separator
    EXPECT_EQ(e.NuclLinesList[3]->Energy, 0);
    EXPECT_FALSE(e.NuclLinesList[3]->AprIdent);
}
