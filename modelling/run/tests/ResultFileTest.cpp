// The result file: the efficiency lines from the instrument spectrum program's text, the header of
// a section, where the file goes, the Config row's stored text, several stored configurations in
// one file, and the efficiency program's reader opening what was written.

#include "ResultFile.h"

#include "GeodraftTestFolder.h"
#include "UEffRegTypes.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <gtest/gtest.h>

using B = SuiteSchema::TSuiteBase;

namespace {

// A file that can't be opened reads as a null string, which compares equal to empty text, so
// checks for a missing file use QFile::exists instead. Opening without the Text flag keeps each
// "\r\n" as it stands on disk, and the tests count and compare those line ends.
QString ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

// Base values that the tests take as they are or change in their own copy. The expected texts are
// written out from these numbers, so a volume other than 200 breaks both the header test and the
// stored "Volume,ml=200.0" check. The geometry name contains a semicolon, the same character that
// separates the fields of the section header.
TResultSection Section()
{
    TResultSection s;
    s.Spectrometer = QStringLiteral("HPGe 1");
    s.Geometry = QStringLiteral("Water; on the detector");
    s.ShownSource = QStringLiteral("Cs-137");
    s.Volume = 200;
    s.Density = 1;
    s.Material = QStringLiteral("Water");
    s.Distance = 0.1;
    s.Point = TMeasurementPoint(QStringLiteral("P1"));
    s.Point.SetX(0);
    s.Point.SetY(-3.14);
    s.Point.SetZ(2.5);
    return s;
}

// Each group holds energy, efficiency and a third number in the same unit as the efficiency. The
// result line gives that third number as a percentage of the efficiency: 5.000e-04 / 1.234e-02 *
// 100 = 4.0519. The second group has 0 there and so gives 0.0000E+000.
const QString kTwoGroups = QStringLiteral("(59.540;1.234e-02;5.000e-04);(661.657;2.000e-03;0.000e+00);");

} // namespace

// Energies are rounded to two decimals, so 661.657 becomes 661.66, and exponents have three
// digits. A group with only two numbers counts as skipped, just like one with a letter in place of
// a number, while an empty text has no groups and skips nothing.
TEST(ResultFileText, EfficiencyGroupsBecomeLinesAndUnreadableGroupsAreSkipped)
{
    struct TCase
    {
        const char* Text;
        QStringList Lines;
        int Skipped;
    } cases[] = {
        {"(59.540;1.234e-02;5.000e-04);(661.657;2.000e-03;0.000e+00);",
         {"59.54 = 1.2340E-002 ,4.0519E+000,N,1,3,0", "661.66 = 2.0000E-003 ,0.0000E+000,N,1,3,0"},
         0},
        // Efficiency 0: read, no line.
        {"(122.061;0.000e+00;0.000e+00);(1332.492;5.500e-04;1.100e-05);",
         {"1332.49 = 5.5000E-004 ,2.0000E+000,N,1,3,0"},
         0},
        // A group that does not read is left out; it never takes the previous group's numbers.
        {"(59.540;1.234e-02;5.000e-04);(x;2.000e-03;1.000e-05);(1173.228;6.000e-04;1.200e-05);",
         {"59.54 = 1.2340E-002 ,4.0519E+000,N,1,3,0", "1173.23 = 6.0000E-004 ,2.0000E+000,N,1,3,0"},
         1},
        {"(26.345;1.000e-03);", {}, 1},
        {"", {}, 0},
    };
    for (const TCase& c : cases) {
        const TEfficienciesText read = ReadEfficienciesText(QString::fromLatin1(c.Text));
        QStringList lines;
        // A zero efficiency isn't counted as skipped, so it is filtered here before a line is
        // made; the percentage in the line has no defined value when the efficiency is 0.
        for (const TEfficiencyPoint& p : read.Points)
            if (p.Efficiency != 0)
                lines << EfficiencyLine(p);
        EXPECT_EQ(lines, c.Lines) << c.Text;
        EXPECT_EQ(read.Skipped.size(), c.Skipped) << c.Text;
    }
}

