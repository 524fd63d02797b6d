// Tessarin without windows: formulas, compositions, the command line's material, what may be
// stored, changed and deleted, the searches, the background list, the attenuation text and the
// settings.

#include "AttenuationText.h"
#include "CompoundSearch.h"
#include "FormulaParser.h"
#include "IniFile.h"
#include "MaterialRules.h"
#include "MessageBox.h"
#include "TessarinSession.h"
#include "TessarinSettings.h"
#include "TessarinTexts.h"
#include "TessarinTestDatabases.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QVariant>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>

namespace {

// Members are built in declaration order and destroyed in reverse, so the folder exists before the
// session opens it and outlives the session that uses it. Keep the two in this order.
struct Session {
    TTessarinFolder folder;
    TTessarinSession session;
    explicit Session(TDbProvider provider = TDbProvider::SQLite) : folder(provider)
    {
        QString error;
        // The fatal ASSERT macros contain a return and cannot be used in a constructor, so a
        // failed open is recorded here and the body of the test still runs, on a session that did
        // not open.
        EXPECT_TRUE(session.Open(folder.Path(), TTessarinSettings(), error)) << error.toStdString();
    }
    // Expected masses are read from the database under test instead of being written as constants,
    // so a corrected atomic mass in the Elements table changes expectation and result together.
    double Mass(const QString& symbol)
    {
        return session.Materials()
            .Scalar(QStringLiteral("SELECT AtomicMass FROM Elements WHERE SymbolicName = ?"), {symbol})
            .toDouble();
    }
    // Serves for row counts and for reading a material's number alike. QVariant::toInt gives 0 for
    // a value it cannot convert, so a 0 from here can mean "no such value" as well as a count of
    // zero.
    int Count(const QString& sql, const QVariantList& params = {})
    {
        return session.Materials().Scalar(sql, params).toInt();
    }
    TElementBySymbol Symbols() { return session.Store().SymbolLookup(); }
};

// operator[] starts a missing atomic number at 0.0, so two entries of one element add up: 0.1 and
// 0.2 for Z 1 give 0.3. A repeated element therefore does not show in the size of the map; the
// formula test checks for repeats separately by the order of the elements.
std::map<int, double> Fractions(const std::vector<std::unique_ptr<TElement>>& elements)
{
    std::map<int, double> f;
    for (const auto& e : elements)
        f[e->Number()] += e->Part();
    return f;
}

// The same summing for a material that was loaded or edited. Keying both overloads by atomic
// number lets a computed composition be compared with a stored one without caring in which order
// either lists its elements.
std::map<int, double> Fractions(const TMaterial& m)
{
    std::map<int, double> f;
    for (int i = 0; i < m.ElementCount(); ++i)
        f[m.GetElement(i)->Number()] += m.GetElement(i)->Part();
    return f;
}

// Only the exact word "Russian" selects Russian; the table's entry n is Russian, n + 200 English.
TEST(TessarinTexts, TheSettingWordAndTheTwoBlocks)
{
    const struct
    {
        const char* Word;
        TTessarinLanguage Language;
    } cases[] = {{"Russian", TTessarinLanguage::Russian}, {"russian", TTessarinLanguage::English},
                 {"English", TTessarinLanguage::English}, {"", TTessarinLanguage::English}};
    for (const auto& c : cases)
        EXPECT_EQ(TTessarinTexts::FromSetting(QString::fromLatin1(c.Word)), c.Language) << c.Word;
    EXPECT_EQ(TTessarinTexts::ToSetting(TTessarinLanguage::English), QStringLiteral("English"));
    EXPECT_EQ(TTessarinTexts::Text(147, TTessarinLanguage::Russian), QStringLiteral("Плотность"));
    EXPECT_EQ(TTessarinTexts::Text(147, TTessarinLanguage::English), QStringLiteral("Density"));
    // The English text of entry 1 would be entry 201 of the table. An entry without a text comes
    // back as an empty string, not as an error.
    EXPECT_EQ(TTessarinTexts::Text(1, TTessarinLanguage::English), QString());

    auto& texts = TTessarinTexts::Instance();
    // The language belongs to one object shared by the whole process, so it is remembered and put
    // back; otherwise the tests that run later would depend on this one. The checks in between are
    // EXPECTs, which do not return early, so the restoring line is reached even after a failure.
    const TTessarinLanguage was = texts.Language();
    texts.SetLanguage(TTessarinLanguage::English);
    EXPECT_EQ(texts.Offset(), 200);
    // Tx takes no language: it follows the one set on the shared object, here entry 147 + 200 =
    // 347. This is what proves that SetLanguage has an effect beyond the Offset value.
    EXPECT_EQ(Tx(147), QStringLiteral("Density"));
    texts.SetLanguage(was);
}

// Absorption data come from their own database when it is there and through the materials
// connection when it is not; its absence is told to nobody.
TEST(TessarinSession, TheAbsorptionDatabaseIsOptional)
{
    for (const bool present : {true, false}) {
        TTessarinFolder folder;
        // Link and database file are both removed. With the link left in place this would be a
        // different case, a link that points to a missing file.
        if (!present) {
            ASSERT_TRUE(QFile::remove(folder.File("Absorptions.udl")));
            ASSERT_TRUE(QFile::remove(folder.File("Databases/Absorptions.sqlite")));
        }
        // The recorder has to exist before Open, so that a message raised during opening is caught
        // by it.
        TMessageRecorder messages;
        TTessarinSession session;
        QString error;
        ASSERT_TRUE(session.Open(folder.Path(), TTessarinSettings(), error)) << error.toStdString();
        EXPECT_TRUE(messages.Messages().empty()) << messages.Texts().join('\n').toStdString();
        TDbConnection* absorptions = session.Data().absConnection();
        // Compares addresses, not contents: without the database the session hands out the very
        // connection of the materials, with it a separate one. The next check then requires the
        // store to use the same connection as the session's data.
        EXPECT_EQ(absorptions == &session.Materials(), !present);
        EXPECT_EQ(absorptions, session.Store().Absorptions());
        if (present) {
            EXPECT_GT(absorptions->Scalar(QStringLiteral("SELECT COUNT(*) FROM Absorption")).toInt(), 0);
        }
    }
}

// The suite's link names Databases/Materials.sqlite; where only Materials.mdb lies there, opening
// imports it (and says so) and "-add" stores into it; a file cut short is refused with the
// import's reason and nothing is made.
TEST(TessarinSession, AnAccessMaterialsFileBehindTheLinkIsImported)
{
    QFile source(QDir(QStringLiteral(SUITE_ACCESS_DATA_DIR)).filePath(QStringLiteral("Materials.mdb")));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray whole = source.readAll();
    // The source file is read once and written in two versions, each into a fresh folder, so that
    // the import of the first pass cannot influence the second.
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "whole");
        TTessarinFolder folder;
        const QString database = folder.File(QStringLiteral("Databases/Materials.sqlite"));
        ASSERT_TRUE(QFile::remove(database));
        QFile access(folder.File(QStringLiteral("Databases/Materials.mdb")));
        ASSERT_TRUE(access.open(QIODevice::WriteOnly));
        // The damaged version is the first half of the bytes, by integer division, so the file
        // still begins like the whole one and breaks off later.
        access.write(damaged ? whole.left(whole.size() / 2) : whole);
        // Closing writes out what QFile still buffers. Without it the import could meet a short
        // file in the pass that is meant to be whole.
        access.close();
        TMessageRecorder messages;
        TTessarinSession session;
        QString error;
        EXPECT_EQ(session.Open(folder.Path(), TTessarinSettings(), error), !damaged) << error.toStdString();
        EXPECT_EQ(QFileInfo::exists(database), !damaged);
        if (damaged) {
            EXPECT_TRUE(error.contains(QStringLiteral("Materials.mdb could not be imported"))) << error.toStdString();
            EXPECT_TRUE(error.contains(QStringLiteral("EnergySections"))) << error.toStdString();
            // The remaining checks need an open session, which the damaged file does not give.
            continue;
        }
        EXPECT_TRUE(messages.Texts().join('\n').contains(QStringLiteral("Materials.mdb imported into")))
            << messages.Texts().join('\n').toStdString();
        QString message;
        // The text is four names, the density and then pairs of atomic number and mass fraction:
        // 1;0.107 and 17;0.893 sum to 1. Storing it shows that the imported database can be
        // written to, not just read.
        EXPECT_EQ(session.Add(QStringLiteral("Рассол;Солевой раствор;Brine;Salt water;1,2;1;0.107;17;0.893"), message), asStored)
            << message.toStdString();
    }
}

