/*
 * Holds two optional database connections, one for materials and one for absorption data, and
 * answers lookups by name or number over them. The lookups reach the main connection through
 * Materials(), which throws EDatabaseError while it is closed, so a successful open comes first.
 * Lookups for a single answer treat no row and several rows alike. Choice lists are loaded through
 * a TMaterialList and then copied into name and number pairs.
 */
#include "LMaterialsDataModule.h"

#include "CConnectedToBase.h"
#include "LMaterials.h"
#include "MessageBox.h"
#include "SuiteSchema.h"

#include <QSqlQuery>

namespace {

// The module's own message texts in both interface languages.
struct TText
{
    const char* En;
    const char* Ru;
};
constexpr TText ErrorCaption{"Error", "Ошибка"};
constexpr TText ConnectionError{"Database %1 connection error", "Ошибка подключения к базе данных %1"};

// The texts are UTF-8 bytes, so they have to pass through fromUtf8 for the Russian ones to
// survive. Any language value other than Russian gives English.
QString InLanguage(TFormLanguage language, const TText& text)
{
    return QString::fromUtf8(language == TFormLanguage::Russian ? text.Ru : text.En);
}

// The rows of a query as numbers of its first column; the caller asks whether exactly one came.
std::vector<QVariant> Rows(TDbConnection& db, const QString& sql, const QVariantList& params, int column = 0)
{
    QSqlQuery q = db.Query(sql, params);
    // Reading on past the first row is what lets callers tell one match from several by size().
    std::vector<QVariant> rows;
    while (q.next())
        rows.push_back(q.value(column));
    return rows;
}

} // namespace

int TMaterialsData::Open(const QString& launchDir, const QString& bName,
                         std::optional<TDbConnection>& connection, bool quiet)
{
    // Working copies: bName itself stays as the caller gave it for the message below.
    QString name = bName;
    QString dir = launchDir;
    QString why;
    if (ConnectToBase(name, dir, QString(), GlobalRegKey(), connection, true)) {
        // A new server schema gets the materials tables, as a new SQLite file has them. (An
        // absorption database is optional: an empty one would hide the materials' own sections.)
        try {
            // The address, not the name, tells which connection is being opened, so a materials
            // database opened under another bName gets its tables too.
            if (connection->IsServer() && &connection == &FMatConnection)
                SuiteSchema::EnsureSchema(*connection, SuiteSchema::TSuiteBase::Materials);
            return 0;
        } catch (const EDatabaseError& e) {
            why = QString::fromUtf8(e.what());
        }
    } else {
        why = ConnectToBaseFailure();
    }
    // Reached only on failure. A connection that opened but whose tables could not be prepared is
    // dropped as well, so OpenedDatabase() does not report it as usable.
    connection.reset();
    // quiet hides only the message; the result is -1 either way. The reason is joined after arg()
    // has filled %1, so a percent sign in it is not taken for a placeholder.
    if (!quiet)
        MessageBox::Error(InLanguage(FLanguage, ErrorCaption),
                          InLanguage(FLanguage, ConnectionError).arg(bName) +
                              (why.isEmpty() ? QString() : QStringLiteral(":\n") + why));
    return -1;
}

int TMaterialsData::OpenDatabase(const QString& launchDir)
{
    const int result = OpenDatabase(launchDir, QStringLiteral("Materials"));
    // Tried even when the first open failed. quiet keeps its default of false here, so a failure
    // shows a message although the result ignores it.
    OpenDatabaseAbs(launchDir, QStringLiteral("Absorptions"));
    return result;
}

int TMaterialsData::OpenDatabase(const QString& launchDir, const QString& bName)
{
    return Open(launchDir, bName, FMatConnection);
}

int TMaterialsData::OpenDatabaseAbs(const QString& launchDir, const QString& bName, bool quiet)
{
    return Open(launchDir, bName, FConAbsorption, quiet);
}

// matConnection() and absConnection() hand out pointers into these two members, so a pointer kept
// from before must not be used afterwards.
void TMaterialsData::CloseDatabase()
{
    FMatConnection.reset();
    FConAbsorption.reset();
}

TDbConnection& TMaterialsData::Materials()
{
    if (!FMatConnection)
        throw EDatabaseError("The Materials database is not open");
    return *FMatConnection;
}

void TMaterialsData::GetElements(TNumberedNames& elements)
{
    // Cleared before Materials() can throw, so a closed database leaves the caller with an empty
    // list.
    elements.clear();
    QSqlQuery q = Materials().Query(QStringLiteral("SELECT SymbolicName, Number FROM Elements"));
    while (q.next())
        elements.push_back({q.value(0).toString(), q.value(1).toInt()});
}

namespace {

void FillMaterials(TNumberedNames& target, const TMaterialList& list, const QString& language, bool longName)
{
    target.clear();
    // The placeholder takes index 0 and number 0, so material i of the list lands at index i + 1:
    // three materials give four entries.
    target.push_back({NotEssential, 0});
    const bool russian = language == QStringLiteral("Russian");
    for (int i = 0; i < list.MaterialCount(); ++i) {
        const TMaterial& m = *list.GetMaterial(i);
        target.push_back({longName ? m.LongName(russian) : m.ShortName(russian), m.Number()});
    }
}

// Has to use the same exact test as FillMaterials, so that the names are loaded and shown for one
// language. "russian" in lower case counts as English in both.
TLanguage LanguageOf(const QString& language)
{
    return language == QStringLiteral("Russian") ? TLanguage::lnRussian : TLanguage::lnEnglish;
}

} // namespace

