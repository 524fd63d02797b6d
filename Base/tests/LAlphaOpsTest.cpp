/*
 * Checks how TAlphaOpts carries its settings through two stores: a line of text kept in the
 * spectrum and the AFParam.ini options file. The text is a run of keys and values parted by
 * blanks, while the file keeps instability and nonlinearity as fractions that the object holds as
 * percentages. Reading with an empty file name looks in the spectrum's configuration folder, and a
 * default template is written when no options file is found. Temporary folders stand in for the
 * program and configuration folders.
 */
#include "LAlphaOps.h"

#include "LSpectrum.h"

#include "IniFile.h"
#include "NumberFormat.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The configuration folder matters only to tests that read or save with an empty file name.
std::unique_ptr<TSpectrum> EmptySpectrum(const QString& configDir = QString())
{
    auto s = std::make_unique<TSpectrum>(nullptr, 1024);
    s->Config().SetConfigDir(configDir);
    return s;
}

// Returns void because ASSERT_TRUE leaves the function with a plain return. Missing parent folders
// are made first, as opening a file does not create them.
void WriteText(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toLatin1());
}

} // namespace

// The values differ from the defaults checked elsewhere, and a second object reads them back
// through the spectrum, so nothing can pass by having been left untouched.
TEST(AlphaOpts, OptionsTextRoundTripRestoresEveryValue)
{
    auto s = EmptySpectrum();
    TAlphaOpts a(s.get(), QString());
    a.SetCoeffs(0, 101.25);
    a.SetCoeffs(3, -1.5e-7);
    a.SetNonStb(2.5);
    a.SetNonLin(0.02);
    a.SetEffReg(0.3125);
    a.SetDEffReg(0.01);
    a.SetLeft(12);
    a.SetRight(900);
    a.SetEnergy(false);
    a.SetAutoBound(true);
    a.SetWorkChannel(QStringLiteral("150,880"));
    a.SetSr(QStringLiteral("0,1.5,2.5,3.5"));
    a.SetGAO(QStringLiteral("1,2,3"));
    // The count comes before the names, and the closing blank is needed for Am241 to be taken.
    a.convert2Values(QStringLiteral("IzC 2 Pu239 Am241 "));
    ASSERT_EQ(a.IzoCount(), 2);

    const QString text = a.convert2String();
    // The blank before the line break ends the last value; without it that value would be lost on
    // reading.
    EXPECT_TRUE(text.endsWith(QStringLiteral(" \r\n")));
    // Numbers carry 14 decimals and a three-digit exponent, so 101.25 becomes
    // 1.01250000000000E+002.
    EXPECT_TRUE(text.startsWith(QStringLiteral("K[0] 1.01250000000000E+002 K[1]"))) << text.toStdString();

    s->SetAlpha(text);
    TAlphaOpts b(s.get(), QString());
    // With no argument the text comes from the spectrum, where SetAlpha has just put it.
    b.convert2Values();
    EXPECT_TRUE(b.FromSpe());
    for (int k = 0; k < 4; ++k)
        EXPECT_DOUBLE_EQ(b.GetCoeffs(k), a.GetCoeffs(k));
    EXPECT_DOUBLE_EQ(b.NonStb(), 2.5);
    EXPECT_DOUBLE_EQ(b.NonLin(), 0.02);
    EXPECT_DOUBLE_EQ(b.EffReg(), 0.3125);
    EXPECT_DOUBLE_EQ(b.DEffReg(), 0.01);
    EXPECT_EQ(b.Left(), 12);
    EXPECT_EQ(b.Right(), 900);
    EXPECT_FALSE(b.Energy());
    EXPECT_TRUE(b.AutoBound());
    EXPECT_EQ(b.WorkChannel(), QStringLiteral("150,880"));
    // The pair "150,880" is also split into its two bounds.
    EXPECT_EQ(b.LeftWork(), 150);
    EXPECT_EQ(b.RightWork(), 880);
    EXPECT_EQ(b.Sr(), QStringLiteral("0,1.5,2.5,3.5"));
    EXPECT_EQ(b.GAO(), QStringLiteral("1,2,3"));
    EXPECT_EQ(b.Izotops(), (QStringList{QStringLiteral("Pu239"), QStringLiteral("Am241")}));
}

