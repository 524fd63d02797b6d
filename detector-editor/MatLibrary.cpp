/*
 * Loads the materials database into memory, mixes library materials into layer materials, and
 * stores or deletes library materials. A mixture holds copies of its components, so later changes
 * to the library do not reach it, and each added or removed component rebuilds density,
 * composition and electron values together. When a material is stored or deleted, the transaction
 * is committed first and the list in memory altered afterwards, which keeps the two in step if the
 * database refuses. Library indices are positions in that list, not database numbers.
 */
#include "MatLibrary.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace bovral {

namespace {

// Electrons per gram = this × Σ f·Z/A (the constant the suite's tables were made with).
constexpr double Avogadro = 6.02e23;
// Effective Z = (Σ f·Z^4.1/A ÷ Σ f·Z/A)^(1/3.1), the photoelectric weighting.
constexpr double EffectiveZPower = 4.1;
// The heaviest element a composition may name.
constexpr int MaxAtomicNumber = 120;

} // namespace

void MatWorking::AddComponent(const Matter& material, double weight)
{
    // The names are set before the recomputation because that clears them again when the weights
    // sum to 0. From the second component on only the long names change; the short names stay
    // those of the first component.
    if (FComponents.empty()) {
        LongNameRu = material.LongNameRu;
        ShortNameRu = material.ShortNameRu;
        LongNameEn = material.LongNameEn;
        ShortNameEn = material.ShortNameEn;
    } else {
        LongNameRu = QStringLiteral("Смесь");
        LongNameEn = QStringLiteral("Mixture");
    }
    FComponents.push_back(material);
    FWeights.push_back(weight);
    Recompute();
}

void MatWorking::RemoveComponent(int index)
{
    if (index < 0 || index >= ComponentCount())
        return;
    // Components and weights are parallel lists matched by position, so both must lose the same
    // index before anything is recomputed.
    FComponents.erase(FComponents.begin() + index);
    FWeights.erase(FWeights.begin() + index);
    if (FComponents.empty()) {
        Clear();
        return;
    }
    Recompute();
    // The size is read after the recomputation, which may have emptied the lists if the one
    // remaining weight was 0.
    if (FComponents.size() == 1) {
        const Matter& only = FComponents.front();
        LongNameRu = only.LongNameRu;
        ShortNameRu = only.ShortNameRu;
        LongNameEn = only.LongNameEn;
        ShortNameEn = only.ShortNameEn;
    }
}

void MatWorking::Clear()
{
    *this = MatWorking{};
}

void MatWorking::Recompute()
{
    double total = 0;
    for (double w : FWeights)
        total += w;
    if (FComponents.empty() || total == 0) {
        // Weights that sum to nothing give no material at all.
        Clear();
        return;
    }
    // The weights are parts by mass, as the composition below takes them: the mixture's volume is
    // the sum of its parts' volumes, so 1/density = sum(w / density_i) / W. A part without a density
    // (0) leaves the mixture's unknown (0), for the user to give.
    double volume = 0;
    bool known = true;
    for (std::size_t i = 0; i < FComponents.size() && known; ++i) {
        // A part of weight 0 takes up no volume, so its missing density must not make the whole
        // mixture's density unknown.
        if (FWeights[i] == 0)
            continue;
        known = FComponents[i].Density > 0;
        if (known)
            volume += FWeights[i] / FComponents[i].Density;
    }
    // Weights 1 and 3 with densities 1 and 3 give a volume of 1 + 1 = 2 and a density of 4 / 2 =
    // 2. Any density set by hand is overwritten here.
    FDensity = known && volume > 0 ? total / volume : 0.0;

    std::vector<TMatterElement> gross;
    for (std::size_t i = 0; i < FComponents.size(); ++i)
        for (const TMatterElement& e : FComponents[i].Elements) {
            // Elements shared by several components are merged by atomic number, keeping the
            // atomic mass met first. With weights 1 and 3 and fractions 0.2 and 0.6 the entry
            // grows to 0.2 + 1.8 = 2, which becomes 0.5 after division if each component's
            // fractions sum to 1.
            auto it = std::find_if(gross.begin(), gross.end(), [&](const TMatterElement& g) { return g.Z == e.Z; });
            if (it != gross.end())
                it->Fraction += FWeights[i] * e.Fraction;
            else
                gross.push_back({e.Z, FWeights[i] * e.Fraction, e.AtomicMass});
        }
    std::stable_sort(gross.begin(), gross.end(),
                     [](const TMatterElement& a, const TMatterElement& b) { return a.Z < b.Z; });
    double sum = 0;
    for (const TMatterElement& e : gross)
        sum += e.Fraction;
    // Dividing by the sum actually found, rather than by the total weight, makes the result add up
    // to 1 even where a component's stored fractions do not. A zero sum, as with components that
    // have no elements, is left undivided.
    if (sum != 0)
        for (TMatterElement& e : gross)
            e.Fraction /= sum;
    FElements = std::move(gross);

    double s1 = 0, s4 = 0;
    for (const TMatterElement& e : FElements) {
        // An element without an atomic mass cannot be divided by it, so it adds no electrons,
        // though it still holds its share of the mass fractions.
        if (e.AtomicMass <= 0)
            continue;
        s1 += e.Fraction * e.Z / e.AtomicMass;
        s4 += e.Fraction * std::pow(static_cast<double>(e.Z), EffectiveZPower) / e.AtomicMass;
    }
    // For a single element s4 / s1 is Z^3.1, so the root gives back Z itself. With no usable
    // element s1 is 0 and the effective Z stays 0.
    FEffectiveZ = s1 != 0 ? std::pow(s4 / s1, 1.0 / (EffectiveZPower - 1.0)) : 0.0;
    FElectronsPerGram = Avogadro * s1;
}

