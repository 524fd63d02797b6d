// The .efr calibration file: what is written reads back, merged blocks, the number patterns, the
// lenient reading of other writers' files, atomic saving and opening several files.

#include "EffRegTestData.h"

#include "NumberFormat.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <unistd.h>

using namespace effreg;

namespace {

// The file is opened without QIODevice::Text, so CR LF pairs stay in the result and the tests can
// match "\r\n" literally. A failed open is recorded as a non-fatal failure; the test then goes on
// with an empty text.
QString ReadAll(const QString& Path)
{
    QFile f(Path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QString::fromUtf8(f.readAll());
}

// The value a number keeps through the efficiency pattern (seven significant digits).
double Sig(double v)
{
    // The value is printed and parsed back instead of being compared with a tolerance, so a test
    // can demand exact equality with what the reader returns. Both directions use default
    // settings, which keeps the decimal separator the same.
    return StrToFloat(FormatFloat(u"#.######E+00", v, TFormatSettings()), TFormatSettings());
}
// The value a number keeps through a pattern of that many decimals.
double Dec(double v, int decimals)
{
    // Each decimal adds one '#' to the mask: 3 gives "0.###", which turns 31.6228 into 31.623. A
    // '#' prints no trailing zeros, so 1000.5 stays as it is.
    QString mask = QStringLiteral("0.");
    mask += QString(decimals, u'#');
    return StrToFloat(FormatFloat(mask, v, TFormatSettings()), TFormatSettings());
}

// A computed calibration in sections, with the conditions and flags a file must keep.
std::unique_ptr<TEffEngine> Calibration(const QTemporaryDir& Dir)
{
    const QString src = Dir.filePath("sources.src");
    efftest::WriteSourceFile(src);
    // The empty second argument leaves the coincidence correction off, so the efficiencies are
    // calculated without a correction file.
    auto e = efftest::MeasuredDocument(src, QString());
    e->LoadSRCFile();
    // This needs the source sets loaded on the line before. It must also come before
    // BuildSections, which takes only lines that are identified by then.
    e->CalcEfficiency(efftest::SetName, efftest::SourceName, true);
    // The conditions are set after the calculation but before BuildSections, because that copies
    // CommonData into each new section. A value set later would stay in the document and not reach
    // the sections.
    e->CommonData.Volume = 250;
    e->CommonData.Weight = 300;
    e->CommonData.Density = 1.2;
    e->CommonData.Material.SetShortNameRu(QStringLiteral("Вода"));
    e->CommonData.Material.SetShortNameEn(QStringLiteral("Water"));
    e->CommonData.Distance = 10;
    e->CommonData.Layers = QStringLiteral("PE;0.2;0.01;0.95}");
    e->CommonData.SourceInLayer = true;
    e->CommonData.EffDistanceDef = 4.5;
    e->CommonData.EffDistanceFile = QStringLiteral("effdist.txt");
    e->CommonData.Height = 3.25;
    // Setting the flag only now, after CalcEfficiency, gives the file a correction and a file name
    // to keep without cascade.tc having to exist.
    e->CommonData.TcCorrection = true;
    e->CommonData.TcFileName = QStringLiteral("cascade.tc");
    efftest::BuildSections(*e, efftest::SourceName, efftest::Geometry);
    // Thickness and point of measurement belong to the section, not to CommonData, so they are
    // filled in once the sections exist. All get the same point, and with their common SectName
    // that lets the writer merge them into one block.
    for (auto& s : e->EffNuclideList) {
        s->Thick = 1.5;
        s->DThick = 0.05;
        s->POM.SetName(QStringLiteral("Shelf"));
        s->POM.SetSide(QStringLiteral("Left"));
        s->POM.SetX(1);
    }
    // The sections follow the nuclide order of the source (Cs-137, Co-60, Am-241, Eu-152), so the
    // last one is Eu-152. Its changed ratio and the flags of its second line differ from those of
    // its neighbours, so a reader that filled in defaults would be noticed.
    auto& eu = *e->EffNuclideList.back();
    eu.Nuclide.RelativeNucl = 2;
    eu.Nuclide.LinesList[1]->Valid = false;
    eu.Nuclide.LinesList[1]->Filtred = true;
    return e;
}

// The arguments are not interchangeable: a is the document in memory, whose numbers are rounded
// here as the file rounds them, and b is the one read back. A failed ASSERT leaves only this
// helper; the calling test continues.
void ExpectSameSections(const TEffEngine& a, const TEffEngine& b)
{
    ASSERT_EQ(a.EffNuclideList.size(), b.EffNuclideList.size());
    for (std::size_t i = 0; i < a.EffNuclideList.size(); ++i) {
        const TSection& x = *a.EffNuclideList[i];
        const TSection& y = *b.EffNuclideList[i];
        // Adds the nuclide name to each failure reported in this pass of the loop, which the bare
        // index would not tell.
        SCOPED_TRACE(x.Nuclide.NuclName.toStdString());
        EXPECT_EQ(x.SectName, y.SectName);
        EXPECT_EQ(x.SourceName, y.SourceName);
        EXPECT_EQ(x.CommonData.Detector, y.CommonData.Detector);
        EXPECT_EQ(x.CommonData.Geometry, y.CommonData.Geometry);
        // The conditions are compared without rounding, so Calibration should use values that
        // survive being written as text, such as 250, 1.2 or 3.25.
        EXPECT_EQ(x.CommonData.Volume, y.CommonData.Volume);
        EXPECT_EQ(x.CommonData.Density, y.CommonData.Density);
        EXPECT_EQ(x.CommonData.Material.ShortNameEn(), y.CommonData.Material.ShortNameEn());
        EXPECT_EQ(x.CommonData.Distance, y.CommonData.Distance);
        EXPECT_EQ(x.CommonData.Layers, y.CommonData.Layers);
        EXPECT_EQ(x.CommonData.SourceInLayer, y.CommonData.SourceInLayer);
        EXPECT_EQ(x.CommonData.EffDistanceDef, y.CommonData.EffDistanceDef);
        EXPECT_EQ(x.CommonData.EffDistanceFile, y.CommonData.EffDistanceFile);
        EXPECT_EQ(x.CommonData.Height, y.CommonData.Height);
        EXPECT_EQ(x.CommonData.TcCorrection, y.CommonData.TcCorrection);
        EXPECT_EQ(x.CommonData.TcFileName, y.CommonData.TcFileName);
        EXPECT_EQ(x.Thick, y.Thick);
        EXPECT_EQ(x.DThick, y.DThick);
        EXPECT_EQ(x.POM, y.POM);
        EXPECT_EQ(x.Nuclide.NuclName, y.Nuclide.NuclName);
        EXPECT_EQ(Dec(x.Nuclide.Activity, 3), y.Nuclide.Activity);
        EXPECT_EQ(Dec(x.Nuclide.DActivity, 3), y.Nuclide.DActivity);
        EXPECT_EQ(x.Nuclide.RelativeNucl, y.Nuclide.RelativeNucl);
        ASSERT_EQ(x.Nuclide.LinesList.size(), y.Nuclide.LinesList.size());
        for (std::size_t k = 0; k < x.Nuclide.LinesList.size(); ++k) {
            const TNuclLine& l = *x.Nuclide.LinesList[k];
            const TNuclLine& m = *y.Nuclide.LinesList[k];
            EXPECT_EQ(Dec(l.LibEnergy(), 3), m.LibEnergy());
            // Efficiency keeps significant digits while the other numbers keep decimals: a small
            // value such as 0.00123 would shrink to 0.001 under a three-decimal pattern.
            EXPECT_EQ(Sig(l.EffReg()), m.EffReg());
            EXPECT_EQ(Dec(l.DEffReg(), 4), m.DEffReg());
            EXPECT_EQ(l.NuclName, m.NuclName);
            EXPECT_EQ(Dec(l.Area, 3), m.Area);
            EXPECT_EQ(Dec(l.DArea, 3), m.DArea);
            EXPECT_EQ(Dec(l.LibIntensity, 3), m.LibIntensity);
            EXPECT_EQ(l.Valid, m.Valid);
            EXPECT_EQ(l.Filtred, m.Filtred);
            // Checked on the read side only: BuildSections picks identified lines, so lines coming
            // back from the file have to count as identified too.
            EXPECT_TRUE(m.IfIdent);
        }
    }
}

} // namespace

TEST(EffRegEfr, SaveThenLoadGivesTheSameSectionsAndFlags)
{
    QTemporaryDir dir;
    auto e = Calibration(dir);
    // Sections of different points of measurement are separate blocks.
    e->EffNuclideList.back()->POM.SetSide(QStringLiteral("Right"));
    const QString path = dir.filePath("cal.efr");
    // The loaders below are not told which material format was used, so the reader has to cope
    // with both by itself.
    for (TMaterialFormat format : {TMaterialFormat::FMOld, TMaterialFormat::FMNew}) {
        ASSERT_TRUE(e->SaveEfrFile(path, format, QStringLiteral("English")));
        EXPECT_EQ(e->CommonData.EfrFile, path);
        // A new engine for each format, so that sections from the first pass cannot hide something
        // missing in the second.
        TEffEngine read;
        read.CommonData.EfrFile = path;
        ASSERT_TRUE(read.LoadEfrFile());
        ExpectSameSections(*e, read);
        // The reader must accept each key and record the writer produces; a key added to the
        // writer alone would show up here as a warning.
        EXPECT_TRUE(read.EfrWarnings().empty());
    }
}

TEST(EffRegEfr, SectionsOfOneNameAndPointShareABlock)
{
    QTemporaryDir dir;
    auto e = Calibration(dir);
    const QString path = dir.filePath("merged.efr");
    ASSERT_TRUE(e->SaveEfrFile(path, TMaterialFormat::FMOld, QStringLiteral("English")));
    const QString text = ReadAll(path);
    // Four sections carry this name and the same point, yet the header may appear once only.
    EXPECT_EQ(text.count(QStringLiteral("[HPGe-1;Point 10cm;OSGI-4]")), 1);
    // The nuclide lines stand together before the records, which are in energy order.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // On a list, indexOf matches a whole line, not a part of one. The three numbers are activity,
    // its uncertainty and RelativeNucl, so Eu-152 below ends in the 2 set by Calibration.
    int first = lines.indexOf(QStringLiteral("Cs-137=41230,3,1"));
    ASSERT_GE(first, 0);
    EXPECT_EQ(lines[first + 1], QStringLiteral("Co-60=25410,2.5,1"));
    EXPECT_EQ(lines[first + 3], QStringLiteral("Eu-152=33050,3.5,2"));
    double previous = 0;
    // The records start after the four nuclide lines and run to the blank line that ends the
    // block, or to the end of the text.
    for (int i = first + 4; i < lines.size() && !lines[i].isEmpty(); ++i) {
        const double energy = StrToFloat(lines[i].left(lines[i].indexOf(u'=')), TFormatSettings());
        // Equal neighbours are allowed, since lines of different nuclides may share an energy.
        EXPECT_GE(energy, previous) << lines[i].toStdString();
        previous = energy;
    }
    TEffEngine read;
    read.CommonData.EfrFile = path;
    ASSERT_TRUE(read.LoadEfrFile());
    // Reading undoes the merge: the one block comes back as a section per nuclide, in the order of
    // the nuclide lines and with each line returned to its own nuclide.
    ASSERT_EQ(read.EffNuclideList.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(read.EffNuclideList[i]->Nuclide.LinesList.size(),
                  e->EffNuclideList[i]->Nuclide.LinesList.size());
    // Sections are numbered in reading order, so the fourth gets 4 in a document that was empty
    // before.
    EXPECT_EQ(read.EffNuclideList[3]->SectNo, 4);
}

TEST(EffRegEfr, NumberPatternsAndNotEssentialValues)
{
    QTemporaryDir dir;
    TEffEngine e;
    // Volume, density and material are left at their defaults, which the writer has to print as
    // "not essential" and not as numbers.
    auto s = std::make_unique<TSection>();
    s->SectName = QStringLiteral("[D;G;S]");
    s->Nuclide.NuclName = QStringLiteral("Cs-137");
    // A fraction below one is written without its leading zero, as ".25", while a plain zero still
    // appears as "0".
    s->Nuclide.Activity = 0.25;
    s->Nuclide.DActivity = 0;
    auto l = std::make_unique<TNuclLine>(661.657);
    l->SetEffReg(0.00123);
    l->SetDEffReg(2.5);
    l->NuclName = QStringLiteral("Cs-137");
    l->Area = 1000.5;
    l->DArea = 31.6228;
    l->LibIntensity = 85.1;
    l->IfIdent = true;
    s->Nuclide.AddLine(std::move(l));
    s->Nuclide.AddLine(std::make_unique<TNuclLine>(32.0)); // not computed: not written
    e.EffNuclideList.push_back(std::move(s));
    const QString path = dir.filePath("p.efr");
    ASSERT_TRUE(e.SaveEfrFile(path, TMaterialFormat::FMOld, QStringLiteral("English")));
    const QString text = ReadAll(path);
    // One string over three lines checks the order of the keys and the CR LF ends as well as the
    // values.
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nVolume,ml=not essential\r\nDensity,g/cm3=not essential\r\n"
                                             "Material=not essential\r\n")))
        << text.toStdString();
    // Shows the patterns side by side: 0.00123 becomes 1.23E-03, 31.6228 is cut to 31.623, and
    // 661.657 is short enough to stay whole.
    EXPECT_TRUE(text.contains(
        QStringLiteral("\r\nCs-137=.25,0,1\r\n661.657=1.23E-03,2.5,Cs-137,1000.5,31.623,85.1\r\n")))
        << text.toStdString();
    // The leading line break ties the match to the start of a line, so digits 32 inside another
    // number do not count.
    EXPECT_FALSE(text.contains(QStringLiteral("\r\n32=")));
}

