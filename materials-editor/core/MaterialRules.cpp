/*
 * Checks material data, builds compositions and guards changes to stored materials. Broken rules
 * end in Refuse, which throws, so code after a check may rely on it. The free functions turn
 * values, mixtures or command-line text into elements with fractions, and TMaterialStore validates
 * a material and checks its protection before it writes. The store also supplies the lookups that
 * connect those builders to the database. Fractions are normalised while a material is built from
 * the command line, but only checked when it is saved.
 */
#include "MaterialRules.h"

#include "TessarinTexts.h"

#include <QSqlQuery>
#include <QVariant>

#include <cmath>
#include <set>

namespace {

// A refusal's text in both languages, formatted alike.
struct TText {
    const char* En;
    const char* Ru;
};

// Both languages are filled by the same arg call, so their placeholders must agree in number and
// meaning.
struct TRefusalText {
    QString En, Ru;
    template <typename... TArgs> TRefusalText arg(const TArgs&... args) const
    {
        return {En.arg(args...), Ru.arg(args...)};
    }
};

TRefusalText Tr(const TText& text)
{
    return {QString::fromUtf8(text.En), QString::fromUtf8(text.Ru)};
}

// Told in the program's language; the English text stays with the refusal for the command line.
[[noreturn]] void Refuse(const TRefusalText& text)
{
    // The exception carries the text in the program's language first and the English one second.
    throw ETessarinRefusal(TTessarinTexts::Instance().Russian() ? text.Ru : text.En, text.En);
}

QString StoredName(const TMaterial& m)
{
    // NumberByShortName chooses its column by the same test. The two must change together, or a
    // name would be looked up in the wrong language's column.
    return m.ShortNameRu().isEmpty() ? m.ShortNameEn() : m.ShortNameRu();
}

// A number written with '.' or ',' as its decimal point.
bool ReadNumber(const QString& text, double& value)
{
    QString t = text.trimmed();
    bool ok = false;
    // The text is tried as it stands first; "1,5" fails that and is read again as "1.5".
    value = t.toDouble(&ok);
    if (!ok) {
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        value = t.toDouble(&ok);
    }
    return ok && std::isfinite(value);
}

} // namespace

QString ShareSumNote(double sum)
{
    if (std::abs(sum - 1) < 0.0001)
        return {};
    QString shown = QString::number(sum, 'f', 5);
    // The test for a point protects whole numbers: "100.00000" shrinks to "100." and then "100",
    // where the loop stops before it eats the real zeros. 1.25000 becomes "1.25".
    while (shown.contains(u'.') && (shown.endsWith(u'0') || shown.endsWith(u'.')))
        shown.chop(1);
    const TRefusalText note = Tr({"The values sum to %1, not to 1: each fraction is its value divided by %1.",
                                  "Сумма значений равна %1, а не 1: каждая доля равна значению, делённому на %1."})
                                  .arg(shown);
    return TTessarinTexts::Instance().Russian() ? note.Ru : note.En;
}

std::vector<std::unique_ptr<TElement>> ElementsFromValues(const std::vector<TElementValue>& rows,
                                                          const TElementByNumber& element)
{
    // The values may be on any scale, since only their ratios count: 2 and 6 give fractions 0.25
    // and 0.75.
    if (rows.empty())
        Refuse(Tr({"No element is given.", "Не указан ни один элемент."}));
    double sum = 0;
    std::set<int> seen;
    for (const TElementValue& r : rows) {
        if (r.Z <= 0)
            Refuse(Tr({"A row has no element.", "В строке не указан элемент."}));
        if (!seen.insert(r.Z).second)
            Refuse(Tr({"Element %1 is given twice.", "Элемент %1 указан дважды."}).arg(r.Z));
        // The negated comparison also refuses NaN. Zero passes here and gives a fraction of 0,
        // which ValidateMaterial refuses on saving.
        if (!(r.Value >= 0) || !std::isfinite(r.Value))
            Refuse(Tr({"The value of element %1 is not a non-negative number.",
                       "Значение элемента %1 не является неотрицательным числом."}).arg(r.Z));
        sum += r.Value;
    }
    // Guards the division below when every value is 0.
    if (!(sum > 0))
        Refuse(Tr({"The values sum to 0: no composition can be made of them.",
                   "Сумма значений равна 0: состав из них составить нельзя."}));
    std::vector<std::unique_ptr<TElement>> result;
    for (const TElementValue& r : rows) {
        // Elements are looked up only after all rows have passed, because each fraction needs the
        // complete sum.
        std::unique_ptr<TElement> e = element(r.Z, r.Value / sum);
        if (!e || e->Number() != r.Z)
            Refuse(Tr({"The database has no element with atomic number %1.",
                       "В базе данных нет элемента с атомным номером %1."}).arg(r.Z));
        result.push_back(std::move(e));
    }
    return result;
}

