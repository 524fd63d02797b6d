/*
 * Checks the line-list reader for older efficiency files: key lookup, section listing, section
 * extraction and loading from disk. Most tests share one sample text whose line indexes are the
 * expected results. Extraction works as a cursor: the caller passes a position that the call moves
 * past the section found, so repeated calls walk through the file. Resetting that position starts
 * the search again.
 */
#include "LObsoleteDefs.h"

#include "NumberFormat.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

// Two polynomial sections and a gamma matrix, as the older efficiency files hold them.
TPolyList sampleFile()
{
    return TPolyList{
        "POLINOM 1",         // 0
        "GEOMETRY=A",        // 1
        "DEGREE=3",          // 2
        "EFF:",              // 3
        "1 2 3",             // 4
        "END.",              // 5
        "",                  // 6
        "MATR_GAM",          // 7
        "  GEOMETRY=Marin",  // 8
        "EFF:",              // 9
        "END.",              // 10
        "",                  // 11
        "POLINOM 2",         // 12
        "GEOMETRY=AB",       // 13
        "SCALE=2.5",         // 14
        "EFF:",              // 15
        "4 5 6",             // 16
        "END.",              // 17
        "tail",              // 18
    };
}

TEST(PolyList, ValuesByKeyOverLineRanges)
{
    const TPolyList poly = sampleFile();
    EXPECT_EQ(poly.GetStrVal("GEOMETRY=", 0, 5), "A");
    EXPECT_EQ(poly.GetStrVal("GEOMETRY=", 2, 5), "");
    EXPECT_EQ(poly.GetStrVal("GEOMETRY=", 5, 2), "");
    // The key anywhere in the line; the value is the line less the key's length of characters.
    EXPECT_EQ(poly.GetStrVal("GEOMETRY=", 7, 10), "Y=Marin");
    EXPECT_EQ(poly.GetIntVal("DEGREE=", 0, 5), 3);
    // Text that is no number reads as 0 for an integer but throws for a float; a missing key gives
    // zero in both.
    EXPECT_EQ(poly.GetIntVal("GEOMETRY=", 0, 5), 0);
    EXPECT_EQ(poly.GetIntVal("MISSING=", 0, 5), 0);
    EXPECT_EQ(poly.GetFloatVal("SCALE=", 12, 17), 2.5);
    EXPECT_EQ(poly.GetFloatVal("MISSING=", 12, 17), 0.0);
    EXPECT_THROW(poly.GetFloatVal("GEOMETRY=", 12, 17), EConvertError);
    // A range past the end is an index error unless an earlier line answers.
    EXPECT_EQ(poly.GetStrVal("tail", 18, 40), "");
    EXPECT_THROW(poly.GetStrVal("MISSING", 18, 40), std::out_of_range);
}

TEST(PolyList, KeysStartTheLine)
{
    const TPolyList poly{"x", " EFF:", "EFF: 1", "END."};
    EXPECT_EQ(poly.FindKeyPos("EFF:", 0), 2);
    EXPECT_EQ(poly.FindKeyPos("EFF:", 3), -1);
    EXPECT_EQ(poly.FindKeyPos("EFF:", -1), -1);
    EXPECT_EQ(poly.FindKeyPos("EFF:", 4), -1);
    EXPECT_EQ(poly.Find2Key("EFF:", "END.", 0), 3);
    EXPECT_EQ(poly.Find2Key("ABSENT", "x", 0), -1); // the second key is not searched
    // The same line answers for the second and third key, so a search begins at the line just
    // found, not after it.
    EXPECT_EQ(poly.Find3Key("EFF:", "END.", "END.", 0), 3);
}

TEST(PolyList, InsertListPlacesTheFirstLineAtTheIndex)
{
    TPolyList poly{"a", "d"};
    poly.InsertList(1, {"b", "c"});
    EXPECT_EQ(poly, (QStringList{"a", "b", "c", "d"}));
    // An index equal to the size appends; one past it, as with 6 for five lines, throws.
    poly.InsertList(4, {"e"});
    poly.InsertList(0, {});
    EXPECT_EQ(poly, (QStringList{"a", "b", "c", "d", "e"}));
    EXPECT_THROW(poly.InsertList(6, {"x"}), std::out_of_range);
}

