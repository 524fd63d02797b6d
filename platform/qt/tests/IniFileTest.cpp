/*
 * Checks how TIniFile reads, edits and saves INI text. Tests without a file fill an object through
 * SetText or SetStrings and look only at the text it holds. The IniFileOnDisk tests write exact
 * bytes to a temporary folder, open them with a path and compare the bytes afterwards, which also
 * covers encoding and line ends. Edits are compared with the whole resulting text or line list, so
 * a change to a neighbouring line fails as well.
 */
#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The file is opened without QIODevice::Text, so "\r\n" comes back untranslated. A failed open is
// recorded by EXPECT_TRUE, which unlike ASSERT_TRUE may be used in a function that returns a
// value.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// ASSERT_TRUE needs a void function and leaves only this helper, so the calling test goes on after
// a failed open. QFile's destructor closes the file on return, so a reader opened next finds all
// the bytes.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TIniFile FromText(const QString& text)
{
    TIniFile ini;
    ini.SetText(text);
    return ini;
}

// Two keys and two sections differ only in case, so that first-match and case-folding rules both
// show. The write and erase tests spell out what remains of this text; a line changed here must be
// changed there too.
const QString Sample = QStringLiteral(
    "; leading comment\r\n"
    "[General]\r\n"
    "  Sigma = 2  \r\n"
    "Name=\"quoted value\"\r\n"
    "sigma=3\r\n"
    "Flag\r\n"
    "Empty=\r\n"
    "; comment in General\r\n"
    "\r\n"
    "[Детектор]\r\n"
    "Ключ=Значение\r\n"
    "[general]\r\n"
    "Late=1\r\n");

TEST(IniFile, ReadsWithProfileSemantics)
{
    const TIniFile ini = FromText(Sample);
    // "dflt" is the default passed to each read, so getting it back means no value was found.
    // "Empty=" gives an empty string instead: a key with '=' has a value even when nothing
    // follows.
    const struct {
        const char16_t* section;
        const char16_t* key;
        const char16_t* expected;
    } cases[] = {
        {u"general", u"SIGMA", u"2"},             // case-insensitive, trimmed, first key wins
        {u" General ", u"name", u"quoted value"}, // one pair of quotes removed
        {u"General", u"Flag", u"dflt"},           // a key without '=' reads as the default
        {u"General", u"Empty", u""},
        {u"General", u"Late", u"dflt"},           // a later section of the same name is not read
        {u"детектор", u"КЛЮЧ", u"Значение"},      // Cyrillic case folding
        {u"Missing", u"Sigma", u"dflt"},
        {u"General", u"; comment in General", u"dflt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadString(QString::fromUtf16(c.section), QString::fromUtf16(c.key), "dflt"),
                  QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.key).toStdString();
    // [General] and [general] count as one name, listed once in the spelling met first. The keys
    // below follow the same rule, so "sigma" adds no second entry.
    EXPECT_EQ(ini.ReadSections(), QStringList({"General", "Детектор"}));
    EXPECT_EQ(ini.ReadSection("GENERAL"), QStringList({"Sigma", "Name", "Flag", "Empty"}));
    EXPECT_EQ(ini.ReadSectionValues("General"),
              QStringList({"Sigma=2", "Name=quoted value", "Flag=", "Empty="}));
    // Existence depends on the key's line, not on a value: Flag exists although ReadString returns
    // the default for it.
    EXPECT_TRUE(ini.ValueExists("general", "flag"));
    EXPECT_FALSE(ini.ValueExists("general", "late"));
    EXPECT_TRUE(ini.SectionExists("ДЕТЕКТОР"));
    EXPECT_FALSE(ini.SectionExists("Other"));
}

TEST(IniFile, TypedReadsFallBackToTheirDefaults)
{
    const TIniFile ini = FromText("[S]\nI=42\nH=$1F\nX=0x10\nBad=4x\nF=1.5\nFc=1,5\nB=2\nB0=0\n"
                                  "D=05.03.2024\nDT=05.03.2024 07:08:09\nT=07:08\n");
    EXPECT_EQ(ini.ReadInteger("S", "I", -1), 42);
    // Both hexadecimal prefixes are accepted: $1F is 1*16 + 15 = 31, and 0x10 is 16.
    EXPECT_EQ(ini.ReadInteger("S", "H", -1), 31);
    EXPECT_EQ(ini.ReadInteger("S", "X", -1), 16);
    // The whole value must be a number; "4x" gives the default and not 4.
    EXPECT_EQ(ini.ReadInteger("S", "Bad", -1), -1);
    EXPECT_EQ(ini.ReadInteger("S", "None", -1), -1);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "F", -1), 1.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "Fc", -1), -1); // the settings say '.'
    // A number other than 0 reads as true, so 2 does. "4x" is no number and leaves the default.
    EXPECT_TRUE(ini.ReadBool("S", "B", false));
    EXPECT_FALSE(ini.ReadBool("S", "B0", true));
    EXPECT_TRUE(ini.ReadBool("S", "Bad", true));
    // Dates are day.month.year, so 05.03.2024 is 5 March.
    EXPECT_EQ(ini.ReadDate("S", "D", 0), EncodeDate(2024, 3, 5));
    EXPECT_DOUBLE_EQ(ini.ReadDateTime("S", "DT", 0), EncodeDate(2024, 3, 5) + EncodeTime(7, 8, 9, 0));
    // Seconds left out of the text count as 0.
    EXPECT_DOUBLE_EQ(ini.ReadTime("S", "T", 0), EncodeTime(7, 8, 0, 0));
    EXPECT_EQ(ini.ReadDate("S", "Bad", -3), -3);
}