std::vector<std::unique_ptr<TElement>> MixMaterials(const std::vector<TMixtureShare>& rows,
                                                    const TMaterialByName& material)
{
    if (rows.empty())
        Refuse(Tr({"No material is given.", "Не указан ни один материал."}));
    double sum = 0;
    std::vector<std::unique_ptr<TMaterial>> parts;
    for (const TMixtureShare& r : rows) {
        if (!(r.Share >= 0) || !std::isfinite(r.Share))
            Refuse(Tr({"The share of %1 is not a non-negative number.",
                       "Доля %1 не является неотрицательным числом."}).arg(r.Name));
        std::unique_ptr<TMaterial> m = material(r.Name);
        if (!m || m->ElementCount() == 0)
            Refuse(Tr({"Material \"%1\" is not in the database or has no composition.",
                       "Материала «%1» нет в базе данных, или у него нет состава."}).arg(r.Name));
        sum += r.Share;
        // Every row either adds one part or throws, so parts[i] belongs to rows[i] in the loop
        // below.
        parts.push_back(std::move(m));
    }
    if (!(sum > 0))
        Refuse(Tr({"The shares sum to 0: no mixture can be made of them.",
                   "Сумма долей равна 0: смесь из них составить нельзя."}));
    std::vector<std::unique_ptr<TElement>> result;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Shares 1 and 3 give weights 0.25 and 0.75. An element with fraction 0.4 in the first
        // material and 0.2 in the second ends at 0.1 + 0.15 = 0.25.
        const double w = rows[i].Share / sum;
        for (int k = 0; k < parts[i]->ElementCount(); ++k) {
            const TElement* e = parts[i]->GetElement(k);
            TElement* found = nullptr;
            for (auto& r : result)
                if (r->Number() == e->Number())
                    found = r.get();
            if (found) {
                found->SetPart(found->Part() + e->Part() * w);
            } else {
                // The element is copied because the loaded materials are destroyed on return,
                // while the result must own what it holds. Elements stay in order of first
                // appearance.
                auto copy = std::make_unique<TElement>(*e);
                copy->SetPart(e->Part() * w);
                result.push_back(std::move(copy));
            }
        }
    }
    return result;
}

// All checks come before the first SetPart, so a refused material keeps its fractions unchanged.
void NormaliseFractions(TMaterial& material)
{
    double sum = 0;
    for (int i = 0; i < material.ElementCount(); ++i) {
        const double f = material.GetElement(i)->Part();
        if (!(f > 0) || !std::isfinite(f))
            Refuse(Tr({"The fraction of %1 is not a positive number.", "Доля %1 не является положительным числом."})
                       .arg(material.GetElement(i)->ElementName()));
        sum += f;
    }
    // No elements means a sum of 0, so this exit avoids a refusal about the sum. An empty
    // composition is refused by ValidateMaterial instead.
    if (material.ElementCount() == 0)
        return;
    // Only small deviations, such as rounded input, are evened out. A larger one is refused rather
    // than scaled away.
    if (std::abs(sum - 1) > kFractionSumTolerance)
        Refuse(Tr({"The mass fractions sum to %1, not to 1.",
                   "Сумма массовых долей равна %1, а не 1."}).arg(sum, 0, 'g', 6));
    for (int i = 0; i < material.ElementCount(); ++i)
        material.GetElement(i)->SetPart(material.GetElement(i)->Part() / sum);
}

