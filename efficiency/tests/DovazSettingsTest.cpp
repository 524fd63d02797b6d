// The settings file EfficiencySettings.ini and the zone bounds kept in it.
#include "DovazSettings.h"

#include "EffRegTestData.h"
#include "IniFile.h"
#include "UEffRegZones.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace dovaz;

namespace {

// These tests check that settings and zone bounds survive a trip through ini text, and what
// reading yields when keys are missing, malformed or already set. ExpectSame compares two
// TSettings field by field, so a failure names its field; a field added to TSettings goes
// unchecked until it is added here. The round trip and the defaults test rely on it, while the
// path test looks at single fields. The zone tests work on a TIniFile in memory, with no file
// behind it.
void ExpectSame(const TSettings& a, const TSettings& b)
{
    EXPECT_EQ(a.GridColor, b.GridColor);
    EXPECT_EQ(a.FirstColor, b.FirstColor);
    EXPECT_EQ(a.CurveColor, b.CurveColor);
    EXPECT_EQ(a.ErrorCurveColor, b.ErrorCurveColor);
    EXPECT_EQ(a.ShowMainGrid, b.ShowMainGrid);
    EXPECT_EQ(a.ShowAdditionalGrid, b.ShowAdditionalGrid);
    EXPECT_EQ(a.ShowErrCurve, b.ShowErrCurve);
    EXPECT_EQ(a.ShowEnHint, b.ShowEnHint);
    EXPECT_EQ(a.SnapMarkers, b.SnapMarkers);
    EXPECT_EQ(a.LoadConfigData, b.LoadConfigData);
    EXPECT_EQ(a.PolyTop, b.PolyTop);
    EXPECT_EQ(a.PolyLeft, b.PolyLeft);
    EXPECT_EQ(a.PolyWidth, b.PolyWidth);
    EXPECT_EQ(a.PolyHeight, b.PolyHeight);
    EXPECT_EQ(a.SrcbookEXE, b.SrcbookEXE);
    EXPECT_EQ(a.MaterialsMDB, b.MaterialsMDB);
    EXPECT_EQ(a.ViewEtalonsPage, b.ViewEtalonsPage);
    EXPECT_EQ(a.ViewManualPage, b.ViewManualPage);
    EXPECT_EQ(a.WarningTcMessage, b.WarningTcMessage);
    EXPECT_EQ(a.WarningNoCalcMessage, b.WarningNoCalcMessage);
    EXPECT_EQ(a.MActivity, b.MActivity);
    EXPECT_EQ(a.DMActivity, b.DMActivity);
    EXPECT_EQ(a.IdentifyLines, b.IdentifyLines);
    EXPECT_EQ(a.AddDecladedNucls, b.AddDecladedNucls);
    EXPECT_EQ(a.FilterApplyAllNuclide, b.FilterApplyAllNuclide);
    EXPECT_EQ(a.FilterMaxdEff, b.FilterMaxdEff);
    EXPECT_EQ(a.Language, b.Language);
    EXPECT_EQ(a.LanguageDir, b.LanguageDir);
    EXPECT_EQ(a.UseConfigSigma, b.UseConfigSigma);
    EXPECT_EQ(a.Sigma, b.Sigma);
    EXPECT_EQ(a.LinesColumns, b.LinesColumns);
    EXPECT_EQ(a.LinesWidths, b.LinesWidths);
    EXPECT_EQ(a.SourcesColumns, b.SourcesColumns);
    EXPECT_EQ(a.SourcesWidths, b.SourcesWidths);
    EXPECT_EQ(a.ManualWidths, b.ManualWidths);
}

} // namespace