TEST(ResultFileText, SectionHeaderLines)
{
    // The twelve header lines come first, in a fixed order, and the efficiency lines follow.
    // Values the section leaves unset still get a line, as with the thicknesses at 0.0 and the
    // empty CorrectionFile.
    const QStringList lines = ResultSectionLines(Section(), ReadEfficienciesText(kTwoGroups).Points);
    const QStringList expected = {
        "[HPGe 1;Water; on the detector;Cs-137]",
        "Detector=HPGe 1",
        "Geometry=Water; on the detector",
        "Volume,ml=200.0",
        "Density,g/cm3=1.000",
        "Material=Water",
        "Thick,mm= 0.0",
        "DThick,mm= 0.0",
        "Distance,cm= 0.1",
        "CorrectionFile=",
        "PointOfMeasurement={\"Name\":\"P1\",\"Position\":[{\"X\":0.0},{\"Y\":-3.14},{\"Z\":2.5}],\"Side\":\"\"}",
        "N=1000,3,1",
        "59.54 = 1.2340E-002 ,4.0519E+000,N,1,3,0",
        "661.66 = 2.0000E-003 ,0.0000E+000,N,1,3,0",
    };
    EXPECT_EQ(lines, expected);
}

TEST(ResultFilePath, InsideTheNamedFolderWithOrWithoutSeparatorElseTheSuiteFolder)
{
    QTemporaryDir dir;
    const QString results = dir.filePath(QStringLiteral("results"));
    // The folder has to exist before the path is asked for: a named folder that is missing falls
    // back to the suite folder, as the third check shows, and the first two would then fail.
    QDir().mkpath(results);
    const QString inside = QDir(results).filePath(QStringLiteral("Result.efr"));
    const QString suite = dir.filePath(QStringLiteral("Result.efr"));
    EXPECT_EQ(ResultFilePath(dir.path(), results), inside);
    EXPECT_EQ(ResultFilePath(dir.path(), results + QLatin1Char('/')), inside);
    EXPECT_EQ(ResultFilePath(dir.path(), dir.filePath(QStringLiteral("missing"))), suite);
    EXPECT_EQ(ResultFilePath(dir.path()), suite);
}

TEST(ResultFileWrite, WritesTheFileAndStoresTheTextOnceInTheRightConfigRow)
{
    TGeodraftTestFolder folder;
    const QString dbs = folder.CopyExampleDatabases(QStringLiteral("Databases"));
    TDbConnection configs = TGeodraftTestFolder::Open(dbs, B::Configs);
    TDbConnection appSpecs = TGeodraftTestFolder::Open(dbs, B::AppSpecsDB);
    // With the table emptied, configuration 1 has no results until the end of this test, and
    // configuration 2 has just the row inserted below.
    appSpecs.Execute(QStringLiteral("DELETE FROM AppSpecs"));
    // Two configurations; the second one's results are written. The cursor of no query decides
    // which row takes the text.
    appSpecs.Execute(QStringLiteral("INSERT INTO AppSpecs (Config_ID, N_Anal, Efficiencies_txt) VALUES (2, 1, ?)"),
                     {kTwoGroups});
    const QString path = folder.File(QStringLiteral("Result.efr"));
    // The outcome, the file and the Effect column must all agree: one text is returned, saved and
    // stored in the row with the given ID.
    TResultFileOutcome out = WriteResultFile(configs, appSpecs, 2, Section(), path);
    ASSERT_TRUE(out.Written) << out.Error.toStdString();
    EXPECT_TRUE(out.Found);
    EXPECT_TRUE(out.HasPoints);
    EXPECT_EQ(ReadAll(path), out.Text);
    EXPECT_TRUE(out.Text.endsWith(QStringLiteral("661.66 = 2.0000E-003 ,0.0000E+000,N,1,3,0\r\n")));
    EXPECT_EQ(configs.Scalar(QStringLiteral("SELECT Effect FROM Config WHERE ID = 2")).toString(), out.Text);
    // COALESCE makes a NULL and an empty Effect look alike, so the check holds whichever of the
    // two the example row contains.
    EXPECT_EQ(configs.Scalar(QStringLiteral("SELECT COALESCE(Effect, '') FROM Config WHERE ID = 1")).toString(), QString());

    // Written again with other values: the file follows, the stored text stays.
    TResultSection other = Section();
    other.Volume = 100;
    out = WriteResultFile(configs, appSpecs, 2, other, path);
    ASSERT_TRUE(out.Written);
    EXPECT_TRUE(ReadAll(path).contains(QStringLiteral("Volume,ml=100.0")));
    // Effect already holds a text, so the second write leaves it alone: the file now says 100.0
    // and the row still says 200.0.
    EXPECT_TRUE(configs.Scalar(QStringLiteral("SELECT Effect FROM Config WHERE ID = 2")).toString().contains(
        QStringLiteral("Volume,ml=200.0")));

    // No results: nothing written, nothing stored.
    QFile::remove(path);
    // The file was removed just before this call, so the exists check below can't be satisfied or
    // spoiled by one left from the earlier writes.
    out = WriteResultFile(configs, appSpecs, 1, Section(), path);
    EXPECT_FALSE(out.Found);
    EXPECT_FALSE(out.Written);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(configs.Scalar(QStringLiteral("SELECT COALESCE(Effect, '') FROM Config WHERE ID = 1")).toString(), QString());

    // An empty text: the header lines alone, and no efficiencies.
    appSpecs.Execute(QStringLiteral("INSERT INTO AppSpecs (Config_ID, N_Anal, Efficiencies_txt) VALUES (1, 1, '')"));
    // A row with an empty text differs from no row at all: the file is written, but HasPoints is
    // false.
    out = WriteResultFile(configs, appSpecs, 1, Section(), path);
    EXPECT_TRUE(out.Written);
    EXPECT_FALSE(out.HasPoints);
    // One line end for each of the twelve header lines; the two efficiency lines of the earlier
    // writes would make it 14.
    EXPECT_EQ(ReadAll(path).count(QStringLiteral("\r\n")), 12);
}