// Each expected fraction is count times atomic mass over the molecular mass. For H2O with H about
// 1.008 and O about 15.999 that is 2.016 / 18.015, about 0.112, for hydrogen. Ca(OH)2 checks that
// the 2 after the bracket multiplies both O and H inside it.
TEST(TessarinFormula, ReadsFormulasIntoElementsAndMassFractions)
{
    Session s;
    const double H = s.Mass("H"), C = s.Mass("C"), O = s.Mass("O"), Na = s.Mass("Na"), Cl = s.Mass("Cl"),
                 K = s.Mass("K"), Ca = s.Mass("Ca");
    struct Case {
        const char* formula;
        std::map<int, double> counts; // Z -> atoms
        double mass;
    };
    const Case cases[] = {
        {"H2O", {{1, 2}, {8, 1}}, 2 * H + O},
        {"NaCl", {{11, 1}, {17, 1}}, Na + Cl},
        {"KCl", {{19, 1}, {17, 1}}, K + Cl},
        {"CaCO3", {{20, 1}, {6, 1}, {8, 3}}, Ca + C + 3 * O},
        {"Ca(OH)2", {{20, 1}, {8, 2}, {1, 2}}, Ca + 2 * O + 2 * H},
        {"CH3COOH", {{6, 2}, {1, 4}, {8, 2}}, 2 * C + 4 * H + 2 * O}, // an element named twice adds up
    };
    // Joins the expected counts to the masses by atomic number. An element used in a new case must
    // be added here too, because at() throws std::out_of_range for a key it does not find.
    const std::map<int, double> masses{{1, H}, {6, C}, {8, O}, {11, Na}, {17, Cl}, {19, K}, {20, Ca}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        const TFormulaComposition r = ComposeFormula(QString::fromLatin1(c.formula), s.Symbols());
        ASSERT_TRUE(r.Ok()) << r.Error.toStdString() << r.Missing.join(',').toStdString();
        EXPECT_NEAR(r.MolecularMass, c.mass, 1e-9);
        const std::map<int, double> f = Fractions(r.Elements);
        ASSERT_EQ(f.size(), c.counts.size());
        for (const auto& [z, n] : c.counts)
            EXPECT_NEAR(f.at(z), n * masses.at(z) / c.mass, 1e-12) << "Z " << z;
        // Starts at 1 because each element is compared with the one before it. The comparison is
        // strict, so it also proves that no element is listed twice, which the summing in
        // Fractions would hide.
        for (std::size_t i = 1; i < r.Elements.size(); ++i)
            EXPECT_LT(r.Elements[i - 1]->Number(), r.Elements[i]->Number()) << "ordered by Z";
    }
}

