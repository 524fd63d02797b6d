// Object files: the export writes the object's own rows in the file's layout, the import adds a
// new object above every stored sample, and a file that is not sound changes nothing.

#include "ObjectFile.h"
#include "SetupTestSupport.h"

#include "IniFile.h"

#include <QFile>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <numbers>

using namespace SetupTest;

namespace {

// Loads the parts below the sample numbered root, in the order LoadObjectParts gives them. A
// failed load is recorded with EXPECT rather than ASSERT, because ASSERT returns without a value
// and cannot be used in a function that returns one. The caller therefore runs on after a failure,
// with whatever Parts holds.
std::vector<TObjParam> Parts(TObjectsFixture& f, int root)
{
    TPartsLoad load = LoadObjectParts(f.Data, f.Objects, root, false);
    EXPECT_TRUE(load.Ok()) << load.Error.toStdString();
    return load.Parts;
}

// Puts the text as UTF-8 into the fixture's folder. WriteOnly truncates, so a loop may use the
// same name again for each case. The QFile closes on return, so the bytes are written out before
// the caller opens the path.
QString Write(const TObjectsFixture& f, const QString& name, const QString& text)
{
    const QString path = f.Folder.File(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    return path;
}

// Drum is the root with number 0, and Box is its one part, at Z = 3. A Sample row holds number,
// name, form, matter and the embedded flag; a SampleComponents row holds parent, child, R, Phi and
// Z. The blanks matter: the cases below break this text by replacing exact pieces such as "Box,
// 4,", and a replacement that no longer matches would leave the file sound. SampleComponents must
// stay last, because the loop case appends its row to the end.
const char* kGoodFile = "[Sample]\n"
                        "0=   0,      Drum,   2,   1,   0\n"
                        "1=   1,       Box,   4,   1,   1\n"
                        "[SampleParameters]\n"
                        "0=   0,  10.00,   5.00,   1.00\n"
                        "1=   1,   4.00,   2.00,   3.00\n"
                        "[SampleComponents]\n"
                        "0=   0,   1,0.000000000000000,0.000000000000000,3.000000000000000\n";

} // namespace

TEST(ObjectFile, TheExportWritesTheLayoutAndReadsBack)
{
    TObjectsFixture f;
    const auto parts = Parts(f, f.StoreDrum());
    const QString path = f.Folder.File(QStringLiteral("Drum.ini"));
    {
        // Other content of an existing file stays; old keys of the three sections go.
        TIniFile old(path, TIniFile::TWriteMode::Deferred);
        old.WriteString(QStringLiteral("Notes"), QStringLiteral("Who"), QStringLiteral("lab 3"));
        old.WriteString(QStringLiteral("Sample"), QStringLiteral("7"), QStringLiteral("stale"));
        old.UpdateFile();
    }
    // The block above has ended the first TIniFile on this path, so the export starts from what is
    // on disk and no older object can write over its result.
    ExportObjectFile(parts, path);
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Notes"), QStringLiteral("Who"), {}), QStringLiteral("lab 3"));
    // The list has to match exactly: a surviving key 7 would show up as a fourth entry.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Sample")), (QStringList{"0", "1", "2"}));
    // The matter number comes from the loaded part, not from a literal, since the database assigns
    // it. arg(water, 4) pads it to the column's width, so 3 becomes three blanks and a 3.
    const int water = parts[0].N_Matter;
    const QStringList lines = ini.GetStrings();
    for (const QString& line : {QStringLiteral("0=   0,      Drum,   2,%1,   0").arg(water, 4),
                                QStringLiteral("0=   0,  10.00,   5.00,   1.00"),
                                QStringLiteral("1=   0,   2,2.000000000000000,1.570796326794897,1.000000000000000")})
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << lines.join(QLatin1Char('\n')).toStdString();
    // section from index 4 takes everything from the fifth field to the end, so this also shows
    // that the embedded flag is the last field of the row.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Sample"), QStringLiteral("2"), {}).section(QLatin1Char(','), 4),
              QStringLiteral("   1"));

    const TObjectFile back = ParseObjectFile(ini.Text());
    ASSERT_EQ(back.Samples.size(), 3u);
    EXPECT_EQ(back.Samples[1].Name, QStringLiteral("Box")); // blanks stripped
    EXPECT_TRUE(back.Samples[2].Embedded);
    EXPECT_NEAR(back.Components[1].Phi, std::numbers::pi / 2, 1e-14);
}