TEST(EffRegEfr, ReadsOtherWritersLeniently)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Result.efr");
    efftest::WriteText(path,
                       QStringLiteral("[Det;Geom;Src]\r\n"
                                      "Detector=Det\r\nGeometry=Geom\r\nDistance,mm=50\r\n"
                                      "Modeller=Geodraft 2\r\n" // unknown to this reader
                                      "Co-60=1000,2,1\r\n"
                                      "1173.228 = 1.5E-03 , 0, Co-60, 100, 10, 0\r\n"
                                      "1332.492=1.4E-03,3,Co-60,abc,10,99.98\r\n" // not a number: skipped
                                      "1332.492=0,3,Co-60,100,10,99.98\r\n"       // zero efficiency: dropped
                                      "[no third part]\r\nCo-60=1,1,1\r\n"));
    TEffEngine e;
    e.CommonData.EfrFile = path;
    ASSERT_TRUE(e.LoadEfrFile());
    // The header without a third part opens no section, and the nuclide line under it is not added
    // to the section before it.
    ASSERT_EQ(e.EffNuclideList.size(), 1u);
    const TSection& s = *e.EffNuclideList.front();
    EXPECT_EQ(s.SourceName, QStringLiteral("Src"));
    // The key is in millimetres and the field holds a tenth of that, so 50 reads as 5.
    EXPECT_EQ(s.CommonData.Distance, 5);
    // Keys absent from the block get fixed values: -1, meaning not given, for the volume, but 0.1
    // for the height.
    EXPECT_EQ(s.CommonData.Volume, -1);
    EXPECT_EQ(s.CommonData.Height, 0.1);
    ASSERT_EQ(s.Nuclide.LinesList.size(), 1u);
    const TNuclLine& l = *s.Nuclide.LinesList.front();
    // An uncertainty of 0 in a record is replaced by 10 on reading, while the zero intensity
    // checked next is kept as it stands.
    EXPECT_EQ(l.DEffReg(), 10);
    EXPECT_EQ(l.LibIntensity, 0);
    EXPECT_EQ(l.EffReg(), 1.5e-3);
    // The unknown key, the bad record and the nameless block are reported with their lines.
    std::vector<int> reported;
    for (const TEfrWarning& w : e.EfrWarnings())
        reported.push_back(w.Line);
    EXPECT_EQ(reported, (std::vector<int>{5, 8, 10}));
}