MatLibrary::MatLibrary(TDbConnection& db) : FDb(&db)
{
    {
        // A slot for every element the table has, by atomic number (the table need not be complete).
        QSqlQuery highest = db.Query(QStringLiteral("SELECT MAX(Number) FROM Elements WHERE Number BETWEEN 1 AND ?"),
                                     {MaxAtomicNumber});
        highest.next();
        // MAX over no matching rows still returns one row, holding NULL; that reads as 0, and the
        // element list is then empty.
        FElements.resize(static_cast<std::size_t>(std::max(0, highest.value(0).toInt())));
    }
    QSqlQuery elements = db.Query(QStringLiteral("SELECT Number, SymbolicName, NameRu, AtomicMass FROM Elements"));
    // Numbers missing from the table leave default entries in their slots, so this set, not the
    // size of the list, tells which elements really exist.
    std::set<int> present;
    while (elements.next()) {
        const int z = elements.value(0).toInt();
        if (z < 1 || z > static_cast<int>(FElements.size()))
            continue;
        FElements[static_cast<std::size_t>(z - 1)] = {elements.value(1).toString(), elements.value(2).toString(),
                                                      elements.value(3).toDouble()};
        present.insert(z);
    }

    // Every composition in one pass, in the order the rows were written.
    std::map<int, std::vector<std::pair<int, double>>> compositions;
    QSqlQuery compounds = db.Query(
        QStringLiteral("SELECT MaterialNumber, ElementNumber, ElementFraction FROM Compounds ORDER BY rowid"));
    while (compounds.next())
        compositions[compounds.value(0).toInt()].push_back({compounds.value(1).toInt(), compounds.value(2).toDouble()});

    QSqlQuery materials = db.Query(QStringLiteral("SELECT Number, LongNameRu, ShortNameRu, LongNameEn, ShortNameEn, "
                                                  "Formula, Density, Arch FROM Materials ORDER BY Number"));
    while (materials.next()) {
        Matter m;
        m.Number = materials.value(0).toInt();
        m.LongNameRu = materials.value(1).toString();
        m.ShortNameRu = materials.value(2).toString();
        m.LongNameEn = materials.value(3).toString();
        m.ShortNameEn = materials.value(4).toString();
        m.Formula = materials.value(5).toString();
        m.Density = materials.value(6).toDouble();
        m.Arch = materials.value(7).toBool();
        bool usable = true;
        // A material with no Compounds rows gets an empty list here and is still loaded. The first
        // unknown element drops the whole material, so there is at most one warning for each.
        for (const auto& [z, fraction] : compositions[m.Number]) {
            if (!present.contains(z)) {
                FWarnings << QStringLiteral("Material %1 \"%2\": element %3 is not in the Elements table; "
                                            "the material is left out of the library")
                                 .arg(m.Number)
                                 .arg(m.LongNameRu)
                                 .arg(z);
                usable = false;
                break;
            }
            m.Elements.push_back({z, fraction, FElements[static_cast<std::size_t>(z - 1)].AtomicMass});
        }
        if (usable)
            FMaterials.push_back(std::move(m));
    }
}