TEST(AlphaOpts, OptionsTextEdgeCases)
{
    TAlphaOpts a(nullptr, QString());
    // The last value without a blank after it is lost.
    a.convert2Values(QStringLiteral("NStb 3 NLin 4"));
    EXPECT_DOUBLE_EQ(a.NonStb(), 3);
    // Still the default, since the 4 was never taken.
    EXPECT_DOUBLE_EQ(a.NonLin(), 0.01);

    TAlphaOpts b(nullptr, QString());
    // Gain is not a known key. The error stops the reading, and FromSpe stays false although K[0]
    // came before it.
    EXPECT_THROW(b.convert2Values(QStringLiteral("K[0] 1 Gain 2 Left 3 ")), EAlphaConvertOptsError);
    EXPECT_FALSE(b.FromSpe());

    TAlphaOpts c(nullptr, QString());
    // The bounds must be parted by a comma; with a semicolon the piece is no number, which raises
    // the conversion error rather than the unknown-key one.
    EXPECT_THROW(c.convert2Values(QStringLiteral("WC 200;1000 x ")), EConvertError);
    EXPECT_THROW(c.convert2Values(QStringLiteral("NStb abc x ")), EConvertError);

    TAlphaOpts d(nullptr, QString());
    // Empty text is no error, but it does not count as options read from a spectrum.
    d.convert2Values(QString());
    EXPECT_FALSE(d.FromSpe());
}

TEST(AlphaOpts, OptionsFileReadsItsKeysAndEfficiency)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("AFParam.ini"));
    WriteText(file, QStringLiteral("[Calibration]\r\nk0=10\r\nnonlinearity=0.0002\r\n"
                                   "[Other]\r\nWorkCanal=120,700\r\n"
                                   "[Alfira]\r\nNumOfIzotops=3\r\nIzotop_0=U234\r\nIzotop_2=U238\r\n"
                                   "[Dovazovizi]\r\nDisk=0.25 3\r\nFilter=0.5 4\r\n"));
    auto s = EmptySpectrum();
    s->SetGeometry(QStringLiteral("Filter"));
    TAlphaOpts a(s.get(), tmp.path());
    a.InitFromIniFile(file);
    EXPECT_DOUBLE_EQ(a.GetCoeffs(0), 10);
    EXPECT_DOUBLE_EQ(a.GetCoeffs(1), 2.699087); // the current value stays
    EXPECT_DOUBLE_EQ(a.NonStb(), 100);           // a missing instability reads as 1
    // The file's fraction 0.0002 times 100.
    EXPECT_DOUBLE_EQ(a.NonLin(), 0.02);
    EXPECT_EQ(a.LeftWork(), 120);
    EXPECT_EQ(a.RightWork(), 700);
    // The file gives no left bound, so the spectrum's first channel is used.
    EXPECT_EQ(a.Left(), s->ChBegin());
    // Three are announced but Izotop_1 is absent; the gap is skipped and leaves no empty name.
    EXPECT_EQ(a.Izotops(), (QStringList{QStringLiteral("U234"), QStringLiteral("U238")}));
    // The spectrum's geometry names the key: Filter=0.5 4 gives the efficiency 0.5 and its error
    // value 4.
    EXPECT_DOUBLE_EQ(a.EffReg(), 0.5);
    EXPECT_DOUBLE_EQ(a.DEffReg(), 4);

    // An unknown geometry takes the first one; no efficiency at all is an error.
    s->SetGeometry(QStringLiteral("Other"));
    TAlphaOpts b(s.get(), tmp.path());
    b.InitFromIniFile(file);
    EXPECT_DOUBLE_EQ(b.EffReg(), 0.25);
    const QString noEff = tmp.filePath(QStringLiteral("noeff.ini"));
    WriteText(noEff, QStringLiteral("[Calibration]\r\nk0=10\r\n"));
    EXPECT_THROW(b.InitFromIniFile(noEff), EAlphaCalcError);
    // A given file that does not exist changes nothing.
    TAlphaOpts c(s.get(), tmp.path());
    c.InitFromIniFile(tmp.filePath(QStringLiteral("absent.ini")));
    EXPECT_DOUBLE_EQ(c.GetCoeffs(0), 176.427053);
}

