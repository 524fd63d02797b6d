/*
 * Runs the materials data module against SQLite copies of the generated databases, or against an
 * empty folder where the connection is meant to fail. The path is the same throughout: a temporary
 * program folder is made, the module is opened on it, and the answers to lookups of sections,
 * names, numbers and densities are compared with known values. Where error boxes matter, a message
 * recorder is created before the open so that it catches what the open reports. The folder is
 * declared ahead of the module, so it is destroyed after it and the files outlive the connections.
 */
#include "LMaterialsDataModule.h"

#include "LMaterials.h"
#include "MessageBox.h"
#include "MaterialsTestDatabases.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// A program folder holding the generated databases (copies) with their links.
class TProgramFolder {
public:
    // Passing false leaves out both the Absorptions file and its link, which is how a test gets a
    // folder with the Materials database alone.
    explicit TProgramFolder(bool withAbsorptions = true)
    {
        // QFile::copy does not create missing directories, so the subfolder has to exist before
        // the loop.
        QDir(FDir.path()).mkdir(QStringLiteral("Databases"));
        for (const char* base : {"Materials", "Absorptions"}) {
            if (!withAbsorptions && QString::fromLatin1(base) == QStringLiteral("Absorptions"))
                continue;
            const QString name = QString::fromLatin1(base);
            const QString file = FDir.filePath(QStringLiteral("Databases/") + name + QStringLiteral(".sqlite"));
            QFile::copy(GeneratedDatabase(name), file);
            // QFile::copy carries the source's permissions over, so a read-only original would
            // give a read-only copy, and the tests that add materials could not write to it.
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
            TDbLink link;
            link.DataSource = file;
            // The link lies in the program folder itself, one level above the database it points
            // to, and shares its base name.
            WriteLinkFile(FDir.filePath(name + QStringLiteral(".udl")), link);
        }
    }
    QString Path() const { return FDir.path(); }

private:
    // Removes the folder and its contents on destruction, so rows added by one test do not reach
    // the next.
    QTemporaryDir FDir;
};

// The same substance is asked for by Russian name, by English name and as a JSON description, and
// each table must come within 0.5 % of the reference at both energies.
TEST(MaterialsData, WaterAttenuationThroughTheModuleMatchesXcom)
{
    TProgramFolder folder;
    TMaterialsData data;
    ASSERT_EQ(data.OpenDatabase(folder.Path()), 0);
    // With both databases present there are two separate connections; the fallback test below
    // expects them to be one.
    ASSERT_NE(data.absConnection(), data.matConnection());
    // The description gives one element by atomic number and the other by symbol, and its
    // fractions add up to 1 (0.111894 + 0.888106).
    for (const char* name : {"Вода", "Water", R"({"Name":"W","Ro":1,"Compound":[{"1":0.111894},{"O":0.888106}]})"}) {
        TLinesList table;
        ASSERT_TRUE(data.GetSection(QString::fromUtf8(name), &table)) << name;
        for (double e : {661.66, 1332.5})
            EXPECT_NEAR(table.InterpolateSection(e), NistWater(e), 0.005 * NistWater(e)) << name << " " << e;
    }
}