TEST(IniFile, WritesTouchOnlyTheirOwnLines)
{
    TIniFile ini = FromText(Sample);
    ini.WriteString("GENERAL", "sigma", "3");  // existing key: its line only, spelling kept
    ini.WriteString("General", "New", "x");    // new key: after the last non-blank line
    ini.WriteInteger("Added", "Count", 7);     // new section at the end
    ini.WriteString("General", "Flag", "on");  // a key without value gets one
    // A rewritten line loses its spaces, so "  Sigma = 2  " becomes "Sigma=3". The second sigma
    // line held 3 from the start and is not a result of the write. New=x goes after the comment
    // but before the blank line, which keeps separating the sections, and a new section gets a
    // blank line ahead of it.
    EXPECT_EQ(ini.Text(), QStringLiteral("; leading comment\r\n"
                                         "[General]\r\n"
                                         "Sigma=3\r\n"
                                         "Name=\"quoted value\"\r\n"
                                         "sigma=3\r\n"
                                         "Flag=on\r\n"
                                         "Empty=\r\n"
                                         "; comment in General\r\n"
                                         "New=x\r\n"
                                         "\r\n"
                                         "[Детектор]\r\n"
                                         "Ключ=Значение\r\n"
                                         "[general]\r\n"
                                         "Late=1\r\n"
                                         "\r\n"
                                         "[Added]\r\n"
                                         "Count=7\r\n"));
    EXPECT_EQ(ini.ReadInteger("added", "count", 0), 7);
}

TEST(IniFile, EraseSectionAndDeleteKey)
{
    TIniFile ini = FromText(Sample);
    // If only the first line went, "sigma=3" would become the first match and the key would still
    // exist.
    ini.DeleteKey("general", "SIGMA"); // both lines of the key go
    EXPECT_FALSE(ini.ValueExists("General", "Sigma"));
    EXPECT_EQ(ini.ReadString("General", "Name", {}), "quoted value");
    ini.EraseSection("GENERAL"); // every section of the name
    EXPECT_EQ(ini.ReadSections(), QStringList({"Детектор"}));
    // Comments and blank lines inside an erased section go with it; the comment before the first
    // header belongs to no section and stays.
    EXPECT_EQ(ini.GetStrings(), QStringList({"; leading comment", "[Детектор]", "Ключ=Значение"}));
    // Erasing a section or key that is absent does nothing and does not throw.
    ini.EraseSection("None");
    ini.DeleteKey("None", "x");
    ini.WriteFloat("Detector", "Volume", 0.1);
    EXPECT_EQ(ini.ReadString("Detector", "Volume", {}), "0.1");
}

TEST(IniFile, RefusesWritesThatWouldNotReadBack)
{
    TIniFile ini;
    // Each case would change meaning when read again: a line break splits the line, "K=1" with
    // value v would read as key K with value "1=v", and "[K" starts like a section header.
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {{"S", "K", "a\nb"}, {"S", "K=1", "v"}, {"S", "", "v"}, {"", "K", "v"},
                 {"S]", "K", "v"},   {"S", "[K", "v"},  {"S", "K\r", "v"}};
    for (const auto& c : cases)
        EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), EIniFileError) << c.section << "/" << c.key;
    // A refused write leaves nothing behind, not even the header of the new section S.
    EXPECT_TRUE(ini.GetStrings().isEmpty());
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder, which
// QTemporaryDir removes at the end. Path only joins names and creates nothing.
class IniFileOnDisk : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const char* name) const { return dir.filePath(name); }
};