// Changes nothing in the material, so fractions must already sum to 1 within 1e-6 when it is
// saved.
void ValidateMaterial(const TMaterial& material)
{
    if (material.ShortNameRu().trimmed().isEmpty() && material.ShortNameEn().trimmed().isEmpty())
        Refuse(Tr({"The material has no name.", "У материала нет названия."}));
    // A NaN density fails the first comparison and is refused as well.
    if (!(material.Density() > 0) || material.Density() > 100)
        Refuse(Tr({"The density must be above 0 and at most 100 g/cm3.",
                   "Плотность должна быть больше 0 и не больше 100 г/см3."}));
    if (material.ElementCount() == 0)
        Refuse(Tr({"The material has no composition.", "У материала нет состава."}));
    double sum = 0;
    for (int i = 0; i < material.ElementCount(); ++i) {
        const double f = material.GetElement(i)->Part();
        if (!(f > 0))
            Refuse(Tr({"Every mass fraction must be above 0.", "Каждая массовая доля должна быть больше 0."}));
        sum += f;
    }
    if (std::abs(sum - 1) > 1e-6)
        Refuse(Tr({"The mass fractions sum to %1, not to 1.",
                   "Сумма массовых долей равна %1, а не 1."}).arg(sum, 0, 'g', 8));
}

TMaterialStore::TMaterialStore(TDbConnection& materials, TDbConnection* absorptions,
                               std::vector<TDbConnection*> hardware)
    : FMaterials(materials), FAbsorptions(absorptions), FHardware(std::move(hardware))
{
}

bool TMaterialStore::IsBuiltIn(int number)
{
    const QVariant arch = FMaterials.Scalar(QStringLiteral("SELECT Arch FROM Materials WHERE Number = ?"), {number});
    // A number without a row, or a row with a null Arch, counts as not built in.
    return arch.isValid() && !arch.isNull() && arch.toBool();
}

QStringList TMaterialStore::Uses(int number)
{
    QStringList uses;
    const QVariant ru = FMaterials.Scalar(QStringLiteral("SELECT ShortNameRu FROM Materials WHERE Number = ?"), {number});
    const QVariant en = FMaterials.Scalar(QStringLiteral("SELECT ShortNameEn FROM Materials WHERE Number = ?"), {number});
    // An unknown number has no names to search for, so no uses are reported.
    if (!ru.isValid())
        return uses;
    for (TDbConnection* db : FHardware) {
        if (!db)
            continue;
        for (const QString& table : {QStringLiteral("Matter_Table"), QStringLiteral("Mat_Table")}) {
            // Only Matter_Table is also searched by number; Mat_Table is matched by name alone.
            // The extra test stands first in the WHERE clause, so its parameter must be bound
            // before the two names.
            const QString numberTest = table == QStringLiteral("Matter_Table") ? QStringLiteral("Mat_Number = ? OR ") : QString();
            QVariantList params;
            if (!numberTest.isEmpty())
                params << number;
            params << ru.toString() << en.toString();
            QSqlQuery q;
            try {
                q = db->Query(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2Mat_Name = ? OR Mat_Name = ?").arg(table, numberTest),
                              params);
            } catch (const EDatabaseError&) {
                continue; // a database without that table uses nothing
            }
            // One entry per database and table, however many rows match. RefuseProtected puts
            // these entries into its message.
            if (q.next() && q.value(0).toInt() > 0)
                uses << QStringLiteral("%1 (%2)").arg(db->Description(), table);
        }
    }
    return uses;
}

int TMaterialStore::NumberByShortName(const TMaterial& material)
{
    const QString name = StoredName(material);
    const QString column = material.ShortNameRu().isEmpty() ? QStringLiteral("ShortNameEn") : QStringLiteral("ShortNameRu");
    // The column name is one of two fixed words and is spliced in, while the user's name is bound
    // as a parameter. If several rows share the name, the ordering is meant to yield the lowest
    // number; -1 means none.
    const QVariant n = FMaterials.Scalar(QStringLiteral("SELECT Number FROM Materials WHERE %1 = ? ORDER BY Number").arg(column), {name});
    return n.isValid() && !n.isNull() ? n.toInt() : -1;
}