TEST(AlphaOpts, SaveThenReadKeepsPercentValues)
{
    QTemporaryDir tmp;
    auto s = EmptySpectrum(tmp.path());
    TAlphaOpts a(s.get(), tmp.path());
    a.SetNonStb(3.5);
    a.SetNonLin(0.07);
    a.SetModel(false);
    // An empty name means AFParam.ini in the spectrum's configuration folder.
    a.SaveToIniFile(QString());
    const QString file = QDir(tmp.path()).filePath(QStringLiteral("AFParam.ini"));
    ASSERT_TRUE(QFile::exists(file));
    {
        TIniFile ini(file);
        // 3.5 percent is stored as 0.035; reading multiplies it back.
        EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("Calibration"), QStringLiteral("instability"), 0), 0.035);
        // Reading refuses a file without an efficiency, so one is added before the second object
        // loads it. The block ends this TIniFile before that happens.
        ini.WriteString(QStringLiteral("Dovazovizi"), QStringLiteral("Disk"), QStringLiteral("0.2 1"));
    }
    TAlphaOpts b(s.get(), tmp.path());
    b.InitFromIniFile(QString());
    EXPECT_DOUBLE_EQ(b.NonStb(), 3.5);
    EXPECT_DOUBLE_EQ(b.NonLin(), 0.07);
    EXPECT_FALSE(b.Model());

    // Without a spectrum there is no configuration folder to save into.
    TAlphaOpts noFolder(nullptr, tmp.path());
    EXPECT_THROW(noFolder.SaveToIniFile(QString()), EAlphaCalcError);
}

// Without any options file a default template is written where settings files go (the program's
// Alfira folder when it can be written, else the user's config folder) and copied to the
// configuration folder.
TEST(AlphaOpts, DefaultTemplateFollowsTheSettingsFileRule)
{
    QTemporaryDir tmp;
    const QString exeDir = tmp.filePath(QStringLiteral("exe"));
    const QString confDir = tmp.filePath(QStringLiteral("conf"));
    QDir().mkpath(exeDir);
    QDir().mkpath(confDir);
    auto s = EmptySpectrum(confDir);
    TAlphaOpts a(s.get(), exeDir);
    // A value unlike the template's shows that the settings are really read back from the new
    // file: 9 has to become 1.
    a.SetNonStb(9);
    a.InitFromIniFile(QString());
    const QString templ = QDir(exeDir).filePath(QStringLiteral("Alfira/AFParam.ini"));
    EXPECT_TRUE(QFile::exists(templ));
    EXPECT_TRUE(QFile::exists(QDir(confDir).filePath(QStringLiteral("AFParam.ini"))));
    EXPECT_DOUBLE_EQ(a.NonStb(), 1);
    EXPECT_EQ(a.WorkChannel(), QStringLiteral("200,1000"));
    EXPECT_TRUE(a.FromIni());
    const TIniFile ini(templ);
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Alfira")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("GAOpt"), QStringLiteral("GAO"), QString()),
              QStringLiteral("0,1.5e+002,3.0e+001,5.0e+000,5.0e-001,9.8e-001"));

    // A program folder that cannot hold the Alfira folder sends the template to the user's
    // config folder.
    const QString userConfig = tmp.filePath(QStringLiteral("xdg"));
    const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", userConfig.toUtf8());
    // A plain file where the program folder should be makes creating Alfira below it fail whatever
    // the user's rights, which read-only permissions would not do for an administrator.
    const QString blocked = tmp.filePath(QStringLiteral("plainfile"));
    {
        QFile f(blocked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TAlphaOpts b(nullptr, blocked);
    // Asked before anything is written, so the check after InitFromIniFile confirms that the
    // template lands where this call said.
    const QString target = b.TemplateFileName(true);
    EXPECT_TRUE(target.startsWith(userConfig)) << target.toStdString();
    b.InitFromIniFile(QString());
    EXPECT_TRUE(QFile::exists(target));
    // qgetenv returns an empty array for an unset variable, so an empty old value is restored by
    // removing the variable.
    if (oldXdg.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldXdg);
}
