// Start-up and hand-overs without windows: result.txt of the spectrum-analysis program, the
// Dovazovizi handle and the code 4 message it receives, dropped files, settings and the library
// check, the reference databases, and the desktop file type written only on request.

#include "SrcbookSession.h"
#include "SrcbookLanguage.h"

#include "EventWait.h"
#include "IniFile.h"
#include "LEtalons.h"
#include "ReferenceData.h"
#include "SrcAssociation.h"
#include "TextCodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace srcbook;

namespace {

// Exercises start-up argument handling, hand-overs between programs, settings, reference data and
// the desktop association, using temporary folders and a message channel created in the test
// itself. Write lays down the input files, replacing what a file held before; TLumivaneFolder
// builds on it to link a result file to a configuration and that to a source file, which
// ResolveStartArgument then has to follow. A failed ASSERT in Write returns from Write alone: the
// test is marked failed, but its caller carries on.
void Write(const QString& path, const QByteArray& bytes)
{
    // QFile::open does not create directories, and callers pass paths such as Config/HPGe 1.cnf
    // whose folder does not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A spectrometer's folder as the spectrum-analysis program leaves it: Config/<name>.cnf naming the
// calibration-source file relative to the configuration's parent, and a result.txt.
struct TLumivaneFolder
{
    // Deletes the folder when the object goes out of scope, so src and result are usable only
    // while the object lives.
    QTemporaryDir root;
    QString src;
    QString result;
    // The label is the text placed before the configuration path, given as UTF-8; bom is put in
    // front of the finished bytes, and ansi converts the body to the ANSI code page.
    TLumivaneFolder(const QByteArray& label, const QByteArray& bom = {}, bool ansi = false)
    {
        src = root.filePath(QStringLiteral("Etalons/Point Sources.src"));
        Write(src, "[Sets]\r\n");
        // The key holds a backslash path without a root, so a test that expects src back also
        // checks that separators are converted and that the path is joined to the parent of
        // Config.
        Write(root.filePath(QStringLiteral("Config/HPGe 1.cnf")), "[FilePaths]\r\nEtalons=Etalons\\Point Sources.src\r\n");
        // The capitals make tests that use this folder depend on the result file's name being
        // recognised whatever its case.
        result = root.filePath(QStringLiteral("Out/RESULT.TXT"));
        QByteArray body = "Spectrum: a.spe\r\n" + label + " " + QFile::encodeName(root.filePath(QStringLiteral("Config/HPGe 1.cnf"))) + "\r\nPeaks: 12\r\n";
        if (ansi)
            body = EncodeText(QString::fromUtf8(body), TTextEncoding::Ansi, false, TTextCodec::DefaultAnsi());
        // The mark is added after any conversion, so its bytes reach the file unchanged.
        Write(result, bom + body);
    }
};

} // namespace

// The setting keeps the menu's name ("Sb_Russian") once a language was chosen there.
TEST(Language, TheSettingWordWithOrWithoutTheMenuPrefix)
{
    // The prefix and the word match in any case and a trailing blank is tolerated; an unknown or
    // empty word falls back to English.
    const struct
    {
        const char* Word;
        TLanguage Language;
    } cases[] = {{"Russian", TLanguage::Russian}, {"Sb_Russian", TLanguage::Russian}, {"sb_RUSSIAN ", TLanguage::Russian},
                 {"English", TLanguage::English}, {"Sb_English", TLanguage::English}, {"Deutsch", TLanguage::English},
                 {"", TLanguage::English}};
    for (const auto& c : cases)
        EXPECT_EQ(TSrcbookLanguage::FromName(QString::fromLatin1(c.Word)), c.Language) << c.Word;
    // The way back gives the bare word, without the menu prefix.
    EXPECT_EQ(TSrcbookLanguage::Name(TLanguage::Russian), QStringLiteral("Russian"));
}

TEST(StartArgument, ResultTxtNamesTheConfigurationsSourceFile)
{
    // English label; the Russian label in UTF-8 with a byte-order mark and in the ANSI code page.
    TLumivaneFolder english("Configuration file:");
    const TStartFile e = ResolveStartArgument(english.result);
    EXPECT_EQ(e.File, english.src) << qPrintable(e.Problem);
    EXPECT_FALSE(e.Russian);
    for (bool ansi : {false, true}) {
        // The two runs differ in how the encoding can be told: UTF-8 comes with its mark, the ANSI
        // text with none.
        TLumivaneFolder russian("Файл конфигурации:", ansi ? QByteArray() : QByteArray("\xEF\xBB\xBF"), ansi);
        const TStartFile r = ResolveStartArgument(russian.result);
        EXPECT_EQ(r.File, russian.src) << qPrintable(r.Problem);
        EXPECT_TRUE(r.Russian);
    }

    // No label line; a configuration without the key; a key naming no file: nothing to open.
    TLumivaneFolder nolabel("Something else:");
    EXPECT_TRUE(ResolveStartArgument(nolabel.result).File.isEmpty());
    TLumivaneFolder nokey("Configuration file:");
    // Opening for writing truncates, so this replaces the configuration made by the constructor
    // and its Etalons key is gone.
    Write(nokey.root.filePath(QStringLiteral("Config/HPGe 1.cnf")), "[FilePaths]\r\nLibrary=x.lib\r\n");
    EXPECT_TRUE(ResolveStartArgument(nokey.result).File.isEmpty());
    TLumivaneFolder missing("Configuration file:");
    // The label and the key stay valid here, so resolving gets as far as the source file; this is
    // the case in which Problem must be filled as well.
    QFile::remove(missing.src);
    const TStartFile m = ResolveStartArgument(missing.result);
    EXPECT_TRUE(m.File.isEmpty());
    EXPECT_FALSE(m.Problem.isEmpty());

    // Anything else is the file itself, its case kept.
    EXPECT_EQ(ResolveStartArgument(QStringLiteral("/Data/Set1.SRC")).File, QStringLiteral("/Data/Set1.SRC"));
}

TEST(HandBack, Code4CarriesThePathAsDovazoviziReadsIt)
{
    struct Case
    {
        QStringList Args;
        std::optional<std::uint32_t> Handle;
    };
    // The handle is the second argument and must be a whole nonzero number that fits 32 bits:
    // 99999999999 exceeds 4294967295, and 12ab is refused rather than cut to 12. Surrounding
    // blanks are accepted, and an empty first argument does not matter.
    for (const Case& c : {Case{{"a.src", "1234"}, 1234u}, Case{{"a.src", "0"}, std::nullopt}, Case{{"a.src"}, std::nullopt},
                          Case{{"a.src", "12ab"}, std::nullopt}, Case{{"a.src", "-5"}, std::nullopt},
                          Case{{"a.src", "99999999999"}, std::nullopt}, Case{{"", " 42 "}, 42u}})
        EXPECT_EQ(HandBackHandle(c.Args), c.Handle) << qPrintable(c.Args.join(u'|'));

    // A stand-in Dovazovizi window: what it receives is WM_COPYDATA's code 4 with cbData =
    // 2 (length + 1) and the UTF-16 path ending in its zero.
    std::optional<TCopyDataMessage> received;
    // The handler writes to received by reference, so received is declared first and outlives the
    // channel. Its answer of 0 must still count as a successful send.
    TCopyDataChannel dovazovizi([&](const TCopyDataMessage& m) {
        received = m;
        return 0;
    });
    const QString path = QStringLiteral("/tmp/Эталоны/Point sources.src");
    const TSendResult sent = SendFileToEfficiency(dovazovizi.Handle(), path);
    ASSERT_TRUE(sent.Ok()) << qPrintable(sent.Error);
    // Everything below dereferences the optional, so the test has to stop here if no message
    // arrived.
    ASSERT_TRUE(received);
    EXPECT_EQ(received->dwData, 4u);
    // This path has 30 UTF-16 units, so cbData is 2 * 31 = 62: 60 bytes of text and 2 for the
    // closing zero.
    EXPECT_EQ(received->cbData, 2u * (path.size() + 1));
    ASSERT_TRUE(received->lpData);
    EXPECT_EQ(received->lpData->right(2), QByteArray(2, '\0'));
    EXPECT_EQ(DecodeUtf16LE(received->lpData->left(received->lpData->size() - 2)), path);
    // Sender and receiver share one process here, so the expected id is the test's own.
    EXPECT_EQ(received->SenderPid, QCoreApplication::applicationPid()) << "Dovazovizi checks who sends";
}

TEST(HandOver, DroppedAndForwardedFiles)
{
    EXPECT_TRUE(IsEtalonFileName(QStringLiteral("/d/Set1.src")));
    EXPECT_FALSE(IsEtalonFileName(QStringLiteral("/d/Set1.SRC"))) << "the extension test is exact";
    const TDropAction lib = ClassifyDrop({QStringLiteral("/d/nuclides.lib")});
    EXPECT_EQ(lib.Library, QStringLiteral("/d/nuclides.lib"));
    EXPECT_TRUE(lib.Open.isEmpty());
    // With several files the library is dropped, and of the rest only the .src file is kept for
    // opening.
    const TDropAction both = ClassifyDrop({QStringLiteral("/d/nuclides.lib"), QStringLiteral("/d/a.src"), QStringLiteral("/d/b.mdb")});
    EXPECT_TRUE(both.Library.isEmpty()) << "a library dropped with other files is ignored";
    EXPECT_EQ(both.Open, QStringList{QStringLiteral("/d/a.src")});
    EXPECT_TRUE(ClassifyDrop({QStringLiteral("/d/b.mdb")}).Open.isEmpty());
}

TEST(Settings, RecentFilesAndDefaultsRoundTrip)
{
    QStringList recent;
    for (const char* p : {"/a.src", "/b.src", "/c.src", "/a.src", "/d.src", "/e.src", "/f.src", "/A.src"})
        AddRecentFile(recent, QString::fromLatin1(p));
    // The newest comes first, at most five are kept, and paths compare by exact case. Adding
    // /a.src again moves it to the front; /f.src then pushes out /b.src, and /A.src, being a
    // different entry from /a.src, pushes out /c.src.
    EXPECT_EQ(recent, (QStringList{"/A.src", "/f.src", "/e.src", "/d.src", "/a.src"}));

    QTemporaryDir dir;
    // Only this link exists in the folder, so with no settings stored Load finds a default for
    // DataBase and leaves MaterialsDB empty.
    Write(dir.filePath(QStringLiteral("Isotrove.udl")), "Provider=SQLite;Data Source=Isotrove.sqlite");
    TIniFile ini(dir.filePath(QStringLiteral("Srcbook.ini")));
    TSrcbookSettings s;
    s.Load(ini, dir.path());
    EXPECT_EQ(s.LastLanguage, QStringLiteral("English"));
    EXPECT_EQ(s.DataBase, dir.filePath(QStringLiteral("Isotrove.udl")));
    EXPECT_TRUE(s.MaterialsDB.isEmpty());
    s.RecentFiles = recent;
    s.LastLanguage = QStringLiteral("Sb_Russian");
    s.ColumnWidths[1] = 321;
    s.Save(ini);
    // A second TIniFile reads the settings back by file name, so they must be on disk before it is
    // created.
    ini.UpdateFile();
    TSrcbookSettings t;
    t.Load(TIniFile(dir.filePath(QStringLiteral("Srcbook.ini"))), dir.path());
    EXPECT_EQ(t.RecentFiles, recent);
    EXPECT_EQ(t.LastLanguage, QStringLiteral("Sb_Russian"));
    EXPECT_EQ(t.ColumnWidths[1], 321);
}

TEST(ReferenceData, LibraryCheckAndRecentLists)
{
    QTemporaryDir dir;
    struct Case
    {
        const char* Text;
        bool Ok;
    };
    // A line passes as name, number, unit, with extra blanks, a bracketed unit or a header line
    // before it allowed. Swapped fields, a number in words, a missing unit and an empty file fail.
    for (const Case& c : {Case{"Cs-137 30.17 year\r\n", true}, Case{"Cs-137      30.17  (year)\r\n", true},
                          Case{"<NIVO Nuclide library Version=1.5>\r\nCs-137 30.17 year\r\n", true},
                          Case{"30.17 Cs-137 year\r\n", false}, Case{"Cs-137 thirty year\r\n", false},
                          Case{"Cs-137 30.17\r\n", false}, Case{"", false}}) {
        const QString file = dir.filePath(QStringLiteral("x.lib"));
        Write(file, c.Text);
        EXPECT_EQ(CheckLib(file), c.Ok) << c.Text;
    }
    EXPECT_FALSE(CheckLib(dir.filePath(QStringLiteral("none.lib"))));

    QStringList recent{QStringLiteral("Sand")};
    for (const char* t : {"sand", "SAND", "   ", "Sand "})
        GetRecentData(recent, QString::fromLatin1(t));
    // The check for duplicates ignores case but not trailing blanks: sand and SAND match Sand, the
    // blank text is skipped, and "Sand " is added at the end.
    EXPECT_EQ(recent, (QStringList{QStringLiteral("Sand"), QStringLiteral("Sand ")}));
    TIniFile ini;
    SaveRecentData(recent + QStringList{QStringLiteral("  "), QStringLiteral("a=b")}, ini, TDataType::dtMaterial);
    // The file's keys lose their trailing blanks, so the two entries read back as one.
    EXPECT_EQ(LoadRecentData(ini, TDataType::dtMaterial), QStringList{QStringLiteral("Sand")});
    EXPECT_TRUE(LoadRecentData(ini, TDataType::dtGeometry).isEmpty());
}

TEST(ReferenceData, DatabasesThroughLinksOrFiles)
{
    TReferenceData data;
    ASSERT_TRUE(data.OpenIsotroveConnection(QStringLiteral(SUITE_BIN_DIR "/Isotrove.udl"))) << qPrintable(data.LastError());
    QStringList display, names;
    data.LoadNuclides(display, names);
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(display.size(), names.size());
    EXPECT_TRUE(display.front().startsWith(names.front() + QStringLiteral(" (")));

    // A materials database holding Water: recent water is bold (known), Steel 12 regular.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Materials.sqlite"));
    {
        // The inner block ends this connection's life before the file is opened through data.
        TDbConnection db = TDbConnection::OpenSQLite(file);
        db.Execute(QStringLiteral("CREATE TABLE Materials (ShortNameRu TEXT, ShortNameEn TEXT)"));
        db.Execute(QStringLiteral("INSERT INTO Materials VALUES (?, ?)"), {QStringLiteral("Вода"), QStringLiteral("Water")});
    }
    ASSERT_TRUE(data.OpenMaterialsConnection(file)) << qPrintable(data.LastError());
    const std::vector<TComboEntry> entries = data.FillMaterials({QStringLiteral("water"), QStringLiteral("Steel 12")}, QStringLiteral("English"));
    // Recent entries come first, spelled as typed, with 0 for a known name and 1 for an unknown
    // one. Matching ignores case, yet Water from the database is still listed after water.
    EXPECT_EQ(entries, (std::vector<TComboEntry>{{"water", 0}, {"Steel 12", 1}, {"Water", 0}}));
    EXPECT_EQ(data.FillMaterials({}, QStringLiteral("Russian")), (std::vector<TComboEntry>{{"Вода", 0}}));
    // A material named in one language only shows that name in the other.
    TDbConnection::OpenSQLite(file).Execute(QStringLiteral("INSERT INTO Materials VALUES (?, ?), (?, ?)"),
                                            {QStringLiteral("Вуд"), QString(), QString(), QStringLiteral("Field")});
    ASSERT_TRUE(data.OpenMaterialsConnection(file)) << qPrintable(data.LastError());
    EXPECT_EQ(data.LoadMaterials(QStringLiteral("English")), (QStringList{"Water", "Вуд", "Field"}));
    EXPECT_EQ(data.LoadMaterials(QStringLiteral("Russian")), (QStringList{"Вода", "Вуд", "Field"}));

    // A file that is not there fails quietly; one that is no database says why.
    EXPECT_FALSE(data.OpenMaterialsConnection(dir.filePath(QStringLiteral("none.sqlite"))));
    EXPECT_TRUE(data.LastError().isEmpty());
    Write(dir.filePath(QStringLiteral("junk.mdb")), "Standard Jet DB");
    EXPECT_FALSE(data.OpenMaterialsConnection(dir.filePath(QStringLiteral("junk.mdb"))));
    // The failed open also leaves the earlier, working materials connection closed.
    EXPECT_FALSE(data.MConnected());
    EXPECT_FALSE(data.LastError().isEmpty());
    // Without a database the recent names are still offered, all marked as unknown.
    EXPECT_EQ(data.FillMaterials({QStringLiteral("Sand")}, QStringLiteral("English")), (std::vector<TComboEntry>{{"Sand", 1}}));
}

TEST(Association, WrittenOnlyWhenAskedWithAQuotedProgram)
{
    QTemporaryDir data;
    const TAssociationFiles files = AssociationFiles(data.path());
    // Working out the paths must not create anything; the files appear only after
    // RegisterAssociation, whose empty result means success.
    EXPECT_FALSE(QFile::exists(files.MimePackage));
    ASSERT_EQ(RegisterAssociation(QStringLiteral("/opt/gamma suite/bin/Srcbook"), data.path(), false), QString());
    QFile mime(files.MimePackage), desktop(files.DesktopEntry);
    ASSERT_TRUE(mime.open(QIODevice::ReadOnly));
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
    const QString m = QString::fromUtf8(mime.readAll()), d = QString::fromUtf8(desktop.readAll());
    EXPECT_TRUE(m.contains(QStringLiteral("<glob pattern=\"*.src\"/>")));
    // The program path contains a blank, so without the quotes a launcher would split it into two
    // arguments; %f stays outside them as the place for the opened file.
    EXPECT_TRUE(d.contains(QStringLiteral("Exec=\"/opt/gamma suite/bin/Srcbook\" %f\n")));
    EXPECT_TRUE(d.contains(QStringLiteral("MimeType=application/x-etalons-source;")));
}
