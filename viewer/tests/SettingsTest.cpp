// The settings file, the device parameters' rules, the hand-over's names and the about box's version.
#include "HandOver.h"
#include "PeakviewSettings.h"
#include "VersionText.h"

#include "IniFile.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Pins down the rules for what Peakview stores and accepts: defaults, the recent list, device
// limits, the last start's date and time, file arguments, the lock failure's message and version
// text. Tests that need a settings file make their own in a temporary folder, so they share no
// state and can run in any order. The others pass values straight to a function and compare its
// result.
TEST(PeakviewSettings, AMissingFileGivesTheDefaults)
{
    QTemporaryDir dir;
    TIniFile ini(dir.filePath(QStringLiteral("NIVO.INI")));
    EXPECT_EQ(ReadLanguage(ini), LangEnglish);
    EXPECT_EQ(ReadDeviceParam(ini), TDeviceParam());
    // A default name counts as not set, and so does the constant that stands for no device.
    EXPECT_FALSE(DeviceNameSet(ReadDeviceParam(ini).Name));
    EXPECT_FALSE(DeviceNameSet(kDeviceNotAssigned));
    EXPECT_TRUE(ReadRecentDir(ini).isEmpty());
    TRecentFiles recent;
    recent.Load(ini);
    EXPECT_TRUE(recent.Items().isEmpty());
}

TEST(PeakviewSettings, RecentFilesKeepTheFourLastClosedTheLastOnTop)
{
    QTemporaryDir dir;
    TIniFile ini(dir.filePath(QStringLiteral("NIVO.INI")));
    TRecentFiles recent;
    // Five names go in and the list holds four, so the oldest, /a.spe, falls off the end.
    for (const char* name : {"/a.spe", "/b.spe", "/c.spe", "/d.spe", "/e.spe"})
        recent.Add(QString::fromLatin1(name));
    EXPECT_EQ(recent.Items(), (QStringList{"/e.spe", "/d.spe", "/c.spe", "/b.spe"}));
    recent.Add(QStringLiteral("/C.SPE")); // the same file, compared without case, moves to the top
    // The newer spelling replaces the older one, and the list stays at four because no second
    // entry is made.
    EXPECT_EQ(recent.Items(), (QStringList{"/C.SPE", "/e.spe", "/d.spe", "/b.spe"}));
    // Removal ignores case too: /E.spe takes out /e.spe.
    recent.Remove(QStringLiteral("/E.spe"));
    EXPECT_EQ(recent.Items(), (QStringList{"/C.SPE", "/d.spe", "/b.spe"}));

    // A key left in the section from before, which saving the list has to clear away.
    ini.WriteString(QStringLiteral("Environment"), QStringLiteral("Stale"), QStringLiteral("x"));
    recent.Save(ini);
    WriteRecentDir(ini, QStringLiteral("/data/spectra"));
    // A second object on the same file shows what reached the disk, not what the first one holds
    // in memory.
    TIniFile reread(ini.FileName());
    // Three files remain, so the numbering runs from Item_0 to Item_2.
    EXPECT_EQ(reread.ReadSection(QStringLiteral("Environment")),
              (QStringList{"Item_0", "Item_1", "Item_2", "RecentDir"}));
    TRecentFiles loaded;
    loaded.Load(reread);
    EXPECT_EQ(loaded.Items(), recent.Items());
    EXPECT_EQ(ReadRecentDir(reread), QStringLiteral("/data/spectra"));
}

TEST(DeviceParam, SizesAndLevelsAreCheckedBeforeTheyReachTheDevice)
{
    struct Row
    {
        TDeviceParam Param;
        const char* Refusal; // a word of the reason, or nullptr when accepted
    };
    // Fields are name, lower level, upper level, amplification and buffer size. The rows sit on
    // the limits: sizes 1 and 32768 pass while 0 and 32769 fail, and equal levels pass. An upper
    // level of 4095 fits a size of 4096, but 1024 does not fit 1024.
    const Row rows[] = {
        {{"d", 0, 4095, 1000, 4096}, nullptr},
        {{"d", 0, 0, 0, 1}, nullptr},
        {{"d", 100, 100, 0, 32768}, nullptr},
        {{"d", 0, 32767, 0, 32768}, nullptr},
        {{"d", 0, 0, 0, 0}, "buffer size"},
        {{"d", 0, 0, 0, -5}, "buffer size"},
        {{"d", 0, 100, 0, 32769}, "buffer size"},
        {{"d", -1, 100, 0, 1024}, "lower level"},
        {{"d", 200, 100, 0, 1024}, "not be above"},
        {{"d", 0, 1024, 0, 1024}, "below the buffer size"},
        {{"d", 0, 100, -3, 1024}, "amplification"},
    };
    for (const Row& row : rows) {
        // An empty text means accepted; otherwise it is the reason for the refusal.
        const QString why = ValidateDeviceParam(row.Param);
        SCOPED_TRACE(why.toStdString());
        if (!row.Refusal)
            EXPECT_TRUE(why.isEmpty());
        else
            EXPECT_TRUE(why.contains(QString::fromLatin1(row.Refusal))) << row.Param.LLD << " " << row.Param.BufferSize;
    }
}