TEST(MaterialsData, LookupsByNameAndNumber)
{
    TProgramFolder folder;
    TMaterialsData data;
    ASSERT_EQ(data.OpenDatabase(folder.Path()), 0);

    TNumberedNames names;
    data.GetMaterials(names, QStringLiteral("Russian"), false);
    ASSERT_GT(names.size(), 10u);
    EXPECT_EQ(names[0].Name, QStringLiteral("not essential"));
    // Entry 0 is the fixed "not essential", which stands outside the sorting, so the first pair
    // compared is entries 1 and 2.
    for (std::size_t i = 2; i < names.size(); ++i)
        EXPECT_LE(names[i - 1].Name, names[i].Name);
    const int lead = data.GetMaterialNumber(QString::fromUtf8("Свинец"));
    EXPECT_NE(std::find(names.begin(), names.end(), TNumberedName{QString::fromUtf8("Свинец"), lead}), names.end());
    // Both languages must lead to the same row, whichever name is given.
    EXPECT_EQ(data.GetMaterialNumber(QStringLiteral("Lead")), lead);
    EXPECT_EQ(data.GetMaterialName(lead), QStringLiteral("Lead"));
    EXPECT_EQ(data.MaterialShortName(lead, QStringLiteral("Russian")), QString::fromUtf8("Свинец"));
    EXPECT_EQ(data.MaterialShortName(QStringLiteral("Sodium iodide"), QStringLiteral("Russian")),
              QString::fromUtf8("Йодид натрия"));
    EXPECT_TRUE(data.HasMaterial(QStringLiteral("Lead")));
    EXPECT_FALSE(data.HasMaterial(QStringLiteral("Unobtainium")));
    EXPECT_EQ(data.GetElementNumber(QStringLiteral("Ge")), 32);
    // The quotes belong to the symbol being looked for, so no element matches and the answer is
    // -1.
    EXPECT_EQ(data.GetElementNumber(QStringLiteral("Ge' OR '1'='1")), -1);

    // A name shared by two rows is no answer.
    TMaterial twin;
    twin.SetShortNameRu(QStringLiteral("Twin"));
    twin.SetShortNameEn(QStringLiteral("Lead"));
    // Saved through the module's own connection, so the next lookup meets two rows with the
    // English name Lead.
    twin.SaveCopyToDB(*data.matConnection());
    EXPECT_EQ(data.GetMaterialNumber(QStringLiteral("Lead")), -1);

    TNumberedNames elements;
    data.GetElements(elements);
    ASSERT_EQ(elements.size(), 100u);
    // The elements are in order of atomic number starting from 1, so number 82 sits at index 81.
    EXPECT_EQ(elements[81], (TNumberedName{QStringLiteral("Pb"), 82}));

    // The -5 is a marker showing whether the density was written. An unknown material returns
    // false and "not essential" returns true, yet both leave it alone, so a true result does not
    // by itself mean that a density was set.
    double density = -5;
    EXPECT_FALSE(data.GetMaterialDensity(QStringLiteral("Unobtainium"), density));
    EXPECT_EQ(density, -5);
    EXPECT_TRUE(data.GetMaterialDensity(QStringLiteral("NOT ESSENTIAL"), density));
    EXPECT_EQ(density, -5);
    EXPECT_TRUE(data.GetMaterialDensity(QStringLiteral("Germanium"), density));
    EXPECT_NEAR(density, 5.323, 1e-9);

    TLinesList table;
    // This line must be gone after the next call: "not essential" succeeds with an empty table,
    // not with the old contents.
    table.AddLine(1, 1, 1);
    EXPECT_TRUE(data.GetSection(QStringLiteral("not essential"), &table));
    EXPECT_EQ(table.Count(), 0);
    // An empty name is accepted like "not essential", while an unknown name or a null table gives
    // false.
    EXPECT_TRUE(data.GetSection(QString(), &table));
    EXPECT_FALSE(data.GetSection(QStringLiteral("Unobtainium"), &table));
    EXPECT_FALSE(data.GetSection(QStringLiteral("Water"), nullptr));
}

// Every list and lookup names a material in the language asked for, and in the other language only
// where the material has no name in the first: the shipped materials have both, one made in the
// Russian editor has Russian names only, one made in the English editor English names only.
TEST(MaterialsData, NamesAMaterialInTheLanguageAskedForAndInTheOtherOnlyWhereItHasNone)
{
    TProgramFolder folder;
    TMaterialsData data;
    ASSERT_EQ(data.OpenDatabase(folder.Path()), 0);
    TDbConnection& db = *data.matConnection();
    const QString insert = QStringLiteral("INSERT INTO Materials (Number, LongNameRu, ShortNameRu, LongNameEn, ShortNameEn, "
                                          "Density, Arch) VALUES (?, ?, ?, ?, ?, ?, 0)");
    db.Execute(insert, {101, QString::fromUtf8("Сплав Вуда"), QString::fromUtf8("Вуд"), QString(), QString(), 9.7});
    db.Execute(insert, {102, QString(), QString(), QStringLiteral("Field's metal"), QStringLiteral("Field"), 7.88});
    const int water = data.GetMaterialNumber(QStringLiteral("Water"));
    // One row per material and language, with the short and long names that each way of asking
    // must agree on.
    struct TCase {
        const char* Language;
        int Number;
        const char* Short;
        const char* Long;
    };
    const TCase cases[] = {
        {"English", water, "Water", "Water, liquid"},
        {"Russian", water, "Вода", "Вода"},
        {"English", 101, "Вуд", "Сплав Вуда"},
        {"Russian", 101, "Вуд", "Сплав Вуда"},
        {"English", 102, "Field", "Field's metal"},
        {"Russian", 102, "Field", "Field's metal"},
    };
    for (const TCase& c : cases) {
        const QString language = QString::fromLatin1(c.Language);
        const bool russian = language == QStringLiteral("Russian");
        SCOPED_TRACE(std::string(c.Language) + " " + std::to_string(c.Number));
        // Searches the list by number, so a wrong name shows up as a mismatch; "(absent)" equals
        // no expected name and marks a material that is not listed.
        const auto listed = [&](bool longName) {
            TNumberedNames names;
            data.GetMaterials(names, language, longName);
            const auto it = std::find_if(names.begin(), names.end(), [&](const TNumberedName& n) { return n.Number == c.Number; });
            return it == names.end() ? QStringLiteral("(absent)") : it->Name;
        };
        EXPECT_EQ(listed(false), QString::fromUtf8(c.Short));
        EXPECT_EQ(listed(true), QString::fromUtf8(c.Long));
        EXPECT_EQ(data.MaterialShortName(c.Number, language), QString::fromUtf8(c.Short));
        // The long name serves as the key here, and the short name in the same language must come
        // back.
        EXPECT_EQ(data.MaterialShortName(QString::fromUtf8(c.Long), language), QString::fromUtf8(c.Short));
        TMaterial m;
        ASSERT_TRUE(m.LoadFromDB(c.Number, db, nullptr, false));
        EXPECT_EQ(m.ShortName(russian), QString::fromUtf8(c.Short));
        EXPECT_EQ(m.LongName(russian), QString::fromUtf8(c.Long));
        TMaterialList list;
        list.LoadNamesFromDB(db, russian ? TLanguage::lnRussian : TLanguage::lnEnglish);
        QStringList names;
        list.GetMaterials(names, language);
        // GetMaterials fills plain names without numbers, so the position is taken from the list
        // itself; this relies on both having the same order.
        int index = -1;
        for (int i = 0; i < list.MaterialCount(); ++i)
            if (list.GetMaterial(i)->Number() == c.Number)
                index = i;
        // Stops the test before a -1 could be used as an index into the names.
        ASSERT_GE(index, 0);
        EXPECT_EQ(names.at(index), QString::fromUtf8(c.Short));
    }
}