void TMaterialStore::RefuseProtected(int number)
{
    // Each language's text names the stored material in that language.
    QSqlQuery q = FMaterials.Query(QStringLiteral("SELECT ShortNameRu, ShortNameEn FROM Materials WHERE Number = ?"), {number});
    QString ru, en;
    if (q.next()) {
        ru = MaterialNames::InLanguage(true, q.value(0).toString(), q.value(1).toString());
        en = MaterialNames::InLanguage(false, q.value(0).toString(), q.value(1).toString());
    }
    // The built-in test comes first and throws, so the hardware databases are searched only for
    // materials that are not built in.
    if (IsBuiltIn(number)) {
        const TRefusalText text = Tr({"\"%1\" is a built-in material: it cannot be changed or deleted.",
                                      "«%1» — встроенный материал: его нельзя изменить или удалить."});
        // Filled language by language, since TRefusalText::arg would put the same name into both
        // texts.
        Refuse({text.En.arg(en), text.Ru.arg(ru)});
    }
    const QStringList uses = Uses(number);
    if (!uses.isEmpty()) {
        const QString where = uses.join(QStringLiteral(", "));
        const TRefusalText text = Tr({"\"%1\" is used by %2: it cannot be changed or deleted.",
                                      "«%1» используется в %2: его нельзя изменить или удалить."});
        Refuse({text.En.arg(en, where), text.Ru.arg(ru, where)});
    }
}

int TMaterialStore::SaveEdited(TMaterial& material)
{
    ValidateMaterial(material);
    // A number of 0 or more marks an existing material to be overwritten; a negative one marks a
    // new material.
    if (material.Number() >= 0) {
        // Protection is judged by the stored row, not by the edited object, so a renamed material
        // is still checked under the name other databases may use.
        RefuseProtected(material.Number());
        const int other = NumberByShortName(material);
        // Finding its own number is normal when the name was not changed; only a different number
        // is a clash.
        if (other >= 0 && other != material.Number())
            Refuse(Tr({"Another material is named \"%1\".",
                       "Другой материал уже называется «%1»."}).arg(StoredName(material)));
        return material.SaveToDBByIdx(material.Number(), FMaterials);
    }
    // A new material has no number of its own, so any match is a clash.
    if (NumberByShortName(material) >= 0)
        Refuse(Tr({"A material named \"%1\" exists already.",
                   "Материал с именем «%1» уже есть."}).arg(StoredName(material)));
    return material.SaveCopyToDB(FMaterials);
}

int TMaterialStore::SaveByName(TMaterial& material, bool& updated)
{
    ValidateMaterial(material);
    const int existing = NumberByShortName(material);
    // Set before the protection check, so the caller's flag is already written if that check
    // throws. True means that a material of this name was found, not that it was saved.
    updated = existing >= 0;
    if (updated)
        RefuseProtected(existing);
    return material.SaveToDB(FMaterials);
}

void TMaterialStore::Delete(int number)
{
    const QVariant name = FMaterials.Scalar(QStringLiteral("SELECT ShortNameRu FROM Materials WHERE Number = ?"), {number});
    // Checked first because an unknown number is neither built in nor in use, and would pass
    // RefuseProtected without a word.
    if (!name.isValid())
        Refuse(Tr({"There is no material number %1.", "Нет материала с номером %1."}).arg(number));
    RefuseProtected(number);
    // The composition rows and the material row are removed in one transaction, with the commit
    // only after both deletes, so that neither is meant to go without the other.
    TTransaction transaction(FMaterials);
    FMaterials.Execute(QStringLiteral("DELETE FROM Compounds WHERE MaterialNumber = ?"), {number});
    FMaterials.Execute(QStringLiteral("DELETE FROM Materials WHERE Number = ?"), {number});
    transaction.Commit();
}

TElementByNumber TMaterialStore::ElementLookup()
{
    // The function captures this store by pointer, so it must not be called after the store is
    // gone. The same holds for the two lookups below.
    return [this](int z, double part) -> std::unique_ptr<TElement> {
        auto e = TElement::CreateFromDB(z, part, &FMaterials, FAbsorptions);
        // An element without a name is treated as absent, so callers need to test only for null.
        if (!e || e->ElementName().isEmpty())
            return nullptr;
        return e;
    };
}

TElementBySymbol TMaterialStore::SymbolLookup()
{
    return [this](const QString& symbol) {
        TFoundElement found;
        const QVariant mass = FMaterials.Scalar(QStringLiteral("SELECT AtomicMass FROM Elements WHERE SymbolicName = ?"), {symbol});
        // The empty result has a null element, which ComposeFormula reports as a missing symbol.
        if (!mass.isValid() || mass.isNull())
            return found;
        // The part starts at 0 because ComposeFormula sets it from the count and the atomic mass.
        found.Element = TElement::CreateFromDB(symbol, 0, &FMaterials, FAbsorptions);
        found.AtomicMass = mass.toDouble();
        return found;
    };
}