TEST(TessarinFormula, BadFormulasAreRefusedWithTheirReason)
{
    Session s;
    const struct {
        const char* formula;
        const char* reason; // part of the error, or of the missing symbols
    } cases[] = {
        {"", "empty"},          {"2H2O", "digit"},       {"h2o", "capital"},
        {"H2O)", "closing"},    {"(H2O", "not closed"},  {"H_2O", "not allowed"},
        {"NaCl0", "positive"},  {"()2", "empty"},        {"Xx2O", "Xx"},
    };
    for (const auto& c : cases) {
        const TFormulaComposition r = ComposeFormula(QString::fromLatin1(c.formula), s.Symbols());
        EXPECT_FALSE(r.Ok()) << c.formula;
        // A refused formula must not hand over the part that was read before the error; a caller
        // could store it as if it were complete.
        EXPECT_TRUE(r.Elements.empty()) << c.formula;
        // The reason may stand in the error or among the missing symbols, so both are joined and
        // one search serves all cases. QString::contains minds the letter case, so the words in
        // the table must be written as in the messages.
        const QString said = r.Error + r.Missing.join(QLatin1Char(' '));
        EXPECT_TRUE(said.contains(QString::fromLatin1(c.reason))) << c.formula << ": " << said.toStdString();
    }
}