// With two fixed decimals 0.005 would come out as 0.01 and 12.3456 as 12.35. The values are
// compared with EXPECT_EQ, so the text must carry enough digits to read back to the very same
// double, while round values elsewhere still print as 10.00.
TEST(ObjectFile, ThinLayersKeepTheirThicknessAndCommasAreRefused)
{
    std::vector<TObjParam> parts(1);
    parts[0].N_Form = sfCylinder;
    parts[0].SampleParam1 = 0.005; // a contamination film, cm
    parts[0].SampleParam2 = 12.3456;
    parts[0].Name_Sample = QStringLiteral("Film");
    const TObjectFile back = ParseObjectFile(ObjectFileText(ObjectFileFromParts(parts)));
    EXPECT_EQ(back.Parameters[0].P1, 0.005);
    EXPECT_EQ(back.Parameters[0].P2, 12.3456);
    // The comma separates the fields, so a name holding one would shift all the fields after it.
    // The refusal comes while the file is built from the parts, before there is any text.
    parts[0].Name_Sample = QStringLiteral("Film, outer");
    EXPECT_THROW(ObjectFileFromParts(parts), EObjectFileError);
}

TEST(ObjectFile, TheExportWritesOnlyTheObjectsOwnRows)
{
    TObjectsFixture f;
    const int first = f.StoreDrum(QStringLiteral("First"));
    f.StoreDrum(QStringLiteral("Second"));
    // A part added to the first object after the second was stored: its rows lie after the
    // second object's rows in table order.
    const int added = f.Objects.Scalar(QStringLiteral("SELECT MAX(N_Sample) + 1 FROM Sample")).toInt();
    // The late part borrows the matter of the first drum's root, so it refers to a material that
    // is known to be stored.
    f.Objects.Execute(QStringLiteral("INSERT INTO Sample (N_Sample, Name_Sample, N_Form, N_Matter) VALUES (?, 'Late', 3, ?)"),
                      {added, f.Objects.Scalar(QStringLiteral("SELECT N_Matter FROM Sample WHERE N_Sample = ?"), {first})});
    f.Objects.Execute(QStringLiteral("INSERT INTO SampleParameters VALUES (?, 0.5, 1, 1)"), {added});
    f.Objects.Execute(QStringLiteral("INSERT INTO SampleComponents (N_Sample, N_SampleComponent, R, Phi, Z) VALUES (?, ?, 1, 0, 2)"),
                      {first, added});
    const auto parts = Parts(f, first);
    ASSERT_EQ(parts.size(), 4u);
    const TObjectFile file = ObjectFileFromParts(parts);
    ASSERT_EQ(file.Components.size(), 3u);
    // Parent 0 in all three rows means that each hangs directly on the first drum; a row of the
    // second drum would bring in another parent.
    for (const TObjectFileComponent& c : file.Components)
        EXPECT_EQ(c.Parent, 0);
    // Sample numbers are written relative to the root and keep their gaps: with the drums at 1 to
    // 3 and 4 to 6, the late part is 7 and is written as 6, not closed up to 3.
    EXPECT_EQ(file.Components[2].Child, added - first);
    EXPECT_EQ(file.Samples[3].Name, QStringLiteral("Late"));
}

TEST(ObjectFile, ImportingTwiceGivesTwoObjectsWithDisjointSamples)
{
    TObjectsFixture f;
    f.StoreDrum(); // samples 1 .. 3, object 1
    const QString path = f.Folder.File(QStringLiteral("Drum.sealed.ob"));
    ExportObjectFile(Parts(f, 1), path);

    const TImportedObject a = ImportObjectFile(f.Objects, path);
    const TImportedObject b = ImportObjectFile(f.Objects, path);
    EXPECT_EQ(a.Name, QStringLiteral("Drum")); // cut before the first dot
    EXPECT_EQ(b.Name, QStringLiteral("Drum"));
    EXPECT_EQ(a.N_Object, 2);
    EXPECT_EQ(b.N_Object, 3);
    // New samples start one above the highest stored number: 1 to 3 are taken, so the first import
    // gets 4 to 6 and the second starts at 7.
    EXPECT_EQ(a.RootSample, 4);
    EXPECT_EQ(b.RootSample, 7);
    for (const TImportedObject& o : {a, b}) {
        const auto parts = Parts(f, o.RootSample);
        ASSERT_EQ(parts.size(), 3u);
        for (const TObjParam& p : parts)
            EXPECT_TRUE(p.N_Sample >= o.RootSample && p.N_Sample < o.RootSample + 3) << p.N_Sample;
        // The file carries the material only as a matter number, so the name has to come from the
        // database.
        EXPECT_EQ(parts[1].MaterialName, QStringLiteral("Steel"));
        const auto net = NetVolumes(parts);
        // Drum is pi * 5 * 5 * 10 = 785.398, Box 4 * 2 * 3 = 24 and Ball 4/3 * pi = 4.18879, which
        // leaves about 757.209 for the drum itself.
        EXPECT_NEAR(net[0], 785.398 - 24.0 - 4.18879, 1e-3);
        EXPECT_NEAR(net[1], 24.0, 1e-9);
        EXPECT_NEAR(parts[2].Volume, 4.18879, 1e-5);
        EXPECT_TRUE(parts[2].Is_Embedded);
    }
    EXPECT_EQ(f.Objects.Scalar(QStringLiteral("SELECT N_Sample FROM Objects WHERE N_Object = 3")).toInt(), 7);
}