TEST(LastStart, IsWrittenAsIsoAndReadInEitherForm)
{
    QTemporaryDir dir;
    TIniFile ini(dir.filePath(QStringLiteral("NIVO.INI")));
    const TDateTime start = DateTimeFromQDateTime(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    WriteLastStart(ini, start);
    EXPECT_EQ(ini.ReadString(kAnalyzerWindowSection, QStringLiteral("LastStartDate"), {}), "2026-03-04");
    EXPECT_EQ(ini.ReadString(kAnalyzerWindowSection, QStringLiteral("LastStartTime"), {}), "05:06:07");
    // Times are counted in days, so 1e-9 is under a tenth of a millisecond.
    EXPECT_NEAR(*ReadLastStart(ini), start, 1e-9);

    // The other form puts the day first, so this is still 4 March. Only the date is rewritten; the
    // time stays as saved above.
    ini.WriteString(kAnalyzerWindowSection, QStringLiteral("LastStartDate"), QStringLiteral("04-03-2026"));
    EXPECT_NEAR(*ReadLastStart(ini), start, 1e-9);

    QString error;
    ini.WriteString(kAnalyzerWindowSection, QStringLiteral("LastStartTime"), QStringLiteral("25:61"));
    // A time that cannot be read gives no value rather than a default, and the error quotes the
    // text found.
    EXPECT_FALSE(ReadLastStart(ini, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("25:61")));

    // Missing keys stand for now.
    TIniFile empty(dir.filePath(QStringLiteral("other.ini")));
    // The clock moves between the two readings, so five seconds, 5 / 86400 of a day, are allowed.
    EXPECT_NEAR(*ReadLastStart(empty), DateTimeFromQDateTime(QDateTime::currentDateTime()), 5.0 / 86400);
}

TEST(HandOver, EveryArgumentOpensWholeInOrder)
{
    // Spaces inside a path do not split it, while empty and blank arguments are dropped.
    EXPECT_EQ(FilesToOpen({"/data/my spectra/a b.spe", "", "  ", "/x.spe"}),
              (QStringList{"/data/my spectra/a b.spe", "/x.spe"}));
    EXPECT_TRUE(FilesToOpen({}).isEmpty());
}

// A start that cannot take its instance lock says so, with the reason, not a memory fault.
TEST(HandOver, AStartWithoutItsInstanceLockSaysWhyItEnds)
{
    const QString reason = QStringLiteral("Cannot open the instance lock /run/user/1000/suite/PeakviewMap.lock: "
                                          "Permission denied");
    const TInstanceLockFailure f = InstanceLockFailure(reason + u'\n');
    EXPECT_EQ(f.Caption, QStringLiteral("Peakview: Start error"));
    EXPECT_TRUE(f.Text.startsWith(QStringLiteral("Peakview cannot start"))) << f.Text.toStdString();
    EXPECT_TRUE(f.Text.contains(QStringLiteral("instance lock cannot be taken.\n") + reason + u'\n'))
        << f.Text.toStdString();
    // Without its first letter the word is found with either a capital or a small m.
    EXPECT_FALSE(f.Text.contains(QStringLiteral("emory"))) << f.Text.toStdString();
}

TEST(AboutBox, ShowsTheFourNumbersOfTheFileVersion)
{
    EXPECT_EQ(VersionNumbers(QStringLiteral("2.3.0.41")), "2.3.0.41");
    // Commas separate the numbers as well as dots, and the result is written with dots.
    EXPECT_EQ(VersionNumbers(QStringLiteral("4,7,1,0")), "4.7.1.0");
    EXPECT_EQ(VersionNumbers(QStringLiteral("5")), "5.0.0.0");
    EXPECT_EQ(VersionNumbers(QString()), "0.0.0.0");
    // An empty part counts as 0 and missing parts are filled with 0, so .9 becomes 0.9.0.0.
    EXPECT_EQ(VersionNumbers(QStringLiteral(".9")), "0.9.0.0");
}
