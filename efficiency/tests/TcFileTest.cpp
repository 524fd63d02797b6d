// The true-coincidence correction file: blocks, names, factors and the correction of a library.

#include "LTcFileHelper.h"

#include "../../Base/tests/TestLibraries.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

using namespace effreg;

namespace {

// Builds the lines of one block: the "***" line, the two keys, the optional window, four filler
// lines and then the nuclide rows.
QStringList Block(const QString& Detector, const QString& Geometry, bool WithIdWin, const QStringList& Rows)
{
    QStringList b{QStringLiteral("*** block"), QStringLiteral("DetectorName=") + Detector,
                  QStringLiteral("GeometryName=") + Geometry};
    // The key is written in lower case on purpose of the check below, which expects it to fill
    // IdWindow.
    if (WithIdWin)
        b << QStringLiteral("idwin=1.25");
    // When idwin is present, the line after it is passed over, the next two form TextBlock and the
    // empty line separates them from the rows.
    b << QStringLiteral("skipped") << QStringLiteral("free text 1") << QStringLiteral("free text 2")
      << QString();
    return b + Rows;
}

} // namespace

TEST(TcFile, BlocksByDetectorAndGeometry)
{
    // The text holds a line before the first block and a last "***" part without keys; neither may
    // count as a block.
    TTcFile file;
    file.LoadFromLines(QStringList{QStringLiteral("header")} +
                       Block(QStringLiteral("A"), QStringLiteral("G"), true,
                             {QStringLiteral("CO-60 3"), QStringLiteral(" 1 1332.492 100 0 0.8 5")}) +
                       Block(QStringLiteral("B"), QStringLiteral("G"), false, {QStringLiteral("Co-60 4")}) +
                       QStringList{QStringLiteral("*** no keys"), QStringLiteral("text")});
    ASSERT_EQ(file.BlockCount(), 2);
    const TTcFileBlock& a = file.GetFileBlock(0);
    EXPECT_EQ(a.IdWindow, 1.25);
    EXPECT_EQ(a.TextBlock, (QStringList{QStringLiteral("free text 1"), QStringLiteral("free text 2")}));
    ASSERT_EQ(a.NuclideCount(), 1);
    // The file spells the name "CO-60"; it is stored as "Co-60", the spelling the library uses.
    // The number after the name becomes TestNumber.
    EXPECT_EQ(a.GetNuclide(0).Name, QStringLiteral("Co-60"));
    EXPECT_EQ(a.GetNuclide(0).TestNumber, 3);
    // The row ends after six numbers, and EffReg then reads -1.
    EXPECT_EQ(a.GetNuclide(0).GetLine(0).EffReg, -1);
    EXPECT_EQ(file.GetFileBlock(1).TextBlock.size(), 2); // without IdWin: two lines below GeometryName
    EXPECT_THROW(a.GetNuclide(1), ETcFileError);

    // Lookup ignores case. An unknown detector falls back to the first block of the same geometry,
    // which HasBlock does not count as a match; an unknown geometry has no fallback and gives
    // null.
    EXPECT_EQ(file.GetBlock(QStringLiteral("b"), QStringLiteral("g")), &file.GetFileBlock(1));
    EXPECT_EQ(file.GetBlock(QStringLiteral("C"), QStringLiteral("G")), &file.GetFileBlock(0));
    EXPECT_FALSE(file.HasBlock(QStringLiteral("C"), QStringLiteral("G")));
    EXPECT_EQ(file.GetBlock(QStringLiteral("A"), QStringLiteral("H")), nullptr);
}

TEST(TcFile, FactorsDivideTheYieldsOnce)
{
    TTcFile file;
    // In a row the third and fourth numbers are the yield and its uncertainty, the fifth and sixth
    // the factor and its uncertainty in per cent.
    file.LoadFromLines(Block(QStringLiteral("A"), QStringLiteral("G"), false,
                             {QStringLiteral("CO-60 1"), QStringLiteral(" 1 1173.228 10 0.2 0.8 5 1.2E-3 2"),
                              QStringLiteral(" 2 1332.6 10 0.2 0.5 5")})); // 0.1 keV off: no line
    auto library = testlib::BuildCalibrationLibrary();
    TNuclideLine* l1173 = library->FindLine(QStringLiteral("Co-60"), 1173.228);
    // The library line gets the same yield and uncertainty as the row, which keeps the expected
    // results round.
    l1173->LibYeld = 10;
    l1173->dLibYeld = 0.2;
    ASSERT_TRUE(file.CorrectLibraryOnCascade(QStringLiteral("a"), QStringLiteral("G"), *library));
    // 10 / 0.8 = 12.5. The relative uncertainties 0.2 / 10 = 0.02 and 5 % = 0.05 add in quadrature
    // to about 0.054, so the new uncertainty is about 0.67.
    EXPECT_DOUBLE_EQ(l1173->LibYeld, 12.5);
    EXPECT_DOUBLE_EQ(l1173->dLibYeld, 12.5 * std::hypot(0.02, 0.05));
    EXPECT_EQ(l1173->Cascade, 0.8);
    // 1332.6 is 0.108 keV from the library line, too far to match; a match would have doubled this
    // yield.
    EXPECT_EQ(library->FindLine(QStringLiteral("Co-60"), 1332.492)->LibYeld, 99.9826);
    EXPECT_FALSE(file.CorrectLibraryOnCascade(QStringLiteral("a"), QStringLiteral("other"), *library));
}

TEST(TcFile, UnreadableNumbersAndLargeUncertainties)
{
    TTcFile bad;
    // The decimal comma in "1173,2" makes the number unreadable, and the whole load fails instead
    // of passing over the row.
    EXPECT_THROW(
        bad.LoadFromLines(Block(QStringLiteral("A"), QStringLiteral("G"), false,
                                {QStringLiteral("Co-60 1"), QStringLiteral(" 1 1173,2 10 0.2 0.8 5")}),
                          QStringLiteral("x.tc")),
        ETcFileError);
    TTcFile missing;
    // A file that does not exist is no error: the object simply has no blocks.
    missing.LoadFromFile(QStringLiteral("/nonexistent/file.tc"));
    EXPECT_EQ(missing.BlockCount(), 0);
    // A UTF-16 file cut in the middle of a character.
    QTemporaryDir dir;
    QFile cut(dir.filePath(QStringLiteral("cut.tc")));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // The bytes are a little-endian mark, one whole character and half of the next. The literal is
    // split so that "A" is not read as a further hex digit, and the length is given because of the
    // zero byte inside.
    cut.write(QByteArray("\xFF\xFE" "A\0x", 5));
    // Closed before loading, so that the five bytes are in the file when it is read.
    cut.close();
    EXPECT_THROW(missing.LoadFromFile(cut.fileName()), ETcFileError);

    TTcFile file;
    file.LoadFromLines(
        Block(QStringLiteral("A"), QStringLiteral("G"), false,
              {QStringLiteral("Co-60 1"), QStringLiteral(" 1 1173.228 10 0.2 0.8 150"),
               QStringLiteral(" 2 1332.492 10 0.2 0.9 7"), QStringLiteral(" 3 1400 10 0.2 0.9 99")}));
    // The 150 % row ends with factor 1, which leaves a yield as it is, and with its uncertainty
    // held at 99.
    file.GetFileBlock(0).CheckCascade(*testlib::BuildCalibrationLibrary());
    const TTcNuclide& n = file.GetFileBlock(0).GetNuclide(0);
    EXPECT_EQ(n.GetLine(0).Cascade, 1);
    EXPECT_EQ(n.GetLine(0).dCascade, 99);
}