const TElementEntry* MatLibrary::Element(int z) const
{
    // A number within the range that the table lacks yields its blank slot, not nullptr.
    if (z < 1 || z > static_cast<int>(FElements.size()))
        return nullptr;
    return &FElements[static_cast<std::size_t>(z - 1)];
}

std::optional<int> MatLibrary::FindByName(const QString& name) const
{
    const QString Matter::* columns[] = {&Matter::LongNameEn, &Matter::ShortNameEn, &Matter::LongNameRu,
                                          &Matter::ShortNameRu};
    // The column is the outer loop, so a material whose English short name matches wins over a
    // later one that matches only by its Russian long name.
    for (const auto column : columns)
        for (int i = MaterialCount() - 1; i >= 0; --i)
            if (FMaterials[static_cast<std::size_t>(i)].*column == name)
                return i;
    return std::nullopt;
}

bool MatLibrary::IsNameFree(const QString& longNameRu) const
{
    return std::none_of(FMaterials.begin(), FMaterials.end(),
                        [&](const Matter& m) { return m.LongNameRu == longNameRu; });
}

int MatLibrary::AddMaterial(const MatWorking& mixture, const QString& formula, const QString& shortNameRu)
{
    if (!FDb)
        throw EMatLibraryError("The material library has no database to store a material in");
    if (mixture.ElementCount() == 0)
        throw EMatLibraryError("A material without a composition cannot be stored in the library");
    Matter m;
    m.LongNameRu = mixture.LongNameRu;
    m.ShortNameRu = shortNameRu;
    m.LongNameEn = mixture.LongNameEn;
    m.ShortNameEn = mixture.ShortNameEn;
    m.Formula = formula;
    m.Density = mixture.Density();
    m.Elements = mixture.Elements();

    // A statement that throws leaves before the commit and before the append below, so the list
    // does not gain a material the database refused.
    TTransaction tx(*FDb);
    // The smallest number no material of the database has (materials left out of the list count).
    std::set<int> used;
    QSqlQuery numbers = FDb->Query(QStringLiteral("SELECT Number FROM Materials"));
    while (numbers.next())
        used.insert(numbers.value(0).toInt());
    // Gaps are filled: with 1, 2 and 4 taken, the new material gets 3.
    m.Number = 1;
    while (used.contains(m.Number))
        ++m.Number;
    FDb->Execute(QStringLiteral("INSERT INTO Materials (Number, LongNameRu, ShortNameRu, LongNameEn, ShortNameEn, "
                                "Formula, Density, Arch, Color) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {m.Number, m.LongNameRu, m.ShortNameRu, m.LongNameEn, m.ShortNameEn, m.Formula, m.Density, false,
                  10});
    for (const TMatterElement& e : m.Elements)
        FDb->Execute(
            QStringLiteral("INSERT INTO Compounds (MaterialNumber, ElementNumber, ElementFraction) VALUES (?, ?, ?)"),
            {m.Number, e.Z, e.Fraction});
    tx.Commit();
    // The new material goes to the end whatever its number, while loading sorts by number, so the
    // returned index holds for this list in memory and may differ after a reload.
    FMaterials.push_back(std::move(m));
    return MaterialCount() - 1;
}

bool MatLibrary::RemoveMaterial(int index)
{
    // An index outside the list throws std::out_of_range from at(). The reference points into the
    // list, so it must not be used after the erase below.
    const Matter& m = Material(index);
    if (m.Arch)
        return false;
    if (FDb) {
        TTransaction tx(*FDb);
        FDb->Execute(QStringLiteral("DELETE FROM Compounds WHERE MaterialNumber = ?"), {m.Number});
        FDb->Execute(QStringLiteral("DELETE FROM Materials WHERE Number = ?"), {m.Number});
        tx.Commit();
    }
    // Materials after this one move down by one, so indices taken earlier must be looked up again.
    FMaterials.erase(FMaterials.begin() + index);
    return true;
}

} // namespace bovral
