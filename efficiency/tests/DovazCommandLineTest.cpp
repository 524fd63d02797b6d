// The command line of the program: the peak-search hand-over (result.txt and TempData.tmp), the
// "Eff" hand-over of an entry, a file with language, folder, source file and configuration, and none.
#include "DovazTestSupport.h"

#include "AppPaths.h"
#include "BinaryStream.h"
#include "LConfig.h"
#include "LEfficiency.h"
#include "LSpectrum.h"

#include <QFileInfo>

using namespace dovaz;

namespace {

// Adds to the shared fixture a writer for the files of an entry hand-over. Each file can be left
// out, so a test can see what the session does without it.
class DovazCommandLine : public dovaztest::DovazFixture {
protected:
    // The three files of the "Eff" hand-over in the folder; returns the entry file.
    QString WriteEntryHandOver(const QString& folder, bool withConfig = true, bool withSpectrum = true)
    {
        QDir().mkpath(folder);
        const QString entryFile = QDir(folder).filePath("eff1.tmp");
        TEffEntry entry;
        entry.SetDetector(efftest::Detector);
        entry.SetGeometry(efftest::Geometry);
        entry.SetDistance(10);
        entry.SetEntryType(effValues);
        entry.EffPoints().AddPoint(661.657, 0.012, 2.5, QStringLiteral("Cs-137"), 1e5, 300, 85.1);
        TMemoryStream s;
        entry.SaveToStream(s);
        s.SaveToFile(QFile::encodeName(entryFile).toStdString());
        // The companion files take the entry's full name plus one letter, eff1.tmpc for the
        // configuration and eff1.tmps for the spectrum. The tests pass only the entry's name on
        // the command line, so the session has to derive the other two names itself.
        if (withConfig) {
            TConfig config;
            TMemoryStream c;
            config.SaveToStream(c);
            c.SaveToFile(QFile::encodeName(entryFile + "c").toStdString());
        }
        if (withSpectrum) {
            std::vector<std::uint32_t> counts(1024, 5);
            TSpectrum spectrum(counts.data(), static_cast<int>(counts.size()));
            spectrum.SetShifr(QStringLiteral("S-42"));
            spectrum.SetDetector(efftest::Detector);
            spectrum.SetLiveTime(100);
            spectrum.Save(entryFile + "s", TSpType::stSPEX);
        }
        return entryFile;
    }
};

// The words are positional: document, language, folder, source file, configuration. An empty word
// holds a place open, so {"", "", "", "/src/a.src"} gives a source file and leaves the language
// and the folder at their defaults. Apart from the folder, nothing named here is created on disk,
// so the expectations cover how the words are sorted and not the loading of files.
TEST_F(DovazCommandLine, FileFormsGiveTheDocumentViewModeAndSettings)
{
    const QString folder = Path("data");
    QDir().mkpath(folder);
    struct Case {
        const char* what;
        QStringList words;
        QString efr, efa, language, defaultDir, src, config;
        bool view;
    };
    const QString launch = QDir::cleanPath(LaunchDir());
    // The last column turns true only in the rows that give a source file or a configuration
    // without a document. The upper-case rows pin a difference between the suffixes: .EFR is taken
    // like .efr, while .EFA fills neither name.
    const Case cases[] = {
        {"none", {}, "", "", "English", launch, "", "", false},
        {"an .efr file", {"/cal/a.efr"}, "/cal/a.efr", "", "English", launch, "", "", false},
        {"an .EFR file", {"/cal/a.EFR"}, "/cal/a.EFR", "", "English", launch, "", "", false},
        {"an .efa file", {"/cal/a.efa"}, "", "/cal/a.efa", "English", launch, "", "", false},
        {"an .EFA file is neither", {"/cal/a.EFA"}, "", "", "English", launch, "", "", false},
        {"language and folder", {"/cal/a.efr", "Russian", folder}, "/cal/a.efr", "", "Russian", folder, "", "", false},
        {"a folder that does not exist", {"", "", "/no/such/folder"}, "", "", "English", launch, "", "", false},
        {"a source file only", {"", "", "", "/src/a.src"}, "", "", "English", launch, "/src/a.src", "", true},
        {"a configuration only", {"", "", "", "", "/cfg/nivo.ini"}, "", "", "English", launch, "", "/cfg/nivo.ini", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new session for each row keeps the settings of one command line, such as the Russian
        // language, from reaching the next.
        auto session = NewSession();
        session->ProcessCommandLine(c.words);
        const effreg::TCommonData& d = session->Engine().CommonData;
        EXPECT_EQ(d.EfrFile, c.efr);
        EXPECT_EQ(session->EfaFileName(), c.efa);
        EXPECT_EQ(session->Settings.Language, c.language);
        EXPECT_EQ(d.DefaultDir, c.defaultDir);
        EXPECT_EQ(d.SRCFile, c.src);
        EXPECT_EQ(d.Configuration, c.config);
        EXPECT_EQ(session->ViewMode(), c.view);
        EXPECT_TRUE(session->EfaSaved());
    }
}

// The hand-over joins two files: result.txt, named by the second word, brings the peaks and the
// configuration name, and TempData.tmp, looked for in the launch folder, brings the measurement
// data, the library and the settings. The rows vary only the weight and volume keys; everything
// else must come out the same each time.
TEST_F(DovazCommandLine, ThePeakSearchHandOverFillsTheMeasurement)
{
    const QString lib = Path("lib.lib");
    testlib::BuildCalibrationLibrary()->WriteLibraryFile(lib);
    const QString result = Path("result.txt");
    // The peak rows start after the line that begins with ##. The third column is the energy, the
    // fifth the area, the sixth its uncertainty and the eighth the nuclide; the second row names
    // no nuclide and must still be kept as a line.
    efftest::WriteText(result, QStringLiteral("Результаты поиска пиков для спектра  Cal-7\r\n"
                                              "Spectrum data\r\nConfiguration file: /cfg/hpge.ini\r\nsome text\r\n##\tcolumns\r\n"
                                              "1\t2\t661.7\t4\t40000\t150\t7\tCs-137\t85.1\t0.2\r\n"
                                              "1\t2\t1332.5\t4\t9\t1\t7\t\t0\t0\r\n"));
    struct Case {
        const char* what;
        QString spectrumKeys;
        double weight, volume, density;
    };
    // The density is weight over volume, 3 / 2 = 1.5 in the first row. A volume of 0 cannot be
    // divided by, so the density stays at -1, the mark for not known, while the 0 itself is kept
    // as given. Text that is no number counts as a missing key.
    const Case cases[] = {
        {"weight and volume given", "Weight=3\r\nVolume=2\r\n", 3, 2, 1.5},
        {"neither given: not known, never 1", "", -1, -1, -1},
        {"volume 0 and no material", "Weight=3\r\nVolume=0\r\nMaterial=not essential\r\n", 3, 0, -1},
        {"numbers that do not convert", "Weight=heavy\r\nVolume=\r\n", -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The keys of the row are appended to the end of the text, so [Spectrum] has to remain the
        // last section or they would land in another one.
        efftest::WriteText(QDir(LaunchDir()).filePath("TempData.tmp"),
                           QStringLiteral("[Preferences]\r\nLanguage=Russian\r\n[Config]\r\nDataDir=%1\r\nEtalons=/src/a.src\r\n"
                                          "IdWin=1.5\r\nUseCorrection=0\r\nLibrary=%2\r\n[Spectrum]\r\nDATE=15.06.2026\r\n"
                                          "TIME=10:30:00\r\nTLIVE=3500\r\nTREAL=3600\r\nR_I_D=10\r\nGeometry=%3\r\nDetector=%4\r\n")
                                   .arg(root.path(), lib, efftest::Geometry, efftest::Detector)
                               + c.spectrumKeys);
        auto session = NewSession();
        session->ProcessCommandLine({"C:/Nivo/nivo.ini", result});
        const effreg::TCommonData& d = session->Engine().CommonData;
        EXPECT_EQ(d.Weight, c.weight);
        EXPECT_EQ(d.Volume, c.volume);
        EXPECT_EQ(d.Density, c.density);
        EXPECT_EQ(session->Settings.Language, "Russian");
        EXPECT_EQ(d.DefaultDir, root.path());
        // The source file comes from the Etalons key here and leaves view mode off, as checked
        // below, whereas a source file given as a command word turns it on.
        EXPECT_EQ(d.SRCFile, "/src/a.src");
        EXPECT_EQ(d.IdWin, 1.5);
        EXPECT_EQ(d.LiveTime, 3500);
        EXPECT_EQ(d.MesDate, EncodeDate(2026, 6, 15));
        // The time is a fraction of a day kept apart from the date: 10:30 is 10.5 hours, and 10.5
        // / 24 = 0.4375.
        EXPECT_NEAR(d.MesTime, 10.5 / 24, 1e-9);
        EXPECT_EQ(d.Detector, efftest::Detector);
        // The configuration named inside result.txt wins over the nivo.ini given as the first
        // command word.
        EXPECT_EQ(d.Configuration, "/cfg/hpge.ini");
        EXPECT_EQ(session->SpeFromResult(), " [Cal-7]");
        ASSERT_EQ(session->Engine().NuclLinesList.size(), 2u);
        EXPECT_EQ(session->Engine().NuclLinesList[0]->NuclName, "Cs-137");
        EXPECT_EQ(session->Engine().NuclLinesList[0]->Area, 40000);
        // The file gives an uncertainty of 1 for an area of 9 counts; the square root of 9 is 3,
        // which is larger and so replaces it.
        EXPECT_EQ(session->Engine().NuclLinesList[1]->DArea, 3) << "at least the counting statistics";
        ASSERT_NE(session->Engine().NuclLibrary, nullptr);
        EXPECT_GT(session->Engine().NuclLibrary->NucCount(), 0);
        EXPECT_FALSE(session->ViewMode());
        EXPECT_TRUE(QFileInfo::exists(result)) << "the peak-search files are not deleted";
    }

    // Without TempData.tmp nothing is read, result.txt included.
    QFile::remove(QDir(LaunchDir()).filePath("TempData.tmp"));
    auto session = NewSession();
    session->ProcessCommandLine({"nivo.ini", result});
    EXPECT_TRUE(session->Engine().NuclLinesList.empty());
    EXPECT_TRUE(session->Engine().CommonData.Configuration.isEmpty());
    EXPECT_FALSE(session->ViewMode());
}

// A library nuclide whose half-life unit is unknown is left out of the hand-over's library (no
// efficiency from a half-life in a made-up unit), and the one message names it with every line.
TEST_F(DovazCommandLine, ALibraryNuclideOfAnUnknownUnitIsLeftOutAndNamedWithEveryLine)
{
    const QString lib = Path("unknown.lib");
    efftest::WriteText(lib, QStringLiteral("<NIVO Nuclide library Version=1.5>\r\n"
                                           "Cs-137     30.08   (y)\r\n"
                                           "  661.657    0.003    85.1        0.2\r\n"
                                           "Eu-152     13.52   (yz)\r\n"
                                           "  121.782    0.003    28.5        0.2\r\n"
                                           "  344.279    0.003    26.6        0.2\r\n"
                                           " 1408.006    0.003    21.0        0.2\r\n"));
    const QString result = Path("result.txt");
    // The only peak belongs to Cs-137, so whatever is said about Eu-152 must come from reading the
    // library and not from a peak that lost its nuclide.
    efftest::WriteText(result, QStringLiteral("Spectrum data\r\n##\tcolumns\r\n1\t2\t661.7\t4\t40000\t150\t7\tCs-137\t85.1\t0.2\r\n"));
    efftest::WriteText(QDir(LaunchDir()).filePath("TempData.tmp"),
                       QStringLiteral("[Config]\r\nDataDir=%1\r\nIdWin=1.5\r\nUseCorrection=0\r\nLibrary=%2\r\n"
                                      "[Spectrum]\r\nDATE=15.06.2026\r\nTIME=10:30:00\r\nTLIVE=3500\r\nTREAL=3600\r\n")
                           .arg(root.path(), lib));
    auto session = NewSession();
    session->ProcessCommandLine({"nivo.ini", result});
    ASSERT_NE(session->Engine().NuclLibrary, nullptr);
    EXPECT_TRUE(session->Engine().NuclLibrary->HasNuclide("Cs-137"));
    EXPECT_FALSE(session->Engine().NuclLibrary->HasNuclide("Eu-152"));
    // Only messages that name Eu-152 are counted, so three lines reported in three separate
    // messages would fail here.
    const QStringList said = messages->Texts().filter(QStringLiteral("Eu-152"));
    ASSERT_EQ(said.size(), 1) << messages->Texts().join("; ").toStdString();
    for (const char* part : {"\"yz\"", "121.782 keV", "344.279 keV", "1408.006 keV"})
        EXPECT_TRUE(said[0].contains(QLatin1String(part))) << part << ": " << said[0].toStdString();
}

// Deleting depends on two things, the folder the files lie in and whether they were read. Each row
// changes one of them and then looks at what is left on disk.
TEST_F(DovazCommandLine, TheEntryHandOverDeletesOnlyHandOverFilesThatWereRead)
{
    struct Case {
        const char* what;
        bool inHandOverFolder, withConfig, withSpectrum, corruptEntry;
        bool view, entryShown, deleted;
    };
    // Without a configuration the entry is still shown and deleted, but view mode stays off and
    // the spectrum file remains. With an unreadable entry even the intact configuration file has
    // to stay.
    const Case cases[] = {
        {"all three in the hand-over folder", true, true, true, false, true, true, true},
        {"all three elsewhere: read, never deleted", false, true, true, false, true, true, false},
        {"no configuration: no view mode, the spectrum stays unread", true, false, true, false, false, true, true},
        {"an entry that does not read: nothing deleted", true, true, true, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = c.inHandOverFolder ? HandOverDir() : Path("elsewhere");
        const QString entry = WriteEntryHandOver(folder, c.withConfig, c.withSpectrum);
        // Truncating first leaves three bytes as the whole entry, too few to hold one, while its
        // companion files stay valid.
        if (c.corruptEntry) {
            QFile f(entry);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("\x05\x00\x00", 3);
        }
        // The recorder outlives the sessions of the loop; clearing it makes the count at the end
        // of the row belong to this row alone.
        messages->Clear();
        auto session = NewSession();
        // The keyword is in lower case here and capitalised in the link test below, so both
        // spellings have to start the hand-over.
        session->ProcessCommandLine({"eff", "Russian", root.path(), entry});
        EXPECT_EQ(session->ViewMode(), c.view);
        EXPECT_EQ(session->Settings.Language, "Russian");
        EXPECT_EQ(session->Settings.LoadEfa, c.entryShown);
        EXPECT_EQ(session->EntryList() != nullptr, c.entryShown);
        if (c.entryShown) {
            ASSERT_NE(session->Entry(), nullptr);
            EXPECT_EQ(session->Entry()->Detector(), efftest::Detector);
            EXPECT_EQ(session->EntryIndexes(), std::vector<int>{0});
        }
        if (c.view) {
            ASSERT_NE(session->CorrectSpectrum(), nullptr);
            EXPECT_EQ(session->CorrectSpectrum()->Shifr(), "S-42");
            // WriteEntryHandOver adds no efficiency entry to the spectrum it saves, so the one
            // counted here was attached by the hand-over.
            EXPECT_EQ(session->CorrectSpectrum()->EffEntries().Count(), 1);
        }
        EXPECT_EQ(QFileInfo::exists(entry), !c.deleted);
        // The configuration shares the fate of the entry it came with. In the row without one, the
        // spectrum was never read and must therefore survive although the entry is gone.
        if (c.withConfig) {
            EXPECT_EQ(QFileInfo::exists(entry + "c"), !c.deleted);
        } else {
            EXPECT_TRUE(QFileInfo::exists(entry + "s"));
        }
        EXPECT_EQ(messages->Messages().size(), c.corruptEntry ? 1u : 0u);
        // Several rows use the same folder and file name. A configuration left over from one row
        // would give the row without a configuration one after all.
        QFile::remove(entry);
        QFile::remove(entry + "c");
        QFile::remove(entry + "s");
    }
}

TEST_F(DovazCommandLine, AHandOverNameThatLinksOutOfTheFolderIsNotDeleted)
{
    // A link in the hand-over folder to a file elsewhere: the file is read, neither is deleted.
    const QString target = WriteEntryHandOver(Path("precious"));
    // By its name the link lies in the hand-over folder, where files are deleted after reading,
    // but it resolves to a file outside. The decision must follow the resolved place.
    const QString link = QDir(HandOverDir()).filePath("eff9.tmp");
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(QFile::link(target + "c", link + "c"));
    ASSERT_TRUE(QFile::link(target + "s", link + "s"));
    auto session = NewSession();
    session->ProcessCommandLine({"Eff", "", "", link});
    // View mode shows that the hand-over was read through the links, so the files do not survive
    // merely because it was refused.
    EXPECT_TRUE(session->ViewMode());
    // The empty suffix stands for the entry itself. The target is tested by existence and the link
    // by isSymLink, which looks at the link and not at the file behind it.
    for (const char* suffix : {"", "c", "s"}) {
        EXPECT_TRUE(QFileInfo::exists(target + suffix));
        EXPECT_TRUE(QFileInfo(link + suffix).isSymLink());
    }
}

} // namespace