TEST(ResultFileWrite, AFileThatCannotBeWrittenIsToldAndTheOldOneStays)
{
    TGeodraftTestFolder folder;
    const QString dbs = folder.CopyExampleDatabases(QStringLiteral("Databases"));
    TDbConnection configs = TGeodraftTestFolder::Open(dbs, B::Configs);
    TDbConnection appSpecs = TGeodraftTestFolder::Open(dbs, B::AppSpecsDB);
    appSpecs.Execute(QStringLiteral("DELETE FROM AppSpecs"));
    appSpecs.Execute(QStringLiteral("INSERT INTO AppSpecs (Config_ID, N_Anal, Efficiencies_txt) VALUES (2, 1, ?)"),
                     {kTwoGroups});
    // The parent folder is never created, so saving fails after the results have been read: Found
    // stays true while Written is false, and the error names the file.
    const QString path = folder.File(QStringLiteral("no-such-folder/Result.efr"));
    const TResultFileOutcome out = WriteResultFile(configs, appSpecs, 2, Section(), path);
    EXPECT_TRUE(out.Found);
    EXPECT_FALSE(out.Written);
    EXPECT_TRUE(out.Error.contains(QStringLiteral("Result.efr"))) << out.Error.toStdString();
}

TEST(ResultFileWrite, StoredConfigurationsGoIntoOneFileUnderTheirOwnNames)
{
    TGeodraftTestFolder folder;
    const QString dbs = folder.CopyExampleDatabases(QStringLiteral("Databases"));
    // This form of WriteResultFile takes no AppSpecs connection; it builds the file from the texts
    // stored in Effect, which is why the test fills that column itself.
    TDbConnection configs = TGeodraftTestFolder::Open(dbs, B::Configs);
    // Configuration 2 computed with the germanium detector and the caesium source, configuration 1
    // with the scintillator and the cobalt source.
    const std::vector<TEfficiencyPoint> points = ReadEfficienciesText(kTwoGroups).Points;
    const QString germanium = JoinResultLines(ResultSectionLines(Section(), points));
    TResultSection nai = Section();
    nai.Spectrometer = QStringLiteral("NaI 63x63");
    nai.ShownSource = QStringLiteral("Co-60");
    const QString scintillator = JoinResultLines(ResultSectionLines(nai, points));
    configs.Execute(QStringLiteral("UPDATE Config SET Effect = ? WHERE ID = 2"), {germanium});
    configs.Execute(QStringLiteral("UPDATE Config SET Effect = ? WHERE ID = 1"), {scintillator});
    // A NULL Effect stands for a configuration without results: it is left out of the file and
    // reported in Skipped.
    configs.Execute(QStringLiteral("INSERT INTO Config (ID, ConfigName, Effect) VALUES (9, 'not computed', NULL)"));
    const QString path = folder.File(QStringLiteral("Result.efr"));
    // The middle field of each header is expected to be the row's ConfigName, not the geometry
    // name "Water; on the detector" inside the stored text.
    auto name = [&](int id) {
        return configs.Scalar(QStringLiteral("SELECT ConfigName FROM Config WHERE ID = ?"), {id}).toString();
    };
    // Everything after the header's closing bracket must come through unchanged, followed by one
    // more line end after each section, the last included. The search takes the first bracket
    // because the PointOfMeasurement line contains another one further on.
    auto body = [](const QString& stored) { return stored.mid(stored.indexOf(u']') + 1) + QStringLiteral("\r\n"); };

    // Each section keeps its own row's detector and source, whichever row comes first; a row
    // whose detector was not found takes the name its stored text gives.
    struct TCase
    {
        // Each entry pairs a configuration ID with the detector name for its header, and sections
        // follow the order of the entries. A new name changes the header only: with "HPGe
        // (renamed)" the body still reads "Detector=HPGe 1".
        std::vector<TStoredResult> Rows;
        QString Expected;
    } cases[] = {
        {{{2, "HPGe 1"}, {1, "NaI 63x63"}},
         QStringLiteral("[HPGe 1;%1;Cs-137]").arg(name(2)) + body(germanium) +
             QStringLiteral("[NaI 63x63;%1;Co-60]").arg(name(1)) + body(scintillator)},
        {{{1, "NaI 63x63"}, {9, "HPGe 1"}, {2, "HPGe 1"}},
         QStringLiteral("[NaI 63x63;%1;Co-60]").arg(name(1)) + body(scintillator) +
             QStringLiteral("[HPGe 1;%1;Cs-137]").arg(name(2)) + body(germanium)},
        {{{1, ""}, {2, "HPGe (renamed)"}},
         QStringLiteral("[NaI 63x63;%1;Co-60]").arg(name(1)) + body(scintillator) +
             QStringLiteral("[HPGe (renamed);%1;Cs-137]").arg(name(2)) + body(germanium)},
    };
    // All cases write to the same path, so comparing the whole content also shows that a write
    // replaces the earlier file rather than adding to it.
    for (const TCase& c : cases) {
        const TResultFileOutcome out = WriteResultFile(configs, c.Rows, path);
        ASSERT_TRUE(out.Written) << out.Error.toStdString();
        EXPECT_EQ(ReadAll(path), c.Expected);
    }
    // Row 9 sits between two usable rows here; it is reported by its ID as text and doesn't stop
    // the others from being written.
    EXPECT_EQ(WriteResultFile(configs, cases[1].Rows, path).Skipped, QStringList{QStringLiteral("9")});

    // Nothing stored at all: no file.
    QFile::remove(path);
    // When the only row has no stored text, the call counts as a failure with an error message,
    // unlike the case above where a skipped row has usable neighbours.
    const TResultFileOutcome out = WriteResultFile(configs, {{9, QStringLiteral("HPGe 1")}}, path);
    EXPECT_FALSE(out.Written);
    EXPECT_FALSE(out.Error.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(ResultFileWrite, TheEfficiencyProgramOpensTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Result.efr"));
    TResultSection s = Section();
    s.Spectrometer = QStringLiteral("HPGe детектор"); // outside the ANSI page of some systems: still read
    ASSERT_TRUE(SaveResultText(path, JoinResultLines(ResultSectionLines(s, ReadEfficienciesText(kTwoGroups).Points))));
    effreg::TEffEngine engine;
    // LoadEfrFile takes no path, so it has to be set in CommonData first.
    engine.CommonData.EfrFile = path;
    ASSERT_TRUE(engine.LoadEfrFile());
    ASSERT_EQ(engine.EffNuclideList.size(), 1u);
    // The size check above must stop the test on failure, since front() on an empty list is
    // undefined. The reference points into the engine's list and is good only while the engine
    // keeps that section.
    const effreg::TSection& read = *engine.EffNuclideList.front();
    // The reader keeps the brackets as part of the section name, and the extra semicolon in the
    // geometry name survives.
    EXPECT_EQ(read.SectName, QStringLiteral("[HPGe детектор;Water; on the detector;Cs-137]"));
    EXPECT_EQ(read.POM.Name(), QStringLiteral("P1"));
    EXPECT_DOUBLE_EQ(read.POM.Y(), -3.14);
    ASSERT_EQ(read.Nuclide.LinesList.size(), 2u);
    EXPECT_NEAR(read.Nuclide.LinesList[0]->Energy, 59.54, 1e-9);
    EXPECT_NEAR(read.Nuclide.LinesList[0]->EffReg(), 1.234e-2, 1e-9);
    // The reader hands back the percentage as it stands in the line, not the 5.000e-04 of the
    // group. The tolerance is wider here because the file holds only four decimals of it.
    EXPECT_NEAR(read.Nuclide.LinesList[0]->DEffReg(), 4.0519, 1e-4);
    EXPECT_NEAR(read.Nuclide.LinesList[1]->EffReg(), 2.0e-3, 1e-12);
    // Any warning from the reader fails the test, and each is reported with its line in the file,
    // so a format slip that still loads doesn't go unnoticed.
    for (const effreg::TEfrWarning& w : engine.EfrWarnings())
        ADD_FAILURE() << w.Line << ": " << w.Message.toStdString();
}