TEST(TessarinCompositions, ElementValuesAndMixtures)
{
    Session s;
    TMaterialStore& store = s.session.Store();
    // Values 1 and 3 become 0.25 and 0.75.
    auto f = Fractions(ElementsFromValues({{1, 1}, {8, 3}}, store.ElementLookup()));
    EXPECT_NEAR(f.at(1), 0.25, 1e-15);
    EXPECT_NEAR(f.at(8), 0.75, 1e-15);
    // In this order: no elements at all, a sum of 0 that nothing can be divided by, an element
    // given twice, atomic number 0, a negative value, and atomic number 150.
    for (const std::vector<TElementValue>& bad :
         {std::vector<TElementValue>{}, {{1, 0}, {8, 0}}, {{1, 1}, {1, 2}}, {{0, 1}}, {{1, -1}}, {{150, 1}}})
        EXPECT_THROW(ElementsFromValues(bad, store.ElementLookup()), ETessarinRefusal);
    // A refusal is told in the program's language.
    auto& texts = TTessarinTexts::Instance();
    const TTessarinLanguage was = texts.Language();
    for (auto [language, told] : {std::pair{TTessarinLanguage::Russian, "Элемент 1 указан дважды."},
                                  std::pair{TTessarinLanguage::English, "Element 1 is given twice."}}) {
        texts.SetLanguage(language);
        try {
            ElementsFromValues({{1, 1}, {1, 2}}, store.ElementLookup());
            // Reached when nothing was thrown, a case the catch block alone would let pass.
            // EXPECT_THROW is no help here because the text of the exception has to be compared as
            // well.
            ADD_FAILURE() << "an element given twice was taken";
        } catch (const ETessarinRefusal& e) {
            EXPECT_EQ(std::string(e.what()), told);
        }
    }
    texts.SetLanguage(was);

    // 30 % water and 70 % lead: every element gets its fraction times the share.
    TMaterial water, lead;
    // No absorption connection is passed: what is compared below is the composition alone.
    ASSERT_TRUE(water.LoadFromDB(QStringLiteral("Water"), s.session.Materials(), nullptr, false));
    ASSERT_TRUE(lead.LoadFromDB(QStringLiteral("Lead"), s.session.Materials(), nullptr, false));
    // The shares 30 and 70 are divided by their sum of 100. With hydrogen at about 0.112 of water,
    // the mixture holds 0.3 * 0.112, about 0.034. The expected values are taken from the stored
    // materials, so they follow the database.
    f = Fractions(MixMaterials({{QStringLiteral("Water"), 30}, {QStringLiteral("Lead"), 70}}, store.MaterialLookup()));
    EXPECT_NEAR(f.at(1), 0.3 * Fractions(water).at(1), 1e-12);
    EXPECT_NEAR(f.at(8), 0.3 * Fractions(water).at(8), 1e-12);
    EXPECT_NEAR(f.at(82), 0.7 * Fractions(lead).at(82), 1e-12);
    // An unknown component is refused (never counted in the shares); shares summing to 0 too.
    try {
        MixMaterials({{QStringLiteral("Water"), 50}, {QStringLiteral("Unobtainium"), 50}}, store.MaterialLookup());
        ADD_FAILURE() << "an unknown material was mixed";
    } catch (const ETessarinRefusal& e) {
        // The refusal has to name the component that was not found, otherwise the user of a long
        // mixture could not tell which row to correct.
        EXPECT_TRUE(QString::fromStdString(e.what()).contains(QStringLiteral("Unobtainium")));
    }
    EXPECT_THROW(MixMaterials({{QStringLiteral("Water"), 0}}, store.MaterialLookup()), ETessarinRefusal);
}