TEST(MaterialsData, MissingAbsorptionDatabaseFallsBackToTheMaterialsOne)
{
    TProgramFolder folder(false);
    TMessageRecorder messages;
    TMaterialsData data;
    EXPECT_EQ(data.OpenDatabase(folder.Path()), 0);
    // The open still counts as a success: one error is reported, and the Materials connection then
    // serves for absorptions too, so the section below has to come from there.
    EXPECT_EQ(data.absConnection(), data.matConnection());
    ASSERT_EQ(messages.Texts().size(), 1);
    // The message, then why: the files looked for.
    EXPECT_TRUE(messages.Texts()[0].startsWith(QStringLiteral("Database Absorptions connection error:\n")))
        << messages.Texts()[0].toStdString();
    EXPECT_TRUE(messages.Texts()[0].contains(QStringLiteral("Absorptions"), Qt::CaseSensitive));
    TLinesList table;
    ASSERT_TRUE(data.GetSection(QStringLiteral("Water"), &table));
    EXPECT_GT(table.Count(), 50);

    data.CloseDatabase();
    EXPECT_FALSE(data.OpenedDatabase());
    // After closing, the two calls fail differently: the number lookup throws, while the section
    // lookup returns false.
    EXPECT_THROW(data.GetMaterialNumber(QStringLiteral("Water")), EDatabaseError);
    EXPECT_FALSE(data.GetSection(QStringLiteral("Water"), &table));
}

TEST(MaterialsData, TheConnectionErrorSpeaksTheLanguageSet)
{
    struct TCase {
        std::optional<TFormLanguage> Language; // nothing: never set
        const char* Caption;
        const char* Text;
    };
    // The first row skips SetLanguage and expects the same texts as the English one, which fixes
    // English as the default.
    const TCase cases[] = {
        {std::nullopt, "Error", "Database Materials connection error"},
        {TFormLanguage::English, "Error", "Database Materials connection error"},
        {TFormLanguage::Russian, "Ошибка", "Ошибка подключения к базе данных Materials"},
    };
    const QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Caption);
        // Recorder and module are new for each case, so the count of one message covers this open
        // alone.
        TMessageRecorder messages;
        TMaterialsData data;
        if (c.Language)
            data.SetLanguage(*c.Language);
        EXPECT_EQ(data.OpenDatabase(empty.path(), QStringLiteral("Materials")), -1);
        ASSERT_EQ(messages.Messages().size(), 1u);
        EXPECT_EQ(messages.Messages()[0].Kind, TMsgKind::Error);
        EXPECT_EQ(messages.Messages()[0].Caption, QString::fromUtf8(c.Caption));
        // The message, then why (nothing of that name in the folder).
        EXPECT_TRUE(messages.Messages()[0].Text.startsWith(QString::fromUtf8(c.Text) + QStringLiteral(":\n")))
            << messages.Messages()[0].Text.toStdString();
        // Qt keeps paths with forward slashes, so the folder is converted to the platform's form
        // before it is sought in the message.
        EXPECT_TRUE(messages.Messages()[0].Text.contains(QDir::toNativeSeparators(empty.path())))
            << messages.Messages()[0].Text.toStdString();
        EXPECT_FALSE(data.OpenedDatabase());
    }
}

} // namespace