TEST(DovazSettings, WrittenSettingsReadBackTheSame)
{
    QTemporaryDir dir;
    // A field left at its default would pass the comparison even if it were never written, so a
    // new field needs a value here too.
    TSettings s;
    s.GridColor = RGBColor(1, 2, 3);
    s.FirstColor = 0x00FFFFFF;
    s.CurveColor = 0x0000FF;
    s.ErrorCurveColor = RGBColor(200, 100, 50);
    s.ShowMainGrid = false;
    s.ShowAdditionalGrid = false;
    s.ShowErrCurve = false;
    s.ShowEnHint = false;
    s.SnapMarkers = true;
    s.LoadConfigData = false;
    s.PolyTop = 11, s.PolyLeft = 22, s.PolyWidth = 333, s.PolyHeight = 444;
    s.SrcbookEXE = QStringLiteral("/opt/suite/Srcbook");
    s.MaterialsMDB = QStringLiteral("/data/materials/");
    s.ViewEtalonsPage = false;
    s.ViewManualPage = true;
    s.WarningTcMessage = false;
    s.WarningNoCalcMessage = false;
    s.MActivity = 1234.5;
    s.DMActivity = 2.75;
    s.IdentifyLines = false;
    s.AddDecladedNucls = false;
    s.FilterApplyAllNuclide = true;
    s.FilterMaxdEff = 7.5;
    s.Language = QStringLiteral("Russian");
    // The Cyrillic folder name checks that text outside ASCII comes back unchanged.
    s.LanguageDir = QStringLiteral("/opt/suite/Языки");
    s.UseConfigSigma = true;
    s.Sigma = 3;
    s.LinesColumns[1] = false;
    s.LinesColumns[11] = false;
    // Widths that all differ reveal a shifted or swapped column, which equal widths would hide.
    s.LinesWidths = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    s.SourcesColumns[2] = false;
    s.SourcesWidths = {41, 42, 43, 44};
    s.ManualWidths = {51, 52};
    const QString file = dir.filePath("EfficiencySettings.ini");
    {
        // In deferred mode the text may reach the disk only when the object goes, so the block
        // ends the writer before the file is read again.
        TIniFile ini(file, TIniFile::TWriteMode::Deferred);
        WriteSettings(ini, s);
    }
    const TIniFile ini(file);
    TSettings back;
    ReadSettings(ini, dir.path(), back);
    ExpectSame(s, back);
    // A round trip would also pass if writer and reader agreed on an inverted flag, so one key is
    // read raw.
    EXPECT_EQ(ini.ReadString("Column_settings", "ColorE", ""), "0") << "a hidden column is stored hidden";
}