TEST(PolySections, ListsEverySectionWithItsGeometry)
{
    // The stale entry must vanish, since listing replaces what the caller's list held.
    QList<TSecRec> sections{TSecRec{stDoza, "stale"}};
    // The result is not the size of the list: it is 2 for three sections here and 0 for the single
    // beta section below.
    EXPECT_EQ(ListPolySections(sections, sampleFile()), 2);
    EXPECT_EQ(sections, (QList<TSecRec>{{stPoly, "A"}, {stGamma, "Y=Marin"}, {stPoly, "AB"}}));

    // A section without "EFF:"/"END." runs to the end of the file.
    const TPolyList open{"MATR_BET", "x", "y", "GEOMETRY=Far"};
    EXPECT_EQ(ListPolySections(sections, open), 0);
    EXPECT_EQ(sections, (QList<TSecRec>{{stBeta, "Far"}}));

    EXPECT_EQ(ListPolySections(sections, TPolyList{"nothing", "here"}), 0);
    EXPECT_TRUE(sections.isEmpty());
}

TEST(PolySections, ExtractCopiesMatchingSectionsInTurn)
{
    const TPolyList poly = sampleFile();
    int position = 0, start = -1;
    QStringList target;
    // Geometry A matches "GEOMETRY=A" and, as a prefix, "GEOMETRY=AB".
    ASSERT_TRUE(ExtractPolySection(stPoly, "A", poly, position, start, target));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(position, 6);
    // Seven lines are copied, 0 to 6: the section up to "END." and the line after it, where the
    // position then stands.
    EXPECT_EQ(target, poly.mid(0, 7));
    ASSERT_TRUE(ExtractPolySection(stPoly, "A", poly, position, start, target));
    EXPECT_EQ(start, 12);
    EXPECT_EQ(position, 18);
    // Extraction appends to the target, so the second section follows the first.
    EXPECT_EQ(target.size(), 7 + 7);
    EXPECT_EQ(target.last(), "tail");
    EXPECT_FALSE(ExtractPolySection(stPoly, "A", poly, position, start, target));

    position = 0;
    target.clear();
    // The longer name does not match "GEOMETRY=A", so the first section is passed over.
    ASSERT_TRUE(ExtractPolySection(stPoly, "AB", poly, position, start, target));
    EXPECT_EQ(start, 12);
    position = 0;
    EXPECT_FALSE(ExtractPolySection(stGamma, "Marin", poly, position, start, target)); // not at line start
    position = 0;
    EXPECT_FALSE(ExtractPolySection(stBeta, "A", poly, position, start, target));
}

TEST(PolySections, SectionEndingTheFileIsCopiedWithoutReadingPastIt)
{
    const TPolyList poly{"header", "POLINOM", "GEOMETRY=G", "EFF:", "END."};
    int position = 0, start = 0;
    QStringList target;
    ASSERT_TRUE(ExtractPolySection(stPoly, "G", poly, position, start, target));
    EXPECT_EQ(target, poly.mid(1));
    // "END." is the last line, so there is no following line to copy and the position equals the
    // number of lines.
    EXPECT_EQ(position, 5);

    // Extraction needs the closing "END.", whereas listing accepts a section without it.
    const TPolyList unterminated{"header", "POLINOM", "GEOMETRY=G", "EFF:"};
    position = 0;
    EXPECT_FALSE(ExtractPolySection(stPoly, "G", unterminated, position, start, target));
}

} // namespace

namespace {

TEST(PolyList, LoadsFilesInTheirEncodingAndSplitsEveryLineBreak)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList expected;
    };
    // The byte order mark overrides the codec passed in. The UTF-16 text needs an explicit length
    // because its zero bytes would end a plain C string. A final line break adds no empty line,
    // but two in a row give one.
    const Case cases[] = {
        {"ansi.pol", QByteArray("POLINOM\r\nGEOMETRY=\xCC\xE0\xF0\xE8\xED\xE5\xEB\xEB\xE8\nEFF:\rEND.\r\n"),
         {"POLINOM", u8"GEOMETRY=Маринелли", "EFF:", "END."}},
        {"utf16.pol", QByteArray("\xFF\xFE", 2) + QByteArray("A\0\r\0\n\0\r\0\n\0B\0", 12), {"A", "", "B"}},
        {"empty.pol", QByteArray(), {}},
    };
    for (const Case& c : cases) {
        QFile f(dir.filePath(c.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        // Closing flushes the bytes, so the loader sees the complete file.
        f.close();
        TPolyList poly{"old"};
        poly.LoadFromFile(f.fileName(), TTextCodec("WINDOWS-1251"));
        EXPECT_EQ(poly, c.expected) << c.name;
    }
    TPolyList poly{"old"};
    EXPECT_THROW(poly.LoadFromFile(dir.filePath("missing.pol")), EPolyFileError);
    // A failed load keeps the previous lines.
    EXPECT_EQ(poly, QStringList{"old"});
}

} // namespace