// Values or shares that do not sum to 1 are scaled by their sum, and the user is told by how much;
// fractions that sum to 1 as they are shown (5 decimals, ten rows) are not.
TEST(TessarinCompositions, ASumOtherThanOneIsTold)
{
    auto& texts = TTessarinTexts::Instance();
    const TTessarinLanguage was = texts.Language();
    texts.SetLanguage(TTessarinLanguage::English);
    // A fraction shown with 5 decimals is off by at most 0.000005, so ten rows are off by at most
    // 0.00005 together. The sums 0.99996 and 1.00004 are 0.00004 away from 1, within that bound,
    // and must give no note.
    const struct
    {
        double Sum;
        const char* Told;
    } cases[] = {
        {1, ""},
        {0.99996, ""},
        {1.00004, ""},
        {5.88811, "The values sum to 5.88811, not to 1: each fraction is its value divided by 5.88811."},
        {100, "The values sum to 100, not to 1: each fraction is its value divided by 100."},
        {0.5, "The values sum to 0.5, not to 1: each fraction is its value divided by 0.5."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShareSumNote(c.Sum), QString::fromLatin1(c.Told)) << c.Sum;
    texts.SetLanguage(TTessarinLanguage::Russian);
    EXPECT_EQ(ShareSumNote(4), QStringLiteral("Сумма значений равна 4, а не 1: каждая доля равна значению, делённому на 4."));
    texts.SetLanguage(was);
}

// The command line's material and the store's rules work alike on a SQLite folder and on a server.
class TessarinOnBoth : public ::testing::TestWithParam<TDbProvider> {
protected:
    // The server is asked for only when the parameter is PostgreSQL, so the SQLite instance of
    // each test runs on a machine without one.
    void SetUp() override
    {
        if (GetParam() == TDbProvider::PostgreSQL)
            SUITE_REQUIRE_PG();
    }
};

INSTANTIATE_TEST_SUITE_P(Providers, TessarinOnBoth, ::testing::Values(TDbProvider::SQLite, TDbProvider::PostgreSQL),
                         [](const auto& info) {
                             // gtest builds the test's name from this string and accepts only
                             // letters, digits and underscores in it. Names must also be unique,
                             // so a third provider needs a branch of its own here.
                             return std::string(info.param == TDbProvider::SQLite ? "SQLite" : "PostgreSQL");
                         });

TEST_P(TessarinOnBoth, CommandLineMaterialIsStoredUpdatedOrRefused)
{
    Session s(GetParam());
    const auto add = [&](const QString& text, QString& message) { return s.session.Add(text, message); };
    QString message;
    const int before = s.Count(QStringLiteral("SELECT COUNT(*) FROM Materials"));

    // Four names, a density, two elements: stored; the same again: updated in place.
    const QString brine = QStringLiteral("Рассол;Солевой раствор;Brine;Salt water;1,2;1;0.107;17;0.893");
    ASSERT_EQ(add(brine, message), asStored) << message.toStdString();
    const int number = s.Count(QStringLiteral("SELECT Number FROM Materials WHERE ShortNameEn = 'Brine'"));
    EXPECT_EQ(s.Count(QStringLiteral("SELECT COUNT(*) FROM Materials")), before + 1);
    EXPECT_EQ(s.Count(QStringLiteral("SELECT COUNT(*) FROM Compounds WHERE MaterialNumber = ?"), {number}), 2);
    EXPECT_NEAR(s.session.Materials().Scalar(QStringLiteral("SELECT Density FROM Materials WHERE Number = ?"), {number}).toDouble(),
                1.2, 1e-12) << "',' read as the decimal point";
    // The same four names lead to the existing row. The second value for element 1 is dropped
    // before the sum is judged: 0.2 + 0.8 is 1, while counting the extra 0.5 would give 1.5.
    ASSERT_EQ(add(QStringLiteral("Рассол;Солевой раствор;Brine;Salt water;1.3;1;0.2;17;0.8;1;0.5"), message), asStored);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Updated")));
    EXPECT_EQ(s.Count(QStringLiteral("SELECT COUNT(*) FROM Materials")), before + 1);
    EXPECT_NEAR(s.session.Materials()
                    .Scalar(QStringLiteral("SELECT ElementFraction FROM Compounds WHERE MaterialNumber = ? AND ElementNumber = 1"), {number})
                    .toDouble(),
                0.2, 1e-12) << "an element given twice keeps its first fraction";

    // Fractions that almost sum to 1 are normalised.
    ASSERT_EQ(add(QStringLiteral("Соль;Соль;Salt;Salt;2.16;11;0.3934;17;0.6060"), message), asStored) << message.toStdString();
    // The salt's fractions sum to 0.3934 + 0.6060 = 0.9994. Divided by that they become about
    // 0.39364 and 0.60636. The tight tolerance below tells stored normalised fractions from stored
    // raw ones.
    double sum = 0;
    QSqlQuery q = s.session.Materials().Query(QStringLiteral(
        "SELECT ElementFraction FROM Compounds JOIN Materials ON Number = MaterialNumber WHERE ShortNameEn = 'Salt'"));
    while (q.next())
        sum += q.value(0).toDouble();
    EXPECT_NEAR(sum, 1.0, 1e-14);

    // Refusals store nothing.
    const int stored = s.Count(QStringLiteral("SELECT COUNT(*) FROM Materials"));
    const struct {
        const char* text;
        const char* reason;
    } refused[] = {
        {"A;B;C;D", "field"},                                // four fields
        {"A;B;C;D;1;1;0.5;8;0.2", "sum"},                    // fractions sum to 0.7
        {"A;B;C;D;1;150;1", "150"},                          // no such element
        {"A;B;C;D;1;x;1", "atomic number"},                  // Z not a whole number
        {"A;B;C;D;heavy;1;1", "density"},                    // density not a number
        {"A;B;C;D;0;1;1", "density"},                        // density 0
        {"Вода;Вода;Water;Water;1;1;0.5;8;0.5", "built-in"}, // the example's water is built in
    };
    for (const auto& r : refused) {
        // The last case holds Cyrillic names, so the text has to be read as UTF-8; the reasons are
        // plain ASCII and may be read as Latin-1.
        EXPECT_EQ(add(QString::fromUtf8(r.text), message), asRefused) << r.text;
        EXPECT_TRUE(message.contains(QString::fromLatin1(r.reason))) << r.text << ": " << message.toStdString();
    }
    EXPECT_EQ(s.Count(QStringLiteral("SELECT COUNT(*) FROM Materials")), stored);

    // The JSON form.
    ASSERT_EQ(add(QStringLiteral(R"({"Name":"Heavy water test","Ro":1.107,"Compound":[{"1":0.2},{"8":0.8}]})"), message),
              asStored) << message.toStdString();

    // The key of the command line: the last "-add" or "-a" in any letter case.
    bool present = false;
    EXPECT_EQ(AddArgument({QStringLiteral("-a"), QStringLiteral("x"), QStringLiteral("-ADD"), QStringLiteral("y")}, &present),
              QStringLiteral("y"));
    EXPECT_TRUE(present);
    // A key without a value returns nothing but still reports the key as present. That lets a
    // caller tell "-add" with its text forgotten from a start without the key, for which the flag
    // is set back to false below.
    EXPECT_FALSE(AddArgument({QStringLiteral("-add")}, &present).has_value());
    EXPECT_TRUE(present);
    EXPECT_FALSE(AddArgument({QStringLiteral("file")}, &present).has_value());
    EXPECT_FALSE(present);
}

TEST_P(TessarinOnBoth, BuiltInAndUsedMaterialsAreProtectedAndEditsKeepTheirNumber)
{
    Session s(GetParam());
    TMaterialStore& store = s.session.Store();
    QString message;
    ASSERT_EQ(s.session.Add(QStringLiteral("Смесь;Смесь;Mix;Mix;1;1;0.5;8;0.5"), message), asStored);
    TMaterial m;
    ASSERT_TRUE(m.LoadFromDB(QStringLiteral("Mix"), s.session.Materials(), nullptr, false));
    const int number = m.Number();

    // Renaming an edited material updates its own row.
    m.SetShortNameRu(QStringLiteral("Смесь 2"));
    // The row is found by the material's number, not by its name. The returned number is unchanged
    // and no row with the old name remains, so references by number to this material stay valid.
    EXPECT_EQ(store.SaveEdited(m), number);
    EXPECT_EQ(s.Count(QStringLiteral("SELECT COUNT(*) FROM Materials WHERE ShortNameRu = 'Смесь'")), 0);
    // A new material may not take a name in use; invalid materials are refused.
    TMaterial copy(m);
    // With -1 the copy counts as a new material that still carries the names of the stored one,
    // which is the clash the next check expects to be refused.
    copy.SetNumber(-1);
    EXPECT_THROW(store.SaveEdited(copy), ETessarinRefusal);
    copy.SetShortNameRu(QStringLiteral("Другая"));
    copy.SetDensity(0);
    EXPECT_THROW(store.SaveEdited(copy), ETessarinRefusal);

    // Built-in materials cannot be changed or deleted; a material a detector uses neither, even
    // when it is not built in.
    TMaterial water;
    ASSERT_TRUE(water.LoadFromDB(QStringLiteral("Water"), s.session.Materials(), nullptr, false));
    water.SetDensity(0.99);
    EXPECT_THROW(store.SaveEdited(water), ETessarinRefusal);
    EXPECT_THROW(store.Delete(water.Number()), ETessarinRefusal);
    const int aluminium = s.Count(QStringLiteral("SELECT Number FROM Materials WHERE ShortNameEn = 'Aluminium'"));
    // Clearing Arch takes the built-in protection away from aluminium, so the refusal below can
    // come only from the detectors that use it.
    s.session.Materials().Execute(QStringLiteral("UPDATE Materials SET Arch = 0 WHERE Number = ?"), {aluminium});
    EXPECT_FALSE(store.Uses(aluminium).isEmpty());
    EXPECT_THROW(store.Delete(aluminium), ETessarinRefusal);
    EXPECT_EQ(s.Count(QStringLiteral("SELECT COUNT(*) FROM Materials WHERE Number = ?"), {aluminium}), 1);

    // An unused material of the user's is deleted with its composition.
    store.Delete(number);
    EXPECT_EQ(s.Count(QStringLiteral("SELECT COUNT(*) FROM Materials WHERE Number = ?"), {number}), 0);
    // Composition rows left behind would be picked up by a later material that receives the same
    // number.
    EXPECT_EQ(s.Count(QStringLiteral("SELECT COUNT(*) FROM Compounds WHERE MaterialNumber = ?"), {number}), 0);
}

TEST(TessarinSearch, ByElementsAndByComposition)
{
    Session s;
    QStringList known;
    // The condition is split at commas, blanks and empty parts are passed over and the unknown Xx
    // is skipped. What remains is Z 1 and 8, while the recognised symbols go into the list that is
    // written back as "H, O".
    const std::vector<int> ho = ConditionElements(QStringLiteral("H, ,O,, Xx"), s.session.Materials(), known);
    EXPECT_EQ(ho, (std::vector<int>{1, 8}));
    EXPECT_EQ(NormalisedCondition(known), QStringLiteral("H, O"));
    // A material has to contain all the elements asked for and may contain others: Plexiglas is
    // found although it holds more than H and O, and lead is not.
    const std::vector<int> found = MaterialsWithElements(s.session.Materials(), ho);
    const int water = s.Count(QStringLiteral("SELECT Number FROM Materials WHERE ShortNameEn = 'Water'"));
    const int plexiglas = s.Count(QStringLiteral("SELECT Number FROM Materials WHERE ShortNameEn = 'Plexiglas'"));
    const int lead = s.Count(QStringLiteral("SELECT Number FROM Materials WHERE ShortNameEn = 'Lead'"));
    EXPECT_NE(std::find(found.begin(), found.end(), water), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), plexiglas), found.end());
    EXPECT_EQ(std::find(found.begin(), found.end(), lead), found.end());
    EXPECT_EQ(MaterialsWithElements(s.session.Materials(), {82}), std::vector<int>{lead});
    // An empty condition finds nothing, rather than matching the whole table.
    EXPECT_TRUE(MaterialsWithElements(s.session.Materials(), {}).empty());

    // A copy of water with fractions 4 % off is found at 5 %, not at 3 %; the source never.
    QString message;
    TMaterial w;
    ASSERT_TRUE(w.LoadFromDB(water, s.session.Materials(), nullptr, false));
    // Hydrogen goes from about 0.112 to 0.116, which is 4 % more, while oxygen as the remainder
    // changes by only about 0.5 %, so hydrogen decides. The tolerance is relative: as an absolute
    // difference, 0.0045 would also pass at 0.03.
    const double h = Fractions(w).at(1) * 1.04;
    ASSERT_EQ(s.session.Add(QStringLiteral("Вода 2;Вода 2;Water 2;Water 2;1;1;%1;8;%2").arg(h).arg(1 - h), message), asStored);
    TMaterialListLoader loader;
    // Started after the copy was stored, so that the list read in the background contains it.
    loader.Start(s.session.Materials().Link());
    loader.Wait();
    QCoreApplication::processEvents();
    const auto list = loader.List();
    ASSERT_TRUE(list) << loader.Error().toStdString();
    const int copy = s.Count(QStringLiteral("SELECT Number FROM Materials WHERE ShortNameEn = 'Water 2'"));
    EXPECT_EQ(MaterialsWithSameComposition(*list, w, 0.05), std::vector<int>{copy});
    EXPECT_TRUE(MaterialsWithSameComposition(*list, w, 0.03).empty());

    // Recent conditions: newest first, no repeats, at most ten.
    TRecentConditions recent;
    // C0 to C11 are twelve conditions, so the two oldest fall out and C11 down to C2 remain.
    // Adding C11 once more must neither repeat it nor push C2 out.
    for (int i = 0; i < 12; ++i)
        recent.Add(QStringLiteral("C%1").arg(i));
    recent.Add(QStringLiteral("C11"));
    ASSERT_EQ(recent.Items().size(), 10);
    EXPECT_EQ(recent.Items().front(), QStringLiteral("C11"));
    EXPECT_EQ(recent.Items().back(), QStringLiteral("C2"));
}