TEST(EffRegEfr, SavingReplacesTheFileWhole)
{
    QTemporaryDir dir;
    auto e = Calibration(dir);
    const QString path = dir.filePath("open.efr");
    ASSERT_TRUE(e->SaveEfrFile(path, TMaterialFormat::FMOld, QStringLiteral("English")));
    const QString before = ReadAll(path);
    // A second name for the file's data: a save that rewrote the file in place would change it.
    const QString link = dir.filePath("open-link.efr");
    // A hard link keeps pointing at the old data if the save puts a new file under the name,
    // whereas writing in place would change both. encodeName gives the bytes the system call
    // expects.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
    // One section fewer makes the second text differ from the first; otherwise neither comparison
    // below would prove anything.
    e->EffNuclideList.pop_back();
    ASSERT_TRUE(e->SaveEfrFile(path, TMaterialFormat::FMOld, QStringLiteral("English")));
    EXPECT_EQ(ReadAll(link), before);
    EXPECT_NE(ReadAll(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3); // sources, file, link: no leftovers

    // A save that cannot be written raises and leaves the document's file name as it was.
    const QString blocked = dir.filePath("blocked");
    // A directory already holding the target name makes the save fail without relying on access
    // rights, which do not stop a test run as root.
    ASSERT_TRUE(QDir(dir.path()).mkdir("blocked"));
    EXPECT_THROW(e->SaveEfrFile(blocked, TMaterialFormat::FMOld, QStringLiteral("English")), EEfrFileError);
    // The document takes over a new name only after a successful write, so it still refers to the
    // last file really saved.
    EXPECT_EQ(e->CommonData.EfrFile, path);
}

TEST(EffRegEfr, NamesOutsideTheCodePageSurvive)
{
    QTemporaryDir dir;
    auto e = Calibration(dir);
    // Only SectName changes here and SourceName stays "OSGI-4". The reader takes the source from
    // the third part of the header, so the check below shows that the character went through the
    // file.
    for (auto& s : e->EffNuclideList)
        s->SectName = QStringLiteral("[HPGe-1;Point 10cm;源 4]");
    const QString path = dir.filePath("u.efr");
    ASSERT_TRUE(e->SaveEfrFile(path, TMaterialFormat::FMOld, QStringLiteral("English")));
    TEffEngine read;
    read.CommonData.EfrFile = path;
    ASSERT_TRUE(read.LoadEfrFile());
    EXPECT_EQ(read.EffNuclideList.front()->SourceName, QStringLiteral("源 4"));
}

TEST(EffRegEfr, OneBadFileAmongSeveralKeepsTheDocument)
{
    QTemporaryDir dir;
    auto e = Calibration(dir);
    const QString a = dir.filePath("a.efr"), b = dir.filePath("b.efr"), bad = dir.filePath("bad.efr");
    ASSERT_TRUE(e->SaveEfrFile(a, TMaterialFormat::FMOld, QStringLiteral("English")));
    // Leaves only the first section, so a.efr holds four, b.efr one, and the two together give
    // five.
    e->EffNuclideList.resize(1);
    ASSERT_TRUE(e->SaveEfrFile(b, TMaterialFormat::FMOld, QStringLiteral("English")));
    efftest::WriteText(bad, QStringLiteral("this is not a calibration\r\n"));

    TEffEngine doc;
    QStringList errors;
    ASSERT_TRUE(doc.LoadEfrFiles({a, bad, dir.filePath("missing.efr"), b}, false, errors));
    // One message for the file without a calibration and one for the missing file; b.efr after
    // them must still be loaded.
    EXPECT_EQ(errors.size(), 2);
    EXPECT_EQ(doc.EffNuclideList.size(), 5u);
    // With several files the document is named after the first in the list.
    EXPECT_EQ(doc.CommonData.EfrFile, a);
    std::set<int> numbers;
    for (const auto& s : doc.EffNuclideList)
        numbers.insert(s->SectNo);
    // Read alone, both files would start numbering at 1. Five distinct numbers show that the
    // section from b.efr was numbered on from those of a.efr.
    EXPECT_EQ(numbers.size(), 5u);

    errors.clear();
    // With no usable file in the list the call returns false, and both the sections and the file
    // name remain.
    EXPECT_FALSE(doc.LoadEfrFiles({bad}, false, errors));
    EXPECT_EQ(doc.EffNuclideList.size(), 5u);
    EXPECT_EQ(doc.CommonData.EfrFile, a);
    // The single-file loader takes its path from the document itself, so the test sets the name. A
    // failed load must not clear the sections already there.
    doc.CommonData.EfrFile = bad;
    EXPECT_FALSE(doc.LoadEfrFile());
    EXPECT_EQ(doc.EffNuclideList.size(), 5u);
}