TMaterialByName TMaterialStore::MaterialLookup()
{
    return [this](const QString& name) -> std::unique_ptr<TMaterial> {
        auto m = std::make_unique<TMaterial>();
        if (!m->LoadFromDB(name, FMaterials, FAbsorptions, false))
            return nullptr;
        return m;
    };
}

std::unique_ptr<TMaterial> MaterialFromCommandLine(const QString& text, TMaterialStore& store)
{
    auto material = std::make_unique<TMaterial>();
    // Text that ValidMaterial accepts goes through LoadFromString; anything else is read as fields
    // separated by semicolons. Both ways end in NormaliseFractions.
    if (TMaterial::ValidMaterial(text)) {
        if (!material->LoadFromString(text, &store.Materials(), store.Absorptions(), false))
            Refuse(Tr({"The material description cannot be read.", "Описание материала не читается."}));
        // Elements are checked by name here because this way does not go through ElementLookup,
        // which makes the same test for the other form.
        for (int i = 0; i < material->ElementCount(); ++i)
            if (material->GetElement(i)->ElementName().isEmpty())
                Refuse(Tr({"The database has no element %1.",
                           "В базе данных нет элемента %1."}).arg(material->GetElement(i)->Number()));
        NormaliseFractions(*material);
        return material;
    }
    // Empty fields vanish and later ones move up. A field holding just a space survives the split
    // and becomes an empty name when trimmed.
    const QStringList fields = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (fields.size() < 5)
        Refuse(Tr({"A material needs four names, a density and its elements; %1 field(s) given.",
                   "Материалу нужны четыре названия, плотность и элементы; дано полей: %1."})
                   .arg(fields.size()));
    material->SetShortNameRu(fields[0].trimmed());
    material->SetLongNameRu(fields[1].trimmed());
    material->SetShortNameEn(fields[2].trimmed());
    material->SetLongNameEn(fields[3].trimmed());
    double density = 0;
    if (!ReadNumber(fields[4], density))
        Refuse(Tr({"The density \"%1\" is not a number.",
                   "Плотность «%1» не является числом."}).arg(fields[4].trimmed()));
    material->SetDensity(density);
    const TElementByNumber element = store.ElementLookup();
    // Fields 0 to 3 are names and 4 is the density, so pairs begin at 5. In
    // "a;b;c;d;1;1;0.1119;8;0.8881" the pairs are 1 with 0.1119 and 8 with 0.8881.
    for (int i = 5; i + 1 < fields.size(); i += 2) {
        bool ok = false;
        const int z = fields[i].trimmed().toInt(&ok);
        if (!ok)
            Refuse(Tr({"\"%1\" is not an atomic number.",
                       "«%1» не является атомным номером."}).arg(fields[i].trimmed()));
        double fraction = 0;
        if (!ReadNumber(fields[i + 1], fraction))
            Refuse(Tr({"The fraction \"%1\" of element %2 is not a number.",
                       "Доля «%1» элемента %2 не является числом."}).arg(fields[i + 1].trimmed()).arg(z));
        if (material->ElementByNum(z))
            continue; // the first fraction of an element counts
        std::unique_ptr<TElement> e = element(z, fraction);
        if (!e)
            Refuse(Tr({"The database has no element with atomic number %1.",
                       "В базе данных нет элемента с атомным номером %1."}).arg(z));
        material->AddElement(std::move(e));
    }
    // The fractions were taken as written, so their sum is checked and evened out only once all
    // pairs are in.
    NormaliseFractions(*material);
    return material;
}

std::optional<QString> AddArgument(const QStringList& arguments, bool* present)
{
    std::optional<QString> value;
    bool found = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString key = arguments[i].toLower();
        if (key == QStringLiteral("-add") || key == QStringLiteral("-a")) {
            found = true;
            // The last occurrence wins, and a key at the very end resets the value to none. The
            // present flag lets the caller tell a key without a value from no key at all.
            value = i + 1 < arguments.size() ? std::optional<QString>(arguments[i + 1]) : std::nullopt;
        }
    }
    if (present)
        *present = found;
    return value;
}