TEST(ObjectFile, AFileThatIsNotSoundChangesNothingAndSaysWhy)
{
    const QString good = QString::fromLatin1(kGoodFile);
    // One damaged text per case, with a piece of the message it must give. QString(good) makes a
    // copy, so good itself stays sound for the import at the end. In the first case the decimal
    // comma splits 4.00 in two, which makes five fields of four. In the loop case the added row
    // puts Drum into Box, which already lies in Drum.
    struct TCase
    {
        const char* What;
        QString Text;
        const char* Says;
    } cases[] = {
        {"bad number", QString(good).replace(QStringLiteral("  4.00,"), QStringLiteral("  4,00,")), "5 fields instead of 4"},
        {"letters", QString(good).replace(QStringLiteral("  2.00,"), QStringLiteral("  2.x0,")), "[SampleParameters], key 1, field 3: \"2.x0\" is not a number"},
        {"bad whole number", QString(good).replace(QStringLiteral("Box,   4,"), QStringLiteral("Box,  4.5,")), "[Sample], key 1, field 3"},
        {"gap in keys", QString(good).replace(QStringLiteral("1=   1,       Box"), QStringLiteral("2=   1,       Box")), "key 1 is missing"},
        {"unknown part", QString(good).replace(QStringLiteral("0,   1,0.0"), QStringLiteral("0,   9,0.0")), "no part 9"},
        {"loop", QString(good) + QStringLiteral("1=   1,   0,0,0,0\n"), "loop"},
        {"bad form", QString(good).replace(QStringLiteral("Box,   4,"), QStringLiteral("Box,   7,")), "form 7"},
        {"no parts", QStringLiteral("[Other]\na=1\n"), "no parts"},
        // Sound in itself, but the numbers moved above the stored ones would leave the int range.
        {"numbers too far apart",
         QStringLiteral("[Sample]\n0=2147483647,Far,2,1,0\n1=-2147483648,Near,4,1,1\n"
                        "[SampleComponents]\n0=2147483647,-2147483648,0,0,0\n"),
         "too far apart"},
    };
    TObjectsFixture f;
    // A stored object gives the import something it could damage; against an empty database the
    // comparison of dumps would show less.
    f.StoreDrum();
    const QStringList before = f.Dump();
    for (const TCase& c : cases) {
        const QString path = Write(f, QStringLiteral("bad.ob"), c.Text);
        try {
            ImportObjectFile(f.Objects, path);
            // Reached only when the import did not throw. It records the failure without leaving
            // the loop, so the remaining cases still run.
            ADD_FAILURE() << c.What << ": imported";
        } catch (const EObjectFileError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromLatin1(c.Says))) << c.What << ": " << e.what();
        }
        EXPECT_EQ(f.Dump(), before) << c.What;
    }
    // The good file goes in.
    EXPECT_EQ(ImportObjectFile(f.Objects, Write(f, QStringLiteral("Good.ob"), good)).N_Object, 2);
}

TEST(ObjectFile, AnImportThatTheDatabaseRefusesLeavesNoHalfObject)
{
    TObjectsFixture f;
    f.StoreDrum();
    const QStringList before = f.Dump();
    TObjectFile file = ParseObjectFile(QString::fromLatin1(kGoodFile));
    // The Objects row, the last insert, is refused after the sample rows went in.
    f.Objects.Execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Objects BEGIN SELECT RAISE(ABORT, 'no'); END"));
    // Any exception will do, as the refusal is raised by the trigger inside SQLite and not by the
    // checks on the file.
    EXPECT_ANY_THROW(ImportObject(f.Objects, file, QStringLiteral("X")));
    // The trigger goes before the second dump, so both dumps are taken of the same schema and can
    // differ only through the import.
    f.Objects.Execute(QStringLiteral("DROP TRIGGER refuse"));
    EXPECT_EQ(f.Dump(), before);
}