TEST_F(IniFileOnDisk, AnsiFileKeepsItsBytesApartFromTheWrittenLine)
{
    const TTextCodec cp1251("WINDOWS-1251");
    const QString path = Path("nivo.cnf");
    const QByteArray original = cp1251.Encode(u"[Общие]\r\nИмя=Детектор\r\n;комментарий\r\nA = 1\r\n");
    WriteAll(path, original + QByteArray("B=\x98\r\n")); // an undefined byte stays as it was
    {
        // Without a byte order mark the bytes are read in the code page given here, so the
        // Cyrillic names can be found.
        TIniFile ini(path, TIniFile::TWriteMode::Immediate, cp1251);
        EXPECT_EQ(ini.Encoding(), TTextEncoding::Ansi);
        EXPECT_EQ(ini.ReadString("общие", "имя", {}), "Детектор");
        ini.WriteString("Общие", "A", "Ёлка");
    }
    EXPECT_EQ(ReadAll(path), cp1251.Encode(u"[Общие]\r\nИмя=Детектор\r\n;комментарий\r\nA=Ёлка\r\n") +
                                 QByteArray("B=\x98\r\n"));
}

TEST_F(IniFileOnDisk, Utf16FileWithLfLineEndsStaysSo)
{
    const QString path = Path("utf16.ini");
    WriteAll(path, EncodeText(u"[S]\nK=日本\n", TTextEncoding::Utf16LE, true, TTextCodec::DefaultAnsi()));
    // No codec is passed: the byte order mark alone has to reveal UTF-16.
    TIniFile ini(path);
    EXPECT_EQ(ini.Encoding(), TTextEncoding::Utf16LE);
    ini.WriteString("S", "L", "ß");
    // The added line ends in "\n" like the one before it, and the byte order mark is still there.
    EXPECT_EQ(ReadAll(path),
              EncodeText(u"[S]\nK=日本\nL=ß\n", TTextEncoding::Utf16LE, true, TTextCodec::DefaultAnsi()));
}

TEST_F(IniFileOnDisk, FailedSaveLeavesTheOldFile)
{
    const QString path = Path("a.ini");
    WriteAll(path, "[S]\r\nK=1\r\n");
    TIniFile ini(path, TIniFile::TWriteMode::Immediate, TTextCodec("WINDOWS-1251"));
    EXPECT_THROW(ini.WriteString("S", "K", "日本"), EIniFileError); // not in the code page
    EXPECT_EQ(ReadAll(path), QByteArray("[S]\r\nK=1\r\n"));
    // Opening a path in a folder that does not exist is no error; only the write throws.
    TIniFile missingFolder(Path("no/such/folder/b.ini"));
    EXPECT_THROW(missingFolder.WriteString("S", "K", "1"), EIniFileError);
}

TEST_F(IniFileOnDisk, ImmediateWritesAreOnDiskDeferredOnesWaitForUpdateFile)
{
    const QString path = Path("modes.ini");
    TIniFile immediate(path);
    immediate.WriteInteger("S", "A", 1);
    // A second object reads the file afresh, so it sees the value only if the write reached the
    // disk without UpdateFile.
    EXPECT_EQ(TIniFile(path).ReadInteger("S", "A", 0), 1);
    EXPECT_EQ(ReadAll(path), QByteArray("[S]\r\nA=1\r\n"));

    // Opened after A=1 was saved, so this object holds that line and writes it back along with its
    // own.
    TIniFile deferred(path, TIniFile::TWriteMode::Deferred);
    deferred.WriteInteger("S", "B", 2);
    deferred.WriteBool("S", "C", true);
    EXPECT_TRUE(deferred.Modified());
    EXPECT_FALSE(TIniFile(path).ValueExists("S", "B"));
    deferred.UpdateFile();
    EXPECT_FALSE(deferred.Modified());
    EXPECT_EQ(ReadAll(path), QByteArray("[S]\r\nA=1\r\nB=2\r\nC=1\r\n"));
}

TEST_F(IniFileOnDisk, MissingFileReadsAsEmpty)
{
    const TIniFile ini(Path("absent.ini"));
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    EXPECT_EQ(ini.ReadString("S", "K", "d"), "d");
    // Opening and reading must not create the file.
    EXPECT_FALSE(QFile::exists(Path("absent.ini")));
}

TEST(IniFile, InMemoryTextRoundTrips)
{
    TIniFile ini;
    // Blank lines, comments and the spaces in "y = 2" come back unchanged; trimming happens on
    // reading a value, not on storing the text.
    const QStringList lines = {"[A]", "x=1", "", "; note", "[B]", "y = 2"};
    ini.SetStrings(lines);
    EXPECT_EQ(ini.GetStrings(), lines);
    EXPECT_EQ(ini.ReadString("b", "Y", {}), "2");
    ini.Clear();
    EXPECT_TRUE(ini.GetStrings().isEmpty());
}

} // namespace