void TMaterialsData::GetMaterials(TNumberedNames& materials, const QString& language, bool longName)
{
    TMaterialList list;
    // Loading comes before FillMaterials clears the target, so if it throws, the caller's list
    // keeps its old content.
    list.LoadNamesFromDB(Materials(), LanguageOf(language));
    FillMaterials(materials, list, language, longName);
}

// The element filter needs all four arguments: in a call with three, a number would be converted
// to longName of the other overload.
void TMaterialsData::GetMaterials(TNumberedNames& materials, const QString& language, int elementNumber,
                                  bool longName)
{
    TMaterialList list;
    list.LoadNamesFromDB(Materials(), elementNumber, LanguageOf(language));
    FillMaterials(materials, list, language, longName);
}

bool TMaterialsData::UseMaterial(const QString& material)
{
    return !material.isEmpty() && !SameTextAscii(material, NotEssential);
}

bool TMaterialsData::GetMaterialDensity(const QString& materialName, double& density)
{
    if (!UseMaterial(materialName))
        return true;
    TMaterial m;
    // Both database arguments are the materials connection, so the absorption connection takes no
    // part in a density lookup.
    if (!m.LoadFromDB(materialName, Materials(), &Materials(), false))
        return false;
    density = m.Density();
    return true;
}

bool TMaterialsData::GetSection(const QString& material, TLinesList* sections)
{
    // Tested before the try block because the handler itself uses sections.
    if (!sections)
        return false;
    try {
        return ReadSection(material, sections);
    } catch (const std::exception&) {
        // Unreadable data, a closed database or a broken table: no table for this material.
        sections->Clear();
        return false;
    }
}

bool TMaterialsData::ReadSection(const QString& material, TLinesList* sections)
{
    if (!sections)
        return false;
    sections->Clear();
    // Returns before Materials() is called, so "not essential" gives an empty table even while the
    // database is closed.
    if (!UseMaterial(material))
        return true;
    TMaterial m;
    // Materials() throws when the main connection is closed, so once Load runs, absConnection()
    // has at least that one to fall back on and is not null.
    if (!m.Load(material, Materials(), absConnection(), false))
        return false;
    return m.GetSection(sections);
}

// A row whose Russian and English names both match is still one row, but two materials sharing the
// name give false.
bool TMaterialsData::HasMaterial(const QString& materialName)
{
    return Rows(Materials(),
                QStringLiteral("SELECT Number FROM Materials WHERE ShortNameRu = ? OR ShortNameEn = ?"),
                {materialName, materialName})
               .size() == 1;
}

// Also matches the English long name, so a name HasMaterial accepts can still give -1 here, when
// it is the long name of a second material.
int TMaterialsData::GetMaterialNumber(const QString& materialName)
{
    const auto rows =
        Rows(Materials(),
             QStringLiteral("SELECT Number FROM Materials WHERE ShortNameRu = ? OR ShortNameEn = ? OR "
                            "LongNameEn = ?"),
             {materialName, materialName, materialName});
    return rows.size() == 1 ? rows.front().toInt() : -1;
}

// Empty as well when the row has no English short name; the Russian one is not tried.
QString TMaterialsData::GetMaterialName(int number)
{
    const auto rows =
        Rows(Materials(), QStringLiteral("SELECT ShortNameEn FROM Materials WHERE Number = ?"), {number});
    return rows.size() == 1 ? rows.front().toString() : QString();
}

int TMaterialsData::GetElementNumber(const QString& elementName)
{
    const auto rows = Rows(Materials(), QStringLiteral("SELECT Number FROM Elements WHERE SymbolicName = ?"),
                           {elementName});
    return rows.size() == 1 ? rows.front().toInt() : -1;
}

namespace {

// The short name in the language of the one row the statement finds; empty unless exactly one.
QString OneShortName(TDbConnection& db, const QString& sql, const QVariantList& params,
                     const QString& language)
{
    QSqlQuery q = db.Query(sql, params);
    if (!q.next())
        return {};
    // Both statements passed in must select the Russian name first and the English second. The
    // name is read before the next q.next(), which moves off this row.
    const QString name = MaterialNames::InLanguage(language == QStringLiteral("Russian"),
                                                   q.value(0).toString(), q.value(1).toString());
    return q.next() ? QString() : name;
}

} // namespace

QString TMaterialsData::MaterialShortName(const QString& materialName, const QString& language)
{
    return OneShortName(
        Materials(),
        QStringLiteral("SELECT ShortNameRu, ShortNameEn FROM Materials WHERE ShortNameRu = ? OR "
                       "ShortNameEn = ? OR LongNameEn = ? OR LongNameRu = ?"),
        {materialName, materialName, materialName, materialName}, language);
}

QString TMaterialsData::MaterialShortName(int materialNumber, const QString& language)
{
    return OneShortName(Materials(),
                        QStringLiteral("SELECT ShortNameRu, ShortNameEn FROM Materials WHERE Number = ?"),
                        {materialNumber}, language);
}

TMaterialsData& MaterialsData()
{
    // Lives until the program exits, and so do its connections unless CloseDatabase() is called.
    static TMaterialsData instance;
    return instance;
}
