/*
 * Builds materials from weighted elements and merges the elements' tables into the material's own
 * attenuation, photoelectric and pair tables. A material is filled from JSON text, a database
 * name, a semicolon-separated line or name=value lines. The JSON and name=value loaders compute
 * the attenuation table themselves, while after a semicolon line CorrectElements and then
 * CalcAbsorption have to follow. The tables are snapshots: AddElement and CorrectElements do not
 * refresh them. TMaterialList owns its materials, fills itself from a file of semicolon lines and
 * finds entries by name or by composition.
 */
#include "LMaterials.h"

#include "NumberFormat.h"
#include "TextCodec.h"
#include "TextWords.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <cmath>

// Folds case for characters below 128 only; others must match exactly, so a Cyrillic capital and
// its small letter count as different.
bool SameTextAscii(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        QChar x = a[i], y = b[i];
        if (x.unicode() < 128)
            x = x.toLower();
        if (y.unicode() < 128)
            y = y.toLower();
        if (x != y)
            return false;
    }
    return true;
}

namespace {

constexpr double KeVPerMeV = 1000;
// Tolerance of the composition comparisons of the list (relative to the list material's fraction).
constexpr double CompositionTolerance = 0.001;


// The value of one element's table at the grid energy (MeV) for the grid line's edge flag. When the
// element has no line answering that flag (it has a plain line exactly there, or an edge of another
// element coincides with it) its ordinary value at that energy is taken.
void ElementValue(const TLinesList& table, int edgeFlag, double energyMeV, double& section, double& dsection)
{
    section = 0;
    dsection = 0;
    // Selector 0 has to go first: a non-zero selector that no line answers leaves the values
    // untouched, so the ordinary value survives. In the reverse order the ordinary value would
    // overwrite the edge value.
    table.InterpolateLineSection(0, section, dsection, energyMeV * KeVPerMeV);
    if (edgeFlag != 0)
        table.InterpolateLineSection(edgeFlag, section, dsection, energyMeV * KeVPerMeV);
}

// The merged grid: every line of every source in order, a line added when it is an edge line or
// when the grid has no line of exactly its energy yet; section 0, the source's uncertainty and flag.
void AddGridLines(TLinesList& grid, const TLinesList& source, bool keepEdgeFlags)
{
    for (int i = 0; i < source.Count(); ++i) {
        const TLine& line = source.GetLineByIdx(i);
        // With the flags dropped, the two points of an edge collapse into one grid line, since the
        // second finds its energy already present.
        const int flag = keepEdgeFlags ? line.Egde : 0;
        if (flag != 0 || grid.GetLineCountByEnergy(line.Energy) == 0)
            grid.AddLine(line.Energy, 0, line.DSection, flag);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TElement

TElement::TElement(const QString& elementName, const QString& nameRu, const QString& nameEn, int number,
                   double aMass, double part)
    : FPart(part), FAMass(aMass), FNumber(number), FElementName(elementName), FNameEn(nameEn), FNameRu(nameRu)
{
}

// ---------------------------------------------------------------------------------------------
// TMaterial

TMaterial::TMaterial(const TMaterial& other)
{
    CopyFrom(&other);
    // CopyFrom does not touch this field, so a full copy sets it separately; a direct CopyFrom
    // call keeps the target's own value.
    FAdditionalParam = other.FAdditionalParam;
}

TMaterial& TMaterial::operator=(const TMaterial& other)
{
    if (this != &other) {
        CopyFrom(&other);
        FAdditionalParam = other.FAdditionalParam;
    }
    return *this;
}

// Makes a deep copy. The elements are cloned before anything is replaced, so a failing allocation
// there leaves the target as it was. Element pointers taken from the target earlier become
// invalid, and the copy starts with no change flags even if the source has some.
void TMaterial::CopyFrom(const TMaterial* other)
{
    if (!other || other == this)
        return;
    std::vector<std::unique_ptr<TElement>> elements;
    elements.reserve(other->FElements.size());
    for (const auto& e : other->FElements)
        elements.push_back(std::make_unique<TElement>(*e));
    FElements = std::move(elements);
    FChange.Clear();
    FNumber = other->FNumber;
    FDensity = other->FDensity;
    FAtomicMass = other->FAtomicMass;
    FLongNameEn = other->FLongNameEn;
    FLongNameRu = other->FLongNameRu;
    FShortNameEn = other->FShortNameEn;
    FShortNameRu = other->FShortNameRu;
    FFormula = other->FFormula;
    FColor = other->FColor;
    FSectionList = other->FSectionList;
    FPhotoelectricSection = other->FPhotoelectricSection;
    FPairSection = other->FPairSection;
}

// Raises the change flag only when the value really differs, so setting the same text again does
// not mark the material as modified.
void TMaterial::SetProperty(QString& field, const QString& value)
{
    if (field != value) {
        field = value;
        FChange.Include(TMaterialChange::mchProperty);
    }
}

void TMaterial::SetLongNameEn(const QString& value) { SetProperty(FLongNameEn, value); }
void TMaterial::SetLongNameRu(const QString& value) { SetProperty(FLongNameRu, value); }
void TMaterial::SetShortNameEn(const QString& value) { SetProperty(FShortNameEn, value); }
void TMaterial::SetShortNameRu(const QString& value) { SetProperty(FShortNameRu, value); }
void TMaterial::SetFormula(const QString& value) { SetProperty(FFormula, value); }

void TMaterial::SetDensity(double value)
{
    if (FDensity != value) {
        FDensity = value;
        FChange.Include(TMaterialChange::mchProperty);
    }
}

void TMaterial::SetColor(int value)
{
    if (FColor != value) {
        FColor = value;
        FChange.Include(TMaterialChange::mchProperty);
    }
}

// The material keeps ownership. Elements are held by pointer, so the result survives later
// additions, but not a reload or CopyFrom.
TElement* TMaterial::GetElement(int idx)
{
    return idx >= 0 && idx < ElementCount() ? FElements[static_cast<std::size_t>(idx)].get() : nullptr;
}

const TElement* TMaterial::GetElement(int idx) const
{
    return idx >= 0 && idx < ElementCount() ? FElements[static_cast<std::size_t>(idx)].get() : nullptr;
}

TElement* TMaterial::ElementByNum(int z)
{
    for (const auto& e : FElements)
        if (e->Number() == z)
            return e.get();
    return nullptr;
}

// Takes ownership; an element whose name is already present is refused and destroyed. Names
// decide, not numbers, and two empty names count as equal, so the nameless elements of LoadFromDat
// could not all be added this way.
TElement* TMaterial::AddElement(std::unique_ptr<TElement> element)
{
    FChange.Include(TMaterialChange::mchElements);
    if (!element)
        return nullptr;
    for (const auto& e : FElements)
        if (SameTextAscii(e->ElementName(), element->ElementName()))
            return nullptr;
    FElements.push_back(std::move(element));
    return FElements.back().get();
}

// Refreshes the elements only; the material's own tables keep their old values until a Calc method
// runs. Without dbAbs the absorption data come from db as well.
void TMaterial::CorrectElements(TDbConnection& db, TDbConnection* dbAbs, bool onName)
{
    TDbConnection& absorption = dbAbs ? *dbAbs : db;
    for (const auto& e : FElements) {
        e->CorrectFromDB(db, onName);
        e->CorrectAbsorption(absorption);
    }
    FChange.Exclude(TMaterialChange::mchElements);
}

// Computes the sum of the elements' tables weighted by their fractions, on a grid made of all
// their energies. The member pointer selects which element table is used, so attenuation and
// photoelectric sections share this code.
void TMaterial::CalcWeightedSections(TLinesList& target, TLinesList& (TElement::*source)())
{
    target.Clear();
    if (FElements.empty())
        return;
    // A single element needs no merging: its table is taken over with its flags and uncertainties,
    // and Part is not applied.
    if (FElements.size() == 1) {
        target.CopyFrom(&((*FElements.front()).*source)());
        return;
    }
    for (const auto& e : FElements)
        AddGridLines(target, ((*e).*source)(), true);
    target.SortByEnergy();
    for (int i = 0; i < target.Count(); ++i) {
        TLine& line = target.GetLineByIdx(i);
        for (const auto& e : FElements) {
            double section = 0, dsection = 0;
            ElementValue(((*e).*source)(), line.Egde, line.Energy, section, dsection);
            // The sum relies on the grid lines starting at section 0. Fractions 0.1 and 0.9 with
            // sections 2 and 4 give 0.2 + 3.6 = 3.8.
            line.Section += e->Part() * section;
        }
    }
}

void TMaterial::CalcAbsorption() { CalcWeightedSections(FSectionList, &TElement::Absorption); }

void TMaterial::CalcPhotoelectricSections()
{
    CalcWeightedSections(FPhotoelectricSection, &TElement::PhotoelectricAbsorption);
}

void TMaterial::CalcPairSections()
{
    FPairSection.Clear();
    if (FElements.empty())
        return;
    if (FElements.size() == 1) {
        const TElement& e = *FElements.front();
        // The two tables are paired by index, so they must list the same energies in the same
        // order; a shorter nuclear table makes GetLineByIdx throw. Uncertainties combine in
        // quadrature: 3 and 4 give 5.
        for (int i = 0; i < e.PairInElectronField().Count(); ++i) {
            const TLine& electron = e.PairInElectronField().GetLineByIdx(i);
            const TLine& nuclear = e.PairInNuclearField().GetLineByIdx(i);
            FPairSection.AddLine(nuclear.Energy, electron.Section + nuclear.Section,
                                 std::sqrt(electron.DSection * electron.DSection + nuclear.DSection * nuclear.DSection),
                                 0);
        }
        return;
    }
    // Energies of both fields enter the grid, so a point tabulated in only one of them is kept and
    // the other table is interpolated there.
    for (const auto& e : FElements)
        AddGridLines(FPairSection, e->PairInElectronField(), false);
    for (const auto& e : FElements)
        AddGridLines(FPairSection, e->PairInNuclearField(), false);
    FPairSection.SortByEnergy();
    for (int i = 0; i < FPairSection.Count(); ++i) {
        TLine& line = FPairSection.GetLineByIdx(i);
        for (const auto& e : FElements) {
            double electron = 0, dElectron = 0, nuclear = 0, dNuclear = 0;
            ElementValue(e->PairInElectronField(), 0, line.Energy, electron, dElectron);
            ElementValue(e->PairInNuclearField(), 0, line.Energy, nuclear, dNuclear);
            line.Section += e->Part() * (electron + nuclear);
            line.DSection += e->Part() * std::sqrt(dElectron * dElectron + dNuclear * dNuclear);
        }
    }
}

// False means a null target only; an empty table still returns true and empties the target.
bool TMaterial::GetSection(TLinesList* target) const
{
    if (!target)
        return false;
    target->CopyFrom(&FSectionList);
    return true;
}

void TMaterial::FindCoeff(TLinesList& lines) const
{
    for (int i = 0; i < lines.Count(); ++i) {
        TLine& line = lines.GetLineByIdx(i);
        line.Section = GetSection(line.Energy);
    }
}

// The choice rests on the presence of the JSON keys alone. A text with all three keys but, say, Ro
// given as a string goes to LoadFromString and fails there, without a database lookup.
bool TMaterial::Load(const QString& material, TDbConnection& db, TDbConnection* dbAbs, bool additionalSections)
{
    if (ValidMaterial(material))
        return LoadFromString(material, &db, dbAbs, additionalSections);
    return LoadFromDB(material, db, dbAbs, additionalSections);
}

namespace {

// Parsing runs without exceptions, so a plain name such as Water yields nullopt, as does valid
// JSON that is not an object. The ordered type keeps the keys in the order written.
std::optional<nlohmann::ordered_json> ParseObject(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    nlohmann::ordered_json json = nlohmann::ordered_json::parse(utf8.begin(), utf8.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    return json;
}

} // namespace

bool TMaterial::ValidMaterial(const QString& description)
{
    const auto json = ParseObject(description);
    return json && json->contains("Name") && json->contains("Ro") && json->contains("Compound");
}

// Checks the whole description and reads the elements first, and only then assigns fields; a false
// return leaves the material unchanged.
bool TMaterial::LoadFromString(const QString& description, TDbConnection* db, TDbConnection* dbAbs,
                               bool additionalSections)
{
    const auto json = ParseObject(description);
    if (!json)
        return false;
    const auto name = json->find("Name");
    const auto ro = json->find("Ro");
    const auto mass = json->find("Mass");
    const auto compound = json->find("Compound");
    if (name == json->end() || !name->is_string() || ro == json->end() || !ro->is_number() ||
        compound == json->end() || !compound->is_array() || (mass != json->end() && !mass->is_number()))
        return false;
    struct Part {
        QString key;
        double fraction;
    };
    std::vector<Part> parts;
    for (const auto& object : *compound) {
        if (!object.is_object())
            return false;
        // One object may carry several elements, though SaveToSuperObject writes one per object.
        for (const auto& [key, value] : object.items()) {
            if (!value.is_number())
                return false;
            parts.push_back({QString::fromStdString(key), value.get<double>()});
        }
    }

    // Elements are read before anything changes, so a database error leaves the material whole.
    std::vector<std::unique_ptr<TElement>> elements;
    for (const Part& p : parts) {
        // A key starting with a letter is looked up as text, another one as an atomic number: "H"
        // and "1" take different branches.
        if (!p.key.isEmpty() && p.key[0].isLetter())
            elements.push_back(TElement::CreateFromDB(p.key, p.fraction, db, dbAbs));
        else
            elements.push_back(TElement::CreateFromDB(p.key.toInt(), p.fraction, db, dbAbs));
    }
    FNumber = -1;
    const QString n = QString::fromStdString(name->get<std::string>());
    FShortNameEn = FShortNameRu = FLongNameEn = FLongNameRu = n;
    FDensity = ro->get<double>();
    if (mass != json->end())
        FAtomicMass = mass->get<double>();
    FElements = std::move(elements);
    CalcAbsorption();
    if (additionalSections) {
        CalcPhotoelectricSections();
        CalcPairSections();
    }
    return true;
}

// Only one name is written, and loading the result puts it into all four name fields. Formula,
// colour and change flags are not part of the text.
nlohmann::ordered_json TMaterial::SaveToSuperObject(TLanguage language) const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["Name"] = (language == TLanguage::lnEnglish ? FShortNameEn : FShortNameRu).toStdString();
    json["Ro"] = FDensity;
    if (FAtomicMass > 0)
        json["Mass"] = FAtomicMass;
    nlohmann::ordered_json compound = nlohmann::ordered_json::array();
    // Each element becomes an object of its own keyed by atomic number, for example {"1": 0.11},
    // which LoadFromString reads through its numeric branch.
    for (const auto& e : FElements)
        compound.push_back(nlohmann::ordered_json{{std::to_string(e->Number()), e->Part()}});
    json["Compound"] = std::move(compound);
    return json;
}

QString TMaterial::SaveToString(TLanguage language) const
{
    // The result is a single line, and letters outside ASCII stay readable instead of turning into
    // escape sequences.
    return QString::fromStdString(SaveToSuperObject(language).dump(-1, ' ', false));
}

// Fields are short name, formula, long name, density, then pairs of atomic number and fraction.
// Water;H2O;-;1.0;1;0.11;8;0.89 gives two elements and no long name. The numbers are converted
// before any field changes, so an unreadable density leaves the material whole.
void TMaterial::LoadFromDat(const QString& line)
{
    const TFormatSettings settings; // decimal point '.'
    const QStringList words = SplitWords(line, u";");
    const double density = StrToFloat(words.value(3).trimmed(), settings);
    std::vector<std::unique_ptr<TElement>> added;
    const qsizetype n = words.size();
    for (qsizetype i = 4;; i += 2) {
        int z = 0;
        double fraction = 0;
        if (!TryStrToInt(words.value(i).trimmed(), z))
            z = 0;
        if (!TryStrToFloat(words.value(i + 1).trimmed(), fraction, settings))
            fraction = 0;
        // A missing, unreadable or non-positive atomic number ends the list, while an unreadable
        // fraction only counts as 0.
        if (z <= 0)
            break;
        added.push_back(std::make_unique<TElement>(QString(), QString(), QString(), z, 0, fraction));
        // Stops when no complete pair follows. With 8 words, i = 4 goes on because words 6 and 7
        // exist, and i = 6 ends the loop.
        if (i + 3 >= n)
            break;
    }
    FNumber = -1;
    FChange.Clear();
    FShortNameEn = FShortNameRu = words.value(0).trimmed();
    const QString formula = words.value(1).trimmed();
    if (formula != QStringLiteral("-"))
        FFormula = formula;
    const QString longName = words.value(2).trimmed();
    if (longName != QStringLiteral("-"))
        FLongNameEn = FLongNameRu = longName;
    FDensity = density;
    // Elements are appended to those already held, so the list calls this on a new material.
    for (auto& e : added)
        FElements.push_back(std::move(e));
}

bool TMaterial::LoadFromInFile(const QString& materialField, const QString& densityField, const QString& elCountField,
                               const QString& zField, const QString& fractionField, const QStringList& inFile)
{
    // Names are the text before '=' as written (an indexed name ends in one blank); values are trimmed.
    auto value = [&](const QString& name) {
        for (const QString& line : inFile) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
                return line.mid(eq + 1).trimmed();
        }
        return QString();
    };
    const TFormatSettings settings;
    FNumber = -1;
    FChange.Clear();
    // A conversion error gives false, but the names and the elements read so far stay changed.
    try {
        const QString name = value(materialField);
        FShortNameEn = FShortNameRu = FLongNameEn = FLongNameRu = name;
        FDensity = StrToFloat(value(densityField), settings);
        FElements.clear();
        const int count = StrToIntDef(value(elCountField), 0);
        for (int i = 0; i < count; ++i) {
            // For the field Z and i = 0 the name sought is "Z[0] " with its blank, which matches a
            // line written as Z[0] = 8.
            const QString index = QStringLiteral("[%1] ").arg(i);
            const QString zText = value(zField + index);
            const int z = StrToInt(zText);
            const double fraction = StrToFloat(value(fractionField + index), settings);
            FElements.push_back(std::make_unique<TElement>(zText, QString(), QString(), z, 0, fraction));
        }
    } catch (const EConvertError&) {
        return false;
    }
    CalcAbsorption();
    return true;
}

// Elements are matched by atomic number, so order and names do not matter. The deviation is
// relative to the fraction in a, which makes a the reference. With tolerance 0.001, 0.1119 against
// 0.1120 differs by about 0.0009 and matches; against 0.1121 it is about 0.0018 and does not.
bool SameComposition(const TMaterial* a, const TMaterial* b, double tolerance)
{
    if (!a || !b || a->ElementCount() != b->ElementCount())
        return false;
    for (int i = 0; i < a->ElementCount(); ++i) {
        const TElement& ea = *a->GetElement(i);
        const TElement* eb = nullptr;
        for (int j = 0; j < b->ElementCount() && !eb; ++j)
            if (b->GetElement(j)->Number() == ea.Number())
                eb = b->GetElement(j);
        if (!eb)
            return false;
        if (ea.Part() != eb->Part() && ea.Part() != 0 && std::abs(eb->Part() - ea.Part()) / ea.Part() > tolerance)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// TMaterialList

TMaterialList::TMaterialList(const TMaterialList& other) { CopyFrom(&other); }

TMaterialList& TMaterialList::operator=(const TMaterialList& other)
{
    CopyFrom(&other);
    return *this;
}

// Clones through the copy constructor, so additional parameters come along. Material pointers
// taken from this list before become invalid.
void TMaterialList::CopyFrom(const TMaterialList* other)
{
    if (!other || other == this)
        return;
    std::vector<std::unique_ptr<TMaterial>> copy;
    copy.reserve(other->FMaterials.size());
    for (const auto& m : other->FMaterials)
        copy.push_back(std::make_unique<TMaterial>(*m));
    FMaterials = std::move(copy);
}

TMaterial* TMaterialList::GetMaterial(int idx)
{
    return idx >= 0 && idx < MaterialCount() ? FMaterials[static_cast<std::size_t>(idx)].get() : nullptr;
}

const TMaterial* TMaterialList::GetMaterial(int idx) const
{
    return idx >= 0 && idx < MaterialCount() ? FMaterials[static_cast<std::size_t>(idx)].get() : nullptr;
}

TMaterial* TMaterialList::AddMaterial(std::unique_ptr<TMaterial> material)
{
    if (!material)
        return nullptr;
    FMaterials.push_back(std::move(material));
    return FMaterials.back().get();
}

// Ownership passes to the caller, and a discarded result destroys the material. Higher indices
// move down by one.
std::unique_ptr<TMaterial> TMaterialList::DeleteMaterial(int idx)
{
    if (idx < 0 || idx >= MaterialCount())
        return nullptr;
    std::unique_ptr<TMaterial> m = std::move(FMaterials[static_cast<std::size_t>(idx)]);
    FMaterials.erase(FMaterials.begin() + idx);
    return m;
}

// The first material with any matching name wins. Case is ignored for all letters, unlike in
// SameTextAscii, and an empty name finds a material that has one of its names empty.
bool TMaterialList::HasMaterial(const QString& name, int& idx) const
{
    idx = -1;
    for (int i = 0; i < MaterialCount(); ++i) {
        const TMaterial& m = *FMaterials[static_cast<std::size_t>(i)];
        for (const QString* n : {&m.ShortNameEn(), &m.LongNameEn(), &m.ShortNameRu(), &m.LongNameRu()})
            if (QString::compare(*n, name, Qt::CaseInsensitive) == 0) {
                idx = i;
                return true;
            }
    }
    return false;
}

bool TMaterialList::HasMaterial(const TMaterial& material) const
{
    for (const auto& m : FMaterials)
        if (SameComposition(m.get(), &material, CompositionTolerance))
            return true;
    return false;
}

// The list material is passed first, so its fractions are the reference for the tolerance. An
// empty result can also come from a match without a short English name; HasMaterial tells the two
// apart.
QString TMaterialList::MaterialNameByComp(const TMaterial& material) const
{
    for (const auto& m : FMaterials)
        if (SameComposition(m.get(), &material, CompositionTolerance))
            return m->ShortNameEn();
    return {};
}

bool TMaterialList::IsValidMaterial(const QString& description) const
{
    int idx = -1;
    return description.isEmpty() || SameTextAscii(description, NotEssential) || TMaterial::ValidMaterial(description) ||
           HasMaterial(description, idx);
}

void TMaterialList::GetMaterials(QStringList& names, const QString& language) const
{
    names.clear();
    // The comparison is exact and case-sensitive; any other text selects the non-Russian names.
    const bool russian = language == QStringLiteral("Russian");
    for (const auto& m : FMaterials)
        names << m->ShortName(russian);
}

// Appends to the current list. A file that does not exist is silently skipped, whereas one that
// cannot be opened or decoded raises EMaterialError.
void TMaterialList::LoadFromDat(const QString& fileName)
{
    QFile file(fileName);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw EMaterialError(("Cannot read " + fileName + ": " + file.errorString()).toStdString());
    QString text;
    try {
        text = DecodeText(file.readAll(), TTextCodec::DefaultAnsi()).Text;
    } catch (const ETextCodecError& e) {
        throw EMaterialError(("Cannot read " + fileName + ": ").toStdString() + e.what());
    }
    // A carriage return left at the end of a line does no harm, because the fields are trimmed
    // when parsed. If a line throws, the materials of the lines before it stay in the list.
    for (const QString& line : text.split(u'\n')) {
        if (line.trimmed().isEmpty())
            continue;
        auto m = std::make_unique<TMaterial>();
        m->LoadFromDat(line);
        FMaterials.push_back(std::move(m));
    }
}

// Passes onName as false, since elements read by LoadFromDat carry a number but no name. The
// tables still have to be calculated afterwards.
void TMaterialList::CorrectElements(TDbConnection& db, TDbConnection* dbAbs)
{
    for (const auto& m : FMaterials)
        m->CorrectElements(db, dbAbs, false);
}