TEST(TessarinSearch, TheListIsNeverReadWhileItLoads)
{
    // Reading while the worker fills the list must give nothing, never a half-filled list.
    Session s;
    TMaterialListLoader loader;
    for (int round = 0; round < 20; ++round) {
        loader.Start(s.session.Materials().Link());
        int seen = 0;
        // Polls without sleeping and over twenty rounds, to look at the list at as many moments of
        // the load as possible.
        while (loader.IsLoading()) {
            if (auto list = loader.List())
                seen = list->MaterialCount();
        }
        loader.Wait();
        ASSERT_TRUE(loader.List());
        // 0 means that no list was handed out during the load. The full count is allowed as well,
        // because the load may finish between the question and the read, and a list kept from an
        // earlier round has the same count.
        EXPECT_TRUE(seen == 0 || seen == loader.List()->MaterialCount());
        EXPECT_EQ(loader.List()->MaterialCount(), s.Count(QStringLiteral("SELECT COUNT(*) FROM Materials")));
    }
}

TEST(TessarinAttenuation, TextAndCoefficientOfWater)
{
    EXPECT_EQ(ScientificField(0.01), QStringLiteral(" 1.00000000000000E-0002"));
    EXPECT_EQ(ScientificField(-1234.5), QStringLiteral("-1.23450000000000E+0003"));
    EXPECT_EQ(ScientificField(0), QStringLiteral(" 0.00000000000000E+0000"));
    // The literal is 1e-16 below 10, much less than the spacing of doubles there (about 1.8e-15),
    // so it is stored as exactly 10 and has to print as 1 with exponent 1.
    EXPECT_EQ(ScientificField(9.9999999999999999), QStringLiteral(" 1.00000000000000E+0001"));
    TLinesList lines;
    lines.AddLine(0.01, 5.33, 2);
    lines.AddLine(1.5, 0.0575, 1);
    EXPECT_EQ(AttenuationFileText(lines),
              QByteArray(" 1.00000000000000E-0002     5.33000000000000E+0000    2.00000000000000E+0000\r\n"
                         " 1.50000000000000E+0000     5.75000000000000E-0002    1.00000000000000E+0000\r\n"));
    EXPECT_TRUE(AttenuationFileText(TLinesList()).isEmpty());
    // The ending is added whatever the name already ends in.
    EXPECT_EQ(AttenuationFileName(QStringLiteral("Result.txt")), QStringLiteral("Result.txt.txt"));
    // The 2 does not mean two decimals, which would give 0.09: the result keeps three significant
    // digits.
    EXPECT_EQ(RoundedCoefficient(0.085693, 2), QStringLiteral("0.0857"));

    // Water at 661.657 keV: log-log interpolation of the stored table, and NIST XCOM's total
    // attenuation with coherent scattering, 0.0857 cm2/g (0.6 MeV 0.08956, 0.8 MeV 0.07865).
    Session s;
    TMaterial water;
    ASSERT_TRUE(water.LoadFromDB(QStringLiteral("Water"), s.session.Materials(), s.session.Data().absConnection(), false));
    water.CalcAbsorption();
    const TLinesList& table = water.SectionList();
    ASSERT_GT(table.Count(), 10);
    int i = 0;
    // Stops at the last point below the energy, so a lies below it and b at or above it; the test
    // on i + 1 keeps b inside the table. The table is in MeV while GetSection takes keV, hence
    // 0.661657 here and 661.657 there.
    while (i + 1 < table.Count() && table.GetLineByIdx(i + 1).Energy < 0.661657)
        ++i;
    const TLine& a = table.GetLineByIdx(i);
    const TLine& b = table.GetLineByIdx(i + 1);
    // With the two points quoted above, t is ln(0.661657 / 0.6) / ln(0.8 / 0.6), about 0.34, and
    // the result about 0.0857. Straight linear interpolation would give 0.0862, outside the 0.5 %
    // allowed in the last check.
    const double t = std::log(0.661657 / a.Energy) / std::log(b.Energy / a.Energy);
    const double loglog = std::exp(std::log(a.Section) + t * (std::log(b.Section) - std::log(a.Section)));
    EXPECT_NEAR(water.GetSection(661.657), loglog, 1e-9 * loglog);
    EXPECT_NEAR(water.GetSection(661.657), 0.0857, 0.005 * 0.0857);
}