TEST(DovazSettings, MissingKeysGiveTheDefaults)
{
    QTemporaryDir dir;
    struct Case {
        const char* what;
        const char* text;
    };
    const Case cases[] = {
        {"no file at all", nullptr},
        {"empty sections", "[Display_settings]\r\n[General_settings]\r\n"},
        {"values that do not convert", "[Display_settings]\r\nGrid=yes\r\nGrdColor=navy blue\r\n"
                                       "[Efficiency_calculation_settings]\r\nDefaultActivityValue=1,0e4x\r\n"
                                       "[Filter_settings]\r\nErrorValue=ten\r\n[General_settings]\r\nSigma=two\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pointer difference is the case's index, giving s0.ini to s2.ini; s0.ini is never
        // written, as its text is null.
        const QString file = dir.filePath(QStringLiteral("s%1.ini").arg(&c - cases));
        if (c.text)
            efftest::WriteText(file, QString::fromUtf8(c.text));
        const TIniFile ini(file);
        TSettings s;
        ReadSettings(ini, dir.path(), s);
        // A fresh TSettings lacks what ReadSettings derives from the program folder, so the
        // language, its folder and the materials folder are filled in by hand.
        TSettings expected;
        expected.Language = QStringLiteral("English");
        expected.LanguageDir = dir.filePath("Languages");
        expected.MaterialsMDB = dir.path();
        ExpectSame(expected, s);
        // Literals pin these defaults, which would otherwise be compared with TSettings' own. Blue
        // is the high byte, which is why navy is 0x800000.
        EXPECT_EQ(s.FirstColor, 0x00410E08u);
        EXPECT_EQ(s.GridColor, 0x800000u); // navy
    }
}

TEST(DovazSettings, ProgramPathsFollowTheirRules)
{
    QTemporaryDir dir;
    struct Case {
        const char* what;
        const char* text;
        QString materials;
        QString language;
    };
    // A path to a database file is cut back to its folder with the slash kept, and the extension
    // may be in capitals: /data/Materials.MDB gives /data/. The path without an extension is not
    // touched.
    const Case cases[] = {
        {"a database file stands for its folder", "[General_settings]\r\nMaterialsMDB=/data/Materials.MDB\r\n",
         QStringLiteral("/data/"), QStringLiteral("English")},
        {"a folder stays whole", "[General_settings]\r\nMaterialsMDB=/data/materials\r\n",
         QStringLiteral("/data/materials"), QStringLiteral("English")},
        {"the file's language", "[General_settings]\r\nLanguage=German\r\n", dir.path(), QStringLiteral("German")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One file is written anew for each case, so after the loop it still says German; the
        // check that a preset Russian stays depends on that.
        const QString file = dir.filePath("paths.ini");
        efftest::WriteText(file, QString::fromUtf8(c.text));
        const TIniFile ini(file);
        TSettings s;
        ReadSettings(ini, dir.path(), s);
        EXPECT_EQ(s.MaterialsMDB, c.materials);
        EXPECT_EQ(s.Language, c.language);
        EXPECT_TRUE(s.SrcbookEXE.isEmpty()) << "no Srcbook beside the program";
    }
    // A language given already (by the command line) is not replaced by the file's.
    const TIniFile ini(dir.filePath("paths.ini"));
    TSettings s;
    s.Language = QStringLiteral("Russian");
    ReadSettings(ini, dir.path(), s);
    EXPECT_EQ(s.Language, "Russian");
    // Srcbook beside the program is found when the setting names none.
    efftest::WriteText(DefaultSrcbookPath(dir.path()), QStringLiteral("#!/bin/sh\n"));
    // The ini is the same as before; only the file now lying beside the program makes the
    // difference.
    ReadSettings(ini, dir.path(), s);
    EXPECT_EQ(s.SrcbookEXE, DefaultSrcbookPath(dir.path()));
}

TEST(DovazSettings, ZoneBoundsStopAtTheFirstTextThatIsNotANumber)
{
    struct Case {
        const char* what;
        const char* text;
        bool result;
        QStringList bounds;
    };
    // In the first case zone 0 keeps its left bound 1.5, but abc ends it there, and zone 1 then
    // adds 2, 2.7 and 3. A zone may thus give fewer than three texts, so the list's length divided
    // by three is not the zone count.
    const Case cases[] = {
        {"a bad right bound ends its zone", "[EfficiencyZones]\r\nCount=2\r\nZoneL0=1.5\r\nZoneR0=abc\r\nZoneL1=2\r\nZoneR1=2.7\r\nZoneP1=3\r\n",
         true, {"1.5", "2", "2.7", "3"}},
        {"missing keys read as 0", "[EfficiencyZones]\r\nCount=1\r\n", true, {"0", "0", "0"}},
        {"Count 0", "[EfficiencyZones]\r\nCount=0\r\nZoneL0=1\r\n", false, {}},
        {"no section", "", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TIniFile ini;
        ini.SetText(QString::fromUtf8(c.text));
        // The stale entry shows that the list is emptied even when ReadZones returns false.
        QStringList bounds{"stale"};
        EXPECT_EQ(ReadZones(ini, bounds), c.result);
        EXPECT_EQ(bounds, c.bounds);
    }
}

TEST(DovazSettings, ZonesWrittenReadBackAndNoZonesKeepTheOldSection)
{
    TIniFile ini;
    effreg::TZonesList zones;
    // The first argument comes back last: AddZone(3, 1.7, 2.4) is read as 1.7, 2.4, 3.
    zones.AddZone(3, 1.7, 2.4);
    zones.AddZone(2, 2.4, 3.48);
    WriteZones(ini, zones);
    QStringList bounds;
    ASSERT_TRUE(ReadZones(ini, bounds));
    EXPECT_EQ(bounds, (QStringList{"1.7", "2.4", "3", "2.4", "3.48", "2"}));
    // An empty list does not erase the stored section, so the six texts of the two earlier zones
    // are still read.
    WriteZones(ini, effreg::TZonesList());
    ASSERT_TRUE(ReadZones(ini, bounds));
    EXPECT_EQ(bounds.size(), 6);
}