TEST(TessarinSettings, RoundTripAndDefaults)
{
    TIniFile empty;
    TTessarinSettings defaults;
    defaults.Load(empty, QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(defaults.MaterialName, QStringLiteral("Materials"));
    EXPECT_EQ(defaults.SelectedMaterial, 1);
    EXPECT_FALSE(defaults.SortAscending);
    // A file that names no language: the user's locale decides, English outside a Russian one.
    const struct
    {
        QLocale Locale;
        const char* Language;
    } locales[] = {{QLocale(QLocale::Russian, QLocale::Russia), "Russian"},
                   {QLocale(QLocale::Russian, QLocale::Ukraine), "Russian"},
                   {QLocale(QLocale::English, QLocale::UnitedStates), "English"},
                   {QLocale(QLocale::German, QLocale::Germany), "English"},
                   {QLocale::c(), "English"}};
    for (const auto& l : locales) {
        // One object is loaded again for each locale, so Load has to set the language anew each
        // time and not keep the one from the previous pass.
        defaults.Load(empty, l.Locale);
        EXPECT_EQ(defaults.Language, QString::fromLatin1(l.Language)) << l.Locale.name().toStdString();
    }

    // The values are chosen to differ from what an empty file gives, for example material 7
    // instead of 1 and ascending instead of descending. A field left out by Save or Load then
    // shows as its default. English together with a Russian locale does the same for the language.
    TTessarinSettings s;
    s.SelectedMaterial = 7;
    s.Window = QRect(10, 20, 900, 600);
    s.ColumnVisible[3] = false;
    s.FieldListShown = false;
    s.SortAscending = true;
    s.SortColumn = 4;
    s.ColumnWidths[2] = 150;
    s.Language = QStringLiteral("English");
    s.RecentConditions = {QStringLiteral("H, O"), QStringLiteral("Pb")};
    TIniFile ini;
    s.Save(ini);
    TTessarinSettings back;
    back.Load(ini, QLocale(QLocale::Russian, QLocale::Russia)); // the file's language wins
    EXPECT_EQ(back.SelectedMaterial, 7);
    EXPECT_EQ(back.Window, s.Window);
    EXPECT_EQ(back.ColumnVisible, s.ColumnVisible);
    EXPECT_FALSE(back.FieldListShown);
    EXPECT_TRUE(back.SortAscending);
    EXPECT_EQ(back.SortColumn, 4);
    EXPECT_EQ(back.ColumnWidths[2], 150);
    EXPECT_EQ(back.Language, QStringLiteral("English"));
    EXPECT_EQ(back.RecentConditions, s.RecentConditions);
    // Any language but "Russian" is English.
    ini.WriteString(QStringLiteral("Common"), QStringLiteral("Language"), QStringLiteral("German"));
    back.Load(ini);
    EXPECT_EQ(back.Language, QStringLiteral("English"));
}

} // namespace
